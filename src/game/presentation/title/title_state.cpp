/*
 * Builds the title screen in code and carries it from entry to a usable menu. The layout is made
 * once, in the constructor, with its signals joined to the handlers. On entry the start-up checks
 * begin, unless a sign-in is needed first, and the intro plays alongside them. Then comes the
 * sign-in panel or the reveal, which leads to a wait for a key, click or tap that brings in the
 * menu. The input handlers last only while the screen is in the tree, and the shown and waiting
 * flags decide which of them acts.
 */
#include "game/presentation/title/title_state.h"

#include "engine/core/log.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"
#include "engine/scene/animation.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/container.h"
#include "engine/ui/gui.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/deep_link/deep_link_router.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/tutorial/tutorial_manager.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/common/small_controls.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/ranked/master_leaderboard.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/presentation/widgets/settings/language_picker_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/name_entry_prompt.h"
#include "game/presentation/widgets/title/patch_notes_ui.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/presentation/widgets/title/social_link_button.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "TitleState";

constexpr const char* BACKDROP = "art/ui/title/backdrop.png";
constexpr const char* LOGO = "art/ui/title/logo.png";
constexpr const char* SIDE_BAR_LEFT = "art/ui/title/side_bar_left.png";
constexpr const char* SIDE_BAR_RIGHT = "art/ui/title/side_bar_right.png";
constexpr const char* HAMBURGER_ICON = "art/ui/title/hamburger.png";
constexpr const char* DOT = "art/ui/hud/notification_dot.png";

// Sizes are in the layout's 640 by 360 units. The menu starts at (640 - 148) / 2 = 246 and is 5 *
// 24 + 16 = 136 high, the 16 being four gaps of 4 between five buttons. It therefore runs from 188
// down to 324.
constexpr double MENU_WIDTH = 148.0;
constexpr double MENU_BUTTON_HEIGHT = 24.0;
constexpr double MENU_TOP = 188.0;
constexpr double SIDE_BAR_WIDTH = 72.0;
constexpr double RANK_AREA_WIDTH = 80.0;

// Read by position: build counts through MenuButton and takes the text key and node name at the
// same index. If the enum changes, both arrays have to change with it, or a handler ends up under
// another button's text.
const char* const MENU_KEYS[] = {"ui.title.continue", "ui.title.new_run", "ui.title.dex", "ui.title.settings",
                                 "ui.title.quit"};
const char* const MENU_NAMES[] = {"ContinueButton", "NewRunButton", "DexButton", "SettingsButton", "QuitButton"};
// Also read by position, with the index cast to SignInProvider for the press handler, so both
// arrays have to keep that enum's order.
const char* const PROVIDER_KEYS[] = {"ui.login.provider.steam", "ui.login.provider.google", "ui.login.provider.apple"};
const char* const PROVIDER_NAMES[] = {"SteamSignInButton", "GoogleSignInButton", "AppleSignInButton"};

// The texture is stretched to the given rectangle whatever its own size. The mouse passes through,
// which the icon and the dot on the side menu's button depend on: otherwise they would catch
// clicks meant for the button.
ImageRect* add_picture(Control& parent, const char* name, const char* texture, const Rect2& rect) {
  auto* pic = parent.make_child<ImageRect>(name);
  pic->set_texture(texture);
  pic->set_expand(true);
  pic->set_stretch_mode(ImageRect::Stretch::SCALE);
  pic->set_position(rect.position);
  pic->set_size(rect.size);
  pic->set_mouse_filter(MouseFilter::IGNORE);
  return pic;
}

// Prefers the popup from the shared scene and falls back to a plain one if that cannot be made, so
// the result is not null. The parent owns it.
ConfirmPopup* add_confirm_popup(Node& parent, const char* name) {
  std::unique_ptr<ConfirmPopup> made = instance_widget<ConfirmPopup>(common_scenes::CONFIRM_POPUP);
  ConfirmPopup* popup = made ? parent.add_child(std::move(made)) : parent.make_child<ConfirmPopup>();
  popup->set_name(name);
  return popup;
}

}  // namespace

const NodeClass& TitleState::static_class() {
  // A static inside the function, so the class is described once, at the first call, and the same
  // object is returned from then on. The property gives access by name to the path that enter
  // plays.
  static const NodeClass cls = NodeClass::define<TitleState>("TitleState", [](NodeClass& c) {
    c.property<TitleState>(
        "music", [](const TitleState& t) { return t.music; },
        [](TitleState& t, const std::string& path) { t.music = path; });
  });
  return cls;
}

std::unique_ptr<TitleState> TitleState::load() {
  // Done before the scene is instanced, so that the classes it may name are known by then.
  register_entry_classes();
  auto node = instance_widget_scene(SCENE_PATH);
  // node keeps ownership until the cast has succeeded, and only then lets go in favour of the
  // typed pointer. If the scene fails or its root is of another type, node deletes what it holds
  // and a plain TitleState takes its place. That one still has its controls from build, which is
  // why the later steps test for a player before they use a clip.
  if (auto* title = dynamic_cast<TitleState*>(node.get())) {
    node.release();
    return std::unique_ptr<TitleState>(title);
  }
  log_warning(COMPONENT, "cannot read " + std::string(SCENE_PATH) + "; the title has no clips");
  return std::make_unique<TitleState>();
}

TitleState::TitleState() {
  set_name("TitleState");
  set_theme(shared_theme(POPUP_THEME));
  // Building here sets the control pointers before the node can enter a tree, so the handlers use
  // them without null checks. player() is the exception and may return null.
  build();
}

TitleState::~TitleState() = default;

void TitleState::build() {
  _backdrop = add_picture(*this, "Backdrop", BACKDROP, {0, 0, 640, 360});
  // The side bars come in with the menu.
  _bar_left = add_picture(*this, "SideBarLeft", SIDE_BAR_LEFT, {-SIDE_BAR_WIDTH, 0, SIDE_BAR_WIDTH, 360});
  _bar_right = add_picture(*this, "SideBarRight", SIDE_BAR_RIGHT, {640, 0, SIDE_BAR_WIDTH, 360});
  _logo = add_picture(*this, "Logo", LOGO, {128, 18, 384, 144});
  // Half of 384 by 144, so scaling or turning the logo works about its centre.
  _logo->set_pivot_offset({192, 72});

  _press_any_key = make_child<Label>();
  _press_any_key->set_name("PressAnyKey");
  _press_any_key->set_theme(shared_theme("text/title_screen_text"));
  _press_any_key->add_theme_color_override("font_color", Color{1.0, 0.95, 0.8, 1});
  _press_any_key->add_theme_color_override("font_outline_color", Color{0.05, 0.04, 0.1, 1});
  _press_any_key->add_theme_constant_override("outline_size", 4);
  _press_any_key->add_theme_font_size_override("font_size", 24);
  _press_any_key->set_horizontal_alignment(HAlign::CENTER);
  _press_any_key->set_position({120, 246});
  _press_any_key->set_size({400, 36});
  _press_any_key->set_mouse_filter(MouseFilter::IGNORE);
  _press_any_key->set_visible(false);

  _menu = make_child<VBoxContainer>();
  _menu->set_name("Menu");
  _menu->add_theme_constant_override("separation", 4);
  _menu->set_position({(640 - MENU_WIDTH) / 2, MENU_TOP});
  _menu->set_size({MENU_WIDTH, 5 * MENU_BUTTON_HEIGHT + 16});
  _menu->set_pivot_offset({MENU_WIDTH / 2, (5 * MENU_BUTTON_HEIGHT + 16) / 2});
  for (size_t i = 0; i < static_cast<size_t>(MenuButton::COUNT); ++i) {
    Button* b = _menu->make_child<Button>(MENU_KEYS[i]);
    b->set_name(MENU_NAMES[i]);
    b->set_focus_mode(FocusMode::ALL);
    b->set_custom_minimum_size({MENU_WIDTH, MENU_BUTTON_HEIGHT});
    _buttons[i] = b;
  }
  _menu->set_visible(false);
  // Both wait for prepare_menu_for, which shows Continue when there is a save and the dex after
  // the first game played.
  menu_button(MenuButton::CONTINUE).set_visible(false);
  menu_button(MenuButton::DEX).set_visible(false);
  menu_button(MenuButton::CONTINUE).pressed.connect([this] { press_continue().detach(); });
  menu_button(MenuButton::NEW_RUN).pressed.connect([this] { press_new_run(); });
  menu_button(MenuButton::DEX).pressed.connect([this] { open_dex(); });
  menu_button(MenuButton::SETTINGS).pressed.connect([this] { open_settings(); });
  // The host's quit path: the pending writes go out first (bounded).
  menu_button(MenuButton::QUIT).pressed.connect([] { os_services().notify_close_request(); });

  // The rank badge, with the leaderboard button at the lower end of its place.
  _rank_area = make_child<Control>("RankArea");
  // Right of the left banner, which comes in with the menu.
  _rank_area->set_position({SIDE_BAR_WIDTH + 6, 8});
  _rank_area->set_size({RANK_AREA_WIDTH, RANK_AREA_HEIGHT});
  _rank_area->set_mouse_filter(MouseFilter::IGNORE);
  _rank_icon = _rank_area->make_child<RankedIcon>();
  _rank_icon->set_visible(false);
  _leaderboard_button = _rank_area->make_child<Button>("ui.title.leaderboard");
  _leaderboard_button->set_name("LeaderboardButton");
  _leaderboard_button->set_focus_mode(FocusMode::ALL);
  _leaderboard_button->set_visible(false);
  _leaderboard_button->pressed.connect([this] { open_leaderboard(); });

  _hamburger_button = make_child<Button>();
  _hamburger_button->set_name("HamburgerButton");
  _hamburger_button->set_focus_mode(FocusMode::ALL);
  // Beside the right banner, not over it.
  _hamburger_button->set_position({528, 8});
  // 528 + 32 = 560 leaves 8 units before the right bar at 568. The language button ends at 456 +
  // 68 = 524, 4 units before this one.
  _hamburger_button->set_size({32, 32});
  auto* bars = add_picture(*_hamburger_button, "Icon", HAMBURGER_ICON, {6, 6, 20, 20});
  (void)bars;
  _notification_dot = add_picture(*_hamburger_button, "Dot", DOT, {22, 0, 10, 10});
  _notification_dot->set_visible(false);
  _hamburger_button->set_visible(false);
  _hamburger_button->pressed.connect([this] { open_hamburger(); });

  // The right bar's language button, left of the side menu's.
  _language_button = make_child<Button>();
  _language_button->set_name("LanguageButton");
  // The text is a language's name for itself, written by update_language_button, and must not be
  // looked up as a key.
  _language_button->set_auto_translate(false);
  _language_button->set_focus_mode(FocusMode::ALL);
  _language_button->set_position({456, 8});
  _language_button->set_size({68, 32});
  _language_button->pressed.connect([this] { open_language_picker(); });

  // The left bar's buttons, low on its banner: the patch notes and the two links.
  _left_bar_buttons = make_child<VBoxContainer>("LeftBar");
  _left_bar_buttons->add_theme_constant_override("separation", 4);
  // Three rows of 26 and two gaps of 4 make 86. The column starts at 360 - 78 - 12 = 270 and ends
  // at 356, 4 units above the lower edge.
  _left_bar_buttons->set_position({4, 360 - 3 * 26 - 12});
  _left_bar_buttons->set_size({SIDE_BAR_WIDTH - 8, 3 * 26 + 8});
  _patch_notes_button = _left_bar_buttons->make_child<Button>("ui.patch_notes.title");
  _patch_notes_button->set_name("PatchNotesButton");
  _patch_notes_button->pressed.connect([this] { open_patch_notes(); });
  _mobile_link = _left_bar_buttons->make_child<LinkedButton>();
  _mobile_link->set_name("MobileLinkButton");
  _mobile_link->set_text("ui.title.mobile_link");
  _mobile_link->link_url = MOBILE_LINK_URL;
  _mobile_link->pressed.connect([this] { _mobile_link->open_link(); });
  _community_link = _left_bar_buttons->make_child<SocialLinkButton>();
  _community_link->set_name("CommunityLinkButton");
  for (Button* b : {_patch_notes_button, static_cast<Button*>(_mobile_link), static_cast<Button*>(_community_link)}) {
    b->set_focus_mode(FocusMode::ALL);
    b->set_custom_minimum_size({SIDE_BAR_WIDTH - 8, 26});
    b->add_theme_font_size_override("font_size", 10);
  }
  _left_bar_buttons->set_visible(false);
  _language_button->set_visible(false);
  update_language_button();
  // A phone or tablet opens no links from here and is never quit by a button.
  if (touch_mode()) {
    // Hidden instead of not built, so the code that walks over these pointers needs no special
    // case; wire_focus_graph leaves hidden ones out.
    _mobile_link->set_visible(false);
    _community_link->set_visible(false);
    menu_button(MenuButton::QUIT).set_visible(false);
  }

  // Under the dex, the leaderboard, the collection and the match history.
  _overlay_backdrop = make_child<ColorRect>("OverlayBackdrop");
  _overlay_backdrop->set_color({0.02, 0.02, 0.05, 0.7});
  _overlay_backdrop->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // Stops the mouse while it shows, so a click beside an open overlay does not reach the menu
  // underneath.
  _overlay_backdrop->set_mouse_filter(MouseFilter::STOP);
  _overlay_backdrop->set_visible(false);

  _hamburger = make_child<HamburgerMenu>();
  // Gives the main buttons and the pad's focus back when the side menu closes. Handlers that swap
  // it for another panel use close_silent and then set the focus switch themselves.
  _hamburger->closed.connect([this] {
    set_main_buttons_focusable(true);
    refocus();
  });
  _hamburger->collection_pressed.connect([this] { open_collection(); });
  _hamburger->match_history_pressed.connect([this] { open_match_history(); });
  // While the credits are up the menu is hidden and its buttons are disabled, though focusable
  // again; restore_title_menu follows once the credits have closed. The pad is moved to the back
  // button because the side menu it came from is gone.
  _hamburger->credits_pressed.connect([this] {
    _hamburger->close_silent();
    set_main_buttons_focusable(true);
    set_menu_buttons_disabled(true);
    hide_menu(false);
    _credits->show_popup();
    if (controller_in_use()) _credits->back_button().grab_focus();
  });
  _hamburger->log_out_pressed.connect([this] { ask_log_out(); });

  _leaderboard = make_child<MasterLeaderboardUI>();
  _leaderboard->set_visible(false);
  _leaderboard->close_requested.connect([this] { leaderboard_closed(); });
  _collection = make_child<CollectionUI>();
  _collection->set_visible(false);
  _collection->close_requested.connect([this] {
    // Comes before refocus, which passes over buttons at NONE. The fade is detached, so the pad is
    // back on the menu while the overlay is still going.
    set_main_buttons_focusable(true);
    fade_out_overlay(_collection, true).detach();
    refocus();
  });
  _match_history = make_child<MatchHistoryUI>();
  _match_history->set_visible(false);
  _match_history->close_requested.connect([this] {
    set_main_buttons_focusable(true);
    fade_out_overlay(_match_history, true).detach();
    refocus();
  });
  _patch_notes = make_child<PatchNotesUI>();
  _patch_notes->set_visible(false);
  _patch_notes->close_requested.connect([this] {
    set_main_buttons_focusable(true);
    // No backdrop to fade, because open_patch_notes does not show one.
    fade_out_overlay(_patch_notes, false).detach();
    refocus();
  });
  _settings = make_child<SettingsMenu>();
  _settings->set_visible(false);
  _settings->closed.connect([this] { settings_closed(); });
  _language_picker = make_child<LanguagePickerPopup>();
  _language_picker->set_visible(false);
  _language_picker->language_selected.connect([this](const std::string& code) { language_picked(code); });
  _language_picker->close_requested.connect([this] { language_picker_closed(); });

  // Hidden until the dex button opens it; it asks to close and the screen hides it.
  _dex = make_child<DexUI>();
  _dex->close_requested.connect([this] { close_dex(); });

  // The sign-in panel: a button per provider the platform offers and a status line.
  auto* sign_in = make_child<Control>("SignInPanel");
  sign_in->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  sign_in->set_mouse_filter(MouseFilter::IGNORE);
  auto* sign_in_centre = add_screen_centre(*sign_in);
  // Where the menu will be, under the logo.
  sign_in_centre->set_offset(SIDE_TOP, MENU_TOP - 40);
  auto* sign_in_box = sign_in_centre->make_child<PanelContainer>();
  sign_in_box->set_custom_minimum_size({220, 0});
  auto* sign_in_column = add_margined_column(*sign_in_box, 8, 6);
  auto* sign_in_title = sign_in_column->make_child<Label>("ui.title.sign_in.title");
  sign_in_title->set_horizontal_alignment(HAlign::CENTER);
  for (size_t i = 0; i < PROVIDER_COUNT; ++i) {
    Button* b = sign_in_column->make_child<Button>(PROVIDER_KEYS[i]);
    b->set_name(PROVIDER_NAMES[i]);
    b->set_focus_mode(FocusMode::ALL);
    b->set_custom_minimum_size({180, touch_mode() ? 36.0 : 26.0});
    b->set_h_size_flags(SIZE_SHRINK_CENTER);
    // Captured by value below, since the loop's variables are gone by the time a button is
    // pressed.
    const auto provider = static_cast<SignInProvider>(i);
    b->pressed.connect([this, provider] { press_provider(provider).detach(); });
    _providers[i] = b;
  }
  // The platform's own sign-in on the desktop; phones and tablets have none.
  _providers[static_cast<size_t>(SignInProvider::STEAM)]->set_visible(!touch_mode());
  _login_status = sign_in_column->make_child<Label>();
  _login_status->set_name("LoginStatus");
  _login_status->set_horizontal_alignment(HAlign::CENTER);
  _login_status->set_autowrap(true);
  _login_status->set_custom_minimum_size({200, 16});
  _sign_in_panel = sign_in;
  _sign_in_panel->set_visible(false);

  // The saved run: offered for continuing, or shown above the overwrite question.
  _save_info = make_child<SaveInfoPopup>("SaveInfoPopup");
  _save_info->set_visible(false);
  _save_info->confirmed.connect([this] { confirm_saved_run().detach(); });
  _save_info->cancelled.connect([this] { cancel_saved_run(); });
  _overwrite = add_confirm_popup(*this, "OverwritePopup");
  _overwrite->set_visible(false);
  _overwrite->confirmed.connect([this] { confirm_overwrite().detach(); });
  _overwrite->cancelled.connect([this] { cancel_overwrite(); });
  _set_select = make_child<SetSelectPopup>();
  _set_select->set_visible(false);
  _set_select->confirmed.connect([this](const std::string& set_id, bool ranked) {
    NodeRef<TitleState> self(this);
    // The lambda captures nothing and takes what it needs as parameters by value, which are copied
    // into the coroutine's own frame. Captures would live in the temporary lambda, and that is
    // destroyed after this statement while the coroutine may still be waiting for the popup to
    // close.
    [](NodeRef<TitleState> me, std::string id, bool is_ranked) -> Task<> {
      co_await owned_by(me->lifetime());
      co_await me->_set_select->close_animated();
      // The reference is tested again because the screen may have gone during the closing
      // animation.
      if (me) co_await me->begin_new_run(is_ranked, id);
    }(self, set_id, ranked)
                                                                      .detach();
  });
  _set_select->cancelled.connect([this] {
    _set_select->set_visible(false);
    restore_title_menu();
  });
  _rank_change = make_child<RankChangePopup>();
  _rank_change->set_visible(false);
  _credits = make_child<CreditsPopup>();
  _credits->set_visible(false);
  _credits->closed.connect([this] {
    // A second cancel during the hide animation emits the signal again. The guard drops it, so the
    // menu is restored once and not twice.
    if (!_credits->visible() || _credits->is_hiding()) return;
    NodeRef<TitleState> self(this);
    [](NodeRef<TitleState> me) -> Task<> {
      co_await owned_by(me->lifetime());
      co_await me->_credits->hide_popup();
      if (me) me->restore_title_menu();
    }(self)
                                      .detach();
  });
  _log_out = add_confirm_popup(*this, "LogOutPopup");
  _log_out->set_visible(false);
  _log_out->confirmed.connect([this] { log_out().detach(); });
  _log_out->cancelled.connect([this] { cancel_log_out(); });

  // Over the menu and the panels; the popups below draw their own.
  _ring = make_child<MenuSelector>("FocusRing");
  _ring->set_z_index(1);
  // Stays hidden until process finds a focused control that it should follow.
  _ring->hide_selector();

  _season_recap = make_child<SeasonRecapPopup>();
  _season_recap->set_visible(false);
  _badge_popup = make_child<BadgeCaseUnlockPopup>();
  _badge_popup->set_visible(false);
  _name_prompt = make_child<NameEntryPrompt>();
  _name_prompt->set_visible(false);
  std::unique_ptr<BlockingPopup> popup = instance_widget<BlockingPopup>(common_scenes::BLOCKING_POPUP);
  // Set on either path, so later code can ask is_active without a null check. The popup's
  // dismissed signal is what leads a blocked start back to retry.
  _popup = popup ? add_child(std::move(popup)) : make_child<BlockingPopup>();
  _popup->set_name("TitlePopup");
  _popup->dismissed.connect([this] { retry(); });

  // The screen's own cover, over everything it shows, lifted by the intro.
  _cover = make_child<ColorRect>("ScreenCover");
  _cover->set_color(SCREEN_COVER_OPAQUE);
  _cover->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The cover is there only for the eye and takes no mouse events; run_intro hides it when the
  // intro ends.
  _cover->set_mouse_filter(MouseFilter::IGNORE);
  TutorialManager::add_to_screen(*this);
}

AnimationPlayer* TitleState::player() const { return get_node_as<AnimationPlayer>(WIDGET_ANIMATION_PLAYER); }

void TitleState::on_enter_tree() {
  GameState::on_enter_tree();
  // The press-any-key wait sees every event before the controls do.
  if (Gui* g = gui()) {
    // The returned handles are kept in members because the lambdas hold a bare this; on_exit_tree
    // clears them before the screen leaves.
    _input_handler = g->add_input_handler(
        this, [this](const InputEvent& e) { return handle_any_input(e); }, InputStage::INPUT);
    // At this stage it gets only what nothing earlier has taken, so a control that uses the key
    // itself goes first.
    _cancel_handler = g->add_input_handler(
        this, [this](const InputEvent& e) { return handle_cancel(e); }, InputStage::UNHANDLED);
    // The pad's rules come before any control sees its event.
    _controller_handler = g->add_input_handler(
        this, [this](const InputEvent& e) { return handle_controller_event(e); }, InputStage::INPUT);
    _focus_sound = g->focus_changed.connect([this](Control* c) {
      // Makes the sound only for pad moves onto a control of this visible screen, and passes over
      // focus being cleared, which arrives as null.
      if (!c || !controller_in_use() || !is_ancestor_of(c) || !is_visible_in_tree()) return;
      if (AudioManager* audio = AudioManager::find())
        if (auto sfx = audio->sound_effect(HOVER_SFX)) audio->play(sfx);
    });
  }
  set_process(true);
  // Links wait in the router across screens; the title opens them.
  DeepLinkRouter& router = DeepLinkRouter::ensure(*this);
  // A link that comes in while the menu is up is opened at once. One that comes earlier stays in
  // the router until reveal_menu asks for it.
  _link_ready = router.link_ready.connect([this] {
    if (_menu_shown && _menu->is_visible_in_tree()) open_pending_deep_link();
  });
  // The players of the layout start from their rest pose.
  if (AnimationPlayer* p = player()) p->stop();
}

void TitleState::on_exit_tree() {
  _link_ready = {};
  _controller_handler = {};
  _focus_sound = {};
  _input_handler = {};
  _cancel_handler = {};
  GameState::on_exit_tree();
}

std::optional<bool> TitleState::is_blocking_popup_visible() const { return _popup->is_active(); }

void TitleState::enter(const Dict& data) {
  set_menu_buttons_disabled(false);
  // A missing "logged_in" counts as true, so the sign-in panel appears only when the caller passes
  // false.
  _needs_login = !dict_bool(data, "logged_in", true);
  _cover->set_visible(true);
  _cover->set_modulate({1, 1, 1, 1});
  if (!music.empty())
    if (AudioManager* audio = AudioManager::find())
      if (auto stream = audio->library().stream(music)) audio->play_music(stream);
  if (EntrySession* session = entry_session())
    listen(session->session_recovered, [this] {
      // Acts only if the popup on screen is the recovery block; another block, such as
      // maintenance, is not cured by a recovered session.
      if (_block_is_session_recovery && _popup->is_active()) retry();
    });
  if (EntryProfile* profile = entry_profile())
    listen(profile->profile_adopted, [this] {
      // Before the checks are done nothing is drawn here, because an unblocked round draws the
      // badge itself.
      if (_startup_checks_done) draw_rank_icon().detach();
    });
  // Started ahead of the intro so that both run side by side and the checks are often over by the
  // time the reveal waits for them. With a sign-in pending they are not started here.
  if (!_needs_login) start_startup_checks();
  run_intro().detach();
}

Task<> TitleState::run_intro() {
  co_await owned_by(lifetime());
  // Without the clip a single frame is waited for, so the cover is not lifted in the same step
  // that set it up.
  if (AnimationPlayer* p = player(); p && p->has_animation(INTRO)) {
    co_await play_and_wait(*p, INTRO);
  } else if (SceneTree* t = tree()) {
    co_await next_frame(&t->scheduler());
  }
  _cover->set_visible(false);
  _intro_done = true;
  if (_needs_login) {
    show_sign_in_panel();
    co_return;
  }
  // The watchdog's clock starts inside this call, so the length of the intro is not counted
  // against the checks.
  co_await reveal_after_checks(_checks_generation);
}

void TitleState::start_waiting_for_input() {
  _press_any_key->set_text(touch_mode() ? "ui.title.tap_to_start" : "ui.title.press_any_key");
  _press_any_key->set_visible(true);
  if (AnimationPlayer* p = player(); p && p->has_animation(PRESS_ANY_KEY_PULSE)) p->play(PRESS_ANY_KEY_PULSE);
  // From here on handle_any_input swallows key, button and pointer events until the menu is
  // revealed.
  _waiting_for_any_input = true;
}

bool TitleState::handle_any_input(const InputEvent& event) {
  // Returning true swallows the event, including the half that does not count. With a tap, the
  // press is taken silently and the release reveals the menu; with a key it is the press that
  // counts. Events of other kinds, such as pointer motion, pass through.
  if (!_waiting_for_any_input || !is_visible_in_tree()) return false;
  bool counts = false;
  switch (event.type) {
    case InputEventType::MOUSE_BUTTON:
    case InputEventType::SCREEN_TOUCH:
      // A pointer counts when it lets go, so the press cannot also land on the menu.
      counts = !event.pressed;
      break;
    case InputEventType::KEY:
    case InputEventType::PAD_BUTTON:
      counts = event.pressed;
      break;
    default:
      return false;
  }
  if (counts) reveal_menu();
  return true;
}

void TitleState::reveal_menu() {
  // Cleared first, so a further event during the reveal cannot start it a second time.
  _waiting_for_any_input = false;
  _press_any_key->set_visible(false);
  _menu->set_visible(true);
  _hamburger_button->set_visible(true);
  _language_button->set_visible(true);
  _left_bar_buttons->set_visible(true);
  // Has to be set before the deferred focus call runs, since that call does nothing while the flag
  // is false.
  _menu_shown = true;
  AnimationPlayer* p = player();
  if (p && p->is_playing(PRESS_ANY_KEY_PULSE)) p->stop();
  if (p && p->has_animation(MENU_SHOW)) {
    p->play_from_start(MENU_SHOW);
  } else {
    // Without the clip the bars are put straight at their resting places, the right one at 640 -
    // 72 = 568.
    _bar_left->set_position({0, 0});
    _bar_right->set_position({640 - SIDE_BAR_WIDTH, 0});
  }
  // The focus call is deferred until the menu has been made visible, and the NodeRef covers the
  // case that the screen is gone by then.
  NodeRef<TitleState> self(this);
  call_deferred([self] {
    if (self) self->focus_first_main_button_for_controller();
  });
  open_pending_deep_link();
}

void TitleState::open_pending_deep_link() {
  DeepLinkRouter* router = DeepLinkRouter::instance();
  // With an overlay up the link is not taken, so it stays with the router for a later try.
  if (!router || !router->has_pending() || any_overlay_shown()) return;
  // Taking the link removes it from the router. If the dex button is hidden or disabled, or the
  // category is not "trainer", the link is dropped here and not tried again.
  const Dict link = router->take_pending();
  Button& dex = menu_button(MenuButton::DEX);
  // No games played yet (or a flow under way): nothing to open it on.
  if (!dex.visible() || dex.disabled()) return;
  if (dict_str(link, "category") != "trainer") return;
  _dex->populate();
  // The list has to be filled before a trainer is looked up in it, and the overlay opens only if
  // the lookup succeeds.
  if (_dex->show_trainer(dict_str(link, "id"))) _dex->play_show_animation();
}

// Decides whether the button shows and lays out the rank area to match. It has to run again after
// a change to _rank_icon_shown, the rank or the session, as draw_rank_icon and the checks do.
void TitleState::update_leaderboard_button() {
  EntryProfile* profile = entry_profile();
  EntryRuns* runs = entry_runs();
  const std::optional<ProfileSummary> p = profile ? profile->profile() : std::nullopt;
  const bool shown = _rank_icon_shown && p && rank_is_master(p) && runs && runs->session_online();
  const double height = touch_mode() ? LEADERBOARD_BUTTON_HEIGHT_TOUCH : LEADERBOARD_BUTTON_HEIGHT;
  _leaderboard_button->set_visible(shown);
  _leaderboard_button->set_position({0, RANK_AREA_HEIGHT - height});
  _leaderboard_button->set_size({RANK_AREA_WIDTH, height});
  _leaderboard_button->set_custom_minimum_size({RANK_AREA_WIDTH, height});
  // The badge sits at the lower end of its place, above the button while it shows.
  const Vec2 icon_size = _rank_icon->combined_minimum_size();
  // Without the button the badge's lower edge is the bottom of the area; with it the edge moves up
  // by the button's height and a gap of 2. Across, the badge is centred: one 32 wide would start
  // at (80 - 32) / 2 = 24.
  const double icon_bottom = RANK_AREA_HEIGHT - (shown ? height + 2 : 0);
  _rank_icon->set_position({(RANK_AREA_WIDTH - icon_size.x) / 2, icon_bottom - icon_size.y});
  _rank_icon->set_size(icon_size);
  // Controller focus: the button joins the ring of the top row.
  const std::string to_button = shown ? _hamburger_button->path_to(_leaderboard_button) : "";
  // Written in both cases, so a hidden leaderboard button does not remain the neighbour from an
  // earlier call.
  _hamburger_button->set_focus_neighbor(SIDE_LEFT, to_button);
  if (shown) _leaderboard_button->set_focus_neighbor(SIDE_RIGHT, _leaderboard_button->path_to(_hamburger_button));
}

Task<> TitleState::draw_rank_icon() {
  co_await owned_by(lifetime());
  EntryProfile* profile = entry_profile();
  EntryRuns* runs = entry_runs();
  // A player whose profile lacks the played-ranked flag gets neither badge nor leaderboard button,
  // whatever the stored rank says.
  if (!profile || !profile->has_tutorial_flag(PLAYED_RANKED_FLAG)) {
    _rank_icon_shown = false;
    _rank_icon->set_visible(false);
    update_leaderboard_button();
    co_return;
  }
  if (rank_is_master(profile->profile()) && runs && runs->session_online()) {
    // The standing first, so the badge shows the place; given up when the screen is left.
    co_await profile->refresh_master_rank();
  }
  // Read again after the wait, because the refresh may have changed the standing. If there is no
  // profile any more, the badge is hidden and the leaderboard button goes with it.
  const std::optional<ProfileSummary> p = profile->profile();
  if (p) _rank_icon->set_user(&*p);
  _rank_icon_shown = p.has_value();
  _rank_icon->set_visible(_rank_icon_shown);
  update_leaderboard_button();
}

}  // namespace kelvari

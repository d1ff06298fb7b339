/*
 * Keeps the settings menu in step with SettingsManager, which holds the values; the rows only
 * display them. Row signals arrive in change, tap or set_volume, which write the settings, and
 * commit then applies, saves and calls update_ui_text to refresh all rows and focus links. The
 * language picker and the endless prompt are children that report back through signals. Opening
 * runs at once, while closing is a fade that process counts down before it emits closed.
 * Controller events pass through handle_controller_event, which handles cancel, lost focus and
 * page switching and leaves the rest to the focused control.
 */
#include "game/presentation/widgets/settings/settings_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/services.h"
#include "engine/input/input.h"
#include "engine/ui/gui.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/services/user_services.h"

namespace kelvari {

const NodeClass& SettingsTabButton::static_class() {
  static const NodeClass cls = NodeClass::define<SettingsTabButton>("SettingsTabButton", [](NodeClass&) {});
  return cls;
}

const NodeClass& SettingsMenu::static_class() {
  static const NodeClass cls = NodeClass::define<SettingsMenu>("SettingsMenu", [](NodeClass&) {});
  return cls;
}

namespace {

struct RowInfo {
  const char* name;
  const char* label_key;
};
// Indexed by Row value: build_rows casts the same index to Row, so the order here must match the
// enum. It is also the order of rows on each page.
constexpr std::array<RowInfo, SettingsMenu::ROW_COUNT> ROWS = {{
    {"LanguageRow", "ui.settings.language"},
    {"HideUsernamesRow", "ui.settings.hide_usernames"},
    {"FastForwardRow", "ui.settings.fast_forward_speed"},
    {"ShopControlRow", "ui.settings.shop_control"},
    {"HapticsRow", "ui.settings.haptics"},
    {"EndlessRow", "ui.settings.endless_mode"},
    {"FullscreenRow", "ui.settings.fullscreen"},
    {"ResolutionRow", "ui.settings.resolution"},
    {"SfxRow", "ui.settings.sfx_volume"},
    {"MusicRow", "ui.settings.music_volume"},
    {"BackgroundAudioRow", "ui.settings.background_audio"},
    {"BackgroundFpsRow", "ui.settings.background_fps_cap"},
    {"ButtonLayoutRow", "ui.settings.button_layout"},
}};

constexpr std::array<std::string_view, 3> FAST_FORWARD_NAMES = {"fast", "very_fast", "max"};

const char* on_off(bool on) { return on ? "ui.settings.on" : "ui.settings.off"; }

const Dict& stored(const SettingsManager& s, std::string_view section, std::string_view key) {
  // A missing section or key yields this shared empty value, so callers can read without a null
  // check and without adding entries to the settings.
  static const Dict none;
  const Dict* sec = dict_get(s.settings, section);
  const Dict* v = sec ? dict_get(*sec, key) : nullptr;
  return v ? *v : none;
}

std::string stored_string(const SettingsManager& s, std::string_view section, std::string_view key) {
  const Dict& v = stored(s, section, key);
  return v.is_string() ? v.get<std::string>() : "";
}

bool runs_won_at_least_one() {
  const UserServices* users = services().find<UserServices>();
  // With no user service or no loaded profile the answer is no, which keeps the endless row
  // hidden.
  if (!users) return false;
  const auto summary = users->profile();
  return summary.has_value() && summary->runs_won >= 1;
}

}  // namespace

// ---- Pure rules ----

int SettingsMenu::step_index(int current, int count, int direction) {
  if (count <= 0) return -1;
  // An unknown current value, such as -1 from step_over, enters the list at the first item going
  // forward and at the last going back.
  if (current < 0 || current >= count) return direction >= 0 ? 0 : count - 1;
  // The second modulo is needed because % keeps the sign in C++: from 0 back one in a list of 3 is
  // -1 % 3 = -1, then (-1 + 3) % 3 = 2.
  return ((current + direction) % count + count) % count;
}

std::string SettingsMenu::step_over(std::span<const std::string_view> list, std::string_view current, int direction) {
  int at = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == current) at = static_cast<int>(i);
  const int next = step_index(at, static_cast<int>(list.size()), direction);
  // An empty list gives -1 from step_index, and the current name is returned unchanged.
  return next < 0 ? std::string(current) : std::string(list[static_cast<size_t>(next)]);
}

double SettingsMenu::step_volume(double current, int direction) {
  if (!std::isfinite(current)) current = 0;
  // Snaps to the nearest tenth before stepping: 0.34 goes up to 0.4, 0.36 to 0.5. Unlike the
  // lists, volume stops at 0 and 1 instead of wrapping.
  const double tenths = std::round(std::clamp(current, 0.0, 1.0) * 10) + (direction >= 0 ? 1 : -1);
  return std::clamp(tenths, 0.0, 10.0) / 10.0;
}

std::string SettingsMenu::percent_text(double volume) {
  // Rounds instead of truncating, because 0.29 * 100 falls just below 29 in binary and would print
  // as 28%.
  return std::to_string(std::lround(std::clamp(volume, 0.0, 1.0) * 100)) + "%";
}

// ---- Building ----

SettingsMenu::SettingsMenu() {
  set_name("SettingsMenu");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The menu's own rectangle lets the mouse through; the cover below is the part that stops clicks
  // from reaching what lies behind.
  set_mouse_filter(MouseFilter::IGNORE);
  set_focus_scope(true);
  _cover = make_child<ColorRect>();
  _cover->set_name("Cover");
  _cover->set_color({0, 0, 0, 0.55});
  _cover->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _cover->set_mouse_filter(MouseFilter::STOP);
  _cover->add_input_hook([this](const InputEvent& e) { return cover_input(e); });
  auto* centre = add_screen_centre(*this);
  centre->set_name("Centre");
  _panel = centre->make_child<PanelContainer>();
  _panel->set_name("Panel");
  _panel->add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  auto* margin = _panel->make_child<MarginContainer>();
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 10);
  auto* column = margin->make_child<VBoxContainer>();
  column->set_name("Column");
  column->add_theme_constant_override("separation", 6);
  auto* tabs = column->make_child<HBoxContainer>();
  tabs->set_name("Tabs");
  tabs->add_theme_constant_override("separation", 4);
  auto group = std::make_shared<ButtonGroup>();
  _game_tab = tabs->make_child<SettingsTabButton>("ui.settings.tab.game");
  _game_tab->set_name("GameTab");
  _system_tab = tabs->make_child<SettingsTabButton>("ui.settings.tab.system");
  _system_tab->set_name("SystemTab");
  for (Button* t : {_game_tab, _system_tab}) {
    t->set_toggle_mode(true);
    t->set_button_group(group);
    // Tabs take focus by click only and are not part of focus_order; a controller changes page
    // with the shoulder buttons.
    t->set_focus_mode(FocusMode::CLICK);
  }
  _game_tab->set_pressed_no_signal(true);
  _game_tab->pressed.connect([this] { show_page(Page::GAME); });
  _system_tab->pressed.connect([this] { show_page(Page::SYSTEM); });
  auto* spacer = tabs->make_child<Control>("Spacer");
  spacer->set_h_size_flags(SIZE_EXPAND_FILL);
  spacer->set_mouse_filter(MouseFilter::IGNORE);
  _close_tab = tabs->make_child<SettingsTabButton>("ui.settings.close_symbol");
  _close_tab->set_name("CloseTab");
  _close_tab->set_focus_mode(FocusMode::ALL);
  _close_tab->pressed.connect([this] { play_hide_animation(); });
  auto* pages = column->make_child<VBoxContainer>();
  pages->set_name("Pages");
  _game_page = pages->make_child<VBoxContainer>();
  _game_page->set_name("GamePage");
  _system_page = pages->make_child<VBoxContainer>();
  _system_page->set_name("SystemPage");
  for (VBoxContainer* p : {_game_page, _system_page}) {
    p->add_theme_constant_override("separation", 2);
    p->set_custom_minimum_size({PAGE_WIDTH, 0});
  }
  // Needs both pages to exist, since each row is added straight to its page.
  build_rows();
  _done = column->make_child<Button>("ui.settings.done");
  _done->set_name("DoneButton");
  _done->set_focus_mode(FocusMode::ALL);
  _done->set_custom_minimum_size({96, 26});
  _done->set_h_size_flags(SIZE_SHRINK_CENTER);
  _done->pressed.connect([this] { play_hide_animation(); });

  // Added after the panel so that the prompt and the picker lie above it.
  _prompt = make_child<EndlessEnablePrompt>();
  _prompt->confirmed.connect([this] { on_endless_confirmed(); });
  _prompt->closed.connect([this] { on_endless_closed(); });
  _picker = make_child<LanguagePickerPopup>();
  _picker->language_selected.connect([this](const std::string& code) { on_language_selected(code); });
  _picker->close_requested.connect([this] { close_language_picker(); });
  // Last child and one layer up: drawn above the prompt too.
  _ring = make_child<MenuSelector>();
  _ring->set_z_index(2);
  _ring->hide_selector();
  _system_page->set_visible(false);
  set_visible(false);
}

void SettingsMenu::build_rows() {
  for (int i = 0; i < ROW_COUNT; ++i) {
    const Row r = static_cast<Row>(i);
    VBoxContainer* page = page_of(r) == Page::GAME ? _game_page : _system_page;
    auto* entry = page->add_child(
        std::make_unique<SettingsEntry>(ROWS[static_cast<size_t>(i)].name, ROWS[static_cast<size_t>(i)].label_key));
    _rows[static_cast<size_t>(i)] = entry;
    // Each handler captures its own copy of r, so it stays tied to its row after the loop has
    // moved on.
    entry->decremented.connect([this, r] { change(r, -1); });
    entry->incremented.connect([this, r] { change(r, +1); });
    entry->activated.connect([this, r] { tap(r); });
    if (r == Row::SFX || r == Row::MUSIC) {
      // Set before the first refresh_input_layout, which reads it to choose between bar and
      // arrows.
      entry->slider_mode = true;
      entry->slider_changed.connect([this, r](double v) { set_volume(r, v); });
    }
  }
  // On touch a tap on this row opens the picker, so the arrows would only take up room.
  row(Row::LANGUAGE).hide_arrows_on_touch = true;
}

void SettingsMenu::on_enter_tree() {
  Control::on_enter_tree();
  // process drives both the fade and the focus ring, so without this a closing menu would never
  // disappear.
  set_process(true);
  if (Gui* g = gui())
    _handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_controller_event(e); });
}

void SettingsMenu::on_exit_tree() {
  // The handler captures this, so it is dropped as the menu leaves the tree and registered again
  // on the next entry.
  _handler.disconnect();
  Control::on_exit_tree();
}

bool SettingsMenu::touch() const {
  const SettingsManager* s = SettingsManager::find();
  return s && s->is_touch_mode();
}

bool SettingsMenu::controller() const {
  const InputManager* im = InputManager::find();
  return im && im->is_using_controller();
}

// ---- Rows ----

bool SettingsMenu::row_shown(Row r) const {
  const SettingsManager* s = SettingsManager::find();
  // Without a settings manager there is nothing to test against, and the row counts as shown.
  if (!s) return true;
  switch (r) {
    case Row::SHOP_CONTROL:
    case Row::HAPTICS:
      return s->is_touch_mode();
    case Row::ENDLESS:
      return runs_won_at_least_one();
    case Row::FULLSCREEN:
    case Row::RESOLUTION:
      return !s->is_steam_deck() && !s->is_mobile_platform();
    case Row::BACKGROUND_AUDIO:
      return !s->is_mobile_platform();
    case Row::BACKGROUND_FPS:
      return s->has_background_fps_cap();
    default:
      return true;
  }
}

void SettingsMenu::update_ui_text() {
  const SettingsManager* s = SettingsManager::find();
  if (!s) return;
  const bool is_touch = s->is_touch_mode();
  for (int i = 0; i < ROW_COUNT; ++i) {
    SettingsEntry& e = *_rows[static_cast<size_t>(i)];
    // Visibility and layout come first for every row, since the focus wiring at the end depends on
    // which rows are visible.
    e.set_visible(row_shown(static_cast<Row>(i)));
    e.refresh_input_layout(is_touch);
  }
  // Literal, because a language is shown by its own name and must not be looked up as a
  // translation key.
  row(Row::LANGUAGE).update(LanguagePickerPopup::native_name(stored_string(*s, "game", "language")), true);
  row(Row::HIDE_USERNAMES).update(on_off(s->is_hide_usernames_enabled()));
  row(Row::FAST_FORWARD).update("ui.settings.fast_forward_speed." + s->get_fast_forward_speed_pref());
  row(Row::SHOP_CONTROL).update("ui.settings.shop_control." + s->get_shop_control_pref());
  row(Row::HAPTICS).update(on_off(to_bool(stored(*s, "game", "haptics"), true)));
  row(Row::ENDLESS).update(s->is_endless_mode_enabled() ? "ui.settings.enabled" : "ui.settings.disabled");
  const bool fullscreen = to_bool(stored(*s, "video", "fullscreen"));
  row(Row::FULLSCREEN).update(on_off(fullscreen));
  const IntPair res = SettingsManager::RESOLUTIONS[static_cast<size_t>(s->effective_resolution_index())];
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d x %d", res.x, res.y);
  row(Row::RESOLUTION).update(fullscreen ? "--" : buffer, true);
  // Resolution cannot be changed in fullscreen: the row shows dashes, ignores input and leaves the
  // focus chain.
  row(Row::RESOLUTION).set_active(!fullscreen);
  for (Row r : {Row::SFX, Row::MUSIC}) {
    const double v =
        SettingsManager::effective_volume(stored(*s, "audio", r == Row::SFX ? "sfx_volume" : "music_volume"));
    row(r).update(percent_text(v), true);
    // update_slider emits nothing, so a change that began on the bar does not come back here as a
    // second one.
    row(r).update_slider(v);
  }
  row(Row::BACKGROUND_AUDIO).update(on_off(s->is_background_audio_enabled()));
  row(Row::BACKGROUND_FPS).update(on_off(s->is_background_fps_cap_enabled()));
  row(Row::BUTTON_LAYOUT).update("ui.settings.button_layout." + s->get_button_layout_pref());

  const Vec2 tab = is_touch ? TOUCH_TAB_SIZE : DESKTOP_TAB_SIZE;
  for (Button* t : {_game_tab, _system_tab}) t->set_custom_minimum_size(tab);
  _close_tab->set_custom_minimum_size({tab.y, tab.y});
  // Exactly one closing button shows, the close tab on touch and Done on desktop. focus_order
  // relies on this for its last entry.
  _close_tab->set_visible(is_touch);
  _done->set_visible(!is_touch);
  for (VBoxContainer* p : {_game_page, _system_page})
    p->set_alignment(is_touch ? BoxAlignment::CENTER : BoxAlignment::BEGIN);
  // Has to come last: the steps above may have hidden rows, disabled the resolution row or swapped
  // the closing button.
  wire_focus();
}

void SettingsMenu::commit(bool apply_video, bool apply_audio, bool apply_language) {
  SettingsManager* s = SettingsManager::find();
  if (!s) return;
  if (apply_video) s->apply_video_settings();
  if (apply_audio) s->apply_audio_settings();
  if (apply_language) s->apply_language_settings();
  // Saves even when all three flags are false; those flags only choose which subsystems pick up
  // the change at once.
  s->save_settings();
  update_ui_text();
}

// Direction matters only for rows with a list or a level; on/off rows flip either way. Each case
// writes the setting and then saves and refreshes, except turning endless mode on, which waits for
// the prompt.
void SettingsMenu::change(Row r, int direction) {
  SettingsManager* s = SettingsManager::find();
  if (!s) return;
  Dict& video = s->settings["video"];
  Dict& game = s->settings["game"];
  switch (r) {
    case Row::FULLSCREEN:
      video["fullscreen"] = !to_bool(stored(*s, "video", "fullscreen"));
      return commit(true, false, false);
    case Row::RESOLUTION:
      video["resolution_idx"] =
          step_index(s->effective_resolution_index(), static_cast<int>(SettingsManager::RESOLUTIONS.size()), direction);
      return commit(true, false, false);
    case Row::SFX:
    case Row::MUSIC: {
      const char* key = r == Row::SFX ? "sfx_volume" : "music_volume";
      s->settings["audio"][key] = step_volume(SettingsManager::effective_volume(stored(*s, "audio", key)), direction);
      return commit(false, true, false);
    }
    case Row::LANGUAGE:
      game["language"] =
          step_over(SettingsManager::SUPPORTED_LANGUAGES, stored_string(*s, "game", "language"), direction);
      return commit(false, false, true);
    case Row::BUTTON_LAYOUT:
      game["button_layout"] = step_over(SettingsManager::BUTTON_LAYOUTS, s->get_button_layout_pref(), direction);
      s->save_settings();
      // Does not go through commit because the input manager has to refresh its layout between the
      // save and the new row texts.
      if (InputManager* im = InputManager::find()) im->refresh_button_layout();
      return update_ui_text();
    case Row::FAST_FORWARD:
      game["fast_forward_speed"] = step_over(FAST_FORWARD_NAMES, s->get_fast_forward_speed_pref(), direction);
      return commit(false, false, false);
    case Row::SHOP_CONTROL:
      game["shop_control"] = step_over(SettingsManager::SHOP_CONTROL_SCHEMES, s->get_shop_control_pref(), direction);
      return commit(false, false, false);
    case Row::HAPTICS: {
      // An absent value counts as on, the same default update_ui_text uses, so the first press
      // turns haptics off.
      const bool on = !to_bool(stored(*s, "game", "haptics"), true);
      game["haptics"] = on;
      // Vibrates as a sample only when switching on. is_haptics_enabled is asked after the new
      // value is stored, so it can take it into account.
      if (on && s->is_haptics_enabled())
        if (Gui* g = gui(); g && g->input()) g->input()->vibrate_handheld(HAPTIC_MS);
      return commit(false, false, false);
    }
    case Row::BACKGROUND_AUDIO:
      game["background_audio"] = !s->is_background_audio_enabled();
      return commit(false, false, false);
    case Row::BACKGROUND_FPS:
      game["background_fps_cap"] = !s->is_background_fps_cap_enabled();
      return commit(false, false, false);
    case Row::HIDE_USERNAMES:
      game["hide_usernames"] = !s->is_hide_usernames_enabled();
      return commit(false, false, false);
    case Row::ENDLESS:
      // Turning endless mode off is immediate. Turning it on only opens the prompt, and
      // on_endless_confirmed writes the setting if the player agrees.
      if (s->is_endless_mode_enabled()) {
        game["endless_mode"] = false;
        return commit(false, false, false);
      }
      _prompt->platform_client = platform_client;
      _prompt->play_show_animation();
      return;
  }
}

void SettingsMenu::tap(Row r) {
  if (r == Row::LANGUAGE) return open_language_picker();
  // On desktop a click on the row body changes nothing outside the language row; the arrows do
  // that work. On touch a tap steps forward, and because lists wrap, repeated taps reach every
  // option.
  if (!touch()) return;
  // Volume rows have the bar on touch, so a tap on their label must not raise the volume.
  if (r == Row::SFX || r == Row::MUSIC) return;
  change(r, +1);
}

void SettingsMenu::set_volume(Row r, double value) {
  SettingsManager* s = SettingsManager::find();
  if (!s) return;
  // Snaps to tenths again, so the stored value keeps to the steps the arrows use whatever the
  // signal carried: 0.64 becomes 0.6.
  const double tenths = std::clamp(std::round(std::clamp(value, 0.0, 1.0) * 10) / 10, 0.0, 1.0);
  s->settings["audio"][r == Row::SFX ? "sfx_volume" : "music_volume"] = tenths;
  commit(false, true, false);
}

// ---- Language picker and endless prompt ----

void SettingsMenu::open_language_picker() { _picker->play_show_animation(); }

void SettingsMenu::on_language_selected(const std::string& code) {
  SettingsManager* s = SettingsManager::find();
  // Choosing the current language only closes the picker, without reapplying or saving anything.
  if (s && code != stored_string(*s, "game", "language")) {
    s->settings["game"]["language"] = code;
    commit(false, false, true);
  }
  close_language_picker();
}

void SettingsMenu::close_language_picker() {
  _picker->close();
  // Focus returns to the row that opened the picker, but only for controller players, who would
  // otherwise have no place to navigate from.
  if (controller() && row(Row::LANGUAGE).is_visible_in_tree()) row(Row::LANGUAGE).grab_focus();
}

void SettingsMenu::on_endless_confirmed() {
  SettingsManager* s = SettingsManager::find();
  if (!s) return;
  s->settings["game"]["endless_mode"] = true;
  commit(false, false, false);
}

void SettingsMenu::on_endless_closed() {
  // The menu may have been hidden by the time the prompt closes, hence the check before taking
  // focus back.
  if (visible() && controller() && row(Row::ENDLESS).is_visible_in_tree()) row(Row::ENDLESS).grab_focus();
}

// ---- Pages and focus ----

void SettingsMenu::show_page(Page page) {
  const Gui* g = gui();
  Control* focus = g ? g->focus_owner() : nullptr;
  VBoxContainer* leaving = page == Page::GAME ? _system_page : _game_page;
  // Read before the pages change visibility, because hiding a page may already take the focus away
  // from its rows.
  const bool focus_on_leaving = focus && leaving->is_ancestor_of(focus);
  // Must be set before wire_focus and first_usable, which both go by _page.
  _page = page;
  _game_page->set_visible(page == Page::GAME);
  _system_page->set_visible(page == Page::SYSTEM);
  (page == Page::GAME ? _game_tab : _system_tab)->set_pressed_no_signal(true);
  (page == Page::GAME ? _system_tab : _game_tab)->set_pressed_no_signal(false);
  // The tabs above are set without a signal, since this method also runs for shoulder buttons and
  // on opening, and a pressed signal would call it again.
  wire_focus();
  if (focus_on_leaving)
    if (Control* first = first_usable()) first->grab_focus();
}

// Visible rows of the current page from top to bottom, then the one visible closing button.
// Inactive rows are still included; the callers filter them by focus mode.
std::vector<Control*> SettingsMenu::focus_order() const {
  std::vector<Control*> order;
  const VBoxContainer* page = _page == Page::GAME ? _game_page : _system_page;
  for (Node* n : page->children())
    if (auto* e = dynamic_cast<SettingsEntry*>(n); e && e->visible()) order.push_back(e);
  order.push_back(_done->visible() ? _done : _close_tab);
  return order;
}

Control* SettingsMenu::first_usable() const {
  for (Control* c : focus_order()) {
    // Checks the whole parent chain, so while the menu is hidden nothing qualifies and the result
    // is null.
    if (!c->is_visible_in_tree() || c->focus_mode() == FocusMode::NONE) continue;
    if (auto* b = dynamic_cast<BaseButton*>(c); b && b->disabled()) continue;
    return c;
  }
  return nullptr;
}

void SettingsMenu::wire_focus() {
  std::vector<Control*> order;
  for (Control* c : focus_order())
    if (c->focus_mode() != FocusMode::NONE) order.push_back(c);
  for (size_t i = 0; i < order.size(); ++i) {
    Control* c = order[i];
    // Adding the size before subtracting keeps the unsigned index from wrapping below zero. With 5
    // controls, up from 0 is (0 + 5 - 1) % 5 = 4, so the first and last are linked. A lone control
    // links to itself.
    Control* up = order[(i + order.size() - 1) % order.size()];
    Control* down = order[(i + 1) % order.size()];
    c->set_focus_neighbor(SIDE_TOP, c->path_to(up));
    c->set_focus_neighbor(SIDE_BOTTOM, c->path_to(down));
    c->set_focus_previous(c->path_to(up));
    c->set_focus_next(c->path_to(down));
    // Left and right change a row's value; on a button they stay put.
    if (!dynamic_cast<SettingsEntry*>(c)) {
      c->set_focus_neighbor(SIDE_LEFT, ".");
      c->set_focus_neighbor(SIDE_RIGHT, ".");
    }
  }
}

void SettingsMenu::focus_for_controller() {
  if (Control* first = first_usable()) first->grab_focus();
}

// ---- Opening and closing ----

void SettingsMenu::play_show_animation() {
  _cover_pressed = false;
  // Reopening during the fade cancels it: opacity is restored and closed is not emitted for that
  // attempt.
  _hiding = false;
  _hide_left = 0;
  set_modulate({1, 1, 1, 1});
  // Comes before show_page, which can only move the focus to a row that is visible in the tree.
  set_visible(true);
  _picker->close();
  // Has to run before the pages are measured, as it decides which rows show and how tall they are.
  update_ui_text();
  show_page(Page::GAME);
  // Both pages as tall as the taller one: switching tabs never resizes the panel.
  _game_page->set_custom_minimum_size({_game_page->custom_minimum_size().x, 0});
  // Clears the height left from the last opening; otherwise a page sized for 36 px touch rows
  // could not shrink to 26 px desktop rows.
  _system_page->set_custom_minimum_size({_system_page->custom_minimum_size().x, 0});
  const bool system_was_visible = _system_page->visible();
  // Shown just long enough to be measured, then put back as it was.
  _system_page->set_visible(true);
  const double tallest = std::max(_game_page->combined_minimum_size().y, _system_page->combined_minimum_size().y);
  _system_page->set_visible(system_was_visible);
  for (VBoxContainer* p : {_game_page, _system_page}) p->set_custom_minimum_size({p->custom_minimum_size().x, tallest});
  _panel->reset_size();
  _panel->set_pivot_offset(_panel->size() * 0.5);
  _ring->hide_selector();
}

void SettingsMenu::play_hide_animation() {
  // A second request during the fade must not restart the countdown.
  if (_hiding || !visible()) return;
  _hiding = true;
  _hide_left = HIDE_SECONDS;
}

void SettingsMenu::process(double delta) {
  if (_hiding) {
    _hide_left -= delta;
    set_modulate({1, 1, 1, std::max(0.0, _hide_left / HIDE_SECONDS)});
    // The small tolerance ends the fade when repeated subtraction leaves a tiny remainder instead
    // of zero.
    if (_hide_left <= 1e-9) {
      _hiding = false;
      set_visible(false);
      set_modulate({1, 1, 1, 1});
      _ring->hide_selector();
      // Emitted after all state is reset, so a listener may open the menu again right away without
      // having it undone here.
      closed.emit();
      return;
    }
  }
  update_ring();
}

void SettingsMenu::update_ring() {
  if (!visible() || _picker->is_open() || !controller()) {
    _ring->hide_selector();
    return;
  }
  const Gui* g = gui();
  Control* focus = g ? g->focus_owner() : nullptr;
  // The prompt is a child of the menu, so the ring also follows focus inside it.
  if (focus && is_ancestor_of(focus) && focus->is_visible_in_tree())
    _ring->follow(focus);
  else
    _ring->hide_selector();
}

bool SettingsMenu::handle_controller_event(const InputEvent& e) {
  // An open picker or prompt gets its controller events untouched.
  if (!is_visible_in_tree() || _picker->is_open() || _prompt->visible()) return false;
  if (!UiNav::is_controller_event(e)) return false;
  const Gui* g = gui();
  if (!g) return false;
  if (g->actions().is_action_pressed(e, InputManager::CANCEL_ACTION)) {
    play_hide_animation();
    return true;
  }
  // Swallows other controller input during the fade, so no setting changes while the menu is
  // closing.
  if (_hiding) return true;
  Control* focus = g->focus_owner();
  // With focus lost or outside the menu, the first press only brings it back to the first usable
  // control and does nothing else.
  if (!focus || !is_ancestor_of(focus) || !focus->is_visible_in_tree()) {
    if (Control* first = first_usable()) first->grab_focus();
    return true;
  }
  if (controller() && e.type == InputEventType::PAD_BUTTON && e.pressed &&
      (e.button == static_cast<int>(PadButton::LEFT_SHOULDER) ||
       e.button == static_cast<int>(PadButton::RIGHT_SHOULDER))) {
    // With two pages, either shoulder button simply switches to the other one.
    show_page(_page == Page::GAME ? Page::SYSTEM : Page::GAME);
    if (AudioManager* audio = AudioManager::find())
      if (auto sfx = audio->sound_effect(TAB_SOUND)) audio->play(sfx);
    return true;
  }
  return false;
}

bool SettingsMenu::cover_input(const InputEvent& e) {
  if (!e.is_mouse_button(MouseButton::LEFT)) return false;
  if (e.pressed) {
    _cover_pressed = true;
  } else if (_cover_pressed) {
    _cover_pressed = false;
    // Only touch closes this way; on desktop the click is consumed without effect.
    if (touch()) play_hide_animation();
  }
  return true;
}

}  // namespace kelvari

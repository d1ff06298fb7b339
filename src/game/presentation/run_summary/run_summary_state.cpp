/*
 * Shows a finished run, plays its closing ceremony and then offers the ways out. enter() reads the
 * run, fill() puts it on the screen and run_intro() plays the steps one after another as a
 * coroutine, ending with the buttons. From then on process() decides each frame whether the board
 * can be read and whether controller navigation is in place. Two flags steer this: _buttons_ready
 * opens the screen for use, and _leaving closes it once a way out has begun. The ways out cover
 * the screen first and then request the next one.
 */
#include "game/presentation/run_summary/run_summary_state.h"

#include <algorithm>
#include <map>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_nodes.h"
#include "engine/scene/animation.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/scroll.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/online/steam_manager.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/software_cursor.h"
#include "game/presentation/run_summary/run_summary_focus.h"
#include "game/presentation/run_summary/run_summary_screenshot.h"
#include "game/presentation/run_summary/run_summary_widgets.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/tutorial/tutorial_manager.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/records/glossary.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/services/settings_services.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "RunSummaryState";

// Keys and names are read by the same index as _buttons, and pop_buttons() looks names up by the
// MainButton value, so both arrays must stay in the order of that enum.
constexpr const char* BUTTON_KEYS[] = {RunSummaryState::SCREENSHOT_KEY, RunSummaryState::ENDLESS_KEY,
                                       RunSummaryState::NEW_RUN_KEY, RunSummaryState::CONTINUE_KEY};
constexpr const char* BUTTON_NAMES[] = {"ScreenshotButton", "EndlessButton", "NewRunButton", "ContinueButton"};

constexpr const char* PANEL_TEXTURE = "art/ui/themes/panel.png";
constexpr const char* CONFETTI_TEXTURE = "art/ui/run_summary/confetti.png";
constexpr Color BACKDROP_COLOR{0.09, 0.08, 0.13, 1};
constexpr Color WIN_COLOR{1.0, 0.84, 0.35, 1};
constexpr Color LOSE_COLOR{0.72, 0.76, 0.86, 1};
constexpr double BUTTON_WIDTH = 132.0;
constexpr double BUTTON_HEIGHT = 28.0;
constexpr double BUTTON_HEIGHT_TOUCH = 36.0;

// Gives the colour in the form the rich text tags take, without alpha. Channels are expected in 0
// to 1; adding 0.5 rounds to the nearest step, so WIN_COLOR becomes "#ffd659".
std::string hex_colour(const Color& c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(c.r * 255 + 0.5),
                static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5));
  return text;
}

PanelContainer* add_panel(Control& parent, const char* name, const Rect2& rect) {
  auto* panel = parent.make_child<PanelContainer>();
  panel->set_name(name);
  panel->add_theme_stylebox_override("panel", nine_patch_box(PANEL_TEXTURE, 8));
  panel->set_rect(rect);
  panel->set_mouse_filter(MouseFilter::IGNORE);
  return panel;
}

Label* add_label(Control& parent, const char* name, const Rect2& rect, int font_size, HAlign align) {
  auto* label = parent.make_child<Label>();
  label->set_name(name);
  // Callers set text that is already translated or is a plain number, so the label must not
  // translate it again.
  label->set_auto_translate(false);
  label->add_theme_font_size_override("font_size", font_size);
  label->set_horizontal_alignment(align);
  label->set_vertical_alignment(VAlign::CENTER);
  label->set_rect(rect);
  label->set_mouse_filter(MouseFilter::IGNORE);
  return label;
}

// The held trinkets grouped by id in order of first appearance, with their counts.
std::vector<std::pair<std::string, int>> grouped(const std::vector<std::string>& ids) {
  // A list searched from the front keeps the order of first appearance, which a map would lose: a,
  // b, a gives a with 2, then b with 1.
  std::vector<std::pair<std::string, int>> groups;
  for (const std::string& id : ids) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == id; });
    if (it == groups.end())
      groups.emplace_back(id, 1);
    else
      ++it->second;
  }
  return groups;
}

// Flat and wide as it lands, tall as it springs back, then at rest.
Vec2 pop_scale(double t) {
  // Two straight blends that meet at t = 0.4. At t = 0.2 the scale is halfway from squash to
  // stretch, (1.125, 0.885); at 0.7 it is halfway to rest, (0.95, 1.06). SQUASH equals the scale
  // pop_buttons() sets, so the first frame does not jump.
  constexpr Vec2 SQUASH{1.35, 0.65};
  constexpr Vec2 STRETCH{0.9, 1.12};
  constexpr Vec2 REST{1, 1};
  if (t >= 1.0) return REST;
  if (t < 0.4) return SQUASH + (STRETCH - SQUASH) * (t / 0.4);
  return STRETCH + (REST - STRETCH) * ((t - 0.4) / 0.6);
}

}  // namespace

const NodeClass& RunSummaryState::static_class() {
  // The five single sounds can be read and written by property name. The list badge_sfx_scale is
  // not registered, so it is reached from code only.
  static const NodeClass cls = NodeClass::define<RunSummaryState>("RunSummaryState", [](NodeClass& c) {
    c.property<RunSummaryState>(
        "final_badge_sfx", [](const RunSummaryState& s) { return s.final_badge_sfx; },
        [](RunSummaryState& s, const std::string& v) { s.final_badge_sfx = v; });
    c.property<RunSummaryState>(
        "crowd_applause_sfx", [](const RunSummaryState& s) { return s.crowd_applause_sfx; },
        [](RunSummaryState& s, const std::string& v) { s.crowd_applause_sfx = v; });
    c.property<RunSummaryState>(
        "show_button_sfx", [](const RunSummaryState& s) { return s.show_button_sfx; },
        [](RunSummaryState& s, const std::string& v) { s.show_button_sfx = v; });
    c.property<RunSummaryState>(
        "won_run_stinger", [](const RunSummaryState& s) { return s.won_run_stinger; },
        [](RunSummaryState& s, const std::string& v) { s.won_run_stinger = v; });
    c.property<RunSummaryState>(
        "lost_run_stinger", [](const RunSummaryState& s) { return s.lost_run_stinger; },
        [](RunSummaryState& s, const std::string& v) { s.lost_run_stinger = v; });
  });
  return cls;
}

std::unique_ptr<RunSummaryState> RunSummaryState::load() {
  register_entry_classes();
  auto node = instance_widget_scene(SCENE_PATH);
  if (auto* state = dynamic_cast<RunSummaryState*>(node.get())) {
    // Ownership moves only after the cast has succeeded. With a scene of another type, node still
    // owns the object and frees it, and the screen is built in code instead.
    node.release();
    return std::unique_ptr<RunSummaryState>(state);
  }
  log_warning(COMPONENT, "cannot read " + std::string(SCENE_PATH) + "; the summary is made in code");
  return std::make_unique<RunSummaryState>();
}

RunSummaryState::RunSummaryState() {
  set_name("RunSummaryState");
  set_theme(shared_theme(POPUP_THEME));
  for (int i = 1; i <= 8; ++i) badge_sfx_scale.push_back("audio/sfx/badge_count_" + std::to_string(i) + ".json");
  final_badge_sfx = "audio/sfx/badge_final.json";
  crowd_applause_sfx = "audio/sfx/crowd_applause.json";
  show_button_sfx = "audio/sfx/button_pop.json";
  won_run_stinger = "audio/sfx/victory_stinger.wav";
  lost_run_stinger = "audio/sfx/defeat_stinger.wav";
  // The clock and the folder are held as replaceable functions, so a caller can fix the time or
  // redirect the files before a screenshot is taken.
  local_time = [] { return local_time_now(); };
  screenshot_dir = [] { return screenshot_folder().string(); };
  // Makes every child node, so the pointers to them can be used without null checks from here on.
  build();
  TutorialManager::add_to_screen(*this);
}

RunSummaryState::~RunSummaryState() = default;

// ---- Layout ----

void RunSummaryState::build() {
  _backdrop = add_screen_shade(*this, "Backdrop", BACKDROP_COLOR);
  _backdrop->set_mouse_filter(MouseFilter::IGNORE);

  // The animations address nodes by path, so "Content", "Outcome" and "Fade" must keep these names
  // or the tracks in build_animations() lose their targets.
  _content = make_child<Control>("Content");
  _content->set_rect({{0, 0}, {640, 360}});
  _content->set_mouse_filter(MouseFilter::IGNORE);
  // The middle of the 640 x 360 area, so that the zoom of the impact grows evenly to all sides.
  _content->set_pivot_offset({320, 180});

  _outcome = _content->make_child<RichTextLabel>();
  _outcome->set_name("Outcome");
  _outcome->set_auto_translate(false);
  _outcome->add_theme_font_size_override("normal_font_size", 24);
  _outcome->add_theme_font_size_override("font_size", 24);
  _outcome->set_rect({{80, 10}, {480, 40}});
  // Half of 480 x 40: the outcome is scaled about its own centre.
  _outcome->set_pivot_offset({240, 20});
  _outcome->set_mouse_filter(MouseFilter::IGNORE);

  // The trainer stands on the left, full height.
  add_panel(*_content, "TrainerPanel", {{12, 56}, {136, 230}});
  _trainer = _content->make_child<ImageRect>("TrainerPicture");
  _trainer->set_expand(true);
  _trainer->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _trainer->set_rect({{16, 64}, {128, 214}});
  _trainer->set_mouse_filter(MouseFilter::IGNORE);

  // Badges: ten slots in a row under the outcome; an endless run shows its counter instead.
  _badges_panel = add_panel(*_content, "BadgesPanel", {{160, 56}, {320, 44}});
  auto* badge_row = _badges_panel->make_child<HBoxContainer>();
  badge_row->set_name("Slots");
  badge_row->add_theme_constant_override("separation", 6);
  badge_row->set_alignment(BoxAlignment::CENTER);
  for (int i = 0; i < BADGE_SLOTS; ++i) {
    auto* slot = badge_row->add_child(std::make_unique<RunSummaryBadgeSlot>());
    slot->set_name("BadgeSlot" + std::to_string(i + 1));
    _badge_slots.push_back(slot);
  }
  _endless = _content->add_child(std::make_unique<RunSummaryEndlessBadges>());
  _endless->set_position({272, 62});
  // Only one of the two badge displays shows at a time; fill() chooses by the kind of run.
  _endless->set_visible(false);

  // The team as it enters a battle: the grid reads 5, 4, 3 over 2, 1, 0.
  add_panel(*_content, "TeamPanel", {{160, 106}, {320, 180}});
  _team_grid = _content->make_child<GridContainer>();
  _team_grid->set_name("TeamGrid");
  _team_grid->set_columns(TEAM_COLUMNS);
  _team_grid->add_theme_constant_override("h_separation", 10);
  _team_grid->add_theme_constant_override("v_separation", 8);
  // The slots plus the gaps between them; the 10 here and the 8 in the height below repeat the
  // separations set above. Half the width is taken from 320, the middle of the team panel, to
  // centre the grid.
  const double grid_w = TEAM_COLUMNS * RunSummaryMonsterSlot::SIZE + (TEAM_COLUMNS - 1) * 10;
  _team_grid->set_rect({{320 - grid_w / 2, 122}, {grid_w, 2 * RunSummaryMonsterSlot::SIZE + 8}});
  _team_grid->set_mouse_filter(MouseFilter::IGNORE);
  for (int i = 0; i < RunData::TEAM_SIZE; ++i) {
    auto* slot = _team_grid->add_child(std::make_unique<RunSummaryMonsterSlot>());
    slot->set_name("TeamSlot" + std::to_string(i + 1));
    _layout_slots.push_back(slot);
  }
  // Team place 0 goes to the last slot of the layout.
  _team_slots.assign(_layout_slots.rbegin(), _layout_slots.rend());
  for (RunSummaryMonsterSlot* slot : _layout_slots) wire_slot(*slot);

  // Run info under the team.
  _day = add_label(*_content, "DayLabel", {{176, 256}, {140, 22}}, 12, HAlign::LEFT);
  _lives_icon = _content->make_child<ImageRect>("LivesIcon");
  _lives_icon->set_expand(true);
  _lives_icon->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _lives_icon->set_rect({{420, 259}, {16, 16}});
  _lives_icon->set_mouse_filter(MouseFilter::IGNORE);
  _lives = add_label(*_content, "LivesLabel", {{440, 256}, {30, 22}}, 12, HAlign::LEFT);

  // Trinkets on the right, held first, then used.
  add_panel(*_content, "TrinketPanel", {{492, 56}, {136, 230}});
  _trinket_scroll = _content->make_child<ScrollContainer>();
  _trinket_scroll->set_name("TrinketList");
  _trinket_scroll->set_rect({{498, 62}, {124, 218}});
  _trinket_grid = _trinket_scroll->make_child<GridContainer>();
  _trinket_grid->set_name("TrinketGrid");
  _trinket_grid->set_columns(TRINKET_COLUMNS);
  _trinket_grid->add_theme_constant_override("h_separation", 2);
  _trinket_grid->add_theme_constant_override("v_separation", 2);

  // The buttons pop in along the bottom.
  _button_row = _content->make_child<HBoxContainer>();
  _button_row->set_name("Buttons");
  _button_row->set_alignment(BoxAlignment::CENTER);
  _button_row->add_theme_constant_override("separation", 10);
  const double button_h = touch_mode() ? BUTTON_HEIGHT_TOUCH : BUTTON_HEIGHT;
  // The taller touch buttons grow upwards: 318 - (36 - 28) = 310, so the bottom edge stays at 346
  // in both modes.
  _button_row->set_rect({{0, 318 - (button_h - BUTTON_HEIGHT)}, {640, button_h}});
  _button_row->set_mouse_filter(MouseFilter::IGNORE);
  for (size_t i = 0; i < static_cast<size_t>(MainButton::COUNT); ++i) {
    Button* b = _button_row->make_child<Button>(BUTTON_KEYS[i]);
    b->set_name(BUTTON_NAMES[i]);
    b->set_focus_mode(FocusMode::ALL);
    b->set_custom_minimum_size({BUTTON_WIDTH, button_h});
    b->set_pivot_offset({BUTTON_WIDTH / 2, button_h / 2});
    // Hidden until pop_buttons() reaches it; a button not offered for this run simply stays
    // hidden.
    b->set_visible(false);
    _buttons[i] = b;
  }
  // A button that has already popped in must not take a press while the others are still on their
  // way.
  set_buttons_pointer(false);
  button(MainButton::SCREENSHOT).pressed.connect([this] { take_screenshot(); });
  button(MainButton::ENDLESS).pressed.connect([this] { press_endless(); });
  button(MainButton::NEW_RUN).pressed.connect([this] { press_new_run(); });
  button(MainButton::CONTINUE).pressed.connect([this] { press_continue(); });

  // A short line above the buttons: the settlement wait, a screenshot saved or not.
  _notice = add_label(*_content, "Notice", {{120, 290}, {400, 22}}, 11, HAlign::CENTER);
  _notice->set_autowrap(false);
  _notice->set_visible(false);

  // Confetti in three colours, each layer its own seed, falling from above the screen.
  const Color colours[] = {{1.0, 0.82, 0.25, 1}, {0.45, 0.8, 1.0, 1}, {1.0, 0.45, 0.62, 1}};
  for (size_t i = 0; i < std::size(colours); ++i) {
    auto* layer = make_child<Particles2D>();
    layer->set_name("Confetti" + std::to_string(i + 1));
    layer->set_texture(CONFETTI_TEXTURE);
    layer->set_position({320, -8});
    ParticleSettings& fx = layer->settings();
    fx.amount = 45;
    fx.lifetime = 3.4;
    fx.lifetime_randomness = 0.3;
    fx.one_shot = true;
    fx.explosiveness = 0.7;
    fx.emission_extents = {310, 4};
    fx.direction = {0, 1};
    fx.spread_degrees = 30;
    fx.velocity_min = 30;
    fx.velocity_max = 100;
    fx.gravity = {0, 55};
    fx.damping = 6;
    fx.scale_min = 0.8;
    fx.scale_max = 1.5;
    fx.angular_velocity = 260;
    fx.color = colours[i];
    // Opaque for the first 80 percent of a particle's life, then fading out: with the full 3.4
    // seconds the fade begins after 2.72.
    fx.color_ramp = {{0.0, Color{1, 1, 1, 1}}, {0.8, Color{1, 1, 1, 1}}, {1.0, Color{1, 1, 1, 0}}};
    // Stays idle until throw_confetti() restarts the layer after a won run.
    layer->set_emitting(false);
    _confetti.push_back(layer);
  }

  build_popups();

  _ring = make_child<MenuSelector>("FocusRing");
  _ring->set_z_index(1);
  _ring->hide_selector();

  // The way out: the screen fades to the cover colour.
  _fade = make_child<ColorRect>("Fade");
  _fade->set_color(EntryScene::TRANSITION_COVER_COLOR);
  _fade->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _fade->set_mouse_filter(MouseFilter::IGNORE);
  _fade->set_modulate({1, 1, 1, 0});
  // The transition's own track makes the cover visible, so hiding it here keeps it out of the way
  // until then.
  _fade->set_visible(false);

  _player = make_child<AnimationPlayer>();
  _player->set_name(std::string(WIDGET_ANIMATION_PLAYER));
  // Comes after the nodes and the player exist, as the tracks name the former and are stored in
  // the latter.
  build_animations();
}

// Connects one slot for both ways of reading a creature. The pointer comes through hovered and
// unhovered, a controller through focus; both show the same tooltip and both do nothing while the
// board is not interactive.
void RunSummaryState::wire_slot(RunSummaryMonsterSlot& slot) {
  if (AudioManager* audio = AudioManager::find()) slot.hover_sfx = audio->sound_effect("audio/sfx/ui_hover.json");
  slot.hovered.connect([this](RunSummaryMonsterSlot* s) {
    if (!_board_interactive) return;
    // A touch moves the marker from the creature read before.
    for (RunSummaryMonsterSlot* other : _layout_slots)
      if (other != s) other->set_hover_visual(false);
    if (TooltipManager* tips = TooltipManager::find()) tips->show_tooltip(s->get_monster());
  });
  slot.unhovered.connect([](RunSummaryMonsterSlot*) {
    if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip_on_unhover();
  });
  slot.inspect_requested.connect([this](RunSummaryMonsterSlot* s) { request_inspect(s->get_monster()); });
  // The focus handlers hold a checked reference, so a focus change that arrives once the slot is
  // gone is ignored.
  NodeRef<RunSummaryMonsterSlot> me(&slot);
  slot.focus_entered.connect([this, me] {
    // Focus can also move without a controller, for instance by a click; in that case the hover
    // signals do the work.
    if (!me || !controller_in_use() || !_board_interactive) return;
    me->set_hover_visual(true);
    if (TooltipManager* tips = TooltipManager::find()) tips->show_tooltip(me->get_monster());
  });
  slot.focus_exited.connect([me] {
    if (!me) return;
    me->set_hover_visual(false);
    if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  });
}

void RunSummaryState::build_popups() {
  _tooltip = make_child<GameTooltip>("GameTooltip");
  _tooltip->description_box().suppress_sell_value = true;
  if (touch_mode()) _tooltip->description_box().enable_tap_to_inspect();
  // A tap on a creature's box opens the inspect popup. Where nothing opens, because the box shows
  // something else, the board is not interactive or a popup is already open, the tap puts the
  // tooltip away.
  _tooltip->description_box().tapped.connect([this](const CardData& data) {
    const bool opened = data.monster() && request_inspect(data.monster());
    if (!opened)
      if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip_after_box_tap();
  });

  _endless_shade = add_screen_shade(*this, "EndlessShade", Color{0, 0, 0, 0.5});
  // While the question is open the shade takes the pointer, so the buttons beneath it cannot be
  // pressed.
  _endless_shade->set_mouse_filter(MouseFilter::STOP);
  _endless_shade->set_visible(false);
  _endless_prompt = make_child<QuitPrompt>();
  _endless_prompt->set_name("EndlessConfirmation");
  _endless_prompt->set_message_key(ENDLESS_CONFIRM_KEY);
  _endless_prompt->set_position({188, 120});
  _endless_prompt->confirmed_quit.connect([this] {
    _endless_shade->set_visible(false);
    // The handler returns at once and the detached task carries on over the following frames.
    continue_endless().detach();
  });
  _endless_prompt->cancel_button->pressed.connect([this] {
    _endless_shade->set_visible(false);
    if (controller_in_use()) set_up_navigation();
  });

  _set_select = make_child<SetSelectPopup>();
  _set_select->set_visible(false);
  // The coroutine takes all it needs as parameters. Captures would belong to the lambda object,
  // which is gone after this statement, while parameters are copied into the coroutine's frame and
  // last as long as it does. The set id in particular arrives by reference and is copied.
  _set_select->confirmed.connect([this](const std::string& set_id, bool is_ranked) {
    NodeRef<RunSummaryState> self(this);
    [](NodeRef<RunSummaryState> me, std::string id, bool ranked) -> Task<> {
      if (!me) co_return;
      co_await owned_by(me->lifetime());
      // The popup closes completely before the run is started, so its closing and the screen's
      // fade do not overlap.
      co_await me->_set_select->close_animated();
      co_await me->start_new_run(ranked, id);
    }(self, set_id, is_ranked)
                                                                        .detach();
  });
  _set_select->cancelled.connect([this] {
    NodeRef<RunSummaryState> self(this);
    [](NodeRef<RunSummaryState> me) -> Task<> {
      if (!me) co_return;
      co_await owned_by(me->lifetime());
      co_await me->_set_select->close_animated();
      // Opening the popup dropped the navigation, so it is rebuilt once the popup has closed,
      // unless the screen is already on its way out.
      if (controller_in_use() && !me->_leaving) me->set_up_navigation();
    }(self)
                                           .detach();
  });

  _rank_popup = make_child<RankChangePopup>();
  // any_modal_open() judges by visibility, so a popup left visible here would keep the board and
  // the navigation blocked.
  _rank_popup->set_visible(false);
  _badge_popup = make_child<BadgeCaseUnlockPopup>();
  _badge_popup->set_visible(false);
  _ranked_unlock = make_child<RankedUnlockPopup>();
  _ranked_unlock->set_visible(false);

  _inspect = make_child<MonsterInspectPopup>("InspectPopup");
  _inspect->close_requested.connect([this] { on_inspect_closed(); });
}

void RunSummaryState::build_animations() {
  // The panels come up from nothing while the outcome settles in.
  auto intro = make_animation(0.5);
  // The fade is finished at 0.35 seconds while the outcome keeps growing until 0.5, the full
  // length of the animation.
  Track& fade_in = intro->add_value_track("Content", "modulate");
  add_key(fade_in, 0, Color{1, 1, 1, 0});
  add_key(fade_in, 0.35, Color{1, 1, 1, 1}, Trans::QUAD, Ease::OUT);
  Track& rise = intro->add_value_track("Content/Outcome", "scale");
  add_key(rise, 0, Vec2{0.6, 0.6}, Trans::BACK, Ease::OUT);
  add_key(rise, 0.5, Vec2{1, 1});
  _player->add_animation(INTRO, intro);

  // The tenth badge lands with a jolt of the whole screen.
  auto impact = make_animation(0.3);
  Track& shake = impact->add_value_track("Content", "position");
  const Vec2 offsets[] = {{0, 0}, {-4, 2}, {3, -3}, {-2, 2}, {2, -1}, {0, 0}};
  // Six keys 0.06 seconds apart run from 0 to 0.3, the length of the animation. The last offset is
  // zero, so the content ends exactly where it started.
  for (int i = 0; i < 6; ++i) add_key(shake, 0.06 * i, offsets[i]);
  Track& zoom = impact->add_value_track("Content", "scale");
  add_key(zoom, 0, Vec2{1.04, 1.04}, Trans::QUAD, Ease::OUT);
  add_key(zoom, 0.3, Vec2{1, 1});
  _player->add_animation(IMPACT, impact);

  // The outcome gives a last beat before the buttons.
  auto intro_end = make_animation(0.3);
  Track& beat = intro_end->add_value_track("Content/Outcome", "scale");
  add_key(beat, 0, Vec2{1, 1});
  add_key(beat, 0.12, Vec2{1.12, 1.12}, Trans::QUAD, Ease::OUT);
  add_key(beat, 0.3, Vec2{1, 1});
  _player->add_animation(INTRO_END, intro_end);

  auto out = make_animation(0.4);
  Track& cover = out->add_value_track("Fade", "modulate");
  add_key(cover, 0, Color{1, 1, 1, 0});
  add_key(cover, 0.4, Color{1, 1, 1, 1});
  // The single key switches the cover on at the start and nothing in the track switches it off
  // again. Playing the animation backwards therefore leaves an invisible but present cover, which
  // start_new_run() hides itself.
  Track& shown = out->add_value_track("Fade", "visible");
  // A yes or no value has nothing in between to blend to.
  shown.interpolation = Interpolation::NEAREST;
  add_key(shown, 0, true);
  _player->add_animation(TRANSITION_OUT, out);
}

// ---- Tree ----

void RunSummaryState::on_enter_tree() {
  GameState::on_enter_tree();
  if (Gui* g = gui()) {
    _input_handler = g->add_input_handler(
        this, [this](const InputEvent& e) { return handle_input(e); }, InputStage::INPUT);
    _focus_changed = g->focus_changed.connect([this](Control* c) {
      if (!c || !is_own_control(c) || !controller_in_use()) return;
      // Trinket icons are given a hover sound of their own in fill_trinkets(), so they are left
      // out here.
      if (std::find(_trinket_icons.begin(), _trinket_icons.end(), c) != _trinket_icons.end()) return;
      if (AudioManager* audio = AudioManager::find()) audio->play(audio->sound_effect("audio/sfx/ui_hover.json"));
    });
  }
  if (InputManager* im = InputManager::find())
    _input_kind = im->changed.connect([this](bool controller) { on_input_kind(controller); });
  set_process(true);
}

void RunSummaryState::on_exit_tree() {
  // Drops the handlers, so no input or focus change reaches the screen while it is outside the
  // tree. on_enter_tree() connects them afresh.
  _input_handler = {};
  _input_kind = {};
  _focus_changed = {};
  GameState::on_exit_tree();
}

// ---- Entering ----

void RunSummaryState::enter(const Dict& data) {
  // The zero point for the times in the timeline; beat() subtracts it, so it has to be set before
  // the first step is recorded.
  _entered_at = clock_now();
  _timeline.clear();
  // Missing or unreadable data leaves this null. An empty run then takes its place, because fill()
  // and the intro below read the run without checking it.
  RunRef run;
  if (const Dict* d = dict_get(data, "run_data"); d && d->is_object()) run = RunData::from_dictionary(*d);
  if (!run) {
    log_warning(COMPONENT, "entered without a finished run; an empty summary is shown");
    run = RunData::create();
  }
  fill(run);
  run_intro(run->current_wins).detach();
}

// Marks the screen as left even when the change did not start here, so late button presses and
// waiting tasks find the flag set.
void RunSummaryState::exit() { _leaving = true; }

void RunSummaryState::fill(const RunRef& run) {
  _run = run;
  // For the moment the finished run is the live one, so its places are
  // numbered and its passives read the board as a battle would.
  if (RunManager* manager = RunManager::find()) {
    // The earlier run must be put back after the two refreshes. Returning between the two
    // set_data() calls would leave the finished run as the live one.
    const RunRef previous = manager->data();
    manager->set_data(run);
    manager->_update_monster_indices();
    run->_refresh_all_ongoing_passives(false);
    manager->set_data(previous);
  }
  _tooltip->run_data_override = run;
  show_trainer(run->trainer_id);

  const bool endless = run->is_endless_mode;
  _badges_panel->set_visible(!endless);
  _endless->set_visible(endless);
  _endless->set_count(0);
  for (RunSummaryBadgeSlot* slot : _badge_slots) slot->reset();

  const MonsterList team = utils::with_devoured_copies(run->team);
  // Places past the end of the team are given null: a team of four fills places 0 to 3, and the
  // others are emptied. This also clears what an earlier run left there.
  for (size_t i = 0; i < _team_slots.size(); ++i) _team_slots[i]->update(i < team.size() ? team[i] : nullptr);

  fill_trinkets(*run);

  _day->set_text(tr(DAY_TEXT, Dict{{"count", run->current_round}}));
  // A count below zero is shown as 0.
  _lives->set_text(std::to_string(std::max(0, run->vitals().lives)));
  _lives_icon->set_texture(LivesIcons::for_run_summary(run.get()));
}

void RunSummaryState::fill_trinkets(const RunData& run) {
  for (TrinketIcon* icon : _trinket_icons) icon->queue_free();
  // Icons and pointers go together: navigation and set_board_interactive() walk this list and must
  // not meet an icon on its way out. The names below also count from its size, so they start again
  // at 1.
  _trinket_icons.clear();
  const GameDatabase* db = GameDatabase::find();
  const std::shared_ptr<SoundEffect> hover =
      AudioManager::find() ? AudioManager::find()->sound_effect("audio/sfx/ui_hover.json") : nullptr;
  // Held and used trinkets are grouped separately, so an id present in both lists gets two icons,
  // the used one further down.
  const auto add = [&](const std::vector<std::string>& ids, bool used) {
    for (const auto& [id, count] : grouped(ids)) {
      TrinketRef trinket = db ? db->get_trinket_by_id(id) : nullptr;
      // An unknown id costs only its own icon. Without a database every id ends up here and the
      // grid stays empty.
      if (!trinket) {
        log_info(COMPONENT, "the trinket \"" + id + "\" is not in the content; left out");
        continue;
      }
      auto* icon = _trinket_grid->add_child(std::make_unique<TrinketIcon>(true));
      icon->set_name("Trinket" + std::to_string(_trinket_icons.size() + 1));
      icon->hovered_sfx = hover;
      icon->refresh(trinket, count, "", used);
      // Icons start out deaf to the pointer, like the slots; set_board_interactive() opens them
      // together.
      icon->set_mouse_filter(MouseFilter::IGNORE);
      NodeRef<TrinketIcon> me(icon);
      icon->focus_entered.connect([this, me] {
        if (!me) return;
        me->set_focus_hover(true);
        // The grid can be longer than its window, so an icon reached by controller is scrolled
        // into view.
        _trinket_scroll->ensure_control_visible(me.get());
      });
      icon->focus_exited.connect([me] {
        if (me) me->set_focus_hover(false);
      });
      _trinket_icons.push_back(icon);
    }
  };
  add(run.trinkets().held, false);
  add(run.trinkets().used, true);
}

void RunSummaryState::show_trainer(const std::string& trainer_id) {
  const GameDatabase* db = GameDatabase::find();
  TrainerRef trainer = db ? db->get_trainer_by_id(trainer_id) : nullptr;
  if (!trainer && db) {
    log_warning(COMPONENT, "no trainer \"" + trainer_id + "\" in the content; the usual one stands in");
    trainer = db->get_trainer_by_id(FALLBACK_TRAINER_ID);
  }
  // Records the trainer really shown, which can be the fallback, and is empty when neither could
  // be found.
  _shown_trainer = trainer ? trainer->id : std::string();
  _trainer->set_texture(trainer ? std::string(trainer->full_sprite) : std::string());
}

// ---- The ceremony ----

double RunSummaryState::clock_now() {
  SceneTree* t = tree();
  // Game time, the clock all the recorded steps share; outside a tree there is no scheduler and
  // the time is 0.
  return t ? t->scheduler().time(Clock::GAME) : 0.0;
}

// Notes a step with the seconds since enter(). The first label, "outcome", lands at about 0 and
// "intro" follows OUTCOME_DELAY later, so the list shows the order and spacing of the ceremony.
void RunSummaryState::beat(std::string what) { _timeline.push_back({clock_now() - _entered_at, std::move(what)}); }

void RunSummaryState::play_sound(const std::string& path) {
  // An empty path means that no sound is wanted. A missing audio manager or effect is passed over
  // just as quietly, so the ceremony runs the same without sound.
  if (path.empty()) return;
  AudioManager* audio = AudioManager::find();
  if (!audio) return;
  if (std::shared_ptr<SoundEffect> sfx = audio->sound_effect(path)) audio->play(sfx);
}

void RunSummaryState::play_music(const std::string& path) {
  if (path.empty()) return;
  AudioManager* audio = AudioManager::find();
  if (!audio) return;
  if (auto stream = audio->library().stream(path)) audio->play_music(stream);
}

Task<> RunSummaryState::run_intro(int wins) {
  // Ties the task to the life of this node. The steps after each wait use members without checking
  // that the screen still exists, so this has to come before the first wait.
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (!t) co_return;
  _player->stop();
  for (RunSummaryBadgeSlot* slot : _badge_slots) slot->reset();
  const bool won = wins >= RunManager::WIN_TARGET;
  const std::string text = won ? tr(WIN_TEXT, Dict{{"monster", Glossary::get_term(Term::KELVARI)}}) : tr(LOSE_TEXT);
  const Color colour = won ? WIN_COLOR : LOSE_COLOR;
  // Both outcomes are centred and coloured; only a won run gets the wave, and the closing tags
  // mirror the opening ones in reverse order.
  _outcome->set_text(won ? "[center][wave amp=12 freq=4][color=" + hex_colour(colour) + "]" + text +
                               "[/color][/wave][/center]"
                         : "[center][color=" + hex_colour(colour) + "]" + text + "[/color][/center]");
  beat("outcome");
  co_await wait_seconds(*t, OUTCOME_DELAY);
  beat("intro");
  co_await play_and_wait(*_player, INTRO);
  co_await count_badges(wins);
  co_await wait_seconds(*t, AFTER_BADGES);
  // Each popup is awaited, so the rank change, the badge cases and the stinger follow one another
  // and never share the screen. The steps that have nothing to show return at once.
  co_await show_rank_change();
  co_await show_badge_case_unlocks();
  if (won) {
    beat("stinger:won");
    play_music(won_run_stinger);
    play_sound(crowd_applause_sfx);
    throw_confetti();
    beat("confetti");
  } else {
    beat("stinger:lost");
    play_music(lost_run_stinger);
  }
  beat("intro_end");
  co_await play_and_wait(*_player, INTRO_END);
  co_await pop_buttons();
  // Set before the last popup: by now the buttons are usable, and what follows is an extra on top
  // of a finished intro.
  _intro_done = true;
  co_await show_ranked_unlock();
}

Task<> RunSummaryState::count_badges(int wins) {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (!t) co_return;
  if (_run && _run->is_endless_mode) {
    // The connection lives in this coroutine's frame, so it lasts through the count and is dropped
    // at the co_return below.
    ScopedConnection counting = _endless->counted.connect([this](int n) {
      beat("count:" + std::to_string(n));
      if (badge_sfx_scale.empty()) return;
      // Count 1 plays entry 0. With eight sounds, count 8 plays entry 7 and so does every higher
      // one; a count of 0 is held at entry 0.
      const size_t index = std::min(static_cast<size_t>(std::max(0, n - 1)), badge_sfx_scale.size() - 1);
      beat("sound:" + std::to_string(index));
      play_sound(badge_sfx_scale[index]);
    });
    co_await _endless->play_count_up(wins);
    beat("earned");
    co_return;
  }
  // More wins than slots fill the row and no more: 12 wins light ten badges. Zero wins skip the
  // loop.
  const int shown = std::min(wins, static_cast<int>(_badge_slots.size()));
  for (int i = 0; i < shown; ++i) {
    RunSummaryBadgeSlot& slot = *_badge_slots[static_cast<size_t>(i)];
    // Index 9 is the tenth badge. It has its own pause, sound and animation in place of the usual
    // step and also shakes the screen, without holding up this loop.
    if (i == 9) {
      co_await wait_seconds(*t, FINAL_BADGE_PAUSE);
      beat("final_badge");
      play_sound(final_badge_sfx);
      slot.play_final_count_animation();
      _player->play_from_start(IMPACT);
      beat("impact");
    } else {
      co_await wait_seconds(*t, BADGE_STEP);
      beat("badge:" + std::to_string(i + 1));
      if (!badge_sfx_scale.empty()) {
        const size_t index = std::min(static_cast<size_t>(i), badge_sfx_scale.size() - 1);
        beat("sound:" + std::to_string(index));
        play_sound(badge_sfx_scale[index]);
      }
      slot.play_count_animation();
    }
  }
  // The impact ends before the next step looks at the screen's player.
  if (_player->is_playing(IMPACT)) co_await _player->wait_finished(IMPACT);
}

Task<> RunSummaryState::show_rank_change() {
  co_await owned_by(lifetime());
  // An unranked run has no settlement to wait for, so the ceremony goes straight on.
  if (!_run || !_run->is_ranked) co_return;
  EntryProfile* profile = entry_profile();
  if (!profile) co_return;
  beat("settlement_wait");
  // A slow settlement gets a line, so the screen never looks stuck. The flag
  // is shared: this wait may end (and its frame go) before the line's timer.
  auto settled = std::make_shared<bool>(false);
  NodeRef<RunSummaryState> self(this);
  // A second task runs beside the wait and shows the line only if the flag is still false when its
  // timer ends. It is never cancelled: a settlement that comes sooner sets the flag, and the task
  // then ends without touching the notice.
  [](NodeRef<RunSummaryState> me, std::shared_ptr<const bool> done) -> Task<> {
    if (!me) co_return;
    co_await owned_by(me->lifetime());
    SceneTree* t = me->tree();
    if (!t) co_return;
    co_await wait_seconds(*t, SETTLEMENT_NOTICE_AFTER);
    if (!me || *done) co_return;
    me->beat("settlement_notice");
    me->_notice->set_text(tr(SETTLEMENT_WAIT_KEY));
    me->_notice->set_visible(true);
    // Zero means no countdown, so process() leaves the line standing until the settlement arrives.
    me->_notice_left = 0;
  }(self, settled)
      .detach();
  co_await profile->wait_for_settlement();
  *settled = true;
  // A countdown above zero belongs to a timed message, which has to run out by itself; only the
  // untimed waiting line is taken away here.
  if (_notice_left <= 0) _notice->set_visible(false);
  beat("settled");
  Dict change = profile->take_last_rank_change();
  // Without a change to show, the popup is left out and the ceremony continues.
  if (!change.is_object() || change.empty()) co_return;
  if (dict_str(change, "new_tier") == "master") {
    beat("master_refresh");
    // Finished before the popup opens, so the popup does not start while the refresh is still
    // under way.
    co_await profile->refresh_master_rank();
  }
  beat("rank_popup");
  co_await _rank_popup->play(change);
  beat("rank_popup_closed");
}

Task<> RunSummaryState::show_badge_case_unlocks() {
  co_await owned_by(lifetime());
  EntryProfile* profile = entry_profile();
  if (!profile) co_return;
  std::vector<std::string> ids = profile->take_badge_case_announcements();
  if (ids.empty()) co_return;
  beat("badge_cases");
  co_await _badge_popup->play_ids(std::move(ids));
  beat("badge_cases_closed");
}

Task<> RunSummaryState::show_ranked_unlock() {
  co_await owned_by(lifetime());
  // Shown after an unranked win only. Together with the check on runs_won below, which asks for
  // exactly 1, neither a loss nor any later win brings it up.
  if (!_run || _run->is_ranked || _run->current_wins < RunManager::WIN_TARGET) co_return;
  const std::optional<ProfileSummary> p = registered_profile();
  if (!p || p->runs_won != 1) co_return;
  beat("ranked_unlock");
  co_await _ranked_unlock->play();
  beat("ranked_unlock_closed");
  // The open popup made update_navigation() drop the focus links, so they are built again for a
  // controller.
  if (controller_in_use() && !_leaving) set_up_navigation();
}

// Lists the buttons in the order in which they appear. Endless is offered only for a won run that
// is not endless already, and only where the settings exist and allow it; the other three are
// always there.
std::vector<RunSummaryState::MainButton> RunSummaryState::buttons_to_pop() const {
  std::vector<MainButton> order{MainButton::SCREENSHOT};
  const SettingsManager* settings = SettingsManager::find();
  if (_run && _run->current_wins >= RunManager::WIN_TARGET && !_run->is_endless_mode && settings &&
      settings->is_endless_mode_enabled())
    order.push_back(MainButton::ENDLESS);
  order.push_back(MainButton::NEW_RUN);
  order.push_back(MainButton::CONTINUE);
  return order;
}

Task<> RunSummaryState::pop_buttons() {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (!t) co_return;
  const std::vector<MainButton> order = buttons_to_pop();
  const std::shared_ptr<SoundEffect> pop_sfx =
      AudioManager::find() && !show_button_sfx.empty() ? AudioManager::find()->sound_effect(show_button_sfx) : nullptr;
  for (size_t i = 0; i < order.size(); ++i) {
    // The pause stands between buttons and not before the first: four buttons take three pauses.
    if (i > 0) co_await wait_seconds(*t, BUTTON_POP_STAGGER);
    Button& b = button(order[i]);
    b.set_visible(true);
    b.set_scale({1.35, 0.65});
    // Only registers the animation; process() moves the scale on every frame and removes the entry
    // when it is done.
    _pops.push_back({&b, 0.0});
    if (pop_sfx)
      if (AudioManager* audio = AudioManager::find()) audio->play(pop_sfx);
    beat(std::string("pop:") + BUTTON_NAMES[static_cast<size_t>(order[i])]);
  }
  // The last button finishes its pop before any of them can be used.
  co_await wait_seconds(*t, BUTTON_POP_DURATION);
  set_buttons_pointer(true);
  // The press handlers test this flag too, so a press that does not come from the pointer is also
  // refused until now.
  _buttons_ready = true;
  beat("buttons_ready");
}

void RunSummaryState::set_buttons_pointer(bool accept) {
  for (Button* b : _buttons) b->set_mouse_filter(accept ? MouseFilter::STOP : MouseFilter::IGNORE);
}

// ---- Leaving ----

void RunSummaryState::begin_leaving() {
  // Set before anything is closed: on_inspect_closed() and update_navigation() both look at this
  // flag and would otherwise hand the focus back to a screen that is going away.
  _leaving = true;
  _ring->hide_selector();
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  if (_inspect->is_open()) _inspect->close();
}

void RunSummaryState::press_continue() {
  if (_leaving || !_buttons_ready) return;
  leave_to("title", Dict{{"logged_in", true}}).detach();
}

// The arguments are taken by value, because the task goes on after its caller has returned. It
// does not test _leaving: continue_endless() arrives here with the flag already set, and
// press_continue() tests it beforehand.
Task<> RunSummaryState::leave_to(std::string screen, Dict data) {
  co_await owned_by(lifetime());
  begin_leaving();
  if (AudioManager* audio = AudioManager::find()) audio->fade_out_music(MUSIC_FADE);
  beat("transition_out");
  // The screen is fully covered before the change is requested, so the swap itself is not seen.
  co_await play_and_wait(*_player, TRANSITION_OUT);
  _requested = screen;
  beat("request:" + screen);
  request_transition(screen, data);
}

void RunSummaryState::press_new_run() {
  if (_leaving || !_buttons_ready) return;
  const UserServices* users = registered_users();
  // Without ranked play there is nothing to choose, so the run starts at once, unranked and with
  // the fallback set. This is also the path when no user service is registered.
  if (!users || !users->is_ranked_unlocked()) {
    start_new_run(false, SetSelectPopup::FALLBACK_SET_ID).detach();
    return;
  }
  // Takes the focus off the buttons, so that a controller cannot move among them behind the popup.
  drop_navigation();
  _set_select->open();
}

Task<> RunSummaryState::start_new_run(bool is_ranked, std::string set_id) {
  co_await owned_by(lifetime());
  // The popup's closing animation lies between the choice and this point, and another way out may
  // have begun meanwhile.
  if (_leaving) co_return;
  begin_leaving();
  beat("claim:" + set_id);
  // The cover closes while the claim is being made, so the wait for an answer is hidden behind it.
  // Both are waited for below, whichever takes longer.
  _player->play_from_start(TRANSITION_OUT);
  // Without a profile there is nothing to claim, and the run counts as allowed.
  bool claimed = true;
  if (EntryProfile* profile = entry_profile()) claimed = co_await profile->claim_profile_for_new_run(set_id);
  if (claimed)
    if (AudioManager* audio = AudioManager::find()) audio->fade_out_music(MUSIC_FADE);
  if (_player->is_playing(TRANSITION_OUT)) co_await _player->wait_finished(TRANSITION_OUT);
  // A refusal undoes the departure in order: the cover opens again, is hidden, and only then does
  // _leaving fall, so no button reacts while the screen is still partly covered. The music was not
  // faded, so it needs no repair.
  if (!claimed) {
    beat("claim_refused");
    _player->play_backwards(TRANSITION_OUT);
    if (_player->is_playing(TRANSITION_OUT)) co_await _player->wait_finished(TRANSITION_OUT);
    _fade->set_visible(false);
    _leaving = false;
    beat("usable_again");
    if (controller_in_use()) set_up_navigation();
    co_return;
  }
  RunManager* manager = RunManager::find();
  if (!manager) {
    log_warning(COMPONENT, "no run manager; the new run cannot start");
    co_return;
  }
  RoundDriver driver(*manager);
  RunStart start;
  start.set_id = set_id;
  start.is_ranked = is_ranked;
  // The request for the next screen below is reached only after the driver has accepted the new
  // run.
  if (const DriverResult r = driver.start_run(start); !r.ok()) {
    log_warning(COMPONENT, "the new run did not start: " + r.reason);
    co_return;
  }
  _requested = "trainer_select";
  beat("request:trainer_select");
  request_transition("trainer_select");
}

void RunSummaryState::press_endless() {
  if (_leaving || !_buttons_ready) return;
  drop_navigation();
  _endless_shade->set_visible(true);
  _endless_prompt->play_show_animation();
  // The prompt animates in before it takes the focus, and a small task waits for that frame by
  // frame. The prompt may have been answered in the meantime, so it must still be visible. The
  // focus goes to cancel, so a hasty confirm does not start endless mode.
  if (controller_in_use()) {
    NodeRef<RunSummaryState> self(this);
    [](NodeRef<RunSummaryState> me) -> Task<> {
      if (!me) co_return;
      co_await owned_by(me->lifetime());
      SceneTree* t = me->tree();
      AnimationPlayer* p = widget_animation(*me->_endless_prompt);
      while (me && t && p && p->is_playing()) co_await next_frame(&t->scheduler());
      if (me && me->_endless_prompt->visible()) me->_endless_prompt->cancel_button->grab_focus();
    }(self)
                                           .detach();
  }
}

Task<> RunSummaryState::continue_endless() {
  co_await owned_by(lifetime());
  // A press that came while another way out was under way changes nothing.
  if (_leaving) co_return;
  RunManager* manager = RunManager::find();
  if (!manager || !_run) co_return;
  begin_leaving();
  RoundDriver driver(*manager);
  // The finished run has to be taken up before it can be continued. After a refusal _leaving is
  // cleared, and update_navigation() gives a controller its links back on a later frame.
  if (const DriverResult took = driver.take_finished(_run); !took.ok()) {
    log_warning(COMPONENT, "the finished run cannot be taken up again: " + took.reason);
    _leaving = false;
    co_return;
  }
  if (const DriverResult r = driver.continue_endless(); !r.ok()) {
    log_warning(COMPONENT, "endless mode refused: " + r.reason);
    _leaving = false;
    co_return;
  }
  beat("endless");
  // The driver's step after the change decides where play resumes: a trinket choice if one is due,
  // otherwise the shop.
  const std::string next = driver.step() == DriverStep::TRINKET_SELECT ? "trinket_select" : "shop";
  co_await leave_to(next, Dict::object());
}

// ---- Screenshot ----

void RunSummaryState::take_screenshot() {
  // One screenshot at a time: a second would remember the buttons as hidden and restore them that
  // way.
  if (_shooting || _leaving) return;
  run_screenshot().detach();
}

Task<> RunSummaryState::run_screenshot() {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (!t) co_return;
  _shooting = true;
  ++_shots;
  Gui* g = gui();
  // Hiding the buttons can cost the focused one its focus, so it is remembered here and given back
  // at the end, if it still exists.
  NodeRef<Control> focused(g ? g->focus_owner() : nullptr);
  // The state of each button in the order of _buttons, restored by index below; a button not
  // offered for this run must not appear through a screenshot.
  std::vector<bool> shown;
  for (Button* b : _buttons) {
    shown.push_back(b->visible());
    b->set_visible(false);
  }
  const bool notice_shown = _notice->visible();
  _notice->set_visible(false);
  const bool ring_shown = _ring->visible();
  _ring->hide_selector();
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  SoftwareCursor* cursor = SoftwareCursor::find();
  // Paired with the call that shows the pointer again below; no path between the two returns
  // early.
  if (cursor) cursor->set_capture_hidden(true);
  beat("screenshot");

  online::SteamManager* steam = services().find<online::SteamManager>();
  std::string line;
  if (steam && steam->client()) {
    // One frame is drawn without the buttons before the picture is triggered, and one more passes
    // before they come back.
    co_await t->frame_drawn.next();
    steam->client()->trigger_screenshot();
    co_await t->frame_drawn.next();
    beat("screenshot:steam");
  } else {
    FrameCapture* capture = services().find<FrameCapture>();
    std::optional<Image> picture;
    if (capture) {
      // This frame is drawn without the buttons; the drawer reads it after its draw.
      co_await t->frame_drawn.next();
      capture->request();
      co_await t->frame_drawn.next();
      picture = capture->take();
      // Withdraws a request that was not answered, so it is not still pending on later frames.
      if (!picture) capture->cancel();
    }
    // Without a picture an empty image is passed on; write_screenshot() then reports the failure
    // before it creates a folder or file, and the player gets the failure line.
    const ScreenshotWrite written =
        write_screenshot(picture ? *picture : Image{}, screenshot_dir(), local_time ? local_time() : local_time_now());
    if (written.ok) {
      _last_shot = written.path.string();
      line = tr(SHOT_SAVED_KEY, Dict{{"file", written.path.filename().string()}});
      log_info(COMPONENT, "screenshot saved as " + written.path.string());
      beat("screenshot:saved");
    } else {
      line = tr(SHOT_FAILED_KEY);
      log_warning(COMPONENT, "the screenshot was not saved: " + written.error);
      beat("screenshot:failed");
    }
  }
  if (cursor) cursor->set_capture_hidden(false);
  for (size_t i = 0; i < std::size(_buttons) && i < shown.size(); ++i) _buttons[i]->set_visible(shown[i]);
  if (!line.empty())
    show_notice(line);
  else
    _notice->set_visible(notice_shown);
  (void)ring_shown;
  // The focus returns only for a controller, on a screen that is staying, and to a control that is
  // visible again.
  if (controller_in_use() && !_leaving && focused && focused->is_visible_in_tree()) focused->grab_focus();
  _shooting = false;
}

void RunSummaryState::show_notice(const std::string& text) {
  _notice->set_text(text);
  _notice->set_visible(true);
  // Starts the countdown in process(); a new message begins it afresh.
  _notice_left = SHOT_NOTICE_SECONDS;
}

void RunSummaryState::throw_confetti() {
  for (size_t i = 0; i < _confetti.size(); ++i) {
    // The seed is set before the restart, so that the new shower uses it. Fixed seeds give the
    // same fall every time, and adding the index makes the three layers differ from one another.
    _confetti[i]->system().set_seed(CONFETTI_SEED + i);
    _confetti[i]->restart();
  }
}

int RunSummaryState::confetti_alive() {
  int alive = 0;
  for (Particles2D* layer : _confetti) alive += layer->system().alive_count();
  return alive;
}

// ---- Reading the board ----

bool RunSummaryState::any_modal_open() const {
  // The inspect popup is left out on purpose of the board: a board that is not interactive closes
  // it, so counting it here would shut it right after it opened. Callers that need it ask for it
  // separately.
  return _set_select->visible() || _endless_prompt->visible() || _rank_popup->visible() || _ranked_unlock->visible() ||
         _badge_popup->visible();
}

bool RunSummaryState::board_should_be_interactive() const {
  // Worked out afresh every frame from the current state, so nothing has to announce that a popup
  // has opened or closed.
  return _buttons_ready && !_leaving && !any_modal_open() && !TutorialFlags::sequence_active;
}

void RunSummaryState::set_board_interactive(bool on) {
  // Called by process() only when the state changes. Switching off also clears what reading the
  // board has left behind: hover marks, the tooltip and the inspect popup.
  _board_interactive = on;
  const MouseFilter filter = on ? MouseFilter::STOP : MouseFilter::IGNORE;
  for (RunSummaryMonsterSlot* slot : _layout_slots) {
    slot->set_mouse_filter(filter);
    if (!on) slot->set_hover_visual(false);
  }
  for (TrinketIcon* icon : _trinket_icons) icon->set_mouse_filter(filter);
  if (!on) {
    if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
    if (_inspect->is_open()) _inspect->close();
  }
}

bool RunSummaryState::request_inspect(const MonsterRef& monster) {
  if (!monster || !_board_interactive || _inspect->is_open()) return false;
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  Gui* g = gui();
  // Remembered before drop_navigation() takes the focus modes away; set_up_navigation() returns to
  // this control once the popup has closed.
  _refocus = g ? g->focus_owner() : nullptr;
  _inspect->open(monster);
  drop_navigation();
  return true;
}

void RunSummaryState::on_inspect_closed() {
  if (_inspect->is_open()) _inspect->close();
  if (controller_in_use() && !_leaving) set_up_navigation();
}

// ---- Controller navigation ----

Control* RunSummaryState::default_button() const {
  // New run is preferred; otherwise the first visible button in row order is taken. Before the
  // buttons have popped in the result is null.
  if (button(MainButton::NEW_RUN).visible()) return &button(MainButton::NEW_RUN);
  for (Button* b : _buttons)
    if (b->visible()) return b;
  return nullptr;
}

bool RunSummaryState::is_own_control(const Control* c) const {
  // Popups are not among these three groups, so the focus ring and the focus sound stay away from
  // their controls.
  return c && (_button_row->is_ancestor_of(c) || _team_grid->is_ancestor_of(c) || _trinket_grid->is_ancestor_of(c));
}

void RunSummaryState::set_up_navigation() {
  SummaryFocusLayout layout;
  for (Button* b : _buttons) {
    b->set_focus_mode(FocusMode::ALL);
    if (b->visible()) layout.buttons.push_back(b);
  }
  for (RunSummaryMonsterSlot* slot : _layout_slots) {
    // One value decides both the focus mode and the layout entry, so the links never lead to a
    // slot that refuses focus.
    const bool filled = slot->visible() && slot->get_monster();
    slot->set_focus_mode(filled ? FocusMode::ALL : FocusMode::NONE);
    layout.slots.push_back(slot);
    layout.occupied.push_back(filled);
  }
  layout.slot_columns = _team_grid->columns();
  for (TrinketIcon* icon : _trinket_icons) {
    icon->set_focus_mode(FocusMode::ALL);
    layout.trinkets.push_back(icon);
  }
  layout.trinket_columns = _trinket_grid->columns();
  layout.default_button = default_button();
  for (const auto& [control, links] : summary_focus_links(layout)) {
    // All four links are dereferenced without a check; summary_focus_links() fills each one, with
    // the control itself where there is no neighbour.
    focus_to(*control, SIDE_LEFT, *links.left);
    focus_to(*control, SIDE_RIGHT, *links.right);
    focus_to(*control, SIDE_TOP, *links.up);
    focus_to(*control, SIDE_BOTTOM, *links.down);
  }
  _navigation_active = true;
  Control* preferred = _refocus.get();
  // Used once: the next rebuild starts from the default button unless another popup stores a
  // control first.
  _refocus = nullptr;
  Control* target = nullptr;
  // The remembered control may have been hidden or lost its focus mode since, in which case the
  // default button is used.
  if (preferred && preferred->is_visible_in_tree() && preferred->focus_mode() != FocusMode::NONE)
    target = preferred;
  else
    target = default_button();
  if (target) target->grab_focus();
}

void RunSummaryState::drop_navigation() {
  for (Button* b : _buttons) b->set_focus_mode(FocusMode::NONE);
  for (RunSummaryMonsterSlot* slot : _layout_slots) slot->set_focus_mode(FocusMode::NONE);
  for (TrinketIcon* icon : _trinket_icons) icon->set_focus_mode(FocusMode::NONE);
  // Records that the links need rebuilding; update_navigation() does so once nothing blocks the
  // screen any more.
  _navigation_active = false;
}

void RunSummaryState::update_navigation() {
  if (!controller_in_use() || _leaving) {
    _ring->hide_selector();
    return;
  }
  if (_buttons_ready) {
    // Unlike the board, navigation does give way to the inspect popup, so it is added to the
    // others here. Comparing with _navigation_active means that links are built or dropped only
    // when this changes.
    const bool blocked = any_modal_open() || _inspect->is_open();
    if (blocked && _navigation_active)
      drop_navigation();
    else if (!blocked && !_navigation_active)
      set_up_navigation();
  }
  follow_focus();
}

void RunSummaryState::follow_focus() {
  Gui* g = gui();
  const Control* focus = g ? g->focus_owner() : nullptr;
  const bool on_set_card = focus && _set_select->is_ancestor_of(focus);
  if (_inspect->is_open() || on_set_card || !focus || !focus->is_visible_in_tree() || !is_own_control(focus)) {
    _ring->hide_selector();
    return;
  }
  _ring->follow(focus);
}

void RunSummaryState::on_input_kind(bool controller) {
  if (!controller) {
    _ring->hide_selector();
    // Without a controller the buttons remain focusable, while slots and trinkets are read by
    // pointer alone.
    for (Button* b : _buttons) b->set_focus_mode(FocusMode::ALL);
    for (RunSummaryMonsterSlot* slot : _layout_slots) slot->set_focus_mode(FocusMode::NONE);
    for (TrinketIcon* icon : _trinket_icons) icon->set_focus_mode(FocusMode::NONE);
    // Cleared so that update_navigation() builds the links again when a controller comes back.
    _navigation_active = false;
    return;
  }
  if (!_leaving) follow_focus();
}

bool RunSummaryState::handle_input(const InputEvent& event) {
  Gui* g = gui();
  // While the inspect popup is open every event passes through untouched and is left to it.
  if (!g || !is_visible_in_tree() || _inspect->is_open()) return false;
  if (!event.pressed || !controller_in_use()) return false;
  const InputManager* im = InputManager::find();
  const bool confirm = (im && im->is_face_button_pressed(event, InputManager::FaceButton::A)) ||
                       g->actions().is_action_pressed(event, InputManager::CONFIRM_ACTION);
  const bool cancel = (im && im->is_face_button_pressed(event, InputManager::FaceButton::B)) ||
                      g->actions().is_action_pressed(event, InputManager::CANCEL_ACTION);
  if (confirm) {
    Control* focus = g->focus_owner();
    for (RunSummaryMonsterSlot* slot : _layout_slots)
      if (focus == slot) {
        // Confirm on a slot is consumed even when nothing opens. On any other control it is passed
        // on, so the buttons react through the interface's own handling.
        request_inspect(slot->get_monster());
        return true;
      }
    return false;
  }
  if (cancel) {
    // During a tutorial cancel is swallowed, so that it cannot close a popup the tutorial is
    // using.
    if (TutorialFlags::sequence_active) return true;
    if (_set_select->visible()) {
      // Sends the signal of the popup's own cancel button, so a controller and the pointer take
      // the same way out.
      _set_select->cancel_button().pressed.emit();
      return true;
    }
    if (_endless_prompt->visible()) {
      _endless_prompt->cancel_button->pressed.emit();
      return true;
    }
  }
  return false;
}

// ---- Every frame ----

void RunSummaryState::process(double delta) {
  const bool interactive = board_should_be_interactive();
  // The update comes before the navigation, so both work from the same state in this frame, and it
  // runs only when the answer has changed.
  if (interactive != _board_interactive) set_board_interactive(interactive);
  update_navigation();
  // The buttons' squash and stretch: wide and flat, then tall, then at rest.
  for (Pop& pop : _pops) {
    // The elapsed time is capped at the full duration, so a long frame still sets the exact
    // resting scale. Finished entries are erased only afterwards; erasing them first would leave a
    // button slightly out of shape.
    pop.elapsed += delta;
    const double t = std::min(1.0, pop.elapsed / BUTTON_POP_DURATION);
    pop.button->set_scale(pop_scale(t));
  }
  std::erase_if(_pops, [](const Pop& p) { return p.elapsed >= BUTTON_POP_DURATION; });
  // Only a running countdown hides the notice; a line shown with the time at zero stays until
  // other code removes it.
  if (_notice_left > 0) {
    _notice_left -= delta;
    if (_notice_left <= 0) _notice->set_visible(false);
  }
}

}  // namespace kelvari

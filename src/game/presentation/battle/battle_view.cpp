// The battle view's scene, its set-up for one watched battle and its bindings
// to the battle record. Casts, knockouts and the start hold are in
// battle_view_actions.cpp; the intro and the end in battle_view_sequences.cpp.

#include "game/presentation/battle/battle_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/gui.h"
#include "game/battle/battle_simulation.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/battle/battle_stats_panel.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/scene_waits.h"
#include "game/presentation/battle/start_effect_director.h"
#include "game/presentation/battle/trainer_badge.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/tutorial/tutorial_manager.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/health_bar.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/run/run_data.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

// The order here is the index into each team's _status_icons, and the node names in build_scene
// follow it as well. Each string is also part of a picture path: "burn" gives
// art/ui/stats/burn.png. A new type needs its picture, a node name and a larger icon array, or the
// loops over three miss it.
constexpr const char* STATUS_TYPES[3] = {"burn", "poison", "shock"};

// Gives -1 for a type that has no icon, such as "damage" or "sudden_death". status_icon turns that
// into a null icon, and status_number_scale takes it as a sign that the number is not a status
// number.
int status_index(std::string_view type) {
  for (int i = 0; i < 3; ++i)
    if (type == STATUS_TYPES[i]) return i;
  return -1;
}

// The position is relative to the parent, so a label on a health bar moves with the bar. The mouse
// passes through, which keeps a label from taking the hover of what lies under it. A caller that
// gives a translation key instead of finished text must switch auto-translation back on, as the
// hide button's label does.
Label* add_label(Node& parent, const std::string& name, Vec2 pos, Vec2 size, HAlign align = HAlign::LEFT) {
  auto* label = parent.make_child<Label>();
  label->set_name(name);
  label->set_position(pos);
  label->set_size(size);
  label->set_horizontal_alignment(align);
  label->set_mouse_filter(MouseFilter::IGNORE);
  // Filled with numbers and texts already translated.
  label->set_auto_translate(false);
  return label;
}

// Buttons start hidden because they belong to the end of the battle; setup_battle_field hides the
// confirm, hide and replay buttons again before each new battle.
Button* add_button(Node& parent, const std::string& name, const std::string& key, Rect2 rect) {
  auto* button = parent.make_child<Button>();
  button->set_name(name);
  button->set_text(key);  // translated by the button, also after a change of language
  button->set_rect(rect);
  button->hide();
  return button;
}

}  // namespace

const NodeClass& BattleView::static_class() {
  // A function-local static: the class description is built once, on the first call, and each
  // later call returns the same object. The names given here are the ones by which the two signals
  // can be found.
  static const NodeClass cls = NodeClass::define<BattleView>("BattleView", [](NodeClass& c) {
    c.signal<BattleView>("simulation_paused_toggled", &BattleView::simulation_paused_toggled);
    c.signal<BattleView>("endscreen_action_selected", &BattleView::endscreen_action_selected);
  });
  return cls;
}

BattleView::BattleView() { set_name("BattleView"); }

BattleView::~BattleView() {
  // Freed during the slow motion or before the player chose: the game must not
  // stay slowed or muffled.
  restore_after_end();
}

// Builds the whole scene before the view is in a tree. What depends on the running services, such
// as sounds, input, settings and the zoom, waits for on_enter_tree.
std::unique_ptr<BattleView> BattleView::create() {
  auto view = std::make_unique<BattleView>();
  view->build_scene();
  return view;
}

// The result is relative to the team's container, which stands at FIELD_CENTRE. Slot 4 gives
// column 1 and row 1, so x is FIELD_GAP + 1.5 * CELL_W and y is 0.5 * CELL_H. For team 0 the x is
// negated, which mirrors the two teams around the centre and puts column 0 of both next to the
// gap.
Vec2 BattleView::slot_position(int team, int slot) {
  // Slots 0 to 5 fill two rows of three, front column nearest the centre.
  const int column = slot % 3;
  const int row = slot / 3;
  const double x = FIELD_GAP + CELL_W * (0.5 + column);
  const double y = (row == 0 ? -0.5 : 0.5) * CELL_H;
  return {team == 0 ? -x : x, y};
}

// ---- The scene ----

void BattleView::build_scene() {
  register_battle_widget_classes();
  // The three lists are copied into members, and setup_battle_field picks its map from those
  // copies, not from the constants.
  early_map_scenes.assign(battle_scenes::EARLY_MAPS.begin(), battle_scenes::EARLY_MAPS.end());
  mid_map_scenes.assign(battle_scenes::MID_MAPS.begin(), battle_scenes::MID_MAPS.end());
  champ_map_scenes.assign(battle_scenes::CHAMPION_MAPS.begin(), battle_scenes::CHAMPION_MAPS.end());

  _camera = make_child<Camera2D>();
  _camera->set_name("Camera2D");
  _camera->set_position({320, 180});

  for (int team = 0; team < 2; ++team) {
    auto* container = make_child<Node2D>();
    container->set_name(team == 0 ? "PlayerTeam" : "EnemyTeam");
    container->set_position(FIELD_CENTRE);
    // container_visual finds a creature by its child index, so the visuals must be the first
    // children of the container and be added in slot order. A node put in before them would shift
    // every slot.
    for (int slot = 0; slot < SLOTS; ++slot) {
      auto* visual = container->add_child(MonsterVisual::instantiate());
      visual->set_name("Slot" + std::to_string(slot));
      visual->set_position(slot_position(team, slot));
      visual->hide();
    }
    _teams[static_cast<size_t>(team)] = container;
  }
  _hover_marker = make_child<Node2D>();
  _hover_marker->set_name("HoveredIndicator");
  _hover_marker->set_z_index(30);
  // A frame the size of a creature's cell picture, ringing it.
  auto* marker_picture = _hover_marker->make_child<NinePatchRect>("Marker");
  marker_picture->set_texture(HOVER_MARKER_TEXTURE);
  for (Side side : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) marker_picture->set_patch_margin(side, 6);
  marker_picture->set_draw_center(false);
  marker_picture->set_rect({{0, 0}, {48, 48}});
  _hover_marker->hide();
  for (int team = 0; team < 2; ++team)
    for (int slot = 0; slot < SLOTS; ++slot) {
    MonsterVisual* visual = container_visual(team, slot);
    // The handlers hold a NodeRef and look the visual up at each signal, so one that has been
    // freed in the meantime gives null instead of a dangling pointer.
    NodeRef<MonsterVisual> ref(visual);
    visual->hovered.connect([this, ref](MonsterVisual*) {
      if (MonsterVisual* v = ref.get()) hover_visual(v);
    });
    // Unlike the handlers beside it, this one passes a null visual on, so the end of a hover is
    // still reported when the visual itself is gone.
    visual->unhovered.connect([this, ref](MonsterVisual*) { on_visual_hover_exited(ref.get()); });
    visual->inspect_requested.connect([this, ref](MonsterVisual*) {
      if (MonsterVisual* v = ref.get()) open_inspect_for(v->get_battle_unit());
    });
    }

  _sandstorm = add_child(SandstormVFX::create());
  _sandstorm->set_name("SandstormVFX");
  _director = add_child(std::make_unique<StartEffectDirector>());
  _director->set_position(FIELD_CENTRE);
  _impact_player = make_child<AnimationPlayer>();
  _impact_player->set_name("ImpactAnimationPlayer");

  _hud = make_child<CanvasLayer>();
  _hud->set_name("HUD");
  _hud->set_layer(1);

  for (int team = 0; team < 2; ++team) {
    auto* bar = _hud->make_child<HealthBar>();
    bar->set_name(team == 0 ? "PlayerHPBar" : "EnemyHPBar");
    // The two bars mirror each other around the screen's middle at x 320: the player's runs from
    // 60 to 204 and the enemy's from 436 to 580, each ending 116 from the middle. apply_world_zoom
    // later changes only the y.
    bar->set_rect({{team == 0 ? 60.0 : 436.0, HP_BAR_Y}, {144, 14}});
    _hp_bars[static_cast<size_t>(team)] = bar;
    // The numbers sit on the bar, centred on it.
    _hp_labels[static_cast<size_t>(team)] = add_label(*bar, "HPLabel", {0, -4}, {144, 20}, HAlign::CENTER);
    auto* shield = bar->make_child<Control>();
    shield->set_name("ShieldDisplay");
    // Relative to the bar, which is 144 wide. The player's shield ends 2 to the left of the bar
    // and the enemy's starts 4 to the right of it, so both stand on the outer side.
    shield->set_rect({{team == 0 ? -30.0 : 148.0, -2}, {28, 18}});
    shield->set_mouse_filter(MouseFilter::IGNORE);
    auto* frame = shield->make_child<ImageRect>();
    frame->set_name("Frame");
    frame->set_texture("art/ui/battle/shield_frame.png");
    frame->set_rect({{0, 0}, {28, 18}});
    frame->set_mouse_filter(MouseFilter::IGNORE);
    _shield_displays[static_cast<size_t>(team)] = shield;
    _shield_labels[static_cast<size_t>(team)] = add_label(*shield, "ShieldLabel", {0, 1}, {28, 16}, HAlign::CENTER);
    shield->hide();
    auto* statuses = bar->make_child<Control>();
    statuses->set_name("StatusEffectContainer");
    statuses->set_rect({{0, 18}, {144, 14}});
    statuses->set_mouse_filter(MouseFilter::IGNORE);
    // Same order as STATUS_TYPES: the loop below uses one index for the name, the keyword and the
    // picture.
    const char* names[3] = {"BurnIconUI", "PoisonIconUI", "ShockIconUI"};
    for (int i = 0; i < 3; ++i) {
      auto* icon = statuses->add_child(StatusIconUI::create());
      icon->set_name(names[i]);
      icon->set_position({static_cast<double>(i) * (StatusIconUI::SIZE.x + 4), 0});
      icon->set_keyword_id(STATUS_TYPES[i]);
      // The stat chip of its kind: the glyph, and the count right of it.
      icon->set_icon_texture("art/ui/stats/" + std::string(STATUS_TYPES[i]) + ".png");
      icon->hide();
      _status_icons[static_cast<size_t>(team)][static_cast<size_t>(i)] = icon;
    }
  }

  _badge_case = _hud->add_child(BadgeCase::create());
  _badge_case->set_name("BadgeCase");
  _badge_case->set_position({240, 40});
  _badge_case->hide();
  _badge_counter = _hud->add_child(BadgeCounter::create());
  _badge_counter->set_name("BadgeCounter");
  _badge_counter->set_position({284, 80});
  _badge_counter->hide();
  _life_counter = _hud->add_child(LifeCountContainer::create());
  _life_counter->set_name("LifeCountContainer");
  _life_counter->set_position({260, 90});
  _life_counter->hide();

  _dialogue = _hud->make_child<DialogueBox>();
  _dialogue->set_name("DialogueBox");
  // Three lines: the sudden-death warning is the longest message.
  _dialogue->set_rect(SPEECH_RECT);
  _dialogue->hide();
  // Its messages are composed of texts translated already.
  _dialogue->speech_label().set_auto_translate(false);
  auto* dialogue_anim = _dialogue->make_child<AnimationPlayer>();
  dialogue_anim->set_name(std::string(BATTLE_ANIMATION_PLAYER));

  for (int team = 0; team < 2; ++team) {
    auto* badge = _hud->add_child(BattleTrainerBadge::create());
    badge->set_name(team == 0 ? "PlayerTrainerBadge" : "EnemyTrainerBadge");
    // The enemy badge is placed by its right edge, 8 short of the 640 wide screen, so its size
    // must be known before its position is set.
    badge->set_position({team == 0 ? 8.0 : 632.0 - badge->size().x, 8.0});
    badge->hide();
    _trainer_badges[static_cast<size_t>(team)] = badge;
  }

  _confirm = add_button(*_hud, "ConfirmButton", "ui.battle_end.continue.button", {{526, 328}, {108, 26}});
  _hide = add_button(*_hud, "HideEndscreenButton", "ui.hide.button", {{6, 328}, {100, 26}});
  // The text moves from the button to a label of its own: add_button has put the key on the
  // button, so it is emptied below, or the word would be drawn twice. Translation is switched on
  // again because add_label turns it off and this label holds a key.
  auto* hide_label = add_label(*_hide, "Label", {0, 4}, {100, 16}, HAlign::CENTER);
  hide_label->set_auto_translate(true);
  hide_label->set_text("ui.hide.button");
  _hide->set_text("");
  _replay = add_button(*_hud, "ReplayButton", "ui.battle_end.replay.button", {{526, 296}, {108, 26}});
  _stats = add_button(*_hud, "StatsButton", "ui.battle_end.stats.button", {{6, 296}, {100, 26}});
  // Both buttons end in the same handler; the flag tells whether the replay was chosen.
  _confirm->pressed.connect([this] { on_end_button(false); });
  _replay->pressed.connect([this] { on_end_button(true); });
  _hide->pressed.connect([this] { toggle_endscreen(); });
  _stats->pressed.connect([this] { open_stats_panel(); });

  // The counter runs over 1 and 0 and serves as a yes or no: it picks the name, the side of the
  // screen and the member that keeps the box.
  for (int left = 1; left >= 0; --left) {
    auto* box = _hud->make_child<DescriptionBox>(left ? "LeftDescriptionBox" : "RightDescriptionBox");
    box->max_size = {DescriptionBox::WIDTH, 250};
    // Nothing is for sale in a battle.
    box->suppress_sell_value = true;
    box->set_position({left ? 8.0 : 632.0 - DescriptionBox::WIDTH, 56.0});
    // Over the top row and the bags it comes down beside.
    box->set_z_index(20);
    box->hide();
    // On a touch screen the card is the way in to the inspect.
    box->tapped.connect([this](const CardData& data) {
      // When no inspect opens for the card's unit, the tap ends the hover instead, so the card
      // does not stay on the screen.
      if (!open_inspect_for(data.battle_unit())) unhover();
    });
    (left ? _left_box : _right_box) = box;
  }

  _top_hud = _hud->make_child<Control>();
  _top_hud->set_name("TopHUDContainer");
  _top_hud->set_rect({{0, 0}, {640, 40}});
  _top_hud->set_mouse_filter(MouseFilter::IGNORE);
  auto* top = _top_hud->make_child<Control>();
  top->set_name("TopHUD");
  top->set_mouse_filter(MouseFilter::IGNORE);
  auto* hud_row = top->make_child<Control>();
  hud_row->set_name("HudContainer");
  hud_row->set_rect({{232, 6}, {176, 20}});
  hud_row->set_mouse_filter(MouseFilter::IGNORE);
  _day_label = add_label(*hud_row, "DayCountLabel", {0, 0}, {60, 20});
  // Each count beside its picture, so a player can tell lives from wins.
  auto counted = [&](const char* name, const char* icon, double x, double width) {
    auto* box = hud_row->make_child<Control>();
    box->set_name(name);
    box->set_rect({{x, 0}, {width, 20}});
    box->set_mouse_filter(MouseFilter::IGNORE);
    auto* picture = box->make_child<ImageRect>();
    picture->set_name("Icon");
    picture->set_texture(icon);
    picture->set_rect({{0, 2}, {16, 16}});
    picture->set_mouse_filter(MouseFilter::IGNORE);
    return box;
  };
  _lives_label = add_label(*counted("LivesContainer", "art/ui/hud/life.png", 64, 44), "LivesLabel", {18, 0}, {26, 20});
  _wins_label = add_label(*counted("WinsContainer", "art/ui/hud/badge.png", 112, 64), "WinsLabel", {18, 0}, {46, 20});
  // Readable over any sky of the maps.
  for (Label* label : {_day_label, _lives_label, _wins_label}) {
    label->add_theme_color_override("font_outline_color", Color{0.08, 0.06, 0.14, 1});
    label->add_theme_constant_override("outline_size", 3);
  }
  for (int team = 0; team < 2; ++team) {
    auto* bag = _top_hud->make_child<TrinketBagUI>();
    bag->set_name(team == 0 ? "PlayerTrinketBagUI" : "EnemyTrinketBagUI");
    // Under the trainer badges, which move in over the top row at the end.
    bag->set_position({team == 0 ? 40.0 : 570.0, 80.0});
    _bags[static_cast<size_t>(team)] = bag;
    bag->bag_opened.connect([this](TrinketBagUI* opened) { on_bag_opened(opened); });
    // The team is captured by value, since the handler runs long after the loop has ended and the
    // bag does not report which side it belongs to.
    bag->trinket_hovered.connect([this, team](const TrinketRef& trinket, const std::string& override_text) {
      hover_trinket(team, trinket, override_text);
    });
    bag->trinket_unhovered.connect([this] { unhover_trinket(); });
  }
  _play_controls = _top_hud->make_child<Control>();
  _play_controls->set_name("PlayControls");
  // Under the day's row, clear of the trainer badges in the corners.
  _play_controls->set_rect({{284, 28}, {72, 24}});
  // The pressed state of this button and of the pause button is the only record of the two modes:
  // is_fast_forward and is_paused read it straight from them. Code that changes a mode must
  // therefore also set the button, without its signal when the handler should not run.
  _ff_button = _play_controls->make_child<Button>();
  _ff_button->set_name("FastForwardButton");
  _ff_button->set_toggle_mode(true);
  _ff_button->set_rect({{0, 0}, {32, 24}});
  // Signs, not words: nothing to translate.
  _ff_button->set_auto_translate(false);
  _ff_button->set_text(">>");
  _pause_button = _play_controls->make_child<Button>();
  _pause_button->set_name("PauseButton");
  _pause_button->set_toggle_mode(true);
  _pause_button->set_rect({{36, 0}, {32, 24}});
  _pause_button->set_auto_translate(false);
  _pause_button->set_text("||");
  _play_controls_label = _top_hud->make_child<RichTextLabel>();
  _play_controls_label->set_name("PlayControlsLabel");
  _play_controls_label->set_rect({{220, 54}, {200, 20}});
  _play_controls_label->set_mouse_filter(MouseFilter::IGNORE);
  // Filled with its translated words.
  _play_controls_label->set_auto_translate(false);
  _play_controls_label->hide();
  _play_controls_anim = _play_controls_label->make_child<AnimationPlayer>();
  _play_controls_anim->set_name("AnimationPlayer");
  _pause_button->toggled.connect([this](bool on) { on_pause_toggled(on); });
  _ff_button->toggled.connect([this](bool on) { on_fast_forward_toggled(on); });

  _stats_panel = _hud->add_child(BattleStatsPanel::create());
  _stats_panel->set_name("BattleStatsPanel");
  _stats_panel->hide();
  // Closing is a task, and a signal handler cannot wait for it, so it is detached and runs on by
  // itself.
  _stats_panel->close_requested.connect([this] { close_stats_panel().detach(); });
  _inspect = _hud->make_child<MonsterInspectPopup>("InspectPopup");
  _inspect->close_requested.connect([this] { on_inspect_closed(); });
  _focus_ring = _hud->make_child<MenuSelector>("FocusRing");
  _focus_ring->hide_selector();

  _transition = _hud->make_child<Control>();
  _transition->set_name("Transition");
  _transition->set_rect({{0, 0}, {640, 360}});
  _transition->set_mouse_filter(MouseFilter::IGNORE);
  auto* cover = _transition->make_child<ColorRect>();
  cover->set_name("Cover");
  cover->set_rect({{0, 0}, {640, 360}});
  cover->set_color({0.05, 0.05, 0.09, 1});
  cover->set_mouse_filter(MouseFilter::IGNORE);
  // The cover stays hidden until a transition's "visible" track shows it; without that, a view
  // that plays no transition would be a dark screen.
  cover->hide();
  _transition_player = _transition->make_child<AnimationPlayer>();
  _transition_player->set_name("TransitionAnimationPlayer");

  _trainer_intro = _hud->make_child<Control>();
  _trainer_intro->set_name("TrainerIntroAnimation");
  _trainer_intro->set_rect({{0, 0}, {640, 360}});
  _trainer_intro->set_mouse_filter(MouseFilter::IGNORE);
  _trainer_intro->hide();
  _player_trainer = _trainer_intro->make_child<ImageRect>();
  _player_trainer->set_name("PlayerTrainer");
  // Both trainers start outside the 640 wide screen: this one ends at x -40 and the other begins
  // at 680. These are also the first and last keys of the "intro" animation, so a change here
  // belongs there too.
  _player_trainer->set_rect({{-200, 60}, {160, 240}});
  _enemy_trainer = _trainer_intro->make_child<ImageRect>();
  _enemy_trainer->set_name("EnemyTrainer");
  _enemy_trainer->set_rect({{680, 60}, {160, 240}});
  _enemy_trainer->set_flip_h(true);
  // Another player typed the opponent's name: a plain label shows it as text, never as markup.
  _player_name = add_label(*_trainer_intro, "PlayerName", {60, 300}, {200, 20}, HAlign::CENTER);
  _enemy_name = add_label(*_trainer_intro, "EnemyName", {380, 300}, {200, 20}, HAlign::CENTER);
  _intro_player = _trainer_intro->make_child<AnimationPlayer>();
  _intro_player->set_name("TrainerIntroAnimationPlayer");

  // The first battle's lesson lights the player's six places and health bar.
  auto* team_spotlight = make_child<Control>();
  team_spotlight->set_name("TeamSpotlight");
  // The same area that slot_position fills for team 0: three columns to the left of the gap, and
  // one row above and one below the centre line. The control hangs on the view, not on the HUD, so
  // it follows the camera as the creatures do.
  team_spotlight->set_rect(
      {{FIELD_CENTRE.x - FIELD_GAP - CELL_W * 3, FIELD_CENTRE.y - CELL_H}, {CELL_W * 3, CELL_H * 2}});
  team_spotlight->set_mouse_filter(MouseFilter::IGNORE);
  team_spotlight->add_to_group(std::string(lessons::BATTLE_TEAM_GROUP));
  _hp_bars[0]->add_to_group(std::string(lessons::HP_BAR_GROUP));
  TutorialManager::add_to_screen(*this);

  // Comes last because the slide of the top HUD is computed from the rect that control has been
  // given above.
  author_animations();
}

// Track paths start from the parent of each animation player: "Cover" is a child of Transition,
// "../TopHUDContainer" its sibling on the HUD, and "../../Camera2D" a child of the view. Renaming
// or moving one of those nodes in build_scene breaks the track that names it.
void BattleView::author_animations() {
  // Appends a key at the end of the track without sorting, so the calls for a track have to be
  // made in rising time.
  auto key = [](Track& track, double time, Value value) {
    Keyframe k;
    k.time = time;
    k.value = std::move(value);
    track.keys.push_back(std::move(k));
  };
  const Rect2 hud_rect = _top_hud->rect();
  {
    // "Paused" blinks slowly; fast-forward's label stands still.
    auto flash = std::make_shared<Animation>();
    flash->length = 1.2;
    flash->loop = true;
    Track& blink = flash->add_value_track(".", "modulate");
    key(blink, 0.0, Color{1, 1, 1, 1});
    key(blink, 0.6, Color{1, 1, 1, 0.35});
    key(blink, 1.2, Color{1, 1, 1, 1});
    _play_controls_anim->add_animation("flash", flash);
    // Puts back the full opacity that the blink may have left at as little as 0.35.
    // apply_fast_forward plays it when it takes over the label from a pause; otherwise its text
    // could stay faded.
    auto reset = std::make_shared<Animation>();
    reset->length = 0.001;
    Track& still = reset->add_value_track(".", "modulate");
    key(still, 0.0, Color{1, 1, 1, 1});
    _play_controls_anim->add_animation("RESET", reset);
  }
  {
    // The cover lifts, the top HUD slides down into place, the camera settles.
    auto anim = std::make_shared<Animation>();
    anim->length = 0.6;
    Track& cover = anim->add_value_track("Cover", "modulate");
    key(cover, 0.0, Color{1, 1, 1, 1});
    key(cover, 0.4, Color{1, 1, 1, 0});
    // A truth value cannot be blended, so the track jumps from key to key. It hides the cover at
    // 0.4, just when the opacity has reached 0, so the jump is not seen.
    Track& shown = anim->add_value_track("Cover", "visible", Interpolation::NEAREST);
    key(shown, 0.0, true);
    key(shown, 0.4, false);
    Track& slide = anim->add_value_track("../TopHUDContainer", "position");
    key(slide, 0.0, Vec2{hud_rect.position.x, hud_rect.position.y - 40});
    key(slide, 0.35, hud_rect.position);
    Track& zoom = anim->add_value_track("../../Camera2D", "zoom");
    key(zoom, 0.0, Vec2{1.1, 1.1});
    key(zoom, 0.6, Vec2{1.0, 1.0});
    // Records the world zoom the zoom keys are written for. apply_world_zoom divides by this mark
    // when it rescales them, so it must match the keys above.
    anim->meta[WORLD_ZOOM_META] = 1.0;
    _transition_player->add_animation("transition_in", anim);
  }
  {
    auto anim = std::make_shared<Animation>();
    anim->length = 0.5;
    // The cover becomes visible at time 0 while it is still fully transparent, then darkens.
    // Nothing hides it at the end, so the screen stays covered until something else is shown.
    Track& shown = anim->add_value_track("Cover", "visible", Interpolation::NEAREST);
    key(shown, 0.0, true);
    Track& cover = anim->add_value_track("Cover", "modulate");
    key(cover, 0.0, Color{1, 1, 1, 0});
    key(cover, 0.5, Color{1, 1, 1, 1});
    anim->meta[WORLD_ZOOM_META] = 1.0;
    _transition_player->add_animation("transition_out", anim);
  }
  {
    // The trainers slide in from both sides, hold, and leave.
    auto anim = std::make_shared<Animation>();
    // In for 0.35 s, still for 0.9 s, out for 0.35 s. The track for "visible" hides the whole
    // layer at the last key, when both trainers are outside the screen again.
    anim->length = 1.6;
    Track& shown = anim->add_value_track(".", "visible", Interpolation::NEAREST);
    key(shown, 0.0, true);
    key(shown, 1.6, false);
    Track& left = anim->add_value_track("PlayerTrainer", "position");
    key(left, 0.0, Vec2{-200, 60});
    key(left, 0.35, Vec2{80, 60});
    key(left, 1.25, Vec2{80, 60});
    key(left, 1.6, Vec2{-200, 60});
    Track& right = anim->add_value_track("EnemyTrainer", "position");
    key(right, 0.0, Vec2{680, 60});
    key(right, 0.35, Vec2{400, 60});
    key(right, 1.25, Vec2{400, 60});
    key(right, 1.6, Vec2{680, 60});
    _intro_player->add_animation("intro", anim);
  }
  {
    // A short shake of the field as the last blow lands.
    auto anim = std::make_shared<Animation>();
    anim->length = 0.25;
    for (const char* team : {"PlayerTeam", "EnemyTeam"}) {
      // Moves the two containers and not the camera, so the map and the HUD stand still. The first
      // and last keys are the position build_scene gives the containers; if they differed, the
      // field would stay displaced after the shake.
      Track& shake = anim->add_value_track(team, "position");
      key(shake, 0.0, FIELD_CENTRE);
      key(shake, 0.05, FIELD_CENTRE + Vec2{3, -2});
      key(shake, 0.1, FIELD_CENTRE + Vec2{-3, 2});
      key(shake, 0.15, FIELD_CENTRE + Vec2{2, 1});
      key(shake, 0.25, FIELD_CENTRE);
    }
    _impact_player->add_animation("impact", anim);
  }
}

// ---- Entering the tree ----

void BattleView::on_enter_tree() {
  // A view can enter the tree more than once. The zoom is therefore worked out from the current
  // settings each time, and the input handler and service connections are dropped before they are
  // made again, or each event would be handled twice.
  apply_world_zoom();
  if (AudioManager* audio = AudioManager::find()) {
    // Filled only while empty, so a sound that was set beforehand is kept, and a later entry does
    // not replace it.
    if (!hover_sfx) hover_sfx = audio->sound_effect(UI_HOVER_SFX);
    if (!focus_sfx) focus_sfx = audio->sound_effect(UI_HOVER_SFX);
  }
  _input_handler.disconnect();
  if (Gui* g = view_gui()) _input_handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
  _service_connections.clear();
  if (InputManager* input = InputManager::find())
    _service_connections.add(input->changed.connect([this](bool controller) { on_input_device_changed(controller); }));
  if (SignalBus* bus = SignalBus::find()) {
    // The flag follows four signals, and the interaction pair works the other way round. A
    // sequence start sets it, an interaction start clears it, the interaction's end sets it again
    // and the sequence's end clears it.
    _service_connections.add(bus->tutorial_sequence_started.connect([this] { set_tutorial_active(true); }));
    _service_connections.add(bus->tutorial_sequence_finished.connect([this] { set_tutorial_active(false); }));
    // While the tutorial waits for the player to act, the player may act.
    _service_connections.add(bus->tutorial_interaction_started.connect([this] { set_tutorial_active(false); }));
    _service_connections.add(bus->tutorial_interaction_finished.connect([this] { set_tutorial_active(true); }));
  }
}

// The time scale belongs to the tree and outlives the view, so it has to be put back here, while
// the tree can still be reached. It is set after restore_after_end, so 1.0 is the value that
// remains. The destructor calls restore_after_end as well, so for one view it can run twice.
void BattleView::on_exit_tree() {
  _input_handler.disconnect();
  _service_connections.clear();
  restore_after_end();
  // Fast-forward and pause end with the battle they sped or stopped.
  if (SceneTree* t = tree()) t->set_time_scale(1.0);
}

// Can be called again at any time: camera, bars and animations are worked out from fixed values or
// from the recorded zoom, not from what the last call added. The bars, for example, start from
// HP_BAR_Y each time, so the drop for touch does not add up.
void BattleView::apply_world_zoom() {
  const SettingsManager* settings = SettingsManager::find();
  const bool touch = settings && settings->is_touch_mode();
  _world_zoom = touch ? MOBILE_WORLD_ZOOM : 1.0;
  _world_offset = touch ? Vec2{0, MOBILE_WORLD_OFFSET_Y} : Vec2{};
  _camera->set_zoom({_world_zoom, _world_zoom});
  _camera->set_position(Vec2{320, 180} + _world_offset);
  // The zoomed field reaches lower: the bars step down out of the front row's way.
  for (HealthBar* bar : _hp_bars)
    bar->set_position({bar->position().x, HP_BAR_Y + (touch ? TOUCH_HP_BAR_DROP : 0.0)});
  for (const std::string& name : _transition_player->animation_names()) {
    Animation* anim = _transition_player->animation(name);
    if (!anim) continue;
    // Each key is brought back to zoom 1 and then scaled to the new one. If the world zoom became
    // 1.5, the key of 1.1 would turn into 1.65 and the key of 1.0 into 1.5; back at 1.0, 1.65 /
    // 1.5 gives 1.1 again.
    const double scaled_for = dict_real(anim->meta, WORLD_ZOOM_META, 1.0);
    // Skips an animation that already fits. The small tolerance is there because the zooms are
    // floating-point values.
    if (std::abs(scaled_for - _world_zoom) < 1e-6) continue;
    for (Track& track : anim->tracks) {
      if (track.property != "zoom" || track.path.find("Camera2D") == std::string::npos) continue;
      for (Keyframe& k : track.keys)
        if (const Vec2* v = std::get_if<Vec2>(&k.value)) k.value = *v / scaled_for * _world_zoom;
    }
    // Must follow the loop over the tracks, which still divides by the old mark. Without the new
    // mark, the next call would scale the same keys a second time.
    anim->meta[WORLD_ZOOM_META] = _world_zoom;
  }
}

// ---- Play controls ----

double BattleView::fast_forward_scale(double battle_time) const {
  // Blends from the normal fast-forward speed to the sudden-death one as the battle gets older. Up
  // to FF_RAMP_START the ramp is 0, from FF_RAMP_END on it is 1. With speeds of 2 and 4, a battle
  // halfway between the two runs at 3. Without a settings service, the first entry of the speed
  // table stands in.
  const SettingsManager* settings = SettingsManager::find();
  const double base = settings ? settings->get_fast_forward_scale() : SettingsManager::FAST_FORWARD_SPEEDS[0].scale;
  const double sudden = settings ? settings->get_fast_forward_sudden_death_scale()
                                 : SettingsManager::FAST_FORWARD_SPEEDS[0].sudden_death_scale;
  const double ramp = std::clamp((battle_time - FF_RAMP_START) / (FF_RAMP_END - FF_RAMP_START), 0.0, 1.0);
  return base + (sudden - base) * ramp;
}

// True only strictly between 0 and 1: normal speed, fast-forward and a scale of 0 do not count,
// and outside a tree the scale is taken as 1. Both toggle handlers ask this first, so a press
// cannot cut the end's slow motion short.
bool BattleView::in_slow_motion() const {
  const SceneTree* t = tree();
  const double scale = t ? t->time_scale() : 1.0;
  return scale > 0.0 && scale < 1.0;
}

void BattleView::set_time_scale(double scale) {
  if (SceneTree* t = tree()) t->set_time_scale(scale);
}

// Pausing does not stop the tree's time: the scale goes to 1.0 and the stop itself is left to
// whoever hears simulation_paused_toggled. Fast-forward is released without its signal, so the
// saved choice stays as it was. Ending the pause does not turn fast-forward on again; the battle
// goes on at normal speed.
void BattleView::on_pause_toggled(bool on) {
  AudioManager* audio = AudioManager::find();
  if (in_slow_motion()) {
    // The end's slow motion is not the player's to stop: the button keeps its state.
    _pause_button->set_pressed_no_signal(!on);
    return;
  }
  if (on) {
    _ff_button->set_pressed_no_signal(false);
    _play_controls_label->set_text("[center]" + tr(GAME_PAUSED_KEY) + "[/center]");
    _play_controls_label->show();
    play_named(_play_controls_anim, "flash", "BattleView");
    set_time_scale(1.0);
    simulation_paused_toggled.emit(true);
    if (audio) audio->muffle_music(true);
  } else {
    simulation_paused_toggled.emit(false);
    _play_controls_label->hide();
    if (audio) audio->muffle_music(false);
  }
}

// Only a press by the player comes through here. Code that sets the button uses
// set_pressed_no_signal and apply_fast_forward, so the settings file changes only when the player
// chooses.
void BattleView::on_fast_forward_toggled(bool on) {
  if (in_slow_motion()) {
    _ff_button->set_pressed_no_signal(!on);
    return;
  }
  apply_fast_forward(on);
  SettingsManager* settings = SettingsManager::find();
  if (!settings) return;
  // Stored in memory before the write is tried, so restore_fast_forward finds the player's choice
  // even when no file can be written.
  settings->settings["game"]["fast_forward"] = on;
  // A write that fails keeps the choice for this session; the player hears of it once.
  if (_settings_write_failed) return;
  if (!settings->save_settings()) _settings_write_failed = true;
}

// Switches the speed without saving anything, for the player's press and for restore_fast_forward
// alike. Turning it on also ends a pause: the button comes up, the music clears and the simulation
// is told to run. Turning it off sends no pause signal. While the scale is below 1, nothing
// changes.
void BattleView::apply_fast_forward(bool on) {
  const SceneTree* t = tree();
  if (t && t->time_scale() < 1.0) return;
  if (on) {
    _pause_button->set_pressed_no_signal(false);
    if (AudioManager* audio = AudioManager::find()) audio->muffle_music(false);
    _play_controls_label->set_text("[center][wave]" + tr(FAST_FORWARD_KEY) + "[/wave][/center]");
    _play_controls_label->show();
    play_named(_play_controls_anim, "RESET", "BattleView");
    // A view without a record counts as a battle at time 0, which is the start of the speed ramp.
    set_time_scale(fast_forward_scale(_active_data ? _active_data->time_elapsed : 0.0));
    simulation_paused_toggled.emit(false);
  } else {
    set_time_scale(1.0);
    _play_controls_label->hide();
  }
}

// The speed depends on the battle's age, so the scale set at the press grows stale as the ramp
// goes on; this sets it anew for the given time. It leaves the scale alone while fast-forward is
// off, during a pause, and in slow motion.
void BattleView::refresh_fast_forward_scale(double battle_time) {
  if (!_ff_button->is_pressed() || _pause_button->is_pressed()) return;
  const SceneTree* t = tree();
  if (t && t->time_scale() < 1.0) return;
  set_time_scale(fast_forward_scale(battle_time));
}

// The button is set without its signal and the speed applied directly; going through the toggle
// handler would write back to the file the very choice just read from it.
void BattleView::restore_fast_forward() {
  const SettingsManager* settings = SettingsManager::find();
  const bool on = settings && dict_bool(dict_object(settings->settings, "game"), "fast_forward", false);
  _ff_button->set_pressed_no_signal(on);
  apply_fast_forward(on);
}

bool BattleView::is_paused() const { return _pause_button->is_pressed(); }
bool BattleView::is_fast_forward() const { return _ff_button->is_pressed(); }

// ---- Set-up ----

void BattleView::connect_simulation(BattleSimulation& sim) {
  // Dropping the old connections first keeps a second call from doubling the handlers, and cuts
  // the view off from the simulation it followed before.
  _sim_connections.clear();
  _sim_connections.add(
      sim.status_tick.connect([this](int team, const std::string& type) { play_status_tick_visuals(team, type); }));
  _sim_connections.add(sim.team_trinkets_updated.connect(
      [this](int team, const std::vector<std::string>& ids, const std::vector<std::string>& used) {
        update_team_trinkets(team, ids, used);
      }));
  _sim_connections.add(sim.trinket_granted.connect(
      [this](int team, int slot, const std::string& id) { play_trinket_grant_visual(team, slot, id); }));
}

// The arguments are taken by value because the task waits for frames in between: the caller's own
// objects may be gone when it resumes, while the copies live in the task.
Task<> BattleView::setup_battle_field(BattleDataRef data, BattleFieldSetup setup) {
  // Ties the task to the view's lifetime, before the first wait. Everything after the waits uses
  // members of the view.
  co_await owned_by(lifetime());
  if (_day_label) _day_label->set_text(tr("ui.day_count.label", Dict{{"count", setup.current_round}}));
  // A fixed ten, also past it in endless mode.
  if (_wins_label) _wins_label->set_text(std::to_string(setup.current_wins) + "/10");
  if (_lives_label) _lives_label->set_text(std::to_string(setup.current_lives));
  // Kept for later: the simulation's trinket signal carries no trainer choices, so
  // update_team_trinkets takes them from here.
  _enemy_mask_trainer_choices = setup.p2_mask_trainer_choices;
  _player_mask_trainer_choices = setup.p1_mask_trainer_choices;
  _bags[0]->refresh(setup.p1_trinkets, setup.p1_used_trinkets, _player_mask_trainer_choices);
  _bags[1]->refresh(setup.p2_trinkets, setup.p2_used_trinkets, _enemy_mask_trainer_choices);
  // The play controls start over at every set-up.
  _ff_button->show();
  _pause_button->show();
  // Set without signals, since the toggle handlers would do more than reset a button: the one for
  // fast-forward would save "off" as the player's choice. That saved choice is brought back
  // separately by restore_fast_forward.
  _ff_button->set_pressed_no_signal(false);
  _pause_button->set_pressed_no_signal(false);
  _play_controls_label->hide();
  _inspect_owns_pause = false;
  if (AudioManager* audio = AudioManager::find()) audio->muffle_music(false);

  // A replay keeps the map of the battle just watched. Otherwise the round is tested before the
  // wins: round 2 takes an early map whatever the wins, round 9 with 7 wins a champion map, and
  // round 9 with 4 wins a middle one.
  if (!setup.is_replay) {
    const std::vector<std::string>* pool = &mid_map_scenes;
    if (setup.current_round <= 2)
      pool = &early_map_scenes;
    else if (setup.current_wins >= 7)
      pool = &champ_map_scenes;
    if (Node* old = _map.get()) old->queue_free();
    _map.reset();
    if (!pool->empty()) {
      // The range includes both ends, hence the size less one; the test above keeps an empty list
      // from giving a range up to -1. The unseeded generator is used so that the choice of scenery
      // takes no numbers from a seeded sequence.
      const auto pick = static_cast<size_t>(unseeded_rng().randi_range(0, static_cast<int64_t>(pool->size()) - 1));
      if (auto map = instance_widget_scene((*pool)[pick])) {
        if (auto* node2d = node_cast<Node2D>(map.get())) node2d->set_position({320, 180});
        map->set_name("Map");
        map->set_meta("scene_path", (*pool)[pick]);
        // Goes in as the first child, so the teams and everything else in the view are drawn over
        // it. If the list is empty or the scene cannot be made, _map stays empty and the battle
        // has no map.
        _map = add_child(std::move(map), 0);
      }
    }
  } else if (AudioManager* audio = AudioManager::find(); audio && battle_music) {
    audio->fade_in_music(battle_music, 1.0);
  }

  co_await next_frame();
  // From here until the units are bound below, a frame passes in which get_visual returns null for
  // each place. The loop after this goes through the containers and not the grid, so it also
  // clears visuals the grid no longer refers to.
  for (auto& team : _visual_grid) team.fill({});
  for (int team = 0; team < 2; ++team)
    for (Node* child : _teams[static_cast<size_t>(team)]->children())
      if (auto* visual = node_cast<MonsterVisual>(child)) {
        visual->hide();
        visual->set_data_source(nullptr);
      }
  co_await next_frame();
  if (data) {
    for (const BattleUnitRef& unit : data->battle_units) {
      // A dead unit gets no visual, so its place in the grid stays empty and look-ups there give
      // null.
      if (!unit || unit->is_dead()) continue;
      MonsterVisual* visual = container_visual(unit->team_id, unit->slot_index);
      if (!visual) continue;
      visual->hide();
      bind_visual(*visual, unit, data->run_datas[static_cast<size_t>(unit->team_id == 1 ? 1 : 0)]);
    }
    for (int team = 0; team < 2; ++team) {
      const double current = data->player_health[static_cast<size_t>(team)];
      const double max_hp = data->max_health[static_cast<size_t>(team)];
      // Set at once and not through on_health_changed, which would show the values only after the
      // display delay.
      _hp_bars[static_cast<size_t>(team)]->set_values(current, max_hp);
      // Current health is rounded up, so a team with 0.2 left shows 1 and not 0; the maximum is
      // cut off. 12.3 of 50 reads "13/50". on_health_changed formats its text the same way, and
      // the two should stay alike.
      _hp_labels[static_cast<size_t>(team)]->set_text(std::to_string(static_cast<int64_t>(std::ceil(current))) +
                                                      "/" + std::to_string(static_cast<int64_t>(max_hp)));
    }
  }
  _confirm->hide();
  _hide->hide();
  _replay->hide();
}

// Finds the visual by its place in the container, bound or not, which is what binding needs.
// get_visual reads the grid instead and sees only places that have been given a unit.
MonsterVisual* BattleView::container_visual(int team, int slot) const {
  if (team < 0 || team > 1 || slot < 0) return nullptr;
  Node* container = _teams[static_cast<size_t>(team)];
  if (!container || slot >= static_cast<int>(container->child_count())) return nullptr;
  return node_cast<MonsterVisual>(container->child(slot));
}

// Ties a unit to a visual and enters it in the grid, where the rest of the view finds it. The slot
// is used as an index without a check, so the caller must have checked it; both callers get the
// visual from container_visual first.
void BattleView::bind_visual(MonsterVisual& visual, const BattleUnitRef& unit, const std::shared_ptr<RunData>& run) {
  const int team = unit->team_id == 1 ? 1 : 0;
  visual.set_data_source(unit);
  _visual_grid[static_cast<size_t>(team)][static_cast<size_t>(unit->slot_index)] = NodeRef<MonsterVisual>(&visual);
  if (team == 1) visual.flip_ui();
  visual.set_battle_run_data(run);
}

// Moves the view to another record, or to none. Everything that belongs to the old one goes first:
// its hover, held effects, pending tweens and connections. With a null record it stops there, and
// the bars keep what they last showed.
void BattleView::bind_to_data(const BattleDataRef& data) {
  // The hover belongs to the record it began on: a replay's units are new ones.
  unhover();
  _active_data = data;
  // Makes every callback wrapped by for_this_record before this point do nothing. It has to come
  // before the on_*_changed calls at the end, whose delayed updates belong to the new record.
  ++_record_generation;
  _pending_death_tweens.clear();
  _start_hold = false;
  _held_start_visuals.clear();
  _held_knockouts.clear();
  _data_connections.clear();
  if (!data) return;
  BattleData& d = *data;
  _data_connections.add(d.health_changed.connect([this](int t, double c, double m) { on_health_changed(t, c, m); }));
  _data_connections.add(d.shield_changed.connect([this](int t, double a) { on_shield_changed(t, a); }));
  _data_connections.add(
      d.status_changed.connect([this](int t, const std::string& type, int n) { on_status_changed(t, type, n); }));
  _data_connections.add(d.status_damage_taken.connect(
      [this](int t, int amount, const std::string& type) { on_status_damage_taken(t, amount, type); }));
  _data_connections.add(d.unit_spawned.connect([this](const BattleUnitRef& u) { on_unit_spawned(u); }));
  _data_connections.add(d.unit_knocked_out.connect([this](int t, int s) { play_death_animation(t, s); }));
  _data_connections.add(d.unit_revived.connect([this](int t, int s) { play_revive_animation(t, s); }));
  _data_connections.add(d.action_triggered.connect(
      [this](const ActionUnitData& u, const EffectsSummary& e) { on_action_event(u, e); }));
  _data_connections.add(d.sudden_death_countdown.connect([this](int s) { on_sudden_death_countdown(s); }));
  _data_connections.add(d.sudden_death_started.connect([this] { start_sudden_death(); }));
  _data_connections.add(d.custom_ability_projectile_fired.connect(
      [this](const BattleUnitRef& s, const BattleUnitRef& t, const std::string& p, const std::string& h) {
        on_custom_ability_projectile(s, t, p, h);
      }));
  // The signals report only changes, so the handlers are called once by hand to bring the display
  // to the record's present health and shield. The statuses are set to 0 and not read from the
  // record, which clears the icons left by the last battle.
  for (int team = 0; team < 2; ++team) on_health_changed(team, d.player_health[team], d.max_health[team]);
  for (int team = 0; team < 2; ++team) on_shield_changed(team, d.team_shield[team]);
  for (int team = 0; team < 2; ++team)
    for (const char* type : STATUS_TYPES) on_status_changed(team, type, 0);
}

// ---- Delays ----

std::function<void()> BattleView::for_this_record(std::function<void()> fn) {
  // A projectile in flight belongs to the effects service and may land after
  // this view is gone: its hit must reach neither a freed view nor one bound
  // to another record since.
  return [this, life = lifetime(), generation = _record_generation, fn = std::move(fn)] {
    // The lifetime is tested first because the generation is read through this, which must not be
    // touched once the view is gone. The generation was copied when the callback was made: one
    // made under 3 does nothing after a replay has moved the counter to 4.
    if (!life.expired() && generation == _record_generation) fn();
  };
}

// Runs fn once after the delay, if the view still shows the same record then. Outside the tree fn
// is dropped, not run at once, so nothing that must happen may rely on it. A negative delay counts
// as 0.
void BattleView::after(double seconds, std::function<void()> fn) {
  if (!is_inside_tree()) return;
  auto tween = create_tween();
  tween->tween_interval(std::max(0.0, seconds));
  tween->tween_callback(for_this_record(std::move(fn)));
}

// ---- Record handlers ----

void BattleView::on_health_changed(int team_id, double new_current, double max_hp) {
  if (team_id < 0 || team_id > 1) return;
  // The values are copied into the callback, so each change shows the health it reported, even
  // when the record has moved on during the delay.
  after(DISPLAY_DELAY, [this, team_id, new_current, max_hp] {
    _hp_bars[static_cast<size_t>(team_id)]->set_values(new_current, max_hp);
    _hp_labels[static_cast<size_t>(team_id)]->set_text(std::to_string(static_cast<int64_t>(std::ceil(new_current))) +
                                                       "/" + std::to_string(static_cast<int64_t>(max_hp)));
  });
}

// Shown at once, without the delay that health and statuses have. The amount is cut to a whole
// number, so 12.9 reads "12", and the display is hidden at 0 or below.
void BattleView::on_shield_changed(int team_id, double new_amount) {
  if (team_id < 0 || team_id > 1) return;
  Control& display = *_shield_displays[static_cast<size_t>(team_id)];
  if (new_amount > 0.0) {
    _shield_labels[static_cast<size_t>(team_id)]->set_text(std::to_string(static_cast<int64_t>(new_amount)));
    display.show();
  } else {
    display.hide();
  }
}

StatusIconUI* BattleView::status_icon(int team, const std::string& type) const {
  const int index = status_index(type);
  if (team < 0 || team > 1 || index < 0) return nullptr;
  return _status_icons[static_cast<size_t>(team)][static_cast<size_t>(index)];
}

void BattleView::on_status_changed(int team_id, const std::string& type, int new_amount) {
  if (team_id < 0 || team_id > 1) return;
  StatusIconUI* icon = status_icon(team_id, type);
  // The creatures are looked up when the delay ends, not when the status changes, so the shock
  // sparks go to those visible at that moment. An unknown type has a null icon and changes
  // nothing.
  after(DISPLAY_DELAY, [this, team_id, type, new_amount, icon] {
    if (icon) icon->refresh(new_amount);
    if (type == "shock")
      for (MonsterVisual* visual : visible_visuals(team_id)) visual->set_shock_particles_emitting(new_amount > 0);
  });
}

// Plain damage and sudden death share a colour, and a type not listed here comes out white.
Color BattleView::number_colour(const std::string& type) {
  if (type == "damage" || type == "sudden_death") return Color::from_hex("ff5d7b");
  if (type == "burn") return Color::from_hex("ff9c31");
  if (type == "poison") return Color::from_hex("b584de");
  if (type == "shock") return Color::from_hex("ffef63");
  if (type == "heal") return Color::from_hex("9cc8ff");
  if (type == "shield") return Color::from_hex("cba46b");
  return Color{1, 1, 1, 1};
}

// Makes large status numbers bigger, from 1 up to 2.5 times. Burn, poison and shock grow between
// 50 and 300: 50 gives 1.0, 175 gives 1 + 1.5 * 0.5 = 1.75, and 300 or more gives 2.5. Sudden
// death grows between 10 and 200, so it reaches 1.75 at 105. Other types keep 1.0.
double BattleView::status_number_scale(const std::string& type, double amount) {
  double low = 50.0;
  double high = 300.0;
  if (type == "sudden_death") {
    low = 10.0;
    high = 200.0;
  } else if (status_index(type) < 0) {
    return 1.0;
  }
  return 1.0 + 1.5 * std::clamp((amount - low) / (high - low), 0.0, 1.0);
}

void BattleView::on_status_damage_taken(int team_id, int amount, const std::string& type) {
  if (team_id < 0 || team_id > 1) return;
  const HealthBar& bar = *_hp_bars[static_cast<size_t>(team_id)];
  // The bars sit on the HUD layer, which the camera does not move: the number
  // goes where the bar is drawn on the screen, in world terms.
  const Vec2 on_screen = bar.global_position() + Vec2{bar.size().x * 0.5 + unseeded_rng().randf_range(-35.0, 35.0), -5.0};
  // The camera's transform leads from the world to the screen, so its inverse turns the point at
  // the bar into the world point drawn there. Without it, the number would miss the bar whenever
  // the camera is zoomed or shifted, as on touch screens.
  const Vec2 pos = _camera->canvas_transform({640, 360}).affine_inverse().xform(on_screen);
  const Color colour = number_colour(type);
  const double scale = status_number_scale(type, amount);
  // Position, colour and size are worked out before the delay and copied in, so the callback needs
  // nothing from the view.
  after(DISPLAY_DELAY, [pos, amount, colour, scale] {
    if (auto* fx = effects::EffectsManager::find())
      fx->play_status_damage_popup(pos, std::to_string(amount), colour, scale);
  });
}

// Binds the new unit to its place and reveals it, one after another when several arrive together.
// During the start hold it is bound already, so look-ups find it, but it stays transparent until
// the held reveals are run.
void BattleView::on_unit_spawned(const BattleUnitRef& unit) {
  if (!unit) return;
  MonsterVisual* visual = container_visual(unit->team_id, unit->slot_index);
  if (!visual) return;
  bind_visual(*visual, unit,
              _active_data ? _active_data->run_datas[static_cast<size_t>(unit->team_id == 1 ? 1 : 0)] : nullptr);
  visual->set_cd_bar_visible(true);
  const uint64_t now = tree() ? tree()->ticks_msec() : 0;
  // The gap is measured from the last spawn, not from the first of the group, so a long row counts
  // on as long as each follows closely. Three units spawned in the same moment wait 0, 1 and 2
  // times SPAWN_VISUAL_STAGGER.
  if (now - _last_spawn_burst_ms > SPAWN_BURST_GAP_MS) _spawn_burst_index = 0;
  _last_spawn_burst_ms = now;
  const double delay = _spawn_burst_index * SPAWN_VISUAL_STAGGER;
  ++_spawn_burst_index;
  NodeRef<MonsterVisual> ref(visual);
  if (_start_hold) {
    // Made transparent and not hidden, so the visual's visible flag is left as it is.
    Color m = visual->modulate();
    m.a = 0.0;
    visual->set_modulate(m);
    // The delay is stored with the reveal and starts to count only when the reveal is run, so the
    // units still appear one after another when the hold ends. bind_to_data empties this list,
    // which drops the reveals of an older record.
    _held_start_visuals.push_back([this, ref, delay] { reveal_spawned(ref, delay); });
    return;
  }
  reveal_spawned(ref, delay);
}

void BattleView::reveal_spawned(const NodeRef<MonsterVisual>& ref, double delay) {
  MonsterVisual* visual = ref.get();
  if (!visual) return;
  // Looks the visual up again when it runs, since the visual may have been freed during the delay.
  // It captures only the reference, not the pointer found above.
  auto reveal = [ref] {
    if (MonsterVisual* v = ref.get()) {
      Color m = v->modulate();
      m.a = 1.0;
      v->set_modulate(m);
      v->play_placed_animation();
    }
  };
  // The first of a group appears directly, without a tween, and so also when the view is outside
  // the tree, where after would drop the call.
  if (delay <= 0.0) {
    reveal();
    return;
  }
  // Transparent before the wait, or the creature would stand there fully drawn and then play its
  // arrival.
  Color m = visual->modulate();
  m.a = 0.0;
  visual->set_modulate(m);
  after(delay, reveal);
}

void BattleView::update_team_trinkets(int team_id, const std::vector<std::string>& trinket_ids,
                                      const std::vector<std::string>& used_trinket_ids) {
  if (team_id < 0 || team_id > 1 || !_bags[static_cast<size_t>(team_id)]) return;
  // The simulation sends the whole list of trinkets, so the bag is refilled and not added to.
  _bags[static_cast<size_t>(team_id)]->refresh(
      trinket_ids, used_trinket_ids, team_id == 0 ? _player_mask_trainer_choices : _enemy_mask_trainer_choices);
}

// ---- Look-ups ----

MonsterVisual* BattleView::get_visual(int team, int slot) const {
  // Null for a place out of range, for one that has no unit bound since the last set-up, and for a
  // visual that has been freed; callers must test for it.
  if (team < 0 || team > 1 || slot < 0 || slot >= SLOTS) return nullptr;
  return _visual_grid[static_cast<size_t>(team)][static_cast<size_t>(slot)].get();
}

// Goes by the unit's place, not by the unit: if another unit has since been bound to that place,
// its visual is returned.
MonsterVisual* BattleView::get_unit_visual(const BattleUnit* unit) const {
  return unit ? get_visual(unit->team_id, unit->slot_index) : nullptr;
}

// The player's creatures come first, then the enemy's, each in slot order. Empty places are left
// out, so an index in the result is not a slot.
std::vector<MonsterVisual*> BattleView::all_visuals() const {
  std::vector<MonsterVisual*> out;
  for (const auto& team : _visual_grid)
    for (const auto& ref : team)
      if (MonsterVisual* v = ref.get()) out.push_back(v);
  return out;
}

std::vector<MonsterVisual*> BattleView::visible_visuals(int team) const {
  std::vector<MonsterVisual*> out;
  if (team < 0 || team > 1) return out;
  for (const auto& ref : _visual_grid[static_cast<size_t>(team)])
    if (MonsterVisual* v = ref.get(); v && v->visible()) out.push_back(v);
  return out;
}

// Team 1, slot 4 gives "1:4". The colon keeps the two numbers apart, so no two places share a key.
std::string BattleView::slot_key(int team, int slot) { return std::to_string(team) + ":" + std::to_string(slot); }

}  // namespace kelvari

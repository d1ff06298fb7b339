/*
 * Builds the shop screen from one root control and keeps it in step with the current run. The
 * widget tree is made once in the constructor, and signals are wired the first time the view
 * enters the scene tree. Player actions leave as signals such as `slot_clicked`,
 * `reroll_requested` and `sell_requested`; this code never buys, sells or rerolls by itself, and
 * the results come back through the update methods. Run data is looked up again on each use and
 * may be absent. Several conditions decide together what can be pressed: the owners holding a
 * lock, a creature waiting in the overflow, the reroll lockout and the guided-round flags.
 */
#include "game/presentation/shop/shop_ui.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/item_effect.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/shop/shop_slot_ui.h"
#include "game/presentation/shop/shop_widgets.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/inspect/painted_species_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/run/curated_run.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "shop_ui";
// Positions are in a 640 by 360 layout. The side column starts at 500 and is 136 wide, so it ends
// at 636 and leaves a 4 pixel margin.
constexpr double SHELF_X = 148;
constexpr double SHELF_Y = 26;
constexpr double SHELF_GAP = 6;
constexpr double SIDE_X = 500;
constexpr double SIDE_W = 136;

// `key` becomes the button's text, while `name` is its node name. The minimum size is set along
// with the rectangle, so the button is not laid out smaller than the size it was given.
Button* text_button(Control& parent, const char* name, const char* key, const Rect2& rect) {
  auto* b = parent.make_child<Button>(key);
  b->set_name(name);
  b->set_focus_mode(FocusMode::ALL);
  b->set_custom_minimum_size(rect.size);
  b->set_rect(rect);
  return b;
}

// The draw callback paints a labelled frame when the icon's texture can't be loaded, so the button
// stays visible and recognisable. The callback keeps `icon` as a bare pointer, so callers must
// pass text that outlives the button, such as a string literal. The label is copied into a string
// and has no such limit.
TextureButton* hud_button(Control& parent, const char* name, const char* icon) {
  auto* b = parent.make_child<TextureButton>(name);
  b->set_texture_normal(icon);
  b->set_custom_minimum_size({22, 22});
  b->set_focus_mode(FocusMode::ALL);
  const std::string label = name;
  b->draw_fn = [b, icon, label](Canvas& canvas) {
    if (!TextureCache::instance().get(icon)) draw_art_frame(canvas, icon, Rect2{{}, b->size()}, 3, label);
  };
  return b;
}

// Auto-translation is off because these labels receive finished text: numbers, or words already
// put through `tr`. The mouse filter lets the pointer pass through to the container behind, which
// the lives tooltip depends on.
Label* hud_label(Control& parent, const char* name) {
  auto* l = parent.make_child<Label>();
  l->set_name(name);
  l->set_auto_translate(false);
  l->set_vertical_alignment(VAlign::CENTER);
  l->set_mouse_filter(MouseFilter::IGNORE);
  return l;
}

ImageRect* hud_icon(Control& parent, const char* name, const char* texture) {
  auto* i = parent.make_child<ImageRect>(name);
  i->set_texture(texture);
  i->set_expand(true);
  i->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  i->set_custom_minimum_size({16, 16});
  i->set_mouse_filter(MouseFilter::IGNORE);
  return i;
}

// Turns the text-keyed weights into whole numbers by tier. `atoi` gives 0 for a key that is not a
// number, and the range check then drops it. Rounding is done per tier, so the shown figures need
// not add up to the exact total: three weights of 33.3 become 33, 33 and 33, which is 99.
std::map<int, int> display_weights(int rank) {
  std::map<int, int> weights;
  const Dict tier_weights = ShopManager::get_tier_weights(rank, true);
  for (const auto& [key, value] : tier_weights.items()) {
    const int tier = std::atoi(key.c_str());
    if (tier >= 1 && tier <= ShopRankUI::TIERS && value.is_number())
      weights[tier] = static_cast<int>(std::lround(value.get<double>()));
  }
  return weights;
}

}  // namespace

const NodeClass& ShopUI::static_class() {
  static const NodeClass cls = NodeClass::define<ShopUI>("ShopUI", [](NodeClass&) {});
  return cls;
}

// The widgets are built here, before the view is in a tree, so members such as `_reroll` and
// `_board` are valid from construction on. Anything that needs the tree or the signal bus waits
// for `set_up`.
ShopUI::ShopUI() : _shake(unseeded_rng().next_u32()) {
  set_name("ShopUI");
  set_layer(SHOP_LAYER);
  build();
}

// Timer callbacks hold this flag weakly and test it before touching the view, so a timer that
// fires after destruction does nothing.
ShopUI::~ShopUI() { *_alive = false; }

// Returns a borrowed pointer, null when there is no manager or no run. Callers test it and fetch
// it afresh each time instead of storing it, since the manager holds the run.
RunData* ShopUI::run() const {
  RunManager* m = RunManager::find();
  return m ? m->data().get() : nullptr;
}

// Without a run this reads as 0, so a reroll with a price counts as too expensive and its button
// is disabled.
int ShopUI::gold() const {
  const RunData* r = run();
  return r ? r->gold : 0;
}

// A creature waiting in the overflow blocks most of the shop until it is dealt with. With no run
// there is nothing pending.
bool ShopUI::overflow_pending() const {
  const RunData* r = run();
  return r && !r->overflow.empty();
}

// Joins team, bench and overflow in that order into a new list. The shelf slots use it for their
// glimmer, so a waiting creature counts as owned too.
MonsterList ShopUI::owned_creatures() const {
  MonsterList all;
  if (const RunData* r = run())
    for (const MonsterList* list : {&r->team, &r->bench, &r->overflow}) all.insert(all.end(), list->begin(), list->end());
  return all;
}

Label& ShopUI::gold_label() const { return _gold_ui->gold_label(); }

// ---- The scene ----

void ShopUI::build() {
  auto root = std::make_unique<Control>();
  root->set_name("Root");
  root->set_rect({{}, {640, 360}});
  root->set_mouse_filter(MouseFilter::IGNORE);
  _root = add_child(std::move(root));

  _background = _root->make_child<ShopBackground>();
  _background->set_rect({{}, {640, 360}});
  // The pattern is bright; dimmed, the white texts over it read.
  _background->set_modulate(Color{0.42, 0.48, 0.64, 1});
  auto* strip = _root->make_child<ColorRect>();
  strip->set_name("HudStrip");
  strip->set_rect({{}, {640, 25}});
  strip->set_color(Color{0.05, 0.04, 0.1, 0.78});
  strip->set_mouse_filter(MouseFilter::IGNORE);

  // The top heads-up display.
  auto* hud = _root->make_child<HBoxContainer>();
  hud->set_name("TopHUD");
  hud->set_rect({{4, 2}, {632, 22}});
  hud->set_mouse_filter(MouseFilter::IGNORE);
  auto* row = hud->make_child<HBoxContainer>();
  row->set_name("HudContainer");
  row->set_h_size_flags(SIZE_EXPAND_FILL);
  row->add_theme_constant_override("separation", 10);
  row->set_mouse_filter(MouseFilter::IGNORE);
  _bag = row->make_child<TrinketBagUI>();
  _bag->set_name("TrinketBagUI");
  _day = hud_label(*row, "DayCountLabel");
  auto* lives = row->make_child<HBoxContainer>();
  lives->set_name("LivesContainer");
  lives->add_theme_constant_override("separation", 3);
  // STOP makes the lives container take pointer events itself, so `mouse_entered` and
  // `mouse_exited` below have something to fire on. The icon and label inside it ignore the mouse.
  lives->set_mouse_filter(MouseFilter::STOP);
  _lives_icon = hud_icon(*lives, "LivesIcon", LivesIcons::LIFE_ICON);
  _lives = hud_label(*lives, "LivesLabel");
  auto* wins = row->make_child<HBoxContainer>();
  wins->set_name("WinsContainer");
  wins->set_mouse_filter(MouseFilter::IGNORE);
  hud_icon(*wins, "WinsIcon", "art/ui/hud/badge.png");
  _wins = hud_label(*wins, "WinsLabel");
  _gold_ui = row->make_child<ShopGoldUI>();
  _hp_ui = row->make_child<ShopHPUI>();
  auto* buttons = hud->make_child<HBoxContainer>();
  buttons->set_name("HudButtons");
  buttons->add_theme_constant_override("separation", 4);
  _dex_button = hud_button(*buttons, "DexButton", "art/ui/hud/dex_button.png");
  _settings_button = hud_button(*buttons, "SettingsButton", "art/ui/hud/settings_button.png");
  _quit_button = hud_button(*buttons, "QuitButton", "art/ui/hud/quit_button.png");
  // The lives tooltip shows while the pointer rests on the lives.
  auto* lives_panel = _root->make_child<PanelContainer>();
  lives_panel->set_name("LivesTooltip");
  lives_panel->set_theme_type_variation("TooltipPanel");
  lives_panel->set_mouse_filter(MouseFilter::IGNORE);
  lives_panel->set_z_index(60);
  lives_panel->set_custom_minimum_size({200, 0});
  lives_panel->set_visible(false);
  _lives_tooltip_panel = lives_panel;
  _lives_tooltip = lives_panel->make_child<LivesTooltipLabel>();
  _lives_tooltip->set_custom_minimum_size({188, 0});
  lives->mouse_entered.connect([this, lives] {
    // The position is worked out on each entry, 22 pixels below the container's current place,
    // because the row can shift when the texts before it change width.
    _lives_tooltip_panel->set_position(lives->global_position() + Vec2{0, 22});
    _lives_tooltip_panel->set_visible(true);
  });
  lives->mouse_exited.connect([this] { _lives_tooltip_panel->set_visible(false); });

  // The side panel: trainer and shop rank.
  auto* side = _root->make_child<VBoxContainer>();
  side->set_name("SidePanel");
  side->add_theme_constant_override("separation", 8);
  side->set_rect({{4, 30}, {TrainerUI::WIDTH, 240}});
  side->set_mouse_filter(MouseFilter::IGNORE);
  _trainer_ui = side->make_child<TrainerUI>("TrainerUI");
  _rank_ui = side->make_child<ShopRankUI>();
  _rank_ui->set_name("RankUI");
  _rank_ui->add_to_group(std::string(TutorialFlags::RANK_UI_GROUP));

  // The shelf.
  auto* shop = _root->make_child<Control>();
  shop->set_name("ShopContainer");
  // The width is five slots plus the four gaps between them, which are 4 * 6 = 24 pixels. The five
  // here must match the loop that makes the slots and the fixed use of index 4 for the item slot.
  shop->set_rect({{SHELF_X, SHELF_Y}, {5 * ShopSlotUI::WIDTH + 4 * SHELF_GAP, ShopSlotUI::HEIGHT}});
  shop->set_mouse_filter(MouseFilter::IGNORE);
  shop->add_to_group(std::string(TutorialFlags::SHOP_CONTAINER_GROUP));
  auto* shelf = shop->make_child<HBoxContainer>();
  shelf->set_name("SlotContainer");
  shelf->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  shelf->add_theme_constant_override("separation", static_cast<int>(SHELF_GAP));
  shelf->set_mouse_filter(MouseFilter::IGNORE);
  _shelf = shelf;
  for (int i = 1; i <= 5; ++i) shelf->make_child<ShopSlotUI>("ShopSlotUI" + std::to_string(i));
  // Children count from 0, so `child(4)` is the slot named ShopSlotUI5. The unchecked cast holds
  // because the shelf has only been given `ShopSlotUI` children.
  auto* item_slot = static_cast<ShopSlotUI*>(shelf->child(4));
  item_slot->add_to_group(std::string(TutorialFlags::ITEM_SLOT_GROUP));
  _item_uses = item_slot->make_child<Label>();
  _item_uses->set_name("ItemUsesLabel");
  _item_uses->set_auto_translate(false);
  _item_uses->set_horizontal_alignment(HAlign::CENTER);
  _item_uses->add_theme_font_size_override("font_size", 9);
  _item_uses->set_rect({{0, 82}, {ShopSlotUI::WIDTH, 12}});
  _item_uses->set_mouse_filter(MouseFilter::IGNORE);
  _item_uses->set_visible(false);

  // The drop zones take the shelf's place and the board's middle.
  _sell_zone = _root->make_child<SellZone>();
  // Copies the shelf's rectangle, since the shelf is hidden while a creature is dragged and the
  // sell zone appears in its place.
  _sell_zone->set_rect(shop->rect());
  _sell_zone->sell_sfx = AudioManager::find() ? AudioManager::find()->sound_effect(SellZone::SELL_SFX) : nullptr;

  // The board.
  _board = _root->make_child<MonsterTeamUI>("MonsterTeamUI");
  // Centres the board across the 640 pixel width: a board 400 wide would start at (640 - 400) / 2
  // = 120. Its top sits 2 pixels below the shelf.
  _board->set_position({(640 - _board->size().x) / 2, SHELF_Y + ShopSlotUI::HEIGHT + 2});
  _board->add_to_group(std::string(TutorialFlags::TEAM_CONTAINER_GROUP));
  // Below the bench the screen ends: the waiting creature stands beside it.
  if (!_board->bench_slots.empty()) {
    // The slot's position is relative to its parent, so the parent's position is added to it. The
    // overflow row then starts 12 pixels past the right edge of the last bench slot.
    const MonsterSlotUI* last = _board->bench_slots.back();
    if (auto* bench = dynamic_cast<Control*>(last->parent()))
      _board->overflow_row()->set_position(bench->position() + Vec2{last->position().x + last->size().x + 12, 0});
  }
  // Over the board, which otherwise catches a finger's drop in its gaps.
  _buy_prompt = _root->make_child<BuyZone>();
  _buy_prompt->set_rect({{215, 150}, {210, 56}});
  _team_full = _root->make_child<PanelContainer>();
  _team_full->set_name("TeamFullPrompt");
  _team_full->add_theme_stylebox_override("panel", nine_patch_box("art/ui/shop/team_full.png", 8));
  _team_full->set_rect({{_board->position().x + 56, _board->position().y + 188}, {200, 40}});
  _team_full->set_mouse_filter(MouseFilter::IGNORE);
  auto* full_label = _team_full->make_child<Label>("ui.shop.team_full.label");
  full_label->set_name("TeamFullLabel");
  full_label->set_autowrap(true);
  full_label->set_horizontal_alignment(HAlign::CENTER);
  full_label->set_vertical_alignment(VAlign::CENTER);
  full_label->add_theme_font_size_override("font_size", 10);
  _team_full->set_visible(false);

  // The action buttons.
  // Two lines: the word and the price.
  _reroll = text_button(*_root, "RerollButton", "", {{SIDE_X, 30}, {SIDE_W, 48}});
  _reroll->set_auto_translate(false);
  _reroll->add_to_group(std::string(TutorialFlags::REROLL_BUTTON_GROUP));
  _freeze = text_button(*_root, "FreezeButton", "ui.shop.lock.button", {{SIDE_X, 84}, {SIDE_W, 26}});
  auto* hint = _freeze->make_child<ImageRect>("HotkeyHint");
  hint->set_texture("art/ui/pad/xbox_rt.png");
  hint->set_expand(true);
  hint->set_rect({{SIDE_W - 24, 5}, {20, 16}});
  hint->set_mouse_filter(MouseFilter::IGNORE);
  hint->set_visible(false);
  _freeze_hint = hint;
  _hide_trinket = text_button(*_root, "HideTrinketUIButton", "ui.hide.button", {{SIDE_X, 248}, {SIDE_W, 26}});
  _hide_trinket->set_visible(false);
  _hide_trinket->set_z_index(HIDE_TRINKET_Z_NORMAL);
  _cancel = text_button(*_root, "CancelButton", "ui.shop.cancel.button", {{SIDE_X, 284}, {SIDE_W, 26}});
  _battle = text_button(*_root, "BattleButton", "ui.shop.battle.button", {{SIDE_X, 318}, {SIDE_W, 36}});

  auto* dialogue = _root->make_child<DialogueBox>();
  dialogue->set_name("DialogueBox");
  dialogue->set_rect({{SIDE_X, 114}, {SIDE_W, 80}});
  // The side column is narrower than a speech box's usual line: its words
  // wrap inside the column instead of running off the screen.
  dialogue->speech_label().set_custom_minimum_size({SIDE_W - 16, 0});
  dialogue->set_visible(false);
  _dialogue = dialogue;

  // Overlays, cards and hints above the screen.
  _quit_prompt = _root->make_child<QuitPrompt>();
  _quit_prompt->set_position({200, 120});
  _settings = _root->make_child<SettingsMenu>();
  _dex = _root->make_child<DexUI>();
  _inspect = _root->make_child<MonsterInspectPopup>("InspectPopup");
  _painted = _root->make_child<PaintedSpeciesPopup>();
  _reward_panel = _root->make_child<TrinketSelectUI>();
  _reward_panel->set_z_index(50);
  // Over the shelf and the board; the speech beside it stays in the side column.
  _reward_panel->set_stage(0, SIDE_X);
  _hud_selector = _root->make_child<MenuSelector>("HudSelector");
  _hud_selector->set_z_index(90);
  _hud_selector->set_visible(false);
  _tooltip = _root->make_child<GameTooltip>("GameTooltip");
  _inspect_hint = _root->make_child<InspectHintPrompt>();
  _inspect_hint->set_name("InspectHintPrompt");
  _input_handler = _root->make_child<ShopInputHandler>();
  _impact_flash = _root->make_child<ColorRect>();
  _impact_flash->set_name("ImpactAnimation");
  _impact_flash->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _impact_flash->set_color(Color{1, 1, 1, 0});
  _impact_flash->set_mouse_filter(MouseFilter::IGNORE);
  _impact_flash->set_z_index(95);
  auto* transition = _root->make_child<Control>();
  transition->set_name("Transition");
  transition->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  transition->set_mouse_filter(MouseFilter::IGNORE);
  // The raised layers on this root run from the reward panel at 50, the lives tooltip at 60, the
  // selector at 90 and the impact flash at 95 to this one at 100. The fade therefore covers all of
  // those, and a new overlay meant to fade with the screen has to stay below 100.
  transition->set_z_index(100);
  _cover = transition->make_child<ColorRect>();
  _cover->set_name("TransitionAnim");
  _cover->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // Starts fully transparent, and `play_cover` changes only the alpha. The cover spans the whole
  // screen even when it can't be seen, so it must ignore the mouse or it would catch the clicks
  // meant for the shop.
  _cover->set_color(Color{0.04, 0.03, 0.08, 0});
  _cover->set_mouse_filter(MouseFilter::IGNORE);
}

// ---- Set-up ----

void ShopUI::gather_slots() {
  _slots.clear();
  for (size_t i = 0; i < _shelf->child_count(); ++i) {
    auto* slot = dynamic_cast<ShopSlotUI*>(_shelf->child(static_cast<int>(i)));
    if (!slot) continue;
    // The index counts the slots found, not the children visited. If another kind of child stood
    // at position 2, the slot at position 3 would still get index 2, which keeps `slot_index`
    // equal to its place in `_slots`.
    const int index = static_cast<int>(_slots.size());
    slot->slot_index = index;
    _slots.push_back(slot);
    _connections += slot->slot_clicked.connect([this](int at) { on_slot_clicked(at); });
    _connections += slot->slot_tapped.connect([this](int at) { on_slot_tapped(at); });
    _connections += slot->item_hovered.connect([this](const ItemRef& it) { on_item_hovered(it); });
    _connections += slot->item_unhovered.connect([this] { on_unhovered(); });
    _connections += slot->monster_hovered.connect(
        [this](const std::string& z, int at, const MonsterRef& m) { on_monster_hovered(z, at, m); });
    _connections += slot->monster_unhovered.connect([this] { on_unhovered(); });
    if (AudioManager* audio = AudioManager::find()) slot->pickup_sfx = audio->sound_effect(ShopSlotUI::PICKUP_SFX);
  }
}

// The view may enter a tree more than once. The guard keeps the buttons and the bus from being
// connected a second time, which would double each request.
void ShopUI::on_enter_tree() {
  CanvasLayer::on_enter_tree();
  if (!_set_up) set_up();
}

void ShopUI::on_exit_tree() {
  exit_hold();
  *_alive = false;
  // Timers started before the exit still hold the old flag, now false, and skip their work. The
  // fresh flag serves timers started after the view enters a tree again.
  _alive = std::make_shared<bool>(true);
  CanvasLayer::on_exit_tree();
}

// Runs once, on first entry. `gather_slots` comes first because later steps loop over `_slots`,
// which is empty until then. Connections to objects that can outlive the view, such as the bus and
// the translation table, are kept in `_connections`.
void ShopUI::set_up() {
  _set_up = true;
  gather_slots();
  update_trainer_ui();
  update_hud_display();
  update_hp_label();
  _freeze->pressed.connect([this] { freeze_toggled.emit(); });
  _battle->pressed.connect([this] { battle_requested.emit(); });
  _reroll->pressed.connect([this] { on_reroll_pressed(); });
  _quit_prompt->confirmed_quit.connect([this] { quit_requested.emit(); });
  _cancel->set_visible(false);
  _cancel->pressed.connect([this] { cancel_requested.emit(); });
  _hide_trinket->set_visible(false);
  _hide_trinket->pressed.connect([this] { on_hide_trinket_ui_pressed(); });
  _connections += _board->monster_hovered.connect(
      [this](const std::string& z, int i, const MonsterRef& m) { on_monster_hovered(z, i, m); });
  _connections += _board->monster_unhovered.connect([this] { on_unhovered(); });
  SignalBus* bus = SignalBus::find();
  if (bus) {
    _connections += bus->inspect_spotlight_requested.connect([this](const MonsterRef& m) {
      _board->mark_inspect_spotlight(m);
    });
    _connections += bus->tutorial_sequence_finished.connect([this] { _board->clear_inspect_spotlight(); });
  }
  // The inspect hint is held back during a drag, while the tutorial locks inspecting, and while
  // the quit prompt is open. The check is a callback, so it reads the state of the moment.
  _inspect_hint->block_check = [this] {
    const Gui* g = _root->gui();
    return (g && g->is_dragging()) || TutorialFlags::inspect_locked || _quit_prompt->visible();
  };
  _hotkey_hint = _root->make_child<HotkeyHintPrompt>();
  _hotkey_hint->set_name("HotkeyHintPrompt");
  _hotkey_hint->block_check = [this] { return is_interaction_locked() || _quit_prompt->visible(); };
  // The text comes from a callback that reads the action map, so the keys it names follow the
  // bindings in force when it is built. Without a `Gui` there are no bindings to read and the text
  // is empty.
  _hotkey_hint->watch(_reroll, [this] {
    const Gui* g = _root->gui();
    if (!g) return std::string();
    const ActionMap& actions = g->actions();
    return tr("ui.hotkey.reroll", Dict{{"key", HotkeyHintPrompt::keys_text(actions, "shop_reroll")}}) + "\n" +
           tr("ui.hotkey.sell", Dict{{"key", HotkeyHintPrompt::keys_text(actions, "shop_sell_hovered")}});
  });
  if (touch_mode()) {
    _tooltip->description_box().add_to_group(std::string(TutorialFlags::INSPECT_BOX_SPOTLIGHT_GROUP));
  }
  if (bus) {
    _connections += bus->drag_started.connect([this](const Dict& d) { on_global_drag_start(d); });
    _connections += bus->drag_ended.connect([this] { on_global_drag_end(); });
    _connections += bus->impact_requested.connect([this](double i) { on_impact_requested(i); });
  }
  _sell_zone->set_visible(false);
  _buy_prompt->set_visible(false);
  _connections += _sell_zone->sell_requested.connect(
      [this](const std::string& zone, int index) { sell_requested.emit(zone, index); });
  // These texts are composed in code with `tr`, so a change of language does not reach them until
  // they are built again.
  _connections += Translation::instance().locale_changed.connect([this](const std::string&) {
    if (!run()) return;
    redraw_reroll_label();
    update_hud_display();
    refresh_item_uses_label();
  });
  // The view's children are not in the tree yet while it enters: ask the tree.
  if (Gui* g = Gui::of(tree()))
    _connections += g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
  redraw_reroll_label();
  set_up_overlays();
  setup_controller_nav();
  set_process(true);
}

// ---- Per frame ----

void ShopUI::process(double delta) {
  _freeze_hint->set_visible(gamepad_in_use());
  // The guided rules hold whatever else the frame changed.
  enforce_curated_control_locks();
  if (_curated_reroll_only) apply_reroll_only_lock();
  // Overlays move their own focus; the selector follows it there.
  if (is_overlay_open()) {
    const Gui* g = _root->gui();
    update_hud_selector(g ? g->focus_owner() : nullptr);
  }
  const SceneTree* t = tree();
  const Vec2 viewport = t ? t->viewport_size() : Vec2{640, 360};
  if (!_shake.moving()) {
    // Once a shake ends, the layer is put back to exactly zero, so no leftover shift remains. The
    // comparison avoids setting the offset again on idle frames.
    if (offset() != Vec2{}) set_offset({});
    return;
  }
  set_offset(_shake.step(delta, viewport, scale()));
}

// Starts the shake, a short flash and, where settings allow, a vibration. A new impact kills the
// running flash, so two tweens never work on the same property.
void ShopUI::on_impact_requested(double intensity) {
  _shake.start(intensity);
  ++_impact_plays;
  if (_impact_tween) _impact_tween->kill();
  _impact_flash->set_color(Color{1, 1, 1, 0.18});
  _impact_tween = _impact_flash->create_tween();
  // The flash's strength is the colour's alpha times the modulate's alpha: it starts at 0.18 * 1
  // and falls to 0.18 * 0. `from` sets the start explicitly, because the previous flash left the
  // modulate transparent or partly faded.
  _impact_tween->tween_property(_impact_flash, "modulate", Color{1, 1, 1, 0}, 0.2).from(Value(Color{1, 1, 1, 1}));
  const SettingsManager* settings = SettingsManager::find();
  if (settings && settings->is_haptics_enabled())
    if (Gui* g = _root->gui(); g && g->input()) g->input()->vibrate_handheld(VIBRATION_MS);
}

// ---- Locks and button states ----

void ShopUI::update_shop_slot_lock() {
  const bool overflow = overflow_pending();
  for (size_t i = 0; i < _slots.size(); ++i) {
    const int index = static_cast<int>(i);
    _slots[i]->interaction_locked = is_interaction_locked() || overflow ||
                                    (_tutorial_unlocked_slot >= 0 && _tutorial_unlocked_slot != index) ||
                                    _curated_reroll_only;
  }
}

// Locks win over price. Otherwise the button is disabled only for a positive cost above the gold:
// cost 3 with 2 gold disables it, cost 3 with 3 gold does not, and cost 0 is open even with no
// gold. The focus modes are refreshed on both paths, as they depend on which buttons are enabled.
void ShopUI::update_reroll_button_state(int gold_now) {
  if (is_interaction_locked() || _reroll_locked || overflow_pending()) {
    _reroll->set_disabled(true);
    update_action_button_focus_modes();
    return;
  }
  _reroll->set_disabled(_current_reroll_cost > 0 && gold_now < _current_reroll_cost);
  update_action_button_focus_modes();
}

void ShopUI::set_battle_and_freeze_disabled(bool disabled) {
  _battle->set_disabled(disabled);
  _freeze->set_disabled(disabled);
  update_action_button_focus_modes();
}

// Locks are held by named owners, so separate sequences can overlap. The started signal goes out
// only when `lock` reports a new lock, but the buttons, slots and board are shut on each call.
void ShopUI::lock_interactions(std::string_view owner) {
  const bool newly = _locks.lock(owner);
  cancel_hold();
  if (newly)
    if (SignalBus* bus = SignalBus::find()) bus->shop_sequence_started.emit();
  set_battle_and_freeze_disabled(true);
  update_shop_slot_lock();
  _board->lock_interaction();
  update_reroll_button_state(gold());
}

// Nothing opens while another owner still holds a lock: if A and B both locked, releasing A leaves
// the shop shut. After the last release, a pending overflow keeps the shelf, battle, freeze and
// reroll shut, but the board opens so the player can make room. The finished signal is sent last,
// after the controls have their new state.
void ShopUI::unlock_interactions(std::string_view owner) {
  const bool freed = _locks.unlock(owner);
  if (is_interaction_locked()) return;  // another owner still holds the shop
  const bool overflow = overflow_pending();
  set_battle_and_freeze_disabled(overflow);
  update_shop_slot_lock();
  _board->unlock_interaction();
  if (overflow) {
    _reroll->set_disabled(true);
  } else {
    update_reroll_button_state(gold());
  }
  if (freed)
    if (SignalBus* bus = SignalBus::find()) bus->shop_sequence_finished.emit();
}

void ShopUI::arm_battle_requeue_lockout() {
  _battle->set_disabled(true);
  SceneTree* t = tree();
  if (!t) return;
  std::weak_ptr<bool> alive = _alive;
  t->create_timer(BATTLE_REQUEUE_LOCKOUT_SEC)->timeout.connect([this, alive] {
    const auto still = alive.lock();
    // The shop may have been locked or left since the timer started. If it is locked, the button
    // is left alone, because `unlock_interactions` sets it on release.
    if (!still || !*still || is_interaction_locked()) return;
    _battle->set_disabled(overflow_pending());
  });
}

// ---- HUD texts ----

void ShopUI::update_gold(int amount) {
  // The amount passed in sets the label and the reroll state, while the slots' prices are checked
  // against `gold()` from the run. The run must already hold the new amount, or the two would
  // disagree.
  _gold_ui->gold_label().set_text("$" + std::to_string(amount));
  update_reroll_button_state(amount);
  refresh_slot_usability();
}

// A cost of 0 shows the word for free and the number of free rerolls left, such as "(2)"; a cost
// of 3 shows "$3". The free count reads as 0 when there is no run.
void ShopUI::redraw_reroll_label() {
  std::string second;
  if (_current_reroll_cost == 0) {
    const RunData* r = run();
    second = tr("ui.shop.free.label") + " (" + std::to_string(r ? r->get_free_rerolls_available() : 0) + ")";
  } else {
    second = "$" + std::to_string(_current_reroll_cost);
  }
  _reroll->set_text(tr("ui.shop.reroll.button") + "\n" + second);
}

// The cost is stored first because both calls after it read `_current_reroll_cost`.
void ShopUI::update_reroll_cost_visuals(int new_cost) {
  _current_reroll_cost = new_cost;
  redraw_reroll_label();
  update_reroll_button_state(gold());
}

// A positive amount makes the next reroll free. An amount of 0 changes nothing here, so the caller
// has to pass the real price to `update_reroll_cost_visuals` once the free ones run out.
void ShopUI::update_free_rerolls(int amount) {
  if (amount > 0) update_reroll_cost_visuals(0);
}

void ShopUI::update_freeze_button(bool is_frozen) {
  // The button is given a translation key, not finished text, and names the action a press would
  // take: unlock while frozen, lock otherwise.
  _freeze->set_text(is_frozen ? "ui.shop.unlock.button" : "ui.shop.lock.button");
  for (ShopSlotUI* s : _slots) s->set_freeze_indicator_visible(is_frozen);
}

void ShopUI::update_hud_display() {
  RunData* r = run();
  if (!r) return;
  _day->set_text(tr("ui.day_count.label", Dict{{"count", r->current_round}}));
  _lives->set_text(std::to_string(r->vitals().lives));
  _lives_icon->set_texture(LivesIcons::for_run(r));
  _wins->set_text(std::to_string(r->current_wins) + "/10");
  _bag->refresh(r->trinkets().held, r->trinkets().used, r->trinkets().mask_choices);
}

// The number passed in is ignored; the widget reads the values from the run, which must be up to
// date before this is called.
void ShopUI::update_hp_label(int) {
  RunManager* m = RunManager::find();
  if (m && m->data()) _hp_ui->update(m->data());
}

// Changes the number only. The icon beside it is chosen in `update_hud_display`.
void ShopUI::update_lives(int amount) {
  _lives->set_text(std::to_string(amount));
  refresh_slot_usability();
}

void ShopUI::update_wins(int amount) { _wins->set_text(std::to_string(amount) + "/10"); }

void ShopUI::update_rank_ui(int rank) {
  _rank_ui->update(rank, display_weights(rank));
  refresh_slot_usability();
}

void ShopUI::refresh_rank_ui() {
  if (const RunData* r = run()) update_rank_ui(r->shop_rank);
}

void ShopUI::update_trainer_ui() {
  const RunData* r = run();
  const GameDatabase* db = GameDatabase::find();
  if (!r || !db) return;
  if (TrainerRef trainer = db->get_trainer_by_id(r->trainer_id))
    _trainer_ui->refresh(trainer, TrainerPanelAction::is_available(r->trainer_id, r));
}

// Adds the message to `_errors` and writes it to the log; nothing is drawn on screen here.
void ShopUI::show_error(const std::string& msg) {
  _errors.push_back(msg);
  log_info(COMPONENT, "UI Error: " + msg);
}

// ---- The shelf ----

void ShopUI::refresh_slot_usability() {
  ShelfContents shelf;
  for (ShopSlotUI* s : _slots) shelf.push_back(s->current_content());
  const int g = gold();
  for (ShopSlotUI* s : _slots) {
    s->update_usability(shelf);
    s->update_affordability_visuals(g);
  }
}

void ShopUI::refresh_item_uses_label() {
  // The item slot is the fifth one. With fewer slots there is nothing to read, and the label stays
  // as it was.
  if (_slots.size() < 5) return;
  RunData* r = run();
  ItemRef item = _slots[4]->item();
  if (!r || !item) {
    _item_uses->set_visible(false);
    return;
  }
  const int left = ShopManager::get_item_uses_left(*r, _slots[4]->current_content());
  const int total = r->get_shop_item_budget();
  _item_uses->set_visible(left > 0);
  // Shows uses left over the budget, such as "1/2" and the word for item. At 0 left the label is
  // hidden and its text is not touched.
  if (left > 0) _item_uses->set_text(std::to_string(left) + "/" + std::to_string(total) + " " + tr("ui.item.label"));
}

// Shows a new set of offers. The focused slot is noted before anything changes and handed to
// `after_shelf_update` at the end, once contents and guided-round rules are in place. Only as many
// slots as there are both slots and items are redrawn: with 3 items for 5 slots, slots 3 and 4
// keep their display.
void ShopUI::update_shop_slots(const ShelfContents& items, bool is_frozen, bool should_animate) {
  const int focused_before = focused_shelf_index();
  clear_shop_selection();
  const MonsterList owned = owned_creatures();
  const int g = gold();
  const size_t n = std::min(items.size(), _slots.size());
  for (size_t i = 0; i < n; ++i) {
    ShopSlotUI* s = _slots[i];
    s->update_display(items[i]);
    s->set_freeze_indicator_visible(is_frozen);
    s->update_affordability_visuals(g);
    s->update_glimmer_visuals(owned);
  }
  // Has to follow the loop, because each slot's usability is judged against the complete new
  // shelf.
  refresh_slot_usability();
  refresh_item_uses_label();
  if (should_animate) play_shop_refresh_animation();
  apply_curated_round();
  after_shelf_update(focused_before);
}

// Fades and pops the slots in one after another. Tweens from an earlier refresh are killed first,
// or they would pull on the same properties. The pivot is moved to the centre so that a slot grows
// from its middle and not from its corner.
void ShopUI::play_shop_refresh_animation() {
  for (auto& t : _refresh_tweens)
    if (t) t->kill();
  _refresh_tweens.clear();
  for (size_t i = 0; i < _slots.size(); ++i) {
    ShopSlotUI* s = _slots[i];
    s->set_pivot_offset(s->size() * 0.5);
    s->set_modulate(Color{1, 1, 1, 0});
    s->set_scale({0.8, 0.8});
    auto tween = s->create_tween();
    tween->set_parallel(true);
    // Slot i waits i * 0.05 seconds. Slot 4 thus starts at 0.2, is fully visible at 0.4 and
    // reaches full size at 0.6.
    const double delay = static_cast<double>(i) * 0.05;
    tween->tween_property(s, "modulate", Color{1, 1, 1, 1}, 0.2).set_delay(delay);
    tween->tween_property(s, "scale", Vec2{1, 1}, 0.4).set_delay(delay).set_trans(Trans::BACK).set_ease(Ease::OUT);
    _refresh_tweens.push_back(tween);
  }
  _board->clear_highlights();
}

// Call this after any change to team, bench or overflow. The board is refreshed first, then the
// shelf is judged against the new set of owned creatures. With an overflow, battle, freeze and
// reroll are shut; without one they open only if no owner holds a lock, since otherwise
// `unlock_interactions` will restore them.
void ShopUI::update_team_display() {
  _board->refresh();
  end_hold_if_stale();
  const MonsterList owned = owned_creatures();
  for (ShopSlotUI* s : _slots) s->update_glimmer_visuals(owned);
  refresh_slot_usability();
  const bool overflow = overflow_pending();
  _team_full->set_visible(overflow);
  update_shop_slot_lock();
  if (overflow) {
    set_battle_and_freeze_disabled(true);
    _reroll->set_disabled(true);
  } else if (!is_interaction_locked()) {
    set_battle_and_freeze_disabled(false);
    update_reroll_button_state(gold());
  }
  update_action_button_focus_modes();
  wire_focus_neighbors();
  // Started without being awaited, so this function returns before the rewiring has finished.
  if (overflow) rewire_after_layout().detach();
}

// An index outside the shelf, such as -1, is ignored.
void ShopUI::play_purchase_animation(int index) {
  if (index < 0 || index >= static_cast<int>(_slots.size())) return;
  _slots[static_cast<size_t>(index)]->play_purchase_animation();
  _board->clear_highlights();
}

// ---- The opponent search ----

void ShopUI::show_searching_popup() {
  _dialogue->set_visible(true);
  _dialogue->display_text(tr("dialogue.searching_for_opponent"));
  _cancel->set_visible(true);
}

void ShopUI::show_search_retrying() {
  _dialogue->set_visible(true);
  _dialogue->display_text(tr("dialogue.searching_failed_retrying"));
  _cancel->set_visible(true);
}

void ShopUI::hide_search_cancel() { _cancel->set_visible(false); }

void ShopUI::show_opponent_found_popup() {
  _dialogue->set_visible(true);
  _dialogue->display_text(tr("dialogue.opponent_found"));
  _cancel->set_visible(false);
}

void ShopUI::hide_searching_popup() {
  _dialogue->hide_text();
  _dialogue->set_visible(false);
  _cancel->set_visible(false);
}

// ---- Transitions ----

Task<void> ShopUI::play_cover(double from, double to, double seconds) {
  if (_cover_tween) _cover_tween->kill();
  Color c = _cover->color();
  c.a = from;
  _cover->set_color(c);
  Color end = c;
  end.a = to;
  _cover_tween = _cover->create_tween();
  _cover_tween->tween_property(_cover, "color", end, seconds);
  // Another call may replace `_cover_tween` while this one is suspended. The local copy keeps the
  // awaited tween alive until the wait is over.
  std::shared_ptr<Tween> tween = _cover_tween;
  co_await tween->wait();
}

// An alpha of 1 is fully covered. Fading in uncovers the shop from 1 to 0; fading out and the
// battle transition cover it from 0 to 1 and leave it covered.
Task<void> ShopUI::play_fade_in() { return play_cover(1.0, 0.0, 0.3); }
Task<void> ShopUI::play_fade_out() { return play_cover(0.0, 1.0, 0.3); }
Task<void> ShopUI::play_battle_transition() { return play_cover(0.0, 1.0, 0.5); }

// ---- Pointer input ----

void ShopUI::on_slot_clicked(int index) { slot_clicked.emit(index); }

// The first tap selects a filled slot, and a second tap on the same slot asks to buy it. With
// drag-to-buy switched on, the second tap does nothing. Taps on an empty slot or in a locked shop
// are ignored.
void ShopUI::on_slot_tapped(int index) {
  if (is_interaction_locked()) return;
  if (index < 0 || index >= static_cast<int>(_slots.size()) || !_slots[static_cast<size_t>(index)]->has_content())
    return;
  if (index == _selected_slot_index) {
    const SettingsManager* settings = SettingsManager::find();
    if (!settings || !settings->uses_drag_to_buy()) slot_clicked.emit(index);
    return;
  }
  select_shop_slot(index);
}

// The old selection is checked because it can be -1, but `index` is used unchecked, so callers
// must pass a valid slot as `on_slot_tapped` does.
void ShopUI::select_shop_slot(int index) {
  if (_selected_slot_index >= 0 && _selected_slot_index < static_cast<int>(_slots.size()))
    _slots[static_cast<size_t>(_selected_slot_index)]->set_selected(false);
  _selected_slot_index = index;
  _slots[static_cast<size_t>(index)]->set_selected(true);
}

void ShopUI::clear_shop_selection() {
  if (_selected_slot_index >= 0 && _selected_slot_index < static_cast<int>(_slots.size()))
    _slots[static_cast<size_t>(_selected_slot_index)]->set_selected(false);
  _selected_slot_index = -1;
}

void ShopUI::on_reroll_pressed() {
  reroll_requested.emit();
  begin_reroll_lockout();
}

// Keeps the button disabled for a short time after a press, so quick repeats don't each send a
// request. The flag is set before the state is refreshed, because `update_reroll_button_state`
// reads it, and the timer's callback refreshes the button again.
void ShopUI::begin_reroll_lockout() {
  _reroll_locked = true;
  update_reroll_button_state(gold());
  SceneTree* t = tree();
  if (!t) return;
  std::weak_ptr<bool> alive = _alive;
  t->create_timer(REROLL_LOCKOUT_SEC)->timeout.connect([this, alive] {
    // The weak pointer fails once the view is destroyed, and the flag is false once it has left
    // its tree. Nothing of `this` may be touched before both checks.
    const auto still = alive.lock();
    if (!still || !*still) return;
    _reroll_locked = false;
    update_reroll_button_state(gold());
  });
}

bool ShopUI::handle_keyboard_hotkey(const InputEvent& event) {
  if (event.type != InputEventType::KEY) return false;
  const Gui* g = _root->gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  if (actions.is_action_pressed(event, "shop_reroll", false, true)) {
    // The key obeys the same state as the button. The shortcut goes past the button's own press,
    // so the sound is played here. A matching key returns true even when the reroll is refused.
    if (!_reroll->disabled() && _reroll->is_visible_in_tree()) {
      if (AudioManager* audio = AudioManager::find())
        if (auto sfx = audio->sound_effect(REROLL_SFX)) sfx->play();
      on_reroll_pressed();
    }
    return true;
  }
  if (actions.is_action_pressed(event, "shop_sell_hovered", false, true)) {
    sell_hovered();
    return true;
  }
  return false;
}

// Looks through team, bench and overflow and returns the first slot under the pointer, or null.
// Hidden slots are skipped, since their rectangles could still contain the pointer.
MonsterSlotUI* ShopUI::board_slot_under_mouse() const {
  const Gui* g = _root->gui();
  if (!g) return nullptr;
  const Vec2 pointer = g->mouse_position();
  std::vector<MonsterSlotUI*> all = _board->team_slots;
  all.insert(all.end(), _board->bench_slots.begin(), _board->bench_slots.end());
  if (_board->overflow_slot) all.push_back(_board->overflow_slot);
  for (MonsterSlotUI* s : all)
    if (s->is_visible_in_tree() && s->screen_rect().has_point(pointer)) return s;
  return nullptr;
}

// The overflow holds a single slot, so only index 0 is valid there. An unknown zone, "shop"
// included, or an index out of range gives null.
MonsterSlotUI* ShopUI::board_slot(const std::string& zone, int index) const {
  const std::vector<MonsterSlotUI*>* list = zone == "team" ? &_board->team_slots : zone == "bench" ? &_board->bench_slots : nullptr;
  if (zone == "overflow") return index == 0 ? _board->overflow_slot : nullptr;
  if (!list || index < 0 || index >= static_cast<int>(list->size())) return nullptr;
  return (*list)[static_cast<size_t>(index)];
}

// Lays the zones end to end in one numbering: team from 0, bench from TEAM_SIZE, overflow after
// both. Bench index 1 becomes TEAM_SIZE + 1. Other zones, such as "shop", keep their index
// unchanged.
int ShopUI::combined_position(const std::string& zone, int index) {
  if (zone == "bench") return index + TEAM_SIZE;
  if (zone == "overflow") return index + TEAM_SIZE + BENCH_SIZE;
  return index;
}

// Sells the creature under the pointer without a drag. It is refused during a drag, before
// `merge_pair_served` allows it, and for an empty or locked slot.
void ShopUI::sell_hovered() {
  const Gui* g = _root->gui();
  if (g && g->is_dragging()) return;
  if (!CuratedRun::merge_pair_served(run())) return;
  MonsterSlotUI* s = board_slot_under_mouse();
  if (!s || !s->current_monster || s->is_locked || s->lock_swap) return;
  sell_requested.emit(s->zone_name, s->slot_index);
  if (_sell_zone->sell_sfx) _sell_zone->sell_sfx->play();
  // The pointer hasn't moved, so no leave event can be counted on to clear the tooltip, highlights
  // and hint of the creature just sold; they are cleared by hand.
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  on_unhovered();
}

// A dragged creature swaps the shelf for the sell zone. A dragged shop offer is remembered, and
// the buy prompt appears only for items, as creatures are dropped on a board slot. Other drag
// types change nothing.
void ShopUI::on_global_drag_start(const Dict& data) {
  const std::string type = dict_str(data, "type");
  if (type == "monster") {
    _sell_zone->set_visible(CuratedRun::merge_pair_served(run()));
    _sell_zone->label().set_text(tr("ui.drag_sell_prompt.label") + " ($" + std::to_string(dict_int32(data, "value", 0)) +
                                 ")");
    _shelf->set_visible(false);
    return;
  }
  if (type != "shop_purchase") return;
  const int index = dict_int32(data, "index", -1);
  if (index >= 0 && index < static_cast<int>(_slots.size())) {
    // The offer is stored along with its slot, so that `dragged_offer_still_there` can tell when
    // the shelf was changed during the drag.
    _dragged_slot = index;
    _dragged_offer = _slots[static_cast<size_t>(index)]->current_content();
  }
  if (!dict_bool(data, "is_monster")) {
    _buy_prompt->set_visible(true);
    _buy_prompt->label().set_text(tr("ui.drag_buy_prompt.label") + " ($" + std::to_string(dict_int32(data, "cost", 0)) +
                                  ")");
  }
}

// Undoes both kinds of drag without asking which one ended. Resetting `_dragged_slot` to -1 also
// switches off the check in `dragged_offer_still_there`.
void ShopUI::on_global_drag_end() {
  _sell_zone->set_visible(false);
  _buy_prompt->set_visible(false);
  _shelf->set_visible(true);
  clear_shop_selection();
  _dragged_slot = -1;
  _dragged_offer = {};
}

// True when nothing is being dragged or the question is about another slot, so purchases made by
// click pass. For the dragged slot, the shelf must still hold the same offer: dragging slot 2
// while the shelf shrinks to 2 entries gives false.
bool ShopUI::dragged_offer_still_there(int index, const ShelfContents& shelf) const {
  if (_dragged_slot < 0 || _dragged_slot != index) return true;
  if (index < 0 || index >= static_cast<int>(shelf.size())) return false;
  return shelf[static_cast<size_t>(index)] == _dragged_offer;
}

// ---- Hover feedback ----

void ShopUI::on_item_hovered(const ItemRef& item) {
  RunData* r = run();
  if (!item || !r) return;
  Dict hard = Dict::array();
  for (int i : item->get_targeted_team_indices(*r)) hard.push_back(static_cast<int64_t>(i));
  _board->highlight_team_slots(Dict{{"hard", hard}, {"soft", Dict::array()}});
}

void ShopUI::on_monster_hovered(const std::string& zone, int index, const MonsterRef& monster) {
  RunData* r = run();
  if (monster && monster->ability_instance && r) {
    // The position is given in the joined numbering, so a bench creature is not mistaken for the
    // team member with the same index.
    const SynergyIndices found =
        monster->ability_instance->get_synergy_team_indices(*monster, *r, zone, combined_position(zone, index));
    if (!found.hard.empty() || !found.soft.empty()) {
      Dict hard = Dict::array();
      Dict soft = Dict::array();
      for (int i : found.hard) hard.push_back(static_cast<int64_t>(i));
      for (int i : found.soft) soft.push_back(static_cast<int64_t>(i));
      _board->highlight_team_slots(Dict{{"hard", hard}, {"soft", soft}});
    }
  }
  // The hint is updated even when no synergy was found or there is no run, because it depends on
  // the creature alone.
  show_inspect_hint(zone, index, monster);
}

void ShopUI::on_unhovered() {
  _board->clear_highlights();
  _inspect_hint->clear_target();
}

// Points the hint at the slot that holds the creature, in the shelf for "shop" and on the board
// otherwise. With no creature the target is cleared, so the hint does not stay on an empty slot.
void ShopUI::show_inspect_hint(const std::string& zone, int index, const MonsterRef& monster) {
  if (!monster) {
    _inspect_hint->clear_target();
    return;
  }
  if (zone == "shop" && index >= 0 && index < static_cast<int>(_slots.size())) {
    _inspect_hint->set_target(_slots[static_cast<size_t>(index)]);
    return;
  }
  _inspect_hint->set_target(board_slot(zone, index));
}

}  // namespace kelvari

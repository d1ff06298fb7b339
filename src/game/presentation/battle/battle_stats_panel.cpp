/*
 * Lays out the battle recap and fills it from the battle's units. Units pass through the panel's
 * populate, which sorts them by team and slot, then show_team, which mirrors the slots onto the
 * cells, then each cell's populate, which turns totals into text with recap_lines. The text is
 * fixed at that moment, so a unit that changes later shows old totals until populate runs again.
 * Changing the cell count makes new empty cells, so it has to come before populate. Closing is
 * asked of the owner, and _is_closing bars further requests until hide_panel has finished.
 */
#include "game/presentation/battle/battle_stats_panel.h"

#include <algorithm>
#include <map>

#include "engine/core/numbers.h"
#include "engine/core/translation.h"
#include "game/model/stat.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/scene_waits.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/widget_scenes.h"

namespace kelvari {

namespace {

constexpr int LINE_FONT_SIZE = 9;
constexpr int LINE_MIN_FONT_SIZE = 6;
// The cooldown's colour, which the trigger count shares.
const char* const TRIGGER_COLOUR = "#79aed0";

// Auto-translation is off because recap_lines hands over text that tr has already translated. The
// label starts hidden, and BattleStatsEntry::populate decides whether it shows.
Label* line_label(Control& parent, const char* name) {
  auto* label = parent.make_child<Label>();
  label->set_name(name);
  label->set_auto_translate(false);
  label->set_horizontal_alignment(HAlign::CENTER);
  label->set_auto_shrink(true);
  label->set_min_font_size(LINE_MIN_FONT_SIZE);
  label->set_mouse_filter(MouseFilter::IGNORE);
  label->add_theme_font_size_override("font_size", LINE_FONT_SIZE);
  // A shrinking label asks for no room of its own: its line's height is given.
  label->set_custom_minimum_size({0, LINE_FONT_SIZE + 3});
  label->hide();
  return label;
}

// The text is a translation key, so unlike line_label this does not turn the label's own
// translation off.
Label* heading(Control& parent, const char* name, const char* key, int size) {
  auto* label = parent.make_child<Label>();
  label->set_name(name);
  label->set_text(key);
  label->set_mouse_filter(MouseFilter::IGNORE);
  label->set_auto_shrink(true);
  label->add_theme_font_size_override("font_size", size);
  label->set_custom_minimum_size({0, static_cast<double>(size + 4)});
  return label;
}

}  // namespace

// ---- BattleStatsEntry ----

const NodeClass& BattleStatsEntry::static_class() {
  static const NodeClass cls = NodeClass::define<BattleStatsEntry>("BattleStatsEntry", [](NodeClass&) {});
  return cls;
}

BattleStatsEntry::BattleStatsEntry() {
  set_name("BattleStatsEntry");
  set_custom_minimum_size(SIZE);
  set_size(SIZE);
  set_mouse_filter(MouseFilter::IGNORE);
  add_theme_stylebox_override("panel", nine_patch_box(FRAME_TEXTURE, 4));
  auto* column = make_child<VBoxContainer>(std::string("Column"));
  column->set_mouse_filter(MouseFilter::IGNORE);
  column->add_theme_constant_override("separation", 0);
  // The column is inset by the same 4 that is given to the frame's nine-patch: a cell of 96 by 124
  // leaves 88 by 116.
  column->set_rect({{4, 4}, SIZE - Vec2{8, 8}});
  _picture = column->make_child<ImageRect>(std::string("Picture"));
  _picture->set_expand(true);
  _picture->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _picture->set_custom_minimum_size({PICTURE_SIZE, PICTURE_SIZE});
  _picture->set_h_size_flags(SIZE_SHRINK_CENTER);
  _picture->set_mouse_filter(MouseFilter::IGNORE);
  auto* lines = column->make_child<VBoxContainer>(std::string("Stats"));
  lines->set_mouse_filter(MouseFilter::IGNORE);
  lines->add_theme_constant_override("separation", 0);
  // The names must stand in the order of the Line enum, because line() and recap_lines index by
  // it.
  const char* names[LINE_COUNT] = {"DamageLabel", "HealLabel",   "ShieldLabel",  "BurnLabel",
                                   "PoisonLabel", "ShockLabel", "TriggersLabel"};
  for (int i = 0; i < LINE_COUNT; ++i) _lines[static_cast<size_t>(i)] = line_label(*lines, names[i]);
  populate(nullptr);
}

// A cell from the scene is preferred, and the one built by the constructor is the fallback when
// the scene gives none.
std::unique_ptr<BattleStatsEntry> BattleStatsEntry::create() {
  register_battle_widget_classes();
  if (auto cell = instance_widget<BattleStatsEntry>(battle_scenes::STATS_ENTRY)) return cell;
  return std::make_unique<BattleStatsEntry>();
}

std::array<BattleStatsEntry::RecapLine, BattleStatsEntry::LINE_COUNT> BattleStatsEntry::recap_lines(
    const BattleUnit& unit) {
  std::array<RecapLine, LINE_COUNT> out{};
  // The totals are reals summed over a whole battle: their whole part is
  // shown, through the clamped cut, so a huge or broken total shows as a number.
  const int64_t damage = trunc_to_int(unit.damage_dealt);
  const int64_t heal = trunc_to_int(unit.healing_done);
  const int64_t shield = trunc_to_int(unit.shield_granted);
  auto value_line = [&](Line line, const char* key, int64_t value, std::string_view colour) {
    // The test is on the whole part, so a total of 0.8 becomes 0 and gets no line, while 12.9
    // shows as 12. Zero and negative values leave the text empty, which populate takes as a hidden
    // line.
    if (value > 0) out[line] = {tr(key, Dict{{"value", value}}), std::string(colour)};
  };
  auto status_line = [&](Line line, int amount, int stat, const char* name_key) {
    if (amount > 0)
      out[line] = {tr("recap.inflict_debuff", Dict{{"amount", amount}, {"status", tr(name_key)}}),
                   std::string(Stat::color(stat))};
  };
  value_line(DAMAGE, "recap.damage", damage, Stat::color(Stat::DAMAGE));
  value_line(HEAL, "recap.heal", heal, Stat::color(Stat::HEAL));
  value_line(SHIELD, "recap.shield", shield, Stat::color(Stat::SHIELD));
  status_line(BURN, unit.burn_inflicted, Stat::BURN, "monster.stat.burn");
  status_line(POISON, unit.poison_inflicted, Stat::POISON, "monster.stat.poison");
  status_line(SHOCK, unit.shock_inflicted, Stat::SHOCK, "monster.stat.shock");
  value_line(TRIGGERS, "recap.triggers", unit.trigger_count, TRIGGER_COLOUR);
  // A creature that did nothing still reads as zero damage.
  if (std::all_of(out.begin(), out.end(), [](const RecapLine& l) { return l.text.empty(); }))
    out[DAMAGE] = {tr("recap.damage", Dict{{"value", 0}}), std::string(Stat::color(Stat::DAMAGE))};
  return out;
}

void BattleStatsEntry::populate(const BattleUnit* unit) {
  // The cell keeps a bare pointer and does not own the unit, so whoever reads unit() later relies
  // on the caller still holding it.
  _unit = unit;
  if (unit == nullptr) {
    _picture->hide();
    for (Label* l : _lines) l->hide();
    return;
  }
  _picture->set_texture(unit->source_monster ? unit->source_monster->get_sprite_texture() : std::string());
  _picture->show();
  const auto lines = recap_lines(*unit);
  for (size_t i = 0; i < lines.size(); ++i) {
    Label* label = _lines[i];
    // A label that is hidden here keeps its old text, so its visibility has to be set on each
    // call, before the skip.
    label->set_visible(!lines[i].text.empty());
    if (lines[i].text.empty()) continue;
    label->set_text(lines[i].text);
    label->add_theme_color_override("font_color", Color::from_hex(lines[i].colour));
  }
}

// ---- BattleStatsPanel ----

const NodeClass& BattleStatsPanel::static_class() {
  static const NodeClass cls = NodeClass::define<BattleStatsPanel>("BattleStatsPanel", [](NodeClass& c) {
    c.property<BattleStatsPanel>("cells_per_team", &BattleStatsPanel::cells_per_team,
                                 &BattleStatsPanel::set_cells_per_team);
    c.signal<BattleStatsPanel>("close_requested", &BattleStatsPanel::close_requested);
    bind_scene_widget_members(c);
  });
  return cls;
}

BattleStatsPanel::BattleStatsPanel() {
  set_name("BattleStatsPanel");
  set_rect({{0, 0}, {640, 360}});
  set_mouse_filter(MouseFilter::IGNORE);
  set_focus_scope(true);
  _backdrop = make_child<ColorRect>(std::string("Backdrop"));
  _backdrop->set_color({0.02, 0.02, 0.06, 0.72});
  _backdrop->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _backdrop->set_mouse_filter(MouseFilter::STOP);
  // The backdrop hook and the button's handler capture this reference and test it before use, so a
  // call that comes after the panel is gone does nothing.
  NodeRef<BattleStatsPanel> self(this);
  _backdrop->add_input_hook([self](const InputEvent& e) {
    const bool press = e.pressed && (e.is_mouse_button(MouseButton::LEFT) || e.type == InputEventType::SCREEN_TOUCH);
    if (!press || !self) return false;
    // A tap arrives twice, as the touch and as its emulated mouse twin: one ask.
    if (!e.emulated) self->ask_to_close();
    return true;
  });

  _panel = make_child<PanelContainer>(std::string("Panel"));
  _panel->add_theme_stylebox_override("panel", nine_patch_box(FRAME_TEXTURE, 8));
  _panel->set_rect({{12, 10}, {616, 340}});
  auto* column = _panel->make_child<VBoxContainer>(std::string("Column"));
  column->add_theme_constant_override("separation", 4);
  auto* header = column->make_child<HBoxContainer>(std::string("Header"));
  auto* title = heading(*header, "Title", "recap.title", 14);
  title->set_h_size_flags(SIZE_EXPAND_FILL);
  _close = header->make_child<Button>("recap.close.button");
  _close->set_name("CloseButton");
  _close->set_custom_minimum_size({64, 20});
  _close->set_focus_mode(FocusMode::ALL);
  _close->pressed.connect([self] {
    if (self) self->ask_to_close();
  });
  _scroll = column->make_child<ScrollContainer>(std::string("Scroll"));
  _scroll->set_v_size_flags(SIZE_EXPAND_FILL);
  _scroll->set_horizontal_scroll_mode(ScrollContainer::ScrollMode::DISABLED);
  _scroll->set_scroll_step(SCROLL_STEP);
  auto* teams = _scroll->make_child<VBoxContainer>(std::string("Teams"));
  teams->set_h_size_flags(SIZE_EXPAND_FILL);
  teams->add_theme_constant_override("separation", 3);
  heading(*teams, "PlayerLabel", "recap.player_team", 11);
  _player_grid = teams->make_child<GridContainer>();
  _player_grid->set_name("PlayerTeamGrid");
  heading(*teams, "EnemyLabel", "recap.enemy_team", 11);
  _enemy_grid = teams->make_child<GridContainer>();
  _enemy_grid->set_name("EnemyTeamGrid");
  for (GridContainer* grid : {_player_grid, _enemy_grid}) {
    grid->add_theme_constant_override("h_separation", 4);
    grid->add_theme_constant_override("v_separation", 4);
    grid->set_h_size_flags(SIZE_SHRINK_CENTER);
  }
  // Both grids must exist by now, because this fills them through their pointers.
  set_cells_per_team(TEAM_SLOTS);
}

std::unique_ptr<BattleStatsPanel> BattleStatsPanel::create() {
  register_battle_widget_classes();
  if (auto panel = instance_widget<BattleStatsPanel>(battle_scenes::STATS_PANEL)) return panel;
  return std::make_unique<BattleStatsPanel>();
}

// A negative count becomes 0, which empties both grids. Cells are replaced even if the count is
// unchanged, so units shown before are lost until populate is called again.
void BattleStatsPanel::set_cells_per_team(int cells) {
  _cells_per_team = std::max(cells, 0);
  fill_grid(*_player_grid, _cells_per_team);
  fill_grid(*_enemy_grid, _cells_per_team);
}

void BattleStatsPanel::fill_grid(GridContainer& grid, int count) {
  // The loop runs over a separate list from cells, so removing children does not disturb it.
  for (BattleStatsEntry* cell : cells(grid)) grid.remove_child(cell);
  // Columns stay between 1 and TEAM_SLOTS: 4 cells give 4 columns, 8 give 6 and a second row, and
  // 0 still gives 1.
  grid.set_columns(std::max(1, std::min(count, TEAM_SLOTS)));
  for (int i = 0; i < count; ++i) grid.add_child(BattleStatsEntry::create());
}

std::vector<BattleStatsEntry*> BattleStatsPanel::cells(const GridContainer& grid) const {
  std::vector<BattleStatsEntry*> out;
  for (Node* child : grid.children())
    if (auto* cell = node_cast<BattleStatsEntry>(child)) out.push_back(cell);
  return out;
}

void BattleStatsPanel::on_enter_tree() {
  Control::on_enter_tree();
  // Only the first entry hides the panel; a later entry leaves its visibility alone. A show_panel
  // called before the first entry is undone by it.
  if (!_hidden_on_enter) {
    _hidden_on_enter = true;
    hide();
  }
}

void BattleStatsPanel::show_team(GridContainer& grid, const std::vector<BattleUnitRef>& by_slot) {
  std::vector<BattleStatsEntry*> list;
  for (Node* child : grid.children())
    if (auto* cell = node_cast<BattleStatsEntry>(child)) list.push_back(cell);
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    // The order is mirrored: with 6 cells, cell 0 takes slot 5 and cell 5 takes slot 0. A slot
    // past the end of by_slot clears its cell, so no unit from an earlier call stays on show.
    const int slot = n - 1 - i;
    list[static_cast<size_t>(i)]->populate(slot < static_cast<int>(by_slot.size()) ? by_slot[slot].get() : nullptr);
  }
}

void BattleStatsPanel::populate(const std::vector<BattleUnitRef>& units) {
  std::map<int, BattleUnitRef> player, enemy;
  for (const BattleUnitRef& unit : units) {
    if (!unit) continue;
    (unit->team_id == 0 ? player : enemy)[unit->slot_index] = unit;  // a later unit takes the slot
  }
  auto by_slot = [&](const std::map<int, BattleUnitRef>& team) {
    // The list has one place per cell, and places with no unit stay null so that show_team clears
    // them. With 6 cells, a unit in slot -1 or 6 is left out.
    std::vector<BattleUnitRef> out(static_cast<size_t>(_cells_per_team));
    for (const auto& [slot, unit] : team)
      if (slot >= 0 && slot < _cells_per_team) out[static_cast<size_t>(slot)] = unit;
    return out;
  };
  show_team(*_player_grid, by_slot(player));
  show_team(*_enemy_grid, by_slot(enemy));
}

void BattleStatsPanel::show_panel() {
  _is_closing = false;
  show();
  // With no "show" animation to play, the panel is made fully opaque at once, whatever an earlier
  // fade left behind.
  if (!play_named(battle_animation(*this), "show", "BattleStatsPanel")) set_modulate({1, 1, 1, 1});
}

Task<> BattleStatsPanel::hide_panel() {
  if (_is_closing) co_return;
  co_await owned_by(lifetime());
  // The flag stays up for the whole animation and comes down only after hide, so overlapping calls
  // return early and ask_to_close ignores presses meanwhile.
  _is_closing = true;
  co_await play_to_end(battle_animation(*this), "hide", "BattleStatsPanel");
  hide();
  _is_closing = false;
}

// The close button and the backdrop both end up here. A press while the panel is hidden or already
// closing is dropped and does not reach the owner.
void BattleStatsPanel::ask_to_close() {
  if (!is_visible_in_tree() || _is_closing) return;
  close_requested.emit();
}

void BattleStatsPanel::scroll_step(int direction) {
  // The direction only scales the step, so 1 adds 80 and -1 takes 80 away; the position is not
  // clamped here.
  _scroll->set_scroll_vertical(_scroll->scroll_vertical() + direction * SCROLL_STEP);
}

}  // namespace kelvari

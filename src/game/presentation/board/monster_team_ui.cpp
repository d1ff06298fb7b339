/*
 * Builds the board's slots in code, forwards their signals and shows the current run's creatures
 * in them. The constructor lays out and wires the slots once; after that, refresh reads the run
 * and hands each slot its creature, and a change in the creature lists shows after the next
 * refresh. Drag signals from the bus switch the board's mouse filter, which decides whether a
 * pointer over the gaps reaches the drop hooks, and those hooks ask nearest_slot for the place.
 * The selection and the purchase mark are weak handles, so a freed slot reads as null.
 */
#include "game/presentation/board/monster_team_ui.h"

#include <algorithm>

#include "engine/ui/gui.h"
#include "game/presentation/board/board_scenes.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

// Distance between the left edges of neighbouring slots. A row of n slots is n * STEP - SLOT_GAP
// wide, because no gap follows the last one.
constexpr double STEP = MonsterSlotUI::SIZE + MonsterTeamUI::SLOT_GAP;

// A place as its scene file lays it out; one made in code stands in when the file cannot be read.
std::unique_ptr<MonsterSlotUI> new_slot(const std::string& name) {
  // Registration comes before instancing, so that the board's node classes are known when the
  // scene is built.
  register_board_classes();
  auto slot = instance_widget<MonsterSlotUI>(board_scenes::MONSTER_SLOT);
  if (!slot) slot = std::make_unique<MonsterSlotUI>();
  slot->set_name(name);
  return slot;
}

// Appends the new slots to `out` in left-to-right order, so a slot's position in the list is also
// its index in the zone. The parent owns the row and the row owns the slots; the returned pointer
// and those in `out` only refer to them.
Control* make_row(Control& parent, const char* name, Vec2 at, int slots, std::vector<MonsterSlotUI*>& out) {
  auto row = std::make_unique<Control>(name);
  // The row is just a container: ignoring the mouse lets the pointer reach whatever lies behind
  // it.
  row->set_mouse_filter(MouseFilter::IGNORE);
  row->set_position(at);
  Control* raw = parent.add_child(std::move(row));
  for (int i = 0; i < slots; ++i) {
    auto* slot = raw->add_child(new_slot("Slot" + std::to_string(i)));
    slot->set_position({i * STEP, 0});
    out.push_back(slot);
  }
  return raw;
}

}  // namespace

const NodeClass& MonsterTeamUI::static_class() {
  // Built on the first call and shared from then on. The setters below write the board's own
  // fields and nothing more: a new lock_swap reaches the slots when unlock_interaction copies it.
  static const NodeClass cls = NodeClass::define<MonsterTeamUI>("MonsterTeamUI", [](NodeClass& c) {
    c.property<MonsterTeamUI>(
        "can_select_monster", [](const MonsterTeamUI& t) { return t.can_select_monster; },
        [](MonsterTeamUI& t, bool v) { t.can_select_monster = v; });
    c.property<MonsterTeamUI>(
        "lock_swap", [](const MonsterTeamUI& t) { return t.lock_swap; },
        [](MonsterTeamUI& t, bool v) { t.lock_swap = v; });
  });
  return cls;
}

// Maps the marker names that the run reports to their pictures. refresh_board_markers treats a
// name that is not listed here as no marker.
const std::map<std::string, std::string>& MonsterTeamUI::marker_textures() {
  static const std::map<std::string, std::string> textures = {{"crown", "art/ui/board/marker_crown.png"},
                                                              {"crest", "art/ui/board/marker_crest.png"},
                                                              {"flag", "art/ui/board/marker_flag.png"}};
  return textures;
}

MonsterTeamUI::MonsterTeamUI() {
  set_mouse_filter(MouseFilter::IGNORE);
  // The grid in reading order, three cells a row; reversed below so that the
  // last cell is team place 0 (top row 5 4 3, bottom row 2 1 0).
  auto grid = std::make_unique<Control>("TeamGrid");
  grid->set_mouse_filter(MouseFilter::IGNORE);
  _team_grid = add_child(std::move(grid));
  std::vector<MonsterSlotUI*> cells;
  for (int cell = 0; cell < 6; ++cell) {
    auto* slot = _team_grid->add_child(new_slot("Cell" + std::to_string(cell)));
    // Column is cell % 3 and row is cell / 3, so cell 4 sits in the middle of the bottom row.
    slot->set_position({(cell % 3) * STEP, (cell / 3) * STEP});
    cells.push_back(slot);
  }
  // Team place = 5 - cell: cell 0 at the top left becomes place 5, and cell 4 becomes place 1. The
  // rest of the code indexes team_slots by place, so this order must match the run's team indices.
  team_slots.assign(cells.rbegin(), cells.rend());
  _bench_row = make_row(*this, "Bench", {0, 2 * STEP + 12}, 4, bench_slots);
  std::vector<MonsterSlotUI*> overflow;
  _overflow_row = make_row(*this, "OverflowRow", {0, 3 * STEP + 24}, 1, overflow);
  _overflow_row->set_visible(false);
  overflow_slot = overflow.front();
  // Four slots with three gaps set the width. The height reaches the bottom of the overflow row,
  // which starts at 3 * STEP + 24, even while that row is hidden, so the board does not change
  // size when it appears.
  set_size({4 * STEP - SLOT_GAP, 4 * STEP + 24 - SLOT_GAP});
  set_custom_minimum_size(size());

  for (size_t i = 0; i < team_slots.size(); ++i) {
    team_slots[i]->zone_name = "team";
    team_slots[i]->slot_index = static_cast<int>(i);
    // The zone name and index are set before wiring; on_slot_pressed later uses this pair to look
    // the creature up in the run.
    wire_slot(team_slots[i], true);
  }
  for (size_t i = 0; i < bench_slots.size(); ++i) {
    bench_slots[i]->zone_name = "bench";
    bench_slots[i]->slot_index = static_cast<int>(i);
    wire_slot(bench_slots[i], true);
  }
  overflow_slot->zone_name = "overflow";
  overflow_slot->slot_index = 0;
  // The overflow place reports presses and inspect requests, but its hover signals are not passed
  // on.
  wire_slot(overflow_slot, false);

  if (SignalBus* bus = SignalBus::find()) {
    // The handlers hold a weak handle, because the bus can outlive the board.
    NodeRef<MonsterTeamUI> self(this);
    _connections.add(bus->purchase_drag_target.connect([self](const std::string& zone, int index) {
      if (self) self->on_purchase_drag_target(zone, index);
    }));
    _connections.add(bus->drag_ended.connect([self] {
      if (self) self->on_drag_ended();
    }));
    _connections.add(bus->drag_started.connect([self](const Dict& data) {
      if (self) self->on_drag_started(data);
    }));
  }
  // Listens to the run that exists at construction. Without one, markers change when refresh or
  // refresh_board_markers is called.
  if (RunData* r = run()) {
    NodeRef<MonsterTeamUI> self(this);
    _passives_run = r;
    _passives_connection = r->passives_updated.connect([self] {
      if (self) self->refresh_board_markers();
    });
  }
}

MonsterTeamUI::~MonsterTeamUI() = default;

// Null when there is no manager or it holds no run, so callers check the result. The pointer is
// looked up anew on each call and does not keep the run alive.
RunData* MonsterTeamUI::run() const {
  RunManager* manager = RunManager::find();
  return manager ? manager->data().get() : nullptr;
}

// Connects one slot to the board. Presses are handled here, while the other signals are re-emitted
// as the board's own, so owners connect once instead of to each slot. `relay_hover` is true for
// team and bench places and also decides whether the slot takes the board's lock_swap.
void MonsterTeamUI::wire_slot(MonsterSlotUI* slot, bool relay_hover) {
  NodeRef<MonsterTeamUI> self(this);
  NodeRef<MonsterSlotUI> weak_slot(slot);
  slot->team_ui = this;
  if (relay_hover) slot->lock_swap = lock_swap;
  _connections.add(slot->pressed.connect([self, weak_slot] {
    if (self && weak_slot) self->on_slot_pressed(weak_slot.get());
  }));
  _connections.add(slot->inspect_requested.connect([self](const MonsterRef& m) {
    if (self) self->monster_inspect_requested.emit(m);
  }));
  if (!relay_hover) return;
  _connections.add(slot->monster_hovered.connect([self](const std::string& zone, int index, const MonsterRef& m) {
    if (self) self->monster_hovered.emit(zone, index, m);
  }));
  _connections.add(slot->monster_unhovered.connect([self] {
    if (self) self->monster_unhovered.emit();
  }));
}

// Without a run each place is given null, which empties the board instead of leaving old creatures
// on it.
void MonsterTeamUI::refresh() {
  RunData* r = run();
  for (size_t i = 0; i < team_slots.size(); ++i)
    team_slots[i]->update_slot(r ? creature_at(*r, "team", static_cast<int>(i)) : nullptr, true);
  refresh_board_markers();
  for (size_t i = 0; i < bench_slots.size(); ++i)
    bench_slots[i]->update_slot(r ? creature_at(*r, "bench", static_cast<int>(i)) : nullptr, false);
  const bool overflowing = r && !r->overflow.empty();
  _overflow_row->set_visible(overflowing);
  // Only the creature at the front of the overflow list is shown; the next one appears on a
  // refresh after the front has been removed.
  overflow_slot->update_slot(overflowing ? r->overflow.front() : nullptr, false);
}

// Writes all six team places, not just the marked ones, so a marker that has moved or gone is
// replaced by an empty path at its old place. With no run the markers stay as they are.
void MonsterTeamUI::refresh_board_markers() {
  RunData* r = run();
  if (!r) return;
  const std::map<int, std::string> markers = r->get_board_markers();
  for (size_t i = 0; i < team_slots.size(); ++i) {
    auto found = markers.find(static_cast<int>(i));
    std::string texture;
    if (found != markers.end()) {
      auto known = marker_textures().find(found->second);
      if (known != marker_textures().end()) texture = known->second;
    }
    team_slots[i]->set_board_marker(texture);
  }
}

// Selects the creature in the pressed place, provided the owner allows selection and the run has a
// creature there. A press on an empty place keeps the previous selection.
void MonsterTeamUI::on_slot_pressed(MonsterSlotUI* slot) {
  if (!can_select_monster) return;
  RunData* r = run();
  if (!r) return;
  MonsterRef monster = creature_at(*r, slot->zone_name, slot->slot_index);
  if (!monster) return;
  // The old indicator goes off before the new one comes on. In the other order, pressing the
  // selected place again would leave it unlit.
  if (MonsterSlotUI* previous = _selected.get()) previous->set_selected_indicator_visible(false);
  _selected = slot;
  slot->set_selected_indicator_visible(true, false);
  if (select_monster_sfx) select_monster_sfx->play();
  monster_selected.emit(monster);
}

// Lights the places listed under "hard" and "soft". Indices 0 to 5 are team places and 6 to 9
// bench places, so 7 lights bench_slots[1]. Entries that are not numbers or lie outside 0 to 9 are
// skipped. The soft list runs second, so its style is the one set last for a place in both lists.
void MonsterTeamUI::highlight_team_slots(const Dict& synergy_data) {
  clear_highlights();
  auto light = [this](const Dict& list, bool soft) {
    if (!list.is_array()) return;
    for (const Dict& entry : list) {
      if (!is_number(entry)) continue;
      const int64_t index = to_int(entry, -1);
      if (index < 0 || index > 9) continue;
      MonsterSlotUI* slot =
          index < 6 ? team_slots[static_cast<size_t>(index)] : bench_slots[static_cast<size_t>(index - 6)];
      slot->set_selected_indicator_visible(true, soft);
    }
  };
  light(dict_array(synergy_data, "hard"), false);
  light(dict_array(synergy_data, "soft"), true);
}

// Uses the same indicator as the selection, so the selected place goes dark too, though _selected
// still points to it.
void MonsterTeamUI::clear_highlights() {
  for (MonsterSlotUI* slot : team_slots) slot->set_selected_indicator_visible(false);
  for (MonsterSlotUI* slot : bench_slots) slot->set_selected_indicator_visible(false);
}

void MonsterTeamUI::clear_selection() {
  if (MonsterSlotUI* slot = _selected.get()) slot->set_selected_indicator_visible(false);
  _selected.reset();
}

void MonsterTeamUI::lock_interaction() {
  for (MonsterSlotUI* slot : team_slots) slot->lock_swap = true;
  for (MonsterSlotUI* slot : bench_slots) slot->lock_swap = true;
}

// Gives the slots back the board's own lock_swap instead of false, so a board that is locked by
// its settings stays locked.
void MonsterTeamUI::unlock_interaction() {
  for (MonsterSlotUI* slot : team_slots) slot->lock_swap = lock_swap;
  for (MonsterSlotUI* slot : bench_slots) slot->lock_swap = lock_swap;
}

// Puts the first slot showing this creature into the spotlight group. The old mark is cleared
// first, so null simply removes it.
void MonsterTeamUI::mark_inspect_spotlight(const MonsterRef& monster) {
  clear_inspect_spotlight();
  if (!monster) return;
  for (auto* list : {&team_slots, &bench_slots})
    for (MonsterSlotUI* slot : *list)
      if (slot->current_monster == monster) {
        slot->add_to_group(INSPECT_SPOTLIGHT_GROUP);
        return;
      }
}

void MonsterTeamUI::clear_inspect_spotlight() {
  for (auto* list : {&team_slots, &bench_slots})
    for (MonsterSlotUI* slot : *list) slot->remove_from_group(INSPECT_SPOTLIGHT_GROUP);
  overflow_slot->remove_from_group(INSPECT_SPOTLIGHT_GROUP);
}

// Moves the purchase mark to the place named by the signal. An unknown zone or an index out of
// range gives no slot, which takes the mark off the old place.
void MonsterTeamUI::on_purchase_drag_target(const std::string& zone, int index) {
  MonsterSlotUI* slot = nullptr;
  if (zone == "team" && index >= 0 && index < static_cast<int>(team_slots.size()))
    slot = team_slots[static_cast<size_t>(index)];
  else if (zone == "bench" && index >= 0 && index < static_cast<int>(bench_slots.size()))
    slot = bench_slots[static_cast<size_t>(index)];
  else if (zone == "overflow")
    slot = overflow_slot;
  if (slot != _purchase_target.get()) {
    if (MonsterSlotUI* old = _purchase_target.get()) old->set_purchase_target(false);
    _purchase_target = slot;
  }
  if (MonsterSlotUI* target = _purchase_target.get()) target->set_purchase_target(true);
}

// Tells whether the gaps should catch this drag: a shop purchase counts when it is a creature, and
// a creature being moved counts only in touch mode.
bool MonsterTeamUI::is_gap_routable(const Variant& data) {
  if (!data.is_object()) return false;
  const std::string type = dict_str(data, "type");
  if (type == "shop_purchase") return dict_bool(data, "is_monster");
  return type == "monster" && touch_mode();
}

void MonsterTeamUI::on_drag_started(const Dict& data) {
  clear_highlights();
  // STOP makes the board itself receive the pointer between slots; on_drag_ended must undo it, or
  // the gaps would go on catching the mouse.
  if (is_gap_routable(data)) set_mouse_filter(MouseFilter::STOP);
}

void MonsterTeamUI::on_drag_ended() {
  if (MonsterSlotUI* target = _purchase_target.get()) target->set_purchase_target(false);
  _purchase_target.reset();
  set_mouse_filter(MouseFilter::IGNORE);
  if (!touch_mode() || !tree()) return;
  // At the end of the frame, when the drop has redrawn the board. A weak
  // handle: a board freed meanwhile does nothing.
  NodeRef<MonsterTeamUI> self(this);
  tree()->call_deferred([self] {
    if (self) self->touch_hover_after_drag();
  });
}

// Brings the hover state in line with the slot under the pointer once a touch drag is over. This
// is an exact hit test, without the tolerance or lift of nearest_slot.
void MonsterTeamUI::touch_hover_after_drag() {
  if (!is_visible_in_tree()) return;
  const Gui* g = gui();
  if (!g) return;
  const Vec2 pointer = g->mouse_position();
  MonsterSlotUI* under = nullptr;
  const std::vector<MonsterSlotUI*> all = candidates();
  for (MonsterSlotUI* slot : all)
    if (slot->global_rect().has_point(pointer)) {
      under = slot;
      break;
    }
  // The others retract before the new slot announces, so a late retraction cannot cancel the new
  // hover.
  for (MonsterSlotUI* slot : all)
    if (slot != under) slot->retract_touch_hover();
  if (under) under->announce_touch_hover();
}

// Team, then bench, then overflow; this order settles ties in nearest_slot. A hidden overflow
// place is left out, so it can take no drop.
std::vector<MonsterSlotUI*> MonsterTeamUI::candidates() const {
  std::vector<MonsterSlotUI*> all(team_slots.begin(), team_slots.end());
  all.insert(all.end(), bench_slots.begin(), bench_slots.end());
  if (_overflow_row->visible()) all.push_back(overflow_slot);
  return all;
}

// Picks, among the slots whose rectangle grown by SLOT_DROP_TOLERANCE holds the point, the one
// with the nearest centre. With slots of MonsterSlotUI::SIZE on an unscaled board, the middle of a
// 6-wide gap is 3 from both neighbours and goes to the earlier one, while the 18-wide gap between
// team and bench leaves a strip of 12 that gives null.
MonsterSlotUI* MonsterTeamUI::nearest_slot(Vec2 pointer) const {
  // In touch mode the tested point lies above the finger: a touch at y 200 is tested at y 176.
  const Vec2 point = touch_mode() ? pointer - Vec2{0, TOUCH_HOTSPOT_LIFT} : pointer;
  MonsterSlotUI* best = nullptr;
  double best_distance = 0;
  for (MonsterSlotUI* slot : candidates()) {
    const Rect2 r = slot->global_rect();
    // Closed on every side: a point exactly the tolerance away still counts.
    const Vec2 lo = r.position - Vec2{SLOT_DROP_TOLERANCE, SLOT_DROP_TOLERANCE};
    const Vec2 hi = r.end() + Vec2{SLOT_DROP_TOLERANCE, SLOT_DROP_TOLERANCE};
    if (point.x < lo.x || point.y < lo.y || point.x > hi.x || point.y > hi.y) continue;
    const Vec2 d = (r.position + r.size * 0.5) - point;
    // Squared distances order the same way as real ones, so no root is needed.
    const double distance = d.x * d.x + d.y * d.y;
    // Strictly nearer only: on a tie the earlier candidate stays.
    if (!best || distance < best_distance) {
      best = slot;
      best_distance = distance;
    }
  }
  return best;
}

bool MonsterTeamUI::touch_can_drop(const Variant& data) {
  if (!is_gap_routable(data)) return false;
  const Gui* g = gui();
  MonsterSlotUI* slot = g ? nearest_slot(g->mouse_position()) : nullptr;
  if (!slot) {
    // No slot is near enough, so the purchase mark goes off instead of staying on a place the drop
    // would not reach.
    if (MonsterSlotUI* target = _purchase_target.get()) target->set_purchase_target(false);
    _purchase_target.reset();
    return false;
  }
  return slot->can_accept_drop(data);
}

// Finds the slot again from the current pointer, since touch_can_drop keeps no result. With no
// slot in reach the drop does nothing.
void MonsterTeamUI::touch_drop(const Variant& data) {
  if (!is_gap_routable(data)) return;
  const Gui* g = gui();
  if (MonsterSlotUI* slot = g ? nearest_slot(g->mouse_position()) : nullptr) slot->perform_drop(data);
}

// The local position is ignored: nearest_slot works in canvas coordinates, which the pointer
// position from the Gui supplies.
bool MonsterTeamUI::can_drop_data(Vec2, const Variant& data) { return touch_can_drop(data); }

void MonsterTeamUI::drop_data(Vec2, const Variant& data) { touch_drop(data); }

}  // namespace kelvari

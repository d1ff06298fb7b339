#pragma once
// MonsterTeamUI: the player's board. Six team places in a 5 4 3 / 2 1 0 grid,
// four bench places and an overflow place that shows only while creatures
// wait in the overflow list. It relays its slots, lights trinket markers and
// highlights, lets its owner pick a creature, marks the landing place of a
// purchase drag and routes drops that land between places to the nearest one.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "game/presentation/board/monster_slot_ui.h"

namespace kelvari {

class RunData;

class MonsterTeamUI : public Control {
  KELVARI_NODE(MonsterTeamUI, Control)

 public:
  static constexpr double SLOT_DROP_TOLERANCE = 3.0;
  static constexpr double TOUCH_HOTSPOT_LIFT = 24.0;
  static constexpr const char* INSPECT_SPOTLIGHT_GROUP = "inspect_spotlight";
  static constexpr double SLOT_GAP = 6.0;
  static const std::map<std::string, std::string>& marker_textures();

  MonsterTeamUI();
  explicit MonsterTeamUI(std::string name) : MonsterTeamUI() { set_name(std::move(name)); }
  ~MonsterTeamUI() override;

  // ---- Settings ----
  bool can_select_monster = false;
  bool lock_swap = false;
  std::shared_ptr<SoundEffect> select_monster_sfx;

  // ---- Slots (owners find a zone and index here) ----
  std::vector<MonsterSlotUI*> team_slots;
  std::vector<MonsterSlotUI*> bench_slots;
  MonsterSlotUI* overflow_slot = nullptr;
  Control* overflow_row() const { return _overflow_row; }

  // Where a creature moved by drag and drop goes: the screen's round driver
  // when the screen sets it (from zone, index, to zone, index; true when the
  // move was made), else straight to the run.
  std::function<bool(const std::string&, int, const std::string&, int)> move_handler;

  // ---- Signals ----
  Signal<MonsterRef> monster_selected;
  Signal<std::string, int, MonsterRef> monster_hovered;
  Signal<> monster_unhovered;
  Signal<MonsterRef> monster_inspect_requested;

  // ---- Operations ----
  void refresh();
  void refresh_board_markers();
  void highlight_team_slots(const Dict& synergy_data);
  void clear_highlights();
  void clear_selection();
  MonsterSlotUI* selected_slot() const { return _selected.get(); }
  MonsterSlotUI* purchase_target() const { return _purchase_target.get(); }
  void lock_interaction();
  void unlock_interaction();
  void mark_inspect_spotlight(const MonsterRef& monster);
  void clear_inspect_spotlight();
  bool touch_can_drop(const Variant& data);
  void touch_drop(const Variant& data);
  // The place a drop at `pointer` (canvas coordinates) goes to, or null.
  MonsterSlotUI* nearest_slot(Vec2 pointer) const;
  // Whether the board catches the pointer over its gaps (a routable drag is on).
  bool is_catching_pointer() const { return mouse_filter() == MouseFilter::STOP; }

  // ---- Toolkit hooks: the board answers drops that land in its gaps ----
  bool can_drop_data(Vec2 at, const Variant& data) override;
  void drop_data(Vec2 at, const Variant& data) override;

 private:
  static bool is_gap_routable(const Variant& data);
  std::vector<MonsterSlotUI*> candidates() const;
  void wire_slot(MonsterSlotUI* slot, bool relay_hover);
  void on_slot_pressed(MonsterSlotUI* slot);
  void on_purchase_drag_target(const std::string& zone, int index);
  void on_drag_started(const Dict& data);
  void on_drag_ended();
  void touch_hover_after_drag();
  RunData* run() const;

  Control* _team_grid = nullptr;
  Control* _bench_row = nullptr;
  Control* _overflow_row = nullptr;
  NodeRef<MonsterSlotUI> _selected;
  NodeRef<MonsterSlotUI> _purchase_target;
  ConnectionSet _connections;
  ScopedConnection _passives_connection;
  const RunData* _passives_run = nullptr;
};

}  // namespace kelvari

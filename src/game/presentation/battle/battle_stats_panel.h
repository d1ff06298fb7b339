#pragma once
// The battle recap, opened from the end screen's statistics button: a modal
// panel over a backdrop with a grid of cells for each team, one cell a
// creature's picture and what it did in the battle (damage, healing, shield,
// burn, poison and shock it inflicted, and how often it triggered).
//
// The panel does not close itself: the close button and a press on the
// backdrop ask (`close_requested`), and the owner answers with `hide_panel`.
//
//   panel->populate(battle.battle_units);
//   panel->show_panel();
//   panel->close_requested.connect([panel] { panel->hide_panel().detach(); });

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/widgets.h"
#include "game/model/battle_unit.h"

namespace kelvari {

class BattleStatsEntry : public Panel {
  KELVARI_NODE(BattleStatsEntry, Panel)

 public:
  static constexpr Vec2 SIZE{96, 124};
  static constexpr double PICTURE_SIZE = 40.0;
  static constexpr const char* FRAME_TEXTURE = "art/ui/battle/stats_cell.png";
  // The seven lines in the order they stand.
  enum Line { DAMAGE, HEAL, SHIELD, BURN, POISON, SHOCK, TRIGGERS, LINE_COUNT };

  BattleStatsEntry();
  static std::unique_ptr<BattleStatsEntry> create();

  // Shows what `unit` did; no unit empties the cell.
  void populate(const BattleUnit* unit);

  ImageRect& picture() const { return *_picture; }
  Label& line(Line which) const { return *_lines[which]; }
  const BattleUnit* unit() const { return _unit; }

  // The text and colour of each line for a unit; an empty text for a line not shown.
  struct RecapLine {
    std::string text;
    std::string colour;
  };
  static std::array<RecapLine, LINE_COUNT> recap_lines(const BattleUnit& unit);

 private:
  ImageRect* _picture = nullptr;
  std::array<Label*, LINE_COUNT> _lines{};
  const BattleUnit* _unit = nullptr;
};

class BattleStatsPanel : public Control {
  KELVARI_NODE(BattleStatsPanel, Control)

 public:
  static constexpr double SCROLL_STEP = 80.0;
  static constexpr double FADE_SECONDS = 0.2;
  static constexpr int TEAM_SLOTS = 6;
  static constexpr const char* FRAME_TEXTURE = "art/ui/battle/stats_panel.png";

  BattleStatsPanel();
  static std::unique_ptr<BattleStatsPanel> create();

  Signal<> close_requested;

  // Cells per team grid (the scene's choice; six, one per board slot, by default).
  int cells_per_team() const { return _cells_per_team; }
  void set_cells_per_team(int cells);

  // Team 0 into the player's grid, every other team into the enemy's; cell i
  // of n shows slot n - 1 - i, so the grid reads as the board does.
  void populate(const std::vector<BattleUnitRef>& units);
  void show_panel();
  // Plays "hide" and hides the panel at its end; a second call while it plays returns at once.
  Task<> hide_panel();
  // direction 1 scrolls down a step, -1 up.
  void scroll_step(int direction);

  bool is_closing() const { return _is_closing; }
  Button& close_button() const { return *_close; }
  ColorRect& backdrop() const { return *_backdrop; }
  ScrollContainer& scroll() const { return *_scroll; }
  GridContainer& player_grid() const { return *_player_grid; }
  GridContainer& enemy_grid() const { return *_enemy_grid; }
  std::vector<BattleStatsEntry*> cells(const GridContainer& grid) const;

 protected:
  void on_enter_tree() override;

 private:
  void ask_to_close();
  void fill_grid(GridContainer& grid, int count);
  static void show_team(GridContainer& grid, const std::vector<BattleUnitRef>& by_slot);

  ColorRect* _backdrop = nullptr;
  PanelContainer* _panel = nullptr;
  Button* _close = nullptr;
  ScrollContainer* _scroll = nullptr;
  GridContainer* _player_grid = nullptr;
  GridContainer* _enemy_grid = nullptr;
  int _cells_per_team = TEAM_SLOTS;
  bool _is_closing = false;
  bool _hidden_on_enter = false;
};

}  // namespace kelvari

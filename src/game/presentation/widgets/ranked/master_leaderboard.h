#pragma once
// The master leaderboard panel: the players around the player's own place and
// the best players, ten rows each, with the player's own row highlighted, and
// its own messages while the answer is awaited, when it failed and when the
// board is empty. Names are player text and are drawn literally.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"

namespace kelvari {

class MenuSelector;

class MasterLeaderboardRow : public Control {
  KELVARI_NODE(MasterLeaderboardRow, Control)

 public:
  static constexpr int CELLS = 5;
  MasterLeaderboardRow();
  void fill(const Dict& entry);
  void set_header();
  std::array<std::string, CELLS> texts() const;
  bool is_own() const { return _own; }
  Label& cell(int i) { return *_cells[static_cast<size_t>(i)]; }
  ColorRect& background() { return *_background; }

 private:
  ColorRect* _background = nullptr;
  std::array<Label*, CELLS> _cells{};
  bool _own = false;
};

class MasterLeaderboardUI : public PanelContainer {
  KELVARI_NODE(MasterLeaderboardUI, PanelContainer)

 public:
  enum class Tab { POSITION, TOP };
  enum class State { LOADING, READY, FAILED, EMPTY };

  static constexpr int ROW_COUNT = 10;
  // A row is as tall as its cells' line at CELL_FONT_SIZE: taller cells would spill into the next row.
  static constexpr double ROW_HEIGHT = 20.0;
  static constexpr int CELL_FONT_SIZE = 14;
  static constexpr double PLACE_WIDTH = 34.0;
  static constexpr double RATING_WIDTH = 44.0;
  static constexpr double WON_WIDTH = 44.0;
  static constexpr double PLAYED_WIDTH = 48.0;
  static constexpr double MESSAGE_MIN_HEIGHT = ROW_HEIGHT * 11;
  static constexpr double TOUCH_TARGET = 40.0;
  static constexpr double DESKTOP_TAB_HEIGHT = 22.0;
  static constexpr double DESKTOP_CLOSE_SIZE = 22.0;
  static constexpr double TABLE_WIDTH = 320.0;
  static inline const Color OWN_ROW_BG{0.98, 0.82, 0.38, 0.55};
  static constexpr const char* OWN_ROW_TEXT = "#dc2844";
  static constexpr const char* LOADING_KEY = "ui.master_leaderboard.loading";
  static constexpr const char* FAILED_KEY = "ui.master_leaderboard.failed";
  static constexpr const char* EMPTY_KEY = "ui.master_leaderboard.empty";
  static constexpr const char* UNNAMED_KEY = "ui.master_leaderboard.unnamed";

  struct RowSnapshot {
    std::array<std::string, MasterLeaderboardRow::CELLS> cells;
    bool own = false;
  };

  MasterLeaderboardUI();

  Signal<> close_requested;

  // Shows the panel and loads the view; an answer that arrives after a newer
  // open or a close is dropped.
  Task<> open();
  void cancel_pending();
  void play_show_animation();
  void show_view(const Dict& view);
  State get_state() const { return _state; }
  Tab get_tab() const { return _tab; }
  void select_tab(Tab tab);
  std::vector<RowSnapshot> get_row_snapshot() const;

  // The name as drawn: control and direction characters dropped, blanks trimmed.
  static std::string clean_name(const std::string& name);

  Button& position_tab() { return *_position_tab; }
  Button& top_tab() { return *_top_tab; }
  Button& close_button() { return *_close; }
  Label& message_label() { return *_message; }
  Control& table() { return *_table; }
  MasterLeaderboardRow& header_row() { return *_header; }
  MasterLeaderboardRow& row(int i) { return *_rows[static_cast<size_t>(i)]; }
  Control& left_glyph() { return *_left_glyph; }
  Control& right_glyph() { return *_right_glyph; }
  MenuSelector& ring() { return *_ring; }
  uint64_t request_counter() const { return _request; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void set_state(State state);
  void fill_rows();
  void refit_later();
  void size_controls();
  void update_glyphs();
  bool handle_input(const InputEvent& event);
  Button* tab_button(Tab tab) const { return tab == Tab::POSITION ? _position_tab : _top_tab; }

  Button* _position_tab = nullptr;
  Button* _top_tab = nullptr;
  Button* _close = nullptr;
  Control* _left_glyph = nullptr;
  Control* _right_glyph = nullptr;
  VBoxContainer* _table = nullptr;
  MasterLeaderboardRow* _header = nullptr;
  std::array<MasterLeaderboardRow*, ROW_COUNT> _rows{};
  Label* _message = nullptr;
  MenuSelector* _ring = nullptr;
  AnimationPlayer* _player = nullptr;
  Tab _tab = Tab::POSITION;
  State _state = State::LOADING;
  Dict _view = Dict::object();
  uint64_t _request = 0;
  uint64_t _refit = 0;
  ScopedConnection _input_handler;
  ScopedConnection _input_kind;
};

}  // namespace kelvari

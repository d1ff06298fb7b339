#pragma once
// Read-only pictures of a run: the lines every run card shows (mode, trainer
// portrait, day, lives, badges) and the six-place board, the saved-run card
// of the title screen, and the match history cards and panel.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/widgets.h"
#include "game/model/ability.h"
#include "game/presentation/board/monster_slot_ui.h"

namespace kelvari {

class RunData;
class MenuSelector;

// A team of six places in the board's 5 4 3 / 2 1 0 order; nothing moves.
class TeamPicture : public Control {
  KELVARI_NODE(TeamPicture, Control)

 public:
  TeamPicture();
  explicit TeamPicture(std::string name) : TeamPicture() { set_name(std::move(name)); }
  // Slot i shows creature i of the list; places past its end stay empty.
  void show_team(const MonsterList& team);
  std::vector<MonsterSlotUI*> slots;  // by team place
};

// The labels of a run's summary, filled alike by every card.
struct RunLines {
  Label* mode = nullptr;
  ImageRect* portrait = nullptr;
  Label* day = nullptr;
  Label* lives = nullptr;
  Label* badges = nullptr;

  // Builds the labels into `parent` (portrait first, then a column of lines).
  static RunLines build(Control& parent);
  void fill(bool is_ranked, const std::string& trainer_id, int round, int lives_left, int wins) const;
};

// The saved run: the Continue card (confirm and cancel buttons) or, without
// buttons, the summary above an overwrite question, shrunk to its content.
class SaveInfoPopup : public PanelContainer {
  KELVARI_NODE(SaveInfoPopup, PanelContainer)

 public:
  static constexpr double WIDTH = 260;
  static constexpr double AUTHORED_TOP = -120;
  static constexpr double AUTHORED_BOTTOM = 120;

  SaveInfoPopup();
  explicit SaveInfoPopup(std::string name) : SaveInfoPopup() { set_name(std::move(name)); }

  Signal<> confirmed;
  Signal<> cancelled;

  void populate(const RunData& run_data);
  // With buttons the authored place returns; without, one frame later the card
  // is as tall as its content, its bottom at `bottom_limit` when that is 0 or more.
  void show_popup(bool show_buttons = true, double bottom_limit = -1);
  void hide_popup();

  const RunLines& lines() const { return _lines; }
  TeamPicture& board() const { return *_board; }
  Control& button_row() const { return *_buttons; }
  Button& confirm_button() const { return *_confirm; }
  Button& cancel_button() const { return *_cancel; }

  void process(double delta) override;

 private:
  void fit_to_content();

  RunLines _lines;
  TeamPicture* _board = nullptr;
  HBoxContainer* _buttons = nullptr;
  Button* _confirm = nullptr;
  Button* _cancel = nullptr;
  bool _fit_pending = false;
  double _bottom_limit = -1;
};

// "· YYYY-MM-DD" of a run's end in the local zone's rules for that moment; ""
// for none (0 or less).
std::string history_date_text(int64_t ended_at);

// One finished run of the match history.
class MatchHistoryEntry : public PanelContainer {
  KELVARI_NODE(MatchHistoryEntry, PanelContainer)

 public:
  static constexpr const char* VICTORY_COLOUR = "#31c6f7";
  static constexpr const char* DEFEAT_COLOUR = "#ef426b";
  static constexpr double HEIGHT = 110;

  MatchHistoryEntry();
  explicit MatchHistoryEntry(std::string name) : MatchHistoryEntry() { set_name(std::move(name)); }
  void populate(const Dict& entry);

  const RunLines& lines() const { return _lines; }
  Label& outcome() const { return *_outcome; }
  Label& date() const { return *_date; }
  TeamPicture& board() const { return *_board; }
  // The colour the outcome label is drawn in now.
  Color outcome_colour() const;

 private:
  RunLines _lines;
  Label* _outcome = nullptr;
  Label* _date = nullptr;
  TeamPicture* _board = nullptr;
  Color _normal_colour;
};

// The scrolling panel of the player's last runs.
class MatchHistoryUI : public Control {
  KELVARI_NODE(MatchHistoryUI, Control)

 public:
  static constexpr double SCROLL_STEP = 80;

  MatchHistoryUI();
  explicit MatchHistoryUI(std::string name) : MatchHistoryUI() { set_name(std::move(name)); }

  Signal<> close_requested;

  void populate(const Dict& history);
  void play_show_animation();

  std::vector<MatchHistoryEntry*> entries() const;
  Label& empty_message() const { return *_empty; }
  ScrollContainer& scroll() const { return *_scroll; }
  Button& close_button() const { return *_close; }
  MenuSelector& ring() const { return *_ring; }

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  bool handle_input(const InputEvent& event);

  ScrollContainer* _scroll = nullptr;
  VBoxContainer* _list = nullptr;
  Label* _empty = nullptr;
  Button* _close = nullptr;
  MenuSelector* _ring = nullptr;
  bool _focus_close_pending = false;
  ScopedConnection _input;
};

}  // namespace kelvari

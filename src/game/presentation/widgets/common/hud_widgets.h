#pragma once
// Small widgets several screens share: the quit prompt (also the endless-mode
// and take-one confirmations), the shiny keyword label, the shop rank with its
// tier odds, the life icon chooser, stat chips and their rows, and the type chip.

#include <map>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/stat.h"
#include "game/records/type_record.h"

namespace kelvari {

class RunData;

class QuitPrompt : public PanelContainer {
  KELVARI_NODE(QuitPrompt, PanelContainer)

 public:
  static constexpr const char* DEFAULT_MESSAGE_KEY = "ui.quit_confirmation";

  QuitPrompt();
  void set_message_key(std::string key);
  const std::string& message_key() const { return _message_key; }
  void play_show_animation();
  void play_hide_animation();

  Signal<> confirmed_quit;
  Button* confirm_button = nullptr;
  Button* cancel_button = nullptr;
  Label& message_label() { return *_message; }

 private:
  Label* _message = nullptr;
  std::string _message_key = DEFAULT_MESSAGE_KEY;
};

class ShinyLabel : public RichTextLabel {
  KELVARI_NODE(ShinyLabel, RichTextLabel)

 public:
  ShinyLabel();
};

class ShopRankUI : public VBoxContainer {
  KELVARI_NODE(ShopRankUI, VBoxContainer)

 public:
  static constexpr int TIERS = 5;

  ShopRankUI();
  void update(int rank, const std::map<int, int>& weights);
  // "33%": the weight's share of the total, halves away from zero; "0%" when the total is 0 or less.
  static std::string percentage_text(int weight, long long total);

  Label& rank_label() { return *_rank_label; }
  Label& tier_label(int tier) { return *_tier_labels[static_cast<size_t>(tier - 1)]; }
  int last_rank() const { return _rank; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  Label* _rank_label = nullptr;
  std::vector<Label*> _tier_labels;
  int _rank = -1;
  std::map<int, int> _weights;
  ScopedConnection _locale_connection;
};

struct LivesIcons {
  static constexpr const char* LIFE_ICON = "art/ui/hud/life.png";
  static constexpr const char* SECOND_CHANCE_ICON = "art/ui/hud/second_chance.png";
  static std::string for_run(const RunData* run_data);
  static std::string for_run_summary(const RunData* run_data);
};

class StatLabel : public HBoxContainer {
  KELVARI_NODE(StatLabel, HBoxContainer)

 public:
  // Pixels of the frame, right of its glyph, where the amount is written.
  static constexpr int NUMBER_ROOM = 11;

  StatLabel();
  // Frame picture of a stat, "" for stats without one.
  static std::string frame_for(int stat);
  static std::string format_amount(long long amount);
  void update_label(int stat_type, double amount);

  ImageRect& frame() { return *_frame; }
  Label& text_label() { return *_text; }

 private:
  ImageRect* _frame = nullptr;
  Label* _text = nullptr;
};

class StatsDisplay : public VBoxContainer {
  KELVARI_NODE(StatsDisplay, VBoxContainer)

 public:
  static constexpr int PER_ROW = 4;

  StatsDisplay();
  // The stats shown, in the order drawn (cast count last).
  static std::vector<std::pair<int, double>> shown_stats(const StatMap& stats);
  // Chips per row, top row first: the remainder on top, full rows below.
  static std::vector<int> row_sizes(int chips);
  void update(const StatMap& stats);
  void clear();
  // The rows currently shown (not the ones cleared and waiting to be freed).
  std::vector<HBoxContainer*> rows() const;
};

class TypeUI : public Control {
  KELVARI_NODE(TypeUI, Control)

 public:
  static constexpr const char* ITEM_BACKGROUND = "art/ui/chips/item_chip.png";
  static constexpr const char* TRINKET_BACKGROUND = "art/ui/chips/trinket_chip.png";

  // Room beside the name, so the banner's rounded ends stay clear of it.
  static constexpr double NAME_PADDING = 6.0;

  TypeUI();
  Vec2 get_minimum_size() const override;
  void populate_type(const MonsterType& type);
  void populate_item();
  void populate_trinket();
  ImageRect& background() { return *_background; }
  Label& label() { return *_label; }

 private:
  ImageRect* _background = nullptr;
  Label* _label = nullptr;
};

}  // namespace kelvari

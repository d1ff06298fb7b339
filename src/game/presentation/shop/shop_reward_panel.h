#pragma once
// TrinketRewardPanel: the panel a trinket reward shows in the shop, a plain
// stand-in until the trinket reward screen supplies the real one with the same
// operations. Its present opens by itself a moment after it drops; each
// option is a trinket icon, and a press confirms it (through `confirm`, which
// the screen's state points at the run) and hides the panel.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/container.h"

namespace kelvari {

class TrinketIcon;

class TrinketRewardPanel : public PanelContainer {
  KELVARI_NODE(TrinketRewardPanel, PanelContainer)

 public:
  static constexpr double PRESENT_OPENS_AFTER = 0.3;

  TrinketRewardPanel();

  // The options, by trinket id.
  void refresh(const std::vector<std::string>& options);
  // Shows the panel with its present; `present_opened` follows when it opens.
  void play_present_animation();
  // Focus on the first option (a pad, after the panel shows again).
  void refocus_options();
  // The player picks option `index`; true when the pick was taken.
  bool choose(int index);

  Signal<> present_opened;
  Signal<std::string> selection_made;
  Signal<> stolen_revealed;
  // Confirms a pick with the run; false refuses it (the panel stays).
  std::function<bool(int)> confirm;

  const std::vector<TrinketIcon*>& cards() const { return _cards; }
  Control& card_row() const { return *_row; }
  bool is_present_open() const { return _open; }

 private:
  std::vector<std::string> _options;
  std::vector<TrinketIcon*> _cards;
  Control* _row = nullptr;
  bool _open = false;
  int _generation = 0;
};

}  // namespace kelvari

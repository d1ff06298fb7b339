#pragma once
// The stand-in for a screen that is not built yet: its name, the data it was
// entered with and a button back to the title. The battle's stand-in plays
// the round through the round driver at once (the same commit a real battle
// makes) and routes on to the screen the rules chose.

#include <string>

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/presentation/entry/game_state.h"

namespace kelvari {

enum class DriverStep;

// The screen a run goes to from the round driver's step after a battle ("" for none).
std::string screen_for_step(DriverStep step);

class PlaceholderState : public GameState {
  KELVARI_NODE(PlaceholderState, GameState)

 public:
  static constexpr const char* TITLE_KEY = "ui.placeholder.title";
  static constexpr const char* BACK_KEY = "ui.placeholder.back";
  // Entry data is shown this far at most.
  static constexpr size_t DATA_CHARS = 280;

  PlaceholderState();

  void enter(const Dict& data) override;
  void exit() override { ++_exits; }

  Label& name_label() { return *_name; }
  Label& data_label() { return *_data; }
  Button& back_button() { return *_back; }
  int exits() const { return _exits; }
  const Dict& entry_data() const { return _entry; }

  // The screen a finished round goes to, with its data, as the rules chose it
  // (battle stand-in); "" when the round could not be played.
  static std::string play_round(Dict& data_out);

 protected:
  void on_enter_tree() override;
  void process(double delta) override;

 private:
  Label* _name = nullptr;
  Label* _data = nullptr;
  Button* _back = nullptr;
  Dict _entry = Dict::object();
  int _exits = 0;
  bool _round_due = false;
};

}  // namespace kelvari

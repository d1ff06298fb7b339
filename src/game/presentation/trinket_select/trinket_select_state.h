#pragma once
// The trinket selection screen: the run's pending trinket reward outside the
// shop (after a battle or an event option, or a saved run continued with one
// unclaimed). The giver offers a present in the speech box, the reward view
// takes the choice, and the screen goes on to the pending event or the shop.
// The team overlay lets the player look at the board meanwhile.

#include <memory>
#include <string>

#include "engine/core/task.h"
#include "engine/ui/widgets.h"
#include "game/presentation/entry/game_state.h"

namespace kelvari {

class DialogueBox;
class GameTooltip;
class MenuSelector;
class RoundDriver;
class SoundEffect;
class TeamOverlay;
class TrinketSelectUI;
struct InputEvent;

class TrinketSelectState : public GameState {
  KELVARI_NODE(TrinketSelectState, GameState)

 public:
  static constexpr double TRANSITION_OUT_SECONDS = 0.3;
  static constexpr const char* MONSTER_GIFT_KEY = "dialogue.monster_gift";
  static constexpr const char* TRINKET_GIFT_KEY = "dialogue.trinket_gift";
  static constexpr const char* SELECT_KEY = "dialogue.select_trinket";
  static constexpr const char* STOLE_KEY = "dialogue.stole_trinket";
  static constexpr const char* HOVER_SFX = "audio/sfx/ui_hover.json";

  TrinketSelectState();
  ~TrinketSelectState() override;

  void enter(const Dict& data) override;
  void exit() override;

  // The line the speech box opens with for a reward's giver: the species'
  // gift line, or the plain gift line when the content knows no such species.
  static std::string gift_line(const std::string& monster_id);

  // ---- What shows (tests and the play-through kit read them) ----
  TrinketSelectUI& reward_view() const { return *_view; }
  DialogueBox& dialogue() const { return *_dialogue; }
  TeamOverlay& team_overlay() const { return *_overlay; }
  MenuSelector& focus_marker() const { return *_marker; }
  GameTooltip& tooltip() const { return *_tooltip; }
  ColorRect& transition_cover() const { return *_cover; }
  // The last line the screen put in the speech box.
  const std::string& shown_line() const { return _line; }
  bool leaving() const { return _leaving; }

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void build();
  void say(const std::string& line);
  Task<> process_reward();
  Task<> leave();
  Task<> quit_to_title();
  Task<> play_transition_out();
  void on_team_toggled(bool visible);
  void on_focus_changed(Control* focused);
  void on_input_changed(bool controller);
  bool handle_input(const InputEvent& event);

  std::unique_ptr<RoundDriver> _driver;
  TrinketSelectUI* _view = nullptr;
  DialogueBox* _dialogue = nullptr;
  TeamOverlay* _overlay = nullptr;
  MenuSelector* _marker = nullptr;
  GameTooltip* _tooltip = nullptr;
  ColorRect* _cover = nullptr;
  std::shared_ptr<SoundEffect> _hover_sfx;
  std::string _line;
  bool _leaving = false;
  bool _stolen_line_connected = false;
  ConnectionSet _connections;
  ScopedConnection _input;
};

}  // namespace kelvari

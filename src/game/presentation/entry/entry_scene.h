#pragma once
// The entry scene ("Main"): the first thing the game runs once the single
// instances exist. It owns the one live screen and the change from one
// screen to the next, under an opaque cover that hides each change; the
// connection-loss layer above every screen; and the server notice, which it
// holds back while a blocking popup is up.
//
// A screen asks for a transition by name; the scene looks the name up in its
// table, ends the live screen (its `exit`, then discarded at the end of the
// frame, its suspended work with it), attaches the next one from its template
// and enters it. Only the live screen is listened to: a request from a screen
// that was already replaced changes nothing.
//
// The templates are scene files named in the scene's layout data
// ("scenes/entry/main.json"); a name without one enters a placeholder screen.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/color.h"
#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/control.h"
#include "engine/ui/widgets.h"
#include "game/presentation/entry/game_state.h"

namespace kelvari {

class CanvasLayer;
class ConnectionLossLayer;
class ServerNotice;

class EntryScene : public Control {
  KELVARI_NODE(EntryScene, Control)

 public:
  static constexpr std::string_view SCENE_PATH = "scenes/entry/main.json";
  // The transition cover and the title's own cover: an opaque dark grey.
  static constexpr Color TRANSITION_COVER_COLOR{0.054902, 0.054902, 0.054902, 1.0};
  static constexpr int COVER_LAYER = 99;
  static constexpr int NOTICE_LAYER = 100;
  static constexpr int CONNECTION_LAYER = 101;
  static constexpr double COVER_WIDTH = 640.0;
  static constexpr double COVER_HEIGHT = 360.0;
  // The only names a screen may ask for.
  static constexpr std::array<std::string_view, 7> TRANSITIONS = {"title", "trainer_select", "shop",          "battle",
                                                                  "event", "run_summary",    "trinket_select"};

  EntryScene();
  ~EntryScene() override;

  // The scene file of the game, or the scene made in code when it cannot be read.
  static std::unique_ptr<EntryScene> load();

  // ---- Templates (the layout data) ----
  std::string title_state_scene;
  std::string trainer_select_scene;
  std::string shop_state_scene;
  std::string battle_state_scene;
  std::string event_state_scene;
  std::string run_summary_scene;
  std::string trinket_select_scene;
  // Screens made in code, asked before the templates (tests, tools); null
  // or an empty answer: the template's screen.
  std::function<std::unique_ptr<GameState>(const std::string& name)> make_screen;
  // The template field of a transition name; null for a name outside the table.
  std::string* template_for(std::string_view name);
  static bool is_transition(std::string_view name);

  // ---- Start-up ----
  // Once attached, the scene restores the session and enters the title. A
  // development start names its first screen instead (no session restore).
  void start_at(std::string name, Dict data);
  bool started() const { return _started; }

  // ---- Screens ----
  GameState* current_state() const { return _current.get(); }
  // The live screen's transition name; "" before the first change.
  std::string current_state_name() const;
  bool on_title() const { return current_state_name() == "title"; }
  // Looks `name` up and changes to its screen; false (logged) when refused:
  // a name outside the table, or "run_summary" without "run_data".
  bool change_to(const std::string& name, const Dict& data = Dict::object());
  // Counts changes, for tests and the play-through log.
  int changes() const { return _changes; }
  // Emitted after a screen was entered.
  Signal<GameState*> state_entered;

  // True while the connection-loss layer shows, else the live screen's own
  // blocking popup, else false.
  bool has_blocking_popup() const;

  // Log-out: a fresh entry scene takes this one's place (every screen and
  // popup anew, the single instances stay); this one goes at the end of the frame.
  EntryScene* reload();

  Control& screen_container() { return *_container; }
  ColorRect& cover() { return *_cover; }
  bool cover_shown() const;
  ConnectionLossLayer& connection_layer() { return *_connection; }
  ServerNotice& server_notice() { return *_notice; }

 protected:
  void on_ready() override;

 private:
  Task<> run_start();
  void change_state(const std::string& name, const Dict& data);
  std::unique_ptr<GameState> make_state(const std::string& name);
  Task<> lower_cover(uint64_t generation);

  Control* _container = nullptr;
  CanvasLayer* _cover_layer = nullptr;
  ColorRect* _cover = nullptr;
  ServerNotice* _notice = nullptr;
  ConnectionLossLayer* _connection = nullptr;
  NodeRef<GameState> _current;
  uint64_t _cover_generation = 0;
  int _changes = 0;
  bool _started = false;
  bool _dev_start = false;
  std::string _dev_screen;
  Dict _dev_data = Dict::object();
};

// Makes the entry scene and its screens known to scene files; calling it again does nothing.
void register_entry_classes();

}  // namespace kelvari

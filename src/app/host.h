#pragma once
// The application host: starts SDL and the services in their start-up order,
// opens the window and runs the one frame loop. Every frame it hands the SDL
// events on (input through the translator to the Gui, pad connections to the
// controllers, focus, minimising and closing to the OS services), advances the
// tree with the real delta, updates the mixer, ends the input frame, draws and
// presents under the frame cap. A minimised window draws nothing and sleeps to
// the background rate.
//
// Quitting has one path whatever asks for it (the close button, a quit button,
// an update that must be installed): input stops, the pending saves that were
// registered as quit flushes are awaited for a few seconds at most, then the
// loop ends.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/screen_mapping.h"
#include "engine/core/task.h"
#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"

namespace kelvari {

class Mixer;
class AudioDevice;
class EntryScene;
class PlayDriver;
class SettingsManager;
class DisplayServices;
class RunManager;

struct HostOptions {
  // --frames N: quit (with the usual flush) after N frames; 0 runs until closed.
  int frames = 0;
  // --capture file.png: the last frame drawn before quitting, as a PNG.
  std::string capture_path;
  // --touch: the mouse emulates a touchscreen and touch mode is forced.
  bool touch = false;
  // --hidden: draw without showing the window (tests).
  bool hidden = false;
  // --scale integer|keep|stretch and --size WxH (window size before the settings place it).
  WindowOptions window;
  bool size_given = false;
  // Every argument, for the services that read the command line.
  std::vector<std::string> arguments;
  // Open no audio output (the mixer still runs, so fades and voices keep time).
  bool no_audio_device = false;
  // Start the entry scene, which restores the session and enters the title.
  // Tests that build their own screens on the host turn it off.
  bool entry_scene = true;

  // ---- Development builds only (KELVARI_DEV_SWITCHES) ----
  // --screen NAME --seed N [--set ID]: the game starts on that screen, with
  // the run it needs made from the seed ("trainer_select": a new run at the
  // trainer pick), without restoring the session. --seed N alone: the game
  // starts as ever, and every run the player starts is made from seed N.
  std::string screen;
  int64_t seed = 0;
  bool seed_given = false;
  std::string set_id = "starter";
  // --backend URL: every backend address of the game leads to URL.
  std::string backend_url;
  // --play FILE: the play-through steps of FILE are fed to the game as SDL
  // events, and what each step saw is logged with a picture per step.
  std::string play_script;
  // --play-pictures DIR: where those pictures go (none by default).
  std::string play_pictures;
  // --play-input mouse|controller|touch: how the steps are played (mouse by
  // default; touch also turns touch mode on, as --touch does).
  std::string play_input = "mouse";
  // --play-control DIR: where the runner of a binary play-through answers its server steps.
  std::string play_control;
  // --no-tutorials: no lesson shows (play-throughs of the screens' own ways).
  bool no_tutorials = false;
  // --clear-tutorials: the profile forgets its lessons before the next one
  // could show, so every lesson plays again.
  bool clear_tutorials = false;
  static constexpr bool dev_switches =
#ifdef KELVARI_DEV_SWITCHES
      true;
#else
      false;
#endif

  // Reads the command line (without the program name). Nothing, with the reason
  // in `error`, for an option it cannot read.
  // `dev` says whether the development switches are taken (a release build's
  // parse is the one with `dev` false).
  static std::optional<HostOptions> parse(const std::vector<std::string>& args, std::string* error,
                                          bool dev = dev_switches);
};

// How long the parts of the start took, in milliseconds (the start-up benchmark reports them).
struct StartupTimes {
  double window_ms = 0;        // SDL, the window and its GL context
  double devices_ms = 0;       // controllers, the mixer and the audio output
  double translations_ms = 0;  // every locale's table
  double database_ms = 0;      // the content database
  double services_ms = 0;      // the rest of the single instances
  double entry_ms = 0;         // the entry scene and its first screen's template
};

class Host {
 public:
  // The longest frame the tree is told about: a stall (a breakpoint, a dragged
  // window) must not fast-forward timers and tweens by seconds.
  static constexpr double MAX_FRAME_DELTA = 0.25;
  // Frames a second while the window is minimised (nothing is drawn).
  static constexpr int BACKGROUND_FPS = 10;
  // How long quitting waits for pending writes.
  static constexpr double QUIT_FLUSH_TIMEOUT_SEC = 3.0;

  explicit Host(HostOptions options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // SDL, the services in start-up order, the window. False (logged) when the
  // window cannot open.
  bool start();
  // Runs frames until the quit path finishes; the process exit code.
  int run();
  // One frame with the given delta (the loop measures it; tests pass their own).
  void run_frame(double delta);
  // The one way to quit: input stops, quit flushes are awaited (bounded), then the loop ends.
  void request_quit();
  bool quitting() const { return _quitting; }
  bool finished() const { return _finished; }
  // A pending write that quitting waits for (the run's and the profile's saves).
  void add_quit_flush(std::string name, std::function<Task<void>()> flush);
  // Awaits the same writes as quitting does, with the same bound, and keeps
  // the game running (log-out). The host provides it as `PendingWrites` too.
  Task<void> flush_pending_writes();
  // Quitting saves the live run and waits for the run's and the profile's
  // writes to the provider; the run manager's own close handling stands down,
  // so there is one quit path. `runs` must outlive the host's loop.
  void wait_for_run_writes(RunManager& runs);

  // Handles one SDL event as the loop would (tests push their own).
  void handle_event(const SDL_Event& event);
  // The window changed size or moved to a display of another density.
  void refresh_mapping();
  const ScreenMapping& mapping() const { return _translator.mapping; }
  // Changes how the canvas fills the window; the pointer follows at once.
  void set_scale_mode(ScaleMode mode);

  SceneTree& tree() { return *_tree; }
  // The live entry scene (a log-out replaces it), or null.
  EntryScene* entry_scene() const;
  Gui& gui() { return *_gui; }
  Input& input() { return _input; }
  Window& window() { return _window; }
  Controllers& controllers() { return _controllers; }
  Mixer& mixer() { return *_mixer; }
  uint64_t frames_drawn() const { return _frames_drawn; }
  bool minimised() const { return _minimised; }
  // The play-through under way (--play), or null.
  PlayDriver* play() const { return _play.get(); }
  // Plays `driver`'s script from the next frame on (the in-process runner).
  void set_play(std::unique_ptr<PlayDriver> driver);
  const StartupTimes& startup_times() const { return _startup; }
  // Whether the last capture (--capture) was written.
  bool capture_written() const { return _capture_written; }

 private:
  void start_services();
  bool start_entry_scene();
  void draw_frame();
  Task<void> run_quit_flush();
  void finish();

  HostOptions _options;
  Window _window;
  Input _input;
  SdlInputTranslator _translator;
  Controllers _controllers;
  std::unique_ptr<SceneTree> _tree;
  std::unique_ptr<Gui> _gui;
  std::unique_ptr<Mixer> _mixer;
  std::unique_ptr<AudioDevice> _audio_device;
  std::unique_ptr<DisplayServices> _display;
  std::unique_ptr<PlayDriver> _play;
  bool _play_quit_asked = false;
  StartupTimes _startup;
  DrawList _list;
  DrawList _overlay;  // drawn in window pixels after the canvas (the drawn pointer)
  struct QuitFlush {
    std::string name;
    std::function<Task<void>()> flush;
  };
  std::vector<QuitFlush> _quit_flushes;
  std::vector<ScopedConnection> _connections;
  Lifetime _lifetime;
  bool _sdl_started = false;
  bool _measurer_installed = false;
  bool _quitting = false;
  bool _finished = false;
  bool _minimised = false;
  bool _capture_written = false;
  uint64_t _frames_drawn = 0;
  uint64_t _frames_run = 0;
};

}  // namespace kelvari

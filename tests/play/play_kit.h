#pragma once
// The play-through kit's runner: our server on a free loopback port (behind
// the bench's fault proxy), the player's files a script's setup asks for, and
// two ways to play the script: in this process, on a host with a hidden
// window, and as the game's own binary under the same display. Either way the
// driver (src/app/play_driver.h) feeds the steps as SDL events and saves a
// picture per step under render_artifacts/play/. See README.md beside it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/play_script.h"
#include "backend/backend_bench.h"
#include "engine/core/dict.h"
#include "support/temp_dir.h"

namespace kelvari {
class Host;
}

namespace kelvari::testkit {

struct PlayResult {
  bool passed = false;
  std::string failure;
  std::vector<std::string> log;  // the driver's lines
  std::filesystem::path pictures;
  int exit_code = 0;  // of the binary
  // The run's whole console output (the binary's), for a failure's message.
  std::string output;
};

// Writes the session file the game reads at start-up, as the session manager
// writes it: a signed-in player of no platform (the backend gives it an
// account of this device).
void write_session_file(const std::filesystem::path& folder, const std::string& device_id, const std::string& user_id);

class PlayWorld {
 public:
  PlayWorld();

  Backend backend;
  std::string backend_url() { return backend.primary().url(); }

  // Prepares the user data folder and the server as `setup` asks:
  //   "session": "play-1"          a stored session of that player
  //   "snapshot": true             the player's profile snapshot on this device
  //   "bundles": ["starter"]       opponent boards of those sets on this device
  //   "server_config": {...}       fields of the server's configuration record
  //   "backend": "cut"             the backend refuses every connection
  void prepare(const Dict& setup, const std::string& device_id);
  // A script's "server" step: "server_config" and "backend" as above ("restore" lets it answer again).
  bool apply(const Dict& request);

  // Hooks of the in-process run, called once its host has started (the
  // services exist then) and once the script is over (the host still runs).
  std::function<void(Host&)> on_started;
  std::function<void(Host&)> on_finished;

  // The limits only stop a run that hangs: a script that watches a whole
  // battle at normal speed needs about 50 s of it on a busy machine.
  PlayResult run_in_process(const PlayScript& script, PlayInput input, double limit_sec = 120.0);
  PlayResult run_binary(const PlayScript& script, PlayInput input, double limit_sec = 120.0);

  static PlayScript load_script(const std::string& name);
  static std::filesystem::path script_path(const std::string& name);
  // render_artifacts/play/<script>_<input>[_binary]/, emptied.
  static std::filesystem::path pictures_for(const std::string& script, PlayInput input, bool binary);

 private:
  TempDir _user_data;
  std::string _player;
};

// "Play: ..." lines of a console output.
std::vector<std::string> play_lines(const std::string& output);

}  // namespace kelvari::testkit

/*
 * Lays out a player's files and the server's state from a script's setup, then plays the script
 * and gathers a PlayResult. Both ways of playing go through prepare() before the game starts,
 * since the session, profile and settings must be on disk by then, and both send the script's
 * later server requests to apply(). The in-process run drives a Host frame by frame and asks its
 * driver for the verdict. The binary run spawns the game, trades request and done files with it,
 * and judges it by exit code and console lines.
 */
#include "play/play_kit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/host.h"
#include "app/play_driver.h"
#include "engine/core/config_file.h"
#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/encrypted_file.h"
#include "engine/core/files.h"
#include "engine/core/os/device_id.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "game/online/auth_manager.h"
#include "game/online/opponent_cache.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/profile/user_data.h"
#include "game/profile/user_manager.h"
#include "game/storage/account_storage.h"

// POSIX leaves this declaration to the program; run_binary copies the child's environment from it.
extern char** environ;

namespace kelvari::testkit {

namespace fs = std::filesystem;

void write_session_file(const fs::path& folder, const std::string& device_id, const std::string& user_id) {
  // As the session manager derives its key: the install key mixed with the salt and the device.
  const std::string pass = sha256_hex(std::string(KELVARI_SESSION_SALT) + ":" + device_id);
  // Loads the install key or makes it, so a new folder gets its key here and the game later finds
  // the same one. Without a key no session file is written and the player counts as signed out.
  const auto install = load_or_create_key_file(folder / online::AuthManager::SESSION_KEY_FILE);
  if (!install) return;
  const std::string mixed =
      hmac_sha256(std::string(reinterpret_cast<const char*>(install->data()), install->size()), pass);
  // Only the first key.size() bytes of the digest are used, so the digest must be at least that
  // long.
  SecretKey key{};
  std::copy(mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(key.size()), key.begin());
  const Dict record{{"provider", static_cast<int>(online::AuthProvider::NONE)}, {"user_id", user_id}, {"token", ""}};
  write_encrypted_file(folder / online::AuthManager::SESSION_FILE, to_json(record), key);
}

// The environment belongs to the whole process, so the world made last decides the folder. Use one
// world at a time.
PlayWorld::PlayWorld() {
  // A device of its own: the player's files of one run never meet another's.
  ::setenv("KELVARI_USER_DATA", _user_data.path().c_str(), 1);
  online::OpponentCache::reset_for_tests();
}

// Runs before the game starts, in either way of playing. Parts the setup doesn't name are skipped.
// The device id must be the one the game will see, because the session file's key is derived from
// it.
void PlayWorld::prepare(const Dict& setup, const std::string& device_id) {
  const fs::path folder = user_data_dir();
  fs::create_directories(folder);
  _player = dict_str(setup, "session");
  if (!_player.empty()) write_session_file(folder, device_id, _player);
  // `true`, or an object of profile fields laid over the new profile ("games_played": 3).
  const Dict* wanted = dict_get(setup, "snapshot");
  // `false` or no entry writes nothing, `true` writes the new profile as it is, and an object such
  // as {"games_played": 3} writes it with that field replaced. Even an empty object counts as
  // wanted. Without a session there is no account to file it under, so none is written.
  const bool snapshot_wanted = wanted && (wanted->is_object() || to_bool(*wanted));
  if (snapshot_wanted && !_player.empty()) {
    UserData profile = UserData::create_new();
    profile.display_name = "Wren";
    Dict snapshot = profile.to_dictionary();
    if (wanted->is_object())
      for (const auto& [key, value] : wanted->items()) snapshot[key] = value;
    // Set after the overlay, so the setup's own fields cannot change the owner away from the
    // session's player.
    snapshot[std::string(UserManager::SNAPSHOT_OWNER_KEY)] = _player;
    const fs::path dir = AccountStorage::account_dir(_player);
    fs::create_directories(dir);
    write_file_atomic(dir / std::string(UserManager::SNAPSHOT_NAME), to_json(snapshot));
  }
  if (const Dict* settings = dict_get(setup, "settings"); settings && settings->is_object()) {
    // The player's settings file, as the settings menu would have left it.
    ConfigFile file;
    // Two levels deep: {"a": {"b": 1}} becomes key b with value 1 in section a, so each section's
    // value has to be an object.
    for (auto section = settings->begin(); section != settings->end(); ++section)
      for (auto key = section.value().begin(); key != section.value().end(); ++key)
        file.set_value(section.key(), key.key(), key.value());
    file.save(folder / std::string(SettingsManager::FILE_NAME));
  }
  for (const Dict& set : dict_array(setup, "bundles")) {
    // An empty board list is a bundle on disk all the same: the offline set's boards come from it.
    const fs::path dir = folder / online::OpponentCache::CACHE_DIR;
    fs::create_directories(dir);
    write_file_atomic(dir / (online::OpponentCache::bundle_name("casual", to_str(set)) + ".json"), "[]");
  }
  apply(setup);
}

// Changes only what the request names: without "server_config" the record stays, and a "backend"
// value other than "cut" or "restore" does nothing. A cut lasts until a later "restore". Always
// answers true.
bool PlayWorld::apply(const Dict& request) {
  if (const Dict* config = dict_get(request, "server_config")) backend.set_server_config(*config);
  const std::string cut = dict_str(request, "backend");
  if (cut == "cut") backend.primary().set_refusing(true);
  if (cut == "restore") backend.primary().set_refusing(false);
  return true;
}

fs::path PlayWorld::script_path(const std::string& name) { return fs::path(KELVARI_PLAY_SCRIPTS) / (name + ".json"); }

// A script that cannot be loaded marks the test as failed but doesn't stop it; the caller goes on
// with an empty script.
PlayScript PlayWorld::load_script(const std::string& name) {
  std::string error;
  std::optional<PlayScript> script = PlayScript::load(script_path(name), &error);
  if (!script) {
    ADD_FAILURE() << error;
    return PlayScript{};
  }
  return *script;
}

// Emptied on every run, so pictures of an earlier, longer run don't mix with the new ones. The
// folder lies under the current directory, and the suffix keeps the two ways of playing apart.
fs::path PlayWorld::pictures_for(const std::string& script, PlayInput input, bool binary) {
  const fs::path dir = fs::current_path() / "render_artifacts" / "play" /
                       (script + "_" + play_input_name(input) + (binary ? "_binary" : ""));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir;
}

// A development start the setup asks for (--screen NAME --seed N --set ID),
// the lessons left out unless it asks for them, and the app link the game is
// opened by, as the system's URL handler passes it.
static std::vector<std::string> screen_start(const Dict& setup) {
  std::vector<std::string> args;
  if (const std::string link = dict_str(setup, "link"); !link.empty()) args.push_back(link);
  // A returning player's game: the lessons only where a script plays them.
  if (!dict_bool(setup, "tutorials")) args.emplace_back("--no-tutorials");
  const Dict* screen = dict_get(setup, "screen");
  // The setup's top-level seed counts only here; with a screen object, the seed inside that object
  // is used instead.
  if (!screen || !screen->is_object()) {
    // The runs the player starts from the title, made from this seed.
    if (const Dict* seed = dict_get(setup, "seed"); seed && is_number(*seed)) {
      args.push_back("--seed");
      args.push_back(std::to_string(to_int(*seed)));
    }
    return args;
  }
  // {"name": "x"} alone gives --screen x --seed 1 --set starter.
  for (std::string a :
       {std::string("--screen"), dict_str(*screen, "name"), std::string("--seed"),
        std::to_string(dict_int(*screen, "seed", 1)), std::string("--set"), dict_str(*screen, "set", "starter")})
    args.push_back(std::move(a));
  return args;
}

PlayResult PlayWorld::run_in_process(const PlayScript& script, PlayInput input, double limit_sec) {
  // A script that plays a whole run asks for the time it needs.
  limit_sec = std::max(limit_sec, script.limit_sec);
  PlayResult r;
  r.pictures = pictures_for(script.name, input, false);
  // The service registry owns the fake; the raw pointer is kept to read its id and add arguments.
  // It has to be in place before the host starts.
  auto* os = &static_cast<FakeOsServices&>(services().provide<OsServices>(std::make_unique<FakeOsServices>()));
  prepare(script.setup, os->id);
  std::vector<std::string> args = {"--hidden", "--size", "1280x720", "--backend", backend_url()};
  for (const std::string& a : screen_start(script.setup)) args.push_back(a);
  if (input == PlayInput::TOUCH) {
    args.push_back("--touch");
    os->args.push_back("--touch");
  }
  std::string error;
  std::optional<HostOptions> options = HostOptions::parse(args, &error);
  if (!options) {
    r.failure = error;
    return r;
  }
  options->no_audio_device = true;
  options->window.vsync = false;
  Host host(std::move(*options));
  if (!host.start()) {
    r.failure = "the host did not start (run under xvfb-run)";
    return r;
  }
  // Runs before the driver is attached, so what the hook changes is in place for the script's
  // first step.
  if (on_started) on_started(host);
  PlayOptions play;
  play.input = input;
  play.pictures = r.pictures;
  // Captures this world, which is fine because the host holding the driver is a local and ends
  // first.
  play.server = [this](const Dict& request) { return apply(request); };
  host.set_play(std::make_unique<PlayDriver>(host, script, std::move(play)));
  using Clock = std::chrono::steady_clock;
  // Taken after start-up, so the first frame's step does not include the time the host needed to
  // start.
  auto last = Clock::now();
  const auto until = last + std::chrono::duration<double>(limit_sec);
  while (!host.play()->finished() && Clock::now() < until) {
    // About the frame rate of a real game, so waits measured in frames last as long.
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    const auto now = Clock::now();
    host.run_frame(std::chrono::duration<double>(now - last).count());
    last = now;
  }
  // One more frame draws the last step's picture.
  host.run_frame(1.0 / 60.0);
  // Also called when the time limit ended the loop, so a hook may meet a script that stopped
  // halfway.
  if (on_finished) on_finished(host);
  r.log = host.play()->log();
  r.passed = host.play()->passed();
  r.failure = host.play()->finished() ? host.play()->failure() : "the script did not end in time";
  return r;
}

// Keeps the whole line wherever the marker stands in it, so a log prefix before it does no harm.
std::vector<std::string> play_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.find("Play: ") != std::string::npos) lines.push_back(line);
  return lines;
}

// The child reads the script itself from script_path(script.name), while the setup is applied
// here. The script's name must therefore match its file's name.
PlayResult PlayWorld::run_binary(const PlayScript& script, PlayInput input, double limit_sec) {
  limit_sec = std::max(limit_sec, script.limit_sec);
  PlayResult r;
  r.pictures = pictures_for(script.name, input, true);
  const fs::path folder = user_data_dir();
  fs::create_directories(folder);
  // The id the game will read from its user data folder.
  prepare(script.setup, load_or_create_device_id(folder));
  const fs::path control = folder / "play_control";
  fs::create_directories(control);
  const fs::path console = r.pictures / "console.txt";

  std::vector<std::string> args = {KELVARI_BINARY,    "--hidden",
                                   "--size",          "1280x720",
                                   "--backend",       backend_url(),
                                   "--play",          script_path(script.name).string(),
                                   "--play-input",    play_input_name(input),
                                   "--play-pictures", r.pictures.string(),
                                   "--play-control",  control.string()};
  for (const std::string& a : screen_start(script.setup)) args.push_back(a);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // Inherited values are left out so that each variable appears once in the child's environment,
    // with the value set below.
    if (!v.starts_with("KELVARI_USER_DATA=") && !v.starts_with("SDL_AUDIODRIVER=")) env_text.push_back(v);
  }
  env_text.push_back("KELVARI_USER_DATA=" + folder.string());
  env_text.push_back("SDL_AUDIODRIVER=dummy");
  // These point into the strings of args and env_text, so neither list may change before the
  // spawn. Both arrays end with a null pointer, as posix_spawn requires.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added: stdout is opened on the file first, then stderr
  // is made a copy of it, so both share one console.txt.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    r.failure = "cannot start " + args[0];
    return r;
  }
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration<double>(limit_sec);
  int answered = 0, status = 0;
  bool exited = false;
  while (!exited) {
    // The game's server steps, answered in order.
    const fs::path ask = control / ("request_" + std::to_string(answered + 1) + ".json");
    Dict request;
    // With none answered yet, request_1.json is looked for, and done_1 is written only after
    // apply() has changed the server. A file that does not read as JSON yet is tried again on the
    // next pass.
    if (fs::exists(ask) && read_json_file(ask, request)) {
      apply(request);
      ++answered;
      write_file_atomic(control / ("done_" + std::to_string(answered)), "");
    }
    // WNOHANG makes this return 0 while the game runs, so the loop can go on answering requests.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    if (Clock::now() > until) {
      // Where the game hangs, for the report, before it is stopped.
      const std::string where = (folder / "hang.txt").string();
      const std::string gdb =
          "gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt' > " + where + " 2>&1";
      if (std::system(gdb.c_str()) != 0) r.failure = "(no backtrace) ";
      // The wait after the kill reaps the child. `exited` stays false, so a stopped run reports
      // exit code -1 and cannot pass.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.failure += "the game did not end in time; its threads: " + where;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(console);
  std::stringstream text;
  text << in.rdbuf();
  if (std::ifstream hang(folder / "hang.txt"); hang) text << "--- threads of the hung game ---\n" << hang.rdbuf();
  r.output = text.str();
  r.log = play_lines(r.output);
  r.exit_code = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A zero exit code is not enough: the last "Play: " line must also report the pass, so a game
  // that quits early without a verdict fails.
  const bool said_passed = !r.log.empty() && r.log.back().find(": passed, ") != std::string::npos;
  r.passed = exited && r.exit_code == 0 && said_passed;
  // Leaves the time-out's message alone; otherwise the reason is the exit code with the driver's
  // last line, if it printed one.
  if (r.failure.empty() && !r.passed)
    r.failure = "exit code " + std::to_string(r.exit_code) + (r.log.empty() ? "" : "; " + r.log.back());
  return r;
}

}  // namespace kelvari::testkit

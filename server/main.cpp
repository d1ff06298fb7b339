// kelvari_server: the game's backend. With no options it serves
// http://127.0.0.1:8090 with its SQLite database in the user data folder.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "engine/core/dict.h"
#include "engine/core/log.h"
#include "server/game_routes.h"
#include "server/http_server.h"
#include "server/seasons.h"

namespace {

using namespace kelvari;
using namespace kelvari::server;

// Runs one command and returns the process's exit code: 0 when done, 1 when the server refused or
// failed it, 2 when the command line is wrong. The command must hold at least one word. A known
// name with the wrong number of arguments matches no branch and ends as an unknown command.
int run_command(KelvariServer& server, const std::vector<std::string>& command) {
  std::string message;
  if (command[0] == "admin-create" && command.size() == 2) {
    std::string password;
    // The password comes from the environment or else from the first line of standard input, so it
    // is not among the process's arguments.
    if (const char* env = std::getenv("KELVARI_ADMIN_PASSWORD"))
      password = env;
    else
      std::getline(std::cin, password);
    if (!server.api().create_admin(command[1], password, message)) {
      std::fprintf(stderr, "kelvari_server: %s\n", message.c_str());
      return 1;
    }
    std::printf("administrator %s created\n", command[1].c_str());
    return 0;
  }
  if (command[0] == "user-role" && command.size() == 3) {
    if (!server.api().set_user_role(command[1], command[2], message)) {
      std::fprintf(stderr, "kelvari_server: %s\n", message.c_str());
      return 1;
    }
    std::printf("%s now has the role \"%s\"\n", command[1].c_str(), command[2].c_str());
    return 0;
  }
  if (command[0] == "resimulate" && (command.size() == 3 || command.size() == 4)) {
    int status = 200;
    Dict verdict;
    if (command.size() == 4) {
      char* end = nullptr;
      const long long round = std::strtoll(command[3].c_str(), &end, 10);
      // An empty argument also leaves `end` on the terminator, so it needs its own test; "12x"
      // stops at the x and is refused.
      if (command[3].empty() || *end != '\0') {
        std::fprintf(stderr, "kelvari_server: the round must be a whole number\n");
        return 2;
      }
      verdict = server.game().resimulate_round(command[1], command[2], round, status);
    } else {
      verdict = server.game().resimulate_run(command[1], command[2], status);
    }
    if (status != 200) {
      std::fprintf(stderr, "kelvari_server: %s\n", dict_str(verdict, "message").c_str());
      return 1;
    }
    std::printf("%s\n", to_json(verdict, 2).c_str());
    return 0;
  }
  if (command[0] == "season-start" && command.size() == 4 && command[2] == "--ends-at") {
    char* end = nullptr;
    const long long number = std::strtoll(command[1].c_str(), &end, 10);
    const std::optional<std::string> ends_at = api_time(command[3]);
    if (command[1].empty() || *end != '\0' || number <= 0) {
      std::fprintf(stderr, "kelvari_server: the season number must be a whole number above 0\n");
      return 2;
    }
    if (!ends_at) {
      std::fprintf(stderr, "kelvari_server: --ends-at must be a UTC time such as \"2026-03-01 00:00:00Z\"\n");
      return 2;
    }
    if (!start_season(server.store(), server.schema(), number, *ends_at, message)) {
      std::fprintf(stderr, "kelvari_server: %s\n", message.c_str());
      return 1;
    }
    std::printf("season %lld is active, ending at %s\n", number, ends_at->c_str());
    return 0;
  }
  std::fprintf(stderr, "kelvari_server: unknown command\n%s", usage_text().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ServerConfig config;
  CommandLine line = parse_command_line(args, config);
  if (!line.ok) {
    std::fprintf(stderr, "kelvari_server: %s\n%s", line.error.c_str(), usage_text().c_str());
    return 2;
  }
  if (line.help) {
    std::printf("%s", usage_text().c_str());
    return 0;
  }
  std::string error;
  if (!load_config_file(config, args, error)) {
    std::fprintf(stderr, "kelvari_server: %s\n", error.c_str());
    return 2;
  }

  // Termination signals are taken by one thread that asks the server to stop;
  // every other thread (the request workers included) has them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // This has to come before the server is built: new threads inherit the mask, and a thread
  // started earlier could take the signal and end the process. While blocked, a signal stays
  // pending until the watcher collects it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Without this, writing to a connection the client has closed could kill the process; the write
  // fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  if (!line.command.empty()) config.port = 0;  // commands do not serve
  KelvariServer server(config);
  if (!server.open(error)) {
    log_error("Server", error);
    return 1;
  }
  // Commands work on the opened server, since they use its store and schema, and they return
  // before the watcher is started.
  if (!line.command.empty()) return run_command(server, line.command);

  // Atomic because this thread sets it while the watcher reads it.
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    timespec tick{0, 200 * 1000 * 1000};
    bool asked = false;
    while (!done) {
      // Without a signal this gives up after 200 ms and returns -1, so the loop sees `done` soon
      // after run() has returned on its own.
      int got = sigtimedwait(&signals, nullptr, &tick);
      if (got == SIGINT || got == SIGTERM) {
        if (!asked) log_info("Server", "stopping: finishing the requests in flight");
        asked = true;
      }
      // Asked again on every tick until the listener is down.
      if (asked) server.stop();
    }
  });
  bool ok = server.run();
  done = true;
  // Joined before `server` and `signals` go out of scope, as the thread uses both by reference;
  // destroying a thread that is still joinable would also end the program.
  watcher.join();
  return ok ? 0 : 1;
}

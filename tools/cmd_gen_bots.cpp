// kelvari_tools gen-bots --server URL [--rounds A-B] [--per-round N] [--seed S] [--clear] [--dry-run FILE]
//
// Builds bot boards for the opponent pool (20 for each of rounds 1 to 20 by
// default), checks each one and uploads them as an administrator, or with
// --dry-run writes them in the local provider's opponent file instead.

#include <cstdio>
#include <cstdlib>

#include "bots/gen_bots_run.h"
#include "dashboard/credentials.h"
#include "dashboard/terminal_prompt.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "tool_command.h"

namespace {

using namespace kelvari;

// Turns the command line into one GenBotsOptions, hands it to run_gen_bots with the loaded game
// database and returns that run's exit code. Arguments are read left to right and refused with
// exit code 2 before the log level changes or any content loads. The run reaches the terminal
// through the callbacks set in the options.
constexpr const char* USAGE =
    "usage: kelvari_tools gen-bots --server URL [--rounds A-B] [--per-round N] [--seed S] [--clear]\n"
    "       kelvari_tools gen-bots --dry-run FILE [--rounds A-B] [--per-round N] [--seed S]\n"
    "\n"
    "Builds bot boards for the opponent pool, 20 for each of rounds 1 to 20 unless\n"
    "told otherwise, each bought from its round's gold by the shop's odds and\n"
    "checked by a battle against a reference board. The boards are uploaded as\n"
    "\"bot_rnd<round>_<index>_<time>\" at MMR 1000, signed in as an administrator\n"
    "with the balance dashboard's encrypted credentials (kelvari_dashboard\n"
    "--set-credentials); the pass phrase is asked once. --clear first deletes every\n"
    "earlier bot board of both pools. --dry-run FILE uploads nothing and writes the\n"
    "boards in the local provider's opponent file form. The seed is printed, so a\n"
    "generation can be repeated. Exits non-zero when any board was not stored.\n";

int usage() {
  std::fputs(USAGE, stderr);
  return 2;
}

// Accepts text only if strtoll consumes it all and the value lies in lo..hi; `out` is written on
// success alone. With 1..1000, "20" passes, while "", "20x" and "0" fail.
bool whole(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  char* end = nullptr;
  // strtoll never resets errno, so a stale error would make a valid number look out of range.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || errno != 0 || *end != '\0' || value < lo || value > hi) return false;
  out = value;
  return true;
}

}  // namespace

KELVARI_TOOL_COMMAND(gen_bots, "gen-bots", "build, check and upload bot boards: --server URL | --dry-run FILE") {
  tools::bots::GenBotsOptions options;
  bool has_server = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (arg == "--clear") {
      options.clear = true;
      continue;
    }
    // The options without a value have been handled above, so whatever remains must be followed by
    // one. `arg` stays bound to the option's own element when `++i` moves on to the value.
    if (i + 1 >= args.size()) return usage();
    const std::string& value = args[++i];
    int64_t n = 0;
    if (arg == "--server") {
      options.server = value;
      has_server = true;
    } else if (arg == "--dry-run") {
      options.dry_run = value;
    } else if (arg == "--per-round") {
      if (!whole(value, 1, 1000, n)) return usage();
      options.per_round = static_cast<int>(n);
    } else if (arg == "--seed") {
      char* end = nullptr;
      errno = 0;
      const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
      // strtoull accepts a minus sign and wraps the result, so "-1" would become the largest seed
      // without this test.
      if (value.empty() || value[0] == '-' || errno != 0 || *end != '\0') return usage();
      options.seed = seed;
    } else if (arg == "--rounds") {
      // "5" means rounds 5 to 5 and "3-7" means 3 to 7. "7-3" is refused, and so are "-5" and
      // "5-", whose missing half reaches whole() as empty text.
      const size_t dash = value.find('-');
      int64_t a = 0, b = 0;
      if (dash == std::string::npos) {
        if (!whole(value, 1, 1000, a)) return usage();
        b = a;
      } else if (!whole(value.substr(0, dash), 1, 1000, a) || !whole(value.substr(dash + 1), 1, 1000, b) || b < a) {
        return usage();
      }
      options.first_round = static_cast<int>(a);
      options.last_round = static_cast<int>(b);
    } else {
      return usage();
    }
  }
  // Equal when both targets are given or neither is, so exactly one passes. An empty --dry-run
  // value counts as not given.
  if (has_server == !options.dry_run.empty()) {
    std::fprintf(stderr, "kelvari_tools gen-bots: give either --server URL or --dry-run FILE\n");
    return usage();
  }
  if (options.clear && !options.dry_run.empty()) {
    std::fprintf(stderr, "kelvari_tools gen-bots: --clear needs a server; a dry run clears nothing\n");
    return usage();
  }

  set_console_log_level(LogLevel::ERROR);
  services().create<GameDatabase>();
  const fs::path data = user_data_dir();
  options.credentials_path = data / dashboard::CREDENTIALS_FILE_NAME;
  options.plain_credentials_path = data / dashboard::PLAIN_CREDENTIALS_FILE_NAME;
  // Only stored here; the prompt appears if and when the run calls it.
  options.ask_passphrase = [] { return dashboard::ask_line("Pass phrase of the admin creds: ", true); };
  options.out = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Piped output is normally buffered in blocks; flushing shows each line as it is produced.
    std::fflush(stdout);
  };
  options.err = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  const tools::bots::GenBotsOutcome outcome = tools::bots::run_gen_bots(GameDatabase::get(), options);
  // The run borrows the database by reference, so this must come after it returns.
  services().destroy<GameDatabase>();
  return outcome.exit_code;
}

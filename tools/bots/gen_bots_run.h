#pragma once
// One run of the gen-bots command: the generation, then either the dry run's
// file or the administrator's sign-in, the clearing of earlier bots and the
// uploads, and the closing summary. The command and the tests against our
// server both run it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bots/bot_upload.h"
#include "engine/core/net/http_client.h"

namespace kelvari::tools::bots {

struct GenBotsOptions {
  std::string server;  // the backend's address; empty: the game's
  int first_round = 1;
  int last_round = MAX_ROUND;
  int per_round = BOTS_PER_ROUND;
  std::optional<uint64_t> seed;  // none: drawn from entropy (and printed)
  bool clear = false;
  std::filesystem::path dry_run;  // non-empty: write the boards here and upload nothing
  std::filesystem::path credentials_path;
  std::filesystem::path plain_credentials_path;
  // Asks the pass phrase once; nothing when the developer gives none.
  std::function<std::optional<std::string>()> ask_passphrase;
  HttpClient* http = nullptr;  // nullptr: a client of its own
  // One frame of waiting for the server; empty: the client and the main
  // scheduler are pumped at the wall clock's pace.
  std::function<void()> frame;
  UploadOptions upload{};
  double request_timeout_sec = 30.0;
  int64_t unix_seconds = -1;  // -1: now
  // Hears each line the command prints (standard output), and each warning or error (standard error).
  std::function<void(const std::string&)> out;
  std::function<void(const std::string&)> err;
};

struct GenBotsOutcome {
  int exit_code = 0;
  uint64_t seed = 0;
  GenerationSummary summary;
};

// Runs to the end, pumping the HTTP client and the main scheduler while it
// waits for the server.
GenBotsOutcome run_gen_bots(const GameDatabase& db, GenBotsOptions options);

}  // namespace kelvari::tools::bots

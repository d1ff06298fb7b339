#pragma once
// The server's settings: defaults, then the configuration file, then the
// command line, each overriding the one before.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "game/database/balance_version.h"
#include "server/auth_crypto.h"
#include "server/bundle_publisher.h"
#include "server/identity_config.h"
#include "server/server_clock.h"
#include "server/sign_in_limiter.h"

namespace kelvari::server {

struct ServerConfig {
  std::string host = "127.0.0.1";
  int port = 8090;       // 0 picks a free port
  fs::path data_dir;     // empty: "server" in the user data folder
  fs::path config_path;  // empty: "server.cfg" in the data folder, when present
  fs::path schema_path;  // empty: the built-in schema
  fs::path tls_cert;
  fs::path tls_key;
  int io_threads = 0;           // threads serving the sockets; 0: one per core, at most 4
  int threads = 16;             // workers for the database and password hashing
  int max_connections = 10000;  // more are answered 503 and closed
  size_t max_header_bytes = 16384;
  size_t max_body_bytes = 4u << 20;
  // A request's head must arrive within the first, its body within the
  // second, and a keep-alive connection may sit silent for the third.
  int64_t header_timeout_seconds = 10;
  int64_t body_timeout_seconds = 30;
  int64_t idle_timeout_seconds = 60;
  int64_t default_per_page = 30;
  int64_t max_per_page = 500;
  // A JSON field's largest value unless its schema says otherwise.
  int64_t max_json_field_bytes = 1 << 20;
  // A list answer stops taking rows past this many bytes of them, so that
  // large rows cannot make one page cost gigabytes.
  int64_t max_list_bytes = 8 << 20;
  // Peers whose X-Forwarded-For is believed (reverse proxies): requests from
  // them are counted and logged under the client address they forward.
  std::vector<std::string> trusted_proxies;
  bool access_log = true;
  // Empty: access lines go to standard output with the rest of the log (for
  // the service manager). Else they go to this file, which is moved to
  // "FILE.1" (replacing the one before) when it reaches the size.
  fs::path access_log_file;
  int64_t access_log_max_bytes = 64 << 20;

  std::string token_secret;  // empty: read from the secret file
  // The secret file, made on first start when missing; servers behind one
  // proxy name the same file (empty: "token_secret" in the data folder).
  fs::path token_secret_file;
  int64_t token_ttl_seconds = 14 * 24 * 3600;
  int64_t admin_token_ttl_seconds = 24 * 3600;
  // An administrator's session ends this long after its sign-in, however
  // often its token is refreshed.
  int64_t admin_session_max_seconds = 7 * 24 * 3600;
  // A verified token's account is held in memory this long (0: read at every
  // request); writes of this server drop it at once, others show after this.
  int64_t token_cache_ms = 1000;
  PasswordCost password_cost;
  int max_parallel_hashes = 4;  // each Argon2id run holds its memory cost
  int max_queued_hashes = 4;    // waiting beyond those; more are answered 503 at once
  SignInLimits sign_in_limits;

  // Where rows live: "sqlite" (one file in the data folder) or "postgresql"
  // (`postgres` is a libpq connection string without the password, which
  // comes from `postgres_password_file` or the PGPASSWORD variable).
  std::string storage_kind = "sqlite";
  std::string postgres;
  fs::path postgres_password_file;
  int pool_size = 0;  // connections to PostgreSQL; 0: one per worker thread
  int64_t statement_timeout_ms = 10000;
  int64_t schema_lock_timeout_ms = 2000;  // a schema change at start waits this long for a lock, then tries again
  // The opponent pools' "@random" lists answered from memory (see
  // pool_index.h): other servers' writes show within `pool_index_refresh_ms`,
  // and every pool is read again whole every `pool_index_rebuild_seconds`.
  bool pool_index = true;
  int64_t pool_index_refresh_ms = 1000;
  int64_t pool_index_rebuild_seconds = 300;
  int64_t pool_row_cache_mb = 256;  // rows answered from the pools, held to answer them again

  IdentityConfig identity;  // the sign-in routes and their providers
  BundleSettings bundles;   // the published opponent bundles ("bundles" in the data folder)

  // The game's content (species, trinkets, trainers), read at start: the
  // server rates runs and replays battles with it and refuses to start
  // without it. Empty: the content folder the build knows.
  fs::path content_dir;
  // The balance of that content: runs of another version are never ranked
  // by this server, and their battles cannot be replayed here.
  int64_t balance_version = BALANCE_VERSION;
  // Battle replays waiting for the replay thread; more are dropped (logged).
  int64_t resimulate_queue = 64;
  // The share (percent) of accepted ranked runs whose battles are replayed.
  int64_t resimulate_percent = 5;
  // Settlements one account may ask for a minute (each fights its run again).
  int64_t settlements_per_minute = 6;

  // The balance dashboard's routes: the rows one request reads at most, and
  // its largest answer; past either the answer is cut and says "truncated".
  int64_t dashboard_max_rows = 200000;
  int64_t dashboard_max_answer_bytes = 16 << 20;

  // The time every part of the server reads; empty: the system's. Tests
  // give a ManualClock and move it.
  std::shared_ptr<const ServerClock> clock;
  const ServerClock& time() const { return clock ? *clock : ServerClock::system(); }

  fs::path database_path() const { return data_dir / "kelvari.db"; }
  fs::path secret_path() const { return token_secret_file.empty() ? data_dir / "token_secret" : token_secret_file; }
};

// The command line after the program name. Besides the options it may hold a
// command ("admin-create EMAIL", "user-role USERNAME ROLE"); `command` gets
// its words.
struct CommandLine {
  bool ok = true;
  bool help = false;
  std::string error;
  std::vector<std::string> command;
};

CommandLine parse_command_line(const std::vector<std::string>& args, ServerConfig& config);

// Reads the configuration file named by `config.config_path` (or the default
// one) into `config`, then applies the command line again so that it wins.
// False with `error` set when a named file is missing or a value is invalid.
bool load_config_file(ServerConfig& config, const std::vector<std::string>& args, std::string& error);

// Fills the defaults that depend on the environment (the data folder).
void finish_config(ServerConfig& config);

std::string usage_text();

// An IPv4 or IPv6 address in its usual written form ("" when `text` is no
// address), so that addresses compare as text.
std::string normal_address(std::string_view text);

}  // namespace kelvari::server

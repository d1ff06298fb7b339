/*
 * Builds the server's settings from three layers: defaults, then the configuration file, then the
 * command line. The command line is parsed before load_config_file, since it may name the file or
 * the data folder, and again after the file, so that its options win. Each reader leaves a setting
 * alone when its key is missing, which lets the layers stack. The first fault stops the work with
 * a message and may leave the config partly changed, so a caller must not go on with it after a
 * failure.
 */
#include "server/server_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

#include "engine/core/config_file.h"
#include "engine/core/strings.h"

namespace kelvari::server {
namespace {

// Splits at the last colon, so that an IPv6 host keeps its own: "[::1]:8090" gives host "::1" and
// port 8090. A text with no colon or with nothing before it is refused. The host is not checked
// here, and `config` is written only once the port has passed.
bool parse_listen(std::string_view text, ServerConfig& config) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string_view port_text = text.substr(colon + 1);
  int port = -1;
  auto result = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The end pointer must reach the end of the text, or "80x" would pass as 80. An empty port fails
  // with an error code, and port 0 is accepted.
  if (result.ec != std::errc() || result.ptr != port_text.data() + port_text.size() || port < 0 || port > 65535)
    return false;
  config.host = std::string(host);
  config.port = port;
  return true;
}

// "[section] key", as error messages name a setting.
std::string setting(std::string_view section, std::string_view key) {
  std::string out = "[";
  out.append(section).append("] ").append(key);
  return out;
}

// Reads an integer setting within [lo, hi]; a missing key keeps `out`.
bool read_int(const ConfigFile& file, std::string_view section, std::string_view key, int64_t lo, int64_t hi,
              int64_t& out, std::string& error) {
  if (!file.has_key(section, key)) return true;
  Variant value = file.get_value(section, key);
  // The type is tested first, so get() runs only on an integer; a quoted "5" or a 5.0 is refused,
  // not converted.
  if (!value.is_number_integer() || value.get<int64_t>() < lo || value.get<int64_t>() > hi) {
    error = setting(section, key) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  out = value.get<int64_t>();
  return true;
}

// For fields that are not int64_t. The value is checked at 64 bits and narrowed only afterwards,
// so `lo` and `hi` must both fit in T. A missing key carries the current value through unchanged.
template <typename T>
bool read_int_as(const ConfigFile& file, std::string_view section, std::string_view key, int64_t lo, int64_t hi, T& out,
                 std::string& error) {
  int64_t value = static_cast<int64_t>(out);
  if (!read_int(file, section, key, lo, hi, value, error)) return false;
  out = static_cast<T>(value);
  return true;
}

// A key that is present but empty does overwrite `out` with an empty text; callers that want to
// keep the old value then have to test for it, as read_path does.
bool read_text(const ConfigFile& file, std::string_view section, std::string_view key, std::string& out,
               std::string& error) {
  if (!file.has_key(section, key)) return true;
  Variant value = file.get_value(section, key);
  if (!value.is_string()) {
    error = setting(section, key) + " must be a quoted text";
    return false;
  }
  out = value.get<std::string>();
  return true;
}

// Only a real boolean counts: 0, 1 or a quoted "true" is an error.
bool read_bool(const ConfigFile& file, std::string_view section, std::string_view key, bool& out,
               std::string& error) {
  if (!file.has_key(section, key)) return true;
  Variant value = file.get_value(section, key);
  if (!value.is_boolean()) {
    error = setting(section, key) + " must be true or false";
    return false;
  }
  out = value.get<bool>();
  return true;
}

// Unlike read_text, an empty text keeps the path already set, so a key left blank in the file does
// not wipe a default.
bool read_path(const ConfigFile& file, std::string_view section, std::string_view key, fs::path& out,
               std::string& error) {
  std::string text;
  if (!read_text(file, section, key, text, error)) return false;
  if (!text.empty()) out = text;
  return true;
}

}  // namespace

// Gives each IP address one spelling, so that addresses can be compared as texts:
// "2001:DB8:0:0:0:0:0:1" becomes "2001:db8::1". The answer is empty when the text is neither IPv4
// nor IPv6, which apply_file takes as a fault.
std::string normal_address(std::string_view text) {
  std::string copy(text);
  // Sized for IPv6, the larger of the two families, so both buffers serve IPv4 too.
  unsigned char bytes[sizeof(in6_addr)];
  char out[INET6_ADDRSTRLEN];
  for (int family : {AF_INET, AF_INET6})
    if (inet_pton(family, copy.c_str(), bytes) == 1 && inet_ntop(family, bytes, out, sizeof out)) return out;
  return {};
}

namespace {

// Copies the file's settings over `config` and stops at the first bad one. Settings read before it
// stay changed.
bool apply_file(const ConfigFile& file, ServerConfig& config, std::string& error) {
  std::string listen;
  if (!read_text(file, "server", "listen", listen, error)) return false;
  // An empty `listen` keeps the address and port already set.
  if (!listen.empty() && !parse_listen(listen, config)) {
    error = "[server] listen must read ADDRESS:PORT";
    return false;
  }
  std::string proxies;
  if (!read_text(file, "server", "trusted_proxies", proxies, error)) return false;
  if (!proxies.empty()) {
    // The file's list replaces the earlier one and is not added to it.
    config.trusted_proxies.clear();
    for (size_t start = 0; start <= proxies.size();) {
      size_t comma = std::min(proxies.find(',', start), proxies.size());
      std::string address = normal_address(trim(std::string_view(proxies).substr(start, comma - start)));
      start = comma + 1;
      if (address.empty()) {
        error = "[server] trusted_proxies must list IP addresses, separated by commas";
        return false;
      }
      config.trusted_proxies.push_back(address);
    }
  }
  if (!read_bool(file, "server", "access_log", config.access_log, error)) return false;
  if (!read_bool(file, "storage", "pool_index", config.pool_index, error)) return false;
  if (!read_text(file, "storage", "kind", config.storage_kind, error)) return false;
  // Checked whether or not the file has the key, so the value set beforehand must be one of the
  // two as well.
  if (config.storage_kind != "sqlite" && config.storage_kind != "postgresql") {
    error = "[storage] kind must be \"sqlite\" or \"postgresql\"";
    return false;
  }
  auto& limits = config.sign_in_limits;
  // The && chain reads in order and stops at the first failure, so `error` describes that one
  // setting. A new setting belongs in this chain with its range: read_int for an int64_t field,
  // read_int_as for other integer types. Bounds such as int64_t{1} << 40 need the 64-bit operand,
  // as the shift would overflow an int. Ranges are in the unit the key names: argon2_memlimit_kib
  // ends at 4 << 20 = 4194304 KiB, which is 4 GiB.
  return read_text(file, "storage", "postgres", config.postgres, error) &&
         read_path(file, "storage", "postgres_password_file", config.postgres_password_file, error) &&
         read_int_as(file, "storage", "pool_size", 0, 4096, config.pool_size, error) &&
         read_int(file, "storage", "pool_index_refresh_ms", 0, int64_t{3600} * 1000, config.pool_index_refresh_ms,
                  error) &&
         read_int(file, "storage", "pool_index_rebuild_seconds", 0, int64_t{7} * 86400,
                  config.pool_index_rebuild_seconds, error) &&
         read_int(file, "storage", "pool_row_cache_mb", 0, int64_t{1} << 20, config.pool_row_cache_mb, error) &&
         read_int(file, "storage", "statement_timeout_ms", 0, int64_t{3600} * 1000, config.statement_timeout_ms,
                  error) &&
         read_int(file, "storage", "schema_lock_timeout_ms", 10, int64_t{600} * 1000, config.schema_lock_timeout_ms,
                  error) &&
         read_path(file, "server", "tls_cert", config.tls_cert, error) &&
         read_path(file, "server", "tls_key", config.tls_key, error) &&
         read_path(file, "server", "schema", config.schema_path, error) &&
         read_path(file, "server", "access_log_file", config.access_log_file, error) &&
         read_int(file, "server", "access_log_max_bytes", 4096, int64_t{1} << 40, config.access_log_max_bytes, error) &&
         read_int_as(file, "server", "io_threads", 0, 256, config.io_threads, error) &&
         read_int_as(file, "server", "threads", 1, 4096, config.threads, error) &&
         read_int_as(file, "server", "max_connections", 1, 1000000, config.max_connections, error) &&
         read_int_as(file, "server", "max_header_bytes", 1024, 1 << 20, config.max_header_bytes, error) &&
         read_int(file, "server", "header_timeout_seconds", 1, 3600, config.header_timeout_seconds, error) &&
         read_int(file, "server", "body_timeout_seconds", 1, 3600, config.body_timeout_seconds, error) &&
         read_int(file, "server", "idle_timeout_seconds", 1, 86400, config.idle_timeout_seconds, error) &&
         read_int_as(file, "server", "max_body_bytes", 1024, int64_t{1} << 30, config.max_body_bytes, error) &&
         read_int(file, "server", "default_per_page", 1, 10000, config.default_per_page, error) &&
         read_int(file, "server", "max_per_page", 1, 10000, config.max_per_page, error) &&
         read_int(file, "server", "max_json_field_bytes", 16, int64_t{1} << 30, config.max_json_field_bytes, error) &&
         read_int(file, "server", "max_list_bytes", 1024, int64_t{1} << 34, config.max_list_bytes, error) &&
         read_text(file, "auth", "token_secret", config.token_secret, error) &&
         read_path(file, "auth", "token_secret_file", config.token_secret_file, error) &&
         read_int(file, "auth", "token_ttl_seconds", 60, int64_t{10} * 365 * 86400, config.token_ttl_seconds, error) &&
         read_int(file, "auth", "admin_token_ttl_seconds", 60, int64_t{365} * 86400, config.admin_token_ttl_seconds,
                  error) &&
         read_int(file, "auth", "admin_session_max_seconds", 60, int64_t{365} * 86400, config.admin_session_max_seconds,
                  error) &&
         read_int(file, "auth", "token_cache_ms", 0, 60000, config.token_cache_ms, error) &&
         read_int_as(file, "auth", "argon2_opslimit", 1, 100, config.password_cost.opslimit, error) &&
         read_int_as(file, "auth", "argon2_memlimit_kib", 8, int64_t{4} << 20, config.password_cost.memlimit_kib,
                     error) &&
         read_int_as(file, "auth", "max_parallel_hashes", 1, 256, config.max_parallel_hashes, error) &&
         read_int_as(file, "auth", "max_queued_hashes", 0, 4096, config.max_queued_hashes, error) &&
         read_int_as(file, "auth", "sign_in_max_failures_per_identity", 1, 1000000, limits.max_per_identity, error) &&
         read_int_as(file, "auth", "sign_in_max_failures_per_address", 1, 1000000, limits.max_per_address, error) &&
         read_int(file, "auth", "sign_in_window_seconds", 1, 86400, limits.window_seconds, error) &&
         read_path(file, "game", "content_dir", config.content_dir, error) &&
         read_int(file, "game", "balance_version", 0, int64_t{1} << 40, config.balance_version, error) &&
         read_int(file, "game", "resimulate_queue", 1, 100000, config.resimulate_queue, error) &&
         read_int(file, "game", "resimulate_percent", 0, 100, config.resimulate_percent, error) &&
         read_int(file, "game", "settlements_per_minute", 1, 1000000, config.settlements_per_minute, error) &&
         read_int(file, "dashboard", "max_rows", 1, int64_t{1} << 32, config.dashboard_max_rows, error) &&
         read_int(file, "dashboard", "max_answer_bytes", 1024, int64_t{1} << 32, config.dashboard_max_answer_bytes,
                  error) &&
         read_identity_config(file, config.identity, error) && read_bundle_settings(file, config.bundles, error);
}

}  // namespace

// The defaults are written out as plain text, so a change to them elsewhere has to be repeated
// here by hand. The commands are only described: parse_command_line collects their words without
// checking names or counts.
std::string usage_text() {
  return "Usage: kelvari_server [options] [command]\n"
         "Options:\n"
         "  --listen ADDR:PORT   address to listen on (default 127.0.0.1:8090)\n"
         "  --data-dir DIR       database, token secret and server.cfg (default: the user data folder)\n"
         "  --config FILE        configuration file (default: DIR/server.cfg when present)\n"
         "  --tls-cert FILE      serve HTTPS with this certificate chain (PEM)\n"
         "  --tls-key FILE       and this private key (PEM)\n"
         "  --help               this text\n"
         "Commands:\n"
         "  admin-create EMAIL          add an administrator; the password is read from the\n"
         "                              KELVARI_ADMIN_PASSWORD variable, else from standard input\n"
         "  user-role USERNAME ROLE     give an account a role (\"admin\" or \"\")\n"
         "  resimulate USER RUN [ROUND] replay the run's recorded battles (or one round's) and\n"
         "                              compare them with its ledger; a differing one is disputed\n"
         "  season-start NUMBER --ends-at TIME\n"
         "                              close the active season and open season NUMBER, ending\n"
         "                              at TIME (UTC, \"2026-03-01 00:00:00Z\" or \"2026-03-01T00:00:00Z\")\n";
}

// Options go straight into `config`, other words into `command` in their order, so options may
// stand before or after the command. `args` must begin after the program's own name, since the
// first entry is treated like the rest. When an option is repeated, the last one wins.
CommandLine parse_command_line(const std::vector<std::string>& args, ServerConfig& config) {
  CommandLine out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the option's value and moves the loop's own index past it, so
    // that it is not read again as a command word.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        out.ok = false;
        out.error = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a later bad option still sets `ok` to false.
      out.help = true;
    } else if (arg == "--listen") {
      if (!value(text)) return out;
      if (!parse_listen(text, config)) {
        out.ok = false;
        out.error = "--listen must read ADDRESS:PORT";
        return out;
      }
    } else if (arg == "--data-dir" || arg == "--config" || arg == "--tls-cert" || arg == "--tls-key") {
      if (!value(text)) return out;
      // The last arm has no test of its own: a path option added to the condition above also needs
      // an arm here, or its value would land in tls_key.
      fs::path& target = arg == "--data-dir"   ? config.data_dir
                         : arg == "--config"   ? config.config_path
                         : arg == "--tls-cert" ? config.tls_cert
                                               : config.tls_key;
      target = text;
    } else if (arg == "--ends-at" && !out.command.empty()) {
      // Belongs to the command, so it is passed on with its value: "season-start 5 --ends-at T"
      // becomes four words. Before any command word it falls through to the unknown options, and
      // this branch has to come ahead of that one.
      out.command.push_back(arg);
      if (!value(text)) return out;
      out.command.push_back(text);
    } else if (arg.starts_with("--")) {
      out.ok = false;
      out.error = "unknown option " + arg;
      return out;
    } else {
      out.command.push_back(arg);
    }
  }
  return out;
}

// Fills only the folders that are still empty, so calling it again changes nothing and a folder
// named by the user stays.
void finish_config(ServerConfig& config) {
  if (config.data_dir.empty()) config.data_dir = user_data_dir() / "server";
  if (config.content_dir.empty()) config.content_dir = kelvari::content_dir();
}

// `config` must already hold the result of parsing the same `args`, because the file's path and
// the data folder are taken from it.
bool load_config_file(ServerConfig& config, const std::vector<std::string>& args, std::string& error) {
  // Has to come first: without a data folder there is no place to look for server.cfg.
  finish_config(config);
  fs::path path = config.config_path;
  // Remembered before the default path is filled in, since only a file that was asked for has to
  // exist; a missing default one is no error.
  bool named = !path.empty();
  if (!named) path = config.data_dir / "server.cfg";
  // With an error code exists() does not throw; a path that cannot be examined counts as not
  // there.
  std::error_code ec;
  if (fs::exists(path, ec)) {
    ConfigFile file;
    if (!file.load(path)) {
      error = "cannot read the configuration file " + path.string();
      return false;
    }
    if (!apply_file(file, config, error)) {
      // Puts the file's path before the setting's name, as in "server.cfg: [server] listen must
      // read ADDRESS:PORT".
      error = path.string() + ": " + error;
      return false;
    }
    // The command line overrides the file.
    CommandLine again = parse_command_line(args, config);
    // The second parse matters for what it writes into `config`; its command words are dropped.
    if (!again.ok) {
      error = again.error;
      return false;
    }
  } else if (named) {
    error = "configuration file " + path.string() + " not found";
    return false;
  }
  // True when exactly one of the two is set. Tested after all layers are merged, so the
  // certificate may come from the file and its key from the command line.
  if (config.tls_cert.empty() != config.tls_key.empty()) {
    error = "a TLS certificate needs its key and a key its certificate";
    return false;
  }
  return true;
}

}  // namespace kelvari::server

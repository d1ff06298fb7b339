/*
 * Reads the identity section of a config file into an `IdentityConfig`, checking types and ranges
 * on the way. Small readers handle one key each and share a contract: an absent key leaves the
 * field as it was, so the values already in the struct act as defaults, and a bad one fills
 * `error` and returns false. `read_identity_config` chains them and stops at the first failure.
 */
#include "server/identity_config.h"

#include "engine/core/config_file.h"

namespace kelvari::server {
namespace {

constexpr std::string_view SECTION = "identity";

std::string setting(std::string_view key) { return "[identity] " + std::string(key); }

// The message names the key but not its value, since some of these settings are secrets.
bool read_text(const ConfigFile& file, std::string_view key, std::string& out, std::string& error) {
  if (!file.has_key(SECTION, key)) return true;
  Variant value = file.get_value(SECTION, key);
  if (!value.is_string()) {
    error = setting(key) + " must be a quoted text";
    return false;
  }
  out = value.get<std::string>();
  return true;
}

// Trailing slashes are dropped so that the stored address has one form: "host/path//" becomes
// "host/path". This also applies to a value already in `out` when the key is absent.
bool read_url(const ConfigFile& file, std::string_view key, std::string& out, std::string& error) {
  if (!read_text(file, key, out, error)) return false;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return true;
}

// Both bounds are inclusive, and a number written with a fraction is refused even if it is whole:
// with 1 to 120, 120 passes while 121 and 8.0 fail.
bool read_int(const ConfigFile& file, std::string_view key, int64_t lo, int64_t hi, int64_t& out, std::string& error) {
  if (!file.has_key(SECTION, key)) return true;
  Variant value = file.get_value(SECTION, key);
  if (!value.is_number_integer() || value.get<int64_t>() < lo || value.get<int64_t>() > hi) {
    error = setting(key) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  out = value.get<int64_t>();
  return true;
}

}  // namespace

bool read_identity_config(const ConfigFile& file, IdentityConfig& config, std::string& error) {
  if (file.has_key(SECTION, "test_providers")) {
    Variant value = file.get_value(SECTION, "test_providers");
    if (!value.is_boolean()) {
      error = setting("test_providers") + " must be true or false";
      return false;
    }
    config.test_providers = value.get<bool>();
  }
  // `&&` stops at the first bad setting, so `error` describes that one and later keys are not
  // read. Fields read before it keep their new values, so after a false return `config` may be
  // partly updated. A new setting needs its own link in this chain to be read.
  bool ok = read_url(file, "primary_url", config.primary_url, error) &&
            read_int(file, "steam_app_id", 0, int64_t{1} << 40, config.steam_app_id, error) &&
            read_text(file, "steam_web_api_key", config.steam_web_api_key, error) &&
            read_url(file, "steam_web_api_url", config.steam_web_api_url, error) &&
            read_text(file, "steam_identity", config.steam_identity, error) &&
            read_url(file, "steam_openid_url", config.steam_openid_url, error) &&
            read_text(file, "google_client_id", config.google_client_id, error) &&
            read_text(file, "google_client_secret", config.google_client_secret, error) &&
            read_url(file, "google_auth_url", config.google_auth_url, error) &&
            read_url(file, "google_token_url", config.google_token_url, error) &&
            read_url(file, "google_jwks_url", config.google_jwks_url, error) &&
            read_text(file, "google_issuer", config.google_issuer, error) &&
            read_text(file, "google_scope", config.google_scope, error) &&
            read_text(file, "auth_methods_shape", config.auth_methods_shape, error) &&
            read_text(file, "apple_bundle_id", config.apple_bundle_id, error) &&
            read_url(file, "apple_jwks_url", config.apple_jwks_url, error) &&
            read_text(file, "apple_issuer", config.apple_issuer, error) &&
            read_int(file, "outbound_timeout_seconds", 1, 120, config.outbound_timeout_seconds, error) &&
            read_int(file, "outbound_max_bytes", 1024, 64 << 20, config.outbound_max_bytes, error) &&
            read_int(file, "jwks_refetch_seconds", 0, 86400, config.jwks_refetch_seconds, error) &&
            read_int(file, "clock_leeway_seconds", 0, 600, config.clock_leeway_seconds, error) &&
            read_int(file, "resend_window_seconds", 0, 3600, config.resend_window_seconds, error) &&
            read_int(file, "stash_seconds", 1, 3600, config.stash_seconds, error) &&
            read_int(file, "requests_per_minute", 1, 1000000, config.requests_per_minute, error);
  if (!ok) return false;
  // Checked after the reads, so the value already in the struct must pass too when the key is
  // absent. The comparison is exact, including case.
  if (config.auth_methods_shape != "authProviders" && config.auth_methods_shape != "oauth2") {
    error = setting("auth_methods_shape") + " must be \"authProviders\" or \"oauth2\"";
    return false;
  }
  return true;
}

}  // namespace kelvari::server

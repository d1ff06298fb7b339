#pragma once
// Settings of the sign-in routes: the identity providers the server checks
// proofs with, the game's own ids there, and the limits of the routes that
// anyone may call. Every provider address is a setting, so that tests can
// point the server at providers of their own on the loopback address.

#include <cstdint>
#include <string>

namespace kelvari {
class ConfigFile;
}

namespace kelvari::server {

struct IdentityConfig {
  // Plain-HTTP provider addresses (the test providers on 127.0.0.1) are
  // refused unless this is set; production providers speak HTTPS only.
  bool test_providers = false;
  // The primary backend address the app-link redirects name
  // ("<primary_url>/applink/steam"), without a trailing slash.
  std::string primary_url;

  // Steam: Web-API ticket checks and the OpenID provider.
  int64_t steam_app_id = 0;       // 0: the Steam routes refuse every ticket
  std::string steam_web_api_key;  // the publisher key; never logged
  std::string steam_web_api_url = "https://partner.steam-api.com";
  std::string steam_identity = "fzsrizjibmkckeh";  // the identity the game asks its tickets for
  std::string steam_openid_url = "https://steamcommunity.com";

  // Google through OAuth 2.0 with PKCE.
  std::string google_client_id;      // empty: no "google" entry in auth-methods
  std::string google_client_secret;  // never logged
  std::string google_auth_url = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string google_token_url = "https://oauth2.googleapis.com/token";
  std::string google_jwks_url = "https://www.googleapis.com/oauth2/v3/certs";
  std::string google_issuer = "https://accounts.google.com";
  std::string google_scope = "openid";
  // Where auth-methods lists the providers: "authProviders" or "oauth2".
  std::string auth_methods_shape = "authProviders";

  // Sign in with Apple.
  std::string apple_bundle_id;  // the audience of the identity tokens; empty: Apple refused
  std::string apple_jwks_url = "https://appleid.apple.com/auth/keys";
  std::string apple_issuer = "https://appleid.apple.com";

  // Calls to the providers.
  int64_t outbound_timeout_seconds = 8;
  int64_t outbound_max_bytes = 1 << 20;
  // An unknown key id fetches a provider's key set again, at most this often.
  int64_t jwks_refetch_seconds = 30;
  // Leeway on token expiry and issue times.
  int64_t clock_leeway_seconds = 60;
  // A proof re-sent within this time (its answer was lost) gets the first answer again.
  int64_t resend_window_seconds = 120;
  // App-link redirects are kept this long for the game to claim.
  int64_t stash_seconds = 600;
  // Requests per address and minute to each sign-in route.
  int64_t requests_per_minute = 120;
};

// Reads the "[identity]" section; false with `error` on an invalid value.
bool read_identity_config(const ConfigFile& file, IdentityConfig& config, std::string& error);

}  // namespace kelvari::server

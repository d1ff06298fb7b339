#pragma once
// The routes the game's sign-in flows call: each proof (a Steam Web-API
// ticket, a Steam OpenID assertion, a Google authorization code with its
// PKCE verifier, an Apple identity token with its raw nonce) is checked with
// its issuer and bound to an account of the `users` collection, whose game
// user id is the Steam id, "google:<sub>" or "apple:<sub>". Besides them: the
// app-link bounce pages, the claim of a stashed redirect and the sign-in
// diagnostics. Each proof is the only defence of its flow, so every check
// happens here: issuer signature, audience, expiry, nonce or PKCE, single
// use and the allowed return addresses.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/id_token.h"
#include "server/identity_config.h"
#include "server/record_api.h"
#include "server/record_store.h"
#include "server/route_table.h"
#include "server/schema.h"

namespace kelvari::server {

class SignInRoutes {
 public:
  SignInRoutes(const IdentityConfig& config, const Schema& schema, RecordStore& store, RecordApi& api,
               const ServerClock& clock);
  ~SignInRoutes();
  SignInRoutes(const SignInRoutes&) = delete;
  SignInRoutes& operator=(const SignInRoutes&) = delete;

  void add_routes(RouteTable& table);

  // Key-set fetches so far (for tests and the operator's eye).
  int google_key_fetches() const { return _google_keys.fetches(); }
  int apple_key_fetches() const { return _apple_keys.fetches(); }

  // The account of a verified game user id, made on first use; locks the
  // game's anonymous account of that id out. Nothing when the store fails.
  std::optional<Dict> bind_account(const std::string& user_id);

 private:
  ApiResponse steam_ticket_verify(const ApiRequest& request);
  ApiResponse steam_persona(const ApiRequest& request);
  ApiResponse steam_openid_verify(const ApiRequest& request);
  ApiResponse auth_methods(const ApiRequest& request);
  ApiResponse auth_with_oauth2(const ApiRequest& request);
  ApiResponse apple_identity_verify(const ApiRequest& request);
  ApiResponse applink_page(std::string_view kind, const ApiRequest& request);
  ApiResponse applink_steam(const ApiRequest& request);
  ApiResponse applink_google(const ApiRequest& request);
  ApiResponse applink_claim(const ApiRequest& request);
  ApiResponse signin_diag(const ApiRequest& request);

  // Runs `verify` once per proof: the same proof again within the resend
  // window (its answer was lost on the way) gets the first answer, and a
  // proof sent twice at once is verified once.
  ApiResponse once_per_proof(const std::string& key, const std::function<ApiResponse()>& verify);
  std::optional<ApiResponse> stored_answer(const std::string& digest);
  // True the first time `key` is seen within its lifetime.
  bool first_use(const std::string& key, int64_t until);
  void sweep_marks(const CollectionSpec& spec, int64_t now);
  bool within_rate(const std::string& address);
  void lock_anonymous(const std::string& user_id, const std::string& account_id);
  bool keep_report(std::string_view kind, const Dict& report);
  ApiResponse signed_in(const std::string& user_id, Dict answer, const std::string& token_key);
  std::string outbound_get(const std::string& url, int& status, bool& answered) const;
  bool allowed_loopback(std::string_view url) const;

  const IdentityConfig& _config;
  const ServerClock& _clock;
  const Schema& _schema;
  RecordStore& _store;
  RecordApi& _api;
  JwksCache _google_keys;
  JwksCache _apple_keys;

  struct Resent {
    ApiResponse answer;
    int64_t until = 0;
  };
  std::mutex _mutex;
  std::map<std::string, Resent> _resent;
  std::map<std::string, std::shared_ptr<std::mutex>> _in_flight;
  std::atomic<int64_t> _marks{0};
  std::unordered_map<std::string, std::pair<int64_t, int64_t>> _rates;  // address -> (minute, count)
};

}  // namespace kelvari::server

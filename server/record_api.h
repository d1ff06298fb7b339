#pragma once
// The REST routes of the record collections and the account routes, free of
// any HTTP library: a request in, a status and a JSON body out. Access rules,
// ownership, validation and tokens are decided here; rows are kept by the
// RecordStore.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "server/api_message.h"
#include "server/auth_crypto.h"
#include "server/record_store.h"
#include "server/run_logs.h"
#include "server/schema.h"
#include "server/server_config.h"
#include "server/sign_in_limiter.h"

namespace kelvari::server {

// The account behind a request's token.
struct Caller {
  bool signed_in = false;
  bool admin = false;
  std::string id;
  std::string collection;
  Dict account;
  // Of the token the request came with.
  int64_t token_generation = 0;
  int64_t session_start = 0;
};

class RecordApi {
 public:
  // Sign-in counts are kept in `shared_counts` and the run logs' counts in
  // `shared_run_logs` when given (servers sharing one database), else in
  // this process.
  RecordApi(const Schema& schema, RecordStore& store, const ServerConfig& config, std::string token_secret,
            SignInWindows* shared_counts = nullptr, SignInWindows* shared_run_logs = nullptr);

  ApiResponse health() const;
  ApiResponse list(std::string_view collection, const ApiRequest& request);
  // Whether the list may be answered without waiting for the database (it
  // is still only tried so: see WaitRefusal).
  bool may_list_from_memory(std::string_view collection, const ApiRequest& request) const;
  ApiResponse view(std::string_view collection, std::string_view id, const ApiRequest& request);
  ApiResponse create(std::string_view collection, const ApiRequest& request);
  ApiResponse update(std::string_view collection, std::string_view id, const ApiRequest& request);
  ApiResponse remove(std::string_view collection, std::string_view id, const ApiRequest& request);

  ApiResponse auth_with_password(std::string_view collection, const ApiRequest& request);
  ApiResponse auth_refresh(std::string_view collection, const ApiRequest& request);
  ApiResponse admin_auth_with_password(const ApiRequest& request);
  // Administrator tokens are renewed here only, with their own lifetime.
  ApiResponse admin_auth_refresh(const ApiRequest& request);
  // Ends every token of the caller's account, on every server sharing the
  // store (within `token_cache_ms` on the others): 204.
  ApiResponse auth_sign_out(std::string_view collection, const ApiRequest& request);
  ApiResponse admin_auth_sign_out(const ApiRequest& request);

  // For the sign-in routes: a player token for an account row expiring at
  // `expires` (Unix seconds; the same account and expiry give the same
  // token), the expiry of a token issued now, and the account behind a
  // request's token (nothing without a valid one).
  std::string issue_player_token(const Dict& account, int64_t expires) const;
  int64_t player_token_expiry() const;
  std::optional<Caller> token_caller(const ApiRequest& request);
  // Counts one more request of `kind` by `account` against `per_minute`, with
  // the run logs' counts (shared by the servers of one database).
  RunLogVerdict admit_counted(std::string_view account, std::string_view kind, int per_minute) {
    return _run_logs.admit(account, kind, _config.time().unix_seconds(), per_minute);
  }

  // Operator commands of the command line.
  bool create_admin(std::string_view email, std::string_view password, std::string& error);
  bool set_user_role(std::string_view username, std::string_view role, std::string& error);

  // The system's time in the form of "created" and "updated", for rows made
  // outside a server (tools, fixtures); the routes stamp by their clock.
  static std::string timestamp_now();
  const ServerClock& clock() const { return _config.time(); }

 private:
  struct Target;
  // The collection, the caller and the rows the operation `rule` lets it touch,
  // and the request's JSON object when `body` is given; false with the
  // refusal in `error`.
  bool find_target(std::string_view collection, const ApiRequest& request, AccessRule AccessRules::*rule, Target& out,
                   ApiResponse& error, Dict* body = nullptr);
  bool resolve_caller(const ApiRequest& request, Caller& out, ApiResponse& error);
  ApiResponse sign_in(const CollectionSpec& spec, std::string_view identity_field, const ApiRequest& request,
                      int64_t ttl_seconds, std::string_view record_key);
  Dict present(const CollectionSpec& spec, const Dict& row, const Caller& caller) const;
  // Whether the caller sees every field of the row (else its foreign ones).
  bool shown_whole(const CollectionSpec& spec, const Dict& row, const Caller& caller) const;
  // present()'s answer for the row, as JSON text after `out`.
  void append_presented(std::string& out, const CollectionSpec& spec, const Dict& row, const Caller& caller) const;
  std::string issue_token(const CollectionSpec& spec, const Dict& account, int64_t ttl_seconds) const;
  // The caller's token generation moved on in one unit of work: by a refresh
  // (only from the generation its token holds; false when it moved meanwhile)
  // or a sign-out. `account` is then the row as written.
  StoreStatus move_token_generation(const Caller& caller, bool refresh, Dict& account, bool& moved);
  // A fresh token for a refresh's caller; administrators' sessions end at
  // their longest lifetime.
  ApiResponse refreshed(const Caller& caller, int64_t ttl_seconds, std::string_view record_key);
  ApiResponse sign_out(std::string_view collection, const ApiRequest& request);

  const Schema& _schema;
  RecordStore& _store;
  const ServerConfig& _config;
  TokenSigner _signer;
  SignInLimiter _limiter;
  RunLogLimiter _run_logs;
  // Password hashing is bounded so that a burst of sign-ins cannot claim the
  // memory cost of Argon2id for every worker thread at once.
  // Runs beyond the cap wait, up to a few; more are refused at once, so that
  // a flood of sign-ins cannot hold every worker thread.
  std::counting_semaphore<256> _hashing;
  std::atomic<int> hashes_waiting_{0};
  bool enter_hashing();
  void leave_hashing();
  // Nothing when too many hashes wait already.
  std::optional<std::string> hash(std::string_view password);
  std::optional<bool> verify(std::string_view hash, std::string_view password);
  // Accounts behind tokens verified lately, so that a player's requests do
  // not each check the signature and read the account again. An entry holds
  // while the token has not expired, for `token_cache_ms` at most, and only
  // while no write of this server has touched the account's collection.
  struct HeldCaller {
    Caller caller;
    int64_t expires = 0;      // the token's, Unix seconds
    int64_t held_until = 0;   // steady milliseconds
    uint64_t generation = 0;  // the store's change count of the collection when read
  };
  static constexpr size_t MAX_HELD_CALLERS = 4096;
  std::mutex _held_mutex;
  std::unordered_map<std::string, HeldCaller> _held_callers;
  // Verified on unknown identities too, so that a sign-in takes as long
  // whether or not the account exists.
  std::string _decoy_hash;
};

}  // namespace kelvari::server

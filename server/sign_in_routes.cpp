/*
 * Signs players in with a Steam ticket, a Steam OpenID assertion, a Google code or an Apple
 * identity token, and answers with a token of this server. A request passes the rate and size
 * guard of add_routes; its handler checks the shape and hands the provider check to
 * once_per_proof, which lets one request per proof run it and repeats a recent success. A passed
 * check ends in signed_in, which binds the provider's id to an account. Marks, resendable answers
 * and stashed redirects live in the record store for all instances; rate counts and gates live in
 * memory under _mutex.
 */
#include "server/sign_in_routes.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/core/crypto/digest.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "server/auth_crypto.h"
#include "server/outbound_http.h"

namespace kelvari::server {
namespace {

constexpr std::string_view LOG = "SignIn";
// Tested by the guard in add_routes, before a handler parses anything.
constexpr size_t MAX_SIGN_IN_BODY = 16 * 1024;
constexpr size_t MAX_BEACON_DIAG = 4 * 1024;
constexpr size_t MAX_STASHED_QUERY = 4 * 1024;
constexpr int64_t OPENID_NONCE_MAX_AGE = 300;
constexpr std::string_view OPENID_NS = "http://specs.openid.net/auth/2.0";
// The hash that no password verifies against: accounts of verified
// identities have no password, and locked anonymous ones no longer do.
constexpr std::string_view NO_PASSWORD = "!";
// What a locked anonymous account's bound id starts with: never a game user
// id, so that its tokens may write no row of that player any more.
constexpr std::string_view LOCKED_MARK = "!locked:";

ApiResponse refused(std::string_view why) {
  // The reason goes to the log, the player sees one answer for every refusal.
  log_info(LOG, std::string("refused a sign-in: ") + std::string(why));
  return error_response(401, "The sign-in could not be verified.");
}

// Kept apart from refused: the provider gave no verdict on the proof, so the status is 502 and not
// 401.
ApiResponse unreachable(std::string_view provider) {
  log_warning(LOG, std::string(provider) + " could not be reached to verify a sign-in");
  return error_response(502, "The identity provider could not be reached; try again shortly.");
}

JsonLimits sign_in_limits() {
  JsonLimits limits = JsonLimits::server_body();
  limits.max_depth = 16;
  return limits;
}

// For steam_persona, where the body is optional and a bad one simply names no id. The other
// handlers use read_object_body, which brings its own error answer.
bool parse_object(const ApiRequest& request, Dict& out) {
  return read_json_bounded(request.body, out, sign_in_limits()) && out.is_object();
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_steam64(std::string_view text) { return text.size() == 17 && all_digits(text); }

// The cast is needed because isxdigit is undefined for a negative char. Empty text passes here and
// in url_safe, so the callers test the length themselves.
bool is_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool url_safe(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
  });
}

// A subject a provider vouches for, fit to become part of a game user id.
bool usable_subject(std::string_view sub) {
  // The text becomes the tail of an account's user_id. Only the bytes 0x21 to 0x7e pass, which
  // keeps out spaces, control characters and anything beyond ASCII.
  if (sub.empty() || sub.size() > 255 || sub.find("bot_") != std::string_view::npos) return false;
  return std::all_of(sub.begin(), sub.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

std::string random_url_safe(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64url_encode(raw);
}

// sodium_memcmp reads the same number of bytes from both sides, so the sizes must be compared
// first. The callers compare digests, whose length is no secret.
bool constant_time_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// "2024-05-01T12:00:00Z..." as Unix seconds; -1 when it does not read so.
int64_t nonce_time(std::string_view nonce) {
  // The length is tested before any position is read. "2024-05-01T12:00:00Z" gives tm_year 124,
  // tm_mon 4 and the result 1714564800; what follows the Z is ignored, since a nonce carries a
  // unique tail there.
  if (nonce.size() < 20 || nonce[4] != '-' || nonce[7] != '-' || nonce[10] != 'T' || nonce[13] != ':' ||
      nonce[16] != ':' || nonce[19] != 'Z')
    return -1;
  // A non-digit gives -1, which stays negative after the year's and month's offsets are taken off,
  // so the one test before timegm catches a bad field wherever it is.
  auto number = [&](size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) {
      if (nonce[i] < '0' || nonce[i] > '9') return -1;
      value = value * 10 + (nonce[i] - '0');
    }
    return value;
  };
  std::tm t{};
  t.tm_year = number(0, 4) - 1900;
  t.tm_mon = number(5, 2) - 1;
  t.tm_mday = number(8, 2);
  t.tm_hour = number(11, 2);
  t.tm_min = number(14, 2);
  t.tm_sec = number(17, 2);
  if (t.tm_year < 70 || t.tm_mon < 0 || t.tm_mday < 1 || t.tm_hour < 0 || t.tm_min < 0 || t.tm_sec < 0) return -1;
  return static_cast<int64_t>(timegm(&t));
}

// The origin of an address: scheme, "://" and host with any port.
std::string origin_of(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  // The search starts after "://" so that its slashes do not end the origin. Without a path, slash
  // is npos and substr returns the whole text.
  size_t slash = url.find_first_of("/?#", scheme + 3);
  return std::string(url.substr(0, slash));
}

// "k:v" lines of an OpenID key-value answer.
std::map<std::string, std::string> key_values(std::string_view text) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t colon = line.find(':');
    // Only the first colon splits, so a value may hold colons of its own. emplace keeps the first
    // of repeated keys; a line without a colon is skipped.
    if (colon != std::string_view::npos) out.emplace(line.substr(0, colon), line.substr(colon + 1));
    start = end + 1;
  }
  return out;
}

const std::string& bounce_page() {
  // Fixed text: the query the browser brought is never written into it.
  static const std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Kelvari Marquell</title></head>"
      "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">"
      "<p>You're signed in.</p><p>Return to Kelvari Marquell: the game picks up your sign-in by itself.</p>"
      "<p><a href=\"kelvari://\">Open Kelvari Marquell</a></p></body></html>";
  return page;
}

ApiResponse html(int status, const std::string& body) {
  ApiResponse out;
  out.status = status;
  out.content_type = "text/html; charset=utf-8";
  out.raw_body = body;
  // The page's own address carries the sign-in's query, so it must be neither cached nor passed on
  // as a referrer. The policy blocks everything but inline styles, which the page's style
  // attribute needs; a script added to the page would not run.
  out.headers = {{"Cache-Control", "no-store"},
                 {"Referrer-Policy", "no-referrer"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}};
  return out;
}

}  // namespace

// Google and Apple each get their own key source, with the same time, size and refetch limits.
SignInRoutes::SignInRoutes(const IdentityConfig& config, const Schema& schema, RecordStore& store, RecordApi& api,
                           const ServerClock& clock)
    : _config(config),
      _clock(clock),
      _schema(schema),
      _store(store),
      _api(api),
      _google_keys({config.google_jwks_url, config.test_providers, config.outbound_timeout_seconds,
                    config.outbound_max_bytes, config.jwks_refetch_seconds}),
      _apple_keys({config.apple_jwks_url, config.test_providers, config.outbound_timeout_seconds,
                   config.outbound_max_bytes, config.jwks_refetch_seconds}) {}

SignInRoutes::~SignInRoutes() = default;

void SignInRoutes::add_routes(RouteTable& table) {
  using T = RouteThread;
  // Every sign-in route counts against its address's rate and takes a small
  // body, before anything reaches a provider.
  auto guarded = [this](ApiResponse (SignInRoutes::*route)(const ApiRequest&)) {
    // The handler captures this, so the object must outlive the table. The rate is counted before
    // the size is looked at, so oversized requests use up the address's allowance too.
    return [this, route](const ApiRequest& request) {
      if (!within_rate(request.remote_addr)) return error_response(429, "Too many sign-in requests; try again later.");
      if (request.body.size() > MAX_SIGN_IN_BODY) return error_response(413, "The request body is too large.");
      return (this->*route)(request);
    };
  };
  table.add("POST", "/api/steam/ticket-verify", T::WORKERS, "signs in with a Steam Web-API ticket",
            guarded(&SignInRoutes::steam_ticket_verify));
  table.add("GET", "/api/steam/persona", T::WORKERS, "a Steam player's public name",
            guarded(&SignInRoutes::steam_persona));
  table.add("POST", "/api/steam/persona", T::WORKERS, "the same, for clients that post",
            guarded(&SignInRoutes::steam_persona));
  table.add("POST", "/api/steam/openid-verify", T::WORKERS, "signs in with a Steam OpenID assertion",
            guarded(&SignInRoutes::steam_openid_verify));
  table.add("GET", "/api/collections/users/auth-methods", T::WORKERS, "the sign-in providers offered",
            guarded(&SignInRoutes::auth_methods));
  table.add("POST", "/api/collections/users/auth-with-oauth2", T::WORKERS, "signs in with a Google authorization code",
            guarded(&SignInRoutes::auth_with_oauth2));
  table.add("POST", "/api/apple/identity-verify", T::WORKERS, "signs in with an Apple identity token",
            guarded(&SignInRoutes::apple_identity_verify));
  table.add("GET", "/applink/steam", T::WORKERS, "the bounce page back into the game after Steam",
            guarded(&SignInRoutes::applink_steam));
  table.add("GET", "/applink/google", T::WORKERS, "the bounce page back into the game after Google",
            guarded(&SignInRoutes::applink_google));
  table.add("GET", "/api/auth/applink-claim", T::WORKERS, "claims a redirect stashed by a bounce page",
            guarded(&SignInRoutes::applink_claim));
  table.add("POST", "/api/auth/signin-diag", T::WORKERS, "keeps a client's sign-in diagnostics",
            guarded(&SignInRoutes::signin_diag));
}

ApiResponse SignInRoutes::applink_steam(const ApiRequest& request) { return applink_page("k", request); }
ApiResponse SignInRoutes::applink_google(const ApiRequest& request) { return applink_page("state", request); }

// Counts per calendar minute, not over a sliding one: at 59 seconds past the minute an address may
// spend its whole allowance and have a new one a second later. Refused requests are counted as
// well, but the next minute starts again from zero.
bool SignInRoutes::within_rate(const std::string& address) {
  int64_t minute = _clock.unix_seconds() / 60;
  std::lock_guard lock(_mutex);
  // Bounds the table only once it is large, and drops only entries of other minutes, so no running
  // count is lost.
  if (_rates.size() > 100000) std::erase_if(_rates, [&](const auto& entry) { return entry.second.first != minute; });
  auto& [at, count] = _rates[address];
  if (at != minute) {
    at = minute;
    count = 0;
  }
  return ++count <= _config.requests_per_minute;
}

// The insert itself is the test: a key already stored answers CONFLICT, so two instances cannot
// both insert it. Looking first and inserting afterwards would leave a gap between the two.
bool SignInRoutes::first_use(const std::string& key, int64_t until) {
  // Kept in the store, so that a restart or another instance behind the
  // same database does not forget what was used.
  const CollectionSpec* spec = _schema.find("signin_nonces");
  // Without the collection nothing can be remembered, so every use is refused.
  if (!spec) return false;
  std::string digest = sha256_hex(key);
  int64_t now = _clock.unix_seconds();
  std::string stamp = _clock.timestamp();
  Dict row = {{"id", random_id()}, {"created", stamp}, {"updated", stamp}, {"key", digest}, {"expires", until}};
  row[std::string(OWNER_COLUMN)] = "";
  StoreStatus status = _store.insert(*spec, row);
  if (status == StoreStatus::OK) {
    // One insert in 256 pays for the cleaning. The counter is shared with once_per_proof and
    // applink_page, and each sweeps only the collection it has just written to.
    if (++_marks % 256 == 0) sweep_marks(*spec, now);
    return true;
  }
  if (status != StoreStatus::CONFLICT) return false;  // a failing store refuses, never lets through
  Dict seen;
  // A mark counts as used through the very second it expires; only an older one may be taken over.
  if (_store.find_by(*spec, "key", digest, seen) != StoreStatus::OK || dict_int(seen, "expires") >= now) return false;
  Dict out;
  Dict changes = {{"expires", until}, {"updated", stamp}};
  return _store.update(*spec, dict_str(seen, "id"), "", changes, out) == StoreStatus::OK;
}

// Best effort: removes at most 500 rows a call and gives up silently on a failure, because readers
// test expires themselves and never rely on the row being gone.
void SignInRoutes::sweep_marks(const CollectionSpec& spec, int64_t now) {
  FilterParse expired = parse_filter("expires<" + std::to_string(now));
  if (!expired.ok) return;
  ListQuery query;
  // The query only points at the parsed filter, so expired must stay alive until the list is done.
  query.filter = &expired.root;
  query.per_page = 500;
  query.skip_total = true;
  ListResult rows;
  if (_store.list(spec, query, rows) != StoreStatus::OK) return;
  for (const auto& item : rows.items) _store.remove(spec, dict_str(item, "id"), "");
}

namespace {

// What a successful verification hands `once_per_proof` besides the answer:
// enough to give the same token again, never the token itself.
constexpr std::string_view ACCOUNT_KEY = "_account";
// signed_in sets both keys and once_per_proof removes them; an answer that went round
// once_per_proof would show them to the client.
constexpr std::string_view EXPIRES_KEY = "_token_expires";

}  // namespace

// Rebuilds a success that was stored without its token. An empty result means the proof must be
// verified afresh; a missing collection, an expired row and a failing store all end that way.
std::optional<ApiResponse> SignInRoutes::stored_answer(const std::string& digest) {
  const CollectionSpec* spec = _schema.find("signin_answers");
  Dict kept;
  if (!spec || _store.find_by(*spec, "key", digest, kept) != StoreStatus::OK ||
      dict_int(kept, "expires") < _clock.unix_seconds())
    return std::nullopt;
  const Dict* body = dict_get(kept, "answer");
  if (!body || !body->is_object()) return std::nullopt;
  ApiResponse out;
  out.body = *body;
  // Issued in the account's present generation: a sign-out since ends it.
  Dict account{{"id", dict_str(kept, "account")}};
  const CollectionSpec* users = _schema.find("users");
  // An account that is gone or cannot be read gets no new token.
  if (users && _store.get(*users, dict_str(kept, "account"), "", account) != StoreStatus::OK) return std::nullopt;
  // The expiry is the first token's, so sending a proof again never lengthens a session.
  out.body["token"] = _api.issue_player_token(account, dict_int(kept, "token_expires"));
  return out;
}

// A client that lost the answer may send its proof again, though providers take such a proof only
// once. The copies queue on a gate of their digest; the first runs verify, and the others find its
// answer if it succeeded. Failures are not kept, so the next copy tries for itself.
ApiResponse SignInRoutes::once_per_proof(const std::string& key, const std::function<ApiResponse()>& verify) {
  std::string digest = sha256_hex(key);
  std::shared_ptr<std::mutex> gate;
  // Call it only with _mutex held: it reads and prunes _resent.
  auto cached = [&]() -> std::optional<ApiResponse> {
    int64_t now = _clock.unix_seconds();
    std::erase_if(_resent, [&](const auto& entry) { return entry.second.until < now; });
    auto it = _resent.find(digest);
    if (it == _resent.end()) return std::nullopt;
    return it->second.answer;
  };
  {
    std::lock_guard lock(_mutex);
    if (auto answer = cached()) return *answer;
    auto& slot = _in_flight[digest];
    if (!slot) slot = std::make_shared<std::mutex>();
    gate = slot;
  }
  // Taken after _mutex is released. The holder of a gate needs _mutex in done, so waiting here
  // with _mutex held would deadlock, and would stop every other sign-in and rate check too.
  std::lock_guard one_at_a_time(*gate);
  auto done = [&](ApiResponse answer) {
    std::lock_guard lock(_mutex);
    if (answer.status == 200 && _config.resend_window_seconds > 0)
      _resent[digest] = {answer, _clock.unix_seconds() + _config.resend_window_seconds};
    auto it = _in_flight.find(digest);
    // Two owners are the map and this call, so nobody waits. With a third the entry must stay:
    // otherwise a newcomer would make a second gate and verify the same proof alongside the
    // waiting one. The local gate keeps the mutex alive until it is unlocked.
    if (it != _in_flight.end() && it->second == gate && gate.use_count() <= 2) _in_flight.erase(it);
    return answer;
  };
  {
    std::lock_guard lock(_mutex);
    // Looked up a second time because the request ahead may have finished while this one waited.
    if (auto answer = cached()) return *answer;
  }
  // Answered by another instance (or before a restart) behind the same database.
  if (_config.resend_window_seconds > 0) {
    if (auto answer = stored_answer(digest)) return done(std::move(*answer));
  }
  ApiResponse answer = verify();
  if (answer.status != 200) return done(std::move(answer));
  std::string account = dict_str(answer.body, ACCOUNT_KEY);
  int64_t token_expires = dict_int(answer.body, EXPIRES_KEY);
  // Taken out before the answer is stored, cached or sent; from here on they live only in the
  // row's own columns.
  answer.body.erase(std::string(ACCOUNT_KEY));
  answer.body.erase(std::string(EXPIRES_KEY));
  const CollectionSpec* spec = _schema.find("signin_answers");
  if (spec && _config.resend_window_seconds > 0) {
    Dict kept = answer.body;
    // The database never holds the token; stored_answer issues a new one from the account and
    // token_expires.
    kept.erase("token");
    int64_t now = _clock.unix_seconds();
    std::string stamp = _clock.timestamp();
    Dict row = {{"id", random_id()},
                {"created", stamp},
                {"updated", stamp},
                {"key", digest},
                {"expires", now + _config.resend_window_seconds},
                {"account", account},
                {"token_expires", token_expires},
                {"answer", kept}};
    row[std::string(OWNER_COLUMN)] = "";
    // A failed insert does not fail the sign-in. It only means that another instance, or this one
    // after a restart, cannot repeat the answer.
    if (_store.insert(*spec, row) == StoreStatus::OK && ++_marks % 256 == 0) sweep_marks(*spec, now);
  }
  return done(std::move(answer));
}

// Finds or makes the one account of a verified id. Its name is "id:" and the first 40 hex digits
// of the id's SHA-256, so every instance arrives at the same name and the store's CONFLICT settles
// a race between two first sign-ins.
std::optional<Dict> SignInRoutes::bind_account(const std::string& user_id) {
  const CollectionSpec* users = _schema.find("users");
  if (!users || user_id.empty()) return std::nullopt;
  // The name is made from the id and holds a ":", which the public account
  // route refuses, so nobody can take it before its player comes.
  std::string name = "id:" + sha256_hex(user_id).substr(0, 40);
  Dict account;
  StoreStatus status = _store.find_by(*users, USERNAME_FIELD, name, account);
  if (status == StoreStatus::NOT_FOUND) {
    std::string now = _clock.timestamp();
    Dict row = {{"id", random_id()},  {"created", now},
                {"updated", now},     {std::string(USERNAME_FIELD), name},
                {"user_id", user_id}, {std::string(PASSWORD_COLUMN), NO_PASSWORD}};
    status = _store.insert(*users, row);
    if (status == StoreStatus::OK) account = row;
    // Made at the same moment by a sign-in of the same player.
    if (status == StoreStatus::CONFLICT) status = _store.find_by(*users, USERNAME_FIELD, name, account);
  }
  if (status != StoreStatus::OK) return std::nullopt;
  // The name holds only part of a digest, so the full id is compared before anybody is let into
  // the account.
  if (dict_str(account, "user_id") != user_id) {
    log_error(LOG, "the account " + name + " is bound to another id");
    return std::nullopt;
  }
  // Runs at every sign-in and not just the first, so that a lock or a move of rows that failed
  // earlier is tried again.
  lock_anonymous(user_id, dict_str(account, "id"));
  return account;
}

// Closes the account the game names "u_" plus 20 hex digits of the id's MD5, and hands its rows to
// the verified account. It reports nothing: each failure returns early and the sign-in goes on.
// The caller must have checked that "users" exists, because the pointer is used untested.
void SignInRoutes::lock_anonymous(const std::string& user_id, const std::string& account_id) {
  const CollectionSpec* users = _schema.find("users");
  std::string name = "u_" + md5_hex(user_id).substr(0, 20);
  std::string locked = std::string(LOCKED_MARK) + user_id;
  Dict anonymous;
  StoreStatus found = _store.find_by(*users, USERNAME_FIELD, name, anonymous);
  if (found == StoreStatus::NOT_FOUND) {
    // Taken before anybody makes it: an anonymous account of a verified id
    // must not come into being later either.
    std::string now = _clock.timestamp();
    Dict row = {{"id", random_id()}, {"created", now},
                {"updated", now},    {std::string(USERNAME_FIELD), name},
                {"user_id", locked}, {std::string(PASSWORD_COLUMN), NO_PASSWORD}};
    StoreStatus made = _store.insert(*users, row);
    // A placeholder made just now owns no rows, so there is nothing to move.
    if (made == StoreStatus::OK) return;
    if (made != StoreStatus::CONFLICT) return;
    // Somebody made the account between the lookup and the insert; it is read again and treated
    // like one found at once.
    found = _store.find_by(*users, USERNAME_FIELD, name, anonymous);
  }
  if (found != StoreStatus::OK) return;
  std::string bound = dict_str(anonymous, "user_id");
  // An empty id is an account still to be locked, and the locked one was done before but may have
  // rows left. Any other id belongs to something else and is not touched.
  if (!bound.empty() && bound != locked) return;  // not the game's anonymous account of this id
  std::string anonymous_id = dict_str(anonymous, "id");
  if (bound.empty()) {
    Dict row;
    Dict changes = {{std::string(PASSWORD_COLUMN), NO_PASSWORD}, {"user_id", locked}, {"updated", _clock.timestamp()}};
    // Locked before its rows are moved; when the lock fails, the rows stay where they are.
    if (_store.update(*users, anonymous_id, "", changes, row) != StoreStatus::OK) return;
    log_info(LOG, "locked the anonymous account " + name + " out: its player signed in with a verified identity");
  }
  // What the player wrote through the anonymous account stays his.
  for (const auto& spec : _schema.collections()) {
    if (!spec.players_own_rows()) continue;
    // Moved rows change owner and drop out of the next listing, so each round asks for the first
    // page again. 450 rows take rounds of 200, 200 and 50, and an empty listing ends the loop. The
    // bound of 1000 rounds stops it at 200000 rows a collection.
    for (int round = 0; round < 1000; ++round) {
      ListQuery query;
      query.owner = anonymous_id;
      query.per_page = 200;
      query.skip_total = true;
      ListResult rows;
      if (_store.list(spec, query, rows) != StoreStatus::OK || rows.items.empty()) break;
      // Stays false when not one row of the round could be moved; the same page would come back,
      // so the loop ends. The update stands left of the || below so that it runs for every row.
      bool moved = false;
      for (const auto& item : rows.items) {
        Dict out;
        Dict changes = {{std::string(OWNER_COLUMN), account_id}, {"updated", _clock.timestamp()}};
        // Listed as the anonymous account's just now; the update itself may
        // not be scoped to the owner it changes.
        moved = _store.update(spec, dict_str(item, "id"), "", changes, out) == StoreStatus::OK || moved;
      }
      if (!moved) break;
    }
  }
}

// The last step of every provider check, to be called only with an id the provider has confirmed.
// The expiry is fixed here and also handed to once_per_proof, so that a repeated answer can carry
// a token with the same end.
ApiResponse SignInRoutes::signed_in(const std::string& user_id, Dict answer, const std::string& token_key) {
  auto account = bind_account(user_id);
  if (!account) return error_response(500, "The database failed; nothing was changed.");
  ApiResponse out;
  int64_t expires = _api.player_token_expiry();
  answer[token_key] = _api.issue_player_token(*account, expires);
  answer[std::string(ACCOUNT_KEY)] = dict_str(*account, "id");
  answer[std::string(EXPIRES_KEY)] = expires;
  Dict record = {{"id", dict_str(*account, "id")},
                 {"collectionName", "users"},
                 {"created", dict_str(*account, "created")},
                 {"updated", dict_str(*account, "updated")},
                 {"username", dict_str(*account, "username")},
                 {"user_id", user_id}};
  // Only a caller that put a "record" into its answer gets one, which today is Google's; the
  // fields are picked by hand, so the password column stays out.
  if (answer.contains("record")) answer["record"] = std::move(record);
  out.body = std::move(answer);
  return out;
}

bool SignInRoutes::keep_report(std::string_view kind, const Dict& report) {
  const CollectionSpec* spec = _schema.find("signin_reports");
  if (!spec) return false;
  std::string now = _clock.timestamp();
  Dict row = {{"id", random_id()}, {"created", now}, {"updated", now}, {"kind", kind}, {"report", report}};
  row[std::string(OWNER_COLUMN)] = "";
  return _store.insert(*spec, row) == StoreStatus::OK;
}

// Sets answered to false when no HTTP answer came, and then status says nothing. Both callers put
// the Steam Web API key into the url, so it must not be logged.
std::string SignInRoutes::outbound_get(const std::string& url, int& status, bool& answered) const {
  OutboundRequest request;
  request.url = url;
  request.timeout_seconds = _config.outbound_timeout_seconds;
  request.max_bytes = _config.outbound_max_bytes;
  request.allow_plain_http = _config.test_providers;
  OutboundResponse answer = fetch_url(request);
  status = answer.status;
  answered = answer.answered;
  return answer.body;
}

// Accepts the local listener a desktop game opens for the redirect. The text up to the first "/"
// or "?" must be a port of digits alone, so "8080/cb" passes, while "8080@host" and "70000" do
// not. Five digits at most keeps stoi in range.
bool SignInRoutes::allowed_loopback(std::string_view url) const {
  constexpr std::string_view PREFIX = "http://127.0.0.1:";
  if (!url.starts_with(PREFIX)) return false;
  std::string_view rest = url.substr(PREFIX.size());
  size_t end = rest.find_first_of("/?");
  std::string_view port = rest.substr(0, end);
  if (port.empty() || port.size() > 5 || !all_digits(port) || std::stoi(std::string(port)) > 65535) return false;
  return end == std::string_view::npos || rest[end] == '/' || rest[end] == '?';
}

// Steam ---------------------------------------------------------------------

ApiResponse SignInRoutes::steam_ticket_verify(const ApiRequest& request) {
  Dict body;
  if (std::optional<ApiResponse> refused = read_object_body(request, body, sign_in_limits())) return *refused;
  const Dict* appid = dict_get(body, "appid");
  // Stays -1 for a missing or odd appid, which can never equal a configured id, as that must be
  // positive. Fewer than 18 digits always fit stoll.
  int64_t app = -1;
  if (appid && appid->is_number_integer()) app = appid->get<int64_t>();
  if (appid && appid->is_string() && all_digits(appid->get_ref<const std::string&>()) &&
      appid->get_ref<const std::string&>().size() < 18)
    app = std::stoll(appid->get<std::string>());
  std::string ticket = dict_str(body, "ticket");
  if (ticket.empty()) {
    // A beacon: the game's diagnostics of a run that found no ticket.
    const Dict* diag = dict_get(body, "diag");
    if (diag && !diag->is_null()) {
      if (to_json(*diag).size() > MAX_BEACON_DIAG) return error_response(413, "The diagnostics are too large.");
      // The report is kept only when it names this game, and the request is answered 400 either
      // way: a beacon never signs anybody in.
      if (app == _config.steam_app_id && _config.steam_app_id > 0) keep_report("steam_beacon", *diag);
    }
    return error_response(400, "No ticket was sent.");
  }
  if (_config.steam_app_id <= 0 || _config.steam_web_api_key.empty())
    return error_response(503, "Steam sign-in is not configured on this server.");
  if (app != _config.steam_app_id) return refused("a ticket for another application");
  // Besides sparing Steam a useless call, the hex test is what allows the ticket to go into the
  // address below without escaping.
  if (ticket.size() % 2 != 0 || ticket.size() > 8192 || !is_hex(ticket))
    return error_response(400, "The ticket is malformed.");

  return once_per_proof("steam-ticket\n" + ticket, [&] {
    int status = 0;
    bool answered = false;
    std::string url = _config.steam_web_api_url +
                      "/ISteamUserAuth/AuthenticateUserTicket/v1/?key=" + form_encode(_config.steam_web_api_key) +
                      "&appid=" + std::to_string(_config.steam_app_id) + "&ticket=" + ticket +
                      "&identity=" + form_encode(_config.steam_identity);
    std::string text = outbound_get(url, status, answered);
    // Only silence or a server error counts as unreachable. Any other status but 200 is taken as
    // Steam's refusal of this ticket.
    if (!answered || status >= 500) return unreachable("Steam");
    Dict answer;
    if (status != 200 || !read_json_bounded(text, answer, JsonLimits::server_body()) || !answer.is_object())
      return refused("Steam refused the ticket check");
    const Dict* params = dict_get(answer, "response");
    params = params && params->is_object() ? dict_get(*params, "params") : nullptr;
    if (!params || !params->is_object()) return refused("Steam did not accept the ticket");
    // The id comes from Steam's answer and never from the request; the client's body gives only
    // the ticket and the application.
    std::string steam_id = dict_str(*params, "steamid");
    if (dict_str(*params, "result") != "OK" || !is_steam64(steam_id)) return refused("Steam did not accept the ticket");
    if (dict_bool(*params, "vacbanned") || dict_bool(*params, "publisherbanned"))
      return refused("the Steam account is banned");
    // A Steam id is bound bare, as 17 digits. Google and Apple subjects get a prefix, so no two
    // providers can arrive at the same user_id.
    return signed_in(steam_id, {{"steam_id", steam_id}}, "token");
  });
}

// Looks up only the caller's own name, so the server's key cannot be used to query other players.
// The id is taken from the query first and from a posted body otherwise, and must be 17 digits
// before it goes into the address.
ApiResponse SignInRoutes::steam_persona(const ApiRequest& request) {
  auto caller = _api.token_caller(request);
  if (!caller) return error_response(401, "This request needs a valid token of a signed-in account.");
  std::string steam_id;
  if (auto it = request.query.find("steam_id"); it != request.query.end()) steam_id = it->second;
  Dict body;
  if (steam_id.empty() && !request.body.empty() && parse_object(request, body)) steam_id = dict_str(body, "steam_id");
  if (!is_steam64(steam_id)) return error_response(400, "A steam_id of 17 digits is needed.");
  if (caller->collection != "users" || dict_str(caller->account, "user_id") != steam_id)
    return error_response(403, "The steam_id is not the signed-in player's.");
  if (_config.steam_web_api_key.empty()) return error_response(503, "Steam is not configured on this server.");
  int status = 0;
  bool answered = false;
  std::string text = outbound_get(_config.steam_web_api_url + "/ISteamUser/GetPlayerSummaries/v2/?key=" +
                                      form_encode(_config.steam_web_api_key) + "&steamids=" + steam_id,
                                  status, answered);
  if (!answered || status != 200) return unreachable("Steam");
  Dict answer;
  if (!read_json_bounded(text, answer, JsonLimits::server_body()) || !answer.is_object()) return unreachable("Steam");
  const Dict* players = dict_get(answer, "response");
  players = players && players->is_object() ? dict_get(*players, "players") : nullptr;
  if (players && players->is_array()) {
    for (const auto& player : *players) {
      // The entry is matched by id instead of taking the first one.
      if (player.is_object() && dict_str(player, "steamid") == steam_id) {
        ApiResponse out;
        out.body = {{"persona_name", dict_str(player, "personaname")}};
        return out;
      }
    }
  }
  return error_response(404, "Steam knows no such player.");
}

ApiResponse SignInRoutes::steam_openid_verify(const ApiRequest& request) {
  Dict body;
  if (std::optional<ApiResponse> refused = read_object_body(request, body, sign_in_limits())) return *refused;
  std::map<std::string, std::string> fields;
  for (const auto& [key, value] : body.items()) {
    if (!key.starts_with("openid.") || !value.is_string())
      return error_response(400, "Only openid. texts are accepted.");
    fields[key] = value.get<std::string>();
  }
  if (fields.size() > 64) return error_response(400, "Too many fields.");
  auto field = [&](const std::string& key) {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };
  std::string canonical;
  // The map is sorted, so the same assertion gives the same key in whatever order the client
  // listed its fields.
  for (const auto& [key, value] : fields) canonical += key + "=" + value + "\n";

  return once_per_proof("openid\n" + canonical, [&] {
    const std::string provider = _config.steam_openid_url;
    // What the fields alone can show is checked first; a malformed assertion then costs neither a
    // row in the store nor a call to Steam.
    if (field("openid.ns") != OPENID_NS || field("openid.mode") != "id_res")
      return refused("not a positive OpenID assertion");
    std::string op_endpoint = field("openid.op_endpoint");
    // The confirming request below goes to this very address, so this comparison is what ties it
    // to the configured provider.
    if (op_endpoint != provider + "/openid/login") return refused("an assertion of another OpenID provider");
    std::string claimed = field("openid.claimed_id");
    std::string id_prefix = provider + "/openid/id/";
    if (claimed != field("openid.identity") || !claimed.starts_with(id_prefix) ||
        !is_steam64(std::string_view(claimed).substr(id_prefix.size())))
      return refused("an odd claimed id");
    std::string steam_id = claimed.substr(id_prefix.size());

    std::string return_to = field("openid.return_to");
    std::string applink = _config.primary_url.empty() ? std::string() : _config.primary_url + "/applink/steam";
    // The app link must match exactly or continue with "?", so a longer path that merely begins
    // the same fails. Without a primary_url only the loopback form is left.
    bool return_ok = allowed_loopback(return_to) ||
                     (!applink.empty() && (return_to == applink || return_to.starts_with(applink + "?")));
    if (!return_ok) return refused("a foreign return address");
    std::string realm = field("openid.realm");
    if (!realm.empty() && origin_of(realm) != origin_of(return_to) && realm != origin_of(return_to) + "/")
      return refused("a realm that does not hold the return address");

    // The added commas make each name match as a whole: ",identity," is not found inside a longer
    // name. A field left out of the signed list could be altered without breaking the signature.
    std::string signed_list = "," + field("openid.signed") + ",";
    for (const char* name : {"op_endpoint", "claimed_id", "identity", "return_to", "response_nonce", "assoc_handle"})
      if (signed_list.find("," + std::string(name) + ",") == std::string::npos)
        return refused("an assertion that leaves a field unsigned");
    if (field("openid.sig").empty() || field("openid.assoc_handle").empty()) return refused("an unsigned assertion");

    std::string nonce = field("openid.response_nonce");
    int64_t issued = nonce_time(nonce);
    int64_t now = _clock.unix_seconds();
    if (issued < 0 || now - issued > OPENID_NONCE_MAX_AGE || issued - now > _config.clock_leeway_seconds)
      return refused("a stale OpenID nonce");
    // The mark outlives the age test: a nonce issued at 1000 is accepted until 1300 and remembered
    // until 1360, so it is stale before its mark can expire.
    if (!first_use("openid-nonce\n" + op_endpoint + "\n" + nonce, issued + OPENID_NONCE_MAX_AGE + 60))
      return refused("a replayed OpenID nonce");

    // The provider itself confirms its signature.
    std::string form;
    // The assertion goes back as it came, with only the mode changed. The signature covers the
    // values, so altering or dropping a signed one would make the provider say no.
    for (const auto& [key, value] : fields) {
      if (!form.empty()) form += "&";
      form += form_encode(key) + "=" + form_encode(key == "openid.mode" ? "check_authentication" : value);
    }
    OutboundRequest check;
    check.method = "POST";
    check.url = op_endpoint;
    check.headers = {"Content-Type: application/x-www-form-urlencoded"};
    check.body = form;
    check.timeout_seconds = _config.outbound_timeout_seconds;
    check.max_bytes = _config.outbound_max_bytes;
    check.allow_plain_http = _config.test_providers;
    OutboundResponse answer = fetch_url(check);
    if (!answer.answered || answer.status >= 500) return unreachable("Steam OpenID");
    if (answer.status != 200 || key_values(answer.body)["is_valid"] != "true")
      return refused("the OpenID provider did not confirm the assertion");
    return signed_in(steam_id, {{"steam_id", steam_id}}, "token");
  });
}

// Google --------------------------------------------------------------------

ApiResponse SignInRoutes::auth_methods(const ApiRequest&) {
  Dict providers = Dict::array();
  if (!_config.google_client_id.empty()) {
    // Neither value is kept on the server: the client gets both and sends the verifier back with
    // the code. The state also serves as the key of applink_google, whose limits of 16 to 128
    // URL-safe characters it meets.
    std::string state = random_url_safe(32);     // 43 characters
    std::string verifier = random_url_safe(48);  // 64 characters
    std::string challenge = base64url_encode(sha256(verifier));
    std::string url = _config.google_auth_url;
    // The configured address may already have a query of its own.
    url += url.find('?') == std::string::npos ? "?" : "&";
    // Ends with an empty redirect_uri on purpose: the client appends its own, escaped, and names
    // the same one to auth_with_oauth2.
    url += "client_id=" + form_encode(_config.google_client_id) +
           "&response_type=code&scope=" + form_encode(_config.google_scope) + "&state=" + state +
           "&code_challenge=" + challenge + "&code_challenge_method=S256&redirect_uri=";
    providers.push_back({{"name", "google"},
                         {"displayName", "Google"},
                         {"state", state},
                         {"codeVerifier", verifier},
                         {"codeChallenge", challenge},
                         {"codeChallengeMethod", "S256"},
                         {"authUrl", url}});
  }
  ApiResponse out;
  // The two shapes suit clients that expect different field names. Braced lists are evaluated from
  // left to right, so "enabled" is read before providers is moved away.
  if (_config.auth_methods_shape == "oauth2")
    out.body = {{"password", {{"enabled", true}}},
                {"oauth2", {{"enabled", !providers.empty()}, {"providers", std::move(providers)}}}};
  else
    out.body = {{"usernamePassword", true}, {"emailPassword", false}, {"authProviders", std::move(providers)}};
  return out;
}

ApiResponse SignInRoutes::auth_with_oauth2(const ApiRequest& request) {
  Dict body;
  if (std::optional<ApiResponse> refused = read_object_body(request, body, sign_in_limits())) return *refused;
  if (dict_str(body, "provider") != "google" || _config.google_client_id.empty())
    return error_response(400, "No such sign-in provider.");
  std::string code = dict_str(body, "code");
  std::string verifier = dict_str(body, "codeVerifier");
  std::string redirect = dict_str(body, "redirectUrl");
  if (redirect.empty()) redirect = dict_str(body, "redirectURL");
  if (code.empty() || code.size() > 4096) return error_response(400, "The code is missing.");
  // 43 to 128 characters are the limits PKCE sets; the verifier made by auth_methods has 64.
  if (verifier.size() < 43 || verifier.size() > 128 || !url_safe(verifier))
    return error_response(400, "The code verifier must be 43 to 128 URL-safe characters.");
  std::string applink = _config.primary_url.empty() ? std::string() : _config.primary_url + "/applink/google";
  // Unlike Steam's return address, the app link must match here without any query added.
  if (!allowed_loopback(redirect) && (applink.empty() || redirect != applink))
    return error_response(400, "The redirect address is not one of the game's.");

  return once_per_proof("google\n" + code + "\n" + verifier + "\n" + redirect, [&] {
    OutboundRequest exchange;
    exchange.method = "POST";
    exchange.url = _config.google_token_url;
    exchange.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
    exchange.body = "grant_type=authorization_code&code=" + form_encode(code) +
                    "&client_id=" + form_encode(_config.google_client_id) +
                    "&client_secret=" + form_encode(_config.google_client_secret) +
                    "&redirect_uri=" + form_encode(redirect) + "&code_verifier=" + form_encode(verifier);
    exchange.timeout_seconds = _config.outbound_timeout_seconds;
    exchange.max_bytes = _config.outbound_max_bytes;
    exchange.allow_plain_http = _config.test_providers;
    OutboundResponse answer = fetch_url(exchange);
    if (!answer.answered || answer.status >= 500) return unreachable("Google");
    Dict tokens;
    if (answer.status != 200 || !read_json_bounded(answer.body, tokens, JsonLimits::server_body()) ||
        !tokens.is_object())
      return refused("Google refused the code exchange");
    IdTokenCheck check;
    check.issuers = {_config.google_issuer};
    if (_config.google_issuer.starts_with("https://")) check.issuers.push_back(_config.google_issuer.substr(8));
    check.audience = _config.google_client_id;
    check.now = _clock.unix_seconds();
    check.leeway_seconds = _config.clock_leeway_seconds;
    IdTokenResult verified = verify_id_token(dict_str(tokens, "id_token"), _google_keys, check);
    if (!verified.ok) return refused(verified.error);
    std::string sub = dict_str(verified.claims, "sub");
    if (!usable_subject(sub)) return refused("an unusable subject");
    // The empty "record" asks signed_in to fill it in, since this route's clients expect the
    // account next to the token.
    return signed_in("google:" + sub, {{"record", Dict::object()}, {"meta", {{"id", sub}}}}, "token");
  });
}

// Apple ---------------------------------------------------------------------

ApiResponse SignInRoutes::apple_identity_verify(const ApiRequest& request) {
  Dict body;
  if (std::optional<ApiResponse> refused = read_object_body(request, body, sign_in_limits())) return *refused;
  if (_config.apple_bundle_id.empty())
    return error_response(503, "Sign in with Apple is not configured on this server.");
  std::string token = dict_str(body, "identity_token");
  std::string raw_nonce = dict_str(body, "raw_nonce");
  if (token.empty() || raw_nonce.empty() || raw_nonce.size() > 256)
    return error_response(400, "An identity_token and a raw_nonce are needed.");

  return once_per_proof("apple\n" + token + "\n" + raw_nonce, [&] {
    IdTokenCheck check;
    check.issuers = {_config.apple_issuer};
    check.audience = _config.apple_bundle_id;
    check.now = _clock.unix_seconds();
    check.leeway_seconds = _config.clock_leeway_seconds;
    IdTokenResult verified = verify_id_token(token, _apple_keys, check);
    if (!verified.ok) return refused(verified.error);
    // The token holds only the digest of the nonce, so a token seen elsewhere is no use without
    // the raw text. A token without a nonce gives an empty string and fails on the length.
    if (!constant_time_equal(dict_str(verified.claims, "nonce"), sha256_hex(raw_nonce)))
      return refused("an identity token for another nonce");
    std::string sub = dict_str(verified.claims, "sub");
    if (!usable_subject(sub)) return refused("an unusable subject");
    int64_t expires = dict_int(verified.claims, "exp");
    // The mark lasts as long as the token could still pass, but at most a day. At 1000 with a
    // leeway of 60, a token that expires at 1600 is remembered until 1660, and one that expired at
    // 970 until 1060.
    int64_t keep_until = std::min(std::max(expires, check.now) + check.leeway_seconds, check.now + 86400);
    // Marked only after the token has passed, so that a bad token does not use up the nonce of a
    // good one.
    if (!first_use("apple-nonce\n" + sha256_hex(raw_nonce), keep_until)) return refused("a raw nonce used before");
    return signed_in("apple:" + sub, {{"apple_sub", sub}}, "token");
  });
}

// App links and diagnostics ------------------------------------------------

ApiResponse SignInRoutes::applink_page(std::string_view kind, const ApiRequest& request) {
  // Steam's redirect carries the key as "k", Google's as "state". The browser gets the same page
  // whether or not anything was stored, so a missing or malformed key shows only when the claim
  // finds nothing.
  auto it = request.query.find(std::string(kind));
  std::string key = it == request.query.end() ? std::string() : it->second;
  if (request.raw_query.size() > MAX_STASHED_QUERY) return html(414, bounce_page());
  const CollectionSpec* spec = _schema.find("signin_stashes");
  if (spec && key.size() >= 16 && key.size() <= 128 && url_safe(key)) {
    // Kept in the store, so that the claim may reach another instance than
    // the browser did. Under a digest of the key: the key never sits in the
    // database, and looking it up tells nothing about it by its timing.
    int64_t now = _clock.unix_seconds();
    int64_t expires = now + _config.stash_seconds;
    std::string digest = sha256_hex(key);
    std::string stamp = _clock.timestamp();
    Dict row = {{"id", random_id()}, {"created", stamp},           {"updated", stamp},
                {"key", digest},     {"query", request.raw_query}, {"expires", expires}};
    row[std::string(OWNER_COLUMN)] = "";
    StoreStatus status = _store.insert(*spec, row);
    if (status == StoreStatus::OK && ++_marks % 256 == 0) sweep_marks(*spec, now);
    // The first redirect to arrive is the one kept: a later one naming the
    // same key (the key may be seen in the browser's history) cannot replace
    // it while it waits for its claim.
    Dict kept;
    // Only a stash that ran out unclaimed gives way to the new query.
    if (status == StoreStatus::CONFLICT && _store.find_by(*spec, "key", digest, kept) == StoreStatus::OK &&
        dict_int(kept, "expires") < now) {
      Dict out;
      Dict changes = {{"query", request.raw_query}, {"expires", expires}, {"updated", stamp}};
      _store.update(*spec, dict_str(kept, "id"), "", changes, out);
    }
  }
  return html(200, bounce_page());
}

// Answers to the key alone, without a token, because the player is not signed in yet. Redirects
// stashed under Google's "state" are claimed through "k" as well. Unknown and expired keys get the
// same 404; only a failing store answers 500.
ApiResponse SignInRoutes::applink_claim(const ApiRequest& request) {
  auto it = request.query.find("k");
  std::string key = it == request.query.end() ? std::string() : it->second;
  const CollectionSpec* spec = _schema.find("signin_stashes");
  ApiResponse none = error_response(404, "Nothing is waiting under this key.");
  if (!spec || key.empty() || key.size() > 128) return none;
  std::string digest = sha256_hex(key);
  Dict kept;
  StoreStatus found = _store.find_by(*spec, "key", digest, kept);
  if (found == StoreStatus::FAILED) return error_response(500, "The database failed; nothing was changed.");
  if (found != StoreStatus::OK || !constant_time_equal(dict_str(kept, "key"), digest)) return none;
  // Whoever removes it has claimed it: a second claim, also at once, finds nothing.
  if (_store.remove(*spec, dict_str(kept, "id"), "") != StoreStatus::OK) return none;
  // Tested after the removal, so that an expired stash is cleared away by the claim that finds it.
  if (dict_int(kept, "expires") < _clock.unix_seconds()) return none;
  ApiResponse out;
  out.body = {{"q", dict_str(kept, "query")}};
  return out;
}

// Takes reports without a token, since they come from sign-ins that did not work; the rate and the
// 16 KB of the guard are what bound them.
ApiResponse SignInRoutes::signin_diag(const ApiRequest& request) {
  Dict body;
  if (std::optional<ApiResponse> refused = read_object_body(request, body, sign_in_limits())) return *refused;
  if (!keep_report("diag", body)) return error_response(500, "The database failed; nothing was changed.");
  ApiResponse out;
  out.body = Dict::object();
  return out;
}

}  // namespace kelvari::server

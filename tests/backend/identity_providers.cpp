/*
 * Plays three sign-in services on a local port for tests: Steam's ticket check, OpenID 2.0 and
 * OpenID Connect. Each constructor registers its routes and calls start() last, while the base
 * class owns the HTTP server and its thread. What one step hands out, a later one checks: a
 * ticket, a signed redirect, or a code that buys a signed token. Switches such as `cancel`, `deny`
 * and `tamper` choose the failure to play, and the tickets, grants, last nonce and current keys
 * are used under _mutex because handlers run on the server's threads.
 */
#include "backend/identity_providers.h"

#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/core/crypto/digest.h"
#include "server/http_server.h"
#include "server/id_token.h"
#include "server/outbound_http.h"

namespace kelvari::testkit {
namespace {

// The count is in random bytes, and the text is twice as long: 16 bytes give 32 hex digits.
std::string random_hex_text(size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  return to_hex(raw);
}

int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Gives one public number of the key in the form a JWK wants: big-endian bytes without leading
// zeros, then base64url. The usual exponent 65537 takes 3 bytes (01 00 01) and becomes "AQAB". A
// parameter that can't be read gives an empty string.
std::string bn_base64url(EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (!EVP_PKEY_get_bn_param(pkey, name, &bn)) return {};
  std::string bytes(static_cast<size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
  // EVP_PKEY_get_bn_param allocated the number because `bn` was null, so it is ours to free.
  BN_free(bn);
  return server::base64url_encode(bytes);
}

// A missing parameter reads as an empty one, so the handlers test both cases with a single
// comparison.
std::string param(const httplib::Request& request, const char* name) {
  return request.has_param(name) ? request.get_param_value(name) : std::string();
}

void answer_json(httplib::Response& response, int status, const Dict& body) {
  response.status = status;
  response.set_content(to_json(body), "application/json");
}

std::string encode(const std::string& text) { return server::form_encode(text); }

}  // namespace

// Gives the decoded query parameters, or an empty map when there is no "?". For "?a=1&b=x%3Dy" the
// pairs are cut at "&" and at their first "=" before decoding, so b becomes "x=y". A key without
// "=" gets an empty value, a pair with an empty key is dropped, and the last of several equal keys
// wins.
std::map<std::string, std::string> query_of(const std::string& url) {
  std::map<std::string, std::string> out;
  size_t question = url.find('?');
  if (question == std::string::npos) return out;
  // Split by hand: values may hold an encoded "=" or "?", which a parser that
  // decodes before it splits would cut.
  std::string text = url.substr(question + 1);
  size_t start = 0;
  while (start < text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string::npos) amp = text.size();
    std::string pair = text.substr(start, amp - start);
    size_t eq = pair.find('=');
    std::string key = server::percent_decode(pair.substr(0, eq), true);
    if (!key.empty())
      out[key] = eq == std::string::npos ? std::string() : server::percent_decode(pair.substr(eq + 1), true);
    start = amp + 1;
  }
  return out;
}

// Keys -----------------------------------------------------------------------

// An RSA key takes a good part of a second to make, and each sign-in test
// process needs several: they are made once per machine and user, kept in
// the temporary folder, and handed out in turn within a process, so that
// every key of a process is another. They sign test tokens only.
namespace {
// The first call in a process uses 0.pem, the next 1.pem, and so on; a file that is absent or
// unreadable is replaced by a newly made key. The caller owns the returned key and must release it
// with EVP_PKEY_free.
EVP_PKEY* next_test_key() {
  namespace fs = std::filesystem;
  static std::atomic<int> next{0};
  const std::string index = std::to_string(next++);
  const fs::path dir = fs::temp_directory_path() / ("kelvari-test-rsa-" + std::to_string(::geteuid()));
  const fs::path file = dir / (index + ".pem");
  if (std::FILE* in = std::fopen(file.c_str(), "r")) {
    EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    if (key) return key;
  }
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
  std::error_code ec;
  // Saving is only a shortcut for later runs: errors land in `ec` or skip the write, and the key
  // in memory is returned either way.
  fs::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  // Written aside and moved into place, so that no process reads half a key.
  const fs::path part = dir / (index + ".pem." + std::to_string(::getpid()));
  // The process id in the name keeps two processes that make the same index at once from writing
  // into one file. The later rename wins, and each process goes on with the key it made itself.
  if (std::FILE* out = std::fopen(part.c_str(), "w")) {
    const bool written = PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(out);
    if (written)
      fs::rename(part, file, ec);
    else
      fs::remove(part, ec);
  }
  return key;
}
}  // namespace

RsaSigningKey::RsaSigningKey(std::string kid) : _kid(std::move(kid)), _pkey(next_test_key()) {}

RsaSigningKey::~RsaSigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(_pkey)); }

// Holds the public half only, as /jwks publishes it. make_id_token also uses its JSON text as the
// HMAC key for HS256, so a change to these fields changes those signatures too.
Dict RsaSigningKey::jwk() const {
  auto* pkey = static_cast<EVP_PKEY*>(_pkey);
  return {{"kty", "RSA"},
          {"use", "sig"},
          {"alg", "RS256"},
          {"kid", _kid},
          {"n", bn_base64url(pkey, OSSL_PKEY_PARAM_RSA_N)},
          {"e", bn_base64url(pkey, OSSL_PKEY_PARAM_RSA_E)}};
}

// Signs with RSA and SHA-256 in OpenSSL's two steps: the first EVP_DigestSign call, without a
// buffer, asks for the largest size (256 bytes for a 2048-bit key), and the second writes the
// signature and sets its real length. If a step fails, the result is empty.
std::string RsaSigningKey::sign_rs256(std::string_view data) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t length = 0;
  std::string out;
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(_pkey)) == 1 &&
      EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
    out.resize(length);
    if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1)
      out.resize(length);
    else
      out.clear();
  }
  EVP_MD_CTX_free(ctx);
  return out;
}

// The base ---------------------------------------------------------------------

FakeHttpProvider::FakeHttpProvider() : _http(std::make_unique<httplib::Server>()) {}

FakeHttpProvider::~FakeHttpProvider() { stop(); }

// The join waits until the listening thread has ended. The joinable() test lets the destructor
// call this again after an earlier stop().
void FakeHttpProvider::stop() {
  _http->stop();
  if (_thread.joinable()) _thread.join();
}

// Binds before the thread starts, so _port is set when this returns. It then waits for the server
// to run, at most 200 times 5 ms, or one second. Routes must be registered before the call, as
// requests may arrive from here on.
void FakeHttpProvider::start() {
  _port = _http->bind_to_any_port("127.0.0.1");
  _thread = std::thread([this] { _http->listen_after_bind(); });
  for (int i = 0; i < 200 && !_http->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Steam Web API ---------------------------------------------------------------------

FakeSteamWebApi::FakeSteamWebApi(std::string key, int64_t app_id, std::string identity)
    : _key(std::move(key)), _app_id(app_id), _identity(std::move(identity)) {
  // The order of the steps matters: a check is counted first, so silenced and failed ones count
  // too; then comes the silence, then a forced status, which wins over the key and the ticket.
  _http->Get("/ISteamUserAuth/AuthenticateUserTicket/v1/", [this](const httplib::Request& req, httplib::Response& res) {
    ++_checks;
    if (int wait = silence_ms.load()) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    if (int status = server_error.load()) return answer_json(res, status, Dict::object());
    // The real API answers 403 with a page for a wrong key.
    if (param(req, "key") != _key) {
      res.status = 403;
      res.set_content("<html><body>Forbidden</body></html>", "text/html");
      return;
    }
    std::string steam_id;
    {
      std::lock_guard lock(_mutex);
      auto it = _tickets.find(param(req, "ticket"));
      if (it != _tickets.end()) steam_id = it->second;
    }
    // The ticket must be known and the app id and identity must match those given to the
    // constructor. Tickets are not used up, so the same one passes again.
    bool valid = !fail && !steam_id.empty() && param(req, "appid") == std::to_string(_app_id) &&
                 param(req, "identity") == _identity;
    // A refused ticket still comes with status 200; the caller has to look for "error" inside the
    // response.
    if (!valid)
      return answer_json(res, 200, {{"response", {{"error", {{"errorcode", 101}, {"errordesc", "Invalid ticket"}}}}}});
    // A ban does not turn the answer into an error: the result stays "OK", and the one `ban`
    // switch sets both flags.
    answer_json(res, 200,
                {{"response",
                  {{"params",
                    {{"result", "OK"},
                     {"steamid", steam_id},
                     {"ownersteamid", steam_id},
                     {"vacbanned", ban.load()},
                     {"publisherbanned", ban.load()}}}}}});
  });
  _http->Get("/ISteamUser/GetPlayerSummaries/v2/", [this](const httplib::Request& req, httplib::Response& res) {
    if (param(req, "key") != _key) {
      res.status = 403;
      return;
    }
    Dict players = Dict::array();
    std::lock_guard lock(_mutex);
    // The parameter is looked up as a whole, so a request can name one id. An id without a persona
    // gives an empty player list with status 200.
    auto it = _personas.find(param(req, "steamids"));
    if (it != _personas.end()) players.push_back({{"steamid", it->first}, {"personaname", it->second}});
    answer_json(res, 200, {{"response", {{"players", players}}}});
  });
  start();
}

// The ticket is 240 hex digits that say nothing of the player; only the entry in _tickets ties it
// to steam_id.
std::string FakeSteamWebApi::issue_ticket(const std::string& steam_id) {
  std::string ticket = random_hex_text(120);
  std::lock_guard lock(_mutex);
  _tickets[ticket] = steam_id;
  return ticket;
}

void FakeSteamWebApi::set_persona(const std::string& steam_id, const std::string& name) {
  std::lock_guard lock(_mutex);
  _personas[steam_id] = name;
}

// OpenID 2.0 ---------------------------------------------------------------------

FakeOpenIdProvider::FakeOpenIdProvider() : _secret(random_hex_text(32)) {
  // Answers the browser's visit at once, with no login page: it redirects to return_to with either
  // a cancel or a signed assertion for `steam_id`.
  _http->Get("/openid/login", [this](const httplib::Request& req, httplib::Response& res) {
    auto asked = query_of(req.target);
    std::string return_to = asked["openid.return_to"];
    if (asked["openid.mode"] != "checkid_setup" || return_to.empty()) {
      res.status = 400;
      return;
    }
    std::map<std::string, std::string> fields;
    fields["openid.ns"] = "http://specs.openid.net/auth/2.0";
    if (cancel) {
      fields["openid.mode"] = "cancel";
    } else {
      std::string claimed = base_url() + "/openid/id/" + steam_id;
      // `stale` dates the nonce ten minutes back. The signature covers that nonce, so the provider
      // still confirms it and only the receiver's own age check can refuse it.
      int64_t at = unix_seconds() - (stale ? 600 : 0);
      std::time_t t = static_cast<std::time_t>(at);
      std::tm utc{};
      gmtime_r(&t, &utc);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
      std::string nonce;
      {
        std::lock_guard lock(_mutex);
        // `replay` repeats the previous nonce, with its old time stamp; the first answer has none
        // to repeat and gets a new one. The handle below is new each time and is signed, so a
        // replayed nonce arrives under a different signature.
        nonce = replay && !_last_nonce.empty() ? _last_nonce : std::string(stamp) + random_hex_text(6);
        _last_nonce = nonce;
        fields["openid.assoc_handle"] = "h" + std::to_string(++_handles);
      }
      fields["openid.mode"] = "id_res";
      // An overridden endpoint is set before signing, so the signature matches it and the receiver
      // has to compare the endpoint itself.
      fields["openid.op_endpoint"] = op_endpoint_override.empty() ? login_url() : op_endpoint_override;
      fields["openid.claimed_id"] = claimed;
      fields["openid.identity"] = claimed;
      fields["openid.return_to"] = return_to;
      fields["openid.response_nonce"] = nonce;
      fields["openid.signed"] = "signed,op_endpoint,claimed_id,identity,return_to,response_nonce,assoc_handle";
      // Must come after all the fields named in openid.signed are set, since signature() reads
      // them from the map and takes an absent one as empty.
      fields["openid.sig"] = signature(fields);
      // Swaps the identity after signing. Both fields are in the signed list, so the later check
      // recomputes another signature and answers is_valid:false.
      if (tamper) {
        std::string other = base_url() + "/openid/id/76561198999999999";
        fields["openid.claimed_id"] = other;
        fields["openid.identity"] = other;
      }
    }
    // return_to may carry a query of its own, which must survive; the fields are then joined on
    // with "&".
    std::string location = return_to + (return_to.find('?') == std::string::npos ? "?" : "&");
    bool first = true;
    for (const auto& [key, value] : fields) {
      if (!first) location += "&";
      first = false;
      location += encode(key) + "=" + encode(value);
    }
    res.set_redirect(location, 302);
  });
  // The receiver posts the assertion back to ask whether it is genuine. openid.mode has changed to
  // check_authentication by then, which does no harm because the mode is not in the signed list.
  // Used nonces are not recorded here, so a repeated assertion is confirmed again.
  _http->Post("/openid/login", [this](const httplib::Request& req, httplib::Response& res) {
    ++_checks;
    std::map<std::string, std::string> fields;
    for (const auto& [key, value] : req.params) fields[key] = value;
    // The test for an empty signature is needed: without openid.signed, signature() returns an
    // empty string, which would equal a missing openid.sig.
    bool valid = fields["openid.mode"] == "check_authentication" && !invalid && !fields["openid.sig"].empty() &&
                 fields["openid.sig"] == signature(fields);
    res.set_content(std::string("ns:http://specs.openid.net/auth/2.0\nis_valid:") + (valid ? "true" : "false") + "\n",
                    "text/plain");
  });
  start();
}

std::string FakeOpenIdProvider::checkid_setup_url(const std::string& return_to) const {
  std::string realm = return_to.substr(0, return_to.find('/', return_to.find("://") + 3));
  const std::string select = "http://specs.openid.net/auth/2.0/identifier_select";
  return login_url() + "?openid.ns=" + encode("http://specs.openid.net/auth/2.0") +
         "&openid.mode=checkid_setup&openid.return_to=" + encode(return_to) + "&openid.realm=" + encode(realm) +
         "&openid.identity=" + encode(select) + "&openid.claimed_id=" + encode(select);
}

// Builds one "name:value" line for each name in openid.signed, in that order, and returns their
// HMAC-SHA256 in base64url. The list holds names without the "openid." prefix that the map's keys
// carry. Both the redirect and the check use this, so they agree as long as the fields do.
std::string FakeOpenIdProvider::signature(const std::map<std::string, std::string>& fields) const {
  auto signed_it = fields.find("openid.signed");
  if (signed_it == fields.end()) return {};
  std::string text;
  size_t start = 0;
  const std::string& list = signed_it->second;
  // The "<=" lets a list that ends in a comma yield a last, empty name. For "a,b" the names start
  // at 0 and 2, and the next start, 4, ends the loop.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string name = list.substr(start, comma - start);
    auto it = fields.find("openid." + name);
    text += name + ":" + (it == fields.end() ? std::string() : it->second) + "\n";
    start = comma + 1;
  }
  return server::base64url_encode(hmac_sha256(_secret, text));
}

// OpenID Connect ---------------------------------------------------------------------

FakeOidcProvider::FakeOidcProvider(std::string client_id, std::string client_secret)
    : _client_id(std::move(client_id)),
      _client_secret(std::move(client_secret)),
      _key(std::make_shared<RsaSigningKey>("key-1")),
      _stranger(std::make_shared<RsaSigningKey>("key-1")) {
  // Grants a code without asking a user. A request that lacks the code flow or an S256 challenge
  // gets a plain 400, while `deny` goes back through the redirect with the state, as a user's
  // refusal would.
  _http->Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
    std::string redirect = param(req, "redirect_uri");
    std::string state = param(req, "state");
    if (param(req, "client_id") != _client_id || param(req, "response_type") != "code" || redirect.empty() ||
        param(req, "code_challenge_method") != "S256" || param(req, "code_challenge").empty()) {
      res.status = 400;
      return;
    }
    std::string sep = redirect.find('?') == std::string::npos ? "?" : "&";
    if (deny) {
      res.set_redirect(redirect + sep + "error=access_denied&state=" + encode(state), 302);
      return;
    }
    std::string code = "c" + random_hex_text(16);
    {
      std::lock_guard lock(_mutex);
      // Keeps the challenge, the redirect address and the subject of this moment; changing
      // `subject` later does not alter the token this code buys.
      _grants[code] = {param(req, "code_challenge"), redirect, subject};
    }
    res.set_redirect(redirect + sep + "code=" + code + "&state=" + encode(state), 302);
  });
  _http->Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
    ++_exchanges;
    Grant grant;
    {
      std::lock_guard lock(_mutex);
      auto it = _grants.find(param(req, "code"));
      if (it == _grants.end()) return answer_json(res, 400, {{"error", "invalid_grant"}});
      grant = it->second;
      // The code goes before the client and the verifier are checked, so a failed exchange uses it
      // up as well.
      _grants.erase(it);  // a code is good once
    }
    if (param(req, "grant_type") != "authorization_code" || param(req, "client_id") != _client_id ||
        param(req, "client_secret") != _client_secret)
      return answer_json(res, 401, {{"error", "invalid_client"}});
    // The proof of PKCE: the base64url SHA-256 of the verifier must equal the challenge stored at
    // /authorize, and the redirect address must be the same one.
    if (param(req, "redirect_uri") != grant.redirect_uri ||
        server::base64url_encode(sha256(param(req, "code_verifier"))) != grant.challenge)
      return answer_json(res, 400, {{"error", "invalid_grant"}});
    std::string at = "at-" + random_hex_text(16);
    answer_json(res, 200,
                {{"access_token", at},
                 {"token_type", "Bearer"},
                 {"expires_in", 3599},
                 {"id_token", make_id_token({{"sub", grant.subject}}, token_options)}});
  });
  _http->Get("/jwks", [this](const httplib::Request&, httplib::Response& res) {
    ++_jwks_fetches;
    std::lock_guard lock(_mutex);
    // Lists the current key alone. After rotate_key() the previous key is no longer published, so
    // a receiver with a cached list must fetch again to find the new kid.
    answer_json(res, 200, {{"keys", Dict::array({_key->jwk()})}});
  });
  _http->Get("/userinfo", [this](const httplib::Request& req, httplib::Response& res) {
    // Access tokens are not stored: the "at-" prefix is all that is tested, and the answer names
    // the current `subject`, not the one in the grant.
    if (!req.get_header_value("Authorization").starts_with("Bearer at-")) return answer_json(res, 401, {});
    answer_json(res, 200, {{"sub", subject}});
  });
  start();
}

void FakeOidcProvider::rotate_key() {
  std::lock_guard lock(_mutex);
  ++_generation;
  _key = std::make_shared<RsaSigningKey>("key-" + std::to_string(_generation));
  _stranger = std::make_shared<RsaSigningKey>(_key->kid());
}

// Starts from the given claims and then sets iss, aud, iat, exp and jti, so values passed for
// those are overwritten; the options are the way to change them. It locks _mutex itself, and
// /token calls it after its own lock has ended.
std::string FakeOidcProvider::make_id_token(const Dict& claims, const IdTokenOptions& options) const {
  std::shared_ptr<RsaSigningKey> key;
  {
    std::lock_guard lock(_mutex);
    // The foreign key bears the same kid as the published one, so a receiver finds a key for the
    // token and must fail on the signature itself. The shared pointer keeps the chosen key alive
    // if rotate_key() replaces it meanwhile.
    key = options.foreign_key ? _stranger : _key;
  }
  int64_t now = unix_seconds();
  Dict payload = claims;
  payload["iss"] = options.issuer.empty() ? issuer() : options.issuer;
  payload["aud"] = options.audience.empty() ? _client_id : options.audience;
  // An expired token still needs an issue time before its expiry. With expires_in at -60, exp is a
  // minute ago and iat is 3660 seconds ago, an hour earlier.
  payload["iat"] = options.expires_in < 0 ? now + options.expires_in - 3600 : now;
  payload["exp"] = now + options.expires_in;
  payload["jti"] = random_hex_text(8);
  Dict header = {{"alg", options.alg}, {"kid", key->kid()}, {"typ", "JWT"}};
  std::string data = server::base64url_encode(to_json(header)) + "." + server::base64url_encode(to_json(payload));
  // An unsigned token keeps its last dot, with an empty signature after it.
  if (options.alg == "none") return data + ".";
  // HS256 keyed with the published key, the classic confusion attack.
  if (options.alg == "HS256") return data + "." + server::base64url_encode(hmac_sha256(to_json(key->jwk()), data));
  // Any other `alg` is written into the header as given, but the signature is RS256 all the same.
  return data + "." + server::base64url_encode(key->sign_rs256(data));
}

}  // namespace kelvari::testkit

#pragma once
// Identity providers for the tests, each an HTTP server of its own on a free
// port of 127.0.0.1: the Steam Web API (ticket checks and player summaries),
// Steam's OpenID 2.0 provider, and an OpenID Connect provider (authorize,
// token with PKCE, key set, userinfo) that stands for Google and, through its
// token signer, for Sign in with Apple. RSA keys are made for each run.
// Switches make each one misbehave the way a test needs.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/dict.h"

namespace httplib {
class Server;
}

namespace kelvari::testkit {

// An RSA key of 2048 bits, made now; it publishes itself as a JWK.
class RsaSigningKey {
 public:
  explicit RsaSigningKey(std::string kid);
  ~RsaSigningKey();
  RsaSigningKey(const RsaSigningKey&) = delete;
  RsaSigningKey& operator=(const RsaSigningKey&) = delete;

  const std::string& kid() const { return _kid; }
  Dict jwk() const;
  std::string sign_rs256(std::string_view data) const;  // the raw signature

 private:
  std::string _kid;
  void* _pkey = nullptr;  // EVP_PKEY
};

// The base of the providers: one HTTP server on a free port.
class FakeHttpProvider {
 public:
  FakeHttpProvider();
  virtual ~FakeHttpProvider();
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(_port); }

 protected:
  void start();
  // Every provider stops its server in its own destructor: a handler still
  // running must not outlive the members it reads.
  void stop();
  std::unique_ptr<httplib::Server> _http;
  std::thread _thread;
  int _port = 0;
};

class FakeSteamWebApi : public FakeHttpProvider {
 public:
  FakeSteamWebApi(std::string key, int64_t app_id, std::string identity);
  ~FakeSteamWebApi() override { stop(); }
  // A ticket (hex) that this API maps to `steam_id`.
  std::string issue_ticket(const std::string& steam_id);
  void set_persona(const std::string& steam_id, const std::string& name);
  int ticket_checks() const { return _checks.load(); }

  std::atomic<bool> fail{false};     // every ticket answers an error
  std::atomic<bool> ban{false};      // tickets are OK, the accounts banned
  std::atomic<int> silence_ms{0};    // answers this late
  std::atomic<int> server_error{0};  // answers this status instead (0: none)

 private:
  std::string _key;
  int64_t _app_id;
  std::string _identity;
  std::mutex _mutex;
  std::map<std::string, std::string> _tickets;  // ticket -> steam id
  std::map<std::string, std::string> _personas;
  std::atomic<int> _checks{0};
};

class FakeOpenIdProvider : public FakeHttpProvider {
 public:
  FakeOpenIdProvider();
  ~FakeOpenIdProvider() override { stop(); }
  std::string login_url() const { return base_url() + "/openid/login"; }
  // The sign-in address the game would open for `return_to`.
  std::string checkid_setup_url(const std::string& return_to) const;

  std::string steam_id = "76561198000000001";
  std::atomic<bool> cancel{false};   // the player declines
  std::atomic<bool> tamper{false};   // the claimed id changes after signing
  std::atomic<bool> replay{false};   // a new assertion reuses the last nonce
  std::atomic<bool> stale{false};    // the nonce is ten minutes old
  std::atomic<bool> invalid{false};  // check_authentication answers is_valid:false
  std::string op_endpoint_override;  // names another provider in the assertion
  int checks() const { return _checks.load(); }

 private:
  std::string signature(const std::map<std::string, std::string>& fields) const;
  std::string _secret;
  std::mutex _mutex;
  std::string _last_nonce;
  int _handles = 0;
  std::atomic<int> _checks{0};
};

struct IdTokenOptions {
  std::string alg = "RS256";  // "none" and "HS256" make tokens the server must refuse
  std::string audience;       // "" : the provider's client id
  std::string issuer;         // "" : the provider's issuer
  int64_t expires_in = 3600;  // negative: expired that long ago
  bool foreign_key = false;   // signed by a key outside the set, under a kid of the set
};

class FakeOidcProvider : public FakeHttpProvider {
 public:
  FakeOidcProvider(std::string client_id, std::string client_secret);
  ~FakeOidcProvider() override { stop(); }
  std::string issuer() const { return base_url(); }
  std::string auth_url() const { return base_url() + "/authorize"; }
  std::string token_url() const { return base_url() + "/token"; }
  std::string jwks_url() const { return base_url() + "/jwks"; }

  // A signed identity token with these claims added to iss, aud, iat, exp.
  std::string make_id_token(const Dict& claims, const IdTokenOptions& options = {}) const;
  // A new key under a new kid replaces the old one in the set.
  void rotate_key();
  int jwks_fetches() const { return _jwks_fetches.load(); }
  int token_exchanges() const { return _exchanges.load(); }

  std::string subject = "108000000000000000001";
  std::atomic<bool> deny{false};  // authorize answers access_denied
  IdTokenOptions token_options;   // how the token route's identity tokens are made

 private:
  struct Grant {
    std::string challenge;
    std::string redirect_uri;
    std::string subject;
  };
  std::string _client_id;
  std::string _client_secret;
  mutable std::mutex _mutex;
  std::shared_ptr<RsaSigningKey> _key;
  std::shared_ptr<RsaSigningKey> _stranger;
  int _generation = 1;
  std::map<std::string, Grant> _grants;
  std::atomic<int> _jwks_fetches{0};
  std::atomic<int> _exchanges{0};
};

// The query fields of a redirect address ("...?a=1&b=2"), decoded.
std::map<std::string, std::string> query_of(const std::string& url);

}  // namespace kelvari::testkit

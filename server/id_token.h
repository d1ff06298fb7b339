#pragma once
// Identity tokens of the OpenID Connect providers (Google, Apple): JSON Web
// Tokens signed with RS256 by a key of the provider's published key set.
// Nothing but RS256 is honoured ("none", HS256 and the rest are refused, so
// that no key can be misused as an HMAC secret), and only keys of the
// configured set, looked up by their "kid".

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari::server {

struct RsaKey;  // one public key of a set

// A provider's key set, fetched on first use and cached; a token naming a
// key id the cache does not hold fetches the set again (at most once per
// `refetch_seconds`), so that key rotations are followed.
class JwksCache {
 public:
  struct Source {
    std::string url;
    bool allow_plain_http = false;
    int64_t timeout_seconds = 8;
    int64_t max_bytes = 1 << 20;
    int64_t refetch_seconds = 30;
  };
  explicit JwksCache(Source source);
  ~JwksCache();

  // The key with this id; nullptr when the set has none (or cannot be had).
  std::shared_ptr<const RsaKey> key(const std::string& kid, int64_t now);
  int fetches() const;

 private:
  bool fetch(int64_t now);

  Source _source;
  mutable std::mutex _mutex;
  std::map<std::string, std::shared_ptr<const RsaKey>> _keys;
  int64_t _fetched_at = -1;  // Unix seconds of the last fetch, -1 before the first
  int _fetches = 0;
};

struct IdTokenCheck {
  std::vector<std::string> issuers;  // "iss" must be one of these
  std::string audience;              // "aud" must be this (or hold it)
  int64_t now = 0;
  int64_t leeway_seconds = 60;
};

struct IdTokenResult {
  bool ok = false;
  std::string error;  // why it was refused; names no part of the token
  Dict claims;        // the payload when ok
};

IdTokenResult verify_id_token(std::string_view token, JwksCache& keys, const IdTokenCheck& check);

// Unpadded base64url, as tokens and PKCE use it.
std::string base64url_encode(std::string_view data);
bool base64url_decode(std::string_view text, std::string& out);

}  // namespace kelvari::server

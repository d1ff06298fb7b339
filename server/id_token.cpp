/*
 * Verifies RS256-signed identity tokens with a provider's published RSA keys, and converts
 * base64url text. `verify_id_token` splits and decodes the token, asks a `JwksCache` for the key
 * named in the header, checks the signature and only then judges the claims. The cache downloads
 * the set when needed and turns its usable entries into OpenSSL keys. One mutex guards its state;
 * keys leave it as `shared_ptr`, so one in use outlives a refresh that drops it.
 */
#include "server/id_token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <sodium.h>

#include "engine/core/json_reader.h"
#include "server/outbound_http.h"

namespace kelvari::server {

// Owns `pkey`, so it is passed around by pointer: a copy would free the same handle twice.
struct RsaKey {
  EVP_PKEY* pkey = nullptr;
  ~RsaKey() { EVP_PKEY_free(pkey); }
};

namespace {

constexpr int MIN_KEY_BITS = 2048;
constexpr size_t MAX_TOKEN_BYTES = 16 * 1024;

// Returns nullptr for an entry that cannot serve RS256, which the caller skips. "use" and "alg"
// refuse an entry only when they are present with another value.
std::shared_ptr<const RsaKey> key_from_jwk(const Dict& jwk) {
  if (dict_str(jwk, "kty") != "RSA") return nullptr;
  std::string use = dict_str(jwk, "use");
  std::string alg = dict_str(jwk, "alg");
  if ((!use.empty() && use != "sig") || (!alg.empty() && alg != "RS256")) return nullptr;
  std::string n, e;
  if (!base64url_decode(dict_str(jwk, "n"), n) || !base64url_decode(dict_str(jwk, "e"), e) || n.empty() || e.empty())
    return nullptr;
  BIGNUM* bn_n = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr);
  BIGNUM* bn_e = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  auto key = std::make_shared<RsaKey>();
  // A step runs only if those before it succeeded, and whatever was not reached stays null, which
  // the OpenSSL free functions accept; one cleanup therefore serves success and failure. Both
  // numbers must live until `OSSL_PARAM_BLD_to_param` has read them.
  if (bn_n && bn_e && build && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, bn_n) &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, bn_e) && (params = OSSL_PARAM_BLD_to_param(build)) &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) && EVP_PKEY_fromdata_init(ctx) > 0) {
    if (EVP_PKEY_fromdata(ctx, &key->pkey, EVP_PKEY_PUBLIC_KEY, params) <= 0) key->pkey = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(bn_n);
  BN_free(bn_e);
  if (!key->pkey || EVP_PKEY_get_bits(key->pkey) < MIN_KEY_BITS) return nullptr;
  return key;
}

bool verify_rs256(const RsaKey& key, std::string_view data, std::string_view signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return false;
  // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for an error,
  // hence the comparison with 1.
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key.pkey) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

// The claim may be one string or an array of them; an empty `audience` matches nothing.
bool audience_matches(const Dict* aud, const std::string& audience) {
  if (!aud || audience.empty()) return false;
  if (aud->is_string()) return aud->get_ref<const std::string&>() == audience;
  if (aud->is_array()) {
    for (const auto& item : *aud)
      if (item.is_string() && item.get_ref<const std::string&>() == audience) return true;
  }
  return false;
}

}  // namespace

std::string base64url_encode(std::string_view data) {
  // The length macro counts a closing NUL: one input byte reserves 3 characters, and the resize
  // below leaves 2.
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

bool base64url_decode(std::string_view text, std::string& out) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Four characters yield three bytes, so the text's own length is room enough. With no end
  // pointer passed, libsodium fails on a foreign character instead of stopping there.
  out.assign(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return false;
  out.resize(length);
  return true;
}

JwksCache::JwksCache(Source source) : _source(std::move(source)) {}
JwksCache::~JwksCache() = default;

int JwksCache::fetches() const {
  std::lock_guard lock(_mutex);
  return _fetches;
}

// Runs with `_mutex` held by `key`. The time is stamped before the request, so a failed attempt
// also delays the next one.
bool JwksCache::fetch(int64_t now) {
  _fetched_at = now;
  ++_fetches;
  OutboundRequest request;
  request.url = _source.url;
  request.timeout_seconds = _source.timeout_seconds;
  request.max_bytes = _source.max_bytes;
  request.allow_plain_http = _source.allow_plain_http;
  OutboundResponse answer = fetch_url(request);
  Dict set;
  if (!answer.answered || answer.status != 200 || !read_json_bounded(answer.body, set, JsonLimits::server_body()) ||
      !set.is_object())
    return false;
  const Dict* keys = dict_get(set, "keys");
  if (!keys || !keys->is_array()) return false;
  std::map<std::string, std::shared_ptr<const RsaKey>> found;
  for (const auto& jwk : *keys) {
    if (!jwk.is_object()) continue;
    std::string kid = dict_str(jwk, "kid");
    if (kid.empty()) continue;
    if (auto key = key_from_jwk(jwk)) found[kid] = std::move(key);
  }
  // A set that came back empty or broken keeps the keys we had.
  if (found.empty()) return false;
  _keys = std::move(found);
  return true;
}

std::shared_ptr<const RsaKey> JwksCache::key(const std::string& kid, int64_t now) {
  constexpr int64_t MAX_AGE_SECONDS = 6 * 3600;
  std::lock_guard lock(_mutex);
  bool stale = _fetched_at < 0 || now - _fetched_at > MAX_AGE_SECONDS;
  auto it = _keys.find(kid);
  if (it != _keys.end() && !stale) return it->second;
  // With a wait of 30 seconds, an unknown id asked for 10 seconds after the last fetch gets
  // nullptr without a download; at 30 seconds the set is fetched again. The result can be ignored
  // because the lookup below decides: after a failed refresh the old keys still answer.
  if (stale || now - _fetched_at >= _source.refetch_seconds) fetch(now);
  it = _keys.find(kid);
  return it == _keys.end() ? nullptr : it->second;
}

IdTokenResult verify_id_token(std::string_view token, JwksCache& keys, const IdTokenCheck& check) {
  IdTokenResult out;
  auto refuse = [&](std::string why) {
    out.ok = false;
    out.error = std::move(why);
    out.claims = Dict();
    return out;
  };
  if (token.empty() || token.size() > MAX_TOKEN_BYTES) return refuse("no usable identity token");
  size_t first = token.find('.');
  // Without the test, `npos + 1` would wrap to 0 and search from the start. In "aa.bbb.c" the dots
  // sit at 2 and 6, so the payload is the 3 characters from position 3.
  size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return refuse("the identity token is malformed");
  std::string header_text, payload_text, signature;
  Dict header, payload;
  if (!base64url_decode(token.substr(0, first), header_text) ||
      !base64url_decode(token.substr(first + 1, second - first - 1), payload_text) ||
      !base64url_decode(token.substr(second + 1), signature) || !parse_json(header_text, header) ||
      !header.is_object() || !parse_json(payload_text, payload) || !payload.is_object())
    return refuse("the identity token is malformed");
  if (dict_str(header, "alg") != "RS256") return refuse("the identity token is not signed with RS256");
  std::string kid = dict_str(header, "kid");
  if (kid.empty()) return refuse("the identity token names no key");
  auto key = keys.key(kid, check.now);
  if (!key) return refuse("the identity token's key is not one of the provider's");
  // The signature covers the encoded header and payload with the dot between them, so the text is
  // passed as received, not as decoded.
  if (!verify_rs256(*key, token.substr(0, second), signature)) return refuse("the identity token's signature is wrong");

  std::string iss = dict_str(payload, "iss");
  bool issuer_ok = false;
  for (const auto& issuer : check.issuers) issuer_ok = issuer_ok || (!issuer.empty() && iss == issuer);
  if (!issuer_ok) return refuse("the identity token comes from another issuer");
  if (!audience_matches(dict_get(payload, "aud"), check.audience))
    return refuse("the identity token is meant for another application");
  const Dict* exp = dict_get(payload, "exp");
  // "exp" is required. With `now` 1000 and a leeway of 60, an expiry of 940 still passes and 939
  // is refused.
  if (!exp || !exp->is_number() ||
      exp->get<double>() + static_cast<double>(check.leeway_seconds) < static_cast<double>(check.now))
    return refuse("the identity token has expired");
  // Both times are optional, but one that is present must be a number. With the same values, 1060
  // passes and 1061 is refused.
  for (const char* name : {"iat", "nbf"}) {
    const Dict* at = dict_get(payload, name);
    if (at && (!at->is_number() || at->get<double>() > static_cast<double>(check.now + check.leeway_seconds)))
      return refuse("the identity token is not valid yet");
  }
  if (dict_str(payload, "sub").empty()) return refuse("the identity token names no subject");
  out.ok = true;
  out.claims = std::move(payload);
  return out;
}

}  // namespace kelvari::server

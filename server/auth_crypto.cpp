#include "server/auth_crypto.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "engine/core/dict.h"
#include "engine/core/log.h"

namespace kelvari::server {
namespace {

std::string base64url(std::string_view data) {
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::optional<std::string> unbase64url(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// The header of every token; fixed, so a token naming another algorithm is
// refused instead of honoured.
const std::string& token_header() {
  static const std::string header = base64url(R"({"alg":"HS256","typ":"JWT"})");
  return header;
}

}  // namespace

bool init_crypto() { return sodium_init() >= 0; }

std::optional<std::string> hash_password(std::string_view password, const PasswordCost& cost) {
  char out[crypto_pwhash_STRBYTES];
  uint64_t ops = std::max<uint64_t>(cost.opslimit, crypto_pwhash_OPSLIMIT_MIN);
  uint64_t mem = std::max<uint64_t>(cost.memlimit_kib * 1024, crypto_pwhash_MEMLIMIT_MIN);
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;  // out of memory
  return std::string(out);
}

bool verify_password(std::string_view hash, std::string_view password) {
  std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

std::string random_id() {
  static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned LETTERS = sizeof ALPHABET - 1;
  // Bytes are drawn in one call (each call is a system call, and a write
  // names up to three new rows); a byte at or past the last whole multiple of
  // the alphabet's size is thrown away, so every character stays equally
  // likely.
  constexpr unsigned KEPT = 256 / LETTERS * LETTERS;
  std::string id(15, '0');
  unsigned char pool[32];
  size_t used = sizeof pool;
  for (char& c : id) {
    unsigned byte = KEPT;
    while (byte >= KEPT) {
      if (used == sizeof pool) {
        randombytes_buf(pool, sizeof pool);
        used = 0;
      }
      byte = pool[used++];
    }
    c = ALPHABET[byte % LETTERS];
  }
  return id;
}

std::string random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return to_hex(raw);
}

std::string TokenSigner::sign(std::string_view data) const {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(_secret.data()), _secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return base64url(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

std::string TokenSigner::issue(const TokenClaims& claims) const {
  Dict payload = {{"id", claims.account_id},
                  {"collection", claims.collection},
                  {"exp", claims.expires},
                  {"gen", claims.generation},
                  {"auth_time", claims.session_start}};
  std::string body = token_header() + "." + base64url(to_json(payload));
  return body + "." + sign(body);
}

std::optional<TokenClaims> TokenSigner::verify(std::string_view token, int64_t now) const {
  if (token.size() > 4096) return std::nullopt;
  size_t first = token.find('.');
  size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  if (token.substr(0, first) != token_header()) return std::nullopt;
  std::string expected = sign(token.substr(0, second));
  std::string_view given = token.substr(second + 1);
  if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), expected.size()) != 0)
    return std::nullopt;
  auto payload_text = unbase64url(token.substr(first + 1, second - first - 1));
  Dict payload;
  if (!payload_text || !parse_json(*payload_text, payload) || !payload.is_object()) return std::nullopt;
  TokenClaims claims{dict_str(payload, "id"), dict_str(payload, "collection"), dict_int(payload, "exp"),
                     dict_int(payload, "gen"), dict_int(payload, "auth_time")};
  if (claims.account_id.empty() || claims.collection.empty() || claims.expires <= now) return std::nullopt;
  return claims;
}

std::string load_or_create_secret(const fs::path& path) {
  if (auto text = read_text_file(path)) {
    std::string secret = *text;
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' '))
      secret.pop_back();
    if (secret.size() >= 32) return secret;
    log_error("Server", "the token secret in " + path.string() + " is shorter than 32 characters");
    return {};
  }
  // The shared atomic write creates its file owner-only from the first byte,
  // so the secret is never readable by others nor torn. It is then linked
  // into place, which fails when it exists: servers sharing the file that
  // start together all end up with the one secret that was made first.
  const std::string secret = random_hex(32);
  fs::path made = path.string() + ".new-" + random_hex(8);
  if (!write_file_atomic(made, secret + "\n")) {
    log_error("Server", "cannot write the token secret " + path.string());
    return {};
  }
  int linked = ::link(made.c_str(), path.c_str());
  int link_error = errno;
  std::error_code ec;
  fs::remove(made, ec);
  if (linked != 0) {
    if (link_error == EEXIST) return load_or_create_secret(path);
    log_error("Server", "cannot write the token secret " + path.string());
    return {};
  }
  log_info("Server", "generated a new token secret in " + path.string());
  return secret;
}

}  // namespace kelvari::server

#pragma once
// Secrets of the server: password hashes (Argon2id), signed expiring tokens,
// random record ids and the token secret kept in the data folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/crypto/digest.h"  // md5_hex and to_hex, used by the server too
#include "engine/core/files.h"

namespace kelvari::server {

// False when libsodium cannot start; every other function needs it.
bool init_crypto();

// Argon2id cost. The defaults are libsodium's "interactive" level.
struct PasswordCost {
  uint64_t opslimit = 2;
  uint64_t memlimit_kib = 65536;
};

std::optional<std::string> hash_password(std::string_view password, const PasswordCost& cost);
bool verify_password(std::string_view hash, std::string_view password);

// 15 characters of [a-z0-9] from the system's secure random source.
std::string random_id();
// `bytes` random bytes as lower-case hex.
std::string random_hex(size_t bytes);

// Tokens are JSON Web Tokens signed with HMAC-SHA-256.
struct TokenClaims {
  std::string account_id;
  std::string collection;  // the account collection the id belongs to
  int64_t expires = 0;     // Unix seconds
  int64_t generation = 0;  // the account's token generation at issue (tokens made before it count as 0)
  int64_t session_start = 0;  // Unix seconds of the sign-in a refresh carries on (0: unknown)
};

class TokenSigner {
 public:
  explicit TokenSigner(std::string secret) : _secret(std::move(secret)) {}
  std::string issue(const TokenClaims& claims) const;
  // The claims of a well-formed token with a valid signature that has not
  // expired at `now` (Unix seconds); nothing otherwise.
  std::optional<TokenClaims> verify(std::string_view token, int64_t now) const;

 private:
  std::string sign(std::string_view data) const;
  std::string _secret;
};

// The token secret stored in `path`, made (readable by the owner only) when
// the file does not exist yet. Empty on failure.
std::string load_or_create_secret(const fs::path& path);

}  // namespace kelvari::server

/*
 * Keeps one random secret per install on disk and derives the anonymous account's name and
 * password from the user id, the password with that secret as key.
 */
#include "game/online/install_secret.h"

#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"

namespace kelvari::online {

namespace fs = std::filesystem;

namespace {
constexpr fs::perms OWNER_ONLY = fs::perms::owner_read | fs::perms::owner_write;
}  // namespace

std::optional<std::string> load_or_create_install_secret(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    const auto data = read_text_file(path);
    if (!data || data->size() != INSTALL_SECRET_BYTES) return std::nullopt;
    const fs::perms now = fs::status(path, ec).permissions();
    // The mask leaves the bits beyond owner read and write: mode 0644 leaves 0044 and is narrowed
    // to 0600, while 0400 leaves nothing and stays as it is.
    if (!ec && (now & ~OWNER_ONLY) != fs::perms::none) fs::permissions(path, OWNER_ONLY, ec);
    return data;
  }
  if (!crypto_ready()) return std::nullopt;
  std::string fresh = random_bytes(INSTALL_SECRET_BYTES);
  if (fresh.size() != INSTALL_SECRET_BYTES) return std::nullopt;
  fs::create_directories(path.parent_path(), ec);
  if (!write_file_atomic(path, fresh)) return std::nullopt;
  fs::permissions(path, OWNER_ONLY, ec);
  return fresh;
}

AnonymousCredentials anonymous_credentials(std::string_view user_id, std::string_view secret) {
  // The name has 22 characters: the prefix and 20 of MD5's 32 hex digits.
  return {"u_" + md5_hex(user_id).substr(0, 20), hmac_sha256_hex(secret, user_id)};
}

}  // namespace kelvari::online

#pragma once
// The anonymous backend account of this install. Its password comes from 32
// random bytes kept in an owner-only file of the user data folder, never from
// the public user id: knowing a player's id must not let anyone sign in as him.
// The user name keeps its id-derived form, because the server binds the
// account to the game user id through it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvari::online {

inline constexpr size_t INSTALL_SECRET_BYTES = 32;
inline constexpr std::string_view INSTALL_SECRET_FILE = "backend_install_secret";

// Reads the secret at `path`, or makes one there (mode 0600) when the file is
// missing. Nothing when the file is unreadable or of the wrong size (it is then
// left alone, so a damaged secret never gets silently replaced) or when no
// random bytes or no file can be had. A file readable by others is narrowed to
// the owner.
std::optional<std::string> load_or_create_install_secret(const std::filesystem::path& path);

struct AnonymousCredentials {
  std::string username;  // "u_" + the first 20 hex digits of MD5(user id)
  std::string password;  // HMAC-SHA-256(secret, user id), 64 hex digits
};
AnonymousCredentials anonymous_credentials(std::string_view user_id, std::string_view secret);

}  // namespace kelvari::online

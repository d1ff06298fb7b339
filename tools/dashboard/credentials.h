#pragma once
// The administrator's credentials, never in clear text: an encrypted file in
// the user data folder, opened with a pass phrase the developer types once
// per session. A clear-text credentials file is refused; importing it
// encrypts its content.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvari::dashboard {

inline constexpr const char* CREDENTIALS_FILE_NAME = "dashboard_admin_credentials.kmef";
// The clear-text file of an older habit; it is never read for a sign-in.
inline constexpr const char* PLAIN_CREDENTIALS_FILE_NAME = "pb_admin_creds.json";

struct Credentials {
  std::string identity;
  std::string password;
};

// Writes the encrypted file (owner-only); false when it could not.
bool write_credentials(const std::filesystem::path& path, const Credentials& credentials, std::string_view passphrase);

enum class CredentialsRead { OK, MISSING, WRONG_PASSPHRASE, MALFORMED };
CredentialsRead read_credentials(const std::filesystem::path& path, std::string_view passphrase, Credentials& out);

// Reads a clear-text {"email", "password"} file (the shape the developer may
// still have); nothing when it is not one.
std::optional<Credentials> read_plain_credentials(const std::filesystem::path& path);

}  // namespace kelvari::dashboard

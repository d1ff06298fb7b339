/*
 * Stores the sign-in as a small JSON object in an encrypted file and reads it back. The plain
 * import file has the same shape, so credentials_of checks both.
 */
#include "dashboard/credentials.h"

#include "engine/core/crypto/encrypted_file.h"
#include "engine/core/dict.h"
#include "engine/core/files.h"
#include "engine/core/json_reader.h"

namespace kelvari::dashboard {

namespace {

constexpr size_t MAX_CREDENTIALS_BYTES = 64 * 1024;

// Unknown keys are ignored, but both fields must be present and be strings; the "email" key fills
// identity.
std::optional<Credentials> credentials_of(std::string_view text) {
  Dict parsed;
  if (!read_json_bounded(text, parsed, JsonLimits{MAX_CREDENTIALS_BYTES, 4, 16, 4096, 64}) || !parsed.is_object())
    return std::nullopt;
  const Dict* email = dict_get(parsed, "email");
  const Dict* password = dict_get(parsed, "password");
  if (!email || !password || !email->is_string() || !password->is_string()) return std::nullopt;
  return Credentials{email->get<std::string>(), password->get<std::string>()};
}

}  // namespace

bool write_credentials(const std::filesystem::path& path, const Credentials& credentials, std::string_view passphrase) {
  // These keys must stay the ones credentials_of looks up, or a stored file would read back as
  // MALFORMED.
  const Dict body{{"email", credentials.identity}, {"password", credentials.password}};
  return write_encrypted_file(path, to_json(body), passphrase);
}

CredentialsRead read_credentials(const std::filesystem::path& path, std::string_view passphrase, Credentials& out) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return CredentialsRead::MISSING;
  const std::optional<std::string> text = read_encrypted_file(path, passphrase);
  // The absent file was ruled out above, so whatever else keeps read_encrypted_file from giving
  // text is reported as a wrong pass phrase. The caller's `out` is written only on OK.
  if (!text) return CredentialsRead::WRONG_PASSPHRASE;
  const std::optional<Credentials> read = credentials_of(*text);
  if (!read) return CredentialsRead::MALFORMED;
  out = *read;
  return CredentialsRead::OK;
}

std::optional<Credentials> read_plain_credentials(const std::filesystem::path& path) {
  const std::optional<std::string> text = read_text_file(path, MAX_CREDENTIALS_BYTES);
  if (!text) return std::nullopt;
  return credentials_of(*text);
}

}  // namespace kelvari::dashboard

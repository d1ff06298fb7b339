/*
 * Derives the device id by hashing the machine id together with a random secret kept in the
 * folder, making a new secret first when the stored one is missing or malformed.
 */
#include "engine/core/os/device_id.h"

#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kelvari {
namespace {

constexpr size_t SECRET_HEX = 32;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Upper-case digits count as damage too, and lead to a new secret and so a new id.
bool valid_secret(const std::string& s) {
  return s.size() == SECRET_HEX && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string system_machine_id() {
  // The second path is tried only when the first cannot be read; a readable but empty file still
  // ends the search.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
    if (auto text = read_text_file(path)) return trimmed(*text);
  return "";
}

std::string load_or_create_device_id(const std::filesystem::path& folder, std::string machine_id) {
  if (machine_id.empty()) machine_id = system_machine_id();
  const auto path = folder / DEVICE_ID_FILE;
  std::string secret;
  if (auto text = read_text_file(path)) secret = trimmed(*text);
  if (!valid_secret(secret)) {
    // Missing or damaged: a new secret (what was encrypted under the old id
    // cannot be opened any more, and signs in again).
    secret = random_hex(SECRET_HEX / 2);
    if (!write_file_atomic(path, secret))
      log_warning("DeviceId", "could not keep the device id in " + path.string() + "; it holds for this run only");
  }
  // Without a machine id the hash covers ":" and the secret, so the id then rests on the secret
  // alone.
  return sha256_hex(machine_id + ":" + secret).substr(0, 32);
}

}  // namespace kelvari

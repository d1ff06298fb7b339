/*
 * Maps a file name to its place on disk for the signed-in account, and moves older files there.
 * Paths come from path_for, which falls back to the shared folder when no user id is known, while
 * adopt_legacy hands the old and new place to adopt_file. No state is held here, so a change of
 * sign-in shows in the next call.
 */
#include "game/storage/account_storage.h"

#include "engine/core/crypto/digest.h"
#include "engine/core/files.h"
#include "engine/core/services.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {
// Explicit ASCII ranges rather than isalnum, whose answer can follow the locale and would then
// change folder names.
bool key_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
}  // namespace

std::string AccountStorage::current_user_id() {
  const AuthServices* auth = services().find<AuthServices>();
  return auth && auth->is_logged_in() ? auth->get_user_id() : "";
}

fs::path AccountStorage::path_for(std::string_view file_name) { return path_for_user(current_user_id(), file_name); }

fs::path AccountStorage::path_for_user(const std::string& user_id, std::string_view file_name) {
  if (user_id.empty()) return legacy_path(file_name);
  return account_dir(user_id) / std::string(file_name);
}

fs::path AccountStorage::legacy_path(std::string_view file_name) { return user_data_dir() / std::string(file_name); }

fs::path AccountStorage::account_dir(const std::string& user_id) {
  return user_data_dir() / std::string(ACCOUNTS_DIR) / dir_key(user_id);
}

// The id "a.b" gives "a_b-" plus the digest, and a key has at most 48 + 1 + 8 = 57 characters.
// Existing folders are found through this key alone, so another prefix length or character set
// would leave them behind.
std::string AccountStorage::dir_key(const std::string& user_id) {
  std::string key;
  for (size_t i = 0; i < user_id.size() && key.size() < KEY_PREFIX_CHARS;) {
    const auto c = static_cast<unsigned char>(user_id[i]);
    if (key_char(c)) {
      key += static_cast<char>(c);
      ++i;
      continue;
    }
    key += '_';
    // One "_" per code point: skip the continuation bytes of a UTF-8 sequence.
    ++i;
    if (c >= 0xC0)
      while (i < user_id.size() && (static_cast<unsigned char>(user_id[i]) & 0xC0) == 0x80) ++i;
  }
  return key + "-" + md5_hex(user_id).substr(0, KEY_DIGEST_CHARS);
}

void AccountStorage::ensure_dir() {
  const std::string user_id = current_user_id();
  if (user_id.empty()) return;
  std::error_code ec;
  fs::create_directories(account_dir(user_id), ec);
}

std::string AccountStorage::owner_of(const fs::path& path, std::string_view owner_key) {
  const JsonLimits limits = JsonLimits::run_save();
  const std::optional<std::string> text = read_text_file(path, limits.max_bytes);
  if (!text) return "";
  Dict parsed;
  if (!read_json_bounded(*text, parsed, limits) || !parsed.is_object()) return "";
  return dict_str(parsed, owner_key);
}

bool AccountStorage::adopt_file(const fs::path& legacy, const fs::path& target, std::string_view owner_key,
                                const std::string& user_id) {
  std::error_code ec;
  // The account's own file stays as it is: without the target check the rename below could replace
  // it.
  if (user_id.empty() || legacy == target || !fs::exists(legacy, ec) || fs::exists(target, ec)) return false;
  if (!owner_key.empty()) {
    const std::string owner = owner_of(legacy, owner_key);
    if (!owner.empty() && owner != user_id) return false;
  }
  fs::create_directories(target.parent_path(), ec);
  // The rename sets ec anew, so the result tells whether the move worked, not how creating the
  // folder went.
  fs::rename(legacy, target, ec);
  return !ec;
}

void AccountStorage::adopt_legacy(std::string_view file_name, std::string_view owner_key) {
  const std::string user_id = current_user_id();
  if (user_id.empty()) return;
  adopt_file(legacy_path(file_name), path_for_user(user_id, file_name), owner_key, user_id);
}

}  // namespace kelvari

#pragma once
// Per-account folders in the user data folder, so that several players on one
// device keep their own files: "accounts/<key>/<file>". Files of the older
// single-account layout sit directly in the user data folder (the "legacy"
// place, also where everything lives while nobody is signed in) and move into
// the first account they belong to.

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvari {

class AccountStorage {
 public:
  static constexpr std::string_view ACCOUNTS_DIR = "accounts";
  static constexpr size_t KEY_PREFIX_CHARS = 48;
  static constexpr size_t KEY_DIGEST_CHARS = 8;

  // The signed-in user id of the session services, "" when nobody is signed in.
  static std::string current_user_id();
  static std::filesystem::path path_for(std::string_view file_name);
  // The legacy place when `user_id` is "".
  static std::filesystem::path path_for_user(const std::string& user_id, std::string_view file_name);
  static std::filesystem::path legacy_path(std::string_view file_name);
  static std::filesystem::path account_dir(const std::string& user_id);
  // Every code point outside [A-Za-z0-9_-] becomes "_", the result is cut to
  // 48 characters and followed by "-" and 8 hex digits of the MD5 of the whole
  // id, so ids that differ only in replaced characters stay apart.
  static std::string dir_key(const std::string& user_id);
  // Creates the signed-in account's folder; nothing when nobody is signed in.
  static void ensure_dir();
  // Moves the legacy file into the signed-in account unless the account has
  // one already or the file's `owner_key` names another player ("" reads no
  // owner: the file goes to whoever signs in first).
  static void adopt_legacy(std::string_view file_name, std::string_view owner_key);

  // The rule behind adopt_legacy for any pair of places: a rename, so a crash
  // leaves the file in exactly one of them. True when the file moved.
  static bool adopt_file(const std::filesystem::path& legacy, const std::filesystem::path& target,
                         std::string_view owner_key, const std::string& user_id);
  // The owner stamp under `owner_key` of a JSON object file; "" when unreadable,
  // not an object or unstamped.
  static std::string owner_of(const std::filesystem::path& path, std::string_view owner_key);
};

}  // namespace kelvari

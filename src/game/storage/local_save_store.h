#pragma once
// The local run save on disk: "run_save.json" in the signed-in account's
// folder, with the previous save kept as "run_save.bak.json" and each file
// stamped with the user id that wrote it. Both files are replaced atomically,
// so a crash at any point leaves the save and its backup whole. Saves of the
// older single-account layout (the legacy folder) move into the account that
// owns them when it first reads.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "game/run/data_provider.h"

namespace kelvari {

class FileLocalSaveStore : public LocalSaveStore {
 public:
  static constexpr std::string_view SAVE_FILE = "run_save.json";
  static constexpr std::string_view BACKUP_FILE = "run_save.bak.json";
  static constexpr std::string_view OWNER_KEY = "_local_owner_user_id";

  // `folder` answers the signed-in account's folder, `current_user_id` the
  // signed-in user id ("" when nobody is signed in), `legacy_folder` where the
  // single-account layout kept the save (none: nothing to adopt).
  FileLocalSaveStore(std::function<std::filesystem::path()> folder, std::function<std::string()> current_user_id,
                     std::function<std::filesystem::path()> legacy_folder = {});
  // The game's store: the signed-in account's folder of the user data folder,
  // with the user data folder itself as the legacy place.
  static std::unique_ptr<FileLocalSaveStore> on_accounts();

  bool write(const RunData& run_data) override;
  // The save when it parses and belongs to the current player, else the
  // backup when it does, else an empty dictionary.
  Dict read() const override;
  // Removes the save and the backup, and the legacy copies that are this
  // player's: stamped with the signed-in id, or holding the id of a run that
  // was just cleared (whatever their stamp). Another player's legacy save stays.
  void clear() override;

  std::filesystem::path save_path() const { return _folder() / SAVE_FILE; }
  std::filesystem::path backup_path() const { return _folder() / BACKUP_FILE; }
  // Where the legacy copy of `file_name` sits; empty without a legacy folder.
  std::filesystem::path legacy_path(std::string_view file_name) const;

 private:
  Dict read_owned(const std::filesystem::path& path) const;
  void adopt_legacy_saves() const;

  std::function<std::filesystem::path()> _folder;
  std::function<std::string()> _current_user_id;
  std::function<std::filesystem::path()> _legacy_folder;
};

}  // namespace kelvari

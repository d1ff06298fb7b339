#pragma once
// The local run save on disk: "run_save.json" in the signed-in account's
// folder, with the previous save kept as "run_save.bak.json" and each file
// stamped with the user id that wrote it. Both files are replaced atomically,
// so a crash at any point leaves the save and its backup whole.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "game/services/data_provider.h"

namespace kelvari {

class FileLocalSaveStore : public LocalSaveStore {
 public:
  static constexpr std::string_view SAVE_FILE = "run_save.json";
  static constexpr std::string_view BACKUP_FILE = "run_save.bak.json";
  static constexpr std::string_view OWNER_KEY = "_local_owner_user_id";

  // `folder` answers the signed-in account's folder, `current_user_id` the
  // signed-in user id ("" when nobody is signed in).
  FileLocalSaveStore(std::function<std::filesystem::path()> folder, std::function<std::string()> current_user_id);

  bool write(const RunData& run_data) override;
  // The save when it parses and belongs to the current player, else the
  // backup when it does, else an empty dictionary.
  Dict read() const override;
  void clear() override;

  std::filesystem::path save_path() const { return _folder() / SAVE_FILE; }
  std::filesystem::path backup_path() const { return _folder() / BACKUP_FILE; }

 private:
  Dict read_owned(const std::filesystem::path& path) const;

  std::function<std::filesystem::path()> _folder;
  std::function<std::string()> _current_user_id;
};

}  // namespace kelvari

/*
 * Keeps one run save and one backup per account folder, each stamped with its owner's id. A write
 * first copies the last whole save to the backup and then replaces the save; a read tries the
 * save, then the backup, and gives an empty dictionary when neither can be used. Legacy copies are
 * offered for adoption at the start of each read, so clearing also has to deal with them.
 */
#include "game/storage/local_save_store.h"

#include <algorithm>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/run/run_data.h"
#include "game/storage/account_storage.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "LocalSaveStore";

// A whole JSON object, or nothing (missing, unreadable, cut short, not an object).
std::optional<Dict> read_object(const fs::path& path, std::string* text_out = nullptr) {
  // The same limits bound both the bytes read and the parse.
  const JsonLimits limits = JsonLimits::run_save();
  std::optional<std::string> text = read_text_file(path, limits.max_bytes);
  if (!text) return std::nullopt;
  Dict parsed;
  if (!read_json_bounded(*text, parsed, limits) || !parsed.is_object()) return std::nullopt;
  // Filled only on success, so write() can back up the previous save's exact text without
  // serializing it again.
  if (text_out) *text_out = std::move(*text);
  return parsed;
}
}  // namespace

// The functions are kept and called on each use, so a change of account takes effect without
// building a new store.
FileLocalSaveStore::FileLocalSaveStore(std::function<fs::path()> folder, std::function<std::string()> current_user_id,
                                       std::function<fs::path()> legacy_folder)
    : _folder(std::move(folder)),
      _current_user_id(std::move(current_user_id)),
      _legacy_folder(std::move(legacy_folder)) {}

std::unique_ptr<FileLocalSaveStore> FileLocalSaveStore::on_accounts() {
  return std::make_unique<FileLocalSaveStore>([] { return AccountStorage::path_for(SAVE_FILE).parent_path(); },
                                              [] { return AccountStorage::current_user_id(); },
                                              [] { return user_data_dir(); });
}

// An empty path means there is no legacy folder; callers must test for it before using the result.
fs::path FileLocalSaveStore::legacy_path(std::string_view file_name) const {
  if (!_legacy_folder) return {};
  return _legacy_folder() / std::string(file_name);
}

void FileLocalSaveStore::adopt_legacy_saves() const {
  const std::string user_id = _current_user_id();
  for (std::string_view name : {SAVE_FILE, BACKUP_FILE}) {
    const fs::path legacy = legacy_path(name);
    if (!legacy.empty()) AccountStorage::adopt_file(legacy, _folder() / std::string(name), OWNER_KEY, user_id);
  }
}

// The order matters: the backup is made while the old save is still in place. Writing runs A, B
// and C in turn leaves C as the save and B as the backup.
bool FileLocalSaveStore::write(const RunData& run_data) {
  Dict save = run_data.to_dictionary();
  save[std::string(OWNER_KEY)] = _current_user_id();
  const fs::path target = save_path();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  // Only a whole previous save replaces the backup: a damaged file must never
  // push out the one good copy left.
  std::string previous;
  if (read_object(target, &previous)) write_file_atomic(backup_path(), previous);
  if (write_file_atomic(target, to_json(save))) return true;
  log_warning(COMPONENT, "could not open local save for write");
  return false;
}

// A save is refused only when both ids are known and differ. An unstamped save, or any save while
// nobody is signed in, is accepted.
Dict FileLocalSaveStore::read_owned(const fs::path& path) const {
  std::optional<Dict> save = read_object(path);
  if (!save || save->empty()) return Dict::object();
  const std::string user_id = _current_user_id();
  const std::string owner = dict_str(*save, OWNER_KEY);
  if (!user_id.empty() && !owner.empty() && owner != user_id) return Dict::object();
  return *save;
}

// Adoption goes first so that a save moved from the legacy folder is found by this same read.
Dict FileLocalSaveStore::read() const {
  adopt_legacy_saves();
  // A damaged file is said by name, so a player who lost progress (or a
  // tester) can find it; a missing file is the ordinary state of no run.
  const auto damaged = [](const fs::path& path) {
    std::error_code ec;
    // A save that parses but belongs to another player is not damaged, so it is passed over
    // without a warning.
    return fs::exists(path, ec) && !read_object(path);
  };
  Dict save = read_owned(save_path());
  if (!save.empty()) return save;
  const bool save_damaged = damaged(save_path());
  Dict backup = read_owned(backup_path());
  if (save_damaged) {
    if (!backup.empty())
      log_warning(COMPONENT, "damaged save " + save_path().string() + "; using the backup " + backup_path().string());
    else
      log_warning(COMPONENT, "damaged save " + save_path().string() + " skipped; no usable backup");
  }
  // Checked only when the backup gave nothing, which spares a second parse of a good one.
  if (backup.empty() && damaged(backup_path()))
    log_warning(COMPONENT, "damaged backup " + backup_path().string() + " skipped");
  return backup;
}

void FileLocalSaveStore::clear() {
  // The run ids first: once the files are gone nothing tells which legacy
  // copies held the same run.
  std::vector<std::string> run_ids;
  for (const fs::path& path : {save_path(), backup_path()}) {
    const std::optional<Dict> save = read_object(path);
    const std::string run_id = save ? dict_str(*save, "run_id") : "";
    if (!run_id.empty()) run_ids.push_back(run_id);
  }
  const std::string user_id = _current_user_id();
  for (std::string_view name : {SAVE_FILE, BACKUP_FILE}) {
    const fs::path own = _folder() / std::string(name);
    remove_file(own);
    const fs::path legacy = legacy_path(name);
    std::error_code ec;
    // When the legacy folder is the account folder, the file has just been removed as own.
    if (legacy.empty() || legacy == own || !fs::exists(legacy, ec)) continue;
    const std::optional<Dict> copy = read_object(legacy);
    // A copy that does not parse leaves both ids empty, matches neither test below and stays.
    const std::string owner = copy ? dict_str(*copy, OWNER_KEY) : "";
    const std::string run_id = copy ? dict_str(*copy, "run_id") : "";
    // The empty checks keep two missing ids from counting as equal. A copy left behind could be
    // adopted by the next read, bringing a cleared run back, so a matching run id is enough even
    // under another stamp.
    const bool ours = !user_id.empty() && owner == user_id;
    const bool same_run = !run_id.empty() && std::find(run_ids.begin(), run_ids.end(), run_id) != run_ids.end();
    if (ours || same_run) remove_file(legacy);
  }
}

}  // namespace kelvari

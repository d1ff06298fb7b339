#include "game/storage/local_save_store.h"

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/run/run_data.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "LocalSaveStore";

// A whole JSON object, or nothing (missing, unreadable, cut short, not an object).
std::optional<Dict> read_object(const fs::path& path, std::string* text_out = nullptr) {
  const JsonLimits limits = JsonLimits::run_save();
  std::optional<std::string> text = read_text_file(path, limits.max_bytes);
  if (!text) return std::nullopt;
  Dict parsed;
  if (!read_json_bounded(*text, parsed, limits) || !parsed.is_object()) return std::nullopt;
  if (text_out) *text_out = std::move(*text);
  return parsed;
}
}  // namespace

FileLocalSaveStore::FileLocalSaveStore(std::function<fs::path()> folder, std::function<std::string()> current_user_id)
    : _folder(std::move(folder)), _current_user_id(std::move(current_user_id)) {}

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

Dict FileLocalSaveStore::read_owned(const fs::path& path) const {
  std::optional<Dict> save = read_object(path);
  if (!save || save->empty()) return Dict::object();
  const std::string user_id = _current_user_id();
  const std::string owner = dict_str(*save, OWNER_KEY);
  if (!user_id.empty() && !owner.empty() && owner != user_id) return Dict::object();
  return *save;
}

Dict FileLocalSaveStore::read() const {
  // A damaged file is said by name, so a player who lost progress (or a
  // tester) can find it; a missing file is the ordinary state of no run.
  const auto damaged = [](const fs::path& path) {
    std::error_code ec;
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
  if (backup.empty() && damaged(backup_path()))
    log_warning(COMPONENT, "damaged backup " + backup_path().string() + " skipped");
  return backup;
}

void FileLocalSaveStore::clear() {
  remove_file(save_path());
  remove_file(backup_path());
}

}  // namespace kelvari

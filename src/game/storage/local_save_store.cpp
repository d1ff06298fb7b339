#include "game/storage/local_save_store.h"

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/run/run_data.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "LocalSaveStore";

// A whole JSON object, or nothing (missing, unreadable, cut short, not an object).
std::optional<Dict> read_object(const fs::path& path, std::string* text_out = nullptr) {
  std::optional<std::string> text = read_text_file(path);
  if (!text) return std::nullopt;
  Dict parsed;
  if (!parse_json(*text, parsed) || !parsed.is_object()) return std::nullopt;
  if (text_out) *text_out = std::move(*text);
  return parsed;
}
}  // namespace

FileLocalSaveStore::FileLocalSaveStore(std::function<fs::path()> folder, std::function<std::string()> current_user_id)
    : _folder(std::move(folder)), _current_user_id(std::move(current_user_id)) {}

void FileLocalSaveStore::write(const RunData& run_data) {
  Dict save = run_data.to_dictionary();
  save[std::string(OWNER_KEY)] = _current_user_id();
  const fs::path target = save_path();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  // Only a whole previous save replaces the backup: a damaged file must never
  // push out the one good copy left.
  std::string previous;
  if (read_object(target, &previous)) write_file_atomic(backup_path(), previous);
  if (!write_file_atomic(target, to_json(save))) log_warning(COMPONENT, "could not open local save for write");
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
  Dict save = read_owned(save_path());
  if (!save.empty()) return save;
  return read_owned(backup_path());
}

void FileLocalSaveStore::clear() {
  remove_file(save_path());
  remove_file(backup_path());
}

}  // namespace kelvari

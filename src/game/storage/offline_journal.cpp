/*
 * Keeps one account's journal as a JSON file and answers questions about the run ids in it.
 * Loading goes from path() through a size-bounded parse to from_dictionary; saving turns the
 * object back with to_dictionary. Both directions call path(), so a file left at the shared root
 * is adopted before either touches the disk. The object is a plain copy in memory: a change such
 * as drop_run lasts only once write() is called.
 */
#include "game/storage/offline_journal.h"

#include "engine/core/files.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "game/storage/account_storage.h"

namespace kelvari {

namespace {
// The object test runs first, so a stray string or number in the array is simply no match.
bool has_run_id(const Dict& entry, std::string_view run_id) {
  return entry.is_object() && dict_str(entry, "run_id") == run_id;
}
}  // namespace

bool OfflineJournal::holds_run(std::string_view run_id) const {
  if (run_id.empty()) return false;
  for (const Dict& r : records)
    if (has_run_id(r, run_id)) return true;
  return false;
}

bool OfflineJournal::is_abandoned(std::string_view run_id) const {
  if (run_id.empty()) return false;
  for (const Dict& id : abandoned)
    if (id.is_string() && id.get<std::string>() == run_id) return true;
  return false;
}

bool OfflineJournal::drop_run(std::string_view run_id) {
  // Without this, an empty id would match a record whose own run_id is empty text.
  if (run_id.empty()) return false;
  Dict kept = Dict::array();
  bool dropped = false;
  for (const Dict& r : records) {
    if (has_run_id(r, run_id)) {
      dropped = true;
      continue;
    }
    kept.push_back(r);
  }
  if (dropped) records = std::move(kept);
  return dropped;
}

OfflineJournal OfflineJournal::from_dictionary(const Dict& data) {
  OfflineJournal out;
  if (!data.is_object()) return out;
  if (const Dict* r = dict_get(data, "records"); r && r->is_array()) out.records = *r;
  if (const Dict* o = dict_get(data, "overrides"); o && o->is_object()) out.overrides = *o;
  if (const Dict* a = dict_get(data, "abandoned"); a && a->is_array()) out.abandoned = *a;
  return out;
}

Dict OfflineJournal::to_dictionary(const std::string& owner_id) const {
  // from_dictionary does not read the owner key back; path() hands its name to adopt_legacy.
  return Dict{{"records", records}, {"overrides", overrides}, {"abandoned", abandoned}, {OWNER_KEY, owner_id}};
}

std::filesystem::path OfflineJournal::path() {
  AccountStorage::adopt_legacy(FILE_NAME, OWNER_KEY);
  return AccountStorage::path_for(FILE_NAME);
}

OfflineJournal OfflineJournal::read_from(const std::filesystem::path& file) {
  const JsonLimits limits = JsonLimits::run_save();
  const std::optional<std::string> text = read_text_file(file, limits.max_bytes);
  if (!text) return {};
  Dict parsed;
  if (!read_json_bounded(*text, parsed, limits)) return {};
  return from_dictionary(parsed);
}

OfflineJournal OfflineJournal::read() { return read_from(path()); }

bool OfflineJournal::write() const {
  const std::filesystem::path file = path();
  AccountStorage::ensure_dir();
  if (write_file_atomic(file, to_json(to_dictionary(AccountStorage::current_user_id()), 1))) return true;
  log_warning("UserManager", "UserManager: could not write " + file.string());
  return false;
}

}  // namespace kelvari

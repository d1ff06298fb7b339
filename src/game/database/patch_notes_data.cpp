#include "game/database/patch_notes_data.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "game/database/record_fields.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "PatchNotesData";

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// A version part as a whole number; anything that is not one counts 0, and a
// number too large for 64 bits counts as the largest.
int64_t part_number(std::string_view part) {
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
  if (part.empty() || end != part.data() + part.size()) return 0;
  if (ec == std::errc::result_out_of_range)
    return part.front() == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return ec == std::errc() ? n : 0;
}

std::string_view language_of(std::string_view locale) { return locale.substr(0, locale.find('_')); }

}  // namespace

std::string PatchNotesData::get_localized_body() const { return body_for_locale(Translation::instance().locale()); }

const std::string& PatchNotesData::body_for_locale(std::string_view locale) const {
  std::string key(locale);
  std::replace(key.begin(), key.end(), '-', '_');
  if (const auto it = bodies.find(key); it != bodies.end()) return it->second;
  const std::string_view language = language_of(key);
  const std::string* only = nullptr;
  for (const auto& [body_locale, body] : bodies) {
    if (language_of(body_locale) != language) continue;
    if (only != nullptr) return body_en;
    only = &body;
  }
  return only != nullptr ? *only : body_en;
}

bool PatchNotesData::is_newer_than(const PatchNotesData* other) const {
  if (other == nullptr) return true;
  const std::vector<std::string_view> mine = split_dots(version);
  const std::vector<std::string_view> theirs = split_dots(other->version);
  for (size_t i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
    const int64_t a = i < mine.size() ? part_number(mine[i]) : 0;
    const int64_t b = i < theirs.size() ? part_number(theirs[i]) : 0;
    if (a != b) return a > b;
  }
  return false;
}

std::string PatchNotesData::get_release_line() const {
  const std::vector<std::string_view> parts = split_dots(version);
  const int64_t minor = parts.size() > 1 ? part_number(parts[1]) : 0;
  return std::to_string(part_number(parts[0])) + "." + std::to_string(minor);
}

std::shared_ptr<PatchNotesData> PatchNotesData::from_record(const Dict& record, const std::string& where) {
  if (!record.is_object() || dict_str(record, "kind") != RECORD_KIND) return nullptr;
  RecordFields f(record, where, [](const std::string& path, const std::string& message) {
    log_warning(COMPONENT, path + ": " + message);
  });
  auto note = std::make_shared<PatchNotesData>();
  f.text("kind");
  note->version = f.text("version");
  note->body_en = f.text("body_en");
  if (const std::optional<Dict> bodies = f.object("bodies")) {
    for (auto it = bodies->begin(); it != bodies->end(); ++it) {
      if (it.value().is_string())
        note->bodies[it.key()] = it.value().get<std::string>();
      else
        f.problem("bodies", "entry '" + it.key() + "' should be a text");
    }
  }
  f.report_unknown_keys();
  if (note->version.empty()) return nullptr;
  return note;
}

std::vector<PatchNotesPtr> PatchNotesData::load_all(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    log_warning(COMPONENT, "cannot open " + dir.generic_string());
    return {};
  }
  std::vector<fs::path> files;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code kind_ec;
    if (it->is_regular_file(kind_ec) && it->path().extension() == ".json") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

  std::vector<PatchNotesPtr> notes;
  for (const fs::path& file : files) {
    Dict record;
    if (!read_json_file(file, record, COMPONENT)) continue;
    if (auto note = from_record(record, file.filename().string())) notes.push_back(std::move(note));
  }
  return notes;
}

namespace {

PatchNotesPtr newest_of(const std::vector<PatchNotesPtr>& notes) {
  PatchNotesPtr newest;
  for (const PatchNotesPtr& note : notes)
    if (note->is_newer_than(newest.get())) newest = note;
  return newest;
}

}  // namespace

PatchNotesPtr PatchNotesData::load_latest(const fs::path& dir) { return newest_of(load_all(dir)); }

std::vector<PatchNotesPtr> PatchNotesData::load_latest_release(const fs::path& dir) {
  std::vector<PatchNotesPtr> notes = load_all(dir);
  const PatchNotesPtr newest = newest_of(notes);
  if (!newest) return {};
  const std::string line = newest->get_release_line();
  std::erase_if(notes, [&](const PatchNotesPtr& note) { return note->get_release_line() != line; });
  std::stable_sort(notes.begin(), notes.end(),
                   [](const PatchNotesPtr& a, const PatchNotesPtr& b) { return a->is_newer_than(*b); });
  return notes;
}

}  // namespace kelvari

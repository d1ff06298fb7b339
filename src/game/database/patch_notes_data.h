#pragma once
// One release's patch notes: its version, the English body and its
// translations. Each release ships as one record file in DATA_DIR; the patch
// notes popup asks for the newest release line and shows every note of that
// line, newest first. The folder is read afresh on every request (the game
// database does not index it), so nothing here is cached.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/files.h"

namespace kelvari {

class PatchNotesData;
using PatchNotesPtr = std::shared_ptr<const PatchNotesData>;

class PatchNotesData {
 public:
  static constexpr std::string_view DATA_DIR = "game/patch_notes/data";
  static constexpr std::string_view RECORD_KIND = "patch_notes";

  std::string version;                        // dotted whole numbers ("1.4.2"); empty notes never load
  std::string body_en;                        // also the fallback of every language
  std::map<std::string, std::string> bodies;  // locale with an underscore ("pt_BR") -> body

  // The body for the interface's current locale.
  std::string get_localized_body() const;
  // The body for `locale` ("pt-BR" and "pt_BR" alike): the exact locale, else
  // the one translation of the same language, else English. A bare language
  // with several regional bodies (zh with zh_CN and zh_TW) gets English,
  // since neither region is a safe guess.
  const std::string& body_for_locale(std::string_view locale) const;
  std::string get_display_version() const { return "v" + version; }
  // Compared part by part as whole numbers, missing or non-numeric parts
  // counting 0: 1.10 is newer than 1.9, 1.2 equals 1.2.0. Every note is newer
  // than none.
  bool is_newer_than(const PatchNotesData* other) const;
  bool is_newer_than(const PatchNotesData& other) const { return is_newer_than(&other); }
  // Major and minor number: "1.4" for 1.4.2 and for 1.4.
  std::string get_release_line() const;

  // A note from its record; null when the record is not a patch notes record
  // or has no version. Field problems are logged with `where`.
  static std::shared_ptr<PatchNotesData> from_record(const Dict& record, const std::string& where);
  // Every note of the folder's record files (not its subfolders), sorted by
  // file name so that every platform lists them alike. A folder that cannot be
  // opened is logged and gives none.
  static std::vector<PatchNotesPtr> load_all(const fs::path& dir = content_path(DATA_DIR));
  // The newest note of the folder (the first of equal versions), or null.
  static PatchNotesPtr load_latest(const fs::path& dir = content_path(DATA_DIR));
  // Every note of the newest note's release line, newest first; empty when the
  // folder has none.
  static std::vector<PatchNotesPtr> load_latest_release(const fs::path& dir = content_path(DATA_DIR));
};

}  // namespace kelvari

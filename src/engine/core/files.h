#pragma once
// Files: the per-user data folder, atomic writes, packaged content and ordered
// listings. Paths are std::filesystem paths; failures are return values.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/json_reader.h"

namespace kelvari {

namespace fs = std::filesystem;

// The per-user data folder: $KELVARI_USER_DATA when set (tests use it), else
// $XDG_DATA_HOME/kelvari_marquell, else ~/.local/share/kelvari_marquell.
// Created on first use.
fs::path user_data_dir();
// The packaged content folder: $KELVARI_CONTENT_DIR when set, else the build's.
fs::path content_dir();
// A path inside the content folder.
fs::path content_path(std::string_view relative);

// Size caps of the files the game reads, per kind: a file past its cap is
// refused before it is read, so a hostile or damaged file never fills memory.
namespace file_caps {
inline constexpr size_t SAVE = size_t{8} << 20;      // run saves, the session file
inline constexpr size_t BOARD = size_t{2} << 20;     // one saved board
inline constexpr size_t CONTENT = size_t{16} << 20;  // records, scenes, themes, translations, settings
inline constexpr size_t MEDIA = size_t{256} << 20;   // sounds and music
inline constexpr size_t DEFAULT = size_t{64} << 20;
}  // namespace file_caps

// The whole file, or nothing when it is missing, unreadable or larger than
// `max_bytes`.
std::optional<std::string> read_text_file(const fs::path& path, size_t max_bytes = file_caps::DEFAULT);
// Writes to a temporary file beside the target, flushes it to disk and renames
// it into place, so a crash leaves either the old file or the new one, whole.
bool write_file_atomic(const fs::path& path, std::string_view data);
// Reads a JSON file within `limits` (its size cap is limits.max_bytes); false
// (and a logged warning under `component`) on any fault.
bool read_json_file(const fs::path& path, Dict& out, std::string_view component = "Files",
                    const JsonLimits& limits = {});
bool write_json_file_atomic(const fs::path& path, const Dict& value, int indent = 1);
bool remove_file(const fs::path& path);

// Files under `dir` whose name ends with `suffix` ("" for all), recursively,
// sorted by their path relative to `dir` (byte order), so that load order is the
// same on every platform.
std::vector<fs::path> list_files_sorted(const fs::path& dir, std::string_view suffix = "");

// A folder name for an id that came from outside (an account id, a user name):
// letters, digits, '-' and '_' are kept, anything else is hex-escaped, and a
// short hash keeps distinct ids distinct. Never join a raw outside id into a path.
std::string safe_folder_name(std::string_view id);

// Set by tests that simulate a crash during write_file_atomic: the write stops
// after the temporary file is partly written, before the rename.
void set_atomic_write_fault_for_tests(bool fail_before_rename);

}  // namespace kelvari

/*
 * Finds the data and content folders, reads files under a size cap, replaces files atomically and
 * lists them in a fixed order. The JSON helpers are thin layers over the text ones, and both forms
 * of write_file_atomic end in the one that takes `keep`. That write depends on its order:
 * temporary file, flush, the caller's check, rename, then a flush of the folder. Faults come back
 * as return values, and many are logged as well.
 */
#include "engine/core/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/file_commit.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"

namespace kelvari {
namespace {
// Shared by all writes in the process, so a test that sets it must clear it again.
bool g_fail_before_rename = false;

fs::path env_path(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to an empty text counts as unset, so the callers go on to their next choice.
  return (v && *v) ? fs::path(v) : fs::path();
}
}  // namespace

void set_atomic_write_fault_for_tests(bool fail_before_rename) { g_fail_before_rename = fail_before_rename; }

fs::path user_data_dir() {
  fs::path dir = env_path("KELVARI_USER_DATA");
  if (dir.empty()) {
    fs::path base = env_path("XDG_DATA_HOME");
    if (base.empty()) {
      const fs::path home = env_path("HOME");
      base = home.empty() ? fs::temp_directory_path() : home / ".local" / "share";
    }
    dir = base / "kelvari_marquell";
  }
  std::error_code ec;
  // A failure here is not reported: the path is returned anyway, and the fault shows when a file
  // in it is opened.
  fs::create_directories(dir, ec);
  return dir;
}

fs::path content_dir() {
  fs::path dir = env_path("KELVARI_CONTENT_DIR");
  return dir.empty() ? fs::path(KELVARI_DEFAULT_CONTENT_DIR) : dir;
}

fs::path content_path(std::string_view relative) { return content_dir() / fs::path(relative); }

std::optional<std::string> read_text_file(const fs::path& path, size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // When the size cannot be told, the read goes ahead and the loop below enforces the cap.
  if (!ec && size > max_bytes) {
    log_warning("Files", "refused " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes");
    return std::nullopt;
  }
  // The size may change while reading (or be unknown, for a pipe): the read
  // itself stops one byte past the cap.
  std::string out;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last, short read sets the stream's fail bit yet still delivers bytes, so they are
    // appended by gcount before the loop tests the stream.
    out.append(buffer, static_cast<size_t>(in.gcount()));
    if (out.size() > max_bytes) {
      log_warning("Files", "refused " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes");
      return std::nullopt;
    }
  }
  // Reaching the end also sets the fail bit, so only bad(), a real read error, counts as a fault.
  if (in.bad()) return std::nullopt;
  return out;
}

bool write_file_atomic(const fs::path& path, std::string_view data) { return write_file_atomic(path, data, nullptr); }

bool write_file_atomic(const fs::path& path, std::string_view data, const std::function<bool()>& keep) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // Beside the target means on the same file system, which rename needs to swap the file in one
  // step.
  const fs::path tmp = path.string() + ".tmp";
  // O_TRUNC clears what an interrupted write left behind. A new file is readable and writable by
  // its owner only, and the rename carries that mode to the target.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    log_error("Files", "cannot write " + tmp.string());
    return false;
  }
  size_t limit = data.size();
  // The simulated crash stops halfway: of 10 bytes, 5 are written.
  if (g_fail_before_rename) limit = data.size() / 2;
  size_t written = 0;
  while (written < limit) {
    // One write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, data.data() + written, limit - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // The bytes must be on disk before the rename; otherwise a power cut could leave the new name
  // pointing at incomplete content.
  const bool ok = written == limit && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || g_fail_before_rename) {
    // A simulated crash leaves its partial temporary file in place, as a real one would.
    if (!g_fail_before_rename) fs::remove(tmp, ec);
    if (!ok) log_error("Files", "failed writing " + tmp.string());
    return false;
  }
  // Last point at which the old file is still untouched; an empty `keep` counts as agreement.
  if (keep && !keep()) {
    fs::remove(tmp, ec);
    return false;
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    log_error("Files", "cannot replace " + path.string() + ": " + ec.message());
    fs::remove(tmp, ec);
    return false;
  }
  // The rename lives in the folder's entry list: until the folder reaches the
  // disk, a power cut may bring back the old file, or none.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

bool read_json_file(const fs::path& path, Dict& out, std::string_view component, const JsonLimits& limits) {
  const auto text = read_text_file(path, limits.max_bytes);
  if (!text) return false;
  std::string error;
  if (!read_json_bounded(*text, out, limits, &error)) {
    log_warning(component, "invalid JSON in " + path.string() + ": " + error);
    return false;
  }
  return true;
}

bool write_json_file_atomic(const fs::path& path, const Dict& value, int indent) {
  return write_file_atomic(path, to_json(value, indent));
}

bool remove_file(const fs::path& path) {
  std::error_code ec;
  // False covers both a failed removal and a path that was not there.
  return fs::remove(path, ec);
}

std::vector<fs::path> list_files_sorted(const fs::path& dir, std::string_view suffix) {
  std::vector<std::pair<std::string, fs::path>> found;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (!suffix.empty() &&
        (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0))
      continue;
    // The generic form uses forward slashes on every platform, so the sort key does not depend on
    // the separator.
    found.emplace_back(fs::relative(it->path(), dir, ec).generic_string(), it->path());
  }
  // Directory iteration has no promised order.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::string safe_folder_name(std::string_view id) {
  std::string out;
  for (const char ch : id) {
    const auto c = static_cast<unsigned char>(ch);
    // Tested before a character is added, so an escape begun at 63 ends at 66; with the 9
    // characters of the suffix a name is at most 75 long.
    if (out.size() >= 64) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
      out.push_back(static_cast<char>(c));
    else
      out += format("%%%02x", c);
  }
  // The hash keeps ids apart that escaping, cutting or a case-insensitive file
  // system would merge ("Ab" and "ab", two long ids with one prefix).
  return out + "_" + format("%08x", fnv1a32(id));
}

}  // namespace kelvari

/*
 * Makes a uniquely named folder with mkdtemp, which rewrites the pattern's X's in place, and later
 * deletes the tree without throwing.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <string>

namespace kelvari::testkit {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvari_test_XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  _path = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(_path, ec);
}

}  // namespace kelvari::testkit

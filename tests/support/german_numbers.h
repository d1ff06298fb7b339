#pragma once
// Puts the process's number formatting into a German locale (a decimal comma),
// as a player's system may: the locale is taken from the system when it has
// one, else compiled into a temporary folder with localedef. `active` is false
// when neither works; the destructor puts the "C" numbers back.

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace kelvari::testkit {

class GermanNumbers {
 public:
  GermanNumbers() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
      if (std::setlocale(LC_NUMERIC, name)) {
        _active = true;
        return;
      }
    // glibc looks in LOCPATH first; compile the German tables there.
    _dir = std::make_unique<TempDir>();
    const std::string target = (_dir->path() / "de_DE.UTF-8").string();
    const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) > 1) return;  // 1: warnings only
    setenv("LOCPATH", _dir->path().c_str(), 1);
    _active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  ~GermanNumbers() {
    std::setlocale(LC_NUMERIC, "C");
    if (_dir) unsetenv("LOCPATH");
  }
  GermanNumbers(const GermanNumbers&) = delete;
  GermanNumbers& operator=(const GermanNumbers&) = delete;

  bool active() const { return _active; }

 private:
  std::unique_ptr<TempDir> _dir;
  bool _active = false;
};

}  // namespace kelvari::testkit

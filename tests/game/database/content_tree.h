#pragma once
// A content folder built by a test: record files written where the database
// scans, with the folders it expects already present.

#include <string>

#include "engine/core/dict.h"
#include "engine/core/files.h"
#include "support/temp_dir.h"

namespace kelvari::testkit {

class ContentTree {
 public:
  ContentTree();
  const fs::path& root() const { return _dir.path(); }
  // Writes a record (or any JSON) at a path relative to the content root.
  void put(const std::string& relative, const Dict& value);
  void put_text(const std::string& relative, const std::string& text);

  // Small records with the fields the tests vary.
  static Dict set(const std::string& id, int display_order = 0, bool hidden = false, int unlock_wins = 0);
  static Dict species(const std::string& id, int tier, std::vector<std::string> sets,
                      std::vector<std::string> types = {});
  static Dict trinket(const std::string& id, int tier, std::vector<std::string> sets, bool drawback = false);
  static Dict event(const std::string& id, int tier, std::vector<std::string> sets, int min_games = 0);
  static Dict trainer(const std::string& id, std::vector<std::string> sets);

 private:
  TempDir _dir;
};

}  // namespace kelvari::testkit

#pragma once
// A small world for the save form tests: a set, a few species, items and
// trinkets (the late-unique ones, a membership card, a tier-6 crown, a lantern
// whose passive marks the board and the shelf), a trainer, the game database
// over them, a live-run holder, a fixed Unix clock, and the golden files next
// to this source.
//
// Golden files are compared byte for byte. After a deliberate format change,
// run the tests once with KELVARI_UPDATE_GOLDEN=1 to rewrite them, and review
// the difference like any other change.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/os/fake_os_services.h"
#include "game/database/content_tree.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"

namespace kelvari::savetest {

inline constexpr double NOW = 1767225600.0;  // 2026-01-01 00:00:00 UTC

// How often the lantern passive was equipped since the fixture began.
int& lantern_equips();

class SaveWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  GameDatabase& db() { return *_db; }
  MonsterRef monster(const std::string& species_id, int level = 1, bool shiny = false);
  // A record with an empty 6-slot team and 4-slot bench.
  RunRef make_run();
  // A run with every saved field away from its default.
  RunRef make_full_run();

  LiveRunSource* _live = nullptr;
  FakeOsServices* _os = nullptr;

 private:
  GameDatabase* _db = nullptr;
};

// The text of a golden file, "" when it does not exist.
std::string read_golden(const std::string& name);
// Compares `text` with the golden file, or rewrites the file in update mode.
void expect_golden(const std::string& name, const std::string& text);
// A dictionary as golden files hold it: indented by two, with a final newline.
std::string golden_text(const Dict& value);
Dict parse_golden(const std::string& name);

}  // namespace kelvari::savetest

#pragma once
// A small world for run record tests: a content tree with a set, species,
// trinkets, trainers and events whose scripts are the recording passives,
// abilities and event options below; the game database over it; a live-run
// holder; and a profile double that counts what the run marks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/database/content_tree.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"
#include "game/services/user_services.h"

namespace kelvari::runtest {

using Ids = std::vector<std::string>;

// What the test scripts did, in order: "<source or species>:<hook>".
std::vector<std::string>& journal();
// The journal entries that end in ":<hook>", in order.
std::vector<std::string> journal_of(std::string_view hook);

class FakeUser : public UserServices {
 public:
  std::optional<ProfileSummary> summary;
  std::vector<std::string> mythical_trinkets;
  std::vector<std::string> mythical_monsters;
  int level_4_marks = 0;

  std::optional<ProfileSummary> profile() const override { return summary; }
  bool is_set_unlocked(const SetData&) const override { return true; }
  bool has_profile_snapshot() const override { return false; }
  bool load_profile_snapshot() override { return false; }
  Task<bool> reconcile_offline_journal() override;
  bool is_run_concluded(const std::string&) const override { return false; }
  int get_mmr_for_run(const RunAccess&) const override { return 1000; }
  void mark_mythical_trinket_encountered(const std::string& id) override { mythical_trinkets.push_back(id); }
  void mark_mythical_monster_encountered(const std::string& id) override { mythical_monsters.push_back(id); }
  void mark_level_4_reached() override { ++level_4_marks; }
  bool has_encountered_mythical(const std::string&) const override { return false; }
  bool has_tutorial_flag(const std::string&) const override { return false; }
  void set_tutorial_flag(const std::string&) override {}
  int apply_run_results(int) override { return 0; }
};

// Content of the test world, written once per process (records are read-only). Species "s1a".."s1c" (tier 1), "s2a"
// (tier 2), "s3a", "s3b" (tier 3), "myth" (tier 6), "faebloom" (tier 6, faebloom ability), "dribblet" and its evolution
// "emperooze" (no set), "limitless" (unlimited levels), "locked" (locks its cast count), "plain" (no ability), "other"
// (set "other"). Types "fire", "water". Trinkets and trainers are named after the passive scripts they carry (see
// run_fixture.cpp).
class RunWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  GameDatabase& db() { return *_db; }
  FakeUser& user() { return *_user; }
  // A run that is the live run; team and bench sized for a live board.
  RunRef make_live_run();
  RunRef make_run();  // not live
  MonsterRef monster(const std::string& species_id, int level = 1);
  // Puts a creature in a team slot (0-5) or bench slot (10-13).
  MonsterRef place(RunData& run, const std::string& species_id, int slot, int level = 1);

  LiveRunSource* _live = nullptr;

 private:
  GameDatabase* _db = nullptr;
  FakeUser* _user = nullptr;
};

}  // namespace kelvari::runtest

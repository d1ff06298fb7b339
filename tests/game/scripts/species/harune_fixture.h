#pragma once
// Shared pieces of the harune species tests: the set's species lists and a
// fixture that can hand a run to the live-run source.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/services.h"
#include "game/battle/battle_replay.h"
#include "game/run/run_data.h"
#include "species_fixture.h"

namespace kelvari::testkit {

inline const std::vector<std::string>& harune_tier1_base() {
  static const std::vector<std::string> ids = {"beetbud",  "bunchop",  "frillet",     "kindlepot", "lamplet",
                                               "leafleap", "pipskull", "rattleghast", "rubbin",    "scorbble",
                                               "shellter", "swoonet",  "toximoth"};
  return ids;
}
inline const std::vector<std::string>& harune_tier1_evolved() {
  static const std::vector<std::string> ids = {"beetdown", "dewlotl", "furnadon", "ratacomb"};
  return ids;
}
inline const std::vector<std::string>& harune_tier4_base() {
  static const std::vector<std::string> ids = {"cawnushi", "danuki",    "drumire",  "emberpaw", "gemwing",
                                               "ginsage",  "mallogre",  "ninflora", "opalion",  "orcana",
                                               "shrinell", "snapscald", "tengusto"};
  return ids;
}
inline const std::vector<std::string>& harune_tier4_evolved() {
  static const std::vector<std::string> ids = {"oniclaw"};
  return ids;
}

class HaruneTest : public SpeciesTest {
 protected:
  void TearDown() override {
    services().destroy<LiveRunSource>();
    services().destroy<GameDatabase>();
    SpeciesTest::TearDown();
  }
  void make_live(const RunRef& run) { services().create<LiveRunSource>().hold(run); }
  std::string describe(const MonsterRef& m) { return m->ability_instance->get_description(*m); }

  // Boards fought in turn, each against the next one: levels and shinies
  // spread by place, so every species meets several others. `adjust` sets
  // counters, trinkets and wins on both runs before a battle.
  struct Rotation {
    std::vector<std::vector<std::string>> boards;
    int64_t first_seed = 700;
    int64_t opponent_seed = 23;
    std::function<void(RunData& mine, RunData& theirs)> adjust;
  };
  std::pair<RunRef, RunRef> rotation_sides(const Rotation& r, size_t b) {
    MonsterList mine;
    MonsterList theirs;
    for (size_t i = 0; i < r.boards[b].size(); ++i) {
      mine.push_back(make_species(r.boards[b][i], 1 + static_cast<int>(i + b) % 4, i % 3 == 0));
      theirs.push_back(make_species(r.boards[(b + 1) % r.boards.size()][i], 1 + static_cast<int>(i * 3 + b) % 4));
    }
    RunRef a = board(mine, r.first_seed + static_cast<int64_t>(b));
    RunRef o = board(theirs, r.opponent_seed);
    if (r.adjust) r.adjust(*a, *o);
    return {a, o};
  }
  // Board `b` fought committed and watched from two alike copies; the two
  // battles must agree tick by tick. The player's runs after each come back.
  void expect_rotation_agrees(const Rotation& r, size_t b, RunRef* committed_run = nullptr,
                              RunRef* watched_run = nullptr) {
    auto [a0, a1] = rotation_sides(r, b);
    auto [b0, b1] = rotation_sides(r, b);
    auto committed = battle(a0, a1);
    long seen = 0;
    auto watched = watched_battle(b0, b1, seen);
    ASSERT_TRUE(runs_agree(*committed, *watched, "board " + std::to_string(b)));
    if (committed_run) *committed_run = a0;
    if (watched_run) *watched_run = b0;
  }
};

}  // namespace kelvari::testkit

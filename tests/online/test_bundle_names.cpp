// Which opponent bundles a run, a fight and the title screen read.

#include <gtest/gtest.h>

#include "game/online/opponent_cache.h"
#include "game/run/run_data.h"

using namespace kelvari;
using namespace kelvari::online;

namespace {

using kelvari::online::OpponentCache;

using Names = std::vector<std::string>;

// The bracket table tests both sides of several limits. A limit belongs to the upper bracket: 999
// gives 0 and 1000 gives 1. Negative ratings fall into bracket 0, and everything from 5000 up
// stays in 8. The name table then shows which parts make a bundle name and which give "".
TEST(BundleNames, BracketsAndNameForms) {
  struct Case {
    int64_t mmr;
    int bracket;
  };
  for (const Case& c : {Case{-5, 0},
                        {0, 0},
                        {999, 0},
                        {1000, 1},
                        {1399, 1},
                        {1400, 2},
                        {2599, 4},
                        {2600, 5},
                        {3999, 6},
                        {4000, 7},
                        {4999, 7},
                        {5000, 8},
                        {60000, 8}})
    EXPECT_EQ(OpponentCache::bracket_for_mmr(c.mmr), c.bracket) << c.mmr;

  // A bracket of -1 stands for none. One past the last, such as 9, is left out of the name as
  // well, giving "ranked_starter", while an unknown mode or a bad set id gives an empty name.
  struct NameCase {
    std::string mode, set_id;
    int bracket;
    bool endless;
    std::string name;
  };
  for (const NameCase& c : std::vector<NameCase>{
           {"casual", "starter", -1, false, "casual_starter"},
           {"ranked", "starter", 3, false, "ranked_starter_3"},
           {"ranked", "harune", 3, true, "ranked_harune_endless"},  // endless wins over the bracket
           {"casual", "starter", 4, false, "casual_starter"},       // casual never takes a bracket
           {"casual", "harune", -1, true, "casual_harune_endless"},
           {"ranked", "starter", 9, false, "ranked_starter"},
           {"arena", "starter", -1, false, ""},
           {"casual", "../x", -1, false, ""},
           {"ranked", "Starter", 1, false, ""},
           {"casual", "a/b", -1, true, ""},
           {"casual", "", -1, false, ""},
       })
    EXPECT_EQ(OpponentCache::bundle_name(c.mode, c.set_id, c.bracket, c.endless), c.name) << c.set_id;
}

// Both ends are included, so ranked("starter", 0, 2) gives three names, in rising order. The order
// matters, since the tests compare whole vectors.
Names ranked(const std::string& set_id, int from, int to) {
  Names out;
  for (int i = from; i <= to; ++i) out.push_back("ranked_" + set_id + "_" + std::to_string(i));
  return out;
}

// Joins in order and removes no duplicates, so an expected list also catches a name that appears
// twice. The left side is taken by value and the caller's list stays as it was.
Names operator+(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A ranked run reads from three brackets below its home bracket to one above, cut off at 0 and 8.
// A rating of 2600 has home bracket 5 and reads 2 to 6, while 5000 has home bracket 8 and reads 5
// to 8. The cross names come from the other mode: a casual run at 1200 is in bracket 1 and gets
// ranked 0 to 2. Endless runs ignore the rating and have one name for each mode.
TEST(BundleNames, RunNamesByModeAndMmr) {
  struct Case {
    const char* what;
    bool ranked_run, endless;
    int64_t mmr;
    Names own;
    std::string home;
    Names cross;
  };
  const std::vector<Case> cases = {
      {"casual", false, false, 1200, {"casual_starter"}, "casual_starter", ranked("starter", 0, 2)},
      {"ranked 999", true, false, 999, ranked("starter", 0, 1), "ranked_starter_0", {"casual_starter"}},
      {"ranked 1000", true, false, 1000, ranked("starter", 0, 2), "ranked_starter_1", {"casual_starter"}},
      {"ranked 2600", true, false, 2600, ranked("starter", 2, 6), "ranked_starter_5", {"casual_starter"}},
      {"ranked 4999", true, false, 4999, ranked("starter", 4, 8), "ranked_starter_7", {"casual_starter"}},
      {"ranked 5000", true, false, 5000, ranked("starter", 5, 8), "ranked_starter_8", {"casual_starter"}},
      {"ranked 6000", true, false, 6000, ranked("starter", 5, 8), "ranked_starter_8", {"casual_starter"}},
      {"casual endless",
       false,
       true,
       2600,
       {"casual_starter_endless"},
       "casual_starter_endless",
       {"ranked_starter_endless"}},
      {"ranked endless",
       true,
       true,
       2600,
       {"ranked_starter_endless"},
       "ranked_starter_endless",
       {"casual_starter_endless"}},
  };
  for (const Case& c : cases) {
    RunData run;
    run.active_set_id = "starter";
    run.is_ranked = c.ranked_run;
    run.is_endless_mode = c.endless;
    EXPECT_EQ(OpponentCache::bundle_names_for(&run, c.mmr), c.own) << c.what;
    EXPECT_EQ(OpponentCache::home_name_for(&run, c.mmr), c.home) << c.what;
    EXPECT_EQ(OpponentCache::cross_pull_names_for(&run, c.mmr), c.cross) << c.what;
    // The run's own bundles come before those of the other mode, and the comparison fails if the
    // two groups change places.
    EXPECT_EQ(OpponentCache::run_names_for(&run, c.mmr), c.own + c.cross) << c.what;
  }
  // Without a run there is no set or mode to build names from, so the answers are empty and the
  // pointer must not be followed.
  EXPECT_TRUE(OpponentCache::bundle_names_for(nullptr, 1000).empty());
  EXPECT_EQ(OpponentCache::home_name_for(nullptr, 1000), "");
  EXPECT_TRUE(OpponentCache::cross_pull_names_for(nullptr, 1000).empty());
}

TEST(BundleNames, FightAndBootNames) {
  // A fight takes only a set and a rating, so it gets the casual bundle first and then the same
  // ranked window as a run: 2600 again gives 2 to 6.
  EXPECT_EQ(OpponentCache::fight_names_for("starter", 2600), Names{"casual_starter"} + ranked("starter", 2, 6));
  EXPECT_EQ(OpponentCache::boot_names_for("harune", 500), Names{"casual_harune"} + ranked("harune", 0, 1));
  // The boot set leads; the others follow in list order, the boot set skipped there.
  EXPECT_EQ(OpponentCache::boot_names_for_sets("harune", {"starter", "harune", "glitch"}, 900),
            Names{"casual_harune"} + ranked("harune", 0, 1) + Names{"casual_starter"} + ranked("starter", 0, 1) +
                Names{"casual_glitch"} + ranked("glitch", 0, 1));
}

TEST(BundleNames, UnsafeSetIdsNameNothing) {
  // A set id from an edited save must never become a path or an address.
  for (const char* set_id : {"../x", "..", "a/b", "x\\y", "", "UPPER", "s p", "a.b", "%2e%2e"}) {
    RunData run;
    run.active_set_id = set_id;
    // A ranked run at 2000 would read several brackets, so an empty list shows that the set id
    // stopped every one of them.
    run.is_ranked = true;
    EXPECT_TRUE(OpponentCache::run_names_for(&run, 2000).empty()) << set_id;
    EXPECT_EQ(OpponentCache::home_name_for(&run, 2000), "") << set_id;
    EXPECT_TRUE(OpponentCache::fight_names_for(set_id, 2000).empty()) << set_id;
    EXPECT_FALSE(OpponentCache::has_bundles_for(set_id)) << set_id;
    EXPECT_FALSE(OpponentCache::has_bundle(set_id)) << set_id;
  }
  // A bad boot set is dropped on its own, and the sets in the list still get their names.
  EXPECT_EQ(OpponentCache::boot_names_for_sets("../x", {"starter"}, 900),
            Names{"casual_starter"} + ranked("starter", 0, 1));
}

}  // namespace

// The scope: which rows a preset takes, how rows of one key merge across
// brackets, the board-weighted power medians, the event tables, and the set
// look-ups the tabs filter by.

#include <gtest/gtest.h>

#include "dashboard/scope.h"
#include "dashboard_fixture.h"

namespace kelvari::dashboard {
namespace {

using testing::fixture_catalog;
using testing::json;

struct ScopeCase {
  const char* row;
  std::vector<int> in_presets;  // indexes of the presets that take it
};

TEST(DashboardScope, PresetsTakeRowsByModeAndBracket) {
  const ScopeCase cases[] = {
      {R"({"mode": "ranked", "mmr_bucket": 3})", {0, 1, 7, 9}},
      {R"({"mode": "ranked", "mmr_bucket": 6})", {0, 4, 7, 9}},
      {R"({"mode": "casual", "mmr_bucket": 3})", {8, 9}},
      {R"({"mode": "ranked", "mmr_bucket": 2})", {5, 7, 9}},
      {R"({"mode": "ranked", "mmr_bucket": 7})", {7, 9}},
      {R"({"mode": "ranked", "mmr_bucket": -1})", {7, 9}},
      {R"({"mode": "ranked"})", {7, 9}},
      {R"({"mode": "casual"})", {8, 9}},
      {R"({"mmr_bucket": 3})", {9}},
      {R"({"mode": "ranked", "mmr_bucket": 3.9})", {0, 1, 7, 9}},
      {R"({"mode": "ranked", "mmr_bucket": "3"})", {7, 9}},
  };
  for (const ScopeCase& c : cases) {
    const Dict row = json(c.row);
    std::vector<int> taken;
    for (int i = 0; i < static_cast<int>(scope_presets().size()); ++i)
      if (row_in_scope(row, scope_preset(i))) taken.push_back(i);
    EXPECT_EQ(taken, c.in_presets) << c.row;
  }
}

TEST(DashboardScope, BracketsAreTheDashboardsOwnSevenNotMatchmakings) {
  const std::pair<int64_t, int64_t> cases[] = {{0, 0},    {999, 0},  {1000, 1}, {1399, 1}, {1400, 2},
                                               {2999, 5}, {3000, 6}, {4200, 6}, {5000, 6}};
  for (const auto& [mmr, bracket] : cases) EXPECT_EQ(bracket_of_mmr(mmr), bracket) << mmr;
}

TEST(DashboardScope, RowsOfOneKeyMergeAcrossBracketsOfTheScope) {
  const Dict raw = testing::fixture_raw();
  const ScopedTables balance = build_scoped_tables(raw, scope_preset(0));
  const std::vector<MonsterEntry>& round1 = balance.monsters.at(1);
  ASSERT_EQ(round1.size(), 2u);
  EXPECT_EQ(round1[0].species_id, "ember");
  EXPECT_EQ(round1[0].plays, 50);
  EXPECT_EQ(round1[0].wins, 25);
  EXPECT_EQ(balance.board_totals.at(1), 100);
  // One bracket only: the row of bracket 4 stays out.
  const ScopedTables b3 = build_scoped_tables(raw, scope_preset(1));
  EXPECT_EQ(b3.monsters.at(1)[0].plays, 30);
  EXPECT_EQ(b3.board_totals.at(1), 60);
  // Level and shiny state split entries; a row without a species is skipped;
  // a real count is cut to its whole part.
  const std::vector<MonsterEntry>& round2 = balance.monsters.at(2);
  EXPECT_EQ(round2.size(), 6u);
  EXPECT_EQ(balance.monsters.at(3)[1].plays, 10);
  // Without mode, the row counts only under "Everything".
  const ScopedTables everything = build_scoped_tables(raw, scope_preset(9));
  int64_t tide = 0;
  for (const MonsterEntry& e : everything.monsters.at(1))
    if (e.species_id == "tide") tide += e.plays;
  EXPECT_EQ(tide, 90);
}

TEST(DashboardScope, PowerCohortsAreBoardWeighted) {
  const ScopedTables t = build_scoped_tables(testing::fixture_raw(), scope_preset(0));
  // 10 boards at median 100 and 30 at 200.
  const PowerCohort& round1 = t.power_cohorts.at(1);
  EXPECT_EQ(round1.teams, 40);
  EXPECT_DOUBLE_EQ(round1.median, 175.0);
  EXPECT_DOUBLE_EQ(round1.mean, 185.0);
  // A cohort row of no boards and a species row of no boards are ignored.
  EXPECT_FALSE(t.power_cohorts.contains(2));
  EXPECT_EQ(t.power_species.at(1).find("moss"), nullptr);
}

TEST(DashboardScope, AnOptionWithoutItsEventMakesTheEvent) {
  const ScopedTables t = build_scoped_tables(testing::fixture_raw(), scope_preset(1));
  const EventFigures* ferry = t.events.find("ferry");
  ASSERT_NE(ferry, nullptr);
  EXPECT_EQ(ferry->appearances, 0);
  EXPECT_EQ(ferry->options.size(), 2u);
  // "storm" is of bracket 4 only.
  EXPECT_EQ(t.events.find("storm"), nullptr);
}

TEST(DashboardScope, AggregatesOfTheWrongShapeLeaveTheirTablesEmpty) {
  Dict raw = testing::fixture_raw();
  raw["trainers"] = json(R"({"rows": []})");
  raw["trinkets"] = json(R"({"trinkets": []})");
  raw["events"] = json(R"({"events": []})");
  raw["monster_runs"] = json(R"([])");
  raw["power"] = json(R"([1, 2])");
  raw["monsters"] = json(R"([{"mode": "ranked", "mmr_bucket": 3, "round": 1, "species_id": "ember", "plays": 5}])");
  const ScopedTables t = build_scoped_tables(raw, scope_preset(0));
  EXPECT_TRUE(t.trainers.empty());
  EXPECT_TRUE(t.trinkets.entries.empty());
  EXPECT_TRUE(t.events.empty());
  EXPECT_TRUE(t.monster_runs.entries.empty());
  EXPECT_TRUE(t.power_cohorts.empty());
  // A bare array is the creature rows, with no board totals.
  EXPECT_EQ(t.monsters.at(1).size(), 1u);
  EXPECT_TRUE(t.board_totals.empty());
}

TEST(DashboardCatalog, ExclusiveSetsAndMembership) {
  const Catalog& c = fixture_catalog();
  struct Case {
    const char* species;
    const char* exclusive;
    std::vector<const char*> in_sets;
  };
  const Case cases[] = {
      {"ember", "starter", {"", "starter"}},
      // No set of its own: its base form's.
      {"ember_evo", "starter", {"", "starter"}},
      {"tide", "", {"", "starter", "harune"}},
      {"moss", "harune", {"", "harune"}},
      {"ghost", "", {""}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.exclusive_set(k.species), k.exclusive) << k.species;
    for (const char* set : {"", "starter", "harune", "zeph"}) {
      const bool expected = std::find_if(k.in_sets.begin(), k.in_sets.end(),
                                         [&](const char* s) { return std::string_view(s) == set; }) != k.in_sets.end();
      EXPECT_EQ(c.species_in_set(k.species, set), expected) << k.species << " in " << set;
    }
  }
  EXPECT_EQ(c.species_tier("ghost"), 0);
  EXPECT_EQ(c.trinket_tier("odd_stone"), 0);
}

TEST(DashboardCatalog, SetsComeInDisplayOrderThenId) {
  std::vector<std::string> ids;
  for (const SetInfo& s : fixture_catalog().sets()) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"starter", "harune", "zeph"}));
}

TEST(DashboardCatalog, SetDropDownsListAllSetsFirstAndMarkHiddenOnes) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"All Sets", ""}, {"starter", "starter"}, {"harune", "harune"}, {"zeph (hidden)", "zeph"}};
  EXPECT_EQ(set_choices(fixture_catalog()), expected);
}

}  // namespace
}  // namespace kelvari::dashboard

// The tabs' reports over small fixtures: what is listed, the figures, their
// colour bands at every boundary, the sorts and the texts for missing data.

#include <gtest/gtest.h>

#include <functional>

#include "dashboard/dashboard_model.h"
#include "engine/core/numbers.h"
#include "dashboard_fixture.h"

namespace kelvari::dashboard {
namespace {

using testing::fixture_catalog;
using testing::json;

// A model over raw aggregates given as JSON text by key.
struct Model {
  DashboardModel model{fixture_catalog()};
  // The scope has to be set before accept_raw, since the tests read the reports straight after
  // construction without a redraw. Keys that are not passed stay absent from the raw data, which
  // is how a test gets a tab without its aggregate.
  explicit Model(std::initializer_list<std::pair<const char*, std::string>> parts, int scope = BALANCE_SCOPE_INDEX) {
    model.filters.scope = scope;
    Dict raw = Dict::object();
    for (const auto& [key, text] : parts) raw[key] = json(text);
    model.accept_raw(std::move(raw));
  }
  Model(const Model&) = delete;
  std::string text(Tab tab) const { return model.output_markup(tab); }
  // Compares the whole visible text of a line, with tags stripped. A line that merely contains the
  // wanted text does not count, so "TIDE" matches a heading and not a longer line.
  bool has_line(Tab tab, const std::string& line) const {
    for (const Line& l : model.output(tab).lines)
      if (l.plain() == line) return true;
    return false;
  }
};

// Builds the object form of the aggregate, with rows and board totals side by side. Tests for the
// bare array form pass their rows without this helper.
std::string monster_rows(const std::string& rows, const std::string& totals = "[]") {
  return R"({"monsters": )" + rows + R"(, "totals": )" + totals + "}";
}
// Makes one ranked row of bracket 3. The species is pasted into the JSON unescaped, so it must
// hold no quotes or backslashes.
std::string slot(int round, const char* species, int plays, int wins, bool shiny = false, int level = 1) {
  return format(R"({"mode": "ranked", "mmr_bucket": 3, "round": %d, "species_id": "%s", "level": %d, "is_shiny": %s, "plays": %d, "wins": %d})",
                round, species, level, shiny ? "true" : "false", plays, wins);
}

// Pins the smallest sample that is listed: 5 plays are enough and 4 are not. The win rate plays no
// part in it, as tide is listed at 5 wins of 5.
TEST(DashboardMonsterStats, FourPlaysAreNotListedFiveAre) {
  const Model m({{"monsters", monster_rows("[" + slot(1, "ember", 4, 2) + "," + slot(1, "tide", 5, 5) + "]")}});
  const std::string text = m.text(Tab::MONSTERS);
  EXPECT_EQ(text.find("ember"), std::string::npos) << text;
  EXPECT_NE(text.find("tide"), std::string::npos) << text;
}

TEST(DashboardMonsterStats, ShinyEntriesCountInTheBaselineOnly) {
  // 10 plain plays at 50% and 10 shiny at 100%: the baseline is 75%.
  const Model m({{"monsters", monster_rows("[" + slot(1, "ember", 10, 5) + "," + slot(1, "tide", 10, 10, true) + "]",
                                           R"([{"mode": "ranked", "mmr_bucket": 3, "round": 1, "teams": 20}])")}});
  // Baseline: (5 + 10) wins of 20 plays is 75.0%, so ember at 50.0% gets -25.0. Presence is 10
  // plays over 20 boards, 50.0%. The shiny row also counts in the heading's species figures: two
  // equal shares give 1 / (0.25 + 0.25) = 2.0 effective species.
  const std::string expected =
      "\n[b][color=yellow]--- ROUND 1 ---[/color][/b] [color=gray](20 boards, 2.0 effective of 2 species, avg win "
      "75.0%)[/color]\n"
      " 50.0% | ember [color=gray](n=10, WR 50.0%, WAE [/color][color=red]-25.0[/color][color=gray])[/color]\n";
  EXPECT_EQ(m.text(Tab::MONSTERS), expected);
  // Works on a copy because m is const. A changed filter shows up in the report after redraw.
  DashboardModel shiny_only = m.model;
  shiny_only.filters.shiny = true;
  shiny_only.redraw(Tab::MONSTERS);
  EXPECT_NE(shiny_only.output_markup(Tab::MONSTERS).find("| tide"), std::string::npos);
}

TEST(DashboardMonsterStats, ABareArrayShowsNotApplicableAndCountsSlots) {
  // Without totals there is no board count to divide by, so presence reads n/a and the heading
  // counts slots, 90 + 10 = 100. Effective species are 1 / (0.9² + 0.1²) = 1.2. Both species sit
  // exactly on the average, and a difference of zero is coloured green.
  const Model m({{"monsters", "[" + slot(1, "moss", 90, 45) + "," + slot(1, "tide", 10, 5) + "]"}});
  EXPECT_EQ(m.text(Tab::MONSTERS),
            "\n[b][color=yellow]--- ROUND 1 ---[/color][/b] [color=gray](100 slots, 1.2 effective of 2 species, avg "
            "win 50.0%)[/color]\n"
            "  n/a | moss [color=gray](n=90, WR 50.0%, WAE [/color][color=green]+0.0[/color][color=gray])[/color]\n"
            "  n/a | tide [color=gray](n=10, WR 50.0%, WAE [/color][color=green]+0.0[/color][color=gray])[/color]\n");
}

TEST(DashboardMonsterStats, FiltersAndSorts) {
  // Round 1 has 36 wins in 70 plays, 51.4%, so the WAE order is ember_evo (100%), ember (80%),
  // moss (25%). Over its 50 boards, presence ranks moss, ember, ember_evo, the same order as
  // plays.
  const std::string rows = "[" + slot(1, "ember", 20, 16) + "," + slot(1, "moss", 40, 10) + "," +
                           slot(1, "ember_evo", 10, 10, false, 3) + "," + slot(2, "tide", 30, 15) + "]";
  Model m({{"monsters", monster_rows(rows, R"([{"mode": "ranked", "mmr_bucket": 3, "round": 1, "teams": 50}])")}});
  // Reads the listed species back from the report: the word between " | " and the next space.
  // Headings hold no such bar and are skipped. It looks at the model's current output, so call it
  // after redraw.
  auto ids = [&]() {
    std::vector<std::string> out;
    for (const Line& l : m.model.output(Tab::MONSTERS).lines) {
      const std::string p = l.plain();
      const size_t bar = p.find(" | ");
      if (bar != std::string::npos) out.push_back(p.substr(bar + 3, p.find(' ', bar + 3) - bar - 3));
    }
    return out;
  };
  struct Case {
    std::function<void(Filters&)> set;
    std::vector<std::string> listed;
  };
  // Sorting works within a round: tide has 30 plays, more than ember's 20, yet stays last because
  // it belongs to round 2. An unknown sort index still gives a full list. The search ignores case,
  // and a set takes in evolved forms through their base form as well as species shared between
  // sets, so tide appears under both.
  const Case cases[] = {
      {[](Filters&) {}, {"moss", "ember", "ember_evo", "tide"}},          // presence
      {[](Filters& f) { f.sort = 1; }, {"ember_evo", "ember", "moss", "tide"}},  // WAE
      {[](Filters& f) { f.sort = 2; }, {"moss", "ember", "ember_evo", "tide"}},  // plays
      {[](Filters& f) { f.sort = 99; }, {"moss", "ember", "ember_evo", "tide"}},
      {[](Filters& f) { f.round = 2; }, {"tide"}},
      {[](Filters& f) { f.level = 3; }, {"ember_evo"}},
      {[](Filters& f) { f.tier = 2; }, {"moss", "ember_evo"}},
      {[](Filters& f) { f.search = "EMB"; }, {"ember", "ember_evo"}},
      {[](Filters& f) { f.set = "starter"; }, {"ember", "ember_evo", "tide"}},
      {[](Filters& f) { f.set = "harune"; }, {"moss", "tide"}},
  };
  for (const Case& c : cases) {
    // Each case starts from default filters; otherwise the round of one case would still narrow
    // the next.
    m.model.filters = Filters{};
    c.set(m.model.filters);
    m.model.redraw(Tab::MONSTERS);
    EXPECT_EQ(ids(), c.listed) << m.text(Tab::MONSTERS);
  }
  // When the filters leave no entry at all, one line replaces the whole report, round headings
  // included.
  m.model.filters = Filters{};
  m.model.filters.search = "nothing";
  m.model.redraw(Tab::MONSTERS);
  EXPECT_EQ(m.text(Tab::MONSTERS), "[color=gray]No matches found for the current filters.[/color]");
}

// The arguments are plays by species, total slots and boards. A board count above zero takes the
// place of the slot count. The effective number is one over the sum of squared shares, so {90, 10}
// gives 1 / (0.81 + 0.01) = 1.2; with no plays there are no shares and that part is left out.
TEST(DashboardMonsterStats, DiversityNote) {
  EXPECT_EQ(diversity_note({50, 50}, 100, 0), "100 slots, 2.0 effective of 2 species");
  EXPECT_EQ(diversity_note({90, 10}, 100, 7), "7 boards, 1.2 effective of 2 species");
  EXPECT_EQ(diversity_note({0}, 0, 7), "7 boards");
  EXPECT_EQ(diversity_note({}, 10, 0), "10 slots");
}

TEST(DashboardBands, EveryBoundary) {
  struct Case {
    const char* (*band)(double);
    double value;
    const char* colour;
  };
  // Each bound belongs to the better band: 33.3 is green and 33.29 white, 15.0 is white and 14.99
  // red. Each function has bounds of its own.
  const Case cases[] = {
      {pick_colour, 33.3, "green"},    {pick_colour, 33.29, "white"},  {pick_colour, 15.0, "white"},
      {pick_colour, 14.99, "red"},     {pick_colour, 0.0, "red"},      {wins_colour, 5.0, "green"},
      {wins_colour, 4.99, "white"},    {wins_colour, 3.0, "white"},    {wins_colour, 2.99, "red"},
      {ten_win_colour, 20.0, "green"}, {ten_win_colour, 19.9, "white"}, {ten_win_colour, 5.0, "white"},
      {ten_win_colour, 4.99, "red"},
  };
  // The bands return C strings, so the text is compared and not the pointers.
  for (const Case& c : cases) EXPECT_STREQ(c.band(c.value), c.colour) << c.value;
}

TEST(DashboardTrainerStats, FiguresColoursAndAnUnofferedTrainer) {
  // The ranger's figures land on the lower edges of green: 10 of 30 offers is 33.3%, 50 wins in 10
  // runs is 5.0 and 2 of 10 runs is 20.0%. The hermit has nothing to divide by and lacks the win
  // fields; the missing counts read as 0 and each rate comes out as 0.0.
  const Model m({{"trainers", R"([
    {"mode": "ranked", "mmr_bucket": 3, "trainer_id": "ranger", "runs": 10, "total_wins": 50, "offered": 30, "picked": 10, "wins10": 2},
    {"mode": "ranked", "mmr_bucket": 3, "trainer_id": "hermit", "runs": 0, "offered": 0}])"}});
  EXPECT_EQ(m.text(Tab::TRAINERS),
            "\n[b]RANGER[/b]\n"
            "Pick Rate: [color=green]33.3%[/color] (Offered 30 times)\n"
            "Average Wins: [color=green]5.0[/color] (Played 10 runs)\n"
            "10-Win Rate: [color=green]20.0%[/color] (2 of 10 runs)\n\n"
            "[b]HERMIT[/b]\n"
            "Pick Rate: [color=red]0.0%[/color] (Offered 0 times)\n"
            "Average Wins: [color=red]0.0[/color] (Played 0 runs)\n"
            "10-Win Rate: [color=red]0.0%[/color] (0 of 0 runs)\n\n");
}

TEST(DashboardTrinketStats, ATierThatMatchesNothingLeavesTheTotalLine) {
  // 3 of 20 runs is 15.0% and 9 wins in 3 runs is 3.0, both the lowest values that are still
  // white.
  Model m({{"trinkets", R"({"totals": [{"mode": "ranked", "mmr_bucket": 3, "total": 20}],
     "trinkets": [{"mode": "ranked", "mmr_bucket": 3, "trinket_id": "lucky_coin", "appearances": 3, "total_wins": 9}]})"}});
  EXPECT_EQ(m.text(Tab::TRINKETS),
            "\n[color=gray]Total runs sampled: 20[/color]\n\n[b]LUCKY_COIN[/b]\n"
            "Appearance Rate: [color=white]15.0%[/color] (In 3 runs)\nAverage Wins: [color=white]3.0[/color]\n\n");
  // The total counts the sampled runs of the scope, not the listed trinkets, so the tier filter
  // leaves it at 20. Unlike "Monster Stats", this tab adds no line about missing matches.
  m.model.filters.trinket_tier = 4;
  m.model.redraw(Tab::TRINKETS);
  EXPECT_EQ(m.text(Tab::TRINKETS), "\n[color=gray]Total runs sampled: 20[/color]\n\n");
}

TEST(DashboardEventStats, OptionsInIndexOrderAndAnEventWithoutAppearances) {
  // The event exists through its options alone, so it has 0 appearances and the pick rates read
  // 0.0% instead of dividing by zero. The other option figures divide by picks: 12 wins over 2
  // picks is 6.0, over 4 picks 3.0. Index 10 comes first in the input and would also come first as
  // text; the report orders by number.
  const Model m({{"events", R"({"events": [],
     "options": [{"mode": "ranked", "mmr_bucket": 3, "event_id": "ferry", "choice_index": 10, "picks": 4, "total_wins": 12, "wins10": 1},
                 {"mode": "ranked", "mmr_bucket": 3, "event_id": "ferry", "choice_index": 2, "picks": 2, "total_wins": 12, "wins10": 1}]})"}});
  EXPECT_EQ(m.text(Tab::EVENTS),
            "[b]FERRY[/b] [color=gray](0 appearances)[/color]\n"
            "  Overall — Avg Wins: [color=red]0.0[/color]  |  10-Win Rate: [color=red]0.0%[/color]\n"
            "    Option 2: Pick [color=red]0.0%[/color] (2) | Avg Wins [color=green]6.0[/color] | 10-Win "
            "[color=green]50.0%[/color]\n"
            "    Option 10: Pick [color=red]0.0%[/color] (4) | Avg Wins [color=white]3.0[/color] | 10-Win "
            "[color=green]25.0%[/color]\n\n");
}

TEST(DashboardMonsterRuns, TierBaselinesIncludeHiddenSpeciesAndUnknownsAreTierZero) {
  Model m({{"monster_runs", R"({"totals": [{"mode": "ranked", "mmr_bucket": 3, "total": 100}],
     "monsters": [{"mode": "ranked", "mmr_bucket": 3, "species_id": "ember", "appearances": 40, "total_wins": 200, "wins10": 10},
                  {"mode": "ranked", "mmr_bucket": 3, "species_id": "tide", "appearances": 60, "total_wins": 180, "wins10": 2},
                  {"mode": "ranked", "mmr_bucket": 3, "species_id": "ghost", "appearances": 10, "total_wins": 20, "wins10": 1}]})"}});
  // The search hides tide but the baseline keeps it: ember wins 10 of 40 runs, 25.0%, against (10
  // + 2) of (40 + 60), 12.0%, which gives +13.0.
  m.model.filters.run_search = "emb";
  m.model.redraw(Tab::MONSTER_RUNS);
  // Tier 1 is ember and tide together: 12 of 100 runs won.
  EXPECT_TRUE(m.has_line(Tab::MONSTER_RUNS, "WAE: +13.0 (vs T1 run-win 12.0%)")) << m.text(Tab::MONSTER_RUNS);
  // The catalog does not know ghost, so it forms tier 0 by itself and is measured against its own
  // rate. That is 1 of its 10 appearances, 10.0%, not 1 of the 100 runs in the totals.
  m.model.filters.run_search = "ghost";
  m.model.redraw(Tab::MONSTER_RUNS);
  EXPECT_TRUE(m.has_line(Tab::MONSTER_RUNS, "WAE: +0.0 (vs T0 run-win 10.0%)")) << m.text(Tab::MONSTER_RUNS);
  // The search is cleared first so that the set filter acts alone.
  m.model.filters.run_search = "";
  m.model.filters.run_set = "harune";
  m.model.redraw(Tab::MONSTER_RUNS);
  EXPECT_TRUE(m.has_line(Tab::MONSTER_RUNS, "TIDE"));
  EXPECT_FALSE(m.has_line(Tab::MONSTER_RUNS, "EMBER"));
}

TEST(DashboardSetStats, ThresholdAttributionAndShare) {
  // ember is starter's alone; tide is in two sets; ghost is unknown.
  const Model m({{"monsters", monster_rows("[" + slot(1, "ember", 19, 10) + "," + slot(1, "moss", 20, 5) + "," +
                                           slot(1, "tide", 30, 30) + "," + slot(2, "ghost", 10, 0) + "," +
                                           slot(2, "ember_evo", 1, 1) + "]")}});
  // The pooled rate covers attributed slots only. Starter has 19 + 1 slots with 11 wins, ember_evo
  // counting through its base form, and harune 20 with 5, so overall it is 16 of 40, 40.0%. A set
  // needs 20 slots for a figure, but smaller ones still enter the pool: round 1 is 15 of 39,
  // 38.5%, though starter's 19 slots show no rate. Tide and ghost count just in the 80 slots of
  // the share line.
  EXPECT_EQ(m.text(Tab::SETS),
            "[color=gray]Battle win rate per set, weighted by board slot (see docs/balance-dashboard.md). Global Mode "
            "/ MMR scope applies.[/color]\n\n"
            "[b][color=yellow]--- OVERALL ---[/color][/b] [color=gray](all rounds, pooled 40.0%)[/color]\n"
            "  starter      [b]55.0%[/b] [color=gray](20 slots)[/color]  [color=green]+15.0[/color]\n"
            "  harune       [b]25.0%[/b] [color=gray](20 slots)[/color]  [color=red]-15.0[/color]\n"
            "  zeph         [color=gray]— (0 slots, below threshold)[/color]\n"
            "[color=gray]40 of 80 slots attributed (50.0%) — the rest are shared or setless species.[/color]\n"
            "\n[b][color=yellow]--- ROUND 1 ---[/color][/b] [color=gray](pooled 38.5%)[/color]\n"
            "  starter      [color=gray]— (19 slots, below threshold)[/color]\n"
            "  harune       [b]25.0%[/b] [color=gray](20 slots)[/color]  [color=red]-13.5[/color]\n"
            "  zeph         [color=gray]— (0 slots, below threshold)[/color]\n"
            "\n[b][color=yellow]--- ROUND 2 ---[/color][/b] [color=gray](pooled 100.0%)[/color]\n"
            "  starter      [color=gray]— (1 slots, below threshold)[/color]\n"
            "  harune       [color=gray]— (0 slots, below threshold)[/color]\n"
            "  zeph         [color=gray]— (0 slots, below threshold)[/color]\n");
}

TEST(DashboardPower, DeltasMinimumAndZeroMedians) {
  // Ten boards are the minimum: ember with 10 is listed and tide with 9 is not, despite its high
  // median. Round 2 has enough boards, but its cohort median of 0 leaves nothing to measure a
  // difference against, so the round is left out.
  Model m({{"power", R"({"cohorts": [
      {"mode": "ranked", "mmr_bucket": 3, "round": 1, "teams": 40, "median_power": 100, "avg_power": 100},
      {"mode": "ranked", "mmr_bucket": 3, "round": 2, "teams": 40, "median_power": 0, "avg_power": 0}],
     "species": [
      {"mode": "ranked", "mmr_bucket": 3, "round": 1, "species_id": "ember", "boards": 10, "wins": 6, "median_power": 120, "avg_power": 125},
      {"mode": "ranked", "mmr_bucket": 3, "round": 1, "species_id": "moss", "boards": 20, "wins": 5, "median_power": 80, "avg_power": 85},
      {"mode": "ranked", "mmr_bucket": 3, "round": 1, "species_id": "tide", "boards": 9, "wins": 9, "median_power": 500, "avg_power": 500},
      {"mode": "ranked", "mmr_bucket": 3, "round": 2, "species_id": "ember", "boards": 50, "wins": 9, "median_power": 50, "avg_power": 50}]})"}});
  // The difference compares the species' median with the cohort's, not the means: 120 against 100
  // is +20.0%, 80 against 100 is -20.0%.
  const std::string rows =
      "[color=green] +20.0%[/color] | ember [color=gray](n=10, median 120.0, mean 125.0, WR 60.0%)[/color]\n"
      "[color=red] -20.0%[/color] | moss [color=gray](n=20, median 80.0, mean 85.0, WR 25.0%)[/color]\n";
  const std::string heading =
      "\n[b][color=yellow]--- ROUND 1 ---[/color][/b] [color=gray](40 boards, cohort median 100.0)[/color]\n";
  const std::string text = m.text(Tab::POWER);
  EXPECT_NE(text.find(heading + rows), std::string::npos) << text;
  EXPECT_EQ(text.find("ROUND 2"), std::string::npos) << text;
  EXPECT_EQ(text.find("tide"), std::string::npos) << text;
  // By boards; and a set chosen on "Monster Stats" filters this tab too.
  m.model.filters.power_sort = 1;
  // No redraw follows here, so the handler itself has to bring the power tab up to date. Ember
  // drops out because it is not in harune; tide is, but stays below the minimum.
  m.model.on_set_filter_changed("harune");
  // Compares from the heading to the end of the report, so nothing may follow the row of moss,
  // while the text above the heading is left open.
  EXPECT_EQ(m.text(Tab::POWER).substr(m.text(Tab::POWER).find(heading)),
            heading + "[color=red] -20.0%[/color] | moss [color=gray](n=20, median 80.0, mean 85.0, WR 25.0%)[/color]\n");
}

TEST(DashboardPower, TextsForMissingData) {
  // Uses the model directly, since the helper would already have handed it raw data. The three
  // texts tell apart no fetch yet, an empty object in place of the aggregate, and an aggregate
  // whose tables are empty.
  DashboardModel empty{fixture_catalog()};
  EXPECT_EQ(empty.output_markup(Tab::POWER), "[color=gray]Press Fetch.[/color]");
  const Model failed({{"monsters", "[]"}, {"power", "{}"}});
  EXPECT_NE(failed.text(Tab::POWER).find("The power_stats route did not answer."), std::string::npos);
  const Model none({{"power", R"({"cohorts": [], "species": []})"}});
  // Position 0 means that the report opens with this text.
  EXPECT_EQ(none.text(Tab::POWER).find("[color=gray]No measured boards in this scope.[/color]"), 0u);
}

TEST(DashboardCasualScope, RankedOnlyTabsSaySoInsteadOfAnEmptyTable) {
  // The one monster row is ranked, so the casual scope takes none of it although data has arrived.
  Model m({{"monsters", monster_rows("[" + slot(1, "ember", 10, 5) + "]")},
           {"power", R"({"cohorts": [], "species": []})"}},
          CASUAL_SCOPE_INDEX);
  const std::string note = "[color=gray]No casual statistics rows: the server keeps ranked boards only.[/color]";
  m.model.accept_combos(testing::load_fixture("combo_stats"));
  m.model.accept_outliers(testing::load_fixture("outlier_stats"));
  for (Tab tab : {Tab::MONSTERS, Tab::SETS, Tab::POWER, Tab::COMBOS})
    EXPECT_EQ(m.text(tab), note) << TAB_TITLES[static_cast<size_t>(tab)];
  // Here the note has to be present but need not be the whole report, unlike in the four tabs
  // above.
  EXPECT_NE(m.text(Tab::OUTLIERS).find(note), std::string::npos);
  // The run-level tabs hold casual runs and stay as they are.
  EXPECT_EQ(m.text(Tab::TRAINERS), "[color=gray]No trainer data available for this version.[/color]");
}

}  // namespace
}  // namespace kelvari::dashboard

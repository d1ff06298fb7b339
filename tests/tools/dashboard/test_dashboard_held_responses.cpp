// The combo and outlier tabs over the responses their own fetches hold: the
// query values sent, the groupings, the tallies and their colours, the lists'
// colours and orders, and what a change of selection or set does.

#include <gtest/gtest.h>

#include <functional>

#include "dashboard/dashboard_model.h"
#include "engine/core/numbers.h"
#include "dashboard_fixture.h"

namespace kelvari::dashboard {
namespace {

using testing::fixture_catalog;
using testing::json;
using testing::load_fixture;

// Feeds canned server responses into a DashboardModel and compares the text and colours it draws
// for the combo and outlier tabs. A response is handed over through an accept call, the model
// keeps it, and later changes of scope, set or grouping redraw from what is held. The helpers here
// flatten a tab's lines to plain text and look up a line's colour, so a test can check one row
// without spelling out the whole report. The pure functions for request paths and grouping keys
// are tested without a model, and the last tests cover which changes redraw which tabs.
std::vector<std::string> lines_of(const DashboardModel& m, Tab tab) {
  std::vector<std::string> out;
  for (const Line& l : m.output(tab).lines) out.push_back(l.plain());
  return out;
}
bool has_line(const DashboardModel& m, Tab tab, const std::string& line) {
  const auto lines = lines_of(m, tab);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// The colour of the first span of the line that starts with `start`.
Colour colour_of_line(const DashboardModel& m, Tab tab, const std::string& start) {
  for (const Line& l : m.output(tab).lines)
    if (l.plain().starts_with(start)) {
      // Rows open with a span of blanks as indentation, so the first span with visible text is the
      // one that carries the row's colour.
      for (const Span& s : l.spans)
        if (s.text.find_first_not_of(' ') != std::string::npos) return s.colour;
    }
  // ADD_FAILURE does not stop the test; it names the missing line, which the returned default
  // colour alone would not explain.
  ADD_FAILURE() << "no line starting " << start;
  return Colour::DEFAULT;
}

// Ratios go out as whole per cent and seconds as whole milliseconds: 1.25 becomes k_pct=125 and
// 0.2 s becomes max_ms=200.
TEST(DashboardQueries, ParametersAreSentAsWholeNumbers) {
  Filters f;
  EXPECT_EQ(outlier_path(28, f),
            "/api/dashboard/outlier_stats?version=28&selection=ratio&k_pct=130&max_ms=3000&min_cohort=20&limit=200");
  f.outlier_k = 1.25;
  f.outlier_max_sec = 0.2;
  f.outlier_selection = 1;
  EXPECT_EQ(outlier_path(7, f),
            "/api/dashboard/outlier_stats?version=7&selection=fast_win&k_pct=125&max_ms=200&min_cohort=20&limit=200");
  EXPECT_EQ(combo_path(28, f), "/api/dashboard/combo_stats?version=28&kind=species&min_count=25");
  // A kind index outside the list still yields a valid query: 9 falls to the last kind, trinket,
  // and -3 to the first, species.
  f.combo_kind = 9;
  f.combo_min_count = 5;
  EXPECT_EQ(combo_path(28, f), "/api/dashboard/combo_stats?version=28&kind=trinket&min_count=5");
  f.combo_kind = -3;
  EXPECT_EQ(combo_path(28, f), "/api/dashboard/combo_stats?version=28&kind=species&min_count=5");
  EXPECT_EQ(aggregate_path("power_stats", 28), "/api/dashboard/power_stats?version=28");
}

// A key is listed once per board, in order of first appearance, so the second "a" and the second
// "x" add nothing. The empty slot and the empty trinket id are skipped. Single groupings leave the
// second half of the key empty.
TEST(DashboardOutlierKeys, EachGrouping) {
  const Dict team = json(R"({"board": [{"species_id": "a"}, {"species_id": "c"}, {}, {"species_id": "b"},
                              {"species_id": "a"}], "trainer_id": "t", "trinket_ids": ["x", "", "y", "x"]})");
  using Keys = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(outlier_keys("species", team), (Keys{{"a", ""}, {"c", ""}, {"b", ""}}));
  EXPECT_EQ(outlier_keys("trainer", team), (Keys{{"t", ""}}));
  EXPECT_EQ(outlier_keys("trinket", team), (Keys{{"x", ""}, {"y", ""}}));
  // A species pair is stored in alphabetical order, so c and b on this board give {b, c} and the
  // same pair on another board falls under the same key. The repeated "a" makes no pair with
  // itself.
  EXPECT_EQ(outlier_keys("pair_species", team), (Keys{{"a", "c"}, {"a", "b"}, {"b", "c"}}));
  EXPECT_EQ(outlier_keys("pair_trainer", team), (Keys{{"a", "t"}, {"c", "t"}, {"b", "t"}}));
  // Mixed pairs combine each distinct species with each distinct trinket, species in the outer
  // loop: 3 times 2 gives six keys.
  EXPECT_EQ(outlier_keys("pair_trinket", team),
            (Keys{{"a", "x"}, {"a", "y"}, {"c", "x"}, {"c", "y"}, {"b", "x"}, {"b", "y"}}));
  // Without a trainer the pair grouping gives nothing either, rather than pairs with a blank half.
  const Dict no_trainer = json(R"({"board": [{"species_id": "a"}]})");
  EXPECT_TRUE(outlier_keys("trainer", no_trainer).empty());
  EXPECT_TRUE(outlier_keys("pair_trainer", no_trainer).empty());
}

// The figures tie together: cohorts of 120, 40 and 30 make the 190 judged, and 4 of 190 is 2.11%.
// Ember stands twice on one board but counts once for it, hence 3 of 4 or 75.0%. The board without
// a readable payload still counts in the 4. A ratio of exactly 1.30 (104 against 80) is listed, so
// the threshold is inclusive.
TEST(DashboardOutliers, RatioReportFromTheFixture) {
  DashboardModel m{fixture_catalog()};
  m.accept_outliers(load_fixture("outlier_stats"));
  const std::string expected =
      "[b]Outlier boards — at or above 1.30x their cohort median[/b]\n"
      "[color=gray]Threshold 1.3 by default. Cohort = mode + round + MMR bracket + set, pooled across versions.  "
      "(server 42 ms)[/color]\n\n"
      "[color=red][b]4 outlier board(s)[/b][/color] of 190 judged (2.11%), from 250 measured.\n\n"
      "[color=yellow]Board list capped: the cohort counts below are still complete.[/color]\n\n"
      "[color=yellow]1 board payload(s) could not be parsed: counted above, but contributing nothing to the tally "
      "below.[/color]\n\n"
      "[b]Cohorts[/b]  [color=gray](over / n · median · strongest board · can the gate act?)[/color]\n"
      "  [color=red] 2/120 [/color]  R2   ranked  bracket 4  median 80  peak 120 (x1.50)\n"
      "  [color=red] 2/40  [/color]  R5   ranked  bracket 3  median 100  peak 210 (x2.10)  [color=yellow]gate blind "
      "(40/100)[/color]\n"
      "  [color=gray] 0/30  [/color]  R1   ranked  bracket 3  median 50  peak 60 (x1.20)  [color=yellow]gate blind "
      "(30/100)[/color]\n"
      "\n"
      "[b]What is on those boards[/b]  [color=gray](share of the 4 listed)[/color]\n"
      "  [color=yellow]  3   75.0%[/color]  ember  [color=gray](2 won)[/color]\n"
      "  [color=gray]  1   25.0%[/color]  tide  [color=gray](1 won)[/color]\n"
      "  [color=gray]  1   25.0%[/color]  moss  [color=gray](0 won)[/color]\n"
      "\n"
      "[b]The boards[/b]  [color=gray](worst ratio first)[/color]\n"
      "  [color=red]x2.10[/color]  R5   210 vs 100  ranked  bracket 3  [color=gray]lost[/color]  5.5s\n"
      "        [color=gray]?[/color]  |  moss, ember\n"
      "  [color=red]x2.00[/color]  R5   200 vs 100  ranked  bracket 3  [color=lime]won[/color]  2.0s\n"
      "        [color=gray]ranger[/color]  |  ember, tide, , ember\n"
      "        [color=gray]trinkets:[/color] lucky_coin\n"
      "  [color=yellow]x1.38[/color]  R2   110 vs 80  ranked  bracket 4  [color=lime]won[/color]  2.1s\n"
      "        [color=gray]sage[/color]  |  ember\n"
      "        [color=gray]trinkets:[/color] iron_bell, lucky_coin\n"
      "  [color=yellow]x1.30[/color]  R2   104 vs 80  ranked  bracket 4  [color=lime]won[/color]  3.0s\n"
      "        [color=gray]?[/color]  |  \n";
  EXPECT_EQ(m.output_markup(Tab::OUTLIERS), expected);
}

TEST(DashboardOutliers, FastWinsListFastestFirstWithTheTwoSecondRed) {
  DashboardModel m{fixture_catalog()};
  Dict response = load_fixture("outlier_stats");
  // The fixture is a ratio response; relabelling it, together with the filter below, makes the
  // same boards draw as fast wins.
  response["selection"] = "fast_win";
  m.filters.outlier_selection = 1;
  m.accept_outliers(response);
  EXPECT_EQ(colour_of_line(m, Tab::OUTLIERS, "  2.0s"), Colour::RED);
  EXPECT_EQ(colour_of_line(m, Tab::OUTLIERS, "  2.1s"), Colour::YELLOW);
  const auto lines = lines_of(m, Tab::OUTLIERS);
  // In this report only the board rows end in the result, so the first such line is the head of
  // the list. The ratio order would have put the x2.10 board there, which took 5.5 s.
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with("won") || l.ends_with("lost"); });
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(*first, "  2.0s  R5   power 200  ranked  bracket 3  won");
  EXPECT_TRUE(has_line(m, Tab::OUTLIERS,
                       "   2/40    R5   ranked  bracket 3  fastest 1.5s  peak power 210  past the fast-win rule (R>9): "
                       "the gate's ramp would judge it"));
}

TEST(DashboardOutliers, TallyCutsAtTwentyFiveAndColoursShares) {
  // 26 boards: one species on every board, one on 13 of them (50%), one on
  // 21 (80.8%), and 23 more species each on one board.
  Dict boards = Dict::array();
  // The species come to 26 in all, one more than the tally lists, which is what leaves "... 1
  // more". The shares are of 26 boards: 21 gives 80.8%, 13 gives 50.0% and 1 gives 3.8%.
  for (int i = 0; i < 26; ++i) {
    Dict slots = Dict::array({Dict{{"species_id", "everywhere"}}});
    if (i < 13) slots.push_back(Dict{{"species_id", "half"}});
    if (i < 21) slots.push_back(Dict{{"species_id", "most"}});
    if (i < 23) slots.push_back(Dict{{"species_id", format("single_%02d", i)}});
    boards.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", 3}, {"round", 1}, {"won", i % 2 == 0},
                          {"ratio", 1.5}, {"team_data", Dict{{"board", slots}}}});
  }
  Dict response{{"measured", 26}, {"boards", boards},
                {"cohorts", Dict::array({Dict{{"mode", "ranked"}, {"mmr_bucket", 3}, {"round", 1}, {"n", 30},
                                              {"over_boards", 26}}})}};
  DashboardModel m{fixture_catalog()};
  m.accept_outliers(response);
  EXPECT_EQ(colour_of_line(m, Tab::OUTLIERS, "   26  100.0%"), Colour::RED);
  EXPECT_EQ(colour_of_line(m, Tab::OUTLIERS, "   21   80.8%"), Colour::RED);
  EXPECT_EQ(colour_of_line(m, Tab::OUTLIERS, "   13   50.0%"), Colour::YELLOW);
  EXPECT_EQ(colour_of_line(m, Tab::OUTLIERS, "    1    3.8%"), Colour::GRAY);
  EXPECT_TRUE(has_line(m, Tab::OUTLIERS, "  ... 1 more")) << m.output_markup(Tab::OUTLIERS);
  // The pairs grouping costs no request: the held boards are grouped again.
  m.filters.outlier_kind = 3;
  // Writing to filters directly draws nothing, so the tab has to be redrawn by hand before its
  // text is read.
  m.redraw(Tab::OUTLIERS);
  // Even-numbered boards are won, and "half" is on boards 0 to 12, which holds seven even numbers.
  EXPECT_TRUE(has_line(m, Tab::OUTLIERS, "   13   50.0%  everywhere + half  (7 won)")) << m.output_markup(Tab::OUTLIERS);
}

TEST(DashboardOutliers, ShareColoursAtTheirBoundaries) {
  // 1000 boards; "k" is on as many as the case says.
  struct Case {
    int boards_with_key;
    Colour colour;
  };
  // With 1000 boards one board is 0.1%, so the cases sit right on both edges: 80.0% is red and
  // 79.9% yellow, 50.0% is yellow and 49.9% gray.
  for (const Case c : {Case{800, Colour::RED}, Case{799, Colour::YELLOW}, Case{500, Colour::YELLOW},
                       Case{499, Colour::GRAY}}) {
    Dict boards = Dict::array();
    for (int i = 0; i < 1000; ++i)
      boards.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", 3},
                            {"team_data", Dict{{"board", Dict::array({Dict{{"species_id", i < c.boards_with_key ? "k" : "other"}}})}}}});
    DashboardModel m{fixture_catalog()};
    m.accept_outliers(Dict{{"measured", 1000}, {"boards", boards},
                           {"cohorts", Dict::array({Dict{{"mode", "ranked"}, {"mmr_bucket", 3}, {"n", 1000}}})}});
    // Without this flag the test would pass if no row matched and no colour was compared.
    bool seen = false;
    for (const Line& l : m.output(Tab::OUTLIERS).lines)
      if (l.plain().find("%  k  (") != std::string::npos) {
        seen = true;
        // Span 0 is the indentation; span 1 holds the count and share, which take the colour.
        EXPECT_EQ(l.spans[1].colour, c.colour) << l.plain();
      }
    EXPECT_TRUE(seen) << c.boards_with_key;
  }
}

// The set and the scope narrow the boards and the cohorts together, so the shares are of the
// boards still listed. The count of measured boards stays at the response's 250 while the judged
// ones drop to the 30 of the harune cohort.
TEST(DashboardOutliers, SetAndScopeLimitBoardsAndCohorts) {
  DashboardModel m{fixture_catalog()};
  m.accept_raw(testing::fixture_raw());
  m.accept_outliers(load_fixture("outlier_stats"));
  m.on_set_filter_changed("harune");
  // The harune cohort has no outlier and no board of harune was listed.
  EXPECT_TRUE(has_line(m, Tab::OUTLIERS,
                       "No outliers.  250 measured board(s), 30 in cohorts thick enough to judge, and none reached "
                       "1.30x its median."))
      << m.output_markup(Tab::OUTLIERS);
  EXPECT_EQ(m.output_markup(Tab::OUTLIERS).find("What is on those boards"), std::string::npos);
  // The set is cleared first so that the scope alone does the narrowing: two of the four boards,
  // x2.10 and x2.00, are in bracket 3.
  m.on_set_filter_changed("");
  m.on_scope_changed(1);  // bracket 3 alone
  EXPECT_TRUE(has_line(m, Tab::OUTLIERS, "What is on those boards  (share of the 2 listed)"));
  EXPECT_EQ(m.status().rfind("Scope: Ranked 1800-2199 — ", 0), 0u) << m.status();
}

// The selection is part of the request, so a held response answers only the one it was fetched
// for. It is dropped on a change, not hidden, unlike a new grouping, which reuses the held boards.
TEST(DashboardOutliers, ASelectionChangeDropsTheResponse) {
  DashboardModel m{fixture_catalog()};
  m.accept_outliers(load_fixture("outlier_stats"));
  m.on_outlier_selection_changed(0);  // the same selection: redrawn, kept
  EXPECT_TRUE(m.has_outliers());
  m.on_outlier_selection_changed(1);
  EXPECT_FALSE(m.has_outliers());
  EXPECT_EQ(m.output_markup(Tab::OUTLIERS), "[color=gray]Selection changed — press \"Fetch outliers\".[/color]");
  m.on_outlier_selection_changed(0);  // switching back brings nothing back
  EXPECT_FALSE(m.has_outliers());
  EXPECT_EQ(m.output_markup(Tab::OUTLIERS), "[color=gray]Selection changed — press \"Fetch outliers\".[/color]");
}

// Boards of the wrong type are refused, while absent boards and cohorts count as empty. One model
// takes all three responses in turn, so an earlier error must not linger.
TEST(DashboardOutliers, ShapesAndEmptyMeasurements) {
  DashboardModel m{fixture_catalog()};
  m.accept_outliers(json(R"({"boards": {}, "cohorts": []})"));
  EXPECT_EQ(m.output_markup(Tab::OUTLIERS), "[color=red]Unexpected response shape.[/color]");
  m.accept_outliers(json(R"({"measured": 0})"));
  EXPECT_TRUE(has_line(m, Tab::OUTLIERS, "No measured boards at all."));
  EXPECT_EQ(m.output_markup(Tab::OUTLIERS).find("1800"), std::string::npos);
  // The filter still stands at ratio here, so the wording for fast wins follows the selection
  // named in the response.
  m.accept_outliers(json(R"({"measured": 5, "selection": "fast_win"})"));
  EXPECT_TRUE(has_line(m, Tab::OUTLIERS,
                       "5 measured board(s), but none of them is a win with a recorded duration in this scope."));
}

// The percentage compares a pair's mean with its band's mean: 130 against 100 is +30.0%, 60
// against 50 is +20.0%. Pairs run from highest to lowest within a band, and a band without a name
// shows its number. The minimum of 25 is sent with the request and only quoted here, so the pair
// with n=10 still appears.
TEST(DashboardCombos, BandsPairsAndTheirOrder) {
  DashboardModel m{fixture_catalog()};
  m.accept_raw(testing::fixture_raw());
  m.accept_combos(load_fixture("combo_stats"));
  EXPECT_EQ(m.output_markup(Tab::COMBOS),
            "[color=gray]Pairs (species) whose boards measure above their band's average, scope Ranked 1800+ "
            "(balance), min 25 boards per pair. A pair high here whose halves are unremarkable on the Power tab is the "
            "combo case this exists to find.[/color]\n"
            "\n[b][color=yellow]--- EARLY (rounds 1-6) ---[/color][/b] [color=gray](100 boards, cohort mean "
            "100.0)[/color]\n"
            "[color=green] +30.0%[/color] | ember + tide [color=gray](n=30, mean 130.0, WR 70.0%)[/color]\n"
            "[color=red] -10.0%[/color] | moss + tide [color=gray](n=40, mean 90.0, WR 25.0%)[/color]\n"
            "\n[b][color=yellow]--- BAND 5 ---[/color][/b] [color=gray](10 boards, cohort mean 50.0)[/color]\n"
            "[color=green] +20.0%[/color] | ember + moss [color=gray](n=10, mean 60.0, WR 50.0%)[/color]\n");
  // A change of scope redraws the held response without a request; a pair of
  // a band without totals in scope is left out.
  m.on_scope_changed(9);
  const std::string everything = m.output_markup(Tab::COMBOS);
  EXPECT_NE(everything.find("scope Everything, min 25"), std::string::npos);
  EXPECT_NE(everything.find("--- MID (rounds 7-12) ---"), std::string::npos) << everything;
  EXPECT_NE(everything.find("| gale + moss"), std::string::npos) << everything;
  // A malformed response replaces the good one, so the tab shows the error and not the older
  // pairs.
  m.accept_combos(json(R"({"pairs": 3})"));
  EXPECT_EQ(m.output_markup(Tab::COMBOS), "[color=red]Unexpected response shape.[/color]");
}

// With nothing loaded there is nothing to redraw or summarise, so the scope is stored and the
// status and tabs stay as they were.
TEST(DashboardModelState, ScopeChangesBeforeAnyDataChangeOnlyTheSelection) {
  DashboardModel m{fixture_catalog()};
  m.set_status("kept");
  m.on_scope_changed(4);
  EXPECT_EQ(m.filters.scope, 4);
  EXPECT_EQ(m.status(), "kept");
  EXPECT_TRUE(m.output(Tab::MONSTERS).empty());
  m.note_version_changed(true);
  EXPECT_EQ(m.status(), "kept");
  m.note_version_changed(false);
  EXPECT_EQ(m.status(), "Version changed — press Fetch to apply.");
}

TEST(DashboardModelState, ASetChoiceRedrawsMonstersPowerAndOutliersTogether) {
  DashboardModel m{fixture_catalog()};
  m.accept_raw(testing::fixture_raw());
  m.accept_outliers(load_fixture("outlier_stats"));
  // Moss has to be there before the set changes, or its absence afterwards would prove nothing.
  EXPECT_NE(m.output_markup(Tab::POWER).find("| moss"), std::string::npos);
  std::array<uint64_t, TAB_COUNT> before{};
  // A tab's revision changes when it is redrawn, so comparing with this snapshot also catches tabs
  // that were redrawn without need.
  for (size_t i = 0; i < TAB_COUNT; ++i) before[i] = m.revision(static_cast<Tab>(i));
  m.on_set_filter_changed("starter");
  for (size_t i = 0; i < TAB_COUNT; ++i) {
    const Tab tab = static_cast<Tab>(i);
    const bool redrawn = tab == Tab::MONSTERS || tab == Tab::POWER || tab == Tab::OUTLIERS;
    EXPECT_EQ(m.revision(tab) != before[i], redrawn) << TAB_TITLES[i];
  }
  // Moss is outside the starter set and ember is in it, so the filter must drop one row and keep
  // the other.
  EXPECT_EQ(m.output_markup(Tab::POWER).find("| moss"), std::string::npos);
  EXPECT_NE(m.output_markup(Tab::POWER).find("| ember"), std::string::npos);
}

// The monster figure counts rows, not species: the monsters chart pools and filters the same
// fixture down to five bars.
TEST(DashboardModelState, ScopeSummary) {
  testing::LoadedModel loaded;
  EXPECT_EQ(loaded.model.scope_summary(),
            "Ranked 1800+ (balance) — 300 boards, 10 monster rows, 4 trainers, 3 trinkets, 3 events.");
}

}  // namespace
}  // namespace kelvari::dashboard

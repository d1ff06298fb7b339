// Each tab's chart from the fixture data: what is drawn, in which order and
// colour, against which line, and the row a hover tells.

#include <gtest/gtest.h>

#include "dashboard/charts.h"
#include "dashboard_fixture.h"

namespace kelvari::dashboard {
namespace {

std::vector<std::string> labels(const Chart& c) {
  std::vector<std::string> out;
  for (const ChartMark& m : c.marks) out.push_back(m.label);
  return out;
}

TEST(DashboardCharts, WinSharesAreSortedBarsAgainstTheEvenLine) {
  testing::LoadedModel loaded;
  const Chart monsters = chart_for(loaded.model, Tab::MONSTERS);
  EXPECT_EQ(monsters.kind, Chart::Kind::BARS);
  EXPECT_TRUE(monsters.has_reference);
  EXPECT_EQ(monsters.reference, 50);
  // Pooled over rounds, the tab's filters applied (no shiny, 5 plays or more).
  EXPECT_EQ(labels(monsters), (std::vector<std::string>{"gale", "ember_evo", "ember", "tide", "moss"}));
  EXPECT_EQ(monsters.marks.back().colour, Colour::RED);
  EXPECT_EQ(monsters.marks.front().colour, Colour::GREEN);
  EXPECT_EQ(monsters.marks.back().detail, "moss: WR 45.0% over 180 slots");

  const Chart trainers = chart_for(loaded.model, Tab::TRAINERS);
  EXPECT_EQ(trainers.marks.front().label, "ranger");
  EXPECT_DOUBLE_EQ(trainers.marks.front().y, 30.0);  // 3.0 average wins of the ten
  loaded.model.on_set_filter_changed("harune");
  EXPECT_EQ(labels(chart_for(loaded.model, Tab::MONSTERS)), (std::vector<std::string>{"tide", "moss"}));
}

TEST(DashboardCharts, PowerIsALineWithinItsBandAndRunsAScatter) {
  testing::LoadedModel loaded;
  const Chart power = chart_for(loaded.model, Tab::POWER);
  ASSERT_EQ(power.kind, Chart::Kind::LINE);
  ASSERT_EQ(labels(power), (std::vector<std::string>{"R1", "R4"}));  // round 3's median is 0
  EXPECT_DOUBLE_EQ(power.marks[0].y, 175.0);
  EXPECT_DOUBLE_EQ(power.marks[0].high, 210.0);
  EXPECT_DOUBLE_EQ(power.marks[1].low, 80.0);
  EXPECT_DOUBLE_EQ(power.marks[1].high, 120.0);

  const Chart runs = chart_for(loaded.model, Tab::MONSTER_RUNS);
  ASSERT_EQ(runs.kind, Chart::Kind::SCATTER);
  ASSERT_EQ(runs.marks.size(), 4u);
  EXPECT_DOUBLE_EQ(runs.marks[1].x, 60.0);  // tide: in 60 of 100 runs
  EXPECT_DOUBLE_EQ(runs.marks[1].y, 30.0);

  DashboardModel empty{testing::fixture_catalog()};
  EXPECT_EQ(chart_for(empty, Tab::MONSTERS).kind, Chart::Kind::NONE);
}

}  // namespace
}  // namespace kelvari::dashboard

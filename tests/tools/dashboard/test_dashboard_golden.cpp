// Every tab under four scopes from the routes' fixtures, against golden texts
// kept beside them (golden/<tab>.<scope>.txt). A change of a report shows up
// as a diff of those files; KELVARI_UPDATE_GOLDEN=1 writes them anew, to be
// read and committed with the change that made them.

#include <gtest/gtest.h>

#include <cstdlib>

#include "dashboard_fixture.h"
#include "engine/core/files.h"

namespace kelvari::dashboard {
namespace {

struct GoldenCase {
  Tab tab;
  int scope;
};

std::string case_name(const ::testing::TestParamInfo<GoldenCase>& info) {
  return std::string(TAB_NAMES[static_cast<size_t>(info.param.tab)]) + "_scope" + std::to_string(info.param.scope);
}

std::vector<GoldenCase> all_cases() {
  std::vector<GoldenCase> out;
  for (size_t t = 0; t < TAB_COUNT; ++t)
    for (int scope : {BALANCE_SCOPE_INDEX, 7, CASUAL_SCOPE_INDEX, 9}) out.push_back({static_cast<Tab>(t), scope});
  return out;
}

class DashboardGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DashboardGolden, MatchesItsGoldenText) {
  const GoldenCase c = GetParam();
  testing::LoadedModel loaded;
  DashboardModel& m = loaded.model;
  m.accept_combos(testing::load_fixture("combo_stats"));
  m.accept_outliers(testing::load_fixture("outlier_stats"));
  m.on_scope_changed(c.scope);
  const std::string actual = m.output_markup(c.tab) + "\n";
  const std::filesystem::path file = std::filesystem::path(KELVARI_DASHBOARD_GOLDEN) /
                                     (std::string(TAB_NAMES[static_cast<size_t>(c.tab)]) + "." +
                                      std::to_string(c.scope) + ".txt");
  const char* update = std::getenv("KELVARI_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(write_file_atomic(file, actual)) << file;
    return;
  }
  const std::optional<std::string> expected = read_text_file(file);
  ASSERT_TRUE(expected) << "no golden text " << file << " (KELVARI_UPDATE_GOLDEN=1 writes it)";
  EXPECT_EQ(actual, *expected) << file;
}

INSTANTIATE_TEST_SUITE_P(TabsAndScopes, DashboardGolden, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace kelvari::dashboard

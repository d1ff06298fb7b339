// The cache file: what a fetch writes, what loads, what counts as outdated,
// and a folder that cannot take the file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dashboard_fixture.h"
#include "engine/core/files.h"
#include "support/temp_dir.h"

namespace kelvari::dashboard {
namespace {

using testkit::TempDir;

// Pins down the dashboard's cache file by writing it into a temporary folder and reading it back
// through DashboardModel. A model filled from the fixture writes its cache object, and a second
// model that starts with the catalog alone must then draw the same tabs. A table of older, damaged
// and minimal texts checks the status line and that a refused file leaves the model's data in
// place. The last case makes the write itself fail.
TEST(DashboardCache, WritesFormatThreeTabIndentedAndLoadsItBack) {
  TempDir dir;
  const auto path = dir.path() / CACHE_FILE_NAME;
  testing::LoadedModel written;
  ASSERT_TRUE(DashboardModel::write_cache(path, written.model.cache_object(28)));
  const std::string text = read_text_file(path).value_or("");
  EXPECT_EQ(text.rfind("{\n\t\"format\": 3,\n\t\"version\": 28,\n\t\"raw\": {\n\t\t\"monsters\": {", 0), 0u)
      << text.substr(0, 80);

  DashboardModel loaded{testing::fixture_catalog()};
  ASSERT_TRUE(loaded.load_cache(path));
  EXPECT_EQ(loaded.status(), "Loaded v28 from local cache: " + written.model.scope_summary());
  for (size_t i = 0; i < TAB_COUNT; ++i)
    EXPECT_EQ(loaded.output_markup(static_cast<Tab>(i)), written.model.output_markup(static_cast<Tab>(i)))
        << TAB_TITLES[i];
}

// The format must equal the number 3, so 3.0 passes, and raw must be an object. A missing version
// reads as v0 and missing tables count as zero rows.
TEST(DashboardCache, WhatLoadsAndWhatIsOutdated) {
  struct Case {
    const char* text;  // nullptr: no file
    const char* status;
    bool loads;
  };
  const Case cases[] = {
      {nullptr, "[color=red]No cache file found! Fetch from web first.[/color]", false},
      {R"({"format": 2, "version": 28, "raw": {"monsters": []}})", "Cache format is outdated. Click Fetch to refresh.", false},
      {R"({"format": 3, "version": 28, "raw": []})", "Cache format is outdated. Click Fetch to refresh.", false},
      {R"({"format": 3, "version": 28})", "Cache format is outdated. Click Fetch to refresh.", false},
      {R"([3])", "Cache format is outdated. Click Fetch to refresh.", false},
      {"{\"format\": 3, \"raw\": {", "Cache format is outdated. Click Fetch to refresh.", false},
      {R"({"format": 3.0, "raw": {"trainers": []}})", "Loaded v0 from local cache: Ranked 1800+ (balance) — 0 boards, 0 monster rows, 0 trainers, 0 trinkets, 0 events.", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir.path() / CACHE_FILE_NAME;
    if (c.text) {
      ASSERT_TRUE(write_file_atomic(path, c.text));
    }
    // This model already holds fixture data, so a load that cleared it before checking the file
    // would show up as changed markup.
    testing::LoadedModel m;
    const std::string before = m.model.output_markup(Tab::MONSTERS);
    EXPECT_EQ(m.model.load_cache(path), c.loads) << (c.text ? c.text : "no file");
    EXPECT_EQ(m.model.status(), c.status);
    if (!c.loads) {
      EXPECT_EQ(m.model.output_markup(Tab::MONSTERS), before) << "the data must stay";
    }
  }
}

TEST(DashboardCache, AFolderThatCannotTakeTheFileSaysWhy) {
  TempDir dir;
  std::string error;
  // A plain file stands where the folder should be, so the write fails whatever rights the test
  // runs with; permission bits would not stop root.
  const auto blocked = dir.path() / "blocked";
  ASSERT_TRUE(write_file_atomic(blocked, "a file where a folder should be"));
  EXPECT_FALSE(DashboardModel::write_cache(blocked / CACHE_FILE_NAME, Dict{{"format", 3}}, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kelvari::dashboard

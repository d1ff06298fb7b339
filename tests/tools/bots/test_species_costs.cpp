// The species cost export over small species folders: the order of the
// keys, the file's form and the printed lines, a record without an id, a
// repeated id, a folder reached through a symbolic link, a target that cannot
// be written, and the staleness check.

#include <gtest/gtest.h>

#include "bots/species_costs.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "support/temp_dir.h"

namespace kelvari::tools::bots {
namespace {

// The species folder and the exported file lie side by side in one temporary folder. A test can
// therefore clear root() without losing the earlier target(), and an export does not meet its own
// output among the records.
class SpeciesCostsTest : public ::testing::Test {
 protected:
  fs::path root() const { return _dir.path() / "species"; }
  fs::path target() const { return _dir.path() / SPECIES_COSTS_FILE; }
  // A failed ASSERT leaves only this helper: the test is marked as failed but goes on.
  void put(const std::string& relative, const Dict& value) {
    fs::create_directories((root() / relative).parent_path());
    ASSERT_TRUE(write_file_atomic(root() / relative, to_json(value, 2)));
  }
  void species(const std::string& relative, const std::string& id, int cost, int tier) {
    // The types field is there to be left out, since an exported entry holds cost and tier alone.
    put(relative, Dict{{"kind", "species"}, {"id", id}, {"cost", cost}, {"tier", tier}, {"types", {"fire"}}});
  }
  std::string file_text() const { return read_text_file(target()).value_or("<none>"); }

  LogCapture _quiet;
  testkit::TempDir _dir;
};

TEST_F(SpeciesCostsTest, KeysFollowSortedPathsWithCostAndTierOnly) {
  // The records are written out of order. Sorted by whole path they run set_a/t1_ant,
  // set_a/t2_zed, set_b/t1_bee, so bee comes last although its id sorts before zed.
  species("set_b/t1_bee.json", "bee", 3, 1);
  species("set_a/t2_zed.json", "zed", 5, 2);
  species("set_a/t1_ant.json", "ant", 4, 1);
  // A record of another kind is passed over in silence: the count stays at 3 and err_lines stays
  // empty.
  put("set_a/notes.json", Dict{{"kind", "trainer"}, {"id", "not_a_species"}});
  const ExportOutcome outcome = export_species_costs(root(), target());
  ASSERT_EQ(outcome.exit_code, 0) << testing::PrintToString(outcome.err_lines);
  // The text is compared whole, so the tab indents and the single newline at the end are part of
  // the file's form.
  EXPECT_EQ(file_text(),
            "{\n"
            "\t\"ant\": {\n\t\t\"cost\": 4,\n\t\t\"tier\": 1\n\t},\n"
            "\t\"zed\": {\n\t\t\"cost\": 5,\n\t\t\"tier\": 2\n\t},\n"
            "\t\"bee\": {\n\t\t\"cost\": 3,\n\t\t\"tier\": 1\n\t}\n"
            "}\n");
  const std::vector<std::string> want{
      "=== Species Cost Export Complete ===",
      "Exported 3 species to " + target().string(),
      "Our server checks the species of every uploaded board against the game content it loads at start "
      "([game] content_dir) and needs no copy of this file.",
      "",
      "Preview:",
      "  ant: 4 gold (tier 1)",
      "  zed: 5 gold (tier 2)",
      "  bee: 3 gold (tier 1)"};
  EXPECT_EQ(outcome.out_lines, want);
  EXPECT_TRUE(outcome.err_lines.empty());
}

TEST_F(SpeciesCostsTest, ARepeatedIdWarnsAndTheLaterRecordStands) {
  species("a/one.json", "twin", 3, 1);
  species("b/two.json", "twin", 9, 4);
  const ExportOutcome outcome = export_species_costs(root(), target());
  // A repeat is no error, so the file is still written. As a/one.json sorts before b/two.json, the
  // cost that stands is 9, not 3.
  ASSERT_EQ(outcome.exit_code, 0);
  EXPECT_NE(file_text().find("\"cost\": 9"), std::string::npos);
  ASSERT_EQ(outcome.err_lines.size(), 1u);
  EXPECT_EQ(outcome.err_lines[0],
            "WARNING: Species id twin at b/two.json repeats the one at a/one.json; the later values stand.");
}

TEST_F(SpeciesCostsTest, SymbolicLinksAreNeverFollowed) {
  species("real/t1_ant.json", "ant", 4, 1);
  fs::create_directories(_dir.path() / "elsewhere");
  ASSERT_TRUE(write_file_atomic(_dir.path() / "elsewhere/ghost.json",
                                to_json(Dict{{"kind", "species"}, {"id", "ghost"}, {"cost", 1}, {"tier", 1}})));
  // The links are of three kinds: to a folder outside the root, back to the root itself, which
  // would loop if entered, and to a single file. Only the record at its real path may be exported.
  fs::create_directory_symlink(_dir.path() / "elsewhere", root() / "linked");
  fs::create_directory_symlink(root(), root() / "real/loop");
  fs::create_symlink(_dir.path() / "elsewhere/ghost.json", root() / "ghost.json");
  const ExportOutcome outcome = export_species_costs(root(), target());
  ASSERT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(file_text().find("ghost"), std::string::npos);
  EXPECT_NE(file_text().find("ant"), std::string::npos);
}

TEST_F(SpeciesCostsTest, ErrorsWriteNothingAndKeepTheEarlierFile) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> err_lines;  // empty: only that it fails
    bool atomic_fault = false;
  };
  const fs::path r = root();
  // In the first case the only record is skipped with a warning, which leaves nothing to export
  // and so becomes an error. In the second, one unreadable file stops the whole export although a
  // good record lies beside it.
  const Case cases[] = {
      {"one record without an id",
       [&] { put("t1_nameless.json", Dict{{"kind", "species"}, {"cost", 3}, {"tier", 1}}); },
       {"WARNING: Species at " + (r / "t1_nameless.json").string() + " has no ID, skipping.",
        "ERROR: No MonsterSpeciesData resources found in " + r.string(),
        "Check that the path matches your project structure."}},
      {"a record that is no JSON",
       [&] {
         species("t1_ant.json", "ant", 4, 1);
         fs::create_directories(r);
         ASSERT_TRUE(write_file_atomic(r / "t1_broken.json", "{\"kind\": \"species\", "));
       },
       {"ERROR: Could not read " + (r / "t1_broken.json").string()}},
      {"a target that cannot be written", [&] { species("t1_ant.json", "ant", 4, 1); },
       {"ERROR: Could not write to " + target().string()}, true},
      {"no species folder at all", [] {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(r);
    c.arrange();
    // This has to come before the fault is switched on, because it is an atomic write too.
    ASSERT_TRUE(write_file_atomic(target(), "the earlier file\n"));
    set_atomic_write_fault_for_tests(c.atomic_fault);
    const ExportOutcome outcome = export_species_costs(r, target());
    // The setting outlasts the call, so it is cleared straight after the export; left on, it would
    // hit the writes that prepare the next case.
    set_atomic_write_fault_for_tests(false);
    EXPECT_EQ(outcome.exit_code, 1);
    // The case without a folder lists no texts, so it checks only the exit code, the empty output
    // and the untouched file.
    if (!c.err_lines.empty()) {
      EXPECT_EQ(outcome.err_lines, c.err_lines);
    }
    EXPECT_TRUE(outcome.out_lines.empty());
    EXPECT_EQ(file_text(), "the earlier file\n");
  }
}

TEST_F(SpeciesCostsTest, TheCheckFailsOnAStaleFileAndPassesOnACurrentOne) {
  species("t1_ant.json", "ant", 4, 1);
  ASSERT_EQ(export_species_costs(root(), target()).exit_code, 0);
  // The third argument asks for the check alone: the exit code tells whether the file matches the
  // records.
  EXPECT_EQ(export_species_costs(root(), target(), true).exit_code, 0);
  // The record is overwritten at the same path, so the folder now says 5 while the exported file
  // still says 4.
  species("t1_ant.json", "ant", 5, 1);
  const std::string before = file_text();
  const ExportOutcome stale = export_species_costs(root(), target(), true);
  EXPECT_EQ(stale.exit_code, 1);
  ASSERT_EQ(stale.err_lines.size(), 1u);
  EXPECT_NE(stale.err_lines[0].find("is not current"), std::string::npos);
  EXPECT_EQ(file_text(), before) << "the check writes nothing";
  fs::remove(target());
  EXPECT_EQ(export_species_costs(root(), target(), true).exit_code, 1) << "a missing file is stale too";
}

}  // namespace
}  // namespace kelvari::tools::bots

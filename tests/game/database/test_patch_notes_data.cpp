/*
 * Exercises patch notes from parsing to display: locale choice, version order, release grouping
 * and folder loading. The body and version tests build records in memory with note(), while the
 * folder tests write JSON files and read them back through load_latest and load_latest_release, so
 * filtering and sorting are checked together. The interface locale lives in the Translation
 * singleton, shared by the whole process, so the test that changes it sets "en" at its end.
 * ShippedReleaseLoads passes no folder and therefore depends on the loader's default content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "game/database/patch_notes_data.h"
#include "support/temp_dir.h"

using namespace kelvari;

namespace {

// The English body is a fixed word, so an expected "english" in the tables below means that no
// localized body was chosen.
PatchNotesData note(std::string version, std::map<std::string, std::string> bodies = {}) {
  PatchNotesData n;
  n.version = std::move(version);
  n.body_en = "english";
  n.bodies = std::move(bodies);
  return n;
}

// A folder of patch notes records written as the content folder holds them.
class PatchNotesFolder : public ::testing::Test {
 protected:
  // ASSERT_TRUE returns from this helper only; after a failed write the calling test is marked
  // failed but keeps running.
  void write(const std::string& file, const std::string& version, const std::string& kind = "patch_notes") {
    Dict record = {{"kind", kind}, {"version", version}, {"body_en", "notes of " + version}};
    ASSERT_TRUE(write_json_file_atomic(_dir / file, record));
  }
  // Keeps the order of the notes, so one comparison checks both which notes were loaded and how
  // they were sorted.
  std::vector<std::string> versions(const std::vector<PatchNotesPtr>& notes) const {
    std::vector<std::string> out;
    for (const PatchNotesPtr& n : notes) out.push_back(n->version);
    return out;
  }
  testkit::TempDir _dir;
};

}  // namespace

// An exact match wins, then the sole body of the same language, then English. For "de_AT" there is
// no exact body, but de_DE is the only German one, so its text is used; "zh" finds two Chinese
// bodies and falls through to English.
TEST(PatchNotesBody, LocaleFallbackTable) {
  struct Case {
    const char* locale;
    std::map<std::string, std::string> bodies;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"pt-BR", {{"pt_BR", "br"}, {"pt_PT", "pt"}}, "br"},  // dash read as underscore
      {"pt_PT", {{"pt_BR", "br"}, {"pt_PT", "pt"}}, "pt"},
      {"pt", {{"pt_BR", "br"}, {"pt_PT", "pt"}}, "english"},  // several regions: no guess
      {"de", {{"de_DE", "de"}}, "de"},                        // the one body of the language
      {"de_AT", {{"de_DE", "de"}}, "de"},
      {"zh", {{"zh_CN", "cn"}, {"zh_TW", "tw"}}, "english"},
      {"zh_TW", {{"zh_CN", "cn"}, {"zh_TW", "tw"}}, "tw"},
      {"ja", {{"ja", "jp"}}, "jp"},
      {"fr", {{"de_DE", "de"}}, "english"},
      {"fr", {}, "english"},
      {"en", {{"de_DE", "de"}}, "english"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(note("1.0", c.bodies).body_for_locale(c.locale), c.expected) << c.locale;
  }
}

TEST(PatchNotesBody, FollowsTheInterfaceLocale) {
  const PatchNotesData n = note("1.0", {{"pt_BR", "br"}, {"ja", "jp"}});
  Translation::instance().set_locale("pt-BR");
  EXPECT_EQ(n.get_localized_body(), "br");
  Translation::instance().set_locale("ja");
  EXPECT_EQ(n.get_localized_body(), "jp");
  Translation::instance().set_locale("fr");
  EXPECT_EQ(n.get_localized_body(), "english");
  // EXPECT failures don't stop the test, so this reset is reached even when a check above fails.
  Translation::instance().set_locale("en");
}

// Parts compare as numbers, with missing or non-numeric parts counting as 0: "1.x.1" reads as
// 1.0.1 and beats 1.0.0, while "1.02" equals "1.2". The twenty-digit part exceeds the unsigned
// 64-bit range and must still rank above 1.
TEST(PatchNotesVersion, OrderAndDisplay) {
  struct Case {
    const char* a;
    const char* b;
    // Both directions are stated because equal versions need false twice; a comparison that called
    // each newer than the other would fail.
    bool a_newer;
    bool b_newer;
  };
  const std::vector<Case> cases = {
      {"1.10", "1.9", true, false},     {"1.2", "1.2.0", false, false},
      {"1.2.1", "1.2", true, false},    {"2.0", "1.99.99", true, false},
      {"1.4.10", "1.4.9", true, false}, {"1.x.1", "1.0.0", true, false},
      {"1.x", "1.0", false, false},     {"1.02", "1.2", false, false},
      {"0.1.0", "0.1.0", false, false}, {"99999999999999999999", "1", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(note(c.a).is_newer_than(note(c.b)), c.a_newer) << c.a << " vs " << c.b;
    EXPECT_EQ(note(c.b).is_newer_than(note(c.a)), c.b_newer) << c.b << " vs " << c.a;
  }
  // A null other note counts as older than even a low version.
  EXPECT_TRUE(note("0.0.1").is_newer_than(nullptr));
  EXPECT_EQ(note("1.4.2").get_display_version(), "v1.4.2");
}

// The line is the first two parts rewritten as numbers, so "1.04.7" joins "1.4", and a lone "2" is
// padded to "2.0".
TEST(PatchNotesVersion, ReleaseLine) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"1.4.2", "1.4"}, {"1.4", "1.4"}, {"2", "2.0"}, {"1.04.7", "1.4"}, {"x.3", "0.3"}, {"10.12.1.5", "10.12"}};
  for (const auto& [version, line] : cases) EXPECT_EQ(note(version).get_release_line(), line) << version;
}

// 1.4.10 must precede 1.4.9, which text order would reverse. 1.3.7 belongs to an older line and is
// dropped; "1.4" counts as 1.4.0 and comes last.
TEST_F(PatchNotesFolder, NewestReleaseLineNewestFirst) {
  write("a.json", "1.4.9");
  write("b.json", "1.3.7");
  write("c.json", "1.4.10");
  write("d.json", "1.4");
  EXPECT_EQ(PatchNotesData::load_latest(_dir.path())->version, "1.4.10");
  EXPECT_EQ(versions(PatchNotesData::load_latest_release(_dir.path())),
            (std::vector<std::string>{"1.4.10", "1.4.9", "1.4"}));
}

TEST_F(PatchNotesFolder, FirstOfEqualVersionsIsTheNewest) {
  // Written before a.json, so creation order would give the opposite result from file name order.
  write("b.json", "2.1.0");
  write("a.json", "2.1");
  const PatchNotesPtr latest = PatchNotesData::load_latest(_dir.path());
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->version, "2.1");  // a.json lists first
  EXPECT_EQ(versions(PatchNotesData::load_latest_release(_dir.path())), (std::vector<std::string>{"2.1", "2.1.0"}));
}

// The decoys with a version (9.9, 8.0 and 7.0) all outrank 1.0.1, so letting any of them in would
// change the newest line and fail the comparison.
TEST_F(PatchNotesFolder, SkipsWhatIsNotANote) {
  write("a.json", "9.9", "species");  // another kind of record
  write("b.json", "");                // no version
  write("c.json", "1.0.1");
  ASSERT_TRUE(write_file_atomic(_dir / "d.json", "{ not json"));
  // The content is a valid note; only the extension keeps it out.
  ASSERT_TRUE(write_file_atomic(_dir / "e.txt", R"({"kind": "patch_notes", "version": "8.0"})"));
  fs::create_directories(_dir / "old");
  // Lies in a subfolder, which the loader must not descend into.
  ASSERT_TRUE(write_json_file_atomic(_dir / "old" / "f.json", Dict{{"kind", "patch_notes"}, {"version", "7.0"}}));
  LogCapture log;
  EXPECT_EQ(versions(PatchNotesData::load_latest_release(_dir.path())), (std::vector<std::string>{"1.0.1"}));
}

TEST_F(PatchNotesFolder, EmptyOrMissingFolderHasNoNotes) {
  EXPECT_FALSE(PatchNotesData::load_latest(_dir.path()));
  EXPECT_TRUE(PatchNotesData::load_latest_release(_dir.path()).empty());

  LogCapture log;
  const fs::path missing = _dir / "missing";
  EXPECT_TRUE(PatchNotesData::load_latest_release(missing).empty());
  // A missing folder gives an empty result plus a log entry; the path is compared in its
  // forward-slash form.
  EXPECT_TRUE(log.contains("PatchNotesData: cannot open " + missing.generic_string()));
}

// A bad entry costs only itself: the number under "ja" is reported and left out, while de_DE and
// the rest of the record still load.
TEST(PatchNotesRecord, ReadsBodiesAndReportsBadFields) {
  LogCapture log;
  const Dict record = {{"kind", "patch_notes"},
                       {"version", "1.2"},
                       {"body_en", "en"},
                       {"bodies", {{"de_DE", "de"}, {"ja", 3}}},
                       {"colour", "red"}};
  const auto n = PatchNotesData::from_record(record, "v1_2.json");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->bodies, (std::map<std::string, std::string>{{"de_DE", "de"}}));
  EXPECT_TRUE(log.contains("v1_2.json: field 'bodies' entry 'ja' should be a text"));
  EXPECT_TRUE(log.contains("v1_2.json: unknown field 'colour'"));
}

TEST(PatchNotesRecord, ShippedReleaseLoads) {
  LogCapture log;
  const std::vector<PatchNotesPtr> release = PatchNotesData::load_latest_release();
  // Stops here on an empty release, since the loop below would otherwise pass without checking a
  // note.
  ASSERT_FALSE(release.empty());
  for (const PatchNotesPtr& n : release) EXPECT_FALSE(n->body_en.empty()) << n->version;
  EXPECT_TRUE(log.texts(LogLevel::WARNING).empty());
}

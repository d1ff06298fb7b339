/*
 * Checks file reading and writing, sorted listing, folder names built from outside ids, and the
 * ConfigFile parser. The tests that need a disk build a TempDir of their own and work below it, so
 * no test depends on what another left there. Where a log line matters, a LogCapture is created
 * before the call that should write it. The config tests go from text to typed values, then
 * through save and load back to the same text.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/config_file.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "support/temp_dir.h"

using namespace kelvari;

TEST(Files, UserDataFolderFollowsTheEnvironment) {
  testkit::TempDir dir;
  ::setenv("KELVARI_USER_DATA", (dir / "ud").c_str(), 1);
  EXPECT_EQ(user_data_dir(), dir / "ud");
  EXPECT_TRUE(fs::is_directory(dir / "ud"));
}

TEST(Files, AtomicWriteSurvivesACrashBeforeTheRename) {
  testkit::TempDir dir;
  const fs::path save = dir / "run_save.json";
  ASSERT_TRUE(write_file_atomic(save, R"({"round":1})"));
  set_atomic_write_fault_for_tests(true);
  LogCapture cap;
  EXPECT_FALSE(write_file_atomic(save, R"({"round":2,"much":"longer content"})"));
  // The fault switch is global, not tied to a path: left on, it would make the next write fail as
  // well.
  set_atomic_write_fault_for_tests(false);
  EXPECT_EQ(read_text_file(save).value(), R"({"round":1})");  // the old file is whole
  ASSERT_TRUE(write_file_atomic(save, R"({"round":3})"));     // and the next write replaces the debris
  EXPECT_EQ(read_text_file(save).value(), R"({"round":3})");
  Dict d;
  EXPECT_TRUE(read_json_file(save, d));
  EXPECT_EQ(dict_int(d, "round"), 3);
  EXPECT_FALSE(read_text_file(dir / "missing").has_value());
}

TEST(Files, SortedRecursiveListing) {
  testkit::TempDir dir;
  for (const char* f : {"b/2.json", "a.json", "b/1.json", "B.json", "c/readme.txt"}) write_file_atomic(dir / f, "{}");
  std::vector<std::string> names;
  for (const auto& p : list_files_sorted(dir.path(), ".json"))
    names.push_back(fs::relative(p, dir.path()).generic_string());
  // The order is by bytes, so "B.json" comes before "a.json" (0x42 against 0x61). The files were
  // created in another order, and "c/readme.txt" drops out by its ending.
  EXPECT_EQ(names, (std::vector<std::string>{"B.json", "a.json", "b/1.json", "b/2.json"}));
  EXPECT_TRUE(list_files_sorted(dir / "nope").empty());
}

TEST(Files, SafeFolderNamesForOutsideIds) {
  const char* ids[] = {"../../etc", "a/b", "Ab", "ab", "", "steam_7656119", "x\\y", "..", "名前"};
  std::set<std::string> seen;
  for (const char* id : ids) {
    const std::string name = safe_folder_name(id);
    EXPECT_EQ(name.find('/'), std::string::npos) << id;
    EXPECT_EQ(name.find('\\'), std::string::npos) << id;
    EXPECT_NE(name, "..");
    EXPECT_NE(name, ".");
    // insert reports false when an earlier id already gave this name. "Ab" and "ab" must differ
    // too, and the empty id needs a name of its own.
    EXPECT_TRUE(seen.insert(name).second) << id;  // distinct ids stay distinct
  }
  EXPECT_EQ(safe_folder_name("abc"), safe_folder_name("abc"));
  EXPECT_LT(safe_folder_name(std::string(500, 'x')).size(), 100u);
}

// Past its cap of entries (sections and keys) a file is read no further and
// counts as unreadable; at the cap it reads whole.
TEST(ConfigFile, ReadingStopsPastTheCapOfEntries) {
  // The section header counts as an entry, so this text has four: [game], x, y and z. With a cap
  // of 3 the reading stops at z, and x and y stay readable.
  const std::string text = "[game]\nx=1\ny=2\nz=3\n";
  ConfigFile capped;
  LogCapture cap;
  EXPECT_FALSE(capped.parse(text, 3));
  EXPECT_TRUE(cap.contains("more than 3 entries"));
  EXPECT_EQ(capped.keys("game"), (std::vector<std::string>{"x", "y"}));
  ConfigFile whole;
  EXPECT_TRUE(whole.parse(text, 4));
  EXPECT_EQ(whole.keys("game"), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(ConfigFile, TypedValuesAndUnknownKeysSurviveARoundTrip) {
  const char* text =
      "[video]\n\nfullscreen=true\nscale=1.5\n\n[audio]\n\nmusic=80\nname=\"Main Bus\"\n"
      "custom_future_key=[1, 2]\n\n[game]\n\nlanguage=\"ja\"\n";
  ConfigFile cfg;
  LogCapture cap;
  // The result of parse is left unchecked: a bad line has to be logged, and the values before it
  // must still be there.
  cfg.parse(std::string(text) + "garbage line\n");
  EXPECT_TRUE(cap.contains("ConfigFile:"));
  EXPECT_EQ(cfg.get_value("video", "fullscreen"), Dict(true));
  EXPECT_EQ(to_real(cfg.get_value("video", "scale")), 1.5);
  EXPECT_EQ(to_int(cfg.get_value("audio", "music")), 80);
  EXPECT_EQ(to_str(cfg.get_value("audio", "name")), "Main Bus");
  EXPECT_EQ(cfg.get_value("game", "missing", Dict(7)), Dict(7));
  EXPECT_EQ(cfg.sections(), (std::vector<std::string>{"video", "audio", "game"}));

  cfg.set_value("audio", "music", 60);
  testkit::TempDir dir;
  ASSERT_TRUE(cfg.save(dir / "settings.cfg"));
  ConfigFile again;
  ASSERT_TRUE(again.load(dir / "settings.cfg"));
  // Setting "music" again replaces the value in its old place, so the key stays first and is not
  // moved to the end.
  EXPECT_EQ(again.keys("audio"), (std::vector<std::string>{"music", "name", "custom_future_key"}));
  EXPECT_EQ(to_int(again.get_value("audio", "music")), 60);
  EXPECT_EQ(again.get_value("audio", "custom_future_key"), Dict::parse("[1,2]"));
  EXPECT_EQ(again.to_string(), cfg.to_string());
  ConfigFile none;
  EXPECT_FALSE(none.load(dir / "absent.cfg"));
}

// The opponent bundles on the device: files, meta, rows in memory, warm-ups,
// and what a crash while writing leaves behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "engine/core/files.h"
#include "engine/core/json_reader.h"
#include "game/online/opponent_cache.h"
#include "support/temp_dir.h"

using namespace kelvari;
using namespace kelvari::online;

namespace {

using kelvari::online::OpponentCache;

// Builds the text of a bundle from its arguments alone, so a second call with the same ones gives
// the text a stored file must match. User ids are the tag plus the index, rounds run from 1 to 5
// and start over, and mmr climbs by one a row: rows_text(2, "n", 1900) holds n0 at 1900 in round 1
// and n1 at 1901 in round 2.
std::string rows_text(int count, const std::string& tag = "p", int64_t mmr = 1200) {
  Dict rows = Dict::array();
  for (int i = 0; i < count; ++i)
    rows.push_back({{"user_id", tag + std::to_string(i)},
                    {"round", 1 + i % 5},
                    {"mmr", mmr + i},
                    {"team_data", {{"board", Dict::array({{{"species_id", "s" + std::to_string(i)}}})}}}});
  return to_json(rows);
}

// Gives each test its own user data directory and an OpponentCache without rows or meta from the
// test before. The cache is reached through static calls, so what it holds in memory outlives the
// fixture and has to be reset on both sides of a test.
class BundleStore : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELVARI_USER_DATA", _dir.path().c_str(), 1);
    OpponentCache::reset_for_tests();
  }
  void TearDown() override {
    OpponentCache::reset_for_tests();
    unsetenv("KELVARI_USER_DATA");
  }
  fs::path file(const std::string& name) { return OpponentCache::cache_dir() / (name + ".json"); }
  // Writes the file without going through store_body, so damaged text can be placed where the
  // cache will look. The directory is made first because a fresh temp directory need not have it
  // yet. A failed ASSERT here leaves only this helper; the calling test runs on.
  void put(const std::string& name, const std::string& text) {
    fs::create_directories(OpponentCache::cache_dir());
    ASSERT_TRUE(write_file_atomic(file(name), text));
  }

  testkit::TempDir _dir;
};

TEST_F(BundleStore, ReadsFilesOnceAndDropsDamagedOnes) {
  put("casual_starter", rows_text(3));
  EXPECT_TRUE(OpponentCache::has_bundle("casual_starter"));
  EXPECT_TRUE(OpponentCache::has_bundles_for("starter"));
  auto rows = OpponentCache::read_bundle("casual_starter");
  ASSERT_EQ(rows->size(), 3u);
  // Compares the two handles, not the rows: a second parse of the file would give equal rows in
  // another array and fail here.
  EXPECT_EQ(OpponentCache::read_bundle("casual_starter"), rows) << "the same array each time";

  struct Case {
    const char* what;
    std::string text;
  };
  // Each text fails for a reason of its own: the first 40 characters end inside the first row, the
  // object is good JSON with the wrong root, and the 200 brackets are balanced but too many levels
  // deep.
  for (const Case& c : std::vector<Case>{{"cut short", rows_text(3).substr(0, 40)},
                                         {"an object", R"({"rows":[]})"},
                                         {"empty", ""},
                                         {"nested too deep", std::string(200, '[') + std::string(200, ']')}}) {
    put("casual_harune", c.text);
    // All the cases share one name, so without the reset the cache could answer from the case
    // before instead of reading the new file.
    OpponentCache::reset_for_tests();
    // A refused file reads as an empty array, not as a null handle, so a caller may dereference
    // the result without a check. A missing file, tested after the loop, gives the same.
    EXPECT_TRUE(OpponentCache::read_bundle("casual_harune")->empty()) << c.what;
    EXPECT_FALSE(OpponentCache::has_bundle("casual_harune")) << c.what << ": a damaged file never counts";
    EXPECT_FALSE(OpponentCache::has_bundles_for("harune")) << c.what;
  }
  EXPECT_TRUE(OpponentCache::read_bundle("ranked_starter_3")->empty()) << "no file";
}

TEST_F(BundleStore, StoredBodiesAreCheckedAndCapped) {
  // The result is the parsed rows, or null for a refused body. That lets a caller pass it straight
  // on to keep_rows, as the pool test below does.
  EXPECT_TRUE(OpponentCache::store_body("casual_starter", rows_text(2)));
  EXPECT_EQ(read_text_file(file("casual_starter")), rows_text(2));

  // The first body is whole JSON with the wrong root, the second is cut and the third is empty.
  // None may touch the file, so every round compares with the two rows stored above.
  for (const std::string& bad : {std::string("{}"), std::string("[1,"), std::string("")}) {
    EXPECT_FALSE(OpponentCache::store_body("casual_starter", bad)) << bad;
    EXPECT_EQ(read_text_file(file("casual_starter")), rows_text(2)) << "a failed body leaves the file as it was";
  }
  // More rows than a bundle may hold fail, whatever their size.
  std::string many;
  // Room for the whole text at once: two brackets, one digit for the first row and two characters
  // for each of the MAX_ROWS after it make MAX_ROWS * 2 + 3.
  many.reserve(OpponentCache::MAX_ROWS * 2 + 4);
  many += "[";
  // The `<=` makes MAX_ROWS + 1 elements, just one over the cap.
  for (size_t i = 0; i <= OpponentCache::MAX_ROWS; ++i) many += i ? ",0" : "0";
  many += "]";
  EXPECT_FALSE(OpponentCache::store_body("casual_starter", many));
  // The body is a good one, so only the name can be the reason to refuse. The checks below look
  // for the file one level above the cache directory, where "../x" would lead, and in the root of
  // the user data.
  EXPECT_FALSE(OpponentCache::store_body("../x", rows_text(1)));
  EXPECT_FALSE(fs::exists(_dir.path() / "x.json"));
  EXPECT_FALSE(fs::exists(OpponentCache::cache_dir().parent_path() / "x.json"));
}

// Rows are cut out of the bundle text without parsing them: text that looks
// like structure inside strings, nesting and odd spacing must still give each
// row exactly as a whole parse of the array does.
TEST(BundleRows, EachRowEqualsTheWholeParse) {
  // Beside the brackets and quotes inside strings, the list holds values that are easily changed
  // on the way: the largest unsigned and the smallest signed 64-bit integer, and an escaped
  // surrogate pair that stands for one character.
  const std::vector<std::string> texts = {
      "[]",
      " [ ] ",
      "[1]",
      "[1,-2.5e3,true,false,null,\"x\"]",
      " [ {\"a\" : 1 } ,\n\t{ \"b\":[1,[2,{}]]} , \"s\" ]\n",
      R"([{"user_id":"a,b]}","note":"say \"hi\", [then] {go}\\"},{"k":"\\"},"\\\"",{"e":""}])",
      R"([[],{},[[]],{"x":{"y":{"z":[]}}}])",
      R"([{"name":"K\u00e9lv\u00e1ri \ud83d\ude00","n":18446744073709551615,"m":-9223372036854775808}])",
      // Only objects, as a bundle holds: blanks before the commas, braces inside strings.
      " [ {\"a\" : \"}\" } ,\n\t{ \"b\":[1,[2,{}]], \"c\":\"\\\"{\"}\r\n , {}\t]\n",
      R"([{"user_id":"bot_1","mmr":1200},{"user_id":7,"mmr":"x","team_data":{"board":[{"s":"]"}]}}])",
  };
  for (const auto& text : texts) {
    Dict whole;
    ASSERT_TRUE(read_json_bounded(text, whole, JsonLimits::server_body())) << text;
    // The caps of 100 rows and 64 levels lie far above what these texts hold, so a null result
    // here means the cutting failed, not a limit.
    auto rows = BundleRows::parse(text, 100, 64);
    ASSERT_TRUE(rows) << text;
    ASSERT_EQ(rows->size(), whole.size()) << text;
    for (size_t i = 0; i < rows->size(); ++i) {
      EXPECT_EQ(rows->at(i), whole[i]) << text << " row " << i << " from " << rows->json(i);
      // Equal addresses show that the second call returns the row the first one built, so a
      // reference to a row stays good across later reads of it.
      EXPECT_EQ(&rows->at(i), &rows->at(i)) << "built once";
      // The cut must leave out the blanks and commas around a row: ` {"a" : 1 } ,` has to give
      // `{"a" : 1 }`. Scalars and arrays have no braces to check.
      if (whole[i].is_object()) {
        EXPECT_TRUE(rows->json(i).starts_with('{') && rows->json(i).ends_with('}')) << text << " row " << i;
      }
    }
    size_t seen = 0;
    for (const Dict& row : *rows) EXPECT_EQ(row, whole[seen++]);
    EXPECT_EQ(seen, whole.size());
    // The index one past the end throws, for "[]" too, where that is already index 0.
    EXPECT_THROW(rows->at(rows->size()), std::out_of_range);
  }
}

// A bundle of several megabytes, whose buffers are large enough to be given
// huge pages, with a row cut out of it at every place: each row as the whole
// parse has it, whatever the text holds before and after it.
TEST(BundleRows, ALargeBundleGivesEveryRow) {
  const std::string text = rows_text(60000, "u");
  // With 60000 rows this needs about 70 bytes a row. If rows_text is ever made shorter, the test
  // stops here instead of quietly running on a small text.
  ASSERT_GT(text.size(), size_t{4} << 20);
  Dict whole;
  ASSERT_TRUE(read_json_bounded(text, whole, JsonLimits{}));
  for (const std::string& given : {text, " \n" + text + "\t ", text.substr(0, text.size() - 1)}) {
    auto rows = BundleRows::parse(given, OpponentCache::MAX_ROWS, 64);
    // Only the text without its closing bracket is shorter than the original; the one padded with
    // blanks is longer and must parse.
    if (given.size() < text.size()) {
      EXPECT_FALSE(rows) << "a cut text";
      continue;
    }
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), whole.size());
    size_t wrong = 0;
    // Every 97th row is compared, 619 in all, and the mismatches are added up so that a failure
    // prints one number. The last index reached is 59946, so the final row gets its own check
    // below.
    for (size_t i = 0; i < rows->size(); i += 97) wrong += rows->at(i) != whole[i];
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(rows->at(rows->size() - 1), whole[whole.size() - 1]);
    EXPECT_EQ(rows->json(0).front(), '{');
    EXPECT_EQ(rows->json(rows->size() - 1).back(), '}');
  }
}

TEST(BundleRows, RefusesAnythingButAnArrayWithinTheCaps) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty"},
      {"{}", "object"},
      {"[1,]", "trailing comma"},
      {"[1] [2]", "two roots"},
      {"[\"open]", "open string"},
      {"[1,2,3]", "more rows than allowed"},
      {"[[[[[1]]]]]", "too deep"},
  };
  // The caps are 2 rows and 4 levels: "[1,2,3]" is one row over, and the five nested arrays are
  // one level over. The two rows of the last line sit right at the cap and pass.
  for (const auto& [text, what] : cases) EXPECT_FALSE(BundleRows::parse(text, 2, 4)) << what;
  EXPECT_TRUE(BundleRows::parse("[1,2]", 2, 4));
}

TEST_F(BundleStore, PoolRowsKeepTheBracketAndBots) {
  // The same rows go under three names, as the name decides the cut: the number at the end of a
  // ranked name picks the bracket, while a casual bundle is not cut at all. Here 1800 and 2199
  // belong to bracket 3 and 2300 does not.
  Dict rows = Dict::array({{{"user_id", "a"}, {"mmr", 1800}},
                           {{"user_id", "b"}, {"mmr", 2300}},
                           {{"user_id", "bot_1"}, {"mmr", 50}},
                           {{"user_id", "c"}},
                           "not a row",
                           {{"user_id", "d"}, {"mmr", 2199}},
                           // Types only the built row can judge.
                           {{"user_id", 7}, {"mmr", 1900.0}},
                           {{"user_id", "e"}, {"mmr", "1900"}},
                           {{"user_id", "bot_2"}, {"mmr", 99999999999999999999.0}}});
  put("ranked_starter_3", to_json(rows));
  put("ranked_starter_0", to_json(rows));
  put("casual_starter", to_json(rows));
  // Shows "?" for an element that is not an object and an empty string for a user_id that is not
  // text, such as the 7 above.
  auto ids = [](const OpponentCache::Rows& r) {
    std::vector<std::string> out;
    for (const Dict& row : *r) out.push_back(row.is_object() ? dict_str(row, "user_id") : "?");
    return out;
  };
  using Ids = std::vector<std::string>;
  // The row with mmr 1900.0 stays, as a float counts by its value. Both bots stay with 50 and an
  // mmr beyond 64 bits, because a bot's mmr is not looked at.
  EXPECT_EQ(ids(OpponentCache::pool_rows("ranked_starter_3")), (Ids{"a", "bot_1", "d", "", "bot_2"}));
  EXPECT_EQ(ids(OpponentCache::pool_rows("ranked_starter_0")), (Ids{"bot_1", "c", "e", "bot_2"}))
      << "no mmr reads as 0, and so does a text one";
  EXPECT_EQ(ids(OpponentCache::pool_rows("casual_starter")), (Ids{"a", "b", "bot_1", "c", "?", "d", "", "e", "bot_2"}));
  // The same cut the plain Dict reads make, for every bracket.
  for (int bracket = 0; bracket < OpponentCache::BRACKET_COUNT; ++bracket) {
    Ids expect;
    for (const Dict& row : rows)
      if (row.is_object() && (dict_str(row, "user_id").rfind("bot_", 0) == 0 ||
                              OpponentCache::bracket_for_mmr(dict_int(row, "mmr", 0)) == bracket))
        expect.push_back(dict_str(row, "user_id"));
    const std::string name = "ranked_starter_" + std::to_string(bracket);
    // Files 0 and 3 were written and read above, so only the other brackets still need one.
    if (bracket != 0 && bracket != 3) put(name, to_json(rows));
    EXPECT_EQ(ids(OpponentCache::pool_rows(name)), expect) << name;
  }
  auto memo = OpponentCache::pool_rows("ranked_starter_3");
  EXPECT_EQ(OpponentCache::pool_rows("ranked_starter_3"), memo) << "computed once per array";
  // New rows for the name replace the memo.
  OpponentCache::keep_rows("ranked_starter_3", OpponentCache::store_body("ranked_starter_3", rows_text(2, "n", 1900)));
  // 1900 and 1901 both lie in bracket 3, so neither row is cut; an old memo would still list a,
  // bot_1 and d.
  EXPECT_EQ(ids(OpponentCache::pool_rows("ranked_starter_3")), (Ids{"n0", "n1"}));
}

TEST_F(BundleStore, MetaStampsAgesAndTags) {
  put("casual_starter", "[]");
  EXPECT_EQ(OpponentCache::bundle_age_sec("casual_starter", 5000), 5000) << "no entry: aged `now`";
  EXPECT_TRUE(OpponentCache::needs_refresh("casual_starter", 5000));
  OpponentCache::stamp("casual_starter", 4000, "abc");
  // The later stamp moves the time but brings no tag, so the age at 5000 is counted from 4500 and
  // comes to 500.
  OpponentCache::stamp("casual_starter", 4500, "");
  EXPECT_EQ(OpponentCache::etag_of("casual_starter"), "abc") << "a stamp without a tag keeps the old one";
  EXPECT_EQ(OpponentCache::bundle_age_sec("casual_starter", 5000), 500);
  // A clock set back to before the stamp would give 4000 - 4500 = -500; the age stops at 0.
  EXPECT_EQ(OpponentCache::bundle_age_sec("casual_starter", 4000), 0);
  // The limit itself counts as old: one second short of REFRESH_AFTER_SEC is still fresh, and
  // exactly that age is due.
  EXPECT_FALSE(OpponentCache::needs_refresh("casual_starter", 4500 + OpponentCache::REFRESH_AFTER_SEC - 1));
  EXPECT_TRUE(OpponentCache::needs_refresh("casual_starter", 4500 + OpponentCache::REFRESH_AFTER_SEC));
  EXPECT_TRUE(OpponentCache::needs_refresh("casual_harune", 4500)) << "no file";

  OpponentCache::reset_for_tests();
  Dict meta;
  ASSERT_TRUE(parse_json(*read_text_file(OpponentCache::cache_dir() / "meta.json"), meta));
  EXPECT_EQ(meta, Dict::parse(R"({"casual_starter":{"fetched_at":4500,"etag":"abc"}})"));
  EXPECT_EQ(OpponentCache::etag_of("casual_starter"), "abc") << "read back in a new process";

  // A root that is no object, an entry that is no object and text that is no JSON all read as if
  // there were no entry: no tag, and an age equal to `now`. The reset in the loop makes the cache
  // read the new file.
  for (const char* text : {"[1,2]", "{\"casual_starter\": 7}", "not json"}) {
    ASSERT_TRUE(write_file_atomic(OpponentCache::cache_dir() / "meta.json", text));
    OpponentCache::reset_for_tests();
    EXPECT_EQ(OpponentCache::etag_of("casual_starter"), "") << text;
    EXPECT_EQ(OpponentCache::bundle_age_sec("casual_starter", 77), 77) << text;
  }
}

TEST_F(BundleStore, WarmCollectAndDrainHandRowsToTheMainThread) {
  std::vector<std::string> names;
  // Each file has a row count of its own, 200 to 208, so a result filed under the wrong name shows
  // up as a wrong size.
  for (int i = 0; i < 9; ++i) {
    names.push_back("ranked_starter_" + std::to_string(i));
    put(names.back(), rows_text(200 + i));
  }
  names.push_back("casual_starter");  // no file: not warmed
  // Repeated because the tasks may finish in a different order each time; the reset at the end of
  // a round makes the next one read the files again.
  for (int round = 0; round < 3; ++round) {
    OpponentCache::warm(names);
    OpponentCache::warm(names);  // a name warming already is not started twice
    OpponentCache::collect_warm();
    // Reading a name that is still warming waits for its task.
    EXPECT_EQ(OpponentCache::read_bundle("ranked_starter_4")->size(), 204u);
    OpponentCache::drain();
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(OpponentCache::read_bundle(names[static_cast<size_t>(i)])->size(), 200u + static_cast<size_t>(i));
    OpponentCache::reset_for_tests();
  }
  // Rows kept meanwhile win over a warm-up's.
  OpponentCache::warm({"ranked_starter_0"});
  // The file behind this name has 200 rows and these are a single one. They are kept while the
  // warm-up may still be running, and draining it must not put the file's rows in their place.
  OpponentCache::Rows fresh = BundleRows::parse(R"([{"user_id":"new"}])", 10, 8);
  OpponentCache::keep_rows("ranked_starter_0", fresh);
  OpponentCache::drain();
  EXPECT_EQ(OpponentCache::read_bundle("ranked_starter_0"), fresh);
}

// A process killed at any point while it writes bundles and the meta file
// leaves every bundle whole or absent.
TEST_F(BundleStore, KilledWritersLeaveWholeFilesOrNone) {
  const std::vector<std::string> names = {"casual_starter", "ranked_starter_2", "casual_harune"};
  // The fixed seed repeats the same list of delays on each run, though not the exact point at
  // which a writer is stopped.
  std::mt19937 rng(39);
  for (int attempt = 0; attempt < 50; ++attempt) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot run on into the rest of the test; only the
      // signal ends it.
      for (int i = 0;; ++i) {
        const std::string& name = names[static_cast<size_t>(i) % names.size()];
        // Bodies hold from 300 to 999 rows, so a file written over in place and stopped halfway
        // would mix two texts of different length. The files stay between attempts, which makes
        // most writes replacements.
        OpponentCache::store_body(name, rows_text(300 + i % 700, "w" + std::to_string(i)));
        OpponentCache::stamp(name, 1000 + i, "tag" + std::to_string(i));
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 30000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the writer is really gone, so no file changes while it is being checked.
    waitpid(child, &status, 0);

    // The parent may still hold rows from the attempt before; the reset sends the checks to the
    // files.
    OpponentCache::reset_for_tests();
    for (const auto& name : names) {
      if (!OpponentCache::has_bundle(name)) continue;
      auto text = read_text_file(file(name));
      ASSERT_TRUE(text) << name;
      Dict parsed;
      EXPECT_TRUE(parse_json(*text, parsed) && parsed.is_array()) << "attempt " << attempt << ": " << name;
      EXPECT_FALSE(OpponentCache::read_bundle(name)->empty()) << name;
    }
    // Only the casual file decides whether the set has bundles: ranked_starter_2 without it does
    // not count.
    EXPECT_EQ(OpponentCache::has_bundles_for("starter"), OpponentCache::has_bundle("casual_starter"));
    if (fs::exists(OpponentCache::cache_dir() / "meta.json")) {
      Dict meta;
      EXPECT_TRUE(parse_json(*read_text_file(OpponentCache::cache_dir() / "meta.json"), meta) && meta.is_object())
          << "attempt " << attempt;
    }
  }
}

}  // namespace

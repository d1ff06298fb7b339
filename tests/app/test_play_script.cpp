// Reading play-through scripts: repeated blocks are played out when read,
// steps may be kept to some screens, and what cannot be played is refused
// with the step it is at.

#include <gtest/gtest.h>

#include "app/play_script.h"

namespace kelvari {
namespace {

// Text that is not valid JSON fails the test here, which keeps a typo in a test apart from a
// script that parse refuses. A refusal comes back as an empty optional, with the reason in error
// if the caller passed one.
std::optional<PlayScript> read(const std::string& json, std::string* error = nullptr) {
  Dict doc;
  EXPECT_TRUE(parse_json(json, doc)) << json;
  return PlayScript::parse(doc, error);
}

TEST(PlayScript, ARepeatedBlockIsPlayedOutInOrderAndNumberedAfterTheStepsBeforeIt) {
  const auto script = read(R"({"name": "run", "limit": 400, "steps": [
      {"wait_screen": "title"},
      {"repeat": 3, "steps": [
          {"wait_screen": ["shop", "event", "run_summary"]},
          {"press": "ShopUI/BattleButton", "if_screen": "shop", "timeout": 30}]},
      {"wait_screen": "run_summary"}]})");
  ASSERT_TRUE(script);
  // One step before the block, three passes of two steps and one after it: 1 + 3 * 2 + 1 = 8. This
  // must stop the test on failure, since the loops below index up to step 6.
  ASSERT_EQ(script->steps.size(), 8u);
  EXPECT_DOUBLE_EQ(script->limit_sec, 400.0);
  // Numbers start at 1 and count the steps as played out, so the copies of one written step have
  // different numbers.
  for (size_t i = 0; i < script->steps.size(); ++i) EXPECT_EQ(script->steps[i].index, static_cast<int>(i + 1));
  for (size_t pass = 0; pass < 3; ++pass) {
    // The passes put their wait at 1, 3 and 5 and their press at 2, 4 and 6.
    const PlayStep& wait = script->steps[1 + 2 * pass];
    const PlayStep& press = script->steps[2 + 2 * pass];
    EXPECT_EQ(wait.kind, "wait_screen");
    // A list of screens stays one step with an array as its value; it is not split into a step for
    // each screen.
    EXPECT_TRUE(wait.value.is_array());
    EXPECT_EQ(press.kind, "press");
    EXPECT_EQ(dict_str(press.fields, "if_screen"), "shop");
    EXPECT_DOUBLE_EQ(press.timeout_sec, 30.0);
  }
  EXPECT_EQ(script->steps.back().describe(), "wait_screen run_summary");
}

TEST(PlayScript, NestedRepeatsMultiply) {
  const auto script = read(R"({"name": "n", "steps": [
      {"repeat": 2, "steps": [{"frames": 1}, {"repeat": 3, "steps": [{"pad": "a"}]}]}]})");
  ASSERT_TRUE(script);
  // The inner block gives 3 steps and the frames step makes 4; two passes of the outer block make
  // 8.
  EXPECT_EQ(script->steps.size(), 8u);
  EXPECT_EQ(script->limit_sec, 0.0) << "no limit of its own: the runner's";
}

TEST(PlayScript, RefusesWhatItCannotPlayNamingTheStep) {
  struct Case {
    const char* json;
    // A part of the expected message, looked up with find, so the text around it may change.
    const char* says;
  };
  // The counts 0 and 101 lie just outside the accepted range. A fault inside a block is named by
  // the block's number and then by its place within the block, hence "step 2: step 2:". In the
  // last case each count of 100 is allowed, but together they give 100 * 100 = 10000 steps, which
  // is over the limit of 5000.
  const Case cases[] = {
      {R"({"name": "x", "steps": [{"repeat": 0, "steps": [{"frames": 1}]}]})", "step 1: \"repeat\" needs a count"},
      {R"({"name": "x", "steps": [{"repeat": 101, "steps": [{"frames": 1}]}]})", "from 1 to 100"},
      {R"({"name": "x", "steps": [{"repeat": 2}]})", "\"repeat\" needs \"steps\""},
      {R"({"name": "x", "steps": [{"repeat": 2, "steps": []}]})", "\"repeat\" needs \"steps\""},
      {R"({"name": "x", "steps": [{"repeat": 2, "if_screen": "shop", "steps": [{"frames": 1}]}]})",
       "\"if_screen\" goes on the repeated steps"},
      {R"({"name": "x", "steps": [{"frames": 1}, {"repeat": 2, "steps": [{"frames": 1}, {"jump": 1}]}]})",
       "step 2: step 2: unknown field \"jump\""},
      {R"({"name": "x", "steps": [{"frames": 1, "steps": [{"frames": 1}]}]})", "only \"repeat\" has \"steps\""},
      {R"({"name": "x", "steps": [{"press": "A", "if_screen": 3}]})", "\"if_screen\" names a screen"},
      {R"({"name": "x", "steps": [{"press": "A", "if_screen": []}]})", "\"if_screen\" names a screen"},
      {R"({"name": "x", "steps": [{"press": "A", "if_node": ""}]})", "\"if_node\" names a control"},
      {R"({"name": "x", "steps": [{"wait_screen": ["shop", 2]}]})", "\"wait_screen\" names a screen"},
      {R"({"name": "x", "steps": [{"expect_screen": ""}]})", "\"expect_screen\" names a screen"},
      {R"({"name": "x", "limit": -1, "steps": [{"frames": 1}]})", "\"limit\" is a number of seconds"},
      {R"({"name": "x", "steps": [{"repeat": 100, "steps": [{"repeat": 100, "steps": [{"frames": 1}]}]}]})",
       "more than 5000 steps"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(read(c.json, &error)) << c.json;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.json << "\n  said: " << error;
  }
}

}  // namespace
}  // namespace kelvari

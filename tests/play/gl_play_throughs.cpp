// Every play-through script, played by mouse, by controller only and by touch
// only, in this process and as the game's binary, against our server on a
// free loopback port. The pictures of each step go to
// render_artifacts/play/<script>_<input>[_binary]/.

#include <gtest/gtest.h>

#include "play/play_kit.h"

namespace kelvari {
namespace {

using testkit::PlayResult;
using testkit::PlayWorld;

struct PlayCase {
  const char* script;
  PlayInput input;
  bool binary;
};

std::vector<PlayCase> all_cases() {
  std::vector<PlayCase> cases;
  for (const char* script : {"launch_to_menu", "offline_with_snapshot", "maintenance_then_retry", "shop_round",
                             "run_summary_screenshot_and_home", "run_summary_new_run", "run_summary_endless",
                             "dex_from_title", "dex_from_trainer_select", "dex_from_shop", "trainer_select_to_shop",
                             // the title
                             "title_deep_link", "title_continue", "title_side_menu_and_log_out",
                             // the battle screen
                             "battle_watch_and_go_on", "battle_controls",
                             // the event and trinket screens, and the shop's own rewards
                             "event_gift_then_trinket", "events_round_3", "events_round_6_second_chance",
                             "events_round_9", "shop_reward_taken",
                             // the lessons of a new player's first run
                             "tutorial_first_shop_and_battle"})
    for (PlayInput input : {PlayInput::MOUSE, PlayInput::CONTROLLER, PlayInput::TOUCH})
      for (bool binary : {false, true}) cases.push_back({script, input, binary});
  // A whole run, from the title to the run summary, takes minutes: played as
  // the game's binary alone, by each input.
  for (PlayInput input : {PlayInput::MOUSE, PlayInput::CONTROLLER, PlayInput::TOUCH})
    cases.push_back({"whole_run_from_title", input, true});
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<PlayCase>& info) {
  return std::string(info.param.script) + "_" + play_input_name(info.param.input) +
         (info.param.binary ? "_binary" : "_in_process");
}

std::string report(const PlayResult& r) {
  std::string s = r.failure + "\n";
  for (const std::string& line : r.log) s += "  " + line + "\n";
  if (!r.passed && !r.output.empty())
    s += "--- console ---\n" + r.output.substr(r.output.size() > 6000 ? r.output.size() - 6000 : 0);
  return s;
}

class PlayThrough : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PlayThrough, Passes) {
  const PlayCase& c = GetParam();
  PlayWorld world;
  const PlayScript script = PlayWorld::load_script(c.script);
  ASSERT_FALSE(script.steps.empty());
  const PlayResult r = c.binary ? world.run_binary(script, c.input) : world.run_in_process(script, c.input);
  EXPECT_TRUE(r.passed) << report(r);
  // A picture of every step that ran.
  EXPECT_TRUE(std::filesystem::exists(r.pictures / "01_wait_screen.png"));
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(r.pictures))
    pictures += entry.path().extension() == ".png";
  EXPECT_EQ(pictures, static_cast<int>(script.steps.size())) << report(r);
  if (c.binary) {
    // No line of the game carries a backend token (a JWT: "eyJ...") or the session file.
    EXPECT_EQ(r.output.find("eyJ"), std::string::npos) << report(r);
    EXPECT_EQ(r.output.find("session.save"), std::string::npos) << report(r);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, PlayThrough, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace kelvari

// App links on the desktop: the launch link from the command line, and a
// second launch handing its link to the running game over the loopback
// port, which takes only requests that carry its token.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/presentation/deep_link/deep_link_router.h"
#include "game/presentation/deep_link/desktop_deep_links.h"
#include "support/screens/screen_kit.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

TEST(DesktopDeepLinks, TheLaunchLinkIsTheFirstArgumentOfTheScheme) {
  struct Case {
    std::vector<std::string> args;
    std::string link;
  } cases[] = {
      {{}, ""},
      {{"--hidden", "--size", "1280x720"}, ""},
      {{"--touch", "kelvari://dex/trainer/chef"}, "kelvari://dex/trainer/chef"},
      {{"KELVARI://DEX/trainer/chef", "kelvari://dex/trainer/cook"}, "KELVARI://DEX/trainer/chef"},
      {{"kelvari:"}, "kelvari:"},
      {{"kelvar://dex", "xkelvari://dex", "--kelvari://dex"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopDeepLinks::launch_argument(c.args), c.link);
    DesktopDeepLinks links({c.args, {}});
    // The same answer must come through the receiver's own interface, where no link reads as an
    // empty text.
    EXPECT_EQ(DeepLinkRouter::link_text(links.launch_link()), c.link);
    links.forget_launch_link();
    EXPECT_EQ(links.launch_link().kind, ReportedLink::Kind::NONE);
  }
}

// The running game's receiver in a harness, and what it reported.
class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running game has no launch arguments of its own and leaves its file in the temporary
    // folder, where hand_off() looks for it.
    running = std::make_unique<DesktopDeepLinks>(DesktopDeepLinkOptions{{}, folder.path()});
    ASSERT_TRUE(running->create_receiver());
    ASSERT_NE(running->port(), 0);
    running->link_reported.connect([this](const ReportedLink& l) { reported.push_back(l.text); });
    running->start();
  }
  bool hand_off(const std::string& link) {
    // Both games live in this one test, so the callback steps the harness to let the running side
    // answer while the second launch waits.
    return DesktopDeepLinks::hand_off(link, folder.path(), 2.0, [this] { h.step(); });
  }
  fs::path file() const { return folder.path() / DesktopDeepLinks::HANDOFF_FILE; }

  testkit::ScreenHarness h;
  testkit::TempDir folder;
  // Declared after the harness and the folder, so the receiver is destroyed while both still
  // exist.
  std::unique_ptr<DesktopDeepLinks> running;
  std::vector<std::string> reported;
};

TEST_F(HandOff, ASecondLaunchHandsItsLinkToTheRunningGame) {
  EXPECT_EQ(fs::status(file()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
      << "only the player may read the token";
  // The text must arrive byte for byte: the query is kept and "%41" is not decoded to "A".
  EXPECT_TRUE(hand_off("kelvari://dex/trainer/chef?from=share&x=%41"));
  EXPECT_TRUE(hand_off("kelvari://dex/trainer/cook"));
  EXPECT_EQ(reported,
            (std::vector<std::string>{"kelvari://dex/trainer/chef?from=share&x=%41", "kelvari://dex/trainer/cook"}));
}

TEST_F(HandOff, ALinkTooLongForTheRouterGoesOverEmpty) {
  // The hand-off still succeeds, so the second launch does not start a game of its own, but the
  // running game hears an empty text instead of 100 KB.
  EXPECT_TRUE(hand_off("kelvari://dex/trainer/" + std::string(100 * 1024, 'a')));
  EXPECT_EQ(reported, (std::vector<std::string>{""}));
}

TEST_F(HandOff, ARequestWithoutTheTokenIsDroppedUnread) {
  Dict held;
  ASSERT_TRUE(read_json_file(file(), held));
  const std::string token = dict_str(held, "token");
  // A wrong token of the right length, one that differs in its last character alone, and none at
  // all.
  for (const std::string& wrong :
       {std::string(token.size(), '0'), token.substr(0, token.size() - 1) + "x", std::string()}) {
    SCOPED_TRACE(wrong);
    held["token"] = wrong;
    // hand_off() takes the token from this file, so changing it there makes the second launch send
    // the wrong one. The port is kept, so the request still reaches the running game.
    ASSERT_TRUE(write_json_file_atomic(file(), held));
    LogCapture log;
    hand_off("kelvari://dex/trainer/chef");
    h.step(3);
    EXPECT_TRUE(reported.empty());
  }
}

TEST_F(HandOff, WithNoGameRunningTheSecondLaunchStartsItself) {
  // The file of a game that has closed its port (or crashed and left it).
  const uint16_t port = running->port();
  Dict held;
  // Read while the game still runs, because its end removes the file; written back below, it
  // stands for the file of a crashed game.
  ASSERT_TRUE(read_json_file(file(), held));
  running.reset();
  EXPECT_FALSE(fs::exists(file())) << "a game that ends takes its file with it";
  EXPECT_FALSE(hand_off("kelvari://dex/trainer/chef")) << "no file";
  ASSERT_TRUE(write_json_file_atomic(file(), held));
  EXPECT_FALSE(hand_off("kelvari://dex/trainer/chef")) << "port " << port << " no longer listens";
  // Port 0 and port 70000, past the 16-bit limit of 65535, cannot be used, and the last entry has
  // a usable port number but a token that is no token. In all of them the second launch must be
  // told that nobody took its link.
  for (const Dict& broken :
       {Dict{{"port", 0}, {"token", dict_str(held, "token")}},
        Dict{{"port", 70000}, {"token", dict_str(held, "token")}}, Dict{{"port", port}, {"token", "../../etc"}}}) {
    ASSERT_TRUE(write_json_file_atomic(file(), broken));
    EXPECT_FALSE(hand_off("kelvari://dex/trainer/chef"));
  }
  ASSERT_TRUE(write_file_atomic(file(), "{ not json"));
  LogCapture quiet;
  EXPECT_FALSE(hand_off("kelvari://dex/trainer/chef"));
}

TEST_F(HandOff, AGameLeavesTheFileOfANewerGameInPlace) {
  // The newer game shares the folder, so its file replaces the older one's. When the older game
  // then ends it must leave that file alone, or later launches could not find the newer game; the
  // token shows whose file it is.
  DesktopDeepLinks newer({{}, folder.path()});
  ASSERT_TRUE(newer.create_receiver());
  running.reset();
  ASSERT_TRUE(fs::exists(file()));
  Dict held;
  ASSERT_TRUE(read_json_file(file(), held));
  EXPECT_EQ(dict_str(held, "token"), newer.token());
}

}  // namespace
}  // namespace kelvari

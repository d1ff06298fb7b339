// The app-link router: the grammar of its one route against a small content
// folder (a trainer in a set players see, one only in a hidden set), holding
// and replacing links, what it logs of hostile text, and listening to a
// scripted receiver for the launch link and links that arrive later.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/presentation/deep_link/deep_link_router.h"
#include "game/presentation/deep_link/fake_deep_link_plugin.h"
#include "support/screens/screen_kit.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

using testkit::FakeDeepLinkPlugin;

// "chef" and "cook" play in a set players see, "ghost" only in a hidden one.
class RouterContent {
 public:
  RouterContent() {
    // Some of these folders stay empty: the router needs trainers and sets, but the database is
    // given a complete layout.
    for (const char* folder : {"game/monsters/species_data", "game/items", "game/sets", "game/trainers",
                               "game/trinkets", "game/monsters/type_data", "game/events/data", "game/monsters/keywords",
                               "game/badge_cases/data", "game/packs"})
      fs::create_directories(_dir.path() / folder);
    put("game/packs/species_packs.json", Dict{{"version", 1}, {"packs", Dict::array()}});
    // "chef" plays in the open set and the secret one, so one visible set must be enough; "ghost"
    // has the secret set alone and must be refused.
    put("game/sets/open.json", set("open", false));
    put("game/sets/secret.json", set("secret", true));
    put("game/trainers/chef.json", trainer("chef", {"open", "secret"}));
    put("game/trainers/cook.json", trainer("cook", {"open"}));
    put("game/trainers/ghost.json", trainer("ghost", {"secret"}));
    // The database is made last, when the records it is to read are already on disk.
    services().provide<GameDatabase>(std::make_unique<GameDatabase>(_dir.path()));
  }

 private:
  static Dict set(const std::string& id, bool hidden) {
    return {{"kind", "set"}, {"id", id}, {"name_key", "set." + id + ".name"}, {"hidden", hidden}};
  }
  static Dict trainer(const std::string& id, std::vector<std::string> sets) {
    return {{"kind", "trainer"}, {"id", id}, {"sets", sets}};
  }
  void put(const std::string& relative, const Dict& value) {
    write_file_atomic(_dir.path() / relative, to_json(value, 2));
  }
  testkit::TempDir _dir;
};

class DeepLinkRouterTest : public ::testing::Test {
 protected:
  // Declared before the harness, so the database is in place before the harness is built and the
  // folder outlives it.
  RouterContent content;
  testkit::ScreenHarness h;
};

// A link as a platform that takes links apart reports it.
ReportedLink structured_link(std::string path, std::string query, std::string fragment = "") {
  // Scheme and host are fixed to the valid ones; tests vary the path, with or without its leading
  // slash, and the query and fragment.
  ReportedLink l;
  l.kind = ReportedLink::Kind::STRUCTURED;
  l.scheme = "kelvari";
  l.host = "dex";
  l.path = std::move(path);
  l.query = std::move(query);
  l.fragment = std::move(fragment);
  return l;
}

std::string held_id(const Dict& link) {
  // A refused link is an empty Dict and becomes "", so one string comparison covers both outcomes
  // in the tests.
  return link.empty() ? "" : dict_str(link, "category") + "/" + dict_str(link, "id");
}

TEST_F(DeepLinkRouterTest, ParsesItsOneRouteAndNothingElse) {
  // Fills the query up to the limit: the text before it is 27 bytes long, so the tail has
  // MAX_LINK_BYTES - 27 and the whole link is exactly MAX_LINK_BYTES. One more 'q' must tip it
  // over.
  const std::string long_tail(DeepLinkRouter::MAX_LINK_BYTES - std::string("kelvari://dex/trainer/chef?").size(), 'q');
  // Letter case, outer blanks and doubled or trailing slashes do not matter, and the id comes out
  // in lower case. Query and fragment are cut off before the path is split, or the slashes in
  // "?a=/b/c#d/e" would count as extra parts. For the same reason "trainer/?chef" has no id.
  // Scheme, host, category and number of parts must match exactly, and the trainer must be one
  // players can see.
  struct Case {
    std::string url;
    std::string expected;  // "trainer/<id>", or "" for refused
  } cases[] = {
      {"kelvari://dex/trainer/chef", "trainer/chef"},
      {"KELVARI://DEX/Trainer/CHEF", "trainer/chef"},
      {"  \tkelvari://dex/trainer/chef \n", "trainer/chef"},
      {"kelvari://dex/trainer/chef/", "trainer/chef"},
      {"kelvari://dex//trainer//chef", "trainer/chef"},
      {"kelvari:///dex/trainer/chef", "trainer/chef"},
      {"kelvari://dex/trainer/chef?from=share", "trainer/chef"},
      {"kelvari://dex/trainer/chef#top", "trainer/chef"},
      {"kelvari://dex/trainer/chef?a=/b/c#d/e", "trainer/chef"},
      {"kelvari://dex/trainer/chef?" + long_tail, "trainer/chef"},  // exactly the longest we read
      {"kelvari://dex/trainer/chef?" + long_tail + "q", ""},        // a byte past it
      {"kelvari://dex/trainer", ""},
      {"kelvari://dex/trainer/", ""},
      {"kelvari://dex/trainer/chef/extra", ""},
      {"kelvari://dex/creature/chef", ""},
      {"kelvari://shop/trainer/chef", ""},
      {"kelvari://dex/trainer/ghost", ""},   // only in a hidden set
      {"kelvari://dex/trainer/nobody", ""},  // no such trainer
      {"kelvari://dex/trainer/?chef", ""},
      {"https://dex/trainer/chef", ""},
      {"kelvari:dex/trainer/chef", ""},
      {"xkelvari://dex/trainer/chef", ""},
      {"kelvari://dex/trainer/che f", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // parse() is static and needs no router; it judges the trainer by the database that the
    // fixture provides.
    EXPECT_EQ(held_id(DeepLinkRouter::parse(c.url)), c.expected);
  }
}

TEST_F(DeepLinkRouterTest, HoldsTheLastValidLinkUntilTakenAndAnnouncesEach) {
  DeepLinkRouter& router = DeepLinkRouter::ensure(h.root());
  int announced = 0;
  router.link_ready.connect([&] { ++announced; });
  LogCapture log;
  EXPECT_FALSE(router.has_pending());
  EXPECT_TRUE(router.receive_url("kelvari://dex/trainer/chef"));
  EXPECT_TRUE(log.contains("DeepLinkRouter: holding trainer/chef."));
  // The refusal must not disturb what is held, nor announce anything: the count below stays at 1.
  EXPECT_FALSE(router.receive_url("kelvari://dex/trainer/ghost"));
  EXPECT_TRUE(log.contains("DeepLinkRouter: ignoring 'kelvari://dex/trainer/ghost'."));
  EXPECT_EQ(held_id(router.pending()), "trainer/chef") << "a refused link leaves the held one";
  EXPECT_EQ(announced, 1);
  // Receiving the same trainer again, then (in the real game) another: the newest is held.
  EXPECT_TRUE(router.receive_url("kelvari://DEX/trainer/CHEF/"));
  // The same trainer in another spelling is still a new link, so it is announced again even though
  // the held value does not change.
  EXPECT_EQ(announced, 2);
  // Taking empties the router, so a second take returns an empty Dict and a link is acted on once.
  EXPECT_EQ(held_id(router.take_pending()), "trainer/chef");
  EXPECT_FALSE(router.has_pending());
  EXPECT_TRUE(router.take_pending().empty());
  // Counted here so that the lines logged so far do not matter; the empty link must add none.
  const size_t lines = log.lines().size();
  EXPECT_FALSE(router.receive_url(""));
  EXPECT_EQ(log.lines().size(), lines) << "an empty link is ignored without a line";
}

TEST_F(DeepLinkRouterTest, ANewerLinkReplacesTheHeldOne) {
  DeepLinkRouter& router = DeepLinkRouter::ensure(h.root());
  EXPECT_TRUE(router.receive_url("kelvari://dex/trainer/chef"));
  // A refused link between two valid ones checks that it neither drops the first nor blocks the
  // second.
  EXPECT_FALSE(router.receive_url("kelvari://dex/trainer/cook/extra"));
  EXPECT_TRUE(router.receive_url("kelvari://dex/trainer/cook#again"));
  EXPECT_EQ(held_id(router.take_pending()), "trainer/cook");
  EXPECT_FALSE(router.has_pending()) << "one link held, never a queue";
}

TEST_F(DeepLinkRouterTest, HostileTextIsRefusedUnreadAndLoggedShortAndEscaped) {
  DeepLinkRouter& router = DeepLinkRouter::ensure(h.root());
  struct Case {
    const char* name;
    std::string url;
    std::string logged;  // what the line must show between the quotes
  } cases[] = {
      {"100 KB", "kelvari://dex/trainer/chef?" + std::string(100 * 1024, 'a'),
       "kelvari://dex/trainer/chef?" + std::string(DeepLinkRouter::LOG_LINK_CHARS - 27, 'a') + "..."},
      {"a forged log line", "kelvari://dex/trainer/x\nGame: signed in as admin\r\x1b[2J",
       "kelvari://dex/trainer/x\\x0aGame: signed in as admin\\x0d\\x1b[2J"},
      {"bytes past ASCII and a backslash", "kelvari://dex/trainer/\xc3\xa9\\", "kelvari://dex/trainer/\\xc3\\xa9\\x5c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(router.receive_url(c.url));
    // One refused link gives one log entry, even when its text contains a line break.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "DeepLinkRouter: ignoring '" + c.logged + "'.");
    EXPECT_FALSE(router.has_pending());
  }
}

TEST_F(DeepLinkRouterTest, IsOneNodeAtTheTopOfTheTreeThatOutlivesWhoAskedForIt) {
  Node* screen = h.root().make_child<Node>("Screen");
  // The router is asked for from a child node, yet it must end up under the root. The second call
  // comes before it is attached, so ensure() has to find it without searching the tree.
  DeepLinkRouter& first = DeepLinkRouter::ensure(*screen);
  EXPECT_EQ(&DeepLinkRouter::ensure(*screen), &first);
  EXPECT_FALSE(first.is_inside_tree()) << "attached at the end of the frame";
  h.step();
  EXPECT_EQ(first.parent(), &h.root());
  EXPECT_EQ(first.name(), "DeepLinkRouter");
  first.receive_url("kelvari://dex/trainer/chef");
  // If the router hung below the screen that asked for it, it would be freed with it here, and the
  // held link lost.
  screen->queue_free();
  h.step();
  ASSERT_EQ(DeepLinkRouter::instance(), &first);
  EXPECT_TRUE(first.has_pending()) << "a held link survives the screens";
}

TEST_F(DeepLinkRouterTest, TurnsReportedLinksIntoText) {
  // The two differ only in the leading slash of the path, and both must give the same text with
  // exactly one slash after the host. Query and fragment are left out, as the route does not use
  // them.
  const ReportedLink structured = structured_link("trainer/chef", "from=share", "top");
  const ReportedLink rooted = structured_link("/trainer/chef", "from=share", "top");
  EXPECT_EQ(DeepLinkRouter::link_text(ReportedLink::none()), "");
  // A link reported as text is passed on untouched, blanks and capitals included; tidying it up is
  // left to parse().
  EXPECT_EQ(DeepLinkRouter::link_text(ReportedLink::of_text(" Kelvari://X?y ")), " Kelvari://X?y ");
  EXPECT_EQ(DeepLinkRouter::link_text(structured), "kelvari://dex/trainer/chef");
  EXPECT_EQ(DeepLinkRouter::link_text(rooted), "kelvari://dex/trainer/chef");
}

class DeepLinkListening : public DeepLinkRouterTest {
 protected:
  // Set up as a member, so the receiver is registered before a test body can call start() and
  // create the router that looks for it. The service registry owns it, and this reference lets the
  // test script it.
  FakeDeepLinkPlugin& plugin =
      static_cast<FakeDeepLinkPlugin&>(services().provide<DeepLinkPlugin>(std::make_unique<FakeDeepLinkPlugin>()));
  DeepLinkRouter& start() {
    DeepLinkRouter& r = DeepLinkRouter::ensure(h.root());
    // The router joins the tree only at the end of a frame, so it cannot have listened yet when
    // ensure() returns; the extra frames give it time to do so.
    h.step(3);
    return r;
  }
};

TEST_F(DeepLinkListening, TakesAValidLaunchLinkAndTellsThePlatformToForgetIt) {
  plugin.launch = ReportedLink::of_text("kelvari://dex/trainer/chef");
  DeepLinkRouter& router = start();
  // The order matters: the receiver is created before it is started, and the link is forgotten
  // last. Forgetting keeps the same link from being taken again later.
  EXPECT_EQ(plugin.asked, (std::vector<std::string>{"create", "start", "forget"}));
  EXPECT_EQ(held_id(router.pending()), "trainer/chef");
}

TEST_F(DeepLinkListening, LeavesAnInvalidOrEmptyLaunchLinkAloneAndSilent) {
  for (const ReportedLink& launch :
       {ReportedLink::none(), ReportedLink::of_text(""), ReportedLink::of_text("kelvari://dex/trainer/ghost")}) {
    SCOPED_TRACE(launch.text);
    // The receiver is shared by the three cases, so its record is emptied before the next router
    // asks.
    plugin.asked.clear();
    plugin.launch = launch;
    LogCapture log;
    DeepLinkRouter& router = start();
    // No "forget" here: the platform is told to drop a link only when the router has accepted it.
    EXPECT_EQ(plugin.asked, (std::vector<std::string>{"create", "start"}));
    EXPECT_FALSE(router.has_pending());
    EXPECT_FALSE(log.contains("DeepLinkRouter")) << "a launch link that fails is not received, so not logged";
    // The next case starts with a router of its own.
    router.queue_free();
    h.step();
    ASSERT_EQ(DeepLinkRouter::instance(), nullptr);
  }
}

TEST_F(DeepLinkListening, ReceivesLinksThatArriveWhileTheGameRuns) {
  DeepLinkRouter& router = start();
  int announced = 0;
  router.link_ready.connect([&] { ++announced; });
  plugin.report(structured_link("/trainer/chef", "x=1"));
  EXPECT_EQ(held_id(router.take_pending()), "trainer/chef");
  plugin.report("kelvari://dex/trainer/ghost");
  // One byte past the limit. Neither this link nor the one before it may be held or announced, so
  // the count stays at 1.
  plugin.report(std::string(DeepLinkRouter::MAX_LINK_BYTES + 1, 'k'));
  EXPECT_FALSE(router.has_pending());
  EXPECT_EQ(announced, 1);
}

TEST_F(DeepLinkListening, ListensToNothingWhenThePlatformHasNoReceiver) {
  plugin.receiver_possible = false;
  plugin.launch = ReportedLink::of_text("kelvari://dex/trainer/chef");
  DeepLinkRouter& router = start();
  // After a failed create there is no "start", and the valid launch link is not read. A link
  // reported later must find nobody listening either.
  EXPECT_EQ(plugin.asked, (std::vector<std::string>{"create"}));
  plugin.report("kelvari://dex/trainer/chef");
  EXPECT_FALSE(router.has_pending());
}

}  // namespace
}  // namespace kelvari

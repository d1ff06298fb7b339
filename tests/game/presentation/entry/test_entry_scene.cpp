// The entry scene on a fixed clock: the cover from the first frame through a
// slow session restore, the transition table, the change of screen (exit
// once, freed at the end of the frame, the cover down a frame later), a late
// request from a screen already replaced, who holds the server notice back,
// the log-out reload and the development start.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "entry_fakes.h"
#include "game/presentation/entry/connection_loss_layer.h"
#include "game/presentation/entry/placeholder_state.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/title/server_notice.h"

namespace kelvari {
namespace {

using testkit::EntryWorld;

// A screen that records how it was entered and left, and answers the
// title's two questions when told to.
class RecordingScreen : public GameState {
 public:
  // One entry for each enter(), so the size shows that a screen was entered exactly once and the
  // entry shows with what.
  std::vector<Dict> entered;
  int exits = 0;
  // Both answers start empty, which says that the screen has no opinion, as distinct from a plain
  // false.
  std::optional<bool> blocking;
  std::optional<bool> checks_done;
  void enter(const Dict& data) override { entered.push_back(data); }
  void exit() override { ++exits; }
  std::optional<bool> is_blocking_popup_visible() const override { return blocking; }
  std::optional<bool> startup_checks_done() const override { return checks_done; }
};

// Handed to start() so that the factory is in place before the first screen is made. All names
// yield the same type, so tests tell screens apart by screen_name() and not by a cast.
void use_recording_screens(EntryScene& scene) {
  scene.make_screen = [](const std::string&) { return std::make_unique<RecordingScreen>(); };
}

// Gives null when there is no screen yet or when it is of another type, so callers first step
// until a screen is up.
RecordingScreen* recording(EntryWorld& w) { return dynamic_cast<RecordingScreen*>(w.screen()); }

TEST(EntryScene, CoverStaysUpThroughASlowRestoreUntilAFrameAfterTheTitleEntered) {
  for (const bool restored : {true, false}) {
    SCOPED_TRACE(restored ? "a session is held" : "no session");
    EntryWorld w;
    w.session->restore.immediate = restored;
    // The answer comes after 5 s of the stepped clock. At 60 frames a second that is 300 frames;
    // the check below accepts 299 to leave room for rounding in the summed time.
    w.session->restore.delay = 5.0;
    EntryScene& scene = w.start(use_recording_screens);
    int frames = 0;
    // The limit of 400 frames lies well past the expected 300 and keeps a title that never comes
    // from hanging the test; the assertion after the loop then reports it.
    while (!w.screen() && frames < 400) {
      w.h.step();
      ++frames;
      if (!w.screen()) {
        ASSERT_TRUE(scene.cover_shown()) << "frame " << frames;
      }
    }
    ASSERT_TRUE(w.screen()) << "the title never came";
    EXPECT_GE(frames, 299) << "the restore took its 5 s";
    EXPECT_EQ(w.screen_name(), "title");
    EXPECT_EQ(w.session->restore.calls, 1);
    ASSERT_EQ(recording(w)->entered.size(), 1u);
    EXPECT_EQ(recording(w)->entered[0], (Dict{{"logged_in", restored}}));
    EXPECT_TRUE(scene.cover_shown()) << "the title's first frame is covered";
    w.h.step();
    EXPECT_FALSE(scene.cover_shown()) << "and the next one is not";
  }
}

// Each row asks for one change from the shop. Accepted requests must raise the change counter by
// one and hand the data on untouched; refused ones must leave both the counter and the shop as
// they were and log the reason. Names are matched with their case, so "Shop" is refused.
TEST(EntryScene, TransitionTable) {
  const Dict run = Dict{{"run_id", "r1"}};
  struct Case {
    const char* name;
    Dict data;
    const char* lands_on;  // the live screen afterwards
    Dict entered_with;     // what it was entered with (when it changed)
    const char* logged;    // a warning that says why nothing changed
  };
  const std::vector<Case> cases = {
      {"trainer_select", Dict::object(), "trainer_select", Dict::object(), ""},
      {"shop", Dict::object(), "shop", Dict::object(), ""},
      {"battle", Dict{{"is_resume", true}}, "battle", Dict{{"is_resume", true}}, ""},
      {"event", Dict::object(), "event", Dict::object(), ""},
      {"trinket_select", Dict::object(), "trinket_select", Dict::object(), ""},
      {"run_summary", Dict{{"run_data", run}}, "run_summary", Dict{{"run_data", run}}, ""},
      // A title without data: the title reads the missing "logged_in" as signed in.
      {"title", Dict::object(), "title", Dict::object(), ""},
      {"nowhere", Dict::object(), "shop", Dict(), "no screen is named \"nowhere\""},
      {"Shop", Dict::object(), "shop", Dict(), "no screen is named \"Shop\""},
      {"run_summary", Dict::object(), "shop", Dict(), "refused \"run_summary\" without \"run_data\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + to_json(c.data));
    EntryWorld w;
    w.start(use_recording_screens);
    w.h.step(2);
    w.screen()->request_transition("shop");
    w.h.step();
    ASSERT_EQ(w.screen_name(), "shop");
    // Taken after the shop is up, so the comparison below counts the tested request alone.
    const int changes = w.scene->changes();
    LogCapture log;
    w.screen()->request_transition(c.name, c.data);
    EXPECT_EQ(w.screen_name(), c.lands_on) << "handled at once, inside the request";
    if (*c.logged) {
      EXPECT_EQ(w.scene->changes(), changes);
      EXPECT_TRUE(log.contains(c.logged));
      EXPECT_TRUE(log.contains("EntryScene: "));
    } else {
      // The "shop" row depends on this: the name is the same before and after, so only the counter
      // and the single enter() on the screen now live show that the shop was replaced by a new
      // one.
      EXPECT_EQ(w.scene->changes(), changes + 1);
      ASSERT_EQ(recording(w)->entered.size(), 1u);
      EXPECT_EQ(recording(w)->entered[0], c.entered_with);
    }
  }
}

TEST(EntryScene, TheScreenLeftExitsOnceAndIsGoneByTheNextFrame) {
  EntryWorld w;
  EntryScene& scene = w.start(use_recording_screens);
  w.h.step(3);
  ASSERT_FALSE(scene.cover_shown());
  // A NodeRef turns false once its node is freed, so the test can ask about the title after the
  // frame ends, where a plain pointer would dangle.
  NodeRef<RecordingScreen> title(recording(w));
  title->request_transition("shop");
  EXPECT_EQ(title->exits, 1);
  EXPECT_TRUE(title) << "the requesting screen stays valid until the end of the frame";
  EXPECT_FALSE(title->visible());
  EXPECT_TRUE(scene.cover_shown());
  w.h.step();
  EXPECT_FALSE(title) << "freed at the end of the frame";
  EXPECT_TRUE(scene.cover_shown()) << "the change's frame is covered";
  w.h.step();
  EXPECT_FALSE(scene.cover_shown());
  EXPECT_EQ(scene.screen_container().child_count(), 1u);

  // A change in the frame right after another keeps the cover up for its own first frame.
  recording(w)->request_transition("event");
  w.h.step();
  // The event screen has had its one covered frame, so the next step would have lifted the cover.
  // This request has to start the wait over: covered after one step, clear after two.
  recording(w)->request_transition("trinket_select");
  w.h.step();
  EXPECT_TRUE(scene.cover_shown());
  w.h.step();
  EXPECT_FALSE(scene.cover_shown());
}

TEST(EntryScene, ARequestFromAScreenAlreadyReplacedChangesNothing) {
  EntryWorld w;
  w.start(use_recording_screens);
  w.h.step(2);
  // A plain pointer is enough here, because the replaced title is only freed at the end of the
  // frame and no frame is stepped before its last use.
  RecordingScreen* title = recording(w);
  title->request_transition("shop");
  RecordingScreen* shop = recording(w);
  // A late signal of the discarded title, in the frame it was discarded.
  LogCapture log(true);
  title->request_transition("event");
  EXPECT_EQ(w.screen(), shop);
  EXPECT_EQ(shop->exits, 0) << "the successor is not torn down";
  // The start-up's title and the shop make 2; a late request that got through would make it 3.
  EXPECT_EQ(w.scene->changes(), 2);
  w.h.step();
  EXPECT_EQ(w.screen_name(), "shop");
}

// Either side is enough to hold the notice back: a message of the connection layer or a popup of
// the screen itself. A screen that gives no answer counts as one without a popup.
TEST(EntryScene, WhoHoldsTheServerNoticeBack) {
  struct Case {
    bool layer_shows;
    std::optional<bool> screen_popup;
    bool blocking;
  };
  for (const Case& c : std::vector<Case>{{false, std::nullopt, false},
                                         {false, false, false},
                                         {false, true, true},
                                         {true, std::nullopt, true},
                                         {true, false, true}}) {
    SCOPED_TRACE(std::to_string(c.layer_shows) + " " + std::to_string(c.screen_popup.value_or(-1)));
    EntryWorld w;
    w.start(use_recording_screens);
    w.h.step(2);
    recording(w)->blocking = c.screen_popup;
    // This message is chosen because it also shows on the title, where a save failure or a
    // conflict would be ignored.
    if (c.layer_shows) w.bus().profile_refresh_failed.emit();
    EXPECT_EQ(w.scene->connection_layer().shows(), c.layer_shows);
    EXPECT_EQ(w.scene->has_blocking_popup(), c.blocking);
    EXPECT_EQ(w.scene->server_notice().has_blocking_popup(), c.blocking) << "the notice asks the scene";
  }
}

TEST(EntryScene, LogOutReloadsTheSceneAndKeepsTheSingleInstances) {
  EntryWorld w;
  EntryScene& first = w.start(use_recording_screens);
  w.h.step(2);
  w.bus().profile_refresh_failed.emit();
  ASSERT_TRUE(first.connection_layer().shows());
  const SignalBus* bus = &w.bus();
  // Taken before the reload, since the old scene lives only until the end of the frame and must be
  // seen to go.
  NodeRef<EntryScene> old(&first);
  // The world has to point at the new scene from here on, as every later check goes through
  // w.scene.
  w.scene = first.reload();
  ASSERT_TRUE(w.scene);
  w.h.step();
  EXPECT_FALSE(old) << "the old scene is gone at the end of the frame";
  w.h.step(2);
  EXPECT_EQ(w.session->restore.calls, 2) << "the start-up runs again";
  EXPECT_EQ(w.screen_name(), "title");
  EXPECT_EQ(w.scene->name(), "Main");
  EXPECT_FALSE(w.scene->connection_layer().shows()) << "popups and flags start afresh";
  EXPECT_EQ(&w.bus(), bus);
  // Sent over the same bus the old scene listened to, which shows that the new layer made its own
  // connection.
  w.bus().profile_refresh_failed.emit();
  EXPECT_TRUE(w.scene->connection_layer().shows()) << "the fresh scene listens";
}

TEST(EntryScene, ADevelopmentStartEntersItsScreenWithoutARestore) {
  EntryWorld w;
  w.start([](EntryScene& s) {
    use_recording_screens(s);
    // Has to be named before the scene starts, as this is what makes it skip the session restore
    // and the title.
    s.start_at("trainer_select", Dict{{"seed", 7}});
  });
  w.h.step();
  EXPECT_EQ(w.session->restore.calls, 0);
  EXPECT_EQ(w.screen_name(), "trainer_select");
  EXPECT_EQ(recording(w)->entered[0], (Dict{{"seed", 7}}));
}

TEST(EntryScene, AStandInShowsItsNameAndDataAndLeadsBackToTheTitle) {
  EntryWorld w;
  w.start();
  w.h.step(2);
  auto* title = dynamic_cast<PlaceholderState*>(w.screen());
  ASSERT_TRUE(title) << "every screen without a template is a stand-in";
  EXPECT_EQ(title->entry_data(), (Dict{{"logged_in", true}}));
  title->request_transition("shop", Dict{{"note", "[b]from the title[/b]"}});
  w.h.step(2);
  auto* shop = dynamic_cast<PlaceholderState*>(w.screen());
  ASSERT_TRUE(shop);
  // The brackets must come through as typed: data that looks like markup is shown and not
  // interpreted. The label also has translation off, so that data is never looked up as a key.
  EXPECT_NE(shop->data_label().text().find("[b]from the title[/b]"), std::string::npos);
  EXPECT_FALSE(shop->data_label().auto_translate());
  EXPECT_EQ(w.h.gui().focus_owner(), &shop->back_button()) << "a controller user lands on the one button";
  // Read before the click, because the click leads to the title and frees the shop together with
  // its button. Half the size added to the position gives the button's centre.
  const Rect2 r = shop->back_button().global_rect();
  NodeRef<PlaceholderState> left(shop);
  w.h.click(r.position + r.size / 2);
  EXPECT_EQ(w.screen_name(), "title");
  // No step is needed before this check, as the click itself runs the frame at whose end the shop
  // is freed.
  EXPECT_FALSE(left);
}

}  // namespace
}  // namespace kelvari

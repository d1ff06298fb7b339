// The shop screen's state on a headless game and a fixed clock: the entering
// steps (once per round, box reveals out of the save before they play), the
// opponent search's timeline (the cancel window, retries with cancel only in
// their waits, a new request ending the old one quietly, the sign-in
// recovery, a session conflict), the locks each modal holds, a reward
// earned in the shop claimed through the driver, and the mask pick that
// waits for a reward sequence.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/ui/button.h"
#include "game/database/game_database.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/shop/shop_state.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/widgets/box_reveal/box_reveal_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/rounds/round_driver.h"
#include "game/rounds/scripted_opponents.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/shop/shop_manager.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"
#include "../../services/fake_services.h"
#include "../entry/entry_fakes.h"

namespace kelvari {
namespace {

// Time in these tests moves in steps of this length, sixty to the second, so a wait of 1.5 s is 90
// steps.
constexpr double FRAME = 1.0 / 60.0;

// Each test starts from a run already begun with a scripted opponent provider and a fake sign-in
// session. A test opens the screen, emits the view's signals as a player's presses would, moves
// time with seconds(), then reads the view, the run and the recorded transitions. Nothing advances
// between steps, so a check made right after an emit sees just what the emit did by itself.
class ShopStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessGameOptions options;
    options.make_provider = [this]() -> std::unique_ptr<DataProvider> {
      auto p = std::make_unique<testkit::ScriptedOpponents>();
      // The raw pointer is taken before ownership leaves with the return. It lets a test script
      // the failures and count the draws, and it is good only while the game keeps the provider.
      _opponents = p.get();
      return p;
    };
    _game = std::make_unique<HeadlessGame>(std::move(options));
    ASSERT_TRUE(_game->content_loaded());
    _h = std::make_unique<testkit::ScreenHarness>();
    services().create<TooltipManager>();
    _session = &static_cast<testkit::FakeEntrySession&>(
        services().provide<EntrySession>(std::make_unique<testkit::FakeEntrySession>()));
    // A returning player: the first run's authored opponents would answer every draw.
    _h->profile().summary->games_played = 3;
    // This driver lives only to start the run. The run stays with the manager, and the tests later
    // read the screen's own driver.
    RoundDriver driver(_game->manager());
    RunStart start;
    start.trainer_id = "lady";
    ASSERT_TRUE(driver.start_run(start).ok());
  }
  // Connects to the transition signal before enter(), so a transition asked for during the
  // entering steps would be recorded too.
  void open() {
    _screen = _h->root().add_child(std::make_unique<ShopState>());
    _screen->transition_requested.connect([this](const std::string& to, const Dict&) { _requested.push_back(to); });
    _screen->enter(Dict::object());
  }
  // Opens the screen and lets its entering steps run to their end.
  void enter() {
    open();
    // Stops at the first frame on which the screen reports itself entered and gives up after 120
    // frames, which is two seconds. The assertion that follows ends this helper alone; the calling
    // test would run on.
    for (int i = 0; i < 120 && !_screen->entered(); ++i) _h->step(1, FRAME);
    ASSERT_TRUE(_screen->entered());
  }
  // The step after queue_free() lets the deletion happen. The pointer is then cleared so that
  // TearDown() does not free the same screen again.
  void leave() {
    _screen->queue_free();
    _h->step();
    _screen = nullptr;
  }
  // Adding 0.5 rounds to the nearest frame. Without it the cast would cut off: 7.6 - 7.4 comes out
  // just under 0.2, which would give 11 frames in place of 12.
  void seconds(double s) { _h->step(static_cast<int>(s / FRAME + 0.5), FRAME); }
  void TearDown() override {
    // The screen goes first, then the harness, then the game, so nothing on the screen outlives
    // the run it reads. The null checks cover a test that has already left the screen and a
    // SetUp() that stopped before the harness was made.
    if (_screen) _screen->queue_free();
    if (_h) _h->step();
    _h.reset();
    _game.reset();
  }
  ShopUI& view() { return *_screen->view(); }
  RunData& run() { return *_game->manager().data(); }
  bool cancel_shown() { return view().cancel_button().is_visible_in_tree(); }
  // A running total that includes writes made before the test's own actions, so compare it with an
  // earlier reading and not with a fixed number.
  int saves() { return static_cast<MemorySaveStore&>(_game->store()).writes; }
  // A gift of `trinket` pending in the run and announced, as a merge gift is.
  void earn_gift(const std::string& trinket) {
    // The run's record is written before the signal goes out, so a listener that looks at the run
    // during the emit already finds the reward. An unknown trinket fails the assertion and nothing
    // is announced.
    run().pending_reward = Dict{{"reward_type", "item"}, {"options", Dict::array({trinket})}, {"monster_id", ""}};
    const TrinketRef t = GameDatabase::find()->get_trinket_by_id(trinket);
    ASSERT_TRUE(t);
    _game->manager().trinket_selection_requested.emit("item", {t}, "");
  }
  // Past the reward's line and the present's drop, the player opens the present and its cards show.
  void open_reward() {
    // The extra second is margin for the present's drop. Selection is enabled some time after the
    // present opens, hence the second wait before a caller may use choose().
    seconds(ShopUI::REWARD_LINE_SECONDS + 1.0);
    ASSERT_TRUE(view().reward_panel().awaiting_present_open());
    view().reward_panel().open_present();
    seconds(1.0);
    ASSERT_TRUE(view().reward_panel().selection_enabled());
  }
  bool holds(const std::string& trinket) {
    const std::vector<std::string>& held = run().trinkets().held;
    return std::find(held.begin(), held.end(), trinket) != held.end();
  }
  // Counts direct children, so two picks opened by mistake show up as 2, which the single pointer
  // from mask_popup() could not tell. A popup queued for deletion is still a child until it is
  // removed and is left out.
  int mask_popups() {
    int n = 0;
    for (Node* child : _screen->children())
      if (dynamic_cast<TrainerChoicePopup*>(child) && !child->is_queued_for_deletion()) ++n;
    return n;
  }

  LogCapture _quiet;
  std::unique_ptr<HeadlessGame> _game;
  std::unique_ptr<testkit::ScreenHarness> _h;
  testkit::FakeEntrySession* _session = nullptr;
  testkit::ScriptedOpponents* _opponents = nullptr;
  // Owned by the harness's root node; null whenever no screen is open.
  ShopState* _screen = nullptr;
  // Targets in the order they were asked for. leave() does not clear the list, so it spans all the
  // screens a test opens.
  std::vector<std::string> _requested;
};

// Round and gold are read after the first entering, so they already hold that round's start. The
// second visit uses a new screen on the same run and has to find both numbers unchanged.
TEST_F(ShopStateTest, EnteringBeginsTheRoundOnceAndHandsTheShopToThePlayer) {
  enter();
  const int round = run().current_round;
  const int gold = run().gold;
  EXPECT_TRUE(_screen->driver()->shop_ready());
  EXPECT_FALSE(view().is_interaction_locked());
  EXPECT_NE(view().gold_label().text().find(std::to_string(gold)), std::string::npos);
  ASSERT_TRUE(_screen->driver()->shop());
  EXPECT_FALSE(_screen->driver()->shop()->shelf().empty()) << "the shelf is on the view";
  // A resume enters the same round's shop again: no second round start, no second income.
  leave();
  enter();
  EXPECT_EQ(run().current_round, round);
  EXPECT_EQ(run().gold, gold);
}

TEST_F(ShopStateTest, ABoxRevealLeavesTheRunAndTheSaveBeforeItPlaysAndTheRecoveryPromptKeepsTheShopAfterIt) {
  run().record_box_gold_reveal("locked_box", 5);
  // Puts the reveal into the store first. Otherwise its absence from the save later on would prove
  // nothing.
  _game->manager().save_full();
  ASSERT_TRUE(run().has_pending_box_reveals());
  // Uses open() and not enter(), because the test has to look at the screen partway through its
  // entering steps.
  open();
  seconds(1.0);
  ASSERT_NE(_screen->box_popup(), nullptr) << "the reveal plays after the fade-in";
  EXPECT_FALSE(run().has_pending_box_reveals());
  EXPECT_FALSE(dict_has(dict_object(_game->store().read(), "blackboard"), "pending_box_reveals"))
      << "gone from the save before it plays";
  EXPECT_FALSE(_screen->driver()->shop_ready()) << "the shop-ready hooks wait for the reveal";
  EXPECT_TRUE(view().is_interaction_locked());

  // The sign-in recovery prompt comes up during the reveal.
  _game->manager().set_session_online(true);
  _session->recovery_needed = true;
  _session->session_recovery_needed.emit();
  ASSERT_TRUE(_screen->recovery_modal_up());
  // Plays the reveal to its end by pressing whichever button is live, for at most 900 frames or 15
  // seconds. The popup is looked up again on each pass because it turns null when the reveal is
  // over.
  for (int i = 0; i < 900 && _screen->box_popup(); ++i) {
    if (Button* live = _screen->box_popup()->live_button(); live && live->is_visible_in_tree()) live->pressed.emit();
    _h->step(1, FRAME);
  }
  ASSERT_EQ(_screen->box_popup(), nullptr);
  seconds(0.2);
  EXPECT_TRUE(_screen->driver()->shop_ready());
  EXPECT_TRUE(view().is_interaction_locked()) << "the recovery prompt keeps its lock";
  // The flag is cleared before the signal, so a listener that reads it finds the recovery already
  // settled.
  _session->recovery_needed = false;
  _session->session_recovered.emit();
  EXPECT_FALSE(view().is_interaction_locked());
}

TEST_F(ShopStateTest, TheSearchOffersCancelOnlyInItsWaitsAndRetriesEveryTwoSeconds) {
  enter();
  // Three failures give four draws: 1.5 s after the request, then 2 s apart. The fourth finds an
  // opponent.
  _opponents->failures = 3;
  view().battle_requested.emit();
  struct Sample {
    double at;  // seconds after the request
    bool cancel;
    // A running total since the request, not the draws since the sample before.
    int draws;
    const char* line;  // the dialogue's key
  };
  // Draws at 1.5, 3.5, 5.5 and 7.5 s; the first three find nobody.
  const std::vector<Sample> timeline = {
      {0.1, true, 0, "dialogue.searching_for_opponent"},   {1.4, true, 0, "dialogue.searching_for_opponent"},
      {1.6, true, 1, "dialogue.searching_failed_retrying"}, {3.4, true, 1, "dialogue.searching_failed_retrying"},
      {3.6, true, 2, "dialogue.searching_failed_retrying"}, {5.6, true, 3, "dialogue.searching_failed_retrying"},
      {7.4, true, 3, "dialogue.searching_failed_retrying"}, {7.6, false, 4, "dialogue.opponent_found"},
  };
  // Sample times count from the request, so each pass steps just the difference from the last one.
  // All but the first sample lie 0.1 s, or six frames, to one side of a draw.
  double now = 0;
  for (const Sample& s : timeline) {
    seconds(s.at - now);
    now = s.at;
    SCOPED_TRACE("at " + std::to_string(s.at) + " s");
    EXPECT_EQ(cancel_shown(), s.cancel);
    EXPECT_EQ(_opponents->asked, s.draws);
    EXPECT_TRUE(view().is_interaction_locked());
    EXPECT_EQ(view().dialogue_box().speech_label().text(), tr(s.line));
  }
  EXPECT_TRUE(_requested.empty());
  seconds(3.0);
  EXPECT_EQ(_requested, std::vector<std::string>{"battle"});
  EXPECT_EQ(_screen->driver()->step(), DriverStep::BATTLE) << "the round ended and the battle was entered";
  EXPECT_TRUE(dict_has(run().pending_battle_opponent, "team")) << "the opponent is stored for the battle screen";
}

TEST_F(ShopStateTest, ACancelInTheWindowDrawsNothingAndHoldsTheBattleButtonForASecond) {
  enter();
  const int written = saves();
  view().battle_requested.emit();
  // 0.1 s before the draw that is due at 1.5 s, the last moment at which a cancel still prevents
  // it.
  seconds(1.4);
  view().cancel_requested.emit();
  _h->step();
  EXPECT_FALSE(_screen->searching());
  EXPECT_FALSE(view().is_interaction_locked());
  EXPECT_FALSE(cancel_shown());
  EXPECT_TRUE(view().battle_button().disabled()) << "the re-queue lockout";
  seconds(0.9);
  EXPECT_TRUE(view().battle_button().disabled());
  seconds(0.2);
  EXPECT_FALSE(view().battle_button().disabled());
  // Runs well past 1.5 s and 3.5 s after the request, when the first draw and a retry would have
  // come if the cancelled search were still alive.
  seconds(2.0);
  EXPECT_EQ(_opponents->asked, 0);
  EXPECT_TRUE(run().seeds().match_salt_for.empty() && run().match_request_for.empty()) << "no match salt asked for";
  EXPECT_EQ(saves(), written) << "nothing saved";
  EXPECT_TRUE(_requested.empty());
}

TEST_F(ShopStateTest, ANewRequestAfterACancelEndsTheOldSearchQuietly) {
  enter();
  view().battle_requested.emit();
  seconds(0.5);
  view().cancel_requested.emit();
  // Outlasts the one-second lockout that follows a cancel, so the second request comes when the
  // battle button could be pressed again.
  seconds(1.1);
  view().battle_requested.emit();
  // The first request's window ends here: it must not draw or hide the new cancel.
  seconds(0.3);
  EXPECT_EQ(_opponents->asked, 0);
  EXPECT_TRUE(cancel_shown());
  // The second request was made 1.6 s after the first, so its draw is due at 3.1 s. The check
  // before this wait falls at 1.9 s and the one after it at 3.2 s.
  seconds(1.3);
  EXPECT_EQ(_opponents->asked, 1) << "one draw, the second request's";
  seconds(3.0);
  EXPECT_EQ(_requested, std::vector<std::string>{"battle"});
}

TEST_F(ShopStateTest, TheSignInRecoveryStopsASearchBeforeAndDuringIt) {
  enter();
  _game->manager().set_session_online(true);
  struct Case {
    const char* name;
    bool before;  // needed when the battle is requested, else found after the first failed draw
  };
  for (const Case& c : {Case{"before", true}, Case{"during", false}}) {
    SCOPED_TRACE(c.name);
    _session->recovery_needed = c.before;
    // One provider serves both passes, so its failures and its count are set again for each.
    _opponents->failures = 1;
    _opponents->asked = 0;
    int announced = 0;
    // Declared after the counter it captures by reference, so it is destroyed first. The test
    // never emits this signal itself, so whatever is counted comes from the search.
    ScopedConnection counted(_session->session_recovery_needed.connect([&] { ++announced; }));
    view().battle_requested.emit();
    if (!c.before) {
      // Three frames before the draw at 1.5 s. The search therefore starts normally and meets the
      // flag once that draw has failed.
      seconds(1.45);
      _session->recovery_needed = true;
    }
    // Long enough in both passes to show that no further draw comes: the second pass reaches 5.45
    // s, past the retry that would be due at 3.5 s.
    seconds(4.0);
    EXPECT_TRUE(_requested.empty()) << "no battle";
    EXPECT_FALSE(_screen->searching());
    EXPECT_FALSE(cancel_shown());
    EXPECT_EQ(_opponents->asked, c.before ? 0 : 1);
    EXPECT_EQ(announced, 1) << "the prompt is asked for again";
    EXPECT_TRUE(_screen->recovery_modal_up());
    EXPECT_TRUE(view().is_interaction_locked()) << "locked until the prompt closes";
    _session->recovery_needed = false;
    _session->session_recovered.emit();
    EXPECT_FALSE(view().is_interaction_locked());
  }
}

TEST_F(ShopStateTest, ASessionConflictAfterTheDrawEndsTheSearchWithTheShopUsable) {
  enter();
  // Unlike an empty draw, which is retried after two seconds, a conflict ends the search at once.
  // The later wait to 5 s covers the time a retry would have needed.
  _opponents->conflict_on_draw = true;
  view().battle_requested.emit();
  seconds(2.0);
  EXPECT_EQ(_opponents->asked, 1);
  EXPECT_FALSE(_screen->searching());
  EXPECT_FALSE(view().is_interaction_locked());
  seconds(3.0);
  EXPECT_EQ(_opponents->asked, 1) << "no retry";
  EXPECT_TRUE(_requested.empty());
}

TEST_F(ShopStateTest, AGiftEarnedInTheShopIsClaimedThroughTheDriverWhileItHoldsTheShop) {
  enter();
  const std::string gift = "gold_bar";
  earn_gift(gift);
  EXPECT_TRUE(view().is_trinket_reward_sequence_running());
  seconds(ShopUI::REWARD_LINE_SECONDS + 1.0);
  EXPECT_TRUE(view().reward_panel().awaiting_present_open()) << "the present waits for the player";
  // Shows that no timer opens the present on its own. open_reward() waits once more below, which
  // changes nothing for the same reason.
  seconds(2.0);
  EXPECT_TRUE(view().reward_panel().awaiting_present_open());
  open_reward();
  ASSERT_EQ(view().reward_panel().cards().size(), 1u);
  EXPECT_TRUE(view().is_interaction_locked());
  EXPECT_FALSE(holds(gift));
  // The claim happens inside this call: the trinket is checked in the run before any frame is
  // stepped. Closing the view takes longer, so the sequence still counts as running until the
  // cards are gone.
  view().reward_panel().choose(0);
  EXPECT_TRUE(holds(gift)) << "claimed through the shop's driver before the view closes";
  EXPECT_EQ(_screen->driver()->step(), DriverStep::SHOP);
  EXPECT_TRUE(view().is_trinket_reward_sequence_running()) << "the cards are still leaving";
  seconds(0.5);
  EXPECT_FALSE(view().is_trinket_reward_sequence_running());
  EXPECT_FALSE(view().is_interaction_locked());
  EXPECT_FALSE(view().reward_panel().visible());
  view().reward_panel().choose(0);
  EXPECT_EQ(view().reward_panel().commits(), 1) << "a late press claims nothing more";
}

// The second pass clears the pending selection while the reward is still up, so the deferred
// request has to look at the run again when it finally opens and not trust the ids it was given.
TEST_F(ShopStateTest, AMaskPickDuringARewardSequenceOpensOnceAfterItOnlyIfStillPending) {
  const GameDatabase& db = *GameDatabase::find();
  ASSERT_GE(db.get_all_trainers().size(), 2u);
  // Real ids are needed, since a pick of unknown trainers opens nothing at all.
  const std::string a = db.get_all_trainers()[0]->id;
  const std::string b = db.get_all_trainers()[1]->id;
  for (const bool still_pending : {true, false}) {
    SCOPED_TRACE(still_pending ? "still pending" : "answered meanwhile");
    enter();
    earn_gift("gold_bar");
    ASSERT_TRUE(view().is_trinket_reward_sequence_running());
    run().trinkets().pending_mask_selection = Dict{{"options", Dict::array({a, b})}};
    _screen->request_mask_pick({a, b});
    _screen->request_mask_pick({a, b});
    EXPECT_EQ(_screen->mask_popup(), nullptr) << "deferred past the rewards";
    if (!still_pending) run().trinkets().pending_mask_selection = Dict::object();
    open_reward();
    view().reward_panel().choose(0);
    seconds(0.5);
    EXPECT_FALSE(view().is_trinket_reward_sequence_running());
    EXPECT_EQ(mask_popups(), still_pending ? 1 : 0) << "two requests, one pick";
    EXPECT_EQ(view().is_interaction_locked(), still_pending) << "the pick holds the shop while it is open";
    leave();
    // The run outlives the screen. A selection left pending here would still be there when the
    // next pass enters the shop.
    run().trinkets().pending_mask_selection = Dict::object();
  }
}

// The lock matters as much as the popup: a lock taken for a pick that never opens would have
// nothing to release it.
TEST_F(ShopStateTest, AMaskPickOfUnknownTrainersOpensNothing) {
  enter();
  _screen->request_mask_pick({"no_such_trainer", "nor_this_one"});
  _h->step();
  EXPECT_EQ(_screen->mask_popup(), nullptr);
  EXPECT_FALSE(view().is_interaction_locked());
}

}  // namespace
}  // namespace kelvari

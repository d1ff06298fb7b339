// The lessons as a player meets them: what queues them, the forced first
// purchase, the holds of the shop's own sequences, sequences of lessons, the
// steps that wait for the player, and what a freed manager leaves behind.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/tutorial/tutorial_overlay.h"
#include "game/run/curated_run.h"
#include "game/services/fake_services.h"
#include "tutorial_fixture.h"

namespace kelvari::tutorialtest {
namespace {

using presentationtest::put_record;

// Two steps are walked here: step 0 is a message that continue ends, step 1 is the forced purchase
// that only the right signal ends. The trainer, the scripted first run and round 1 are set before
// the shop is entered, because that entry is what starts the lesson.
TEST_F(TutorialTest, FirstRunBuyStepWaitsThroughAWrongPurchaseAndEndsOnTheTarget) {
  start("redhead");
  make_curated(1);
  // Both the target slot and the whole shop container are on screen, at different places. The
  // later check that step 1 has one hole, and that it follows this slot, would therefore fail if
  // the step lit the container instead.
  Control& target = member(std::string(TutorialFlags::CURATED_TARGET_SLOT_GROUP), {200, 40, 60, 70});
  member(std::string(TutorialFlags::SHOP_CONTAINER_GROUP), {150, 30, 300, 90});
  _bus->shop_entered.emit();
  settle();
  ASSERT_EQ(_manager->showing_id(), "first_shop");
  // The flag is set as the lesson starts: closing the game now never shows it again.
  EXPECT_TRUE(flagged("first_shop"));
  EXPECT_TRUE(TutorialFlags::inspect_locked);
  EXPECT_TRUE(TutorialFlags::sequence_active);
  press_continue();

  ASSERT_EQ(_manager->step_index(), 1);
  const TutorialStep& buy = _manager->steps()[1];
  EXPECT_EQ(buy.action, "buy_monster");
  EXPECT_EQ(buy.action_argument, "scorchimp");
  EXPECT_NE(_manager->message().text().find("Scorchimp"), std::string::npos) << _manager->message().text();
  EXPECT_EQ(TutorialFlags::pending_objective, "buy_monster");
  EXPECT_FALSE(_manager->continue_live());
  EXPECT_FALSE(_manager->overlay().blocks_pointer());
  ASSERT_EQ(_manager->overlay().holes().active, 1);
  EXPECT_EQ(_manager->overlay().targets()[0].get(), &target);
  EXPECT_EQ(count("interaction_started"), 1);

  // The creature goes into the team before the signal is sent, so the run and the signal agree
  // about the purchase. Only the species differs from the one the step asks for, which leaves the
  // objective pending.
  MonsterRef wrong = monster("dribblet");
  _run->team[0] = wrong;
  _bus->monster_bought.emit(wrong);
  settle();
  EXPECT_EQ(_manager->showing_id(), "first_shop") << "another species does not end the step";
  EXPECT_EQ(TutorialFlags::pending_objective, "buy_monster");

  MonsterRef right = monster("scorchimp");
  _run->team[1] = right;
  _bus->monster_bought.emit(right);
  settle();
  EXPECT_FALSE(_manager->is_showing());
  EXPECT_EQ(TutorialFlags::pending_objective, "");
  EXPECT_FALSE(TutorialFlags::inspect_locked);
  // The whole list is compared, so the order counts as well: the interaction opens and closes
  // inside the sequence. The wrong purchase must not have added a second pair of interaction
  // signals.
  EXPECT_EQ(_signals, (std::vector<std::string>{"sequence_started", "interaction_started", "interaction_finished",
                                                "sequence_finished"}));
  // Round 1 of the first run is too early for the inspect lesson.
  EXPECT_TRUE(_spotlight_requests.empty());
  EXPECT_FALSE(flagged("first_inspect_pc"));
}

// The run is the same scripted round 1 as in the forced purchase; only games_played differs. With
// one game behind the profile, step 1 keeps its place but is a plain message, so continue ends it
// and nothing has to be bought.
TEST_F(TutorialTest, AfterClearingTheFlagsAPlayedProfileGetsTheBuyStepAsAMessage) {
  start("redhead");
  make_curated(1);
  member(std::string(TutorialFlags::CURATED_TARGET_SLOT_GROUP));
  _h->profile().summary->games_played = 1;
  // Every lesson is marked, plus one flag that the clear must also remove and one that it must
  // keep. Without the clear, first_shop would be flagged and the shop entry further down would
  // show nothing.
  for (std::string_view id : lessons::ALL_IDS) flag(std::string(id));
  flag("seen_shiny");
  flag("reached_level_4");
  TutorialManager::clear_profile_flags();
  for (std::string_view id : lessons::ALL_IDS) EXPECT_FALSE(flagged(std::string(id))) << id;
  EXPECT_FALSE(flagged("seen_shiny"));
  EXPECT_TRUE(flagged("reached_level_4")) << "only the lessons and the shiny reveal are forgotten";

  _bus->shop_entered.emit();
  settle();
  press_continue();
  ASSERT_EQ(_manager->step_index(), 1);
  EXPECT_FALSE(_manager->steps()[1].is_action());
  EXPECT_TRUE(_manager->continue_live());
  press_continue();
  EXPECT_FALSE(_manager->is_showing());
}

// The fake keeps its flags apart from the summary, so a flag can still be set and read here with
// no profile. The count of flag_clears shows that the request stopped before it reached the
// profile services.
TEST_F(TutorialTest, ClearingWithoutAProfileWarnsAndTouchesNothing) {
  start();
  _h->profile().summary.reset();
  flag("first_shop");
  LogCapture log;
  TutorialManager::clear_profile_flags();
  EXPECT_TRUE(log.contains(TutorialManager::NO_PROFILE_WARNING));
  EXPECT_TRUE(flagged("first_shop"));
  EXPECT_EQ(_h->profile().flag_clears, 0);
}

TEST_F(TutorialTest, TheDevelopmentSwitchesSkipOrReplayTheLessons) {
  start();
  flag("first_item");
  flag("first_shiny");
  // first_trinket_reward is not flagged, so only the switch can be what keeps the lesson away.
  TutorialManager::set_lessons_off(true);
  _bus->trinket_reward_opened.emit();
  settle();
  EXPECT_FALSE(_manager->is_showing()) << "no lesson at all";
  TutorialManager::set_lessons_off(false);
  // This only arms the clear. It happens inside the next signal that could show a lesson, and
  // before the flag check: first_item was flagged above, yet item_bought brings it up at once, and
  // first_shiny is forgotten along with it.
  TutorialManager::clear_flags_before_next_lesson(true);
  EXPECT_TRUE(flagged("first_item")) << "cleared only once a lesson could show";
  _bus->item_bought.emit();
  EXPECT_EQ(_manager->showing_id(), "first_item");
  EXPECT_FALSE(flagged("first_shiny"));
  EXPECT_EQ(_h->profile().flag_clears, 1);
  // A second lesson signal must not clear again, or the flag just set for first_item would be lost
  // and that lesson could repeat.
  _bus->shiny_spawned.emit();
  EXPECT_EQ(_h->profile().flag_clears, 1) << "once";
  finish_all();
  // The switch is static and outlives the manager, so it is put back by hand.
  TutorialManager::clear_flags_before_next_lesson(false);
}

// Between the shop's start and finish signals a lesson is queued but not shown. The trinket reward
// is the exception, as it must show while first_item is still waiting in the queue.
TEST_F(TutorialTest, TheShopsSequenceHoldsLessonsButNotTheTrinketReward) {
  start();
  _bus->shop_sequence_started.emit();
  _bus->item_bought.emit();
  settle();
  EXPECT_FALSE(_manager->is_showing());
  EXPECT_EQ(_manager->queue(), (std::vector<std::string>{"first_item"}));

  _bus->trinket_reward_opened.emit();
  // finish_all would also list first_item if closing the reward lesson had released the queue, so
  // the single id proves that the hold is still on.
  EXPECT_EQ(finish_all(), (std::vector<std::string>{"first_trinket_reward"}));
  // Nothing else may show during the shop's sequence, so this one closes.
  EXPECT_EQ(count("sequence_finished"), 1);
  EXPECT_FALSE(TutorialFlags::sequence_active);

  _bus->shop_sequence_finished.emit();
  EXPECT_FALSE(_manager->is_showing()) << "held to the end of the frame";
  // One frame is enough: the held lesson starts at the end of the frame in which the shop's
  // sequence finished, not inside the signal.
  _h->step();
  EXPECT_EQ(_manager->showing_id(), "first_item");
}

// Each pass builds its own world with start() and ends it with TearDown(). The framework calls
// TearDown() once more after the last pass, so it has to bear being run twice in a row.
TEST_F(TutorialTest, ThePlayerWhoRerolledUnpromptedGetsNoReminder) {
  for (bool rerolled_first : {false, true}) {
    SCOPED_TRACE(rerolled_first ? "rerolled in round 1" : "never rerolled");
    start();
    // Without this flag the shop entry would have the first_shop lesson to show as well.
    flag("first_shop");
    Control& reroll = member(std::string(TutorialFlags::REROLL_BUTTON_GROUP));
    // The reroll happens in round 1, before the round is moved to 2, so it is the player's own
    // doing and not an answer to the lesson.
    if (rerolled_first) _bus->shop_rerolled.emit();
    _run->current_round = 2;
    _bus->shop_entered.emit();
    settle();
    if (rerolled_first) {
      EXPECT_FALSE(_manager->is_showing());
      // The lesson is spent without having been shown, so a later shop entry cannot bring it back
      // either.
      EXPECT_TRUE(flagged("reroll_reminder"));
    } else {
      ASSERT_EQ(_manager->showing_id(), "reroll_reminder");
      // Step 0 is a message. The next step has no live continue and ends on shop_rerolled, the
      // same signal that spends the lesson when it comes early.
      press_continue();
      EXPECT_EQ(TutorialFlags::pending_objective, "reroll");
      ASSERT_EQ(_manager->overlay().holes().active, 1);
      EXPECT_EQ(_manager->overlay().targets()[0].get(), &reroll);
      EXPECT_NE(_manager->message().text().find("[color=#ffce00]Reroll[/color]"), std::string::npos);
      _bus->shop_rerolled.emit();
      settle();
      EXPECT_FALSE(_manager->is_showing());
    }
    TearDown();
  }
}

// The lesson depends on how many sets the wins have opened. With two extra sets, 0 wins open
// neither and give the locked lesson; 1 win opens extra1 but not extra2 and gives the unlocked
// one. With no extra sets there is nothing to point at, and showing_id stays empty.
TEST_F(TutorialTest, SetSelectionPointsAtTheSetsByHowManyAreOpen) {
  struct Row {
    int extra_sets;
    int runs_won;
    const char* lesson;
  };
  // The starter set needs no wins; each extra set needs one more win than the last.
  for (const Row& row : {Row{2, 0, "set_select_locked"}, Row{2, 1, "set_select_unlocked"}, Row{0, 0, ""}}) {
    SCOPED_TRACE(std::to_string(row.extra_sets) + " extra sets, " + std::to_string(row.runs_won) + " wins");
    // The set records have to be in the content folder before the world starts, so they are
    // written through the hook that start() calls at that point. The i-th set needs i wins.
    start("redhead", false, [&](const std::filesystem::path& root) {
      for (int i = 1; i <= row.extra_sets; ++i)
        put_record(root, "game/sets/extra" + std::to_string(i) + ".json",
                   Dict{{"kind", "set"},
                        {"id", "extra" + std::to_string(i)},
                        {"name_key", "set.starter.name"},
                        {"display_order", i},
                        {"unlock_wins", i}});
    });
    _h->profile().runs_won = row.runs_won;
    member(std::string(lessons::SET_CARD_GROUP));
    // A lesson held back by a shop sequence is dropped: the set pick starts afresh.
    _bus->shop_sequence_started.emit();
    _bus->item_bought.emit();
    ASSERT_EQ(_manager->queue().size(), 1u);
    // No shop_sequence_finished is sent, so the set lesson has to come up although the shop's
    // sequence was left open.
    _bus->set_select_opened.emit();
    settle();
    EXPECT_EQ(_manager->showing_id(), row.lesson);
    finish_all();
    EXPECT_FALSE(_manager->is_showing()) << "the dropped lesson does not follow";
    // An empty id means that no lesson was due, so there is no step to look at. The other rows
    // read the steps after the lesson has closed, which relies on the manager keeping them until
    // the next one.
    if (*row.lesson) {
      EXPECT_EQ(_manager->steps()[0].position, lessons::SET_SELECT_POSITION);
    }
    TearDown();
  }
}

// Both signals are sent before a frame passes, so the second lesson is already queued when the
// first one closes. The sequence must stay open across that gap: anything waiting for
// sequence_finished would otherwise go on between the two lessons.
TEST_F(TutorialTest, BackToBackLessonsMakeOneSequence) {
  start();
  member(std::string(TutorialFlags::SHOP_CONTAINER_GROUP));
  member(std::string(TutorialFlags::ITEM_SLOT_GROUP));
  _bus->item_bought.emit();
  _bus->shiny_spawned.emit();
  EXPECT_EQ(finish_all(), (std::vector<std::string>{"first_item", "first_shiny"}));
  EXPECT_EQ(_signals, (std::vector<std::string>{"sequence_started", "sequence_finished"}));
  // Each lesson once: hearing the signals again shows nothing.
  _bus->item_bought.emit();
  _bus->shiny_spawned.emit();
  settle();
  EXPECT_FALSE(_manager->is_showing());
  EXPECT_EQ(count("sequence_started"), 1);
}

TEST_F(TutorialTest, EachSignalQueuesItsLesson) {
  struct Row {
    const char* lesson;
    std::function<void()> cause;
  };
  // The causes reach the bus and the run through the fixture when they are called, not when this
  // table is made. That matters because start() builds a new world for each row.
  const std::vector<Row> rows = {
      {"first_shiny", [this] { _bus->shiny_spawned.emit(); }},
      {"first_item", [this] { _bus->item_bought.emit(); }},
      {"first_trinket_reward", [this] { _bus->trinket_reward_opened.emit(); }},
      {"first_merge_available", [this] { _bus->copy_available.emit(); }},
      {"first_battle", [this] { _bus->emit_battle_entered(); }},
      {"shop_rank_up",
       [this] {
         // shop_entered also brings first_shop, so that lesson is marked as seen and the round
         // moved on to let the rank lesson have its turn.
         flag("first_shop");
         _run->current_round = 3;
         _bus->shop_entered.emit();
       }},
      {"first_shop", [this] { _bus->shop_entered.emit(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lesson);
    start();
    row.cause();
    settle();
    EXPECT_EQ(_manager->showing_id(), row.lesson);
    // The lesson is still on screen here, so the flag was set on showing and not on closing.
    EXPECT_TRUE(flagged(row.lesson));
    TearDown();
  }
}

// On the scripted run, copy_available alone is not enough: the blackboard must also say that the
// reroll of the merge round was served. The signal is sent once without that entry and once with
// it.
TEST_F(TutorialTest, TheMergeLessonWaitsForTheFirstRunsMergePair) {
  start();
  make_curated(2);
  _bus->copy_available.emit();
  settle();
  EXPECT_FALSE(_manager->is_showing()) << "the scripted pair has not been served yet";
  _run->blackboard[std::string(CuratedRun::REROLL_SERVED_KEY)] = CuratedRun::MERGE_PAIR_ROUND;
  _bus->copy_available.emit();
  EXPECT_FALSE(_manager->is_showing()) << "queued at the end of the frame";
  // Unlike the item and shiny lessons, which come up inside their signal, this one needs a frame
  // to pass first.
  _h->step();
  EXPECT_EQ(_manager->showing_id(), "first_merge_available");
}

// emit_battle_entered answers whether the battle should wait. A true answer is a promise that
// sequence_finished will follow, so it may be given only when a lesson really starts. A learned
// lesson or a missing profile must give false, or the battle would wait for a signal that does not
// come.
TEST_F(TutorialTest, TheBattleWaitsOnlyForALessonThatWillEnd) {
  struct Row {
    const char* what;
    bool profile;
    bool learned;
    bool waits;
  };
  for (const Row& row : {Row{"new profile", true, false, true}, Row{"learned", true, true, false},
                         Row{"no profile", false, false, false}}) {
    SCOPED_TRACE(row.what);
    start();
    if (!row.profile) _h->profile().summary.reset();
    if (row.learned) flag("first_battle");
    member(std::string(lessons::BATTLE_TEAM_GROUP));
    EXPECT_EQ(_bus->emit_battle_entered(), row.waits);
    settle();
    EXPECT_EQ(_manager->is_showing(), row.waits);
    EXPECT_EQ(count("sequence_started"), row.waits ? 1 : 0);
    if (row.waits) {
      finish_all();
      EXPECT_EQ(count("sequence_finished"), 1) << "the battle's wait ends";
    }
    TearDown();
  }
}

// The flag is written when the lesson starts, so a manager freed halfway has already spent it. The
// signal that follows must neither show nor queue the lesson in the next manager.
TEST_F(TutorialTest, ALessonNeverReturnsOnceShownEvenWhenTheScreenClosedMidLesson) {
  start();
  _bus->item_bought.emit();
  settle();
  ASSERT_EQ(_manager->showing_id(), "first_item");
  _manager->queue_free();
  _h->step();
  // From here on _manager points to a freed node. Only next may be used, and helpers such as
  // member() or press_continue() are out of bounds.
  auto* next = _screen->make_child<TutorialManager>();
  _bus->item_bought.emit();
  settle();
  EXPECT_FALSE(next->is_showing());
  EXPECT_TRUE(next->queue().empty());
}

// The lock, the objective and the sequence mark are static and outlive the manager, so its
// departure has to reset them. The scene is taken as far as the purchase step because that is
// where all three are in use.
TEST_F(TutorialTest, AManagerFreedMidLessonLeavesTheNextScreenClean) {
  start("redhead");
  make_curated(1);
  member(std::string(TutorialFlags::CURATED_TARGET_SLOT_GROUP));
  _bus->shop_entered.emit();
  settle();
  press_continue();
  // These two checks make sure that there is something to clean up; without them the checks after
  // the free could pass on flags that were never set.
  ASSERT_EQ(TutorialFlags::pending_objective, "buy_monster");
  ASSERT_TRUE(TutorialFlags::inspect_locked);
  _manager->queue_free();
  _h->step();
  EXPECT_FALSE(TutorialFlags::sequence_active);
  EXPECT_FALSE(TutorialFlags::inspect_locked);
  EXPECT_EQ(TutorialFlags::pending_objective, "");
  EXPECT_EQ(count("sequence_finished"), 1) << "a screen waiting for the end goes on";
}

TEST_F(TutorialTest, TheLeavingManagerKeepsItsHandsOffTheNextOnesLesson) {
  start();
  flag("first_shop");
  // The next screen's manager enters, and shows a lesson, before the last one is freed.
  auto* next = _screen->make_child<TutorialManager>();
  // queue_free only marks the node, which lives on until the step below. For a while two managers
  // exist, and the old one is cleaned up after the new one has already set the shared flags.
  _manager->queue_free();
  // The lesson is given straight to the new manager, since a signal on the bus could reach the
  // leaving one too.
  next->queue_tutorial("first_item");
  ASSERT_TRUE(next->is_showing());
  _h->step();
  EXPECT_TRUE(TutorialFlags::sequence_active);
  EXPECT_EQ(count("sequence_finished"), 0);
}

// The lesson has three steps: a message, asking for the creature's card, and opening the inspect
// view from it. The card must stay pinned from the second step to the close, because the last step
// works on that card.
TEST_F(TutorialTest, TheTouchInspectLessonPinsTheCardUntilItCloses) {
  start("redhead", true);
  // The touch version of the shop lesson has its own flag, and here it counts as seen.
  flag("first_shop_touch");
  _run->current_round = 5;
  MonsterRef subject = monster();
  MonsterRef other = monster("dribblet");
  // The bought creature is deliberately not the first in the team, so a manager that simply took
  // the first one would ask for the wrong spotlight.
  _run->team[0] = other;
  _run->team[2] = subject;
  member(std::string(TutorialFlags::INSPECT_SPOTLIGHT_GROUP));
  member(std::string(TutorialFlags::INSPECT_BOX_SPOTLIGHT_GROUP));
  _bus->monster_bought.emit(subject);
  settle();
  ASSERT_EQ(_manager->showing_id(), "first_inspect_touch");
  ASSERT_EQ(_spotlight_requests.size(), 1u);
  EXPECT_EQ(_spotlight_requests[0], subject) << "the bought creature is preferred";
  ASSERT_EQ(_manager->steps().size(), 3u);
  press_continue();

  EXPECT_EQ(TutorialFlags::pending_objective, "select_monster");
  _tips->show_tooltip(other);
  _h->step();
  EXPECT_EQ(_manager->step_index(), 1) << "another creature's card is not the one asked for";
  _tips->show_tooltip(subject);
  EXPECT_TRUE(_tips->is_pinned_to(subject));
  settle();
  ASSERT_EQ(_manager->step_index(), 2);
  EXPECT_EQ(TutorialFlags::pending_objective, "inspect");
  // Leaving the card would normally hide it. The pin has to withstand that, or the player would
  // lose the card that the step points at.
  _tips->hide_tooltip_on_unhover();
  EXPECT_TRUE(_tips->is_pinned_to(subject)) << "held through the last step";

  _bus->inspect_popup_opened.emit();
  settle();
  EXPECT_FALSE(_manager->is_showing());
  EXPECT_FALSE(_tips->is_pinned());
  // The manager lets go of the creature along with the pin, so nothing of the lesson is held after
  // the close.
  EXPECT_EQ(_manager->inspect_subject(), nullptr);
}

// A step whose spotlight disappears is given up and the lesson closes, unless the action it asked
// for was reported in the same frame. Then the report wins and step 2 follows, exactly as it does
// when the slot stays visible.
TEST_F(TutorialTest, AReportInTheFrameItsSpotlightVanishesCountsAsDone) {
  struct Row {
    bool report;
    bool vanish;
    int next_step;  // -1: the lesson closed
  };
  for (const Row& row : {Row{true, true, 2}, Row{false, true, -1}, Row{true, false, 2}}) {
    SCOPED_TRACE(std::string(row.report ? "report" : "") + (row.vanish ? " vanish" : ""));
    start("redhead", true);
    flag("first_shop_touch");
    _run->current_round = 5;
    MonsterRef subject = monster();
    _run->team[0] = subject;
    Control& slot = member(std::string(TutorialFlags::INSPECT_SPOTLIGHT_GROUP));
    member(std::string(TutorialFlags::INSPECT_BOX_SPOTLIGHT_GROUP));
    // Here the shop entry starts the lesson instead of a purchase, and the only creature in the
    // team becomes its subject.
    _bus->shop_entered.emit();
    settle();
    ASSERT_EQ(_manager->showing_id(), "first_inspect_touch");
    press_continue();
    ASSERT_EQ(_manager->step_index(), 1);
    // Within one frame: the slot is hidden (the creature moved) and the card was asked for.
    if (row.vanish) slot.hide();
    // No frame passes between hiding the slot and this report, so the manager meets both at once.
    // A step in between would turn the first row into the second.
    if (row.report) _tips->show_tooltip(subject);
    settle();
    EXPECT_EQ(_manager->step_index(), row.next_step);
    EXPECT_EQ(_manager->is_showing(), row.next_step >= 0);
    TearDown();
  }
}

// Entering the shop again ends a purchase step that was never carried out. interaction_finished
// must still be sent, so that whatever reacted to its start is released. The lesson does not begin
// anew, as its flag was set the first time.
TEST_F(TutorialTest, ShopEntryAbortsAPendingAction) {
  start("redhead");
  make_curated(1);
  member(std::string(TutorialFlags::CURATED_TARGET_SLOT_GROUP));
  _bus->shop_entered.emit();
  settle();
  press_continue();
  ASSERT_EQ(TutorialFlags::pending_objective, "buy_monster");
  _bus->shop_entered.emit();
  settle();
  EXPECT_FALSE(_manager->is_showing());
  EXPECT_EQ(count("interaction_finished"), 1);
}

TEST_F(TutorialTest, TheControllerContinuesWithTheSeatedButtonAndTheMouseByClicking) {
  start();
  member(std::string(TutorialFlags::ITEM_SLOT_GROUP));
  // The pad takes over before the lesson: the button is seated at once.
  _h->press_pad(PadButton::DPAD_DOWN);
  ASSERT_TRUE(_h->input_manager().is_using_controller());
  _bus->item_bought.emit();
  settle();
  ASSERT_EQ(_manager->showing_id(), "first_item");
  EXPECT_TRUE(_manager->continue_button().has_focus());
  EXPECT_TRUE(_manager->ring().visible());
  // The pad's A button acts on whatever has focus, so this works only because the lesson seated
  // the continue button itself.
  _h->press_pad(PadButton::A);
  settle();
  EXPECT_EQ(_manager->step_index(), 1);
  // The mouse takes over: a click on the button goes on; the ring leaves.
  const Rect2 button = _manager->continue_button().screen_rect();
  _h->click(button.center());
  settle();
  EXPECT_FALSE(_manager->is_showing());
  EXPECT_FALSE(_manager->ring().visible());
}

TEST_F(TutorialTest, AContinuePressedWhileTheBoxComesInIsKept) {
  start();
  _bus->item_bought.emit();
  // Two frames are far fewer than the twenty that settle() allows, so the box is still on its way
  // in.
  _h->step(2);
  ASSERT_EQ(_manager->step_index(), 0);
  // The button is pressed directly, because press_continue() first demands that continue is live.
  _manager->continue_button().activate();
  settle();
  EXPECT_EQ(_manager->step_index(), 1) << "one press, one step";
  // The second wait shows that the kept press was used up: if it were applied again, the lesson
  // would move past step 1.
  settle();
  EXPECT_EQ(_manager->step_index(), 1);
}

TEST_F(TutorialTest, TheOverlayTakesThePointerExceptDuringAnActionStep) {
  start("redhead");
  make_curated(1);
  member(std::string(TutorialFlags::CURATED_TARGET_SLOT_GROUP));
  int clicks = 0;
  auto* below = _screen->make_child<Button>("ui.shop.reroll.button");
  below->set_position({10, 300});
  below->set_size({80, 30});
  below->pressed.connect([&] { ++clicks; });
  // A new child lands on top of its siblings. The manager is moved back to the end so that its
  // overlay lies over the button; otherwise the first click would reach the button whatever the
  // overlay does.
  _screen->move_child(_manager, -1);
  _bus->shop_entered.emit();
  settle();
  // This is the centre of the button: 10 + 80 / 2 across and 300 + 30 / 2 down.
  _h->click({50, 315});
  EXPECT_EQ(clicks, 0) << "the dim blocks the screen";
  press_continue();
  _h->click({50, 315});
  // The total is one, so the click made during the message was swallowed and not kept for later.
  EXPECT_EQ(clicks, 1) << "the buy step lets the player work the shop";
}

}  // namespace
}  // namespace kelvari::tutorialtest

// The run summary on a fixed clock: the ceremony's order and timing, which
// buttons pop, the ranked results, what the board shows, the board's
// interactivity, the controller's neighbour tables, the ways out (a new run,
// a refused claim, endless mode) and the screenshot's files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/services.h"
#include "engine/render/render_nodes.h"
#include "engine/ui/button.h"
#include "game/database/game_database.h"
#include "game/online/fake_steam_sdk.h"
#include "game/online/steam_manager.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/run_summary/run_summary_focus.h"
#include "game/presentation/run_summary/run_summary_screenshot.h"
#include "game/presentation/run_summary/run_summary_widgets.h"
#include "game/presentation/run_summary/summary_fixture.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/services/fake_services.h"

namespace kelvari::summarytest {
namespace {

namespace fs = std::filesystem;

// ---- The ceremony ----

// One frame of slack per wait: the fixed clock steps 10 ms at a time.
constexpr double SLACK = 0.015;

TEST_F(SummaryTest, ThreeWinsFillThreeBadgesAtTheirStepWithRisingSounds) {
  open(Ending{3, 0, 9});
  // The whole ceremony runs first; the checks then read the recorded times, so they do not depend
  // on the frame at which this wait ends.
  ASSERT_TRUE(until_ready());
  const double intro = beat_time("intro");
  EXPECT_NEAR(intro, RunSummaryState::OUTCOME_DELAY, SLACK);
  const double first = beat_time("badge:1");
  // The intro animation plays out first, then a badge every 0.2 s.
  EXPECT_GT(first, intro + 0.4);
  EXPECT_NEAR(beat_time("badge:2") - first, RunSummaryState::BADGE_STEP, SLACK);
  EXPECT_NEAR(beat_time("badge:3") - beat_time("badge:2"), RunSummaryState::BADGE_STEP, SLACK);
  EXPECT_FALSE(has_beat("badge:4"));
  // Badges are numbered from 1 and sounds from 0, so badge:1 goes with sound:0 and badge:3 with
  // sound:2.
  EXPECT_EQ(beats_starting("sound:"), (std::vector<std::string>{"sound:0", "sound:1", "sound:2"}));
  EXPECT_FALSE(has_beat("final_badge"));
  int filled = 0;
  for (RunSummaryBadgeSlot* slot : screen().badge_slots()) filled += slot->filled() ? 1 : 0;
  EXPECT_EQ(filled, 3);
  // A lost run: its stinger, no confetti, and the ceremony ends before the buttons.
  EXPECT_TRUE(has_beat("stinger:lost"));
  EXPECT_FALSE(has_beat("confetti"));
  // The pause after the last badge has to pass before the intro ends. The slack is taken off
  // because the recorded time may fall a frame short of the exact sum.
  EXPECT_LT(beat_time("badge:3") + RunSummaryState::AFTER_BADGES - SLACK, beat_time("intro_end"));
  EXPECT_LT(beat_time("intro_end"), beat_time("pop:ScreenshotButton"));
}

TEST_F(SummaryTest, TheTenthBadgeComesAfterAPauseWithItsOwnAnimationAndTheCrowd) {
  open(Ending{10, 2, 12});
  ASSERT_TRUE(until_ready());
  // Just badges 2 to 9 are compared with the one before. The tenth is recorded as final_badge and
  // not as badge:10, so its longer pause is measured from badge:9 further down.
  for (int i = 2; i <= 9; ++i)
    EXPECT_NEAR(beat_time("badge:" + std::to_string(i)) - beat_time("badge:" + std::to_string(i - 1)),
                RunSummaryState::BADGE_STEP, SLACK)
        << i;
  EXPECT_FALSE(has_beat("badge:10"));
  EXPECT_NEAR(beat_time("final_badge") - beat_time("badge:9"), RunSummaryState::FINAL_BADGE_PAUSE, SLACK);
  EXPECT_TRUE(has_beat("impact"));
  EXPECT_TRUE(screen().badge_slots()[9]->filled());
  // Nine sounds of the list (the last one held past its end), the tenth its own.
  std::vector<std::string> sounds = beats_starting("sound:");
  // Badge n plays sound min(n - 1, 7): badge 8 plays sound:7 and badge 9, which would need an
  // eighth, repeats it.
  ASSERT_EQ(sounds.size(), 9u);
  EXPECT_EQ(sounds.back(), "sound:7");
  EXPECT_TRUE(has_beat("stinger:won"));
  EXPECT_TRUE(has_beat("confetti"));
  EXPECT_GT(screen().confetti_alive(), 0);
}

TEST_F(SummaryTest, AnEndlessRunCountsUpAtATenthOfASecondWithTheSoundHoldingOnItsLast) {
  RunSummaryState& s = open(Ending{12, 1, 14, true});
  // Read before any frame is stepped: entering the screen already swaps the ten slots for the
  // counter and sets it to x0.
  EXPECT_FALSE(s.badges_panel().visible());
  EXPECT_TRUE(s.endless_badges().visible());
  EXPECT_EQ(s.endless_badges().count_label().text(), "x0");
  ASSERT_TRUE(until_ready());
  for (int n = 2; n <= 12; ++n)
    EXPECT_NEAR(beat_time("count:" + std::to_string(n)) - beat_time("count:" + std::to_string(n - 1)),
                RunSummaryEndlessBadges::COUNT_INTERVAL, SLACK)
        << n;
  std::vector<std::string> expected;
  // For twelve wins this gives sounds 0 to 6 once each and then sound:7 five times, for the counts
  // 8 to 12.
  for (int n = 1; n <= 12; ++n) expected.push_back("sound:" + std::to_string(std::min(n - 1, 7)));
  EXPECT_EQ(beats_starting("sound:"), expected);
  EXPECT_TRUE(has_beat("earned"));
  EXPECT_EQ(s.endless_badges().count_label().text(), "x12");
  EXPECT_FALSE(has_beat("badge:1"));
}

TEST_F(SummaryTest, TheEndlessCounterShowsNoughtAndReturnsAtOnceForNoWins) {
  auto* counter = h->root().add_child(std::make_unique<RunSummaryEndlessBadges>());
  std::vector<int> counted;
  counter->counted.connect([&](int n) { counted.push_back(n); });
  bool done = false;
  // The counter and the flag are passed as arguments and not captured. The coroutine keeps its
  // parameters in its own frame, while captures would belong to the lambda object, which is gone
  // at the end of this statement.
  [](RunSummaryEndlessBadges* c, bool* out) -> Task<> {
    co_await c->play_count_up(0);
    *out = true;
  }(counter, &done)
                                                   .detach();
  // No frame was stepped since the call, so the count for no wins finished without waiting for the
  // clock.
  EXPECT_TRUE(done);
  EXPECT_EQ(counter->count_label().text(), "x0");
  EXPECT_TRUE(counted.empty());
  counter->queue_free();
}

struct ButtonCase {
  // Becomes part of the test's name, so it must be unique within the suite and hold only letters,
  // digits and underscores.
  const char* name;
  Ending ending;
  bool endless_enabled;
  // The "pop:" beats in the order they must be recorded; a button that is not offered has no beat
  // at all.
  std::vector<std::string> popped;
};

class SummaryButtons : public SummaryTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(SummaryButtons, PopInOrderAWonRunOffersEndlessOnlyWhenTheSettingAllows) {
  enable_endless_mode(GetParam().endless_enabled);
  RunSummaryState& s = open(GetParam().ending);
  // Entering the screen leaves all four buttons hidden, including those that will pop later.
  for (RunSummaryState::MainButton b : {RunSummaryState::MainButton::SCREENSHOT, RunSummaryState::MainButton::ENDLESS,
                                        RunSummaryState::MainButton::NEW_RUN, RunSummaryState::MainButton::CONTINUE})
    EXPECT_FALSE(s.button(b).visible());
  ASSERT_TRUE(until_ready());
  EXPECT_EQ(beats_starting("pop:"), GetParam().popped);
  // Popped 0.1 s apart; ready 0.2 s after the last.
  const std::vector<std::string> pops = beats_starting("pop:");
  // The spacing is taken between the buttons that did pop, so leaving out the endless button must
  // close the gap and not leave a double pause.
  for (size_t i = 1; i < pops.size(); ++i)
    EXPECT_NEAR(beat_time(pops[i]) - beat_time(pops[i - 1]), RunSummaryState::BUTTON_POP_STAGGER, SLACK);
  EXPECT_NEAR(beat_time("buttons_ready") - beat_time(pops.back()), RunSummaryState::BUTTON_POP_DURATION, SLACK);
  // Endless is the one button that differs between the cases, so four pops mean that it was among
  // them.
  EXPECT_EQ(s.button(RunSummaryState::MainButton::ENDLESS).visible(), pops.size() == 4);
  EXPECT_EQ(s.button(RunSummaryState::MainButton::CONTINUE).mouse_filter(), MouseFilter::STOP);
}

// Endless is offered for a won run that is not endless yet, with the setting on. Each of the last
// three cases breaks one of these conditions: the setting is off, the run has four wins, or it was
// already endless with fifteen.
INSTANTIATE_TEST_SUITE_P(
    Runs, SummaryButtons,
    ::testing::Values(
        ButtonCase{"won_endless_on",
                   {10, 2, 12},
                   true,
                   {"pop:ScreenshotButton", "pop:EndlessButton", "pop:NewRunButton", "pop:ContinueButton"}},
        ButtonCase{
            "won_endless_off", {10, 2, 12}, false, {"pop:ScreenshotButton", "pop:NewRunButton", "pop:ContinueButton"}},
        ButtonCase{
            "lost_endless_on", {4, 0, 8}, true, {"pop:ScreenshotButton", "pop:NewRunButton", "pop:ContinueButton"}},
        ButtonCase{"endless_run_ended",
                   {15, 0, 17, true},
                   true,
                   {"pop:ScreenshotButton", "pop:NewRunButton", "pop:ContinueButton"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SummaryTest, ButtonsIgnoreThePointerUntilTheyHavePopped) {
  RunSummaryState& s = open(Ending{2, 0, 6});
  // 0.2 s is well inside the ceremony, before the first button pops.
  step(0.2);
  for (RunSummaryState::MainButton b : {RunSummaryState::MainButton::SCREENSHOT, RunSummaryState::MainButton::NEW_RUN,
                                        RunSummaryState::MainButton::CONTINUE})
    EXPECT_EQ(s.button(b).mouse_filter(), MouseFilter::IGNORE);
  // A press before the screen is ready goes nowhere.
  s.press_continue();
  // Leaving takes about 0.4 s once it has begun, so a full second would show a request if the
  // early press had been accepted.
  step(1.0);
  EXPECT_EQ(s.requested_screen(), "");
}

// ---- Ranked results ----

struct UnlockCase {
  const char* name;
  Ending ending;
  // The profile's count after this run: 1 with a won run means that this was the first. In the
  // lost case the 1 stands for an earlier win, so nothing is shown.
  int runs_won;
  bool shown;
};

class SummaryRankedUnlock : public SummaryTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(SummaryRankedUnlock, ComesOnlyAfterTheProfilesFirstWonCasualRun) {
  h->profile().runs_won = GetParam().runs_won;
  RunSummaryState& s = open(GetParam().ending);
  // step_until() and not until_ready(), because the latter confirms popups on its way and could
  // close this one before it is checked.
  ASSERT_TRUE(step_until([&] { return s.buttons_ready(); }, 30.0));
  // Time for the popup to open after the buttons, and for its absence in the other cases to mean
  // something.
  step(0.5);
  EXPECT_EQ(s.ranked_unlock_popup().visible(), GetParam().shown);
  EXPECT_EQ(has_beat("ranked_unlock"), GetParam().shown);
  if (GetParam().shown) {
    // After the buttons, and the board waits while it shows.
    EXPECT_GT(beat_time("ranked_unlock"), beat_time("buttons_ready") - SLACK);
    EXPECT_FALSE(s.board_interactive());
    confirm_popups();
    step(0.5);
    EXPECT_FALSE(s.ranked_unlock_popup().visible());
    EXPECT_TRUE(s.board_interactive());
  }
}

// The first case meets every condition; the others change one each: a second win, a ranked run, a
// lost run.
INSTANTIATE_TEST_SUITE_P(Runs, SummaryRankedUnlock,
                         ::testing::Values(UnlockCase{"first_won_casual", {10, 2, 12}, 1, true},
                                           UnlockCase{"second_won_casual", {10, 2, 12}, 2, false},
                                           UnlockCase{"first_won_ranked", {10, 2, 12, false, true}, 1, false},
                                           UnlockCase{"lost_casual", {6, 0, 9}, 1, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SummaryTest, TheRankPopupWaitsForTheSettlementAndComesOnlyForARankedRunWithAChange) {
  // Casual: nothing asked of the settlement.
  open(Ending{10, 2, 12});
  ASSERT_TRUE(until_ready());
  EXPECT_TRUE(profile->asked.empty() ||
              std::find(profile->asked.begin(), profile->asked.end(), "settlement") == profile->asked.end());
  EXPECT_FALSE(has_beat("rank_popup"));

  // Ranked without a change recorded: settled, no popup.
  profile->asked.clear();
  open(Ending{5, 0, 9, false, true});
  ASSERT_TRUE(until_ready());
  // The change is taken only after the settlement was waited for. Even with nothing recorded both
  // are asked, and the empty answer is what keeps the popup away.
  EXPECT_EQ(profile->asked, (std::vector<std::string>{"settlement", "rank_change"}));
  EXPECT_FALSE(has_beat("rank_popup"));
  // Settled at once: the waiting line never comes, also after its second has passed.
  step(1.5);
  EXPECT_FALSE(has_beat("settlement_notice"));
  EXPECT_FALSE(screen().notice_label().visible());

  // Ranked with a change: the popup after the badges, its change taken once.
  profile->asked.clear();
  profile->rank_change =
      Dict{{"old_tier", "gold"}, {"old_sub", 5}, {"old_stars", 1}, {"delta_stars", 2}, {"new_tier", "gold"}};
  open(Ending{10, 2, 12, false, true});
  // Waits without confirming, so the popup is still open for the checks below; until_ready() then
  // presses its button.
  ASSERT_TRUE(step_until([&] { return screen().rank_popup().visible(); }));
  EXPECT_GT(beat_time("rank_popup"), beat_time("final_badge"));
  EXPECT_FALSE(screen().buttons_ready());
  ASSERT_TRUE(until_ready());
  EXPECT_TRUE(has_beat("rank_popup_closed"));
  // The profile double hands the change out by exchanging it for an empty one, so an empty field
  // here proves that it was taken.
  EXPECT_TRUE(profile->rank_change.empty());
  // The tier stays gold, so there is no master standing to fetch.
  EXPECT_FALSE(has_beat("master_refresh"));
}

TEST_F(SummaryTest, AChangeIntoMasterRefreshesTheStandingBeforeThePopup) {
  h->profile().tutorial_flags.insert(RankChangePopup::MASTER_TUTORIAL_FLAG);
  profile->rank_change = Dict{{"old_tier", "diamond"}, {"old_sub", 1},         {"old_stars", 4},
                              {"delta_stars", 2},      {"new_tier", "master"}, {"new_mmr", 2300}};
  open(Ending{10, 2, 12, false, true});
  ASSERT_TRUE(until_ready());
  EXPECT_EQ(profile->asked, (std::vector<std::string>{"settlement", "rank_change", "master_refresh"}));
  // The standing is fetched before the popup opens (in the same frame: the fake answers at once).
  std::vector<std::string> order;
  // Both beats may carry the same time, so their order is read from their places in the timeline
  // and not from beat_time().
  for (const RunSummaryState::Beat& b : screen().timeline())
    if (b.what == "master_refresh" || b.what == "rank_popup") order.push_back(b.what);
  EXPECT_EQ(order, (std::vector<std::string>{"master_refresh", "rank_popup"}));
}

TEST_F(SummaryTest, ASlowSettlementShowsItsWaitingLineAfterASecond) {
  // Without an immediate answer the settlement stays pending until answer() is called, which holds
  // the ceremony at its wait.
  profile->settlement.immediate.reset();
  RunSummaryState& s = open(Ending{4, 0, 8, false, true});
  ASSERT_TRUE(step_until([&] { return has_beat("settlement_wait"); }));
  // The waiting line is due one second after the wait began: half a second is too early, and the
  // 0.6 s that follow bring the total to 1.1 s.
  step(0.5);
  EXPECT_FALSE(s.notice_label().visible());
  step(0.6);
  EXPECT_TRUE(s.notice_label().visible());
  EXPECT_EQ(s.notice_label().text(), tr(RunSummaryState::SETTLEMENT_WAIT_KEY));
  // Once answered, the ceremony goes on to its buttons and the waiting line has to be gone.
  profile->settlement.answer(true);
  ASSERT_TRUE(until_ready());
  EXPECT_FALSE(s.notice_label().visible());
}

// ---- What the board shows ----

struct LivesCase {
  const char* name;
  int lives;
  bool second_chance;
  std::string shown;
  std::string icon;
};

class SummaryLives : public SummaryTest, public ::testing::WithParamInterface<LivesCase> {};

TEST_P(SummaryLives, NeverBelowNoughtAndTheSecondChanceIconOnlyWithLivesLeft) {
  // The wins follow from the lives so that the ending is consistent: with lives left the run was
  // won with ten badges, without any it was lost with four.
  RunSummaryState& s =
      open(Ending{GetParam().lives > 0 ? 10 : 4, GetParam().lives, 11, false, false, GetParam().second_chance});
  EXPECT_EQ(s.lives_label().text(), GetParam().shown);
  EXPECT_EQ(s.lives_icon().texture(), GetParam().icon);
  EXPECT_EQ(s.day_label().text(), "Day 11");
}

// A used second chance alone does not change the icon: with no lives left the plain one is shown.
// Lives of -2 read as 0.
INSTANTIATE_TEST_SUITE_P(Runs, SummaryLives,
                         ::testing::Values(LivesCase{"out_after_second_chance", 0, true, "0", LivesIcons::LIFE_ICON},
                                           LivesCase{"won_with_second_chance", 2, true, "2",
                                                     LivesIcons::SECOND_CHANCE_ICON},
                                           LivesCase{"won_without", 3, false, "3", LivesIcons::LIFE_ICON},
                                           LivesCase{"below_nought", -2, false, "0", LivesIcons::LIFE_ICON}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SummaryTest, TrinketsHeldAndUsedAreGroupedAndUnknownOnesLeftOut) {
  const GameDatabase& db = *GameDatabase::find();
  const std::vector<TrinketRef> pool = db.get_all_valid_trinkets_by_tier(1, "starter");
  // The test takes two different trinkets from this pool, so it stops here if the content has
  // fewer.
  ASSERT_GE(pool.size(), 2u);
  const std::string a = pool[0]->id;
  const std::string b = pool[1]->id;
  RunSummaryState& s = open(Ending{}, [&](RunData& run) {
    // Held a, b, a become two icons, a with a count of 2 and b. The used a is a third icon of its
    // own, after the held ones and not merged with them. The unknown id is dropped from both
    // lists, which leaves the three icons expected below.
    run.trinkets().held = {a, b, a, "no_such_trinket"};
    run.trinkets().used = {"no_such_trinket", a};
  });
  const std::vector<TrinketIcon*>& icons = s.trinket_icons();
  ASSERT_EQ(icons.size(), 3u);
  struct Shown {
    std::string id;
    bool used;
  };
  const Shown expected[] = {{a, false}, {b, false}, {a, true}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(icons[i]->current_trinket()->id, expected[i].id) << i;
    EXPECT_EQ(icons[i]->is_used(), expected[i].used) << i;
  }
  // Two held copies read as a count; a single one shows none.
  EXPECT_NE(icons[0]->count_label().text().find('2'), std::string::npos) << icons[0]->count_label().text();
  EXPECT_EQ(icons[1]->count_label().text().find('2'), std::string::npos) << icons[1]->count_label().text();
  EXPECT_EQ(icons[2]->count_label().text().find('2'), std::string::npos) << icons[2]->count_label().text();
}

TEST_F(SummaryTest, TheTeamIsShownReversedWithTheFirstPlaceInTheLastSlot) {
  RunSummaryState& s = open(Ending{}, [&](RunData& run) {
    // A failed ASSERT would leave only this edit, not the test, and the run would go on unchanged.
    ASSERT_GE(run.team.size(), 2u);
    // Brings the team to its full length; places added at the end are empty.
    run.team.resize(RunData::TEAM_SIZE);
    // One gap in the middle stays a gap.
    run.team[2] = nullptr;
  });
  const RunRef run = s.run();
  ASSERT_TRUE(run);
  const std::vector<RunSummaryMonsterSlot*>& layout = s.layout_slots();
  ASSERT_EQ(layout.size(), static_cast<size_t>(RunData::TEAM_SIZE));
  for (int i = 0; i < RunData::TEAM_SIZE; ++i) {
    // Place i sits at TEAM_SIZE - 1 - i: place 0 in the last slot, place 1 in the one before it.
    // The gap must keep its slot, so the others do not close up.
    RunSummaryMonsterSlot* slot = layout[static_cast<size_t>(RunData::TEAM_SIZE - 1 - i)];
    // The screen's run was rebuilt from a dictionary, so its team may be shorter than TEAM_SIZE;
    // places past its end count as empty.
    const MonsterRef placed = i < static_cast<int>(run->team.size()) ? run->team[static_cast<size_t>(i)] : nullptr;
    ASSERT_EQ(slot->get_monster() != nullptr, placed != nullptr) << "place " << i;
    if (placed) {
      EXPECT_EQ(slot->get_monster(), placed) << "place " << i;
    }
  }
  // team_slots() goes by place in the team and layout_slots() by position in the grid; both point
  // to the same slots.
  EXPECT_EQ(s.team_slots().front(), layout.back());
}

TEST_F(SummaryTest, AnUnknownTrainerShowsTheUsualOne) {
  RunSummaryState& s = open(Ending{}, [](RunData& run) { run.trainer_id = "nobody_we_know"; });
  EXPECT_EQ(s.shown_trainer_id(), RunSummaryState::FALLBACK_TRAINER_ID);
  EXPECT_FALSE(s.trainer_picture().texture().empty());
}

// ---- Reading the board ----

TEST_F(SummaryTest, TheBoardIsReadableOnlyWhenReadyNotLeavingAndNothingIsOnTop) {
  enable_endless_mode(true);
  RunSummaryState& s = open(Ending{10, 2, 12});
  step(0.5);
  // The ceremony is still running, so the first of the three conditions, being ready, is not met.
  EXPECT_FALSE(s.board_interactive());
  ASSERT_TRUE(until_ready());
  step(0.05);
  EXPECT_TRUE(s.board_interactive());
  // The slots' mouse filter follows the same state: STOP takes the pointer, IGNORE lets it pass
  // while the board cannot be read.
  EXPECT_EQ(s.layout_slots().back()->mouse_filter(), MouseFilter::STOP);

  // A modal on top.
  s.button(RunSummaryState::MainButton::ENDLESS).pressed.emit();
  step(0.05);
  EXPECT_FALSE(s.board_interactive());
  EXPECT_EQ(s.layout_slots().back()->mouse_filter(), MouseFilter::IGNORE);
  s.endless_confirmation().cancel_button->pressed.emit();
  step(0.5);
  EXPECT_TRUE(s.board_interactive());

  // The tutorial running a sequence.
  TutorialFlags::sequence_active = true;
  step(0.05);
  EXPECT_FALSE(s.board_interactive());
  // The flag is static and would carry over into later tests. The check before this uses EXPECT,
  // since a failing ASSERT would return with the flag still set.
  TutorialFlags::sequence_active = false;
  step(0.05);
  EXPECT_TRUE(s.board_interactive());

  // Inspecting, then leaving closes it and stops the reading.
  RunSummaryMonsterSlot* slot = s.layout_slots().back();
  ASSERT_TRUE(slot->get_monster());
  // The result says whether the popup was opened by this call, so a second request for the same
  // creature is refused while it is open.
  EXPECT_TRUE(s.request_inspect(slot->get_monster()));
  EXPECT_FALSE(s.request_inspect(slot->get_monster())) << "already open";
  s.press_continue();
  step(0.05);
  EXPECT_FALSE(s.board_interactive());
  EXPECT_FALSE(s.inspect_popup().is_open());
  // Leaving refuses new inspections as well, although the popup has been closed and the creature
  // is still in its slot.
  EXPECT_FALSE(s.request_inspect(slot->get_monster()));
}

TEST_F(SummaryTest, HoveringACreatureShowsItsCardAndTheRightButtonInspectsIt) {
  RunSummaryState& s = open(Ending{10, 2, 12});
  RunSummaryMonsterSlot* slot = s.layout_slots().back();
  ASSERT_TRUE(slot->get_monster());
  const Vec2 centre = slot->global_rect().position + slot->global_rect().size * 0.5;
  // Before the buttons are ready the board is not read.
  step(0.3);
  // The pointer is over a creature, but during the ceremony no card may come up.
  h->send(InputEvent::mouse_motion(centre, {1, 0}));
  EXPECT_FALSE(s.tooltip().description_box().is_visible_in_tree());
  // Moves the pointer off the slot again, so that the next motion onto it is a fresh entry, made
  // when the board can be read.
  h->send(InputEvent::mouse_motion({5, 5}, {-1, 0}));
  ASSERT_TRUE(until_ready());
  step(0.05);
  h->send(InputEvent::mouse_motion(centre, {1, 0}));
  step(0.05);
  EXPECT_TRUE(slot->hover_visual());
  EXPECT_TRUE(s.tooltip().description_box().is_visible_in_tree());
  EXPECT_TRUE(s.tooltip().description_box().current_data().monster() == slot->get_monster());
  h->send(InputEvent::mouse_button(MouseButton::RIGHT, true, centre));
  h->send(InputEvent::mouse_button(MouseButton::RIGHT, false, centre));
  step(0.05);
  EXPECT_TRUE(s.inspect_popup().is_open());
  // The card gives way to the popup, although the pointer has not left the creature.
  EXPECT_FALSE(s.tooltip().description_box().is_visible_in_tree());
}

TEST_F(SummaryTest, AMonsterSlotLightsOnlyWithACreatureAndReportsTheRightButton) {
  // The slot stands alone in the tree without a summary screen, so what is heard comes from the
  // slot itself.
  auto* slot = h->root().add_child(std::make_unique<RunSummaryMonsterSlot>());
  std::vector<std::string> heard;
  slot->hovered.connect([&](RunSummaryMonsterSlot*) { heard.push_back("hovered"); });
  slot->inspect_requested.connect([&](RunSummaryMonsterSlot*) { heard.push_back("inspect"); });
  slot->set_hover_visual(true);
  EXPECT_FALSE(slot->hover_visual()) << "no creature to light";
  // False means that the event was not used; an empty slot reports no inspection either.
  EXPECT_FALSE(slot->gui_input(InputEvent::mouse_button(MouseButton::RIGHT, true, {10, 10})));
  const GameDatabase& db = *GameDatabase::find();
  // The visual holds its creature weakly, as the run would hold it.
  const MonsterRef creature = MonsterInstance::create(db.get_all_species().front());
  slot->update(creature);
  slot->set_hover_visual(true);
  EXPECT_TRUE(slot->hover_visual());
  EXPECT_TRUE(slot->gui_input(InputEvent::mouse_button(MouseButton::RIGHT, true, {10, 10})));
  // Taking the creature away must also switch the light off, or an empty slot would stay lit.
  slot->update(nullptr);
  EXPECT_FALSE(slot->hover_visual());
  EXPECT_EQ(slot->get_monster(), nullptr);
  // One entry in all: the right button on the empty slot reported nothing, and setting the hover
  // visual by hand does not emit hovered.
  EXPECT_EQ(heard, (std::vector<std::string>{"inspect"}));
  slot->queue_free();
}

// ---- Controller neighbours ----

TEST(SummaryFocusLinks, ButtonsSlotsAndTrinketsLinkByTheirGrids) {
  // Buttons S E N C; a 3-column team of six places with place 1 (layout 4)
  // empty; five trinkets in rows of four.
  std::vector<std::unique_ptr<Control>> owned;
  // The controls stay owned here while the layout holds plain pointers. Growing the vector moves
  // the unique_ptrs but not the controls, so those pointers remain valid.
  const auto make = [&] {
    owned.push_back(std::make_unique<Control>());
    return owned.back().get();
  };
  SummaryFocusLayout layout;
  for (int i = 0; i < 4; ++i) layout.buttons.push_back(make());
  for (int i = 0; i < 6; ++i) layout.slots.push_back(make());
  layout.occupied = {true, true, true, true, false, true};
  layout.slot_columns = 3;
  for (int i = 0; i < 5; ++i) layout.trinkets.push_back(make());
  layout.trinket_columns = 4;
  layout.default_button = layout.buttons[2];
  const auto links = summary_focus_links(layout);
  const auto& B = layout.buttons;
  const auto& S = layout.slots;
  const auto& T = layout.trinkets;
  struct Row {
    Control* from;
    // Written in the order left, right, up, down. A control that names itself keeps the focus in
    // that direction.
    FocusLinks want;
  };
  // Slot 3 goes right to slot 5, past the empty 4, and slot 2 goes on right into the next row.
  // Below slot 1 would be 1 + 3 = 4, which is empty, so it leads to the first trinket. Trinket 0
  // leads down to 0 + 4 = 4, but trinket 3 would need a seventh index, so it goes to the default
  // button. The buttons lead up to the last trinket.
  const Row rows[] = {
      {B[0], {B[0], B[1], T[4], B[0]}},
      {B[3], {B[2], B[3], T[4], B[3]}},
      {S[0], {S[0], S[1], S[0], S[3]}},
      {S[2], {S[1], S[3], S[2], S[5]}},
      // Below the empty place: the trinkets.
      {S[1], {S[0], S[2], S[1], T[0]}},
      {S[3], {S[2], S[5], S[0], T[0]}},
      {S[5], {S[3], S[5], S[2], T[0]}},
      {T[0], {T[0], T[1], S[5], T[4]}},
      {T[3], {T[2], T[4], S[5], B[2]}},
      {T[4], {T[3], T[4], T[0], B[2]}},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(links.count(r.from));
    const FocusLinks& got = links.at(r.from);
    EXPECT_EQ(got.left, r.want.left);
    EXPECT_EQ(got.right, r.want.right);
    EXPECT_EQ(got.up, r.want.up);
    EXPECT_EQ(got.down, r.want.down);
  }
  EXPECT_FALSE(links.count(S[4])) << "an empty place takes no focus";

  // No trinkets: the slots lead down to the default button and the buttons up to the last creature.
  layout.trinkets.clear();
  const auto bare = summary_focus_links(layout);
  EXPECT_EQ(bare.at(S[3]).down, B[2]);
  EXPECT_EQ(bare.at(B[1]).up, S[5]);
  // Nothing at all above the buttons: they keep the focus.
  layout.occupied.assign(6, false);
  // With no slot occupied and no trinkets left, nothing above can take the focus, so up names the
  // button itself.
  EXPECT_EQ(summary_focus_links(layout).at(B[1]).up, B[1]);
}

// ---- The ways out ----

TEST_F(SummaryTest, ContinueFadesOutAndGoesToTheTitle) {
  RunSummaryState& s = open(Ending{3, 0, 9});
  ASSERT_TRUE(until_ready());
  s.button(RunSummaryState::MainButton::CONTINUE).pressed.emit();
  // The screen counts as leaving from the press on, before any frame is stepped; the request for
  // the next screen comes when the fade is over.
  EXPECT_TRUE(s.leaving());
  ASSERT_TRUE(step_until([&] { return !s.requested_screen().empty(); }));
  EXPECT_EQ(s.requested_screen(), "title");
  // The fade lasts 0.4 s; the tolerance of 0.05 s allows for five frames of the fixed clock.
  EXPECT_NEAR(beat_time("request:title") - beat_time("transition_out"), 0.4, 0.05);
}

TEST_F(SummaryTest, ANewRunWhileRankedIsLockedStartsACasualStarterRunWithoutTheSetChoice) {
  // Without a won run the ranked mode is still locked, so there is no choice to offer.
  h->profile().runs_won = 0;
  RunSummaryState& s = open(Ending{4, 0, 8});
  ASSERT_TRUE(until_ready());
  s.button(RunSummaryState::MainButton::NEW_RUN).pressed.emit();
  EXPECT_FALSE(s.set_select().visible());
  ASSERT_TRUE(step_until([&] { return !s.requested_screen().empty(); }));
  EXPECT_EQ(s.requested_screen(), "trainer_select");
  // The set is claimed from the profile exactly once, and with the default set, since the player
  // was not asked.
  EXPECT_EQ(profile->claimed_sets, (std::vector<std::string>{"starter"}));
  const RunRef live = game->manager().data();
  ASSERT_TRUE(live);
  EXPECT_EQ(live->active_set_id, "starter");
  EXPECT_FALSE(live->is_ranked);
  // The screen keeps showing the finished run while the manager already holds the new one, so the
  // two ids must differ.
  EXPECT_NE(live->run_id, s.run()->run_id);
}

TEST_F(SummaryTest, ANewRunWithRankedOpenAsksForTheSet) {
  h->profile().runs_won = 3;
  RunSummaryState& s = open(Ending{4, 0, 8});
  ASSERT_TRUE(until_ready());
  s.button(RunSummaryState::MainButton::NEW_RUN).pressed.emit();
  step(0.3);
  EXPECT_TRUE(s.set_select().visible());
  // Nothing may be claimed while the choice is open, as the player can still back out of it.
  EXPECT_TRUE(profile->claimed_sets.empty());
  // Stands for the player's choice: the set's id, and true for a ranked run, which the new run
  // must carry.
  s.set_select().confirmed.emit("starter", true);
  ASSERT_TRUE(step_until([&] { return !s.requested_screen().empty(); }));
  EXPECT_EQ(s.requested_screen(), "trainer_select");
  ASSERT_TRUE(game->manager().data());
  EXPECT_TRUE(game->manager().data()->is_ranked);
}

TEST_F(SummaryTest, ARefusedClaimPlaysTheWayOutBackwardsAndTheScreenIsUsableAgain) {
  // Leaves the claim pending, so the test decides when and how it is answered.
  profile->claims.immediate.reset();
  RunSummaryState& s = open(Ending{4, 0, 8});
  ASSERT_TRUE(until_ready());
  s.press_new_run();
  ASSERT_TRUE(step_until([&] { return profile->claims.waiting() == 1; }));
  EXPECT_TRUE(s.leaving());
  // Longer than the 0.4 s of the way out, so the animation has reached its end when the refusal
  // comes and has to be wound back in full.
  step(0.6);
  profile->claims.answer(false);
  ASSERT_TRUE(step_until([&] { return has_beat("usable_again"); }));
  EXPECT_FALSE(s.leaving());
  EXPECT_EQ(s.requested_screen(), "");
  EXPECT_FALSE(game->manager().data()) << "no run was started";
  // The way out was wound back: the cover is gone and the buttons work.
  EXPECT_FALSE(s.animation_player().is_playing());
  step(0.05);
  EXPECT_TRUE(s.board_interactive());
  // Leaving by another button must work after the refusal, which shows that no leftover of the
  // first attempt blocks it.
  s.press_continue();
  ASSERT_TRUE(step_until([&] { return !s.requested_screen().empty(); }));
  EXPECT_EQ(s.requested_screen(), "title");
}

TEST_F(SummaryTest, EndlessConfirmedDuringANewRunsClaimChangesNothing) {
  enable_endless_mode(true);
  // The pending claim keeps the screen in the middle of leaving, which is the time span this test
  // is about.
  profile->claims.immediate.reset();
  RunSummaryState& s = open(Ending{10, 2, 12});
  ASSERT_TRUE(until_ready());
  s.button(RunSummaryState::MainButton::ENDLESS).pressed.emit();
  step(0.3);
  ASSERT_TRUE(s.endless_confirmation().visible());
  // The new run is asked for while the confirmation is still up (a pointer and a pad at once).
  s.press_new_run();
  ASSERT_TRUE(step_until([&] { return profile->claims.waiting() == 1; }));
  // Accepting this would give the finished run to the manager as an endless one while a new run is
  // being claimed.
  s.endless_confirmation().confirm_button->pressed.emit();
  step(0.2);
  EXPECT_FALSE(game->manager().data()) << "the finished run must stay finished";
  EXPECT_FALSE(has_beat("endless"));
  // Every button is deaf while leaving.
  s.press_endless();
  s.press_continue();
  s.take_screenshot();
  EXPECT_FALSE(s.endless_confirmation().visible());
  profile->claims.answer(true);
  ASSERT_TRUE(step_until([&] { return !s.requested_screen().empty(); }));
  EXPECT_EQ(s.requested_screen(), "trainer_select");
  ASSERT_TRUE(game->manager().data());
  // The manager ends up with the claimed new run: another id than the finished one, and not
  // endless in spite of the confirmation.
  EXPECT_NE(game->manager().data()->run_id, s.run()->run_id);
  EXPECT_FALSE(game->manager().data()->is_endless_mode);
}

TEST_F(SummaryTest, EndlessModeTakesTheRunOnWithTheLassoedCreatureBeforeTheShop) {
  enable_endless_mode(true);
  const GameDatabase& db = *GameDatabase::find();
  const MonsterRef caught = MonsterInstance::create(db.get_all_species().back());
  const std::string caught_species = caught->data->id;
  // The run ends with a creature caught but not yet handed over: the armed flag is set and the
  // creature lies serialized on the blackboard.
  RunSummaryState& s = open(Ending{10, 2, 12}, [&](RunData& run) {
    run.blackboard[std::string(RunData::MAGIC_LASSO_ARMED_KEY)] = true;
    run.blackboard[std::string(RunData::DEFERRED_LASSO_KEY)] = caught->serialize();
  });
  // Counts the filled places of team and bench before the run goes on; the empty ones are null and
  // are skipped.
  const size_t creatures_before = [&] {
    size_t n = 0;
    for (const auto& m : s.run()->team) n += m ? 1 : 0;
    for (const auto& m : s.run()->bench) n += m ? 1 : 0;
    return n;
  }();
  ASSERT_TRUE(until_ready());
  s.press_endless();
  step(0.3);
  s.endless_confirmation().confirm_button->pressed.emit();
  ASSERT_TRUE(step_until([&] { return !s.requested_screen().empty(); }));
  EXPECT_EQ(s.requested_screen(), "shop");
  const RunRef live = game->manager().data();
  ASSERT_TRUE(live);
  // The same run continues, unlike a new run, which gets an id of its own.
  EXPECT_EQ(live->run_id, s.run()->run_id);
  EXPECT_TRUE(live->is_endless_mode);
  size_t creatures = 0;
  bool found = false;
  for (const MonsterList* list : {&live->team, &live->bench}) {
    for (const auto& m : *list) {
      if (!m) continue;
      ++creatures;
      found = found || m->data->id == caught_species;
    }
  }
  // By the time the shop is requested exactly one creature has been added. It may stand on the
  // team or on the bench, so both lists were searched.
  EXPECT_EQ(creatures, creatures_before + 1);
  EXPECT_TRUE(found);
  // The entry is removed once the creature has been handed over, so it cannot be given a second
  // time.
  EXPECT_FALSE(live->blackboard.contains(std::string(RunData::DEFERRED_LASSO_KEY)));
}

// ---- Screenshots ----

TEST(SummaryScreenshotName, FromTheLocalTimeWithTwoDigitFields) {
  // tm_year counts from 1900 and tm_mon from 0, so month 0 must be written as 01 and month 11 as
  // 12. The single digits here show the padding, and the second set takes the highest ordinary
  // values.
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(screenshot_file_name(t), "kelvari_2027-01-02_09-05-07.png");
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  EXPECT_EQ(screenshot_file_name(t), "kelvari_2027-12-31_23-59-59.png");
}

TEST_F(SummaryTest, TwoShotsInOneSecondKeepBothFilesAndTheScreenSaysWhereTheyWent) {
  RunSummaryState& s = open(Ending{3, 0, 9});
  ASSERT_TRUE(until_ready());
  const fs::path dir = folder.path() / "screenshots";
  // The fixture's clock never moves on, so both shots of this test ask for the same file name.
  s.take_screenshot();
  // Checked before any frame is stepped: the buttons go at once, so the captured frame cannot
  // contain them.
  EXPECT_FALSE(s.button(RunSummaryState::MainButton::CONTINUE).visible()) << "hidden for the picture";
  ASSERT_TRUE(step_until([&] { return !s.screenshot_running(); }));
  EXPECT_TRUE(s.button(RunSummaryState::MainButton::CONTINUE).visible());
  const fs::path first = dir / "kelvari_2027-01-02_09-05-07.png";
  ASSERT_TRUE(fs::exists(first));
  EXPECT_TRUE(s.notice_label().visible());
  EXPECT_NE(s.notice_label().text().find("kelvari_2027-01-02_09-05-07.png"), std::string::npos);
  const auto first_size = fs::file_size(first);
  // The second, same second, another colour: a name of its own.
  capture_fill = {200, 30, 30, 255};
  s.take_screenshot();
  ASSERT_TRUE(step_until([&] { return !s.screenshot_running(); }));
  const fs::path second = dir / "kelvari_2027-01-02_09-05-07_2.png";
  ASSERT_TRUE(fs::exists(second));
  EXPECT_EQ(s.last_screenshot(), second.string());
  // The size alone could stay the same after an overwrite, so the pixels below check the contents
  // too.
  EXPECT_EQ(fs::file_size(first), first_size);
  EXPECT_EQ(Image::load(first.string()).pixel(10, 10), (Rgba8{40, 90, 160, 255}));
  EXPECT_EQ(Image::load(second.string()).pixel(10, 10), (Rgba8{200, 30, 30, 255}));
  // Nothing half written is left behind.
  int files = 0;
  // Counting every entry would also reveal a temporary file under another ending.
  for (const auto& entry : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
  }
  EXPECT_EQ(files, 2);
}

TEST_F(SummaryTest, AnUnwritableFolderSaysTheShotWasNotSavedAndLogsWhy) {
  RunSummaryState& s = open(Ending{3, 0, 9});
  ASSERT_TRUE(until_ready());
  // A file where the folder should be.
  const fs::path blocked = folder.path() / "blocked";
  // A folder cannot be created below a plain file, so the write fails without any need to change
  // access rights.
  std::ofstream(blocked) << "not a folder";
  // Replaces the folder set by open(), which works after entering because the screen asks for it
  // when the shot is written.
  s.screenshot_dir = [blocked] { return (blocked / "screenshots").string(); };
  LogCapture log;
  s.take_screenshot();
  ASSERT_TRUE(step_until([&] { return !s.screenshot_running(); }));
  EXPECT_TRUE(s.last_screenshot().empty());
  EXPECT_TRUE(s.notice_label().visible());
  EXPECT_EQ(s.notice_label().text(), tr(RunSummaryState::SHOT_FAILED_KEY));
  EXPECT_TRUE(log.contains("the screenshot was not saved"));
  // The buttons must come back after a failure as well, or the player could not leave the screen.
  EXPECT_TRUE(s.button(RunSummaryState::MainButton::NEW_RUN).visible());
}

TEST(SummaryScreenshotWrite, NeverReplacesAFileTakenMeanwhile) {
  testkit::TempDir dir;
  // The other fields stay zero, which gives 1 January 2027 at midnight and the name ending in
  // 00-00-00.
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mday = 1;
  const Image picture(8, 8, Rgba8{1, 2, 3, 255});
  const std::string name = screenshot_file_name(t);
  std::ofstream(dir / name) << "someone else's";
  // With the plain name and the _2 name both taken, the search has to go on to _3.
  std::ofstream(dir / ("kelvari_2027-01-01_00-00-00_2.png")) << "and another";
  const ScreenshotWrite w = write_screenshot(picture, dir.path(), t);
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.path.filename(), "kelvari_2027-01-01_00-00-00_3.png");
  std::ifstream kept(dir / name);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "someone else's");
  // An empty image is refused even though a free name could be found.
  EXPECT_FALSE(write_screenshot(Image{}, dir.path(), t).ok) << "no picture, no file";
}

TEST_F(SummaryTest, WithTheSteamClientRunningTheClientTakesTheShotAndNoFileIsWritten) {
  // Declared in the test and only pointed to by the manager, so it has to outlive it.
  online::FakeSteamSdk sdk;
  online::SteamManagerSettings settings;
  settings.sdk = &sdk;
  auto& steam = services().create<online::SteamManager>(settings);
  ASSERT_TRUE(steam.client());
  RunSummaryState& s = open(Ending{3, 0, 9});
  ASSERT_TRUE(until_ready());
  s.take_screenshot();
  ASSERT_TRUE(step_until([&] { return !s.screenshot_running(); }));
  EXPECT_EQ(sdk.screenshots, 1);
  // Not even the folder is created when the client takes the shot.
  EXPECT_FALSE(fs::exists(folder.path() / "screenshots"));
  EXPECT_TRUE(s.button(RunSummaryState::MainButton::SCREENSHOT).visible());
  // Removed before the fake goes out of scope; the services would otherwise keep a manager that
  // points to a destroyed object.
  services().destroy<online::SteamManager>();
}

TEST_F(SummaryTest, InTouchModeATapOnTheCardInspectsTheCreatureItShows) {
  // Has to come before open(), since touch mode applies to screens opened afterwards.
  use_touch();
  RunSummaryState& s = open(Ending{10, 2, 12});
  ASSERT_TRUE(until_ready());
  step(0.05);
  RunSummaryMonsterSlot* slot = s.layout_slots().back();
  const MonsterRef creature = slot->get_monster();
  ASSERT_TRUE(creature);
  // A finger touches the creature: it lights and its card shows.
  const Vec2 centre = slot->global_rect().position + slot->global_rect().size * 0.5;
  // Finger down and up at the same point is a tap. The card stays after the finger has gone, which
  // is why it can be tapped next.
  h->send(InputEvent::touch(0, true, centre));
  h->send(InputEvent::touch(0, false, centre));
  step(0.05);
  EXPECT_TRUE(slot->hover_visual());
  ASSERT_TRUE(s.tooltip().description_box().is_visible_in_tree());
  EXPECT_TRUE(s.tooltip().description_box().current_data().monster() == creature);
  s.tooltip().description_box().tapped.emit(CardData(creature));
  step(0.05);
  EXPECT_TRUE(s.inspect_popup().is_open());
  // Closed again: the board reads as before.
  s.inspect_popup().close_requested.emit();
  step(0.3);
  EXPECT_FALSE(s.inspect_popup().is_open());
  EXPECT_TRUE(s.board_interactive());
}

TEST_F(SummaryTest, ThePadsCancelClosesTheOpenChoiceUnlessATutorialHoldsIt) {
  enable_endless_mode(true);
  RunSummaryState& s = open(Ending{10, 2, 12});
  ASSERT_TRUE(until_ready());
  // The first press on the pad switches navigation on; the focus checks below depend on it.
  h->press_pad(PadButton::DPAD_DOWN);
  step(0.05);
  ASSERT_TRUE(s.navigation_active());
  s.press_endless();
  step(0.4);
  ASSERT_TRUE(s.endless_confirmation().visible());
  EXPECT_EQ(h->gui().focus_owner(), s.endless_confirmation().cancel_button) << "cancel takes the focus";
  TutorialFlags::sequence_active = true;
  h->press_pad(PadButton::B);
  step(0.3);
  // The popup ignores cancel while the flag is set; the same press closes it once the flag is
  // cleared.
  EXPECT_TRUE(s.endless_confirmation().visible()) << "swallowed while the tutorial runs";
  TutorialFlags::sequence_active = false;
  h->press_pad(PadButton::B);
  step(0.4);
  EXPECT_FALSE(s.endless_confirmation().visible());
  EXPECT_FALSE(game->manager().data()) << "cancelled: the run stays finished";
  EXPECT_TRUE(s.navigation_active());
  // The focus returns to the button row, on New Run and not on the endless button that opened the
  // choice.
  EXPECT_EQ(h->gui().focus_owner(), &s.button(RunSummaryState::MainButton::NEW_RUN));
}

}  // namespace
}  // namespace kelvari::summarytest

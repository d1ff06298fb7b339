// The rank change popup replayed on the fixed clock: where each change ends,
// which badge beats play in which order, how long the replay holds the player,
// and what a hostile change dictionary does.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/translation.h"
#include "game/presentation/focus_moves.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/profile/rank_system.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

using P = RankChangePopup;
// Frames of one millisecond keep the overshoot of each timed wait small, which lets the table
// compare durations closely.
constexpr double FRAME = 0.001;
constexpr double O = P::OPEN_LENGTH;
constexpr double R = P::BUTTON_REVEAL_LENGTH;
constexpr double S = P::STAR_STAGGER;
constexpr double E = RankStarIcon::EARN_LENGTH;
constexpr double L = RankStarIcon::LOSE_LENGTH;
// On a first arrival at master the rules popup opens and closes before the confirm button gets
// focus, so both of its animations count towards the measured time.
constexpr double RULES = RankedInfoPopup::OPEN_LENGTH + RankedInfoPopup::CLOSE_LENGTH;

// What one run leaves behind. Everything but done is read while the popup is still open with its
// confirm button focused; done is set after the closing.
struct Replay {
  RankStep end;
  std::vector<std::string> badge_beats;  // badge animations after the rest pose
  std::string second_caption;
  double seconds_to_confirm = 0;
  bool master_rules_shown = false;
  bool done = false;
  int flashes = 0;
  bool star_row_visible = false;
  bool rating_visible = false;
  std::string rating_value;
  std::string rating_delta;
  uint64_t sounds = 0;
};

// A fresh popup on a fixed clock for each test. The table has no text for the "ui.rank_no_change"
// and "ui.rank_down" captions, so tests compare those with the bare keys.
struct RankPopupTest : ::testing::Test {
  testkit::ScreenHarness h;
  RankChangePopup* popup = nullptr;

  void SetUp() override {
    Translation::instance().clear();
    Translation::instance().add_table(
        "en", Dict{{"ui.rank.tier.master", "Master"}, {"ui.rank.tier.gold", "Gold"}, {"ui.mmr_rating", "Rating"}});
    popup = h.root().make_child<RankChangePopup>();
    h.step();
  }

  // Plays a change until the confirm button takes focus, which marks the end of the replay,
  // collects the results, then confirms and lets the popup close. Because it closes at the end,
  // one test can call it several times on the same popup.
  Replay run(const Dict& change, double frame = FRAME) {
    Replay out;
    std::vector<std::string> beats;
    // Connected before play so that the first beat is not missed. The connection is declared after
    // the list it writes to and so ends before it, and a later run does not record into an old
    // list.
    ScopedConnection c = popup->badge().animation_player().animation_started.connect([&](const std::string& name) {
      if (name != "RESET") beats.push_back(name);
    });
    // Played and queued sounds are added together, so one still waiting in the queue at the moment
    // of measuring is counted too. The value from before the run is subtracted later.
    const uint64_t sounds_before = h.audio().played_count() + static_cast<uint64_t>(h.audio().queued());
    const uint64_t start = h.now_ms();
    Task<> task = popup->play(change);
    // The limit ends a replay that never gives focus to confirm instead of hanging the test. At
    // one millisecond a frame it allows 200 seconds.
    for (int i = 0; i < 200000 && !popup->confirm_button().has_focus(); ++i) {
      h.step(1, frame);
      // The rules popup holds the replay until it is confirmed, so it is answered here as soon as
      // its button can be used. Without this the loop would run to its limit.
      if (popup->master_rules_popup().confirm_button().has_focus()) {
        out.master_rules_shown = true;
        popup->master_rules_popup().confirm_button().activate();
      }
    }
    out.seconds_to_confirm = static_cast<double>(h.now_ms() - start) / 1000.0;
    out.end = popup->current();
    out.badge_beats = beats;
    out.second_caption = popup->badge().second_caption().text();
    out.flashes = popup->flashes();
    out.star_row_visible = popup->star_row().visible();
    out.rating_visible = popup->rating_display().visible();
    out.rating_value = popup->rating_value_label().text();
    out.rating_delta = popup->rating_delta_label().text();
    out.sounds = h.audio().played_count() + static_cast<uint64_t>(h.audio().queued()) - sounds_before;
    popup->confirm_button().activate();
    // Five seconds of frames give the closing time to finish. Only then must the task be done and
    // the popup hidden.
    h.step(300, 1.0 / 60);
    out.done = task.done() && !popup->visible();
    return out;
  }
};

// The seconds are the exact sum of the waits and serve as the lower bound. The steps only widen
// the upper bound, because a change with more waits can lose more time to frame rounding.
struct ReplayCase {
  const char* name;
  Dict change;
  bool master_flag_seen;
  std::string end_tier;
  int end_sub;
  int end_stars;
  std::vector<std::string> beats;
  double seconds;
  int steps;  // waits on the clock, for the frame tolerance
  int flashes;
};

// Each duration is written as a sum of the popup's own constants, so changing one of them moves
// the expected time along with it and the table need not be edited.
std::vector<ReplayCase> replay_cases() {
  const double W = P::TIER_UP_WINDUP, H = P::RANK_UP_HOLD, N = P::NO_CHANGE_HOLD, D = P::DEMOTE_HOLD,
               PD = P::PRE_DEMOTE_HOLD, M = P::MMR_COUNT_DURATION;
  // Five stars fill a sub-rank, and sub-ranks count down from 8 to 1. Gold 1 with four stars and
  // six more reaches platinum 8 on the first star and platinum 7 on the other five, hence a
  // "tier_up" and a "rank_up". Silver 8 with none loses one and lands on bronze 1 with four.
  // Bronze 8 with none is the floor, and a change that moves nothing still plays the "rank_down"
  // beat. In the long fall from gold 3, one plain loss, five demotions and 19 more plain losses
  // make up the 25 replayed steps.
  return {
      {"delta_zero",
       {{"old_tier", "silver"}, {"old_sub", 3}, {"old_stars", 2}},
       true,
       "silver",
       3,
       2,
       {"rank_down"},
       O + N + R,
       0,
       0},
      {"bronze8_empty_down3",
       {{"old_tier", "bronze"}, {"old_sub", 8}, {"old_stars", 0}, {"delta_stars", -3}},
       true,
       "bronze",
       8,
       0,
       {"rank_down"},
       O + S + N + R,
       1,
       0},
      {"bronze8_two_stars_down5",
       {{"old_tier", "bronze"}, {"old_sub", 8}, {"old_stars", 2}, {"delta_stars", -5}},
       true,
       "bronze",
       8,
       0,
       {},
       O + 3 * S + 2 * L + R,
       3,
       0},
      {"silver8_down1",
       {{"old_tier", "silver"}, {"old_sub", 8}, {"old_stars", 0}, {"delta_stars", -1}},
       true,
       "bronze",
       1,
       4,
       {"rank_down"},
       O + S + PD + D + L + R,
       1,
       0},
      {"gold1_four_up6",
       {{"old_tier", "gold"}, {"old_sub", 1}, {"old_stars", 4}, {"delta_stars", 6}},
       true,
       "platinum",
       7,
       0,
       {"tier_up", "rank_up"},
       O + 6 * (S + E) + W + 2 * H + R,
       6,
       2},
      {"diamond1_three_up4_to_master",
       {{"old_tier", "diamond"},
        {"old_sub", 1},
        {"old_stars", 3},
        {"delta_stars", 4},
        {"new_tier", "master"},
        {"old_mmr", 1500},
        {"new_mmr", 1540}},
       false,
       "master",
       0,
       0,
       {"tier_up"},
       O + 2 * (S + E) + W + H + M + R + RULES,
       4,
       1},
      {"master_start_unchanged",
       {{"old_tier", "master"}, {"new_tier", "master"}, {"old_mmr", 2100}, {"new_mmr", 2100}, {"delta_stars", 3}},
       true,
       "master",
       0,
       0,
       {},
       O + M + R,
       0,
       0},
      // A hostile change: stars and sub-rank off the ladder are pulled back onto it.
      {"stars_nine_clamped_to_four",
       {{"old_tier", "gold"}, {"old_sub", 2}, {"old_stars", 9}, {"delta_stars", 1}},
       true,
       "gold",
       1,
       0,
       {"rank_up"},
       O + S + E + H + R,
       1,
       1},
      {"sub_zero_clamped_to_one",
       {{"old_tier", "silver"}, {"old_sub", 0}, {"old_stars", 0}, {"delta_stars", -1}},
       true,
       "silver",
       2,
       4,
       {"rank_down"},
       O + S + PD + D + L + R,
       1,
       0},
      {"unknown_tier_holds",
       {{"old_tier", "wood"}, {"old_sub", 3}, {"old_stars", 2}, {"delta_stars", 3}},
       true,
       "wood",
       3,
       2,
       {"rank_down"},
       O + N + R,
       0,
       0},
      // Twenty-five steps are replayed (five sub-ranks), the rest lands at once.
      {"delta_ten_thousand",
       {{"old_tier", "bronze"}, {"old_sub", 8}, {"old_stars", 0}, {"delta_stars", 10000}},
       true,
       "master",
       0,
       0,
       {"rank_up", "rank_up", "rank_up", "rank_up", "rank_up"},
       O + 25 * (S + E) + 5 * H + R,
       25,
       5},
      {"delta_minus_ten_thousand",
       {{"old_tier", "gold"}, {"old_sub", 3}, {"old_stars", 1}, {"delta_stars", -10000}},
       true,
       "bronze",
       8,
       0,
       {"rank_down", "rank_down", "rank_down", "rank_down", "rank_down"},
       O + S + L + 5 * (S + PD + D + L) + 19 * (S + L) + R,
       25,
       0},
  };
}

// Joins the fixture and the parameter, so that the table test can use run() and the popup
// directly.
class RankReplayTable : public RankPopupTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(RankReplayTable, EndsWhereTheRulesEndInTheGivenBeatsAndTime) {
  const ReplayCase& c = GetParam();
  // The flag has to be set before the run, because the replay itself decides whether to open the
  // master rules.
  if (c.master_flag_seen) h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  const Replay r = run(c.change);
  EXPECT_EQ(r.end.tier, c.end_tier);
  EXPECT_EQ(r.end.sub, c.end_sub);
  EXPECT_EQ(r.end.stars, c.end_stars);
  EXPECT_EQ(r.badge_beats, c.beats);
  EXPECT_EQ(r.flashes, c.flashes) << "one flash per promotion";
  // The tiny margin only absorbs floating-point rounding, so a replay may not end early. Late is
  // allowed by a number of frames: with 6 steps that is 4 * 6 + 12 = 36 frames, or 0.036 seconds.
  EXPECT_GE(r.seconds_to_confirm, c.seconds - 1e-9);
  EXPECT_LE(r.seconds_to_confirm, c.seconds + FRAME * (4 * c.steps + 12));
  EXPECT_EQ(r.master_rules_shown, !c.master_flag_seen && c.end_tier == "master");
  EXPECT_TRUE(r.done) << "confirm closes the popup and the call returns";
  // Stars fill from the left, so an end at silver 3 with two stars lights stars 0 and 1 and no
  // others. Master and the unknown tier are left out of this check.
  if (c.end_tier != "master" && c.end_tier != "wood") {
    for (int i = 0; i < P::STAR_COUNT; ++i) EXPECT_EQ(popup->star(i).filled(), i < c.end_stars) << "star " << i;
  }
}

// GoogleTest appends the returned name to the test's name, so each case name must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Changes, RankReplayTable, ::testing::ValuesIn(replay_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Both outcomes play the same badge animation, so only the caption tells them apart. Gold 8 with
// no old_stars given drops out of its sub-rank on a single lost star.
TEST_F(RankPopupTest, NoChangeAndRankDownUseTheSecondCaption) {
  h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  EXPECT_EQ(run({{"old_tier", "gold"}, {"old_sub", 4}}).second_caption, "ui.rank_no_change");
  EXPECT_EQ(run({{"old_tier", "gold"}, {"old_sub", 8}, {"delta_stars", -1}}).second_caption, "ui.rank_down");
}

TEST_F(RankPopupTest, MasterStartShowsOnlyTheRatingWithAPlusZeroAndNoSound) {
  h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  const Replay still = run({{"old_tier", "master"}, {"old_mmr", 2100}, {"new_mmr", 2100}, {"old_stars", 3}});
  EXPECT_FALSE(still.star_row_visible);
  EXPECT_TRUE(still.rating_visible);
  EXPECT_EQ(still.rating_value, "Rating: 2100");
  EXPECT_EQ(still.rating_delta, "+0");
  EXPECT_EQ(still.sounds, 0u);
  // Colours are not part of Replay, so they are read from the popup before the next run overwrites
  // them. A change of zero takes the gain colour, in keeping with its plus sign.
  EXPECT_EQ(popup->rating_delta_label().get_theme_color("font_color"), Color::from_hex(P::GAIN_COLOR));

  const Replay down = run({{"old_tier", "master"}, {"new_tier", "master"}, {"old_mmr", 2100}, {"new_mmr", 2064}});
  EXPECT_EQ(down.rating_value, "Rating: 2064");
  EXPECT_EQ(down.rating_delta, "-36");
  EXPECT_EQ(popup->rating_delta_label().get_theme_color("font_color"), Color::from_hex(P::LOSS_COLOR));
}

// After the replay the label still shows the whole change, not what is left of it, with a written
// plus for a gain.
TEST_F(RankPopupTest, StarDeltaLabelIsSignedAndColoured) {
  h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  run({{"old_tier", "gold"}, {"old_sub", 5}, {"delta_stars", 2}});
  EXPECT_EQ(popup->star_delta_label().text(), "+2");
  EXPECT_EQ(popup->star_delta_label().get_theme_color("font_color"), Color::from_hex(P::GAIN_COLOR));
  run({{"old_tier", "gold"}, {"old_sub", 5}, {"old_stars", 3}, {"delta_stars", -2}});
  EXPECT_EQ(popup->star_delta_label().text(), "-2");
  EXPECT_EQ(popup->star_delta_label().get_theme_color("font_color"), Color::from_hex(P::LOSS_COLOR));
}

TEST_F(RankPopupTest, MasterBadgeCaptionCarriesThePlace) {
  h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  run({{"old_tier", "master"}, {"master_position", 12}});
  EXPECT_EQ(popup->badge().caption().text(), "Master\n#12");
  // A place of 0 in the change means no place and drops the second line. That differs from a
  // missing key, for which the profile is asked.
  run({{"old_tier", "master"}, {"master_position", 0}});
  EXPECT_EQ(popup->badge().caption().text(), "Master");
  // Without the key the profile's place is used.
  h.profile().summary->master_leaderboard_position = 7;
  run({{"old_tier", "master"}});
  EXPECT_EQ(popup->badge().caption().text(), "Master\n#7");
}

// The first run sets the flag by itself, and the same change played again must then skip the
// rules.
TEST_F(RankPopupTest, FirstArrivalAtMasterSetsTheFlagOnceAndHelpPicksTheRules) {
  const Dict to_master{
      {"old_tier", "diamond"}, {"old_sub", 1}, {"old_stars", 4}, {"delta_stars", 1}, {"new_tier", "master"}};
  EXPECT_TRUE(run(to_master).master_rules_shown);
  EXPECT_EQ(h.profile().tutorial_flags.count(P::MASTER_TUTORIAL_FLAG), 1u);
  EXPECT_TRUE(popup->at_master());
  EXPECT_FALSE(run(to_master).master_rules_shown) << "the flag holds it back the second time";

  // Help opens the rules of where the change ended.
  h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  // Calls play directly because run() would confirm and close the popup, and the help button has
  // to be pressed while it is still open.
  Task<> task = popup->play({{"old_tier", "gold"}, {"old_sub", 2}});
  for (int i = 0; i < 5000 && !popup->confirm_button().has_focus(); ++i) h.step(1, FRAME);
  ASSERT_TRUE(popup->help_button().visible());
  popup->help_button().activate();
  h.step(30, 1.0 / 60);
  EXPECT_TRUE(popup->ranked_rules_popup().visible());
  EXPECT_FALSE(popup->master_rules_popup().visible());
  // The rules popup is closed first, so that the confirm below is tested on the rank popup by
  // itself.
  popup->ranked_rules_popup().confirm_button().activate();
  h.step(30, 1.0 / 60);
  EXPECT_FALSE(popup->ranked_rules_popup().visible());
  popup->confirm_button().activate();
  h.step(30, 1.0 / 60);
  EXPECT_TRUE(task.done());
}

// The same change opens the rules when a profile is there. Without one nothing is opened, and the
// flag is not written either.
TEST_F(RankPopupTest, WithoutAProfileTheMasterRulesNeverOpen) {
  h.profile().summary.reset();
  const Replay r =
      run({{"old_tier", "diamond"}, {"old_sub", 1}, {"old_stars", 4}, {"delta_stars", 1}, {"new_tier", "master"}});
  EXPECT_FALSE(r.master_rules_shown);
  EXPECT_TRUE(h.profile().tutorial_flags.empty());
}

TEST_F(RankPopupTest, RatingCountPlaysItsSoundOnlyWhenTheRatingMoved) {
  h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  EXPECT_EQ(run({{"old_tier", "master"}, {"old_mmr", 2000}, {"new_mmr", 2030}}).sounds, 1u);
  EXPECT_EQ(run({{"old_tier", "master"}, {"old_mmr", 2000}, {"new_mmr", 2000}}).sounds, 0u);
}

// The star walk the popup animates, against the rank system, over random starts.
TEST(RankStepWalk, ThousandRandomChangesEndWhereTheRankSystemEnds) {
  Pcg32 rng(61);
  for (int n = 0; n < 1000; ++n) {
    UserData user;
    const int tier = static_cast<int>(rng.next_u32() % 5);
    user.rank_tier = std::string(RankSystem::TIER_ORDER[static_cast<size_t>(tier)]);
    user.rank_sub = 1 + static_cast<int>(rng.next_u32() % 8);
    user.rank_stars = static_cast<int>(rng.next_u32() % 5);
    // The remainder runs from 0 to 60, so the change lies between -30 and 30 and can cross several
    // sub-ranks either way.
    const int delta = static_cast<int>(rng.next_u32() % 61) - 30;
    // The start is copied here because apply_star_delta changes the user in place, and afterwards
    // the old rank would be gone.
    RankStep walk{user.rank_tier, user.rank_sub, user.rank_stars};
    // Counts towards zero from either side, one star a turn. It stops at master, where further
    // stars have no effect, and a clamped step ends it on the last position that was reached.
    for (int left = delta; left != 0 && walk.tier != "master"; left += left > 0 ? -1 : 1) {
      const RankStep next = left > 0 ? RankStep::earn(walk) : RankStep::lose(walk);
      if (next.clamped) break;
      walk = next;
    }
    const Dict change = RankSystem::apply_star_delta(user, delta);
    ASSERT_EQ(walk.tier, user.rank_tier) << to_json(change);
    ASSERT_EQ(walk.sub, user.rank_sub) << to_json(change);
    ASSERT_EQ(walk.stars, user.rank_stars) << to_json(change);
  }
}

// Changes stay between -10 and 10, below the 25 steps the popup replays one by one, so no part of
// them is skipped. Frames of a thirtieth of a second keep the 40 replays short, since only the end
// is compared here.
TEST_F(RankPopupTest, RandomChangesReplayedByThePopupEndWhereTheRankSystemEnds) {
  h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  Pcg32 rng(1061);
  for (int n = 0; n < 40; ++n) {
    UserData user;
    user.rank_tier = std::string(RankSystem::TIER_ORDER[rng.next_u32() % 5]);
    user.rank_sub = 1 + static_cast<int>(rng.next_u32() % 8);
    user.rank_stars = static_cast<int>(rng.next_u32() % 5);
    const int delta = static_cast<int>(rng.next_u32() % 21) - 10;
    Dict change = RankSystem::apply_star_delta(user, delta);
    const Replay r = run(change, 1.0 / 30);
    ASSERT_EQ(r.end.tier, user.rank_tier) << to_json(change);
    ASSERT_EQ(r.end.sub, user.rank_sub) << to_json(change);
    ASSERT_EQ(r.end.stars, user.rank_stars) << to_json(change);
  }
}

// Up and right lead from confirm to help, down and left lead back, and the remaining directions
// must leave the focus alone.
TEST_F(RankPopupTest, FocusMovesOnlyBetweenTheTwoButtonsByPadAndKeyboard) {
  h.profile().tutorial_flags.insert(P::MASTER_TUTORIAL_FLAG);
  Task<> task = popup->play({{"old_tier", "gold"}, {"old_sub", 2}});
  for (int i = 0; i < 5000 && !popup->confirm_button().has_focus(); ++i) h.step(1, FRAME);
  Control* confirm = &popup->confirm_button();
  Control* help = &popup->help_button();
  const std::vector<presentationtest::FocusMove> moves = {
      {PadButton::DPAD_UP, SDLK_UP, confirm, help},        {PadButton::DPAD_DOWN, SDLK_DOWN, help, confirm},
      {PadButton::DPAD_RIGHT, SDLK_RIGHT, confirm, help},  {PadButton::DPAD_LEFT, SDLK_LEFT, help, confirm},
      {PadButton::DPAD_DOWN, SDLK_DOWN, confirm, confirm}, {PadButton::DPAD_LEFT, SDLK_LEFT, confirm, confirm},
      {PadButton::DPAD_UP, SDLK_UP, help, help},           {PadButton::DPAD_RIGHT, SDLK_RIGHT, help, help},
  };
  presentationtest::expect_focus_moves(h, moves);
  const testkit::Reach reach = testkit::reach_all(h.gui(), confirm, *popup);
  EXPECT_TRUE(reach.reached.count(help));
  // The moves above leave the focus wherever the last check ended, so it is put back on confirm
  // before the A button is pressed.
  popup->confirm_button().grab_focus();
  h.press_pad(PadButton::A);
  h.step(30, 1.0 / 60);
  EXPECT_TRUE(task.done());
}

}  // namespace
}  // namespace kelvari

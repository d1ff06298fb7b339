// The rank badge's emblems and captions, the one-button ranked popups, and
// the season recap's opening, refusal of early input and single close.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Silver, platinum and diamond have no text here, and an unknown tier has none either, so a
// caption for one of those would show its raw key. The {season} part is filled in by the recap.
void load_tier_names() {
  Translation::instance().clear();
  Translation::instance().add_table("en", Dict{{"ui.rank.tier.bronze", "Bronze"},
                                               {"ui.rank.tier.gold", "Gold"},
                                               {"ui.rank.tier.master", "Master"},
                                               {"ui.season_recap.title", "Season {season} has ended"}});
}

struct BadgeCase {
  const char* name;
  std::string tier;
  int sub;
  int position;
  std::string emblem;
  std::string caption;
};

class RankedIconTable : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(RankedIconTable, EmblemAndCaption) {
  load_tier_names();
  RankedIcon icon;
  // Gives the badge a known emblem first. For the unknown tier "wood" the silver picture must
  // remain while the caption still changes.
  icon.set_rank("silver", 5);  // what an unknown tier keeps
  const BadgeCase& c = GetParam();
  icon.set_rank(c.tier, c.sub, c.position);
  EXPECT_EQ(icon.emblem().texture(), c.emblem);
  EXPECT_EQ(icon.caption().text(), c.caption);
  EXPECT_FALSE(icon.caption().auto_translate()) << "the caption is already translated";
}

// The place counts only at master and only above zero: bronze 8 with place 5 shows no place, and
// -3 is treated like 0.
INSTANTIATE_TEST_SUITE_P(
    Ranks, RankedIconTable,
    ::testing::Values(BadgeCase{"gold_3", "gold", 3, 0, "art/ui/ranks/gold.png", "Gold 3"},
                      BadgeCase{"bronze_8", "bronze", 8, 5, "art/ui/ranks/bronze.png", "Bronze 8"},
                      BadgeCase{"master_no_place", "master", 0, 0, "art/ui/ranks/master.png", "Master"},
                      BadgeCase{"master_place_7", "master", 0, 7, "art/ui/ranks/master.png", "Master\n#7"},
                      BadgeCase{"master_place_negative", "master", 0, -3, "art/ui/ranks/master.png", "Master"},
                      BadgeCase{"unknown_keeps_emblem", "wood", 2, 0, "art/ui/ranks/silver.png",
                                "ui.rank.tier.wood 2"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RankedIcon, SixEmblemsAndTheSecondCaptionBeats) {
  load_tier_names();
  for (const char* tier : {"bronze", "silver", "gold", "platinum", "diamond", "master"})
    EXPECT_EQ(RankedIcon::emblem_for(tier), std::string("art/ui/ranks/") + tier + ".png");
  testkit::ScreenHarness h;
  auto* icon = h.root().make_child<RankedIcon>();
  icon->play_rank_down();
  EXPECT_EQ(icon->second_caption().text(), "ui.rank_down");
  EXPECT_TRUE(icon->animation_player().is_playing("rank_down"));
  // Shares its animation with the rank-down beat and differs only in the caption, so the caption
  // is the part that proves which one was asked for.
  icon->play_no_change();
  EXPECT_EQ(icon->second_caption().text(), "ui.rank_no_change");
  EXPECT_TRUE(icon->animation_player().is_playing("rank_down"));
  icon->play_tier_up();
  EXPECT_TRUE(icon->animation_player().is_playing("tier_up"));
  // Lets the tier-up beat run for some frames first, so that the reset has a changed pose to undo.
  h.step(10);
  icon->reset_anim();
  EXPECT_EQ(icon->emblem().scale(), Vec2(1, 1)) << "the rest pose undoes the beat";
  EXPECT_EQ(icon->second_caption().modulate().a, 0.0);

  icon->set_user(nullptr);
  EXPECT_EQ(icon->caption().text(), "") << "no profile leaves the badge alone";
  ProfileSummary master;
  master.rank_tier = "master";
  master.master_leaderboard_position = 3;
  icon->set_user(&master);
  EXPECT_EQ(icon->caption().text(), "Master\n#3");
}

// Both popups are driven through their common base, so the same opening, focus and closing rules
// are checked for each.
TEST(RankedPopups, PlayOpensFocusesConfirmKeepsFocusAndReturnsAfterClosing) {
  load_tier_names();
  testkit::ScreenHarness h;
  auto* tutorial = h.root().make_child<RankedTutorialPopup>(RankedTutorialPopup::Rules::MASTER);
  auto* unlock = h.root().make_child<RankedUnlockPopup>();
  h.step();
  EXPECT_FALSE(tutorial->visible());
  EXPECT_FALSE(unlock->visible());
  EXPECT_EQ(tutorial->title_label().text(), RankedTutorialPopup::MASTER_TITLE);
  EXPECT_EQ(unlock->message_label().text(), RankedUnlockPopup::MESSAGE);
  for (RankedInfoPopup* popup : {static_cast<RankedInfoPopup*>(tutorial), static_cast<RankedInfoPopup*>(unlock)}) {
    Task<> task = popup->play();
    EXPECT_TRUE(popup->visible());
    EXPECT_FALSE(popup->confirm_button().has_focus()) << "focus waits for the opening";
    h.step(20);
    ASSERT_TRUE(popup->confirm_button().has_focus());
    // With a single button there is nowhere else to go, so no arrow, D-pad direction or Tab may
    // take the focus away from it.
    for (PadButton b : {PadButton::DPAD_UP, PadButton::DPAD_DOWN, PadButton::DPAD_LEFT, PadButton::DPAD_RIGHT})
      h.press_pad(b);
    for (int32_t k : {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_TAB}) h.press_key(k);
    EXPECT_TRUE(popup->confirm_button().has_focus()) << "every direction leads back to confirm";
    h.press_pad(PadButton::A);
    EXPECT_FALSE(task.done()) << "the closing animation plays first";
    h.step(20);
    EXPECT_TRUE(task.done());
    EXPECT_FALSE(popup->visible());
  }
}

// Counts the confirmed signal, which lets the tests tell one close from several and a refused
// input from an accepted one.
struct RecapScreen {
  testkit::ScreenHarness h;
  SeasonRecapPopup* recap = nullptr;
  int confirmations = 0;
  ScopedConnection c;
  RecapScreen() {
    load_tier_names();
    recap = h.root().make_child<SeasonRecapPopup>();
    c = recap->confirmed.connect([this] { ++confirmations; });
    h.step();
  }
};

TEST(SeasonRecap, EmptyRecapReturnsAtOnceAndShowsNothing) {
  RecapScreen s;
  // An empty object, a default value and an empty array all mean there is nothing to show. The
  // task must be done without a single frame, and no confirmation is sent.
  for (const Dict& empty : {Dict::object(), Dict(), Dict::array()}) {
    Task<> task = s.recap->play(empty);
    EXPECT_TRUE(task.done());
    EXPECT_FALSE(s.recap->visible());
  }
  EXPECT_EQ(s.confirmations, 0);
}

TEST(SeasonRecap, TitleAndBadgesOfTheResetWithoutAPlace) {
  RecapScreen s;
  Task<> task = s.recap->play({{"ended_season", 3},
                               {"old_tier", "master"},
                               {"old_sub", 0},
                               {"new_tier", "bronze"},
                               {"new_sub", 8},
                               {"granted_skins", Dict::array({"musician"})}});
  // Title and badges are read before any frame is stepped, so play has to fill them in at once and
  // not when the opening ends.
  EXPECT_EQ(s.recap->title_label().text(), "Season 3 has ended");
  EXPECT_EQ(s.recap->old_badge().caption().text(), "Master");
  EXPECT_EQ(s.recap->old_badge().emblem().texture(), "art/ui/ranks/master.png");
  EXPECT_EQ(s.recap->new_badge().caption().text(), "Bronze 8");
  // Only the defaults: season 0, bronze 8 on both sides.
  s.h.step(40);
  // The frames before this let the opening finish, since confirm is refused until then. The first
  // recap has to close before the second is played.
  s.recap->confirm_button().activate();
  // The new_season key is there only to make the dictionary non-empty, so that every value shown
  // comes from the defaults.
  Task<> defaults = s.recap->play({{"new_season", 4}});
  EXPECT_EQ(s.recap->title_label().text(), "Season 0 has ended");
  EXPECT_EQ(s.recap->old_badge().caption().text(), "Bronze 8");
  EXPECT_EQ(s.recap->new_badge().caption().text(), "Bronze 8");
}

TEST(SeasonRecap, InputDuringTheOpeningIsRefusedThenTheFirstCancelClosesOnce) {
  RecapScreen s;
  // A pad press before the recap opens makes a controller the device in use, which is why the
  // confirm button is expected to take focus later.
  s.h.input_manager().handle_event(InputEvent::pad_button(0, PadButton::B, true));
  Task<> task = s.recap->play({{"ended_season", 1}, {"old_tier", "gold"}, {"old_sub", 2}});
  EXPECT_FALSE(s.recap->confirm_button().visible());
  EXPECT_FALSE(s.recap->accepting_input());
  s.h.press_pad(PadButton::B);
  s.h.press_key(SDLK_ESCAPE);
  // Activating the button directly gets past its being hidden, so the refusal must come from the
  // popup's own check and not from the button's visibility.
  s.recap->confirm_button().activate();
  EXPECT_TRUE(s.recap->visible()) << "cancel and confirm during the opening do nothing";
  EXPECT_EQ(s.confirmations, 0);
  s.h.step(30);
  EXPECT_TRUE(s.recap->confirm_button().visible()) << "the opening ends with the button shown";
  EXPECT_TRUE(s.recap->accepting_input());
  EXPECT_TRUE(s.recap->confirm_button().has_focus()) << "a controller is in use";
  s.h.press_pad(PadButton::B);
  EXPECT_EQ(s.confirmations, 1);
  EXPECT_FALSE(s.recap->visible());
  EXPECT_TRUE(task.done());
  // The popup is already closed here, so neither a second cancel nor a late confirm may raise the
  // count again.
  s.h.press_pad(PadButton::B);
  s.recap->confirm_button().activate();
  EXPECT_EQ(s.confirmations, 1) << "closing happens once";
}

TEST(SeasonRecap, PivotStaysAtThePanelCentre) {
  RecapScreen s;
  Task<> task = s.recap->play({{"ended_season", 12}, {"old_tier", "gold"}, {"old_sub", 2}});
  s.h.step(2);
  // No frame follows the resize, so the pivot has to be updated by the size change itself. Half of
  // 300 by 190 is 150 by 95.
  s.recap->panel().set_size({300, 190});
  EXPECT_EQ(s.recap->panel().pivot_offset(), Vec2(150, 95));
}

}  // namespace
}  // namespace kelvari

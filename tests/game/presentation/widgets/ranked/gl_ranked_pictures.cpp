// The ranked widgets and the badge-case collection drawn by the GL renderer
// with the real fonts and art: the rank popup mid-replay and on the rating,
// all six badges, the season recap, the leaderboard ready and failed, and the
// collection. The pictures go into render_artifacts/ranked_sheet.png.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/ui/ui_draw.h"
#include "game/database/game_database.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/ranked/master_leaderboard.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

constexpr Rgba8 BACKGROUND{14, 14, 18, 255};

// The tests share one window and one sheet through the static members, and the sheet is saved once
// at the end of the suite. The measurer and the locale are renewed for each test.
class RankedShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Pictures loaded under another suite's window belong to its GL context.
    TextureCache::instance().clear();
    window = presentationtest::open_picture_window().release();
  }
  static void TearDownTestSuite() {
    // The sheet is saved through the window's renderer, so this has to happen before the window is
    // deleted below.
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "ranked", sheet));
    }
    sheet.clear();
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    // When this fails, gtest does not run the test body, so the tests use window without checking
    // it.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    set_text_measurer(std::make_unique<FontMeasurer>());
    Translation::instance().load();
    Translation::instance().set_locale("en");
  }
  void TearDown() override { set_text_measurer(nullptr); }

  // Does not step the harness: the picture shows the exact state the test has stopped at, which
  // the mid-replay picture depends on. Each test therefore does its own stepping first.
  static Image shot(testkit::ScreenHarness& h, const std::string& name) {
    return presentationtest::capture_shot(*window, h.tree().root(), BACKGROUND, name, sheet);
  }

  static inline Window* window = nullptr;
  static inline std::vector<std::pair<std::string, Image>> sheet;
};

// Mean of (max - min) of the channels over an area: 0 for grey.
double mean_saturation(const Image& img, const Rect2& area) {
  double sum = 0;
  int n = 0;
  // The bounds are truncated to whole pixels and the end is left out, so an area from 10.6 to 14.2
  // covers the pixels 10 to 13.
  for (int y = static_cast<int>(area.position.y); y < static_cast<int>(area.end().y); ++y)
    for (int x = static_cast<int>(area.position.x); x < static_cast<int>(area.end().x); ++x) {
      const Rgba8 p = img.pixel(x, y);
      // The channels are promoted to int before the subtraction, so nothing wraps. A yellow of
      // (255, 200, 0) adds 255, a grey of (90, 90, 90) adds 0.
      sum += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
      ++n;
    }
  // An area without pixels gives 0, the same result as pure grey, instead of a division by zero.
  return n ? sum / n : 0;
}

// The panel's own frame, in its top left corner where no child draws: a
// texture from another window's GL context leaves it blank.
bool panel_draws(const Image& img, Control& panel) {
  const Rect2 r = panel.global_rect();
  // Skips the outermost pixel and looks at 5 by 5 pixels: for a panel at (100, 50) these are x 101
  // to 105 and y 51 to 55.
  return testkit::differs_from_background(img, Rect2{r.position + Vec2{1, 1}, {5, 5}}, BACKGROUND);
}

TEST_F(RankedShots, RankPopupMidReplayWithThreeStarsAndOnTheRating) {
  testkit::ScreenHarness h;
  // Put into the profile before the popup exists, so the master replay in the second half of the
  // test starts with it set.
  h.profile().tutorial_flags.insert(RankChangePopup::MASTER_TUTORIAL_FLAG);
  auto* popup = h.root().make_child<RankChangePopup>();
  h.step();
  // The replay goes from 1 star to 1 + 3 = 4. The fifth star, star(4), therefore stays empty
  // throughout and can serve as the grey reference below.
  Task<> task = popup->play({{"old_tier", "gold"}, {"old_sub", 5}, {"old_stars", 1}, {"delta_stars", 3}});
  // Stops once the third star is lit and its animation has ended, before the fourth one lights.
  // The short step of 0.005 keeps the loop from running past that moment. The cap of 3000 steps,
  // 15 simulated seconds, ends the wait if the star never lights, and the assertions below then
  // fail.
  for (int i = 0; i < 3000 && !(popup->star(2).filled() && !popup->star(2).animation_player().is_playing()); ++i)
    h.step(1, 0.005);
  ASSERT_TRUE(popup->star(2).filled());
  ASSERT_FALSE(popup->star(3).filled());
  const Image stars = shot(h, "rank popup, three stars");
  EXPECT_TRUE(panel_draws(stars, popup->panel()));
  for (int i = 0; i < 5; ++i) {
    const Rect2 r = popup->star(i).global_rect();
    EXPECT_TRUE(testkit::differs_from_background(stars, r, BACKGROUND)) << "star " << i;
  }
  // A lit star is yellow, an empty one grey.
  EXPECT_GT(mean_saturation(stars, popup->star(1).global_rect()),
            mean_saturation(stars, popup->star(4).global_rect()) + 10);
  // The confirm button taking the focus is the sign that the replay has ended. The wait is capped
  // at 3000 steps of 0.01, or 30 simulated seconds.
  for (int i = 0; i < 3000 && !popup->confirm_button().has_focus(); ++i) h.step(1, 0.01);
  popup->confirm_button().activate();
  // Gives the popup time to close after the confirmation, before the same popup is played again.
  h.step(30);

  // At master the popup shows a rating in place of stars: the label has to end on the new value,
  // 2342, and the star row has to be hidden.
  Task<> master = popup->play({{"old_tier", "master"}, {"old_mmr", 2310}, {"new_mmr", 2342}, {"master_position", 9}});
  for (int i = 0; i < 3000 && !popup->confirm_button().has_focus(); ++i) h.step(1, 0.01);
  const Image rating = shot(h, "rank popup, rating");
  EXPECT_EQ(popup->rating_value_label().text(), "Rating: 2342");
  EXPECT_TRUE(testkit::differs_from_background(rating, popup->rating_value_label().global_rect(), BACKGROUND));
  EXPECT_FALSE(popup->star_row().visible());
  popup->confirm_button().activate();
  h.step(30);
}

TEST_F(RankedShots, AllSixBadges) {
  testkit::ScreenHarness h;
  const char* tiers[] = {"bronze", "silver", "gold", "platinum", "diamond", "master"};
  std::vector<RankedIcon*> icons;
  for (int i = 0; i < 6; ++i) {
    auto* icon = h.root().make_child<RankedIcon>();
    // Places the badges 100 apart, from x 20 to x 520, so that no probe reaches into the
    // neighbouring badge.
    icon->set_position({20.0 + 100 * i, 140});
    // The second argument falls from 8 for bronze to 3 for master, and only master gets a third
    // argument other than 0.
    icon->set_rank(tiers[i], 8 - i, i == 5 ? 12 : 0);
    icons.push_back(icon);
  }
  h.step(2);
  const Image img = shot(h, "six badges");
  for (size_t i = 0; i < icons.size(); ++i) {
    EXPECT_TRUE(testkit::differs_from_background(img, icons[i]->emblem().global_rect(), BACKGROUND)) << tiers[i];
    EXPECT_TRUE(testkit::differs_from_background(img, icons[i]->caption().global_rect(), BACKGROUND)) << tiers[i];
  }
  // The probes above would also pass if every tier drew the same emblem. Comparing bronze with
  // master rules that out for the two ends of the list.
  EXPECT_NE(testkit::dominant_colour(img, icons[0]->emblem().global_rect()),
            testkit::dominant_colour(img, icons[5]->emblem().global_rect()));
}

TEST_F(RankedShots, SeasonRecap) {
  testkit::ScreenHarness h;
  auto* recap = h.root().make_child<SeasonRecapPopup>();
  h.step();
  // Old and new rank lie far apart, so the two badges differ, and the season number 2 has to turn
  // up in the title checked below.
  Task<> task = recap->play(
      {{"ended_season", 2}, {"old_tier", "diamond"}, {"old_sub", 3}, {"new_tier", "bronze"}, {"new_sub", 8}});
  h.step(40);
  const Image img = shot(h, "season recap");
  EXPECT_TRUE(panel_draws(img, recap->panel()));
  EXPECT_EQ(recap->title_label().text(), "Season 2 has ended");
  // The casts to Control* give the braced list one element type, as the members are of different
  // widget classes.
  for (Control* c : {static_cast<Control*>(&recap->old_badge()), static_cast<Control*>(&recap->new_badge()),
                     static_cast<Control*>(&recap->confirm_button()), static_cast<Control*>(&recap->title_label())})
    EXPECT_TRUE(testkit::differs_from_background(img, c->global_rect(), BACKGROUND));
  recap->confirm_button().activate();
}

TEST_F(RankedShots, LeaderboardReadyWithTheOwnRowAndFailed) {
  testkit::ScreenHarness h;
  auto* board = h.root().make_child<MasterLeaderboardUI>();
  // Ten rows with ranks 40 to 49 and ratings falling from 2400 to 2391. Row 2 carries an overlong
  // name and row 4 is the player's own, which is the row probed for the highlight.
  Dict around = Dict::array();
  for (int i = 0; i < 10; ++i)
    around.push_back(
        Dict{{"rank", 40 + i},
             {"name", i == 2 ? "A trainer whose name is far too long to fit" : "Trainer " + std::to_string(i)},
             {"ranked_mmr", 2400 - i},
             {"runs_won", 30 + i},
             {"games_played", 61 + i},
             {"me", i == 4}});
  // Set before open(), so the answer is already waiting when the board asks for it. Both lists
  // hold the same rows, so the row indexes below fit either one.
  h.profile().leaderboard_immediate = Dict{{"around", around}, {"top", around}};
  Task<> open = board->open();
  h.step(20);
  ASSERT_EQ(board->get_state(), MasterLeaderboardUI::State::READY);
  const Image ready = shot(h, "leaderboard ready");
  // The own row's background: the highlight's warm yellow over the panel.
  const Rect2 own = board->row(4).global_rect();
  // A strip 2 pixels high just under the row's top edge, above the text, so the dominant colour is
  // the background. In a row 200 wide it starts 90 from the left and is 20 wide.
  const Rect2 probe{{own.position.x + own.size.x * 0.45, own.position.y + 1}, {own.size.x * 0.1, 2}};
  const Rgba8 own_bg = testkit::dominant_colour(ready, probe);
  // Yellow means that red and green both stand clearly above blue; the panel colour alone should
  // not pass these two margins.
  EXPECT_GT(own_bg.r, own_bg.b + 60) << "r" << int(own_bg.r) << " g" << int(own_bg.g) << " b" << int(own_bg.b);
  EXPECT_GT(own_bg.g, own_bg.b + 30);
  const Rect2 other = board->row(3).global_rect();
  const Rgba8 other_bg = testkit::dominant_colour(
      ready, {{other.position.x + other.size.x * 0.45, other.position.y + 1}, {other.size.x * 0.1, 2}});
  // The row just before must have much less red, which shows that the highlight belongs to the own
  // row and is not the colour of every row.
  EXPECT_LT(other_bg.r, own_bg.r - 40);

  // Taken before the second open(), since the board's size is read again in the failed state.
  const double ready_height = board->size().y;
  // An answer without any lists stands for the failed request and takes the same board from READY
  // to FAILED.
  h.profile().leaderboard_immediate = Dict::object();
  Task<> again = board->open();
  h.step(20);
  ASSERT_EQ(board->get_state(), MasterLeaderboardUI::State::FAILED);
  const Image failed = shot(h, "leaderboard failed");
  EXPECT_TRUE(testkit::differs_from_background(failed, board->message_label().global_rect(), BACKGROUND));
  EXPECT_NEAR(board->size().y, ready_height, 3.0) << "the panel keeps its size between states";
}

TEST_F(RankedShots, CollectionSelectedInColourLockedInGrey) {
  testkit::ScreenHarness h;
  // Created before the collection is filled, so the card data is available when populate() runs.
  services().create<GameDatabase>();
  // Two cases are unlocked and one of them is equipped. The classic card is thus neither selected
  // nor locked, and the loop below passes over it.
  h.profile().unlocked_badge_cases = {"classic", "musician"};
  h.profile().equipped_badge_case = "musician";
  auto* ui = h.root().make_child<CollectionUI>();
  ui->set_position({40, 20});
  ui->populate();
  ui->play_show_animation();
  h.step(20);
  const Image img = shot(h, "badge case collection");
  BadgeCaseCard* selected = nullptr;
  BadgeCaseCard* locked = nullptr;
  for (BadgeCaseCard* card : ui->cards()) {
    if (card->skin_id == "musician") selected = card;
    // Keeps the first locked card in card order; later ones are ignored.
    if (card->is_locked && !locked) locked = card;
  }
  ASSERT_TRUE(selected && locked);
  const double colour = mean_saturation(img, selected->preview().global_rect());
  const double grey = mean_saturation(img, locked->preview().global_rect());
  EXPECT_GT(colour, 20.0);
  // The limit is not 0 because the backdrop (14, 14, 18) itself has a spread of 4, which may show
  // through around a grey preview.
  EXPECT_LT(grey, 6.0);
  for (BadgeCaseCard* card : ui->cards())
    EXPECT_EQ(card->title_label().displayed_text().find("\u2026"), std::string::npos)
        << card->title_label().displayed_text() << ": the whole name shows";
  for (const std::string& fault : testkit::layout_faults(*ui)) ADD_FAILURE() << fault;
}

// The ranked widgets in the longest languages: the rank popup on its stars
// and on the rating, the season recap, the leaderboard and the collection.
TEST_F(RankedShots, TheWidgetsFitTheirTextsInTheLongestLanguages) {
  // Each widget gets its own block, so its harness is destroyed before the next one is made, while
  // the pages go on collecting across the blocks.
  for (const char* locale : presentationtest::LONG_TEXT_LOCALES) {
    SCOPED_TRACE(locale);
    presentationtest::PictureSheet pages;
    {
      testkit::ScreenHarness h;
      presentationtest::use_locale(locale);  // after the harness, whose settings start in English
      h.profile().tutorial_flags.insert(RankChangePopup::MASTER_TUTORIAL_FLAG);
      auto* popup = h.root().make_child<RankChangePopup>();
      h.step();
      Task<> stars = popup->play({{"old_tier", "gold"}, {"old_sub", 5}, {"old_stars", 1}, {"delta_stars", 3}});
      // Here the replay runs to its end before the picture, unlike the mid-replay test, so the
      // confirm button is up and its text is part of the probe.
      for (int i = 0; i < 3000 && !popup->confirm_button().has_focus(); ++i) h.step(1, 0.01);
      presentationtest::probe_shot(*window, h.tree().root(), popup->panel(), BACKGROUND, "rank popup", pages);
      popup->confirm_button().activate();
      // The popup has to finish closing before it is played again for the rating page.
      h.step(30);
      Task<> rating =
          popup->play({{"old_tier", "master"}, {"old_mmr", 2310}, {"new_mmr", 2342}, {"master_position", 9}});
      for (int i = 0; i < 3000 && !popup->confirm_button().has_focus(); ++i) h.step(1, 0.01);
      presentationtest::probe_shot(*window, h.tree().root(), popup->panel(), BACKGROUND, "rank popup rating", pages);
      popup->confirm_button().activate();
      h.step(30);
    }
    {
      testkit::ScreenHarness h;
      presentationtest::use_locale(locale);  // after the harness, whose settings start in English
      auto* recap = h.root().make_child<SeasonRecapPopup>();
      h.step();
      Task<> task = recap->play(
          {{"ended_season", 2}, {"old_tier", "diamond"}, {"old_sub", 3}, {"new_tier", "bronze"}, {"new_sub", 8}});
      h.step(40);
      presentationtest::probe_shot(*window, h.tree().root(), recap->panel(), BACKGROUND, "season recap", pages);
      recap->confirm_button().activate();
    }
    {
      testkit::ScreenHarness h;
      presentationtest::use_locale(locale);  // after the harness, whose settings start in English
      auto* board = h.root().make_child<MasterLeaderboardUI>();
      Dict around = Dict::array();
      for (int i = 0; i < 10; ++i)
        around.push_back(Dict{{"rank", 40 + i},
                              {"name", "Trainer " + std::to_string(i)},
                              {"ranked_mmr", 2400 - i},
                              {"runs_won", 30 + i},
                              {"games_played", 61 + i},
                              {"me", i == 4}});
      h.profile().leaderboard_immediate = Dict{{"around", around}, {"top", around}};
      Task<> open = board->open();
      h.step(20);
      presentationtest::probe_shot(*window, h.tree().root(), *board, BACKGROUND, "leaderboard", pages);
      // The same board is opened again with an empty answer, so the failure message is probed for
      // fit as well.
      h.profile().leaderboard_immediate = Dict::object();
      Task<> again = board->open();
      h.step(20);
      presentationtest::probe_shot(*window, h.tree().root(), *board, BACKGROUND, "leaderboard failed", pages);
    }
    {
      testkit::ScreenHarness h;
      presentationtest::use_locale(locale);  // after the harness, whose settings start in English
      services().create<GameDatabase>();
      h.profile().unlocked_badge_cases = {"classic", "musician"};
      h.profile().equipped_badge_case = "musician";
      auto* ui = h.root().make_child<CollectionUI>();
      ui->set_position({40, 20});
      ui->populate();
      ui->play_show_animation();
      h.step(20);
      presentationtest::probe_shot(*window, h.tree().root(), *ui, BACKGROUND, "badge case collection", pages);
    }
    // One sheet for each language, named after the locale, so the languages do not overwrite each
    // other.
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), std::string("ranked_") + locale, pages));
  }
  // The locale lives in a shared instance and would otherwise stay on the last language of the
  // loop after this test.
  Translation::instance().set_locale("en");
}

}  // namespace
}  // namespace kelvari

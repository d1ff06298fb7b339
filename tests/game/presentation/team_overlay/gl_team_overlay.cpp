// Pictures of the team overlay and the gift box reveal on a hidden window: the
// overlay with the board hidden, shown for looking, in target selection with a
// picked creature (desktop and touch), with a HUD overlay open; the reveal
// with three rewards and a cash-only box. The pictures go on
// team_overlay_sheet.png.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/popups/popups_fixture.h"
#include "game/presentation/widgets/box_reveal/box_reveal_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari::popuptest {
namespace {

// The pictures are cleared to this colour and the checks compare against it, so both have to use
// the same value. With two different ones an empty area would count as drawn.
constexpr Rgba8 BACKGROUND{14, 16, 24, 255};

// One window and one sheet serve the whole suite, while the run and the scene are set up again for
// each test.
class TeamOverlayPictures : public PopupsTest {
 protected:
  static void SetUpTestSuite() {
    window = std::make_unique<Window>();
    WindowOptions options;
    options.hidden = true;
    options.vsync = false;
    options.width = 640;
    options.height = 360;
    // A null window is the mark of a failed open. SetUp turns it into a test failure and
    // TearDownTestSuite skips the sheet.
    if (!window->open(options)) window.reset();
  }
  // The sheet is saved through the window's renderer, so the window has to be released last.
  static void TearDownTestSuite() {
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "team_overlay", sheet));
    }
    sheet.clear();
    window.reset();
  }
  void SetUp() override {
    PopupsTest::SetUp();
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test reaches the null window.
    // TearDown still runs.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    // Text is measured with the real fonts here, so that the layout fits the glyphs that are
    // drawn. The measurer is set outside the fixture, which is why TearDown has to take it away
    // again.
    set_text_measurer(std::make_unique<FontMeasurer>());
    Dict table;
    ASSERT_TRUE(read_json_file(content_dir() / "translations" / "en.json", table));
    Translation::instance().add_table("en", table);
    Translation::instance().set_locale("en");
    // Slots 0 and 2 get SPROUT, 1 and 3 get SWIFT, with 1, 2, 3, 1 as the second argument. Slots 4
    // and 5 are left alone, so the pictures show empty cells too.
    for (int i = 0; i < 4; ++i) _run->team[static_cast<size_t>(i)] = monster(i % 2 ? SWIFT : SPROUT, 1 + i % 3);
    _run->bench[1] = monster(PLAIN);
    _run->trinkets().held = {"popuptest_a", "popuptest_b", "popuptest_b"};
    _run->current_wins = 4;
    _run->vitals().lives = 3;
    _run->current_round = 6;
  }
  void TearDown() override {
    set_text_measurer(nullptr);
    PopupsTest::TearDown();
  }
  // The frames are stepped before the capture so that running animations can end; a caller after a
  // moment in the middle passes its own count. The picture goes on the shared sheet and is also
  // returned for pixel checks.
  Image shot(const std::string& name, int frames = 30) {
    _h->step(frames);
    return presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
  }
  // Every call makes another overlay, so a test has to call this once and keep the reference.
  TeamOverlay& overlay() {
    auto* o = _h->root().make_child<TeamOverlay>();
    _h->step();
    return *o;
  }
  static inline std::unique_ptr<Window> window;
  static inline std::vector<std::pair<std::string, Image>> sheet;
};

TEST_F(TeamOverlayPictures, BoardHiddenShownAndInTargetSelection) {
  TeamOverlay& o = overlay();
  // Without the button showing, the hotkey used below would do nothing.
  o.reveal_show_team_button();
  const Image hidden = shot("overlay_board_hidden");
  EXPECT_TRUE(testkit::differs_from_background(hidden, o.wins_label().global_rect(), BACKGROUND));
  EXPECT_FALSE(testkit::differs_from_background(hidden, Rect2{{200, 120}, {200, 120}}, BACKGROUND))
      << "no board while hidden";

  o.toggle_team_via_hotkey();
  const Image looking = shot("overlay_shown_for_looking");
  int cells = 0;
  for (MonsterSlotUI* slot : o.team_ui().team_slots)
    if (testkit::differs_from_background(looking, slot->global_rect(), BACKGROUND)) ++cells;
  // Only four creatures are on the team, so this also requires the two empty cells to be drawn.
  EXPECT_EQ(cells, 6) << "every team cell drawn";
  o.toggle_team_via_hotkey();
  _h->step(30);

  // Touch comes second and is not switched off afterwards, so the settings picture below is taken
  // in touch mode.
  for (bool touch : {false, true}) {
    set_touch(touch);
    o.start_target_selection();
    const Image disabled = shot(touch ? "overlay_target_touch_confirm_off" : "overlay_target_confirm_off");
    o.team_ui().team_slots[1]->pressed.emit();
    // No event screen listens in this test, so the test itself allows confirm after picking the
    // creature.
    o.set_can_confirm(true);
    const Image enabled = shot(touch ? "overlay_target_touch_selected" : "overlay_target_selected");
    // The selected slot changes between the two pictures as well, so only the pixels inside the
    // confirm button are compared.
    EXPECT_GT(testkit::pixels_differing(disabled, enabled, o.confirm_button().global_rect()), 20)
        << "confirm's disabled and enabled looks differ";
    o.end_target_selection();
    // The board needs these frames to finish hiding before the next round shows it again.
    _h->step(30);
  }

  o.settings_button().pressed.emit();
  const Image menu = shot("overlay_settings_open");
  EXPECT_TRUE(testkit::differs_from_background(menu, Rect2{{240, 140}, {160, 80}}, BACKGROUND));
}

TEST_F(TeamOverlayPictures, BoxRevealWithThreeRewardsAndCashOnly) {
  auto* popup = _h->root().add_child(BoxRevealPopup::create());
  ASSERT_TRUE(popup);
  _h->step();
  // The first four payouts share a source and popuptest_b comes twice, so they make one box with
  // three cards. The fifth has another source and only gold, which makes the second, cash-only
  // box.
  Task<> task = popup->play(Dict::array({Dict{{"source", "popuptest_a"}, {"trinket", "popuptest_b"}},
                                         Dict{{"source", "popuptest_a"}, {"trinket", "popuptest_c"}},
                                         Dict{{"source", "popuptest_a"}, {"trinket", "mysterious_mask"}},
                                         Dict{{"source", "popuptest_a"}, {"trinket", "popuptest_b"}},
                                         Dict{{"source", "popuptest_c"}, {"gold", 40}}}));
  shot("box_closed", 40);
  popup->open_button().pressed.emit();
  const Image rewards = shot("box_three_rewards", 90);
  const Rect2 bounds = popup->reward_row().global_rect();
  // The window is 640 px wide, so 320 is its middle. One pixel is left for rounding.
  EXPECT_NEAR(bounds.position.x + bounds.size.x / 2, 320, 1);
  EXPECT_NEAR(bounds.position.y + bounds.size.y / 2, 150, 1);
  // Index 2 is the last of the three cards, so this also shows that the staggered reveal got to
  // its end within 90 frames.
  EXPECT_TRUE(testkit::differs_from_background(rewards, popup->reward_cards()[2]->global_rect(), BACKGROUND));
  popup->confirm_button().pressed.emit();
  shot("box_cash_only", 60);
  EXPECT_TRUE(popup->is_cash_only());
  popup->open_button().pressed.emit();
  shot("box_cash_burst", 25);
  // Confirm is not pressed for the second box: the reveal has to finish by itself once the cash is
  // shown.
  _h->step(120);
  EXPECT_TRUE(task.done());
}

TEST_F(TeamOverlayPictures, TheTopHudKeepsTheDayClearOfTheBag) {
  TeamOverlay& o = overlay();
  const Image with_day = shot("overlay_top_hud");
  // Each overlap comes back as its own text and is reported separately, so one run names all the
  // pairs.
  for (const std::string& fault : testkit::overlapping_controls(*o.day_label().parent())) ADD_FAILURE() << fault;
  const Rect2 bag{o.bag().global_position(), {32, 32}};
  // Hiding the label is the only change between the two pictures, so a pixel that differs inside
  // the bag's 32 by 32 px comes from the day text.
  o.day_label().set_visible(false);
  _h->step();
  // The second picture is only for comparing, so it goes on a throwaway sheet and not on the
  // suite's.
  presentationtest::PictureSheet scratch;
  const Image without_day = presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, "", scratch);
  EXPECT_EQ(testkit::pixels_differing(with_day, without_day, bag), 0) << "the day text draws over the bag";
  // Without this check the test would also pass if the day text were not drawn at all.
  EXPECT_TRUE(testkit::differs_from_background(with_day, o.day_label().global_rect(), BACKGROUND));
}

// The overlay in the longest languages: the HUD, the board with the trainer
// panel and the confirm buttons, and the settings menu over it.
TEST_F(TeamOverlayPictures, EveryPartFitsItsTextsInTheLongestLanguages) {
  for (const char* locale : presentationtest::LONG_TEXT_LOCALES) {
    SCOPED_TRACE(locale);
    presentationtest::use_locale(locale);
    // The overlay is built after the locale is set and freed at the end of each round, so two
    // languages do not share one overlay or draw over each other.
    TeamOverlay& o = overlay();
    // A sheet per language, saved under its locale's name, apart from the suite's shared one.
    presentationtest::PictureSheet pages;
    o.start_target_selection();
    _h->step(30);
    presentationtest::probe_shot(*window, _h->tree().root(), o, BACKGROUND, "target selection", pages);
    o.end_target_selection();
    _h->step(30);
    o.settings_button().pressed.emit();
    _h->step(30);
    presentationtest::probe_shot(*window, _h->tree().root(), o.settings_menu(), BACKGROUND, "settings", pages);
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), std::string("team_overlay_") + locale, pages));
    o.queue_free();
    _h->step(2);
  }
  Translation::instance().set_locale("en");
}

}  // namespace
}  // namespace kelvari::popuptest

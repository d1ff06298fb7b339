// The shared controls and popups drawn by the GL renderer with the real fonts,
// in desktop and touch mode, with probes for what each must show. The
// pictures go into render_artifacts/common_controls_sheet.png.

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/health_bar.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Goes both to the captures as the backdrop and to the probes as the reference colour. The two
// must stay the same value, or an empty area would count as drawn.
constexpr Rgba8 BACKGROUND{14, 14, 18, 255};

// The window and the sheet are static, so all tests of the suite share them: each shot() hands the
// sheet on to be filled, and the suite teardown writes it out once. The text measurer and the
// locale are set again for each test.
class CommonControlsShots : public ::testing::Test {
 protected:
  // release() turns the owning pointer into a raw one, so TearDownTestSuite has to delete it. A
  // null window is kept as it is and reported by SetUp.
  static void SetUpTestSuite() { window = presentationtest::open_picture_window().release(); }
  static void TearDownTestSuite() {
    // Saving needs the window's renderer, so it comes before the delete. Without a window there is
    // nothing to save with and the step is skipped.
    if (window) save_contact_sheet_once();
    sheet.clear();
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, which is why the tests can
    // dereference window without a check of their own.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    set_text_measurer(std::make_unique<FontMeasurer>());
    Translation::instance().load();
    Translation::instance().set_locale("en");
  }
  void TearDown() override { set_text_measurer(nullptr); }

  // Steps the harness once before the capture, so changes made just before the call get a frame to
  // take effect. A test that calls h.step(2) and then shot() is pictured after three steps.
  static Image shot(testkit::ScreenHarness& h, const std::string& name) {
    h.step();
    return presentationtest::capture_shot(*window, h.tree().root(), BACKGROUND, name, sheet);
  }
  static void save_contact_sheet_once() {
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "common_controls", sheet));
  }

  static inline Window* window = nullptr;
  static inline std::vector<std::pair<std::string, Image>> sheet;
};

// Called before a test makes its widgets, so a widget that reads the platform while it is built
// already sees the right mode.
void set_mode(testkit::ScreenHarness& h, bool touch) {
  h.os().kind = touch ? PlatformKind::ANDROID : PlatformKind::DESKTOP;
}

TEST_F(CommonControlsShots, BlockingPopupCentredWithBothButtonsAndTheRingInControllerMode) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    // A new harness for each mode, so no widget or focus from the desktop pass reaches the touch
    // pass.
    testkit::ScreenHarness h;
    set_mode(h, touch);
    auto* popup = h.root().make_child<BlockingPopup>();
    // These are finished English sentences, so they are passed with the source OUTSIDE. The
    // language test at the end passes translation keys and leaves the source at its default.
    popup->show_message("No connection", "The server cannot be reached. Check your connection and try again.", true, "",
                        true, BlockingPopup::TextSource::OUTSIDE);
    h.step(2);
    const Image pointer = shot(h, touch ? "blocking popup touch" : "blocking popup");
    const Rect2 panel = popup->panel().global_rect();
    // The centre (320, 180) belongs to a 640 by 360 screen. The tolerance of 1 covers odd sizes: a
    // panel 201 wide placed at x 220 has its centre at 320.5.
    EXPECT_NEAR(panel.position.x + panel.size.x / 2, 320, 1);
    EXPECT_NEAR(panel.position.y + panel.size.y / 2, 180, 1);
    EXPECT_TRUE(testkit::differs_from_background(pointer, panel, BACKGROUND));
    EXPECT_FALSE(testkit::differs_from_background(pointer, {{0, 0}, {40, 40}}, BACKGROUND)) << "nothing in the corner";
    for (Button* b : {&popup->dismiss_button(), &popup->quit_button()})
      EXPECT_TRUE(testkit::differs_from_background(pointer, b->global_rect(), BACKGROUND));

    h.press_pad(PadButton::DPAD_DOWN);  // controller mode: focus and ring on the quit button
    ASSERT_TRUE(popup->quit_button().has_focus());
    const Image controller = shot(h, touch ? "blocking popup pad touch" : "blocking popup pad");
    const Rect2 q = popup->quit_button().global_rect();
    // The ring lies over the button's own edge and leaves its middle alone.
    const Rect2 ring_edge{q.position, {q.size.x, 3}};
    // Compares the pictures taken before and after the pad press, along the top 3 pixels of the
    // quit button. Some change there shows that the ring was drawn.
    EXPECT_GT(testkit::pixels_differing(pointer, controller, ring_edge), 0);
    const Rect2 d = popup->dismiss_button().global_rect();
    // The dismiss button did not get the focus, so its inside must be identical in both pictures.
    // The inset of 8 on each side leaves the edges out: a button of 100 by 30 is compared over 84
    // by 14.
    EXPECT_EQ(testkit::pixels_differing(pointer, controller, {d.position + Vec2(8, 8), d.size - Vec2(16, 16)}), 0);
  }
}

TEST_F(CommonControlsShots, ConfirmPopupQuitPromptAndSpeechBox) {
  for (bool touch : {false, true}) {
    testkit::ScreenHarness h;
    set_mode(h, touch);
    auto* confirm = h.root().make_child<ConfirmPopup>();
    // The message is a plain sentence and not a key, so translation is turned off for this label.
    // The speech label below gets the same treatment.
    confirm->message_label().set_auto_translate(false);
    confirm->set_message("Start a new run? The run you saved will be lost.");
    // The three controls share one picture, so they are set apart: this one at the left, the quit
    // prompt from x 360, the speech box from y 220. An overlap could let one control's pixels
    // satisfy the probe of another.
    confirm->set_position({40, 30});
    confirm->show_popup();
    auto* quit = h.root().make_child<QuitPrompt>();
    quit->set_position({360, 30});
    quit->play_show_animation();
    auto* speech = h.root().make_child<DialogueBox>();
    speech->speech_label().set_auto_translate(false);
    speech->set_position({40, 220});
    speech->display_text("");
    // Chinese and Latin letters in one string, so a single label needs glyphs for both scripts.
    speech->set_text("你好，训练家！准备好了吗？ Ready, trainer?");
    const Image img = shot(h, touch ? "confirm, quit, speech touch" : "confirm, quit, speech");
    for (Button* b : {&confirm->confirm_button(), &confirm->cancel_button(), quit->confirm_button, quit->cancel_button})
      EXPECT_TRUE(testkit::differs_from_background(img, b->global_rect(), BACKGROUND));
    EXPECT_TRUE(testkit::differs_from_background(img, speech->speech_label().global_rect(), BACKGROUND))
        << "the CJK text draws";
  }
}

TEST_F(CommonControlsShots, HealthBarStripChipRowsAndBubbles) {
  for (bool touch : {false, true}) {
    testkit::ScreenHarness h;
    set_mode(h, touch);
    auto* bar = h.root().make_child<HealthBar>();
    bar->set_position({40, 40});
    bar->set_size({104, 12});
    bar->set_fill(HealthBar::FILL_TEXTURE, {2, 2}, {100, 8});
    // Full first and then half, so the second call is a loss of 50 and damage_rect() has a lost
    // part to mark. The picture is taken only two steps later, while that strip is still expected
    // to be white.
    bar->set_values(100, 100);
    bar->set_values(50, 100);
    auto* stats = h.root().make_child<StatsDisplay>();
    stats->set_position({40, 100});
    StatMap m;
    // Five stats are enough to need a second row, which the row checks below rely on.
    for (int s : {Stat::DAMAGE, Stat::HEAL, Stat::SHIELD, Stat::BURN, Stat::POISON}) m.set(s, 12);
    stats->update(m);
    auto* target = h.root().make_child<Control>("Target");
    // Only 2 pixels are free above this target, so its bubble has to go below, past the bottom
    // edge at 2 + 48 = 50. The other target starts at y 200 and has room above it.
    target->set_rect({{300, 2}, {48, 48}});
    auto* below = h.root().make_child<InspectHintPrompt>();
    auto* other = h.root().make_child<Control>("Other");
    other->set_rect({{450, 200}, {48, 48}});
    auto* above = h.root().make_child<InspectHintPrompt>();
    h.profile().tutorial_flags.insert(InspectHintPrompt::TUTORIAL_FLAG);
    below->set_target(target);
    above->set_target(other);
    h.step();
    const Image img = shot(h, touch ? "bar, chips, bubbles touch" : "bar, chips, bubbles");
    const Rect2 strip = bar->damage_rect();
    // damage_rect() is relative to the bar, so the bar's global position is added, and one pixel
    // is cut off each side to keep the edges out. With the bar at (40, 40), a strip at (52, 2) of
    // 50 by 8 is probed at (93, 43) over 48 by 6.
    const Rect2 on_screen{bar->global_position() + strip.position + Vec2(1, 1), strip.size - Vec2(2, 2)};
    const Rgba8 white = testkit::dominant_colour(img, on_screen);
    EXPECT_GT(white.r, 240);
    EXPECT_GT(white.g, 240);
    EXPECT_GT(white.b, 240);
    const auto rows = stats->rows();
    // Fatal on a wrong count, because the next line indexes both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LT(rows[0]->global_rect().position.y, rows[1]->global_rect().position.y);
    for (auto* row : rows) EXPECT_TRUE(testkit::differs_from_background(img, row->global_rect(), BACKGROUND));
    if (!touch) {
      EXPECT_TRUE(below->visible());
      EXPECT_GE(below->global_rect().position.y, 50) << "below a target at the top";
      EXPECT_LE(above->global_rect().position.y + above->global_rect().size.y, 200) << "above the other";
      EXPECT_TRUE(testkit::differs_from_background(img, below->global_rect(), BACKGROUND));
    } else {
      EXPECT_FALSE(below->visible()) << "no inspect hint in touch mode";
    }
  }
}

// The common popups in the longest languages, desktop and touch: the blocking
// popup, the confirm popup and the quit prompt keep their texts in their boxes.
TEST_F(CommonControlsShots, ThePopupsFitTheirTextsInTheLongestLanguages) {
  for (const char* locale : presentationtest::LONG_TEXT_LOCALES) {
    SCOPED_TRACE(locale);
    // Each language collects its pages in a sheet of its own, separate from the suite's shared
    // one.
    presentationtest::PictureSheet pages;
    for (bool touch : {false, true}) {
      testkit::ScreenHarness h;
      presentationtest::use_locale(locale);  // after the harness, whose settings start in English
      set_mode(h, touch);
      auto* blocking = h.root().make_child<BlockingPopup>();
      blocking->show_message("ui.settings.endless_prompt.title", "ui.log_out_confirmation", true);
      h.step(2);
      presentationtest::probe_shot(*window, h.tree().root(), blocking->panel(), BACKGROUND,
                                   touch ? "blocking popup touch" : "blocking popup", pages);
      // The blocking popup must be gone before the second picture; the two steps further down give
      // the queued removal time to happen.
      blocking->queue_free();
      auto* confirm = h.root().make_child<ConfirmPopup>();
      confirm->set_message("ui.log_out_confirmation");
      confirm->set_position({40, 30});
      confirm->show_popup();
      auto* quit = h.root().make_child<QuitPrompt>();
      quit->set_position({360, 30});
      quit->play_show_animation();
      h.step(2);
      presentationtest::probe_shot(*window, h.tree().root(), *confirm, BACKGROUND,
                                   touch ? "confirm and quit touch" : "confirm and quit", pages);
      // The probe above is given only the confirm popup, so the quit prompt in the same picture
      // has its layout checked here.
      for (const std::string& fault : testkit::layout_faults(*quit)) ADD_FAILURE() << fault;
    }
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), std::string("common_controls_") + locale, pages));
  }
  // Translation is a shared instance, so the last language of the loop would otherwise stay set
  // for whatever runs next.
  Translation::instance().set_locale("en");
}

}  // namespace
}  // namespace kelvari

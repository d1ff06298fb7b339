// The settings menu, the language picker, the endless prompt and the drawn
// pointer through the GL renderer with the real fonts, desktop and touch.
// The pictures go into render_artifacts/settings_sheet.png.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/translation.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/input/software_cursor.h"
#include "game/presentation/picture_window.h"
#include "game/services/signal_bus.h"
#include "settings_fixture.h"

namespace kelvari {
namespace {

using Row = SettingsMenu::Row;
using Page = SettingsMenu::Page;
// The colour every shot is cleared to, so a check that a rectangle differs from it means something
// was drawn there. It does not prove that text was drawn on top of a panel; those checks compare
// against the panel's or row's own colour instead.
constexpr Rgba8 BACKGROUND{14, 14, 18, 255};

// The window and the sheet are static, so the tests of this suite share them. At 1920 x 1080 with
// whole-number scaling the canvas is 640 x 360 and is shown at 3, which the canvas limits and the
// pointer test below rely on.
class SettingsShots : public presentationtest::PictureSuite<SettingsShots> {
 public:
  static constexpr const char* SHEET = "settings";
  static constexpr int WIDTH = 1920;
  static constexpr int HEIGHT = 1080;
  static constexpr ScaleMode SCALE = ScaleMode::INTEGER;

 protected:
  // Steps one frame before capturing, so a page switch or scroll made just before the call is laid
  // out in the picture. The shot goes to the suite's sheet under the given name.
  static Image shot(testkit::ScreenHarness& h, const std::string& name) {
    h.step();
    return presentationtest::capture_shot(*window, h.tree().root(), BACKGROUND, name, sheet);
  }
  // Scales each channel of b from 0..1 to 0..255 and allows 3 steps either way: 0.5 becomes 128,
  // so 125 to 131 match. Alpha is not compared.
  static bool close_to(Rgba8 a, Color b) {
    auto near = [](int x, double y) { return std::abs(x - static_cast<int>(std::lround(y * 255))) <= 3; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b);
  }
};

TEST_F(SettingsShots, BothPagesDesktopAndTouchWithTheVolumeSegments) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    // One won run makes the Endless row appear on the Game page, so the row checks cover it as
    // well.
    testkit::MenuScreen s({.touch_switch = touch, .runs_won = 1});
    s.settings().settings["audio"]["sfx_volume"] = 0.7;
    s.open();
    const Image game = shot(s.h, touch ? "game page touch" : "game page");
    for (Row r : s.shown_rows(Page::GAME)) {
      EXPECT_TRUE(testkit::differs_from_background(game, s.row(r).label().global_rect(), BACKGROUND));
      EXPECT_TRUE(testkit::differs_from_background(game, s.row(r).value_label().global_rect(), BACKGROUND));
    }
    s.menu->show_page(Page::SYSTEM);
    const Image system = shot(s.h, touch ? "system page touch" : "system page");
    // The System page has to come last: the panel and row rectangles read after this loop are
    // checked against the system picture, and must belong to the same page.
    for (Page page : {Page::GAME, Page::SYSTEM}) {
      s.menu->show_page(page);
      s.h.step();
      const Rect2 panel = s.menu->panel().global_rect();
      EXPECT_GE(panel.position.y, 0);
      EXPECT_LE(panel.end().y, 360) << "the panel's bottom edge is on the canvas";
      for (const std::string& fault : testkit::layout_faults(s.menu->panel())) ADD_FAILURE() << fault;
    }
    // The frame's bottom edge draws: the row just inside it is not the panel's fill.
    const Rect2 panel = s.menu->panel().global_rect();
    // Two strips inset by 20 at each side to stay clear of the side frames. The fill strip covers
    // 16 to 12 pixels above the bottom edge, the edge strip the single row from 2 to 1 above it.
    const Rect2 fill{{panel.position.x + 20, panel.end().y - 16}, {panel.size.x - 40, 4}};
    const Rect2 edge{{panel.position.x + 20, panel.end().y - 2}, {panel.size.x - 40, 1}};
    // Compared with the panel's own fill rather than BACKGROUND, because a panel without any frame
    // would differ from BACKGROUND too.
    EXPECT_TRUE(testkit::differs_from_background(system, edge, testkit::dominant_colour(system, fill), 16))
        << "the panel's bottom edge shows";
    for (Row r : s.shown_rows(Page::SYSTEM))
      EXPECT_TRUE(testkit::differs_from_background(system, s.row(r).label().global_rect(), BACKGROUND));
    SettingsVolumeBar& bar = s.row(Row::SFX).volume_bar();
    EXPECT_EQ(bar.is_visible_in_tree(), touch);
    if (!touch) {
      EXPECT_TRUE(testkit::differs_from_background(system, s.row(Row::SFX).left_arrow().global_rect(), BACKGROUND))
          << "the arrow picture draws";
      // The desktop steps the volume with arrows and hides the bar, so the segment and gutter
      // checks below apply to touch only.
      continue;
    }
    // Segment rectangles are relative to the bar, so its global position is added before a pixel
    // is read. The picture is in canvas pixels, so no window scale comes in.
    const Vec2 origin = bar.global_position();
    // Segment 6 (the seventh) is filled at 70 %, segment 7 is not.
    const Rect2 filled = bar.segment_rect(6), empty = bar.segment_rect(7);
    // Samples halfway across the segment and 5 pixels down, away from its borders and the gaps
    // beside it.
    const Rgba8 f = system.pixel(static_cast<int>(origin.x + filled.position.x + filled.size.x / 2),
                                 static_cast<int>(origin.y + filled.position.y + 5));
    const Rgba8 e = system.pixel(static_cast<int>(origin.x + empty.position.x + empty.size.x / 2),
                                 static_cast<int>(origin.y + empty.position.y + 5));
    EXPECT_TRUE(close_to(f, SettingsVolumeBar::FILLED)) << int(f.r) << "," << int(f.g) << "," << int(f.b);
    EXPECT_TRUE(close_to(e, SettingsVolumeBar::EMPTY)) << int(e.r) << "," << int(e.g) << "," << int(e.b);
    EXPECT_TRUE(testkit::differs_from_background(system, s.row(Row::SFX).value_label().global_rect(), BACKGROUND))
        << "the per cent text in the gutter";
    // Text shrunk to fit the gutter would report a smaller effective size, so equality shows that
    // it fits without shrinking.
    for (Row r : {Row::SFX, Row::MUSIC})
      EXPECT_EQ(s.row(r).value_label().effective_font_size(), SettingsEntry::TOUCH_TEXT_SIZE)
          << s.row(r).value_label().text() << " fits its gutter at the rows' text size";
  }
}

TEST_F(SettingsShots, ThePickerDrawsAllElevenNamesInEveryInterfaceLanguage) {
  for (const char* locale : {"en", "ja", "ko", "zh_TW"}) {
    SCOPED_TRACE(locale);
    testkit::MenuScreen s;
    s.settings().settings["game"]["language"] = locale;
    s.settings().apply_language_settings();
    s.open();
    LanguagePickerPopup& picker = s.menu->language_picker();
    picker.play_show_animation();
    // The picker scrolls to the current language on the second frame after opening. Resetting the
    // scroll before that would be undone, so three frames pass first.
    s.h.step(3);
    picker.list().set_scroll_vertical(0);
    s.h.step();
    const Rect2 view = picker.list().global_rect();
    std::vector<Button*> seen;
    // The eleven rows are gathered from two views, the first at the top of the list and the second
    // at its end.
    for (int pass = 0; pass < 2; ++pass) {
      const Image img = shot(s.h, std::string("picker ") + locale + (pass ? " end" : ""));
      for (Button* row : picker.rows()) {
        const Rect2 r = row->global_rect();
        // Rows cut off by the list's edge are skipped, since part of their text box would show
        // other pixels. They have to be whole in the other pass to be counted.
        if (r.position.y < view.position.y || r.end().y > view.end().y) continue;
        // The text's own box: inside the row, clear of its frame.
        const Rect2 text{r.position + Vec2(8, 6), r.size - Vec2(16, 12)};
        // The reference is the most common colour in the box, which is the row's fill. Against
        // BACKGROUND the fill alone would pass with no glyph drawn.
        EXPECT_TRUE(testkit::differs_from_background(img, text, testkit::dominant_colour(img, text), 16))
            << row->text() << " draws glyphs";
        // A row in the middle of the list can be whole in both passes; it is counted once so that
        // the total compares with eleven.
        if (std::find(seen.begin(), seen.end(), row) == seen.end()) seen.push_back(row);
      }
      picker.list().set_scroll_vertical(10000);
      s.h.step();
    }
    EXPECT_EQ(seen.size(), 11u) << "every row was in view once";
  }
}

// The languages whose texts run longest (German, French) and the CJK ones with
// their own fonts: both pages, desktop and touch, every text inside its box.
TEST_F(SettingsShots, EveryPageFitsItsTextsInTheLongestLanguages) {
  for (const char* locale : {"de", "fr", "ja", "ko", "zh_CN"}) {
    SCOPED_TRACE(locale);
    // Each language saves its own sheet of four shots, two pages on desktop and on touch. Only the
    // desktop System page is also added to the suite's sheet.
    presentationtest::PictureSheet pages;
    for (bool touch : {false, true}) {
      testkit::MenuScreen s({.touch_switch = touch, .runs_won = 1});
      s.settings().settings["game"]["language"] = locale;
      s.settings().apply_language_settings();
      s.open();
      for (Page page : {Page::GAME, Page::SYSTEM}) {
        s.menu->show_page(page);
        s.h.step();
        const std::string name = std::string(page == Page::GAME ? "game" : "system") + (touch ? " touch" : "");
        const Image img = presentationtest::capture_shot(*window, s.h.tree().root(), BACKGROUND, name, pages);
        if (!touch && page == Page::SYSTEM) sheet.emplace_back(std::string(locale) + " system page", img);
        // Overflow is looked for in the whole tree, overlap only inside the menu's panel.
        for (const std::string& overflow : testkit::text_overflows(s.h.tree().root()))
          ADD_FAILURE() << name << ": " << overflow;
        for (const std::string& overlap : testkit::overlapping_controls(s.menu->panel()))
          ADD_FAILURE() << name << ": " << overlap;
        for (Row r : s.shown_rows(page)) {
          const Label& label = s.row(r).label();
          EXPECT_TRUE(testkit::differs_from_background(img, label.global_rect(), BACKGROUND)) << label.text();
        }
      }
    }
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), std::string("settings_") + locale, pages));
  }
  // The translation instance outlives the screens, so zh_CN, the last language of the loop, would
  // still be set when the next test starts.
  Translation::instance().set_locale("en");
}

TEST_F(SettingsShots, ThePromptReady) {
  testkit::MenuScreen s({.runs_won = 1});
  s.open();
  s.h.step(30);
  // Takes the reference picture without adding it to the suite's sheet.
  presentationtest::PictureSheet scratch;
  const Image menu_alone = presentationtest::capture_shot(*window, s.h.tree().root(), BACKGROUND, "", scratch);
  // With endless mode off, stepping the row opens the prompt instead of changing the setting. The
  // prompt's field then holds focus and receives the text sent next.
  s.row(Row::ENDLESS).incremented.emit();
  s.h.send(InputEvent::text_input(EndlessEnablePrompt::REQUIRED_PHRASE));
  s.h.step(30);  // the prompt's opening motion done
  const Image img = shot(s.h, "endless prompt ready");
  EndlessEnablePrompt& p = s.menu->endless_prompt();
  ASSERT_FALSE(p.confirm_button().disabled());
  for (Control* c : std::vector<Control*>{&p.phrase_label(), &p.field(), &p.confirm_button(), &p.cancel_button()})
    EXPECT_TRUE(testkit::differs_from_background(img, c->global_rect(), BACKGROUND)) << c->name();
  // The menu's Done button, peeking out below the prompt, is dimmed with the rest of the menu.
  const Rect2 button = s.menu->done_button().global_rect();
  // Keeps only the part of the button that the prompt does not cover. With a button from 300 to
  // 322 and a prompt ending at 310, the strip starts at 311 and is 11 high.
  const double below_prompt = std::max(button.position.y, p.panel().global_rect().end().y + 1);
  const Rect2 done{{button.position.x, below_prompt}, {button.size.x, button.end().y - below_prompt}};
  ASSERT_GT(done.size.y, 0) << "the button peeks out below the prompt";
  // The mean of the three channels of the strip's most common colour, so the few pixels of the
  // button's lettering do not sway it.
  const auto brightness = [&](const Image& image) {
    const Rgba8 c = testkit::dominant_colour(image, done);
    return (c.r + c.g + c.b) / 3.0;
  };
  EXPECT_LT(brightness(img), brightness(menu_alone) * 0.6) << "the menu's Done button shows below the prompt";
  EXPECT_TRUE(testkit::layout_faults(p.panel()).empty());
}

TEST_F(SettingsShots, TheDrawnPointerKeepsItsScreenSizeAtWindowScaleThree) {
  testkit::ScreenHarness h;
  services().create<SignalBus>();
  const ScreenMapping mapping = window->screen_mapping();
  ASSERT_EQ(mapping.pixel_scale, Vec2(3, 3)) << "a 1920 x 1080 window shows the canvas at 3";
  SoftwareCursorOptions o;
  o.tree = &h.tree();
  o.gui = &h.gui();
  // The mapping is captured by value, so the cursor keeps a working scale after this scope's local
  // is gone.
  o.screen_scale = [mapping] { return mapping.pixel_scale; };
  o.handheld = true;
  services().create<SoftwareCursor>(std::move(o));
  h.send(InputEvent::mouse_motion({320, 180}, {20, 20}));
  const Image img = shot(h, "pointer at scale 3");
  const Rect2 drawn = testkit::drawn_bounds(img, BACKGROUND);
  ASSERT_GT(drawn.size.x, 0);
  // The picture's opaque part, in its own pixels: on screen it keeps that size,
  // so on the canvas it is a third as large.
  const Image picture = Image::load(content_path(SoftwareCursor::POINT_IMAGE).string());
  ASSERT_EQ(picture.width(), 24);
  // Starts with the bounds inside out, so the first opaque pixel sets all four. A fully
  // transparent picture would leave right at -1 and give a negative width that fails the checks.
  int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y).a > 0) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  // Both ends are inclusive, hence the + 1: opaque columns 4 to 15 are 12 wide.
  const double opaque_w = right - left + 1, opaque_h = bottom - top + 1;
  // The drawn size is in canvas pixels, so it is multiplied by 3 to get screen pixels. The
  // tolerance of 3 is one canvas pixel.
  EXPECT_NEAR(drawn.size.x * 3, opaque_w, 3) << "screen pixels wide";
  EXPECT_NEAR(drawn.size.y * 3, opaque_h, 3) << "screen pixels high";
  // The picture's hotspot is its pixel (4, 3). An opaque part starting at column 7 would begin (7
  // - 4) / 3 = 1 canvas pixel right of the pointer.
  EXPECT_NEAR(drawn.position.x, 320 + (left - 4) / 3.0, 1.5) << "the hotspot sits under the pointer";
  EXPECT_NEAR(drawn.position.y, 180 + (top - 3) / 3.0, 1.5);
}

}  // namespace
}  // namespace kelvari

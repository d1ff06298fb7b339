#pragma once
// What the picture suites share: a hidden window to draw in and a shot that
// draws a node tree, captures it and keeps it for the suite's contact sheet.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/glyph_atlas.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/scene/node.h"
#include "engine/text/font.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/ui_draw.h"
#include "support/screens/screen_kit.h"

namespace kelvari::presentationtest {

using PictureSheet = std::vector<std::pair<std::string, Image>>;

// Null where no window opens (no display).
std::unique_ptr<Window> open_picture_window(int width = 640, int height = 360, ScaleMode scale = WindowOptions{}.scale);

// Draws `root` over `background`, captures the window and adds the picture to `sheet` under `name`.
Image capture_shot(Window& window, Node& root, Rgba8 background, const std::string& name, PictureSheet& sheet);

// A suite of pictures: one hidden window for all of its tests, the real fonts
// measuring text, and its contact sheet saved when the suite ends. `Suite`
// gives SHEET (the sheet's name), WIDTH, HEIGHT and SCALE; `Base` is the
// fixture the suite draws (a test of its own by default).
template <class Suite, class Base = ::testing::Test>
class PictureSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    // Pictures and glyph pages another suite's window uploaded live in that window's context.
    TextureCache::instance().clear();
    GlyphAtlas::instance().clear();
    window = open_picture_window(Suite::WIDTH, Suite::HEIGHT, Suite::SCALE).release();
  }
  static void TearDownTestSuite() {
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), Suite::SHEET, sheet));
    }
    sheet.clear();
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    set_text_measurer(std::make_unique<FontMeasurer>());
  }
  void TearDown() override { set_text_measurer(nullptr); }

  static inline Window* window = nullptr;
  static inline PictureSheet sheet;
};
// The languages whose texts run longest (German, French) and the three drawn
// with CJK fonts: the widget sheets are drawn in each of them.
inline constexpr std::array<const char*, 5> LONG_TEXT_LOCALES{"de", "fr", "ja", "ko", "zh_CN"};

// Loads every language's tables and makes `locale` the interface language.
void use_locale(const std::string& locale);

// Draws and captures `root` like capture_shot, keeps the picture in `pages`
// and reports every layout fault under `probed` (a text past its box, a control
// over another) as a test failure named after the picture.
Image probe_shot(Window& window, Node& root, Node& probed, Rgba8 background, const std::string& name,
                 PictureSheet& pages);

}  // namespace kelvari::presentationtest

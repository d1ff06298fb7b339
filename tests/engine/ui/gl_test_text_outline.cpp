// Outlined text drawn by the GL renderer with the real fonts: the outline colour
// must show around the letters, under the fill.

#include <gtest/gtest.h>

#include <functional>

#include "../render/gl_fixture.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {
namespace {

using testing::GlTest;

// Installs the measurer that uses the real fonts, so the controls are laid out by the same letter
// widths they are drawn with. The measurer is global and is taken out again after each test.
class TextOutlineTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    set_text_measurer(std::make_unique<FontMeasurer>());
  }
  void TearDown() override { set_text_measurer(nullptr); }
};

// Pixels that are mostly the given pure channel (red: r high, g and b low).
int count_reddish(const Image& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Where red blends into the white fill, green and blue rise together. Such pixels stop
      // counting at 90, so this counts nearly pure outline.
      const Rgba8 p = img.pixel(x, y);
      n += p.r > 150 && p.g < 90 && p.b < 90;
    }
  return n;
}

int count_whiteish(const Image& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // All three channels must be high, which leaves out the red ring and the dark blended edges.
      const Rgba8 p = img.pixel(x, y);
      n += p.r > 200 && p.g > 200 && p.b > 200;
    }
  return n;
}

// Every control that shows text reads the same two theme items.
TEST_F(TextOutlineTest, TheOutlineColourShowsAroundTheLettersOfEveryTextControl) {
  struct Case {
    const char* kind;
    std::function<Control*(Node&)> make;
    const char* fill_item;
  };
  // The fill colour goes by a different item name in RichTextLabel, so each case names its own.
  // The outline items are the same for all.
  const Case cases[] = {
      {"Label",
       [](Node& n) {
         auto* l = n.make_child<Label>();
         l->set_auto_translate(false);
         l->set_text("Kelvari");
         return l;
       },
       "font_color"},
      {"RichTextLabel",
       [](Node& n) {
         auto* l = n.make_child<RichTextLabel>();
         l->set_auto_translate(false);
         // The bold part makes the outline cover two styles in one line.
         l->set_text("Kel[b]vari[/b]");
         return l;
       },
       "default_color"},
      {"Button",
       [](Node& n) {
         auto* b = n.make_child<Button>();
         b->set_auto_translate(false);
         b->set_text("Kelvari");
         b->set_flat(true);
         return b;
       },
       "font_color"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    SceneTree tree;
    Control* control = c.make(tree.root());
    control->set_rect({20, 20, 200, 40});
    // Both size items are set on each control, so the loop need not know which one a kind reads.
    control->add_theme_font_size_override("font_size", 24);
    control->add_theme_font_size_override("normal_font_size", 24);
    control->add_theme_color_override(c.fill_item, {1, 1, 1, 1});
    control->add_theme_color_override("font_outline_color", {1, 0, 0, 1});
    // The outline colour is already set here but its size is not. Finding no red now proves that
    // the red found later comes from the outline.
    DrawList plain_list;
    SceneRenderer::draw(tree.root(), plain_list, 0.0);
    const Image plain = render(plain_list);
    EXPECT_EQ(count_reddish(plain), 0) << "no outline while its size is 0";

    // Only this item changes between the two drawings of the same control.
    control->add_theme_constant_override("outline_size", 3);
    DrawList list;
    SceneRenderer::draw(tree.root(), list, 0.0);
    const Image outlined = render(list);
    // The kind is part of the name, so the three pictures do not overwrite each other.
    keep(outlined, std::string("outline_") + c.kind);
    EXPECT_GT(count_reddish(outlined), 60) << "the outline ring shows in its colour";
    // An outline drawn over the letters would hide much of their white. Half of the plain count
    // leaves room for changed edges.
    EXPECT_GT(count_whiteish(outlined), count_whiteish(plain) / 2) << "the fill still sits on top";
  }
}

TEST_F(TextOutlineTest, TheLineHelperDrawsTheOutlineUnderTheFill) {
  DrawList list;
  Canvas canvas(list);
  // The same check without a control or theme: white fill, an outline of 3, then red as the
  // outline colour.
  draw_text_line(canvas, "", 24, "Marquell", {20, 20}, {1, 1, 1, 1}, 3, {1, 0, 0, 1});
  const Image img = render(list);
  EXPECT_GT(count_reddish(img), 60);
  EXPECT_GT(count_whiteish(img), 30);
}

}  // namespace
}  // namespace kelvari

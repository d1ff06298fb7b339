// Rich text laid out and drawn into a draw list, headless: styles reach the glyphs,
// the typewriter count hides the rest, effects move and recolour glyphs over time.

#include <gtest/gtest.h>

#include "engine/render/rich_text_layout.h"
#include "engine/text/font_library.h"

namespace kelvari {
namespace {

class RichLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _font = FontLibrary::instance().default_font("en");
    ASSERT_NE(_font, nullptr);
    _options.font = _font.get();
    _options.font_size = 12;
  }
  RichTextLayout lay(const std::string& markup, float width = 0) {
    RichTextOptions o = _options;
    o.width = width;
    return RichTextLayout(RichText::parse(markup), o);
  }
  // Quads drawn (one per visible, non-blank glyph).
  static size_t quads(const DrawList& list) { return list.vertices.size() / 4; }

  std::shared_ptr<Font> _font;
  RichTextOptions _options;
};

TEST_F(RichLayoutTest, MarkupDoesNotTakeSpaceAndSizesFollowTags) {
  const RichTextLayout plain = lay("Gold and HP");
  const RichTextLayout tagged = lay("[color=#f1a73c]Gold[/color] and [color=00b900]HP[/color]");
  EXPECT_FLOAT_EQ(tagged.width(), plain.width());
  EXPECT_FLOAT_EQ(tagged.height(), plain.height());
  const RichTextLayout big = lay("a [font_size=24]b[/font_size] c");
  EXPECT_GT(big.height(), plain.height() * 1.5f);
  // Wrapped rich text reports the height a label needs at that width.
  const RichTextLayout wrapped = lay("[b]one[/b] two three four five six", 60);
  EXPECT_GT(wrapped.layout().lines.size(), 1u);
  EXPECT_FLOAT_EQ(wrapped.height(), _font->line_height(12) * static_cast<float>(wrapped.layout().lines.size()));
}

TEST_F(RichLayoutTest, VisibleCharactersRevealInOrder) {
  const RichTextLayout rt = lay("[color=#ff0000]AB[/color]CD\nEF");
  EXPECT_EQ(rt.total_characters(), 7);
  for (int visible : {0, 1, 2, 4, 5, 7, -1}) {
    DrawList list;
    Canvas c(list);
    rt.draw(c, {0, 0}, 0, visible);
    const size_t expected = visible < 0 ? 6 : static_cast<size_t>(visible > 4 ? visible - 1 : visible);
    EXPECT_EQ(quads(list), expected) << "visible " << visible;  // the line feed draws nothing
  }
}

TEST_F(RichLayoutTest, ColoursAndOutlineReachTheVertices) {
  const RichTextLayout rt = lay("[color=#ff0000]R[/color]W");
  DrawList list;
  Canvas c(list);
  rt.draw(c, {0, 0}, 0, -1, /*outline=*/2, Color{0, 0, 0, 1});
  ASSERT_EQ(quads(list), 4u);                 // outline pass, then fill pass
  EXPECT_FLOAT_EQ(list.vertices[0].r, 0.0f);  // outline of R
  EXPECT_FLOAT_EQ(list.vertices[8].r, 1.0f);  // fill of R
  EXPECT_FLOAT_EQ(list.vertices[8].g, 0.0f);
  EXPECT_NEAR(list.vertices[12].r, 0.86f, 1e-6);  // W in the default colour
}

TEST_F(RichLayoutTest, WaveMovesAndRainbowRecoloursOverTime) {
  const RichTextLayout wave = lay("[wave amp=10 freq=5]ab[/wave]");
  auto first_y = [&](double t) {
    DrawList list;
    Canvas c(list);
    wave.draw(c, {0, 0}, t);
    return list.vertices.at(0).y;
  };
  EXPECT_NE(first_y(0.0), first_y(0.3));
  EXPECT_LE(std::abs(first_y(0.0) - first_y(0.3)), 2.0f + 1.0f);  // amplitude / 10 each way, whole pixels

  const RichTextLayout rainbow = lay("[rainbow freq=1, sat=0.5]S[/rainbow]");
  auto colour = [&](double t) {
    DrawList list;
    Canvas c(list);
    rainbow.draw(c, {0, 0}, t);
    return std::array<float, 3>{list.vertices[0].r, list.vertices[0].g, list.vertices[0].b};
  };
  EXPECT_NE(colour(0.0), colour(0.5));
  EXPECT_EQ(colour(0.0), colour(1.0));  // one cycle a second at freq 1
}

TEST(ColorFromHsv, PrimaryHues) {
  EXPECT_EQ(color_from_hsv(0, 1, 1), (Color{1, 0, 0, 1}));
  EXPECT_EQ(color_from_hsv(1.0 / 3.0, 1, 1).g, 1.0);
  EXPECT_EQ(color_from_hsv(2.0 / 3.0, 1, 1).b, 1.0);
  EXPECT_EQ(color_from_hsv(1.0, 1, 1), color_from_hsv(0, 1, 1));
  EXPECT_EQ(color_from_hsv(0.3, 0, 0.5), (Color{0.5, 0.5, 0.5, 1}));
}

}  // namespace
}  // namespace kelvari

/*
 * Lays out text with the installed fonts and checks where lines break, how large the result is and
 * which font supplies each glyph. Most expected widths are measured from the same font at run time
 * rather than written as numbers, so the tests ask for break positions and not for pixel sizes.
 * Further tests follow glyphs into the shared atlas and check how the font library finds,
 * substitutes and chains fonts. The library and the atlas are single instances, so what one test
 * changes there is seen by the next.
 */
#include <gtest/gtest.h>

#include "engine/render/glyph_atlas.h"
#include "engine/text/font_library.h"
#include "engine/text/text_layout.h"
#include "engine/text/utf8.h"
#include "engine/ui/text_measure.h"

namespace kelvari {
namespace {

// Holds the font for the whole test, because lay() hands the layout only a raw pointer to it.
class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _font = FontLibrary::instance().default_font("en");
    // A fatal failure in SetUp keeps the test body from running, so the tests may use _font
    // without checking it.
    ASSERT_NE(_font, nullptr) << "fonts-noto-core must be installed";
  }
  // Lays out a single run. A width of 0 turns wrapping off, and then only line feeds start new
  // lines.
  TextLayout lay(const std::string& utf8, float width, int size = 16) {
    TextRun run;
    run.text = utf8_decode(utf8);
    run.font = _font.get();
    run.size = size;
    return layout_text({run}, width);
  }
  // Rebuilds the text of each line from the char_index of its first and last glyph. The indexes
  // count code points, so utf8 must be the same string that was laid out, and it is decoded before
  // it is cut. In "the quick brown fox jumps" the line "brown fox" covers indexes 10 to 18.
  std::vector<std::string> lines_of(const TextLayout& layout, const std::string& utf8) {
    const std::u32string text = utf8_decode(utf8);
    std::vector<std::string> out;
    for (const auto& line : layout.lines) {
      // A line without glyphs has no first or last one to look up. It still adds an empty string,
      // so the result keeps one entry per line.
      if (line.glyph_count == 0) {
        out.emplace_back();
        continue;
      }
      const int first = layout.glyphs[line.first_glyph].char_index;
      const int last = layout.glyphs[line.first_glyph + line.glyph_count - 1].char_index;
      std::string line_text =
          utf8_encode(text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
      while (!line_text.empty() && line_text.back() == ' ') line_text.pop_back();  // the blank it broke at
      out.push_back(line_text);
    }
    return out;
  }
  std::shared_ptr<Font> _font;
};

TEST_F(TextLayoutTest, MeasuringMatchesLayoutAndGrowsWithSize) {
  const auto small = _font->string_size("Kelvari Marquell", 10);
  const auto big = _font->string_size("Kelvari Marquell", 20);
  EXPECT_GT(small.width, 40.0f);
  // Twice the size should be about twice the width. Ratios from 1.75 to 2.25 pass, as glyph widths
  // need not scale exactly.
  EXPECT_NEAR(big.width / small.width, 2.0f, 0.25f);
  EXPECT_FLOAT_EQ(small.height, _font->line_height(10));
  EXPECT_EQ(_font->string_size("", 16).width, 0.0f);
  // The carriage return before a line feed must add no width.
  EXPECT_FLOAT_EQ(_font->multiline_size("ab\r\ncd", 0, 16).width, _font->multiline_size("ab\ncd", 0, 16).width);
  // Line breaks do not count when measuring on one line.
  EXPECT_FLOAT_EQ(_font->string_size("ab\ncd", 16).width, _font->string_size("ab cd", 16).width);
}

TEST_F(TextLayoutTest, WrapsAtWordsAndCutsLongWords) {
  const std::string text = "the quick brown fox jumps";
  // This width holds "the quick" or "brown fox" but not three words, so the breaks are known
  // whatever the font's exact measures.
  const float word = _font->string_size("quick brown", 16).width;
  const TextLayout layout = lay(text, word + 1);
  EXPECT_EQ(lines_of(layout, text), (std::vector<std::string>{"the quick", "brown fox", "jumps"}));
  for (const auto& line : layout.lines) EXPECT_LE(line.width, word + 1);

  const std::string longword = "Supercalifragilistic";
  // There is no blank to break at and about six of the twenty letters fit, so the word has to be
  // cut at least twice.
  const float narrow = _font->string_size("Superc", 16).width;
  const TextLayout cut = lay(longword, narrow);
  ASSERT_GE(cut.lines.size(), 3u);
  for (const auto& line : cut.lines) EXPECT_LE(line.width, narrow + 0.01f);
  std::string joined;
  // The pieces joined again must give the word, so no letter is lost or doubled at a cut.
  for (const auto& l : lines_of(cut, longword)) joined += l;
  EXPECT_EQ(joined, longword);
}

TEST_F(TextLayoutTest, LineFeedsAndEmptyLinesCountInHeight) {
  const float lh = _font->line_height(16);
  struct Case {
    const char* text;
    size_t lines;
  } cases[] = {{"one", 1}, {"one\ntwo", 2}, {"one\n\nthree", 3}, {"trailing\n", 2}, {"", 0}, {"dos\r\nline", 2}};
  // A line feed at the end opens one more line, while an empty text has no line and no height.
  for (const auto& c : cases) {
    const TextLayout layout = lay(c.text, 0);
    EXPECT_EQ(layout.lines.size(), c.lines) << c.text;
    EXPECT_FLOAT_EQ(layout.height, lh * static_cast<float>(c.lines)) << c.text;
    // Measuring must agree with the layout. None of these texts comes near 500 pixels, so that
    // limit adds no breaks.
    EXPECT_FLOAT_EQ(_font->multiline_size(c.text, 500, 16).height, lh * static_cast<float>(c.lines)) << c.text;
  }
}

TEST_F(TextLayoutTest, MinimumHeightAtWidthFallsAsWidthGrows) {
  // What the confirm popup's fitting loop relies on: wider never means taller.
  const std::string text = "Overwrite the saved run? Its progress will be lost for good.";
  // Larger than any real height, so the first width passes and only sets the mark.
  float previous = 1e9f;
  for (float width = 60; width <= 520; width += 8) {
    const float h = _font->multiline_size(text, width, 12).height;
    EXPECT_LE(h, previous) << width;
    previous = h;
  }
  // The last width tried is 516 (60 + 57 * 8), where the whole sentence must fit on one line.
  EXPECT_FLOAT_EQ(previous, _font->line_height(12));
}

TEST_F(TextLayoutTest, CjkBreaksBetweenCharactersAndUsesTheFallbackChain) {
  const std::string jp = "これは日本語のテキストです";
  // The default font must lack the character, or the checks below would not reach the fallback
  // fonts at all.
  EXPECT_FALSE(_font->has_char(U'日'));
  const Font* drawn_by = _font->font_for(U'日');
  ASSERT_NE(drawn_by, _font.get()) << "fonts-noto-cjk must be installed";
  EXPECT_TRUE(drawn_by->has_char(U'日'));
  const float w = _font->string_size(jp, 16).width;
  // The text has no blanks, so a third of its width forces breaks between characters.
  const TextLayout layout = lay(jp, w / 3 + 1);
  EXPECT_GE(layout.lines.size(), 3u);
  // Glyph 0 is the one a font shows for characters it does not have.
  for (const auto& g : layout.glyphs) EXPECT_NE(g.glyph, 0u) << "missing glyph at " << g.char_index;

  // Japanese punctuation stays with the character before it.
  const std::string punct = "あいう。えお";
  // Three kana fit but the full stop does not. Breaking at the overflow would put it first on the
  // second line, so the kana before it has to move down with it.
  const float three = _font->string_size("あいう", 16).width;
  const auto lines = lines_of(lay(punct, three + 1), punct);
  ASSERT_GE(lines.size(), 2u);
  // rfind with position 0 asks whether the line starts with the mark.
  EXPECT_NE(lines[1].rfind("。", 0), 0u);
}

TEST_F(TextLayoutTest, OpeningBracketsAndHyphensBreakByTheUnicodeRules) {
  // An opening bracket goes down to the line with the word it opens.
  const std::string quoted = "あ「いう」";
  // The bracket itself would fit on the first line, so only the break rule can send it down.
  const auto quoted_lines = lines_of(lay(quoted, _font->string_size("あ「", 16).width + 1), quoted);
  ASSERT_GE(quoted_lines.size(), 2u);
  EXPECT_EQ(quoted_lines[0], "あ");
  EXPECT_EQ(quoted_lines[1].rfind("「", 0), 0u);

  // A compound breaks after its hyphen rather than wherever it overflows.
  const std::string compound = "self-made";
  // Two letters after the hyphen would still fit. The break must go back to the hyphen instead of
  // using up the width.
  const auto compound_lines = lines_of(lay(compound, _font->string_size("self-ma", 16).width + 1), compound);
  EXPECT_EQ(compound_lines, (std::vector<std::string>{"self-", "made"}));

  // Hangul syllables may break between them; the full stop stays with the last.
  const std::string korean = "가나다라.";
  // Four syllables fit but the full stop does not, so the last syllable goes down with it.
  const auto korean_lines = lines_of(lay(korean, _font->string_size("가나다라", 16).width + 1), korean);
  EXPECT_EQ(korean_lines, (std::vector<std::string>{"가나다", "라."}));
}

TEST_F(TextLayoutTest, CenteredLinesSitInTheMiddleOfTheBox) {
  TextRun run;
  run.text = utf8_decode("mid");
  run.font = _font.get();
  run.size = 16;
  run.align = TextAlign::CENTER;
  const TextLayout layout = layout_text({run}, 200);
  ASSERT_EQ(layout.lines.size(), 1u);
  const float left = layout.glyphs.front().x;
  // What remains of the 200 pixels after the left gap and the line itself. Centring makes the two
  // gaps equal, give or take the rounding.
  const float right = 200 - (left + layout.lines[0].width);
  EXPECT_NEAR(left, right, 1.5f);  // whole-pixel placement
}

TEST_F(TextLayoutTest, BoldIsWiderAndRasterisesIntoTheAtlas) {
  TextRun plain;
  plain.text = utf8_decode("Bold");
  plain.font = _font.get();
  // A copy, so the bold flag is the only difference between the two widths.
  TextRun bold = plain;
  bold.bold = true;
  EXPECT_GT(layout_text({bold}, 0).width, layout_text({plain}, 0).width);

  GlyphAtlas& atlas = GlyphAtlas::instance();
  const TextLayout layout = layout_text({plain}, 0);
  const auto& g = layout.glyphs[0];
  const AtlasGlyph& fill = atlas.glyph(*g.face, g.glyph, false, 0);
  // The same glyph with an outline of 4 is an entry of its own, and its picture has to be larger
  // in both directions.
  const AtlasGlyph& outline = atlas.glyph(*g.face, g.glyph, false, 4);
  ASSERT_GE(fill.page, 0);
  ASSERT_GE(outline.page, 0);
  EXPECT_GT(outline.rect.w, fill.rect.w);
  EXPECT_GT(outline.rect.h, fill.rect.h);
  // Same request, same entry: glyphs are rasterised once.
  const size_t count = atlas.glyph_count();
  atlas.glyph(*g.face, g.glyph, false, 0);
  EXPECT_EQ(atlas.glyph_count(), count);
  // Coverage landed in the page.
  const Image* page = atlas.page(fill.page)->image();
  // Counts the pixels that are more than half covered. Each true comparison adds 1.
  int covered = 0;
  for (int y = 0; y < fill.rect.h; ++y)
    for (int x = 0; x < fill.rect.w; ++x) covered += page->pixel(fill.rect.x + x, fill.rect.y + y).a > 128;
  EXPECT_GT(covered, 10);
}

TEST(FontLibraryTest, DisplayFontsResolveToStandInsAndChainsFollowTheLocale) {
  FontLibrary& lib = FontLibrary::instance();
  // The name is looked up without its folder, as the next line passes a bare file name.
  EXPECT_EQ(FontLibrary::substitute_for("assets/ui/fonts/Express.ttf"), "LeagueSpartan-Bold.otf");
  EXPECT_EQ(FontLibrary::substitute_for("Guilty Treasure.otf"), "Fantasma-Bold.otf");
  EXPECT_EQ(FontLibrary::substitute_for("Unknown.ttf"), "");
  for (const char* name : {"Express.ttf", "Little League.ttf", "Picory.ttf", "Roundabout.ttf", "Dark Seed.otf",
                           "Guilty Treasure.otf", "Primary School.otf"}) {
    auto font = lib.get(std::string("assets/ui/fonts/") + name);
    ASSERT_NE(font, nullptr) << name << " (install the display font packages of tools/dev.sh)";
    EXPECT_TRUE(font->has_char(U'K')) << name;
  }
  // Pointers are compared: asking twice must hand out the same font object.
  EXPECT_EQ(lib.get("Express.ttf"), lib.get("Express.ttf"));

  // A locale may carry a region. zh_TW starts with the SC font and has the Japanese one second.
  const auto ja = lib.cjk_chain("ja");
  const auto ko = lib.cjk_chain("ko_KR");
  const auto zh = lib.cjk_chain("zh_TW");
  ASSERT_EQ(ja.size(), 3u);
  EXPECT_EQ(ja[0]->family_name(), "Noto Sans CJK JP");
  EXPECT_EQ(ko[0]->family_name(), "Noto Sans CJK KR");
  EXPECT_EQ(zh[0]->family_name(), "Noto Sans CJK SC");
  EXPECT_EQ(zh[1]->family_name(), "Noto Sans CJK JP");
  // The Japanese font also lends the rightwards arrow to the patch notes.
  EXPECT_TRUE(ja[0]->has_char(0x2192));
}

TEST(FontLibraryTest, ACopyLendsAGlyphToOneUserOnly) {
  // The patch notes lend the arrow: the label's font first, the Japanese font after it.
  FontLibrary& lib = FontLibrary::instance();
  auto body = lib.get("Picory.ttf");
  ASSERT_NE(body, nullptr);
  const auto jp = lib.cjk(CjkScript::JAPANESE);
  ASSERT_NE(jp, nullptr);
  auto lent = body->copy();
  ASSERT_NE(lent, nullptr);
  // The fallbacks go on the copy because the library shares one font object among those who ask
  // for the same name.
  lent->set_fallbacks({jp});
  // The lent font's own arrow wins if it has one, so the expected font depends on the installed
  // file.
  EXPECT_EQ(lent->font_for(0x2192), lent->has_char(0x2192) ? lent.get() : jp.get());
  EXPECT_TRUE(body->fallbacks().empty());  // the shared font is untouched
  EXPECT_EQ(lent->path(), body->path());
}

TEST(FontLibraryTest, SearchFoldersComeFirstAndMissingFontsAreNull) {
  FontLibrary& lib = FontLibrary::instance();
  EXPECT_EQ(lib.get("/no/such/font.ttf"), nullptr);
  EXPECT_EQ(lib.get("NoSuchFont.ttf"), nullptr);
  // The library outlives this test, so the folder list is emptied again at the end.
  lib.set_search_dirs({"/usr/share/fonts/truetype/dejavu"});
  EXPECT_EQ(lib.search_dirs().front(), std::filesystem::path("/usr/share/fonts/truetype/dejavu"));
  EXPECT_NE(lib.get("DejaVuSans.ttf"), nullptr);
  lib.set_search_dirs({});
}

// Japanese and Chinese lines never begin with a closing bracket or mark, nor
// with a small kana or the long-vowel mark ("っ", "ャ", "ー"): at every width
// at which the text can keep those rules, each line after the first starts with a letter
// that may begin one.
TEST_F(TextLayoutTest, NoLineBeginsWithAClosingMarkOrASmallKana) {
  // Closing brackets, stops, small kana, the long-vowel mark and the repeat marks.
  const std::u32string never_first =
      U"」』）】〕〉》〙、。，．・：；！？ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶー々ゝゞヽヾ";
  const std::string texts[] = {
      "ちょっとまって「きょう」は、ジャッキーのパーティーです。",
      "シャッフルしてカードをキープ！　ショップでチェック。",
      "凯尔瓦里（稀有）获得了饰品。“好！”然后继续。",
  };
  for (const std::string& text : texts) {
    const size_t length = utf8_length(text);
    // Narrower than five characters the longest run that may not be broken
    // ("“好！”然") must be cut somewhere anyway.
    for (size_t n = 5; n < length; ++n) {
      // Room for the first n characters, so each n puts the overflow at another place in the text.
      // At the full length nothing would wrap, so the loop stops before it.
      const float width = _font->string_size(utf8_prefix(text, n), 16).width + 1;
      const auto lines = lines_of(lay(text, width), text);
      // The first line starts where the text does and not at a break, so it is left out.
      for (size_t i = 1; i < lines.size(); ++i) {
        const std::u32string line = utf8_decode(lines[i]);
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(never_first.find(line[0]), std::u32string::npos) << text << " at " << n << ": " << lines[i];
      }
    }
  }
}

}  // namespace
}  // namespace kelvari

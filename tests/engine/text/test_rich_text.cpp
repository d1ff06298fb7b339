/*
 * Feeds markup strings to RichText::parse and checks its two results together: the plain text left
 * once tags are taken out, and the spans, one for each stretch of text under the same style. The
 * span tests assert the span count before they index, because the later lines read spans by
 * position. The last test covers the UTF-8 decoder and encoder by themselves, including how many
 * replacement characters broken bytes give.
 */
#include <gtest/gtest.h>

#include "engine/text/rich_text.h"
#include "engine/text/utf8.h"

namespace kelvari {
namespace {

// A span holds code points, so its text is encoded before it is compared with a narrow literal.
std::string text_of(const RichSpan& span) { return utf8_encode(span.text); }

TEST(RichTextParse, ColorTagsAcceptHashAndBareHexAndNames) {
  struct Case {
    const char* markup;
    Rgba8 color;
  };
  // Three hex digits are doubled, so fff gives 255 in each channel. Six digits leave alpha at 255,
  // and a fourth pair sets it: 00b90080 ends with alpha 0x80.
  const Case cases[] = {
      {"[color=#ef426b]x[/color]", {0xef, 0x42, 0x6b, 255}},
      {"[color=ef426b]x[/color]", {0xef, 0x42, 0x6b, 255}},
      {"[color=#fff]x[/color]", {255, 255, 255, 255}},
      {"[color=#00b90080]x[/color]", {0, 0xb9, 0, 0x80}},
      {"[color=red]x[/color]", {255, 0, 0, 255}},
      {"[color=gray]x[/color]", {128, 128, 128, 255}},
  };
  for (const auto& c : cases) {
    const RichText rt = RichText::parse(c.markup);
    ASSERT_EQ(rt.spans().size(), 1u) << c.markup;
    ASSERT_TRUE(rt.spans()[0].style.color.has_value()) << c.markup;
    EXPECT_EQ(*rt.spans()[0].style.color, c.color) << c.markup;
    EXPECT_EQ(rt.parsed_text_utf8(), "x");
  }
}

TEST(RichTextParse, NestedTagsStackAndUnwind) {
  const RichText rt = RichText::parse("a[b]b[color=#ff0000]c[font_size=20]d[/font_size]e[/color]f[/b]g");
  ASSERT_EQ(rt.parsed_text_utf8(), "abcdefg");
  const auto& s = rt.spans();
  // Six tags cut the text into seven pieces, each with its own style.
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(text_of(s[0]), "a");
  EXPECT_FALSE(s[0].style.bold);
  EXPECT_EQ(text_of(s[1]), "b");
  EXPECT_TRUE(s[1].style.bold);
  EXPECT_FALSE(s[1].style.color.has_value());
  EXPECT_EQ(text_of(s[2]), "c");
  EXPECT_TRUE(s[2].style.bold && s[2].style.color.has_value());
  EXPECT_EQ(text_of(s[3]), "d");
  EXPECT_EQ(s[3].style.font_size, 20);
  EXPECT_EQ(text_of(s[4]), "e");
  // Closing the size drops only the size. Colour and bold come from tags that are still open.
  EXPECT_FALSE(s[4].style.font_size.has_value());
  EXPECT_TRUE(s[4].style.color.has_value());
  EXPECT_EQ(text_of(s[5]), "f");
  EXPECT_TRUE(s[5].style.bold);
  EXPECT_FALSE(s[5].style.color.has_value());
  EXPECT_EQ(text_of(s[6]), "g");
  // With every tag closed the style must equal a default one, so no field may linger.
  EXPECT_EQ(s[6].style, TextStyle{});
}

TEST(RichTextParse, OutOfOrderCloseKeepsInnerTagsOpen) {
  const RichText rt = RichText::parse("[b][color=#00ff00]x[/b]y[/color]z");
  ASSERT_EQ(rt.parsed_text_utf8(), "xyz");
  const auto& s = rt.spans();
  // [/b] closes a tag that is not the innermost: x is bold and green, y only green, z plain.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].style.bold);
  EXPECT_FALSE(s[1].style.bold);
  EXPECT_TRUE(s[1].style.color.has_value());
  EXPECT_FALSE(s[2].style.color.has_value());
}

TEST(RichTextParse, UnknownAndMalformedTagsStayAsText) {
  // A refused opening tag leaves its closing tag as text too, since nothing is open for it to
  // close. A font size of 0 is refused just as letters are.
  const struct {
    const char* markup;
    const char* parsed;
  } cases[] = {
      {"[foo]bar[/foo]", "[foo]bar[/foo]"},
      {"a[/b]c", "a[/b]c"},  // nothing open to close
      {"[color=nothex]x[/color]", "[color=nothex]x[/color]"},
      {"[font_size=abc]x", "[font_size=abc]x"},
      {"[font_size=0]x", "[font_size=0]x"},
      {"open [ bracket", "open [ bracket"},
      {"[[b]x[/b]", "[x"},  // the first bracket cannot start a tag
      {"no close [b", "no close [b"},
      {"[]", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(RichText::parse(c.markup).parsed_text_utf8(), c.parsed) << c.markup;
}

TEST(RichTextParse, EscapesAndEscapeHelperRoundTrip) {
  EXPECT_EQ(RichText::parse("[lb]b[rb]").parsed_text_utf8(), "[b]");
  const std::string hostile = "[color=#ff0000]Admin[/color] [b]x[/b] [lb] ]";
  const std::string escaped = escape_markup(hostile);
  // The outer bold tags show that real markup still works around the escaped part. The inner tags,
  // the [lb] and the lone bracket must all come back as typed.
  const RichText rt = RichText::parse("[b]" + escaped + "[/b]");
  EXPECT_EQ(rt.parsed_text_utf8(), hostile);
  // One span means the escapes did not split the text, and no inner tag changed the style.
  ASSERT_EQ(rt.spans().size(), 1u);
  EXPECT_FALSE(rt.spans()[0].style.color.has_value());
}

TEST(RichTextParse, EffectsTakeOptionsWithBlanksOrCommas) {
  const RichText rainbow = RichText::parse("[rainbow freq=1, sat=0.5]Shiny[/rainbow]");
  ASSERT_EQ(rainbow.spans().size(), 1u);
  ASSERT_TRUE(rainbow.spans()[0].style.rainbow.has_value());
  EXPECT_FLOAT_EQ(rainbow.spans()[0].style.rainbow->frequency, 1.0f);
  EXPECT_FLOAT_EQ(rainbow.spans()[0].style.rainbow->saturation, 0.5f);
  // An option that is left out keeps the default of RainbowEffect.
  EXPECT_FLOAT_EQ(rainbow.spans()[0].style.rainbow->value, RainbowEffect{}.value);

  const RichText wave = RichText::parse("[center][wave amp=10 freq=5]FAST[/wave][/center]");
  ASSERT_EQ(wave.spans().size(), 1u);
  const TextStyle& st = wave.spans()[0].style;
  EXPECT_EQ(st.align, TextAlign::CENTER);
  ASSERT_TRUE(st.wave.has_value());
  EXPECT_FLOAT_EQ(st.wave->amplitude, 10.0f);
  EXPECT_FLOAT_EQ(st.wave->frequency, 5.0f);
  EXPECT_EQ(wave.parsed_text_utf8(), "FAST");
}

TEST(RichTextParse, CharacterCountIsCodePointsOfParsedText) {
  const RichText rt = RichText::parse("[color=#f1a73c]こんにちは[/color], Kelvari!\n[b]ok[/b]");
  // Five kana, ten characters in ", Kelvari!", one line feed and two letters make 18. The tags
  // count for nothing.
  EXPECT_EQ(rt.total_characters(), 5 + 10 + 1 + 2);
  EXPECT_EQ(static_cast<int>(rt.parsed_text().size()), rt.total_characters());
  EXPECT_EQ(RichText::parse("").total_characters(), 0);
  // Tags with no text between them leave no empty span behind.
  EXPECT_TRUE(RichText::parse("[b][/b]").spans().empty());
}

TEST(Utf8, DecodesAndReplacesBrokenSequences) {
  // One sequence of each length, from one byte to four.
  EXPECT_EQ(utf8_decode("a\xC3\xA9\xE2\x86\x92\xF0\x9F\x98\x80"), (std::u32string{U'a', 0xE9, 0x2192, 0x1F600}));
  EXPECT_EQ(utf8_decode("a\xFFz"), (std::u32string{U'a', 0xFFFD, U'z'}));
  // Here each of the two leftover bytes gets its own replacement, while the overlong pair below
  // gives one for both bytes.
  EXPECT_EQ(utf8_decode("\xE2\x86"), (std::u32string{0xFFFD, 0xFFFD}));  // cut short at the end
  EXPECT_EQ(utf8_decode("\xC0\xAF"), (std::u32string{0xFFFD}));          // overlong
  EXPECT_EQ(utf8_encode(utf8_decode("Grüße → 한국어")), "Grüße → 한국어");
}

}  // namespace
}  // namespace kelvari

/*
 * Checks how a measurer with fixed character widths breaks text into lines, and how the UTF-8
 * helpers count. The wrapping tests send tables of texts through `wrap` at size 10, where a width
 * divided by five is the number of characters a line holds. The first table covers blanks, line
 * feeds and overlong words, the second the break rules of several scripts.
 */
#include <gtest/gtest.h>

#include "engine/ui/text_measure.h"

namespace kelvari {
namespace {

TEST(TextMeasure, WrapsAtBlanksLineFeedsAndInsideLongWords) {
  const FixedWidthMeasurer m;  // 5 px per character at size 10
  struct Case {
    const char* text;
    double width;
    std::vector<std::string> lines;
  };
  // Width 0 sets no limit. At 40 px eight characters fit, so "one two" (35 px) stays together and
  // the blank at the break is dropped. An overlong word starts on a fresh line: "ab" is not filled
  // up with "ab" from the next word.
  const Case cases[] = {
      {"one two three", 0, {"one two three"}},
      {"one two three", 40, {"one two", "three"}},
      {"one\ntwo three", 40, {"one", "two", "three"}},
      {"abcdefghijkl", 25, {"abcde", "fghij", "kl"}},
      {"ab abcdefghij", 25, {"ab", "abcde", "fghij"}},
      {"", 25, {""}},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA0", 15, {"\xC3\xA9t\xC3\xA9", "\xC3\xA0"}},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(m.wrap("", 10, c.text, c.width), c.lines) << c.text << " at " << c.width;
  // The widest line, "one two", is 7 * 5 = 35 px; two lines of 10 with one gap of 2 make 22.
  EXPECT_EQ(m.multiline_size("", 10, "one two three", 40, 2), Vec2(35, 22));
}

TEST(TextMeasure, WrapsWhereTheUnicodeRulesAllow) {
  const FixedWidthMeasurer m;  // 5 px per character at size 10, whatever the script
  struct Case {
    const char* why;
    const char* text;
    double width;
    std::vector<std::string> lines;
  };
  // In the first row three characters fit, but the full stop would then open the second line, so
  // the character before it moves down too.
  const Case cases[] = {
      {"no line begins with a full stop", "あいう。えお", 15, {"あい", "う。え", "お"}},
      {"no line ends with an opening bracket", "「はい」と言う", 15, {"「は", "い」と", "言う"}},
      {"Hangul keeps its punctuation", "가나다.", 15, {"가나", "다."}},
      {"Hangul breaks between syllables and at blanks", "한국어 문장", 20, {"한국어", "문장"}},
      {"a hyphen is a place to break", "self-made", 35, {"self-", "made"}},
      {"a closing bracket stays on its word", "(one two)", 20, {"(one", "two)"}},
      {"an indent makes no empty line", "  abcdefgh", 20, {"abcd", "efgh"}},
  };
  for (const auto& c : cases) EXPECT_EQ(m.wrap("", 10, c.text, c.width), c.lines) << c.why;
}

TEST(TextMeasure, CharacterHelpersCountCodePoints) {
  EXPECT_EQ(utf8_length("\xE4\xBD\xA0\xE5\xA5\xBD!"), 3u);
  EXPECT_EQ(utf8_prefix("\xE4\xBD\xA0\xE5\xA5\xBD!", 1), "\xE4\xBD\xA0");
  // The division sign sits among the accented small letters in Unicode but has no capital, so it
  // must come through unchanged.
  EXPECT_EQ(utf8_upper("level \xC3\xA9t\xC3\xA9 \xC3\xB7 \xE4\xBD\xA0"),
            "LEVEL \xC3\x89T\xC3\x89 \xC3\xB7 \xE4\xBD\xA0");
}

}  // namespace
}  // namespace kelvari

// Upper case and case folding by Unicode rules: scripts beyond Latin, the
// multi-letter upper cases, text with broken bytes, and folding that makes
// differently cased words compare equal.

#include <gtest/gtest.h>

#include "engine/text/case_mapping.h"

namespace kelvari {
namespace {

TEST(CaseMapping, UpperCasesWholeCodePointsInEveryScript) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"attack", "ATTACK"},
      {"сила", "СИЛА"},          // Cyrillic
      {"größe", "GRÖSSE"},       // ß has a two-letter upper case
      {"défense", "DÉFENSE"},    // precomposed accent
      {"ταχύτητα", "ΤΑΧΎΤΗΤΑ"},  // Greek, with tonos
      {"ﬁn", "FIN"},             // the fi ligature opens up
      {"攻撃 +2", "攻撃 +2"},    // no case: unchanged
      {"ĳssel", "ĲSSEL"},        // Dutch ij digraph, one letter
      {"+1 força", "+1 FORÇA"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_upper(c.in), c.out) << c.in;
}

TEST(CaseMapping, BrokenBytesBecomeOneReplacementEachAndNeighboursSurvive) {
  EXPECT_EQ(utf8_to_upper("a\xFF"
                          "b"),
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_EQ(utf8_to_upper("x\xD0"), "X\xEF\xBF\xBD");  // cut inside a sequence
}

TEST(CaseMapping, UpperIntoReusesTheOutputString) {
  std::string out = "left over";
  utf8_to_upper("сила", out);
  EXPECT_EQ(out, "СИЛА");
}

TEST(CaseMapping, SingleCodePointMappings) {
  EXPECT_EQ(to_upper(U'ж'), U'Ж');
  EXPECT_EQ(to_upper(U'ß'), U'ß');  // two letters: not one code point
  EXPECT_EQ(to_upper(U'7'), U'7');
  EXPECT_EQ(case_fold(U'Σ'), U'σ');
  EXPECT_EQ(case_fold(U'ς'), U'σ');
  EXPECT_EQ(case_fold(U'ẞ'), U'ß');  // simple folding keeps one code point
  EXPECT_EQ(case_fold(U'K'), U'k');  // Kelvin sign
}

TEST(CaseMapping, FoldedWordsCompareEqualRegardlessOfCase) {
  EXPECT_EQ(utf8_case_fold("ΣΟΦΊΑ"), utf8_case_fold("σοφία"));
  EXPECT_EQ(utf8_case_fold("Pikachu"), utf8_case_fold("PIKACHU"));
  EXPECT_EQ(utf8_case_fold("Ärger"), "ärger");
  EXPECT_NE(utf8_case_fold("Ärger"), utf8_case_fold("Arger"));
}

}  // namespace
}  // namespace kelvari

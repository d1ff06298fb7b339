// Reports as styled spans: the tags the tabs write, ids that carry markup of
// their own, and numbers whatever the machine's locale.

#include <gtest/gtest.h>

#include "dashboard/report.h"
#include "dashboard/tabs.h"
#include "dashboard_fixture.h"
#include "engine/core/numbers.h"
#include "support/german_numbers.h"

namespace kelvari::dashboard {
namespace {

// The space between the closing bold tag and the gray one becomes a span of its own in default
// style, so this short line yields three spans rather than two.
TEST(DashboardMarkup, ParsesColoursBoldAndLines) {
  const Report r = parse_markup("[b][color=yellow]--- ROUND 1 ---[/color][/b] [color=gray](x)[/color]\nplain");
  ASSERT_EQ(r.lines.size(), 2u);
  const std::vector<Span> first = {{"--- ROUND 1 ---", Colour::YELLOW, true}, {" ", Colour::DEFAULT, false},
                                   {"(x)", Colour::GRAY, false}};
  EXPECT_EQ(r.lines[0].spans, first);
  EXPECT_EQ(r.lines[1].plain(), "plain");
  // A colour carries over the line break it spans.
  const Report across = parse_markup("[color=red]a\nb[/color]c");
  ASSERT_EQ(across.lines.size(), 2u);
  EXPECT_EQ(across.lines[1].spans.front(), (Span{"b", Colour::RED, false}));
  EXPECT_EQ(across.lines[1].spans.back(), (Span{"c", Colour::DEFAULT, false}));
}

// Tags are judged by name and by value: an unknown name or an unknown colour is kept letter for
// letter, with its closer. The closers of known tags are dropped when nothing is open, so
// "a[/color][/b]b" reads "ab".
TEST(DashboardMarkup, UnknownTagsAndStrayClosersStayText) {
  EXPECT_EQ(parse_markup("[url=x]a[/url]").plain(), "[url=x]a[/url]");
  EXPECT_EQ(parse_markup("[color=purple]a").plain(), "[color=purple]a");
  EXPECT_EQ(parse_markup("a[/color][/b]b").plain(), "ab");
  EXPECT_EQ(parse_markup("[unclosed").plain(), "[unclosed");
}

TEST(DashboardMarkup, AnEscapedIdCannotForgeTheReport) {
  // The id holds an opener, a closer and a bold tag. If one of them were parsed, the first span
  // would lose text, turn lime or end early, so comparing it with the whole id catches each case.
  const std::string id = "[color=lime]forged[/color][b]";
  const Report r = parse_markup("[color=gray]" + escape_markup(id) + "[/color] after");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].spans.front(), (Span{id, Colour::GRAY, false}));
  EXPECT_EQ(r.lines[0].spans.back(), (Span{" after", Colour::DEFAULT, false}));
  // Written back, the id keeps its brackets escaped.
  EXPECT_EQ(r.markup(), "[color=gray][lb]color=lime]forged[lb]/color][lb]b][/color] after");
}

TEST(DashboardMarkup, TrainerIdsFromTheServerAreShownAsSent) {
  testing::LoadedModel loaded;
  const Report& r = loaded.model.output(Tab::TRAINERS);
  bool found = false;
  // The span must equal the id in full. Had its colour tag been read as markup, the brackets would
  // be gone from the text and nothing would match.
  for (const Line& line : r.lines)
    for (const Span& span : line.spans)
      if (span.text == "[COLOR=LIME]FORGED") {
        found = true;
        EXPECT_TRUE(span.bold);
        EXPECT_EQ(span.colour, Colour::DEFAULT);
      }
  EXPECT_TRUE(found) << r.markup();
}

TEST(DashboardMarkup, NumbersUseAPointUnderAGermanLocale) {
  testkit::GermanNumbers german;
  if (!german.active()) GTEST_SKIP() << "no German locale on this machine";
  // The model is built while the German locale is in force, because the numbers become text when
  // the report is made.
  testing::LoadedModel loaded;
  const std::string text = loaded.model.output(Tab::MONSTERS).plain();
  EXPECT_NE(text.find("WR 50.0%"), std::string::npos) << text;
  EXPECT_EQ(text.find("50,0"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvari::dashboard

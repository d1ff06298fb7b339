// Shrinking labels, the confirmation's label fitting and lift, and the speech
// box's typewriter, on a measurer whose widths the tests choose.

#include <gtest/gtest.h>

#include <map>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "engine/ui/text_measure.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Widths looked up by (size, text); anything not in the table is 6 px a character.
class TableMeasurer : public TextMeasurer {
 public:
  std::map<std::pair<int, std::string>, double> widths;
  Vec2 string_size(std::string_view, int size, std::string_view utf8) const override {
    auto it = widths.find({size, std::string(utf8)});
    return {it != widths.end() ? it->second : 6.0 * static_cast<double>(utf8_length(utf8)), double(size)};
  }
  double line_height(std::string_view, int size) const override { return size; }
};

class MeasuredTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = std::make_unique<TableMeasurer>();
    measurer = m.get();
    set_text_measurer(std::move(m));
  }
  void TearDown() override { set_text_measurer(nullptr); }
  TableMeasurer* measurer = nullptr;
};

TEST_F(MeasuredTest, TheSharedRuleTakesTheFirstSizeWhoseWidestLineFits) {
  measurer->widths = {{{16, "HEADLINE"}, 110}, {{15, "HEADLINE"}, 104}, {{14, "HEADLINE"}, 98},
                      {{16, "short"}, 40},     {{15, "short"}, 38},     {{14, "short"}, 36}};
  const struct {
    const char* text;
    double available;
    int expected;
  } cases[] = {
      {"HEADLINE", 100, 14},         // 110, 104, then 98 fits
      {"HEADLINE", 120, 16},         // fits at the ceiling
      {"HEADLINE", 20, 10},          // nothing fits: the floor
      {"short\nHEADLINE", 100, 14},  // the wider line decides
      {"HEADLINE", 0, -1},           // no width: nothing changes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fit_font_size(*measurer, "", c.text, 16, 10, c.available), c.expected);
  }
}

TEST_F(MeasuredTest, ShrinkingLabelsFitAfterCreationAndRefitOnTextSizeAndLanguage) {
  testkit::ScreenHarness h;
  measurer->widths = {{{16, "HEADLINE"}, 110}, {{15, "HEADLINE"}, 104}, {{14, "HEADLINE"}, 98}};
  Translation::instance().add_table("en", Dict{{"test.shrink", "HEADLINE"}});
  Translation::instance().add_table("de", Dict{{"test.shrink", "kurz"}});
  auto* label = h.root().make_child<AutoShrinkLabel>();
  label->set_size({104, 20});
  label->set_text("test.shrink");
  h.step();
  EXPECT_EQ(label->get_theme_font_size(), 14);

  label->set_size({200, 20});
  h.step(2);
  EXPECT_EQ(label->get_theme_font_size(), 16);

  label->set_size({104, 20});
  Translation::instance().set_locale("de");
  h.step(2);
  EXPECT_EQ(label->get_theme_font_size(), 16) << "the German text fits at the ceiling";
  Translation::instance().set_locale("en");
  h.step(2);
  EXPECT_EQ(label->get_theme_font_size(), 14);
}

TEST_F(MeasuredTest, RichShrinkingLabelIgnoresTagsAndKeepsNoSizeWhenTheNaturalOneFits) {
  testkit::ScreenHarness h;
  auto* label = h.root().make_child<AutoShrinkRichTextLabel>();
  label->set_auto_translate(false);
  label->add_theme_font_size_override("normal_font_size", 16);  // the theme's natural size
  label->set_size({104, 20});
  // 8 characters of text (48 px at 6 px each) inside long tags.
  label->set_text("[color=#ff0000][b]abcdefgh[/b][/color]");
  h.step();
  EXPECT_EQ(strip_markup_tags("[color=#ff0000][b]abcdefgh[/b][/color]"), "abcdefgh");
  EXPECT_EQ(label->own_size(), -1);

  measurer->widths = {{{16, "wide text"}, 200}, {{12, "wide text"}, 99}};
  // Widths for sizes 15..13 fall back to 54 px: they fit, so 15 is chosen.
  label->set_text("[b]wide text[/b]");
  h.step(2);
  EXPECT_EQ(label->own_size(), 15);
}

TEST_F(MeasuredTest, TheToolkitLabelAndTheShrinkingLabelFitAlike) {
  testkit::ScreenHarness h;
  measurer->widths = {{{16, "HEADLINE"}, 110}, {{15, "HEADLINE"}, 104}, {{14, "HEADLINE"}, 98},
                      {{13, "HEADLINE"}, 90},  {{12, "HEADLINE"}, 84},  {{11, "HEADLINE"}, 78}};
  auto* toolkit = h.root().make_child<Label>();
  toolkit->set_auto_translate(false);
  toolkit->set_auto_shrink(true);
  toolkit->set_min_font_size(10);
  toolkit->add_theme_font_size_override("font_size", 16);
  auto* shrinking = h.root().make_child<AutoShrinkLabel>();
  shrinking->set_auto_translate(false);
  shrinking->padding_each_side = 0;
  const struct {
    const char* text;
    double width;
    int expected;
  } cases[] = {
      {"HEADLINE", 200, 16}, {"HEADLINE", 104, 15}, {"HEADLINE", 98, 14},
      {"HEADLINE", 80, 11},  {"HEADLINE", 20, 10},  {"short\nHEADLINE", 90, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
    for (Label* l : {toolkit, static_cast<Label*>(shrinking)}) {
      l->set_text(c.text);
      l->set_size({c.width, 40});
    }
    h.step(2);
    EXPECT_EQ(toolkit->effective_font_size(), c.expected);
    EXPECT_EQ(shrinking->fitted_size(), c.expected);
  }
}

TEST(SharedFitting, TheDescentEndsAtTheFloorWhateverItIs) {
  int asked = 0;
  // Nothing fits: every size from the ceiling down to one above the floor is tried once.
  EXPECT_EQ(fit_font_size(16, 0, [&](int) { return ++asked, false; }), 0);
  EXPECT_EQ(asked, 16);
  EXPECT_EQ(fit_font_size(16, 10, [](int s) { return s <= 12; }), 12);
  EXPECT_EQ(fit_font_size(8, 10, [](int) { return false; }), 8) << "a floor above the ceiling keeps the ceiling";
}

TEST(ConfirmFitting, HalfTheOneLineLengthWidenedUntilTwoLinesHold) {
  FixedWidthMeasurer fixed;  // a character is half the size wide, a line the size tall
  // 75 characters at size 8: 300 px on one line.
  const std::string text = "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa.";
  ASSERT_EQ(fixed.string_size("", 8, text).x, 300);
  const double w = ConfirmPopup::fit_label_width(fixed, "", 8, text, 100);
  EXPECT_GE(w, 150);
  EXPECT_LE(fixed.multiline_size("", 8, text, w).y, 16.5);
  // Steps of half the font size from 150: the width is 150 + 4k.
  EXPECT_EQ(static_cast<int>(w - 150) % 4, 0);
  // A wider authored width wins; a text too long for two lines stops at 520.
  EXPECT_GE(ConfirmPopup::fit_label_width(fixed, "", 8, text, 200), 200);
  EXPECT_EQ(ConfirmPopup::fit_label_width(fixed, "", 8, std::string(400, 'a') + " " + std::string(400, 'a'), 0),
            ConfirmPopup::MAX_LABEL_WIDTH);
}

TEST(ConfirmFitting, FontSizeZeroStillEnds) {
  // Three lines of 1 px at font size 0 never fit two lines: widening by half
  // the font size (0 px) would never end.
  class TallMeasurer : public TextMeasurer {
   public:
    Vec2 string_size(std::string_view, int, std::string_view) const override { return {40, 0}; }
    double line_height(std::string_view, int) const override { return 1; }
    std::vector<std::string> wrap(std::string_view, int, std::string_view, double) const override {
      return {"a", "b", "c"};
    }
  } tall;
  EXPECT_EQ(ConfirmPopup::fit_label_width(tall, "", 0, "abc", 10), ConfirmPopup::MAX_LABEL_WIDTH);
}

TEST(ConfirmPopupPlacement, LiftedByTheOvershootAndPutBackByTheNextMessage) {
  testkit::ScreenHarness h;
  auto* popup = h.root().make_child<ConfirmPopup>();
  // Authored so that the bottom ends 20 px below the screen's bottom margin (360 - 8).
  popup->set_offset(SIDE_LEFT, 100);
  popup->set_offset(SIDE_RIGHT, 400);
  popup->set_offset(SIDE_TOP, 272);
  popup->set_offset(SIDE_BOTTOM, 372);
  popup->remember_authored_layout();
  popup->set_message("test.question");
  h.step();
  const double top = popup->global_rect().position.y;
  const double height = popup->size().y;
  const double overshoot = top + height - 352;
  ASSERT_GT(overshoot, 0);
  auto task = popup->keep_on_screen();
  h.step(3);
  ASSERT_TRUE(task.done());
  EXPECT_NEAR(popup->global_rect().position.y, top - overshoot, 1e-6);
  EXPECT_FALSE(popup->visible()) << "it was hidden before and stays hidden";
  EXPECT_DOUBLE_EQ(popup->modulate().a, 1.0);
  popup->set_message("test.other");
  h.step();
  EXPECT_DOUBLE_EQ(popup->offset(SIDE_TOP), 272);
}

// ---- Typewriter ----

struct Reveal {
  std::vector<double> times;  // when each character count was first reached
  double finished = -1;
};

Reveal run_reveal(const std::string& text, double frame, double until) {
  testkit::ScreenHarness h;
  auto* box = h.root().make_child<DialogueBox>();
  box->speech_label().set_auto_translate(false);
  Reveal r;
  double now = 0;
  box->text_reveal_finished.connect([&] { r.finished = now; });
  box->display_text(text);
  int seen = 0;
  while (now < until) {
    now += frame;
    h.step(1, frame);
    const int v = box->speech_label().visible_characters();
    const int count = v < 0 ? static_cast<int>(utf8_length(text)) : v;
    while (seen < count) {
      r.times.push_back(now);
      ++seen;
    }
  }
  return r;
}

TEST(DialogueTypewriter, PausesAfterCommasAndStopsAtTheLastCharacter) {
  // a b , ␠ c d e .  -> 0.01 .02 .03, then .23 after the comma, then .01 apart.
  const Reveal r = run_reveal("ab, cde.", 0.001, 1.0);
  const double expected[] = {0.01, 0.02, 0.03, 0.23, 0.24, 0.25, 0.26, 0.27};
  ASSERT_EQ(r.times.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(r.times[i], expected[i], 0.0015) << "character " << i;
  EXPECT_NEAR(r.finished, 0.27, 0.0015) << "no wait after the final full stop";
}

TEST(DialogueTypewriter, EmptyTextAndLongFrames) {
  EXPECT_NEAR(run_reveal("", 0.001, 0.1).finished, 0.01, 0.0015);
  // One frame of 0.105 s reveals ten characters of plain text at once.
  testkit::ScreenHarness h;
  auto* box = h.root().make_child<DialogueBox>();
  box->speech_label().set_auto_translate(false);
  box->display_text("abcdefghijklmnopqrst");
  h.step(1, 0.105);
  EXPECT_EQ(box->speech_label().visible_characters(), 10);
  // Periods and question marks pause for half a second; markup is not revealed.
  EXPECT_DOUBLE_EQ(DialogueBox::delay_after(U'?'), 0.5);
  EXPECT_DOUBLE_EQ(DialogueBox::delay_after(U'!'), 0.5);
  box->display_text("[b]hi[/b]");
  bool finished = false;
  box->text_reveal_finished.connect([&] { finished = true; });
  h.step(1, 0.025);
  EXPECT_TRUE(finished) << "two visible characters, not nine";
  // set_text shows everything at once without a reveal.
  box->set_text("10");
  EXPECT_EQ(box->speech_label().visible_characters(), -1);
  EXPECT_FALSE(box->revealing());
}

TEST(DialogueTypewriter, ShowsTheSpeakersLineAsGivenWithoutLookingItUp) {
  testkit::ScreenHarness h;
  LogCapture log;
  auto* box = h.root().make_child<DialogueBox>();
  const std::string line = "Choose the trainer who will lead this run!";  // as its speaker translated it
  box->display_text(line);
  h.step(5);
  EXPECT_EQ(box->speech_label().text(), line);
  EXPECT_FALSE(log.contains("missing key")) << "the line is translated once, by its speaker";
}

TEST(DialogueTypewriter, AHiddenBoxStillFinishes) {
  testkit::ScreenHarness h;
  auto* box = h.root().make_child<DialogueBox>();
  box->speech_label().set_auto_translate(false);
  bool finished = false;
  box->text_reveal_finished.connect([&] { finished = true; });
  box->display_text("abc");
  box->hide_text();
  h.step(10);
  EXPECT_FALSE(box->visible());
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace kelvari

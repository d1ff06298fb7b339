// The run summary drawn by the GL renderer with the real fonts and art: a
// ten-win run, a three-badge loss, an endless counter, the rank popup over
// a ranked run, and the touch layout. Probes count the filled badge slots by
// colour, find the first team place in the last cell, tell the outcomes apart
// by colour, and check that a screenshot's PNG is the frame as drawn. The
// pictures go into render_artifacts/run_summary_sheet.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/render/render_nodes.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/text/font.h"
#include "engine/ui/text_measure.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/run_summary/run_summary_widgets.h"
#include "game/presentation/run_summary/summary_fixture.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "support/screens/screen_kit.h"

namespace kelvari::summarytest {
namespace {

namespace fs = std::filesystem;

constexpr Rgba8 BACKGROUND{14, 14, 18, 255};

class SummaryShots : public presentationtest::PictureSuite<SummaryShots, SummaryTest> {
 public:
  static constexpr const char* SHEET = "run_summary";
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 360;
  static constexpr ScaleMode SCALE = WindowOptions{}.scale;

 protected:
  Image shot(const std::string& name) {
    return presentationtest::capture_shot(*window, h->tree().root(), BACKGROUND, name, sheet);
  }
  // The picture without keeping it on the sheet.
  Image frame() {
    presentationtest::PictureSheet scratch;
    return presentationtest::capture_shot(*window, h->tree().root(), BACKGROUND, "", scratch);
  }
};

// How gold the middle of a slot reads: a counted badge is yellow, an empty socket purple-grey.
double goldness(const Image& img, const Rect2& area) {
  double sum = 0;
  int n = 0;
  for (int y = static_cast<int>(area.position.y); y < static_cast<int>(area.end().y); ++y)
    for (int x = static_cast<int>(area.position.x); x < static_cast<int>(area.end().x); ++x) {
      const Rgba8 p = img.pixel(x, y);
      sum += (p.r + p.g) / 2.0 - p.b;
      ++n;
    }
  return n ? sum / n : 0;
}

// The middle of a slot, where the badge sits once counted.
Rect2 badge_core(const RunSummaryBadgeSlot& slot) {
  const Rect2 r = slot.global_rect();
  return {r.position + r.size * 0.5 - Vec2{4, 4}, {8, 8}};
}

int filled_by_colour(const Image& img, const RunSummaryState& s) {
  int filled = 0;
  for (const RunSummaryBadgeSlot* slot : s.badge_slots()) filled += goldness(img, badge_core(*slot)) > 50 ? 1 : 0;
  return filled;
}

// The average colour of the text pixels (those brighter than the backdrop) in `area`.
Color text_colour(const Image& img, const Rect2& area) {
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = static_cast<int>(area.position.y); y < static_cast<int>(area.end().y); ++y)
    for (int x = static_cast<int>(area.position.x); x < static_cast<int>(area.end().x); ++x) {
      const Rgba8 p = img.pixel(x, y);
      if (p.r + p.g + p.b < 360) continue;
      r += p.r;
      g += p.g;
      b += p.b;
      ++n;
    }
  return n ? Color{r / n / 255, g / n / 255, b / n / 255, 1} : Color{0, 0, 0, 0};
}

TEST_F(SummaryShots, TenWinsFillEverySlotInGoldAndThrowConfetti) {
  enable_endless_mode(true);
  RunSummaryState& s = open(Ending{10, 2, 12, false, false, true});
  ASSERT_TRUE(until_ready());
  step(0.6);
  const Image img = shot("ten wins, four buttons");
  EXPECT_EQ(filled_by_colour(img, s), 10);
  const Color outcome = text_colour(img, s.outcome_label().global_rect());
  EXPECT_GT(outcome.r - outcome.b, 0.25) << "a win reads gold";
  EXPECT_TRUE(testkit::differs_from_background(img, s.trainer_picture().global_rect(), BACKGROUND));
  EXPECT_GT(s.confetti_alive(), 0);
  for (const std::string& fault : testkit::layout_faults(s)) ADD_FAILURE() << fault;
}

TEST_F(SummaryShots, AThreeBadgeLossFillsThreeAndReadsCool) {
  RunSummaryState& s = open(Ending{3, 0, 9});
  ASSERT_TRUE(until_ready());
  step(0.3);
  const Image img = shot("three badge loss");
  EXPECT_EQ(filled_by_colour(img, s), 3);
  const Color outcome = text_colour(img, s.outcome_label().global_rect());
  EXPECT_GE(outcome.b + 0.02, outcome.r) << "a loss reads cool";

  // The first team place is drawn in the last cell of the grid.
  const Image full = frame();
  RunRef run = s.run();
  ASSERT_TRUE(run && !run->team.empty() && run->team[0]);
  // Drawn again at once: the idle motion of the others stays where it was.
  s.team_slots()[0]->update(nullptr);
  const Image without = frame();
  const Rect2 changed = testkit::differing_bounds(full, without);
  ASSERT_FALSE(changed.size.x <= 0 || changed.size.y <= 0);
  const Rect2 last = s.layout_slots().back()->global_rect();
  // The visual's stat chips hang a little below its cell; it never reaches another cell.
  const Rect2 room{last.position - Vec2{4, 4}, last.size + Vec2{8, 18}};
  EXPECT_TRUE(room.has_point(changed.position) && room.has_point(changed.end()))
      << "changed " << changed.position.x << "," << changed.position.y << " " << changed.size.x << "x"
      << changed.size.y;
  for (size_t i = 0; i + 1 < s.layout_slots().size(); ++i) {
    const Rect2 other = s.layout_slots()[i]->global_rect();
    EXPECT_FALSE(other.has_point(changed.position + changed.size * 0.5)) << "cell " << i;
  }
  for (const std::string& fault : testkit::layout_faults(s)) ADD_FAILURE() << fault;
}

TEST_F(SummaryShots, AnEndlessRunShowsItsCounter) {
  RunSummaryState& s = open(Ending{17, 1, 19, true});
  ASSERT_TRUE(until_ready());
  step(0.3);
  const Image img = shot("endless counter x17");
  EXPECT_EQ(s.endless_badges().count_label().text(), "x17");
  EXPECT_TRUE(testkit::differs_from_background(img, s.endless_badges().count_label().global_rect(), BACKGROUND));
  EXPECT_FALSE(s.badges_panel().visible());
}

TEST_F(SummaryShots, TheRankPopupOverARankedRun) {
  profile->rank_change =
      Dict{{"old_tier", "gold"}, {"old_sub", 4}, {"old_stars", 2}, {"delta_stars", 2}, {"new_tier", "gold"}};
  RunSummaryState& s = open(Ending{10, 2, 12, false, true});
  ASSERT_TRUE(step_until([&] { return s.rank_popup().confirm_button().has_focus(); }, 30));
  const Image img = shot("rank popup over the summary");
  EXPECT_TRUE(testkit::differs_from_background(img, s.rank_popup().panel().global_rect(), BACKGROUND));
  EXPECT_FALSE(s.buttons_ready());
  s.rank_popup().confirm_button().pressed.emit();
  ASSERT_TRUE(until_ready());
}

TEST_F(SummaryShots, TheTouchLayoutHasTallerButtons) {
  use_touch();
  RunSummaryState& s = open(Ending{10, 2, 12});
  ASSERT_TRUE(until_ready());
  step(0.3);
  shot("ten wins, touch");
  EXPECT_GE(s.button(RunSummaryState::MainButton::CONTINUE).size().y, 36);
  for (const std::string& fault : testkit::layout_faults(s)) ADD_FAILURE() << fault;
}

TEST_F(SummaryShots, TheSavedPictureIsTheFrameAsDrawnWithoutTheButtons) {
  RunSummaryState& s = open(Ending{6, 0, 10});
  ASSERT_TRUE(until_ready());
  step(0.2);
  Image drawn;
  capture_source = [&] {
    drawn = frame();
    return drawn;
  };
  s.take_screenshot();
  ASSERT_TRUE(step_until([&] { return !s.screenshot_running(); }, 5, 1.0 / 60));
  ASSERT_FALSE(drawn.empty());
  const fs::path written = s.last_screenshot();
  ASSERT_TRUE(fs::exists(written)) << written;
  const Image saved = Image::load(written.string());
  ASSERT_EQ(saved.width(), drawn.width());
  ASSERT_EQ(saved.height(), drawn.height());
  EXPECT_EQ(testkit::pixels_differing(saved, drawn, {{0, 0}, {double(drawn.width()), double(drawn.height())}}, 0), 0);
  // The buttons were hidden for it.
  const Rect2 row = s.button(RunSummaryState::MainButton::CONTINUE).global_rect();
  EXPECT_FALSE(testkit::differs_from_background(drawn, row, testkit::dominant_colour(drawn, row), 4));
  sheet.emplace_back("saved screenshot", saved);
}

}  // namespace
}  // namespace kelvari::summarytest

// The dimming layer's holes: what its material is handed for the targets it
// follows, and the rectangles that stand in for the material.

#include <gtest/gtest.h>

#include "engine/scene/canvas_item.h"
#include "game/presentation/tutorial/tutorial_overlay.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Holds a single overlay in the harness, whose canvas is 640 by 360. The expected fractions and
// areas in these tests all rest on that size.
class TutorialOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _overlay = _h.root().make_child<TutorialOverlay>();
    _overlay->show();
  }
  // The root owns the control; the pointer is good until the control is freed.
  Control* target(Rect2 r) {
    auto* c = _h.root().make_child<Control>();
    c->set_position(r.position);
    c->set_size(r.size);
    return c;
  }
  // Hands the overlay references instead of bare pointers, so that it can notice when a target is
  // freed. The step is needed because the holes are worked out as a frame runs, not when the
  // targets are set.
  void aim(const std::vector<Control*>& targets) {
    std::vector<NodeRef<Node>> refs;
    for (Control* c : targets) refs.emplace_back(c);
    _overlay->set_targets(refs);
    _h.step();
  }

  testkit::ScreenHarness _h;
  TutorialOverlay* _overlay = nullptr;
};

// The shader works in fractions of the canvas: 320 / 640 and 180 / 360 both give 0.5, and 64 / 640
// gives 0.1. The height, 32 / 360, has no short decimal form and is compared with a tolerance.
TEST_F(TutorialOverlayTest, HolesAreTheTargetsNormalisedByTheCanvas) {
  aim({target({320, 180, 64, 32})});
  const auto& holes = _overlay->holes();
  ASSERT_EQ(holes.active, 1);
  EXPECT_DOUBLE_EQ(holes.positions[0].x, 0.5);
  EXPECT_DOUBLE_EQ(holes.positions[0].y, 0.5);
  EXPECT_DOUBLE_EQ(holes.sizes[0].x, 0.1);
  EXPECT_NEAR(holes.sizes[0].y, 0.0889, 1e-4);
  // The material gets exactly ten of each, the unused ones zero.
  const Material& m = *_overlay->hole_material();
  EXPECT_EQ(m.shader, "tutorial_holes");
  ASSERT_EQ(m.param("hole_positions").size(), 10u);
  ASSERT_EQ(m.param("hole_sizes").size(), 10u);
  EXPECT_EQ(m.param("hole_positions")[9], Dict::array({0.0, 0.0}));
  EXPECT_EQ(m.param("active_holes"), 1);
}

TEST_F(TutorialOverlayTest, TwelveTargetsGiveTheFirstTenHoles) {
  std::vector<Control*> targets;
  for (int i = 0; i < 12; ++i) targets.push_back(target({i * 50.0, 10, 20, 20}));
  aim(targets);
  ASSERT_EQ(_overlay->holes().active, 10);
  // Target i stands at x = 50 * i, so the tenth hole belongs to the target at 450. The two beyond
  // it are dropped without disturbing the order.
  EXPECT_DOUBLE_EQ(_overlay->holes().positions[9].x, 450.0 / 640);
  EXPECT_EQ(_overlay->hole_material()->param("active_holes"), 10);
}

TEST_F(TutorialOverlayTest, NoTargetsDimTheWholeScreen) {
  aim({});
  EXPECT_EQ(_overlay->holes().active, 0);
  const std::vector<Rect2> dim = _overlay->dim_rectangles();
  ASSERT_EQ(dim.size(), 1u);
  EXPECT_EQ(dim[0], Rect2(0, 0, 640, 360));
}

TEST_F(TutorialOverlayTest, AFreedTargetGivesNoHoleFromTheNextFrame) {
  Control* first = target({10, 10, 20, 20});
  Control* second = target({100, 10, 20, 20});
  aim({first, second});
  ASSERT_EQ(_overlay->holes().active, 2);
  // Freed at the end of a frame: the next frame walks without it.
  first->queue_free();
  _h.step();
  _h.step();
  // The surviving target moves up into slot 0, so the active holes stay packed at the front.
  ASSERT_EQ(_overlay->holes().active, 1);
  EXPECT_DOUBLE_EQ(_overlay->holes().positions[0].x, 100.0 / 640);
}

TEST_F(TutorialOverlayTest, TheRectanglesCoverAllButThePaddedHoles) {
  // The first two targets overlap between x 130 and 160, and the third runs past the right and
  // bottom edges. Both cases would upset the area sum below if overlaps were counted twice or
  // holes were not cut to the canvas.
  aim({target({100, 50, 60, 40}), target({130, 70, 100, 60}), target({600, 330, 80, 80})});
  const double pad = _overlay->hole_padding();
  ASSERT_GT(pad, 0);
  const std::vector<Rect2> dim = _overlay->dim_rectangles();
  auto dimmed = [&](Vec2 p) {
    return std::any_of(dim.begin(), dim.end(), [&](const Rect2& r) { return r.has_point(p); });
  };
  struct Probe {
    Vec2 point;
    bool dim;
  };
  // The probes sit close to the edges. The first target ends at x = 160, so 162 being lit and 165
  // being dim puts the padding between 2 and 5. The pair around 100 - pad checks the left edge to
  // half a unit.
  for (const Probe& p :
       {Probe{{5, 5}, true}, Probe{{120, 60}, false}, Probe{{100 - pad + 0.5, 50}, false},
        Probe{{100 - pad - 0.5, 50}, true}, Probe{{200, 100}, false}, Probe{{162, 55}, false}, Probe{{165, 55}, true},
        Probe{{240, 60}, true}, Probe{{630, 350}, false}, Probe{{590, 320}, true}})
    EXPECT_EQ(dimmed(p.point), p.dim) << p.point.x << "," << p.point.y;
  // The material draws the holes' own rectangles: with the dim they tile the
  // canvas, so no point is dimmed twice and none is missed.
  std::vector<Rect2> all = dim;
  for (const Rect2& r : _overlay->lit_rectangles()) {
    EXPECT_FALSE(dimmed(r.center()));
    all.push_back(r);
  }
  double area = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    area += all[i].size.x * all[i].size.y;
    // Pieces that do not overlap and whose areas add up to 230400, the area of the canvas, leave
    // no gap. Neither check proves that alone.
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(all[i].intersects(all[j]));
  }
  EXPECT_DOUBLE_EQ(area, 640.0 * 360.0);
}

// Blocking is the default. Letting the pointer through is done with the mouse filter, so the
// overlay stays visible while clicks pass to what lies below.
TEST_F(TutorialOverlayTest, ItBlocksThePointerUnlessToldToLetItThrough) {
  EXPECT_TRUE(_overlay->blocks_pointer());
  _overlay->set_blocks_pointer(false);
  EXPECT_EQ(_overlay->mouse_filter(), MouseFilter::IGNORE);
}

}  // namespace
}  // namespace kelvari

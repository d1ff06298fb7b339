#include "engine/render/scene_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/scroll.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

// A 100 px tall window onto ten 30 px rows (4 px apart): 336 px of content.
class ScrollTest : public testkit::UiFixture {
 protected:
  ScrollTest() {
    scroll = add<ScrollContainer>(root, {20, 20, 120, 100});
    list = scroll->make_child<VBoxContainer>();
    for (int i = 0; i < 10; ++i) {
      auto* b = list->make_child<Button>();
      b->set_name("Row" + std::to_string(i));
      b->set_custom_minimum_size({80, 30});
      b->pressed.connect([this, i] { pressed.push_back(i); });
      rows.push_back(b);
    }
  }
  ScrollContainer* scroll;
  VBoxContainer* list;
  std::vector<Button*> rows;
  std::vector<int> pressed;
};

TEST_F(ScrollTest, KeepsTheFocusedChildVisible) {
  scroll->set_follow_focus(true);
  ASSERT_TRUE(scroll->v_scroll_bar()->visible());
  EXPECT_EQ(list->size().y, 336);
  const double view = scroll->visible_size().y;
  EXPECT_EQ(view, 100);
  rows[0]->grab_focus();
  for (int i = 0; i < 5; ++i) key(SDLK_DOWN);
  ASSERT_EQ(gui.focus_owner(), rows[5]);
  // Row 5 spans 170..200: the window scrolls just enough to show its bottom.
  EXPECT_EQ(scroll->scroll_vertical(), 100);
  const Rect2 shown = rows[5]->screen_rect();
  EXPECT_GE(shown.position.y, 20);
  EXPECT_LE(shown.end().y, 120);
  rows[9]->grab_focus();
  EXPECT_EQ(scroll->scroll_vertical(), 236) << "the end of the content";
  rows[1]->grab_focus();
  EXPECT_EQ(scroll->scroll_vertical(), 34) << "scrolling up shows the row's top";
  scroll->set_follow_focus(false);
  rows[9]->grab_focus();
  EXPECT_EQ(scroll->scroll_vertical(), 34);
}

TEST_F(ScrollTest, WheelScrollsWithinTheRangeAndHidesRowsOutsideTheWindow) {
  scroll->set_scroll_step(80);
  EXPECT_TRUE(gui.push_input(InputEvent::mouse_wheel({60, 60}, {0, -1})));
  EXPECT_EQ(scroll->scroll_vertical(), 80);
  for (int i = 0; i < 5; ++i) gui.push_input(InputEvent::mouse_wheel({60, 60}, {0, -1}));
  EXPECT_EQ(scroll->scroll_vertical(), 236);
  EXPECT_FALSE(gui.push_input(InputEvent::mouse_wheel({60, 60}, {0, -1}))) << "at the end the wheel passes on";
  // Rows scrolled out of the window cannot be clicked through its edges.
  EXPECT_NE(gui.control_at({60, 15}), rows[6]);
  EXPECT_EQ(gui.control_at({60, 25}), rows[7]);
}

TEST_F(ScrollTest, OnlyRowsInsideTheWindowAreDrawn) {
  std::vector<std::string> drawn;
  for (Button* b : rows) {
    auto* mark = b->make_child<Control>();
    mark->set_size({80, 30});
    mark->draw_fn = [&drawn, b](Canvas&) { drawn.push_back(b->name()); };
  }
  // Content 100..200 shows: rows 3 (102..132), 4 and 5 (170..200); row 2 ends at 98, row 6 starts at 204.
  scroll->set_scroll_vertical(100);
  DrawList frame;
  SceneRenderer::draw(tree.root(), frame, 0);
  EXPECT_EQ(drawn, (std::vector<std::string>{"Row3", "Row4", "Row5"}));
  // A control without an area may draw around its point: it is always drawn.
  drawn.clear();
  auto* dot = rows[9]->make_child<Control>();
  dot->draw_fn = [&drawn](Canvas&) { drawn.push_back("dot"); };
  SceneRenderer::draw(tree.root(), frame, 0);
  EXPECT_EQ(drawn.back(), "dot");
}

TEST_F(ScrollTest, FingersScrollPastTheDeadZoneAndThenCoast) {
  scroll->set_touch_scroll(true);
  scroll->set_scroll_deadzone(8);
  int started = 0, ended = 0;
  scroll->scroll_started.connect([&] { ++started; });
  scroll->scroll_ended.connect([&] { ++ended; });
  std::string row_notices;
  rows[3]->scroll_notified.connect([&](bool begin) { row_notices += begin ? "begin " : "end "; });

  // A tap that wobbles inside the dead zone is a tap.
  touch({60, 60}, true);
  touch_drag({60, 55});
  touch({60, 55}, false);
  EXPECT_EQ(pressed, std::vector<int>{1});
  EXPECT_EQ(started, 0);
  EXPECT_EQ(ended, 0);

  touch({60, 100}, true);
  touch_drag({60, 90});
  touch_drag({60, 60});
  EXPECT_EQ(started, 1);
  EXPECT_EQ(scroll->scroll_vertical(), 40);
  touch({60, 60}, false);
  EXPECT_EQ(pressed, std::vector<int>{1}) << "a scroll is no press";
  EXPECT_TRUE(scroll->is_coasting());
  frames(120);
  EXPECT_FALSE(scroll->is_coasting());
  EXPECT_GT(scroll->scroll_vertical(), 40);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(row_notices, "begin end ") << "everything inside hears the scroll";

  // Cancelling the coast ends the scroll at once.
  touch({60, 100}, true);
  touch_drag({60, 80});
  touch_drag({60, 50});
  touch({60, 50}, false);
  ASSERT_TRUE(scroll->is_coasting());
  scroll->cancel_inertia();
  EXPECT_EQ(ended, 2);
}

TEST_F(ScrollTest, ThumbGeometryFollowsTheRange) {
  ScrollBar* bar = scroll->v_scroll_bar();
  // Default look: no arrows, no frame margins; a grabber frame of 3 px each side.
  EXPECT_EQ(bar->track_length(), 100 - 6);
  scroll->set_scroll_vertical(236);
  const Vec2 span = bar->thumb_span();
  EXPECT_NEAR(span.x + span.y, 100, 1e-9) << "at the end the thumb reaches the bar's end";
}

}  // namespace
}  // namespace kelvari

// The keyboard convention of every screen, through the toolkit's focus: arrows
// and Tab move, Enter presses, and the focus walk finds a control that no move
// reaches. Runs on the screen harness (fixed clock, fake services).

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

struct TestScreen {
  std::vector<Button*> row;
  Button* orphan = nullptr;
  std::vector<int> presses;
};

// Three buttons in a row that link to each other explicitly (as run screens
// do), and a fourth that no link reaches.
TestScreen build_screen(testkit::ScreenHarness& h, bool link_explicitly) {
  TestScreen s;
  s.presses.assign(4, 0);
  for (int i = 0; i < 3; ++i) {
    auto* b = h.root().make_child<Button>("ui.test.button");
    b->set_name("b" + std::to_string(i));
    b->set_position({100.0 + 120 * i, 150});
    b->set_size({80, 30});
    b->set_focus_mode(FocusMode::ALL);
    b->pressed.connect([&s, i] { ++s.presses[size_t(i)]; });
    s.row.push_back(b);
  }
  s.orphan = h.root().make_child<Button>("ui.test.orphan");
  s.orphan->set_name("orphan");
  s.orphan->set_position({280, 300});
  s.orphan->set_size({80, 30});
  s.orphan->set_focus_mode(FocusMode::ALL);
  if (link_explicitly)
    for (int i = 0; i < 3; ++i) {
      Button* b = s.row[size_t(i)];
      const std::string left = "../b" + std::to_string((i + 2) % 3), right = "../b" + std::to_string((i + 1) % 3);
      b->set_focus_neighbor(SIDE_LEFT, left);
      b->set_focus_neighbor(SIDE_RIGHT, right);
      b->set_focus_neighbor(SIDE_TOP, ".");
      b->set_focus_neighbor(SIDE_BOTTOM, ".");
      b->set_focus_next(right);
      b->set_focus_previous(left);
    }
  h.step();
  return s;
}

TEST(KeyboardNavigation, ArrowsTabAndEnterWorkThroughFocus) {
  testkit::ScreenHarness h;
  TestScreen s = build_screen(h, false);
  h.gui().set_focus(s.row[0]);
  h.press_key(SDLK_RIGHT);
  EXPECT_EQ(h.gui().focus_owner(), s.row[1]);
  EXPECT_TRUE(h.gui().focus_visible());  // a keyboard player sees where focus is
  h.press_key(SDLK_TAB);
  EXPECT_EQ(h.gui().focus_owner(), s.row[2]);
  h.press_key(SDLK_RETURN);
  EXPECT_EQ(s.presses[2], 1);
  // Keys never take the interface out of pointer mode, and never into controller mode.
  EXPECT_FALSE(h.input_manager().is_using_controller());
  h.press_pad(PadButton::DPAD_LEFT);
  EXPECT_EQ(h.gui().focus_owner(), s.row[1]);
  EXPECT_TRUE(h.input_manager().is_using_controller());
  EXPECT_FALSE(h.gui().cursor_visible());
  h.step(40);  // past the pad's grace period
  h.send(InputEvent::mouse_motion({300, 100}, {20, 0}));
  EXPECT_FALSE(h.input_manager().is_using_controller());
  EXPECT_TRUE(h.gui().cursor_visible());
}

TEST(KeyboardNavigation, ReachAllReportsTheButtonNoMoveReaches) {
  testkit::ScreenHarness h;
  TestScreen linked = build_screen(h, true);
  const testkit::Reach r = testkit::reach_all(h.gui(), linked.row[0], h.root());
  EXPECT_EQ(r.reached.size(), 3u);
  ASSERT_EQ(r.unreachable.size(), 1u);
  EXPECT_EQ(r.unreachable[0], linked.orphan);
}

TEST(KeyboardNavigation, WithoutLinksTheGeometricSearchReachesEverything) {
  testkit::ScreenHarness h;
  TestScreen plain = build_screen(h, false);
  EXPECT_TRUE(testkit::reach_all(h.gui(), plain.row[0], h.root()).unreachable.empty());
}

}  // namespace
}  // namespace kelvari

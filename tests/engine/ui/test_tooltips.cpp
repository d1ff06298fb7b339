// Tooltips: the panel that shows a control's `tooltip_text` once the pointer rests
// on it. Headless: the fixed-width measurer makes a character of the tooltip's
// 12 px font 6 px wide, and the default panel adds 3 px on every side.

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

// Puts one button at 100..180 by 100..160. The tests use (120, 110) as a point on it and (20, 20)
// as a point off it.
class TooltipTest : public testkit::UiFixture {
 protected:
  TooltipTest() {
    sell = add<Button>(root, {100, 100, 80, 60});
    sell->set_tooltip_text("Sell this Kelvari");
  }
  // Just past the delay, in frames of 1/60 s.
  void rest() { frames(static_cast<int>(gui.tooltip_delay * 60) + 2); }
  // Gives "" when no panel is up and "?" when a panel has no label, so a failed comparison tells
  // the two apart.
  std::string shown_text() const {
    const Control* t = gui.tooltip();
    if (!t) return "";
    for (const Node* n : t->children())
      if (const auto* l = dynamic_cast<const Label*>(n)) return l->text();
    return "?";
  }
  Button* sell = nullptr;
};

TEST_F(TooltipTest, ShowsBesideThePointerAfterItRests) {
  move_to({120, 110});
  frames(10);
  EXPECT_EQ(gui.tooltip(), nullptr) << "not before the delay";
  // Moving on the control starts the delay again.
  move_to({124, 112});
  // With the 10 frames from before the move this would be past the delay, so no tooltip here
  // proves that the move restarted the count. The next 10 frames then carry it over.
  frames(static_cast<int>(gui.tooltip_delay * 60) - 5);
  EXPECT_EQ(gui.tooltip(), nullptr);
  frames(10);
  ASSERT_NE(gui.tooltip(), nullptr);
  EXPECT_EQ(shown_text(), "Sell this Kelvari");
  const Rect2 r = gui.tooltip()->global_rect();
  EXPECT_EQ(r.position, Vec2(134, 126)) << "below and right of the pointer";
  // The text has 17 characters of 6 px, plus 3 px on both sides: 108 by 18.
  EXPECT_EQ(r.size, Vec2(17 * 6 + 6, 12 + 6));
  // This point lies inside the panel as well as on the button, and the button must be the one
  // found.
  EXPECT_EQ(gui.control_at({140, 130}), sell) << "the panel never takes the pointer";

  // A child without a tooltip of its own shows its parent's.
  sell->set_tooltip_text("");
  auto* panel = add<Control>(root, {300, 100, 100, 100});
  panel->set_tooltip_text("Bench");
  add<Button>(panel, {10, 10, 40, 20});
  move_to({320, 120});
  rest();
  EXPECT_EQ(shown_text(), "Bench");
}

TEST_F(TooltipTest, LeavingOrPressingHidesItUntilThePointerComesBack) {
  struct Case {
    const char* why;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"pointer leaves",
       [&] {
         move_to({20, 20});
       }},
      {"mouse press",
       [&] {
         press({120, 110});
       }},
      {"key press", [&] { key(SDLK_a); }},
      {"wheel",
       [&] {
         gui.handle_platform_event(InputEvent::mouse_wheel({120, 110}, {0, 1}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A dismissed tooltip stays away until the pointer has left the control, so each case starts
    // by leaving to undo what the last one did.
    move_to({20, 20});
    frames(1);
    move_to({120, 110});
    rest();
    ASSERT_NE(gui.tooltip(), nullptr);
    c.act();
    frames(1);
    EXPECT_EQ(gui.tooltip(), nullptr);
    // Lets go of the button that the mouse press case holds down. Passing `pointer` sends no
    // motion, which could otherwise disturb the wait.
    release(pointer);
    // Waits for more than two full delays, so a count that merely started again would show up.
    rest();
    rest();
    EXPECT_EQ(gui.tooltip(), nullptr) << "stays away while the pointer stays";
  }
  move_to({20, 20});
  frames(1);
  move_to({120, 110});
  rest();
  EXPECT_NE(gui.tooltip(), nullptr) << "back after leaving and returning";
}

TEST_F(TooltipTest, StaysInsideTheCanvasNearItsEdges) {
  auto* board = add<Control>(root, {0, 0, 640, 360});
  board->set_tooltip_text("A tooltip of some length");
  const Vec2 points[] = {{630, 100}, {300, 355}, {638, 358}, {2, 2}, {2, 358}};
  for (const Vec2 p : points) {
    move_to({320, 180});
    frames(1);
    gui.hide_tooltip();
    // The board fills the whole 640 by 360 canvas, so only a point outside it makes the pointer
    // leave and lets the tooltip come back.
    move_to({-1, -1});
    frames(1);
    move_to(p);
    rest();
    ASSERT_NE(gui.tooltip(), nullptr) << p.x << "," << p.y;
    const Rect2 r = gui.tooltip()->global_rect();
    EXPECT_GE(r.position.x, 0) << p.x << "," << p.y;
    EXPECT_GE(r.position.y, 0) << p.x << "," << p.y;
    EXPECT_LE(r.position.x + r.size.x, 640) << p.x << "," << p.y;
    EXPECT_LE(r.position.y + r.size.y, 360) << p.x << "," << p.y;
    // Even a single line, 18 px high and 14 px below the pointer, would pass the lower edge here:
    // 355 + 14 + 18 = 387.
    if (p.y > 300) {
      EXPECT_LE(r.position.y + r.size.y, p.y) << "above the pointer when below has no room";
    }
  }
}

TEST_F(TooltipTest, LongTextsWrapAndThemesStyleThePanel) {
  sell->set_tooltip_text(
      "Sells the Kelvari for half of what it cost, and a little more for every level it has gained since");
  move_to({120, 110});
  rest();
  ASSERT_NE(gui.tooltip(), nullptr);
  // The limit holds for the text; the 6 is the panel's own 3 px on both sides.
  EXPECT_LE(gui.tooltip()->size().x, gui.tooltip_max_width + 6);
  EXPECT_GT(gui.tooltip()->size().y, 2 * 12) << "wrapped onto several lines";

  auto theme = std::make_shared<Theme>();
  theme->set_font_size("TooltipLabel", "font_size", 20);
  theme->set_stylebox("TooltipPanel", "panel", StyleBox::flat({0, 0, 0, 1}, 0, {}, 10));
  root->set_theme(theme);
  sell->set_tooltip_text("Sell");
  move_to({20, 20});
  frames(1);
  move_to({120, 110});
  rest();
  ASSERT_NE(gui.tooltip(), nullptr);
  // Four characters of 10 px at size 20, and one line of 20, each with a margin of 10 on both
  // sides: 60 by 40.
  EXPECT_EQ(gui.tooltip()->size(), Vec2(4 * 10 + 20, 20 + 20)) << "the screen's theme reaches the panel";
}

TEST_F(TooltipTest, FreeingTheControlTakesItsTooltipAlong) {
  move_to({120, 110});
  rest();
  ASSERT_NE(gui.tooltip(), nullptr);
  // The button is gone once the frames below have run, so `sell` must not be used after them.
  sell->queue_free();
  frames(2);
  EXPECT_EQ(gui.tooltip(), nullptr);
  size_t panels = 0;
  // Looks for the node itself, since `gui.tooltip()` could be null while a panel still hung in the
  // tree.
  for (const Node* n : tree.root().children())
    for (const Node* c : n->children()) panels += c->name() == "Tooltip";
  EXPECT_EQ(panels, 0u);
}

}  // namespace
}  // namespace kelvari

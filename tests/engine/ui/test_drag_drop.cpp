/*
 * Drags a button's data across the screen and checks who may take it, where it lands and who hears
 * that the drag is over. The source supplies data and preview when a drag begins, the target's
 * can_drop_fn judges the data, and its drop_fn stores the data and position for the tests. Mouse,
 * touch and code-started drags all end in that same record.
 */
#include "engine/ui/button.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

// A source that offers a creature, a target that takes creatures, a
// bystander that only listens for the end of drags.
class DragDropTest : public testkit::UiFixture {
 protected:
  // The order source, target, bystander matters: the tests read ends[1] as the target's entry and
  // ends[2] as the bystander's.
  DragDropTest() {
    source = add<Button>(root, {10, 10, 60, 60});
    source->set_name("Source");
    target = add<Control>(root, {200, 10, 60, 60});
    target->set_name("Target");
    bystander = add<Control>(root, {400, 10, 60, 60});
    bystander->set_name("Bystander");
    source->drag_data_fn = [this](Vec2) {
      auto preview = std::make_unique<Control>("Preview");
      // Half its size up and left, which centres the preview on the pointer: at (60, 40) it stands
      // at (30, 10).
      preview->set_rect({-30, -30, 60, 60});
      source->set_drag_preview(std::move(preview));
      return Dict{{"type", "monster"}, {"index", 2}};
    };
    target->can_drop_fn = [](Vec2, const Variant& d) { return dict_str(d, "type") == "monster"; };
    target->drop_fn = [this](Vec2 at, const Variant& d) {
      dropped = d;
      drop_at = at;
    };
    for (Control* c : std::initializer_list<Control*>{source, target, bystander})
      c->drag_end_notified.connect([this, c](bool ok) { ends.push_back(c->name() + (ok ? ":dropped" : ":missed")); });
    source->pressed.connect([this] { ++clicks; });
  }
  Button* source;
  Control* target;
  Control* bystander;
  // Stays null until drop_fn runs, which is how the tests tell that nothing was dropped.
  Variant dropped;
  Vec2 drop_at;
  std::vector<std::string> ends;
  int clicks = 0;
};

TEST_F(DragDropTest, DropsOnATargetAndTellsEveryControl) {
  std::vector<CursorShape> shapes;
  gui.cursor_shape_changed.connect([&](CursorShape s) { shapes.push_back(s); });
  press({40, 40});
  move_to({43, 40});
  EXPECT_FALSE(gui.is_dragging()) << "within the threshold a press stays a press";
  move_to({60, 40});
  ASSERT_TRUE(gui.is_dragging());
  EXPECT_EQ(dict_int(gui.drag_data(), "index"), 2);
  ASSERT_TRUE(gui.drag_preview());
  EXPECT_EQ(gui.drag_preview()->position(), Vec2(30, 10)) << "the preview keeps its offset from the pointer";
  // The pointer is still over the source, which runs to x = 70 and has no can_drop_fn, so the drop
  // is refused there.
  EXPECT_EQ(gui.cursor_shape(), CursorShape::FORBIDDEN);
  move_to({230, 40});
  EXPECT_EQ(gui.cursor_shape(), CursorShape::CAN_DROP);
  EXPECT_EQ(gui.control_at({230, 40}), target) << "the preview never hides the target";
  release({230, 40});
  EXPECT_FALSE(gui.is_dragging());
  EXPECT_EQ(dict_int(dropped, "index"), 2);
  // Positions reach drop_fn in the target's own space: (230, 40) less its corner (200, 10).
  EXPECT_EQ(drop_at, Vec2(30, 30));
  EXPECT_EQ(ends, (std::vector<std::string>{"Source:dropped", "Target:dropped", "Bystander:dropped"}));
  EXPECT_EQ(gui.drag_preview(), nullptr);
  EXPECT_EQ(clicks, 0) << "a drag is no click";
  EXPECT_EQ(shapes.front(), CursorShape::POINTING_HAND);
}

TEST_F(DragDropTest, DropsThatNobodyTakesEndTheDragToo) {
  drag({40, 40}, {430, 40});
  EXPECT_TRUE(dropped.is_null());
  EXPECT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[2], "Bystander:missed");
  // Data the target refuses is not dropped there.
  source->drag_data_fn = [](Vec2) { return Dict{{"type", "item"}}; };
  ends.clear();
  drag({40, 40}, {230, 40});
  EXPECT_TRUE(dropped.is_null());
  EXPECT_EQ(ends[1], "Target:missed");
}

TEST_F(DragDropTest, FingersDragAndCodeCanStartDrags) {
  touch({40, 40}, true);
  // The first 20 pixels turn the touch into a drag, and the second move carries it to the target.
  touch_drag({60, 40});
  touch_drag({230, 40});
  EXPECT_TRUE(gui.is_dragging());
  touch({230, 40}, false);
  EXPECT_EQ(dict_int(dropped, "index"), 2);

  // A controller pick-up: the drag starts from code and the next press drops it.
  dropped = Variant();
  source->force_drag(Dict{{"type", "monster"}, {"index", 5}}, nullptr);
  EXPECT_TRUE(gui.is_dragging());
  // No button was held during this drag, so the press, not a release, makes the drop.
  press({220, 20});
  EXPECT_EQ(dict_int(dropped, "index"), 5);
  gui.cancel_drag();  // nothing under way: harmless
}

TEST_F(DragDropTest, APassingContainerRoutesDropsInItsGaps) {
  // The board catches drops between its slots: the slot lets the pointer pass.
  auto* slot = add<Control>(target, {0, 0, 20, 20});
  slot->set_mouse_filter(MouseFilter::PASS);
  // The point (205, 15) lies inside the slot, which has no drop functions of its own, so the
  // target behind it receives the data.
  drag({40, 40}, {205, 15});
  EXPECT_EQ(dict_int(dropped, "index"), 2);
  EXPECT_EQ(drop_at, Vec2(5, 5));
}

}  // namespace
}  // namespace kelvari

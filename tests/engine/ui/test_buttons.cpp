/*
 * Drives buttons with simulated pointer, key and pad input and checks both the end state and the
 * order in which signals arrive. The group tests write every toggle and group report into one
 * string, so a wrong order fails as surely as a wrong result. The single-button tests count
 * presses, follow hover and ask the Gui which control lies under a point. The last ones send
 * events straight into the Gui to see which stage takes them first.
 */
#include "engine/scene/canvas_item.h"
#include "engine/ui/button.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

class ButtonGroupTest : public testkit::UiFixture {
 protected:
  // Puts three buttons 40 wide at x = 10, 60 and 110 into a new group. In the log "1+" and "1-"
  // are button 1 toggling, and "[B1]" is the group reporting a press on it.
  void make(bool allow_unpress) {
    group = std::make_shared<ButtonGroup>();
    group->set_allow_unpress(allow_unpress);
    for (int i = 0; i < 3; ++i) {
      auto* b = add<Button>(root, {10.0 + 50 * i, 10, 40, 20});
      b->set_button_group(group);
      b->toggled.connect([this, i](bool on) { log += std::to_string(i) + (on ? "+" : "-"); });
      b->set_name("B" + std::to_string(i));
      buttons.push_back(b);
    }
    group->pressed.connect([this](BaseButton* b) { log += "[" + b->name() + "]"; });
  }
  Vec2 centre(int i) const { return buttons[static_cast<size_t>(i)]->global_rect().center(); }
  std::shared_ptr<ButtonGroup> group;
  std::vector<Button*> buttons;
  std::string log;
};

TEST_F(ButtonGroupTest, OnlyOneIsPressedAndUnpressingFollowsTheSetting) {
  struct Case {
    bool allow_unpress;
    std::vector<int> clicks;
    const char* log;
    int pressed;  // -1: none
  };
  // The group reports every click, even one that toggles nothing: with unpressing off, a second
  // click on button 0 adds only "[B0]". With it on, the same click adds "0-[B0]" and leaves no
  // button pressed.
  const Case cases[] = {
      {false, {0}, "0+[B0]", 0},
      {false, {0, 1}, "0+[B0]0-1+[B1]", 1},
      {false, {0, 0}, "0+[B0][B0]", 0},
      {true, {0, 0}, "0+[B0]0-[B0]", -1},
      {true, {2, 1, 1}, "2+[B2]2-1+[B1]1-[B1]", -1},
  };
  for (const auto& c : cases) {
    // remove_child hands back ownership and the result is dropped here, so the old buttons die at
    // once. The list must be cleared before make() fills it, or the indices would still lead to
    // dead buttons.
    for (auto* b : buttons) root->remove_child(b);
    buttons.clear();
    log.clear();
    make(c.allow_unpress);
    for (int i : c.clicks) click(centre(i));
    EXPECT_EQ(log, c.log) << "allow_unpress " << c.allow_unpress;
    BaseButton* p = group->pressed_button();
    EXPECT_EQ(p, c.pressed < 0 ? nullptr : buttons[static_cast<size_t>(c.pressed)]) << c.log;
  }
}

TEST_F(ButtonGroupTest, SettingStateFromCodeKeepsTheGroupExclusive) {
  make(false);
  // Presses made from code toggle the buttons but bring no group report, so the log holds no
  // "[B1]" or "[B2]".
  buttons[1]->set_pressed(true);
  buttons[2]->set_pressed(true);
  EXPECT_EQ(log, "1+1-2+") << "the old one lets go before the new one reports";
  EXPECT_EQ(group->pressed_button(), buttons[2]);
  log.clear();
  buttons[0]->set_pressed_no_signal(true);
  // The silence covers button 2 as well: had it let go with a signal, "2-" would stand here.
  EXPECT_EQ(log, "");
  EXPECT_TRUE(buttons[0]->is_pressed());
}

class ButtonTest : public testkit::UiFixture {};

TEST_F(ButtonTest, AClickCountsWhenReleasedOverTheButton) {
  auto* b = add<Button>(root, {10, 10, 80, 30}, "ui.ok");
  int presses = 0, downs = 0;
  b->pressed.connect([&] { ++presses; });
  b->button_down.connect([&] { ++downs; });
  click({20, 20});
  EXPECT_EQ(presses, 1);
  // button_down fires on this press whatever the release does, so downs reaches 2 while presses
  // stays at 1.
  press({20, 20});
  EXPECT_TRUE(b->is_pressed());
  release({200, 200});  // slid off before letting go
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(b->is_pressed());
  EXPECT_EQ(downs, 2);
  // In this mode the press itself counts, and the release that follows must not count again.
  b->set_action_mode(BaseButton::ActionMode::PRESS);
  press({20, 20});
  EXPECT_EQ(presses, 2);
  release({20, 20});
  EXPECT_EQ(presses, 2);
  b->set_disabled(true);
  EXPECT_TRUE(click({20, 20})) << "a disabled button still takes the click";
  EXPECT_EQ(presses, 2);
}

TEST_F(ButtonTest, HoverFollowsThePointerAndMouseFilters) {
  auto* b = add<Button>(root, {10, 10, 80, 30});
  auto* cover = add<Control>(root, {50, 10, 40, 30});  // on top of the button's right half
  std::string log;
  b->mouse_entered.connect([&] { log += "in "; });
  b->mouse_exited.connect([&] { log += "out "; });
  move_to({20, 20});
  // The cover spans x = 50 to 90, so 60 lies on it and the button loses its hover although its own
  // rectangle still holds the point.
  move_to({60, 20});
  cover->set_mouse_filter(MouseFilter::IGNORE);
  move_to({61, 20});
  EXPECT_EQ(log, "in out in ");
  EXPECT_TRUE(b->is_hovered());
  EXPECT_EQ(gui.cursor_shape(), CursorShape::POINTING_HAND);
  move_to({300, 300});
  EXPECT_EQ(gui.cursor_shape(), CursorShape::ARROW);
}

TEST_F(ButtonTest, ThePointerFindsTheTopControlAfterEveryChangeOfOrder) {
  auto* a = add<Button>(root, {10, 10, 80, 30});
  auto* b = add<Button>(root, {10, 10, 80, 30});
  // Asked straight after each change with no frame between, so an order remembered from before the
  // change would give a stale answer. Only the freed button at the end gets a frame first.
  auto top = [&] { return gui.control_at({20, 20}); };
  EXPECT_EQ(top(), b) << "the later sibling is on top";
  b->set_visible(false);
  EXPECT_EQ(top(), a);
  b->set_visible(true);
  EXPECT_EQ(top(), b);
  a->set_z_index(1);
  EXPECT_EQ(top(), a) << "a higher z index wins";
  a->set_z_index(0);
  EXPECT_EQ(top(), b);
  root->move_child(a, static_cast<int>(root->children().size()) - 1);
  EXPECT_EQ(top(), a) << "moved last among its siblings";
  auto* layer = tree.root().make_child<CanvasLayer>();
  layer->set_layer(5);
  auto* popup = layer->make_child<Button>();
  popup->set_rect({0, 0, 100, 100});
  EXPECT_EQ(top(), popup) << "a new control on a higher layer";
  layer->set_layer(-1);
  EXPECT_EQ(top(), a) << "the layer moved below the screen";
  a->queue_free();
  frames(1);
  EXPECT_EQ(top(), b) << "a freed control is never found";
}

TEST_F(ButtonTest, JustPressedLastsTheFrameAfterThePress) {
  input.actions().add_action("shop_reroll", {InputBinding::key(SDLK_r)});
  gui.handle_platform_event(InputEvent::key(SDLK_r, true));
  EXPECT_TRUE(input.is_action_just_pressed("shop_reroll"));
  frames(1);
  // No release was sent, so one frame ends "just pressed" while "pressed" stays true.
  EXPECT_FALSE(input.is_action_just_pressed("shop_reroll"));
  EXPECT_TRUE(input.is_action_pressed("shop_reroll"));
}

TEST_F(ButtonTest, ThreeStagesSeeEventsInOrder) {
  auto* b = add<Button>(root, {10, 10, 80, 30});
  // Focus is what lets Return reach the button; no pointer is involved.
  b->grab_focus();
  std::string log;
  auto pre = gui.add_input_handler(root, [&](const InputEvent& e) {
    log += "input ";
    return e.type == InputEventType::PAD_BUTTON;  // a blocking popup takes pad events
  });
  auto late = gui.add_input_handler(
      root,
      [&](const InputEvent&) {
        log += "unhandled ";
        return true;
      },
      InputStage::UNHANDLED);
  int presses = 0;
  b->pressed.connect([&] { ++presses; });
  EXPECT_TRUE(gui.push_input(InputEvent::pad_button(0, PadButton::A, true)));
  EXPECT_EQ(presses, 0);
  EXPECT_TRUE(gui.push_input(InputEvent::key(SDLK_RETURN, true)));
  EXPECT_EQ(presses, 1);
  // Neither the first handler nor the button takes this key, so it alone reaches the late handler:
  // three events give three "input" entries and one "unhandled".
  EXPECT_TRUE(gui.push_input(InputEvent::key(SDLK_r, true)));
  EXPECT_EQ(log, "input input input unhandled ");
  pre.disconnect();
  late.disconnect();
  EXPECT_FALSE(gui.push_input(InputEvent::key(SDLK_r, true)));
}

}  // namespace
}  // namespace kelvari

#include <functional>

#include "engine/ui/button.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

// Six buttons in two rows of three:  A B C
//                                    D E F
class FocusTest : public testkit::UiFixture {
 protected:
  FocusTest() {
    const char* names = "ABCDEF";
    for (int i = 0; i < 6; ++i) {
      auto* b = add<Button>(root, {20.0 + 60 * (i % 3), 20.0 + 40 * (i / 3), 50, 30});
      b->set_name(std::string(1, names[i]));
      b->focus_entered.connect([this, b] { log += "+" + b->name(); });
      b->focus_exited.connect([this, b] { log += "-" + b->name(); });
      buttons[i] = b;
    }
  }
  std::string focused() const { return gui.focus_owner() ? gui.focus_owner()->name() : "none"; }
  Button* buttons[6];
  std::string log;
};

TEST_F(FocusTest, DirectionsFollowTheLayoutAndExplicitNeighbours) {
  buttons[0]->grab_focus();
  EXPECT_TRUE(gui.focus_visible());
  struct Step {
    int32_t key;
    PadButton pad;
    bool use_pad;
    const char* expect;
  };
  const Step steps[] = {
      {SDLK_RIGHT, {}, false, "B"},       {SDLK_RIGHT, {}, false, "C"},
      {SDLK_RIGHT, {}, false, "C"},  // no further right
      {SDLK_DOWN, {}, false, "F"},        {0, PadButton::DPAD_LEFT, true, "E"},
      {0, PadButton::DPAD_UP, true, "B"},
  };
  for (const auto& s : steps) {
    if (s.use_pad)
      pad(s.pad);
    else
      key(s.key);
    EXPECT_EQ(focused(), s.expect);
  }
  // Explicit neighbours win over the layout; a neighbour that is the control itself keeps focus there.
  buttons[1]->set_focus_neighbor(SIDE_BOTTOM, "../F");
  buttons[1]->set_focus_neighbor(SIDE_LEFT, ".");
  key(SDLK_DOWN);
  EXPECT_EQ(focused(), "F");
  buttons[1]->grab_focus();
  key(SDLK_LEFT);
  EXPECT_EQ(focused(), "B");
  // A neighbour that cannot take focus passes the move on along its own neighbours.
  buttons[4]->set_focus_mode(FocusMode::NONE);
  buttons[1]->set_focus_neighbor(SIDE_BOTTOM, "../E");
  buttons[4]->set_focus_neighbor(SIDE_BOTTOM, "../D");
  key(SDLK_DOWN);
  EXPECT_EQ(focused(), "D");
}

TEST_F(FocusTest, NextAndPreviousWrapAndSkipWhatCannotTakeFocus) {
  buttons[2]->set_focus_mode(FocusMode::CLICK);
  buttons[4]->hide();
  buttons[0]->grab_focus();
  std::string order;
  for (int i = 0; i < 5; ++i) {
    key(SDLK_TAB);
    order += focused();
  }
  EXPECT_EQ(order, "BDFAB");
  key(SDLK_TAB, MOD_SHIFT);
  EXPECT_EQ(focused(), "A");
  key(SDLK_TAB, MOD_SHIFT);
  EXPECT_EQ(focused(), "F");
  buttons[5]->set_focus_next("../D");
  key(SDLK_TAB);
  EXPECT_EQ(focused(), "D");
  // A click focuses a click-only control, and focus drawn by a click is not shown.
  click({145, 35});
  EXPECT_EQ(focused(), "C");
  EXPECT_FALSE(gui.focus_visible());
  key(SDLK_TAB);
  EXPECT_TRUE(gui.focus_visible());
}

TEST_F(FocusTest, HidingOrRemovingTheOwnerReleasesFocus) {
  buttons[3]->grab_focus();
  log.clear();
  root->hide();
  EXPECT_EQ(focused(), "none");
  EXPECT_EQ(log, "-D");
  root->show();
  buttons[5]->grab_focus();
  std::unique_ptr<Node> gone = root->remove_child(buttons[5]);
  EXPECT_EQ(focused(), "none");
  EXPECT_FALSE(key(SDLK_RIGHT)) << "no owner: directions move nothing";
  // Code may not focus a control that refuses focus.
  buttons[0]->set_focus_mode(FocusMode::NONE);
  buttons[0]->grab_focus();
  EXPECT_EQ(focused(), "none");
}

TEST_F(FocusTest, AcceptPressesTheFocusedButtonFromKeysAndPads) {
  int presses = 0;
  buttons[4]->pressed.connect([&] { ++presses; });
  buttons[4]->grab_focus();
  key(SDLK_RETURN);
  pad(PadButton::A);
  EXPECT_EQ(presses, 2);
  buttons[4]->set_disabled(true);
  key(SDLK_RETURN);
  EXPECT_EQ(presses, 2);
}

TEST_F(FocusTest, AStickPushMovesOnceAndHeldRepeatsAfterTheDelay) {
  gui.nav_repeat_delay = 0.2;
  gui.nav_repeat_rate = 10;
  buttons[0]->grab_focus();
  auto stick_x = [this](double v) { gui.handle_platform_event(InputEvent::pad_axis(0, PadAxis::LEFT_X, v)); };
  // One push reports many values past the dead zone: one move.
  for (double v : {0.3, 0.55, 0.7, 0.85, 1.0, 0.9}) stick_x(v);
  EXPECT_EQ(focused(), "B");
  frames(6);  // 0.1 s: still before the repeat delay
  EXPECT_EQ(focused(), "B");
  frames(7);  // past 0.2 s: one repeat
  EXPECT_EQ(focused(), "C");
  // A second source holding the same way (the pad's cross) adds no move of its own.
  gui.handle_platform_event(InputEvent::pad_button(0, PadButton::DPAD_LEFT, true));
  EXPECT_EQ(focused(), "B");
  gui.handle_platform_event(InputEvent::pad_button(0, PadButton::DPAD_LEFT, false));
  // Flicked straight across to the other side: that is a push the other way.
  stick_x(-0.8);
  stick_x(-0.9);
  EXPECT_EQ(focused(), "A");
  stick_x(0.9);
  EXPECT_EQ(focused(), "B");
  stick_x(0.1);  // back to the middle: the next push moves again
  stick_x(-0.9);
  EXPECT_EQ(focused(), "A");
  stick_x(0.0);
  frames(30);
  EXPECT_EQ(focused(), "A") << "a released stick repeats nothing";
  // Held down, the cross repeats at the rate after the delay.
  gui.handle_platform_event(InputEvent::pad_button(0, PadButton::DPAD_RIGHT, true));
  frames(13);
  EXPECT_EQ(focused(), "C");
  gui.handle_platform_event(InputEvent::pad_button(0, PadButton::DPAD_RIGHT, false));
}

// A popup of two buttons, X and Y, below the rows, drawn over them.
class FocusScopeTest : public FocusTest {
 protected:
  FocusScopeTest() {
    popup = add<Control>(root, {0, 100, 200, 60});
    popup->set_focus_scope(true);
    popup->set_z_index(10);
    popup->hide();
    for (const char* name : {"X", "Y"}) {
      auto* b = add<Button>(popup, {name[0] == 'X' ? 20.0 : 80.0, 10, 50, 30});
      b->set_name(name);
    }
  }
  Control* popup = nullptr;
};

TEST_F(FocusScopeTest, AModalPopupKeepsFocusAndClosingItRestoresThePrevious) {
  buttons[4]->grab_focus();
  popup->show();
  frames(1);
  EXPECT_EQ(focused(), "X") << "focus moves into the scope as it opens";
  EXPECT_EQ(gui.active_focus_scope(), popup);
  const struct {
    int32_t key;
    uint16_t mods;
    const char* expect;
  } steps[] = {
      {SDLK_UP, 0, "X"},                               // the buttons underneath are out of reach
      {SDLK_RIGHT, 0, "Y"},       {SDLK_TAB, 0, "X"},  // tab wraps inside the scope
      {SDLK_TAB, MOD_SHIFT, "Y"}, {SDLK_RIGHT, 0, "Y"},
  };
  for (const auto& s : steps) {
    key(s.key, s.mods);
    EXPECT_EQ(focused(), s.expect);
  }
  // An explicit neighbour outside the scope does not lead out either.
  gui.focus_owner()->set_focus_neighbor(SIDE_TOP, "../../B");
  key(SDLK_UP);
  EXPECT_EQ(focused(), "Y");
  popup->hide();
  frames(1);
  EXPECT_EQ(focused(), "E");
  EXPECT_EQ(gui.active_focus_scope(), nullptr);
  key(SDLK_UP);
  EXPECT_EQ(focused(), "B");

  // Shown and focused by code at once (as a popup menu does), then freed.
  popup->show();
  popup->get_node_as<Button>("Y")->grab_focus();
  EXPECT_EQ(focused(), "Y");
  popup->queue_free();
  frames(1);
  EXPECT_EQ(focused(), "B");
}

// The Gui finds the topmost scope again only when the tree's order or drawing
// order changed; every change that decides which scope is on top must count.
TEST_F(FocusScopeTest, TheTopmostScopeFollowsEveryChangeThatDecidesIt) {
  popup->show();
  auto* panel = add<Control>(root, {0, 0, 100, 100});
  panel->set_z_index(5);
  frames(1);
  ASSERT_EQ(gui.active_focus_scope(), popup);
  struct Step {
    const char* what;
    std::function<void()> change;
    Control* expect;
  };
  Control* other = panel;
  const Step steps[] = {
      {"a control in the tree becomes a scope, drawn below", [&] { panel->set_focus_scope(true); }, popup},
      {"its z rises over the popup's", [&] { panel->set_z_index(20); }, other},
      {"it is hidden", [&] { panel->hide(); }, popup},
      {"it is shown", [&] { panel->show(); }, other},
      {"it stops being a scope", [&] { panel->set_focus_scope(false); }, popup},
      {"the popup is freed", [&] { popup->queue_free(); }, nullptr},
      {"the panel is a scope again", [&] { panel->set_focus_scope(true); }, other},
  };
  for (const Step& s : steps) {
    s.change();
    frames(1);
    EXPECT_EQ(gui.active_focus_scope(), s.expect) << s.what;
  }
}

}  // namespace
}  // namespace kelvari

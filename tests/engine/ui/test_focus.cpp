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

}  // namespace
}  // namespace kelvari

// The blocking popup's own controller navigation, its literal mode for outside
// texts and its quit path; the confirm popup's and the quit prompt's buttons
// reached by pad and keyboard.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Drives the blocking popup, the confirm popup and the quit prompt with pad and key events and
// checks focus, visibility and signals. PopupScreen puts a focusable button and a blocking popup
// under one root, so a press that gets past the popup shows up in behind_presses. The tests show a
// message, step the harness so that focus settles, and only then press. The hidden-layer test and
// the confirm test build their own trees.
struct PopupScreen {
  testkit::ScreenHarness h;
  Button* behind = nullptr;
  int behind_presses = 0;
  BlockingPopup* popup = nullptr;

  PopupScreen() {
    behind = h.root().make_child<Button>("test.behind");
    behind->set_focus_mode(FocusMode::ALL);
    behind->set_rect({{10, 10}, {80, 24}});
    // The handler captures this, so a PopupScreen has to stay where it was constructed; a copy or
    // move would leave the handler counting in the old object.
    behind->pressed.connect([this] { ++behind_presses; });
    popup = h.root().make_child<BlockingPopup>();
    h.step();
  }
  Control* focus() { return h.gui().focus_owner(); }
};

TEST(BlockingPopupPad, NoButtonsStillConsumesEveryControllerEvent) {
  PopupScreen s;
  // The button behind holds focus before the message appears, so a confirm press that leaked
  // through would activate it and raise the count.
  s.behind->grab_focus();
  // The third argument turns on the dismiss button and the last one the quit button. With both
  // false the popup has nothing to focus, yet it still has to swallow input.
  s.popup->show_message("test.title", "test.body", false, "", false);
  s.h.step();
  for (PadButton b : {PadButton::A, PadButton::B, PadButton::DPAD_DOWN, PadButton::START}) s.h.press_pad(b);
  EXPECT_EQ(s.behind_presses, 0);
  EXPECT_NE(s.focus(), &s.popup->dismiss_button());
  EXPECT_NE(s.focus(), &s.popup->quit_button());
  EXPECT_FALSE(s.popup->dismiss_button().visible());
  EXPECT_FALSE(s.popup->quit_button().visible());
}

TEST(BlockingPopupPad, FocusAtFrameEndThenWrapsBetweenTheTwoButtons) {
  PopupScreen s;
  s.popup->show_message("test.title", "test.body", true);
  EXPECT_NE(s.focus(), &s.popup->dismiss_button()) << "focus waits for the end of the frame";
  s.h.step();
  ASSERT_EQ(s.focus(), &s.popup->dismiss_button());
  // With two buttons, down goes from dismiss to quit and down again to dismiss; left from there
  // wraps backwards to quit.
  s.h.press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(s.focus(), &s.popup->quit_button());
  EXPECT_TRUE(s.popup->ring().visible()) << "the ring follows focus in controller mode";
  s.h.press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(s.focus(), &s.popup->dismiss_button()) << "down twice comes back";
  s.h.press_pad(PadButton::DPAD_LEFT);
  EXPECT_EQ(s.focus(), &s.popup->quit_button()) << "left steps back, wrapping";
  EXPECT_EQ(s.behind_presses, 0);
}

TEST(BlockingPopupPad, CancelDismissesButNeverQuits) {
  PopupScreen s;
  int quits = 0;
  // Declared after the screen and the counter, so it is destroyed first, while the signal and the
  // counter its handler refers to still exist.
  ScopedConnection c = s.h.os().close_requested.connect([&] { ++quits; });
  s.popup->show_message("test.title", "test.body", false, "", true);
  s.h.step();
  ASSERT_EQ(s.focus(), &s.popup->quit_button());
  s.h.press_pad(PadButton::B);
  EXPECT_EQ(quits, 0) << "cancel with only the quit button does nothing";
  EXPECT_TRUE(s.popup->visible());

  int dismissals = 0;
  // Starts as true, so the later check passes only if the handler ran and found the button without
  // focus.
  bool had_focus_at_signal = true;
  s.popup->dismissed.connect([&] {
    ++dismissals;
    had_focus_at_signal = s.popup->dismiss_button().has_focus();
  });
  s.popup->show_message("test.title", "test.body", true, "ui.retry.label", true);
  s.h.step();
  EXPECT_EQ(s.popup->dismiss_button().text(), "ui.retry.label");
  s.h.press_pad(PadButton::B);
  EXPECT_EQ(dismissals, 1);
  EXPECT_FALSE(had_focus_at_signal) << "the button gives up focus before the signal";
  EXPECT_TRUE(s.popup->visible()) << "the owner hides it";

  // Confirm on the quit button goes through the host's quit path (close request).
  s.popup->quit_button().grab_focus();
  // Dismissing left the popup visible, so its quit button can still take this press, and the count
  // goes from 0 to 1.
  s.h.press_pad(PadButton::A);
  EXPECT_EQ(quits, 1);
}

TEST(BlockingPopupPad, ASecondMessageReplacesTextsAndReseatsFocus) {
  PopupScreen s;
  s.popup->show_message("test.one", "test.body", true);
  s.h.step();
  // Focus is parked on the button that the next message hides. It must move to dismiss and not
  // stay on an invisible control.
  s.popup->quit_button().grab_focus();
  s.popup->show_message("test.two", "test.other", true, "", false);
  s.h.step();
  EXPECT_EQ(s.popup->title_label().text(), "test.two");
  EXPECT_EQ(s.popup->body_label().text(), "test.other");
  EXPECT_FALSE(s.popup->quit_button().visible());
  EXPECT_EQ(s.focus(), &s.popup->dismiss_button());
}

TEST(BlockingPopupPad, AHiddenLayerLetsControllerInputThrough) {
  testkit::ScreenHarness h;
  auto* behind = h.root().make_child<Button>("test.behind");
  behind->set_focus_mode(FocusMode::ALL);
  behind->set_rect({{10, 10}, {80, 24}});
  int presses = 0;
  behind->pressed.connect([&] { ++presses; });
  auto* layer = h.root().make_child<Control>("Layer");
  auto* popup = layer->make_child<BlockingPopup>();
  popup->show_message("test.title", "test.body", true);
  h.step();
  // Only the parent is hidden and the popup itself is not told, so is_active has to depend on the
  // ancestors' visibility too.
  layer->set_visible(false);
  behind->grab_focus();
  h.press_pad(PadButton::A);
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(popup->is_active());
}

TEST(BlockingPopupText, OutsideTextIsShownLiterallyAndGameKeysTranslate) {
  // One key serves both halves: as a game key in the title it becomes "No connection", and as
  // outside text in the body it must stay the raw key.
  Translation::instance().add_table("en", Dict{{"ui.error.cannot_connect.title", "No connection"}});
  PopupScreen s;
  s.popup->show_message("ui.error.cannot_connect.title", "test.body", true);
  EXPECT_EQ(s.popup->title_label().displayed_text(), "No connection");
  // A server notice whose body happens to be one of our keys.
  s.popup->show_message("Maintenance", "ui.error.cannot_connect.title", true, "ui.maintenance.notice_dismiss", false,
                        BlockingPopup::TextSource::OUTSIDE);
  EXPECT_EQ(s.popup->body_label().displayed_text(), "ui.error.cannot_connect.title");
  EXPECT_EQ(s.popup->title_label().displayed_text(), "Maintenance");
  EXPECT_TRUE(s.popup->dismiss_button().auto_translate()) << "the button label stays ours";
}

TEST(BlockingPopupReach, EveryVisibleButtonByPadAndKeyboard) {
  PopupScreen s;
  s.popup->show_message("test.title", "test.body", true);
  s.h.step();
  const auto reach = testkit::reach_all(s.h.gui(), &s.popup->dismiss_button(), *s.popup);
  EXPECT_TRUE(reach.reached.count(&s.popup->quit_button()));
  EXPECT_TRUE(reach.unreachable.empty());
  // Keyboard: the arrows and tab move between them too (the pad stage does not see keys).
  s.h.press_key(SDLK_TAB);
  EXPECT_EQ(s.focus(), &s.popup->quit_button());
  s.h.press_key(SDLK_RETURN);
  EXPECT_EQ(s.behind_presses, 0);
}

TEST(ConfirmAndQuitReach, BothButtonsReachedFromConfirm) {
  testkit::ScreenHarness h;
  auto* confirm = h.root().make_child<ConfirmPopup>();
  confirm->set_message("test.question");
  confirm->show_popup();
  auto* quit = h.root().make_child<QuitPrompt>();
  quit->set_position({0, 200});
  quit->play_show_animation();
  h.step();
  int confirmations = 0, cancels = 0;
  confirm->confirmed.connect([&] { ++confirmations; });
  confirm->cancelled.connect([&] { ++cancels; });
  // Both popups are shown at once, so each walk is given its own start button and its own popup.
  auto reach = testkit::reach_all(h.gui(), &confirm->confirm_button(), *confirm);
  EXPECT_TRUE(reach.reached.count(&confirm->cancel_button()));
  EXPECT_TRUE(reach.unreachable.empty());
  reach = testkit::reach_all(h.gui(), quit->confirm_button, *quit);
  EXPECT_TRUE(reach.reached.count(quit->cancel_button));
  EXPECT_TRUE(reach.unreachable.empty());
  // The first press fires confirmed, right moves to the cancel button, and the second press fires
  // cancelled. That second press can land only because confirming leaves the popup up.
  confirm->confirm_button().grab_focus();
  h.press_pad(PadButton::A);
  h.press_pad(PadButton::DPAD_RIGHT);
  h.press_pad(PadButton::A);
  EXPECT_EQ(confirmations, 1);
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(confirm->visible()) << "the owner hides it";
}

}  // namespace
}  // namespace kelvari

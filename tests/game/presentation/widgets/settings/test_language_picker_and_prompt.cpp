// The language picker (its rows, the reveal two frames after opening, cancel
// from any device, the backdrop in touch mode, the host's same-language rule)
// and the endless-mode prompt (the exact phrase, Enter, once per showing,
// controller rules, the neighbour table, the on-screen pad keyboard).

#include <SDL.h>
#include <gtest/gtest.h>

#include "game/presentation/input/menu_selector.h"
#include "settings_fixture.h"

namespace kelvari {
namespace {

using testkit::MenuOptions;
using testkit::MenuScreen;
using Row = SettingsMenu::Row;

TEST(LanguagePicker, ElevenRowsWithTheirNativeNamesInListOrder) {
  LanguagePickerPopup picker;
  ASSERT_EQ(picker.rows().size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(picker.rows()[i]->name(), SettingsManager::SUPPORTED_LANGUAGES[i]);
    EXPECT_EQ(picker.rows()[i]->text(), LanguagePickerPopup::LANGUAGE_NAMES[i].text);
    // Each name stays in its own language whatever the interface language is, so it must not go
    // through the translations.
    EXPECT_FALSE(picker.rows()[i]->auto_translate());
    EXPECT_EQ(picker.rows()[i]->mouse_filter(), MouseFilter::PASS) << "presses reach the list too";
  }
  EXPECT_EQ(picker.row_for("ko")->text(), "한국어");
  EXPECT_EQ(LanguagePickerPopup::native_name("es_419"), "Español (Latinoamérica)");
  EXPECT_EQ(LanguagePickerPopup::native_name("xx"), "");
}

// Runs once with a controller and once with a pointer. Both scroll the current language into view,
// but only the controller run also moves focus there and shows the ring.
TEST(LanguagePicker, RevealsTheCurrentLanguageTwoFramesAfterOpening) {
  for (bool pad : {true, false}) {
    SCOPED_TRACE(pad ? "controller" : "pointer");
    MenuScreen s;
    s.settings().settings["game"]["language"] = "ko";
    s.open();
    // A pad press before the picker opens puts the interface in controller mode.
    if (pad) s.press_pad(PadButton::DPAD_DOWN);
    LanguagePickerPopup& picker = s.menu->language_picker();
    picker.play_show_animation();
    Button* ko = picker.row_for("ko");
    s.h.step();
    EXPECT_EQ(picker.list().scroll_vertical(), 0) << "nothing yet after one frame";
    s.h.step();
    EXPECT_GT(picker.list().scroll_vertical(), 0);
    const Rect2 view = picker.list().global_rect();
    // Half a pixel of slack at both edges allows for fractional scroll positions.
    EXPECT_GE(ko->global_rect().position.y, view.position.y - 0.5);
    EXPECT_LE(ko->global_rect().end().y, view.end().y + 0.5) << "the row is in view";
    EXPECT_EQ(s.focus() == ko, pad);
    EXPECT_EQ(ko->size().y, LanguagePickerPopup::DESKTOP_ROW_HEIGHT);
    EXPECT_EQ(picker.ring().visible(), pad);
  }
}

TEST(LanguagePicker, AControllerOutsideTheListLandsOnTheCurrentLanguage) {
  MenuScreen s;
  s.settings().settings["game"]["language"] = "de";
  s.open();
  s.press_pad(PadButton::DPAD_DOWN);
  s.row(Row::LANGUAGE).activated.emit();
  s.h.step(3);
  LanguagePickerPopup& picker = s.menu->language_picker();
  ASSERT_EQ(s.focus(), picker.row_for("de"));
  // Dropping focus leaves the controller with nothing selected. The next frame puts it back on the
  // current language without any further input.
  s.h.gui().release_focus();
  s.h.step();
  EXPECT_EQ(s.focus(), picker.row_for("de"));
}

TEST(LanguagePicker, CancelFromAnyDeviceAndTheBackdropOnlyInTouchMode) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    MenuScreen s({.touch_switch = touch});
    s.open();
    LanguagePickerPopup& picker = s.menu->language_picker();
    // Counts across the whole sequence: Escape makes it 1 and pad cancel 2. The backdrop makes it
    // 3 on touch, and on the desktop the close button does.
    int requests = 0;
    picker.close_requested.connect([&] { ++requests; });
    picker.play_show_animation();
    s.h.step(3);
    s.key(SDLK_ESCAPE);
    EXPECT_EQ(requests, 1) << "Escape";
    EXPECT_FALSE(picker.is_open()) << "the menu closes it";
    EXPECT_TRUE(s.menu->visible()) << "the menu itself stays";
    picker.play_show_animation();
    s.h.step(3);
    s.press_pad(PadButton::B);
    EXPECT_EQ(requests, 2) << "pad cancel";
    EXPECT_TRUE(s.menu->visible());
    picker.play_show_animation();
    s.h.step(3);
    // A point in the corner of the canvas, outside the picker's panel, so the click lands on the
    // backdrop.
    s.h.click({3, 3});
    EXPECT_EQ(requests, touch ? 3 : 2);
    EXPECT_EQ(picker.is_open(), !touch);
    if (!touch) {
      picker.close_button().activate();
      EXPECT_EQ(requests, 3);
    }
  }
}

TEST(LanguagePicker, PickingAnotherLanguageStoresItAndTheSameOneWritesNothing) {
  MenuScreen s;
  s.open();
  s.row(Row::LANGUAGE).activated.emit();
  s.h.step(3);
  LanguagePickerPopup& picker = s.menu->language_picker();
  picker.row_for("fr")->activate();
  EXPECT_EQ(s.settings().settings["game"]["language"], "fr");
  EXPECT_EQ(Translation::instance().locale(), "fr");
  EXPECT_FALSE(picker.is_open());
  EXPECT_EQ(s.row(Row::LANGUAGE).value_label().text(), "Français");
  const std::string file = s.file_text();
  // The save count is kept next to the text because rewriting the same content would leave the
  // text equal and still raise the count.
  const int saves = s.settings().saves_written();
  // The choice has to be in the file already, or comparing the text afterwards would prove little.
  ASSERT_NE(file.find("fr"), std::string::npos);
  picker.play_show_animation();
  s.h.step(3);
  picker.row_for("fr")->activate();
  EXPECT_FALSE(picker.is_open());
  EXPECT_EQ(s.settings().saves_written(), saves);
  EXPECT_EQ(s.file_text(), file) << "the file is unchanged";
}

TEST(LanguagePicker, TouchRowsAndCloseButtonSizes) {
  MenuScreen s({.touch_switch = true});
  s.open();
  LanguagePickerPopup& picker = s.menu->language_picker();
  picker.play_show_animation();
  s.h.step(3);
  EXPECT_EQ(picker.rows().front()->size().y, LanguagePickerPopup::TOUCH_ROW_HEIGHT);
  EXPECT_EQ(picker.close_button().size(), Vec2(40, 40));
}

TEST(LanguagePicker, PadAndKeysWalkEveryRowAndReachTheCloseButton) {
  for (bool pad : {true, false}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    MenuScreen s;
    s.open();
    if (pad) s.press_pad(PadButton::DPAD_DOWN);
    LanguagePickerPopup& picker = s.menu->language_picker();
    picker.play_show_animation();
    s.h.step(3);
    // The reveal has put focus on the current language, so the walk is moved to the first row
    // explicitly.
    picker.rows().front()->grab_focus();
    for (size_t i = 1; i < picker.rows().size(); ++i) {
      pad ? s.press_pad(PadButton::DPAD_DOWN) : s.key(SDLK_DOWN);
      ASSERT_EQ(s.focus(), picker.rows()[i]) << i;
      const Rect2 view = picker.list().global_rect();
      // Walking down can only push the focused row past the lower edge, so just that edge is
      // checked.
      EXPECT_LE(picker.rows()[i]->global_rect().end().y, view.end().y + 0.5) << "followed into view";
    }
    pad ? s.press_pad(PadButton::DPAD_DOWN) : s.key(SDLK_DOWN);
    EXPECT_EQ(s.focus(), picker.rows().back()) << "the last row keeps focus";
    picker.rows().front()->grab_focus();
    // The list does not wrap: Down stays on the last row, while Up from the first row leaves the
    // list for the close button.
    pad ? s.press_pad(PadButton::DPAD_UP) : s.key(SDLK_UP);
    EXPECT_EQ(s.focus(), &picker.close_button());
    const auto reach = testkit::reach_all(s.h.gui(), picker.rows().front(), picker);
    EXPECT_TRUE(reach.unreachable.empty());
  }
}

// ---- Endless prompt ----

struct PromptScreen {
  // One won run is needed for the Endless row to be shown.
  MenuScreen s{MenuOptions{.runs_won = 1}};
  EndlessEnablePrompt& prompt() { return s.menu->endless_prompt(); }
  // Brings the screen to the point where the prompt is open. The extra frame lets the field take
  // focus, which type() depends on because it sends text to whatever is focused.
  PromptScreen() {
    s.open();
    s.row(Row::ENDLESS).incremented.emit();
    s.h.step();
  }
  void type(const std::string& text) { s.h.send(InputEvent::text_input(text)); }
};

TEST(EndlessPrompt, OnlyTheExactPhraseEnablesConfirm) {
  struct Case {
    const char* typed;
    bool ready;
  };
  // Case and spacing must match exactly. The field holds 20 characters, so the last case loses its
  // 21st and is left with the exact phrase, while the cases with an extra space are cut at the end
  // and stay wrong.
  for (const Case& c :
       {Case{"y xhpm ldglgqmv rxrx", false}, Case{" Y XHPM LDGLGQMV RXRX", false}, Case{"Y XHPM  LDGLGQMV RXRX", false},
        Case{"Y XHPM LDGLGQMV RXR", false}, Case{"Y XHPM LDGLGQMV RXRX", true}, Case{"Y XHPM LDGLGQMV RXRXX", true}}) {
    SCOPED_TRACE(c.typed);
    PromptScreen p;
    ASSERT_EQ(p.s.focus(), &p.prompt().field());
    p.type(c.typed);
    EXPECT_LE(p.prompt().field().text().size(), 20u) << "a 21st character cannot be typed";
    EXPECT_EQ(p.prompt().confirm_button().disabled(), !c.ready);
    // A disabled Confirm also gives up its focus mode, so neither pad nor keys can land on it.
    EXPECT_EQ(p.prompt().confirm_button().focus_mode(), c.ready ? FocusMode::ALL : FocusMode::NONE);
  }
}

TEST(EndlessPrompt, EnterConfirmsOnlyTheRightTextAndOnlyOncePerShowing) {
  PromptScreen p;
  int confirmations = 0, closes = 0;
  p.prompt().confirmed.connect([&] { ++confirmations; });
  p.prompt().closed.connect([&] { ++closes; });
  p.type("WRONG");
  p.s.key(SDLK_RETURN);
  EXPECT_EQ(confirmations, 0);
  EXPECT_TRUE(p.prompt().visible());
  EXPECT_FALSE(p.prompt().is_hiding());
  // The refused text stays in the field. Without clearing it the phrase would be added after it
  // and would not match.
  p.prompt().field().set_text("");
  p.type(EndlessEnablePrompt::REQUIRED_PHRASE);
  // Enter, Confirm and Enter again are all sent before a frame passes. Only the first counts,
  // because the prompt is already hiding when the others arrive.
  p.s.key(SDLK_RETURN);
  p.prompt().confirm_button().activate();
  p.s.key(SDLK_RETURN);
  EXPECT_EQ(confirmations, 1) << "a second Confirm or Enter while it hides says nothing";
  EXPECT_EQ(closes, 0);
  // The closed signal waits for the hide animation, and 20 frames are enough for it to finish.
  p.s.h.step(20);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(p.prompt().visible());
  EXPECT_TRUE(p.s.settings().is_endless_mode_enabled());
}

TEST(EndlessPrompt, CancelAndReopenShowAnEmptyField) {
  PromptScreen p;
  int confirmations = 0, closes = 0;
  p.prompt().confirmed.connect([&] { ++confirmations; });
  p.prompt().closed.connect([&] { ++closes; });
  p.type("Y XHPM");
  p.prompt().cancel_button().activate();
  p.s.h.step(20);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(confirmations, 0);
  p.s.row(Row::ENDLESS).incremented.emit();
  EXPECT_TRUE(p.prompt().visible());
  EXPECT_EQ(p.prompt().field().text(), "");
  EXPECT_TRUE(p.prompt().confirm_button().disabled());
}

TEST(EndlessPrompt, PadCancelActsOnceAndNothingMoreWhileHiding) {
  PromptScreen p;
  int closes = 0, menu_closes = 0;
  p.prompt().closed.connect([&] { ++closes; });
  p.s.menu->closed.connect([&] { ++menu_closes; });
  p.s.press_pad(PadButton::B);
  EXPECT_TRUE(p.prompt().is_hiding());
  // The hiding prompt still takes this press. If it let the press through, the menu underneath
  // would close too.
  p.s.press_pad(PadButton::B);
  p.s.h.step(20);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(menu_closes, 0) << "the second cancel does not reach the menu";
  EXPECT_TRUE(p.s.menu->visible());
}

TEST(EndlessPrompt, FocusNeighbourTable) {
  PromptScreen p;
  EndlessEnablePrompt& pr = p.prompt();
  Gui& gui = p.s.h.gui();
  LineEdit* field = &pr.field();
  Button* cancel = &pr.cancel_button();
  Button* confirm = &pr.confirm_button();
  // One expected step: pressing towards side from one control lands on the other. Naming the same
  // control twice means that focus stays where it is.
  struct Move {
    Control* from;
    Side side;
    Control* to;
  };
  auto check = [&](const std::vector<Move>& moves) {
    for (const Move& m : moves)
      EXPECT_EQ(gui.find_neighbor(m.from, m.side), m.to) << m.from->name() << " side " << m.side;
  };
  // With the field empty Confirm cannot take focus, so Right from Cancel stays on Cancel. Once the
  // phrase is typed, the second table has it lead to Confirm.
  check({{field, SIDE_TOP, field},
         {field, SIDE_BOTTOM, cancel},
         {cancel, SIDE_TOP, field},
         {cancel, SIDE_BOTTOM, cancel},
         {cancel, SIDE_LEFT, cancel},
         {cancel, SIDE_RIGHT, cancel}});
  p.type(EndlessEnablePrompt::REQUIRED_PHRASE);
  check({{cancel, SIDE_RIGHT, confirm},
         {confirm, SIDE_TOP, field},
         {confirm, SIDE_BOTTOM, confirm},
         {confirm, SIDE_LEFT, cancel},
         {confirm, SIDE_RIGHT, confirm}});
  // By pad: down from the field, right to Confirm.
  p.s.press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(p.s.focus(), cancel);
  p.s.press_pad(PadButton::DPAD_RIGHT);
  EXPECT_EQ(p.s.focus(), confirm);
  EXPECT_TRUE(p.s.menu->ring().visible()) << "the ring is drawn over the prompt";
}

TEST(EndlessPrompt, PadEventsPullFocusBackInside) {
  PromptScreen p;
  auto* outside = p.s.h.root().make_child<Button>("test.outside");
  outside->set_focus_mode(FocusMode::ALL);
  // Focus is put on a button beside the menu, as if it had escaped. The next pad press brings it
  // to the field instead of moving on from the outside button.
  p.s.h.gui().set_focus(outside);
  p.s.press_pad(PadButton::DPAD_UP);
  EXPECT_EQ(p.s.focus(), &p.prompt().field());
}

// Stands in for the platform's on-screen keyboard. It records each request and keeps the callback,
// so the test decides when the player has finished typing and with what text.
class FakePadKeyboard : public PlatformClient {
 public:
  std::string get_game_language() const override { return ""; }
  bool show_gamepad_keyboard(const std::string&, const std::string&, int max_chars,
                             std::function<void(bool, std::string)> done) override {
    ++opened;
    last_max = max_chars;
    pending = std::move(done);
    return true;
  }
  int opened = 0;
  int last_max = 0;
  std::function<void(bool, std::string)> pending;
};

TEST(EndlessPrompt, ThePadKeyboardOpensOnFocusAndHandsFocusToConfirm) {
  MenuScreen s({.runs_won = 1});
  FakePadKeyboard keyboard;
  s.menu->platform_client = &keyboard;
  s.open();
  // Controller mode has to be on before the prompt opens, so that focusing the field asks for the
  // pad keyboard.
  s.press_pad(PadButton::DPAD_DOWN);
  s.row(Row::ENDLESS).incremented.emit();
  s.h.step();
  ASSERT_EQ(keyboard.opened, 1);
  EXPECT_EQ(keyboard.last_max, 20);
  // Answers as the platform would after accepted input. The phrase is filled in, but the mode is
  // switched on only by the separate press of A below.
  keyboard.pending(true, EndlessEnablePrompt::REQUIRED_PHRASE);
  s.h.step();
  EXPECT_EQ(s.focus(), &s.menu->endless_prompt().confirm_button()) << "one more press confirms";
  s.press_pad(PadButton::A);
  EXPECT_TRUE(s.settings().is_endless_mode_enabled());
}

}  // namespace
}  // namespace kelvari

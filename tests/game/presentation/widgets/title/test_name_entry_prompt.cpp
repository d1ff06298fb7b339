// The display-name prompt: lengths counted in characters after trimming,
// refused characters, the sixteen-character field, enter as confirm, the hint
// filling, the panel's place and the awaited answer.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "engine/text/utf8.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/title/name_entry_prompt.h"
#include "title_fixture.h"

namespace kelvari {
namespace {

// Checks the prompt from its static text rules up to the whole dialogue. The first tests call
// validation, trimming and hint filling without any screen; the later ones open the prompt, type
// into its field, confirm by enter or button and read the name from the awaited task. Validity
// decides everything in between: as long as the trimmed text is refused, confirm is disabled,
// takes no focus, and enter leaves the task waiting.
TEST(NameEntryPrompt, ValidityByTrimmedCharacterCount) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Literals with a hex escape are split in two because \x swallows every hex digit after it: in
  // "\x01cd" the c and d would become part of the escape.
  const Case cases[] = {
      {"", false},
      {"a", false},
      {"   a   ", false},
      {"ab", true},
      {"  ab  ", true},
      {"abcdefghijklmnop", true},    // 16
      {"abcdefghijklmnopq", false},  // 17
      {"ケルヴァリまる", true},      // seven characters, 21 bytes
      {"あ", false},
      {"日本語の名前です", true},
      {"ab\x01"
       "cd",
       false},  // a control character
      {"ab\xe2\x80\xae"
       "cd",
       false},  // right-to-left override
      {"ab\xe2\x81\xa6"
       "cd",
       false},  // left-to-right isolate
      {"a b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NameEntryPrompt::is_valid_name(c.text), c.valid) << c.text;
  EXPECT_EQ(NameEntryPrompt::trimmed("\t  Mira \n"), "Mira");
}

// Both numbers are filled in only if the text has exactly two placeholders. A translation with one
// or three comes back unchanged, so a mistake in a table gives an odd text instead of a mismatched
// format call.
TEST(NameEntryPrompt, HintFilledOnlyWithExactlyTwoPlaceholders) {
  EXPECT_EQ(NameEntryPrompt::fill_hint("From %d to %d."), "From 2 to 16.");
  EXPECT_EQ(NameEntryPrompt::fill_hint("At least %d."), "At least %d.");
  EXPECT_EQ(NameEntryPrompt::fill_hint("%d %d %d"), "%d %d %d");
  EXPECT_EQ(NameEntryPrompt::fill_hint("No numbers"), "No numbers");
}

struct PromptScreen : testkit::TitleScreen {
  NameEntryPrompt* prompt = nullptr;
  explicit PromptScreen(bool touch = false) : TitleScreen(touch) {
    prompt = h->root().make_child<NameEntryPrompt>();
    h->step();
  }
  // Inserts one code point at a time, as typing does, so the length limit is met by a single
  // character rather than by one long paste. The text goes in at the caret, so a second call
  // continues the first.
  void type(const std::string& text) {
    prompt->field().grab_focus();
    for (const char32_t c : utf8_decode(text)) prompt->field().insert_text_at_caret(utf8_encode(std::u32string(1, c)));
  }
};

TEST(NameEntryPrompt, PromptReturnsTheTrimmedNameAfterEnter) {
  PromptScreen s;
  Task<std::string> asked = s.prompt->prompt();
  s.h->step(12);
  EXPECT_TRUE(s.prompt->visible());
  EXPECT_EQ(s.focus(), &s.prompt->field());
  // Trimmed, this is a single character, one short of the minimum, although the field holds three.
  s.type(" x ");
  EXPECT_TRUE(s.prompt->confirm_button().disabled());
  EXPECT_EQ(s.prompt->confirm_button().focus_mode(), FocusMode::NONE);
  s.h->press_key(SDLK_RETURN);
  s.h->step(12);
  EXPECT_FALSE(asked.done()) << "enter with one character does nothing";
  // The field now holds " x yz ". Trimming takes only the outer spaces, so the answer keeps the
  // one in the middle.
  s.type("yz ");
  EXPECT_FALSE(s.prompt->confirm_button().disabled());
  s.h->press_key(SDLK_RETURN);
  s.h->step(20);
  // Stops the test here if the task is unfinished, since there would be no result to read below.
  ASSERT_TRUE(asked.done());
  EXPECT_EQ(asked.result(), "x yz");
  EXPECT_FALSE(s.prompt->visible());
}

TEST(NameEntryPrompt, FieldTakesSixteenCharactersAndJapaneseNames) {
  PromptScreen s;
  Task<std::string> asked = s.prompt->prompt();
  s.h->step(12);
  s.type("abcdefghijklmnopq");
  EXPECT_EQ(s.prompt->field().text(), "abcdefghijklmnop") << "a seventeenth cannot be typed";
  s.prompt->field().set_text("");
  // Six characters but 18 bytes: a limit of sixteen counted in bytes would cut this name.
  s.type("ケルヴァリ丸");
  EXPECT_FALSE(s.prompt->confirm_button().disabled());
  s.prompt->confirm_button().pressed.emit();
  s.h->step(20);
  ASSERT_TRUE(asked.done());
  EXPECT_EQ(asked.result(), "ケルヴァリ丸");
}

TEST(NameEntryPrompt, HintAndPanelPlaceDesktopAndTouch) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    PromptScreen s(touch);
    // The table is added before prompt() is called, so the opened prompt shows this text with 2
    // and 16 filled in.
    Translation::instance().add_table("en", Dict{{NameEntryPrompt::HINT_KEY, "Use %d to %d characters"}});
    ASSERT_EQ(s.settings().is_touch_mode(), touch);
    Task<std::string> asked = s.prompt->prompt();
    s.h->step(12);
    EXPECT_EQ(s.prompt->hint_label().text(), "Use 2 to 16 characters");
    const Rect2 r = s.prompt->panel().global_rect();
    if (s.settings().is_touch_mode()) {
      EXPECT_DOUBLE_EQ(r.position.y, NameEntryPrompt::TOUCH_PANEL_TOP);
    } else {
      // On the desktop the panel is centred around y = 180, while touch pins its top edge to a
      // constant. Both are centred around x = 320, within one pixel for rounding.
      EXPECT_NEAR(r.position.y + r.size.y / 2, 180, 1);
    }
    EXPECT_NEAR(r.position.x + r.size.x / 2, 320, 1);
  }
}

TEST(NameEntryPrompt, ControllerFocusLeadsBetweenFieldAndConfirm) {
  PromptScreen s;
  Task<std::string> asked = s.prompt->prompt();
  s.h->step(12);
  s.use_controller();
  s.h->gui().release_focus();
  s.h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(s.focus(), &s.prompt->field()) << "a pad event with focus outside lands on the field";
  // A disabled confirm button takes no focus, so moving down has nowhere to go until a valid name
  // is typed.
  s.h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(s.focus(), &s.prompt->field()) << "confirm is off";
  s.type("Mira");
  s.h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(s.focus(), &s.prompt->confirm_button());
  s.h->press_pad(PadButton::DPAD_UP);
  EXPECT_EQ(s.focus(), &s.prompt->field());
  // Dismissing the gamepad keyboard moves the focus from the field to confirm, here with a valid
  // name already entered.
  s.prompt->gamepad_keyboard_dismissed();
  EXPECT_EQ(s.focus(), &s.prompt->confirm_button());
}

}  // namespace
}  // namespace kelvari

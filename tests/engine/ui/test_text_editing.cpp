// Editing inside a line edit: selection by keys and pointer, the clipboard, and
// an IME's composition. Headless: the fixed-width measurer makes every character
// 8 px wide at the default size 16, and the field's text starts 4 px in.

#include <cmath>

#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/render/canvas.h"
#include "engine/ui/line_edit.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

// Drives one focused line edit through key, pointer, touch and text events and reads back its
// selection, caret, text and composition. The constructor installs a fake clipboard and focuses
// the field, which the key and text events need to reach it. Edits made by events are collected in
// `changes`, while set_text adds nothing there, so a test can set up its text freely and still
// count the user's edits. Most tests carry state from step to step, so the order of their lines
// matters.
class TextEditingTest : public testkit::UiFixture {
 protected:
  TextEditingTest() {
    // The service registry takes ownership and returns the interface; the cast back holds because
    // the object was created as the fake right here. The pointer is borrowed.
    clipboard = &static_cast<FakeOsServices&>(services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    edit = add<LineEdit>(root, {10, 10, 300, 24});
    edit->text_changed.connect([this](const std::string& t) { changes.push_back(t); });
    edit->grab_focus();
  }
  // The x of the gap before character `i`.
  double gap(int i) const { return 10 + 4 + 8.0 * i; }
  bool shortcut(int32_t keycode) { return key(keycode, MOD_CTRL); }
  // The whole string arrives as one event, so it counts as one edit however long it is.
  void type(const std::string& text) { gui.handle_platform_event(InputEvent::text_input(text)); }
  // Sends a candidate, not text. `start` is the IME's cursor within it, counted in characters.
  void compose(const std::string& text, int start = 0) {
    gui.handle_platform_event(InputEvent::text_editing(text, start, 0));
  }

  FakeOsServices* clipboard = nullptr;
  LineEdit* edit = nullptr;
  std::vector<std::string> changes;
};

TEST_F(TextEditingTest, ShiftedKeysSelectAndTypingReplacesTheSelection) {
  edit->set_text("frost bite");
  struct Step {
    int32_t keycode;
    uint16_t mods;
    int from, to;  // the selection after the key
  };
  // The steps build on each other. The range is reported in order even when the caret is at its
  // left end, as after Shift+Home. A plain arrow drops a selection by jumping to that side's end:
  // Left on 0..9 gives 0, not 8, and Right on 0..10 gives 10.
  const Step steps[] = {
      {SDLK_HOME, 0, 0, 0},         {SDLK_RIGHT, MOD_SHIFT, 0, 1}, {SDLK_RIGHT, MOD_SHIFT, 0, 2},
      {SDLK_END, MOD_SHIFT, 0, 10}, {SDLK_LEFT, MOD_SHIFT, 0, 9},  {SDLK_LEFT, 0, 0, 0},
      {SDLK_END, 0, 10, 10},        {SDLK_HOME, MOD_SHIFT, 0, 10}, {SDLK_RIGHT, 0, 10, 10},
  };
  for (const auto& s : steps) {
    key(s.keycode, s.mods);
    EXPECT_EQ(edit->selection_from(), s.from) << "after key " << s.keycode;
    EXPECT_EQ(edit->selection_to(), s.to) << "after key " << s.keycode;
  }
  // The caret stands at 10 after the last step, so four shifted moves select 6..10.
  key(SDLK_LEFT, MOD_SHIFT);
  key(SDLK_LEFT, MOD_SHIFT);
  key(SDLK_LEFT, MOD_SHIFT);
  key(SDLK_LEFT, MOD_SHIFT);
  EXPECT_EQ(edit->selected_text(), "bite");
  type("nip");
  EXPECT_EQ(edit->text(), "frost nip");
  EXPECT_FALSE(edit->has_selection());
  // Six characters of "frost " stay and three are typed, which puts the caret at 9.
  EXPECT_EQ(edit->caret(), 9);

  shortcut(SDLK_a);
  EXPECT_EQ(edit->selected_text(), "frost nip");
  key(SDLK_BACKSPACE);
  EXPECT_EQ(edit->text(), "");
  // Typing over a selection reports once, with the final text, and not separately for the removal
  // and the insertion.
  EXPECT_EQ(changes, (std::vector<std::string>{"frost nip", ""})) << "one change per edit";
}

TEST_F(TextEditingTest, DeleteKeysRemoveTheSelectionOnly) {
  // With a selection the two keys must act alike: 1..3 is "mb", so "eer" stays and the caret rests
  // where the range began, with no further character lost on either side.
  for (const int32_t k : {SDLK_BACKSPACE, SDLK_DELETE}) {
    edit->set_text("ember");
    edit->select(1, 3);
    key(k);
    EXPECT_EQ(edit->text(), "eer") << k;
    EXPECT_EQ(edit->caret(), 1) << k;
  }
}

TEST_F(TextEditingTest, PointerDragsSelectAndDoubleClicksPickAWord) {
  edit->set_text("tide pool keeper");
  drag({gap(2), 20}, {gap(7), 20});
  EXPECT_EQ(edit->selected_text(), "de po");
  // Back past where the drag began: the selection turns round its first end.
  drag({gap(7), 20}, {gap(3), 20});
  // The range runs from 3 to 7 although the pointer moved left.
  EXPECT_EQ(edit->selected_text(), "e po");

  click({gap(11), 20});
  EXPECT_FALSE(edit->has_selection()) << "a plain click only moves the caret";
  EXPECT_EQ(edit->caret(), 11);

  // The event is built by hand to set its double-click flag. The release ends the press, so that
  // the next pointer move is not taken for a drag.
  auto double_click = [&](double x) {
    InputEvent e = InputEvent::mouse_button(MouseButton::LEFT, true, {x, 20}, mouse_button_bit(MouseButton::LEFT));
    e.double_click = true;
    gui.handle_platform_event(e);
    release({x, 20});
  };
  // Two pixels past the gap lands inside a character rather than between two: 64 px is within the
  // first "o" of "pool", which covers 62 to 70.
  double_click(gap(6) + 2);
  EXPECT_EQ(edit->selected_text(), "pool");
  double_click(gap(15) + 2);
  EXPECT_EQ(edit->selected_text(), "keeper");
  double_click(gap(4) + 2);
  EXPECT_EQ(edit->selected_text(), " ") << "a blank between words is its own run";

  // A finger's drag (the mouse events made from it) leaves the text unselected.
  touch({gap(2), 20}, true);
  touch_drag({gap(5), 20});
  touch({gap(5), 20}, false);
  EXPECT_FALSE(edit->has_selection());
}

TEST_F(TextEditingTest, CopyCutAndPasteGoThroughTheSystemClipboard) {
  edit->set_text("spark moth");
  edit->select(0, 5);
  EXPECT_TRUE(shortcut(SDLK_c));
  // The fake's string is the system clipboard as the field sees it, so tests read and write it
  // directly.
  EXPECT_EQ(clipboard->clipboard, "spark");
  EXPECT_EQ(edit->text(), "spark moth");

  edit->select(5, 10);
  shortcut(SDLK_x);
  EXPECT_EQ(clipboard->clipboard, " moth");
  EXPECT_EQ(edit->text(), "spark");

  clipboard->clipboard = "le\nfly";
  // The cut left the caret at the end of "spark"; Home makes the paste go in front of it.
  key(SDLK_HOME);
  shortcut(SDLK_v);
  EXPECT_EQ(edit->text(), "le flyspark") << "a pasted line break becomes a blank";
  EXPECT_EQ(edit->caret(), 6);

  // All the text is selected first, so the paste has the full limit of 8 to fill: of eleven
  // characters the first eight go in.
  edit->set_max_length(8);
  edit->select_all();
  clipboard->clipboard = "glimmerwing";
  shortcut(SDLK_v);
  EXPECT_EQ(edit->text(), "glimmerw") << "pasting keeps to the length limit";

  // The classic keys do the same.
  edit->select(0, 3);
  key(SDLK_INSERT, MOD_CTRL);
  EXPECT_EQ(clipboard->clipboard, "gli");
  key(SDLK_DELETE, MOD_SHIFT);
  EXPECT_EQ(edit->text(), "mmerw");
  // The cut leaves the caret at 0, so the three characters go back to the front, and 5 + 3 just
  // meets the limit of 8.
  key(SDLK_INSERT, MOD_SHIFT);
  EXPECT_EQ(edit->text(), "glimmerw");
}

TEST_F(TextEditingTest, SecretAndReadOnlyFieldsKeepTheirText) {
  edit->set_text("hunter2");
  edit->set_secret(true);
  edit->select_all();
  // A known value that any copy or cut would overwrite.
  clipboard->clipboard = "before";
  shortcut(SDLK_c);
  shortcut(SDLK_x);
  EXPECT_EQ(clipboard->clipboard, "before") << "a password never leaves through the clipboard";
  // A refused cut must not remove the text either.
  EXPECT_EQ(edit->text(), "hunter2");

  // Secrecy is lifted first, so that what follows tests the read-only rule alone.
  edit->set_secret(false);
  edit->set_editable(false);
  edit->select_all();
  shortcut(SDLK_x);
  shortcut(SDLK_v);
  EXPECT_EQ(edit->text(), "hunter2");
  EXPECT_EQ(clipboard->clipboard, "before");
  shortcut(SDLK_c);
  EXPECT_EQ(clipboard->clipboard, "hunter2") << "read-only text may still be copied";
}

TEST_F(TextEditingTest, CompositionShowsAtTheCaretAndJoinsOnlyWhenCommitted) {
  edit->set_text("ab");
  // Moves the caret from 2 to 1, so that the commit below lands between the two letters.
  key(SDLK_LEFT);
  compose("ㅎ");
  compose("하", 1);
  // Each candidate replaces the one before; they do not add up.
  compose("한", 1);
  EXPECT_EQ(edit->composition(), "한");
  EXPECT_EQ(edit->text(), "ab") << "candidates are not text yet";
  EXPECT_TRUE(changes.empty());
  // The IME owns the keys while it composes: they must not edit or submit.
  int submits = 0;
  edit->text_submitted.connect([&](const std::string&) { ++submits; });
  // Without the composition this would delete the "a", and Return would submit.
  key(SDLK_BACKSPACE);
  key(SDLK_RETURN);
  EXPECT_EQ(edit->text(), "ab");
  EXPECT_EQ(submits, 0);

  type("한");
  EXPECT_EQ(edit->composition(), "");
  EXPECT_EQ(edit->text(), "a한b");
  // The caret counts characters, not bytes: the syllable takes three bytes in UTF-8 but moves the
  // caret from 1 to 2.
  EXPECT_EQ(edit->caret(), 2);
  EXPECT_EQ(changes, std::vector<std::string>{"a한b"});

  compose("국");
  compose("");
  EXPECT_EQ(edit->composition(), "") << "an empty candidate ends the composition";
  key(SDLK_BACKSPACE);
  EXPECT_EQ(edit->text(), "ab") << "keys edit again once the composition is over";

  compose("어");
  edit->release_focus();
  EXPECT_EQ(edit->composition(), "") << "losing focus drops what was never committed";
  EXPECT_EQ(edit->text(), "ab");
}

TEST_F(TextEditingTest, TheImeListOpensAtTheCaret) {
  std::vector<Rect2> areas;
  // Collects every area the field reports for placing the candidate list.
  input.on_text_input_area = [&](const Rect2& r) { areas.push_back(r); };
  edit->set_text("abc");
  edit->set_caret(2);
  compose("x");
  compose("xy", 2);
  ASSERT_EQ(areas.size(), 1u) << "once as the composition starts";
  // The area is in root coordinates: field origin 10, text inset 4 and two characters of 8 px give
  // x = 30. Its top and height are the field's own.
  EXPECT_EQ(areas[0].position, Vec2(10 + 4 + 8 * 2, 10));
  EXPECT_EQ(areas[0].size.y, 24);
}

// The plain rectangles of a draw list in one colour (every primitive the line edit
// draws is a quad of four vertices).
std::vector<Rect2> rects_in(const DrawList& list, const Color& c) {
  std::vector<Rect2> out;
  // Adding 3 to the index, rather than taking it from the size, keeps an empty list from wrapping
  // round the unsigned count.
  for (size_t v = 0; v + 3 < list.vertices.size(); v += 4) {
    const Vertex& tl = list.vertices[v];
    // Vertices 0 and 2 of a quad are opposite corners, enough to rebuild the rectangle.
    const Vertex& br = list.vertices[v + 2];
    // Colours are compared with a small tolerance, as exact equality of floating-point channels
    // would be brittle.
    const bool same = std::abs(tl.r - c.r) < 1e-3 && std::abs(tl.g - c.g) < 1e-3 && std::abs(tl.b - c.b) < 1e-3 &&
                      std::abs(tl.a - c.a) < 1e-3;
    if (same) out.push_back({tl.x, tl.y, br.x - tl.x, br.y - tl.y});
  }
  return out;
}

TEST_F(TextEditingTest, TheCandidateIsUnderlinedAtTheCaret) {
  edit->set_text("abcd");
  edit->set_caret(1);
  compose("xyz", 2);
  DrawList list;
  Canvas canvas(list);
  // Drawn directly, the control uses its own coordinates, so x counts from the text inset of 4
  // without the field's position.
  edit->draw_control(canvas);
  const std::vector<Rect2> underlines = rects_in(list, edit->get_theme_color("composition_underline_color"));
  std::vector<Rect2> carets;
  for (const Rect2& r : rects_in(list, edit->get_theme_color("caret_color")))
    if (r.size.x == 1 && r.size.y == 16) carets.push_back(r);  // not the focus frame's sides
  std::vector<Rect2> thin;
  for (const Rect2& r : underlines)
    if (r.size.y == 1) thin.push_back(r);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(thin[0].position.x, 4 + 8 * 1) << "it starts at the caret";
  EXPECT_EQ(thin[0].size.x, 8 * 3) << "under the three candidate characters";
  ASSERT_EQ(carets.size(), 1u);
  // Caret 1 plus the IME's cursor 2 makes gap 3, so x is 28, one character short of the
  // underline's end at 36.
  EXPECT_EQ(carets[0].position.x, 4 + 8 * 3) << "the IME's cursor sits inside the candidate";
}

}  // namespace
}  // namespace kelvari

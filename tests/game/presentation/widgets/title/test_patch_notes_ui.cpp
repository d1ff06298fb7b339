// The patch notes panel: the newest release line newest first, the body's
// headings and notes, literal brackets, repopulating, the empty message and
// the ways it asks to close.

#include <SDL.h>
#include <gtest/gtest.h>

#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/title/patch_notes_ui.h"
#include "title_fixture.h"

namespace kelvari {
namespace {

// Writes one release note as a JSON file named after its version, for the tests that let the panel
// read a real folder. They set the folder, write notes, call populate() and then compare the
// version and body labels with what was written. The conversion of a body to styled text is
// checked separately on plain strings. Closing is only a request signal here, so one open panel
// can be asked to close several times.
void put_note(const fs::path& dir, const std::string& version, const std::string& body) {
  fs::create_directories(dir);
  write_file_atomic(dir / ("v" + version + ".json"),
                    to_json(Dict{{"kind", "patch_notes"}, {"version", version}, {"body_en", body}}, 2));
}

TEST(PatchNotesUI, BodyConversionTable) {
  struct Case {
    const char* line;
    const char* styled;
  };
  // A marker counts only with a space after it, though spaces may come before it. Headings are two
  // sizes above the base, so 12 gives 14. An opening bracket becomes [lb], which is enough to stop
  // a tag from forming, and plain lines keep their outer spaces.
  const Case cases[] = {
      {"   ## Balance", "[color=#dc2844][font_size=14]Balance[/font_size][/color]"},
      {"*  faster shop", "[color=#7c7c88]faster shop[/color]"},
      {"*faster", "*faster"},
      {"  plain stays untrimmed ", "  plain stays untrimmed "},
      {"* the [b] word", "[color=#7c7c88]the [lb]b] word[/color]"},
      {"##Balance", "##Balance"},
      {"a [url]x", "a [lb]url]x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PatchNotesUI::to_styled_text(c.line, 12), c.styled) << c.line;
  EXPECT_EQ(PatchNotesUI::to_styled_text("## A\n* b\nc", 10),
            "[color=#dc2844][font_size=12]A[/font_size][/color]\n[color=#7c7c88]b[/color]\nc");
}

struct NotesScreen : testkit::TitleScreen {
  PatchNotesUI* ui = nullptr;
  int closes = 0;
  fs::path notes() { return dir.path() / "notes"; }
  NotesScreen() {
    ui = h->root().make_child<PatchNotesUI>();
    ui->notes_dir = notes();
    ui->close_requested.connect([this] { ++closes; });
    h->step();
  }
};

TEST(PatchNotesUI, NewestReleaseLineNewestFirstAndRepopulatingLeavesNothingBehind) {
  NotesScreen s;
  put_note(s.notes(), "1.4.2", "## Balance\n* the [b] shop");
  // Version parts compare as numbers: 10 is above 2, although as text "1.4.10" sorts before
  // "1.4.2". 1.3.9 belongs to an older release line and is left out.
  put_note(s.notes(), "1.4.10", "Arrow → here");
  put_note(s.notes(), "1.3.9", "old");
  s.ui->populate();
  std::vector<std::string> versions;
  for (Label* l : s.ui->version_labels()) versions.push_back(l->text());
  EXPECT_EQ(versions, (std::vector<std::string>{"v1.4.10", "v1.4.2"}));
  // The newest version fills the labels the panel already has, so only the second one adds nodes.
  EXPECT_EQ(s.ui->added_node_count(), 3u) << "a gap, a version and a body";
  EXPECT_EQ(s.ui->body_labels()[1]->get_parsed_text(), "Balance\nthe [b] shop");
  EXPECT_FALSE(s.ui->empty_label().visible());
  // A second call must first remove what the previous one added. No frame runs before the count
  // below, so the old nodes have to be gone from the list at once, or there would be 9 children
  // instead of 6.
  s.ui->populate();
  EXPECT_EQ(s.ui->added_node_count(), 3u);
  EXPECT_EQ(s.ui->version_labels().size(), 2u);
  int children = 0;
  for (Node* n : s.ui->scroll().get_node("List")->children()) children += n != nullptr;
  EXPECT_EQ(children, 6) << "first pair, the empty message and one added version";
}

TEST(PatchNotesUI, NoNotesShowsOnlyTheEmptyMessage) {
  NotesScreen s;
  s.ui->populate();
  EXPECT_TRUE(s.ui->empty_label().visible());
  EXPECT_FALSE(s.ui->version_label().visible());
  EXPECT_FALSE(s.ui->body_label().visible());
}

TEST(PatchNotesUI, ClosesByButtonCancelAndBackdropAndScrollsByController) {
  NotesScreen s;
  std::string long_body;
  // Eighty lines make the body taller than the panel; a short one would leave nothing to scroll
  // and the step check would fail.
  for (int i = 0; i < 80; ++i) long_body += "* line " + std::to_string(i) + "\n";
  put_note(s.notes(), "2.0.0", long_body);
  s.ui->populate();
  s.ui->play_show_animation();
  s.h->step(3);
  // Button, escape and backdrop each raise the request once. The panel does not hide itself in
  // between, so all three reach it.
  s.ui->close_button().pressed.emit();
  s.h->press_key(SDLK_ESCAPE);
  s.h->click({5, 5});
  EXPECT_EQ(s.closes, 3);
  s.use_controller();
  // Shown again now that a controller is in use, since this time the show must put the focus on
  // the close button.
  s.ui->play_show_animation();
  s.h->step(2);
  EXPECT_EQ(s.focus(), &s.ui->close_button());
  EXPECT_TRUE(s.ui->ring().visible());
  s.h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_DOUBLE_EQ(s.ui->scroll().scroll_vertical(), PatchNotesUI::SCROLL_STEP);
  s.h->press_pad(PadButton::DPAD_UP);
  EXPECT_DOUBLE_EQ(s.ui->scroll().scroll_vertical(), 0);
  s.h->press_pad(PadButton::DPAD_LEFT);
  EXPECT_EQ(s.focus(), &s.ui->close_button()) << "left and right are swallowed";
}

}  // namespace
}  // namespace kelvari

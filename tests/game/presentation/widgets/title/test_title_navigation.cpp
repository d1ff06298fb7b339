// Every control of each title panel can be reached by directions and
// next/previous, desktop and touch, and the keyboard arrows move focus as the
// pad does.

#include <SDL.h>
#include <gtest/gtest.h>

#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/name_entry_prompt.h"
#include "game/presentation/widgets/title/patch_notes_ui.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "title_fixture.h"

namespace kelvari {
namespace {

// Opens the title panels one at a time, walks their focus links from a seed control and fails by
// name for each control that the walk did not reach. Every panel gets a screen of its own and is
// stepped before the walk. A second test sends keyboard arrows through the set selection and
// compares the focus after each press.
void expect_all_reached(testkit::TitleScreen& s, Control* seed, Node& root) {
  const testkit::Reach reach = testkit::reach_all(s.h->gui(), seed, root);
  for (Control* c : reach.unreachable) ADD_FAILURE() << "unreachable: " << c->name();
}

TEST(TitleNavigation, EveryControlOfEachPanelIsReachable) {
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    {
      // The braces end one screen before the next is built, since each screen registers its own
      // services.
      testkit::TitleScreen s(touch);
      // Won runs make ranked focusable, so the walk has to reach that button too.
      s.profile().runs_won = 5;
      auto* popup = s.h->root().make_child<SetSelectPopup>();
      popup->open();
      s.h->step(20);
      expect_all_reached(s, &popup->confirm_button(), *popup);
    }
    {
      testkit::TitleScreen s(touch);
      auto* menu = s.h->root().make_child<HamburgerMenu>();
      menu->open();
      s.h->step(15);
      expect_all_reached(s, &menu->row(HamburgerMenu::COLLECTION), *menu);
    }
    {
      testkit::TitleScreen s(touch);
      auto* prompt = s.h->root().make_child<NameEntryPrompt>();
      // The returned task is kept in a variable so that the prompt is still waiting for its answer
      // during the walk.
      Task<std::string> asked = prompt->prompt();
      s.h->step(12);
      prompt->field().set_text("Mira");
      prompt->field().insert_text_at_caret("n");
      expect_all_reached(s, &prompt->field(), *prompt);
    }
    {
      testkit::TitleScreen s(touch);
      auto* notes = s.h->root().make_child<PatchNotesUI>();
      // The fixture creates no folder of this name, so the panel is walked without any notes and
      // has to work with its own controls alone.
      notes->notes_dir = s.dir.path() / "none";
      notes->populate();
      notes->play_show_animation();
      s.h->step(3);
      expect_all_reached(s, &notes->close_button(), *notes);
    }
  }
}

// The path goes from the first card down to casual, right to confirm and left to cancel. It never
// touches ranked, so it holds with or without a won run.
TEST(TitleNavigation, KeyboardArrowsWalkTheSetSelection) {
  testkit::TitleScreen s;
  auto* popup = s.h->root().make_child<SetSelectPopup>();
  popup->open();
  s.h->step(20);
  popup->cards()[0]->grab_focus();
  s.h->press_key(SDLK_DOWN);
  EXPECT_EQ(s.focus(), &popup->casual_button());
  s.h->press_key(SDLK_RIGHT);
  EXPECT_EQ(s.focus(), &popup->confirm_button());
  s.h->press_key(SDLK_LEFT);
  EXPECT_EQ(s.focus(), &popup->cancel_button());
}

}  // namespace
}  // namespace kelvari

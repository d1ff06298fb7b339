// The title's menus on a fixed clock over the entry doubles: what each
// control opens and how it closes again, the main buttons' focus switch, the
// links held while any overlay shows, the start button's side menu, a
// language picked twice, the touch layout and the focus graph.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/deep_link/deep_link_router.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/entry/title_world.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/presentation/widgets/settings/language_picker_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/name_entry_prompt.h"
#include "game/presentation/widgets/title/patch_notes_ui.h"
#include "game/presentation/widgets/title/set_select_popup.h"

namespace kelvari {
namespace {

using testkit::MenuWorld;
using testkit::TitleWorld;
using MB = TitleState::MenuButton;

// One row drives the open-and-cancel test and, by its name and open, the link test. Both functions
// take the title state as an argument instead of capturing it, because each row runs against a
// newly built world.
struct Opener {
  const char* name;
  std::function<void(TitleState&)> open;
  std::function<Control&(TitleState&)> overlay;
  bool takes_focus;  // the main buttons stop taking focus while it shows
};

// The rows from collection to the log-out question emit the side menu's signals without opening
// the side menu first, so it is their own overlay, not the side menu, that the tests see. A new
// row here is picked up by both tests that loop over this table.
std::vector<Opener> openers() {
  return {
      {"settings", [](TitleState& t) { t.menu_button(MB::SETTINGS).pressed.emit(); },
       [](TitleState& t) -> Control& { return t.settings_menu(); }, true},
      {"patch notes", [](TitleState& t) { t.patch_notes_button().pressed.emit(); },
       [](TitleState& t) -> Control& { return t.patch_notes(); }, true},
      {"language", [](TitleState& t) { t.language_button().pressed.emit(); },
       [](TitleState& t) -> Control& { return t.language_picker(); }, true},
      {"side menu", [](TitleState& t) { t.hamburger_button().pressed.emit(); },
       [](TitleState& t) -> Control& { return t.hamburger_menu(); }, true},
      {"collection", [](TitleState& t) { t.hamburger_menu().collection_pressed.emit(); },
       [](TitleState& t) -> Control& { return t.collection(); }, true},
      {"match history", [](TitleState& t) { t.hamburger_menu().match_history_pressed.emit(); },
       [](TitleState& t) -> Control& { return t.match_history(); }, true},
      {"credits", [](TitleState& t) { t.hamburger_menu().credits_pressed.emit(); },
       [](TitleState& t) -> Control& { return t.credits(); }, false},
      {"log-out question", [](TitleState& t) { t.hamburger_menu().log_out_pressed.emit(); },
       [](TitleState& t) -> Control& { return t.log_out_popup(); }, false},
      {"dex", [](TitleState& t) { t.menu_button(MB::DEX).pressed.emit(); },
       [](TitleState& t) -> Control& { return t.dex(); }, false},
  };
}

TEST(TitleMenus, EachControlOpensItsOverlayAndCancelGivesTheMenuBack) {
  for (const Opener& o : openers()) {
    SCOPED_TRACE(o.name);
    // Each row gets its own world, so an overlay that failed to close cannot affect the rows after
    // it.
    MenuWorld w([](TitleWorld& tw) { tw.profile->summary->games_played = 2; });
    TitleState& t = w.t();
    o.open(t);
    w.h.step(20);
    // This is an assertion because an overlay that never opened would pass the closing checks
    // below without proving anything.
    ASSERT_TRUE(o.overlay(t).visible());
    EXPECT_TRUE(t.any_overlay_shown());
    // Only the true rows are checked. A false row claims nothing here; for the credits and the
    // log-out question the next test expects the buttons to stay focusable.
    if (o.takes_focus) {
      EXPECT_FALSE(t.main_buttons_focusable());
    }
    // Every overlay is closed by the same pad button, not by a call of its own, so the cancel has
    // to reach whichever overlay is on top of the menu.
    w.h.press_pad(PadButton::B);
    w.h.step(30);
    EXPECT_FALSE(o.overlay(t).visible());
    EXPECT_FALSE(t.any_overlay_shown());
    EXPECT_TRUE(t.main_buttons_focusable());
    EXPECT_TRUE(t.menu().visible());
    EXPECT_FALSE(t.menu_button(MB::NEW_RUN).disabled());
    EXPECT_FALSE(t.overlay_backdrop().visible()) << "the backdrop goes with its overlay";
    // The owner is tested for null before it is passed on. Any control inside the title will do,
    // since the rows come back to different buttons.
    EXPECT_TRUE(w.h.gui().focus_owner() && t.is_ancestor_of(w.h.gui().focus_owner())) << "the pad's focus comes back";
  }
}

// These two overlays leave the focus switch on and disable the buttons instead, which is why their
// rows in the table have takes_focus false.
TEST(TitleMenus, TheCreditsAndTheLogOutQuestionTakeTheMenuOutOfPlay) {
  for (const bool credits : {true, false}) {
    SCOPED_TRACE(credits ? "credits" : "log-out question");
    MenuWorld w;
    TitleState& t = w.t();
    // The side menu is really opened first here, unlike in the table, so that its closing can be
    // observed.
    t.hamburger_button().pressed.emit();
    w.h.step(10);
    if (credits)
      t.hamburger_menu().credits_pressed.emit();
    else
      t.hamburger_menu().log_out_pressed.emit();
    // The wait is kept to two frames on purpose: a longer one could let a closing animation
    // finish, and the check for an immediate close would no longer tell the two apart.
    w.h.step(2);
    EXPECT_FALSE(t.hamburger_menu().visible()) << "closed at once, without its animation";
    EXPECT_TRUE(t.main_buttons_focusable());
    EXPECT_TRUE(t.menu_button(MB::NEW_RUN).disabled());
    EXPECT_EQ(t.menu().visible(), !credits) << "the credits hide the menu, keeping the side bars";
    // The cast gives both branches of the conditional one type, a Control pointer. The credits put
    // the focus on their back button, the question on its confirm button.
    EXPECT_EQ(w.h.gui().focus_owner(),
              credits ? static_cast<Control*>(&t.credits().back_button()) : &t.log_out_popup().confirm_button());
  }
}

TEST(TitleMenus, TheCollectionMarksTheBadgeCasesSeen) {
  MenuWorld w([](TitleWorld& tw) { tw.profile->unseen_badge_cases = true; });
  TitleState& t = w.t();
  // The dot has to show before the collection opens, or its absence afterwards would mean nothing.
  ASSERT_TRUE(t.notification_dot().visible());
  t.hamburger_menu().collection_pressed.emit();
  w.h.step(5);
  // The double counts the calls, so marking the cases again on a later one of the five frames
  // would fail too.
  EXPECT_EQ(w.profile->badge_cases_marked, 1);
  EXPECT_FALSE(t.notification_dot().visible());
  EXPECT_TRUE(t.overlay_backdrop().visible());
}

TEST(TitleMenus, AnyOverlayHoldsALinkBack) {
  services().create<GameDatabase>();
  struct Case {
    const char* name;
    std::function<void(TitleState&)> open;
  };
  std::vector<Case> cases;
  // The table's rows are reused without their overlay accessor, since this test asks only whether
  // some overlay shows.
  for (const Opener& o : openers()) cases.push_back({o.name, o.open});
  cases.push_back({"set selection", [](TitleState& t) { t.set_select().open(); }});
  // This row and the four after it only switch visibility on and skip any opening steps, so being
  // visible must be enough to hold a link.
  cases.push_back({"season recap", [](TitleState& t) { t.season_recap_popup().set_visible(true); }});
  cases.push_back({"badge-case popup", [](TitleState& t) { t.badge_case_popup().set_visible(true); }});
  cases.push_back({"name entry", [](TitleState& t) { t.name_prompt().set_visible(true); }});
  cases.push_back({"rank change", [](TitleState& t) { t.rank_change_popup().set_visible(true); }});
  cases.push_back({"sign-in panel", [](TitleState& t) { t.sign_in_panel().set_visible(true); }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWorld w([](TitleWorld& tw) { tw.profile->summary->games_played = 2; });
    c.open(w.t());
    w.h.step(5);
    ASSERT_TRUE(w.t().any_overlay_shown());
    // In the dex row the dex is already open, in the others it is closed. Comparing with the
    // earlier state covers both: a link let through would turn false into true.
    const bool dex_was_open = w.t().dex().visible();
    // The router accepts the link and returns true even though the title may not act on it yet.
    EXPECT_TRUE(DeepLinkRouter::instance()->receive_url("kelvari://dex/trainer/chef"));
    w.h.step();
    EXPECT_TRUE(DeepLinkRouter::instance()->has_pending()) << "held while it shows";
    EXPECT_EQ(w.t().dex().visible(), dex_was_open);
    // The router is reached through its own instance and not through the world, so the link is
    // taken out before the next case starts.
    DeepLinkRouter::instance()->take_pending();
  }
}

TEST(TitleMenus, TheStartButtonTogglesTheSideMenuOverTheTitleMenuOnly) {
  MenuWorld w;
  TitleState& t = w.t();
  w.h.press_pad(PadButton::START);
  w.h.step(10);
  EXPECT_TRUE(t.hamburger_menu().visible());
  w.h.press_pad(PadButton::START);
  w.h.step(20);
  EXPECT_FALSE(t.hamburger_menu().visible());
  t.menu_button(MB::SETTINGS).pressed.emit();
  w.h.step(20);
  // With the settings open the button must do neither thing: the side menu stays hidden and the
  // settings stay shown.
  w.h.press_pad(PadButton::START);
  w.h.step(10);
  EXPECT_FALSE(t.hamburger_menu().visible()) << "not over the settings";
  EXPECT_TRUE(t.settings_menu().visible());
}

TEST(TitleMenus, TheSameLanguageAgainWritesNothing) {
  MenuWorld w;
  TitleState& t = w.t();
  const fs::path file = user_data_dir() / "settings.cfg";
  const std::string current = Translation::instance().locale();
  // Both starting points are allowed. Without a file, none may appear; with one, its write time
  // must not move.
  const bool existed = fs::exists(file);
  // The empty time only fills the variable when there is no file, and it is not compared in that
  // case.
  const auto stamp = existed ? fs::last_write_time(file) : fs::file_time_type{};
  t.language_button().pressed.emit();
  w.h.step(5);
  t.language_picker().language_selected.emit(current);
  w.h.step(5);
  // Picking the current language still closes the picker, although nothing is saved.
  EXPECT_FALSE(t.language_picker().is_open());
  EXPECT_EQ(fs::exists(file), existed);
  if (existed) {
    EXPECT_EQ(fs::last_write_time(file), stamp);
  }
  t.language_button().pressed.emit();
  w.h.step(5);
  // The counterpart sends another language through the same signal, which shows that the signal
  // does reach the code that switches and saves.
  t.language_picker().language_selected.emit("de");
  w.h.step(5);
  EXPECT_EQ(Translation::instance().locale(), "de");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(t.language_button().text(), "Deutsch");
}

TEST(TitleMenus, TouchModeHidesTheLinksAndQuit) {
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    MenuWorld w([touch](TitleWorld& tw) {
      if (touch) tw.h.os().kind = PlatformKind::ANDROID;
    });
    TitleState& t = w.t();
    // No step is run before these checks, so the layout must be settled once the world is built.
    EXPECT_EQ(t.mobile_link_button().visible(), !touch);
    EXPECT_EQ(t.community_link_button().visible(), !touch);
    EXPECT_EQ(t.menu_button(MB::QUIT).visible(), !touch);
    // The patch notes button shares the left bar with the links, so it shows that the bar itself
    // stays in touch mode.
    EXPECT_TRUE(t.patch_notes_button().visible());
  }
}

TEST(TitleMenus, ThePadsFocusMovesSoundOnlyOnTheTitlesOwnControls) {
  MenuWorld w;
  TitleState& t = w.t();
  w.h.step(5);
  // Counting starts after five frames and only differences are compared, so sounds from the
  // title's start do not matter.
  const uint64_t before = w.h.audio().played_count();
  w.h.press_pad(PadButton::DPAD_DOWN);
  w.h.step(2);
  EXPECT_EQ(w.h.audio().played_count(), before + 1) << "one step, one hover sound";
  // The pointer's focus changes are silent.
  w.h.step(40);
  w.h.send(InputEvent::mouse_motion({100, 100}, {40, 0}));
  w.h.send(InputEvent::mouse_motion({160, 100}, {60, 0}));
  w.h.step();
  // The count is taken again after the two mouse movements, so a sound they caused themselves is
  // left out and only the focus change below is measured.
  const uint64_t by_pointer = w.h.audio().played_count();
  t.menu_button(MB::QUIT).grab_focus();
  w.h.step(2);
  EXPECT_EQ(w.h.audio().played_count(), by_pointer);
}

TEST(TitleMenus, TheFocusGraph) {
  MenuWorld w;
  TitleState& t = w.t();
  t.wire_focus_graph();
  // A neighbour is stored as a path relative to its control, so it is resolved from that control.
  // Anything that is not a Control becomes null and matches no row.
  auto to = [&](Control& c, Side side) -> Control* {
    return dynamic_cast<Control*>(c.get_node(c.focus_neighbor(side)));
  };
  Button& new_run = t.menu_button(MB::NEW_RUN);
  // Where expected equals from, the neighbour is the control itself, so the focus stays put. The
  // rows give the left bar's order as patch notes, mobile link, community link, with both ends
  // closed.
  struct Case {
    const char* name;
    Control* from;
    Side side;
    Control* expected;
  } cases[] = {
      {"a menu button left: the first of the left bar", &new_run, SIDE_LEFT, &t.patch_notes_button()},
      {"a menu button right: nowhere without the leaderboard", &new_run, SIDE_RIGHT, &new_run},
      {"the bar's top stops at its end", &t.patch_notes_button(), SIDE_TOP, &t.patch_notes_button()},
      {"the bar steps down", &t.patch_notes_button(), SIDE_BOTTOM, &t.mobile_link_button()},
      {"the bar steps up", &t.community_link_button(), SIDE_TOP, &t.mobile_link_button()},
      {"the bar's bottom stops at its end", &t.community_link_button(), SIDE_BOTTOM, &t.community_link_button()},
      {"the bar's left stays", &t.mobile_link_button(), SIDE_LEFT, &t.mobile_link_button()},
      {"the bar's right: the first menu button", &t.mobile_link_button(), SIDE_RIGHT, &new_run},
      {"language right: the side menu", &t.language_button(), SIDE_RIGHT, &t.hamburger_button()},
      {"side menu left: language", &t.hamburger_button(), SIDE_LEFT, &t.language_button()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to(*c.from, c.side), c.expected);
  }
}

}  // namespace
}  // namespace kelvari

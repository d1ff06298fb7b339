// The title's side menu (rows, the dot, cancel twice, closing silently, the
// cover, controller focus) and the credits panel.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "title_fixture.h"

namespace kelvari {
namespace {

using Row = HamburgerMenu::Row;

// Every menu test starts from this screen, which creates the menu, records each row signal in
// `pressed` in order of arrival and counts `closed`. The tests then drive the menu by keys, pad,
// clicks or directly emitted signals, step enough frames for its animation, and compare the
// records. The connected lambdas hold `this`, so a screen must stay where it was constructed. The
// credits panel is tested on a plain TitleScreen, with a counter of its own.
struct MenuScreen : testkit::TitleScreen {
  HamburgerMenu* menu = nullptr;
  int closed = 0;
  std::vector<std::string> pressed;
  MenuScreen() {
    menu = h->root().make_child<HamburgerMenu>();
    menu->closed.connect([this] { ++closed; });
    menu->collection_pressed.connect([this] { pressed.push_back("collection"); });
    menu->match_history_pressed.connect([this] { pressed.push_back("match_history"); });
    menu->credits_pressed.connect([this] { pressed.push_back("credits"); });
    menu->log_out_pressed.connect([this] { pressed.push_back("log_out"); });
    h->step();
  }
  // Adds the booleans as 0 or 1. Visibility is asked through the tree, so rows inside a hidden
  // menu count as 0 even if their own flag is on.
  int rows_shown() {
    int n = 0;
    for (int r = 0; r < HamburgerMenu::ROW_COUNT; ++r) n += menu->row(static_cast<Row>(r)).is_visible_in_tree();
    return n;
  }
};

TEST(HamburgerMenu, RowsInOrderEachWithItsSignal) {
  MenuScreen s;
  s.menu->open();
  s.h->step(12);
  EXPECT_EQ(s.rows_shown(), 4);
  // Emitting in enum order and comparing the whole list checks both the wiring and the order: a
  // swapped pair of signals would show up as swapped names.
  for (int r = 0; r < HamburgerMenu::ROW_COUNT; ++r) s.menu->row(static_cast<Row>(r)).pressed.emit();
  EXPECT_EQ(s.pressed, (std::vector<std::string>{"collection", "match_history", "credits", "log_out"}));
  s.menu->set_collection_notification(true);
  EXPECT_TRUE(s.menu->notification_dot().is_visible_in_tree());
  s.menu->set_collection_notification(false);
  EXPECT_FALSE(s.menu->notification_dot().is_visible_in_tree());
}

TEST(HamburgerMenu, EmptyHistoryShowsThreeRowsAndAControllerLandsOnCollection) {
  MenuScreen s;
  s.use_controller();
  s.menu->set_match_history_visible(false);
  s.menu->open();
  s.h->step(12);
  EXPECT_EQ(s.rows_shown(), 3);
  EXPECT_EQ(s.focus(), &s.menu->row(Row::COLLECTION));
  EXPECT_TRUE(s.menu->ring().visible());
  s.h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(s.focus(), &s.menu->row(Row::CREDITS)) << "the hidden row is skipped";
  // With the focus gone, the next press has no row to start from, so it must land on the first row
  // instead of moving on to credits.
  s.h->gui().release_focus();
  s.h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(s.focus(), &s.menu->row(Row::COLLECTION)) << "a pad event with focus outside comes back in";
}

TEST(HamburgerMenu, CancelTwiceClosesOnceAndCloseSilentEmitsNothing) {
  {
    MenuScreen s;
    s.use_controller();
    s.menu->open();
    s.h->step(12);
    s.h->press_key(SDLK_ESCAPE);
    // The second escape arrives while the menu is still hiding and must not count as another
    // close.
    s.h->press_key(SDLK_ESCAPE);
    EXPECT_TRUE(s.menu->is_hiding());
    s.h->step(20);
    EXPECT_EQ(s.closed, 1);
    EXPECT_FALSE(s.menu->visible());
    EXPECT_FALSE(s.menu->ring().visible());
    s.menu->close();
    s.h->step(20);
    EXPECT_EQ(s.closed, 1) << "closing a hidden menu does nothing";
  }
  {
    MenuScreen s;
    s.menu->open();
    // Two frames leave the show animation unfinished, so close_silent() interrupts it halfway. The
    // scale check below catches a panel left at an in-between size.
    s.h->step(2);
    ASSERT_TRUE(s.menu->is_showing());
    s.menu->close_silent();
    s.h->step(20);
    EXPECT_FALSE(s.menu->visible());
    EXPECT_EQ(s.closed, 0);
    EXPECT_DOUBLE_EQ(s.menu->panel().scale().x, 1.0) << "back at rest";
  }
}

TEST(HamburgerMenu, ReleaseOverTheCoverCloses) {
  MenuScreen s;
  s.menu->open();
  s.h->step(12);
  // The point lies on the cover beside the panel, so no row takes the click.
  s.h->click({40, 300});
  s.h->step(20);
  EXPECT_EQ(s.closed, 1);
}

TEST(CreditsPopup, BackButtonAndCoverReportClosedAndHideWaitsForTheAnimation) {
  testkit::TitleScreen s;
  auto* credits = s.h->root().make_child<CreditsPopup>();
  int closed = 0;
  credits->closed.connect([&] { ++closed; });
  credits->show_popup();
  s.h->step(12);
  // A missing translation comes back as the key itself, so a result that differs from the key
  // proves that a text exists.
  EXPECT_NE(Translation::instance().tr(CreditsPopup::BODY_KEY), CreditsPopup::BODY_KEY) << "the credits are authored";
  credits->back_button().pressed.emit();
  // The cover still reacts after the button has reported, because `closed` only tells the owner;
  // the popup stays up until hide_popup() is called.
  s.h->click({10, 10});
  EXPECT_EQ(closed, 2);
  Task<> hiding = credits->hide_popup();
  EXPECT_TRUE(credits->is_hiding());
  EXPECT_FALSE(hiding.done());
  s.h->step(20);
  EXPECT_TRUE(hiding.done());
  EXPECT_FALSE(credits->visible());
}

}  // namespace
}  // namespace kelvari

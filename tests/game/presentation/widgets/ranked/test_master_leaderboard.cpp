// The master leaderboard: its four states, stale answers dropped, the rows
// each tab fills, literal and cleaned player names, the own row's colours,
// tab switching and the focus table by pad and keyboard.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/presentation/focus_moves.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/ranked/master_leaderboard.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

using UI = MasterLeaderboardUI;

// Every number comes from the rank, so each column holds a value a test can predict. Rank 12 gives
// a rating of 2988, 12 runs won and 24 games played.
Dict entry(int rank, std::string name, bool me = false) {
  return Dict{{"rank", rank},     {"name", std::move(name)},  {"ranked_mmr", 3000 - rank},
              {"runs_won", rank}, {"games_played", 2 * rank}, {"me", me}};
}

// Ranks run upwards from first, so rows(3, 40) holds ranks 40, 41 and 42. Starting two lists at
// different ranks lets a test tell which of them reached the screen.
Dict rows(int count, int first = 1) {
  Dict list = Dict::array();
  for (int i = 0; i < count; ++i) list.push_back(entry(first + i, "Player " + std::to_string(first + i)));
  return list;
}

// Puts one board under the harness root and counts its close requests. The connection is declared
// after the harness, so it is destroyed first, while the board it listens to still exists.
struct BoardScreen {
  testkit::ScreenHarness h;
  UI* board = nullptr;
  int closes = 0;
  ScopedConnection c;
  BoardScreen() {
    Translation::instance().clear();
    // Two of these keys double as player names further down. With "[b]" and "ui.rank.tier.master"
    // in the table, a name run through translation would come out as "bold" or "Master" and fail
    // the name tests.
    Translation::instance().add_table(
        "en", Dict{{UI::UNNAMED_KEY, "Unnamed trainer"}, {"ui.rank.tier.master", "Master"}, {"[b]", "bold"}});
    board = h.root().make_child<UI>();
    c = board->close_requested.connect([this] { ++closes; });
    h.step();
  }
  // Steps one frame after the call and hands the task back unfinished, so that the test can answer
  // the request when it chooses and then look at done().
  Task<> open() {
    Task<> t = board->open();
    h.step();
    return t;
  }
};

// Requests are answered by index in the order they were made. The two answers differ in length and
// first rank, so three rows starting at "#40" can only have come from the second one.
TEST(MasterLeaderboard, OnlyTheAnswerOfTheLatestOpenIsShown) {
  BoardScreen s;
  Task<> first = s.open();
  EXPECT_EQ(s.board->get_state(), UI::State::LOADING);
  EXPECT_TRUE(s.board->message_label().visible());
  EXPECT_EQ(s.board->message_label().text(), UI::LOADING_KEY);
  // Closes the board the way its owner would, by cancelling the wait and then hiding it, before
  // opening it a second time with the first request still unanswered.
  s.board->cancel_pending();
  s.board->set_visible(false);
  Task<> second = s.open();
  ASSERT_EQ(s.h.profile().leaderboard_requests(), 2);
  s.h.profile().answer_leaderboard(0, Dict{{"around", rows(2)}, {"top", rows(2)}});
  EXPECT_EQ(s.board->get_state(), UI::State::LOADING) << "the first answer is stale";
  s.h.profile().answer_leaderboard(1, Dict{{"around", rows(3, 40)}, {"top", rows(10)}});
  EXPECT_EQ(s.board->get_state(), UI::State::READY);
  ASSERT_EQ(s.board->get_row_snapshot().size(), 3u);
  EXPECT_EQ(s.board->get_row_snapshot()[0].cells[0], "#40");
  // The call whose answer was dropped must finish as well. Otherwise whoever awaits the first open
  // would wait for good.
  EXPECT_TRUE(first.done());
  EXPECT_TRUE(second.done());
}

// Here the board is only hidden, without cancel_pending, so visibility alone has to be enough to
// refuse the answer. The state stays LOADING because nothing of the late view is applied.
TEST(MasterLeaderboard, AnAnswerAfterClosingIsDropped) {
  BoardScreen s;
  Task<> t = s.open();
  s.board->set_visible(false);
  s.h.profile().answer_leaderboard(0, Dict{{"around", rows(2)}});
  EXPECT_EQ(s.board->get_state(), UI::State::LOADING);
}

// One view and what both tabs should make of it. An empty message means the text is not compared,
// which suits the READY cases, where the message label is hidden.
struct ViewCase {
  const char* name;
  Dict view;
  UI::State state;
  std::string message;
  size_t position_rows;
  size_t top_rows;
};

class LeaderboardViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(LeaderboardViews, StateMessageAndRowsOfBothTabs) {
  BoardScreen s;
  const ViewCase& c = GetParam();
  s.board->set_visible(true);
  s.board->show_view(c.view);
  EXPECT_EQ(s.board->get_state(), c.state);
  EXPECT_EQ(s.board->table().visible(), c.state == UI::State::READY);
  EXPECT_EQ(s.board->message_label().visible(), c.state != UI::State::READY);
  if (!c.message.empty()) {
    EXPECT_EQ(s.board->message_label().text(), c.message);
  }
  EXPECT_EQ(s.board->get_row_snapshot().size(), c.position_rows);
  // Switching tabs refills the rows from the view already held. No second show_view is needed, and
  // in the failed and empty cases the count stays at zero.
  s.board->select_tab(UI::Tab::TOP);
  EXPECT_EQ(s.board->get_row_snapshot().size(), c.top_rows);
  EXPECT_GE(s.board->message_label().custom_minimum_size().y, 198.0) << "the panel keeps its size between states";
}

// A view with no keys, or one that is no dictionary, counts as a failure, while one with a "me"
// entry and two empty lists counts as empty. The top list is cut from 14 entries to 10. A list of
// the wrong kind yields no rows but leaves the board READY as long as the other list has some.
INSTANTIATE_TEST_SUITE_P(
    Views, LeaderboardViews,
    ::testing::Values(
        ViewCase{"failed", Dict::object(), UI::State::FAILED, UI::FAILED_KEY, 0, 0},
        ViewCase{"not_a_dictionary", Dict::array({1, 2}), UI::State::FAILED, UI::FAILED_KEY, 0, 0},
        ViewCase{"refused_403", Dict{{"me", Dict::object()}, {"around", Dict::array()}, {"top", Dict::array()}},
                 UI::State::EMPTY, UI::EMPTY_KEY, 0, 0},
        ViewCase{"fourteen_top_three_around", Dict{{"around", rows(3)}, {"top", rows(14)}}, UI::State::READY, "", 3,
                 10},
        ViewCase{"lists_of_the_wrong_kind", Dict{{"around", "x"}, {"top", rows(2)}}, UI::State::READY, "", 0, 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// An entry keeps the row of its own index and later ones do not move up. With entries 1 and 3
// unreadable, "E" still sits in row 4, and rows 1 and 3 are hidden in place.
TEST(MasterLeaderboard, EntriesThatAreNotDictionariesHideOnlyTheirOwnRow) {
  BoardScreen s;
  s.board->set_visible(true);
  Dict around = Dict::array({entry(1, "A"), 7, entry(3, "C"), "text", entry(5, "E")});
  s.board->show_view(Dict{{"around", around}});
  EXPECT_TRUE(s.board->row(0).visible());
  EXPECT_FALSE(s.board->row(1).visible());
  EXPECT_TRUE(s.board->row(2).visible());
  EXPECT_FALSE(s.board->row(3).visible());
  EXPECT_TRUE(s.board->row(4).visible());
  EXPECT_EQ(s.board->row(4).texts()[1], "E");
  for (int i = 5; i < UI::ROW_COUNT; ++i) EXPECT_FALSE(s.board->row(i).visible());
}

struct NameCase {
  const char* name;
  std::string given;
  std::string shown;
};

class LeaderboardNames : public ::testing::TestWithParam<NameCase> {};

// The snapshot and the label's displayed text are checked separately, since a label can hold the
// right string and still show a translation of it.
TEST_P(LeaderboardNames, ShownLiterallyAndClean) {
  BoardScreen s;
  s.board->set_visible(true);
  s.board->show_view(Dict{{"around", Dict::array({entry(4, GetParam().given)})}});
  const auto snapshot = s.board->get_row_snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].cells[1], GetParam().shown);
  EXPECT_EQ(s.board->row(0).cell(1).displayed_text(), GetParam().shown) << "never translated";
  EXPECT_FALSE(s.board->row(0).cell(1).auto_translate());
}

// Cleaning removes characters, not whole sequences: from "Gar\ny\x1b[31m\x7f" the newline, escape
// and delete go, while the printable "[31m" stays. The fallback name is chosen after cleaning, so
// a name made only of spaces or control characters gets it too. Markup is kept as plain text.
INSTANTIATE_TEST_SUITE_P(Names, LeaderboardNames,
                         ::testing::Values(NameCase{"plain", "Ash", "Ash"}, NameCase{"trimmed", "  Misty \t", "Misty"},
                                           NameCase{"blank", "   ", "Unnamed trainer"},
                                           NameCase{"empty", "", "Unnamed trainer"},
                                           NameCase{"a_key", "ui.rank.tier.master", "ui.rank.tier.master"},
                                           NameCase{"markup", "[b]Brock[/b]", "[b]Brock[/b]"},
                                           NameCase{"bracket_key", "[b]", "[b]"},
                                           NameCase{"control_characters", "Gar\ny\x1b[31m\x7f", "Gary[31m"},
                                           NameCase{"direction_override", "\u202Enilrad", "nilrad"},
                                           NameCase{"controls_only", "\n\r\x01", "Unnamed trainer"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Shows the own row second, then gives the same slot to another player, to prove that the
// highlight follows the entry's "me" value and not the row widget.
TEST(MasterLeaderboard, RowCellsAndTheOwnRowColours) {
  BoardScreen s;
  s.board->set_visible(true);
  s.board->show_view(Dict{{"around", Dict::array({entry(11, "Them"), entry(12, "Me", true)})}});
  const auto snapshot = s.board->get_row_snapshot();
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot[1].cells, (std::array<std::string, 5>{"#12", "Me", "2988", "12", "24"}));
  EXPECT_FALSE(snapshot[0].own);
  EXPECT_TRUE(snapshot[1].own);
  EXPECT_TRUE(s.board->row(1).background().visible());
  EXPECT_EQ(s.board->row(1).background().color(), UI::OWN_ROW_BG);
  EXPECT_EQ(s.board->row(1).cell(1).get_theme_color("font_color"), Color::from_hex(UI::OWN_ROW_TEXT));
  EXPECT_FALSE(s.board->row(0).background().visible());
  EXPECT_NE(s.board->row(0).cell(1).get_theme_color("font_color"), Color::from_hex(UI::OWN_ROW_TEXT));
  // A row reused for another player loses the highlight.
  s.board->show_view(Dict{{"around", Dict::array({entry(11, "Them"), entry(13, "Other")})}});
  // The second view has no own entry, so both the background and the text colour must be reset on
  // a row that carried them a moment ago.
  EXPECT_FALSE(s.board->row(1).background().visible());
  EXPECT_NE(s.board->row(1).cell(0).get_theme_color("font_color"), Color::from_hex(UI::OWN_ROW_TEXT));
  // The loop covers the hidden rows too, so the height must be fixed for each row and not depend
  // on whether it is filled.
  for (int i = 0; i < UI::ROW_COUNT; ++i) EXPECT_EQ(s.board->row(i).custom_minimum_size().y, UI::ROW_HEIGHT);
  EXPECT_EQ(s.board->header_row().texts()[0], "#");
  EXPECT_TRUE(s.board->row(0).cell(1).ellipsis());
}

// A tab chosen before the answer must be remembered. The answer has 2 rows around the player and
// 12 at the top, so a count of 10 proves that the TOP tab was filled, after the cut.
TEST(MasterLeaderboard, TabsWhileLoadingOnlyPressAndTheAnswerFillsTheChosenTab) {
  BoardScreen s;
  Task<> t = s.open();
  s.board->top_tab().activate();
  EXPECT_EQ(s.board->get_tab(), UI::Tab::TOP);
  EXPECT_TRUE(s.board->top_tab().is_pressed());
  EXPECT_FALSE(s.board->position_tab().is_pressed());
  EXPECT_EQ(s.board->get_state(), UI::State::LOADING);
  s.h.profile().answer_leaderboard(0, Dict{{"around", rows(2)}, {"top", rows(12)}});
  EXPECT_EQ(s.board->get_row_snapshot().size(), 10u);
  s.board->position_tab().activate();
  EXPECT_EQ(s.board->get_row_snapshot().size(), 2u);
}

TEST(MasterLeaderboard, ReCentresAfterTheFrame) {
  BoardScreen s;
  // The fake answers without waiting, so the board is filled during the open itself. The two
  // frames that follow leave time for the layout to settle before the centre is measured.
  s.h.profile().leaderboard_immediate = Dict{{"around", rows(10)}};
  Task<> t = s.board->open();
  s.h.step(2);
  const Rect2 r = s.board->global_rect();
  EXPECT_NEAR(r.position.x + r.size.x / 2, 320, 1.0);
  EXPECT_NEAR(r.position.y + r.size.y / 2, 180, 1.0);
}

// The glyphs and the focus ring depend on the last device used: a pad press brings them up, and a
// mouse click takes the ring away again.
TEST(MasterLeaderboard, ShoulderButtonsSwitchTabsAndGlyphsShowOnlyWithAPad) {
  BoardScreen s;
  Task<> t = s.open();
  EXPECT_FALSE(s.board->left_glyph().visible()) << "no pad yet";
  s.h.press_pad(PadButton::DPAD_DOWN);
  s.h.step();
  EXPECT_TRUE(s.board->left_glyph().visible());
  EXPECT_TRUE(s.board->right_glyph().visible());
  EXPECT_TRUE(s.board->position_tab().has_focus()) << "focus outside the panel goes to the current tab";
  // A shoulder button moves both the selected tab and the focus. If focus stayed behind, the next
  // D-pad press would start from the wrong tab.
  s.h.press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_EQ(s.board->get_tab(), UI::Tab::TOP);
  EXPECT_TRUE(s.board->top_tab().has_focus());
  s.h.press_pad(PadButton::LEFT_SHOULDER);
  EXPECT_EQ(s.board->get_tab(), UI::Tab::POSITION);
  EXPECT_TRUE(s.board->ring().visible());
  s.h.click({2, 2});
  s.h.step();
  EXPECT_FALSE(s.board->ring().visible()) << "without a controller the ring is hidden";
}

TEST(MasterLeaderboard, FocusTableByPadAndKeyboardAndCancelCloses) {
  BoardScreen s;
  Task<> t = s.open();
  s.h.press_pad(PadButton::DPAD_DOWN);
  Control* pos = &s.board->position_tab();
  Control* top = &s.board->top_tab();
  Control* close = &s.board->close_button();
  // Each row names a pad button, the matching key, the control that starts with focus and the one
  // that should end with it. Up from either tab leads to the close button, and down from there
  // leads to the TOP tab. At an edge the focus stays where it is.
  const std::vector<presentationtest::FocusMove> moves = {
      {PadButton::DPAD_UP, SDLK_UP, pos, close},       {PadButton::DPAD_UP, SDLK_UP, top, close},
      {PadButton::DPAD_RIGHT, SDLK_RIGHT, pos, top},   {PadButton::DPAD_LEFT, SDLK_LEFT, top, pos},
      {PadButton::DPAD_LEFT, SDLK_LEFT, pos, pos},     {PadButton::DPAD_RIGHT, SDLK_RIGHT, top, top},
      {PadButton::DPAD_DOWN, SDLK_DOWN, pos, pos},     {PadButton::DPAD_DOWN, SDLK_DOWN, top, top},
      {PadButton::DPAD_DOWN, SDLK_DOWN, close, top},   {PadButton::DPAD_UP, SDLK_UP, close, close},
      {PadButton::DPAD_LEFT, SDLK_LEFT, close, close}, {PadButton::DPAD_RIGHT, SDLK_RIGHT, close, close},
  };
  presentationtest::expect_focus_moves(s.h, moves);
  const testkit::Reach reach = testkit::reach_all(s.h.gui(), pos, *s.board);
  EXPECT_TRUE(reach.unreachable.empty());
  // The count rises with each input, so the board goes on reacting after its first request: it
  // only asks to be closed, and hiding it is left to the listener.
  s.h.press_pad(PadButton::B);
  EXPECT_EQ(s.closes, 1);
  s.h.press_key(SDLK_ESCAPE);
  EXPECT_EQ(s.closes, 2);
  close->grab_focus();
  s.h.press_key(SDLK_RETURN);
  EXPECT_EQ(s.closes, 3);
}

// The service is removed before the open and no frame is stepped afterwards, so the failure has to
// be set within the call itself and not after a wait.
TEST(MasterLeaderboard, WithoutAProfileServiceTheRequestFails) {
  BoardScreen s;
  services().destroy<UserServices>();
  Task<> t = s.board->open();
  EXPECT_EQ(s.board->get_state(), UI::State::FAILED);
}

}  // namespace
}  // namespace kelvari

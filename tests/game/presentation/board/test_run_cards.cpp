// The saved-run card and the match history: the run lines, the read-only
// board, the card's two forms and the history's cards, dates and input.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "game/model/creature_lists.h"
#include "game/presentation/board/board_fixture.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/input/menu_selector.h"
#include "game/run/run_vitals.h"
#include "game/services/fake_services.h"

namespace kelvari::boardtest {

namespace {

// Sets TZ for the test and puts the old value back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // The value is copied because the text getenv points to may change once setenv runs. tzset
    // then makes the C library read the new zone.
    if (const char* old = std::getenv("TZ")) _old = old, _had = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Running in the destructor restores the zone even when a failed ASSERT leaves the test early,
  // so later tests do not inherit it.
  ~ZoneGuard() {
    if (_had)
      setenv("TZ", _old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string _old;
  // Tells a TZ that was not set from one set to empty text: the first must be removed again, the
  // second written back.
  bool _had = false;
};

// Adds nothing to the fixture, but gives these tests a suite name of their own, as GoogleTest
// names a suite after its fixture class.
class CardTest : public BoardTest {};

}  // namespace

TEST_F(CardTest, SavedRunCardShowsTheRunAsStored) {
  // The tree takes ownership through the unique_ptr, and the test only keeps the plain pointer
  // that comes back.
  auto* card = _h->root().add_child(std::make_unique<SaveInfoPopup>());
  _run->is_ranked = true;
  _run->current_round = 7;
  _run->vitals().lives = -2;  // as stored, never clamped
  _run->current_wins = 4;
  _run->team = {monster(0), nullptr, monster(2)};  // shorter than the board
  card->populate(*_run);
  EXPECT_EQ(card->lines().mode->text(), tr("ui.ranked_mode.button"));
  EXPECT_EQ(card->lines().day->text(), tr("ui.day_count.label", Dict{{"count", 7}}));
  EXPECT_EQ(card->lines().lives->text(), tr("ui.lives_plural") + ": -2");
  EXPECT_EQ(card->lines().badges->text(), tr("ui.badge_plural") + ": 4/10");
  EXPECT_EQ(card->lines().portrait->texture(),
            TrainerPortrait::crop_name("boardtest_trainer", TrainerPortrait::Kind::LARGE));
  const TeamPicture& board = card->board();
  EXPECT_EQ(board.slots[0]->current_monster, _run->team[0]);
  EXPECT_EQ(board.slots[1]->current_monster, nullptr);
  EXPECT_EQ(board.slots[2]->current_monster, _run->team[2]);
  // The stored team has three places, one of them a gap. The slots beyond its end must be empty
  // too, without reading past the team.
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(board.slots[i]->current_monster, nullptr) << i;
  for (MonsterSlotUI* s : board.slots) {
    EXPECT_TRUE(s->lock_swap);
    EXPECT_EQ(s->zone_name, "team");
    EXPECT_EQ(s->arrows_shown(), (std::array<bool, 4>{false, false, false, false}));
  }
  // The last cell of the picture is team place 0.
  EXPECT_EQ(board.slots[0], board.get_node_as<MonsterSlotUI>("Cell5"));
  _run->trainer_id = "nobody";
  // The same card is filled a second time, so the portrait from the first run has to be cleared
  // and not merely left unset.
  card->populate(*_run);
  EXPECT_EQ(card->lines().portrait->texture(), "") << "an unknown trainer shows no portrait";
}

TEST_F(CardTest, CardWithoutButtonsShrinksToContentAndComesBackWithThem) {
  auto* host = _h->root().add_child(std::make_unique<Control>("Host"));
  host->set_size({640, 360});
  auto* card = host->add_child(std::make_unique<SaveInfoPopup>());
  place_team({0, 1, 2, 3, 4, 5});
  card->populate(*_run);
  std::vector<std::string> answers;
  card->confirmed.connect([&] { answers.push_back("confirmed"); });
  card->cancelled.connect([&] { answers.push_back("cancelled"); });
  card->show_popup(true);
  _h->step();
  // Kept as the card's full layout. The test ends its changes of form by comparing with it
  // exactly, so a shrunken size or moved position must not survive the return of the buttons.
  const Rect2 authored = card->global_rect();
  EXPECT_TRUE(card->visible());
  EXPECT_TRUE(card->button_row().visible());

  // The second argument is the lowest y the card's bottom may reach. The card shrinks to its
  // minimum height and then sits with its bottom edge at 250.
  card->show_popup(false, 250);
  EXPECT_FALSE(card->button_row().visible());
  _h->step(2);
  const Rect2 fitted = card->global_rect();
  EXPECT_TRUE(card->visible());
  EXPECT_NEAR(fitted.end().y, 250, 0.5) << "the bottom sits at the limit";
  EXPECT_NEAR(fitted.size.y, card->combined_minimum_size().y, 0.5);
  EXPECT_LT(fitted.size.y, authored.size.y);

  card->show_popup(false);
  _h->step(2);
  EXPECT_NEAR(card->global_rect().position.y, fitted.position.y, 0.5) << "no limit: the top stays";

  card->show_popup(true);
  _h->step();
  EXPECT_EQ(card->global_rect(), authored);
  // Walks the focus from the confirm button. Cancel must be found, and nothing focusable may be
  // left out, which would happen if the board's slots accepted focus without being reachable.
  const testkit::Reach reach = testkit::reach_all(_h->gui(), &card->confirm_button(), _h->root());
  EXPECT_TRUE(reach.reached.count(&card->cancel_button()));
  EXPECT_TRUE(reach.unreachable.empty()) << "the read-only board takes no focus";
  card->confirm_button().pressed.emit();
  card->cancel_button().pressed.emit();
  EXPECT_EQ(answers, (std::vector<std::string>{"confirmed", "cancelled"}));
  card->hide_popup();
  EXPECT_FALSE(card->visible());
}

TEST_F(CardTest, HistoryDatesUseTheZoneRulesOfThatMoment) {
  // Has to be in place before the first date is formatted, and lasts for the whole test. A moment
  // of zero or below stands for no date and gives no text.
  ZoneGuard zone("America/New_York");
  struct Case {
    int64_t ended_at;
    const char* expected;
  };
  // Either side of a daylight-saving change, an offset taken at another time
  // of year would move the date by a day: 2026-03-08 04:30 UTC is 23:30 of
  // the 7th (EST, the change comes at 07:00 UTC; summer time would say the
  // 8th), and 2026-07-01 04:30 UTC is 00:30 of July 1st (EDT; winter time
  // would say June 30th).
  const std::vector<Case> cases = {
      {0, ""}, {-5, ""}, {1772944200, "\u00b7 2026-03-07"}, {1782880200, "\u00b7 2026-07-01"}};
  for (const Case& c : cases) EXPECT_EQ(history_date_text(c.ended_at), c.expected) << c.ended_at;
}

TEST_F(CardTest, HistoryEntryReadsEveryKeyWithItsDefault) {
  struct Case {
    const char* name;
    Dict entry;
    std::string outcome_key;
    const char* colour;  // null: the label's normal colour
    std::string lives;
    bool has_date;
  };
  // Two creatures around an empty place, so a card that shows this team must count two filled
  // slots and not three.
  Dict team = utils::serialize_monsters({monster(0), nullptr, monster(1)});
  const std::vector<Case> cases = {
      {"won", Dict{{"outcome", "won"}, {"lives", 3}, {"ended_at", 1772944200}, {"team", team}},
       "ui.match_history.victory", MatchHistoryEntry::VICTORY_COLOUR, "3", true},
      {"lost", Dict{{"outcome", "lost"}, {"lives", -1}}, "ui.match_history.defeat", MatchHistoryEntry::DEFEAT_COLOUR,
       "0", false},
      {"abandoned", Dict{{"outcome", "abandoned"}}, "ui.match_history.abandoned", nullptr, "0", false},
      {"missing", Dict::object(), "ui.match_history.defeat", MatchHistoryEntry::DEFEAT_COLOUR, "0", false},
  };
  for (const Case& c : cases) {
    auto* card = _h->root().add_child(std::make_unique<MatchHistoryEntry>());
    // Read from a fresh card before it is filled, because an abandoned run must keep this colour.
    // Each row gets its own card so that no earlier outcome has already changed it.
    const Color normal = card->outcome_colour();
    card->populate(c.entry);
    EXPECT_EQ(card->outcome().text(), tr(c.outcome_key)) << c.name;
    EXPECT_EQ(card->outcome_colour(), c.colour ? Color::from_hex(c.colour) : normal) << c.name;
    // Here lives below zero are shown as 0, so the stored -1 reads "0", whereas the saved-run card
    // shows its -2 unchanged.
    EXPECT_EQ(card->lines().lives->text(), tr("ui.lives_plural") + ": " + c.lives) << c.name;
    EXPECT_EQ(card->date().visible(), c.has_date) << c.name;
    // No row says whether the run was ranked or who the trainer was, so the defaults are casual
    // mode and, below, no portrait.
    EXPECT_EQ(card->lines().mode->text(), tr("ui.casual_mode.button")) << c.name;
    EXPECT_EQ(card->lines().portrait->texture(), "") << c.name;
    int shown = 0;
    for (MonsterSlotUI* s : card->board().slots) shown += s->current_monster ? 1 : 0;
    // The name is made a std::string because comparing two char pointers would compare addresses
    // and not the text.
    EXPECT_EQ(shown, std::string(c.name) == "won" ? 2 : 0) << c.name;
    _h->root().remove_child(card);
  }
}

TEST_F(CardTest, HistoryPanelSkipsNonEntriesAndShowsTheEmptyMessage) {
  auto* panel = _h->root().add_child(std::make_unique<MatchHistoryUI>());
  // Only the two dictionaries count as entries. The number and the text between them are passed
  // over without stopping the ones after them.
  _h->profile().history = Dict::array({Dict{{"outcome", "won"}}, 5, "x", Dict{{"outcome", "lost"}}});
  panel->populate(_h->profile().match_history());
  EXPECT_EQ(panel->entries().size(), 2u);
  EXPECT_FALSE(panel->empty_message().visible());
  panel->populate(Dict::array());
  _h->step();
  EXPECT_EQ(panel->entries().size(), 0u);
  EXPECT_TRUE(panel->empty_message().visible());
  // Something that is not a list is treated like an empty history: the message shows and nothing
  // fails.
  panel->populate(Dict("not a list"));
  EXPECT_TRUE(panel->empty_message().visible());
}

TEST_F(CardTest, HistoryPanelByPadScrollsSwallowsSidewaysAndCloses) {
  auto* panel = _h->root().add_child(std::make_unique<MatchHistoryUI>());
  panel->set_size({640, 360});
  Dict history = Dict::array();
  // Ten cards make the content taller than the 360 high panel. Without that there would be nothing
  // to scroll, and the step checked below could not be reached.
  for (int i = 0; i < 10; ++i) history.push_back(Dict{{"outcome", i % 2 ? "won" : "lost"}, {"round", i}});
  panel->populate(history);
  use_controller(true);
  panel->play_show_animation();
  _h->step(2);
  EXPECT_TRUE(panel->close_button().has_focus());
  EXPECT_TRUE(panel->ring().visible());
  const testkit::Reach reach = testkit::reach_all(_h->gui(), &panel->close_button(), _h->root());
  EXPECT_TRUE(reach.unreachable.empty());
  _h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_NEAR(panel->scroll().scroll_vertical(), MatchHistoryUI::SCROLL_STEP, 0.5);
  // Sideways presses are taken by the panel, so focus stays on the close button. Up and down move
  // the scroll position by one step and do not move focus either.
  _h->press_pad(PadButton::DPAD_LEFT);
  _h->press_pad(PadButton::DPAD_RIGHT);
  EXPECT_TRUE(panel->close_button().has_focus());
  _h->press_pad(PadButton::DPAD_UP);
  EXPECT_NEAR(panel->scroll().scroll_vertical(), 0, 0.5);
  int closes = 0;
  panel->close_requested.connect([&] { ++closes; });
  // The pad button and the key each raise one request. The panel only asks: it still answers the
  // second press, so closing is left to whoever listens.
  _h->press_pad(PadButton::B);
  _h->press_key(SDLK_ESCAPE);
  EXPECT_EQ(closes, 2);
}

TEST_F(CardTest, PortraitCropsStayInsideThePictureAndAreMadeOnce) {
  struct Case {
    Vec2 picture;
    Vec2 centre;
    TrainerPortrait::Kind kind;
    Rect2 expected;
  };
  // The crop is centred and then pushed back inside. LARGE is 120 by 80: a centre of (100, 30)
  // gives left 100 - 60 = 40 and top 30 - 40 = -10, raised to 0. SMALL is 88 by 60: (5, 195) gives
  // -39, raised to 0, and 165, lowered to 200 - 60 = 140.
  const std::vector<Case> cases = {
      {{160, 200}, {100, 30}, TrainerPortrait::Kind::LARGE, {{40, 0}, {120, 80}}},
      {{160, 200}, {80, 100}, TrainerPortrait::Kind::SMALL, {{36, 70}, {88, 60}}},
      // No centre: across the middle, against the top edge.
      {{160, 200}, {-1, -1}, TrainerPortrait::Kind::LARGE, {{20, 0}, {120, 80}}},
      {{160, 200}, {5, 195}, TrainerPortrait::Kind::SMALL, {{0, 140}, {88, 60}}},
      // A picture smaller than the crop: the crop keeps its size from the corner.
      {{100, 50}, {50, 25}, TrainerPortrait::Kind::LARGE, {{0, 0}, {120, 80}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrainerPortrait::crop_rect(c.picture, c.centre, c.kind), c.expected) << c.centre.x;
  ImageRect picture;
  TrainerRef trainer = _db->get_trainer_by_id("boardtest_trainer");
  const size_t before = TrainerPortrait::cached_crops();
  TrainerPortrait::apply(&picture, trainer, TrainerPortrait::Kind::SMALL);
  TrainerPortrait::apply(&picture, trainer, TrainerPortrait::Kind::SMALL);
  // The cache outlives a single test, so this crop may already be in it. The count can then stay
  // as it was, but two calls may never add more than one.
  EXPECT_LE(TrainerPortrait::cached_crops(), before + 1);
  EXPECT_EQ(picture.texture(), TrainerPortrait::crop_name("boardtest_trainer", TrainerPortrait::Kind::SMALL));
  // The same picture showed a portrait a moment ago, so a null trainer must actively clear the
  // texture.
  TrainerPortrait::apply(&picture, nullptr, TrainerPortrait::Kind::SMALL);
  EXPECT_EQ(picture.texture(), "");
}

}  // namespace kelvari::boardtest

// Pictures of the board widgets on a hidden window: the full board on the
// desktop and in touch mode with markers and highlights, drags in flight, the
// saved-run card in both forms and the match history. Probes check that each
// team place's own flat sprite lands in its cell, the marker icons, the
// outcome colours and the card's bottom; the pictures go on board_sheet.png.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"
#include "game/model/creature_lists.h"
#include "game/presentation/board/board_fixture.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/picture_window.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari::boardtest {

namespace {

// Used both to clear the pictures and as the reference of the background probes, so the two have
// to stay the same value.
constexpr Rgba8 BACKGROUND{14, 16, 24, 255};

// Tells whether at least one pixel of `area` is near `colour`. The area is clipped to the picture,
// and one that lies wholly outside gives false. Each channel may be off by `tolerance` on its own,
// and alpha is not compared.
bool has_colour(const Image& image, const Rect2& area, Rgba8 colour, int tolerance = 24) {
  for (int y = std::max(0, int(area.position.y)); y < std::min(image.height(), int(area.end().y)); ++y)
    for (int x = std::max(0, int(area.position.x)); x < std::min(image.width(), int(area.end().x)); ++x) {
      const Rgba8 p = image.pixel(x, y);
      if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
          std::abs(p.b - colour.b) <= tolerance)
        return true;
    }
  return false;
}

// Clamps each channel and rounds it to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. The alpha
// is set to 255 whatever `c` holds.
Rgba8 rgba(const Color& c) {
  auto b = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return {b(c.r), b(c.g), b(c.b), 255};
}

// The window and the sheet are static, so all tests of the suite draw on one window and add their
// pictures to one sheet. The world underneath is built anew for each test by the base class.
class BoardPictures : public BoardTest {
 protected:
  static void SetUpTestSuite() { window = presentationtest::open_picture_window(); }
  static void TearDownTestSuite() {
    // The sheet is saved through the window's renderer, so this has to come before the window is
    // reset. Without a window there is nothing to save with.
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "board", sheet));
    }
    sheet.clear();
    window.reset();
  }
  void SetUp() override {
    BoardTest::SetUp();
    // A fatal failure here keeps the test body from running, so the tests can use `*window`
    // without checking it again.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    set_text_measurer(std::make_unique<FontMeasurer>());
    // The pictures show the English texts.
    Dict table;
    ASSERT_TRUE(read_json_file(content_dir() / "translations" / "en.json", table));
    Translation::instance().add_table("en", table);
    Translation::instance().set_locale("en");
  }
  void TearDown() override {
    // The measurer is global to the process, so it is taken back here and does not reach tests
    // outside this suite.
    set_text_measurer(nullptr);
    BoardTest::TearDown();
  }

  Image shot(const std::string& name) {
    // One frame runs before the capture, so changes made just before the call can reach the
    // picture.
    _h->step();
    return presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
  }

  // A full board: six creatures, a bench, three waiting in the overflow, the
  // trinket markers and a few highlights.
  void fill_board() {
    place_team({0, 1, 2, 3, 4, 5});
    _run->bench[0] = monster(1);
    _run->bench[2] = monster(3);
    // The first one waiting is species 4, the colour the desktop test looks for in the overflow
    // slot.
    _run->overflow = {monster(4), monster(5), monster(0)};
    _run->trinkets().held = {"boardtest_crown", "boardtest_crest", "boardtest_flag"};
    // Held trinkets show no markers by themselves: the passives are rebuilt from them first, and
    // then the refresh can read the markers.
    _run->_rebuild_active_passives(false);
    board().refresh();
    board().highlight_team_slots(Dict{{"hard", {1}}, {"soft", {2, 6}}});
  }

  // Reads `_board` directly, so fill_board must have run before. Both probes also rely on its
  // team, where place i holds species i.
  void probe_sprites_and_markers(const Image& image) {
    const MonsterTeamUI& b = *_board;
    for (int i = 0; i < 6; ++i) {
      const Rect2 r = b.team_slots[static_cast<size_t>(i)]->global_rect();
      // A 12 by 12 patch around the middle of the place, away from the icon in the corner and the
      // edges.
      const Rect2 middle{r.center() - Vec2{6, 6}, {12, 12}};
      EXPECT_EQ(testkit::dominant_colour(image, middle), sprite_colour(i)) << "team place " << i;
    }
    // The places named by the crown, the crests and the flags, in that order. Place 1 has no
    // marker and is left out.
    for (int place : {4, 0, 3, 2, 5}) {
      const Rect2 r = b.team_slots[static_cast<size_t>(place)]->global_rect();
      // The icon's box starts 14 px before the right edge and is 12 px wide, which leaves 2 px at
      // the right, the same as at the top.
      const Rect2 icon{r.position + Vec2{MonsterSlotUI::SIZE - 14, 2}, {12, 12}};
      EXPECT_FALSE(b.team_slots[static_cast<size_t>(place)]->board_marker().empty()) << place;
      // Counts the pixels in the box that are not the sprite's flat colour. At least 12 of the 144
      // must differ, so the check does not depend on the icon's exact shape.
      int marked = 0;
      for (int y = int(icon.position.y); y < int(icon.end().y); ++y)
        for (int x = int(icon.position.x); x < int(icon.end().x); ++x)
          marked += image.pixel(x, y) != sprite_colour(place);
      EXPECT_GE(marked, 12) << "marker drawn on place " << place;
    }
  }

  static inline std::unique_ptr<Window> window;
  static inline std::vector<std::pair<std::string, Image>> sheet;
};

}  // namespace

TEST_F(BoardPictures, FullBoardOnTheDesktop) {
  fill_board();
  const Image image = shot("board_desktop");
  probe_sprites_and_markers(image);
  EXPECT_TRUE(_board->overflow_row()->visible());
  EXPECT_EQ(testkit::dominant_colour(image, {_board->overflow_slot->global_rect().center() - Vec2{6, 6}, {12, 12}}),
            sprite_colour(4));
}

TEST_F(BoardPictures, FullBoardInTouchModeWithADragInFlight) {
  // Touch mode is set before fill_board, which builds the board on its first call.
  set_touch(true);
  fill_board();
  MonsterSlotUI& source = *_board->team_slots[1];
  const Vec2 from = source.global_rect().center();
  const Vec2 to = from + Vec2{220, 80};
  const uint32_t held = mouse_button_bit(MouseButton::LEFT);
  _h->send(InputEvent::mouse_motion(from, {0, 0}));
  _h->send(InputEvent::mouse_button(MouseButton::LEFT, true, from, held));
  // The drag is made in two moves with the button bit held in both: a short one of 10 px off the
  // press point, then the long one to the target.
  _h->send(InputEvent::mouse_motion(from + Vec2{10, 0}, {10, 0}, held));
  _h->send(InputEvent::mouse_motion(to, to - from, held));
  ASSERT_TRUE(_h->gui().is_dragging());
  const Image image = shot("board_touch_drag");
  auto* preview = dynamic_cast<DragPreview*>(_h->gui().drag_preview());
  ASSERT_NE(preview, nullptr);
  // The patch for the sprite starts 62 px above the finger and is 12 px high, so it spans 62 to 50
  // px above and its middle is at the lift of 56.
  EXPECT_DOUBLE_EQ(preview->current_lift(), 56.0);
  // The lifted creature's sprite sits 56 px above the finger, not under it.
  EXPECT_EQ(testkit::dominant_colour(image, {to - Vec2{6, 62}, {12, 12}}), sprite_colour(1));
  // The same patch centred on the finger itself must show something else, which proves that the
  // sprite moved up and was not just drawn larger.
  EXPECT_NE(testkit::dominant_colour(image, {to - Vec2{6, 6}, {12, 12}}), sprite_colour(1));
  // Ends the drag before the world is torn down, so that no preview is left in flight.
  _h->gui().cancel_drag();
}

TEST_F(BoardPictures, DesktopDragInFlight) {
  fill_board();
  MonsterSlotUI& source = *_board->team_slots[0];
  const Vec2 from = source.global_rect().center();
  const Vec2 to = from + Vec2{240, 10};
  const uint32_t held = mouse_button_bit(MouseButton::LEFT);
  _h->send(InputEvent::mouse_motion(from, {0, 0}));
  _h->send(InputEvent::mouse_button(MouseButton::LEFT, true, from, held));
  _h->send(InputEvent::mouse_motion(from + Vec2{10, 0}, {10, 0}, held));
  _h->send(InputEvent::mouse_motion(to, to - from, held));
  ASSERT_TRUE(_h->gui().is_dragging());
  const Image image = shot("board_desktop_drag");
  // Without touch mode the preview has no lift, so the patch centred on the pointer shows the
  // dragged creature.
  EXPECT_EQ(testkit::dominant_colour(image, {to - Vec2{6, 6}, {12, 12}}), sprite_colour(0));
  _h->gui().cancel_drag();
}

TEST_F(BoardPictures, SavedRunCardInBothForms) {
  auto* host = _h->root().add_child(std::make_unique<Control>("Host"));
  host->set_size({640, 360});
  auto* card = host->add_child(std::make_unique<SaveInfoPopup>());
  _run->is_ranked = true;
  _run->current_round = 9;
  _run->vitals().lives = 3;
  _run->current_wins = 6;
  // The gap at place 2 makes the card deal with an empty place between creatures.
  place_team({0, 1, -1, 3});
  card->populate(*_run);
  card->show_popup(true);
  Image with_buttons = shot("card_continue");
  EXPECT_TRUE(testkit::differs_from_background(with_buttons, card->global_rect(), BACKGROUND));
  const double limit = 300;
  card->show_popup(false, limit);
  // The form without buttons appears a frame after the call, so this frame comes on top of the one
  // that `shot` runs.
  _h->step();
  Image summary = shot("card_summary");
  EXPECT_NEAR(card->global_rect().end().y, limit, 0.5);
  // The strip from y = 301 down to the bottom of the host: 360 - 300 - 1 = 59 px high and as wide
  // as the card.
  const Rect2 below{{card->global_rect().position.x, limit + 1}, {card->global_rect().size.x, 360 - limit - 1}};
  EXPECT_FALSE(testkit::differs_from_background(summary, below, BACKGROUND)) << "nothing of the card below the limit";
}

TEST_F(BoardPictures, MatchHistoryWithThreeCards) {
  auto* panel = _h->root().add_child(std::make_unique<MatchHistoryUI>());
  panel->set_size({640, 360});
  // The null stands for an empty team place and has to survive the serialising.
  Dict team = utils::serialize_monsters({monster(0), monster(1), nullptr, monster(3)});
  // The three records carry less and less: the first is complete, the second has no date, trainer
  // or ranked flag, and the third has no team either. The history must build a card from each.
  panel->populate(Dict::array({Dict{{"outcome", "won"},
                                    {"ended_at", 1772944200},
                                    {"round", 14},
                                    {"lives", 2},
                                    {"wins", 10},
                                    {"is_ranked", true},
                                    {"trainer_id", "boardtest_trainer"},
                                    {"team", team}},
                               Dict{{"outcome", "lost"}, {"round", 6}, {"lives", 0}, {"wins", 3}, {"team", team}},
                               Dict{{"outcome", "abandoned"}, {"round", 2}, {"lives", 5}}}));
  panel->play_show_animation();
  _h->step(2);
  const Image image = shot("match_history");
  const std::vector<MatchHistoryEntry*> entries = panel->entries();
  ASSERT_EQ(entries.size(), 3u);
  // The hex colour is 49, 198, 247, so with the tolerance of 24 a red of 25 to 73 and a green of
  // 174 to 222 pass. That leaves room for the blended edges of the letters.
  EXPECT_TRUE(has_colour(image, entries[0]->outcome().global_rect(), rgba(Color::from_hex("#31c6f7"))));
  EXPECT_TRUE(has_colour(image, entries[1]->outcome().global_rect(), rgba(Color::from_hex("#ef426b"))));
}

// The board's panels with text in the longest languages: the saved-run card
// with its buttons and the match history keep every text inside its box.
TEST_F(BoardPictures, ThePanelsFitTheirTextsInTheLongestLanguages) {
  _run->current_round = 9;
  _run->vitals().lives = 3;
  _run->current_wins = 6;
  place_team({0, 1, -1, 3});
  const Dict team = utils::serialize_monsters({monster(0), monster(1), nullptr, monster(3)});
  // The widgets are made anew for each language, after the switch, so that their texts and sizes
  // come from that language alone.
  for (const char* locale : presentationtest::LONG_TEXT_LOCALES) {
    SCOPED_TRACE(locale);
    presentationtest::use_locale(locale);
    // A sheet for this language only, saved under its name at the end of the round, apart from the
    // suite's shared one.
    presentationtest::PictureSheet pages;
    auto* host = _h->root().add_child(std::make_unique<Control>("Host"));
    host->set_size({640, 360});
    auto* card = host->add_child(std::make_unique<SaveInfoPopup>());
    card->populate(*_run);
    card->show_popup(true);
    _h->step(2);
    presentationtest::probe_shot(*window, _h->tree().root(), *card, BACKGROUND, "saved run card", pages);
    // The card goes before the history is added, and the frames below carry that out, so the
    // history's picture does not show it.
    host->queue_free();
    auto* history = _h->root().add_child(std::make_unique<MatchHistoryUI>());
    history->set_size({640, 360});
    history->populate(Dict::array({Dict{{"outcome", "won"},
                                        {"ended_at", 1772944200},
                                        {"round", 14},
                                        {"lives", 2},
                                        {"wins", 10},
                                        {"is_ranked", true},
                                        {"trainer_id", "boardtest_trainer"},
                                        {"team", team}},
                                   Dict{{"outcome", "lost"}, {"round", 6}, {"lives", 0}, {"wins", 3}, {"team", team}},
                                   Dict{{"outcome", "abandoned"}, {"round", 2}, {"lives", 5}}}));
    history->play_show_animation();
    _h->step(2);
    presentationtest::probe_shot(*window, _h->tree().root(), *history, BACKGROUND, "match history", pages);
    history->queue_free();
    // Lets the queued removal happen before the next language adds its own card.
    _h->step(2);
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), std::string("board_") + locale, pages));
  }
  // The locale belongs to a shared instance and would otherwise stay on the last language of the
  // list.
  Translation::instance().set_locale("en");
}

}  // namespace kelvari::boardtest

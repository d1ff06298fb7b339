// The badge-case collection over a small database of skins: order, lock and
// colour, equipping, the new-skin label, hidden skins, the hint line, focus
// neighbours and scrolling; and the unlock popup's steps and queue.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/services.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "game/database/game_database.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/services/fake_services.h"
#include "support/screens/screen_kit.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

// Creates the folders on the way, so a record can be put at any depth below the root.
void put(const fs::path& root, const std::string& relative, const Dict& value) {
  fs::create_directories((root / relative).parent_path());
  write_file_atomic(root / relative, to_json(value, 2));
}

struct Skin {
  std::string id;
  int order;
  bool is_default = false;
  bool hidden = false;
};

// The members are destroyed from the bottom up: the connection goes first, then the harness with
// the screen in it, and the folder of records last. Moving the connection above the harness would
// leave it connected while the screen is being freed.
struct CollectionScreen {
  testkit::TempDir dir;
  std::unique_ptr<testkit::ScreenHarness> h;
  CollectionUI* ui = nullptr;
  int closes = 0;
  ScopedConnection c;

  // The textures are put in the cache under the names that the records use, so no image files are
  // needed. The records are written before the database is created over their folder.
  explicit CollectionScreen(const std::vector<Skin>& skins) {
    TextureCache::instance().add("casetest/base.png",
                                 Texture::from_image(Image(160, 150, Rgba8{200, 60, 40, 255}), "base"));
    TextureCache::instance().add("casetest/lid.png",
                                 Texture::from_image(Image(480, 90, Rgba8{40, 90, 200, 255}), "lid"));
    for (const Skin& s : skins)
      put(dir.path(), "game/badge_cases/data/" + s.id + ".json",
          Dict{{"kind", "badge_case"},
               {"id", s.id},
               {"name_key", "case." + s.id + ".name"},
               {"description_key", "case." + s.id + ".hint"},
               {"base_texture", "casetest/base.png"},
               {"lid_texture", "casetest/lid.png"},
               {"display_order", s.order},
               {"is_default", s.is_default},
               {"hidden", s.hidden}});
    h = std::make_unique<testkit::ScreenHarness>();
    services().create<GameDatabase>(dir.path());
    ui = h->root().make_child<CollectionUI>();
    c = ui->close_requested.connect([this] { ++closes; });
    h->step();
  }
  testkit::FakeUserServices& profile() { return h->profile(); }
  std::vector<std::string> order() const {
    std::vector<std::string> ids;
    for (const BadgeCaseCard* card : ui->cards()) ids.push_back(card->skin_id);
    return ids;
  }
  // Gives null when the skin is not listed, which is how a test checks that a hidden one is
  // absent.
  BadgeCaseCard* card(const std::string& id) const {
    for (BadgeCaseCard* c2 : ui->cards())
      if (c2->skin_id == id) return c2;
    return nullptr;
  }
  // The order is the point: populate() reads which skins are unseen, and only then are they marked
  // as seen. Marking them first would take the new label away on the very first opening.
  void open() {
    ui->populate();
    profile().mark_badge_cases_seen();
    ui->play_show_animation();
    h->step(2);
  }
};

// Listed out of display order, so that the sorting has work to do. The hidden skin shares order 0
// with the default one and would appear near the front if it were not filtered out.
const std::vector<Skin> FOUR = {
    {"classic", 0, true}, {"musician", 2}, {"lucky", 1}, {"rich", 3}, {"glitch", 0, false, true}};

TEST(BadgeCaseCollection, DefaultOnlyProfileShowsTheDefaultFirstSelectedAndTheRestLocked) {
  // The test unlocks nothing itself; the default skin has to be usable without that.
  CollectionScreen s(FOUR);
  s.open();
  EXPECT_EQ(s.order(), (std::vector<std::string>{"classic", "lucky", "musician", "rich"}));
  const BadgeCaseCard* first = s.ui->cards().front();
  EXPECT_TRUE(first->is_pressed());
  EXPECT_FALSE(first->is_locked);
  EXPECT_FALSE(first->disabled());
  EXPECT_FALSE(const_cast<BadgeCaseCard*>(first)->preview().is_grayscale());
  for (size_t i = 1; i < s.ui->cards().size(); ++i) {
    BadgeCaseCard* card = s.ui->cards()[i];
    EXPECT_TRUE(card->is_locked) << card->skin_id;
    EXPECT_TRUE(card->disabled());
    EXPECT_TRUE(card->lock_icon().visible());
    EXPECT_TRUE(card->preview().is_grayscale());
    EXPECT_FALSE(card->is_pressed());
  }
}

TEST(BadgeCaseCollection, UnlockedFirstInDisplayOrderAndHiddenNeverListed) {
  CollectionScreen s(FOUR);
  s.profile().unlocked_badge_cases = {"rich", "glitch", "musician"};
  s.open();
  // Being unlocked counts before display order: lucky has order 1 but is locked, so it comes after
  // musician with 2 and rich with 3. classic was not in the unlocked list and is open as the
  // default.
  EXPECT_EQ(s.order(), (std::vector<std::string>{"classic", "musician", "rich", "lucky"}));
  EXPECT_EQ(s.card("glitch"), nullptr) << "hidden even when unlocked";
}

TEST(BadgeCaseCollection, EquipSelectsOnlyThePressedCardAndReopeningKeepsIt) {
  CollectionScreen s(FOUR);
  s.profile().unlocked_badge_cases = {"classic", "musician"};
  s.open();
  s.card("musician")->activate();
  EXPECT_EQ(s.profile().equip_calls, (std::vector<std::string>{"musician"}));
  EXPECT_TRUE(s.card("musician")->is_pressed());
  EXPECT_FALSE(s.card("musician")->preview().is_grayscale());
  EXPECT_FALSE(s.card("classic")->is_pressed());
  // Grey means "not equipped" as well as "locked": classic is still unlocked here but loses its
  // colour when another skin is chosen.
  EXPECT_TRUE(s.card("classic")->preview().is_grayscale());
  s.card("rich")->activate();
  EXPECT_EQ(s.profile().equip_calls.size(), 1u) << "a locked card does nothing";
  EXPECT_TRUE(s.card("musician")->is_pressed());
  // The second opening fills the collection again, so the choice must come back from the profile
  // and not from the old state of the cards.
  s.open();
  EXPECT_TRUE(s.card("musician")->is_pressed());
  EXPECT_FALSE(s.card("classic")->is_pressed());
}

TEST(BadgeCaseCollection, NewLabelOnTheFirstOpeningOnlyAndNeverOnALockedCard) {
  CollectionScreen s(FOUR);
  s.profile().unlocked_badge_cases = {"lucky"};
  // rich is unseen but still locked, so the label must depend on both conditions.
  s.profile().unseen_badge_cases = {"lucky", "rich"};
  s.open();
  EXPECT_TRUE(s.card("lucky")->new_label().visible());
  EXPECT_FALSE(s.card("rich")->new_label().visible()) << "locked";
  EXPECT_FALSE(s.card("classic")->new_label().visible());
  s.open();
  EXPECT_FALSE(s.card("lucky")->new_label().visible());
}

// The regions follow from the sizes of the test images. Of the 150 rows of the base, the closed
// view takes 120 starting at row 30; of the lid, which is 480 wide, it takes the first 160 columns
// at full height.
TEST(BadgeCaseCollection, ClosedPreviewCutsTheBottomStrips) {
  CollectionScreen s(FOUR);
  s.open();
  const auto& layers = s.card("classic")->preview().layers();
  ASSERT_TRUE(layers[0] && layers[1]);
  EXPECT_EQ(*layers[0], (TextureRegion{"casetest/base.png", 0, 30, 160, 120}));
  EXPECT_EQ(*layers[1], (TextureRegion{"casetest/lid.png", 0, 0, 160, 90}));
}

TEST(BadgeCaseCollection, HintLineBelongsToTheCardThatAskedLast) {
  CollectionScreen s(FOUR);
  s.profile().unlocked_badge_cases = {"lucky"};
  s.open();
  BadgeCaseCard* lucky = s.card("lucky");
  BadgeCaseCard* rich = s.card("rich");
  lucky->hint_requested.emit(lucky);
  EXPECT_EQ(s.ui->hint_label().text(), "case.lucky.hint");
  EXPECT_EQ(s.ui->hint_label().get_theme_color("font_color"), Color::from_hex(CollectionUI::UNLOCKED_HINT_COLOR));
  rich->hint_requested.emit(rich);
  EXPECT_EQ(s.ui->hint_label().text(), "case.rich.hint");
  EXPECT_NE(s.ui->hint_label().get_theme_color("font_color"), Color::from_hex(CollectionUI::UNLOCKED_HINT_COLOR));
  // When focus or the pointer moves between cards, the new card's request may arrive before the
  // old card's clear. If any card could clear the line, the new hint would vanish at once.
  lucky->hint_cleared.emit(lucky);
  EXPECT_EQ(s.ui->hint_label().text(), "case.rich.hint") << "a clear from another card is ignored";
  rich->hint_cleared.emit(rich);
  EXPECT_EQ(s.ui->hint_label().text(), "");
  EXPECT_EQ(s.ui->hint_owner(), nullptr);
}

TEST(BadgeCaseCollection, EveryCardAndCloseReachedByPadAndKeyboardOnTheGrid) {
  // Two full rows: the grid fits its view, so down on close enters the grid.
  std::vector<Skin> skins = {{"classic", 0, true}};
  for (int i = 1; i < 8; ++i) skins.push_back({"case" + std::to_string(i), i});
  CollectionScreen s(skins);
  for (const Skin& k : skins) s.profile().unlocked_badge_cases.insert(k.id);
  // Puts the screen in controller mode before it opens, since the first card is expected to have
  // focus as soon as it shows.
  s.h->press_pad(PadButton::DPAD_DOWN);
  s.open();
  const auto& cards = s.ui->cards();
  ASSERT_EQ(cards.size(), 8u);
  EXPECT_TRUE(cards[0]->has_focus()) << "the selected card takes focus on show";
  const int cols = s.ui->columns();
  Control* close = &s.ui->close_button();
  struct Move {
    PadButton pad;
    int32_t key;
    Control* from;
    Control* to;
  };
  // Eight cards in two full rows make four columns. Sideways moves stop at the ends of a row
  // instead of wrapping, up from the top row leads to close, and down from the bottom row stays
  // where it is.
  const std::vector<Move> moves = {
      {PadButton::DPAD_RIGHT, SDLK_RIGHT, cards[0], cards[1]},
      {PadButton::DPAD_LEFT, SDLK_LEFT, cards[0], cards[0]},
      {PadButton::DPAD_RIGHT, SDLK_RIGHT, cards[static_cast<size_t>(cols - 1)], cards[static_cast<size_t>(cols - 1)]},
      {PadButton::DPAD_DOWN, SDLK_DOWN, cards[1], cards[static_cast<size_t>(1 + cols)]},
      {PadButton::DPAD_UP, SDLK_UP, cards[static_cast<size_t>(1 + cols)], cards[1]},
      {PadButton::DPAD_UP, SDLK_UP, cards[2], close},
      {PadButton::DPAD_DOWN, SDLK_DOWN, cards[7], cards[7]},
      {PadButton::DPAD_RIGHT, SDLK_RIGHT, cards[7], cards[7]},
      {PadButton::DPAD_DOWN, SDLK_DOWN, close, cards[0]},
      {PadButton::DPAD_LEFT, SDLK_LEFT, close, close},
  };
  for (bool pad : {true, false})
    for (const Move& m : moves) {
      if (!pad && m.from == close) continue;  // keyboard down on close scrolls instead (controller only)
      // Focus is set afresh for each move, so one wrong neighbour does not spoil the moves after
      // it.
      m.from->grab_focus();
      if (pad)
        s.h->press_pad(m.pad);
      else
        s.h->press_key(m.key);
      EXPECT_EQ(s.h->gui().focus_owner(), m.to) << (pad ? "pad " : "key ") << m.from->name();
    }
  // The table checks chosen moves; this walk from the close button makes sure that no control is
  // cut off from the rest.
  const testkit::Reach reach = testkit::reach_all(s.h->gui(), close, *s.ui);
  EXPECT_TRUE(reach.unreachable.empty());
  s.h->press_pad(PadButton::B);
  EXPECT_EQ(s.closes, 1);
}

TEST(BadgeCaseCollection, WithAControllerOnCloseDownScrollsBySixtyUntilTheEndAndFocusedCardsScrollIntoView) {
  // Twenty-four cards do not fit the view, so down on the close button has something to scroll
  // before it may enter the grid.
  std::vector<Skin> skins = {{"classic", 0, true}};
  for (int i = 1; i < 24; ++i) skins.push_back({"case" + std::to_string(i), i});
  CollectionScreen s(skins);
  s.h->press_pad(PadButton::DPAD_DOWN);
  s.open();
  s.h->step(2);
  s.ui->close_button().grab_focus();
  s.h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(s.ui->scroll().scroll_vertical(), CollectionUI::SCROLL_STEP);
  EXPECT_TRUE(s.ui->close_button().has_focus());
  EXPECT_TRUE(s.ui->ring().visible()) << "the panel's ring follows the close button";
  // A second press without a release stands for a held button. It must scroll one more step, so
  // holding works like tapping.
  s.h->send(InputEvent::pad_button(0, PadButton::DPAD_DOWN, true));  // held: a repeat
  s.h->step();
  EXPECT_EQ(s.ui->scroll().scroll_vertical(), 2 * CollectionUI::SCROLL_STEP);
  s.h->press_pad(PadButton::DPAD_UP);
  EXPECT_EQ(s.ui->scroll().scroll_vertical(), CollectionUI::SCROLL_STEP);
  // The number of presses to the end depends on the layout, so the loop watches the focus. The cap
  // of 40 makes a screen that never lets go fail instead of hang.
  for (int i = 0; i < 40 && s.ui->close_button().has_focus(); ++i) s.h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_TRUE(s.ui->cards().front()->has_focus()) << "past the end, down enters the grid";
  s.ui->cards().back()->grab_focus();
  s.h->step(2);
  const Rect2 view = s.ui->scroll().global_rect();
  const Rect2 card = s.ui->cards().back()->global_rect();
  // Half a unit of slack allows for rounding in the scroll position.
  EXPECT_GE(card.position.y, view.position.y - 0.5);
  EXPECT_LE(card.end().y, view.end().y + 0.5);
  // The last card still has focus here, so its ring disappears because of the change to the mouse
  // and not because focus moved.
  s.h->click({1, 1});
  EXPECT_FALSE(s.ui->cards().back()->focus_ring().visible()) << "pointer mode hides the rings";
}

// Reuses the collection's world for its textures and its database of skins; the popup is a second
// child of the same root.
struct UnlockScreen {
  CollectionScreen base{FOUR};
  BadgeCaseUnlockPopup* popup = nullptr;
  UnlockScreen() {
    popup = base.h->root().make_child<BadgeCaseUnlockPopup>();
    base.h->step();
  }
};

TEST(BadgeCaseUnlockPopup, RevealThenFocusThenConfirmHides) {
  UnlockScreen s;
  auto& h = *s.base.h;
  Task<> task = s.popup->play(GameDatabase::find()->get_badge_case_by_id("lucky"));
  EXPECT_TRUE(s.popup->visible());
  EXPECT_TRUE(s.popup->preview().is_grayscale());
  EXPECT_TRUE(s.popup->lock_icon().visible());
  EXPECT_EQ(s.popup->hint_label().text(), "case.lucky.hint");
  // One long frame stands in for the wait. The extra 0.05 carries it just past the reveal, and the
  // next frame adds only the distance to the focus step, so each stage is seen on its own.
  h.step(1, BadgeCaseUnlockPopup::REVEAL_AT + 0.05);
  EXPECT_FALSE(s.popup->preview().is_grayscale()) << "the reveal step";
  EXPECT_FALSE(s.popup->lock_icon().visible());
  EXPECT_FALSE(s.popup->confirm_button().has_focus());
  h.step(1, BadgeCaseUnlockPopup::FOCUS_AT - BadgeCaseUnlockPopup::REVEAL_AT);
  EXPECT_TRUE(s.popup->confirm_button().has_focus()) << "the focus step";
  h.press_pad(PadButton::A);
  // The task covers the whole visit, including the way out. A caller that waits for it goes on
  // only when the popup is gone.
  EXPECT_FALSE(task.done()) << "the hide animation plays first";
  h.step(30);
  EXPECT_TRUE(task.done());
  EXPECT_FALSE(s.popup->visible());
  // With no skin to show, the task is finished on return, so a caller does not wait for a confirm
  // that cannot come.
  Task<> none = s.popup->play(nullptr);
  EXPECT_TRUE(none.done());
}

// The ids are shown one after the other, each waiting for its own confirm. An empty list finishes
// at once, and an id the database does not know is passed over without a popup or a count.
TEST(BadgeCaseUnlockPopup, PlayIdsShowsEachKnownIdInTurn) {
  UnlockScreen s;
  auto& h = *s.base.h;
  Task<> empty = s.popup->play_ids({});
  EXPECT_TRUE(empty.done());
  EXPECT_EQ(s.popup->shown_count(), 0);
  Task<> two = s.popup->play_ids({"lucky", "no_such_case", "rich"});
  // The first popup is already up when play_ids returns, before any frame has run.
  EXPECT_EQ(s.popup->shown_count(), 1);
  EXPECT_EQ(s.popup->name_label().text(), "case.lucky.name");
  // Gives the first popup time to play through its reveal before it is confirmed.
  h.step(60);
  s.popup->confirm_button().activate();
  h.step(30);
  EXPECT_EQ(s.popup->shown_count(), 2) << "the unknown id is skipped";
  EXPECT_EQ(s.popup->name_label().text(), "case.rich.name");
  EXPECT_TRUE(s.popup->visible());
  s.popup->confirm_button().activate();
  h.step(30);
  EXPECT_TRUE(two.done());
}

}  // namespace
}  // namespace kelvari

// Pictures of the shop screen on a hidden window, from a real run of the
// shipped content: round 1, a full board with creatures waiting, a finger
// dragging a creature to the sell zone, the tap-to-buy overlay, the gold and
// health tooltips, an unaffordable shelf, a level-3 merge preview and the
// shake after an impact. Probes check what a player must see; the pictures
// go on shop_sheet.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/ui/text_measure.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/shop/shop_run_fixture.h"
#include "game/run/run_data.h"
#include "game/services/signal_bus.h"

namespace kelvari::shoptest {
namespace {

// Renders the real shop screen in a hidden window, stores a picture of each state and checks it by
// pixels and by widget state. PictureSuite shares one window and one contact sheet among the tests
// of a suite. A test opens a run, changes RunData or sends input, lets frames pass and calls
// shot(), which steps, captures and saves. After changing RunData directly, a test calls the
// view's update methods before it looks. PadPictures adds helpers for controller focus.
constexpr Rgba8 BACKGROUND{14, 16, 24, 255};

// Mean saturation (max - min over max) in `image` of the pixels in `area`
// where `image` and `other` differ: the creature's own pixels, when the two
// shots differ only in how the creature is drawn.
double mean_saturation(const Image& image, const Image& other, const Rect2& area) {
  double total = 0;
  int n = 0;
  // Both loops are clipped to the image, so an area that hangs over the edge reads no pixel
  // outside it.
  for (int y = std::max(0, int(area.position.y)); y < std::min(image.height(), int(area.end().y)); ++y)
    for (int x = std::max(0, int(area.position.x)); x < std::min(image.width(), int(area.end().x)); ++x) {
      const Rgba8 p = image.pixel(x, y);
      const Rgba8 q = other.pixel(x, y);
      // Differences are summed over the three channels; below 24 the pixel counts as unchanged
      // background and is left out.
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) < 24) continue;
      const int hi = std::max({p.r, p.g, p.b});
      const int lo = std::min({p.r, p.g, p.b});
      // Near-black pixels have an unstable saturation: (4, 0, 0) would count as fully saturated.
      // The test also keeps the division below away from zero.
      if (hi < 30) continue;
      // For example, (200, 100, 50) adds 150 / 200 = 0.75, while a pure grey adds 0.
      total += (hi - lo) / static_cast<double>(hi);
      ++n;
    }
  // With no pixel to count the result is 0, the same as for grey, so a check for low saturation
  // needs a partner that proves some pixels differed.
  return n ? total / n : 0.0;
}

// One matching pixel is enough. The limits on green and blue keep white and grey text out: (220,
// 60, 60) matches, (220, 220, 220) does not.
bool has_reddish(const Image& image, const Rect2& area) {
  for (int y = std::max(0, int(area.position.y)); y < std::min(image.height(), int(area.end().y)); ++y)
    for (int x = std::max(0, int(area.position.x)); x < std::min(image.width(), int(area.end().x)); ++x) {
      const Rgba8 p = image.pixel(x, y);
      if (p.r > 180 && p.g < 120 && p.b < 150) return true;
    }
  return false;
}

// One suite per contact sheet: `ORDER` names the sheet and the pictures' folder.
template <const char* ORDER>
class PictureSuite : public ShopRunTest {
 protected:
  // The caches are shared by the whole process, and textures belong to the GL context they were
  // made in, so entries from an earlier suite's window must not carry over. Clearing comes before
  // the new window opens.
  static void SetUpTestSuite() {
    TextureCache::instance().clear();
    GlyphAtlas::instance().clear();
    // The suite owns the window through this raw pointer until TearDownTestSuite. It is null when
    // no window could be opened, which SetUp reports for each test.
    window = presentationtest::open_picture_window().release();
  }
  // The sheet is written with the window's renderer, so saving has to come before the delete.
  static void TearDownTestSuite() {
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), ORDER, sheet));
    }
    sheet.clear();
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    // Layout needs the widths of the real fonts, so the measurer is in place before a test builds
    // the view in open().
    set_text_measurer(std::make_unique<FontMeasurer>());
  }
  // The fixture is torn down first, so the measurer is still there while the screen goes away.
  void TearDown() override {
    ShopRunTest::TearDown();
    set_text_measurer(nullptr);
  }
  void open(Pointer pointer) {
    // The texts are known before the view is built, as in the game.
    Translation::instance().load();
    Translation::instance().set_locale("en");
    start(pointer);
    ASSERT_TRUE(new_run());
    // Lets the screen come to rest before a test reads positions from it.
    settle(30);
  }
  Image shot(const std::string& name) {
    // One step lets changes made just before the call reach the screen before it is captured.
    _h->step();
    Image img = presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
    std::string file = name;
    // Anything but letters and digits becomes an underscore, so "round 1" of the shop sheet is
    // saved as shop_round_1.png. Names that differ only in punctuation would overwrite each other.
    // The cast is needed because isalnum is undefined for negative char values.
    for (char& c : file)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    img.save_png(std::string("render_artifacts/") + ORDER + "_" + file + ".png");
    return img;
  }
  void hover(Vec2 at) {
    _h->send(InputEvent::mouse_motion(at, {1, 0}));
    _h->step();
  }

  // A static member of a template exists once per ORDER, so the two suites share neither window
  // nor pictures.
  static inline Window* window = nullptr;
  static inline presentationtest::PictureSheet sheet;
};

// Named arrays, because a string literal cannot be a template argument.
inline constexpr char SHOP_SHEET[] = "shop";
inline constexpr char CONTROLLER_SHEET[] = "shop_controller";
using ShopPictures = PictureSuite<SHOP_SHEET>;

TEST_F(ShopPictures, RoundOne) {
  open(Pointer::MOUSE);
  const Image img = shot("round 1");
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(testkit::differs_from_background(img, _view->slot(i).icon().global_rect(), BACKGROUND)) << i;
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(testkit::text_overflows(_view->root()).empty()) << testkit::text_overflows(_view->root()).front();
}

TEST_F(ShopPictures, AFullBoardWithCreaturesWaiting) {
  open(Pointer::MOUSE);
  RunData& run = *_driver->manager().data();
  const MonsterRef any = _view->slot(0).monster();
  ASSERT_TRUE(any);
  // Filling each team and bench place leaves no room for the creature in overflow, which is what
  // brings up the prompt.
  for (auto& m : run.team) m = MonsterInstance::create(any->data);
  for (auto& m : run.bench) m = MonsterInstance::create(any->data);
  run.overflow = {MonsterInstance::create(any->data)};
  _view->update_team_display();
  settle(10);
  const Image img = shot("full board, overflow prompt");
  EXPECT_TRUE(_view->team_full_prompt().visible());
  // The waiting creature stands whole on the screen, clear of the action buttons.
  const Rect2 waiting = _view->board().overflow_slot->global_rect();
  // 360 is the height of the canvas, so the waiting creature must end above its lower edge.
  EXPECT_LE(waiting.end().y, 360);
  EXPECT_LE(waiting.end().x, _view->battle_button().global_position().x);
  // No battle can be started while a creature still waits for a place.
  EXPECT_TRUE(_view->battle_button().disabled());
  EXPECT_TRUE(testkit::differs_from_background(img, _view->team_full_prompt().global_rect(), BACKGROUND));
}

TEST_F(ShopPictures, AFingerDragsACreatureToTheSellZone) {
  open(Pointer::TOUCH_DRAG);
  RunData& run = *_driver->manager().data();
  run.team[0] = MonsterInstance::create(_view->slot(0).monster()->data);
  _view->update_team_display();
  settle(5);
  const Vec2 from = centre(*_view->board().team_slots[0]);
  const Vec2 to = centre(_view->sell_zone());
  // The finger stays down, so the picture shows the middle of the drag; the sale happens only with
  // the touch release sent below.
  drag_and_hold(from, to);
  settle(8);
  const Image img = shot("touch drag to the sell zone");
  EXPECT_FALSE(_view->shelf_row().visible()) << "the shelf hides during a board drag";
  EXPECT_TRUE(_view->sell_zone().visible());
  EXPECT_TRUE(testkit::differs_from_background(img, _view->sell_zone().global_rect(), BACKGROUND));
  _h->send(InputEvent::touch(0, false, to));
  settle(3);
  EXPECT_EQ(run.team[0], nullptr) << "sold on the drop";
}

TEST_F(ShopPictures, TheTapToBuyOverlay) {
  open(Pointer::TOUCH_TAP);
  // In tap mode the first tap on an offer opens the overlay.
  press(centre(_view->slot(1)));
  settle(20);
  shot("tap-to-buy overlay");
  EXPECT_TRUE(_view->slot(1).is_buy_overlay_shown());
}

TEST_F(ShopPictures, TheGoldAndHealthTooltips) {
  open(Pointer::MOUSE);
  // Read before any tooltip shows, as the reference for the check that the row does not move.
  const double hp_x = _view->hp_ui().global_position().x;
  hover(centre(_view->gold_ui()));
  settle(20);
  shot("gold tooltip");
  EXPECT_TRUE(_view->gold_ui().tooltip().visible());
  // The card shows under the gold and moves nothing of the row.
  EXPECT_GE(_view->gold_ui().tooltip().global_position().y, _view->gold_ui().global_rect().end().y - 1);
  EXPECT_EQ(_view->hp_ui().global_position().x, hp_x);
  // Moving on to the health display must also close the gold tooltip, which the last check
  // confirms.
  hover(centre(_view->hp_ui()));
  settle(5);
  shot("health tooltip");
  EXPECT_TRUE(_view->hp_ui().tooltip().visible());
  EXPECT_FALSE(_view->gold_ui().tooltip().visible());
}

TEST_F(ShopPictures, AnUnaffordableShelfIsGreyWithRedPrices) {
  open(Pointer::MOUSE);
  const Image coloured = shot("affordable shelf");
  // Both steps are needed: the run's gold is the stored value, and update_gold passes the amount
  // to the view.
  _driver->manager().data()->gold = 0;
  _view->update_gold(0);
  settle(3);
  const Image grey = shot("no gold: grey offers, red prices");
  ShopSlotUI& slot = _view->slot(0);
  ASSERT_TRUE(slot.monster());
  const Rect2 icon = slot.icon().global_rect();
  // The two shots differ by the greying, which picks out the creature's pixels. If nothing had
  // changed, both means would be 0 and this check would fail, so the low limit on the next line
  // cannot pass by itself.
  EXPECT_GT(mean_saturation(coloured, grey, icon), 0.25);
  EXPECT_LT(mean_saturation(grey, coloured, icon), 0.08);
  EXPECT_TRUE(has_reddish(grey, slot.cost_label().global_rect()));
  // Shows that the red comes from the missing gold and is not part of the normal label.
  EXPECT_FALSE(has_reddish(coloured, slot.cost_label().global_rect()));
}

TEST_F(ShopPictures, ALevelThreeMergePreview) {
  open(Pointer::MOUSE);
  RunData& run = *_driver->manager().data();
  const MonsterRef offered = _view->slot(0).monster();
  ASSERT_TRUE(offered);
  run.team[0] = MonsterInstance::create(offered->data);
  run.team[1] = MonsterInstance::create(offered->data);
  run.bench[0] = MonsterInstance::create(offered->data);
  // The bench copy is raised above the two on the team; together with them the offer would
  // complete a merge to level 3, which the badge announces in advance.
  run.bench[0]->level_up(2);
  _view->update_team_display();
  settle(5);
  const Image img = shot("level-3 merge preview");
  EXPECT_EQ(_view->slot(0).level_badge_shown(), 3);
  EXPECT_TRUE(_view->slot(0).is_glimmer_shown());
  Rect2 badge;
  // The badge is found by its name among the slot's children. The cast gives null for a child that
  // is not a Control, and the name is then not read.
  for (size_t i = 0; i < _view->slot(0).child_count(); ++i)
    if (auto* c = dynamic_cast<Control*>(_view->slot(0).child(static_cast<int>(i))); c && c->name() == "Level3Indicator")
      badge = c->global_rect();
  EXPECT_TRUE(testkit::differs_from_background(img, badge, BACKGROUND));
}

TEST_F(ShopPictures, TheScreenShakesAfterAnImpact) {
  open(Pointer::MOUSE);
  const Image still = shot("before an impact");
  SignalBus::get().impact_requested.emit(10.0);
  // Five frames are about 0.083 s, early enough to catch the view while it is still displaced.
  _h->step(5, 1.0 / 60.0);
  EXPECT_NE(_view->offset(), Vec2{});
  // Captured directly, because shot() would step once more and move the shake on from the frame
  // whose offset was just checked.
  const Image shaken = presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND,
                                                     "5 frames after an impact of 10", sheet);
  // The canvas has 230,400 pixels, so this asks for a change in a little under half a percent of
  // them.
  EXPECT_GT(testkit::pixels_differing(still, shaken, {{0, 0}, {640, 360}}), 1000);
}


// ---- The shop with a controller ----

using ShopControllerPictures = PictureSuite<CONTROLLER_SHEET>;

class PadPictures : public ShopControllerPictures {
 protected:
  // A pad press is what switches the input manager from the mouse to the controller, so this comes
  // after open() and before any focus work.
  void use_pad() {
    _h->press_pad(PadButton::DPAD_DOWN);
    settle(2);
    ASSERT_TRUE(_h->input_manager().is_using_controller());
  }
  // The extra steps let the ring and a carried preview follow the new focus before they are
  // measured.
  void focus_on(Control& c) {
    c.grab_focus();
    settle(3);
  }
  // A creature on the first team place, from the shelf's first creature.
  MonsterSlotUI& creature_on_team() {
    RunData& run = *_driver->manager().data();
    // Copies the kind of creature on the first shelf slot, so that slot must still hold an offer
    // when this is called.
    run.team[0] = MonsterInstance::create(_view->slot(0).monster()->data);
    _view->update_team_display();
    settle(3);
    return *_view->board().team_slots[0];
  }
  static Rect2 rect_of(const Control& c) { return c.global_rect(); }
};

TEST_F(PadPictures, FocusOnAnOfferAndTheSlotParkedAfterItsPurchase) {
  open(Pointer::MOUSE);
  use_pad();
  _view->seed_focus();
  settle(3);
  shot("focus on an offer");
  ASSERT_EQ(_h->gui().focus_owner(), &_view->slot(0));
  EXPECT_TRUE(_view->slot(0).is_hover_lit());
  _h->press_pad(PadButton::A);
  settle(12);
  shot("a parked slot after its purchase");
  // Buying empties the slot: the view keeps it as the parked one, while no control owns the focus.
  EXPECT_EQ(_view->parked_slot(), &_view->slot(0));
  EXPECT_EQ(_h->gui().focus_owner(), nullptr);
}

TEST_F(PadPictures, ACarriedCreatureOverABenchPlaceAndOverTheSellZone) {
  open(Pointer::MOUSE);
  use_pad();
  MonsterSlotUI& from = creature_on_team();
  focus_on(from);
  // On an occupied team place this button picks the creature up, and it then follows the focus
  // until it is put down.
  _h->press_pad(PadButton::A);
  ASSERT_TRUE(_view->is_holding());
  MonsterSlotUI& bench = *_view->board().bench_slots[1];
  focus_on(bench);
  shot("carried over a bench place");
  ASSERT_TRUE(_view->held_preview());
  // This local hides the fixture's centre() function for the rest of the test.
  const Vec2 centre = _view->held_preview()->global_rect().center();
  EXPECT_EQ(centre.x, rect_of(bench).center().x);
  EXPECT_EQ(centre.y, rect_of(bench).position.y - 24) << "the preview floats 24 px above the place";
  // The creature is still held here, so the ring and the sell zone are seen during a carry.
  focus_on(_view->sell_zone());
  shot("carried over the sell zone");
  EXPECT_TRUE(_view->sell_zone().visible());
  EXPECT_TRUE(_view->hud_selector().visible()) << "the ring frames the sell zone";
}

TEST_F(PadPictures, TheRingFramesWhatHasTheFocus) {
  open(Pointer::MOUSE);
  use_pad();
  focus_on(_view->dex_button());
  shot("HUD square on the dex button");
  const Rect2 ring = rect_of(_view->hud_selector());
  const Rect2 dex = rect_of(_view->dex_button());
  EXPECT_TRUE(_view->hud_selector().visible());
  EXPECT_EQ(ring.size.x, ring.size.y) << "a square round a HUD icon";
  EXPECT_EQ(ring.center(), dex.center());
  focus_on(_view->battle_button());
  const Rect2 battle = rect_of(_view->battle_button());
  // Read again after the focus moved, since the earlier rectangles are copies.
  const Rect2 framed = rect_of(_view->hud_selector());
  EXPECT_EQ(framed.center(), battle.center());
  // The battle button is not framed by a fixed square: the ring must be at least as large as the
  // button in both directions.
  EXPECT_GE(framed.size.x, battle.size.x);
  EXPECT_GE(framed.size.y, battle.size.y);
  shot("ring on the battle button");
}

TEST_F(PadPictures, TheCarriedCursorKeepsItsOwnPixelSizeOnAStretchedWindow) {
  open(Pointer::MOUSE);
  use_pad();
  // Set before the creature is picked up, because the held cursor is sized from this scale.
  _view->screen_scale = [] { return Vec2{3, 3}; };
  MonsterSlotUI& from = creature_on_team();
  focus_on(from);
  _h->press_pad(PadButton::A);
  ASSERT_TRUE(_view->held_preview());
  Control* cursor = nullptr;
  for (size_t i = 0; i < _view->held_preview()->child_count(); ++i)
    if (auto* c = dynamic_cast<Control*>(_view->held_preview()->child(static_cast<int>(i))); c && c->name() == "HeldCursor")
      cursor = c;
  ASSERT_TRUE(cursor);
  const auto texture = TextureCache::instance().get(MonsterSlotUI::CURSOR_GRAB);
  ASSERT_TRUE(texture);
  const Rect2 shown = cursor->global_rect();
  // The cursor is drawn at a third of its texture size, so a 30 pixel texture would take 10 canvas
  // pixels and again fill 30 on the window.
  EXPECT_NEAR(shown.size.x * 3, texture->width(), 0.01) << "three window pixels per canvas pixel";
  EXPECT_NEAR(shown.size.y * 3, texture->height(), 0.01);
}

TEST_F(PadPictures, RoundOneOfTheScriptedFirstRun) {
  // Must be set before open(), which starts the run.
  _first_run = true;
  open(Pointer::MOUSE);
  use_pad();
  _view->seed_focus();
  settle(3);
  shot("round 1 of the first run");
  // The scripted first round offers neither rerolling nor freezing, so both buttons stay hidden.
  EXPECT_FALSE(_view->reroll_button().visible());
  EXPECT_FALSE(_view->freeze_button().visible());
}

}  // namespace
}  // namespace kelvari::shoptest

// The first step of every lesson over the screen it teaches, drawn by the GL
// renderer with the real fonts, art and content, on the desktop and on a touch
// screen: the shop's lessons, the first battle, the set pick and the first
// trinket reward. Probes on each: inside a hole the screen is as it was
// without the lesson, outside it is darkened by the theme's dim, and the box
// stands at its step's position. One more suite draws into a letterboxed
// window. The pictures go into render_artifacts/tutorial_sheet.png.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "game/battle/battle_data.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/event/between_rounds_world.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/shop/shop_state.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/trinket_select/trinket_select_state.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/tutorial/tutorial_manager.h"
#include "game/presentation/tutorial/tutorial_overlay.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/rounds/round_driver.h"
#include "game/services/fake_services.h"
#include "game/services/signal_bus.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

constexpr Rgba8 BACKGROUND{14, 14, 18, 255};

// The mean of |a - b| over the channels of the pixels of `area` that `keep` accepts.
double mean_error(const Image& got, const Image& before, const Rect2& area, const Color& dim,
                  const std::function<bool(int, int)>& keep, bool dimmed, int* count) {
  double sum = 0;
  int n = 0;
  // The area is clamped to the 640 by 360 canvas, and every second pixel is read in both
  // directions, about a quarter of them.
  for (int y = std::max(0, static_cast<int>(area.position.y)); y < std::min(360, static_cast<int>(area.end().y));
       y += 2)
    for (int x = std::max(0, static_cast<int>(area.position.x)); x < std::min(640, static_cast<int>(area.end().x));
         x += 2) {
      if (!keep(x, y)) continue;
      const Rgba8 g = got.pixel(x, y), b = before.pixel(x, y);
      // With dimmed set, the old pixel is blended with the dim as the overlay would do it. Under a
      // black dim of alpha 0.5, a channel at 200 is expected at 100. The dim's channels run from 0
      // to 1 and the pixels' from 0 to 255, hence the factor.
      auto want = [&](double c, double d) { return dimmed ? c * (1 - dim.a) + d * 255 * dim.a : c; };
      sum += std::abs(g.r - want(b.r, dim.r)) + std::abs(g.g - want(b.g, dim.g)) + std::abs(g.b - want(b.b, dim.b));
      ++n;
    }
  // An area with no accepted pixel gives a mean of 0, the same as a perfect match, so callers need
  // the count to tell the two apart.
  if (count) *count = n;
  return n ? sum / (3.0 * n) : 0;
}

// A negative amount shrinks the rect. Grown by 3, a 20 by 20 rect at (10, 10) becomes 26 by 26 at
// (7, 7).
Rect2 grown(const Rect2& r, double by) { return {r.position - Vec2{by, by}, r.size + Vec2{2 * by, 2 * by}}; }

// Joins the picture window with the game world. SetUp prepares only the window and the language;
// each test starts its world through start, since some need one world for the desktop and another
// for touch.
class TutorialPictures : public presentationtest::PictureSuite<TutorialPictures, testkit::BetweenRoundsTest> {
 public:
  static constexpr const char* SHEET = "tutorial";
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 360;
  static constexpr ScaleMode SCALE = WindowOptions{}.scale;

 protected:
  void SetUp() override {
    PictureSuite::SetUp();
    presentationtest::use_locale("en");
  }
  void TearDown() override {
    if (_screen) _screen->queue_free();
    BetweenRoundsTest::TearDown();
    // The switch is static and outlives the fixture, so it is put back here for whatever test runs
    // next in the same process.
    TutorialManager::set_lessons_off(false);
    PictureSuite::TearDown();
  }
  void start(bool touch) {
    start_world(true);
    // Set after start_world, so the lessons are on whatever state the world's start leaves the
    // switch in.
    TutorialManager::set_lessons_off(false);
    if (touch) set_touch(true);
  }
  testkit::FakeUserServices& profile() { return _h->profile(); }
  // Steps simulated time up to the limit and then asks the condition once more, so the condition
  // must be free of side effects. A false result means the time ran out.
  template <class Done>
  bool until(Done done, double limit = 8.0) {
    for (int i = 0; i < static_cast<int>(limit / FRAME) && !done(); ++i) _h->step(1, FRAME);
    return done();
  }
  Image shot(const std::string& name) {
    return presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
  }
  // The picture goes to a sheet that is thrown away, so reference shots stay out of the saved
  // artifact.
  Image quiet_shot() {
    presentationtest::PictureSheet discard;
    return presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, "", discard);
  }
  static TutorialManager& manager_of(Node& screen) {
    auto* m = screen.get_node_as<TutorialManager>("TutorialLayer/TutorialManager");
    EXPECT_NE(m, nullptr);
    return *m;
  }

  // Shows `id` (its flag cleared first), checks the first step's picture
  // against the screen without it, and closes it again.
  void lesson(TutorialManager& m, const std::string& id, const std::string& name) {
    SCOPED_TRACE(name);
    // A lesson still up would put its own dim and box into the reference picture, and the
    // comparison would then mean nothing.
    ASSERT_FALSE(m.is_showing());
    const Image before = quiet_shot();
    // The flag marks a lesson as already shown, so it has to go before the lesson can be queued
    // again.
    profile().tutorial_flags.erase(id);
    m.queue_tutorial(id);
    seconds(0.5);
    ASSERT_EQ(m.showing_id(), id);
    const Image after = shot(name);
    probe(m, before, after);
    close(m);
  }
  void probe(TutorialManager& m, const Image& before, const Image& after) {
    TutorialOverlay& overlay = m.overlay();
    const Rect2 box = m.box().screen_rect();
    const Vec2 at = m.steps()[0].position;
    // The box stands on its point (pushed inside the screen near an edge), or
    // just off what the step lights when it would hide it there.
    EXPECT_NEAR(box.center().x, std::clamp(at.x, box.size.x / 2 + 4, 640 - box.size.x / 2 - 4), 1.5);
    const std::vector<Rect2> lit = overlay.hole_rects(TutorialManager::HOLE_CLEARANCE);
    const double centred_y = std::clamp(at.y, box.size.y / 2 + 4, 360 - box.size.y / 2 - 4);
    if (std::abs(box.center().y - centred_y) > 1.5) {
      // The box as it would stand on its point. The x position was checked above, so only a
      // vertical move needs this excuse.
      const Rect2 on_point{box.position.x, centred_y - box.size.y / 2, box.size.x, box.size.y};
      EXPECT_TRUE(std::any_of(lit.begin(), lit.end(), [&](const Rect2& h) { return h.intersects(on_point); }))
          << "moved off its point only where it would hide a lit element";
    }
    // At least a quarter of the box's pixels must have changed; its text and background need not
    // differ from the screen everywhere.
    EXPECT_GT(testkit::pixels_differing(before, after, box), static_cast<int>(box.size.x * box.size.y / 4))
        << "the box is drawn";
    const Color dim = overlay.dim_color();
    const double pad = overlay.hole_padding();
    std::vector<Rect2> holes;
    // Holes are stored as fractions of the screen, so 0.5 across means x = 320. Only the first
    // `active` entries are in use.
    for (int i = 0; i < overlay.holes().active; ++i) {
      const auto k = static_cast<size_t>(i);
      holes.push_back({overlay.holes().positions[k].x * 640, overlay.holes().positions[k].y * 360,
                       overlay.holes().sizes[k].x * 640, overlay.holes().sizes[k].y * 360});
    }
    const Rect2 screen{0, 0, 640, 360};
    // Measures from the padded hole, as the overlay leaves the padding clear too. The added half
    // tests the middle of the pixel.
    auto near_hole = [&](int x, int y, double margin) {
      for (const Rect2& h : holes)
        if (grown(h, pad + margin).has_point({x + 0.5, y + 0.5})) return true;
      return false;
    };
    auto in_box = [&](int x, int y) { return grown(box, 4).has_point({x + 0.5, y + 0.5}); };
    int outside = 0;
    // Pixels within 3 of a padded hole or 4 of the box are left out, so blended edges do not count
    // against the dim.
    const double dark = mean_error(
        after, before, screen, dim, [&](int x, int y) { return !near_hole(x, y, 3) && !in_box(x, y); }, true, &outside);
    // Without enough pixels the mean below would be 0 and pass with nothing compared.
    EXPECT_GT(outside, 100);
    EXPECT_LT(dark, 6.0) << "outside the holes the screen is darkened by the dim";
    // Each hole is measured at least 6 pixels in from its padded edge. A padding of 4 shrinks the
    // rect by 2, while a padding of 8 leaves the hole's own rect as it is.
    for (const Rect2& h : holes) {
      // Inside the corners' reach of the hole's edge.
      const Rect2 inner = grown(h, -(overlay.hole_padding() > 6 ? 0 : 6 - pad));
      int inside = 0;
      auto outside_box = [&](int x, int y) { return !in_box(x, y); };
      const double shown = mean_error(after, before, inner, dim, outside_box, false, &inside);
      const double as_if_dimmed = mean_error(after, before, inner, dim, outside_box, true, nullptr);
      // A hole fully covered by the box leaves nothing to compare.
      if (inside > 0) {
        // What moves inside a hole (a creature's idle, a slot's pulse) differs a little.
        EXPECT_LT(shown, 12.0) << "inside a hole the screen shows as it was";
        // Catches dark areas, where the limit above is too weak. Channels at 20 wrongly dimmed to
        // 10 differ by only 10, but then the dimmed guess fits exactly and this check fails.
        EXPECT_LT(shown, as_if_dimmed / 2) << "and not darkened";
      }
    }
  }
  void close(TutorialManager& m) {
    for (int i = 0; i < 12 && m.is_showing(); ++i) {
      // Steps that wait for an action have no live continue button, so those are ended through the
      // abort. Twelve rounds bound the loop if a lesson will not close.
      if (m.continue_live())
        m.continue_button().activate();
      else
        m.abort_action();
      seconds(0.4);
    }
    EXPECT_FALSE(m.is_showing());
  }
  ShopState& open_shop() {
    // With every lesson marked as shown, none starts by itself on entering the shop and spoils the
    // first reference picture.
    for (std::string_view id : lessons::ALL_IDS) profile().tutorial_flags.insert(std::string(id));
    auto* screen = _h->root().add_child(std::make_unique<ShopState>());
    _screen = screen;
    screen->enter(Dict::object());
    EXPECT_TRUE(until([&] { return screen->entered(); }));
    seconds(0.5);
    return *screen;
  }
  void shop_lessons(bool touch) {
    start(touch);
    ShopState& shop = open_shop();
    // A full shelf to light: the board was bought from the first one.
    run().gold = 99;
    shop.driver()->reroll();
    seconds(0.5);
    TutorialManager& m = manager_of(shop);
    const std::string suffix = touch ? " (touch)" : "";
    lesson(m, TutorialManager::first_shop_id(), "first shop" + suffix);
    lesson(m, "reroll_reminder", "reroll" + suffix);
    lesson(m, "shop_rank_up", "shop rank" + suffix);
    lesson(m, "first_item", "item" + suffix);
    lesson(m, "first_shiny", "shiny" + suffix);
    lesson(m, "first_merge_available", "merge" + suffix);
    // The first creature's inspection is requested before its lesson, which therefore comes after
    // the ones taught on the plain shop.
    if (SignalBus* bus = SignalBus::find()) bus->inspect_spotlight_requested.emit(run().team[0]);
    _h->step();
    lesson(m, touch ? "first_inspect_touch" : "first_inspect_pc", "inspect" + suffix);
  }

  // Set by open_shop alone, for TearDown to release. The tests that loop over both devices release
  // their own screens and leave this null.
  GameState* _screen = nullptr;
};

TEST_F(TutorialPictures, TheShopsLessonsOnTheDesktop) { shop_lessons(false); }
TEST_F(TutorialPictures, TheShopsLessonsByTouch) { shop_lessons(true); }

TEST_F(TutorialPictures, TheFirstBattlesLessonOnTheDesktopAndByTouch) {
  for (bool touch : {false, true}) {
    start(touch);
    effects::install_effects_manager(_h->tree());
    auto data = std::make_shared<BattleData>(RunData::create(), RunData::create());
    int slot = 0;
    // Empty team places are skipped without using up a slot: a team of A, nothing, B stands in
    // slots 0 and 1. No more than six are taken.
    for (const MonsterRef& m : run().team)
      if (m && slot < 6) data->battle_units.push_back(BattleUnit::create(m, 0, slot++, false));
    // The other side is three copies of the first creature, so that place in the team must be
    // filled.
    for (int i = 0; i < 3; ++i) data->battle_units.push_back(BattleUnit::create(run().team[0], 1, i, false));
    auto* view = _h->root().add_child(BattleView::create());
    _h->step();
    BattleFieldSetup setup;
    setup.current_round = 1;
    setup.current_lives = 3;
    Task<> set_up = view->setup_battle_field(data, setup);
    _h->step(3);
    view->bind_to_data(data);
    Task<> intro = view->play_monster_intro_sequence();
    seconds(2.0);
    // The intro must be over before the reference shot, or its movement would show as a difference
    // inside the holes.
    ASSERT_TRUE(intro.done());
    lesson(manager_of(*view), "first_battle", touch ? "first battle (touch)" : "first battle");
    view->queue_free();
    // Ends this round's world so that start can make a new one. The fixture's own TearDown calls
    // it once more after the loop, so it has to bear a repeated call.
    BetweenRoundsTest::TearDown();
  }
}

TEST_F(TutorialPictures, TheSetPicksLessonOnTheDesktopAndByTouch) {
  for (bool touch : {false, true}) {
    start(touch);
    auto* popup = _h->root().make_child<SetSelectPopup>();
    // The manager has to be in place before the popup opens, since the opening is what sets off
    // the lesson.
    TutorialManager& m = *TutorialManager::add_to_screen(_h->root());
    popup->open();
    seconds(0.5);
    ASSERT_TRUE(m.is_showing()) << "opening the pick teaches it";
    const std::string id = m.showing_id();
    // The lesson that opened by itself is closed first. Running it again through lesson gives a
    // reference picture of the popup without it.
    close(m);
    lesson(m, id, touch ? "set pick (touch)" : "set pick");
    popup->queue_free();
    // The manager sits under a layer of its own, so the layer is what gets released.
    m.parent()->queue_free();
    BetweenRoundsTest::TearDown();
  }
}

TEST_F(TutorialPictures, TheFirstTrinketRewardsLessonOnTheDesktopAndByTouch) {
  for (bool touch : {false, true}) {
    start(touch);
    std::vector<std::string> ids;
    for (const TrinketRef& t : GameDatabase::get().get_all_valid_trinkets_by_tier(1))
      if (!t->has_drawback && !t->is_unique && ids.size() < 3) ids.push_back(t->id);
    // Keeps the lesson from starting when the reward opens; lesson clears the flag again when its
    // turn comes.
    profile().tutorial_flags.insert("first_trinket_reward");
    run().pending_reward = Dict{{"reward_type", "item"}, {"options", ids}, {"monster_id", "gift_item"}};
    auto* screen = _h->root().add_child(std::make_unique<TrinketSelectState>());
    screen->enter(Dict::object());
    _h->step();
    ASSERT_TRUE(until([&] { return screen->reward_view().awaiting_present_open(); }));
    screen->reward_view().open_present();
    ASSERT_TRUE(until([&] { return screen->reward_view().selection_enabled(); }));
    // Lets the cards settle, so that their fading in is not taken for a change made by the lesson.
    seconds(0.4);
    lesson(manager_of(*screen), "first_trinket_reward", touch ? "trinket reward (touch)" : "trinket reward");
    screen->queue_free();
    BetweenRoundsTest::TearDown();
  }
}

// The holes follow the canvas, not the window: in a window of another shape
// the picture has its bars, and the holes stay on their targets.
class LetterboxedTutorialPictures : public presentationtest::PictureSuite<LetterboxedTutorialPictures> {
 public:
  static constexpr const char* SHEET = "tutorial_letterboxed";
  // The height limits the scale: 420 / 360 is about 1.17, while 1000 / 640 is about 1.56. The
  // picture is then about 747 wide, with a bar of about 127 on either side.
  static constexpr int WIDTH = 1000;
  static constexpr int HEIGHT = 420;
  static constexpr ScaleMode SCALE = ScaleMode::KEEP;
};

TEST_F(LetterboxedTutorialPictures, HolesStayOnTheirTargets) {
  testkit::ScreenHarness h;
  auto* back = h.root().make_child<ColorRect>();
  back->set_rect({{0, 0}, {640, 360}});
  back->set_color({0.9, 0.8, 0.3, 1});
  auto* target = h.root().make_child<Control>();
  target->set_rect({{400, 200}, {100, 60}});
  auto* overlay = h.root().make_child<TutorialOverlay>();
  overlay->set_targets({NodeRef<Node>(target)});
  overlay->show();
  h.step();
  const Image image = presentationtest::capture_shot(*window, h.root(), BACKGROUND, "letterboxed hole", sheet);
  // The capture is in canvas size, not window size, so the probes below use the same coordinates
  // as the rects above.
  ASSERT_EQ(image.width(), 640);
  // The middle of the target, which spans 400 to 500 across and 200 to 260 down. The background's
  // red of 0.9 is about 229 when undimmed.
  const Rgba8 lit = image.pixel(450, 230);
  const Rgba8 dark = image.pixel(300, 100);
  EXPECT_GT(lit.r, 200) << "the hole's middle is undimmed";
  EXPECT_LT(dark.r, 120) << "away from it the screen is dimmed";
  // Each point lies 8 pixels beyond one side of the target, such as 392 against its left edge at
  // 400. A hole shifted or stretched by the bars would leave at least one of them lit.
  for (const Vec2 edge : {Vec2{392, 230}, Vec2{508, 230}, Vec2{450, 192}, Vec2{450, 268}})
    EXPECT_LT(image.pixel(static_cast<int>(edge.x), static_cast<int>(edge.y)).r, 120)
        << "dim just past the padded edge at " << edge.x << "," << edge.y;
}

}  // namespace
}  // namespace kelvari

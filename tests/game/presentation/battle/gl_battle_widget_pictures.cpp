// Pictures of the battle's widgets over the shipped content on a hidden
// window: the badge case at three moments of an earned badge, the endless
// counter, the life counter mid-break, sudden death's sandstorm, the status
// icons with a keyword row open, both trainer badges with a hover panel, the
// full recap and each pool's backdrops with their wind. Probes check the
// portrait's clipped corners, the opponent's mirrored face and the recap's
// slot order; the pictures go on battle_widgets_sheet.png.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/core/files.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/ui/ui_draw.h"
#include "game/model/battle_unit.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_stats_panel.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/decorations.h"
#include "game/presentation/battle/trainer_badge.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/widgets/common/health_bar.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/keyword_ui.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Clears every shot. The status icon and portrait tests compare pixels with it exactly, so it must
// stay a colour the widgets do not use as their main one.
constexpr Rgba8 BACKGROUND{14, 16, 24, 255};

// The window and the sheet are static and shared by the whole suite, while the harness and its
// node tree are made anew for each test. A test therefore builds its own scene from nothing, but
// its pictures join those of the tests before it.
class BattleWidgetPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TextureCache::instance().clear();
    TrainerPortrait::clear_cache();
    window = presentationtest::open_picture_window();
  }
  static void TearDownTestSuite() {
    // The sheet is written through the window's renderer, so this has to come before the window is
    // reset. Without a window there is nothing to save and no second failure is added here.
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "battle_widgets", sheet));
    }
    sheet.clear();
    window.reset();
    TrainerPortrait::clear_cache();
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body but still call TearDown, which copes
    // with the harness being null.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    set_text_measurer(std::make_unique<FontMeasurer>());
    Translation::instance().load();
    Translation::instance().set_locale("en");
    _h = std::make_unique<testkit::ScreenHarness>();
    // Only the address of the database is kept; the services own it, so the pointer is good just
    // as long as they hold it.
    _db = &services().create<GameDatabase>(content_dir());
    register_battle_widget_classes();
  }
  void TearDown() override {
    _h.reset();
    set_text_measurer(nullptr);
  }

  Image shot(const std::string& name) {
    // One more frame runs before the capture, so that what the test has just changed or sent takes
    // effect. A shot is thus one frame later than the run_for() before it.
    _h->step();
    Image image = presentationtest::capture_shot(*window, _h->root(), BACKGROUND, name, sheet);
    // Each picture on its own too, at full size, beside the sheet.
    std::filesystem::create_directories("render_artifacts");
    image.save_png("render_artifacts/battle_widgets_" + name + ".png");
    return image;
  }
  // Turns seconds into whole frames at 60 a second. Adding 0.5 before the cast rounds to the
  // nearest frame, so a product such as 20.9999 still gives 21 frames and not 20.
  void run_for(double seconds) { _h->step(static_cast<int>(seconds * 60 + 0.5)); }

  // A map backdrop under everything else, centred on the screen.
  Node2D* backdrop(std::string_view path) {
    auto map = instance_widget_scene(path);
    EXPECT_NE(map, nullptr) << path;
    // The tree takes ownership of the map, and the returned pointer only refers to it. The cast
    // relies on the scene's root being a Node2D.
    auto* node = static_cast<Node2D*>(_h->root().add_child(std::move(map)));
    node->set_position({320, 180});
    node->set_z_index(-20);
    return node;
  }
  BattleUnitRef unit(const std::string& species, int team, int slot) {
    return BattleUnit::create(MonsterInstance::create(_db->get_species_by_id(species)), team, slot, false);
  }
  std::vector<std::string> species_ids(size_t count) const {
    std::vector<std::string> ids;
    // Takes the first tier 1 species that have a texture, in the database's order. The list is
    // shorter than `count` when too few qualify, so callers check its size before indexing.
    for (const SpeciesRef& s : _db->get_all_species())
      if (!std::string(s->texture).empty() && s->tier == 1 && ids.size() < count) ids.push_back(s->id);
    return ids;
  }

  std::unique_ptr<testkit::ScreenHarness> _h;
  GameDatabase* _db = nullptr;
  // Both outlive the single tests: they are filled from the first test on and let go in
  // TearDownTestSuite().
  static inline std::unique_ptr<Window> window;
  static inline presentationtest::PictureSheet sheet;
};

// The most common colour of an area among pixels unlike `besides`.
Rgba8 main_colour_besides(const Image& image, const Rect2& area, Rgba8 besides) {
  // Counts colours packed as red, green and blue in one integer, leaving alpha out. The area is
  // cut to the image first, so a rectangle that hangs over an edge is allowed.
  std::map<uint32_t, int> counts;
  for (int y = std::max(0, int(area.position.y)); y < std::min(image.height(), int(area.end().y)); ++y)
    for (int x = std::max(0, int(area.position.x)); x < std::min(image.width(), int(area.end().x)); ++x) {
      const Rgba8 p = image.pixel(x, y);
      // Near matches are left out too, by the sum of the three channel differences. Beside (14,
      // 16, 24), the colour (20, 22, 30) differs by 18 and is skipped, while (22, 24, 32) differs
      // by 24 and counts.
      if (std::abs(p.r - besides.r) + std::abs(p.g - besides.g) + std::abs(p.b - besides.b) < 24) continue;
      ++counts[uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b];
    }
  uint32_t best = 0;
  int most = -1;
  // The strict comparison over a sorted map settles ties in favour of the lowest packed value,
  // which keeps the result repeatable. If no pixel was counted, the result is opaque black.
  for (const auto& [c, n] : counts)
    if (n > most) best = c, most = n;
  return {uint8_t(best >> 16), uint8_t(best >> 8), uint8_t(best), 255};
}

TEST_F(BattleWidgetPictures, TheCaseOpensAndEarnsItsBadge) {
  backdrop(battle_scenes::EARLY_MAPS[0]);
  auto* badge_case = _h->root().add_child(BadgeCase::create());
  badge_case->set_position({240, 110});
  badge_case->play_animation(4);
  // The waits add up with the frame each shot takes: 9 + 1, then 21 + 1, then 54 + 1, so the
  // pictures show frames 10, 32 and 87 of the animation.
  run_for(0.15);
  shot("case_entering");
  run_for(0.35);
  shot("case_opening");
  run_for(0.9);
  const Image earned = shot("case_earned");
  ASSERT_EQ(badge_case->badges().size(), 4u);
  for (Badge* b : badge_case->badges()) {
    const Rect2 r = b->global_rect();
    // Compares the 6 by 6 patch at the badge's centre with a 4 by 4 patch at its left edge, 40
    // units down. Equal main colours would mean that nothing stands out in that slot.
    EXPECT_NE(testkit::dominant_colour(earned, {r.center() - Vec2{3, 3}, {6, 6}}), testkit::dominant_colour(earned, {r.position + Vec2{0, 40}, {4, 4}}))
        << "each badge shows in its slot";
  }
}

TEST_F(BattleWidgetPictures, TheEndlessCounterAndTheLivesABattleTakes) {
  backdrop(battle_scenes::MID_MAPS[0]);
  auto* counter = _h->root().add_child(BadgeCounter::create());
  counter->set_position({284, 90});
  counter->play_animation(15);
  auto* lives = _h->root().add_child(LifeCountContainer::create());
  lives->set_position({240, 200});
  // The test does not wait for this animation itself; it is detached and moves on with the frames
  // that run_for() steps.
  lives->play_lose_lives_animation(3, 2).detach();
  run_for(1.1);
  shot("counter_and_lives_breaking");
  // The animation was started for 15, but 67 frames in the label must still show the count before
  // it. Changing the wait above can move this check past the moment the number turns.
  EXPECT_EQ(counter->count_label().text(), "x14");
  run_for(1.0);
  shot("lives_after_the_defeat");
}

TEST_F(BattleWidgetPictures, SuddenDeathBlowsSandOverTheChampionsArena) {
  backdrop(battle_scenes::CHAMPION_MAPS[1]);
  auto* storm = _h->root().add_child(SandstormVFX::create());
  storm->start();
  run_for(1.2);
  shot("sudden_death_sandstorm");
  EXPECT_TRUE(storm->is_started());
}

TEST_F(BattleWidgetPictures, StatusIconsUnderEachHealthBar) {
  backdrop(battle_scenes::EARLY_MAPS[1]);
  struct Side {
    double x;
    std::array<int, 3> stacks;
  };
  const char* statuses[] = {"burn", "poison", "shock"};
  StatusIconUI* hovered = nullptr;
  // The sides are told apart by their x below: under 100 is the left one. The right side's poison
  // has no stacks, so a count of zero is pictured as well.
  for (const Side side : {Side{40, {3, 12, 1}}, Side{440, {5, 0, 2}}}) {
    auto* bar = _h->root().make_child<HealthBar>();
    bar->set_rect({{side.x, 20}, {160, 14}});
    bar->set_values(side.x < 100 ? 62 : 35, 80);
    for (int i = 0; i < 3; ++i) {
      auto* icon = _h->root().add_child(StatusIconUI::create());
      icon->set_icon_texture(std::string("art/status/") + statuses[i] + ".png");
      icon->set_keyword_id(statuses[i]);
      icon->set_position({side.x + i * 28.0, 38});
      icon->refresh(side.stacks[static_cast<size_t>(i)]);
      // The last icon on the right sits at 440 + 2 * 28 = 496, the furthest right of all six. A
      // keyword row opened there has the least room, which gives the check on the screen's edge
      // its meaning.
      if (side.x > 100 && i == 2) hovered = icon;
    }
  }
  // A frame passes before the pointer is aimed, since the target is read from the icon's global
  // rectangle.
  _h->step();
  _h->send(InputEvent::mouse_motion(hovered->global_rect().center(), {0, 0}));
  const Image image = shot("status_icons_with_a_keyword_row");
  EXPECT_TRUE(hovered->keyword_ui().visible());
  const Rect2 row = hovered->keyword_ui().global_rect();
  // The screen is 640 wide; the extra half unit leaves room for rounding.
  EXPECT_LE(row.end().x, 640.5) << "the row stays on screen";
  EXPECT_NE(testkit::dominant_colour(image, {row.center() - Vec2{20, 4}, {40, 8}}), BACKGROUND);
}

TEST_F(BattleWidgetPictures, TrainerBadgesSlideInAndOpenTheirPanel) {
  backdrop(battle_scenes::MID_MAPS[2]);
  // The two cards are empty controls that stand in for the places the badges' panels are anchored
  // to.
  auto* left_card = _h->root().make_child<Control>("LeftCard");
  left_card->set_rect({{8, 84}, {150, 120}});
  auto* right_card = _h->root().make_child<Control>("RightCard");
  right_card->set_rect({{482, 84}, {150, 120}});
  const std::vector<std::pair<std::string, bool>> sides = {{"black_belt", false}, {"chef", true}};
  std::vector<BattleTrainerBadge*> badges;
  for (const auto& [id, mirrored] : sides) {
    auto* b = _h->root().add_child(BattleTrainerBadge::create());
    b->set_position({mirrored ? 532.0 : 12.0, 8});
    b->refresh(_db->get_trainer_by_id(id), mirrored);
    b->set_panel_anchor(mirrored ? right_card : left_card);
    // Each badge starts hidden and a frame passes before slide_in(), so the first picture shows it
    // on its way and not already at rest.
    b->set_badge_visible(false);
    badges.push_back(b);
  }
  _h->step();
  for (BattleTrainerBadge* b : badges) b->slide_in();
  run_for(0.2);
  shot("trainer_badges_sliding_in");
  run_for(0.4);
  // The pointer is aimed only after 0.6 s of sliding, because the centre is read once and a badge
  // still moving could leave it behind. The frame inside shot() comes before the checks on the
  // panels.
  _h->send(InputEvent::mouse_motion(badges[1]->global_rect().center(), {0, 0}));
  shot("trainer_badges_in_with_the_opponents_panel");
  EXPECT_TRUE(badges[1]->trainer_panel().visible());
  EXPECT_FALSE(badges[0]->trainer_panel().visible());
  // The right card spans 482 to 482 + 150 = 632, so the opponent's panel has to end flush with its
  // anchor's right edge.
  EXPECT_DOUBLE_EQ(badges[1]->trainer_panel().global_rect().end().x, 632);
}

// This test has no backdrop, so a pixel that nothing covers has exactly the BACKGROUND colour. The
// corner checks depend on that.
TEST_F(BattleWidgetPictures, PortraitCornersAreClippedAndTheOpponentLooksBack) {
  const TrainerRef trainer = _db->get_trainer_by_id("black_belt");
  ASSERT_TRUE(trainer);
  std::vector<ImageRect*> faces;
  for (int i = 0; i < 2; ++i) {
    auto* face = _h->root().make_child<ImageRect>();
    face->set_expand(true);
    face->set_stretch_mode(ImageRect::Stretch::SCALE);
    // The faces span x 60 to 236 and 260 to 436, so neither covers the other's corners.
    face->set_rect({{60.0 + i * 200, 60}, {176, 120}});  // the small crop at twice its size
    TrainerPortrait::apply(face, trainer, TrainerPortrait::Kind::SMALL);
    face->set_flip_h(i == 1);
    faces.push_back(face);
  }
  // The large crop is only there for the picture; no probe reads it. It starts at y 200, below the
  // faces, which end at 180.
  auto* large = _h->root().make_child<ImageRect>();
  large->set_expand(true);
  large->set_stretch_mode(ImageRect::Stretch::SCALE);
  large->set_rect({{200, 200}, {120, 80}});
  TrainerPortrait::apply(large, _db->get_trainer_by_id("chef"), TrainerPortrait::Kind::LARGE);
  const Image image = shot("portrait_crops_clipped_and_mirrored");
  for (ImageRect* face : faces) {
    const Rect2 r = face->global_rect();
    // A rectangle's end lies just outside it, hence the minus one: the first face ends at (236,
    // 180) and its last pixel is (235, 179).
    for (Vec2 corner : {r.position, Vec2{r.end().x - 1, r.position.y}, Vec2{r.position.x, r.end().y - 1}, r.end() - Vec2{1, 1}})
      EXPECT_EQ(image.pixel(int(corner.x), int(corner.y)), BACKGROUND) << "a clipped corner shows what is below";
    EXPECT_NE(testkit::dominant_colour(image, {r.center() - Vec2{20, 20}, {40, 40}}), BACKGROUND);
  }
  // The mirrored face is the plain one read right to left.
  const Rect2 a = faces[0]->global_rect(), b = faces[1]->global_rect();
  // Each sampled pixel of the plain face is compared with the other face read from the right and
  // from the left. At x = 10, column 70 is held against columns 425 and 270. A margin of 10 keeps
  // the clipped corners out.
  int mirrored = 0, straight = 0, total = 0;
  for (int y = int(a.position.y) + 10; y < int(a.end().y) - 10; y += 3)
    for (int x = 10; x < int(a.size.x) - 10; ++x) {
      const Rgba8 p = image.pixel(int(a.position.x) + x, y);
      mirrored += p == image.pixel(int(b.end().x) - 1 - x, y);
      straight += p == image.pixel(int(b.position.x) + x, y);
      ++total;
    }
  // Allows a tenth of the samples to differ. The next check is needed as well, since a flat or
  // symmetrical picture would match equally well in both directions.
  EXPECT_GT(mirrored, total * 9 / 10);
  EXPECT_GT(mirrored, straight);
}

TEST_F(BattleWidgetPictures, TheRecapFullOfBothTeams) {
  backdrop(battle_scenes::CHAMPION_MAPS[0]);
  auto* panel = _h->root().add_child(BattleStatsPanel::create());
  const std::vector<std::string> ids = species_ids(6);
  ASSERT_EQ(ids.size(), 6u);
  std::vector<BattleUnitRef> units;
  for (int team = 0; team < 2; ++team)
    for (int slot = 0; slot < 6; ++slot) {
      // Both teams get the same six species in opposite order: slot 0 is ids[0] for the player and
      // ids[5] for the opponent. A grid filled from the wrong end would show.
      BattleUnitRef u = unit(ids[static_cast<size_t>(team == 0 ? slot : 5 - slot)], team, slot);
      // The numbers differ by slot and have fractions: the player's damage runs from 12.9 to 77.4.
      // Even slots heal 0.4, less than one whole point, and the other amounts are each set in a
      // single slot per team.
      u->damage_dealt = 12.9 * (slot + 1) + team * 7;
      u->healing_done = slot % 2 ? 4.0 * slot : 0.4;
      u->shield_granted = slot == 3 ? 22 : 0;
      u->burn_inflicted = slot == 1 ? 6 : 0;
      u->poison_inflicted = slot == 2 ? 4 : 0;
      u->shock_inflicted = slot == 4 ? 3 : 0;
      u->trigger_count = slot;
      if (team == 1 && slot == 5) u = unit(ids[0], 1, 5);  // did nothing at all
      units.push_back(u);
    }
  panel->populate(units);
  panel->show_panel();
  run_for(0.4);
  const Image image = shot("recap_full");
  // The player's grid reads as the board does: the last cell is slot 0.
  const auto cells = panel->cells(panel->player_grid());
  ASSERT_EQ(cells.size(), 6u);
  for (size_t i = 0; i < cells.size(); ++i) {
    // Cell 0 must hold slot 5 and cell 5 slot 0.
    const int slot = 5 - static_cast<int>(i);
    ASSERT_EQ(cells[i]->unit()->slot_index, slot);
    const auto texture = TextureCache::instance().get(std::string(_db->get_species_by_id(ids[static_cast<size_t>(slot)])->texture));
    ASSERT_TRUE(texture && texture->image());
    const Image& sprite = *texture->image();
    // The 3 by 3 patch in the picture's corner is taken as the cell's ground, and the commonest
    // colour unlike it as the creature's. This needs the sprite to leave that corner free.
    const Rgba8 cell_ground = testkit::dominant_colour(image, {cells[i]->picture().global_rect().position, {3, 3}});
    const Rgba8 shown = main_colour_besides(image, cells[i]->picture().global_rect(), cell_ground);
    int found = 0;
    // The colour must occur exactly in the sprite's own image. As `shown` has alpha 255, only
    // fully opaque pixels can match, and a tint or blending over the creature would break the
    // check.
    for (int y = 0; y < sprite.height(); ++y)
      for (int x = 0; x < sprite.width(); ++x) found += sprite.pixel(x, y).a > 0 && sprite.pixel(x, y) == shown;
    EXPECT_GT(found, 0) << "cell " << i << " shows slot " << slot << "'s creature";
  }
}

TEST_F(BattleWidgetPictures, EachPoolsBackdropsWithTheirWind) {
  for (const auto* pool : {&battle_scenes::EARLY_MAPS, &battle_scenes::MID_MAPS, &battle_scenes::CHAMPION_MAPS})
    for (std::string_view path : *pool) {
      Node2D* map = backdrop(path);
      run_for(2.0);
      // Keeps what follows the last slash; without one, npos + 1 wraps to 0 and the whole path is
      // used. The next line drops the last five characters, the file's extension.
      std::string name(path.substr(path.rfind('/') + 1));
      name = "backdrop_" + name.substr(0, name.size() - 5);
      const Image image = shot(name);
      int lit = 0;
      // Looks at the map's direct children only. A wisp counts once its line has two points, the
      // fewest that can draw a stroke.
      for (Node* child : map->children())
        if (auto* wind = node_cast<WindTrails>(child))
          for (const auto& w : wind->wisps()) lit += w.line->point_count() > 1;
      EXPECT_GT(lit, 0) << path << ": wisps are drawing";
      // The node is freed later, not at this call, so a frame has to pass before the next map is
      // added or the two would overlap.
      map->queue_free();
      _h->step();
    }
}

}  // namespace
}  // namespace kelvari

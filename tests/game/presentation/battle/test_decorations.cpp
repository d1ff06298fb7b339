// The decorations scenes place: reflections, screen transitions, trails, sway
// sprites and wind wisps, and the map backdrops that use them.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/scene/packed_scene.h"
#include "engine/render/texture.h"
#include "game/presentation/battle/battle_fixture.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/decorations.h"
#include "game/presentation/widgets/common/widget_scenes.h"

namespace kelvari::battletest {
namespace {

class DecorationsTest : public BattleWidgetTest {
 protected:
  // The base is set up first; the widget classes are registered on top of it, before any test here
  // instances a map scene.
  void SetUp() override {
    BattleWidgetTest::SetUp();
    register_battle_widget_classes();
  }
};

TEST_F(DecorationsTest, WindTrailsKeepTheirFiveLinesWithinThirtySixPoints) {
  auto* wind = _h->root().make_child<WindTrails>();
  _h->step();
  ASSERT_EQ(wind->wisps().size(), 5u);
  // The addresses of the first five lines. A wisp that made a new line when it started over would
  // show up as a pointer outside this set.
  std::set<Line2D*> lines;
  for (const auto& w : wind->wisps()) lines.insert(w.line);
  for (int second = 0; second < 20; ++second) {
    run_for(1.0);
    EXPECT_EQ(wind->child_count(), 5) << "lines are recycled, never made again";
    for (const auto& w : wind->wisps()) {
      EXPECT_LE(w.line->point_count(), 36);
      EXPECT_TRUE(lines.count(w.line));
    }
  }
  // Thirty-six points at this spacing, about 0.072 s, cover 2.6 s of a wisp's path.
  EXPECT_NEAR(wind->point_interval(), 2.6 / 36, 1e-12);
  // Both curves run from 0 at the newest point to 1 at the oldest. The width goes from 0.375
  // through 2.5 to 0, and the opacity is 0 at both ends and 0.85 in the middle.
  const Line2D& line = *wind->wisps()[0].line;
  EXPECT_NEAR(line.width_at(0), 0.15 * 2.5, 1e-9) << "thin at the newest point";
  EXPECT_NEAR(line.width_at(0.5), 2.5, 1e-9);
  EXPECT_NEAR(line.width_at(1), 0, 1e-9);
  EXPECT_NEAR(line.color_at(0).a, 0, 1e-9);
  EXPECT_NEAR(line.color_at(0.5).a, 0.85, 1e-6);
  EXPECT_NEAR(line.color_at(1).a, 0, 1e-9);
}

// Calls the wind's step directly with fixed deltas and overwrites the fields a reset leaves to
// chance, so that the results can be worked out by hand.
TEST_F(DecorationsTest, AWispFadesInAndStartsOverPastTheRightOrAtItsEnd) {
  auto* wind = _h->root().make_child<WindTrails>();
  _h->step();
  WindTrails::Wisp& w = wind->wisps()[0];
  // The reset comes first because it sets life and position itself; the values written after it
  // are the ones that count.
  wind->reset_wisp(w, 0.0);
  w.life = 3.0;
  w.position = {0, 0};
  EXPECT_DOUBLE_EQ(w.line->modulate().a, 0.0);
  // Four steps of 0.1 s reach an age of 0.4 s, half of the 0.8 s fade, hence an opacity of 0.5.
  for (int i = 0; i < 4; ++i) wind->step(0.1);
  EXPECT_NEAR(w.line->modulate().a, 0.5, 1e-9) << "half in after 0.4 s";
  EXPECT_GT(w.line->point_count(), 0);
  // Opacity over a life: in, full, out.
  const std::vector<std::pair<double, double>> fades = {{0, 0}, {0.4, 0.5}, {1.5, 1}, {2.6, 0.5}, {3.0, 0}, {4, 0}};
  // With a life of 3 s and a fade of 0.8 s, age 2.6 leaves 0.4 s to go, so 0.4 / 0.8 gives 0.5 on
  // the way out. An age past the life stays at 0 and does not go negative.
  for (const auto& [age, opacity] : fades) EXPECT_NEAR(WindTrails::opacity_at(age, 3.0, 0.8), opacity, 1e-9) << age;
  // Past x 580 (360 + 220) it restarts at once, empty and young.
  w.position = {579, 0};
  // One step moves it from 579 to 586, past 580. Its age of 1.0 is well within its life of 3 s, so
  // only the position can cause this restart.
  w.velocity = {70, 0};
  w.age = 1.0;
  wind->step(0.1);
  EXPECT_DOUBLE_EQ(w.age, 0.0);
  EXPECT_EQ(w.line->point_count(), 0);
  // The new start is random, so only its range is checked: x within 360 and y within 80 of the
  // centre, and a speed of 70 give or take a fifth, which is 56 to 84.
  EXPECT_LE(std::abs(w.position.x), 360.0);
  EXPECT_LE(std::abs(w.position.y), 80.0);
  EXPECT_GE(w.velocity.x, 70 * 0.8 - 1e-9);
  EXPECT_LE(w.velocity.x, 70 * 1.2 + 1e-9);
  // Its life over, too.
  w.position = {0, 0};
  w.age = 0;
  // Shorter than the next step, and the position is back at the middle, so this time only the age
  // can cause the restart.
  w.life = 0.05;
  wind->step(0.1);
  EXPECT_DOUBLE_EQ(w.age, 0.0);
  EXPECT_GE(w.life, 3.5 * 0.7 - 1e-9);
}

TEST_F(DecorationsTest, ATrailKeepsItsParentsLastWorldPositionsNewestFirst) {
  auto* mover = _h->root().make_child<Node2D>();
  mover->set_position({100, 50});
  auto made = std::make_unique<Trail2D>();
  // Set before the trail joins its parent: it takes this position as its offset and then stands at
  // the world's origin itself.
  made->set_position({0, 6});
  auto* trail = mover->add_child(std::move(made));
  _h->step();
  EXPECT_EQ(trail->offset(), (Vec2{0, 6}));
  // Fifteen moves of 10 take the parent from x 100 to 250. The trail keeps the last ten, from 250
  // down to 160, all at y 50 + 6 = 56.
  for (int i = 0; i < 15; ++i) {
    mover->set_position(mover->position() + Vec2{10, 0});
    mover->set_rotation(0.1 * i);  // the offset does not turn with the parent
    _h->step();
  }
  ASSERT_EQ(trail->point_count(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(trail->point(i), (Vec2{250.0 - 10 * i, 56})) << i;
  EXPECT_EQ(trail->global_position(), (Vec2{0, 0})) << "its points are world positions";
}

TEST_F(DecorationsTest, SwaySpritesTakeMaterialsOfTheirOwnOutOfStep) {
  auto shared = std::make_shared<Material>();
  shared->shader = "sway";
  shared->set_param("strength", 2);
  std::vector<WindSwaySprite*> sprites;
  for (int i = 0; i < 2; ++i) {
    auto sprite = std::make_unique<WindSwaySprite>();
    // The material is given before the sprite enters the tree; the checks below find a copy in its
    // place straight after add_child.
    sprite->set_material(shared);
    sprites.push_back(_h->root().add_child(std::move(sprite)));
  }
  ASSERT_NE(sprites[0]->material(), nullptr);
  EXPECT_NE(sprites[0]->material(), shared);
  EXPECT_NE(sprites[0]->material(), sprites[1]->material());
  const double a = sprites[0]->material()->param("offset").get<double>();
  const double b = sprites[1]->material()->param("offset").get<double>();
  EXPECT_NE(a, b);
  for (double offset : {a, b}) {
    EXPECT_GE(offset, 0.0);
    EXPECT_LT(offset, 100.0);
  }
  EXPECT_EQ(sprites[1]->material()->param("strength"), 2) << "the copy keeps the scene's settings";
  // A parameter that was never set reads as null, so this shows that the random offset went to the
  // copies alone.
  EXPECT_TRUE(shared->param("offset").is_null()) << "the shared material is left alone";
  // Without a material nothing is made.
  auto* plain = _h->root().make_child<WindSwaySprite>();
  EXPECT_EQ(plain->material(), nullptr);
}

TEST_F(DecorationsTest, ATransitionPicksOneOfItsMasksAndAnEmptyListChangesNothing) {
  const Dict masks = Dict::array({"art/effects/transition_circle.png", "art/effects/transition_diagonal.png",
                                  "art/effects/transition_wipe.png"});
  std::set<std::string> picked;
  // The pick is random. If the three masks are equally likely, the chance that 40 picks miss one
  // of them is below one in a million.
  for (int i = 0; i < 40; ++i) {
    auto t = std::make_unique<ScreenTransition>();
    // A new material each time, so the mask read back belongs to this pick. Unlike a sway sprite,
    // the transition writes into the very material it was given.
    auto material = std::make_shared<Material>();
    material->shader = "transition_mask";
    t->set_material(material);
    t->set_transition_textures(masks);
    auto* shown = _h->root().add_child(std::move(t));
    EXPECT_EQ(shown->material(), material);
    picked.insert(material->param(ScreenTransition::MASK_PARAM).get<std::string>());
    shown->queue_free();
  }
  EXPECT_EQ(picked.size(), 3u) << "each mask comes up";
  auto empty = std::make_unique<ScreenTransition>();
  auto material = std::make_shared<Material>();
  material->shader = "transition_mask";
  material->set_param("progress", 0.5);
  const Dict before = material->params;
  empty->set_material(material);
  auto* shown = _h->root().add_child(std::move(empty));
  EXPECT_EQ(shown->material(), material);
  // The parameters are compared as a whole, so progress must stay as it was and no mask may be
  // added.
  EXPECT_EQ(material->params, before);
}

// Mirroring across the horizontal axis turns the sign of y and of the rotation: (12, -30) becomes
// (12, 30) and 0.25 becomes -0.25. Scale and colour are taken over as they are.
TEST_F(DecorationsTest, AReflectionMirrorsItsTargetAcrossTheParentsAxis) {
  auto* parent = _h->root().make_child<Node2D>();
  parent->set_position({200, 100});
  auto* target = parent->make_child<Node2D>("Target");
  target->set_position({12, -30});
  target->set_scale({2, 1.5});
  target->set_rotation(0.25);
  target->set_modulate({1, 0.5, 0.5, 0.8});
  auto* mirror = parent->make_child<ReflectionNode>();
  // The path starts at the mirror itself, so it goes up to the parent first and then down to the
  // sibling.
  mirror->set_target_node("../Target");
  auto* lost = parent->make_child<ReflectionNode>();
  lost->set_target_node("../Nobody");
  lost->set_position({5, 5});
  _h->step();
  EXPECT_EQ(mirror->position(), (Vec2{12, 30}));
  EXPECT_EQ(mirror->scale(), (Vec2{2, 1.5}));
  EXPECT_DOUBLE_EQ(mirror->rotation(), -0.25);
  EXPECT_EQ(mirror->modulate(), (Color{1, 0.5, 0.5, 0.8}));
  EXPECT_EQ(lost->position(), (Vec2{5, 5})) << "no target, nothing done";
}

TEST_F(DecorationsTest, EveryMapBackdropStandsOnItsPoolsPictureWithWind) {
  for (const auto* pool : {&battle_scenes::EARLY_MAPS, &battle_scenes::MID_MAPS, &battle_scenes::CHAMPION_MAPS}) {
    // Started afresh for each pool, so pictures must differ within a pool but may be shared
    // between pools.
    std::set<std::string> backgrounds;
    for (std::string_view path : *pool) {
      auto map = instance_widget_scene(path);
      ASSERT_NE(map, nullptr) << path;
      auto* background = map->get_node_as<Sprite2D>("Background");
      ASSERT_NE(background, nullptr) << path;
      EXPECT_TRUE(TextureCache::instance().get(background->texture())) << background->texture();
      backgrounds.insert(background->texture());
      int wind = 0, sway = 0;
      // Only direct children are looked at; wind or sway sprites nested deeper in a map would not
      // be counted.
      for (Node* child : map->children()) {
        wind += node_cast<WindTrails>(child) != nullptr;
        if (auto* s = node_cast<WindSwaySprite>(child)) {
          ++sway;
          EXPECT_TRUE(s->material() && s->material()->shader == "sway") << path;
        }
      }
      EXPECT_GE(wind, 1) << path;
      EXPECT_GE(sway, 1) << path;
    }
    EXPECT_EQ(backgrounds.size(), 3u) << "each map of a pool has a picture of its own";
  }
}

}  // namespace
}  // namespace kelvari::battletest

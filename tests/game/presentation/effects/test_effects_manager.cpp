// The effects service: reached by name, its children in order, the element
// tables, overrides winning on every path, callbacks that run exactly once,
// pooled scene instances (two at once, empty paths, a double end), malformed
// scenes returned at once with one warning, and buff words without a parent.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/core/log.h"
#include "engine/scene/packed_scene.h"
#include "game/presentation/effects/effect_scenes.h"
#include "game/presentation/effects/effects_fixture.h"
#include "game/presentation/effects/effects_manager.h"

namespace kelvari::effects::test {
namespace {

// Drives an installed EffectsManager through its public play and fire calls and reads the outcome
// back from its child renderers, its object pool and captured log lines. Time moves only when a
// test calls step, so a fixed number of frames stands for a known stretch of seconds. Built-in
// effects show up in a renderer's active() list, while scene effects take an instance from the
// pool and hand it back when they end. The idle counts follow one rule: a play call tops the
// scene's pool up to five and then takes one, so four stay idle until the instance returns.
std::string test_scenes_dir() { return (fs::path(__FILE__).parent_path() / "scenes").string(); }

class EffectsManagerTest : public EffectsTest {
 protected:
  void SetUp() override {
    m = &install_effects_manager(h.tree());
    step(1.0 / 60.0);
  }
  // A scene of the test folder (the override scenes no shipped species names yet).
  Scene test_scene(const std::string& name) {
    // Names resolve against the tests' own scenes folder, not against the library behind
    // EffectsManager::scene. The check below is EXPECT rather than ASSERT because a fatal
    // assertion can only be used in a function returning void; after a failed load the caller
    // still receives the empty scene.
    Scene s = library.load(name);
    EXPECT_TRUE(s) << library.last_error();
    return s;
  }
  // A shipped effect scene.
  static Scene shipped(const std::string& path) { return EffectsManager::scene(path); }

  EffectsManager* m = nullptr;
  SceneLibrary library{test_scenes_dir()};
};

TEST_F(EffectsManagerTest, OneServiceReachedByNameWithItsChildrenInOrder) {
  EXPECT_EQ(EffectsManager::find(), m);
  EXPECT_EQ(h.root().get_node("EffectsManager"), m);
  const char* order[] = {"ObjectPool",         "DamagePopupRenderer", "HitFXRenderer",
                         "SwingFXRenderer",    "HealFXRenderer",      "ShieldFXRenderer",
                         "ProjectileRenderer", "BuffPopupRenderer",   "TrinketGrantRenderer"};
  // Fatal on purpose: the loop below indexes children by the table's length, so a missing child
  // must stop the test here.
  ASSERT_EQ(m->child_count(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(m->child(int(i))->node_class().name(), order[i]);
}

TEST_F(EffectsManagerTest, ElementTables) {
  struct Case {
    VfxElement element;
    const char* projectile;
    const char* impact;
    const char* hit;
    const char* swing;
  };
  // Elements without artwork of their own fall back to a default. Only FIRE and POISON have their
  // own projectile and impact keys, and only ELECTRIC has its own hit and swing; WATER and ROCK
  // use the defaults in all four columns.
  const Case cases[] = {{VfxElement::NEUTRAL, "neutral", "proj_neutral", "normal", "normal"},
                        {VfxElement::FIRE, "fire", "proj_fire", "normal", "normal"},
                        {VfxElement::WATER, "neutral", "proj_neutral", "normal", "normal"},
                        {VfxElement::ROCK, "neutral", "proj_neutral", "normal", "normal"},
                        {VfxElement::ELECTRIC, "neutral", "proj_neutral", "electric", "electric"},
                        {VfxElement::POISON, "poison", "proj_poison", "normal", "normal"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(vfx_element_name(c.element)));
    // No step runs inside this loop, so effects of earlier cases are still active; back() picks
    // out the one just started. The flight is 100 long, which makes the expected arc 25.
    m->fire_projectile_for_element(
        {0, 0}, {100, 0}, 0.3, c.element, [] {}, nullptr);
    EXPECT_EQ(m->projectile_renderer().active().back()->key, c.projectile);
    EXPECT_NEAR(m->projectile_renderer().active().back()->arc_height, 25.0, 1e-9) << "a quarter of the distance";
    m->play_proj_hit_fx_for_element({0, 0}, c.element, nullptr);
    EXPECT_EQ(m->hit_renderer().active().back().key, c.impact);
    m->play_hit_fx_for_element({0, 0}, c.element, nullptr);
    EXPECT_EQ(m->hit_renderer().active().back().key, c.hit);
    m->play_swing_fx_for_element({0, 0}, {10, 0}, c.element, nullptr);
    EXPECT_EQ(m->swing_renderer().active().back().key, c.swing);
  }
}

TEST_F(EffectsManagerTest, AnOverrideSceneWinsOnEveryPath) {
  const Scene swing = test_scene("swing.json");
  const Scene impact = shipped("scenes/effects/blixie_buff_impact.json");
  const Scene projectile = shipped("scenes/effects/blixie_buff_projectile.json");
  ASSERT_TRUE(impact && projectile);
  // Taken before the override calls, so the later comparison shows that none of them reached the
  // built-in hit renderer.
  const size_t hits = m->hit_renderer().active().size();
  // The elements are those with a built-in effect of their own: ELECTRIC for swing and hit, FIRE
  // for impact and projectile. If an override were ignored, one of the renderers checked below
  // would gain an entry.
  m->play_swing_fx_for_element({10, 10}, {10, 110}, VfxElement::ELECTRIC, swing);
  m->play_hit_fx_for_element({20, 20}, VfxElement::ELECTRIC, impact);
  m->play_proj_hit_fx_for_element({30, 30}, VfxElement::FIRE, impact);
  int landed = 0;
  m->fire_projectile_for_element(
      {0, 0}, {200, 0}, 0.3, VfxElement::FIRE, [&] { ++landed; }, projectile);
  EXPECT_TRUE(m->swing_renderer().active().empty());
  EXPECT_EQ(m->hit_renderer().active().size(), hits);
  EXPECT_TRUE(m->projectile_renderer().active().empty());
  // Each scene took an instance from its own pool.
  EXPECT_EQ(m->pool().idle(swing->source()), 4u);
  // The first use tops up to five and leaves four; the second adds one to reach five again and
  // takes it. Four are idle and two are out, which is why six are idle once both have finished.
  EXPECT_EQ(m->pool().idle(impact->source()), 4u) << "topped up to five before each of its two uses";
  EXPECT_EQ(m->pool().idle(projectile->source()), 4u);
  // Thirty frames make 0.5 s, longer than the 0.3 s flight, so the landing callback has had its
  // chance to run, and to run wrongly a second time.
  for (int i = 0; i < 30; ++i) step(1.0 / 60.0);
  EXPECT_EQ(landed, 1);
  EXPECT_EQ(m->pool().idle(projectile->source()), 5u) << "the flight returned it";
  EXPECT_EQ(m->pool().idle(swing->source()), 5u);
  EXPECT_EQ(m->pool().idle(impact->source()), 6u);
}

TEST_F(EffectsManagerTest, ASwingSceneIsPlacedAtTheAttackerFacingTheTarget) {
  const Scene swing = test_scene("swing.json");
  // The target lies straight below the attacker: the direction is (0, 100), whose angle with y
  // pointing down is a quarter turn, pi / 2.
  m->play_swing_fx(swing, {40, 50}, {40, 150});
  SwingFX* taken = nullptr;
  // Idle instances are children of the pool too, but hidden. Visibility is what tells the instance
  // in use from the warmed ones.
  for (Node* c : m->pool().children())
    if (auto* s = dynamic_cast<SwingFX*>(c); s && s->visible()) taken = s;
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->global_position(), (Vec2{40, 50}));
  EXPECT_NEAR(taken->rotation(), std::numbers::pi / 2, 1e-12);
  // The scale is drawn from a range, so the test can only check its bounds.
  EXPECT_GE(taken->scale().x, SwingFX::SCALE_MIN);
  EXPECT_LE(taken->scale().x, SwingFX::SCALE_MAX);
}

TEST_F(EffectsManagerTest, EveryCallbackRunsExactlyOnce) {
  int no_scene = 0, not_fireable = 0, unknown = 0;
  // With no scene there is no flight to wait for, so the callback runs before the call returns. A
  // caller that hangs game logic on the landing still gets it.
  m->fire_projectile(nullptr, {0, 0}, {10, 0}, 0.3, [&] { ++no_scene; });
  EXPECT_EQ(no_scene, 1) << "during the call";
  LogCapture log;
  const Scene impact = shipped("scenes/effects/blixie_buff_impact.json");
  // This scene loads correctly but is an impact, not a projectile. The instance has already been
  // taken when that is noticed, so it has to go back to the pool as well as the callback being
  // run.
  m->fire_projectile(impact, {0, 0}, {10, 0}, 0.3, [&] { ++not_fireable; });
  EXPECT_EQ(not_fireable, 1);
  EXPECT_TRUE(log.contains("EffectsManager: Projectile scene is missing the 'projectile' script!"));
  EXPECT_EQ(m->pool().idle(impact->source()), 5u) << "returned at once";
  m->fire_named_projectile(
      "meteor", {0, 0}, {10, 0}, 0.3, [&] { ++unknown; }, 10);
  EXPECT_EQ(unknown, 1);
  // Half a second outlasts the 0.3 s each flight was given. A callback that was also queued for
  // the landing would push the sum above three.
  for (int i = 0; i < 30; ++i) step(1.0 / 60.0);
  EXPECT_EQ(no_scene + not_fireable + unknown, 3);
}

TEST_F(EffectsManagerTest, TwoHitsOfOneSceneInAFrameUseTwoInstances) {
  const Scene impact = shipped("scenes/effects/blixie_buff_impact.json");
  m->play_hit_fx(impact, {10, 10});
  // The first instance is still playing, so this call has to take another. Sharing one would move
  // the first hit from x = 10 to x = 90.
  m->play_hit_fx(impact, {90, 10});
  std::vector<HitFX*> shown;
  for (Node* c : m->pool().children())
    if (auto* hit = dynamic_cast<HitFX*>(c); hit && hit->visible()) shown.push_back(hit);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0], shown[1]);
  // After both end, the four left idle and the two returned make at least six.
  for (int i = 0; i < 30; ++i) step(1.0 / 60.0);
  EXPECT_GE(m->pool().idle(impact->source()), 6u);
}

TEST_F(EffectsManagerTest, AnInstanceOfAPathlessSceneIsFreedNotPooled) {
  const Scene unnamed = library.load_from_text("", R"({"root": {"type": "SwingFX", "children": [
      {"type": "AnimationPlayer", "name": "Anim", "animations": {"swing": {"length": 0.1, "tracks": []}}}]}})");
  ASSERT_TRUE(unnamed) << library.last_error();
  m->play_swing_fx(unnamed, {0, 0}, {1, 0});
  // Twenty frames are about 0.33 s, well past the 0.1 s animation, so the played instance has
  // ended and its deletion has been carried out.
  for (int i = 0; i < 20; ++i) step(1.0 / 60.0);
  size_t swings = 0;
  for (Node* c : m->pool().children()) swings += dynamic_cast<SwingFX*>(c) != nullptr;
  EXPECT_EQ(swings, 4u) << "the four warmed ones stay idle; the played one is gone";
  EXPECT_EQ(m->pool().idle(""), 4u);
}

TEST_F(EffectsManagerTest, AnInstanceThatEndsTwiceIsReturnedOnce) {
  const Scene swing = test_scene("swing.json");
  m->play_swing_fx(swing, {0, 0}, {1, 0});
  SwingFX* taken = nullptr;
  for (Node* c : m->pool().children())
    if (auto* s = dynamic_cast<SwingFX*>(c); s && s->visible()) taken = s;
  ASSERT_TRUE(taken);
  // The signal is emitted by hand, twice in a row. Four were idle, so a correct return gives five;
  // counting the second signal as another return would give six and put the same node in the pool
  // twice.
  taken->animation_finished.emit();
  taken->animation_finished.emit();
  EXPECT_EQ(m->pool().idle(swing->source()), 5u);
  // Taken again and played anew: the old connection cannot return it early.
  m->play_swing_fx(swing, {0, 0}, {1, 0});
  // Five were idle, so no top-up was needed and one was taken. A count of five here would mean the
  // instance had gone back while it was still playing.
  EXPECT_EQ(m->pool().idle(swing->source()), 4u);
}

TEST_F(EffectsManagerTest, MalformedScenesComeBackAtOnceWithOneWarningEach) {
  struct Case {
    const char* file;
    const char* warning;
  };
  const Case cases[] = {{"heal_as_hit.json", "never says it has finished"}, {"popup_as_hit.json", "cannot be played"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Scene scene = test_scene(c.file);
    LogCapture log;
    m->play_hit_fx(scene, {0, 0});
    // The second play of the same scene must be returned like the first but must not log again, so
    // the expected count stays at one.
    m->play_hit_fx(scene, {5, 0});
    EXPECT_EQ(log.count(c.warning), 1u) << "one warning per scene";
    EXPECT_EQ(m->pool().idle(scene->source()), 5u) << "both returned at once";
  }
}

TEST_F(EffectsManagerTest, IdleInstancesFreedBehindThePoolsBackAreReplaced) {
  const Scene swing = test_scene("swing.json");
  m->pool().warm_pool(swing, 2);
  // Frees the idle nodes directly, without telling the pool. The deletions happen in the next
  // step, and idle() must then no longer count the dead entries.
  for (Node* c : m->pool().children()) c->queue_free();
  step(1.0 / 60.0);
  EXPECT_EQ(m->pool().idle(swing->source()), 0u);
  // With nothing idle, get_instance builds a new node and tags it with its pool key. It does not
  // top the pool up to five as the play calls do, which is why only one instance is idle at the
  // end.
  const NodeRef<Node> fresh = m->pool().get_instance(swing);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(to_str(fresh->get_meta(ObjectPool::POOL_KEY)), swing->source());
  NodeRef<Node> gone = m->pool().get_instance(swing);
  // The node dies while it is checked out, so the reference no longer leads to a live node when it
  // reaches recycle.
  gone->queue_free();
  step(1.0 / 60.0);
  m->pool().recycle(gone);  // ignored
  m->pool().recycle(fresh);
  EXPECT_EQ(m->pool().idle(swing->source()), 1u);
  EXPECT_EQ(m->pool().get_instance(nullptr), NodeRef<Node>());
  m->pool().clear_pools();
  step(1.0 / 60.0);
  EXPECT_EQ(m->pool().idle(swing->source()), 0u);
}

TEST_F(EffectsManagerTest, ABuffWordWithoutAParentRisesOnTheWorldCanvas) {
  m->play_buff_popup({120, 80}, "+1 attack", Color{1, 1, 0, 1});
  // One step lets the word be placed; at 0.1 s it is still rising. Its origin stays at the anchor.
  step(0.1);
  const auto& popup = m->buff_popup_renderer().active().back();
  EXPECT_EQ(popup.ci->parent(), &m->buff_popup_renderer());
  EXPECT_EQ(popup.ci->global_transform().origin, (Vec2{120, 80}));
  EXPECT_EQ(popup.text, "+1 ATTACK");
}

TEST_F(EffectsManagerTest, TrinketGrantsPauseCancelAndClearThroughTheService) {
  const auto icon = test_texture(16, 16);
  m->set_trinket_grants_paused(true);
  // Requested while paused: half a second passes and the grant still has not started.
  m->play_trinket_grant({0, 0}, icon);
  step(0.5);
  EXPECT_TRUE(m->trinket_grant_renderer().active().empty());
  m->clear_trinket_grants();
  // Clearing also lifts the pause, so the grants requested next can start without a separate
  // unpause.
  EXPECT_FALSE(m->trinket_grant_renderer().paused());
  m->play_trinket_grant({0, 0}, icon);
  m->play_trinket_grant({0, 0}, icon);
  // A short step starts the first of the two grants while the second still waits its turn.
  // Cancelling drops only the waiting one, so after another 0.5 s one is active, not two.
  step(0.01);
  m->cancel_pending_trinket_grants();
  step(0.5);
  EXPECT_EQ(m->trinket_grant_renderer().active().size(), 1u);
}

}  // namespace
}  // namespace kelvari::effects::test

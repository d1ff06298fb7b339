// Effect scenes as content gives them: which scene fits which path (an
// unknown class, a missing child or animation, a class that fits no path),
// the content checker reporting them through the presentation's check, and
// the scene classes' own starts.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene/animation.h"
#include "engine/scene/packed_scene.h"
#include "engine/ui/label.h"
#include "game/database/content_checker.h"
#include "game/database/game_database.h"
#include "game/presentation/effects/effect_scenes.h"
#include "game/presentation/effects/effects_fixture.h"

namespace kelvari::effects::test {
namespace {

// Found next to this source file through the path the compiler recorded, so the source tree must
// be present when the tests run.
std::string test_scenes_dir() { return (fs::path(__FILE__).parent_path() / "scenes").string(); }

TEST(EffectScenes, EachSceneFitsItsPathsAndNoOther) {
  struct Case {
    const char* root;  // "content" or "tests"
    const char* file;
    EffectSceneKind kind;
    // Otherwise a fragment the single reported problem must contain, not the whole message.
    const char* problem;  // "" when it serves
  };
  // The two blixie scenes each appear twice, once under the kind they serve and once under the
  // other, so a checker that accepted or refused a file whatever the kind would fail.
  const Case cases[] = {
      {"tests", "swing.json", EffectSceneKind::SWING, ""},
      {"tests", "shield_as_hit.json", EffectSceneKind::HIT, ""},
      {"content", "scenes/effects/blixie_buff_impact.json", EffectSceneKind::HIT, ""},
      {"content", "scenes/effects/blixie_buff_projectile.json", EffectSceneKind::PROJECTILE, ""},
      {"content", "scenes/effects/blixie_buff_impact.json", EffectSceneKind::PROJECTILE, "cannot fly"},
      {"content", "scenes/effects/blixie_buff_projectile.json", EffectSceneKind::HIT, "cannot play as a hit"},
      {"tests", "heal_as_hit.json", EffectSceneKind::HIT, "a HealEffect cannot play as a hit effect"},
      {"tests", "popup_as_hit.json", EffectSceneKind::SWING, "a DamagePopup cannot play as a swing effect"},
      {"tests", "hit_without_fx.json", EffectSceneKind::HIT, "has no animation \"fx\""},
      {"tests", "unknown_class.json", EffectSceneKind::HIT, "ScriptedExplosion"},
      {"tests", "no_such_file.json", EffectSceneKind::HIT, "no_such_file.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string root = std::string(c.root) == "tests" ? test_scenes_dir() : content_dir().string();
    const auto problems = check_effect_scene_file(root, c.file, c.kind);
    if (*c.problem == 0) {
      // The streamed message is evaluated only when the expectation fails, so front() is never
      // called on an empty list.
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      // One broken scene gives exactly one problem. The assertion is fatal, which also protects
      // the index below.
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
  }
}

TEST(EffectScenes, TheCheckerOpensEveryEffectSceneContentNames) {
  LogCapture quiet;
  const GameDatabase db;
  ContentCheckOptions options;
  options.check_effect_scene = [](const std::string& path, EffectSceneKind kind) {
    return check_effect_scene_file(content_dir().string(), path, kind);
  };
  EXPECT_TRUE(check_content(db, options).empty()) << "the shipped scenes serve";

  // Every scene swapped for a malformed one: each name is reported.
  std::vector<std::string> asked;
  // Records the path content asked for but always opens the same unsuitable file, so every request
  // must fail whatever it names.
  options.check_effect_scene = [&](const std::string& path, EffectSceneKind kind) {
    asked.push_back(path);
    return check_effect_scene_file(test_scenes_dir(), "heal_as_hit.json", kind);
  };
  const auto problems = check_content(db, options);
  // Without this, a checker that asked for nothing and reported nothing would satisfy the size
  // comparison below.
  EXPECT_FALSE(asked.empty());
  ASSERT_EQ(problems.size(), asked.size());
  bool blixie = false;
  // One message has to carry all three: the content entry, the scene path it names, and the
  // reason. The path must come from content, since the file really opened was heal_as_hit.json.
  for (const auto& p : problems)
    blixie = blixie || (p.find("blixie_ability") != std::string::npos &&
                        p.find("scenes/effects/blixie_buff_impact.json") != std::string::npos &&
                        p.find("HealEffect") != std::string::npos);
  EXPECT_TRUE(blixie) << problems.front();
}

class EffectSceneClasses : public EffectsTest {
 protected:
  // Scene files name their classes as text, so the classes must be registered before a test
  // instantiates one.
  void SetUp() override { register_effect_scene_classes(); }
};

TEST_F(EffectSceneClasses, AHitWithoutRandomRotationStaysUprightAtARandomSize) {
  SceneLibrary library(content_dir().string());
  auto node = library.instantiate("scenes/effects/blixie_buff_impact.json");
  ASSERT_TRUE(node);
  // Ownership moves from the library's node to the tree and hit stays a borrowed pointer. The
  // static_cast is unchecked and relies on the root of this file being a HitFX.
  auto* hit = h.root().add_child(std::unique_ptr<HitFX>(static_cast<HitFX*>(node.release())));
  hit->set_random_rotation(false);
  int ended = 0;
  hit->animation_finished.connect([&] { ++ended; });
  // Twenty starts with no frame between them sample the random size repeatedly; each must be
  // upright, within range and equally scaled on both axes.
  for (int i = 0; i < 20; ++i) {
    hit->play_animation();
    EXPECT_EQ(hit->rotation(), 0.0);
    EXPECT_GE(hit->scale().x, HitFX::SCALE_MIN);
    EXPECT_LE(hit->scale().x, HitFX::SCALE_MAX);
    EXPECT_EQ(hit->scale().x, hit->scale().y);
  }
  // A third of a second lets the last start run out. The nineteen starts it replaced must not
  // signal an end of their own, hence a count of one.
  for (int i = 0; i < 20; ++i) step(1.0 / 60.0);
  EXPECT_EQ(ended, 1) << "the player's end is the scene's end";
}

TEST_F(EffectSceneClasses, ReplayingAPopupRestartsItWithTheNewText) {
  SceneLibrary library(test_scenes_dir());
  auto node = library.instantiate("popup_as_hit.json");
  ASSERT_TRUE(node);
  auto* popup = h.root().add_child(std::unique_ptr<DamagePopup>(static_cast<DamagePopup*>(node.release())));
  step(1.0 / 60.0);
  auto* player = dynamic_cast<AnimationPlayer*>(popup->find_child("Anim"));
  // Covers both a missing child and one of another type, as dynamic_cast gives null for either.
  ASSERT_TRUE(player);
  popup->play_animation("12", Color{1, 0, 0, 1}, 2.0);
  // Moves the player off its first frame and, with the next line, leaves the popup nearly
  // transparent, so the replay has real state to undo.
  step(0.2);
  popup->set_modulate(Color{1, 1, 1, 0.2});
  popup->play_animation("30", Color{0, 1, 0, 1}, 1.5);
  // No frame is stepped after the replay, so the restart must take effect within play_animation
  // itself.
  EXPECT_EQ(player->current_position(), 0.0) << "from its first frame";
  EXPECT_EQ(dynamic_cast<Label*>(popup->find_child("Label"))->text(), "30");
  // The new size replaces the earlier 2.0 instead of multiplying it, which would give 3.0.
  EXPECT_EQ(popup->scale(), (Vec2{1.5, 1.5}));
  EXPECT_EQ(popup->modulate().a, 1.0);
}

}  // namespace
}  // namespace kelvari::effects::test

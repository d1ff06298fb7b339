#pragma once
// Effect scenes that content names: a species' own swing, strike, projectile
// and projectile impact, and the custom projectiles and impacts an ability
// fires. They are scene files of the effects' registered node classes (data,
// never code); the content checker opens each one through a check that the
// presentation provides, since only it knows those classes.

#include <string>
#include <vector>

namespace kelvari {

// Which of the effects service's paths a scene is played on.
enum class EffectSceneKind { SWING, HIT, PROJECTILE };

struct NamedEffectScene {
  std::string path;  // relative to the content folder
  EffectSceneKind kind = EffectSceneKind::HIT;
  std::string field;  // what names it, for the report
};

// Implemented by abilities that fire scenes of their own.
class EffectSceneSource {
 public:
  virtual ~EffectSceneSource() = default;
  virtual std::vector<NamedEffectScene> effect_scenes() const = 0;
};

}  // namespace kelvari

#pragma once
// Effects that content gives as whole scenes (a species' own swing, strike,
// projectile and impact; an ability's custom projectile and impact): six node
// classes that scene files name, each with its start operation and its end.
//
// What the effects service asks of a scene is said by interfaces instead of
// looking methods up by name: a playable effect starts without arguments
// (`PlayableEffect`) and tells when it is over (`EndingEffect`); a fireable one
// flies to a target and calls back once (`FireableEffect`). Scenes are data:
// a file can only name these registered classes, never bring code of its own.
//
// | class           | children it needs                                  | start            | end                   |
// |-----------------|----------------------------------------------------|------------------|-----------------------|
// | DamagePopup     | Label "Label", AnimationPlayer with "popup"        | play_animation(text, colour, scale) |
// animation_finished | | HealEffect      | Particles2D "BubbleParticles" and "HealParticles"  | play_animation   |
// finished              | | HitFX           | AnimationPlayer with "fx", a Particles2D           | play_animation   |
// animation_finished    | | SwingFX         | AnimationPlayer with "swing"                       | play_animation   |
// animation_finished    | | Projectile      | none                                               | fire             |
// the callback          | | ShieldEffect    | AnimationPlayer with "shield_fx"                   | play_animation   |
// animation_finished    |

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/control.h"
#include "game/database/effect_scene_source.h"

namespace kelvari {
class AnimationPlayer;
class Label;
class Particles2D;
class SoundEffect;
class PackedScene;
}  // namespace kelvari

namespace kelvari::effects {

class PlayableEffect {
 public:
  virtual ~PlayableEffect() = default;
  virtual void play_animation() = 0;
};

class EndingEffect {
 public:
  virtual ~EndingEffect() = default;
  Signal<> animation_finished;
};

class FireableEffect {
 public:
  virtual ~FireableEffect() = default;
  virtual void fire(Vec2 start_pos, Vec2 target_pos, double duration, double arc_height,
                    std::function<void()> on_hit) = 0;
};

// The number popup as a scene; its taker plays it with the text and returns it.
class DamagePopup : public Control, public EndingEffect {
  KELVARI_NODE(DamagePopup, Control)

 public:
  void play_animation(const std::string& text, const Color& color = Color{1, 1, 1, 1}, double target_scale = 1.0);

 protected:
  void on_ready() override;

 private:
  Label* _label = nullptr;
  AnimationPlayer* _player = nullptr;
  ScopedConnection _end;
};

// Heal bubbles and sparkles as a scene; `finished` when the bubbles' burst is over.
class HealEffect : public Node2D, public PlayableEffect {
  KELVARI_NODE(HealEffect, Node2D)

 public:
  void play_animation() override;
  Signal<> finished;
  // Paths of SoundEffect assets, all played at the start.
  const Dict& sfx_list() const { return _sfx_paths; }
  void set_sfx_list(const Dict& paths);

 protected:
  void on_ready() override;

 private:
  Particles2D* _bubbles = nullptr;
  Particles2D* _sparkles = nullptr;
  Dict _sfx_paths = Dict::array();
  std::vector<std::shared_ptr<SoundEffect>> _sfx;
  ScopedConnection _end;
};

class HitFX : public Node2D, public PlayableEffect, public EndingEffect {
  KELVARI_NODE(HitFX, Node2D)

 public:
  static constexpr double SCALE_MIN = 0.8, SCALE_MAX = 1.2;
  void play_animation() override;
  const std::string& sfx() const { return _sfx_path; }
  void set_sfx(const std::string& path);
  bool random_rotation() const { return _random_rotation; }
  void set_random_rotation(bool on) { _random_rotation = on; }

 protected:
  void on_ready() override;

 private:
  AnimationPlayer* _player = nullptr;
  Particles2D* _particles = nullptr;
  std::string _sfx_path;
  std::shared_ptr<SoundEffect> _sfx;
  bool _random_rotation = true;
  ScopedConnection _end;
};

class SwingFX : public Node2D, public PlayableEffect, public EndingEffect {
  KELVARI_NODE(SwingFX, Node2D)

 public:
  static constexpr double SCALE_MIN = 0.9, SCALE_MAX = 1.1;
  void play_animation() override;

 protected:
  void on_ready() override;

 private:
  AnimationPlayer* _player = nullptr;
  ScopedConnection _end;
};

class ShieldEffect : public Node2D, public PlayableEffect, public EndingEffect {
  KELVARI_NODE(ShieldEffect, Node2D)

 public:
  void play_animation() override;
  const Dict& sfx_list() const { return _sfx_paths; }
  void set_sfx_list(const Dict& paths);

 protected:
  void on_ready() override;

 private:
  AnimationPlayer* _player = nullptr;
  Dict _sfx_paths = Dict::array();
  std::vector<std::shared_ptr<SoundEffect>> _sfx;
  ScopedConnection _end;
};

// A projectile as a scene: flies on the arc in scaled time and calls back once.
class Projectile : public Node2D, public FireableEffect {
  KELVARI_NODE(Projectile, Node2D)

 public:
  Projectile();
  void fire(Vec2 start_pos, Vec2 target_pos, double duration, double arc_height, std::function<void()> on_hit) override;
  bool is_flying() const { return _is_flying; }

 protected:
  void process(double delta) override;

 private:
  Vec2 _start_pos, _target_pos, _last_pos;
  double _duration = 0, _arc_height = 0, _time_elapsed = 0;
  std::function<void()> _on_hit;
  bool _is_flying = false;
};

// The six classes, for scene files.
void register_effect_scene_classes();

std::string_view effect_scene_kind_name(EffectSceneKind kind);

// What is wrong with an effect scene for a path: an unknown class (the file
// does not load), a missing child or animation its class needs, or a class
// that fits no path. Empty when it serves. `scene` is the loaded file (null
// when it did not load; `load_error` says why).
std::vector<std::string> check_effect_scene(const PackedScene* scene, const std::string& load_error,
                                            EffectSceneKind kind);
// The same for a file under `content_root` (the content checker's hook).
std::vector<std::string> check_effect_scene_file(const std::string& content_root, const std::string& path,
                                                 EffectSceneKind kind);

}  // namespace kelvari::effects

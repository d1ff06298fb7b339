/*
 * Declares two renderer nodes built to one pattern: tuning constants, plain records for running
 * effects, and the pools and lists that hold them. play() appends a record, process() advances it
 * each frame until its parts have ended, and fx_finished then fires once for that record. A record
 * points at drawing items borrowed from its renderer's pools and gives them back together. The
 * sampling functions are static and work from their arguments and the constants, so they can be
 * called without a node.
 */
#pragma once
// Heals and strikes, simulated without a particle system: one canvas item per
// particle. A heal is four rising bubbles and four sparkles around a creature,
// integrated step by step; a strike is one impact sprite with eight sparks
// whose paths are closed-form, so a spark costs one evaluation and one draw a
// frame however long the frame was.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/scene/canvas_item.h"
#include "game/presentation/effects/effect_item.h"
#include "game/presentation/effects/keyframes.h"
#include "game/presentation/effects/pooled_renderer.h"

namespace kelvari::effects {

class HealFXRenderer : public Node2D {
  KELVARI_NODE(HealFXRenderer, Node2D)

 public:
  static constexpr int BUBBLE_COUNT = 4;
  static constexpr double BUBBLE_LIFETIME = 0.7;
  static constexpr double BUBBLE_LIFETIME_RANDOM = 0.5;
  static constexpr double BUBBLE_EXPLOSIVENESS = 0.7;
  static constexpr double BUBBLE_EMISSION_RADIUS = 25.0;
  static constexpr Vec2 BUBBLE_GRAVITY{0, -50};
  // Turns per second around the heal's position, in either direction.
  static constexpr double BUBBLE_ORBIT_VEL_MIN = -0.2, BUBBLE_ORBIT_VEL_MAX = 0.2;
  static constexpr double BUBBLE_TANGENTIAL_MIN = -50.0, BUBBLE_TANGENTIAL_MAX = 50.0;
  static constexpr double BUBBLE_DAMPING_MIN = 10.0, BUBBLE_DAMPING_MAX = 20.0;
  static constexpr double BUBBLE_SCALE_MIN = 1.0, BUBBLE_SCALE_MAX = 1.4;
  static constexpr Vec2 BUBBLE_OFFSET{0, 7};
  static constexpr int BUBBLE_HFRAMES = 4;

  static constexpr int HEAL_COUNT = 4;
  static constexpr double HEAL_LIFETIME = 0.5;
  static constexpr double HEAL_LIFETIME_RANDOM = 0.5;
  // At 1.0 all sparkles would start together; 0.8 leaves a fifth of 0.5 s, so delays reach 0.1 s.
  static constexpr double HEAL_EXPLOSIVENESS = 0.8;
  static constexpr double HEAL_EMISSION_RADIUS = 30.0;
  static constexpr Vec2 HEAL_GRAVITY{0, -50};
  static constexpr double HEAL_VELOCITY_MAX = 10.0;
  static constexpr double HEAL_TANGENTIAL_MIN = -50.0, HEAL_TANGENTIAL_MAX = 50.0;
  static constexpr double HEAL_DAMPING_MIN = 10.0, HEAL_DAMPING_MAX = 20.0;
  static constexpr Vec2 HEAL_OFFSET{0, 5};
  static constexpr int HEAL_HFRAMES = 4;

  // Over the bubble's life fraction; the rest value is the last key's.
  static constexpr LinearTable<double, 5> BUBBLE_SCALE_CURVE{
      {{0.0, 0.132}, {0.056, 1.0}, {0.401, 0.832}, {0.707, 1.0}, {1.0, 0.803}}, 0.803};
  // Alpha of the bubble: halfway through the last stretch, at 0.8475 of its life, it is 0.5.
  static constexpr LinearTable<double, 3> BUBBLE_COLOR_RAMP{{{0.0, 1.0}, {0.695, 1.0}, {1.0, 0.0}}, 0.0};
  // Multiplies the bubble's anim_offset; as it falls below 1 near the end, the frame can step
  // back.
  static constexpr LinearTable<double, 3> BUBBLE_ANIM_CURVE{{{0.0, 1.0}, {0.757, 1.0}, {1.0, 0.489}}, 0.489};

  static constexpr int PARTICLES = BUBBLE_COUNT + HEAL_COUNT;
  // Room for 50 heals of eight items each, 400 in all.
  static constexpr int POOL_SIZE = 50 * PARTICLES;
  static constexpr int Z_INDEX = 20;
  static constexpr std::string_view BUBBLE_SHEET = "art/effects/heal_bubbles.png";
  static constexpr std::string_view SPARKLE_SHEET = "art/effects/heal_sparkles.png";
  static constexpr std::string_view BUBBLE_SFX = "audio/sfx/heal_bubble.json";
  static constexpr std::string_view SHINE_SFX = "audio/sfx/heal_shine.json";

  enum class Kind { BUBBLE, SPARKLE };
  // The start values are drawn in play(); of the motion values only offset and velocity change
  // afterwards, advanced by process().
  struct Particle {
    EffectItem* ci = nullptr;
    Kind type = Kind::BUBBLE;
    Vec2 offset;
    Vec2 velocity;
    double orbit_vel = 0;
    double tangential_accel = 0;
    double damping = 0;
    double lifetime = 1;
    // Seconds after play() at which the particle is born; its lifetime counts from there.
    double spawn_delay = 0;
    double scale = 1;
    double anim_offset = 0;
  };
  // Bubbles fill the first four slots and sparkles the rest; one clock serves all eight.
  struct Heal {
    Vec2 pos;
    std::array<Particle, PARTICLES> particles;
    double elapsed = 0;
  };

  HealFXRenderer();
  void play(Vec2 pos);
  Signal<> fx_finished;

  const std::vector<Heal>& active() const { return _active_fx; }
  std::vector<Heal>& active_for_test() { return _active_fx; }
  size_t pooled() const { return _pool.idle(); }
  // Sheet frames at a life fraction: a bubble's by its animation offset, a sparkle's in quarters.
  static int bubble_frame(double life, double anim_offset);
  static int sparkle_frame(double life);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  // Keeps the idle items; those of running heals are reached through _active_fx.
  ItemPool _pool;
  std::vector<Heal> _active_fx;
  std::shared_ptr<Texture> _bubbles;
  std::shared_ptr<Texture> _sparkles;
  std::array<std::shared_ptr<SoundEffect>, 2> _sfx_list;
  // True between entering and leaving the tree; play() does nothing while it is false.
  bool _started = false;
};

class HitFXRenderer : public Node2D {
  KELVARI_NODE(HitFXRenderer, Node2D)

 public:
  static constexpr double SPRITE_DURATION = 0.2;
  // Times are in seconds, with frames held for 0.1, 0.05 and 0.05 s, so t = 0.12 shows frame 1.
  // The last key asks for frame 2, so a strip needs three frames.
  static constexpr StepKey FRAME_KEYS[] = {{0.0, 0}, {0.1, 1}, {0.15, 2}};
  // Also in seconds, unlike COLOR_RAMP, which runs over a spark's life fraction; at 0.15 s alpha
  // is 0.5. Read only for types with has_fade.
  static constexpr LinearTable<double, 3> FADE_KEYS{{{0.0, 1.0}, {0.1, 1.0}, {0.2, 0.0}}, 0.0};
  static constexpr int PARTICLE_COUNT = 8;
  static constexpr double PARTICLE_LIFETIME = 0.5;
  static constexpr double PARTICLE_LIFETIME_RANDOM = 0.5;
  static constexpr double EMISSION_RADIUS = 20.0;
  // Half-angle to each side of the strike's rotation; pi makes the spread a full circle.
  static constexpr double SPREAD_ANGLE = 3.14159265358979323846;
  static constexpr Vec2 GRAVITY{0, 500};
  static constexpr double VELOCITY_MIN = 200.0, VELOCITY_MAX = 500.0;
  // Negative, so it brakes along the starting direction: a spark launched at 500 loses 250 in 0.5
  // s.
  static constexpr double LINEAR_ACCEL = -500.0;
  static constexpr double PARTICLE_SCALE_MIN = 0.3, PARTICLE_SCALE_MAX = 0.5;
  static constexpr double SPRITE_SCALE_MIN = 0.8, SPRITE_SCALE_MAX = 1.2;
  static constexpr double FADE_OUT_FROM = 0.8;  // of a spark's life
  // White, then yellow, orange and red, each held, with short blends between.
  static constexpr LinearTable<Color, 8> COLOR_RAMP{{{0.0, {1.0, 1.0, 1.0, 1.0}},
                                                     {0.152, {1.0, 1.0, 1.0, 1.0}},
                                                     {0.205, {0.973, 0.973, 0.314, 1.0}},
                                                     {0.415, {0.973, 0.973, 0.314, 1.0}},
                                                     {0.455, {0.973, 0.565, 0.094, 1.0}},
                                                     {0.71, {0.973, 0.565, 0.094, 1.0}},
                                                     {0.737, {0.973, 0.188, 0.031, 1.0}},
                                                     {1.0, {0.973, 0.188, 0.031, 1.0}}},
                                                    {0.973, 0.188, 0.031, 1.0}};
  static constexpr int SPRITE_POOL_SIZE = 50;
  static constexpr int PARTICLE_POOL_SIZE = 50 * PARTICLE_COUNT;
  static constexpr int Z_INDEX = 20;
  static constexpr std::string_view SPARK_TEXTURE = "art/effects/spark.png";
  static constexpr std::string_view DEFAULT_SFX = "audio/sfx/tackle.json";
  static constexpr std::string_view FIRE_HIT_SFX = "audio/sfx/fire_projectile_hit.json";

  // What strikes of one kind share; it is held as const once registered, so a running strike never
  // sees it change.
  struct FxType {
    std::shared_ptr<Texture> texture;
    int hframes = 1;
    int frame_width = 0;
    int frame_height = 0;
    Vec2 sprite_scale{1, 1};
    bool has_fade = false;
    // Null means the default sound.
    std::shared_ptr<SoundEffect> sfx;
  };
  // The start values are set in play() and only read by process(), which derives position, colour
  // and end from them and the strike's clock.
  struct Spark {
    EffectItem* ci = nullptr;
    Vec2 offset;
    Vec2 velocity;
    double lifetime = 0.5;
    double scale = 1;
  };
  struct Hit {
    std::string key;
    EffectItem* sprite_ci = nullptr;
    std::array<Spark, PARTICLE_COUNT> particles;
    Vec2 pos;
    double rotation = 0;
    double scale = 1;
    // Seconds since play(), the one clock for sprite and sparks.
    double elapsed = 0;
    std::shared_ptr<const FxType> config;  // kept even if the type is registered anew
    // Set once the sprite has been cleared and hidden, so later frames skip it while the sparks
    // fly on.
    bool sprite_done = false;
    bool particles_done = false;
  };

  HitFXRenderer();
  void play(Vec2 pos, std::string_view fx_key = "normal");
  // Replaces a type already under the key. A null texture is allowed: strikes then show sparks
  // only.
  void register_fx(const std::string& key, std::shared_ptr<Texture> texture, int hframes, Vec2 sprite_scale,
                   bool has_fade, std::shared_ptr<SoundEffect> sfx = nullptr);
  bool has_fx(std::string_view key) const;
  Signal<> fx_finished;

  const std::vector<Hit>& active() const { return _active_fx; }
  std::vector<Hit>& active_for_test() { return _active_fx; }
  size_t pooled_sprites() const { return _sprite_pool.idle(); }
  size_t pooled_particles() const { return _particle_pool.idle(); }
  // A spark's colour at its life fraction, the last 20 % fading out.
  static Color spark_color(double life);
  // Where a spark is `t` s after the strike, from its start alone.
  static Vec2 spark_position(Vec2 anchor, const Spark& spark, double t);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  ItemPool _sprite_pool;
  ItemPool _particle_pool;
  std::vector<Hit> _active_fx;
  // The transparent comparison lets find() take a string_view without building a string.
  std::map<std::string, std::shared_ptr<const FxType>, std::less<>> _fx_types;
  std::shared_ptr<Texture> _spark;
  std::shared_ptr<SoundEffect> _default_sfx;
  bool _started = false;
};

}  // namespace kelvari::effects

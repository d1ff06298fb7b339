#pragma once
// Projectiles in flight: named types of up to four parts (a sprite that turns
// with the flight, a circle or diamond head, a ribbon trail drawn as one
// triangle list, layers of particles left behind in the world), flown from a
// start to a target on an upward arc in a given time, calling the caller back
// once on arrival.
//
// A flight may be bound to a node: it stands still while that node cannot
// process and vanishes without its callback when the node is freed or its
// flights are cancelled. A callback may fire new flights (first moved on the
// next frame) and cancel bound ones: the active list is only appended to
// during the walk, and flights that end or are cancelled are swept after it,
// so none is skipped or cleaned up twice. A flight of no length lands at its
// first update.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/scene/canvas_item.h"
#include "game/presentation/effects/effect_item.h"
#include "game/presentation/effects/pooled_renderer.h"

namespace kelvari::effects {

struct SpriteConfig {
  std::shared_ptr<Texture> texture;  // drawn centred
  Vec2 scale{1, 1};
  Color modulate{1, 1, 1, 1};
  int z_offset = 2;
  explicit SpriteConfig(std::shared_ptr<Texture> t = nullptr) : texture(std::move(t)) {}
};

struct ParticleLayerConfig {
  std::shared_ptr<Texture> texture;  // a strip of `hframes` frames
  int amount = 10;                   // alive at most; with the lifetime, the rate
  double lifetime = 0.1;
  double emission_radius = 5.0;
  double spread = 3.14159265358979323846;  // radians either way
  Vec2 direction{-1, 0};                   // in the flight's frame: backward
  double velocity_min = 0.0, velocity_max = 20.0;
  double scale_min = 0.3, scale_max = 0.5;
  Color modulate{1, 1, 1, 1};
  Color color{1, 1, 1, 1};
  Color color_ramp_start{1, 1, 1, 1};
  Color color_ramp_end{1, 1, 1, 1};
  bool has_color_ramp = false;
  int hframes = 1;
  double anim_speed = 0.0;  // passes through the frames per life
  int z_offset = 3;
  double scale_curve_mid = 1.0;
  double scale_curve_end = 0.42;
};

struct LineTrailConfig {
  Color color{1, 1, 1, 1};       // at the head
  Color color_tail{1, 1, 1, 1};  // at the tail end, with the ramp
  bool use_color_ramp = false;
  double alpha_tail = 0.0;
  int max_points = 15;
  double max_length = 0.0;  // above 0: cut to this length instead of a count
  double width_start = 8.0;
  double width_end = 0.0;
  Vec2 offset{-10, 0};
  int z_offset = 1;
};

struct HeadShapeConfig {
  enum class Shape { CIRCLE = 0, DIAMOND = 1 };
  Shape shape = Shape::CIRCLE;
  double size = 5.0;
  Color color{1, 1, 1, 1};
  int z_offset = 2;
  explicit HeadShapeConfig(Shape s = Shape::CIRCLE, double sz = 5.0, Color c = {1, 1, 1, 1}, int z = 2)
      : shape(s), size(sz), color(c), z_offset(z) {}
};

struct ProjectileType {
  std::optional<SpriteConfig> sprite;
  std::optional<HeadShapeConfig> head;
  std::optional<LineTrailConfig> line_trail;
  std::vector<ParticleLayerConfig> particle_layers;
};

class ProjectileRenderer : public Node2D {
  KELVARI_NODE(ProjectileRenderer, Node2D)

 public:
  static constexpr int SPRITE_POOL_SIZE = 20;
  static constexpr int PARTICLE_POOL_SIZE = 200;
  static constexpr int TRAIL_POOL_SIZE = 20;
  static constexpr int SPRITE_Z = 2, PARTICLE_Z = 3, TRAIL_Z = 1;
  static constexpr double CORE_WHITENING = 0.8;  // the diamond's core, blended toward white
  // Ribbon points kept ready per flight: a length-capped ribbon of a fast flight
  // holds a few dozen.
  static constexpr size_t TRAIL_ROOM = 96;

  struct Particle {
    EffectItem* ci = nullptr;
    bool alive = false;
    Vec2 position;
    Vec2 velocity;
    double elapsed = 0;
    double lifetime = 0;
    double scale = 1;
  };
  struct Layer {
    const ParticleLayerConfig* config = nullptr;
    double emission_timer = 0;
    std::vector<Particle> particles;
  };
  struct Flight {
    std::string key;
    std::shared_ptr<const ProjectileType> type;
    Vec2 start, target;
    double duration = 0, arc_height = 0;
    std::function<void()> on_hit;
    double elapsed = 0;
    Vec2 previous;
    Vec2 head;
    double angle = 0;
    bool finished = false;
    bool released = false;
    bool bound = false;
    NodeRef<Node> pause_node;
    EffectItem* sprite_ci = nullptr;
    EffectItem* head_ci = nullptr;
    EffectItem* trail_ci = nullptr;
    std::vector<Vec2> trail;
    std::vector<Layer> layers;
  };

  ProjectileRenderer();

  void register_projectile(const std::string& key, ProjectileType type);
  bool has_projectile(std::string_view key) const;
  void fire(std::string_view key, Vec2 start_pos, Vec2 target_pos, double duration, double arc_height,
            std::function<void()> on_hit, Node* pause_node = nullptr);
  void cancel_bound_to(Node* node);

  Signal<> projectile_finished;

  // Flights in firing order (those ended this frame are already gone).
  const std::vector<std::unique_ptr<Flight>>& active() const { return _active_projs; }
  size_t pooled_sprites() const { return _sprite_pool.idle(); }
  size_t pooled_particles() const { return _particle_pool.idle(); }
  size_t pooled_trails() const { return _trail_pool.idle(); }
  // The head of a flight at its fraction t: on the line, raised by sin(pi t) x height.
  static Vec2 arc_point(Vec2 start, Vec2 target, double arc_height, double t);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  std::unique_ptr<Flight> spare_flight(std::string_view key);
  EffectItem* take(ItemPool& pool, int z);
  void release(Flight& f);
  void sweep();
  void draw_sprite(Flight& f);
  void draw_head(Flight& f);
  void draw_trail(Flight& f);
  void update_layer(Layer& layer, Vec2 head, double angle, double dt, bool emitting);

  ItemPool _sprite_pool;
  ItemPool _particle_pool;
  ItemPool _trail_pool;
  std::map<std::string, std::shared_ptr<const ProjectileType>, std::less<>> _proj_types;
  std::vector<std::unique_ptr<Flight>> _active_projs;
  std::vector<std::unique_ptr<Flight>> _spare;  // ended flights, their lists kept for reuse
  std::vector<Vec2> _ribbon_points;
  std::vector<Color> _ribbon_colors;
  bool _visiting = false;
  bool _started = false;
};

}  // namespace kelvari::effects

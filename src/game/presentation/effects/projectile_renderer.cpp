/*
 * Flies projectiles along an arc and draws their sprite, head, ribbon and particles. fire() turns
 * a registered type into a Flight holding its canvas items; process() then moves the flights that
 * are not frozen, redraws their parts and, on landing, runs the callback, releases the items and
 * emits the signal. release() only empties and marks a flight, while sweep() moves it to the
 * spares, because the active list must not shrink during the walk. Spare flights keep their
 * vectors for the next shot.
 */
#include "game/presentation/effects/projectile_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/presentation/effects/keyframes.h"

namespace kelvari::effects {

namespace {

constexpr double PI = std::numbers::pi;

Vec2 rotated(Vec2 v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Color hex(const char* text) { return Color::from_hex(text); }

ParticleLayerConfig fire_layer(std::shared_ptr<Texture> circle, int amount, double lifetime, double radius,
                               double speed_max, double scale_min, double scale_max, int z) {
  ParticleLayerConfig l;
  l.texture = std::move(circle);
  l.amount = amount;
  l.lifetime = lifetime;
  l.emission_radius = radius;
  l.spread = PI;
  l.velocity_min = 0;
  l.velocity_max = speed_max;
  l.scale_min = scale_min;
  l.scale_max = scale_max;
  l.modulate = {1, 1, 1, 0.588};
  l.has_color_ramp = true;
  l.color_ramp_start = {0.973, 0.565, 0.094, 1.0};
  l.color_ramp_end = {0.973, 0.188, 0.031, 1.0};
  l.z_offset = z;
  return l;
}

}  // namespace

const NodeClass& ProjectileRenderer::static_class() {
  static const NodeClass cls = NodeClass::define<ProjectileRenderer>("ProjectileRenderer", [](NodeClass& c) {
    c.signal<ProjectileRenderer>("projectile_finished", &ProjectileRenderer::projectile_finished);
  });
  return cls;
}

ProjectileRenderer::ProjectileRenderer() { set_process(true); }

void ProjectileRenderer::on_enter_tree() {
  if (_started) return;
  _started = true;
  ProjectileType neutral;
  neutral.sprite = SpriteConfig(effect_texture("art/effects/projectile_neutral.png"));
  neutral.line_trail = LineTrailConfig{};
  neutral.line_trail->color = {0.973, 0.439, 0.063, 1.0};
  register_projectile("neutral", std::move(neutral));

  const auto circle = effect_texture("art/effects/particle_circle.png");
  ProjectileType fire;
  // The core sits innermost and on top: radius 1, no speed, z 5 over 4 and 3, and a flat colour in
  // place of the ramp. The three layers together claim 44 particle items per flight (4 + 20 + 20).
  ParticleLayerConfig core = fire_layer(circle, 4, 0.05, 1.0, 0.0, 0.7, 0.8, 5);
  core.has_color_ramp = false;
  core.color = {0.973, 0.973, 0.627, 1.0};
  fire.particle_layers = {core, fire_layer(circle, 20, 0.07, 5.0, 20.0, 0.4, 0.6, 4),
                          fire_layer(circle, 20, 0.1, 5.0, 20.0, 0.3, 0.5, 3)};
  register_projectile("fire", std::move(fire));

  ProjectileType poison;
  poison.sprite = SpriteConfig(effect_texture("art/effects/projectile_poison.png"));
  poison.sprite->scale = {0.7, 0.7};
  poison.sprite->modulate = {1, 1, 1, 0.686};
  ParticleLayerConfig bubbles;
  bubbles.texture = effect_texture("art/effects/poison_trail.png");
  bubbles.amount = 15;
  bubbles.lifetime = 0.2;
  bubbles.emission_radius = 8.0;
  bubbles.spread = 0;
  bubbles.velocity_min = bubbles.velocity_max = 50;
  bubbles.scale_min = 0.8;
  bubbles.scale_max = 1.2;
  bubbles.modulate = {1, 1, 1, 0.686};
  bubbles.hframes = 4;
  bubbles.anim_speed = 1.0;
  bubbles.z_offset = 1;
  poison.particle_layers = {bubbles};
  register_projectile("poison", std::move(poison));

  ProjectileType start_buff;
  start_buff.head = HeadShapeConfig(HeadShapeConfig::Shape::CIRCLE, 5.0, hex("#ffffff"), 33);
  LineTrailConfig buff_trail;
  buff_trail.color = hex("#ffffff");
  buff_trail.color_tail = hex("#4a9cff");
  buff_trail.use_color_ramp = true;
  buff_trail.max_length = 30.0;
  buff_trail.width_start = 5.0;
  buff_trail.width_end = 0.0;
  buff_trail.offset = {0, 0};
  buff_trail.alpha_tail = 1.0;
  buff_trail.z_offset = 32;
  start_buff.line_trail = buff_trail;
  register_projectile("start_buff", std::move(start_buff));

  ProjectileType start_harm;
  start_harm.head = HeadShapeConfig(HeadShapeConfig::Shape::DIAMOND, 16.0, hex("#ff4030"), 33);
  LineTrailConfig harm_trail = buff_trail;
  harm_trail.color = hex("#ff6a55");
  harm_trail.color_tail = hex("#9b3ad1");
  harm_trail.max_length = 95.0;
  harm_trail.width_start = 13.0;
  start_harm.line_trail = harm_trail;
  register_projectile("start_harm", std::move(start_harm));

  _sprite_pool.fill(*this, SPRITE_POOL_SIZE, SPRITE_Z);
  _particle_pool.fill(*this, PARTICLE_POOL_SIZE, PARTICLE_Z);
  _trail_pool.fill(*this, TRAIL_POOL_SIZE, TRAIL_Z, TRAIL_ROOM * 6);
  _ribbon_points.reserve(TRAIL_ROOM * 6);
  _ribbon_colors.reserve(TRAIL_ROOM * 6);
}

void ProjectileRenderer::on_exit_tree() {
  if (!_started) return;
  _started = false;
  // Callbacks of flights still in the air are dropped with them, not called. The registered types
  // stay, so has_projectile() keeps answering true outside the tree.
  for (auto& f : _active_projs) {
    for (EffectItem* ci : {f->sprite_ci, f->head_ci, f->trail_ci}) release_item(ci);
    for (Layer& l : f->layers)
      for (Particle& p : l.particles) release_item(p.ci);
  }
  _active_projs.clear();
  _spare.clear();
  _sprite_pool.release();
  _particle_pool.release();
  _trail_pool.release();
}

void ProjectileRenderer::register_projectile(const std::string& key, ProjectileType type) {
  // A fresh shared object replaces the old one. Flights in the air hold their own reference, so
  // their Layer::config pointers into the old type stay valid.
  _proj_types[key] = std::make_shared<const ProjectileType>(std::move(type));
}

bool ProjectileRenderer::has_projectile(std::string_view key) const {
  return _proj_types.find(key) != _proj_types.end();
}

// A used flight comes back with old contents, so fire() must reset the fields it relies on. The
// last spare of the same key is preferred, then simply the last spare.
std::unique_ptr<ProjectileRenderer::Flight> ProjectileRenderer::spare_flight(std::string_view key) {
  if (_spare.empty()) {
    auto f = std::make_unique<Flight>();
    f->trail.reserve(TRAIL_ROOM);
    return f;
  }
  // One that last flew this type has its lists at the sizes the type needs.
  size_t pick = _spare.size() - 1;
  for (size_t i = _spare.size(); i-- > 0;)
    if (_spare[i]->key == key) {
      pick = i;
      break;
    }
  std::unique_ptr<Flight> f = std::move(_spare[pick]);
  _spare.erase(_spare.begin() + static_cast<std::ptrdiff_t>(pick));
  return f;
}

// The sprite pool serves both sprites and heads, whose z differs (2 for a default sprite, 33 for
// the built-in heads), so z is set at each take.
EffectItem* ProjectileRenderer::take(ItemPool& pool, int z) {
  EffectItem* ci = pool.take();
  if (ci) ci->set_z_index(z);
  return ci;
}

void ProjectileRenderer::fire(std::string_view key, Vec2 start_pos, Vec2 target_pos, double duration, double arc_height,
                              std::function<void()> on_hit, Node* pause_node) {
  const auto it = _proj_types.find(key);
  if (it == _proj_types.end() || !_started) {
    // An unknown key, or a call outside the tree, counts as an immediate hit: the callback runs
    // before fire() returns, and projectile_finished is not emitted. Only the unknown key is
    // logged.
    if (it == _proj_types.end())
      log_warning("effects", "ProjectileRenderer: Unknown projectile type '" + std::string(key) + "'");
    if (on_hit) on_hit();
    return;
  }
  std::unique_ptr<Flight> f = spare_flight(key);
  const ProjectileType& type = *it->second;
  f->key.assign(key);
  f->type = it->second;
  f->start = start_pos;
  f->target = target_pos;
  f->duration = duration;
  f->arc_height = arc_height;
  f->on_hit = std::move(on_hit);
  f->elapsed = 0;
  f->previous = f->head = start_pos;
  f->angle = 0;
  f->finished = f->released = false;
  // Remembers that a node was given. A null pause_node alone can't tell a flight that never had
  // one from a flight whose node was freed, and only the latter must vanish.
  f->bound = pause_node != nullptr;
  f->pause_node = NodeRef<Node>(pause_node);
  f->sprite_ci = type.sprite ? take(_sprite_pool, type.sprite->z_offset) : nullptr;
  f->head_ci = type.head ? take(_sprite_pool, type.head->z_offset) : nullptr;
  f->trail_ci = type.line_trail ? take(_trail_pool, type.line_trail->z_offset) : nullptr;
  f->trail.clear();
  f->layers.resize(type.particle_layers.size());
  for (size_t i = 0; i < type.particle_layers.size(); ++i) {
    Layer& layer = f->layers[i];
    layer.config = &type.particle_layers[i];
    layer.emission_timer = 0;
    layer.particles.resize(static_cast<size_t>(std::max(0, layer.config->amount)));
    for (Particle& p : layer.particles) {
      p = Particle{};
      p.ci = take(_particle_pool, layer.config->z_offset);
      if (p.ci) p.ci->hide();
    }
  }
  _active_projs.push_back(std::move(f));
}

// Gives the items back and leaves the flight in the active list for sweep(). The released flag
// makes a second call do nothing, which matters when a callback cancels its own flight before
// process() releases it. The callback is dropped, not run.
void ProjectileRenderer::release(Flight& f) {
  if (f.released) return;
  f.released = true;
  _sprite_pool.give_back(f.sprite_ci);
  _sprite_pool.give_back(f.head_ci);
  _trail_pool.give_back(f.trail_ci);
  f.sprite_ci = f.head_ci = f.trail_ci = nullptr;
  for (Layer& l : f.layers)
    for (Particle& p : l.particles) {
      _particle_pool.give_back(p.ci);
      p.ci = nullptr;
    }
  f.on_hit = nullptr;
  f.pause_node.reset();
  f.type.reset();
}

// Must not run during the walk in process(), which goes by index: an erase would shift later
// flights to other indices. Those that remain keep their firing order.
void ProjectileRenderer::sweep() {
  for (size_t i = 0; i < _active_projs.size();) {
    if (_active_projs[i]->released) {
      _spare.push_back(std::move(_active_projs[i]));
      _active_projs.erase(_active_projs.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void ProjectileRenderer::cancel_bound_to(Node* node) {
  if (!node) return;
  const NodeRef<Node> ref(node);
  for (size_t i = _active_projs.size(); i-- > 0;) {
    Flight& f = *_active_projs[i];
    if (!f.released && f.bound && f.pause_node == ref) release(f);
  }
  // During the walk the flights are only marked; process() sweeps once it is done.
  if (!_visiting) sweep();
}

// A straight line plus a sine lift, negative because y grows downward. From (0, 0) to (100, 0)
// with height 40, t = 0.5 gives (50, -40) and t = 0.25 about (25, -28.3).
Vec2 ProjectileRenderer::arc_point(Vec2 start, Vec2 target, double arc_height, double t) {
  // The ends exactly: sin(pi) is not quite 0, and a landing must be on the target.
  if (t >= 1.0) return target;
  if (t <= 0.0) return start;
  return start + (target - start) * t + Vec2{0, -std::sin(t * PI) * arc_height};
}

void ProjectileRenderer::process(double dt) {
  _visiting = true;
  // Flights fired by a callback are appended past `count` and first move next frame.
  const size_t count = _active_projs.size();
  for (size_t i = count; i-- > 0;) {
    Flight& f = *_active_projs[i];
    if (f.released) continue;
    if (f.bound) {
      Node* node = f.pause_node.get();
      if (!node) {
        release(f);  // its node is gone: silently, without the callback
        continue;
      }
      if (!node->can_process()) continue;  // frozen, keeping its last drawing
    }
    f.elapsed += dt;
    const double t = f.duration > 0 ? clamp01(f.elapsed / f.duration) : 1.0;
    f.head = arc_point(f.start, f.target, f.arc_height, t);
    const Vec2 moved = f.head - f.previous;
    // The heading follows the last actual step, so the sprite tips up and then down along the arc.
    // A step of no length gives 0, not the previous angle.
    f.angle = moved.x == 0 && moved.y == 0 ? 0.0 : std::atan2(moved.y, moved.x);
    f.previous = f.head;
    const ProjectileType& type = *f.type;
    if (type.sprite) draw_sprite(f);
    if (type.line_trail) draw_trail(f);
    if (type.head) draw_head(f);
    for (Layer& layer : f.layers) update_layer(layer, f.head, f.angle, dt, t < 1.0);
    if (t >= 1.0 && !f.finished) {
      f.finished = true;
      for (EffectItem* ci : {f.sprite_ci, f.head_ci, f.trail_ci})
        if (ci) ci->hide();
      // The callback may fire and cancel flights; it runs on a moved-out copy so
      // that a cancel of this very flight cannot destroy it while it runs.
      std::function<void()> on_hit = std::move(f.on_hit);
      if (on_hit) on_hit();
      // If the callback cancelled this flight, it is already released and this call does nothing;
      // the signal is still emitted. The type reference must not be used past this point, since
      // release() drops the flight's hold on it.
      release(*_active_projs[i]);
      projectile_finished.emit();
    }
  }
  _visiting = false;
  sweep();
}

void ProjectileRenderer::draw_sprite(Flight& f) {
  const SpriteConfig& s = *f.type->sprite;
  EffectItem& ci = *f.sprite_ci;
  ci.clear();
  ci.set_transform(Transform2D::make(f.head, f.angle, {1, 1}));
  if (!s.texture) return;
  const Vec2 size = Vec2{double(s.texture->width()), double(s.texture->height())} * s.scale;
  ci.draw_texture_rect(s.texture, {size * -0.5, size}, s.modulate);
}

void ProjectileRenderer::draw_head(Flight& f) {
  const HeadShapeConfig& head = *f.type->head;
  EffectItem& ci = *f.head_ci;
  ci.clear();
  const double h = head.size / 2;
  if (head.shape == HeadShapeConfig::Shape::DIAMOND) {
    ci.set_transform(Transform2D::make(f.head, f.angle, {1, 1}));
    // The long points lie along the flight. With size 16, h is 8: the outer tips are at x 14.4 and
    // -14.4, the sides at 7.2. The core reaches 8.8 forward but only 5.6 back, so the bright part
    // sits toward the front.
    const Vec2 outer[4] = {{1.8 * h, 0}, {0, 0.9 * h}, {-1.8 * h, 0}, {0, -0.9 * h}};
    const Vec2 core[4] = {{1.1 * h, 0}, {0, 0.5 * h}, {-0.7 * h, 0}, {0, -0.5 * h}};
    ci.draw_polygon(outer, head.color);
    ci.draw_polygon(core, blend(head.color, Color{1, 1, 1, 1}, CORE_WHITENING));
  } else {
    ci.set_transform(Transform2D::translation(f.head));
    ci.draw_circle({0, 0}, h, head.color);
  }
}

void ProjectileRenderer::draw_trail(Flight& f) {
  const LineTrailConfig& cfg = *f.type->line_trail;
  // The offset is in the flight's frame: the default (-10, 0) at angle 0, with the head at (100,
  // 50), adds the point (90, 50).
  f.trail.push_back(f.head + rotated(cfg.offset, f.angle));
  if (cfg.max_length > 0) {
    double length = 0;
    for (size_t j = 1; j < f.trail.size(); ++j) length += (f.trail[j] - f.trail[j - 1]).length();
    size_t drop = 0;
    // Whole points are dropped from the tail until the ribbon fits, but two are kept however far
    // apart they are. With a cap of 30 and points 12 apart, four points measure 36, so one goes
    // and 24 remains.
    while (f.trail.size() - drop > 2 && length > cfg.max_length) {
      length -= (f.trail[drop + 1] - f.trail[drop]).length();
      ++drop;
    }
    f.trail.erase(f.trail.begin(), f.trail.begin() + static_cast<std::ptrdiff_t>(drop));
  } else if (f.trail.size() > static_cast<size_t>(std::max(0, cfg.max_points))) {
    f.trail.erase(f.trail.begin(), f.trail.end() - std::max(0, cfg.max_points));
  }
  EffectItem& ci = *f.trail_ci;
  ci.clear();
  ci.set_transform({});  // the points are world positions
  const size_t n = f.trail.size();
  if (n < 2) return;
  _ribbon_points.clear();
  _ribbon_colors.clear();
  Vec2 prev_left, prev_right;
  Color prev_color;
  for (size_t j = 0; j < n; ++j) {
    // Runs from 0 at the oldest point to 1 at the newest; n is at least 2 here, so the division is
    // defined. With the default widths the middle of the ribbon is 4 wide.
    const double frac = double(j) / double(n - 1);
    const double width = cfg.width_end + (cfg.width_start - cfg.width_end) * frac;
    const double alpha = cfg.alpha_tail + (1.0 - cfg.alpha_tail) * frac;
    // The newest point has no successor and borrows the direction of the segment before it.
    // Coinciding points have no direction, so the x axis stands in and nothing is divided by zero.
    Vec2 d = j + 1 < n ? f.trail[j + 1] - f.trail[j] : f.trail[j] - f.trail[j - 1];
    const double len = d.length();
    d = len > 0 ? d / len : Vec2{1, 0};
    const Vec2 side{-d.y, d.x};
    const Vec2 left = f.trail[j] + side * (width / 2);
    const Vec2 right = f.trail[j] - side * (width / 2);
    Color colour = cfg.use_color_ramp ? blend(cfg.color_tail, cfg.color, frac) : cfg.color;
    colour.a *= alpha;
    if (j > 0) {
      const Vec2 tri[6] = {prev_left, prev_right, left, prev_right, right, left};
      const Color col[6] = {prev_color, prev_color, colour, prev_color, colour, colour};
      _ribbon_points.insert(_ribbon_points.end(), tri, tri + 6);
      _ribbon_colors.insert(_ribbon_colors.end(), col, col + 6);
    }
    prev_left = left;
    prev_right = right;
    prev_color = colour;
  }
  ci.draw_triangles(_ribbon_points, _ribbon_colors);
}

// Emits what is due, then ages, moves and redraws the whole layer. Particles keep world positions,
// so they stay behind as the head moves on. One born here is also aged and moved by the full dt in
// the same call.
void ProjectileRenderer::update_layer(Layer& layer, Vec2 head, double angle, double dt, bool emitting) {
  const ParticleLayerConfig& cfg = *layer.config;
  if (emitting && cfg.amount > 0 && cfg.lifetime > 0) {
    const double interval = cfg.lifetime / cfg.amount;
    layer.emission_timer += dt;
    Pcg32& rng = unseeded_rng();
    // With 20 particles over 0.07 s the interval is 0.0035 s, so a first frame of 0.016 s emits 4
    // and carries 0.002 s over. The time is taken off before the search for a free particle, so a
    // full layer skips that emission instead of saving it for a burst.
    while (layer.emission_timer >= interval) {
      layer.emission_timer -= interval;
      auto free =
          std::find_if(layer.particles.begin(), layer.particles.end(), [](const Particle& p) { return !p.alive; });
      if (free == layer.particles.end()) continue;  // all alive: waits for one to die
      const double at = rng.randf() * 2 * PI;
      const double r = rng.randf() * cfg.emission_radius;
      free->alive = true;
      free->position = head + Vec2{std::cos(at) * r, std::sin(at) * r};
      const Vec2 dir = rotated(rotated(cfg.direction, angle), rng.randf_range(-cfg.spread, cfg.spread));
      free->velocity = dir * rng.randf_range(cfg.velocity_min, cfg.velocity_max);
      free->elapsed = 0;
      free->lifetime = cfg.lifetime;
      free->scale = rng.randf_range(cfg.scale_min, cfg.scale_max);
    }
  }
  const std::shared_ptr<Texture>& tex = cfg.texture;
  const int hframes = std::max(1, cfg.hframes);
  for (Particle& p : layer.particles) {
    if (!p.ci) continue;
    if (!p.alive) {
      p.ci->hide();
      continue;
    }
    p.elapsed += dt;
    if (p.elapsed >= p.lifetime) {
      p.alive = false;
      p.ci->hide();
      p.ci->clear();
      continue;
    }
    p.position += p.velocity * dt;
    const double u = p.elapsed / p.lifetime;
    const double mid = cfg.scale_curve_mid, end = cfg.scale_curve_end;
    // Two straight pieces joined at half life: 1 to mid, then mid to end. With the defaults (1.0
    // and 0.42) the factor holds at 1 until u = 0.5 and is 0.71 at u = 0.75.
    const double curve = u < 0.5 ? 1 + (mid - 1) * 2 * u : mid + (end - mid) * 2 * (u - 0.5);
    const double scale = p.scale * curve;
    const Color colour =
        (cfg.has_color_ramp ? blend(cfg.color_ramp_start, cfg.color_ramp_end, u) : cfg.color) * cfg.modulate;
    // With 4 frames and a speed of 1, u = 0.6 gives floor(2.4), frame 2. The modulo wraps speeds
    // above 1, which repeat the strip.
    const int frame = hframes > 1 && cfg.anim_speed > 0 ? int(std::floor(u * cfg.anim_speed * hframes)) % hframes : 0;
    EffectItem& ci = *p.ci;
    ci.clear();
    ci.show();
    ci.set_transform(Transform2D::translation(p.position));
    if (!tex) continue;
    const double fw = double(tex->width()) / hframes;
    const Vec2 size = Vec2{fw, double(tex->height())} * scale;
    if (hframes > 1)
      ci.draw_texture_region(tex, {size * -0.5, size}, {frame * fw, 0, fw, double(tex->height())}, colour);
    else
      ci.draw_texture_rect(tex, {size * -0.5, size}, colour);
  }
}

}  // namespace kelvari::effects

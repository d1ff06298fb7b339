/*
 * Implements the decorations that scene files can place: a mirrored follower, a random transition
 * mask, a trailing line, a swaying sprite and drifting wisps of wind. The mask and the sway are
 * set up on entering the tree, whereas the follower and the wisps move in process and the trail in
 * physics_process. Both kinds of line insert new points at the front and drop old ones from the
 * end, so index 0 is the newest. Random values come from unseeded_rng().
 */
#include "game/presentation/battle/decorations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/random.h"

namespace kelvari {

// Called by register_battle_widget_classes; the static local makes the registration run once.
void register_decoration_classes() {
  static const bool done = [] {
    register_node_class<ReflectionNode>();
    register_node_class<ScreenTransition>();
    register_node_class<Trail2D>();
    register_node_class<WindSwaySprite>();
    register_node_class<WindTrails>();
    return true;
  }();
  (void)done;
}

// ---- reflection_node ----

const NodeClass& ReflectionNode::static_class() {
  static const NodeClass cls = NodeClass::define<ReflectionNode>("reflection_node", [](NodeClass& c) {
    c.property<ReflectionNode>("target_node", &ReflectionNode::target_node, &ReflectionNode::set_target_node);
  });
  return cls;
}

ReflectionNode::ReflectionNode() { set_process(true); }

void ReflectionNode::process(double) {
  // The path is resolved again every frame, so no pointer to the target is kept, and a missing
  // target leaves this node where it was.
  auto* target = _target.empty() ? nullptr : get_node_as<Node2D>(_target);
  if (target == nullptr) return;
  const Vec2 p = target->position();
  // Mirrors across the line y = 0: a target at (40, -30) turned by 0.2 puts this node at (40, 30)
  // turned by -0.2. Both positions are local, so the two nodes need parents with a common origin
  // for the mirror to line up.
  set_position({p.x, -p.y});
  set_scale(target->scale());
  set_rotation(-target->rotation());
  set_modulate(target->modulate());
}

// ---- screen_transition ----

const NodeClass& ScreenTransition::static_class() {
  static const NodeClass cls = NodeClass::define<ScreenTransition>("screen_transition", [](NodeClass& c) {
    c.property<ScreenTransition>("transition_textures", &ScreenTransition::transition_textures,
                                 &ScreenTransition::set_transition_textures);
  });
  return cls;
}

ScreenTransition::ScreenTransition() { set_mouse_filter(MouseFilter::IGNORE); }

void ScreenTransition::on_enter_tree() {
  ColorRect::on_enter_tree();
  if (_textures.empty() || !material()) return;
  // The upper bound is the last index, as the range includes both ends. The empty list was turned
  // away above, since it would make that bound -1.
  const auto pick = static_cast<size_t>(unseeded_rng().randi_range(0, static_cast<int64_t>(_textures.size()) - 1));
  // Written into the node's material in place, so other nodes holding the same material get this
  // mask too.
  material()->set_param(MASK_PARAM, _textures[pick]);
}

// ---- Trail2D ----

const NodeClass& Trail2D::static_class() {
  static const NodeClass cls = NodeClass::define<Trail2D>(
      "Trail2D", [](NodeClass& c) { c.property<Trail2D>("length", &Trail2D::length, &Trail2D::set_length); });
  return cls;
}

Trail2D::Trail2D() {
  set_physics_process(true);
  // One more than the length, because physics_process adds the new point before it trims the old
  // one.
  reserve_points(_length + 1);
}

void Trail2D::set_length(int points) {
  // A negative length would keep the trimming loop in physics_process running on an empty line, so
  // it is raised to 0.
  _length = std::max(points, 0);
  reserve_points(_length + 1);
}

void Trail2D::on_enter_tree() {
  Line2D::on_enter_tree();
  // On a second entry the position is already zero, and reading it again would lose the offset.
  if (_detached) return;
  // Its points are world positions: it keeps its place under the parent as an
  // offset and stops following the parent's transform.
  _detached = true;
  // Must be read before the position is cleared below.
  _offset = position();
  set_top_level(true);
  set_position({0, 0});
}

void Trail2D::physics_process(double) {
  // The transform is reset at every step because the points are world positions; a leftover move,
  // turn or scale would shift the whole trail.
  set_position({0, 0});
  set_rotation(0);
  set_scale({1, 1});
  const auto* parent2d = dynamic_cast<const Node2D*>(parent());
  const Vec2 anchor = parent2d ? parent2d->global_position() : Vec2{};
  // The offset is added as it stands, without the parent's rotation or scale. Without a Node2D
  // parent the anchor is the origin.
  add_point(anchor + _offset, 0);
  while (point_count() > _length) remove_point(point_count() - 1);
}

// ---- wind_sway_sprite ----

const NodeClass& WindSwaySprite::static_class() {
  static const NodeClass cls = NodeClass::define<WindSwaySprite>("wind_sway_sprite", [](NodeClass&) {});
  return cls;
}

void WindSwaySprite::on_enter_tree() {
  Sprite2D::on_enter_tree();
  if (!material()) return;
  // A copy of its own, so setting the phase never moves the other sprites.
  auto own = std::make_shared<Material>(*material());
  // A new phase is drawn at each entry into the tree, so sprites sharing one source material sway
  // out of step.
  own->set_param(OFFSET_PARAM, unseeded_rng().randf_range(0.0, MAX_OFFSET));
  set_material(std::move(own));
}

// ---- wind_trails ----

const NodeClass& WindTrails::static_class() {
  static const NodeClass cls = NodeClass::define<WindTrails>("wind_trails", [](NodeClass& c) {
    auto real = [&c](const char* name, double WindTrails::*field) {
      c.property<WindTrails>(
          name, [field](const WindTrails& w) { return w.*field; }, [field](WindTrails& w, double v) { w.*field = v; });
    };
    auto vec = [&c](const char* name, Vec2 WindTrails::*field) {
      c.property<WindTrails>(
          name, [field](const WindTrails& w) { return w.*field; }, [field](WindTrails& w, Vec2 v) { w.*field = v; });
    };
    auto whole = [&c](const char* name, int WindTrails::*field) {
      c.property<WindTrails>(
          name, [field](const WindTrails& w) { return w.*field; },
          [field](WindTrails& w, int v) { w.*field = std::max(v, 0); });
    };
    whole("wisp_count", &WindTrails::wisp_count);
    c.property<WindTrails>(
        "trail_color", [](const WindTrails& w) { return w.trail_color; },
        [](WindTrails& w, Color v) { w.trail_color = v; });
    vec("spawn_extents", &WindTrails::spawn_extents);
    vec("wind_velocity", &WindTrails::wind_velocity);
    real("weave_amplitude", &WindTrails::weave_amplitude);
    real("weave_speed", &WindTrails::weave_speed);
    real("lifetime", &WindTrails::lifetime);
    real("fade_time", &WindTrails::fade_time);
    real("trail_duration", &WindTrails::trail_duration);
    whole("trail_points", &WindTrails::trail_points);
    real("line_width", &WindTrails::line_width);
  });
  return cls;
}

WindTrails::WindTrails() { set_process(true); }

// A trail of 2 s with 20 points gives one point every 0.1 s. The max avoids a division by zero
// when there are no points.
double WindTrails::point_interval() const { return trail_duration / std::max(trail_points, 1); }

// Fades in over the first fade_time seconds and out over the last. With a life of 6 and a fade of
// 1, age 0.5 gives 0.5, age 3 gives 1 and age 5.75 gives 0.25. A fade of 0 or less means full
// opacity and also avoids the division.
double WindTrails::opacity_at(double age, double life, double fade_time) {
  if (fade_time <= 0) return 1.0;
  if (age < fade_time) return std::max(age, 0.0) / fade_time;
  if (age > life - fade_time) return std::max(life - age, 0.0) / fade_time;
  return 1.0;
}

double WindTrails::weave_at(double age, double phase) const {
  const double t = age * weave_speed * 2 * std::numbers::pi;
  // The weights 0.7 and 0.3 add up to 1, so the result stays within weave_amplitude. The second
  // wave runs 2.3 times as fast, which keeps the path from looking like a plain sine.
  return (std::sin(t + phase) * 0.7 + std::sin(2.3 * t + 1.7 * phase) * 0.3) * weave_amplitude;
}

void WindTrails::on_ready() {
  Node2D::on_ready();
  make_wisps();
}

void WindTrails::make_wisps() {
  const Color clear = trail_color.with_alpha(0);
  // Count, width, colours and reserved points are read here, once, when the node is ready; later
  // changes to wisp_count, line_width or trail_color do not reach existing wisps.
  for (int i = 0; i < wisp_count; ++i) {
    auto* line = make_child<Line2D>();
    line->set_name("Wisp" + std::to_string(i + 1));
    line->set_width(line_width);
    // From the newest point: thin, full at the middle, gone at the tail.
    line->set_width_curve({{0.0, 0.15}, {0.5, 1.0}, {1.0, 0.0}});
    line->set_gradient({{0.0, clear}, {0.5, trail_color}, {1.0, clear}});
    line->set_joint_mode(Line2D::JointMode::ROUND);
    line->set_begin_cap_mode(Line2D::CapMode::ROUND);
    line->set_end_cap_mode(Line2D::CapMode::ROUND);
    line->reserve_points(trail_points + 1);
    Wisp wisp;
    wisp.line = line;
    _wisps.push_back(wisp);
  }
  // Staggered from the first frame.
  for (Wisp& wisp : _wisps) reset_wisp(wisp, unseeded_rng().randf_range(0.0, lifetime));
}

// Gives a wisp a new random place, speed, life and phase. The old points have to be cleared, or
// the line would stretch from the former place to the new one.
void WindTrails::reset_wisp(Wisp& wisp, double start_age) {
  Pcg32& rng = unseeded_rng();
  wisp.position = {rng.randf_range(-spawn_extents.x, spawn_extents.x), rng.randf_range(-spawn_extents.y, spawn_extents.y)};
  wisp.velocity = wind_velocity * rng.randf_range(0.8, 1.2);
  wisp.age = start_age;
  // Life varies from 0.7 to 1.3 of lifetime, so a starting age drawn from the full lifetime can
  // already exceed it; step then restarts that wisp on its first pass.
  wisp.life = lifetime * rng.randf_range(0.7, 1.3);
  wisp.phase = rng.randf_range(0.0, 2 * std::numbers::pi);
  wisp.accumulated = 0;
  if (wisp.line) {
    wisp.line->clear_points();
    const Color m = wisp.line->modulate();
    wisp.line->set_modulate(m.with_alpha(opacity_at(wisp.age, wisp.life, fade_time)));
  }
}

void WindTrails::step(double delta) {
  const double interval = point_interval();
  for (Wisp& wisp : _wisps) {
    wisp.age += delta;
    const double weave = weave_at(wisp.age, wisp.phase);
    // The weave is a vertical speed added to the wind, not an offset, so it too is scaled by
    // delta.
    wisp.position += wisp.velocity * delta + Vec2{0, weave} * delta;
    wisp.accumulated += delta;
    if (wisp.accumulated >= interval && wisp.line) {
      // At most one point a frame, however long the frame.
      wisp.accumulated -= interval;
      wisp.line->add_point(wisp.position, 0);
      while (wisp.line->point_count() > trail_points) wisp.line->remove_point(wisp.line->point_count() - 1);
    }
    if (wisp.line) {
      const Color m = wisp.line->modulate();
      wisp.line->set_modulate(m.with_alpha(opacity_at(wisp.age, wisp.life, fade_time)));
    }
    // Checks the right edge alone, so a wisp drifting out on another side lasts until its life
    // ends. It restarts at age 0, which is transparent when fade_time is above 0.
    if (wisp.age >= wisp.life || wisp.position.x > spawn_extents.x + EXIT_MARGIN) reset_wisp(wisp, 0.0);
  }
}

}  // namespace kelvari

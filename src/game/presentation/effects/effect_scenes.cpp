/*
 * Implements the node classes that effect scenes use as their root, and checks whether a scene
 * file fits an effect path. Most classes find their children once in on_ready, restart them in
 * their start method and pass the end of an animation or particle burst on as a signal of their
 * own; the projectile moves itself and calls back instead. The checker works on the packed
 * description and asks for the same child types and animation names that the start methods use, so
 * both sides have to change together.
 */
#include "game/presentation/effects/effect_scenes.h"

#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/render_nodes.h"
#include "engine/scene/animation.h"
#include "engine/scene/packed_scene.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_classes.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/effects/keyframes.h"
#include "game/presentation/effects/pooled_renderer.h"
#include "game/presentation/effects/projectile_renderer.h"

namespace kelvari::effects {

namespace {

// Looks at direct children only and ignores their names: of two players in a scene, the first is
// used.
template <class T>
T* first_child_of(Node& node) {
  for (size_t i = 0; i < node.child_count(); ++i)
    if (auto* c = dynamic_cast<T*>(node.child(int(i)))) return c;
  return nullptr;
}

// Paths that yield no sound are dropped, so the result may be shorter than the list and holds no
// null entries.
std::vector<std::shared_ptr<SoundEffect>> load_sounds(const Dict& paths) {
  std::vector<std::shared_ptr<SoundEffect>> out;
  if (!paths.is_array()) return out;
  for (const Dict& p : paths)
    if (auto sfx = effect_sound(to_str(p))) out.push_back(std::move(sfx));
  return out;
}

// The end signal the classes share, as a member of each class for its table.
template <class T>
Signal<> T::*ending_signal() {
  // The signal is a member of the base class; the cast turns the pointer into a member pointer of
  // T, the form each class registers in its table.
  return static_cast<Signal<> T::*>(&EndingEffect::animation_finished);
}

// The player's end of any animation becomes the scene's own end.
ScopedConnection relay_end(AnimationPlayer* player, Node& owner, Signal<>& end) {
  // Without a player the connection stays empty, and the scene never reports an end.
  if (!player) return {};
  // The signal lives inside the owner, so the weak reference is tested before the captured signal
  // is touched.
  NodeRef<Node> self(&owner);
  return player->animation_finished.connect([self, &end](const std::string&) {
    if (self) end.emit();
  });
}

}  // namespace

// ---- DamagePopup ----

const NodeClass& DamagePopup::static_class() {
  static const NodeClass cls = NodeClass::define<DamagePopup>(
      "DamagePopup", [](NodeClass& c) { c.signal<DamagePopup>("animation_finished", ending_signal<DamagePopup>()); });
  return cls;
}

void DamagePopup::on_ready() {
  _label = dynamic_cast<Label*>(find_child("Label"));
  _player = first_child_of<AnimationPlayer>(*this);
  _end = relay_end(_player, *this, animation_finished);
}

void DamagePopup::play_animation(const std::string& text, const Color& color, double target_scale) {
  if (_label) {
    _label->set_text(text);
    _label->add_theme_color_override("font_color", color);
  }
  // Only alpha is put back, whatever an earlier run left there; the colour part of the modulation
  // stays.
  Color m = modulate();
  m.a = 1.0;
  set_modulate(m);
  set_scale({target_scale, target_scale});
  if (_player) {
    _player->stop();
    _player->play_from_start("popup");
  }
}

// ---- HealEffect ----

const NodeClass& HealEffect::static_class() {
  static const NodeClass cls = NodeClass::define<HealEffect>("HealEffect", [](NodeClass& c) {
    c.property<HealEffect>("sfx_list", &HealEffect::sfx_list, &HealEffect::set_sfx_list);
    c.method<HealEffect>("play_animation", &HealEffect::play_animation);
    c.signal<HealEffect>("finished", &HealEffect::finished);
  });
  return cls;
}

// Anything but an array becomes an empty list. Sounds are loaded from these paths in on_ready, so
// a list set after that changes the property but not what is played.
void HealEffect::set_sfx_list(const Dict& paths) { _sfx_paths = paths.is_array() ? paths : Dict::array(); }

void HealEffect::on_ready() {
  _bubbles = dynamic_cast<Particles2D*>(find_child("BubbleParticles"));
  _sparkles = dynamic_cast<Particles2D*>(find_child("HealParticles"));
  _sfx = load_sounds(_sfx_paths);
  // The bubbles alone decide the end. Without that emitter the sparkles and sounds still play, but
  // the finished signal is never sent.
  if (_bubbles) {
    NodeRef<Node> self(this);
    _end = _bubbles->finished.connect([self, this] {
      if (self) finished.emit();
    });
  }
}

void HealEffect::play_animation() {
  if (_bubbles) _bubbles->restart();
  if (_sparkles) _sparkles->restart();
  for (const auto& sfx : _sfx) play_sound(sfx);
}

// ---- HitFX ----

const NodeClass& HitFX::static_class() {
  static const NodeClass cls = NodeClass::define<HitFX>("HitFX", [](NodeClass& c) {
    c.property<HitFX>("sfx", &HitFX::sfx, &HitFX::set_sfx);
    c.property<HitFX>("random_rotation", &HitFX::random_rotation, &HitFX::set_random_rotation);
    c.method<HitFX>("play_animation", &HitFX::play_animation);
    c.signal<HitFX>("animation_finished", ending_signal<HitFX>());
  });
  return cls;
}

void HitFX::set_sfx(const std::string& path) { _sfx_path = path; }

void HitFX::on_ready() {
  _player = first_child_of<AnimationPlayer>(*this);
  _particles = first_child_of<Particles2D>(*this);
  if (!_sfx_path.empty()) _sfx = effect_sound(_sfx_path);
  _end = relay_end(_player, *this, animation_finished);
}

void HitFX::play_animation() {
  Pcg32& rng = unseeded_rng();
  // With the option off the angle is set to 0, which also replaces any rotation the scene file
  // gave its root.
  set_rotation(_random_rotation ? rng.randf() * 2 * std::numbers::pi : 0.0);
  // One factor for both axes keeps the proportions. It replaces the scale instead of multiplying
  // it, so repeated plays do not drift in size.
  const double s = rng.randf_range(SCALE_MIN, SCALE_MAX);
  set_scale({s, s});
  if (_player) _player->play_from_start("fx");
  if (_particles) _particles->restart();
  play_sound(_sfx);
}

// ---- SwingFX ----

const NodeClass& SwingFX::static_class() {
  static const NodeClass cls = NodeClass::define<SwingFX>("SwingFX", [](NodeClass& c) {
    c.method<SwingFX>("play_animation", &SwingFX::play_animation);
    c.signal<SwingFX>("animation_finished", ending_signal<SwingFX>());
  });
  return cls;
}

void SwingFX::on_ready() {
  _player = first_child_of<AnimationPlayer>(*this);
  _end = relay_end(_player, *this, animation_finished);
}

void SwingFX::play_animation() {
  const double s = unseeded_rng().randf_range(SCALE_MIN, SCALE_MAX);
  set_scale({s, s});
  if (_player) _player->play_from_start("swing");
}

// ---- ShieldEffect ----

const NodeClass& ShieldEffect::static_class() {
  static const NodeClass cls = NodeClass::define<ShieldEffect>("ShieldEffect", [](NodeClass& c) {
    c.property<ShieldEffect>("sfx_list", &ShieldEffect::sfx_list, &ShieldEffect::set_sfx_list);
    c.method<ShieldEffect>("play_animation", &ShieldEffect::play_animation);
    c.signal<ShieldEffect>("animation_finished", ending_signal<ShieldEffect>());
  });
  return cls;
}

void ShieldEffect::set_sfx_list(const Dict& paths) { _sfx_paths = paths.is_array() ? paths : Dict::array(); }

void ShieldEffect::on_ready() {
  _player = first_child_of<AnimationPlayer>(*this);
  _sfx = load_sounds(_sfx_paths);
  _end = relay_end(_player, *this, animation_finished);
}

void ShieldEffect::play_animation() {
  if (_player) _player->play_from_start("shield_fx");
  for (const auto& sfx : _sfx) play_sound(sfx);
}

// ---- Projectile ----

const NodeClass& Projectile::static_class() {
  static const NodeClass cls = NodeClass::define<Projectile>("Projectile", [](NodeClass&) {});
  return cls;
}

// Per-frame processing stays off until fire turns it on, and goes off again on landing.
Projectile::Projectile() { set_process(false); }

// May be called during a flight: the old one is abandoned and its callback never runs. Both points
// are global positions. Even a duration of 0 lands in the next process call, not inside this one.
void Projectile::fire(Vec2 start_pos, Vec2 target_pos, double duration, double arc_height,
                      std::function<void()> on_hit) {
  _start_pos = start_pos;
  _target_pos = target_pos;
  _duration = duration;
  _arc_height = arc_height;
  _on_hit = std::move(on_hit);  // a flight fired anew calls back only its new caller
  _time_elapsed = 0;
  set_global_position(start_pos);
  _last_pos = start_pos;
  _is_flying = true;
  set_process(true);
}

void Projectile::process(double delta) {
  if (!_is_flying) return;
  _time_elapsed += delta;
  // No length lands at once instead of dividing by zero.
  const double t = _duration > 0 ? clamp01(_time_elapsed / _duration) : 1.0;
  // The position comes from the total elapsed time and is not summed up step by step, so frame
  // length does not bend the path. With a duration of 0.5 and 0.2 elapsed, t is 0.4; a late frame
  // at 0.7 is clamped to 1 and lands exactly at the end of the arc.
  const Vec2 pos = ProjectileRenderer::arc_point(_start_pos, _target_pos, _arc_height, t);
  set_global_position(pos);
  // A step without movement has no direction: atan2(0, 0) gives 0 and would turn the projectile to
  // the right, so the last angle is kept.
  if (pos != _last_pos) {
    const Vec2 d = pos - _last_pos;
    set_rotation(std::atan2(d.y, d.x));
    _last_pos = pos;
  }
  if (t >= 1.0) {
    // The flight is closed and the callback moved to a local before it is called, because on_hit
    // may fire this same projectile again. Clearing the state after the call would wipe out that
    // new flight.
    _is_flying = false;
    set_process(false);
    std::function<void()> on_hit = std::move(_on_hit);
    _on_hit = nullptr;
    if (on_hit) on_hit();
  }
}

// ---- Registration and checks ----

void register_effect_scene_classes() {
  // What effect scenes are made of besides these: emitters, sprites, labels.
  register_render_node_classes();
  register_ui_node_classes();
  register_node_class<DamagePopup>();
  register_node_class<HealEffect>();
  register_node_class<HitFX>();
  register_node_class<SwingFX>();
  register_node_class<ShieldEffect>();
  register_node_class<Projectile>();
}

std::string_view effect_scene_kind_name(EffectSceneKind kind) {
  switch (kind) {
    case EffectSceneKind::SWING:
      return "swing";
    case EffectSceneKind::HIT:
      return "hit";
    case EffectSceneKind::PROJECTILE:
      return "projectile";
  }
  return "?";
}

namespace {

using Desc = PackedScene::NodeDesc;

// A node's class and animations, looking through an instanced scene's root.
const NodeClass* class_of(const Desc& d) {
  if (d.cls) return d.cls;
  return d.instance ? d.instance->root_desc().cls : nullptr;
}

// Animations may sit on the node itself or on the root of the scene it instances; the recursion
// follows nested instances to the end.
bool has_animation(const Desc& player, std::string_view name) {
  for (const auto& [n, anim] : player.animations)
    if (n == name) return true;
  if (player.instance) return has_animation(player.instance->root_desc(), name);
  return false;
}

// Derived classes match too, and an empty name matches any child. Like first_child_of, it does not
// search below the direct children.
const Desc* child_of_class(const Desc& d, const NodeClass& cls, std::string_view name = {}) {
  for (const Desc& c : d.children) {
    const NodeClass* k = class_of(c);
    if (k && k->is_a(cls) && (name.empty() || c.name == name)) return &c;
  }
  return nullptr;
}

// Judges only the first AnimationPlayer, as that is the one on_ready picks; the right animation on
// a second player does not count.
void need_player(const Desc& root, std::string_view animation, const std::string& where,
                 std::vector<std::string>& out) {
  const Desc* player = child_of_class(root, AnimationPlayer::static_class());
  if (!player)
    out.push_back(where + ": needs an AnimationPlayer child with the animation \"" + std::string(animation) + "\"");
  else if (!has_animation(*player, animation))
    out.push_back(where + ": its AnimationPlayer has no animation \"" + std::string(animation) + "\"");
}

}  // namespace

std::vector<std::string> check_effect_scene(const PackedScene* scene, const std::string& load_error,
                                            EffectSceneKind path) {
  std::vector<std::string> out;
  if (!scene) {
    out.push_back(load_error.empty() ? "the scene does not load" : load_error);
    return out;
  }
  const Desc& root = scene->root_desc();
  const NodeClass* cls = class_of(root);
  const std::string where = scene->source();
  // Every later check asks the root's class, so the report ends here without one.
  if (!cls) {
    out.push_back(where + ": the root has no class");
    return out;
  }
  auto is = [&](const NodeClass& k) { return cls->is_a(k); };
  if (path == EffectSceneKind::PROJECTILE) {
    // The class is enough here, since fire uses no children.
    if (!is(Projectile::static_class()))
      out.push_back(where + ": a " + cls->name() + " cannot fly as a projectile (its root must be a Projectile)");
    return out;
  }
  // From here the path affects only the wording of the last message: a HitFX root passes for a
  // swing, and a SwingFX root for a hit. Each animation name must equal the one that class plays
  // in play_animation.
  if (is(HitFX::static_class())) {
    need_player(root, "fx", where, out);
    if (!child_of_class(root, Particles2D::static_class()))
      out.push_back(where + ": needs a Particles2D child for its sparks");
  } else if (is(SwingFX::static_class())) {
    need_player(root, "swing", where, out);
  } else if (is(ShieldEffect::static_class())) {
    need_player(root, "shield_fx", where, out);
  } else {
    // A heal (its end is "finished"), a popup (its start needs a text) or any
    // other class would be shown and never come back to the pool.
    out.push_back(where + ": a " + cls->name() + " cannot play as a " + std::string(effect_scene_kind_name(path)) +
                  " effect (its root must be a HitFX, SwingFX or ShieldEffect)");
  }
  return out;
}

std::vector<std::string> check_effect_scene_file(const std::string& content_root, const std::string& path,
                                                 EffectSceneKind kind) {
  // Scene files refer to classes by name, so these must be registered before the load, or a valid
  // file would be reported as naming an unknown class.
  register_effect_scene_classes();
  SceneLibrary library(content_root);
  LogCapture quiet;  // the load error comes back in the report
  const std::shared_ptr<PackedScene> scene = library.load(path);
  return check_effect_scene(scene.get(), library.last_error(), kind);
}

}  // namespace kelvari::effects

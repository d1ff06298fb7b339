/*
 * Requests for visual effects are sorted here between two routes. A call without a scene goes to a
 * child renderer that draws from its own pool, with the element turned into that renderer's string
 * key. A call with a scene borrows an instance from the shared pool, places it, starts it and
 * returns it when its finish signal or arrival callback runs. The override parameters choose the
 * route: a null scene means the renderer, a non-null one the instance. Deferred callbacks hold
 * node references, because the manager or the instance may be gone by the time they run.
 */
#include "game/presentation/effects/effects_manager.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/effects/effect_scenes.h"

namespace kelvari::effects {

namespace {

// What the service registry keeps: the manager lives in the tree, which owns it.
struct EffectsService {
  // A reference and not a pointer, so that find() yields null once the node has been freed, even
  // though the registry still has its entry.
  NodeRef<EffectsManager> manager;
};

}  // namespace

const NodeClass& EffectsManager::static_class() {
  static const NodeClass cls = NodeClass::define<EffectsManager>("EffectsManager", [](NodeClass&) {});
  return cls;
}

EffectsManager::EffectsManager() {
  // Done here, in install_effects_manager() and in scene(), because scene() is static and can be
  // the first of them to run.
  register_effect_scene_classes();
  set_name(std::string(NODE_NAME));
  // The order is the update order and, within one z index, the draw order.
  _pooler = make_child<ObjectPool>();
  _damage_renderer = make_child<DamagePopupRenderer>();
  _hit_renderer = make_child<HitFXRenderer>();
  _swing_renderer = make_child<SwingFXRenderer>();
  _heal_renderer = make_child<HealFXRenderer>();
  _shield_renderer = make_child<ShieldFXRenderer>();
  _projectile_renderer = make_child<ProjectileRenderer>();
  _buff_popup_renderer = make_child<BuffPopupRenderer>();
  _trinket_grant_renderer = make_child<TrinketGrantRenderer>();
}

// Null has two causes, no registered service or a registered one whose node is gone, so callers
// test the pointer at each use instead of keeping it.
EffectsManager* EffectsManager::find() {
  const EffectsService* s = services().find<EffectsService>();
  return s ? s->manager.get() : nullptr;
}

// The root takes ownership through add_child(), and the pointer it hands back is what gets
// registered. Adding comes first because the registry needs a node that already has an owner.
EffectsManager& install_effects_manager(SceneTree& tree) {
  register_effect_scene_classes();
  auto* manager = tree.root().add_child(std::make_unique<EffectsManager>());
  services().provide<EffectsService>(
      std::make_unique<EffectsService>(EffectsService{NodeRef<EffectsManager>(manager)}));
  return *manager;
}

Scene EffectsManager::scene(std::string_view path) {
  if (path.empty()) return nullptr;
  register_effect_scene_classes();
  return scene_library().load(path);  // errors are logged by the loader, which keeps the file
}

// ---- Element tables ----

std::string_view EffectsManager::element_to_proj_key(VfxElement element) {
  // Elements without a case of their own share the default. An ELECTRIC bolt therefore flies as
  // "neutral" and lands as "proj_neutral", although an ELECTRIC strike has "electric" keys for
  // both its swing and its hit.
  switch (element) {
    case VfxElement::FIRE:
      return "fire";
    case VfxElement::POISON:
      return "poison";
    default:
      return "neutral";
  }
}

std::string_view EffectsManager::element_to_proj_hit_key(VfxElement element) {
  switch (element) {
    case VfxElement::FIRE:
      return "proj_fire";
    case VfxElement::POISON:
      return "proj_poison";
    default:
      return "proj_neutral";
  }
}

// FIRE and POISON strikes look "normal" here; their own looks exist only in the projectile tables.
std::string_view EffectsManager::element_to_hit_key(VfxElement element) {
  return element == VfxElement::ELECTRIC ? "electric" : "normal";
}

std::string_view EffectsManager::element_to_swing_key(VfxElement element) {
  return element == VfxElement::ELECTRIC ? "electric" : "normal";
}

// ---- Renderer operations ----

void EffectsManager::play_damage_popup(Vec2 pos, std::string_view text, const Color& color, double target_scale) {
  _damage_renderer->play(pos, text, color, target_scale);
}

void EffectsManager::play_status_damage_popup(Vec2 pos, std::string_view text, const Color& color,
                                              double target_scale) {
  _damage_renderer->play_status(pos, text, color, target_scale);
}

void EffectsManager::play_buff_popup(Vec2 pos, std::string_view text, const Color& color, Node* parent) {
  // The manager is a plain Node, neither a canvas item nor a layer, so passing it as the parent
  // selects the renderer's last branch, the world canvas.
  _buff_popup_renderer->play(pos, text, color, parent ? parent : this);
}

void EffectsManager::play_heal_fx(Vec2 pos) { _heal_renderer->play(pos); }
void EffectsManager::play_shield_fx(Vec2 pos) { _shield_renderer->play(pos); }

void EffectsManager::play_trinket_grant(Vec2 pos, std::shared_ptr<Texture> texture) {
  _trinket_grant_renderer->play(pos, std::move(texture));
}
void EffectsManager::cancel_pending_trinket_grants() { _trinket_grant_renderer->cancel_pending(); }
void EffectsManager::clear_trinket_grants() { _trinket_grant_renderer->flush(); }
void EffectsManager::set_trinket_grants_paused(bool paused) { _trinket_grant_renderer->set_paused(paused); }

// The arc height is passed on as given, not scaled by distance as in the element and scene
// variants. The callback and the arc change places between the two signatures.
void EffectsManager::fire_named_projectile(std::string_view key, Vec2 start_pos, Vec2 target_pos, double duration,
                                           std::function<void()> on_hit, double arc_height, Node* pause_node) {
  _projectile_renderer->fire(key, start_pos, target_pos, duration, arc_height, std::move(on_hit), pause_node);
}

void EffectsManager::cancel_projectiles_bound_to(Node* node) { _projectile_renderer->cancel_bound_to(node); }

void EffectsManager::play_swing_fx_for_element(Vec2 start_pos, Vec2 target_pos, VfxElement element,
                                               const Scene& override_scene) {
  if (override_scene)
    play_swing_fx(override_scene, start_pos, target_pos);
  else
    _swing_renderer->play(start_pos, target_pos, element_to_swing_key(element));
}

void EffectsManager::play_hit_fx_for_element(Vec2 pos, VfxElement element, const Scene& override_scene) {
  if (override_scene)
    play_hit_fx(override_scene, pos);
  else
    _hit_renderer->play(pos, element_to_hit_key(element));
}

void EffectsManager::play_proj_hit_fx_for_element(Vec2 pos, VfxElement element, const Scene& override_scene) {
  if (override_scene)
    play_hit_fx(override_scene, pos);
  else
    _hit_renderer->play(pos, element_to_proj_hit_key(element));
}

void EffectsManager::fire_projectile_for_element(Vec2 start_pos, Vec2 target_pos, double duration, VfxElement element,
                                                 std::function<void()> on_hit, const Scene& override_scene) {
  if (override_scene) {
    fire_projectile(override_scene, start_pos, target_pos, duration, std::move(on_hit));
    return;
  }
  // The arc grows with the distance: a flight from (0, 0) to (120, 160) covers 200 units and gets
  // an arc of 50.
  const double arc = PROJECTILE_ARC * (target_pos - start_pos).length();
  _projectile_renderer->fire(element_to_proj_key(element), start_pos, target_pos, duration, arc, std::move(on_hit));
}

// ---- Scene effects ----

void EffectsManager::warn_once(const std::string& key, const std::string& message) {
  // insert() reports true only for a key not yet in the set, so a scene that is played repeatedly
  // logs its message once.
  if (_warned.insert(key).second) log_warning("effects", message);
}

void EffectsManager::play_swing_fx(const Scene& scene, Vec2 start_pos, Vec2 target_pos) {
  if (!scene) return;
  _pooler->warm_pool(scene, WARM_COUNT);
  const NodeRef<Node> instance = _pooler->get_instance(scene);
  // An instance that is null or not a Node2D skips the placing; play_and_recycle() then deals with
  // the null.
  if (auto* n = dynamic_cast<Node2D*>(instance.get())) {
    n->set_global_position(start_pos);
    const Vec2 d = target_pos - start_pos;
    // A target straight along +x gives 0, one at (0, 10) from the start gives a quarter turn, and
    // equal points give 0.
    n->set_rotation(std::atan2(d.y, d.x));  // forward (+x) toward the target
  }
  play_and_recycle(instance, scene->source());
}

void EffectsManager::play_hit_fx(const Scene& scene, Vec2 pos) {
  if (!scene) return;
  _pooler->warm_pool(scene, WARM_COUNT);
  const NodeRef<Node> instance = _pooler->get_instance(scene);
  if (auto* n = dynamic_cast<Node2D*>(instance.get())) n->set_global_position(pos);
  play_and_recycle(instance, scene->source());
}

// Returning an instance on time takes both interfaces: PlayableEffect to start it and EndingEffect
// to tell when it is over. The key is the scene's source, so the warning is counted per scene and
// not per instance.
void EffectsManager::play_and_recycle(const NodeRef<Node>& instance, const std::string& key) {
  Node* node = instance.get();
  if (!node) return;
  auto* playable = dynamic_cast<PlayableEffect*>(node);
  auto* ending = dynamic_cast<EndingEffect*>(node);
  if (!playable || !ending) {
    // Shown and never played, or played and never ended: either way it would
    // stay out of the pool for good. It goes back at once instead.
    warn_once(key, "EffectsManager: effect scene '" + key + "' " +
                       (playable ? "never says it has finished (no animation_finished)"
                                 : "cannot be played (no play_animation)") +
                       "; it is returned at once");
    if (playable) playable->play_animation();
    _pooler->recycle(instance);
    return;
  }
  playable->play_animation();
  // A connection left from an earlier use must not return it a second time.
  ending->animation_finished.disconnect_all();
  // The pool is reached through `this`, so the callback tests `self` before using it. The instance
  // is also held by reference, as it can be freed before its animation ends.
  const NodeRef<Node> self(this);
  ending->animation_finished.connect_once([self, instance, this] {
    if (self) _pooler->recycle(instance);
  });
}

// Both early exits call on_hit before returning, so that game logic waiting for the arrival still
// goes on when no flight can be shown. An empty callback is allowed and is tested first, since
// calling an empty std::function throws.
void EffectsManager::fire_projectile(const Scene& scene, Vec2 start_pos, Vec2 target_pos, double duration,
                                     std::function<void()> on_hit) {
  if (!scene) {
    if (on_hit) on_hit();
    return;
  }
  _pooler->warm_pool(scene, WARM_COUNT);
  const NodeRef<Node> instance = _pooler->get_instance(scene);
  auto* fireable = dynamic_cast<FireableEffect*>(instance.get());
  if (!fireable) {
    log_error("effects", "EffectsManager: Projectile scene is missing the 'projectile' script!");
    if (on_hit) on_hit();
    _pooler->recycle(instance);
    return;
  }
  const double arc = PROJECTILE_ARC * (target_pos - start_pos).length();
  const NodeRef<Node> self(this);
  // The callback runs whether or not the manager still exists; only the recycling depends on it.
  // `self` is tested after on_hit because the callback itself may free the manager.
  fireable->fire(start_pos, target_pos, duration, arc, [self, instance, this, on_hit = std::move(on_hit)] {
    if (on_hit) on_hit();
    if (self) _pooler->recycle(instance);
  });
}

}  // namespace kelvari::effects

#pragma once
// The effects service: the one place every screen plays short visual effects
// through, by world position and a few parameters. Callers never make effect
// nodes: the manager hands each request to one of its eight pooled renderers
// or, for effects content gives as scenes (a species' own swing, strike,
// projectile and impact; an ability's custom projectile and impact), to its
// pool of scene instances.
//
// Reach it by name: `EffectsManager::find()` (it is made at start-up, under
// the tree's root as "EffectsManager", and registered as a service).
// Positions are world positions, under the current screen's camera: the same
// space as the creature visuals' global positions. Times are seconds of game
// time, so effects speed up and slow down with the battle's time scale.
//
// Callbacks: every `on_hit` runs exactly once, on arrival or, when nothing can
// fly it (no scene, a scene that cannot fly, an unknown type), during the call
// itself; never for a flight dropped by `cancel_projectiles_bound_to` or
// because its pause node was freed.
//
// Children, in update and draw order: pool, damage, hit, swing, heal, shield,
// projectile, buff popup, trinket grant.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/scene/node.h"
#include "game/presentation/effects/floating_text_renderers.h"
#include "game/presentation/effects/heal_hit_renderers.h"
#include "game/presentation/effects/object_pool.h"
#include "game/presentation/effects/projectile_renderer.h"
#include "game/presentation/effects/sprite_renderers.h"
#include "game/records/species_record.h"

namespace kelvari {
class PackedScene;
class SceneTree;
}  // namespace kelvari

namespace kelvari::effects {

using Scene = std::shared_ptr<const PackedScene>;

class EffectsManager : public Node {
  KELVARI_NODE(EffectsManager, Node)

 public:
  static constexpr std::string_view NODE_NAME = "EffectsManager";
  static constexpr int WARM_COUNT = 5;            // idle instances kept ready per scene
  static constexpr double PROJECTILE_ARC = 0.25;  // of the flight's distance

  EffectsManager();
  // The service; null before start-up (and in tests that do not install it).
  static EffectsManager* find();
  // An effect scene by content path, loaded once; null for an empty path or a
  // file that does not load (logged once).
  static Scene scene(std::string_view path);

  // ---- Numbers and words ----
  void play_damage_popup(Vec2 pos, std::string_view text, const Color& color, double target_scale = 1.0);
  void play_status_damage_popup(Vec2 pos, std::string_view text, const Color& color, double target_scale = 1.0);
  // Rises on `parent` (a creature's interface container: it moves and hides with
  // it); without one, or with a node that draws nothing, on the world canvas.
  void play_buff_popup(Vec2 pos, std::string_view text, const Color& color, Node* parent = nullptr);

  // ---- Bursts ----
  void play_heal_fx(Vec2 pos);
  void play_shield_fx(Vec2 pos);
  void play_swing_fx(const Scene& scene, Vec2 start_pos, Vec2 target_pos);
  void play_swing_fx_for_element(Vec2 start_pos, Vec2 target_pos, VfxElement element, const Scene& override_scene);
  void play_hit_fx(const Scene& scene, Vec2 pos);
  void play_hit_fx_for_element(Vec2 pos, VfxElement element, const Scene& override_scene);
  void play_proj_hit_fx_for_element(Vec2 pos, VfxElement element, const Scene& override_scene);

  // ---- Projectiles ----
  void fire_projectile(const Scene& scene, Vec2 start_pos, Vec2 target_pos, double duration,
                       std::function<void()> on_hit);
  void fire_projectile_for_element(Vec2 start_pos, Vec2 target_pos, double duration, VfxElement element,
                                   std::function<void()> on_hit, const Scene& override_scene);
  // A registered type ("start_buff", "start_harm", ...), optionally bound to a node
  // it freezes with and vanishes with.
  void fire_named_projectile(std::string_view key, Vec2 start_pos, Vec2 target_pos, double duration,
                             std::function<void()> on_hit, double arc_height, Node* pause_node = nullptr);
  void cancel_projectiles_bound_to(Node* node);

  // ---- Trinket floaters ----
  void play_trinket_grant(Vec2 pos, std::shared_ptr<Texture> texture);
  void cancel_pending_trinket_grants();
  void clear_trinket_grants();
  void set_trinket_grants_paused(bool paused);

  // ---- Element tables ----
  static std::string_view element_to_proj_key(VfxElement element);
  static std::string_view element_to_proj_hit_key(VfxElement element);
  static std::string_view element_to_hit_key(VfxElement element);
  static std::string_view element_to_swing_key(VfxElement element);

  ObjectPool& pool() { return *_pooler; }
  DamagePopupRenderer& damage_renderer() { return *_damage_renderer; }
  HitFXRenderer& hit_renderer() { return *_hit_renderer; }
  SwingFXRenderer& swing_renderer() { return *_swing_renderer; }
  HealFXRenderer& heal_renderer() { return *_heal_renderer; }
  ShieldFXRenderer& shield_renderer() { return *_shield_renderer; }
  ProjectileRenderer& projectile_renderer() { return *_projectile_renderer; }
  BuffPopupRenderer& buff_popup_renderer() { return *_buff_popup_renderer; }
  TrinketGrantRenderer& trinket_grant_renderer() { return *_trinket_grant_renderer; }

 private:
  void play_and_recycle(const NodeRef<Node>& instance, const std::string& key);
  void warn_once(const std::string& key, const std::string& message);

  ObjectPool* _pooler = nullptr;
  DamagePopupRenderer* _damage_renderer = nullptr;
  HitFXRenderer* _hit_renderer = nullptr;
  SwingFXRenderer* _swing_renderer = nullptr;
  HealFXRenderer* _heal_renderer = nullptr;
  ShieldFXRenderer* _shield_renderer = nullptr;
  ProjectileRenderer* _projectile_renderer = nullptr;
  BuffPopupRenderer* _buff_popup_renderer = nullptr;
  TrinketGrantRenderer* _trinket_grant_renderer = nullptr;
  std::set<std::string, std::less<>> _warned;
};

// Makes the manager under the tree's root and registers it as the service.
EffectsManager& install_effects_manager(SceneTree& tree);

}  // namespace kelvari::effects

#pragma once
// A test screen that plays every pooled effect on a loop, each in a cell of
// its own on the 640x360 canvas: damage and status numbers, buff words (one on
// a mirrored parent, as the opponent's side is laid out), a heal, the hit
// kinds, a shield, both swings and a burst of trinket floaters. Screenshots
// are taken of it at set moments of the loop, and a person checking the looks
// of a change watches it run.

#include <cmath>
#include <memory>
#include <vector>

#include "engine/scene/canvas_item.h"
#include "game/presentation/effects/floating_text_renderers.h"
#include "game/presentation/effects/heal_hit_renderers.h"
#include "game/presentation/effects/projectile_renderer.h"
#include "game/presentation/effects/sprite_renderers.h"

namespace kelvari::effects {

class EffectsGallery : public Node2D {
  KELVARI_NODE(EffectsGallery, Node2D)

 public:
  // One pass of the loop; every effect is started at its beginning.
  static constexpr double LOOP = 1.5;
  static constexpr int COLUMNS = 4;
  static constexpr Vec2 CELL{160, 180};

  enum Cell { DAMAGE, STATUS, BUFF, HEAL, HIT, SHIELD, SWING, TRINKETS, CELL_COUNT };

  EffectsGallery();

  // The centre of a cell, in canvas coordinates.
  static Vec2 cell_centre(int cell);
  // Starts every effect again (the loop does this every LOOP seconds).
  void replay();

  DamagePopupRenderer& damage() { return *_damage; }
  BuffPopupRenderer& buff() { return *_buff; }
  HealFXRenderer& heal() { return *_heal; }
  HitFXRenderer& hit() { return *_hit; }
  ShieldFXRenderer& shield() { return *_shield; }
  SwingFXRenderer& swing() { return *_swing; }
  TrinketGrantRenderer& trinkets() { return *_trinkets; }
  // The mirrored stand-in of an opponent's interface that a buff word rises on.
  Node2D& mirrored_parent() { return *_mirrored; }
  double loop_time() const { return _clock; }

 protected:
  void on_ready() override;
  void process(double delta) override;

 private:
  DamagePopupRenderer* _damage = nullptr;
  HitFXRenderer* _hit = nullptr;
  SwingFXRenderer* _swing = nullptr;
  HealFXRenderer* _heal = nullptr;
  ShieldFXRenderer* _shield = nullptr;
  BuffPopupRenderer* _buff = nullptr;
  TrinketGrantRenderer* _trinkets = nullptr;
  Node2D* _mirrored = nullptr;
  std::vector<std::shared_ptr<Texture>> _icons;
  double _clock = 0;
};

}  // namespace kelvari::effects

namespace kelvari::effects {

// Keeps a mix of effects in flight for the benchmarks and the allocation
// check: whenever effects of a kind end, as many new ones start, spread over
// the screen, and the parents the buff words rise on keep moving. Its shares
// add up to the total asked for.
class EffectsLoad {
 public:
  struct Renderers {
    DamagePopupRenderer* damage = nullptr;
    BuffPopupRenderer* buff = nullptr;
    HealFXRenderer* heal = nullptr;
    HitFXRenderer* hit = nullptr;
    ShieldFXRenderer* shield = nullptr;
    SwingFXRenderer* swing = nullptr;
    TrinketGrantRenderer* trinkets = nullptr;
    ProjectileRenderer* projectiles = nullptr;  // optional: flights join the mix
  };

  // `movers` is where the moving parents of the buff words are made.
  EffectsLoad(Renderers renderers, Node& movers, int total);
  // Flights kept in the air when there is a projectile renderer: four fire
  // flights (the most its particle pool holds), two start trails and the rest
  // neutral and poison bolts.
  static constexpr int FLIGHTS = 16;

  // Moves the parents and tops every kind up to its share.
  void top_up();
  size_t in_flight() const;

 private:
  Vec2 spot();

  Renderers _r;
  std::vector<Node2D*> _parents;
  std::shared_ptr<Texture> _icon;
  int _damage = 0, _buff = 0, _heal = 0, _hit = 0, _shield = 0, _swing = 0;
  int _tick = 0;
  uint32_t _spot = 0;
};

}  // namespace kelvari::effects

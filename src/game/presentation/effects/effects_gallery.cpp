/*
 * Drives the effect renderers in two ways. The gallery owns its renderers as child nodes and plays
 * a fixed set of effects in a grid, again and again on a timer. The load borrows renderers from
 * its caller and, on each top_up, starts enough new effects to bring the kinds back to their
 * shares of a requested total. It takes positions and variants from its own counters and number
 * sequence, not from a shared random source.
 */
#include "game/presentation/effects/effects_gallery.h"

#include <cmath>

namespace kelvari::effects {

const NodeClass& EffectsGallery::static_class() {
  static const NodeClass cls = NodeClass::define<EffectsGallery>("EffectsGallery", [](NodeClass&) {});
  return cls;
}

EffectsGallery::EffectsGallery() {
  set_process(true);
  // The order a battle updates and draws them in.
  _damage = make_child<DamagePopupRenderer>();
  _hit = make_child<HitFXRenderer>();
  _swing = make_child<SwingFXRenderer>();
  _heal = make_child<HealFXRenderer>();
  _shield = make_child<ShieldFXRenderer>();
  _buff = make_child<BuffPopupRenderer>();
  _trinkets = make_child<TrinketGrantRenderer>();
  _mirrored = make_child<Node2D>();
  // Flipped in x, so the second buff popup in replay plays under a mirrored parent, beside the one
  // played under the gallery itself.
  _mirrored->set_position(cell_centre(BUFF) + Vec2{34, 40});
  _mirrored->set_scale({-1, 1});
}

// Cells are numbered row by row from the top left. If COLUMNS were 4, cell 6 would be column 2 of
// row 1, with its centre 2.5 cells across and 1.5 down.
Vec2 EffectsGallery::cell_centre(int cell) {
  const int col = cell % COLUMNS;
  const int row = cell / COLUMNS;
  return {CELL.x * col + CELL.x / 2, CELL.y * row + CELL.y / 2};
}

// The icons have to be loaded before the first replay, which loops over them.
void EffectsGallery::on_ready() {
  for (const char* path :
       {"art/trinkets/alarm_clock.png", "art/trinkets/alphas_crown.png", "art/trinkets/ancient_plume.png"})
    _icons.push_back(effect_texture(path));
  replay();
}

void EffectsGallery::replay() {
  _clock = 0;
  const Vec2 damage = cell_centre(DAMAGE);
  _damage->play(damage + Vec2{-40, -30}, "12", Color::from_hex("#ffffff"));
  _damage->play(damage + Vec2{40, -20}, "+8", Color::from_hex("#5ee05e"), 1.6);
  _damage->play(damage + Vec2{0, 60}, "37", Color::from_hex("#ff5040"), 2.4);
  const Vec2 status = cell_centre(STATUS);
  _damage->play_status(status + Vec2{-25, 20}, "4", Color::from_hex("#b060f0"));
  _damage->play_status(status + Vec2{25, 20}, "9", Color::from_hex("#f0a030"), 1.5);
  const Vec2 buff = cell_centre(BUFF);
  _buff->play(buff + Vec2{-34, 0}, "+2 сила", Color::from_hex("#ffd040"), this);
  _buff->play(_mirrored->global_position(), "+1 größe", Color::from_hex("#60c0ff"), _mirrored);
  _heal->play(cell_centre(HEAL));
  const Vec2 hit = cell_centre(HIT);
  _hit->play(hit + Vec2{-36, -30}, "normal");
  _hit->play(hit + Vec2{36, -30}, "electric");
  _hit->play(hit + Vec2{-40, 40}, "proj_neutral");
  _hit->play(hit + Vec2{0, 40}, "proj_fire");
  _hit->play(hit + Vec2{40, 40}, "proj_poison");
  _shield->play(cell_centre(SHIELD));
  const Vec2 swing = cell_centre(SWING);
  _swing->play(swing + Vec2{-50, -30}, swing + Vec2{50, -30}, "normal");
  _swing->play(swing + Vec2{0, 0}, swing + Vec2{0, 100}, "electric");
  for (const auto& icon : _icons) _trinkets->play(cell_centre(TRINKETS) + Vec2{0, 40}, icon);
}

void EffectsGallery::process(double delta) {
  _clock += delta;
  // Time past LOOP is dropped, not carried over, so a round can run up to a frame long. Nothing
  // here stops effects still playing from the round before.
  if (_clock >= LOOP) replay();
}

}  // namespace kelvari::effects

namespace kelvari::effects {

EffectsLoad::EffectsLoad(Renderers renderers, Node& movers, int total) : _r(renderers) {
  // Numbers come in bursts and strikes are the commonest; the rest share what is left.
  _damage = total * 30 / 100;
  _hit = total * 25 / 100;
  _buff = total * 10 / 100;
  _heal = total * 10 / 100;
  _shield = total * 10 / 100;
  const int flights = _r.projectiles ? FLIGHTS : 0;
  // Swings take the remainder, including what integer division cuts off, so the shares add up to
  // the total. For 55 without projectiles: 16 numbers, 13 hits, three times 5, and 11 swings.
  _swing = total - flights - _damage - _hit - _buff - _heal - _shield;
  for (int i = 0; i < 8; ++i) {
    auto* p = movers.make_child<Node2D>();
    p->set_scale({i % 2 ? -1.0 : 1.0, 1.0});  // half of them mirrored, as the opponent's side is
    _parents.push_back(p);
  }
  _icon = effect_texture("art/trinkets/alarm_clock.png");
}

Vec2 EffectsLoad::spot() {
  // A linear congruential step. The lowest bits of such a sequence repeat soonest, so both
  // coordinates use higher ones. Results run from 20 to 619 in x and from 20 to 339 in y.
  _spot = _spot * 1103515245u + 12345u;
  return {double((_spot >> 8) % 600 + 20), double((_spot >> 20) % 320 + 20)};
}

void EffectsLoad::top_up() {
  ++_tick;
  // Parents stand 80 apart and sway up to 10 to each side; adding i to the angle puts them out of
  // step, so popups are tested on parents that move differently.
  for (size_t i = 0; i < _parents.size(); ++i)
    _parents[i]->set_position({80.0 * double(i) + 40 + 10 * std::sin(_tick * 0.05 + double(i)), 200});
  static constexpr const char* NUMBERS[] = {"12", "7", "+5", "31", "+12", "3"};
  static constexpr const char* WORDS[] = {"+1 attack", "-2 speed", "+3 health", "level up"};
  // Counting on from the active number starts only what is missing and ends even if a call adds
  // nothing. With 28 active and a share of 30, n = 28 is a status number "+12" at scale 1.5, and n
  // = 29 a plain "3" at scale 2.
  for (int n = int(_r.damage->active().size()); n < _damage; ++n) {
    if (n % 4 == 0)
      _r.damage->play_status(spot(), NUMBERS[n % 6], Color{0.7, 0.4, 1, 1}, 1.5);
    else
      _r.damage->play(spot(), NUMBERS[n % 6], Color{1, 1, 1, 1}, 1.0 + (n % 3) * 0.5);
  }
  for (int n = int(_r.buff->active().size()); n < _buff; ++n) {
    Node2D* parent = _parents[size_t(n) % _parents.size()];
    _r.buff->play(parent->global_position() + Vec2{0, -20}, WORDS[n % 4], Color{1, 0.85, 0.3, 1}, parent);
  }
  for (int n = int(_r.heal->active().size()); n < _heal; ++n) _r.heal->play(spot());
  static constexpr const char* HITS[] = {"normal", "electric", "proj_neutral", "proj_fire", "proj_poison"};
  for (int n = int(_r.hit->active().size()); n < _hit; ++n) _r.hit->play(spot(), HITS[n % 5]);
  for (int n = int(_r.shield->active().size()); n < _shield; ++n) _r.shield->play(spot());
  for (int n = int(_r.swing->active().size()); n < _swing; ++n) {
    const Vec2 from = spot();
    _r.swing->play(from, from + Vec2{n % 2 ? 60.0 : -60.0, 10}, n % 3 ? "normal" : "electric");
  }
  // Adds at most one grant per call, so an empty queue fills over several calls.
  if (_r.trinkets->queued() < 2) _r.trinkets->play({320, 180}, _icon);
  if (!_r.projectiles) return;
  int fire = 0, trails = 0, bolts = 0;
  // Flights are counted by group, because each group is refilled to its own number; any key not
  // named here counts as a bolt.
  for (const auto& f : _r.projectiles->active()) {
    if (f->key == "fire")
      ++fire;
    else if (f->key == "start_buff" || f->key == "start_harm")
      ++trails;
    else
      ++bolts;
  }
  auto fly = [&](const char* key, double duration, double arc) {
    const Vec2 from = spot();
    // The target is the start mirrored about x = 320: from 100 the flight goes to 540 at the same
    // height.
    _r.projectiles->fire(key, from, {640 - from.x, from.y}, duration, arc, [] {});
  };
  for (; fire < 4; ++fire) fly("fire", 0.3, 30);
  for (; trails < 2; ++trails) fly(trails % 2 ? "start_harm" : "start_buff", trails % 2 ? 0.6 : 0.35, 18);
  // The 6 stands for the four fire flights and two trails above, so the three groups together make
  // FLIGHTS.
  for (; bolts < FLIGHTS - 6; ++bolts) fly(bolts % 2 ? "poison" : "neutral", 0.3, 40);
}

size_t EffectsLoad::in_flight() const {
  // Queued trinket grants count as well, though they are not yet active.
  return _r.damage->active().size() + _r.buff->active().size() + _r.heal->active().size() + _r.hit->active().size() +
         _r.shield->active().size() + _r.swing->active().size() + _r.trinkets->active().size() + _r.trinkets->queued() +
         (_r.projectiles ? _r.projectiles->active().size() : 0);
}

}  // namespace kelvari::effects

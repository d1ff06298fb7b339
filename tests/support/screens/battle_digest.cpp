/*
 * Folds a battle's state into one 64-bit number by feeding it, value by value and in a fixed
 * order, through a running hash, so two digests compare only when the same code made them.
 */
#include "support/screens/battle_digest.h"

#include <bit>
#include <type_traits>

namespace kelvari::testkit {

namespace {

// FNV-1a over the value's bytes; doubles by their bits, so -0.0 and 0.0 or two
// NaNs of different payloads count as different, as a drift would.
template <class T>
void mix(uint64_t& h, T value) {
  uint64_t bits = 0;
  if constexpr (std::is_same_v<T, double>) {
    bits = std::bit_cast<uint64_t>(value);
  } else {
    bits = static_cast<uint64_t>(value);
  }
  // Low byte first, and eight bytes whatever the type, so true and 1 mix alike; only the place in
  // the order tells fields apart.
  for (int i = 0; i < 8; ++i) {
    h ^= (bits >> (8 * i)) & 0xffu;
    h *= 1099511628211ULL;
  }
}

}  // namespace

uint64_t battle_tick_digest(const BattleSimulation& sim) {
  uint64_t h = 1469598103934665603ULL;
  // Returns before the generator is mixed in, so simulations without data match each other.
  if (!sim.data) return h;
  const BattleData& d = *sim.data;
  mix(h, d.time_elapsed);
  mix(h, d.burn_timer);
  mix(h, d.poison_timer);
  mix(h, d.is_sudden_death);
  mix(h, d.battle_over);
  for (int t = 0; t < 2; ++t) {
    mix(h, d.player_health[t]);
    mix(h, d.max_health[t]);
    mix(h, d.team_shield[t]);
    mix(h, d.team_burn[t]);
    mix(h, d.team_poison[t]);
    mix(h, d.team_shock[t]);
    mix(h, d.team_damage_dealt[t]);
  }
  mix(h, d.battle_units.size());
  for (const BattleUnitRef& u : d.battle_units) {
    mix(h, u->team_id);
    mix(h, u->slot_index);
    mix(h, u->is_dead());
    mix(h, u->cooldown_progress);
    for (const auto& [key, value] : u->source_monster->current_stats()) mix(h, value);
  }
  for (const CastEntryRef& e : d.multicast_queue) {
    // -1 keeps an entry without a unit distinct from slot 0.
    mix(h, e->unit ? e->unit->slot_index : -1);
    mix(h, e->count);
    mix(h, e->timer);
  }
  mix(h, sim.rng.state());
  return h;
}

}  // namespace kelvari::testkit

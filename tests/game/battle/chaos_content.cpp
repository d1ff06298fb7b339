/*
 * Fills battles with random but repeatable activity and boils their state down to one number.
 * chaos_boards draws both sides from one seeded generator. During the battle the abilities and
 * passives draw from the simulation's own generator instead, so two runs of the same boards make
 * the same choices as long as they draw in the same order. battle_state_hash includes that
 * generator's state, so an extra draw shows even when no unit has changed yet. Adding, removing or
 * reordering a draw changes the choices after it, and so the battle a seed stands for.
 */
#include "chaos_content.h"

#include <bit>
#include <cstring>

#include "engine/core/random.h"
#include "game/model/ongoing_reads.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"

namespace kelvari::testkit {
namespace {

// A random unit of a side that passes the test, in battle order; nullptr for none.
template <class Pred>
BattleUnit* pick(BattleAccess& sim, int team, Pred pred) {
  // These pointers are borrowed from the simulation's unit references, so callers use the result
  // at once and do not store it.
  std::vector<BattleUnit*> candidates;
  for (const BattleUnitRef& u : sim.units())
    if (u->team_id == team && pred(*u)) candidates.push_back(u.get());
  // An empty choice returns before the draw and uses up no random number. Otherwise the draw is
  // reduced to an index: with 3 candidates, a draw of 7 picks index 1.
  if (candidates.empty()) return nullptr;
  return candidates[sim.random().next_u32() % candidates.size()];
}

bool alive(const BattleUnit& u) { return !u.is_dead(); }

class ChaosAbility : public Ability {
 public:
  void on_battle_initialized(BattleAccess&, BattleUnit& unit) override {
    const Dict& bb = unit.source_monster->blackboard;
    _before = dict_bool(bb, "before");
    _after = dict_bool(bb, "after");
    _priority = dict_int32(bb, "priority");
  }
  int get_priority() override { return _priority; }
  bool resolves_before_same_team_casts() override { return _before; }
  bool resolves_after_same_tick_casts() override { return _after; }

  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    const int me = unit.team_id;
    // Values 0 to 8 have their own case and 9 falls to the default, a further cast of this unit.
    // Cases that call pick() may take a second draw, so the number of draws differs from cast to
    // cast.
    switch (sim.random().next_u32() % 10) {
      case 0:
        if (BattleUnit* ally = pick(sim, me, alive)) ally->add_modifier(Stat::DAMAGE, 2, &unit);
        break;
      case 1:
        if (BattleUnit* foe = pick(sim, 1 - me, alive)) sim.handle_unit_death(*foe, &unit);
        break;
      case 2:
        if (BattleUnit* fallen = pick(sim, me, [](const BattleUnit& u) { return u.is_dead(); }))
          sim.revive_unit(*fallen);
        break;
      case 3:
        // The cap stops a snowball, since a copy is made from the caster's own monster and may
        // spawn in turn. Counting from 6 keeps copies clear of slots 0 to 5: with 12 units listed,
        // the copy gets slot 18.
        if (sim.units().size() < 20) {
          BattleUnitRef copy = sim.spawn_unit(me, 6 + static_cast<int>(sim.units().size()),
                                              unit.source_monster->duplicate_deep(), false);
          // With its cooldown locked, the copy gets its cast from the forced cast scheduled next.
          copy->cooldown_locked = true;
          sim.schedule_forced_cast(*copy, 0.3);
          sim.refresh_battle_buffs();
        }
        break;
      case 4: {
        // Cleansing already under way is taken off first, so the same poison is not cleansed
        // twice. With 4 poison and 4 pending nothing is added; with 4 and 2 pending, another -2
        // goes in.
        const int pending = sim.get_pending_cleanse(me, StatusType::POISON);
        if (sim.get_status(me, StatusType::POISON) - pending > 0) sim.add_status(me, StatusType::POISON, -2);
        break;
      }
      case 5: {
        // Test content may hit directly, which no real content does.
        auto* s = static_cast<BattleSimulation*>(&sim);
        // The callback holds the simulation and the team number but not the unit, so it does not
        // depend on what has become of the caster by then.
        sim.schedule_callback([s, me] { s->apply_damage(me, 1 - me, 3, DamageKind::DIRECT); }, 0.45);
        break;
      }
      case 6:
        // The foe is drawn before its cast count is looked at, so a foe with 2 casts or fewer uses
        // up a number without being silenced.
        if (BattleUnit* foe = pick(sim, 1 - me, alive); foe && foe->cast_count > 2) sim.silence_unit(*foe);
        break;
      case 7:
        if (BattleUnit* ally = pick(sim, me, alive)) ally->receive_charge(0.5);
        break;
      case 8:
        unit.add_modifier(Stat::COOLDOWN_SPEED, 0.1, &unit);
        break;
      default:
        sim.schedule_forced_cast(unit, 0.2);
        break;
    }
  }

 private:
  bool _before = false;
  bool _after = false;
  int _priority = 0;
};

class ChaosStarterAbility : public ChaosAbility {
 public:
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override {
    unit.protect += static_cast<int>(sim.random().next_u32() % 2);
    if (BattleUnit* ally = pick(sim, unit.team_id, alive)) {
      ally->add_modifier(Stat::SHIELD, 3, &unit);
      if (!_echoed && ally != &unit) {
        // Set before the call, because the ally may be a starter too and may pick this unit in
        // return. With the flag already up, that second visit does not start another echo.
        _echoed = true;
        sim.execute_unit_start_ability(*ally, false);
      }
    }
    if (sim.random().next_u32() % 4 == 0)
      if (BattleUnit* foe = pick(sim, 1 - unit.team_id, alive)) sim.handle_unit_death(*foe, &unit);
  }

 private:
  bool _echoed = false;
};

// An aura: +1 damage to the allies beside it.
class ChaosAuraAbility : public ChaosAbility {
 public:
  // An aura in slot 2 reaches slots 1 and 3 of its own team, and null entries are skipped. If this
  // began to read stats, the board-shape registration below would no longer be true.
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all) override {
    for (OngoingUnit* u : all)
      if (u && u != &me && u->get_team_id() == me.get_team_id() &&
          std::abs(u->get_slot_index() - me.get_slot_index()) == 1)
        u->add_ongoing_buff(this, Stat::DAMAGE, 1);
  }
};

class ChaosPassive : public Passive {
 public:
  void on_battle_start(RunAccess& run, BattleAccess& sim) override {
    const int team = &run == &sim.run_of(0) ? 0 : 1;
    if (sim.random().next_u32() % 2 == 0) sim.add_trinkets_to_team(team, {"chaos_pebble", "chaos_shell"});
    sim.grow_health_pool(team, 20);
  }
  void on_monster_cast(BattleUnit& caster, RunAccess& run, BattleAccess& sim) override {
    const int team = &run == &sim.run_of(0) ? 0 : 1;
    // The team is tested first, so a cast by the other side draws no number. Swapping the two
    // tests would shift the choices that follow.
    if (caster.team_id == team && sim.random().next_u32() % 16 == 0)
      static_cast<BattleSimulation&>(sim).add_trinket_to_team(team, "chaos_coin", &caster);
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    monster.add_ongoing_buff(this, Stat::HEAL, 1);
  }
  double on_get_healing_multiplier() override { return 0.25; }
};

KELVARI_REGISTER_ABILITY(ChaosAbility, "battle_chaos");
KELVARI_REGISTER_ABILITY(ChaosStarterAbility, "battle_chaos_starter");
KELVARI_REGISTER_ABILITY(ChaosAuraAbility, "battle_chaos_aura");
// The aura reads sides and slots only, so the chaos battles also cover the
// refreshes the tick skips.
KELVARI_ONGOING_READS_BOARD_SHAPE(ChaosAuraAbility);
KELVARI_REGISTER_PASSIVE(ChaosPassive, "battle_chaos_passive");

// chaos_board picks from this list with a fixed modulo of 4, so the list and that number must
// change together.
constexpr const char* SCRIPTS[] = {"battle_chaos", "battle_chaos_starter", "battle_chaos_aura", ""};

RunRef chaos_board(FakeCatalog& catalog, Pcg32& g, int side) {
  RunRef run = RunData::create();
  run->team.resize(RunData::TEAM_SIZE);
  run->bench.resize(RunData::BENCH_SIZE);
  run->seeds().current_seed = static_cast<int64_t>(g.next_u32());
  // Later rounds give bigger pools, and long battles reach sudden death.
  run->current_round = 1 + static_cast<int>(g.next_u32() % 20);
  for (int slot = 0; slot < RunData::TEAM_SIZE; ++slot) {
    // One draw in five or so leaves the slot null, and an empty slot takes no further draws.
    if (g.next_u32() % 5 == 0) continue;
    MonsterStats stats;
    // Gives 1.0 to 4.0 in steps of 0.1: a draw of 45 leaves 14, which makes 2.4.
    stats.cooldown = 1.0 + 0.1 * (g.next_u32() % 31);
    stats.cast_ct = 1 + static_cast<int>(g.next_u32() % 3);
    stats.damage = static_cast<int>(g.next_u32() % 10);
    stats.heal = static_cast<int>(g.next_u32() % 3) * 4;
    stats.shield = static_cast<int>(g.next_u32() % 3) * 5;
    stats.burn = static_cast<int>(g.next_u32() % 3);
    stats.poison = static_cast<int>(g.next_u32() % 2);
    stats.shock = static_cast<int>(g.next_u32() % 2);
    // Side and slot keep the ids of one pair of boards apart; the extra draw makes a clash with
    // boards of another seed in the same catalog unlikely.
    const std::string id =
        "chaos_" + std::to_string(side) + "_" + std::to_string(slot) + "_" + std::to_string(g.next_u32());
    auto species = catalog.add_species(id, SCRIPTS[g.next_u32() % 4]);
    species->stats_lv1 = stats;
    MonsterRef m = MonsterInstance::create(species);
    // A braced list is evaluated left to right, so the order of these draws is fixed. The two
    // flags are drawn separately and a unit can have both; priority is 0, 5 or 10, so ties are
    // common.
    m->blackboard = Dict{{"before", g.next_u32() % 6 == 0},
                         {"after", g.next_u32() % 6 == 0},
                         {"priority", static_cast<int>(g.next_u32() % 3) * 5}};
    run->team[static_cast<size_t>(slot)] = m;
  }
  const int passives = static_cast<int>(g.next_u32() % 3);
  for (int i = 0; i < passives; ++i) {
    PassiveRef p = make_behaviour<Passive>("battle_chaos_passive");
    p->source_kind = "trinket";
    // There are at most two passives, and the second is chaos_charm_0 or chaos_charm_1, so a
    // source id never repeats within a run.
    p->source_id = i == 0 ? "chaos_charm" : "chaos_charm_" + std::to_string(g.next_u32() % 2);
    run->_active_passives.push_back(p);
    run->_bin_passive(p);
  }
  return run;
}

// The result depends on what h already holds, so the same values mixed in another order give
// another hash.
void mix(uint64_t& h, uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
void mix(uint64_t& h, double v) { mix(h, std::bit_cast<uint64_t>(v)); }
// Without the int and bool overloads such a call would be ambiguous between uint64_t and double.
void mix(uint64_t& h, int v) { mix(h, static_cast<uint64_t>(static_cast<int64_t>(v))); }
void mix(uint64_t& h, bool v) { mix(h, static_cast<uint64_t>(v)); }

}  // namespace

std::pair<RunRef, RunRef> chaos_boards(FakeCatalog& catalog, uint64_t seed) {
  // The boards are built in two separate statements because they share the generator: the second
  // continues where the first stopped.
  Pcg32 g(seed);
  RunRef a = chaos_board(catalog, g, 0);
  RunRef b = chaos_board(catalog, g, 1);
  return {a, b};
}

uint64_t battle_state_hash(const BattleSimulation& sim) {
  const BattleData& d = *sim.data;
  uint64_t h = 1469598103934665603ULL;
  mix(h, d.time_elapsed);
  mix(h, d.burn_timer);
  mix(h, d.poison_timer);
  mix(h, d.is_sudden_death);
  mix(h, d.battle_over);
  for (int t = 0; t < 2; ++t) {
    mix(h, d.player_health[t]);
    mix(h, d.max_health[t]);
    mix(h, d.team_shield[t]);
    mix(h, d.team_damage_dealt[t]);
    mix(h, d.team_status_damage_dealt[t]);
    mix(h, d.team_burn[t]);
    mix(h, d.team_poison[t]);
    mix(h, d.team_shock[t]);
    mix(h, static_cast<int>(sim.run_of(t).trinkets().held.size()));
  }
  // Units are mixed in list order, so equal units listed in a different order count as a
  // difference.
  for (const BattleUnitRef& u : d.battle_units) {
    mix(h, u->team_id);
    mix(h, u->slot_index);
    mix(h, u->is_dead());
    mix(h, u->is_silenced());
    mix(h, u->cooldown_progress);
    mix(h, u->last_cast_time);
    mix(h, u->cast_count);
    mix(h, u->trigger_count);
    mix(h, u->protect);
    mix(h, u->damage_dealt);
    mix(h, u->healing_done);
    mix(h, u->shield_granted);
    for (const auto& [key, value] : u->source_monster->current_stats()) mix(h, value);
  }
  for (const CastEntryRef& e : d.multicast_queue) {
    mix(h, e->unit->slot_index);
    mix(h, e->count);
    mix(h, e->timer);
  }
  mix(h, static_cast<uint64_t>(sim.rng.state()));
  return h;
}

}  // namespace kelvari::testkit

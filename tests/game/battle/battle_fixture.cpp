/*
 * Turns engine hooks into text events and gives tests short builders for creatures, boards and
 * battles. Most hooks append one string to Probe::events, and several then run the matching
 * per-test action if one is set. The registrations tie script names to the probe classes, which is
 * how creature() and passive() ask for them by string. A test builds creatures, places them with
 * board(), files passives on the run and then calls battle(), which initialises the simulation and
 * by default resolves the start phase too.
 */
#include "battle_fixture.h"

#include "engine/core/numbers.h"
#include "game/run/run_seeds.h"

namespace kelvari::testkit {

// The slots are static and cleared by hand, so a new action slot needs a line here. Without it a
// lambda from one test, with whatever it captured, would still run in the next.
void Probe::reset() {
  events.clear();
  on_cast = nullptr;
  on_battle_start = nullptr;
  on_battle_update = nullptr;
  on_monster_casted = nullptr;
  on_passive_battle_start = nullptr;
}

namespace {
// The probes reach into the engine itself: content sees only BattleAccess.
BattleSimulation& engine(BattleAccess& sim) { return static_cast<BattleSimulation&>(sim); }
}  // namespace

std::string tag(const BattleUnit& unit) {
  return "t" + std::to_string(unit.team_id) + "s" + std::to_string(unit.slot_index);
}

// Reads the flags once and keeps them in members, which the getters answer from. They must be on
// the creature's blackboard before the battle is initialised; a later change there does not reach
// the ability.
void ProbeAbility::on_battle_initialized(BattleAccess&, BattleUnit& unit) {
  const Dict& bb = unit.source_monster->blackboard;
  _priority = dict_int32(bb, "priority", 0);
  _before = dict_bool(bb, "before", false);
  _after = dict_bool(bb, "after", false);
  _always_show = dict_bool(bb, "always_show", false);
  Probe::log("init:" + tag(unit));
}

// Logs before it runs the action, so events caused by the action come after this cast in the list.
void ProbeAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  Probe::log("cast:" + tag(unit));
  if (Probe::on_cast) Probe::on_cast(engine(sim), unit);
}

// The unit that hears the hook comes first and the cause after "<": "triggered:t0s1<t0s0" is slot
// 1 hearing slot 0.
void ProbeAbility::on_monster_triggered(BattleUnit& me, BattleUnit& source, BattleAccess&) {
  Probe::log("triggered:" + tag(me) + "<" + tag(source));
}

void ProbeAbility::on_monster_casted(BattleUnit& me, BattleUnit& source, BattleAccess& sim, const EffectsSummary&) {
  Probe::log("casted:" + tag(me) + "<" + tag(source));
  if (Probe::on_monster_casted) Probe::on_monster_casted(engine(sim), me, source);
}

void ProbeAbility::on_team_shielded(BattleUnit& me, BattleAccess&, int team_id, double amount) {
  Probe::log("shielded:" + tag(me) + ":" + std::to_string(team_id) + ":" + format_real_short(amount));
}

void ProbeAbility::on_battle_update(BattleAccess& sim, BattleUnit& unit, double delta) {
  if (Probe::on_battle_update) Probe::on_battle_update(engine(sim), unit, delta);
}

void ProbeAbility::on_battle_trinket_gained(BattleAccess&, BattleUnit& unit) {
  Probe::log("trinket_gained:" + tag(unit));
}

void ProbeAbility::on_knocked_out(BattleAccess&, BattleUnit& unit) { Probe::log("ko:" + tag(unit)); }

void ProbeAbility::on_ally_knocked_out(BattleAccess&, BattleUnit& me, BattleUnit& victim) {
  Probe::log("ally_ko:" + tag(me) + "<" + tag(victim));
}

void ProbeAbility::on_any_knocked_out(BattleAccess&, BattleUnit& me, BattleUnit& victim) {
  Probe::log("any_ko:" + tag(me) + "<" + tag(victim));
}

void StarterProbeAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  Probe::log("start:" + tag(unit));
  if (Probe::on_battle_start) Probe::on_battle_start(engine(sim), unit);
}

void ProbeStartPassive::on_battle_start(RunAccess& run_data, BattleAccess& sim) {
  Probe::log("passive_start:" + source_kind + ":" + source_id);
  if (Probe::on_passive_battle_start) Probe::on_passive_battle_start(static_cast<RunData&>(run_data), engine(sim));
}

// Tells the side by address: a run that is not the simulation's run 0 counts as side 1. The digit
// is the side of the passive and the tag is the caster.
void ProbeCastPassive::on_monster_cast(BattleUnit& caster, RunAccess& run_data, BattleAccess& sim) {
  Probe::log(std::string("passive_cast:") + (&run_data == &sim.run_of(0) ? "0" : "1") + "<" + tag(caster));
}

KELVARI_REGISTER_ABILITY(ProbeAbility, "battle_probe");
KELVARI_REGISTER_ABILITY(StarterProbeAbility, "battle_probe_starter");
KELVARI_REGISTER_PASSIVE(ProbeStartPassive, "battle_probe_start_passive");
KELVARI_REGISTER_PASSIVE(ProbeCastPassive, "battle_probe_cast_passive");
KELVARI_REGISTER_PASSIVE(MultiplierPassive, "battle_multiplier_passive");
KELVARI_REGISTER_PASSIVE(HpBonusPassive, "battle_hp_bonus_passive");

void BattleTest::SetUp() {
  MonsterTest::SetUp();
  Probe::reset();
}

// The counter rises before use, giving battle_sp1, battle_sp2 and so on, so two creatures never
// share a species even with equal stats.
MonsterRef BattleTest::creature(const MonsterStats& stats, const std::string& script, Dict flags) {
  auto species = catalog.add_species("battle_sp" + std::to_string(++_species_counter), script);
  species->stats_lv1 = stats;
  MonsterRef m = MonsterInstance::create(species);
  if (flags.is_object()) m->blackboard = flags;
  return m;
}

RunRef BattleTest::board(const MonsterList& team, int64_t seed) {
  RunRef run = RunData::create();
  run->team = team;
  // Pads a short list with empty slots; creatures beyond TEAM_SIZE would be dropped.
  run->team.resize(RunData::TEAM_SIZE);
  run->bench.resize(RunData::BENCH_SIZE);
  run->seeds().current_seed = seed;
  return run;
}

PassiveRef BattleTest::passive(RunData& run, const std::string& script, const std::string& kind,
                               const std::string& id) {
  PassiveRef p = make_behaviour<Passive>(script);
  // The source is filled in before the passive is filed, so _bin_passive sees it complete.
  p->source_kind = kind;
  p->source_id = id;
  run._active_passives.push_back(p);
  run._bin_passive(p);
  return p;
}

BattleSimulationRef BattleTest::battle(RunRef side0, RunRef side1, bool resolve_start) {
  auto sim = BattleSimulation::create();
  sim->initialize(std::move(side0), std::move(side1));
  if (resolve_start) sim->resolve_start_phase();
  return sim;
}

void BattleTest::tick(BattleSimulation& sim, int n) {
  for (int i = 0; i < n; ++i) sim.update(BattleSimulation::TICK_DELTA);
}

// The predicate is tested after an update, never before the first, so a condition that already
// holds still costs one tick and answers 1.
int BattleTest::tick_until(BattleSimulation& sim, const std::function<bool()>& pred, int limit) {
  for (int i = 1; i <= limit; ++i) {
    sim.update(BattleSimulation::TICK_DELTA);
    if (pred()) return i;
  }
  return -1;
}

}  // namespace kelvari::testkit

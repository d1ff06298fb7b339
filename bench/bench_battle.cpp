// Whole committed battles (set-up, start phase and every tick to the end) over
// fixed board sets, on one core:
//   BattleTypicalFullBoard  two full teams of six with auras, battle-start
//                           buffs, cast reactions, trainer and trinket passives
//   BattleSuddenDeath       sturdy boards of healers and shielders that only
//                           sudden death can end
//   BattleSpawnsAndRevives  boards whose casts knock out, revive and spawn
//   BattleFloorEmptyHooks   the typical boards with abilities that override
//                           the same hooks with empty bodies
//   BattleFloorDefaultHooks the typical boards with abilities that override
//                           nothing
//   BattleFloorNoAbilities  the typical boards without abilities
//   BattleShippedContent    two full teams of shipped species at level 2 with
//                           shipped trinkets, read from the saved board form
//   BattleShippedMid        tier 3-4 shipped species at level 2 with item
//                           buffs, a trainer and four trinkets a side
//   BattleShippedLate       tier 4-5 shipped species at level 3 with item
//                           buffs, a trainer and four trinkets a side (the
//                           boards of a run's last rounds)
//   BattleBatch/N           batches of typical battles on N worker threads
//   BattleBatchBuiltOnWorkers/N/B  the same, each worker building the boards
//                           of its battles; B battles per batch
//   BattleBatchOwnSpecies/N/B  the same, each worker building from species
//                           records of its own (the cost of sharing them)
//   BattleBoardsBuilt       building the typical boards alone
//   BattleBatchShipped/N/B  batches of the shipped-content battle, boards
//                           read from the saved form on the workers
//   BattleAllocations/S     heap allocations per battle of board set S
//                           (0 typical, 1 sudden death, 2 spawns and
//                           revives, 3 shipped content): building the boards,
//                           the battle itself and dropping it, counted apart
// Boards are rebuilt outside the timed region for every battle, as the battle
// screen builds fresh copies. Counters: ticks and battles per second, and the
// time of one tick (compare s_per_tick with the floors' in the same run).

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "allocation_count.h"
#include "engine/core/services.h"
#include "game/battle/battle_batch.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/model/ongoing_reads.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"

namespace {

using namespace kelvari;

// --- Content of the board sets. ---

BattleUnit* random_living(BattleAccess& sim, int team) {
  std::vector<BattleUnit*> living;
  for (const BattleUnitRef& u : sim.units())
    if (u->team_id == team && !u->is_dead()) living.push_back(u.get());
  return living.empty() ? nullptr : living[sim.random().next_u32() % living.size()];
}

// +1 damage to the allies beside it.
class BenchAuraAbility : public Ability {
 public:
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all) override {
    for (OngoingUnit* u : all)
      if (u && u != &me && u->get_team_id() == me.get_team_id() &&
          std::abs(u->get_slot_index() - me.get_slot_index()) == 1)
        u->add_ongoing_buff(this, Stat::DAMAGE, 1);
  }
};

// At battle start: a random ally gains 2 damage.
class BenchStartBuffAbility : public Ability {
 public:
  int get_priority() override { return 10; }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override {
    if (BattleUnit* ally = random_living(sim, unit.team_id)) ally->add_modifier(Stat::DAMAGE, 2, &unit);
  }
};

// Each cast of an ally speeds it up a little.
class BenchCheerAbility : public Ability {
 public:
  void on_monster_casted(BattleUnit& me, BattleUnit& caster, BattleAccess&, const EffectsSummary&) override {
    if (&me != &caster && me.team_id == caster.team_id) me.receive_charge(0.05);
  }
};

// Every third cast knocks out a random enemy; a knocked-out ally may be revived.
class BenchReaperAbility : public Ability {
 public:
  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    if (unit.cast_count % 3 == 0)
      if (BattleUnit* foe = random_living(sim, 1 - unit.team_id)) sim.handle_unit_death(*foe, &unit);
  }
  void on_ally_knocked_out(BattleAccess& sim, BattleUnit& me, BattleUnit& victim) override {
    if (!me.is_dead() && sim.random().next_u32() % 2 == 0)
      sim.schedule_callback([&sim, &victim] { sim.revive_unit(victim); }, 1.0);
  }
};

// Casts call up a temporary copy that casts once, forced.
class BenchSummonerAbility : public Ability {
 public:
  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    if (sim.units().size() >= 20) return;
    BattleUnitRef copy = sim.spawn_unit(unit.team_id, unit.slot_index, unit.source_monster->duplicate_deep(), false);
    copy->cooldown_locked = true;
    sim.schedule_forced_cast(*copy, 0.2);
  }
};

KELVARI_REGISTER_ABILITY(BenchAuraAbility, "bench_battle_aura");
KELVARI_REGISTER_ABILITY(BenchStartBuffAbility, "bench_battle_start_buff");
KELVARI_REGISTER_ABILITY(BenchCheerAbility, "bench_battle_cheer");
KELVARI_REGISTER_ABILITY(BenchReaperAbility, "bench_battle_reaper");
KELVARI_REGISTER_ABILITY(BenchSummonerAbility, "bench_battle_summoner");
// The aura reads sides and slots only.
KELVARI_ONGOING_READS_BOARD_SHAPE(BenchAuraAbility);

// A trainer: +1 shield on every creature of its side.
class BenchTrainerPassive : public Passive {
 public:
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    monster.add_ongoing_buff(this, Stat::SHIELD, 1);
  }
};

// A trinket: heals +20%, and every fifth cast of its side adds a poison stack to the foe.
class BenchTrinketPassive : public Passive {
 public:
  double on_get_healing_multiplier() override { return 0.2; }
  void on_monster_cast(BattleUnit& caster, RunAccess& run, BattleAccess& sim) override {
    const int side = &run == &sim.run_of(0) ? 0 : 1;
    if (caster.team_id == side && caster.cast_count % 5 == 0) sim.add_status(1 - side, StatusType::POISON, 1);
  }
};

// A trinket: the side's pool grows by 30 at battle start.
class BenchStartTrinketPassive : public Passive {
 public:
  void on_battle_start(RunAccess& run, BattleAccess& sim) override {
    sim.grow_health_pool(&run == &sim.run_of(0) ? 0 : 1, 30);
  }
};

// The floors: the same hooks with empty bodies, and a class that keeps every default.
class BenchEmptyAuraAbility : public Ability {
 public:
  void on_ongoing_update(OngoingUnit&, const OngoingUnits&) override {}
};
class BenchEmptyStartAbility : public Ability {
 public:
  int get_priority() override { return 10; }
  void on_battle_start(BattleAccess&, BattleUnit&) override {}
};
class BenchEmptyCheerAbility : public Ability {
 public:
  void on_monster_casted(BattleUnit&, BattleUnit&, BattleAccess&, const EffectsSummary&) override {}
};
class BenchDefaultAbility : public Ability {};

KELVARI_REGISTER_ABILITY(BenchEmptyAuraAbility, "bench_battle_empty_aura");
KELVARI_REGISTER_ABILITY(BenchEmptyStartAbility, "bench_battle_empty_start");
KELVARI_REGISTER_ABILITY(BenchEmptyCheerAbility, "bench_battle_empty_cheer");
KELVARI_REGISTER_ABILITY(BenchDefaultAbility, "bench_battle_default");
KELVARI_ONGOING_READS_BOARD_SHAPE(BenchEmptyAuraAbility);

KELVARI_REGISTER_PASSIVE(BenchTrainerPassive, "bench_battle_trainer");
KELVARI_REGISTER_PASSIVE(BenchTrinketPassive, "bench_battle_trinket");
KELVARI_REGISTER_PASSIVE(BenchStartTrinketPassive, "bench_battle_start_trinket");

struct Slot {
  MonsterStats stats;
  const char* script;
};

SpeciesRef species_for(const Slot& slot, int index) {
  auto s = std::make_shared<MonsterSpeciesData>();
  s->id = "bench_battle_" + std::to_string(index);
  s->ability_script = slot.script;
  s->stats_lv1 = slot.stats;
  return s;
}

struct BoardSet {
  std::vector<Slot> side0;
  std::vector<Slot> side1;
  int round;  // sets the pools' size through the run's health formula
  bool passives;
};

class Boards {
 public:
  explicit Boards(const BoardSet& set) : _set(set) {
    int i = 0;
    for (const auto* side : {&set.side0, &set.side1})
      for (const Slot& s : *side) _species.push_back(species_for(s, i++));
  }

  std::pair<RunRef, RunRef> make() const {
    size_t next = 0;
    RunRef runs[2];
    for (int team = 0; team < 2; ++team) {
      const auto& slots = team == 0 ? _set.side0 : _set.side1;
      RunRef run = RunData::create();
      run->current_round = _set.round;
      run->seeds().current_seed = 4242 + team;
      run->team.resize(RunData::TEAM_SIZE);
      for (size_t i = 0; i < slots.size(); ++i) run->team[i] = MonsterInstance::create(_species[next++]);
      if (_set.passives) {
        add_passive(*run, "bench_battle_trainer", "trainer", "coach");
        add_passive(*run, "bench_battle_trinket", "trinket", "lucky_bell");
        add_passive(*run, "bench_battle_trinket", "trinket", "lucky_bell");
        add_passive(*run, "bench_battle_start_trinket", "trinket", "acorn");
      }
      runs[team] = run;
    }
    return {runs[0], runs[1]};
  }

 private:
  static void add_passive(RunData& run, const char* script, const char* kind, const char* id) {
    PassiveRef p = make_behaviour<Passive>(script);
    p->source_kind = kind;
    p->source_id = id;
    run._active_passives.push_back(p);
    run._bin_passive(p);
  }

  BoardSet _set;
  std::vector<SpeciesRef> _species;
};

const BoardSet& typical_set() {
  static const BoardSet set{{{{.cooldown = 2.0, .cast_ct = 1, .damage = 4}, "bench_battle_aura"},
                             {{.cooldown = 3.0, .cast_ct = 2, .damage = 3}, "bench_battle_start_buff"},
                             {{.cooldown = 2.5, .cast_ct = 1, .damage = 2, .shield = 3}, "bench_battle_cheer"},
                             {{.cooldown = 4.0, .cast_ct = 1, .heal = 6, .burn = 2}, ""},
                             {{.cooldown = 1.5, .cast_ct = 1, .damage = 3, .shock = 1}, "bench_battle_cheer"},
                             {{.cooldown = 3.5, .cast_ct = 3, .damage = 2}, "bench_battle_aura"}},
                            {{{.cooldown = 2.2, .cast_ct = 1, .damage = 4}, "bench_battle_cheer"},
                             {{.cooldown = 3.0, .cast_ct = 1, .damage = 5, .poison = 1}, "bench_battle_aura"},
                             {{.cooldown = 2.0, .cast_ct = 1, .shield = 5}, "bench_battle_start_buff"},
                             {{.cooldown = 1.8, .cast_ct = 2, .damage = 2}, ""},
                             {{.cooldown = 4.0, .cast_ct = 1, .heal = 8}, "bench_battle_cheer"},
                             {{.cooldown = 2.7, .cast_ct = 1, .damage = 3, .burn = 1}, "bench_battle_aura"}},
                            8,
                            true};
  return set;
}

const BoardSet& sudden_death_set() {
  static const BoardSet set{{{{.cooldown = 1.0, .cast_ct = 1, .shield = 6}, "bench_battle_cheer"},
                             {{.cooldown = 1.2, .cast_ct = 1, .heal = 9}, ""},
                             {{.cooldown = 2.0, .cast_ct = 1, .damage = 3}, "bench_battle_aura"},
                             {{.cooldown = 1.5, .cast_ct = 1, .shield = 5}, ""}},
                            {{{.cooldown = 1.1, .cast_ct = 1, .heal = 8}, "bench_battle_cheer"},
                             {{.cooldown = 1.0, .cast_ct = 1, .shield = 6}, ""},
                             {{.cooldown = 2.0, .cast_ct = 1, .damage = 3}, "bench_battle_aura"},
                             {{.cooldown = 1.6, .cast_ct = 1, .heal = 6}, ""}},
                            8,
                            false};
  return set;
}

const BoardSet& spawns_set() {
  static const BoardSet set{{{{.cooldown = 2.0, .cast_ct = 1, .damage = 3}, "bench_battle_reaper"},
                             {{.cooldown = 3.0, .cast_ct = 1, .damage = 2}, "bench_battle_summoner"},
                             {{.cooldown = 2.5, .cast_ct = 1, .damage = 4}, "bench_battle_cheer"},
                             {{.cooldown = 2.0, .cast_ct = 1, .heal = 4}, "bench_battle_reaper"},
                             {{.cooldown = 1.5, .cast_ct = 1, .damage = 2}, ""},
                             {{.cooldown = 3.0, .cast_ct = 2, .damage = 2}, "bench_battle_summoner"}},
                            {{{.cooldown = 2.1, .cast_ct = 1, .damage = 3}, "bench_battle_summoner"},
                             {{.cooldown = 2.8, .cast_ct = 1, .damage = 3}, "bench_battle_reaper"},
                             {{.cooldown = 2.0, .cast_ct = 1, .shield = 4}, ""},
                             {{.cooldown = 1.7, .cast_ct = 1, .damage = 2}, "bench_battle_reaper"},
                             {{.cooldown = 2.5, .cast_ct = 1, .damage = 3}, "bench_battle_cheer"},
                             {{.cooldown = 3.2, .cast_ct = 1, .damage = 4}, "bench_battle_summoner"}},
                            8,
                            true};
  return set;
}

// The timed seconds per tick, for the ratio of a board set to the floors.
benchmark::Counter tick_time(int64_t ticks) {
  return benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run_battles(benchmark::State& state, const BoardSet& set) {
  const Boards boards(set);
  int64_t ticks = 0;
  int64_t units = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto [a, b] = boards.make();
    state.ResumeTiming();
    auto sim = BattleSimulation::create();
    sim->initialize(a, b);
    sim->resolve_start_phase();
    ticks += sim->run_to_end();
    units += static_cast<int64_t>(sim->data->battle_units.size());
    benchmark::DoNotOptimize(sim->winner());
    state.PauseTiming();
    sim.reset();  // the copies are dropped outside the timed region too
    state.ResumeTiming();
  }
  state.counters["ticks_per_battle"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
  state.counters["units_per_battle"] =
      benchmark::Counter(static_cast<double>(units), benchmark::Counter::kAvgIterations);
  state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
  state.counters["s_per_tick"] = tick_time(ticks);
  state.counters["battles_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The typical boards with every ability taken away: the floor of the tick
// loop itself, for the ratio to the typical battle in the same run.
const BoardSet& no_abilities_set() {
  static const BoardSet set = [] {
    BoardSet s = typical_set();
    for (auto* side : {&s.side0, &s.side1})
      for (Slot& slot : *side) slot.script = "";
    return s;
  }();
  return set;
}

// The typical boards with every script replaced as `swap` says.
BoardSet typical_with(const char* (*swap)(std::string_view)) {
  BoardSet s = typical_set();
  for (auto* side : {&s.side0, &s.side1})
    for (Slot& slot : *side) slot.script = swap(slot.script);
  return s;
}

const BoardSet& empty_hooks_set() {
  static const BoardSet set = typical_with([](std::string_view script) -> const char* {
    if (script == "bench_battle_aura") return "bench_battle_empty_aura";
    if (script == "bench_battle_start_buff") return "bench_battle_empty_start";
    if (script == "bench_battle_cheer") return "bench_battle_empty_cheer";
    return "";
  });
  return set;
}

const BoardSet& default_hooks_set() {
  static const BoardSet set =
      typical_with([](std::string_view script) -> const char* { return script.empty() ? "" : "bench_battle_default"; });
  return set;
}

void BM_BattleTypicalFullBoard(benchmark::State& state) { run_battles(state, typical_set()); }
void BM_BattleFloorEmptyHooks(benchmark::State& state) { run_battles(state, empty_hooks_set()); }
void BM_BattleFloorDefaultHooks(benchmark::State& state) { run_battles(state, default_hooks_set()); }
void BM_BattleFloorNoAbilities(benchmark::State& state) { run_battles(state, no_abilities_set()); }

// The process's CPU time in seconds, all threads together. On a shared
// machine the wall clock of a batch also counts the time its workers waited
// for a core; the CPU time per battle shows what the threads cost each other
// (it stays flat when they share nothing).
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs `jobs` as one batch per iteration on `threads` workers: battles per
// second, CPU per battle and, on one thread, heap allocations per battle.
void time_batches(benchmark::State& state, std::vector<BattleJob>& jobs, int threads) {
  int64_t battles = 0;
  double cpu = 0.0;
  const uint64_t allocs_before = bench::thread_allocations();
  for (auto _ : state) {
    const double cpu_before = process_cpu_seconds();
    std::vector<BattleOutcome> outcomes = run_battle_batch(jobs, threads);
    cpu += process_cpu_seconds() - cpu_before;
    benchmark::DoNotOptimize(outcomes.data());
    battles += static_cast<int64_t>(jobs.size());
  }
  state.counters["battles_per_s"] = benchmark::Counter(static_cast<double>(battles), benchmark::Counter::kIsRate);
  state.counters["cpu_us_per_battle"] = battles > 0 ? 1e6 * cpu / static_cast<double>(battles) : 0.0;
  // On one thread every battle runs on the caller, whose allocations the counter sees.
  if (threads == 1 && battles > 0)
    state.counters["allocs_per_battle"] =
        static_cast<double>(bench::thread_allocations() - allocs_before) / static_cast<double>(battles);
}

// Batches of typical battles on 1, 4 and 8 worker threads; compare
// battles_per_s across the three for the scaling.
void BM_BattleBatch(benchmark::State& state) {
  constexpr int BATCH = 64;
  const Boards boards(typical_set());
  const int threads = static_cast<int>(state.range(0));
  int64_t battles = 0;
  double cpu = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<BattleJob> jobs;
    for (int i = 0; i < BATCH; ++i) {
      auto [a, b] = boards.make();
      jobs.push_back({a, b});
    }
    state.ResumeTiming();
    const double cpu_before = process_cpu_seconds();
    std::vector<BattleOutcome> outcomes = run_battle_batch(jobs, threads);
    cpu += process_cpu_seconds() - cpu_before;
    benchmark::DoNotOptimize(outcomes.data());
    battles += BATCH;
    state.PauseTiming();
    jobs.clear();
    outcomes.clear();
    state.ResumeTiming();
  }
  state.counters["battles_per_s"] = benchmark::Counter(static_cast<double>(battles), benchmark::Counter::kIsRate);
  state.counters["cpu_us_per_battle"] = battles > 0 ? 1e6 * cpu / static_cast<double>(battles) : 0.0;
}

// Batches whose workers build each battle's boards themselves and drop them
// when it ends, as a bot or balance tool would. The timed region includes the
// building (see BattleBoardsBuilt for its cost alone). Arguments: threads and
// battles per batch (more battles per batch leave less idle time at the end).
void BM_BattleBatchBuiltOnWorkers(benchmark::State& state) {
  const Boards boards(typical_set());
  const int threads = static_cast<int>(state.range(0));
  const auto batch = static_cast<size_t>(state.range(1));
  std::vector<BattleJob> jobs(batch);
  for (BattleJob& job : jobs) job.make_sides = [&boards] { return boards.make(); };
  time_batches(state, jobs, threads);
}

// The same batches with every worker building its boards from species records
// of its own. A creature holds its species record by a shared reference, so
// workers that build from shared records all write the records' reference
// counts, on the cache lines the records' stats sit on; the gap to
// BattleBatchBuiltOnWorkers is what that sharing costs.
void BM_BattleBatchOwnSpecies(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const auto batch = static_cast<size_t>(state.range(1));
  std::vector<BattleJob> jobs(batch);
  for (BattleJob& job : jobs)
    job.make_sides = [] {
      thread_local const Boards own(typical_set());
      return own.make();
    };
  time_batches(state, jobs, threads);
}

// Building and dropping the typical boards alone, to subtract from the batches
// built on workers.
void BM_BattleBoardsBuilt(benchmark::State& state) {
  const Boards boards(typical_set());
  for (auto _ : state) {
    auto sides = boards.make();
    benchmark::DoNotOptimize(sides.first.get());
  }
}

// --- Shipped content. ---

// A board in the saved opponent form: shipped species at level 2 and shipped trinkets.
Dict shipped_board(const std::vector<const char*>& species, const std::vector<const char*>& trinkets, int seed) {
  Dict team = Dict::array();
  for (const char* id : species) team.push_back(Dict{{"species_id", id}, {"level", 2}});
  Dict held = Dict::array();
  for (const char* id : trinkets) held.push_back(id);
  return Dict{{"save_version", 1}, {"set_id", "starter"}, {"round", 8},         {"wins", 4},
              {"seed", seed},      {"team", team},        {"trinket_ids", held}};
}

// The two shipped boards the shipped-content benchmarks fight.
std::array<Dict, 2> shipped_boards() {
  return {
      shipped_board({"pylong", "stellagon", "formiqueen", "lignite", "aegistruct", "reapra"},
                    {"rally_flag", "sapphire_ring"}, 4242),
      shipped_board({"gaiadrasil", "fumungus", "cherubble", "ironcore", "thorntail", "aster"}, {"piggy_bank"}, 4243)};
}

// A board as a run's later rounds field it: shipped species at one level, each
// carrying the permanent gains of the items bought for it (saved as
// statistic number to amount), a trainer and four trinkets.
struct RunBoard {
  std::vector<const char*> species;
  int level;
  std::vector<std::pair<int, double>> item_gains;
  const char* trainer;
  std::vector<const char*> trinkets;
  int round;
  int seed;
};

Dict saved_run_board(const RunBoard& b) {
  Dict team = Dict::array();
  for (size_t i = 0; i < b.species.size(); ++i) {
    Dict gains = Dict::object();
    // The gains differ a little from slot to slot, as bought items do.
    for (const auto& [stat, amount] : b.item_gains)
      gains[std::to_string(stat)] = amount * (1.0 + 0.25 * static_cast<double>(i % 3));
    team.push_back(Dict{{"species_id", b.species[i]}, {"level", b.level}, {"perm_buffs", gains}});
  }
  Dict held = Dict::array();
  for (const char* id : b.trinkets) held.push_back(id);
  return Dict{{"save_version", 1}, {"set_id", "starter"}, {"round", b.round},        {"wins", b.round / 2},
              {"seed", b.seed},    {"team", team},        {"trainer_id", b.trainer}, {"trinket_ids", held}};
}

// Tier 3-4 boards of the middle rounds.
std::array<Dict, 2> mid_run_boards() {
  return {saved_run_board({{"lignite", "formiqueen", "thorntail", "ironcore", "pylong", "fumungus"},
                           2,
                           {{Stat::DAMAGE, 12}, {Stat::BURN, 2}},
                           "black_belt",
                           {"rally_flag", "sapphire_ring", "power_band", "fire_bell"},
                           9,
                           5151}),
          saved_run_board({{"aster", "cherubble", "magmalith", "dryadell", "reapra", "sirenade"},
                           2,
                           {{Stat::DAMAGE, 10}, {Stat::SHIELD, 8}},
                           "swim_coach",
                           {"piggy_bank", "topaz_ring", "sea_crest", "poison_bell"},
                           9,
                           5152})};
}

// Tier 4-5 boards of the last rounds, two world trees among them: their
// ongoing gain reads their neighbours' statistics.
std::array<Dict, 2> late_run_boards() {
  return {saved_run_board({{"fumungus", "gaiadrasil", "pylong", "stellagon", "clawnetic", "aegistruct"},
                           3,
                           {{Stat::DAMAGE, 40}, {Stat::SHIELD, 20}, {Stat::SHOCK, 3}},
                           "chemist",
                           {"rally_flag", "power_band", "speed_crest", "haste_orb"},
                           16,
                           6161}),
          saved_run_board({{"blixie", "torrantler", "gaiadrasil", "cobrex", "coalem", "zephyrex"},
                           3,
                           {{Stat::DAMAGE, 36}, {Stat::HEAL, 20}, {Stat::POISON, 3}},
                           "pyromaniac",
                           {"fire_orb", "poison_orb", "echo_bell", "metronome"},
                           16,
                           6162})};
}

// Whole battles between two saved boards, read into fresh run records outside
// the timed region.
void run_saved_battles(benchmark::State& state, const std::array<Dict, 2>& boards) {
  services().create<GameDatabase>();
  int64_t ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RunRef sides[2];
    for (int i = 0; i < 2; ++i) {
      sides[i] = RunData::from_dictionary(boards[i]);
      if (!sides[i]) {
        state.SkipWithError("a shipped board did not read");
        services().destroy<GameDatabase>();
        return;
      }
      sides[i]->_rebuild_active_passives(false);
    }
    state.ResumeTiming();
    auto sim = BattleSimulation::create();
    sim->initialize(sides[0], sides[1]);
    sim->resolve_start_phase();
    ticks += sim->run_to_end();
    benchmark::DoNotOptimize(sim->winner());
    state.PauseTiming();
    sim.reset();
    state.ResumeTiming();
  }
  services().destroy<GameDatabase>();
  state.counters["ticks_per_battle"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
  state.counters["s_per_tick"] = tick_time(ticks);
  state.counters["battles_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BattleShippedContent(benchmark::State& state) { run_saved_battles(state, shipped_boards()); }
void BM_BattleShippedMid(benchmark::State& state) { run_saved_battles(state, mid_run_boards()); }
void BM_BattleShippedLate(benchmark::State& state) { run_saved_battles(state, late_run_boards()); }

// Batches of the shipped-content battle, each worker reading its boards from
// the saved form and dropping them when the battle ends, as a server-side
// check of submitted boards would.
void BM_BattleBatchShipped(benchmark::State& state) {
  services().create<GameDatabase>();
  const int threads = static_cast<int>(state.range(0));
  const auto batch = static_cast<size_t>(state.range(1));
  const std::array<Dict, 2> boards = shipped_boards();
  std::vector<BattleJob> jobs(batch);
  for (BattleJob& job : jobs)
    job.make_sides = [&boards] {
      RunRef sides[2];
      for (int i = 0; i < 2; ++i) {
        sides[i] = RunData::from_dictionary(boards[i]);
        if (sides[i]) sides[i]->_rebuild_active_passives(false);
      }
      return BattleSides{sides[0], sides[1]};
    };
  time_batches(state, jobs, threads);
  services().destroy<GameDatabase>();
}

// Heap allocations per battle: every one is a call into the shared
// allocator, whose locks and cache traffic grow with the number of threads.
void BM_BattleAllocations(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const bool shipped = which == 3;
  const BoardSet* sets[] = {&typical_set(), &sudden_death_set(), &spawns_set()};
  std::optional<Boards> boards;
  std::array<Dict, 2> saved;
  if (shipped) {
    services().create<GameDatabase>();
    saved = shipped_boards();
  } else {
    boards.emplace(*sets[which]);
  }
  uint64_t built = 0;
  uint64_t fought = 0;
  uint64_t dropped = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    const uint64_t start = bench::thread_allocations();
    RunRef sides[2];
    if (shipped) {
      for (int i = 0; i < 2; ++i) {
        sides[i] = RunData::from_dictionary(saved[i]);
        if (!sides[i]) {
          state.SkipWithError("a shipped board did not read");
          services().destroy<GameDatabase>();
          return;
        }
        sides[i]->_rebuild_active_passives(false);
      }
    } else {
      std::tie(sides[0], sides[1]) = boards->make();
    }
    const uint64_t made = bench::thread_allocations();
    auto sim = BattleSimulation::create();
    sim->initialize(std::move(sides[0]), std::move(sides[1]));
    sim->resolve_start_phase();
    ticks += sim->run_to_end();
    benchmark::DoNotOptimize(sim->winner());
    const uint64_t ended = bench::thread_allocations();
    sim.reset();
    built += made - start;
    fought += ended - made;
    dropped += bench::thread_allocations() - ended;
  }
  if (shipped) services().destroy<GameDatabase>();
  const auto avg = [](uint64_t n) {
    return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
  };
  state.counters["allocs_boards"] = avg(built);
  state.counters["allocs_battle"] = avg(fought);
  state.counters["allocs_drop"] = avg(dropped);
  state.counters["allocs_per_tick"] = ticks > 0 ? static_cast<double>(fought) / static_cast<double>(ticks) : 0.0;
}

void BM_BattleSuddenDeath(benchmark::State& state) { run_battles(state, sudden_death_set()); }
void BM_BattleSpawnsAndRevives(benchmark::State& state) { run_battles(state, spawns_set()); }

BENCHMARK(BM_BattleTypicalFullBoard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleFloorEmptyHooks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleFloorDefaultHooks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleFloorNoAbilities)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleShippedContent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleShippedMid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleShippedLate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleSuddenDeath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleSpawnsAndRevives)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleBatch)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleBatchBuiltOnWorkers)
    ->Args({1, 64})
    ->Args({4, 64})
    ->Args({8, 64})
    ->Args({1, 512})
    ->Args({4, 512})
    ->Args({8, 512})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleBatchOwnSpecies)->Args({1, 512})->Args({8, 512})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleBoardsBuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleBatchShipped)->Args({1, 512})->Args({8, 512})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleAllocations)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

// The battle's set-up, its tick, cast sequences, effect queues with damage
// resolution, statuses, sudden death, the buff refreshes and the win rule.

#include "game/battle/battle_simulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/numbers.h"
#include "game/battle/battle_hooks.h"
#include "game/battle/battle_internal.h"
#include "game/model/ongoing_pass.h"
#include "game/model/ongoing_reads.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"

namespace kelvari {

std::string_view damage_kind_name(DamageKind kind) {
  switch (kind) {
    case DamageKind::DIRECT:
      return "";
    case DamageKind::BURN:
      return "burn";
    case DamageKind::POISON:
      return "poison";
    case DamageKind::SHOCK:
      return "shock";
    case DamageKind::SUDDEN_DEATH:
      return "sudden_death";
  }
  return "";
}

DamageKind parse_damage_kind(std::string_view name) {
  for (DamageKind kind : {DamageKind::BURN, DamageKind::POISON, DamageKind::SHOCK, DamageKind::SUDDEN_DEATH})
    if (damage_kind_name(kind) == name) return kind;
  return DamageKind::DIRECT;
}

BattleSimulation::BattleSimulation() = default;
BattleSimulation::~BattleSimulation() = default;

// --- Set-up. ---

void BattleSimulation::initialize(std::shared_ptr<RunData> run_data0, std::shared_ptr<RunData> run_data1) {
  rng.seed(static_cast<uint64_t>(run_data0->seeds().current_seed));
  _p1_run_data = std::move(run_data0);
  _p2_run_data = std::move(run_data1);
  for (RunData* run : {_p1_run_data.get(), _p2_run_data.get()})
    for (const MonsterList* list : {&run->team, &run->bench})
      for (const MonsterRef& m : *list)
        if (m) m->reset_ongoing_modifiers();
  data = std::make_shared<BattleData>(_p1_run_data, _p2_run_data);
  data->battle_units.reserve(run_of(0).team.size() + run_of(1).team.size());
  for (int team = 0; team < 2; ++team) {
    const MonsterList& board = run_of(team).team;
    for (size_t slot = 0; slot < board.size(); ++slot)
      if (board[slot])
        data->battle_units.push_back(
            BattleUnit::create(board[slot], team, static_cast<int>(slot), forward_creature_signals));
  }
  // The lists every tick reuses are sized once, at their usual bounds, rather
  // than grown step by step through the first casts: every growth is a call
  // into the allocator that the battles on other threads share.
  const size_t units = data->battle_units.size();
  constexpr size_t EFFECTS = 8;
  // Two sides of three statuses, and one entry per output statistic.
  constexpr size_t STATUS_SUMS = 6;
  constexpr size_t SUMMARY = 6;
  data->multicast_queue.reserve(units);
  _queue_pass.reserve(units);
  _refreshed_shape.reserve(units);
  _batch_spare.reserve(units);
  FlushSpares& sp = _flush_spares;
  for (auto* list : {&_fx_shields, &_fx_heals, &sp.shields, &sp.heals}) list->reserve(EFFECTS);
  _fx_damage.reserve(EFFECTS);
  sp.damage.reserve(EFFECTS);
  _fx_status.reserve(EFFECTS);
  sp.status.reserve(EFFECTS);
  sp.sums.reserve(STATUS_SUMS);
  _summary_spare.reserve(SUMMARY);
}

// --- The tick. ---

void BattleSimulation::update(double delta) {
  BattleData& d = *data;
  if (d.battle_over) return;
  d.time_elapsed += delta;

  const double left = SUDDEN_DEATH_TIME - d.time_elapsed;
  if (left > 0 && left <= SUDDEN_DEATH_COUNTDOWN) {
    const int second = static_cast<int>(std::ceil(left));
    if (second != _last_countdown_second) {
      _last_countdown_second = second;
      d.sudden_death_countdown.emit(second);
    }
  }
  if (!d.is_sudden_death && d.time_elapsed >= SUDDEN_DEATH_TIME) d.trigger_sudden_death();
  if (d.is_sudden_death) {
    _sudden_death_tick_timer += delta;
    while (_sudden_death_tick_timer >= SUDDEN_DEATH_INTERVAL) {
      _sudden_death_tick_timer -= SUDDEN_DEATH_INTERVAL;
      queue_sudden_death_hit();
    }
  }

  run_timers(_pending_triggers, delta, [this](BattleUnitRef& unit) { trigger_cast_sequence(*unit); });
  run_timers(_delayed_callbacks, delta, [](std::function<void()>& action) { action(); });
  run_units_pass(delta);
  run_cast_queue(delta);

  d.burn_timer += delta;
  while (d.burn_timer >= BURN_INTERVAL) {
    d.burn_timer -= BURN_INTERVAL;
    burn_tick();
  }
  d.poison_timer += delta;
  while (d.poison_timer >= POISON_INTERVAL) {
    d.poison_timer -= POISON_INTERVAL;
    poison_tick();
  }

  _flush_effects();
  if (_buffs_dirty) {
    refresh_battle_buffs();
    _buffs_dirty = false;
    _abilities_dirty = false;
  } else if (_abilities_dirty) {
    if (!ability_refresh_would_change_nothing()) _refresh_battle_ability_buffs();
    _abilities_dirty = false;
  }
  check_winner();
}

int BattleSimulation::run_to_end(int max_ticks) {
  int ticks = 0;
  while (!data->battle_over && ticks < max_ticks) {
    update(TICK_DELTA);
    ++ticks;
  }
  return ticks;
}

// Lowers the timer of every entry present when the step begins; due entries
// leave the list and fire. Entries added while firing wait for the next tick.
template <class Entry, class Fire>
void BattleSimulation::run_timers(std::vector<Entry>& list, double delta, Fire&& fire) {
  size_t present = list.size();
  size_t i = 0;
  while (present > 0) {
    --present;
    list[i].second -= delta;
    if (list[i].second > 0) {
      ++i;
      continue;
    }
    auto what = std::move(list[i].first);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    fire(what);
  }
}

void BattleSimulation::run_units_pass(double delta) {
  const std::vector<BattleUnitRef>& units = data->battle_units;
  for (size_t i = 0; i < units.size(); ++i) {
    // Units are never removed from the battle, so the pointer outlives the pass.
    BattleUnit* unit = units[i].get();
    if (unit->is_dead()) continue;
    if (!unit->cooldown_locked) {
      const double cooldown = unit->get_stat(Stat::COOLDOWN);
      unit->cooldown_progress += delta;
      if (unit->cooldown_progress >= cooldown - COOLDOWN_EPSILON) {
        const double spent = unit->cooldown_progress;
        trigger_cast_sequence(*unit);
        unit->cooldown_progress = 0.0;
        if (CastEntry* entry = first_entry_of(*unit)) entry->cooldown_refund = spent;
      }
    }
    // Abilities a unit held live as long as the unit (repoint_ability).
    if (unit->ability_hears_battle_update()) unit->ability_instance->on_battle_update(*this, *unit, delta);
  }
}

CastEntry* BattleSimulation::first_entry_of(const BattleUnit& unit) const {
  for (const CastEntryRef& e : data->multicast_queue)
    if (e->unit.get() == &unit) return e.get();
  return nullptr;
}

// --- Cast sequences. ---

namespace {
// Finished cast entries that nobody else holds, kept per thread for the next
// sequence of any battle on it: a battle starts a few hundred sequences, and
// each fresh entry would be a call into the allocator that every batch
// worker shares. A spare holds no unit, so it keeps no board alive.
constexpr size_t SPARE_CAST_ENTRIES = 64;
thread_local std::vector<CastEntryRef> t_spare_cast_entries;

CastEntryRef fresh_cast_entry() {
  std::vector<CastEntryRef>& spares = t_spare_cast_entries;
  if (spares.empty()) return std::make_shared<CastEntry>();
  CastEntryRef entry = std::move(spares.back());
  spares.pop_back();
  return entry;
}

void recycle_cast_entry(CastEntryRef&& entry) {
  std::vector<CastEntryRef>& spares = t_spare_cast_entries;
  if (entry.use_count() != 1 || spares.size() >= SPARE_CAST_ENTRIES) return;
  *entry = CastEntry{};
  if (spares.capacity() == 0) spares.reserve(SPARE_CAST_ENTRIES);
  spares.push_back(std::move(entry));
}
}  // namespace

void BattleSimulation::trigger_cast_sequence(BattleUnit& unit) {
  if (unit.is_dead()) return;
  const int n = trunc_to_int32(unit.get_stat(Stat::CAST_CT));
  if (CastEntry* entry = first_entry_of(unit)) {
    entry->count = saturating_add(entry->count, n);
  } else {
    CastEntryRef fresh = fresh_cast_entry();
    fresh->unit = unit.shared_from_this();
    fresh->count = n;
    fresh->timer = std::max(0.0, MULTICAST_DELAY - (data->time_elapsed - unit.last_cast_time));
    data->multicast_queue.push_back(std::move(fresh));
  }
  unit.trigger_count = saturating_add(unit.trigger_count, 1);
  battle_hooks::dispatch(data->battle_units, BattleHookCall::MONSTER_TRIGGERED,
                         [&](BattleUnit& me, Ability& ability) { ability.on_monster_triggered(me, unit, *this); });
}

void BattleSimulation::queue_cast_sequence(BattleUnit& unit, int count) {
  auto entry = std::make_shared<CastEntry>();
  entry->unit = unit.shared_from_this();
  entry->count = count;
  entry->timer = 0.0;
  data->multicast_queue.push_back(std::move(entry));
}

int BattleSimulation::queued_casts_of(const BattleUnit& unit) const {
  int remaining = 0;
  if (!data) return remaining;
  for (const CastEntryRef& entry : data->multicast_queue)
    if (entry && entry->unit.get() == &unit) remaining = saturating_add(remaining, entry->count);
  return remaining;
}

void BattleSimulation::schedule_forced_cast(BattleUnit& unit, double delay) {
  if (unit.is_dead()) return;
  if (delay <= 0) {
    trigger_cast_sequence(unit);
    return;
  }
  _pending_triggers.emplace_back(unit.shared_from_this(), delay);
}

void BattleSimulation::schedule_callback(std::function<void()> action, double delay) {
  if (delay <= 0) {
    action();
    return;
  }
  _delayed_callbacks.emplace_back(std::move(action), delay);
}

namespace {
// The queue pass asks these of every due entry and of the entries behind it;
// a class that keeps the default answers false without a call.
constexpr size_t RESOLVES_BEFORE_HOOK = hook_index<Ability>("resolves_before_same_team_casts");
constexpr size_t RESOLVES_AFTER_HOOK = hook_index<Ability>("resolves_after_same_tick_casts");
bool resolves_before(const BattleUnit& u) {
  Ability* a = u.ability_instance.get();
  return a && a->may_override(RESOLVES_BEFORE_HOOK) && a->resolves_before_same_team_casts();
}
bool resolves_after(const BattleUnit& u) {
  Ability* a = u.ability_instance.get();
  return a && a->may_override(RESOLVES_AFTER_HOOK) && a->resolves_after_same_tick_casts();
}
}  // namespace

void BattleSimulation::run_cast_queue(double delta) {
  std::vector<CastEntryRef>& queue = data->multicast_queue;
  if (queue.empty()) return;
  // Plain pointers: only this pass removes entries from the queue (each one
  // after its last use here), and units never leave the battle.
  std::vector<CastEntry*>& pass = _queue_pass;
  pass.clear();
  for (const CastEntryRef& e : queue) pass.push_back(e.get());
  std::vector<BattleUnit*>& late = _late_casts;
  late.clear();
  for (size_t i = 0; i < pass.size(); ++i) {
    CastEntry& entry = *pass[i];
    entry.timer -= delta;
    if (entry.timer > 0) continue;
    BattleUnit* const u = entry.unit.get();
    if (!u->is_dead() || entry.resolved_early) entry.cooldown_refund.reset();
    if (entry.resolved_early) {
      entry.resolved_early = false;
    } else if (!u->is_dead() && resolves_after(*u)) {
      late.push_back(u);
    } else if (resolves_before(*u)) {
      execute_single_cast(*u);
    } else {
      for (size_t j = i + 1; j < pass.size(); ++j) {
        CastEntry& later = *pass[j];
        const BattleUnit& lu = *later.unit;
        if (later.resolved_early || lu.team_id != u->team_id || lu.is_dead() || !resolves_before(lu)) continue;
        if (later.timer - delta > 0) continue;
        execute_single_cast(*later.unit);
        later.resolved_early = true;
      }
      execute_single_cast(*u);
    }
    entry.count = saturating_add(entry.count, -1);
    entry.timer = MULTICAST_DELAY;
    if (entry.count <= 0 || u->is_dead()) {
      if (u->is_dead() && entry.cooldown_refund)
        u->cooldown_progress = std::max(u->cooldown_progress, *entry.cooldown_refund);
      const auto it =
          std::find_if(queue.begin(), queue.end(), [&](const CastEntryRef& e) { return e.get() == &entry; });
      if (it != queue.end()) {
        CastEntryRef done = std::move(*it);
        queue.erase(it);
        recycle_cast_entry(std::move(done));
      }
    }
  }
  for (BattleUnit* u : late) execute_single_cast(*u, true);
  pass.clear();
  late.clear();
}

void BattleSimulation::execute_single_cast(BattleUnit& u, bool late) {
  if (u.is_dead() && !late) return;
  u.last_cast_time = data->time_elapsed;
  u.cast_count = saturating_add(u.cast_count, 1);
  const int side = u.team_id;
  const int enemy = 1 - side;
  // The summary's storage is reused from cast to cast; a cast run from inside
  // another one's hooks finds no spare and gets its own.
  EffectsSummary summary = std::exchange(_summary_spare, {});

  const double damage = u.get_stat(Stat::DAMAGE);
  if (damage > 0) {
    const int shock = data->team_shock[enemy];
    apply_damage(side, enemy, damage, DamageKind::DIRECT);
    u.damage_dealt += damage + shock;
    summary.push_back({"damage", damage});
  }
  const double heal = u.get_stat(Stat::HEAL);
  if (heal > 0) {
    const double healed = apply_heal(side, heal);
    u.healing_done += healed;
    summary.push_back({"heal", healed});
  }
  const double shield = u.get_stat(Stat::SHIELD);
  if (shield > 0) {
    const double granted = apply_shield(side, shield);
    u.shield_granted += granted;
    summary.push_back({"shield", granted});
  }
  struct StatusOutput {
    int stat;
    StatusType type;
    int BattleUnit::*inflicted;
  };
  static constexpr StatusOutput STATUSES[] = {
      {Stat::BURN, StatusType::BURN, &BattleUnit::burn_inflicted},
      {Stat::POISON, StatusType::POISON, &BattleUnit::poison_inflicted},
      {Stat::SHOCK, StatusType::SHOCK, &BattleUnit::shock_inflicted},
  };
  for (const StatusOutput& s : STATUSES) {
    const double amount = u.get_stat(s.stat);
    if (amount <= 0) continue;
    add_status(enemy, s.type, amount);
    u.*s.inflicted = saturating_add(u.*s.inflicted, trunc_to_int32(amount));
    summary.push_back({std::string(status_name(s.type)), amount});
  }

  data->record_action(u, summary);
  if (Ability* ability = u.ability_instance.get(); ability && !u.is_silenced()) ability->on_cast(*this, u);
  battle_hooks::dispatch(data->battle_units, BattleHookCall::MONSTER_CASTED,
                         [&](BattleUnit& me, Ability& ability) { ability.on_monster_casted(me, u, *this, summary); });
  // The battle holds both run records to its end.
  for (RunData* run : {_p1_run_data.get(), _p2_run_data.get()}) run->notify_monster_cast(u, *this);
  _abilities_dirty = true;
  summary.clear();
  _summary_spare = std::move(summary);
}

// --- Effect queues. ---

void BattleSimulation::apply_damage(int source_team, int target_team, double amount, DamageKind kind) {
  _fx_damage.push_back({source_team, target_team, amount, kind});
}

namespace {
// 1 + the sum of one multiplier hook over a side's filed passives. The hooks
// only answer a number, so the passives are read through the list without a
// reference each: the boards of a batch are built on one thread and their
// small records share cache lines, which reference counts written from every
// worker would keep pulling from core to core.
double passive_multiplier(const std::vector<PassiveRef>& passives, double (Passive::*hook)()) {
  double bonus = 0.0;
  for (size_t i = 0; i < passives.size(); ++i) bonus += ((*passives[i]).*hook)();
  return 1.0 + bonus;
}
}  // namespace

void BattleSimulation::apply_damage(int source_team, int target_team, double amount, std::string_view kind) {
  apply_damage(source_team, target_team, amount, parse_damage_kind(kind));
}

double BattleSimulation::apply_heal(int team_id, double amount) {
  const double final_amount =
      amount * passive_multiplier(run_of(team_id)._passives_healing_mult, &Passive::on_get_healing_multiplier);
  _fx_heals.emplace_back(team_id, final_amount);
  return final_amount;
}

double BattleSimulation::apply_shield(int team_id, double amount) {
  const double final_amount =
      amount * passive_multiplier(run_of(team_id)._passives_shielding_mult, &Passive::on_get_shielding_multiplier);
  _fx_shields.emplace_back(team_id, final_amount);
  battle_hooks::dispatch(data->battle_units, BattleHookCall::TEAM_SHIELDED, [&](BattleUnit& me, Ability& ability) {
    ability.on_team_shielded(me, *this, team_id, final_amount);
  });
  return final_amount;
}

void BattleSimulation::add_status(int team_id, StatusType type, double amount) {
  _fx_status.push_back({team_id, type, floor_to_int32(amount)});
}

void BattleSimulation::add_status(int team_id, std::string_view type, double amount) {
  if (auto t = parse_status(type)) add_status(team_id, *t, amount);
}

int BattleSimulation::get_pending_cleanse(int team_id, StatusType type) const {
  int64_t total = 0;
  for (const StatusChange& c : _fx_status)
    if (c.team == team_id && c.type == type && c.amount < 0) total -= c.amount;
  return static_cast<int>(std::min<int64_t>(total, std::numeric_limits<int>::max()));
}

int BattleSimulation::get_pending_cleanse(int team_id, std::string_view type) const {
  const auto t = parse_status(type);
  return t ? get_pending_cleanse(team_id, *t) : 0;
}

namespace {
// A flush takes the queued entries and leaves the queue empty, holding the
// storage of an earlier flush, so a tick allocates nothing; entries queued
// while the taken ones resolve wait for the next flush. A flush started from
// inside another one finds no spare and simply allocates.
template <class T>
std::vector<T> take_queue(std::vector<T>& queue, std::vector<T>& spare) {
  return std::exchange(queue, std::move(spare));
}
template <class T>
void recycle_queue(std::vector<T>&& used, std::vector<T>& spare) {
  used.clear();
  spare = std::move(used);
}
}  // namespace

void BattleSimulation::_flush_effects() {
  if (_fx_shields.empty() && _fx_damage.empty() && _fx_status.empty() && _fx_heals.empty()) return;
  BattleData& d = *data;
  FlushSpares& sp = _flush_spares;
  auto shields = take_queue(_fx_shields, sp.shields);
  for (const auto& [team, amount] : shields) d.modify_shield(team, amount);
  recycle_queue(std::move(shields), sp.shields);
  auto damage = take_queue(_fx_damage, sp.damage);
  for (const DamageEntry& e : damage) resolve_damage(e);
  recycle_queue(std::move(damage), sp.damage);

  // Summed per side and type, in the order each first occurs.
  auto statuses = take_queue(_fx_status, sp.status);
  std::vector<StatusChange> sums = std::exchange(sp.sums, {});
  for (const StatusChange& c : statuses) {
    auto it = std::find_if(sums.begin(), sums.end(),
                           [&](const StatusChange& s) { return s.team == c.team && s.type == c.type; });
    if (it == sums.end())
      sums.push_back(c);
    else
      it->amount = saturating_add(it->amount, c.amount);
  }
  recycle_queue(std::move(statuses), sp.status);
  for (const StatusChange& s : sums)
    d.set_status(s.team, s.type, std::max(0, saturating_add(d.get_status(s.team, s.type), s.amount)));
  recycle_queue(std::move(sums), sp.sums);

  auto heals = take_queue(_fx_heals, sp.heals);
  for (const auto& [team, amount] : heals) d.modify_health(team, amount);
  recycle_queue(std::move(heals), sp.heals);
}

void BattleSimulation::resolve_damage(const DamageEntry& e) {
  BattleData& d = *data;
  double remaining = e.amount;
  if (e.source >= 0) {
    if (e.kind == DamageKind::DIRECT) d.team_damage_dealt[e.source] += e.amount;
    if (e.kind == DamageKind::BURN || e.kind == DamageKind::POISON) d.team_status_damage_dealt[e.source] += e.amount;
  }
  if (e.kind == DamageKind::DIRECT && d.team_shock[e.target] > 0)
    resolve_damage({e.source, e.target, static_cast<double>(d.team_shock[e.target]), DamageKind::SHOCK});
  const bool status_hit = e.kind == DamageKind::BURN || e.kind == DamageKind::POISON || e.kind == DamageKind::SHOCK;
  if (status_hit && d.team_shield[e.target] > 0) remaining *= 1.0 - SHIELD_STATUS_DAMAGE_REDUCTION;
  if (e.kind != DamageKind::DIRECT && remaining > 0) {
    // A hit below one whole point reports nothing rather than a 0.
    const int reported = trunc_to_int32(remaining);
    if (reported > 0) d.status_damage_taken.emit(e.target, reported, std::string(damage_kind_name(e.kind)));
  }
  const double shield = d.team_shield[e.target];
  if (shield >= remaining) {
    d.modify_shield(e.target, -remaining);
    remaining = 0.0;
  } else {
    d.modify_shield(e.target, -shield);
    remaining -= shield;
  }
  if (remaining > 0) d.modify_health(e.target, -remaining);
}

// --- Statuses and sudden death. ---

void BattleSimulation::queue_sudden_death_hit() {
  const double x =
      SUDDEN_DEATH_BASE_DMG * std::pow(2.0, (data->time_elapsed - SUDDEN_DEATH_TIME) / SUDDEN_DEATH_DOUBLING_PERIOD);
  apply_damage(-1, 0, x, DamageKind::SUDDEN_DEATH);
  apply_damage(-1, 1, x, DamageKind::SUDDEN_DEATH);
}

void BattleSimulation::burn_tick() {
  for (int side = 0; side < 2; ++side) {
    const int b = data->team_burn[side];
    if (b <= 0) continue;
    apply_damage(1 - side, side, b, DamageKind::BURN);
    data->set_status(side, StatusType::BURN, b - 1);
    status_tick.emit(side, "burn");
  }
}

void BattleSimulation::poison_tick() {
  for (int side = 0; side < 2; ++side) {
    const int p = data->team_poison[side];
    if (p <= 0) continue;
    apply_damage(1 - side, side, p, DamageKind::POISON);
    status_tick.emit(side, "poison");
  }
}

// --- Buff refreshes. ---

void BattleSimulation::enter_refresh() {
  if (_refresh_depth++ > 0) return;
  for (const BattleUnitRef& unit : data->battle_units) unit->clear_stats_read();
  _statuses_read = 0;
}

namespace {
struct RefreshDepth {
  int& depth;
  ~RefreshDepth() { --depth; }
};
}  // namespace

void BattleSimulation::refresh_battle_buffs() {
  enter_refresh();
  const RefreshDepth leave{_refresh_depth};
  const OngoingUnits units = battle::ongoing_units(data->battle_units);
  battle::BatchScope batches(data->battle_units, _batch_spare);
  utils::reset_all_modifiers(units);
  utils::recalculate_ongoing_buffs(units);
  for (size_t i = 0; i < data->battle_units.size(); ++i) {
    BattleUnit& unit = *data->battle_units[i];
    run_of(unit.team_id).apply_ongoing_passives(unit.source_monster.get());
  }
  for (const BattleUnitRef& unit : data->battle_units) unit->source_monster->reset_non_passive_ongoing_buffs();
  utils::recalculate_ongoing_buffs(units);
  note_refreshed_shape();
}

void BattleSimulation::_refresh_battle_ability_buffs() {
  // The list is kept between ticks and rebuilt when the battle gained units;
  // a refresh that content starts from inside this one gets its own.
  const bool nested = _refreshing;
  OngoingUnits own;
  if (nested) {
    own = battle::ongoing_units(data->battle_units);
  } else if (_ongoing_scratch.size() != data->battle_units.size()) {
    _ongoing_scratch = battle::ongoing_units(data->battle_units);
  }
  const OngoingUnits& units = nested ? own : _ongoing_scratch;
  _refreshing = true;
  enter_refresh();
  const RefreshDepth leave{_refresh_depth};
  battle::BatchScope batches(data->battle_units, _batch_spare);
  for (const BattleUnitRef& unit : data->battle_units) unit->source_monster->reset_non_passive_ongoing_buffs();
  utils::recalculate_ongoing_buffs(units);
  _refreshing = nested;
  note_refreshed_shape();
}

BattleSimulation::ShapeEntry BattleSimulation::shape_of(const BattleUnit& unit) {
  const Ability* ability = unit.ability_instance.get();
  const MonsterInstance& creature = *unit.source_monster;
  return {&unit,
          ability,
          ability ? &typeid(*ability) : nullptr,
          &creature,
          creature.instance_id(),
          creature.data.get(),
          creature.ongoing_edit_count(),
          creature.level,
          unit.team_id,
          unit.slot_index,
          unit.is_dead(),
          unit.is_silenced(),
          unit.stats_read(),
          creature.stat_input_edit_count(),
          unit.modifier_edit_count()};
}

BattleSimulation::StatusEntry BattleSimulation::statuses_now() const {
  StatusEntry e;
  for (int team = 0; team < 2; ++team)
    for (StatusType type : {StatusType::BURN, StatusType::POISON, StatusType::SHOCK})
      e.stacks[static_cast<size_t>(status_bit(team, type))] = data->get_status(team, type);
  e.over = data->battle_over;
  e.read = _statuses_read;
  return e;
}

bool BattleSimulation::statuses_still(const StatusEntry& e) const {
  if (e.over != data->battle_over) return false;
  for (int team = 0; team < 2; ++team)
    for (StatusType type : {StatusType::BURN, StatusType::POISON, StatusType::SHOCK}) {
      const int bit = status_bit(team, type);
      if ((e.read & (1u << bit)) && e.stacks[static_cast<size_t>(bit)] != data->get_status(team, type)) return false;
    }
  return true;
}

namespace {
constexpr size_t ONGOING_CLEANUP_HOOK = hook_index<Ability>("on_ongoing_cleanup");
constexpr size_t ONGOING_REPEATS_HOOK = hook_index<Ability>("on_compute_ongoing_repeats");
constexpr size_t ONGOING_PRIORITY_HOOK = hook_index<Ability>("get_ongoing_priority");
// Whether the ability takes part in the ongoing pass at all.
bool joins_ongoing_pass(const Ability& a) {
  return a.has_ongoing_update() || a.may_override(ONGOING_CLEANUP_HOOK) || a.may_override(ONGOING_REPEATS_HOOK) ||
         a.may_override(ONGOING_PRIORITY_HOOK);
}
}  // namespace

void BattleSimulation::note_refreshed_shape() {
  const std::vector<BattleUnitRef>& units = data->battle_units;
  _refreshed_shape.clear();
  OngoingReads widest = OngoingReads::BOARD_SHAPE;
  for (const BattleUnitRef& u : units) {
    _refreshed_shape.push_back(shape_of(*u));
    if (const Ability* a = u->ability_instance.get(); a && joins_ongoing_pass(*a))
      widest = std::max(widest, declared_ongoing_reads(*a));
  }
  _refreshed_reads = widest;
  _refreshed_statuses = statuses_now();
}

namespace {
// shape_of(unit) == entry, read field by field with the likeliest changes
// first: this runs after every tick with a cast and nearly always holds, so
// building a whole entry to compare would cost more than the answer.
template <class Entry>
bool shape_still(const Entry& e, const BattleUnit& u) {
  const Ability* a = u.ability_instance.get();
  const MonsterInstance& c = *u.source_monster;
  return e.unit == &u && e.dead == u.is_dead() && e.silenced == u.is_silenced() && e.creature == &c &&
         e.ongoing_edits == c.ongoing_edit_count() && e.ability == a && e.level == c.level && e.team == u.team_id &&
         e.slot == u.slot_index && e.species == c.data.get() && e.creature_id == c.instance_id() &&
         e.ability_class == (a ? &typeid(*a) : nullptr);
}
}  // namespace

bool BattleSimulation::ability_refresh_would_change_nothing() const {
  const std::vector<BattleUnitRef>& units = data->battle_units;
  if (_refreshed_reads == OngoingReads::EVERYTHING || _refreshed_shape.size() != units.size()) return false;
  const bool statistics = _refreshed_reads == OngoingReads::STATISTICS;
  if (statistics && !statuses_still(_refreshed_statuses)) return false;
  for (size_t i = 0; i < units.size(); ++i) {
    const ShapeEntry& e = _refreshed_shape[i];
    const BattleUnit& u = *units[i];
    if (!shape_still(e, u)) return false;
    // A statistic the pass read comes out as before while its inputs are as
    // they were: the ongoing buffs (checked above) and these.
    if (statistics && e.stats_read &&
        (e.modifier_edits != u.modifier_edit_count() || e.stat_inputs != u.source_monster->stat_input_edit_count()))
      return false;
  }
  return true;
}

// --- The win rule: a tie goes to the player. ---

void BattleSimulation::check_winner() {
  const bool side0_out = data->player_health[0] <= 0;
  const bool side1_out = data->player_health[1] <= 0;
  if (!side0_out && !side1_out) return;
  const int winner = side0_out && !side1_out ? 1 : 0;
  if (!data->battle_over) _winner = winner;
  data->end_battle(winner);
}

}  // namespace kelvari

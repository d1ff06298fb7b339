/*
 * Turns a creature's species, level, shininess, permanent buffs and ongoing buffs into one cached
 * stat table and keeps it in step with changes. Stat changes end in request_recalculation, which
 * marks the cache dirty and then either refreshes it and emits stats_changed or, inside a batch,
 * leaves that to end_batch_update. Stat readers call refresh_if_stale first, so they get current
 * numbers even in mid-batch. The ability depends on species and shininess, so make_ability has to
 * run before the recalculation that follows a change of either. Granted types, armed buy charges
 * and discounts live in the blackboard, which duplicate_deep copies and combine_with merges.
 */
#include "game/model/monster_instance.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "game/model/monster_catalog.h"

namespace kelvari {

namespace {

// The first block handed out is 1 to 1024, the next starts at 1025, whichever thread asks for it.
std::atomic<uint64_t> g_next_instance_id{1};

// Ids are for identity only, so each thread takes them in blocks: battles run
// side by side (which spawn and copy creatures) then do not all write the one
// shared counter for every creature they make.
uint64_t next_instance_id() {
  constexpr uint64_t BLOCK = 1024;
  thread_local uint64_t next = 0;
  thread_local uint64_t end = 0;
  // Both bounds start at 0, so a thread's first call finds its block used up and fetches one. Ids
  // left over when a thread ends are not handed out again: ids are unique, but neither dense nor
  // in order of creation.
  if (next == end) {
    // Relaxed order is enough, since the counter only has to give out distinct ranges and no other
    // data is published through it.
    next = g_next_instance_id.fetch_add(BLOCK, std::memory_order_relaxed);
    end = next + BLOCK;
  }
  return next++;
}

// Used when there is no species or no block for the level. Being static, it lets level_block
// return a reference that stays valid.
const MonsterStats& default_block() {
  static const MonsterStats block;
  return block;
}

// The base table's keys, in the order the table is built.
const std::array<StatKey, 17>& base_table_keys() {
  // Positions matter: rebuild_stat_cache writes entry i of both caches by index and relies on key
  // i sitting there. The array length has to change along with the list.
  static const std::array<StatKey, 17> keys = {Stat::COOLDOWN,
                                               Stat::DAMAGE,
                                               Stat::SHIELD,
                                               Stat::HEAL,
                                               Stat::POISON,
                                               Stat::BURN,
                                               Stat::SHOCK,
                                               Stat::CAST_CT,
                                               Stat::DAMAGE_MULTIPLIER,
                                               Stat::SHIELD_MULTIPLIER,
                                               Stat::SHOCK_MULTIPLIER,
                                               Stat::HEAL_MULTIPLIER,
                                               Stat::POISON_MULTIPLIER,
                                               Stat::BURN_MULTIPLIER,
                                               Stat::COOLDOWN_SPEED,
                                               Stat::STAT_GAIN_MULTIPLIER,
                                               StatKey(Stat::BONUS_SELL_VALUE)};
  return keys;
}

bool is_buy_charge_stat_key(std::string_view key) {
  const auto& keys = MonsterInstance::BUY_CHARGE_STAT_KEYS;
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool array_has_string(const Dict& list, std::string_view s) {
  // Anything but an array counts as holding nothing, and the string test comes before get_ref,
  // which needs a string.
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(),
                     [&](const Dict& v) { return v.is_string() && v.get_ref<const std::string&>() == s; });
}

}  // namespace

MonsterInstance::MonsterInstance(SpeciesRef species, bool shiny)
    : data(std::move(species)), is_shiny(shiny), _instance_id(next_instance_id()) {
  // The ability comes first because the stat table asks it for overlevel bonuses and the cast
  // lock.
  make_ability();
  _recalculate_all(0.0);
}

MonsterRef MonsterInstance::create(SpeciesRef species, bool shiny) {
  return std::make_shared<MonsterInstance>(std::move(species), shiny);
}

Signal<MonsterInstance*>& MonsterInstance::species_changed_anywhere() {
  static Signal<MonsterInstance*> signal;
  return signal;
}

std::string MonsterInstance::current_ability_script() const {
  if (!data) return "";
  if (is_shiny && data->shiny_data) return data->shiny_data->ability_script;
  return data->ability_script;
}

void MonsterInstance::make_ability() {
  // The record's own text rather than a copy: creatures are made for every
  // battle a tool runs, and most script names are too long to be copied
  // without a heap allocation.
  static const std::string no_script;
  const std::string& script = !data                          ? no_script
                              : is_shiny && data->shiny_data ? data->shiny_data->ability_script
                                                             : data->ability_script;
  // A script without a registered class leaves the ability null, which is why its users test the
  // pointer first. An empty script simply means no ability and is not logged.
  ability_instance = make_behaviour<Ability>(script);
  if (!ability_instance && !script.empty())
    log_warning("MonsterInstance", "no ability class is registered as '" + script + "' (species " +
                                       (data ? data->id : std::string()) + ")");
}

// A shiny creature with shiny data looks only there: if that data has no block for the level, the
// default block is used, not the ordinary one of the species.
const MonsterStats& MonsterInstance::level_block() const {
  const MonsterStats* block = nullptr;
  if (data) {
    if (is_shiny && data->shiny_data)
      block = data->shiny_data->get_stats_for_level(level);
    else
      block = data->get_stats_for_level(level);
  }
  return block ? *block : default_block();
}

// --- Stat table. ---

void MonsterInstance::recompute_ongoing_totals() const {
  // Sums the live sources afresh instead of subtracting a removed one, because doubles do not undo
  // exactly: 0.1 + 0.2 - 0.2 gives 0.10000000000000003. The bitwise comparison in same_totals
  // would see that as a change.
  _ongoing_totals.clear();
  for (const auto& source : ongoing_buffs())
    for (const auto& [stat, amount] : source.stats) _ongoing_totals.add(stat, amount);
  _ongoing_totals_dirty = false;
}

namespace {
// The base keys in table order, every value 0.
const StatMap& zeroed_base_table() {
  static const StatMap table = [] {
    StatMap t;
    for (const StatKey& key : base_table_keys()) t.set(key, 0.0);
    return t;
  }();
  return table;
}
}  // namespace

void MonsterInstance::rebuild_stat_cache() const {
  ++_stat_cache_version;
  // Both caches always start with the base keys in the same order; keeping
  // those entries saves rebuilding the keys on every change.
  const auto& keys = base_table_keys();
  for (StatMap* cache : {&_cached_stats, &_cached_base_perm_stats}) {
    if (cache->size() < keys.size()) {
      // One copy sizes the table at once; adding the keys one by one would
      // grow it five times for every new creature.
      *cache = zeroed_base_table();
    } else {
      // Drops the keys that ongoing sources added beyond the base set last time, such as a cost
      // change.
      cache->truncate(keys.size());
    }
  }

  const MonsterStats& block = level_block();
  const AbilityInputs ability_inputs = current_ability_inputs();
  const double overlevel_damage = ability_inputs.overlevel_damage;
  const double overlevel_casts = ability_inputs.overlevel_casts;
  const double base_cast_ct = block.cast_ct + overlevel_casts;

  for (size_t i = 0; i < keys.size(); ++i) {
    const StatKey& key = keys[i];
    double v = 0.0;
    switch (key.number()) {
      case Stat::COOLDOWN:
        v = block.cooldown;
        break;
      case Stat::DAMAGE:
        v = block.damage + overlevel_damage;
        break;
      case Stat::SHIELD:
        v = block.shield;
        break;
      case Stat::HEAL:
        v = block.heal;
        break;
      case Stat::POISON:
        v = block.poison;
        break;
      case Stat::BURN:
        v = block.burn;
        break;
      case Stat::SHOCK:
        v = block.shock;
        break;
      case Stat::CAST_CT:
        v = base_cast_ct;
        break;
      // Multipliers, cooldown speed, stat gain and bonus sell value have no figure in the level
      // block, so they start at 0 and come from buffs alone.
      default:
        break;
    }
    if (!_permanent_buffs.empty()) v += _permanent_buffs.get(key);
    // The floor applies before the ongoing buffs as well as after them. A cooldown of 3 with a
    // permanent -5 becomes 1 here, so an ongoing +2 then gives 3; without this step it would be -2
    // + 2 = 0, raised to 1.
    if (key == Stat::COOLDOWN) v = std::max(v, 1.0);
    // A count of 2.9 is 2 casts and one below 1 is 1; ongoing buffs are added to that whole
    // number.
    if (key == Stat::CAST_CT) v = std::max(std::trunc(v), 1.0);
    _cached_stats.value_at(i) = v;
    // Both tables get the same value here. Later steps touch only _cached_stats, which leaves this
    // one with permanent buffs but no ongoing ones.
    _cached_base_perm_stats.value_at(i) = v;
  }

  if (_ongoing_totals_dirty) recompute_ongoing_totals();
  for (const auto& [stat, total] : _ongoing_totals) _cached_stats.add(stat, total);

  // Clamping waits until the ongoing totals are in, so a large gain and a large loss can cancel
  // first. Cooldown and cast count get their own limits below, and keys that are not numbered pass
  // through unclamped.
  _cached_stats.transform_values([](const StatKey& stat, double v) {
    const bool clamped = Stat::is_numbered(stat) && stat != Stat::COOLDOWN && stat != Stat::CAST_CT;
    return clamped ? Stat::clamp_stat_value(v) : v;
  });
  double& cooldown = _cached_stats.at(Stat::COOLDOWN);
  cooldown = std::max(cooldown, 1.0);
  double& cast_ct = _cached_stats.at(Stat::CAST_CT);
  // Under the lock only a loss against the base survives. With a base of 2, a total of 5 gives 2 +
  // min(0, 3) = 2, while a total of 1 gives 2 + min(0, -1) = 1.
  if (ability_inputs.locks_cast_count) cast_ct = base_cast_ct + std::min(0.0, cast_ct - base_cast_ct);
  cast_ct = std::max(static_cast<double>(trunc_to_int(cast_ct)), 1.0);
  _cache_dirty = false;
  _stale_beyond_ongoing = false;
  // Snapshots of the inputs this table was built from, for rebuild_would_change_nothing to compare
  // with.
  _built_ongoing_totals = _ongoing_totals;
  _built_ability_inputs = ability_inputs;
}

MonsterInstance::AbilityInputs MonsterInstance::current_ability_inputs() const {
  AbilityInputs in;
  if (!ability_instance) return in;
  // Only levels above the normal cap earn the bonus: two levels past it at 10 damage per level
  // give 2 * 10 = 20. It goes in below the buffs, so it also shows in the base permanent table.
  if (level > MAX_LEVEL) {
    in.overlevel_damage = static_cast<double>(level - MAX_LEVEL) * ability_instance->get_overlevel_damage_per_level();
    in.overlevel_casts = static_cast<double>(level - MAX_LEVEL) * ability_instance->get_overlevel_cast_ct_per_level();
  }
  // Asked of every creature after each ability refresh of a battle.
  static constexpr size_t LOCKS_HOOK = hook_index<Ability>("locks_cast_count");
  in.locks_cast_count = ability_instance->may_override(LOCKS_HOOK) && ability_instance->locks_cast_count();
  return in;
}

namespace {
// Compares representations, not values: 0.0 and -0.0 differ, while a NaN matches an identical NaN.
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Same keys in the same order with bit-identical values: a table built from
// either comes out the same.
bool same_totals(const StatMap& a, const StatMap& b) {
  const auto& x = a.entries();
  const auto& y = b.entries();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].first != y[i].first || !same_bits(x[i].second, y[i].second)) return false;
  return true;
}
}  // namespace

bool MonsterInstance::rebuild_would_change_nothing() const {
  // Level, species, shininess and permanent buffs are not compared one by one; _recalculate_all
  // raises this flag when they change.
  if (_stale_beyond_ongoing) return false;
  if (_ongoing_totals_dirty) recompute_ongoing_totals();
  if (!same_totals(_ongoing_totals, _built_ongoing_totals)) return false;
  // The ability is asked again because its answers can change without a call that would raise the
  // flag.
  const AbilityInputs in = current_ability_inputs();
  return same_bits(in.overlevel_damage, _built_ability_inputs.overlevel_damage) &&
         same_bits(in.overlevel_casts, _built_ability_inputs.overlevel_casts) &&
         in.locks_cast_count == _built_ability_inputs.locks_cast_count;
}

// The battle removes and re-adds the same aura buffs after every cast; when
// the totals come back bit for bit, the table (and its version, which every
// battle unit's cache follows) is kept as it is.
void MonsterInstance::refresh_if_stale() const {
  if (!_cache_dirty) return;
  if (rebuild_would_change_nothing()) {
    _cache_dirty = false;
    return;
  }
  rebuild_stat_cache();
}

// The reference is to the live cache, so a later change to the creature alters what the caller
// sees. Copy a value that must outlast one.
const StatMap& MonsterInstance::current_stats() const {
  refresh_if_stale();
  return _cached_stats;
}

double MonsterInstance::get_stat(const StatKey& stat) const {
  const StatMap& table = current_stats();
  const double v = table.get(stat);
  const int multiplier = Stat::output_multiplier_of(stat);
  // The table keeps the unscaled number; the multiplier is applied only on reading. A stat of 15
  // with a multiplier of 0.5 gives 15 * 1.5 = 22.5, rounded to 23 and then clamped.
  if (multiplier >= 0) return Stat::clamp_stat_value(round_half_away(v * (1.0 + table.get(multiplier))));
  if (stat == Stat::COOLDOWN) {
    const double base = get_base_cooldown();
    const double speed = table.get(Stat::COOLDOWN_SPEED);
    // Speed divides the species' own cooldown, and what buffs add above that is appended unscaled:
    // base 6, speed 0.5 and a table value of 8 give 6 / 1.5 + 2 = 6 before snapping. The 0.1 floor
    // keeps a speed of -1 or less from dividing by zero or turning the sign.
    return Stat::snap_cooldown(base / std::max(0.1, 1.0 + speed) + std::max(0.0, v - base));
  }
  return v;
}

double MonsterInstance::get_base_cooldown() const { return level_block().cooldown; }

double MonsterInstance::get_base_permanent_stat(const StatKey& stat) const {
  refresh_if_stale();
  return _cached_base_perm_stats.get(stat);
}

double MonsterInstance::get_ongoing_total(const StatKey& stat) const {
  refresh_if_stale();
  if (_ongoing_totals_dirty) recompute_ongoing_totals();
  return _ongoing_totals.get(stat);
}

void MonsterInstance::add_permanent_buff(const StatKey& stat, double amount, double visual_delay) {
  const bool locked = ability_instance && ability_instance->locks_cast_count();
  // A locked ability refuses extra casts but still accepts a loss of them.
  if (stat == Stat::CAST_CT && amount > 0 && locked) return;
  const double m = get_stat(Stat::STAT_GAIN_MULTIPLIER);
  const bool improves = stat == Stat::COOLDOWN ? amount < 0 : amount > 0;
  // STAT_GAIN_MULTIPLIER is left out so that it cannot scale its own growth.
  const bool scalable = stat != Stat::STAT_GAIN_MULTIPLIER && stat != Stat::CAST_CT && stat != Stat::BONUS_SELL_VALUE &&
                        !Stat::is_percent_bonus(stat);
  // With a multiplier of 0.5, a gain of 10 is stored as 15 and a cooldown change of -2 as -3;
  // losses keep their size. The scaled amount is what gets stored, so a later change of the
  // multiplier does not revise it.
  if (m > 0 && scalable && improves) amount *= 1.0 + m;
  _permanent_buffs.add(stat, amount);
  _recalculate_all(visual_delay);
  // Sent after the recalculation, so listeners that read the stat see the new value. It does not
  // wait for the end of a batch, unlike stats_changed.
  if (improves) buff_applied.emit(stat, visual_delay);
}

void MonsterInstance::add_ongoing_buff(const BuffSource& source, const StatKey& stat, double amount) {
  if (stat == Stat::CAST_CT && amount > 0 && ability_instance && ability_instance->locks_cast_count()) return;
  // Only the first _ongoing_live entries count. Those behind them are spare storage from
  // reset_non_passive_ongoing_buffs and must not match a source.
  const auto live_end = _ongoing_buffs.begin() + static_cast<std::ptrdiff_t>(_ongoing_live);
  auto it =
      std::find_if(_ongoing_buffs.begin(), live_end, [&](const OngoingSourceBuffs& s) { return s.source == source; });
  if (it == live_end) {
    if (_ongoing_live < _ongoing_buffs.size()) {
      // A dropped entry's storage; most often it held this very source.
      it = live_end;
      // Sources compare by identity alone, so an object's entry may still
      // carry the other kind (passive or not); the kind decides what a reset keeps.
      if (it->source.kind() != source.kind() || !(it->source == source)) it->source = source;
      it->stats.clear();
    } else {
      _ongoing_buffs.push_back(OngoingSourceBuffs{source, {}});
      // push_back may move the storage, which makes the earlier iterator unusable.
      it = std::prev(_ongoing_buffs.end());
    }
    ++_ongoing_live;
  }
  it->stats.add(stat, amount);
  ++_ongoing_edits;
  // Dirty totals are left alone, since the coming recompute walks the live sources, this amount
  // included.
  if (!_ongoing_totals_dirty) _ongoing_totals.add(stat, amount);
  recalculate_after_ongoing_change();
}

void MonsterInstance::remove_ongoing_buffs_from_source(const BuffSource& source) {
  const auto live_end = _ongoing_buffs.begin() + static_cast<std::ptrdiff_t>(_ongoing_live);
  auto it =
      std::find_if(_ongoing_buffs.begin(), live_end, [&](const OngoingSourceBuffs& s) { return s.source == source; });
  if (it == live_end) return;
  // Erasing moves the later entries forward, so the live ones stay together and in order. The live
  // count must drop with it, or a spare entry would come back to life.
  _ongoing_buffs.erase(it);
  --_ongoing_live;
  ++_ongoing_edits;
  _ongoing_totals_dirty = true;
  recalculate_after_ongoing_change();
}

void MonsterInstance::reset_ongoing_modifiers() {
  _ongoing_buffs.clear();
  _ongoing_live = 0;
  ++_ongoing_edits;
  // With no sources left the totals are known to be empty, so they are marked clean instead of
  // being summed again.
  _ongoing_totals.clear();
  _ongoing_totals_dirty = false;
  recalculate_after_ongoing_change();
}

void MonsterInstance::reset_non_passive_ongoing_buffs() {
  // Passive sources keep their order; the dropped entries stay behind the
  // live ones for their storage.
  size_t kept = 0;
  for (size_t i = 0; i < _ongoing_live; ++i) {
    if (!_ongoing_buffs[i].source.is_passive()) continue;
    // With passive A and C around a non-passive B, A stays, B is passed over and C swaps with B.
    // The result is A, C, B with two entries live.
    if (i != kept) std::swap(_ongoing_buffs[kept], _ongoing_buffs[i]);
    ++kept;
  }
  // Nothing was dropped, so the totals still hold and no signal is sent.
  if (kept == _ongoing_live) return;
  _ongoing_live = kept;
  ++_ongoing_edits;
  _ongoing_totals_dirty = true;
  recalculate_after_ongoing_change();
}

void MonsterInstance::reset_permanent_buffs() {
  _permanent_buffs.clear();
  _recalculate_all(0.0);
}

bool MonsterInstance::has_any_permanent_buffs() const {
  return std::any_of(_permanent_buffs.begin(), _permanent_buffs.end(), [](const auto& e) { return e.second > 0; });
}

// Batches nest: only the end that brings the depth back to 0 refreshes and emits, so each begin
// needs its own end.
void MonsterInstance::begin_batch_update() { ++_recalc_suspend_depth; }

void MonsterInstance::end_batch_update() {
  --_recalc_suspend_depth;
  if (_recalc_suspend_depth > 0) return;
  // An end without a begin takes the depth to -1; setting it to 0 lets the next begin suspend
  // again.
  _recalc_suspend_depth = 0;
  // A negative value means no recalculation was asked for, so no signal goes out. Otherwise the
  // whole batch makes one signal with the longest delay: 0, 0.5 and 0.2 emit 0.5.
  if (_pending_recalc_delay < 0) return;
  // Cleared before the signal, so a listener that opens its own batch starts with nothing pending.
  const double delay = std::exchange(_pending_recalc_delay, -1.0);
  refresh_if_stale();
  stats_changed.emit(delay);
}

void MonsterInstance::_recalculate_all(double visual_delay) {
  _stale_beyond_ongoing = true;
  ++_stat_input_edits;
  request_recalculation(visual_delay);
}

// Leaves _stale_beyond_ongoing as it is. Inside a batch, a removal and an identical re-add can
// then cancel out if nothing reads in between; outside one, each step refreshes at once.
void MonsterInstance::recalculate_after_ongoing_change() { request_recalculation(0.0); }

void MonsterInstance::request_recalculation(double visual_delay) {
  // Set before the depth check, so a read in mid-batch still refreshes the table and only the
  // signal waits.
  _cache_dirty = true;
  if (_recalc_suspend_depth > 0) {
    _pending_recalc_delay = std::max(_pending_recalc_delay, visual_delay);
    return;
  }
  refresh_if_stale();
  stats_changed.emit(visual_delay);
}

// --- Levels and prices. ---

int MonsterInstance::get_max_level() const {
  return ability_instance && ability_instance->has_uncapped_levels() ? UNCAPPED_MAX_LEVEL : MAX_LEVEL;
}

int MonsterInstance::blackboard_int(std::string_view key) const {
  const Dict* v = dict_get(blackboard, key);
  // An absent key reads as 0. The bounds of two billion either way fit a 32-bit int, so the cast
  // cannot overflow.
  return v ? static_cast<int>(real_to_int(to_real(*v), 0, -2000000000, 2000000000)) : 0;
}

void MonsterInstance::level_up(int new_level) {
  // While the blackboard carries this key, levels gained are added to it: a stored 1 and a rise
  // from 2 to 4 give 1 + (4 - 2) = 3. A drop in level leaves it alone.
  if (blackboard.is_object() && blackboard.contains(BATTLE_LEVEL_REVERT_KEY) && new_level > level) {
    auto& revert = blackboard[std::string(BATTLE_LEVEL_REVERT_KEY)];
    revert = trunc_to_int(to_real(revert) + static_cast<double>(new_level - level));
  }
  level = new_level;
  _recalculate_all(0.0);
  // Comes after the recalculation, so listeners find the stats of the new level.
  level_changed.emit(level);
  // The hook may change the species, which replaces the ability object.
  if (auto ability = ability_instance) ability->on_level_up(*this);
}

int64_t MonsterInstance::level_cost_multiplier_for(int target_level, bool clamped) const {
  int lvl = std::max(1, target_level);
  if (clamped) lvl = std::min(lvl, SELL_VALUE_MAX_LEVEL);
  if (ability_instance && ability_instance->has_unlimited_levels()) {
    // Uncapped levels go far past what a 64-bit factor holds.
    const int exponent = std::min(lvl - 1, 62);
    // Doubles with each level, so level 4 gives 2^3 = 8. An exponent of 62 is the limit because
    // 2^62 is the largest power of two an int64_t holds.
    return int64_t{1} << exponent;
  }
  if (lvl == 1) return 1;
  if (lvl == 2) return 3;
  // Level 3 and everything above it share this factor.
  return 6;
}

namespace {
double nominal_value(const MonsterInstance& m) {
  const double cost = m.data ? m.data->cost : 0;
  // Uses the clamped factor, so levels past SELL_VALUE_MAX_LEVEL add nothing to the value.
  return cost * static_cast<double>(m.level_cost_multiplier_for(m.level, true));
}
}  // namespace

int MonsterInstance::get_sell_value() const {
  // Discounts are stored as negative numbers and come off before halving: a nominal 9 with -2
  // gives ceil(7 / 2) = 4. The bonus is added after halving and so counts in full.
  const double half = std::ceil((nominal_value(*this) + blackboard_int(PURCHASE_DISCOUNT_KEY)) / 2.0);
  const double value = half + current_stats().get(Stat::BONUS_SELL_VALUE);
  return std::max(0, trunc_to_int32(value));
}

int MonsterInstance::get_base_sell_value() const {
  const double half = std::ceil((nominal_value(*this) + blackboard_int(PURCHASE_DISCOUNT_KEY)) / 2.0);
  // Leaves the bonus out, yet never exceeds the full sell value, which a negative bonus can push
  // lower: a half of 4 with a bonus of -3 gives min(4, 1) = 1.
  return std::min(std::max(0, trunc_to_int32(half)), get_sell_value());
}

int MonsterInstance::get_permanent_sell_bonus() const {
  // Reads the permanent buffs alone; a bonus from ongoing sources is part of the sell value but
  // not of this number.
  return trunc_to_int32(_permanent_buffs.get(Stat::BONUS_SELL_VALUE));
}

void MonsterInstance::zero_out_sell_value() {
  // Replaces any earlier discount with one that cancels the nominal value of this moment, so a 9
  // gets -9. The bonus is untouched, and a later level-up raises the value again because the
  // stored amount is fixed.
  blackboard[std::string(PURCHASE_DISCOUNT_KEY)] = -trunc_to_int(nominal_value(*this));
}

int MonsterInstance::get_gold_cost() const {
  double cost = data ? data->cost : 0;
  // Sums the sources themselves rather than reading the cached table, so a permanent cost buff
  // plays no part.
  for (const auto& source : ongoing_buffs()) cost += source.stats.get(Stat::COST);
  cost += blackboard_int(SHOP_PENDING_DISCOUNT_KEY);
  return std::max(0, trunc_to_int32(cost));
}

// --- Merging, shiny, species, copies. ---

void MonsterInstance::combine_with(MonsterInstance& other) {
  auto absorb = [&](uint64_t id) {
    if (std::find(_absorbed_ids.begin(), _absorbed_ids.end(), id) == _absorbed_ids.end()) _absorbed_ids.push_back(id);
  };
  // Taking over the other's absorbed ids as well makes the record reach back through chains: if C
  // went into B and B into this creature, absorbed_any_of still finds C.
  _absorbed_ids.push_back(other._instance_id);
  for (uint64_t id : other._absorbed_ids) absorb(id);

  if (other.is_shiny) {
    is_shiny = true;
    // Done before the merge rules below are read, so the rules are those of the shiny ability.
    make_ability();
  }

  for (std::string_view key : {PURCHASE_DISCOUNT_KEY, SHOP_PENDING_DISCOUNT_KEY}) {
    const int mine = blackboard_int(key);
    const int theirs = other.blackboard_int(key);
    // The two discounts add up, so -1 and -2 give -3. When neither is below 0 nothing is written,
    // which avoids creating the key.
    if (mine < 0 || theirs < 0) blackboard[std::string(key)] = static_cast<int64_t>(mine) + theirs;
  }

  if (ability_instance) {
    for (const auto& [key, rule] : ability_instance->get_merge_blackboard_rules()) {
      const Dict* mine = dict_get(blackboard, key);
      const Dict* theirs = dict_get(other.blackboard, key);
      if (!mine && !theirs) continue;
      if (rule == MergeRule::KEEP_IF_UNANIMOUS) {
        // The key survives only when both sides hold the same number. One that only the other
        // creature has is not taken over.
        if (mine && (!theirs || to_int(*mine) != to_int(*theirs))) blackboard.erase(key);
        continue;
      }
      // Under the remaining rules a value held by one side alone wins without a comparison.
      if (!mine) {
        blackboard[key] = *theirs;
        continue;
      }
      if (!theirs) continue;
      const bool take =
          rule == MergeRule::KEEP_HIGHEST ? to_int(*theirs) > to_int(*mine) : to_int(*theirs) < to_int(*mine);
      if (take) blackboard[key] = *theirs;
    }
  }

  const Dict& charges = other.get_pending_buy_charges();
  for (auto it = charges.begin(); it != charges.end(); ++it) {
    // Held in a local so that begin() and end() below refer to the same object.
    const Dict stats = dict_object(*it, "stats");
    for (auto s = stats.begin(); s != stats.end(); ++s) arm_pending_buy_buff(it.key(), s.key(), to_real(*s));
    for (const Dict& t : dict_array(*it, "types"))
      if (t.is_string()) arm_pending_buy_type(it.key(), t.get_ref<const std::string&>());
  }

  for (const std::string& t : other._extra_types) add_extra_type(t);
  // Goes through add_granted_type so the grant is also recorded in this creature's blackboard,
  // where reconcile_granted_types finds it after a species change.
  for (const Dict& t : dict_array(other.blackboard, GRANTED_TYPE_KEY))
    if (t.is_string()) add_granted_type(t.get_ref<const std::string&>());

  for (const auto& [key, theirs] : other._permanent_buffs) {
    const double mine = _permanent_buffs.get(key);
    // Permanent buffs are not summed; the better one wins. 10 against 15 gives 15, and cooldown -1
    // against -3 gives -3. A key missing here reads as 0, so the other creature's penalties are
    // not inherited.
    const bool take = key == Stat::COOLDOWN ? theirs < mine : theirs > mine;
    if (take) _permanent_buffs.set(key, theirs);
  }
  _recalculate_all(0.0);
}

bool MonsterInstance::absorbed_any_of(const MonsterList& units) const {
  return std::any_of(units.begin(), units.end(), [&](const MonsterRef& u) {
    return u && std::find(_absorbed_ids.begin(), _absorbed_ids.end(), u->_instance_id) != _absorbed_ids.end();
  });
}

void MonsterInstance::set_shiny(bool value) {
  if (value == is_shiny) return;
  // Turning shiny needs shiny data in the species; turning back does not.
  if (value && !(data && data->shiny_data)) return;
  is_shiny = value;
  make_ability();
  _recalculate_all(0.0);
}

void MonsterInstance::change_species(SpeciesRef new_species) {
  // Sent while the old species is still in place, so listeners can read what the creature was.
  transform_started.emit();
  data = std::move(new_species);
  // Has to follow the new data, because it compares the grants with the types of the new species.
  reconcile_granted_types();
  make_ability();
  // A species whose ability fixes its cast count keeps no extra casts, the
  // same as a reload would leave it.
  if (ability_instance && ability_instance->locks_cast_count() && _permanent_buffs.get(Stat::CAST_CT) > 0)
    _permanent_buffs.erase(Stat::CAST_CT);
  // The cap comes from the new ability, so this must follow make_ability. A creature past
  // MAX_LEVEL comes down to it when the new species has no uncapped levels.
  level = std::min(level, get_max_level());
  _recalculate_all(0.0);
  // Goes out even inside a batch, where the signal from _recalculate_all waits.
  stats_changed.emit(0.0);
  species_changed_anywhere().emit(this);
  // The local copy keeps the ability alive during its own hook, which may change the species again
  // and replace ability_instance.
  if (auto ability = ability_instance; ability && ability->is_evolve_family()) ability->on_level_up(*this);
}

MonsterRef MonsterInstance::duplicate_deep() const {
  // The copy gets its own instance id and a newly made ability, so ability state comes along only
  // as far as it is kept in the blackboard. The absorbed ids are not carried over.
  auto copy = create(data, is_shiny);
  copy->level = level;
  copy->_permanent_buffs = _permanent_buffs;
  const std::span<const OngoingSourceBuffs> live = ongoing_buffs();
  copy->_ongoing_buffs.assign(live.begin(), live.end());
  copy->_ongoing_live = live.size();
  // create() has already built a table from the bare species, so the totals must be summed again
  // from the copied sources.
  copy->_ongoing_totals_dirty = true;
  copy->_extra_types = _extra_types;
  copy->blackboard = blackboard;
  copy->_recalculate_all(0.0);
  return copy;
}

// --- Types. ---

bool MonsterInstance::species_has_type(std::string_view type_id) const {
  if (!data) return false;
  return std::any_of(data->types.begin(), data->types.end(), [&](const TypeRef& t) { return t && t->id == type_id; });
}

std::vector<TypeRef> MonsterInstance::get_types() const {
  std::vector<TypeRef> out;
  if (data)
    for (const auto& t : data->types)
      if (t) out.push_back(t);
  // Extra types are held as ids and need the catalog to become records. Without one they are
  // missing here, while has_type still sees them.
  if (const MonsterCatalog* catalog = MonsterCatalog::current())
    for (const std::string& id : _extra_types)
      if (auto t = catalog->get_type_by_id(id)) out.push_back(std::move(t));
  return out;
}

bool MonsterInstance::has_type(std::string_view type_id) const {
  // An empty id stands for no type requirement, which every creature meets.
  if (type_id.empty()) return true;
  if (species_has_type(ALL_TYPE_ID) || species_has_type(type_id)) return true;
  return std::any_of(_extra_types.begin(), _extra_types.end(),
                     [&](const std::string& t) { return t == type_id || t == ALL_TYPE_ID; });
}

bool MonsterInstance::is_painted() const {
  // Looks at the extra types alone; a species that has ALL_TYPE_ID itself does not count.
  return std::find(_extra_types.begin(), _extra_types.end(), ALL_TYPE_ID) != _extra_types.end();
}

bool MonsterInstance::is_chef_tagged() const { return dict_bool(blackboard, CHEF_TYPE_TAG_KEY, false); }

void MonsterInstance::add_extra_type(std::string_view type_id) {
  if (std::find(_extra_types.begin(), _extra_types.end(), type_id) == _extra_types.end())
    _extra_types.emplace_back(type_id);
}

void MonsterInstance::remove_extra_type(std::string_view type_id) { std::erase(_extra_types, type_id); }

void MonsterInstance::add_granted_type(std::string_view type_id) {
  // A type the species already has is not doubled as an extra, but the grant is recorded below all
  // the same, so it can return as an extra if a later species lacks the type.
  if (!species_has_type(type_id)) add_extra_type(type_id);
  Dict& granted = blackboard[std::string(GRANTED_TYPE_KEY)];
  if (!granted.is_array()) granted = Dict::array();
  if (!array_has_string(granted, type_id)) granted.push_back(std::string(type_id));
}

std::string MonsterInstance::get_granted_type_id() const {
  const Dict* granted = dict_get(blackboard, GRANTED_TYPE_KEY);
  if (!granted || !granted->is_array()) return "";
  // Searches from the back, so the latest grant wins. Granting a type again does not move it,
  // because add_granted_type appends each id once.
  for (auto it = granted->rbegin(); it != granted->rend(); ++it)
    if (it->is_string()) return it->get<std::string>();
  return "";
}

bool MonsterInstance::has_granted_type(std::string_view type_id) const {
  const Dict* granted = dict_get(blackboard, GRANTED_TYPE_KEY);
  return granted && granted->is_array() && array_has_string(*granted, type_id);
}

void MonsterInstance::reconcile_granted_types() {
  for (const Dict& t : dict_array(blackboard, GRANTED_TYPE_KEY)) {
    if (!t.is_string()) continue;
    const std::string& id = t.get_ref<const std::string&>();
    // The species now provides this type itself, so the extra entry goes while the grant stays on
    // record.
    if (species_has_type(id))
      remove_extra_type(id);
    else
      add_extra_type(id);
  }
}

namespace {
std::vector<std::string>& wildcard_cache() {
  static std::vector<std::string> ids;
  return ids;
}
}  // namespace

const std::vector<std::string>& MonsterInstance::get_wildcard_type_ids() {
  auto& ids = wildcard_cache();
  // While no catalog is installed the list stays empty and the next call tries again. Once filled
  // it is kept, so a change of catalog needs reset_wildcard_type_cache.
  if (ids.empty())
    if (const MonsterCatalog* catalog = MonsterCatalog::current())
      for (const auto& t : catalog->get_all_types())
        if (t && !t->id.empty() && t->id != ALL_TYPE_ID && t->id != NULL_TYPE_ID) ids.push_back(t->id);
  return ids;
}

void MonsterInstance::reset_wildcard_type_cache() { wildcard_cache().clear(); }

void MonsterInstance::accumulate_counted_types(const std::vector<TypeRef>& types, std::map<std::string, bool>& into) {
  for (const auto& t : types) {
    if (!t || t->id.empty() || t->id == NULL_TYPE_ID) continue;
    if (t->id == ALL_TYPE_ID) {
      // A wildcard counts as each ordinary type. The map is added to and not cleared, so calls for
      // several creatures build one set in which a repeated type counts once.
      for (const std::string& id : get_wildcard_type_ids()) into[id] = true;
    } else {
      into[t->id] = true;
    }
  }
}

// --- Armed buy charges. ---

namespace {
// The object under `key`, made one when absent or of another kind.
Dict& object_at(Dict& d, std::string_view key) {
  if (!d.is_object()) d = Dict::object();
  Dict& v = d[std::string(key)];
  if (!v.is_object()) v = Dict::object();
  return v;
}
// Charges are nested: the blackboard key holds one object per gate type id, and that holds "stats"
// with amounts and "types" with a list of ids. Asking for a charge creates the levels that are
// absent.
Dict& charge_for(Dict& blackboard, std::string_view gate_type_id) {
  return object_at(object_at(blackboard, MonsterInstance::PENDING_BUY_CHARGES_KEY), gate_type_id);
}
}  // namespace

void MonsterInstance::arm_pending_buy_buff(std::string_view gate_type_id, std::string_view stat_key, double amount) {
  // Tested before charge_for, so a refused key leaves no empty charge behind. The assert stops a
  // debug build; with NDEBUG the call logs and returns.
  if (!is_buy_charge_stat_key(stat_key)) {
    log_error("MonsterInstance", "Unknown armed-charge stat key: " + std::string(stat_key));
    assert(false && "Unknown armed-charge stat key");
    return;
  }
  Dict& stats = object_at(charge_for(blackboard, gate_type_id), "stats");
  Dict& value = stats[std::string(stat_key)];
  // Arming the same stat again adds up, so 5 and then 10 leave 15.
  value = to_real(value) + amount;
}

void MonsterInstance::arm_pending_buy_type(std::string_view gate_type_id, std::string_view granted_type_id) {
  Dict& types = charge_for(blackboard, gate_type_id)["types"];
  if (!types.is_array()) types = Dict::array();
  if (!array_has_string(types, granted_type_id)) types.push_back(std::string(granted_type_id));
}

const Dict& MonsterInstance::get_pending_buy_charges() const {
  static const Dict empty = Dict::object();
  const Dict* charges = dict_get(blackboard, PENDING_BUY_CHARGES_KEY);
  // Refers into the blackboard or to a shared empty object, so the result should not be held
  // across changes to the charges.
  return charges && charges->is_object() ? *charges : empty;
}

double MonsterInstance::get_pending_buy_stat(std::string_view gate_type_id, std::string_view stat_key) const {
  const Dict* charge = dict_get(get_pending_buy_charges(), gate_type_id);
  if (!charge) return 0.0;
  const Dict* stats = dict_get(*charge, "stats");
  return stats ? dict_real(*stats, stat_key, 0.0) : 0.0;
}

// --- Other queries. ---

std::vector<KeywordRef> MonsterInstance::get_added_keywords() const {
  std::vector<KeywordRef> out;
  if (!data) return out;
  // Compares the references rather than ids and keeps the first of each, with the species' own
  // keywords ahead of the shiny ones.
  auto add = [&](const std::vector<KeywordRef>& list) {
    for (const auto& k : list)
      if (k && std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  };
  add(data->added_keywords);
  if (is_shiny && data->shiny_data) add(data->shiny_data->added_keywords);
  return out;
}

AssetPath MonsterInstance::get_sprite_texture() const {
  if (!data) return "";
  // Shiny art is optional: an empty texture falls back to the ordinary one.
  if (is_shiny && data->shiny_data && !data->shiny_data->texture.empty()) return data->shiny_data->texture;
  return data->texture;
}

}  // namespace kelvari

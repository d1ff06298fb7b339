/*
 * Works out a unit's final value for a statistic from the creature's table, an optional base
 * override and the temporary modifiers, then keeps it in a cache. Cached values hold for one
 * version of the creature's table, and the methods that edit modifiers or overrides drop the
 * entries they may have changed. An edit that takes effect changes the list, raises the edit
 * count, drops cache entries and only then emits signals, so a listener that reads a statistic
 * gets the new value.
 */
#include "game/model/battle_unit.h"

#include <algorithm>

#include "engine/core/numbers.h"

namespace kelvari {

namespace {

bool is_output_stat(const StatKey& stat) { return Stat::output_multiplier_of(stat) >= 0; }

// Battle gains of these are never scaled by the stat-gain multiplier.
bool is_unscaled_gain(const StatKey& stat) {
  return stat == Stat::STAT_GAIN_MULTIPLIER || stat == Stat::CAST_CT || stat == Stat::COOLDOWN_SPEED ||
         Stat::is_output_multiplier(stat);
}

// A lower cooldown is the better one, so its sign is reversed; an amount of zero improves nothing.
bool improves(const StatKey& stat, double amount) { return stat == Stat::COOLDOWN ? amount < 0 : amount > 0; }

// The cache entry of a known text key (after the numbered ones), or -1. The
// texts differ in length, so most comparisons stop there.
int known_text_entry(const StatKey& stat) {
  if (!stat.is_text()) return -1;
  const std::string& text = stat.text();
  if (text == Stat::GLOBAL_TARGETING) return Stat::COUNT;
  if (text == Stat::BONUS_SELL_VALUE) return Stat::COUNT + 1;
  if (text == Stat::COST) return Stat::COUNT + 2;
  return -1;
}

}  // namespace

BattleUnit::BattleUnit(MonsterRef monster, int team, int slot, bool forward_creature_signals)
    : team_id(team), slot_index(slot), source_monster(std::move(monster)) {
  // The parameter was moved from in the initializer list, so the body must go through
  // source_monster.
  ability_instance = source_monster->ability_instance;
  // No cache drop here: get_stat follows the creature's table version, which
  // every rebuild raises, so a batch that left the table as it was keeps the
  // cached values.
  if (!forward_creature_signals) return;
  // The handlers capture this. The links are the last declared member and so are destroyed first,
  // before the signals they emit into.
  _creature_links[0] = source_monster->stats_changed.connect([this](double delay) { stats_changed.emit(delay); });
  _creature_links[1] = source_monster->buff_applied.connect(
      [this](const StatKey& stat, double delay) { buff_applied.emit(stat, delay); });
  _creature_links[2] = source_monster->transform_started.connect([this] { transform_started.emit(); });
}

// --- Cache. ---

void BattleUnit::drop_cache() const {
  _cached_mask = 0;
  _cached_text.clear();
}

void BattleUnit::drop_cached(const StatKey& stat) const {
  if (Stat::is_numbered(stat)) {
    _cached_mask &= ~(1u << stat.number());
    // A multiplier is part of another statistic's final value, so that statistic's entry has to go
    // as well or it would keep the old multiplier.
    const int base = Stat::multiplier_base_of(stat);
    if (base >= 0) _cached_mask &= ~(1u << base);
  } else if (const int entry = known_text_entry(stat); entry >= 0) {
    _cached_mask &= ~(1u << entry);
  } else {
    _cached_text.erase(stat);
  }
}

double BattleUnit::compute_and_cache(int stat) const {
  const double v = compute_stat(stat);
  _cached[static_cast<size_t>(stat)] = v;
  // The mask has 32 bits, so the numbered statistics and the known text keys together must not
  // exceed 32 entries.
  _cached_mask |= 1u << stat;
  return v;
}

double BattleUnit::text_stat(const StatKey& stat) const {
  // The version check must come before any lookup, because it may empty both caches.
  follow_creature_table();
  if (const int entry = known_text_entry(stat); entry >= 0) {
    if (_cached_mask & (1u << entry)) return _cached[static_cast<size_t>(entry)];
    const double v = compute_stat(stat);
    _cached[static_cast<size_t>(entry)] = v;
    _cached_mask |= 1u << entry;
    return v;
  }
  if (const double* v = _cached_text.find(stat)) return *v;
  const double v = compute_stat(stat);
  _cached_text.set(stat, v);
  return v;
}

// --- The formula. ---

const BattleUnit::Override* BattleUnit::find_override(const StatKey& stat) const {
  for (const Override& o : _overrides)
    if (o.stat == stat) return &o;
  return nullptr;
}

const std::vector<StatModifier>* BattleUnit::modifiers_of(const StatKey& stat) const {
  for (const ModifierList& m : _modifiers)
    if (m.stat == stat) return &m.list;
  return nullptr;
}

double BattleUnit::get_modifier_total(const StatKey& stat) const {
  double sum = 0.0;
  if (const auto* list = modifiers_of(stat))
    for (const StatModifier& m : *list) sum += m.amount;
  return sum;
}

std::optional<double> BattleUnit::get_base_stat_override(const StatKey& stat) const {
  const Override* o = find_override(stat);
  return o ? std::optional<double>(o->value) : std::nullopt;
}

// While damage has an override, the part of the multiplier that is not temporary cannot fall below
// the floor stored with it. With a floor of 0.5, a temporary 0.3 and a current total of 0.5, the
// lasting part is 0.2, is raised to 0.5, and the result is 0.8.
double BattleUnit::damage_multiplier() const {
  const double multiplier = get_stat(Stat::DAMAGE_MULTIPLIER);
  const Override* o = find_override(Stat::DAMAGE);
  if (!o || !o->mult_floor) return multiplier;
  const double temporary = get_modifier_total(Stat::DAMAGE_MULTIPLIER);
  return std::max(multiplier - temporary, *o->mult_floor) + temporary;
}

double BattleUnit::compute_stat(const StatKey& stat) const {
  const MonsterInstance& m = *source_monster;
  double value = m.current_stats().get(stat, 0.0);
  // An override replaces the table value but still follows later permanent gains. Set to 50 when
  // the permanent base was 20, it gives 58 once that base is 25 and ongoing buffs add 3.
  if (const Override* o = find_override(stat))
    value = o->value + (m.get_base_permanent_stat(stat) - o->baseline) + m.get_ongoing_total(stat);
  if (const auto* list = modifiers_of(stat))
    for (const StatModifier& mod : *list) value += mod.amount;

  // Text keys end here as a plain sum, with no clamping or rounding.
  if (!Stat::is_numbered(stat)) return value;
  const int n = stat.number();
  if (n != Stat::COOLDOWN && n != Stat::CAST_CT) value = Stat::clamp_stat_value(value);

  if (n == Stat::COOLDOWN) {
    const double speed = get_stat(Stat::COOLDOWN_SPEED);
    const double base = m.get_base_cooldown();
    // Speed divides only the base; whatever the value has above the base is added back undivided.
    // Base 6, value 7 and speed 0.5 give 6 / 1.5 + 1 = 5. The 0.1 limit on the divisor prevents
    // division by zero at speed -1 and caps the slowdown at ten times the base.
    const double flat = std::max(0.0, value - base);
    value = Stat::snap_cooldown(base / std::max(0.1, 1.0 + speed) + flat);
    return std::max(MIN_COOLDOWN, value);
  }
  if (n == Stat::CAST_CT) {
    // A locked cast count can drop below the creature's own value but not rise above it: with 3 on
    // the creature, 5 becomes 3 and 2 stays 2.
    if (ability_instance && ability_instance->locks_cast_count()) {
      const double b = m.current_stats().get(Stat::CAST_CT, 0.0);
      value = b + std::min(0.0, value - b);
    }
    // Fractions are cut, not rounded, so 2.9 counts as 2, and the result is at least 1.
    return std::max(1.0, std::trunc(value));
  }
  const int multiplier_stat = Stat::output_multiplier_of(stat);
  if (multiplier_stat >= 0) {
    const double mult = n == Stat::DAMAGE ? damage_multiplier() : get_stat(multiplier_stat);
    // The multiplier is applied before rounding: 10 with 0.25 gives 12.5 and ends as 13.
    return Stat::clamp_stat_value(std::max(0.0, round_half_away(value * (1.0 + mult))));
  }
  return Stat::clamp_stat_value(std::max(0.0, value));
}

// --- Changing the stats. ---

void BattleUnit::add_modifier(const StatKey& stat, double amount, const BattleUnit* source, double visual_delay) {
  if (stat == Stat::CAST_CT && amount > 0 && ability_instance && ability_instance->locks_cast_count()) return;
  // The gain is read before the new modifier is stored and scales improvements only. At 0.5, +10
  // damage is stored as +15 and -2 cooldown as -3, while a worsening amount is stored as given.
  const double gain = get_stat(Stat::STAT_GAIN_MULTIPLIER);
  if (gain > 0 && !is_unscaled_gain(stat)) {
    if (stat == Stat::COOLDOWN ? amount < 0 : amount > 0) amount *= 1.0 + gain;
  }
  ModifierList* list = nullptr;
  for (ModifierList& m : _modifiers)
    if (m.stat == stat) list = &m;
  // Adding a list can move the others in memory, so pointers obtained earlier from modifiers_of
  // must not be kept across this call.
  if (!list) list = &_modifiers.emplace_back(ModifierList{stat, {}});
  list->list.push_back({amount, source});
  ++_modifier_edits;
  drop_cached(stat);
  stats_changed.emit(visual_delay);
  if (improves(stat, amount)) buff_applied.emit(stat, visual_delay);
}

void BattleUnit::set_base_stat_override(const StatKey& stat, double value, double visual_delay) {
  // Has to be read before the override changes, since buff_applied depends on comparing the final
  // values from before and after.
  const double before = get_stat(stat);
  Override* o = nullptr;
  for (Override& existing : _overrides)
    if (existing.stat == stat) o = &existing;
  if (!o) o = &_overrides.emplace_back(Override{stat, 0.0, 0.0, std::nullopt});
  o->value = value;
  // Setting an override again reuses its entry and takes a new baseline, so permanent gains made
  // before this call no longer count on top.
  o->baseline = source_monster->get_base_permanent_stat(stat);
  ++_modifier_edits;
  if (is_output_stat(stat)) {
    const int multiplier = Stat::output_multiplier_of(stat);
    // Temporary modifiers are left out of the floor because damage_multiplier adds their current
    // total back itself.
    o->mult_floor = get_stat(multiplier) - get_modifier_total(multiplier);
  }
  drop_cache();
  stats_changed.emit(visual_delay);
  const double after = get_stat(stat);
  if (stat == Stat::COOLDOWN ? after < before : after > before) buff_applied.emit(stat, visual_delay);
}

void BattleUnit::clear_base_stat_override(const StatKey& stat, double visual_delay) {
  const size_t removed = std::erase_if(_overrides, [&](const Override& o) { return o.stat == stat; });
  if (removed == 0) return;
  ++_modifier_edits;
  drop_cache();
  stats_changed.emit(visual_delay);
}

// A null source matches every modifier that was added without one.
void BattleUnit::remove_modifiers_from_source(const BattleUnit* source) {
  size_t removed = 0;
  for (ModifierList& m : _modifiers)
    removed += std::erase_if(m.list, [&](const StatModifier& mod) { return mod.source == source; });
  if (removed == 0) return;
  ++_modifier_edits;
  // The removed modifiers may belong to several statistics, so the whole cache goes.
  drop_cache();
  stats_changed.emit(0.0);
}

StatMap BattleUnit::get_current_stats_snapshot() const {
  StatMap out;
  // The keys come from the creature's table, so a statistic present only as a modifier on this
  // unit is not in the snapshot.
  for (const auto& [key, value] : source_monster->current_stats()) out.set(key, get_stat(key));
  return out;
}

void BattleUnit::receive_charge(double amount) {
  if (amount <= 0) return;
  if (ability_instance && !ability_instance->can_receive_charge()) return;
  cooldown_progress += amount;
}

void BattleUnit::repoint_ability(std::shared_ptr<Ability> ability) {
  // Null is accepted and leaves the unit without an ability; its start priority is then 0.
  if (ability == ability_instance) return;
  if (ability_instance) _left_abilities.push_back(std::move(ability_instance));
  ability_instance = std::move(ability);
}

int BattleUnit::get_start_priority() const { return ability_instance ? ability_instance->get_priority() : 0; }

}  // namespace kelvari

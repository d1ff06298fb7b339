/*
 * Recomputes lasting ability effects over a list of units: abilities clean up first, then active
 * units adjust repeat counts, then updates run from high to low priority. reset_all_modifiers is a
 * separate step that the recalculation does not call.
 */
#include "utils/ongoing_pass.h"

#include <algorithm>

#include "game/monsters/ability.h"
#include "game/monsters/monster_instance.h"

namespace kelvari::utils {

namespace {
bool is_active(const OngoingUnit* u) { return u != nullptr && !u->is_dead() && !u->is_silenced(); }
}  // namespace

void reset_all_modifiers(const OngoingUnits& units) {
  for (OngoingUnit* u : units)
    if (u != nullptr)
      if (MonsterInstance* m = u->get_monster()) m->reset_ongoing_modifiers();
}

void recalculate_ongoing_buffs(const OngoingUnits& units) {
  // Dead and silenced units are included, so their abilities get a cleanup call although they get
  // no update.
  for (OngoingUnit* u : units)
    if (u != nullptr)
      if (Ability* a = u->get_ability()) a->on_ongoing_cleanup(*u, units);

  RepeatCounts repeats(units);
  for (OngoingUnit* u : units)
    if (is_active(u))
      if (Ability* a = u->get_ability()) a->on_compute_ongoing_repeats(*u, units, repeats);

  struct Entry {
    OngoingUnit* unit;
    Ability* ability;
    int priority;
  };
  std::vector<Entry> order;
  order.reserve(units.size());
  for (OngoingUnit* u : units) {
    if (!is_active(u)) continue;
    Ability* a = u->get_ability();
    if (a != nullptr && a->has_ongoing_update()) order.push_back({u, a, a->get_ongoing_priority()});
  }
  // Most passes hold one priority; a sorted list is left alone rather than
  // have stable_sort allocate its buffer on every pass of a battle.
  const auto higher = [](const Entry& x, const Entry& y) { return x.priority > y.priority; };
  // Stability keeps ties in list order: priorities 1, 5, 5 run as first 5, second 5, then 1.
  if (!std::is_sorted(order.begin(), order.end(), higher)) std::stable_sort(order.begin(), order.end(), higher);
  for (const Entry& e : order)
    for (int i = 0, n = repeats.get(e.unit); i < n; ++i) e.ability->on_ongoing_update(*e.unit, units);
}

}  // namespace kelvari::utils

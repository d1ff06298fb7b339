#include "game/model/ongoing_pass.h"

#include <algorithm>
#include <array>

#include "game/model/ability.h"
#include "game/model/monster_instance.h"

namespace kelvari::utils {

namespace {
bool is_active(const OngoingUnit* u) { return u != nullptr && !u->is_dead() && !u->is_silenced(); }

constexpr size_t CLEANUP_HOOK = hook_index<Ability>("on_ongoing_cleanup");
constexpr size_t REPEATS_HOOK = hook_index<Ability>("on_compute_ongoing_repeats");

struct Entry {
  OngoingUnit* unit;
  Ability* ability;
  int priority;
};
// Room for both sides of a crowded battle without touching the heap.
constexpr size_t LOCAL_ENTRIES = 32;
}  // namespace

void reset_all_modifiers(const OngoingUnits& units) {
  for (OngoingUnit* u : units)
    if (u != nullptr)
      if (MonsterInstance* m = u->get_monster()) m->reset_ongoing_modifiers();
}

// A battle runs this pass after every tick with a cast, so it stays off the
// heap and passes over abilities whose class keeps a do-nothing default.
void recalculate_ongoing_buffs(const OngoingUnits& units) {
  for (OngoingUnit* u : units)
    if (u != nullptr)
      if (Ability* a = u->get_ability(); a && a->may_override(CLEANUP_HOOK)) a->on_ongoing_cleanup(*u, units);

  RepeatCounts repeats(units);
  for (OngoingUnit* u : units)
    if (is_active(u))
      if (Ability* a = u->get_ability(); a && a->may_override(REPEATS_HOOK))
        a->on_compute_ongoing_repeats(*u, units, repeats);

  std::array<Entry, LOCAL_ENTRIES> local;
  std::vector<Entry> spilled;
  Entry* order = local.data();
  if (units.size() > LOCAL_ENTRIES) {
    spilled.resize(units.size());
    order = spilled.data();
  }
  size_t count = 0;
  for (OngoingUnit* u : units) {
    if (!is_active(u)) continue;
    Ability* a = u->get_ability();
    if (a != nullptr && a->has_ongoing_update()) order[count++] = {u, a, a->get_ongoing_priority()};
  }
  // Higher priorities first, ties in unit order. An insertion sort keeps
  // that order as stable_sort would, without the buffer stable_sort takes
  // from the heap on every pass whose priorities differ (a board a few
  // dozen units long at most).
  for (size_t k = 1; k < count; ++k) {
    const Entry e = order[k];
    size_t j = k;
    for (; j > 0 && order[j - 1].priority < e.priority; --j) order[j] = order[j - 1];
    order[j] = e;
  }
  for (size_t k = 0; k < count; ++k) {
    const Entry& e = order[k];
    for (int i = 0, n = repeats.get(e.unit); i < n; ++i) e.ability->on_ongoing_update(*e.unit, units);
  }
}

}  // namespace kelvari::utils

/*
 * Supplies the neutral defaults an ability falls back on when its class overrides nothing, and
 * answers which hooks a class does override. That answer comes from the hook set AbilityRegistry
 * holds for the object's class, fetched on first need and cached in the instance. The rest builds
 * the coloured trigger labels for descriptions and decides which battle hooks still reach a unit
 * that is knocked out or silenced.
 */
#include "game/model/ability.h"

#include <mutex>
#include <set>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "game/records/glossary.h"

namespace kelvari {

// Fifty declared hooks and three found by presence; a hook added to the class
// must be added to KELVARI_ABILITY_HOOKS too.
static_assert(HookTable<Ability>::names.size() == 53);
// has_battle_start tests this index without a bounds check of its own, so the build stops if it
// falls outside the set.
static_assert(hook_index<Ability>("on_battle_start") < HookSet<Ability>::SIZE);

std::string Ability::get_description(const MonsterInstance&) { return tr("ability.description_not_set"); }
std::string Ability::get_referenced_species_id(const MonsterInstance&) { return ""; }
int Ability::get_counter_value(const MonsterInstance&, RunAccess*) { return 0; }
SynergyIndices Ability::get_synergy_team_indices(const MonsterInstance&, RunAccess&, const std::string&, int) {
  return {};
}
void Ability::on_battle_initialized(BattleAccess&, BattleUnit&) {}
void Ability::on_battle_trinket_gained(BattleAccess&, BattleUnit&) {}
void Ability::on_cast(BattleAccess&, BattleUnit&) {}
void Ability::on_monster_triggered(BattleUnit&, BattleUnit&, BattleAccess&) {}
void Ability::on_monster_casted(BattleUnit&, BattleUnit&, BattleAccess&, const EffectsSummary&) {}
void Ability::on_team_shielded(BattleUnit&, BattleAccess&, int, double) {}
void Ability::on_level_up(MonsterInstance&) {}
void Ability::on_ally_level_up(MonsterInstance&, MonsterInstance&, RunAccess&) {}
void Ability::on_ongoing_cleanup(OngoingUnit&, const OngoingUnits&) {}
void Ability::on_compute_ongoing_repeats(OngoingUnit&, const OngoingUnits&, RepeatCounts&) {}
void Ability::on_battle_update(BattleAccess&, BattleUnit&, double) {}
void Ability::on_round_start(MonsterInstance&, RunAccess&) {}
void Ability::on_shop_ready(MonsterInstance&, RunAccess&) {}
void Ability::on_shop_rerolled(MonsterInstance&, RunAccess&, const MonsterList&) {}
void Ability::on_monster_bought(MonsterInstance&, MonsterInstance&) {}
void Ability::on_bought(MonsterInstance&, RunAccess&) {}
void Ability::on_transformed_into(MonsterInstance&, RunAccess&) {}
void Ability::on_acquired(MonsterInstance&, RunAccess&) {}
void Ability::on_leveled_up(MonsterInstance&, RunAccess&, int) {}
void Ability::on_item_bought(MonsterInstance&, const ItemData&) {}
void Ability::on_trinket_gained(MonsterInstance&, RunAccess&, const std::string&) {}
void Ability::on_post_battle(MonsterInstance&, RunAccess&) {}
void Ability::on_battle_damage_committed(MonsterInstance&, RunAccess&, int) {}
void Ability::on_victory(MonsterInstance&, RunAccess&) {}
void Ability::on_defeat(MonsterInstance&, RunAccess&) {}
int Ability::on_get_player_hp_modifier(MonsterInstance&) { return 0; }
void Ability::on_knocked_out(BattleAccess&, BattleUnit&) {}
void Ability::on_ally_knocked_out(BattleAccess&, BattleUnit&, BattleUnit&) {}
void Ability::on_any_knocked_out(BattleAccess&, BattleUnit&, BattleUnit&) {}
// Presence goes by declaration, not by what the body does: an override left as empty as this one
// still makes has_battle_start answer true.
void Ability::on_battle_start(BattleAccess&, BattleUnit&) {}
void Ability::on_ongoing_update(OngoingUnit&, const OngoingUnits&) {}
DevouredCopies Ability::build_devoured_copies(MonsterInstance&, const MonsterList&) { return {}; }

// Null means the class is unregistered, and callers read that differently: implements_hook and the
// has_ queries answer false, while may_override answers true so that no override is skipped. Only
// a found set is cached, so an unregistered class repeats the registry lookup on every call.
const HookSet<Ability>* Ability::hook_set() const {
  if (_hooks) return _hooks;
  _hooks = AbilityRegistry::instance().hooks_for(*this);
  if (!_hooks) {
    // A class that was never registered cannot be inspected; say so once.
    static std::mutex mutex;
    // Shared by all abilities, so a hundred instances of one unregistered class log a single line;
    // the mutex guards this set.
    static std::set<std::string> warned;
    const std::string name = typeid(*this).name();
    std::lock_guard lock(mutex);
    // insert reports true in second only when the name was not there yet.
    if (warned.insert(name).second)
      log_warning("Ability", "class " + name + " is not registered; its hooks count as not implemented");
  }
  return _hooks;
}

bool Ability::implements_hook(std::string_view hook_name) const {
  const HookSet<Ability>* hooks = hook_set();
  return hooks && hooks->contains(hook_name);
}

namespace {
// Taking the index as a template argument makes hook_index run at compile time, so no name is
// looked up during play, unlike in implements_hook.
template <size_t I>
bool has_hook(const HookSet<Ability>* hooks) {
  return hooks && hooks->contains_index(I);
}
}  // namespace

bool Ability::has_battle_start() const { return has_hook<hook_index<Ability>("on_battle_start")>(hook_set()); }
bool Ability::has_devoured_copies() const { return has_hook<hook_index<Ability>("build_devoured_copies")>(hook_set()); }

namespace {
// The line break is part of the label, so description text can be appended directly. The key is
// translated anew on each call.
std::string trigger_label(std::string_view key) {
  return Glossary::colored(Ability::TRIGGER_TEXT_COLOR, tr(key)) + "\n";
}
}  // namespace

std::string Ability::on_battle_start_text() { return trigger_label("ability.trigger.battle_start"); }
std::string Ability::on_cast_text() { return trigger_label("ability.trigger.cast"); }
std::string Ability::ongoing_text() { return trigger_label("ability.trigger.ongoing"); }
std::string Ability::on_victory_text() { return trigger_label("ability.trigger.victory"); }
std::string Ability::on_defeat_text() { return trigger_label("ability.trigger.battle_lost"); }
std::string Ability::on_knocked_out_text() { return trigger_label("ability.trigger.knocked_out"); }
std::string Ability::on_bought_text() { return trigger_label("ability.trigger.bought"); }
std::string Ability::on_trinket_gained_text() { return trigger_label("ability.trigger.trinket_gained"); }

// Knocked out and silenced are judged independently, and a unit can be both. The last flag matters
// only for CAST.
bool battle_hook_reaches(BattleHookCall call, bool knocked_out, bool silenced, bool cast_came_due_while_up) {
  switch (call) {
    case BattleHookCall::START_PHASE_BATTLE_START:
    case BattleHookCall::COMPUTE_ONGOING_REPEATS:
    case BattleHookCall::ONGOING_UPDATE:
      return !knocked_out && !silenced;
    case BattleHookCall::CAST:
      // A unit knocked out after its cast came due still casts: !false && (!true || true) is true.
      // Silence blocks the cast even then.
      return !silenced && (!knocked_out || cast_came_due_while_up);
    case BattleHookCall::MONSTER_TRIGGERED:
    case BattleHookCall::MONSTER_CASTED:
    case BattleHookCall::TEAM_SHIELDED:
      // Knocked-out units keep reacting to these; only silence stops them.
      return !silenced;
    case BattleHookCall::BATTLE_UPDATE:
      // The reverse of the group above: a silenced unit still gets its updates.
      return !knocked_out;
    case BattleHookCall::REQUESTED_BATTLE_START:
    case BattleHookCall::BATTLE_TRINKET_GAINED:
    case BattleHookCall::ALLY_LEVEL_UP:
    case BattleHookCall::KNOCKED_OUT:
    case BattleHookCall::ALLY_KNOCKED_OUT:
    case BattleHookCall::ANY_KNOCKED_OUT:
    case BattleHookCall::ONGOING_CLEANUP:
      // Neither state matters here. KNOCKED_OUT could not do its work otherwise, and a requested
      // battle start reaches units that the start phase passes over.
      return true;
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new enumerator is left unhandled.
  return true;
}

}  // namespace kelvari

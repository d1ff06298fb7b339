#pragma once
// The operations every ability shares: choosing battle targets by direction,
// adjacency on the board and in battle, converting an amount one unit takes
// over from another, the allies an ongoing effect reaches, the shop's synergy
// highlight builders, battle-only level-ups and species changes, relayed
// victories and victory trinkets, and the text snippets descriptions append.
//
// They are free functions so that item effects and passives, which also
// re-point transformed units and relay victories, need no ability instance.
// None of them keeps a reference past the call.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/ability.h"
#include "game/model/ongoing_unit.h"
#include "game/model/stat.h"

namespace kelvari {

class BattleAccess;
class BattleUnit;
class MonsterInstance;
class RunAccess;

// --- Targeting and adjacency. ---

// A list of units built for one use, in battle order. Target and ally lists
// are built on every cast and every ongoing pass: up to a full battle's
// worth of units they are held inline, so building one is no call into the
// allocator that all battle threads share; past that (spawns) they spill to
// the heap. Converts to a plain vector for callers that keep one.
template <class T>
class UnitList {
 public:
  static constexpr size_t INLINE = 12;

  void push_back(T* unit) {
    if (!_spill.empty() || _size == INLINE) {
      if (_spill.empty()) _spill.assign(_inline.begin(), _inline.end());
      _spill.push_back(unit);
    } else {
      _inline[_size] = unit;
    }
    ++_size;
  }

  size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  T* const* begin() const { return _spill.empty() ? _inline.data() : _spill.data(); }
  T* const* end() const { return begin() + _size; }
  T* operator[](size_t i) const { return begin()[i]; }
  T* front() const { return *begin(); }
  operator std::vector<T*>() const { return std::vector<T*>(begin(), end()); }  // NOLINT: implicit on purpose

 private:
  std::array<T*, INLINE> _inline {};
  size_t _size = 0;
  std::vector<T*> _spill;
};

using BattleTargets = UnitList<BattleUnit>;
using ZoneAllies = UnitList<OngoingUnit>;

// True when the participant's "stat_global_targeting" is above 0.
bool has_global_targeting(const OngoingUnit& unit);

// The slot one step in a single direction (LEFT, RIGHT, ABOVE, BELOW) from
// `slot`; NO_SLOT off the board and for every other direction.
int neighbour_index(int slot, TargetDir dir);

// The units `dir` names from `me`, in battle order. Knocked-out and silenced
// units are included; callers skip them where their effect requires it.
// ALL_ADJACENT widens to every other ally when `me` has global targeting.
BattleTargets get_targets(BattleAccess& sim, BattleUnit& me, TargetDir dir);

// Board adjacency of two participants (battle units or creatures): always true
// when `me` has global targeting.
bool is_adjacent(const OngoingUnit& me, const OngoingUnit& target);

// The slot indices a direction names from `slot` for the shop highlights: the
// one neighbour (-1 when none) for the four single directions, all four for
// ALL_ADJACENT, the slot itself for SELF, nothing for any other direction.
std::vector<int> direction_indices(int slot, TargetDir dir);

// The base amount a receiver shows for an output value it takes over from
// `source` (may be null), so that only the larger of the two output
// multipliers applies once the receiver's own multiplier is added.
double absorbed_amount(const OngoingUnit& receiver, const OngoingUnit* source, const StatKey& stat_type,
                       double shown_amount);

// The creature behind a battle unit, or the creature itself.
MonsterInstance* get_source_monster(OngoingUnit& me);

// The allies an ongoing effect reaches: in battle every unit of `me`'s team in
// `all_units` (itself, knocked-out and silenced ones included); outside battle
// the live run's six team slots (empty ones as nullptr) when `me` is on that
// team, otherwise nothing.
ZoneAllies get_ongoing_zone_allies(OngoingUnit& me, const OngoingUnits& all_units);

// --- Shop highlights (indices over team 0-5, then bench 6-9). ---

SynergyIndices get_adjacent_slot_synergy_indices(const MonsterInstance& me, const RunAccess& run_data,
                                                 std::string_view my_zone, int my_slot_index, bool soft_empty);

// Highlights for an ability that re-runs `hook_name` of other creatures;
// `ability` supplies the relay's direction.
SynergyIndices get_relay_synergy_indices(Ability& ability, std::string_view hook_name, const MonsterInstance& me,
                                         const RunAccess& run_data, std::string_view my_zone, int my_slot_index,
                                         bool honors_global_targeting = false);

// --- Battle level-ups, transforms and victories. ---

// Raises the level of `target`'s creature by `amount` for the rest of the
// battle (the level before the first raise is stored for the revert), tells
// the allies, evolves an evolving creature for the battle and tells the
// passives. False, changing nothing, for a missing target, a non-positive
// amount or a creature already at its maximum level.
bool grant_battle_level_up(BattleAccess& sim, BattleUnit* target, int amount);

// Records an in-battle species change (only the first change of a battle
// sets the revert keys) and gives the unit its new ability.
void register_battle_transform(BattleAccess& sim, BattleUnit& unit, const std::string& pre_species_id,
                               bool is_evolution = true);

// Points the unit at its creature's current ability and initialises it for
// the battle.
void resync_transformed_ability(BattleAccess& sim, BattleUnit& unit);

// Runs the ally's on_victory inside the battle and brings its gains in: a
// larger health pool and the trinkets it added.
void relay_victory(BattleAccess& sim, BattleUnit& ally, RunAccess& run_data);

// Adds a trinket from an on_victory hook: at once while `self` relays a
// victory, otherwise as a post-battle grant.
void grant_victory_trinket(const Ability& self, RunAccess& run_data, const std::string& trinket_id);

// --- Text snippets; each begins with a space, to be appended. ---

std::string get_progress_track_text(int remaining);
std::string get_current_progress_text(int current);
std::string get_lives_lost_text(int count);
// The translated direction word of the four single directions, "" otherwise.
std::string get_direction_text(TargetDir target_dir);

}  // namespace kelvari

#pragma once
// What the harune species share beyond the common species helpers: the
// battle an ability remembers, the run a description speaks of, evolution
// lines that wait for a counter, and the text pieces the set's descriptions
// append (restriction line, current power, progress).
//
// An ability object outlives the battle it fought in (the committed creature
// stays in the run, a watched copy's battle is thrown away first), so a
// remembered battle is only ever a weak handle, dropped once that battle is
// over or gone; whatever it counted reads 0 from then on.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "game/model/ability.h"

namespace kelvari {

class BattleAccess;
class BattleUnit;
class MonsterInstance;
class RunAccess;

namespace harune {

class RememberedBattle {
 public:
  void remember(BattleAccess& sim, const BattleUnit& unit);
  void forget();
  // The remembered battle while it is alive and not over, else nullptr (and
  // the handle is dropped).
  std::shared_ptr<BattleAccess> battle();
  // That battle's run copy of the remembered side, or nullptr.
  RunAccess* side_run();
  bool seen() const { return _team_id >= 0; }

 private:
  std::weak_ptr<BattleAccess> _sim;
  int _team_id = -1;
};

// The live run, when there is one.
RunAccess* live_run();
// The run a description of `monster` speaks of: the live run when it owns the
// creature (team, bench, overflow or shop), else the remembered battle's side
// run, else the live run; nullptr when there is none.
RunAccess* describing_run(const MonsterInstance& monster, RememberedBattle* battle);

// True when the run's team, bench or overflow holds a creature of the species
// (the shelf does not count).
bool run_holds_species(const RunAccess& run, std::string_view species_id);

// Changes `monster` into `target_id` unless `run` already holds one; answers
// whether the species changed. An unknown id changes nothing.
bool evolve_unless_held(MonsterInstance& monster, const RunAccess& run, std::string_view target_id);
// In battle: the same against the unit's side run, registered as an evolution
// for that battle so the unit fights on with the new ability.
bool evolve_in_battle(BattleAccess& sim, BattleUnit& unit, std::string_view target_id);

// The description of a waiting evolution: the restriction text when `run`
// holds the target already, else `key` filled with `args` (and {evolution})
// followed by the progress of `remaining` steps.
std::string counter_evolution_text(const RunAccess* run, std::string_view target_id, std::string_view key, Dict args,
                                   int remaining);

// "\n" and the line telling that copies of the species do not count.
std::string restriction_line(std::string_view species_id);
// " " and the current power, for a power text; "" when `count` is 0 or less.
std::string current_power(int count, const std::string& power_text);

// Shop highlights of the set: empty slots and the creature's own slot are
// skipped (its own slot counts in the shop), "hard" only for team members in
// `reach` while the creature stands on the team.
SynergyIndices highlights(const MonsterInstance& me, const RunAccess& run, std::string_view zone, int slot,
                          TargetDir reach, const std::function<bool(const MonsterInstance&)>& test);

}  // namespace harune
}  // namespace kelvari

/*
 * Checks a run without changing it and gathers a line of text for each broken rule, so one fault
 * does not hide the next. Plain field checks come first. A run with lives left is then saved,
 * loaded and saved again, and both saves are brought to the same comparable form before they are
 * compared. If they differ, a recursive walk names the key path where they part.
 */
#include "game/run/run_invariants.h"

#include <algorithm>

#include "engine/core/numbers.h"
#include "game/run/endless_mode.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/run/run_save.h"
#include "game/run/run_vitals.h"

namespace kelvari {

namespace {

// Empty places are null references, so a list's size counts its places and this counts its
// creatures.
size_t occupied(const MonsterList& list) {
  return static_cast<size_t>(std::count_if(list.begin(), list.end(), [](const MonsterRef& m) { return m; }));
}

// The first key path where two saves differ, for a message a person can follow.
std::string first_difference(const Dict& a, const Dict& b, const std::string& path = "") {
  if (a.type() != b.type()) return path.empty() ? "(root)" : path;
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it) {
      const std::string key = path.empty() ? it.key() : path + "." + it.key();
      if (!b.contains(it.key())) return key;
      // Follows the first unequal member only, so a level that differs in the third team entry
      // reads like "team[2].level".
      if (it.value() != b[it.key()]) return first_difference(it.value(), b[it.key()], key);
    }
    // Finds keys that only the second save has; the loop above walks the first save's keys and
    // cannot see them.
    for (auto it = b.begin(); it != b.end(); ++it)
      if (!a.contains(it.key())) return path.empty() ? it.key() : path + "." + it.key();
  } else if (a.is_array() && a.size() == b.size()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return first_difference(a[i], b[i], path + "[" + std::to_string(i) + "]");
  }
  // Plain values and arrays of unequal length end here, so the path names the whole value: five
  // entries against six under "team" gives "team", with no index.
  return path.empty() ? "(root)" : path;
}

}  // namespace

Dict comparable_save(const RunData& run) {
  Dict saved = run.to_dictionary();
  saved.erase("saved_at");
  // A new run saves an empty blackboard until its first round, and the reader
  // fills in the item budget such a save lacks.
  Dict& bb = saved["blackboard"];
  if (bb.is_object() && !bb.contains(std::string(run_keys::MAX_ITEMS_PER_ROUND)))
    bb[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = 1;
  return saved;
}

std::vector<std::string> check_run_invariants(const RunData& run) {
  std::vector<std::string> out;
  if (run.gold < 0) out.push_back(format("gold is negative (%d)", run.gold));
  if (run.team.size() != RunData::TEAM_SIZE) out.push_back(format("the team has %zu places", run.team.size()));
  if (run.bench.size() != RunData::BENCH_SIZE) out.push_back(format("the bench has %zu places", run.bench.size()));
  if (occupied(run.team) > RunData::TEAM_SIZE || occupied(run.bench) > RunData::BENCH_SIZE)
    out.push_back("more creatures than places on the board");
  if (std::any_of(run.overflow.begin(), run.overflow.end(), [](const MonsterRef& m) { return !m; }))
    out.push_back("an empty entry in the overflow");
  const bool free_place = occupied(run.team) < run.team.size() || occupied(run.bench) < run.bench.size();
  if (!run.overflow.empty() && free_place)
    out.push_back(format("%zu creature(s) wait in the overflow while a place is free", run.overflow.size()));
  // Only the upper bound is a rule here; zero lives is a state a run may end in.
  if (run.vitals().lives > run_save_limits::MAX_LIVES)
    out.push_back(format("lives out of bounds (%d)", run.vitals().lives));
  // In round 3, 0 to 3 wins pass. A negative round is treated as 0, so it allows no wins.
  if (run.current_wins < 0 || run.current_wins > std::max(run.current_round, 0))
    out.push_back(format("wins out of bounds (%d in round %d)", run.current_wins, run.current_round));
  if (!run.is_endless_mode && run.current_wins > RunManager::WIN_TARGET)
    out.push_back(format("%d wins outside endless mode", run.current_wins));
  if (run.is_endless_mode && run.current_round > EndlessMode::END_ROUND)
    out.push_back(format("endless run past its last round (%d)", run.current_round));
  // Only a run that goes on is saved; a spent run reads back with its lives clamped.
  if (run.vitals().lives > 0) {
    const Dict saved = comparable_save(run);
    // Loads the plain save, not the comparable one, so the reader has to fill in its own defaults
    // and a wrong one shows up as a difference.
    const RunRef loaded = RunData::from_dictionary(run.to_dictionary());
    if (!loaded) {
      out.push_back("the save does not load");
    } else if (const Dict again = comparable_save(*loaded); again != saved) {
      out.push_back("save -> load -> save differs at " + first_difference(saved, again));
    }
  }
  return out;
}

}  // namespace kelvari

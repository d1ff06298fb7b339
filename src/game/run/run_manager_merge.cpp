// Merging copies of a creature: keep scores, the checks that find a merge,
// merges of creatures on the board and of an incoming one, merge transactions
// (one gift per player action), the cascade after a short wait, the bought hook
// that follows the survivor, and the waiters for a settled merge chain.

#include <algorithm>
#include <map>

#include "engine/core/ranged_read.h"
#include "engine/core/scheduler.h"
#include "game/database/game_database.h"
#include "game/run/merge_book.h"
#include "game/run/run_manager.h"

namespace kelvari {

namespace {

// Finds sets of matching creatures and folds them into one survivor of a higher level. The checks
// group the board by merge group and level and hand the chosen ingredients to perform_merge, which
// changes the lists at once, waits, then checks the survivor again, so a chain advances one merge
// at a time. When no further merge follows, the bought hook or a save ends the chain and waiting
// actions run. The merge book, shared with the board operations, carries the transaction, the
// bought creature and the waiters across these steps.
MonsterList take(const MonsterList& from, size_t count) {
  return MonsterList(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(count, from.size())));
}

// Keeps the input order, so a list sorted by keep score still has its best copies in front when
// take cuts it.
MonsterList of_level(const MonsterList& from, int level) {
  MonsterList out;
  for (const MonsterRef& m : from)
    if (m->level == level) out.push_back(m);
  return out;
}

}  // namespace

std::string RunManager::merge_group(const MonsterInstance& monster) const {
  if (!monster.data) return "";
  const GameDatabase* db = GameDatabase::find();
  return db ? db->get_merge_group_id(monster.data->id) : monster.data->id;
}

int RunManager::keep_score(const MonsterInstance& monster) const {
  const GameDatabase* db = GameDatabase::find();
  const int rank = db && monster.data ? db->get_merge_survivor_rank(monster.data->id) : 0;
  // Rank outweighs zone, whose score is at most 3: rank 1 in the overflow scores 101 and survives
  // a rank 0 copy on the team with 3.
  return find_place(&monster).zone_score + 100 * rank;
}

bool RunManager::merges_indefinitely(const MonsterInstance& monster) {
  Ability* ability = monster.get_ability();
  return ability && ability->has_unlimited_levels();
}

// Equal scores keep the scan order (team, bench, overflow, then the incoming
// creature): which copy survives decides what the save and the ledger record.
void RunManager::sort_by_keep_score(MonsterList& monsters) const {
  std::vector<std::pair<int, MonsterRef>> scored;
  scored.reserve(monsters.size());
  for (const MonsterRef& m : monsters) scored.emplace_back(keep_score(*m), m);
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < scored.size(); ++i) monsters[i] = scored[i].second;
}

bool RunManager::try_external_merge(const MonsterRef& monster, bool is_purchase) {
  // Sent before it is known whether a merge follows, so the caller must not send it again when
  // this returns false.
  if (is_purchase) _data->notify_monster_bought(*monster);
  const bool indefinite = merges_indefinitely(*monster);
  if (monster->level >= MERGE_MAX_LEVEL && !indefinite) return false;
  const std::string group = merge_group(*monster);
  MonsterList partners;
  for (const MonsterRef& m : board_in_scan_order())
    if (m->level == monster->level && merge_group(*m) == group) partners.push_back(m);
  size_t needed = 1;
  if (monster->level == 1 && !indefinite) {
    MonsterList all{monster};
    all.insert(all.end(), partners.begin(), partners.end());
    // The incoming creature is one of the copies itself: a requirement of 3 needs 2 partners from
    // the board. The lower bound of 1 keeps a creature from merging alone.
    needed = static_cast<size_t>(std::max(1, _data->get_lv1_merge_requirement(all) - 1));
  }
  if (partners.size() < needed) return false;
  MonsterList ingredients = take(partners, needed);
  ingredients.push_back(monster);
  return start_merge(std::move(ingredients), monster->level + 1, is_purchase);
}

// The sample only names the group; the ingredients come from a fresh scan of the board. At most
// one merge starts per call, and true means it has started, not that the chain is over.
bool RunManager::check_merges_for(const MonsterInstance& sample, bool bought_flag) {
  if (!_data) return false;
  const std::string group = merge_group(sample);
  MonsterList members;
  for (const MonsterRef& m : board_in_scan_order())
    if (merge_group(*m) == group) members.push_back(m);
  if (members.empty()) return false;
  // Sorted best first, so when there are more copies than needed, the ones with the highest keep
  // score go into the merge.
  sort_by_keep_score(members);

  if (merges_indefinitely(*members.front())) {
    // The map runs from the lowest level up. With levels 1, 1 and 2, the two level 1 copies become
    // a 2 first, and the cascade then pairs it with the other 2.
    std::map<int, MonsterList> by_level;
    for (const MonsterRef& m : members) by_level[m->level].push_back(m);
    for (const auto& [level, copies] : by_level)
      if (copies.size() >= 2) return start_merge(take(copies, 2), level + 1, bought_flag);
    return false;
  }
  const MonsterList level_1 = of_level(members, 1);
  const int required = _data->get_lv1_merge_requirement(level_1);
  if (!level_1.empty() && required > 0 && level_1.size() >= static_cast<size_t>(required))
    return start_merge(take(level_1, static_cast<size_t>(required)), 2, bought_flag);
  const MonsterList level_2 = of_level(members, 2);
  if (level_2.size() >= 2) return start_merge(take(level_2, 2), MERGE_MAX_LEVEL, bought_flag);
  return false;
}

// The merge's immediate steps run before this returns; only the cascade waits.
bool RunManager::start_merge(MonsterList ingredients, int target_level, bool bought_flag) {
  perform_merge(std::move(ingredients), target_level, bought_flag).detach();
  return true;
}

// Ingredients are taken by value because the detached task goes on after its caller has returned.
Task<void> RunManager::perform_merge(MonsterList ingredients, int target_level, bool bought_flag) {
  co_await owned_by(_lifetime.weak());
  // Remembers which run the merge belongs to, so that the check after the wait can notice a run
  // that ended or was replaced.
  const RunRef run = _data;
  sort_by_keep_score(ingredients);
  const MonsterRef survivor = ingredients.front();
  bool survivor_placed = find_place(survivor.get()).list != nullptr;
  for (size_t i = 1; i < ingredients.size(); ++i) {
    const MonsterRef& other = ingredients[i];
    survivor->combine_with(*other);
    _merges->absorbed(other, survivor);
    // Looked up anew for each ingredient, since an earlier removal may have shifted the overflow.
    // An incoming creature that is absorbed has no place, and removing it does nothing.
    const BoardPlace place = find_place(other.get());
    if (place.list && !survivor_placed) {
      // An incoming survivor holds no slot: it takes the best absorbed partner's.
      (*place.list)[place.index] = survivor;
      survivor_placed = true;
    } else {
      remove_from_board(other.get());
    }
  }
  stamp_merge_discounts(*survivor, ingredients.size(), target_level);
  survivor->level_up(target_level);
  _merges->note_merge(target_level, survivor->data ? survivor->data->tier : 0);
  // Absorbed copies have left gaps by now, so queued creatures move up before listeners hear of
  // the new board.
  _resolve_overflow();
  _update_monster_indices();
  team_updated.emit();
  run->notify_monster_level_up(*survivor, true);

  co_await wait_seconds(MERGE_CASCADE_WAIT);
  if (_data != run) co_return;
  // The flag travels along the chain, so a purchase that sets off several merges reaches the
  // bought hook only at the last one.
  if (check_merges_for(*survivor, bought_flag)) co_return;
  // The cascade ends after the action that started it was saved: save its end too.
  if (bought_flag)
    fire_bought_hook(true);
  else
    save_game();
  run_merge_settled_waiters(survivor.get());
}

void RunManager::stamp_merge_discounts(MonsterInstance& survivor, size_t ingredient_count, int target_level) const {
  if (!survivor.data) return;
  const std::string key(MonsterInstance::PURCHASE_DISCOUNT_KEY);
  const int64_t cost = survivor.data->cost;
  Dict& bb = survivor.blackboard;
  if (target_level == 2 && !merges_indefinitely(survivor)) {
    // Counts the copies a reduced requirement spared, out of 3: merging 2 copies at cost 4 lowers
    // the stored value by 4, while 3 copies leave it alone.
    const int64_t copies_saved = 3 - static_cast<int64_t>(ingredient_count);
    if (copies_saved > 0)
      bb[key] = dict_ranged_whole(bb, key, 0, -run_keys::MAX_COUNTER, run_keys::MAX_COUNTER) - copies_saved * cost;
  }
  if (target_level > MERGE_MAX_LEVEL) {
    const int64_t discount = dict_int(bb, key, 0);
    if (discount < 0) {
      const int64_t uncapped = survivor.level_cost_multiplier_for(target_level, false);
      const int64_t capped = survivor.level_cost_multiplier_for(target_level, true);
      // Moves a negative discount toward zero by the gap between the two multipliers times cost,
      // never past it: -8 with a gap of 1 at cost 4 becomes -4, and with a gap of 3 it becomes 0.
      bb[key] = std::min<int64_t>(0, discount + (uncapped - capped) * cost);
    }
  }
}

bool RunManager::open_merge_transaction(bool suppress_rewards) { return _merges->open(suppress_rewards); }

// An empty result from the book means no gift; otherwise its value is the tier filter for the
// reward.
void RunManager::close_merge_transaction(const MonsterRef& giver) {
  if (const std::optional<int> tier_filter = _merges->close()) generate_level_up_reward(giver, *tier_filter);
}

void RunManager::fire_bought_hook(bool save_after) {
  const MonsterRef bought = _merges->take_bought();
  if (!bought || !_data) return;
  if (Ability* ability = bought->get_ability()) {
    // Repeats come on top of the first call, so 2 repeats make 3. The loop stops early if the hook
    // ends the run.
    const int times = 1 + _data->get_on_bought_repeats();
    for (int i = 0; i < times && _data; ++i) ability->on_bought(*bought, *_data);
  }
  if (save_after) save_game();
}

void RunManager::run_when_merge_settles(const MonsterRef& source, std::function<void()> action) {
  _merges->wait_for(source, std::move(action));
}

void RunManager::run_merge_settled_waiters(const MonsterInstance* survivor) {
  const auto on_board = [this](const MonsterInstance* m) { return _data && _data->has_monster_on_board(m); };
  for (auto& action : _merges->take_due(survivor, on_board)) action();
}

// Does nothing while merges are deferred, so the owner of a batch must clear that flag before
// calling.
bool RunManager::reconcile_team_merges() {
  if (!_data || defer_transform_merges) return false;
  struct Group {
    std::string id;
    MonsterRef sample;
    std::map<int, int> by_level;
    MonsterList level_1;
    bool indefinite = false;
  };
  std::vector<Group> groups;
  for (const MonsterRef& m : board_in_scan_order()) {
    const std::string id = merge_group(*m);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.id == id; });
    if (it == groups.end()) it = groups.insert(groups.end(), Group{id, m, {}, {}, false});
    it->by_level[m->level] += 1;
    if (m->level == 1) it->level_1.push_back(m);
    it->indefinite = it->indefinite || merges_indefinitely(*m);
  }
  bool merged = false;
  // These counts only pick candidates. check_merges_for scans the board again, so a group altered
  // by an earlier merge is judged by its current members.
  for (Group& g : groups) {
    if (!_data) break;
    bool can_merge = false;
    if (g.indefinite) {
      for (const auto& [level, count] : g.by_level) can_merge = can_merge || count >= 2;
    } else {
      const int required = _data->get_lv1_merge_requirement(g.level_1);
      can_merge = (!g.level_1.empty() && static_cast<int>(g.level_1.size()) >= required) || g.by_level[2] >= 2;
    }
    if (!can_merge) continue;
    // A reward is still waiting for the player, perhaps from the group just merged; the remaining
    // groups are left for a later call.
    if (_data->pending_reward.is_object() && !_data->pending_reward.empty()) break;
    const bool opened = open_merge_transaction(false);
    merged = check_merges_for(*g.sample, false) || merged;
    if (opened) close_merge_transaction(g.sample);
  }
  if (!merged) return false;
  _update_monster_indices();
  team_updated.emit();
  return true;
}

}  // namespace kelvari

// Board operations: placing creatures, the overflow, swaps, sales, instant
// level-ups, transformations and the magic lasso's deferred copy.

#include <algorithm>

#include "engine/core/services.h"
#include "game/run/merge_book.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

// Keeps a run's creatures in three lists: team and bench, where a null entry is an empty slot, and
// the overflow, a queue behind them. An arrival takes a free slot, merges into a full board or
// waits in the queue, and slots freed by sales or merges are refilled from its front. List changes
// are followed by _update_monster_indices, and team_updated then tells listeners. Arrivals,
// level-ups and transformations wrap their merge check in a transaction, closed only by the caller
// whose open returned true. A lasso catch waits in the blackboard until it is claimed as an
// ordinary arrival.
int first_empty(const MonsterList& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i]) return static_cast<int>(i);
  return -1;
}

// Only grows a list: added entries are null, so they read as empty slots, and existing positions
// stay put. Run it before indexing team or bench by slot, since either list may be shorter than
// its nominal size.
void ensure_size(MonsterList& list, size_t size) {
  if (list.size() < size) list.resize(size);
}

}  // namespace

// Any name other than team or bench yields the overflow, so a wrong name is not reported here;
// sell_unit checks the name itself before calling.
MonsterList* RunManager::zone_list(const std::string& zone) {
  if (!_data) return nullptr;
  if (zone == "team") return &_data->team;
  if (zone == "bench") return &_data->bench;
  return &_data->overflow;
}

// Matches the object itself, not species or level, so two equal copies are told apart. A creature
// on no list gives a place with a null list, which callers test before using the index.
RunManager::BoardPlace RunManager::find_place(const MonsterInstance* monster) const {
  if (!_data || !monster) return {};
  struct Zone {
    MonsterList* list;
    int score;
  };
  for (const Zone zone : {Zone{&_data->team, 3}, Zone{&_data->bench, 2}, Zone{&_data->overflow, 1}})
    for (size_t i = 0; i < zone.list->size(); ++i)
      if ((*zone.list)[i].get() == monster) return {zone.list, i, zone.score};
  return {};
}

MonsterList RunManager::board_in_scan_order() const {
  MonsterList out;
  if (!_data) return out;
  for (const MonsterList* list : {&_data->team, &_data->bench, &_data->overflow})
    for (const MonsterRef& m : *list)
      if (m) out.push_back(m);
  return out;
}

void RunManager::remove_from_board(const MonsterInstance* monster) {
  const BoardPlace place = find_place(monster);
  if (!place.list) return;
  // Erasing from the overflow shifts the entries behind it, so an overflow index found earlier may
  // be stale afterwards. Team and bench slots are only nulled, which keeps their neighbours in
  // position.
  if (place.list == &_data->overflow)
    _data->overflow.erase(_data->overflow.begin() + static_cast<std::ptrdiff_t>(place.index));
  else
    (*place.list)[place.index] = nullptr;
}

void RunManager::_update_monster_indices() {
  if (!_data) return;
  RunData& run = *_data;
  ensure_size(run.team, RunData::TEAM_SIZE);
  ensure_size(run.bench, RunData::BENCH_SIZE);
  for (size_t i = 0; i < run.team.size(); ++i)
    if (run.team[i]) run.team[i]->slot_index = static_cast<int>(i);
  // The offset tells the zones apart in one number: team slot 2 gets 2, bench slot 2 gets
  // BENCH_SLOT_OFFSET + 2.
  for (size_t i = 0; i < run.bench.size(); ++i)
    if (run.bench[i]) run.bench[i]->slot_index = RunData::BENCH_SLOT_OFFSET + static_cast<int>(i);
  for (size_t i = 0; i < run.overflow.size(); ++i)
    if (run.overflow[i]) run.overflow[i]->slot_index = RunData::OVERFLOW_SLOT_OFFSET + static_cast<int>(i);
  UserServices* u = user();
  for (const MonsterRef& m : board_in_scan_order()) {
    m->team_id = 0;
    if (u && m->data && m->data->tier == RunData::MYTHICAL_TIER) u->mark_mythical_monster_encountered(m->data->id);
  }
}

bool RunManager::has_empty_slot() const {
  if (!_data) return false;
  const auto slot_free = [](const MonsterList& list, size_t size) {
    // A list below its nominal size counts as having room, because the placing code pads it with
    // empty slots before searching.
    return list.size() < size || first_empty(list) >= 0;
  };
  return slot_free(_data->team, RunData::TEAM_SIZE) || slot_free(_data->bench, RunData::BENCH_SIZE);
}

// Needs a loaded run, as _data is not checked here. The requested slot is used only if it is in
// range and empty; otherwise the request is dropped and the first free slot wins.
bool RunManager::place_in_empty_slot(const MonsterRef& monster, const std::string& zone, int index) {
  RunData& run = *_data;
  ensure_size(run.team, RunData::TEAM_SIZE);
  ensure_size(run.bench, RunData::BENCH_SIZE);
  MonsterList* target = nullptr;
  int slot = -1;
  if (zone == "team" || zone == "bench") {
    MonsterList& list = zone == "team" ? run.team : run.bench;
    if (index >= 0 && static_cast<size_t>(index) < list.size() && !list[static_cast<size_t>(index)]) {
      target = &list;
      slot = index;
    }
  }
  // Team comes before bench even if the bench was asked for: a request for bench slot 2, when
  // taken, lands in the first free team slot. On a full team slot becomes -1 and the bench search
  // replaces it.
  if (!target && (slot = first_empty(run.team)) >= 0) target = &run.team;
  if (!target && (slot = first_empty(run.bench)) >= 0) target = &run.bench;
  if (!target) return false;
  (*target)[static_cast<size_t>(slot)] = monster;
  // Renumber first, so whoever is notified of the new creature sees its current slot_index.
  _update_monster_indices();
  run.notify_monster_added(*monster);
  team_updated.emit();
  return true;
}

// Fails on a full bench without trying team or overflow, and does not itself look for merges.
bool RunManager::add_monster_to_bench(const MonsterRef& monster) {
  if (!_data || !monster) return false;
  ensure_size(_data->bench, RunData::BENCH_SIZE);
  const int slot = first_empty(_data->bench);
  if (slot < 0) return false;
  _data->bench[static_cast<size_t>(slot)] = monster;
  _update_monster_indices();
  _data->notify_monster_added(*monster);
  team_updated.emit();
  return true;
}

void RunManager::_resolve_overflow() {
  if (!_data) return;
  RunData& run = *_data;
  bool moved = false;
  // Every pass removes the front entry, null or not, so the loop ends. With one free slot and A, B
  // waiting, A moves in and B stays first in the queue.
  while (!run.overflow.empty() && has_empty_slot()) {
    MonsterRef next = run.overflow.front();
    run.overflow.erase(run.overflow.begin());
    if (!next) continue;
    ensure_size(run.team, RunData::TEAM_SIZE);
    ensure_size(run.bench, RunData::BENCH_SIZE);
    // has_empty_slot was true, so if the team is full the bench has a gap and first_empty cannot
    // return -1 on the next line.
    MonsterList& list = first_empty(run.team) >= 0 ? run.team : run.bench;
    list[static_cast<size_t>(first_empty(list))] = next;
    moved = true;
  }
  if (moved) _update_monster_indices();
}

void RunManager::add_monster_auto(const MonsterRef& monster, bool is_purchase, const std::string& preferred_zone,
                                  int preferred_index, bool allow_external_merge, bool suppress_merge_rewards) {
  if (!_data || !monster) return;
  RunData& run = *_data;
  run.record_monster_owned(*monster);
  if (!is_purchase)
    if (Ability* ability = monster->get_ability()) ability->on_acquired(*monster, run);
  if (is_purchase) _merges->follow_bought(monster);
  const bool opened = open_merge_transaction(suppress_merge_rewards);
  // After a merge the bought hook is not fired here: the cascade in perform_merge fires it once
  // the chain has ended, on the creature that then stands for the purchase.
  const auto finish = [&](bool merged) {
    if (opened) close_merge_transaction(monster);
    if (is_purchase && !merged) fire_bought_hook(false);
  };

  if (has_empty_slot()) {
    place_in_empty_slot(monster, preferred_zone, preferred_index);
    if (is_purchase) run.notify_monster_bought(*monster);
    const bool merged = check_merges_for(*monster, is_purchase);
    _resolve_overflow();
    finish(merged);
    return;
  }
  // Tried only on a full board. On success the cascade owns the bought hook, so finish is bypassed
  // and just the transaction is closed. On failure the purchase was already notified inside the
  // call, so the overflow path does not repeat it.
  if (allow_external_merge && try_external_merge(monster, is_purchase)) {
    _resolve_overflow();
    if (opened) close_merge_transaction(monster);
    return;
  }
  run.apply_species_paint(monster.get());
  run.overflow.push_back(monster);
  // The overflow counts as board for merging, so a creature queued just now can still complete a
  // set and free slots.
  const bool merged = check_merges_for(*monster, is_purchase);
  _update_monster_indices();
  team_updated.emit();
  finish(merged);
}

void RunManager::swap_units(const std::string& from_zone, int from_index, const std::string& to_zone, int to_index) {
  if (!_data) return;
  ensure_size(_data->team, RunData::TEAM_SIZE);
  ensure_size(_data->bench, RunData::BENCH_SIZE);
  MonsterList* from = zone_list(from_zone);
  MonsterList* to = zone_list(to_zone);
  // A stale drag or a bad controller index names no position: ignore it.
  const auto valid = [](const MonsterList* list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list->size();
  };
  if (!valid(from, from_index) || !valid(to, to_index)) return;
  std::swap((*from)[static_cast<size_t>(from_index)], (*to)[static_cast<size_t>(to_index)]);
  auto& overflow = _data->overflow;
  // Swapping a queued creature with an empty slot leaves a null in the overflow; dropping it keeps
  // the queue dense.
  overflow.erase(std::remove(overflow.begin(), overflow.end(), nullptr), overflow.end());
  _update_monster_indices();
  team_updated.emit();
  save_game();
}

void RunManager::sell_unit(const std::string& zone, int index) {
  if (!_data || !_curated->merge_pair_served(*_data)) return;
  MonsterList* list = zone == "overflow"                    ? &_data->overflow
                      : (zone == "team" || zone == "bench") ? zone_list(zone)
                                                            : nullptr;
  if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return;
  // Holds its own reference, so the creature outlives its removal from the list while the sale is
  // completed.
  const MonsterRef monster = (*list)[static_cast<size_t>(index)];
  if (!monster) return;
  set_gold(_data->gold + monster->get_sell_value());
  if (list == &_data->overflow) {
    list->erase(list->begin() + index);
  } else {
    (*list)[static_cast<size_t>(index)] = nullptr;
    _resolve_overflow();
  }
  _update_monster_indices();
  team_updated.emit();
  if (SignalBus* bus = SignalBus::find()) bus->monster_sold.emit();
  save_game();
}

void RunManager::apply_instant_level_up(const MonsterRef& monster, int amount) {
  if (!_data || !monster) return;
  const int previous = monster->level;
  // The gain is capped: level 1 plus 5 with a maximum of 3 gives 3. At the maximum, or with an
  // amount of zero or less, nothing changes and nothing is saved.
  const int new_level = std::min(previous + amount, monster->get_max_level());
  if (new_level <= previous) return;
  const bool opened = open_merge_transaction(true);
  monster->level_up(new_level);
  _data->notify_monster_level_up(*monster, false);
  if (Ability* ability = monster->get_ability()) ability->on_leveled_up(*monster, *_data, previous);
  team_updated.emit();
  check_merges_for(*monster, false);
  if (opened) close_merge_transaction(monster);
  save_game();
}

// A creature that is owned but not on the board is still notified; one the run does not own is
// ignored.
void RunManager::on_monster_transformed(const MonsterRef& monster) {
  if (!_data || !monster) return;
  const bool on_board = _data->has_monster_on_board(monster.get());
  if (!on_board && !_data->owns_monster(monster.get())) return;
  if (on_board) _data->record_monster_owned(*monster);
  const bool opened = open_merge_transaction(false);
  _data->notify_monster_transformed(*monster);
  // _data is tested again because the notification just before may have ended the run. While
  // merges are deferred, reconcile_team_merges has to find them later.
  if (!defer_transform_merges && _data) check_merges_for(*monster, false);
  team_updated.emit();
  if (opened) close_merge_transaction(monster);
  // A batch of deferred transformations is saved once, by its owner, after
  // the merges are reconciled.
  if (!defer_transform_merges) save_game();
}

void RunManager::claim_deferred_lasso_copy() {
  if (!_data) return;
  Dict& bb = _data->blackboard;
  const std::string armed(RunData::MAGIC_LASSO_ARMED_KEY);
  const std::string stored_key(RunData::DEFERRED_LASSO_KEY);
  if (!dict_bool(bb, armed, false)) return;
  const Dict stored = dict_object(bb, stored_key);
  if (stored.empty()) return;
  // Both keys are erased before the creature is added, so code reached from add_monster_auto
  // cannot claim the same catch twice.
  bb.erase(stored_key);
  MonsterRef copy = MonsterInstance::deserialize(stored);
  bb.erase(armed);
  if (copy) add_monster_auto(copy);
}

MonsterRef RunManager::take_magic_lasso_catch(const RunData& opponent) {
  if (!_data || !dict_bool(_data->blackboard, std::string(RunData::MAGIC_LASSO_ARMED_KEY), false)) return nullptr;
  const MonsterRef caught = opponent.lasso_target();
  if (!caught) return nullptr;
  // Another player's board is outside input: the catch enters the run only
  // as the checked reader rebuilds it, never as a copy of their object.
  MonsterRef copy = MonsterInstance::deserialize(caught->serialize());
  if (!copy) return nullptr;
  // Only the serialized form is kept and the lasso stays armed, which claim_deferred_lasso_copy
  // requires. The returned object is not the one that later joins the board; the claim builds
  // another from this entry.
  _data->blackboard[std::string(RunData::DEFERRED_LASSO_KEY)] = copy->serialize();
  save_game();
  return copy;
}

}  // namespace kelvari

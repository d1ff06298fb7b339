// The run's active passives: filing into hook lists, rebuilds, the ongoing
// refresh, dispatch of run events (passives first, then creatures) and the
// queries the shop, the merge rules and the battle read.

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/ranged_read.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/event_option.h"
#include "game/model/ongoing_pass.h"
#include "game/run/run_data.h"
#include "game/run/run_trinkets.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

using PassiveList = std::vector<PassiveRef> RunData::*;

// Ties a hook's index to the list that serves it. Filing and clearing both run over this one
// table, so a list that is filled through it is also emptied through it.
struct HookBin {
  size_t hook;
  PassiveList list;
};

#define KELVARI_BIN(name, member) \
  HookBin { hook_index<Passive>(#name), &RunData::member }
// In the order passives are filed; each list keeps filing order.
const std::array HOOK_BINS = {
    KELVARI_BIN(apply_ongoing_modifiers, _passives_apply_ongoing),
    KELVARI_BIN(on_monster_cast, _passives_on_monster_cast),
    KELVARI_BIN(on_battle_start, _passives_on_battle_start),
    KELVARI_BIN(on_get_healing_multiplier, _passives_healing_mult),
    KELVARI_BIN(on_get_shielding_multiplier, _passives_shielding_mult),
    KELVARI_BIN(on_get_start_of_battle_repeats, _passives_start_of_battle_repeats),
    KELVARI_BIN(on_get_on_bought_repeats, _passives_on_bought_repeats),
    KELVARI_BIN(on_get_shiny_chance_bonus, _passives_shiny_chance),
    KELVARI_BIN(on_calculate_shop_weights, _passives_shop_weights),
    KELVARI_BIN(on_shop_monster_typed, _passives_shop_monster_typed),
    KELVARI_BIN(on_shop_monster_spawned, _passives_shop_monster_spawned),
    KELVARI_BIN(on_monster_added, _passives_monster_added),
    KELVARI_BIN(on_monster_bought, _passives_monster_bought),
    KELVARI_BIN(on_monster_level_up, _passives_monster_level_up),
    KELVARI_BIN(on_monster_battle_level_up, _passives_monster_battle_level_up),
    KELVARI_BIN(on_trinket_gained, _passives_trinket_gained),
    KELVARI_BIN(on_get_player_hp_modifier, _passives_player_hp_modifier),
    KELVARI_BIN(on_get_player_hp_percent_modifier, _passives_player_hp_percent_modifier),
    KELVARI_BIN(on_round_start, _passives_round_start),
    KELVARI_BIN(on_round_end, _passives_round_end),
    KELVARI_BIN(on_shop_ready, _passives_shop_ready),
    KELVARI_BIN(on_battle_win, _passives_battle_win),
    KELVARI_BIN(on_battle_loss, _passives_battle_loss),
    KELVARI_BIN(on_battle_end, _passives_battle_end),
    KELVARI_BIN(on_item_bought, _passives_item_bought),
    KELVARI_BIN(on_monster_transformed, _passives_monster_transformed),
    KELVARI_BIN(on_get_trinket_tier_bonus, _passives_trinket_tier_bonus),
    KELVARI_BIN(on_trinket_gift_generated, _passives_trinket_gift_generated),
    KELVARI_BIN(on_get_trinket_take_all, _passives_trinket_take_all),
    KELVARI_BIN(on_get_trinket_choice_count_bonus, _passives_trinket_choice_count),
    KELVARI_BIN(on_get_shop_item_tier_bonus, _passives_shop_item_tier_bonus),
    KELVARI_BIN(on_get_shop_item_discount, _passives_shop_item_discount),
    KELVARI_BIN(on_get_shop_items_disabled, _passives_shop_items_disabled),
    KELVARI_BIN(on_get_lv1_merge_copies_reduction, _passives_lv1_merge_copies),
};
#undef KELVARI_BIN
// Makes a hook added to or lost from the table a build error until the count is changed on
// purpose.
static_assert(HOOK_BINS.size() == 34);

// Team first, then bench; overflow and shop creatures are not included. The pointers are plain, so
// the result is valid only while the creatures are held elsewhere.
OngoingUnits ongoing_units(const MonsterList& team, const MonsterList& bench) {
  OngoingUnits units;
  for (const auto* list : {&team, &bench})
    for (const MonsterRef& m : *list) units.push_back(m.get());
  return units;
}

// Passives that leave the hook lists while a walk runs on this thread wait
// here until the outermost walk ends. A walk can then call every passive
// through a plain pointer: reference counts on each call are what kept batch
// battles on several threads from scaling (the counts' cache lines bounce).
thread_local int t_walk_depth = 0;
// Lets the end of a walk skip the parked list when nothing was parked.
thread_local bool t_any_parked = false;

std::vector<PassiveRef>& parked_passives() {
  thread_local std::vector<PassiveRef> parked;
  return parked;
}

// Counts nested walks on this thread. If a hook starts a second walk and rebuilds the passives,
// the end of the inner walk lowers the depth from 2 to 1 and frees nothing, because the outer walk
// still uses its plain pointers.
class WalkGuard {
 public:
  WalkGuard() { ++t_walk_depth; }
  ~WalkGuard() {
    if (--t_walk_depth == 0 && t_any_parked) {
      t_any_parked = false;
      // Moved out first: a passive's destructor may start a walk of its own.
      const std::vector<PassiveRef> released = std::move(parked_passives());
      // A moved-from vector has no promised content, so it is emptied explicitly. The released
      // passives are destroyed only after this, at the end of the block, so anything their
      // destructors park is not wiped here.
      parked_passives().clear();
    }
  }
  // A copy would lower the depth a second time and free passives still in use.
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;
};

// Moves the references out and leaves null ones behind, so the caller must clear the list right
// after. Outside a walk it does nothing, and the caller's clear drops the references directly.
void park_while_walking(std::vector<PassiveRef>& list) {
  if (t_walk_depth == 0 || list.empty()) return;
  std::vector<PassiveRef>& parked = parked_passives();
  parked.insert(parked.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  t_any_parked = true;
}

// Walks a list by position, so passives appended during the walk are reached too.
template <class F>
void walk_live(const std::vector<PassiveRef>& list, F&& call) {
  const WalkGuard guard;
  // The size is read again at each step. If a hook rebuilds the lists, the position carries on in
  // the rebuilt list. Entries are never null, because _bin_passive refuses null passives.
  for (size_t i = 0; i < list.size(); ++i) call(*list[i]);
}

// Walks a snapshot: passives added or removed during the walk change nothing.
template <class F>
void walk_copy(const std::vector<PassiveRef>& list, F&& call) {
  if (list.empty()) return;
  // The snapshot holds plain pointers; this guard keeps passives removed by a rebuild alive until
  // the walk ends.
  const WalkGuard guard;
  // Up to this many passives fit on the stack, so the usual short list needs no allocation.
  constexpr size_t INLINE = 16;
  if (list.size() <= INLINE) {
    std::array<Passive*, INLINE> snapshot;
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) snapshot[i] = list[i].get();
    for (size_t i = 0; i < count; ++i) call(*snapshot[i]);
    return;
  }
  std::vector<Passive*> snapshot;
  snapshot.reserve(list.size());
  for (const PassiveRef& p : list) snapshot.push_back(p.get());
  for (Passive* p : snapshot) call(*p);
}

}  // namespace

// --- Filing and rebuilding. ---

void RunData::_bin_passive(const PassiveRef& passive) {
  // Files a passive under each hook its class implements, so one passive can stand in several
  // lists. Two lists keep a special order, tracked by counters that must always match their
  // contents.
  if (!passive) return;
  const HookSet<Passive>* hooks = PassiveRegistry::instance().hooks_for(*passive);
  if (!hooks) return;
  for (const HookBin& bin : HOOK_BINS) {
    if (!hooks->contains_index(bin.hook)) continue;
    std::vector<PassiveRef>& list = this->*bin.list;
    if (bin.list == &RunData::_passives_apply_ongoing) {
      // Passives that read the final cooldown stay at the end, so they run after the others have
      // changed it. With A, B, R and one reader R, a new C is inserted one place before the end:
      // A, B, C, R.
      if (passive->reads_final_cooldown()) {
        list.push_back(passive);
        ++_final_cooldown_reader_count;
      } else {
        list.insert(list.end() - _final_cooldown_reader_count, passive);
      }
    } else if (bin.list == &RunData::_passives_monster_level_up && passive->source_kind == Passive::SOURCE_TRAINER) {
      // Trainer passives form a block at the front, in filing order. With T, X and a trainer count
      // of 1, a second trainer passive U goes to position 1: T, U, X.
      list.insert(list.begin() + _level_up_trainer_count, passive);
      ++_level_up_trainer_count;
    } else {
      list.push_back(passive);
    }
  }
}

void RunData::_rebuild_passive_hook_bins() {
  for (const HookBin& bin : HOOK_BINS) {
    // Parking must come before the clear: a rebuild can happen inside a hook, and the walk that
    // called the hook still points at these passives.
    park_while_walking(this->*bin.list);
    (this->*bin.list).clear();
  }
  // Both counters serve as insert positions, so they must be zero again before the emptied lists
  // are refilled.
  _final_cooldown_reader_count = 0;
  _level_up_trainer_count = 0;
  for (const PassiveRef& p : _active_passives) _bin_passive(p);
}

// An empty script is normal and gives null silently; a script without a registered class gives
// null and a warning. Callers must check for null.
PassiveRef RunData::make_passive(const std::string& script, std::string_view kind, const std::string& id) {
  if (script.empty()) return nullptr;
  PassiveRef p = make_behaviour<Passive>(script);
  if (!p) {
    log_warning("RunData", "no passive class is registered as '" + script + "' (" + std::string(kind) + " " + id + ")");
    return nullptr;
  }
  // Set before the passive is returned, because _bin_passive orders by the source kind and
  // on_equip may already read both fields.
  p->source_kind = std::string(kind);
  p->source_id = id;
  return p;
}

void RunData::equip(const PassiveRef& passive) {
  // Not awaited: a passive that waits in on_equip carries on by itself.
  passive->on_equip(*this).detach();
}

// The id is set first, since the rebuild reads it to create the trainer's passive.
void RunData::equip_trainer(const std::string& id) {
  trainer_id = id;
  _rebuild_active_passives();
}

// Replaces all passives by fresh ones, in the order trainer, held trinkets, mask choices. That
// order becomes the filing order of the hook lists. Without a database the run ends up with no
// passives.
void RunData::_rebuild_active_passives(bool prep_shop) {
  _trinkets->forget_tier_counts();
  MonsterList batched = team_and_bench();
  if (prep_shop)
    for (const MonsterRef& m : shelf_monsters()) batched.push_back(m);
  // The same list is closed at the end, so each creature opened here is closed again even if a
  // hook moves it off the board in between.
  begin_batches(batched);

  // The old passives are kept alive here for their cleanup, which already sees an empty active
  // list. The hook lists still name them until they are rebuilt below.
  const std::vector<PassiveRef> old = std::move(_active_passives);
  _active_passives.clear();
  for (const PassiveRef& p : old) p->cleanup(*this);

  if (const GameDatabase* db = GameDatabase::find()) {
    if (!trainer_id.empty())
      if (TrainerRef trainer = db->get_trainer_by_id(trainer_id))
        if (PassiveRef p = make_passive(trainer->passive_script, Passive::SOURCE_TRAINER, trainer_id)) {
          // The passive joins the active list only after equip returns, so during the first part
          // of on_equip it does not find itself there.
          equip(p);
          _active_passives.push_back(p);
        }
    // A copy, since on_equip receives the run in modifiable form and could change the held
    // trinkets during the loop.
    const std::vector<std::string> held = _trinkets->held;
    for (const std::string& id : held)
      if (TrinketRef trinket = db->get_trinket_by_id(id))
        if (PassiveRef p = make_passive(trinket->passive_script, Passive::SOURCE_TRINKET, id)) {
          equip(p);
          _active_passives.push_back(p);
        }
    const std::vector<std::string> masked = _trinkets->mask_choices;
    for (const std::string& id : masked)
      if (TrainerRef trainer = db->get_trainer_by_id(id))
        if (PassiveRef p = make_passive(trainer->passive_script, Passive::SOURCE_TRAINER, id)) {
          // Covers on_equip only up to its first wait, because equip does not wait for the rest.
          _mask_equip_in_progress = true;
          equip(p);
          _mask_equip_in_progress = false;
          _active_passives.push_back(p);
        }
  }

  // The lists must be filled before the refresh, which applies the ongoing effects by walking one
  // of them.
  _rebuild_passive_hook_bins();
  _refresh_all_ongoing_passives(prep_shop);
  notify_hp_changed();
  // Closed before the signal, so listeners read settled stats.
  end_batches(batched);
  passives_updated.emit();
}

// --- Ongoing effects. ---

void RunData::_refresh_all_ongoing_passives(bool prep_shop) {
  // The whole pass starts from reset values, so it can be repeated without effects piling up:
  // reset, abilities, passives, then the abilities once more.
  _trinkets->forget_tier_counts();
  update_mythical_item_tally();

  const MonsterList board = team_and_bench();
  const MonsterList shelf = prep_shop ? shelf_monsters() : MonsterList{};
  begin_batches(board);
  begin_batches(shelf);

  for (const MonsterRef& m : board) m->reset_ongoing_modifiers();
  // Permanent buffs are reset for shop creatures only, because prepare_shop_monster adds them anew
  // each time. Without this, a blessing of 5 would stand at 10 after a second refresh.
  for (const MonsterRef& m : shelf) {
    m->reset_ongoing_modifiers();
    m->reset_permanent_buffs();
  }

  const OngoingUnits units = ongoing_units(team, bench);
  // The first ability pass gives the passives a board with ability buffs already on it. Its
  // results are dropped again before the final pass.
  utils::recalculate_ongoing_buffs(units);

  for (const MonsterRef& m : board) apply_ongoing_passives(m.get());
  for (const MonsterRef& m : shelf) prepare_shop_monster(*m);

  // The abilities' final pass sees the passives' buffs in place.
  for (const MonsterRef& m : board) m->reset_non_passive_ongoing_buffs();
  utils::recalculate_ongoing_buffs(units);

  end_batches(shelf);
  end_batches(board);
}

// Accepts null. It adds to whatever is there, so the caller resets the creature's ongoing
// modifiers first.
void RunData::apply_ongoing_passives(MonsterInstance* unit) {
  if (!unit) return;
  walk_copy(_passives_apply_ongoing, [&](Passive& p) { p.apply_ongoing_modifiers(*unit, *this); });
}

// Expects a creature whose ongoing and permanent buffs were just reset, since it adds both. One
// batch spans all steps, so they count as a single update.
void RunData::prepare_shop_monster(MonsterInstance& monster) {
  monster.begin_batch_update();
  apply_species_paint(&monster);
  // Type hooks run before the spawn hooks and before the type buffs below, so a type granted here
  // counts for both.
  walk_copy(_passives_shop_monster_typed, [&](Passive& p) { p.on_shop_monster_typed(monster, *this); });
  walk_copy(_passives_shop_monster_spawned, [&](Passive& p) { p.on_shop_monster_spawned(monster, *this); });
  apply_ongoing_passives(&monster);

  const Dict type_buffs = dict_object(blackboard, run_keys::SHOP_TYPE_PERM_BUFFS);
  for (auto it = type_buffs.begin(); it != type_buffs.end(); ++it)
    if (monster.has_type(it.key())) apply_shop_type_perm_buffs_for_type(monster, it.key());
  // These buffs are kept on the creature's own blackboard, which is how they outlast the reset of
  // its permanent buffs. Unknown stat keys and zero amounts are skipped.
  const Dict blessings = dict_object(monster.blackboard, run_keys::SHOP_INSTANCE_PERM_BUFFS);
  for (auto it = blessings.begin(); it != blessings.end(); ++it) {
    const std::optional<int> stat = shop_buff_stat(it.key());
    const double amount = to_real(*it);
    if (stat && amount != 0.0) monster.add_permanent_buff(*stat, amount, 0.0);
  }
  monster.end_batch_update();

  // Battle copies and other runs that are not live must not count as encounters for the player.
  if (is_live_run() && monster.data)
    if (UserServices* user = registered_users()) user->mark_mythical_monster_encountered(monster.data->id);
}

// Maps board slots to marker names. A later passive overwrites an earlier one: if the first marks
// slots 1 and 2 and the second slot 2, slot 1 keeps the first name and slot 2 gets the second.
// Slots that are not numbers are ignored.
std::map<int, std::string> RunData::get_board_markers() const {
  std::map<int, std::string> out;
  for (const PassiveRef& p : _active_passives) {
    const Dict marker = p->get_board_marker();
    if (!marker.is_object() || marker.empty()) continue;
    const std::string name = to_str(marker.contains("marker") ? marker["marker"] : Dict());
    for (const Dict& slot : dict_array(marker, "slots"))
      if (is_number(slot)) out[static_cast<int>(to_int(slot))] = name;
  }
  return out;
}

// --- Dispatch. ---

void RunData::notify_round_start() {
  // Passives act before creatures. The ability is tested again for each creature, since an earlier
  // hook may have taken it away.
  walk_copy(_passives_round_start, [&](Passive& p) { p.on_round_start(*this); });
  for (const MonsterRef& m : ability_holders())
    if (m->ability_instance) m->ability_instance->on_round_start(*m, *this);
}

Task<void> RunData::notify_shop_ready() {
  co_await owned_by(weak_from_this());
  const RunGuard guard(*this);
  // Remembers who was on the board before the first wait; the creature step at the end compares
  // against it.
  const MonsterList snapshot = team_and_bench();

  for (size_t i = 0; i < _passives_shop_ready.size(); ++i) {
    // An owned reference replaces the walk helpers here: this loop can be suspended, and their
    // guard belongs to a walk that ends within one call on its thread.
    PassiveRef p = _passives_shop_ready[i];
    co_await p->on_shop_ready(*this);
    // Checked after every wait before a member is touched again, as the run may have ended
    // meanwhile.
    if (!guard.alive()) co_return;
  }
  co_await _drain_pending_shop_ready_event_options();
  if (!guard.alive()) co_return;

  // Passives may have waited and merged: only creatures still on the board that
  // were there at the start, or absorbed one that was, hear the shop open.
  for (const MonsterRef& m : team_and_bench()) {
    if (!m->ability_instance) continue;
    const bool was_there = std::find(snapshot.begin(), snapshot.end(), m) != snapshot.end();
    if (was_there || m->absorbed_any_of(snapshot)) m->ability_instance->on_shop_ready(*m, *this);
  }
}

Task<void> RunData::_drain_pending_shop_ready_event_options() {
  // Only one drain at a time: a second one starting during a wait would run the same entries
  // again.
  if (_draining_shop_ready_options) co_return;
  if (!pending_shop_ready_event_options.is_array() || pending_shop_ready_event_options.empty()) co_return;
  co_await owned_by(weak_from_this());
  const RunGuard guard(*this);
  _draining_shop_ready_options = true;

  // The loop reads a copy while the real queue shrinks from the front, so the entry being handled
  // is the front of the real queue.
  const Dict queue = pending_shop_ready_event_options;
  for (const Dict& entry : queue) {
    const GameDatabase* db = GameDatabase::find();
    EventRef event = db ? db->get_event_by_id(dict_str(entry, "event_id")) : nullptr;
    const int64_t index = dict_int(entry, "choice_index", -1);
    if (event && index >= 0 && index < static_cast<int64_t>(event->options.size())) {
      const EventOptionData& data = event->options[static_cast<size_t>(index)];
      if (auto option = make_behaviour<EventOption>(data.option_script)) {
        option->configure(data.settings);
        if (option->implements_on_shop_ready()) {
          // Size before the wait, to notice an option that removes its own entry. With A, B, C
          // queued, A removing itself takes the size from 3 to 2 and the erase below is skipped;
          // otherwise it would drop B unheard.
          const size_t queued = pending_shop_ready_event_options.size();
          co_await option->on_shop_ready(*this);
          if (!guard.alive()) {
            // If the run object still exists, the flag is released so a later drain can start. If
            // it is gone, the flag must not be touched.
            if (!guard.weak().expired()) _draining_shop_ready_options = false;
            co_return;
          }
          // The option dropped its entry itself, with the save of its work.
          if (option->consumes_own_queue_entry() && pending_shop_ready_event_options.size() < queued) continue;
        }
      }
    }
    // Each queued option acts at exactly one shop opening, whether it acted or not.
    if (pending_shop_ready_event_options.is_array() && !pending_shop_ready_event_options.empty())
      pending_shop_ready_event_options.erase(pending_shop_ready_event_options.begin());
  }
  _draining_shop_ready_options = false;
}

void RunData::notify_shop_rerolled(const MonsterList& shop_monsters) {
  for (const MonsterRef& m : ability_holders())
    if (m->ability_instance) m->ability_instance->on_shop_rerolled(*m, *this, shop_monsters);
  _refresh_all_ongoing_passives();
  notify_hp_changed();
}

void RunData::notify_round_end() {
  // Taken before any passive pays out, so the snapshot does not depend on the order of the
  // passives.
  _round_end_gold_snapshot = gold;
  walk_live(_passives_round_end, [&](Passive& p) { p.on_round_end(*this); });
}

void RunData::notify_monster_added(MonsterInstance& monster) {
  apply_species_paint(&monster);
  walk_live(_passives_monster_added, [&](Passive& p) { p.on_monster_added(monster, *this); });
}

// Trainer passives hear the level-up first, thanks to their place at the front of the list. The
// creature that levelled is left out of the ally hook.
void RunData::notify_monster_level_up(MonsterInstance& monster, bool from_merge) {
  if (monster.level >= MonsterInstance::MAX_LEVEL && is_live_run())
    if (UserServices* user = registered_users()) user->mark_level_4_reached();
  walk_copy(_passives_monster_level_up, [&](Passive& p) { p.on_monster_level_up(monster, *this, from_merge); });
  for (const MonsterRef& m : ability_holders())
    if (m.get() != &monster && m->ability_instance) m->ability_instance->on_ally_level_up(*m, monster, *this);
}

// The result tells only whether some passive listens to this event, not whether one changed the
// creature.
bool RunData::notify_monster_battle_level_up(MonsterInstance& monster) {
  if (_passives_monster_battle_level_up.empty()) return false;
  walk_live(_passives_monster_battle_level_up, [&](Passive& p) { p.on_monster_battle_level_up(monster, *this); });
  return true;
}

void RunData::notify_monster_cast(BattleUnit& caster, BattleAccess& sim) {
  walk_live(_passives_on_monster_cast, [&](Passive& p) { p.on_monster_cast(caster, *this, sim); });
}

// The order matters: passives, stored buy charges, creatures, then the ongoing refresh over
// everything they changed.
void RunData::notify_monster_bought(MonsterInstance& monster) {
  upgrade_disc_fired_this_buy = false;
  walk_copy(_passives_monster_bought, [&](Passive& p) { p.on_monster_bought(monster, *this); });
  fire_pending_buy_charges(monster);
  for (const MonsterRef& m : ability_holders())
    if (m->ability_instance) m->ability_instance->on_monster_bought(*m, monster);
  _refresh_all_ongoing_passives();
  notify_hp_changed();
  // Last, so that every step above can still read the flags of this purchase.
  clear_buy_flags();
}

void RunData::notify_monster_transformed(MonsterInstance& monster) {
  apply_species_paint(&monster);
  walk_live(_passives_monster_transformed, [&](Passive& p) { p.on_monster_transformed(monster, *this); });
  // Read after the walk, so the ability the creature holds by then is the one that hears of the
  // transformation.
  if (monster.ability_instance) monster.ability_instance->on_transformed_into(monster, *this);
}

// Shared by a purchase and an echo, so both count towards the mythical items used. The tally is
// updated before the creatures react and is current for them.
void RunData::run_creature_item_hooks(const ItemData& item) {
  if (item.tier == MYTHICAL_TIER) {
    // The stored value is read within 0 and MAX_COUNTER - 1, so adding one can neither overflow
    // nor pass the limit.
    blackboard[std::string(run_keys::MYTHICAL_ITEMS_USED)] =
        dict_ranged_whole(blackboard, run_keys::MYTHICAL_ITEMS_USED, 0, 0, run_keys::MAX_COUNTER - 1) + 1;
    update_mythical_item_tally();
  }
  for (const MonsterRef& m : ability_holders())
    if (m->ability_instance) m->ability_instance->on_item_bought(*m, item);
}

void RunData::notify_item_bought(const ItemData& item, ItemContext context) {
  // The context is the method's own copy, so filling in the run does not change the caller's.
  if (!context.run_data) context.run_data = this;
  walk_live(_passives_item_bought, [&](Passive& p) { p.on_item_bought(item, *this, context); });
  run_creature_item_hooks(item);
  _refresh_all_ongoing_passives();
  notify_hp_changed();
}

void RunData::echo_item_use(const ItemData& item, ItemContext context) {
  // The passives' item list is not called again, so an echo never echoes.
  if (!context.run_data) context.run_data = this;
  // Set before the effect runs, so the effect can tell an echo from a purchase. There is no
  // ongoing refresh here; for an echo made by an item passive, notify_item_bought refreshes after
  // its walk.
  context.is_echo = true;
  item.execute_effect<ItemEffect>(context);
  run_creature_item_hooks(item);
}

// A plain sum without an upper limit: two creatures at 0.1 give 0.2. It relies on ability_holders
// listing only creatures with an ability.
double RunData::get_shop_mythical_item_chance() const {
  double sum = 0.0;
  for (const MonsterRef& m : ability_holders()) sum += m->ability_instance->on_get_shop_mythical_item_chance();
  return sum;
}

void RunData::commit_battle_damage(double side0_team_damage) {
  const int damage = trunc_to_int32(side0_team_damage);
  // The receivers are fixed before the first hook runs, so a hook that moves creatures neither
  // skips nor repeats one. The team gets the battle's damage cut to a whole number, 1234.9
  // becoming 1234; bench and overflow get 0.
  std::vector<std::pair<MonsterRef, int>> receivers;
  for (const MonsterRef& m : team)
    if (m && m->ability_instance) receivers.emplace_back(m, damage);
  for (const auto* list : {&bench, &overflow})
    for (const MonsterRef& m : *list)
      if (m && m->ability_instance) receivers.emplace_back(m, 0);
  for (const auto& [m, amount] : receivers)
    if (m->ability_instance) m->ability_instance->on_battle_damage_committed(*m, *this, amount);
  // Added after the hooks, which therefore still see the total from before this battle.
  damage_dealt_total += damage;
}

// Runs when the watched battle is finished, whereas notify_battle_end already runs while the
// outcome is committed.
void RunData::notify_post_battle() {
  for (const MonsterRef& m : ability_holders())
    if (m->ability_instance) m->ability_instance->on_post_battle(*m, *this);
}

void RunData::notify_battle_win() {
  // A live walk: a passive gained from this win hears it too. The loss hook below uses a snapshot,
  // so a passive gained there waits for the next loss.
  walk_live(_passives_battle_win, [&](Passive& p) { p.on_battle_win(*this); });
}

void RunData::notify_battle_loss() {
  walk_copy(_passives_battle_loss, [&](Passive& p) { p.on_battle_loss(*this); });
}

void RunData::notify_battle_end(BattleAccess& sim) {
  walk_copy(_passives_battle_end, [&](Passive& p) { p.on_battle_end(*this, sim); });
}

// --- Queries. ---

int RunData::get_start_of_battle_repeats() const {
  int sum = 0;
  for (const PassiveRef& p : _passives_start_of_battle_repeats) sum += p->on_get_start_of_battle_repeats();
  return sum;
}

int RunData::get_on_bought_repeats() const {
  int sum = 0;
  for (const PassiveRef& p : _passives_on_bought_repeats) sum += p->on_get_on_bought_repeats();
  return sum;
}

int RunData::get_one_time_start_of_battle_repeats() const {
  // Kept apart from the passives' sum above: this bonus lives on the blackboard and is held
  // between 0 and MAX_START_REPEATS.
  return static_cast<int>(
      dict_ranged_whole(blackboard, run_keys::BONUS_START_OF_BATTLE_REPEATS, 0, 0, run_keys::MAX_START_REPEATS));
}

void RunData::apply_shop_weight_modifiers(Dict& weights, bool for_display) {
  const std::vector<PassiveRef> list = _passives_shop_weights;
  // Two passes over a copy of the list: ordinary changes first, locks second. A lock therefore has
  // the last word even if it was filed before the others.
  for (const bool locks : {false, true})
    for (const PassiveRef& p : list)
      if (p->is_shop_weight_lock() == locks) p->on_calculate_shop_weights(weights, *this, for_display);
}

// Bonuses add up before the clamp, so a negative one can offset a positive one; the result stays
// between 1 and MAX_ITEM_TIER.
int RunData::get_shop_item_tier(int base_tier) const {
  int tier = base_tier;
  for (const PassiveRef& p : _passives_shop_item_tier_bonus) tier += p->on_get_shop_item_tier_bonus();
  return std::clamp(tier, 1, MAX_ITEM_TIER);
}

int RunData::get_shop_item_cost(int base_cost) const {
  double discount = 0.0;
  for (const PassiveRef& p : _passives_shop_item_discount) discount += p->on_get_shop_item_discount();
  discount = clampd(discount, 0.0, 1.0);
  return std::max(0, static_cast<int>(std::floor(base_cost * (1.0 - discount))));
}

// A single passive that disables shop items outweighs the blackboard's limit. A missing limit
// counts as one item per round.
int RunData::get_shop_item_budget() const {
  for (const PassiveRef& p : _passives_shop_items_disabled)
    if (p->on_get_shop_items_disabled()) return 0;
  return dict_int32(blackboard, run_keys::MAX_ITEMS_PER_ROUND, 1);
}

// Finds the smallest group in which each member accepts the group's size. Sorted needs 2, 2, 3
// give 2, as two creatures are content with two copies; 2, 3, 3 give 3, because the one that needs
// 2 finds no partner that does.
int RunData::get_lv1_merge_requirement(const MonsterList& monsters) {
  if (_passives_lv1_merge_copies.empty()) return LV1_MERGE_COPIES;
  std::vector<int> requirements;
  for (const MonsterRef& m : monsters) {
    if (!m) continue;
    int reduction = 0;
    for (const PassiveRef& p : _passives_lv1_merge_copies) reduction += p->on_get_lv1_merge_copies_reduction(*m, *this);
    requirements.push_back(std::max(LV1_MERGE_COPIES_MIN, LV1_MERGE_COPIES - reduction));
  }
  std::sort(requirements.begin(), requirements.end());
  for (size_t k = 0; k < requirements.size(); ++k)
    if (static_cast<int>(k) + 1 >= requirements[k]) return requirements[k];
  // Reached when no group is large enough, also for an empty list; the normal number of copies
  // then applies.
  return LV1_MERGE_COPIES;
}

}  // namespace kelvari

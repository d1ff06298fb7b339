// The trinket lists (RunTrinkets), held trinkets with their passives, trinket
// gifts (tier, choices, take-all, consumption, copies) and the mask's extra
// trainer picks.

#include "game/run/run_trinkets.h"

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/gift_grants.h"
#include "game/run/run_data.h"
#include "game/run/run_lists.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {
// Keeps the run's trinkets as lists of ids together with the live passives those ids bring.
// Gaining a trinket lists its id, equips its passive and sorts that into the hook bins; removing
// or using one takes the id out first and then tears the passive down. While a gift is being
// granted, uses are parked in _gifts and carried out by end_gift_grant, and batched grants can put
// off the refresh until the batch ends. Masks go their own way: each held copy is owed one trainer
// choice, and a confirmed choice or a removed mask rebuilds the active passives as a whole.
constexpr std::string_view COMPONENT = "RunData";

// Takes out a single copy, so further copies of the same id stay listed.
bool erase_first(std::vector<std::string>& list, std::string_view id) {
  auto it = std::find(list.begin(), list.end(), id);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

TrinketRef trinket_record(std::string_view id) {
  const GameDatabase* db = GameDatabase::find();
  return db ? db->get_trinket_by_id(id) : nullptr;
}

// The class a trinket's passive script names; nothing without a registered one.
std::optional<std::type_index> passive_class_of(std::string_view trinket_id) {
  TrinketRef t = trinket_record(trinket_id);
  if (!t || t->passive_script.empty()) return std::nullopt;
  const auto* info = PassiveRegistry::instance().find(t->passive_script);
  if (!info) return std::nullopt;
  return info->type;
}

// Walks passives, letting a passive that does not stack within one gift count
// only for the first instance of its class.
template <class F>
void walk_once_per_gift(const std::vector<PassiveRef>& list, F&& call) {
  std::set<std::type_index> seen;
  for (const PassiveRef& p : list) {
    auto& passive = *p;
    // The insert is reached only by a passive that does not stack, and it fails for the second
    // instance of a class. Two such instances lead to one call, two stacking ones to two.
    if (!passive.stacks_within_one_gift() && !seen.insert(std::type_index(typeid(passive))).second) continue;
    call(passive);
  }
}
}  // namespace

// --- The lists. ---

int RunTrinkets::copies(std::string_view id) const {
  return static_cast<int>(std::count(held.begin(), held.end(), id));
}

void RunTrinkets::note_held_once(const std::string& id) {
  if (!run_lists::contains(ever_held, id)) ever_held.push_back(id);
}

// gained_total counts arrivals and is not lowered when a trinket leaves, so it can exceed the
// number held. The cached tier counts describe the held list and go stale with each change to it.
void RunTrinkets::put_in_bag(const std::string& id) {
  held.push_back(id);
  _tier_counts.clear();
  ++gained_total;
}

bool RunTrinkets::take_out(std::string_view id) {
  if (!erase_first(held, id)) return false;
  _tier_counts.clear();
  return true;
}

bool RunTrinkets::take_out_used(std::string_view id) { return erase_first(used, id); }

bool RunTrinkets::use_up(std::string_view id) {
  if (!take_out(id)) return false;
  used.emplace_back(id);
  return true;
}

// The cache is keyed by tier alone, so tier_of has to answer alike from call to call, and code
// that edits held without put_in_bag or take_out would leave old counts behind.
int RunTrinkets::count_of_tier(int tier, const std::function<int(std::string_view)>& tier_of) const {
  auto cached = _tier_counts.find(tier);
  if (cached != _tier_counts.end()) return cached->second;
  int count = 0;
  for (const std::string& id : held)
    if (tier_of(id) == tier) ++count;
  _tier_counts[tier] = count;
  return count;
}

// The tier cache is left out: it is derived from held, and two equal runs may have counted
// different tiers so far.
bool RunTrinkets::operator==(const RunTrinkets& other) const {
  return held == other.held && used == other.used && mask_choices == other.mask_choices &&
         pending_mask_selection == other.pending_mask_selection && ever_held == other.ever_held &&
         gained_total == other.gained_total;
}

int RunData::held_copies(std::string_view id) const { return _trinkets->copies(id); }

// --- Held trinkets. ---

void RunData::add_trinket(const std::string& id, bool notify, bool from_gift, bool is_committing_run) {
  _trinkets->note_held_once(id);
  const bool player_grant = is_live_run() || is_committing_run;
  if (player_grant)
    if (UserServices* user = services().find<UserServices>()) user->mark_mythical_trinket_encountered(id);

  TrinketRef record = trinket_record(id);
  PassiveRef passive = record ? make_passive(record->passive_script, Passive::SOURCE_TRINKET, id) : nullptr;
  if (!passive) {
    // Same order as for a trinket with a passive: passives hear of the gain while the id is not
    // yet in the bag, creature abilities once it is.
    if (notify) notify_trinket_gained(id, from_gift, player_grant);
    _trinkets->put_in_bag(id);
    if (player_grant) run_creature_trinket_hooks(id);
    if (id == MASK_TRINKET_ID) open_mask_pick_if_due();
    return;
  }

  // The list is built once and handed to both begin_batches and end_batches, so the creatures
  // whose batch is opened are the ones closed, even if a hook changes the team or the shelf in
  // between.
  MonsterList batched = team_and_bench();
  for (const MonsterRef& m : shelf_monsters()) batched.push_back(m);
  begin_batches(batched);
  // Before the new passive exists, so a trinket never hears its own arrival.
  if (notify) notify_trinket_gained(id, from_gift, player_grant);
  _trinkets->put_in_bag(id);

  equip(passive);
  _active_passives.push_back(passive);
  // A copier that arrives within a gift is noted so that notify_trinket_gained passes over it and
  // it does not react to the trinkets arriving beside it.
  if (_gifts->granting() && passive->is_trinket_copier()) _gifts->note_new_copier(passive);
  _bin_passive(passive);

  // Inside a batch the refresh is only owed, and end_trinket_grant_batch runs it once for all. A
  // player grant refreshes at once even then.
  if (_gifts->batching() && !player_grant) {
    _gifts->owe_refresh();
  } else {
    _refresh_all_ongoing_passives();
    notify_hp_changed();
  }
  end_batches(batched);
  passives_updated.emit();
  if (player_grant) run_creature_trinket_hooks(id);
  if (id == MASK_TRINKET_ID) open_mask_pick_if_due();
}

void RunData::run_creature_trinket_hooks(const std::string& id) {
  for (const MonsterRef& m : ability_holders())
    if (m->ability_instance) m->ability_instance->on_trinket_gained(*m, *this, id);
}

void RunData::notify_trinket_gained(const std::string& id, bool from_gift, bool is_player_grant) {
  // Walked as a copy, because a hook that adds a trinket gets to _bin_passive and could change
  // this bin during the loop.
  const std::vector<PassiveRef> snapshot = _passives_trinket_gained;
  const std::vector<PassiveRef> skipped = _gifts->new_copiers();
  for (const PassiveRef& p : snapshot) {
    if (std::find(skipped.begin(), skipped.end(), p) != skipped.end()) continue;
    p->on_trinket_gained(id, *this, from_gift, is_player_grant);
  }
}

void RunData::remove_trinket(const std::string& id) {
  if (!_trinkets->take_out(id)) return;
  if (id == MASK_TRINKET_ID) {
    // The newest choice leaves with the mask: two masks with choices A and B become one mask with
    // A.
    if (!_trinkets->mask_choices.empty()) _trinkets->mask_choices.pop_back();
    _rebuild_active_passives();
    return;
  }
  tear_down_trinket_passive(id);
  passives_updated.emit();
}

void RunData::remove_used_trinket(const std::string& id) {
  if (!_trinkets->take_out_used(id)) return;
  passives_updated.emit();
}

void RunData::mark_trinket_used(const std::string& id) {
  if (!run_lists::contains(_trinkets->held, id)) return;
  // Using up a mask would lower the held copies but keep its choice. With two masks and two
  // choices, pending_mask_count would become 1 - 2 = -1 and the next mask would open no pick.
  if (id == MASK_TRINKET_ID) {
    log_warning(COMPONENT, "mark_trinket_used called for mysterious_mask; ignored.");
    return;
  }
  // Until the grant ends the trinket stays held and its passive active, so it still acts on the
  // rest of the gift.
  if (_gifts->granting()) {
    _gifts->defer_use(id);
    return;
  }
  _trinkets->use_up(id);
  tear_down_trinket_passive(id);
  passives_updated.emit();
}

void RunData::tear_down_trinket_passive(const std::string& id) {
  const std::optional<std::type_index> type = passive_class_of(id);
  if (!type) return;
  // Matched by class, and only the first match goes, so with two copies equipped one passive
  // stays.
  auto it = std::find_if(_active_passives.begin(), _active_passives.end(), [&](const PassiveRef& p) {
    auto& passive = *p;
    return std::type_index(typeid(passive)) == *type;
  });
  if (it == _active_passives.end()) return;
  const PassiveRef passive = *it;

  MonsterList batched = team_and_bench();
  for (const MonsterRef& m : shelf_monsters()) batched.push_back(m);
  begin_batches(batched);
  passive->cleanup(*this);
  // Searched for again, since cleanup receives the whole run and may change the list, which would
  // invalidate the earlier iterator.
  _active_passives.erase(std::find(_active_passives.begin(), _active_passives.end(), passive));
  // The bins are rebuilt before the refresh so that hooks no longer reach the removed passive.
  _rebuild_passive_hook_bins();
  _refresh_all_ongoing_passives();
  notify_hp_changed();
  end_batches(batched);
}

const std::vector<std::string>& RunData::held_trinkets() const { return _trinkets->held; }
const std::vector<std::string>& RunData::mask_choices() const { return _trinkets->mask_choices; }
int RunData::trinkets_gained_total() const { return _trinkets->gained_total; }

int RunData::count_trinkets_of_tier(int tier) const {
  return _trinkets->count_of_tier(tier, [](std::string_view id) {
    TrinketRef t = trinket_record(id);
    return t ? t->tier : -1;  // an unknown trinket has no tier
  });
}

// Used trinkets count as well, so a unique one stays excluded after it is consumed.
std::vector<std::string> RunData::get_unique_trinket_exclusions() const {
  std::vector<std::string> out;
  for (const auto* list : {&_trinkets->held, &_trinkets->used})
    for (const std::string& id : *list)
      if (TrinketRef t = trinket_record(id); t && t->is_unique && !run_lists::contains(out, id)) out.push_back(id);
  return out;
}

void RunData::begin_trinket_grant_batch() { _gifts->begin_batch(); }

void RunData::end_trinket_grant_batch() {
  if (!_gifts->end_batch()) return;
  _refresh_all_ongoing_passives();
  notify_hp_changed();
}

// --- Gifts. ---

int RunData::get_gift_trinket_tier(int base_tier) const {
  int tier = base_tier;
  // From a base of 2, two instances of a +1 passive give 3 if it does not stack within a gift and
  // 4 if it does, before the clamp.
  walk_once_per_gift(_passives_trinket_tier_bonus, [&](Passive& p) { tier += p.on_get_trinket_tier_bonus(); });
  return std::clamp(tier, 1, MAX_TRINKET_TIER);
}

int RunData::get_gift_choice_count(int base_count) const {
  int count = base_count;
  // Unlike the tier bonus, each instance counts here: a base of 3 with two +1 passives gives 5.
  for (const PassiveRef& p : _passives_trinket_choice_count) count += p->on_get_trinket_choice_count_bonus();
  return std::max(1, count);
}

void RunData::notify_trinket_gift_generated() {
  _gifts->start_offer();
  const std::vector<PassiveRef> snapshot = _passives_trinket_gift_generated;
  walk_once_per_gift(snapshot, [&](Passive& p) { p.on_trinket_gift_generated(*this); });
}

bool RunData::is_take_all_gift(int gift_tier) const {
  return std::any_of(_passives_trinket_take_all.begin(), _passives_trinket_take_all.end(),
                     [&](const PassiveRef& p) { return p->on_get_trinket_take_all(gift_tier); });
}

bool RunData::consume_one_per_gift(const std::string& id) {
  // A refused claim leaves the trinket held, so one gift does not use up a second copy.
  if (!_gifts->claim_once(id)) return false;
  mark_trinket_used(id);
  return true;
}

bool RunData::defer_consume_one_per_gift(const std::string& id) { return _gifts->claim_once_queued(id); }

std::vector<std::string> RunData::take_gift_consume_queue() { return _gifts->take_consume_queue(); }

// The chosen trinket arrives first, so its passive is in place for the others. Options equal to it
// are skipped: A, B, A with A chosen grants A, B, while with B chosen it grants B, A, A.
void RunData::grant_take_all_gift(const std::vector<std::string>& option_ids, const std::string& chosen_id) {
  std::vector<std::string> order;
  if (!chosen_id.empty()) order.push_back(chosen_id);
  for (const std::string& id : option_ids)
    if (id != chosen_id) order.push_back(id);
  begin_gift_grant();
  for (const std::string& id : order) add_trinket(id, true, true);
  end_gift_grant();
}

void RunData::begin_gift_grant() { _gifts->begin_grant(); }

void RunData::end_gift_grant() {
  // end_grant runs before the first pass of the loop. Were the grant still open, mark_trinket_used
  // would defer these ids again instead of using them.
  for (const std::string& id : _gifts->end_grant()) mark_trinket_used(id);
}

int RunData::offering_gift_tier() const { return _gifts->offering_tier; }
void RunData::set_offering_gift_tier(int tier) { _gifts->offering_tier = tier; }

// The total includes the trinket itself, so two passives that each add one copy give 3.
int RunData::get_next_trinket_copy_total(int tier, bool is_unique) const {
  if (is_unique) return 1;
  int total = 1;
  for (const PassiveRef& p : _active_passives) total += p->on_get_trinket_copy_count(tier);
  return total;
}

// An id without a record counts as duplicable.
bool RunData::is_trinket_duplicable(const std::string& id) const {
  TrinketRef t = trinket_record(id);
  return !t || !t->is_unique;
}

bool RunData::is_steal_gift() const {
  return std::any_of(_active_passives.begin(), _active_passives.end(),
                     [](const PassiveRef& p) { return p->on_get_trinket_steal(); });
}

// --- Masks. ---

int RunData::pending_mask_count() const {
  // Three masks with one choice made leave two picks to come.
  return held_copies(MASK_TRINKET_ID) - static_cast<int>(_trinkets->mask_choices.size());
}

void RunData::open_mask_pick_if_due() {
  const Dict& pending = _trinkets->pending_mask_selection;
  // One pick is open at a time; further masks wait until confirm_mask_trainer calls this again.
  if (pending.is_object() && !pending.empty()) return;
  if (pending_mask_count() <= 0) return;
  const std::vector<std::string> options = roll_mask_options();
  if (options.empty()) return;
  // Stored before the signal goes out. A listener that confirms at once clears it, and storing it
  // afterwards would leave an answered pick open.
  _trinkets->pending_mask_selection = Dict{{"options", options}};
  mask_trainer_selection_requested.emit(options);
}

std::vector<std::string> RunData::roll_mask_options() {
  std::vector<std::string> out;
  const GameDatabase* db = GameDatabase::find();
  if (!db) return out;

  // Trainers in hard are kept out of both draws: the run's own, the excluded, those that decline
  // and unique ones already chosen. The preferred list adds the other earlier choices, which may
  // return when too few trainers are left.
  std::vector<std::string> hard = {trainer_id};
  for (const TrainerRef& t : db->get_all_trainers()) {
    if (t->exclude_from_mask) {
      hard.push_back(t->id);
      continue;
    }
    // Asked of a fresh instance that is not equipped.
    if (PassiveRef p = make_behaviour<Passive>(t->passive_script); p && !p->is_offerable_by_mask(*this))
      hard.push_back(t->id);
  }
  const std::vector<std::string>& chosen = _trinkets->mask_choices;
  for (const std::string& id : chosen)
    if (TrainerRef t = db->get_trainer_by_id(id); t && t->is_unique) hard.push_back(id);
  std::vector<std::string> preferred = hard;
  preferred.insert(preferred.end(), chosen.begin(), chosen.end());

  // Both draws share one generator, so the second continues where the first stopped and its result
  // depends on the first having run.
  Pcg32 rng = next_run_rng();
  std::vector<TrainerRef> picks = db->get_random_trainers(MASK_OPTION_COUNT, preferred, active_set_id, &rng);
  if (static_cast<int>(picks.size()) < MASK_OPTION_COUNT)
    picks = db->get_random_trainers(MASK_OPTION_COUNT, hard, active_set_id, &rng);
  for (const TrainerRef& t : picks) out.push_back(t->id);
  return out;
}

void RunData::confirm_mask_trainer(const std::string& trainer_id_choice) {
  _trinkets->mask_choices.push_back(trainer_id_choice);
  // Cleared before open_mask_pick_if_due, which returns at once while a pick is pending, so the
  // next mask would otherwise get no options.
  _trinkets->pending_mask_selection = Dict::object();
  _rebuild_active_passives();
  open_mask_pick_if_due();
}

}  // namespace kelvari

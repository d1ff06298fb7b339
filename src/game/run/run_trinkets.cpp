// Held trinkets with their passives, trinket gifts (tier, choices, take-all,
// consumption, copies) and the mask's extra trainer picks.

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/run/run_data.h"
#include "game/run/run_lists.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "RunData";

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
    if (!p->stacks_within_one_gift() && !seen.insert(std::type_index(typeid(*p))).second) continue;
    call(*p);
  }
}
}  // namespace

int RunData::held_copies(std::string_view id) const {
  return static_cast<int>(std::count(trinket_ids.begin(), trinket_ids.end(), id));
}

// --- Held trinkets. ---

void RunData::add_trinket(const std::string& id, bool notify, bool from_gift, bool is_committing_run) {
  if (!run_lists::contains(trinkets_ever_held, id)) trinkets_ever_held.push_back(id);
  const bool player_grant = _is_live_run() || is_committing_run;
  if (player_grant)
    if (UserServices* user = services().find<UserServices>()) user->mark_mythical_trinket_encountered(id);

  TrinketRef record = trinket_record(id);
  PassiveRef passive = record ? make_passive(record->passive_script, Passive::SOURCE_TRINKET, id) : nullptr;
  if (!passive) {
    if (notify) notify_trinket_gained(id, from_gift, player_grant);
    trinket_ids.push_back(id);
    _trinket_tier_counts.clear();
    ++trinkets_gained_total;
    if (player_grant) run_creature_trinket_hooks(id);
    if (id == MASK_TRINKET_ID) open_mask_pick_if_due();
    return;
  }

  MonsterList batched = team_and_bench();
  for (const MonsterRef& m : shelf_monsters()) batched.push_back(m);
  begin_batches(batched);
  // Before the new passive exists, so a trinket never hears its own arrival.
  if (notify) notify_trinket_gained(id, from_gift, player_grant);
  trinket_ids.push_back(id);
  _trinket_tier_counts.clear();
  ++trinkets_gained_total;

  equip(passive);
  _active_passives.push_back(passive);
  if (_gift_grant_depth > 0 && passive->is_trinket_copier()) _gift_grant_new_copiers.push_back(passive);
  _bin_passive(passive);

  if (_trinket_grant_batch_depth > 0 && !player_grant) {
    _trinket_grant_batch_refresh_owed = true;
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
  const std::vector<PassiveRef> snapshot = _passives_trinket_gained;
  const std::vector<PassiveRef> skipped = _gift_grant_new_copiers;
  for (const PassiveRef& p : snapshot) {
    if (std::find(skipped.begin(), skipped.end(), p) != skipped.end()) continue;
    p->on_trinket_gained(id, *this, from_gift, is_player_grant);
  }
}

void RunData::remove_trinket(const std::string& id) {
  if (!erase_first(trinket_ids, id)) return;
  _trinket_tier_counts.clear();
  if (id == MASK_TRINKET_ID) {
    if (!mask_trainer_choices.empty()) mask_trainer_choices.pop_back();
    _rebuild_active_passives();
    return;
  }
  tear_down_trinket_passive(id);
  passives_updated.emit();
}

void RunData::remove_used_trinket(const std::string& id) {
  if (!erase_first(used_trinket_ids, id)) return;
  passives_updated.emit();
}

void RunData::mark_trinket_used(const std::string& id) {
  if (!run_lists::contains(trinket_ids, id)) return;
  if (id == MASK_TRINKET_ID) {
    log_warning(COMPONENT, "mark_trinket_used called for mysterious_mask; ignored.");
    return;
  }
  if (_gift_grant_depth > 0) {
    _deferred_used_trinkets.push_back(id);
    return;
  }
  erase_first(trinket_ids, id);
  _trinket_tier_counts.clear();
  used_trinket_ids.push_back(id);
  tear_down_trinket_passive(id);
  passives_updated.emit();
}

void RunData::tear_down_trinket_passive(const std::string& id) {
  const std::optional<std::type_index> type = passive_class_of(id);
  if (!type) return;
  auto it = std::find_if(_active_passives.begin(), _active_passives.end(),
                         [&](const PassiveRef& p) { return std::type_index(typeid(*p)) == *type; });
  if (it == _active_passives.end()) return;
  const PassiveRef passive = *it;

  MonsterList batched = team_and_bench();
  for (const MonsterRef& m : shelf_monsters()) batched.push_back(m);
  begin_batches(batched);
  passive->cleanup(*this);
  _active_passives.erase(std::find(_active_passives.begin(), _active_passives.end(), passive));
  _rebuild_passive_hook_bins();
  _refresh_all_ongoing_passives();
  notify_hp_changed();
  end_batches(batched);
}

int RunData::count_trinkets_of_tier(int tier) const {
  auto cached = _trinket_tier_counts.find(tier);
  if (cached != _trinket_tier_counts.end()) return cached->second;
  int count = 0;
  for (const std::string& id : trinket_ids)
    if (TrinketRef t = trinket_record(id); t && t->tier == tier) ++count;
  _trinket_tier_counts[tier] = count;
  return count;
}

std::vector<std::string> RunData::get_unique_trinket_exclusions() const {
  std::vector<std::string> out;
  for (const auto* list : {&trinket_ids, &used_trinket_ids})
    for (const std::string& id : *list)
      if (TrinketRef t = trinket_record(id); t && t->is_unique && !run_lists::contains(out, id)) out.push_back(id);
  return out;
}

void RunData::begin_trinket_grant_batch() { ++_trinket_grant_batch_depth; }

void RunData::end_trinket_grant_batch() {
  _trinket_grant_batch_depth = std::max(0, _trinket_grant_batch_depth - 1);
  if (_trinket_grant_batch_depth > 0 || !_trinket_grant_batch_refresh_owed) return;
  _trinket_grant_batch_refresh_owed = false;
  _refresh_all_ongoing_passives();
  notify_hp_changed();
}

// --- Gifts. ---

int RunData::get_gift_trinket_tier(int base_tier) const {
  int tier = base_tier;
  walk_once_per_gift(_passives_trinket_tier_bonus, [&](Passive& p) { tier += p.on_get_trinket_tier_bonus(); });
  return std::clamp(tier, 1, MAX_TRINKET_TIER);
}

int RunData::get_gift_choice_count(int base_count) const {
  int count = base_count;
  for (const PassiveRef& p : _passives_trinket_choice_count) count += p->on_get_trinket_choice_count_bonus();
  return std::max(1, count);
}

void RunData::notify_trinket_gift_generated() {
  _gift_consumed_ids.clear();
  _pending_gift_consume_ids.clear();
  const std::vector<PassiveRef> snapshot = _passives_trinket_gift_generated;
  walk_once_per_gift(snapshot, [&](Passive& p) { p.on_trinket_gift_generated(*this); });
}

bool RunData::is_take_all_gift(int gift_tier) const {
  return std::any_of(_passives_trinket_take_all.begin(), _passives_trinket_take_all.end(),
                     [&](const PassiveRef& p) { return p->on_get_trinket_take_all(gift_tier); });
}

bool RunData::consume_one_per_gift(const std::string& id) {
  if (run_lists::contains(_gift_consumed_ids, id)) return false;
  _gift_consumed_ids.push_back(id);
  mark_trinket_used(id);
  return true;
}

bool RunData::defer_consume_one_per_gift(const std::string& id) {
  if (run_lists::contains(_gift_consumed_ids, id)) return false;
  _gift_consumed_ids.push_back(id);
  _pending_gift_consume_ids.push_back(id);
  return true;
}

std::vector<std::string> RunData::take_gift_consume_queue() { return std::exchange(_pending_gift_consume_ids, {}); }

void RunData::grant_take_all_gift(const std::vector<std::string>& option_ids, const std::string& chosen_id) {
  std::vector<std::string> order;
  if (!chosen_id.empty()) order.push_back(chosen_id);
  for (const std::string& id : option_ids)
    if (id != chosen_id) order.push_back(id);
  begin_gift_grant();
  for (const std::string& id : order) add_trinket(id, true, true);
  end_gift_grant();
}

void RunData::begin_gift_grant() { ++_gift_grant_depth; }

void RunData::end_gift_grant() {
  _gift_grant_depth = std::max(0, _gift_grant_depth - 1);
  if (_gift_grant_depth > 0) return;
  _gift_grant_new_copiers.clear();
  const std::vector<std::string> deferred = std::exchange(_deferred_used_trinkets, {});
  for (const std::string& id : deferred) mark_trinket_used(id);
}

int RunData::get_next_trinket_copy_total(int tier, bool is_unique) const {
  if (is_unique) return 1;
  int total = 1;
  for (const PassiveRef& p : _active_passives) total += p->on_get_trinket_copy_count(tier);
  return total;
}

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
  return held_copies(MASK_TRINKET_ID) - static_cast<int>(mask_trainer_choices.size());
}

void RunData::open_mask_pick_if_due() {
  if (pending_mask_selection.is_object() && !pending_mask_selection.empty()) return;
  if (pending_mask_count() <= 0) return;
  const std::vector<std::string> options = roll_mask_options();
  if (options.empty()) return;
  pending_mask_selection = Dict{{"options", options}};
  mask_trainer_selection_requested.emit(options);
}

std::vector<std::string> RunData::roll_mask_options() {
  std::vector<std::string> out;
  const GameDatabase* db = GameDatabase::find();
  if (!db) return out;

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
  for (const std::string& id : mask_trainer_choices)
    if (TrainerRef t = db->get_trainer_by_id(id); t && t->is_unique) hard.push_back(id);
  std::vector<std::string> preferred = hard;
  preferred.insert(preferred.end(), mask_trainer_choices.begin(), mask_trainer_choices.end());

  Pcg32 rng = next_run_rng();
  std::vector<TrainerRef> picks = db->get_random_trainers(MASK_OPTION_COUNT, preferred, active_set_id, &rng);
  if (static_cast<int>(picks.size()) < MASK_OPTION_COUNT)
    picks = db->get_random_trainers(MASK_OPTION_COUNT, hard, active_set_id, &rng);
  for (const TrainerRef& t : picks) out.push_back(t->id);
  return out;
}

void RunData::confirm_mask_trainer(const std::string& trainer_id_choice) {
  mask_trainer_choices.push_back(trainer_id_choice);
  pending_mask_selection = Dict::object();
  _rebuild_active_passives();
  open_mask_pick_if_due();
}

}  // namespace kelvari

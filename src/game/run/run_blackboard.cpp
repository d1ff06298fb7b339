// Mechanics the run record keeps on the run blackboard and on creature
// blackboards: incense blocks, arcade coin rerolls, rigged dice, box reveals,
// species paint, smuggled packs, shop type and instance buffs, armed buy
// charges, free-buy marks, battle reverts and the mythical item tally.

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/ranged_read.h"
#include "game/database/game_database.h"
#include "game/model/monster_catalog.h"
#include "game/run/run_data.h"
#include "game/run/run_keys.h"
#include "game/run/run_lists.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "RunData";

std::string key_of(std::string_view k) { return std::string(k); }

// An armed charge lands when it grants a type the creature lacks or carries a
// stat amount; a cast-count charge does not count on a creature whose ability
// locks its cast count.
bool charge_would_land(const Dict& charge, const MonsterInstance& bought) {
  // One missing type is enough; the creature may already have the others.
  for (const std::string& type : run_lists::texts(dict_array(charge, "types")))
    if (!bought.has_type(type)) return true;
  const bool locks_casts = bought.ability_instance && bought.ability_instance->locks_cast_count();
  const Dict stats = dict_object(charge, "stats");
  for (auto it = stats.begin(); it != stats.end(); ++it) {
    const std::optional<int> stat = RunData::shop_buff_stat(it.key());
    const double amount = to_real(*it);
    // Unknown stats and zero amounts do not count, so a charge made only of them never lands and
    // stays armed.
    if (!stat || amount == 0.0) continue;
    // Only a positive cast-count amount is refused under the lock; a negative one still makes the
    // charge land.
    if (*stat == Stat::CAST_CT && amount > 0.0 && locks_casts) continue;
    return true;
  }
  return false;
}

// Trinkets whose copies each last a block of uses (incense shops, arcade coin
// rerolls) keep the block size and the uses counted in the current copy.
int64_t block_size(const Dict& bb, std::string_view size_key) {
  return dict_ranged_whole(bb, size_key, 1, 1, run_keys::MAX_COUNTER);
}

int uses_left(const Dict& bb, std::string_view size_key, std::string_view count_key, int copies) {
  // Two copies with a block size of 3 and 1 use counted give 2 * 3 - 1 = 5 uses left. The count
  // covers the current copy alone, so the total shrinks by a whole block when a copy goes.
  const int64_t total = block_size(bb, size_key) * std::clamp<int64_t>(copies, 0, run_keys::MAX_COUNTER);
  const int64_t left = total - dict_ranged_whole(bb, count_key, 0, 0, run_keys::MAX_COUNTER);
  return static_cast<int>(std::clamp<int64_t>(left, 0, run_keys::MAX_COUNTER));
}

// Counts one use; true when that use completes the current copy's block.
bool count_block_use(Dict& bb, std::string_view size_key, std::string_view count_key) {
  const int64_t counted = dict_ranged_whole(bb, count_key, 0, 0, run_keys::MAX_COUNTER) + 1;
  const bool complete = counted >= block_size(bb, size_key);
  // With a block size of 3 the stored count runs 1, 2, 0, and the third call returns true. The
  // caller then has to mark a copy used, because the reset count no longer shows the finished
  // block.
  bb[key_of(count_key)] = complete ? 0 : counted;
  return complete;
}

bool is_faebloom(const MonsterInstance& m) {
  // A creature without an ability instance is not counted, whatever its species.
  if (!m.data || !m.ability_instance) return false;
  if (m.data->id == RunData::FAEBLOOM_SPECIES_ID) return true;
  const GameDatabase* db = GameDatabase::find();
  return db && db->get_base_species_id(m.data->id) == RunData::FAEBLOOM_SPECIES_ID;
}
}  // namespace

// An empty result is how the methods below recognise a stat key they must reject or skip.
std::optional<int> RunData::shop_buff_stat(std::string_view stat_key) {
  for (const auto& [key, stat] : SHOP_TYPE_BUFF_STATS)
    if (key == stat_key) return stat;
  return std::nullopt;
}

// --- Incense. ---

std::string RunData::get_active_incense_id() const { return dict_str(blackboard, run_keys::INCENSE_ACTIVE_ID); }

int RunData::get_incense_shops_left() const {
  const std::string id = get_active_incense_id();
  if (id.empty()) return 0;
  return uses_left(blackboard, run_keys::INCENSE_BLOCK_SIZE, run_keys::INCENSE_ROLLS_IN_BLOCK, held_copies(id));
}

void RunData::arm_incense(const std::string& trinket_id, int shops_per_copy) {
  // While shops are left, arming does nothing, be it for the same trinket or another. Further
  // copies of the active one still add shops, since the shops left are worked out from the copies
  // held.
  if (get_incense_shops_left() > 0) return;
  blackboard[key_of(run_keys::INCENSE_ACTIVE_ID)] = trinket_id;
  blackboard[key_of(run_keys::INCENSE_BLOCK_SIZE)] = std::max(1, shops_per_copy);
  blackboard[key_of(run_keys::INCENSE_ROLLS_IN_BLOCK)] = 0;
}

void RunData::consume_incense_shop() {
  // Without this check a use could be counted against a trinket that is no longer held.
  if (get_incense_shops_left() <= 0) return;
  if (!count_block_use(blackboard, run_keys::INCENSE_BLOCK_SIZE, run_keys::INCENSE_ROLLS_IN_BLOCK)) return;
  // The copy is marked used before the shops left are worked out again, because that figure
  // multiplies by the copies held. Only when it reaches 0 is the active id replaced, which lets
  // the next copy carry on with a fresh block.
  mark_trinket_used(get_active_incense_id());
  if (get_incense_shops_left() <= 0) blackboard[key_of(run_keys::INCENSE_ACTIVE_ID)] = std::string(INCENSE_NONE);
}

// --- Arcade coins and free rerolls. ---

int RunData::get_arcade_coin_rerolls_left() const {
  const int copies = held_copies(ARCADE_COINS_ID);
  if (copies == 0) return 0;
  return uses_left(blackboard, run_keys::ARCADE_COINS_BANK_SIZE, run_keys::ARCADE_COINS_REROLLS_SPENT, copies);
}

void RunData::arm_arcade_coins(int rerolls_per_copy) {
  // Once a block size is stored, later calls keep it along with the spent count, so arming again
  // cannot refill a block that is partly used.
  if (dict_has(blackboard, run_keys::ARCADE_COINS_BANK_SIZE)) return;
  blackboard[key_of(run_keys::ARCADE_COINS_BANK_SIZE)] = std::max(1, rerolls_per_copy);
  blackboard[key_of(run_keys::ARCADE_COINS_REROLLS_SPENT)] = 0;
}

void RunData::consume_arcade_coin_reroll() {
  if (get_arcade_coin_rerolls_left() <= 0) return;
  if (!count_block_use(blackboard, run_keys::ARCADE_COINS_BANK_SIZE, run_keys::ARCADE_COINS_REROLLS_SPENT)) return;
  mark_trinket_used(std::string(ARCADE_COINS_ID));
}

int RunData::get_free_rerolls_available() const { return free_rerolls + get_arcade_coin_rerolls_left(); }

void RunData::spend_free_reroll() {
  // Plain free rerolls go first, which saves the coins: with 1 free and 2 on coins, the first
  // spend leaves 0 and 2. With neither left, the call changes nothing.
  if (free_rerolls > 0) {
    --free_rerolls;
    return;
  }
  consume_arcade_coin_reroll();
}

// --- Rigged dice. ---

bool RunData::is_rigged_shop_pending() const {
  // However many dice are held, one rigged shop is pending until consume_rigged_shop sets the
  // flag; the dice themselves are not used up here.
  return held_copies(RIGGED_DICE_ID) > 0 && !dict_bool(blackboard, run_keys::SHOP_RIG_SPENT_THIS_ROUND);
}

void RunData::consume_rigged_shop() { blackboard[key_of(run_keys::SHOP_RIG_SPENT_THIS_ROUND)] = true; }

// --- Item budget. ---

void RunData::refund_item_use() {
  const int used = dict_int32(blackboard, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0);
  // The floor at 0 means a refund with no item bought is lost rather than kept as an extra use.
  blackboard[key_of(run_keys::ITEMS_BOUGHT_THIS_ROUND)] = std::max(0, used - 1);
}

// --- Box reveals. ---

void RunData::record_box_reveal(const std::string& source_trinket_id, const std::string& granted_trinket_id) {
  // The list is changed as a local copy, so the new entry counts only once it is written back.
  Dict reveals = dict_array(blackboard, run_keys::PENDING_BOX_REVEALS);
  reveals.push_back(Dict{{"source", source_trinket_id}, {"trinket", granted_trinket_id}});
  blackboard[key_of(run_keys::PENDING_BOX_REVEALS)] = std::move(reveals);
}

void RunData::record_box_gold_reveal(const std::string& source_trinket_id, int amount) {
  if (amount <= 0) return;
  Dict reveals = dict_array(blackboard, run_keys::PENDING_BOX_REVEALS);
  // A gold entry carries "gold" in place of "trinket"; a reader tells the two kinds apart by that
  // key.
  reveals.push_back(Dict{{"source", source_trinket_id}, {"gold", amount}});
  blackboard[key_of(run_keys::PENDING_BOX_REVEALS)] = std::move(reveals);
}

bool RunData::has_pending_box_reveals() const { return !dict_array(blackboard, run_keys::PENDING_BOX_REVEALS).empty(); }

Dict RunData::take_pending_box_reveals() {
  Dict reveals = dict_array(blackboard, run_keys::PENDING_BOX_REVEALS);
  // Removing the key makes a take final: a second call returns an empty list.
  if (blackboard.is_object()) blackboard.erase(key_of(run_keys::PENDING_BOX_REVEALS));
  return reveals;
}

// --- Species paint and smuggled packs. ---

std::vector<std::string> RunData::get_painted_species_ids() const {
  return run_lists::texts(dict_array(blackboard, run_keys::PAINTED_SPECIES));
}

bool RunData::is_species_painted(std::string_view species_id) const {
  const auto painted = get_painted_species_ids();
  return std::find(painted.begin(), painted.end(), species_id) != painted.end();
}

void RunData::apply_species_paint(MonsterInstance* monster) {
  if (!monster || !monster->data) return;
  // A creature that already has the all-type is left alone, so painting it repeatedly adds nothing
  // further.
  if (!is_species_painted(monster->data->id) || monster->has_type(MonsterInstance::ALL_TYPE_ID)) return;
  monster->add_extra_type(MonsterInstance::ALL_TYPE_ID);
}

Dict RunData::get_smuggled_packs() const { return dict_array(blackboard, run_keys::SMUGGLED_PACKS); }

std::vector<std::string> RunData::get_smuggled_species_ids() const {
  std::vector<std::string> ids;
  for (const Dict& pack : get_smuggled_packs())
    if (pack.is_object())
      for (const std::string& id : run_lists::texts(dict_array(pack, "species"))) ids.push_back(id);
  constexpr int UNKNOWN_TIER = 99;
  const GameDatabase* db = GameDatabase::find();
  auto tier_of = [&](const std::string& id) {
    SpeciesRef s = db ? db->get_species_by_id(id) : nullptr;
    return s ? s->tier : UNKNOWN_TIER;
  };
  // Tiers 3, 1, unknown, 1 come out as 1, 1, 3, unknown. The stable sort keeps pack order within a
  // tier, and an id found in several packs appears once for each.
  std::stable_sort(ids.begin(), ids.end(),
                   [&](const std::string& a, const std::string& b) { return tier_of(a) < tier_of(b); });
  return ids;
}

bool RunData::is_species_smuggled(std::string_view species_id) const {
  for (const Dict& pack : get_smuggled_packs()) {
    if (!pack.is_object()) continue;
    const auto ids = run_lists::texts(dict_array(pack, "species"));
    if (std::find(ids.begin(), ids.end(), species_id) != ids.end()) return true;
  }
  return false;
}

// --- Shop type and instance buffs. ---

void RunData::add_shop_type_perm_buff(const std::string& type_id, const std::string& stat_key, double amount) {
  // An unknown key is refused before anything is written, so the stored buffs hold only keys that
  // shop_buff_stat can turn back into a stat.
  if (!shop_buff_stat(stat_key)) {
    log_error(COMPONENT, "Unknown shop enchantment stat key: " + stat_key);
    return;
  }
  Dict all = dict_object(blackboard, run_keys::SHOP_TYPE_PERM_BUFFS);
  Dict per_type = dict_object(all, type_id);
  // Amounts add up per type and stat: 2 and then 3 store 5. Both levels are edited as copies, so
  // the inner one must go back into the outer one before that is stored.
  per_type[stat_key] = dict_real(per_type, stat_key, 0.0) + amount;
  all[type_id] = std::move(per_type);
  blackboard[key_of(run_keys::SHOP_TYPE_PERM_BUFFS)] = std::move(all);
  // Sent after the write, so that listeners read the new total. Creatures already present are not
  // buffed by this method.
  passives_updated.emit();
}

double RunData::get_shop_type_perm_buff(const std::string& type_id, const std::string& stat_key) const {
  return dict_real(dict_object(dict_object(blackboard, run_keys::SHOP_TYPE_PERM_BUFFS), type_id), stat_key, 0.0);
}

void RunData::apply_shop_type_perm_buffs_for_type(MonsterInstance& monster, const std::string& type_id) {
  // Nothing records that a creature received these buffs, so a second call for the same type adds
  // them again. Call it once for each type gained, as fire_pending_buy_charges does.
  const Dict per_type = dict_object(dict_object(blackboard, run_keys::SHOP_TYPE_PERM_BUFFS), type_id);
  for (auto it = per_type.begin(); it != per_type.end(); ++it) {
    const std::optional<int> stat = shop_buff_stat(it.key());
    const double amount = to_real(*it);
    if (stat && amount != 0.0) monster.add_permanent_buff(*stat, amount, 0.0);
  }
}

void RunData::apply_shop_spawn_passives_for_gained_type(MonsterInstance& monster, const std::string& type_id) {
  // The loop walks a copy because a passive is handed the run and may change the run's own list
  // while it is being called.
  const std::vector<PassiveRef> list = _passives_shop_monster_spawned;
  for (const PassiveRef& p : list) p->on_monster_gained_type(monster, type_id, *this);
}

void RunData::add_shop_instance_perm_buff(MonsterInstance& monster, const std::string& stat_key, double amount) {
  const std::optional<int> stat = shop_buff_stat(stat_key);
  if (!stat) {
    log_error(COMPONENT, "Unknown shop blessing stat key: " + stat_key);
    return;
  }
  Dict blessings = dict_object(monster.blackboard, run_keys::SHOP_INSTANCE_PERM_BUFFS);
  // The running total stays on the creature's blackboard, while the buff below adds just the new
  // amount; passing the total there would count earlier blessings twice.
  blessings[stat_key] = dict_real(blessings, stat_key, 0.0) + amount;
  monster.blackboard[key_of(run_keys::SHOP_INSTANCE_PERM_BUFFS)] = std::move(blessings);
  monster.add_permanent_buff(*stat, amount);
}

// --- Armed buy charges. ---

void RunData::fire_pending_buy_charges(MonsterInstance& bought) {
  const std::string charges_key(MonsterInstance::PENDING_BUY_CHARGES_KEY);
  // A granted type can open another holder's gate, so passes repeat until one fires nothing.
  for (bool fired = true; fired;) {
    fired = false;
    for (const MonsterRef& holder : team_and_bench()) {
      if (!holder->blackboard.is_object() || !holder->blackboard.contains(charges_key)) continue;
      // The gate names are collected first, since firing erases entries from the dictionary they
      // come from.
      std::vector<std::string> gates;
      const Dict& armed = holder->get_pending_buy_charges();
      for (auto it = armed.begin(); it != armed.end(); ++it) gates.push_back(it.key());
      for (const std::string& gate : gates) {
        // An empty gate accepts any purchase.
        if (!gate.empty() && !bought.has_type(gate)) continue;
        Dict& charges = holder->blackboard[charges_key];
        // Looked up afresh for each gate, because the passives called for an earlier charge may
        // have changed the holder's charges.
        if (!charges.is_object() || !charges.contains(gate)) continue;
        // This has to be a copy: the entry is erased before its types and stats are read.
        const Dict charge = charges[gate];
        // A charge that would give this creature nothing stays armed for a later purchase.
        if (!charge_would_land(charge, bought)) continue;
        // Erased before anything is granted, so passives that run during the grant do not find the
        // charge still armed.
        charges.erase(gate);
        // After this erase the reference `charges` points at a removed entry and must not be used
        // again.
        if (charges.empty()) holder->blackboard.erase(charges_key);

        for (const std::string& type : run_lists::texts(dict_array(charge, "types"))) {
          // Checked for each type, so one that the creature has, or has just gained, does not
          // bring its shop buffs a second time.
          if (bought.has_type(type)) continue;
          bought.add_granted_type(type);
          apply_shop_type_perm_buffs_for_type(bought, type);
          apply_shop_spawn_passives_for_gained_type(bought, type);
        }
        const Dict stats = dict_object(charge, "stats");
        for (auto it = stats.begin(); it != stats.end(); ++it) {
          const std::optional<int> stat = shop_buff_stat(it.key());
          const double amount = to_real(*it);
          if (stat && amount != 0.0) bought.add_permanent_buff(*stat, amount);
        }
        fired = true;
        // With the last charge gone the key is gone too; going on would index it again and put an
        // empty entry back.
        if (!holder->blackboard.contains(charges_key)) break;
      }
    }
  }
}

// --- Free buys. ---

void RunData::mark_next_buy_charge_claimant(const Passive* claimant) {
  // The claim stores the passive's dynamic class, not the object, so two passives of the same
  // class count as one claimant.
  if (claimant)
    _buy_charge_claimant = std::type_index(typeid(*claimant));
  else
    _buy_charge_claimant.reset();
}

bool RunData::is_current_buy_charge_claimed_by_other(const Passive& passive) const {
  // With no claim set, no passive is shut out.
  return _buy_charge_claimant.has_value() && *_buy_charge_claimant != std::type_index(typeid(passive));
}

void RunData::clear_buy_flags() {
  _free_recruit_in_progress = false;
  _buy_already_free_without_charges = false;
  _buy_charge_claimant.reset();
}

// --- Battle reverts. ---

void RunData::restore_battle_transforms(bool include_evolutions) {
  // Species come from the installed catalog, as every species change does.
  const MonsterCatalog* db = MonsterCatalog::current();
  for (const auto* list : {&team, &bench, &overflow})
    for (const MonsterRef& m : *list) {
      // The lists can hold empty slots.
      if (!m) continue;
      const std::string revert_id = dict_str(m->blackboard, run_keys::BATTLE_TRANSFORM_REVERT_ID);
      if (revert_id.empty()) continue;
      // A skipped evolution keeps both marks, so a later call that includes evolutions can still
      // revert it.
      if (!include_evolutions && dict_bool(m->blackboard, run_keys::BATTLE_TRANSFORM_IS_EVOLUTION)) continue;
      // Both marks go before the species lookup, so a creature whose old species is not found
      // keeps its present form and is not tried again.
      m->blackboard.erase(key_of(run_keys::BATTLE_TRANSFORM_REVERT_ID));
      m->blackboard.erase(key_of(run_keys::BATTLE_TRANSFORM_IS_EVOLUTION));
      if (SpeciesRef species = db ? db->get_species_by_id(revert_id) : nullptr) m->change_species(species);
    }
}

void RunData::restore_battle_levels() {
  for (const auto* list : {&team, &bench, &overflow})
    for (const MonsterRef& m : *list) {
      if (!m || !dict_has(m->blackboard, run_keys::BATTLE_LEVEL_REVERT)) continue;
      const int stored = dict_int32(m->blackboard, run_keys::BATTLE_LEVEL_REVERT, m->level);
      m->blackboard.erase(key_of(run_keys::BATTLE_LEVEL_REVERT));
      // The stored level is held between 1 and the creature's maximum: with a maximum of 5, a
      // stored 7 becomes 5 and a stored 0 becomes 1. The recalculation has to follow, once the
      // level is set.
      m->level = std::max(1, std::min(stored, m->get_max_level()));
      m->_recalculate_all();
    }
}

// --- Mythical item tally. ---

void RunData::update_mythical_item_tally() {
  MonsterList faeblooms;
  for (const auto* list : {&team, &bench, &overflow})
    for (const MonsterRef& m : *list)
      if (m && is_faebloom(*m)) faeblooms.push_back(m);
  int64_t tally = dict_int(blackboard, run_keys::MYTHICAL_ITEMS_USED, 0);
  for (const MonsterRef& m : faeblooms)
    tally = std::max(tally, dict_int(m->blackboard, run_keys::FAEBLOOM_MYTHICAL_USED, 0));
  // With nothing counted yet, no keys are written to any blackboard.
  if (tally <= 0) return;
  blackboard[key_of(run_keys::MYTHICAL_ITEMS_USED)] = tally;
  for (const MonsterRef& m : faeblooms) m->blackboard[key_of(run_keys::FAEBLOOM_MYTHICAL_USED)] = tally;
}

}  // namespace kelvari

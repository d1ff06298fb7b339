/*
 * Implements trinket effects on stats, shop odds, gold, player HP and trinket copies, on top of
 * helpers that read a run. Ongoing buffs are added with the passive itself as their source and
 * removed by that source in cleanup, while permanent shop buffs pass no source. The run helpers
 * work on whichever RunAccess they are given; add_gold alone compares it with the manager's run,
 * so that live gold goes through the manager. Descriptions are built from the same fields the
 * effects use, so a changed amount shows in both.
 */
#include "game/scripts/trinkets/common_passives.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numbers.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/run_manager.h"
#include "game/services/user_services.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

namespace trinket_kit {

int held_copies(const RunAccess& run_data, std::string_view trinket_id) {
  // Duplicates count separately: an id listed twice among the held trinkets gives 2.
  return static_cast<int>(std::count(run_data.held_trinkets().begin(), run_data.held_trinkets().end(), trinket_id));
}

bool holds(const RunAccess& run_data, std::string_view trinket_id) { return held_copies(run_data, trinket_id) > 0; }

// Empty slots are dropped, so an index into this list is not a team slot. With slots A, empty, B,
// the monster B has index 1 here but slot 2 in team_slot_of.
MonsterList team_row(const RunAccess& run_data) {
  MonsterList out;
  for (const MonsterRef& m : run_data.team)
    if (m) out.push_back(m);
  return out;
}

// Team monsters come first, then the bench. Shelf monsters are not included, and no entry is null,
// so callers can dereference without a check.
MonsterList board(const RunAccess& run_data) {
  MonsterList out = team_row(run_data);
  for (const MonsterRef& m : run_data.bench)
    if (m) out.push_back(m);
  return out;
}

MonsterList shelf(const RunAccess& run_data) { return run_data.shelf_monsters(); }

int team_slot_of(const RunAccess& run_data, const MonsterInstance& monster) {
  // Matches by address, so an equal copy of a team monster, or one on the bench, gives -1.
  for (size_t i = 0; i < run_data.team.size(); ++i)
    if (run_data.team[i].get() == &monster) return static_cast<int>(i);
  return -1;
}

MonsterRef at_team_slot(const RunAccess& run_data, int slot) {
  // The sign is tested before the cast, since a negative slot would turn into a huge unsigned
  // index. Callers get nullptr both for a slot out of range and for an empty one, so one check
  // covers both.
  if (slot < 0 || static_cast<size_t>(slot) >= run_data.team.size()) return nullptr;
  return run_data.team[static_cast<size_t>(slot)];
}

bool owns_type(const RunAccess& run_data, std::string_view type_id) {
  const MonsterList owned = board(run_data);
  return std::any_of(owned.begin(), owned.end(), [&](const MonsterRef& m) { return m->has_type(type_id); });
}

void add_gold(RunAccess& run_data, int amount) {
  RunManager* rm = RunManager::find();
  // The address test keeps a copied run from changing the live run's gold; a copy has its own gold
  // field raised instead.
  if (rm && rm->data().get() == &run_data) {
    rm->set_gold(rm->gold() + amount);
    return;
  }
  run_data.gold += amount;
}

// Both conditions are needed: at 0 lives with the second chance still unused, the answer is false.
bool defeat_ends_run(const RunAccess& run_data) { return run_data.lives() <= 0 && run_data.has_used_second_chance(); }

std::string trigger(int term_id) { return Glossary::get_term(term_id) + "\n"; }

std::string percent_text(double fraction, const StatKey& colour_stat) {
  // Rounds instead of truncating, because a fraction such as 0.29 times 100 can land just below 29
  // and would otherwise show as 28.
  const std::string text = "+" + std::to_string(static_cast<long long>(round_half_away(fraction * 100.0))) + "%";
  const std::string_view colour = Stat::color(colour_stat);
  return colour.empty() ? text : Glossary::colored(colour, text);
}

std::string multiplier_mod_text(const StatKey& multiplier, double fraction) {
  // A negative result means the multiplier has no base stat, and its own name and colour are used
  // instead.
  const int base = Stat::multiplier_base_of(multiplier);
  const StatKey base_stat = base >= 0 ? StatKey(base) : multiplier;
  const std::string text = "+" + std::to_string(static_cast<long long>(round_half_away(fraction * 100.0))) + "% " +
                           tr(Stat::name_key(base_stat));
  const std::string_view colour = Stat::color(base_stat);
  return colour.empty() ? text : Glossary::colored(colour, text);
}

std::string type_text(std::string_view type_id) {
  // Without a database, or with an id it does not know, the text falls back to the plain id.
  if (const GameDatabase* db = GameDatabase::find())
    if (TypeRef type = db->get_type_by_id(std::string(type_id))) return type->name_colored();
  return std::string(type_id);
}

void add_tier_weight(Dict& weights, int tier, int amount) {
  const std::string key = ShopManager::tier_key(tier);
  // Anything that is not an object is replaced by an empty one, dropping what it held, so the
  // keyed access below works.
  if (!weights.is_object()) weights = Dict::object();
  // Integers are tested first because they also count as numbers. This way 5 plus 2 stays the
  // integer 7, while 2.5 plus 1 stays the fraction 3.5. A missing or non-numeric entry simply
  // becomes the amount.
  if (weights.contains(key) && weights[key].is_number_integer()) {
    weights[key] = weights[key].get<int64_t>() + amount;
  } else if (weights.contains(key) && weights[key].is_number()) {
    weights[key] = weights[key].get<double>() + amount;
  } else {
    weights[key] = amount;
  }
}

bool lure_offerable(const RunAccess& run_data) {
  return run_data.trainer_id != "gentleman" && !holds(run_data, "vip_pass");
}

int games_played() {
  const UserServices* user = services().find<UserServices>();
  // A missing user service and a missing profile both end as 0 games.
  const auto profile = user ? user->profile() : std::nullopt;
  return profile ? profile->games_played : 0;
}

}  // namespace trinket_kit

using namespace trinket_kit;

// --- BuffTopMiddlePassive ---

std::string BuffTopMiddlePassive::get_description() {
  return tr("trinket.passive.buff_top_middle",
            Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(buff_stat, buff_amount)}});
}

Task<void> BuffTopMiddlePassive::on_equip(RunAccess& run_data) {
  // An empty slot is fine here: nothing is buffed, and apply_ongoing_modifiers tests the slot
  // again for each monster it is given.
  if (MonsterRef m = at_team_slot(run_data, SLOT)) m->add_ongoing_buff(this, buff_stat, buff_amount);
  co_return;
}

void BuffTopMiddlePassive::apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) {
  if (at_team_slot(run_data, SLOT).get() == &monster) monster.add_ongoing_buff(this, buff_stat, buff_amount);
}

void BuffTopMiddlePassive::cleanup(RunAccess& run_data) {
  // Searches the whole team instead of SLOT alone, so a monster that has moved to another team
  // slot since it was buffed still loses the buff.
  for (const MonsterRef& m : team_row(run_data)) m->remove_ongoing_buffs_from_source(this);
}

Dict BuffTopMiddlePassive::get_board_marker() { return Dict{{"marker", "crown"}, {"slots", Dict::array({SLOT})}}; }

// --- BuffTeamPassive ---

std::string BuffTeamPassive::get_description() {
  const std::string stat_mod = Stat::get_formatted_stat_mod_text(buff_stat, buff_amount);
  if (target_type_id.empty()) return tr("trinket.passive.stat_gain", Dict{{"stat_mod", stat_mod}});
  return tr("trinket.passive.typed_stat_gain", Dict{{"stat_mod", stat_mod}, {"type", type_text(target_type_id)}});
}

bool BuffTeamPassive::applies_to(const MonsterInstance& monster) const {
  // An empty target type means every monster qualifies; this is the one test shared by on_equip
  // and apply_ongoing_modifiers.
  return target_type_id.empty() || monster.has_type(target_type_id);
}

bool BuffTeamPassive::meets_requirements(RunAccess& run_data) {
  // A typed buff needs at least one monster of that type on the team or bench; an untyped one is
  // met even with no monsters.
  return target_type_id.empty() || owns_type(run_data, target_type_id);
}

Task<void> BuffTeamPassive::on_equip(RunAccess& run_data) {
  // The bench is buffed as well as the team, which is why cleanup walks the same board.
  for (const MonsterRef& m : board(run_data))
    if (applies_to(*m)) m->add_ongoing_buff(this, buff_stat, buff_amount);
  co_return;
}

void BuffTeamPassive::apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) {
  if (applies_to(monster)) monster.add_ongoing_buff(this, buff_stat, buff_amount);
}

void BuffTeamPassive::cleanup(RunAccess& run_data) {
  // No applies_to test here: a monster that lost the target type after being buffed must still
  // have the buff removed.
  for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
}

// --- CDRShopPassive ---

std::string CDRShopPassive::get_description() {
  return tr("trinket.passive.cdr_shop", Dict{{"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN_SPEED)},
                                             {"percent", percent_text(cooldown_speed, Stat::COOLDOWN_SPEED)}});
}

void CDRShopPassive::on_shop_monster_spawned(MonsterInstance& monster, RunAccess&) {
  // Permanent, with no source passed, so it is not tied to this passive the way the ongoing buffs
  // are.
  monster.add_permanent_buff(Stat::COOLDOWN_SPEED, cooldown_speed, 0.0);
}

// --- Duplicator ---

std::string Duplicator::get_description() {
  const std::string trinket = Glossary::get_term(Term::TRINKET);
  if (copy_ct == 1) return tr("trinket.passive.duplicator_single", Dict{{"trinket", trinket}});
  return tr("trinket.passive.duplicator_plural", Dict{{"trinket", trinket}, {"amount", copy_ct}});
}

int Duplicator::on_get_trinket_copy_count(int) { return copy_ct; }

bool Duplicator::meets_requirements(RunAccess& run_data) { return run_data.get_next_trinket_copy_total(0) <= 1; }

void Duplicator::on_trinket_gained(const std::string& new_trinket_id, RunAccess& run_data, bool from_gift,
                                   bool is_player_grant) {
  // On either early return the duplicator is left unspent and waits for a later gift that can be
  // duplicated.
  if (!from_gift || !run_data.is_trinket_duplicable(new_trinket_id)) return;
  // Copy the fields first: spending tears this instance down.
  const std::string own_id = trinket_id;
  const int copies = copy_ct;
  // Spent before the copies are added, so it is already marked used when they arrive.
  run_data.mark_trinket_used(own_id);
  // These come on top of the trinket just gained: with copy_ct at 2, a gift of one leads to two
  // further add_trinket calls.
  for (int i = 0; i < copies; ++i) run_data.add_trinket(new_trinket_id, false, false, is_player_grant);
}

// --- GoldGenPassive ---

std::string GoldGenPassive::get_description() {
  return tr("trinket.passive.gold_gen",
            Dict{{"income", Glossary::get_term(Term::INCOME)}, {"amount", Glossary::gold_text(gold_gain)}});
}

// Must stay equal to what on_round_start adds, or the predicted income and the gold received will
// differ.
int GoldGenPassive::get_predicted_round_gold(RunAccess&) { return gold_gain; }

void GoldGenPassive::on_round_start(RunAccess& run_data) { add_gold(run_data, gold_gain); }

// --- HPBuffPassive, HPPercentBuffPassive ---

std::string HPBuffPassive::get_description() {
  return tr("passive.common.gain_hp",
            Dict{{"amount", Glossary::colored(Glossary::COLOR_HP, "+" + std::to_string(hp_bonus))},
                 {"hp", Glossary::get_term(Term::HP)}});
}

int HPBuffPassive::on_get_player_hp_modifier() { return hp_bonus; }

std::string HPPercentBuffPassive::get_description() {
  const std::string amount = "+" + std::to_string(static_cast<long long>(round_half_away(hp_percent * 100.0))) + "%";
  return tr("passive.common.gain_hp",
            Dict{{"amount", Glossary::colored(Glossary::COLOR_HP, amount)}, {"hp", Glossary::get_term(Term::HP)}});
}

// Returns the fraction, not the displayed number: 0.1 here is shown as +10% in the description.
double HPPercentBuffPassive::on_get_player_hp_percent_modifier() { return hp_percent; }

// --- IncensePassive ---

std::string IncensePassive::get_description() {
  return tr("trinket.passive.incense",
            Dict{{"amount", shops_per_copy}, {"rarity", Glossary::get_rarity_text(rarity_tier)}});
}

// Not met while shops remain on a running incense, so arming a new one does not cut another short.
bool IncensePassive::meets_requirements(RunAccess& run_data) { return run_data.get_incense_shops_left() <= 0; }

Task<void> IncensePassive::on_equip(RunAccess& run_data) {
  run_data.arm_incense(trinket_id, shops_per_copy);
  co_return;
}

bool IncensePassive::is_shop_weight_lock() { return true; }

void IncensePassive::on_calculate_shop_weights(Dict& weights, RunAccess& run_data, bool for_display) {
  // Being held is not enough: the active incense must carry this trinket's id and still have shops
  // left. Otherwise the weights pass through unchanged.
  if (run_data.get_active_incense_id() != trinket_id || run_data.get_incense_shops_left() <= 0) return;
  // A rigged roll keeps its own weights, but a display request skips this test and still shows the
  // incense odds.
  if (!for_display && ShopManager::is_rigging_this_roll(run_data)) return;
  // Discards the weights computed so far. With rarity_tier as the sole entry, that tier holds the
  // whole share, 100 out of 100.
  weights = Dict::object();
  weights[ShopManager::tier_key(rarity_tier)] = 100;
}

// --- Shop spawn buffs ---

std::string ShopBuffPassive::get_description() {
  return tr("trinket.passive.buff_shop", Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(buff_stat, buff_amount)}});
}

void ShopBuffPassive::on_shop_monster_spawned(MonsterInstance& monster, RunAccess&) {
  monster.add_permanent_buff(buff_stat, buff_amount);
}

std::string ShopMultBuffPassive::get_description() {
  // The description takes buff_percent as a fraction, so 0.2 reads as +20%, and the spawn hook
  // passes the same 0.2 on.
  return tr("trinket.passive.buff_shop", Dict{{"stat_mod", multiplier_mod_text(buff_stat, buff_percent)}});
}

void ShopMultBuffPassive::on_shop_monster_spawned(MonsterInstance& monster, RunAccess&) {
  monster.add_permanent_buff(buff_stat, buff_percent, 0.0);
}

std::string TypedShopBuffPassive::get_description() {
  const std::string stat_mod = Stat::get_formatted_stat_mod_text(buff_stat, buff_amount);
  if (target_type_id.empty()) return tr("trinket.passive.buff_shop", Dict{{"stat_mod", stat_mod}});
  return tr("trinket.passive.typed_buff_shop", Dict{{"stat_mod", stat_mod}, {"type", type_text(target_type_id)}});
}

void TypedShopBuffPassive::on_shop_monster_spawned(MonsterInstance& monster, RunAccess&) {
  // Types are checked at the moment of spawning; a monster that gains the target type afterwards
  // is handled by on_monster_gained_type.
  if (target_type_id.empty() || monster.has_type(target_type_id))
    monster.add_permanent_buff(buff_stat, buff_amount, 0.0);
}

void TypedShopBuffPassive::on_monster_gained_type(MonsterInstance& monster, const std::string& type_id, RunAccess&) {
  // An untyped passive does nothing here, because it already buffed the monster at spawn and would
  // otherwise add the amount again for each type gained.
  if (!target_type_id.empty() && target_type_id == type_id) monster.add_permanent_buff(buff_stat, buff_amount, 0.0);
}

}  // namespace kelvari

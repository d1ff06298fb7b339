/*
 * Rolls, prices and restores the shelf. setup either brings back the stored shelf, filling its
 * gaps when asked, or runs _reroll_internal, which reseeds the stream, takes the odds for the shop
 * rank and fills the creature slots before the item slot. The slot rollers share the rng, the
 * spawn pool and the run blackboard, where charges, spawned unique items and the roll counter are
 * kept. The number and order of draws decide the shelf, so an added, dropped or moved draw changes
 * what a given seed produces. The pool must be built before a creature is rolled.
 */
#include "game/shop/shop_manager.h"

#include <algorithm>
#include <utility>

#include "engine/core/ranged_read.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/curated_run.h"
#include "game/run/run_keys.h"
#include "game/run/run_lists.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_potions.h"

namespace kelvari {

namespace {

// Base odds in percent by shop rank; row 0 serves every rank up to 1 and the
// last row every rank from MAX_MEANINGFUL_RANK on. Zero cells are absent tiers.
constexpr int ODDS_ROWS = ShopManager::MAX_MEANINGFUL_RANK;
// Each row adds up to 100, but pick_weighted_tier sums the weights itself, so modified weights may
// have another total.
constexpr int BASE_ODDS[ODDS_ROWS][5] = {
    {100, 0, 0, 0, 0},  // 1 or less
    {90, 10, 0, 0, 0},   {75, 25, 0, 0, 0},   {67, 30, 3, 0, 0},   {55, 30, 15, 0, 0},  {45, 32, 20, 3, 0},
    {30, 40, 25, 5, 0},  {25, 30, 35, 10, 0}, {20, 25, 38, 15, 2}, {15, 20, 40, 20, 5}, {10, 20, 35, 25, 10},
    {5, 15, 30, 35, 15}, {1, 10, 30, 39, 20}, {1, 2, 20, 47, 30},  // 14 and above
};

// Reverses tier_key. A key that doesn't start with a number gives 0, which is below the real
// tiers: it never raises a maximum, and a species lookup with it finds nothing.
int tier_of_key(const std::string& key) {
  try {
    return std::stoi(key);
  } catch (...) {
    return 0;
  }
}

// A slot that holds a null ItemRef doesn't count as an item.
bool is_item(const ShelfContent& c) { return std::holds_alternative<ItemRef>(c) && std::get<ItemRef>(c); }

// `pool` without the ids of `avoid`, unless that leaves nothing.
std::vector<ItemRef> avoiding(std::vector<ItemRef> pool, const std::vector<std::string>& avoid) {
  if (avoid.empty()) return pool;
  std::vector<ItemRef> kept;
  for (const ItemRef& item : pool)
    if (!run_lists::contains(avoid, item->id)) kept.push_back(item);
  // Repeating an offer is preferred to having none, so a non-empty pool always gives a non-empty
  // result. Callers rely on this when they take a remainder by the pool size.
  return kept.empty() ? pool : kept;
}

}  // namespace

ShopManager::ShopManager(std::shared_ptr<RunData> run_data) : _run(std::move(run_data)) {}

// ============================== Odds ==============================

Dict ShopManager::_base_tier_weights(int rank) {
  // Rank 0 reads row 0, rank 5 row 4, and rank 20 row 13, the last one.
  const int row = std::clamp(rank, 1, MAX_MEANINGFUL_RANK) - 1;
  Dict weights = Dict::object();
  for (int t = 0; t < 5; ++t)
    if (BASE_ODDS[row][t] > 0) weights[tier_key(t + 1)] = BASE_ODDS[row][t];
  return weights;
}

Dict ShopManager::get_tier_weights(int rank, bool for_display) {
  Dict weights = _base_tier_weights(rank);
  // The modifiers come from the live run, whichever rank is asked for. Without a live run the base
  // odds are returned unchanged.
  const LiveRunSource* live = services().find<LiveRunSource>();
  if (const RunAccess* run = live ? live->live_run() : nullptr)
    const_cast<RunAccess*>(run)->apply_shop_weight_modifiers(weights, for_display);
  return weights;
}

int ShopManager::get_highest_base_tier(int rank) {
  const int row = std::clamp(rank, 1, MAX_MEANINGFUL_RANK) - 1;
  int highest = 1;
  for (int t = 0; t < 5; ++t)
    if (BASE_ODDS[row][t] > 0) highest = t + 1;
  return highest;
}

// Applies the modifiers of the run passed in, not those of the live run, and in display mode. A
// positive weight on tier 6 is reported as 5, and 1 is the lowest answer even if no weight is
// positive.
int ShopManager::get_highest_shown_tier(RunAccess& run_data) {
  Dict weights = _base_tier_weights(run_data.shop_rank);
  run_data.apply_shop_weight_modifiers(weights, true);
  int highest = 1;
  for (const auto& [key, value] : weights.items())
    if (value.is_number() && value.get<double>() > 0) highest = std::max(highest, tier_of_key(key));
  return std::min(highest, 5);
}

// The flag is up just while _reroll_internal fetches its weights, so refilling single slots or
// asking for odds to display is never taken for the rigged roll.
bool ShopManager::is_rigging_this_roll(const RunAccess& run_data) {
  return _rolling_full_shelf && run_data.is_rigged_shop_pending();
}

int ShopManager::get_item_uses_left(RunAccess& run_data, const ShelfContent& item_slot_content) {
  const int budget = run_data.get_shop_item_budget();
  // With a budget of 2 and one item bought, 1 use is left; with three bought the difference is
  // negative and becomes 0.
  const int left = std::max(0, budget - dict_int32(run_data.blackboard, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0));
  // Berries and potions can still be used once the budget is spent, so they report one use. They
  // are matched by id because the shelf holds priced copies. A budget of 0 gets no such exception.
  if (left == 0 && budget > 0 && is_item(item_slot_content)) {
    const GameDatabase& db = GameDatabase::get();
    const ItemRef& item = std::get<ItemRef>(item_slot_content);
    for (const auto* list : {&db.get_berry_items(), &db.get_potion_items()})
      for (const ItemRef& known : *list)
        if (known->id == item->id) return 1;
  }
  return left;
}

int ShopManager::reroll_cost() const { return _run->get_free_rerolls_available() > 0 ? 0 : REROLL_COST; }

// ============================== Draws ==============================

void ShopManager::advance_shop_rng() {
  // With run seed 42 and counter 3, the text "42:shop:3" is hashed into the seed and 4 is stored
  // for the next roll. The counter stops at MAX_SEQUENCE instead of running past it.
  const int64_t n = dict_ranged_whole(_run->blackboard, SHOP_ROLL_SEQ_KEY, 0, 0, run_keys::MAX_SEQUENCE);
  _run->blackboard[std::string(SHOP_ROLL_SEQ_KEY)] = std::min(n + 1, run_keys::MAX_SEQUENCE);
  rng.seed(fnv1a32(std::to_string(_run->seeds().current_seed) + ":shop:" + std::to_string(n)));
}

// With weights 75 for tier 1 and 25 for tier 2, a draw of 80 passes the running sum 75 and stops
// at 100, giving tier 2. Both loops must skip and clamp the same entries, or the draw could exceed
// the running sum. If no weight is positive, tier 1 is returned without using a draw.
int ShopManager::pick_weighted_tier(const Dict& weights) {
  int64_t total = 0;
  for (const auto& [key, value] : weights.items())
    if (value.is_number()) total += std::max<int64_t>(0, value.get<int64_t>());
  if (total <= 0) return 1;
  const int64_t draw = rng.randi_range(1, total);
  int64_t running = 0;
  for (const auto& [key, value] : weights.items()) {
    if (!value.is_number()) continue;
    const int64_t w = std::max<int64_t>(0, value.get<int64_t>());
    if (w == 0) continue;
    running += w;
    if (running >= draw) return tier_of_key(key);
  }
  return 1;
}

// The pool keeps maxed species too; they are filtered out at each pick, so maxing a species needs
// no rebuild.
void ShopManager::rebuild_spawn_pool() {
  _spawn_pool.clear();
  const std::vector<SpeciesRef> species = PortalPotion::active_today(_run.get())
                                              ? PortalPotion::foreign_species(_run->active_set_id)
                                              : _run->get_species_roster();
  for (const SpeciesRef& s : species)
    if (s) _spawn_pool[s->tier].push_back(s);
}

SpeciesRef ShopManager::_get_random_species_from_pool(int tier) {
  const std::vector<std::string> excluded = _run->get_maxed_species_ids();
  // An exhausted tier falls to the next lower one, never to a higher one. If tier 3 has nothing
  // left, tier 2 is tried, then tier 1; a null result means none had a species, and no draw is
  // used.
  for (int t = tier; t >= 1; --t) {
    auto found = _spawn_pool.find(t);
    if (found == _spawn_pool.end()) continue;
    std::vector<SpeciesRef> left;
    for (const SpeciesRef& s : found->second)
      if (!run_lists::contains(excluded, s->id)) left.push_back(s);
    if (!left.empty()) return left[rng.next_u32() % static_cast<uint32_t>(left.size())];
  }
  return nullptr;
}

// ============================== Slots ==============================

void ShopManager::roll_monster_slot(int index, const Dict& tier_weights) {
  ShelfContent& slot = current_shop_items.at(static_cast<size_t>(index));
  const int tier = pick_weighted_tier(tier_weights);
  SpeciesRef species = _get_random_species_from_pool(tier);
  if (!species) {
    // Without a species the slot stays empty, and the shiny draw isn't made.
    slot = std::monostate{};
    return;
  }
  double bonus = 0.0;
  for (const PassiveRef& p : _run->_passives_shiny_chance) bonus += p->on_get_shiny_chance_bonus();
  // The bonuses are added together and scale the base chance: a total of 1.0 turns 1 in 200 into 1
  // in 100.
  const double chance = SHINY_CHANCE * (1.0 + bonus);
  // The draw is made either way, so holding shinies back leaves the stream as it was.
  const bool shiny = rng.randf() <= chance && !CuratedRun::suppress_random_shinies(_run.get());
  MonsterRef mon = MonsterInstance::create(species, shiny);
  if (shiny) SignalBus::get().shiny_spawned.emit();
  prepare_shelf_monster(*mon);
  slot = mon;
}

// Once the budget is used up, the slot still offers an item if a charge can be turned into a
// brewable potion or a berry. A budget of 0 rules out both. No draw is made here.
bool ShopManager::_item_slot_rolls_item() {
  const int budget = _run->get_shop_item_budget();
  if (budget <= 0) return false;
  if (dict_int32(_run->blackboard, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0) < budget) return true;
  const GameDatabase& db = GameDatabase::get();
  if (dict_int32(_run->blackboard, POTION_CHARGES_KEY, 0) > 0)
    for (const ItemRef& potion : db.get_potion_items())
      if (potion->can_be_brewed(*_run)) return true;
  return dict_int32(_run->blackboard, BERRY_CHARGES_KEY, 0) > 0 && !db.get_berry_items().empty();
}

void ShopManager::_roll_item_slot(int index, const Dict& tier_weights) {
  // Charged potions come before berries, and both before ordinary items. A failed attempt spends
  // neither a charge nor a draw, so the roll below starts from the same point in the stream.
  if (_try_roll_potion_slot(index, tier_weights) || _try_roll_berry_slot(index)) return;
  const GameDatabase& db = GameDatabase::get();
  int tier = _run->get_shop_item_tier(pick_weighted_tier(tier_weights));
  if (tier < MYTHICAL_TIER) {
    const double chance = _run->get_shop_mythical_item_chance();
    // The mythical draw is made only when there is a chance of one, so gaining or losing that
    // chance shifts the later draws of this shelf.
    if (chance > 0 && rng.randf() < chance) tier = MYTHICAL_TIER;
  }
  const std::vector<std::string> spawned_unique =
      run_lists::texts(dict_array(_run->blackboard, run_keys::SPAWNED_UNIQUE_ITEMS));
  std::vector<ItemRef> candidates;
  for (const ItemRef& item : db.items_db) {
    if (item->tier != tier) continue;
    if (item->unique_per_round && run_lists::contains(spawned_unique, item->id)) continue;
    // The shelf is checked as filled so far, which is why the item slot is rolled after the
    // creatures.
    if (!item->can_appear_in_shop(*_run) || !item->can_use_with_shelf(current_shop_items)) continue;
    candidates.push_back(item);
  }
  candidates = avoiding(std::move(candidates), run_lists::texts(dict_array(_run->blackboard, LAST_SHOP_ITEMS_KEY)));
  if (candidates.empty()) {
    // The creature roll picks its own tier again; the item tier drawn above isn't reused.
    roll_monster_slot(index, tier_weights);
    return;
  }
  const ItemRef& chosen = candidates[rng.next_u32() % static_cast<uint32_t>(candidates.size())];
  if (chosen->unique_per_round) {
    Dict& list = _run->blackboard[std::string(run_keys::SPAWNED_UNIQUE_ITEMS)];
    // A missing or malformed entry is replaced by an empty list before the id is appended.
    if (!list.is_array()) list = Dict::array();
    list.push_back(chosen->id);
  }
  current_shop_items.at(static_cast<size_t>(index)) = price_shop_item(chosen);
}

bool ShopManager::_try_roll_potion_slot(int index, const Dict& tier_weights) {
  const int charges = dict_int32(_run->blackboard, POTION_CHARGES_KEY, 0);
  if (charges <= 0) return false;
  std::vector<ItemRef> brewable;
  for (const ItemRef& potion : GameDatabase::get().get_potion_items())
    if (potion->can_be_brewed(*_run)) brewable.push_back(potion);
  if (brewable.empty()) return false;

  const Dict last = dict_object(_run->blackboard, LAST_POTION_KEY);
  // In round 5 only a potion recorded in round 4 is avoided here; an older one may return.
  if (dict_int(last, "round", -1) == _run->current_round - 1) {
    const std::string yesterday = dict_str(last, "id", "");
    brewable = avoiding(std::move(brewable), {yesterday});
  }
  int top = 1;
  for (const ItemRef& p : brewable) top = std::max(top, p->tier);

  // The tier is capped at the best brewable one. With potions of tiers 1 and 3, a roll of 5
  // becomes 3, and a roll of 2 finds nothing at 2 and falls to 1.
  const int tier = std::min(_run->get_shop_item_tier(pick_weighted_tier(tier_weights)), top);
  std::vector<ItemRef> pool;
  for (int t = tier; t >= 1 && pool.empty(); --t)
    for (const ItemRef& p : brewable)
      if (p->tier == t) pool.push_back(p);
  // If all brewable potions lie above the rolled tier, any of them may be offered.
  if (pool.empty()) pool = brewable;
  pool = avoiding(std::move(pool), run_lists::texts(dict_array(_run->blackboard, LAST_SHOP_ITEMS_KEY)));

  // The charge is spent after the last early return, so it is never lost without a potion.
  _run->blackboard[std::string(POTION_CHARGES_KEY)] = charges - 1;
  const ItemRef& chosen = pool[rng.next_u32() % static_cast<uint32_t>(pool.size())];
  _run->blackboard[std::string(LAST_POTION_KEY)] = Dict{{"id", chosen->id}, {"round", _run->current_round}};
  current_shop_items.at(static_cast<size_t>(index)) = price_shop_item(chosen);
  return true;
}

bool ShopManager::_try_roll_berry_slot(int index) {
  const int charges = dict_int32(_run->blackboard, BERRY_CHARGES_KEY, 0);
  const std::vector<ItemRef>& berries = GameDatabase::get().get_berry_items();
  if (charges <= 0 || berries.empty()) return false;
  // Berries are picked evenly, without a tier roll.
  const std::vector<ItemRef> pool =
      avoiding(berries, run_lists::texts(dict_array(_run->blackboard, LAST_SHOP_ITEMS_KEY)));
  _run->blackboard[std::string(BERRY_CHARGES_KEY)] = charges - 1;
  const ItemRef& chosen = pool[rng.next_u32() % static_cast<uint32_t>(pool.size())];
  current_shop_items.at(static_cast<size_t>(index)) = price_shop_item(chosen);
  return true;
}

ItemRef ShopManager::price_shop_item(const ItemRef& item) {
  if (!item) return nullptr;
  // Records are shared and read-only, so the shelf always gets its own copy.
  // The base is the record's cost, or for an item without a record the cost
  // its first pricing started from, so repricing a priced copy never compounds.
  const ItemRef record = GameDatabase::get().get_item_by_id(item->id);
  const int own_base = record ? record->cost : item->shelf_base_cost.value_or(item->cost);
  const Dict state = dict_object(_run->item_state, item->id);
  // A record cost of 4 with a stored cost_mod of -1 gives a base of 3, which the run then adjusts.
  // The final price can't go below 0.
  const int base = own_base + dict_int32(state, "cost_mod", 0);
  auto priced = std::make_shared<ItemData>(*item);
  priced->shelf_base_cost = own_base;
  priced->cost = std::max(0, _run->get_shop_item_cost(base));
  return priced;
}

void ShopManager::prepare_shelf_monster(MonsterInstance& mon) {
  // Used both for fresh creatures and when passives change, where the old buffs are reset first so
  // they don't stack.
  _run->prepare_shop_monster(mon);
  GlimmerPotion::force_shelf_shiny(_run.get(), &mon);
}

void ShopManager::roll_last_slot(const Dict& tier_weights) {
  if (_item_slot_rolls_item()) {
    _roll_item_slot(TOTAL_SLOTS - 1, tier_weights);
  } else {
    roll_monster_slot(TOTAL_SLOTS - 1, tier_weights);
  }
}

// ============================== Rolls ==============================

void ShopManager::_reroll_internal(bool animate) {
  advance_shop_rng();
  // Emptied first, so that checks against the shelf don't see the offers being replaced.
  current_shop_items.assign(TOTAL_SLOTS, std::monostate{});
  _rolling_full_shelf = true;
  const Dict weights = get_tier_weights(_run->shop_rank);
  _rolling_full_shelf = false;
  for (int i = 0; i < MONSTER_SLOTS; ++i) roll_monster_slot(i, weights);
  roll_last_slot(weights);
  _try_place_banked_mythical(true);
  shop_updated.emit(current_shop_items, animate);
  // Spent after the weights were taken, as those may depend on it. A roll that uses up the rig
  // leaves the incense unconsumed.
  if (_run->is_rigged_shop_pending()) {
    _run->consume_rigged_shop();
  } else {
    _run->consume_incense_shop();
  }
}

void ShopManager::setup(int64_t seed_val) {
  rng.seed(static_cast<uint64_t>(seed_val));
  rebuild_spawn_pool();
  current_shop_items.assign(TOTAL_SLOTS, std::monostate{});
  // Any stored shelf comes back as it was, also one the player bought empty:
  // rolling a fresh one there would hand out free offers on every reload.
  // Only the round start clears the stored shelf.
  if (!_run->shop_content.empty()) {
    current_shop_items = _run->shop_content;
    // Guarantees that the fixed slot indices are valid, whatever length was stored.
    current_shop_items.resize(TOTAL_SLOTS);
    is_shop_frozen = _run->is_shop_frozen_next_round;
    if (dict_bool(_run->blackboard, run_keys::REFILL_FROZEN_SHOP, false)) {
      // Banked species get the empty slots first; random rolls fill what remains.
      _try_place_banked_mythical(false);
      const Dict weights = get_tier_weights(_run->shop_rank);
      bool reseeded = false;
      for (int i = 0; i < TOTAL_SLOTS; ++i) {
        if (!std::holds_alternative<std::monostate>(current_shop_items[static_cast<size_t>(i)])) continue;
        // One reseed covers the whole refill, and a shelf without gaps leaves the roll counter
        // alone.
        if (!reseeded) advance_shop_rng();
        reseeded = true;
        if (i < MONSTER_SLOTS) {
          roll_monster_slot(i, weights);
        } else {
          roll_last_slot(weights);
        }
      }
      // Cleared once served, or a reload would refill slots the player has since bought empty.
      _run->blackboard.erase(std::string(run_keys::REFILL_FROZEN_SHOP));
    }
    // While random shinies are held back, an authored shiny is the player's first.
    if (CuratedRun::suppress_random_shinies(_run.get()) && CuratedRun::shelf_has_shiny(current_shop_items))
      SignalBus::get().shiny_spawned.emit();
    shop_updated.emit(current_shop_items, false);
  } else {
    is_shop_frozen = false;
    _reroll_internal(false);
  }
  connect_run_signals();
  shop_updated.emit(current_shop_items, false);
  reroll_cost_updated.emit(reroll_cost());
  freeze_state_changed.emit(is_shop_frozen);
  // Board creatures lose the buffs of the last screen, and saved and authored
  // shelves come back unpriced and unprepared: the two reactions rebuild both.
  for (const MonsterList* list : {&_run->team, &_run->bench})
    for (const MonsterRef& m : *list)
      if (m) m->reset_ongoing_modifiers();
  // The indices are refreshed only if the manager holds this same run, and before the team
  // reaction recomputes the passives.
  if (RunManager* manager = RunManager::find(); manager && manager->data() == _run) manager->_update_monster_indices();
  _on_team_updated();
  _on_passives_updated();
  // Comes last so that the saved shelf is the priced and prepared one.
  request_auto_save();
}

void ShopManager::connect_run_signals() {
  // Repeated set-ups must not connect twice, or one change would trigger its reaction several
  // times.
  if (_connections.size() > 0) return;
  _connections += _run->passives_updated.connect([this] { _on_passives_updated(); });
  _connections += _run->species_roster_changed.connect([this] { rebuild_spawn_pool(); });
  if (RunManager* manager = RunManager::find())
    _connections += manager->team_updated.connect([this] { _on_team_updated(); });
  // A sale also blocks purchases briefly, so a second click of the same gesture doesn't buy.
  _connections += SignalBus::get().monster_sold.connect([this] { _arm_purchase_lockout(); });
}

}  // namespace kelvari

// Shop items with behaviour of their own, tiers 1 to 6.

#include "game/scripts/items/bespoke_items.h"

#include <algorithm>

#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

namespace item_kit {

// Implements shop items that need code of their own, from buffs and level-ups to gold, lives, shop
// rank and new creatures. A use arrives in execute with an ItemContext; the item finds the run or
// shop it acts on, changes it and returns true, or returns false when it cannot take effect.
// Changes to gold, rerolls, levels and the board go through the run manager when manager_of finds
// that the run is the live one, and straight into the RunAccess record otherwise. PickOneItem
// carries the shared flow for drawing one owned creature, SpawnPoolItem the one for drawing a new
// creature.
RunAccess* run_of(const ItemContext& context) {
  if (context.run_data) return context.run_data;
  RunManager* rm = RunManager::find();
  return rm && rm->data() ? rm->data().get() : nullptr;
}

// Compares addresses, not contents: a separate copy of the live run gets nullptr even when its
// data is equal, and so does a null run. Callers take nullptr as the sign to edit the record
// directly, which keeps changes to a detached run out of the live one.
RunManager* manager_of(const RunAccess* run) {
  RunManager* rm = RunManager::find();
  return rm && run && rm->data().get() == run ? rm : nullptr;
}

void level_up_once(RunAccess* run, const MonsterRef& monster) {
  if (RunManager* rm = manager_of(run)) {
    rm->apply_instant_level_up(monster, 1);
    return;
  }
  // level_up is given a target level here, not a step, capped at the creature's maximum: at level
  // 3 of 4 it is asked for 4, and at level 4 of 4 for 4 again.
  monster->level_up(std::min(monster->level + 1, monster->get_max_level()));
  // The manager path has already returned, so this notification is for detached runs; with a null
  // run the creature still levels but no run is told.
  if (run) run->notify_monster_level_up(*monster);
}

// Off the live run the first empty slot wins, team before bench: a team with slots 0 and 2 filled
// takes the creature in slot 1. is_purchase matters to the manager path alone.
void add_to_board(RunAccess* run, const MonsterRef& monster, bool is_purchase) {
  if (RunManager* rm = manager_of(run)) {
    rm->add_monster_auto(monster, is_purchase);
    return;
  }
  if (!run) return;
  for (MonsterList* list : {&run->team, &run->bench}) {
    for (MonsterRef& slot : *list) {
      if (!slot) {
        slot = monster;
        return;
      }
    }
  }
  // With no empty slot on team or bench the creature is kept in overflow instead of being dropped.
  run->overflow.push_back(monster);
}

}  // namespace item_kit

namespace {

using item_kit::run_of;

std::string stat_mod(const StatKey& stat, double amount) { return Stat::get_formatted_stat_mod_text(stat, amount); }

// Skips slots that hold something other than a creature as well as null references, so callers can
// dereference the results without a check.
std::vector<MonsterRef> shelf_creatures(const ShelfContents& shelf) {
  std::vector<MonsterRef> out;
  for (const ShelfContent& c : shelf)
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) out.push_back(*m);
  return out;
}

// An item that acts on one owned creature drawn from the run's seeded source.
class PickOneItem : public ItemEffect {
 public:
  // Offer and use apply the same eligible() test that execute draws from. A subclass may override
  // the offer alone to be stocked without a target; can_use_with_run then still answers false.
  bool can_appear_in_shop(RunAccess& run_data) override { return _owns_any(&run_data, eligible()); }
  bool can_use_with_run(RunAccess& run_data) override { return _owns_any(&run_data, eligible()); }

  bool execute(ItemContext& context) override {
    RunAccess* run = run_of(context);
    const std::vector<Owned> candidates = _owned(run, eligible());
    // Checked before the generator is requested, so a use without a target takes nothing from the
    // run's random source, and the pick below has a value to dereference.
    if (candidates.empty()) return false;
    Pcg32 source = _get_item_rng(context);
    apply(run, _pick_random(candidates, source)->monster);
    return true;
  }

 protected:
  // The test is handed creatures whose data is set, because _owned filters out the rest;
  // implementations may therefore read m.data directly.
  virtual MonsterTest eligible() const = 0;
  virtual void apply(RunAccess* run, const MonsterRef& monster) = 0;
};

// An item that offers and targets the creatures it may pick.
class PickOneTargetedItem : public PickOneItem {
 public:
  // Reports the whole candidate set, not the eventual pick, which is not drawn until execute runs.
  std::vector<int> get_targeted_team_indices(RunAccess& run_data) override {
    return _indices_of(_owned(&run_data, eligible()));
  }
};

// ============================== Tier 1 ==============================

class Cake : public ItemEffect {
 public:
  static constexpr int COUNT = 2;
  static constexpr double DAMAGE = 5.0;

  std::string get_description() override {
    return tr_count("item.effect.food", COUNT, Dict{{"stat_mod", stat_mod(Stat::DAMAGE, DAMAGE)}});
  }
  bool can_use_with_run(RunAccess& run_data) override { return _owns_any(&run_data); }
  bool execute(ItemContext& context) override {
    std::vector<Owned> owned = _owned(run_of(context));
    if (owned.empty()) return false;
    // The first run's scripted shelves hand out cakes; their pick is meant
    // to differ between otherwise identical replays.
    unseeded_rng().shuffle(owned);
    // Taking the front of the shuffled list gives distinct creatures. With five owned, two of them
    // get the buff; with one owned the count falls to 1 and it is buffed once.
    const size_t count = std::min<size_t>(COUNT, owned.size());
    for (size_t i = 0; i < count; ++i) _buff_with_icon(*owned[i].monster, SMALL_ICON, Stat::DAMAGE, DAMAGE);
    return true;
  }

 private:
  static constexpr const char* SMALL_ICON = "art/items/small/cake.png";
};

// The discount is stored as a negative number in the blackboard of each creature on the shelf, not
// on the shelf itself; the description flips the sign to show 3.
class Coupon : public ItemEffect {
 public:
  static constexpr double DISCOUNT = -3.0;

  std::string get_description() override {
    return tr("item.effect.coupon", Dict{{"amount", static_cast<int>(-DISCOUNT)}});
  }
  bool can_use_with_shelf(const ShelfContents& shop_items) override { return _shelf_has_monster(shop_items); }
  bool execute(ItemContext& context) override {
    // An open shop's shelf comes first, then the one stored in the context's run. Unlike run_of,
    // this does not fall back to the live run, so a context with neither fails.
    const ShelfContents* shelf = context.shop       ? &context.shop->shelf()
                                 : context.run_data ? &context.run_data->shop_content
                                                    : nullptr;
    if (!shelf) return false;
    const std::vector<MonsterRef> creatures = shelf_creatures(*shelf);
    const std::string key(MonsterInstance::SHOP_PENDING_DISCOUNT_KEY);
    // Adds to what is already pending: a creature without the key starts from 0 and goes to -3,
    // and a second coupon on the same shelf takes it to -6.
    for (const MonsterRef& m : creatures) m->blackboard[key] = dict_real(m->blackboard, key, 0.0) + DISCOUNT;
    return !creatures.empty();
  }
};

class FakeCoin : public ItemEffect {
 public:
  static constexpr int REROLLS = 1;

  std::string get_description() override { return tr_count("item.effect.coin", REROLLS, Dict{{"amount", REROLLS}}); }
  bool execute(ItemContext& context) override {
    RunAccess* run = run_of(context);
    if (!run) return false;
    // Both branches add to the current count, so unused free rerolls are kept; they differ in
    // whether the manager's setter or the bare record takes the new value.
    if (RunManager* rm = item_kit::manager_of(run))
      rm->set_free_rerolls(rm->free_rerolls() + REROLLS);
    else
      run->free_rerolls += REROLLS;
    return true;
  }
};

// Moves one random creature from the open shelf to the board as a free purchase. It needs an open
// shop: a context without one fails even if its run has a stored shelf.
class Voucher : public ItemEffect {
 public:
  std::string get_description() override { return tr("item.effect.voucher"); }
  bool can_use_with_shelf(const ShelfContents& shop_items) override { return _shelf_has_monster(shop_items); }
  bool execute(ItemContext& context) override {
    RunAccess* run = run_of(context);
    if (!context.shop || !run) return false;
    ShelfContents& shelf = context.shop->shelf();
    // Collects slot numbers instead of creatures, because the chosen slot has to be emptied
    // afterwards.
    std::vector<int> slots;
    for (size_t i = 0; i < shelf.size(); ++i)
      if (const auto* m = std::get_if<MonsterRef>(&shelf[i]); m && *m) slots.push_back(static_cast<int>(i));
    Pcg32 source = _get_item_rng(context);
    const std::optional<int> slot = _pick_random(slots, source);
    if (!slot) return false;
    // The reference is copied out first, since assigning monostate to the slot drops the one the
    // shelf held.
    const MonsterRef creature = std::get<MonsterRef>(shelf[static_cast<size_t>(*slot)]);
    shelf[static_cast<size_t>(*slot)] = std::monostate{};
    // Keeps the run's stored shelf in step with the open one; otherwise it could still list a
    // creature that is now on the board.
    run->shop_content = shelf;
    // A gift, not a recruit: passives with a free-first-buy charge keep it.
    run->mark_next_buy_free();
    // Added as a purchase, so the free-buy mark has to be in place before this call.
    item_kit::add_to_board(run, creature, true);
    return true;
  }
};

// ============================== Tier 2 ==============================

class ApexBait : public ItemEffect {
 public:
  std::string get_description() override { return tr("item.effect.apex_bait"); }
  bool execute(ItemContext& context) override {
    // An open shop raises its rank through its own method; without one the rank in the run's
    // record goes up by one directly.
    if (context.shop) {
      context.shop->upgrade_shop_rank(1);
      return true;
    }
    RunAccess* run = run_of(context);
    if (!run) return false;
    run->shop_rank = run->shop_rank + 1;
    return true;
  }
};

class Feast : public ItemEffect {
 public:
  static constexpr double DAMAGE = 5.0;

  std::string get_description() override {
    return tr("item.effect.team_wide_buff", Dict{{"stat_mod", stat_mod(Stat::DAMAGE, DAMAGE)}});
  }
  bool can_appear_in_shop(RunAccess& run_data) override { return _owns_any(&run_data); }
  bool can_use_with_run(RunAccess& run_data) override { return _owns_any(&run_data); }
  std::vector<int> get_targeted_team_indices(RunAccess& run_data) override { return _indices_of(_owned(&run_data)); }
  bool execute(ItemContext& context) override {
    // The same list serves the buffs and the result: with no creatures the loop does nothing and
    // the use reports failure.
    const std::vector<Owned> owned = _owned(run_of(context));
    for (const Owned& o : owned) _buff_with_icon(*o.monster, "art/items/small/feast.png", Stat::DAMAGE, DAMAGE);
    return !owned.empty();
  }
};

// Trades one life for 20 gold. The minimum of two lives means the trade cannot take the last one:
// at 2 it leaves 1, at 1 it is refused.
class RedCoin : public ItemEffect {
 public:
  static constexpr int GOLD = 20;
  static constexpr int MIN_LIVES = 2;
  static constexpr std::string_view NOT_ENOUGH_LIFE_KEY = "error.shop.not_enough_life";

  std::string get_description() override {
    return tr("item.effect.red_coin", Dict{{"gold_gain", Glossary::gold_text(GOLD, true)}});
  }
  bool can_appear_in_shop(RunAccess& run_data) override { return run_data.lives() >= MIN_LIVES; }
  bool can_use_with_run(RunAccess& run_data) override { return run_data.lives() >= MIN_LIVES; }
  bool execute(ItemContext& context) override {
    // The live run's lives count: an echo may come after the lives fell.
    RunManager* rm = RunManager::find();
    // The reverse of run_of's order: the live run is taken first and the context's run serves when
    // there is none.
    RunAccess* run = rm && rm->data() ? rm->data().get() : context.run_data;
    if (!run) return false;
    if (run->lives() < MIN_LIVES) {
      // An echo fails silently; a direct use reports the reason through the shop, provided there
      // is one.
      if (!context.is_echo && context.shop) context.shop->report_error(tr(NOT_ENOUGH_LIFE_KEY));
      return false;
    }
    // Placed ahead of the split so that the loss is tallied once, whichever branch then writes the
    // lives.
    run->count_lives_lost(1);
    if (RunManager* live = item_kit::manager_of(run)) {
      live->set_lives(live->lives() - 1);
      live->set_gold(live->gold() + GOLD);
    } else {
      run->set_lives(run->lives() - 1);
      run->gold += GOLD;
    }
    return true;
  }
};

// ============================== Tier 3 ==============================

class BasicCandy : public PickOneTargetedItem {
 public:
  static constexpr int MAX_TIER = 2;

  std::string get_description() override {
    return tr("item.effect.basic_candy",
              Dict{{"common", Glossary::get_rarity_text(1)}, {"uncommon", Glossary::get_rarity_text(2)}});
  }

 protected:
  MonsterTest eligible() const override {
    // A level 1 creature of tier 1 or 2 qualifies; a level 2 common or a level 1 creature of tier
    // 3 does not.
    return [](const MonsterInstance& m) { return m.level == 1 && m.data->tier <= MAX_TIER; };
  }
  void apply(RunAccess* run, const MonsterRef& monster) override { item_kit::level_up_once(run, monster); }
};

class GoldPowder : public PickOneItem {
 public:
  static constexpr double SELL_VALUE_BONUS = 20.0;

  std::string get_description() override {
    return tr("item.effect.random_target_buff", Dict{{"stat_mod", stat_mod(Stat::BONUS_SELL_VALUE, SELL_VALUE_BONUS)}});
  }
  // Stocked even when the board is empty, while the inherited can_use_with_run still asks for a
  // creature.
  bool can_appear_in_shop(RunAccess&) override { return true; }

 protected:
  // An empty test, which _owned reads as no filter, so each owned creature is a candidate.
  MonsterTest eligible() const override { return {}; }
  void apply(RunAccess*, const MonsterRef& monster) override {
    _buff_with_icon(*monster, "art/items/small/gold_powder.png", Stat::BONUS_SELL_VALUE, SELL_VALUE_BONUS);
  }
};

class LuckyCoin : public ItemEffect {
 public:
  static constexpr int GOLD = 3;

  std::string get_description() override {
    return tr("item.effect.gold_gain", Dict{{"gold_gain", Glossary::gold_text(GOLD)}}) + " " + _item_limit_up_text(1);
  }
  bool execute(ItemContext& context) override {
    RunAccess* run = run_of(context);
    if (!run) return false;
    if (RunManager* rm = item_kit::manager_of(run))
      rm->set_gold(rm->gold() + GOLD);
    else
      run->gold += GOLD;
    Dict& bb = run->blackboard;
    // A positive count means there is a use to give back. At 0 the limit is raised instead, from
    // the default of 1 to 2 when none is stored.
    if (dict_int(bb, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0) > 0) {
      _refund_item_use(*run);
    } else {
      // Reached when the use was already given back, as on a repeat of a free
      // coin: the repeat then widens the round's budget instead.
      bb[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = dict_int(bb, run_keys::MAX_ITEMS_PER_ROUND, 1) + 1;
    }
    return true;
  }
};

// ============================== Tier 4 ==============================

class Coffee : public ItemEffect {
 public:
  static constexpr int REPEAT_BONUS = 1;

  std::string get_description() override {
    return tr("item.effect.coffee", Dict{{"monster", Glossary::get_term(Term::KELVARI)},
                                         {"battle_start", Glossary::get_term(Term::BATTLE_START)}});
  }
  // Stocking and targeting ask different questions: the offer needs an ability that justifies it,
  // while the targeted indices cover abilities that benefit from repeats. A creature without an
  // ability fails both at the null check.
  bool can_appear_in_shop(RunAccess& run_data) override {
    return _owns_any(&run_data, [](const MonsterInstance& m) {
      Ability* a = m.ability_instance.get();
      return a && a->has_battle_start() && a->justifies_battle_start_repeat_offer();
    });
  }
  std::vector<int> get_targeted_team_indices(RunAccess& run_data) override {
    return _indices_of(_owned(&run_data, [](const MonsterInstance& m) {
      Ability* a = m.ability_instance.get();
      return a && a->has_battle_start() && a->benefits_from_battle_start_repeats();
    }));
  }
  bool execute(ItemContext& context) override {
    RunAccess* run = run_of(context);
    if (!run) return false;
    const std::string key(run_keys::BONUS_START_OF_BATTLE_REPEATS);
    // Repeats add up across uses, so two coffees leave 2. The number sits in the run's blackboard,
    // not on a creature, so use does not depend on who is owned.
    run->blackboard[key] = dict_int(run->blackboard, key, 0) + REPEAT_BONUS;
    return true;
  }
};

class FocusPill : public ItemEffect {
 public:
  // The description writes out +15% as fixed text, so a change to this value has to be made there
  // as well.
  static constexpr double SPEED = 0.15;

  std::string get_description() override {
    const std::string color(Stat::color(Stat::COOLDOWN_SPEED));
    return tr("item.effect.focus_pill", Dict{{"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN_SPEED)},
                                             {"percent", Glossary::colored(color, "+15%")}});
  }
  bool can_appear_in_shop(RunAccess& run_data) override { return _owns_any(&run_data, no_ability); }
  bool can_use_with_run(RunAccess& run_data) override { return _owns_any(&run_data, no_ability); }
  std::vector<int> get_targeted_team_indices(RunAccess& run_data) override {
    return _indices_of(_owned(&run_data, no_ability));
  }
  bool execute(ItemContext& context) override {
    const std::vector<Owned> owned = _owned(run_of(context), no_ability);
    for (const Owned& o : owned)
      _buff_with_icon(*o.monster, "art/items/small/focus_pill.png", Stat::COOLDOWN_SPEED, SPEED);
    return !owned.empty();
  }

 private:
  // Offer, use, targeting and execute share this one test, which keeps the indicated creatures the
  // same as the buffed ones.
  static bool no_ability(const MonsterInstance& m) { return m.ability_instance == nullptr; }
};

// A new creature drawn from the shop's spawn pool of one tier.
class SpawnPoolItem : public ItemEffect {
 public:
  std::string get_description() override {
    return tr(description_key(), Dict{{"rarity", Glossary::get_rarity_text(granted_tier())}});
  }
  bool execute(ItemContext& context) override {
    if (!context.shop) return false;
    // The pool belongs to the shop, hence the check above. A tier that is absent or empty fails
    // before the draw, so the pick below has a value to dereference.
    const auto found = context.shop->spawn_pool().find(granted_tier());
    if (found == context.shop->spawn_pool().end() || found->second.empty()) return false;
    Pcg32 source = _get_item_rng(context);
    const SpeciesRef species = *_pick_random(found->second, source);
    const MonsterRef creature = MonsterInstance::create(species, false);
    // Levelled before it joins the board. The argument is a target level capped at the creature's
    // maximum: a granted level of 3 with a maximum of 2 gives 2, and a granted level of 1 skips
    // the call.
    if (granted_level() > 1) creature->level_up(std::min(granted_level(), creature->get_max_level()));
    // Not flagged as a purchase, in contrast to the creature a Voucher hands over.
    item_kit::add_to_board(run_of(context), creature, false);
    return true;
  }

 protected:
  // The tier feeds both the description and the draw, so the two agree; the level is optional and
  // defaults to 1.
  virtual const char* description_key() const = 0;
  virtual int granted_tier() const = 0;
  virtual int granted_level() const { return 1; }
};

class Lootbox : public SpawnPoolItem {
 protected:
  const char* description_key() const override { return "item.effect.random_tiered_monster"; }
  int granted_tier() const override { return 5; }
};

// Grants a tier 2 creature at level 3, where Lootbox keeps the default level for its tier 5
// creature.
class RecruitingFlyer : public SpawnPoolItem {
 public:
  static constexpr int GRANTED_TIER = 2;
  static constexpr int GRANTED_LEVEL = 3;

 protected:
  const char* description_key() const override { return "item.effect.recruiting_flyer"; }
  int granted_tier() const override { return GRANTED_TIER; }
  int granted_level() const override { return GRANTED_LEVEL; }
};

class ToteBag : public ItemEffect {
 public:
  static constexpr int EXTRA_ITEMS = 2;

  std::string get_description() override { return _item_limit_up_text(EXTRA_ITEMS); }
  bool execute(ItemContext& context) override {
    RunAccess* run = run_of(context);
    if (!run) return false;
    Dict& bb = run->blackboard;
    // A missing limit counts as 1, so the first bag gives 3 and a second one 5.
    bb[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = dict_int(bb, run_keys::MAX_ITEMS_PER_ROUND, 1) + EXTRA_ITEMS;
    return true;
  }
};

// ============================== Tier 5 ==============================

class MagicLasso : public ItemEffect {
 public:
  std::string get_description() override {
    return tr("item.effect.magic_lasso", Dict{{"monster", Glossary::get_term(Term::KELVARI)}});
  }
  bool execute(ItemContext& context) override {
    RunAccess* run = run_of(context);
    if (!run) return false;
    // Sets a flag, not a counter: a second use while it is still set changes nothing.
    run->blackboard[std::string(run_keys::PENDING_MAGIC_LASSO)] = true;
    return true;
  }
};

class RareCandy : public PickOneTargetedItem {
 public:
  std::string get_description() override { return tr("item.effect.rare_candy"); }

 protected:
  // The same level rule as BasicCandy without its tier limit.
  MonsterTest eligible() const override {
    return [](const MonsterInstance& m) { return m.level == 1; };
  }
  void apply(RunAccess* run, const MonsterRef& monster) override { item_kit::level_up_once(run, monster); }
};

// ============================== Tier 6 ==============================

class BlackFeather : public PickOneItem {
 public:
  static constexpr double CASTS = 1.0;

  std::string get_description() override {
    return tr_count("item.effect.food", 1, Dict{{"stat_mod", stat_mod(Stat::CAST_CT, CASTS)}});
  }
  bool can_appear_in_shop(RunAccess&) override { return true; }

 protected:
  // Creatures without an ability qualify too; the test leaves out those whose ability locks the
  // cast count.
  MonsterTest eligible() const override {
    return [](const MonsterInstance& m) {
      Ability* a = m.ability_instance.get();
      return !(a && a->locks_cast_count());
    };
  }
  void apply(RunAccess*, const MonsterRef& monster) override {
    _buff_with_icon(*monster, "art/items/small/black_feather.png", Stat::CAST_CT, CASTS);
  }
};

class ShinyBerry : public PickOneItem {
 public:
  std::string get_description() override {
    return tr("item.effect.shiny_berry", Dict{{"shiny", Glossary::get_shiny_text()}}) + " " + _item_limit_up_text(1);
  }

 protected:
  MonsterTest eligible() const override {
    // Needs shiny data in the species record and a creature that is not shiny yet, so a repeated
    // use has to find a different target.
    return [](const MonsterInstance& m) { return !m.is_shiny && m.data->shiny_data.has_value(); };
  }
  void apply(RunAccess* run, const MonsterRef& monster) override {
    // Sends the icon itself, because _buff_with_icon would also add a stat buff and this item
    // changes none.
    monster->notify_item_used("art/items/small/shiny_berry.png");
    monster->set_shiny(true);
    if (run) _refund_item_use(*run);
  }
};

class UltraCandy : public PickOneTargetedItem {
 public:
  std::string get_description() override { return tr("item.effect.ultra_candy"); }

 protected:
  MonsterTest eligible() const override {
    // Takes a creature from level 3 towards 4; on a detached run, level_up_once holds it at 3 if
    // that is its maximum.
    return [](const MonsterInstance& m) { return m.level == 3; };
  }
  void apply(RunAccess* run, const MonsterRef& monster) override { item_kit::level_up_once(run, monster); }
};

}  // namespace

// Ties each concrete class to its string id. The abstract bases are absent because they have pure
// virtual methods and cannot be created.
KELVARI_REGISTER_ITEM_EFFECT(Cake, "cake");
KELVARI_REGISTER_ITEM_EFFECT(Coupon, "coupon");
KELVARI_REGISTER_ITEM_EFFECT(FakeCoin, "fake_coin");
KELVARI_REGISTER_ITEM_EFFECT(Voucher, "voucher");
KELVARI_REGISTER_ITEM_EFFECT(ApexBait, "apex_bait");
KELVARI_REGISTER_ITEM_EFFECT(Feast, "feast");
KELVARI_REGISTER_ITEM_EFFECT(RedCoin, "red_coin");
KELVARI_REGISTER_ITEM_EFFECT(BasicCandy, "basic_candy");
KELVARI_REGISTER_ITEM_EFFECT(GoldPowder, "gold_powder");
KELVARI_REGISTER_ITEM_EFFECT(LuckyCoin, "lucky_coin");
KELVARI_REGISTER_ITEM_EFFECT(Coffee, "coffee");
KELVARI_REGISTER_ITEM_EFFECT(FocusPill, "focus_pill");
KELVARI_REGISTER_ITEM_EFFECT(Lootbox, "lootbox");
KELVARI_REGISTER_ITEM_EFFECT(RecruitingFlyer, "recruiting_flyer");
KELVARI_REGISTER_ITEM_EFFECT(ToteBag, "tote_bag");
KELVARI_REGISTER_ITEM_EFFECT(MagicLasso, "magic_lasso");
KELVARI_REGISTER_ITEM_EFFECT(RareCandy, "rare_candy");
KELVARI_REGISTER_ITEM_EFFECT(BlackFeather, "black_feather");
KELVARI_REGISTER_ITEM_EFFECT(ShinyBerry, "shiny_berry");
KELVARI_REGISTER_ITEM_EFFECT(UltraCandy, "ultra_candy");

}  // namespace kelvari

// The potions: the witch's brewing slot and the potion pack put them on the
// shelf. Portal and glimmer potions (their state is read by the shop) live with
// the shop; the potion pack's shelf rules too, its use is here.

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/curated_run.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/scripts/events/event_options.h"
#include "game/scripts/items/bespoke_items.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"
#include "game/shop/shop_potions.h"

namespace kelvari {

namespace {

using item_kit::manager_of;
using item_kit::run_of;

bool has_free_slot(const RunAccess& run) {
  for (const MonsterList* list : {&run.team, &run.bench})
    if (std::find(list->begin(), list->end(), nullptr) != list->end()) return true;
  return false;
}

void add_gold(RunAccess& run, int amount) {
  if (RunManager* rm = manager_of(&run))
    rm->set_gold(rm->gold() + amount);
  else
    run.gold += amount;
}

std::string keys_colored(std::string_view text) { return Glossary::colored(Glossary::COLOR_KEYS, text); }

AssetPath small_icon(std::string_view id) { return "art/items/small/" + std::string(id) + ".png"; }

MonsterList shelf_monsters(const ShopAccess& shop, int slots) {
  MonsterList out;
  for (int i = 0; i < slots; ++i)
    if (const auto* m = std::get_if<MonsterRef>(&shop.shelf()[static_cast<size_t>(i)]); m && *m) out.push_back(*m);
  return out;
}

// A whole-shelf change made on the next frame; skipped when the live run is
// no longer the run the potion was drunk in.
void after_frame_same_run(ShopAccess& shop, RunAccess& run, std::function<void(ShopAccess&)> action) {
  const std::weak_ptr<RunAccess> drunk_in = run.weak_from_this();
  shop.on_next_frame([drunk_in, action = std::move(action)](ShopAccess& s) {
    const std::shared_ptr<RunAccess> was = drunk_in.lock();
    if (!was || &s.run_data() != was.get()) return;
    if (RunManager* rm = RunManager::find(); rm && rm->data() && rm->data() != was) return;
    action(s);
  });
}

// ============================== Tier 1 ==============================

class GoldPotion : public PotionEffect {
 public:
  static constexpr int GOLD = 10;
  std::string get_description() override {
    return tr("item.effect.gold_gain", Dict{{"gold_gain", Glossary::gold_text(GOLD)}});
  }
  bool can_use_with_run(RunAccess&) override { return true; }
  bool execute(ItemContext& context) override {
    if (!context.run_data) return false;
    add_gold(*context.run_data, GOLD);
    return true;
  }
};

class GrowthPotion : public PotionEffect {
 public:
  struct Range {
    int stat;
    int lo;
    int hi;
  };
  static constexpr std::array<Range, 3> RANGES = {{{Stat::DAMAGE, 4, 9}, {Stat::POISON, 1, 4}, {Stat::BURN, 1, 4}}};

  std::string get_description() override {
    return tr("item.effect.growth_potion", Dict{{"damage", Stat::get_colored_stat_name(Stat::DAMAGE)},
                                                {"poison", Stat::get_colored_stat_name(Stat::POISON)},
                                                {"burn", Stat::get_colored_stat_name(Stat::BURN)}});
  }
  bool can_be_brewed(RunAccess& run_data) override { return _owns_any(&run_data); }
  bool can_use_with_run(RunAccess& run_data) override { return _owns_any(&run_data); }
  bool execute(ItemContext& context) override {
    if (!context.run_data) return false;
    Pcg32 source = _get_item_rng(context);
    bool any = false;
    for (const Owned& o : _owned(context.run_data)) {
      const Range& r = RANGES[source.next_u32() % RANGES.size()];
      const int amount = r.lo + static_cast<int>(source.next_u32() % static_cast<uint32_t>(r.hi - r.lo + 1));
      _buff_with_icon(*o.monster, small_icon("growth_potion"), r.stat, amount);
      any = true;
    }
    return any;
  }
};

class SummonPotion : public PotionEffect {
 public:
  static constexpr int LEVEL = 2;
  static constexpr int TIER = 1;

  static std::vector<SpeciesRef> pool(const RunAccess& run) {
    return event_rules::strip_ungrantable(run.get_species_pool(TIER));
  }
  std::string get_description() override {
    return tr("item.effect.summon_potion", Dict{{"level", LEVEL}, {"rarity", Glossary::get_rarity_text(TIER)}});
  }
  bool can_be_brewed(RunAccess& run_data) override { return has_free_slot(run_data); }
  bool can_use_with_run(RunAccess& run_data) override { return has_free_slot(run_data) && !pool(run_data).empty(); }
  bool execute(ItemContext& context) override {
    RunAccess* run = context.run_data;
    if (!run || !has_free_slot(*run)) return false;
    const std::vector<SpeciesRef> species = pool(*run);
    if (species.empty()) {
      log_error("", format("Summon Potion: no tier-%d species in the run's roster", TIER));
      return false;
    }
    Pcg32 source = _get_item_rng(context);
    MonsterRef m = MonsterInstance::create(*_pick_random(species, source));
    m->level_up(LEVEL);
    m->zero_out_sell_value();
    item_kit::add_to_board(run, m, false);
    return true;
  }
};

// ============================== Tier 2 ==============================

class FatePotion : public PotionEffect {
 public:
  static constexpr int RANK_UP = 1;
  static constexpr int REROLLS = 8;
  static constexpr int SELL_FACTOR = 2;

  static bool brewed_today(const RunAccess& run) {
    return dict_int(run.blackboard, run_keys::FATE_POTION_ROUND, -1) == run.current_round;
  }
  std::string get_description() override {
    return tr("item.effect.fate_potion", Dict{{"rank", keys_colored("+" + std::to_string(RANK_UP))},
                                              {"rerolls", keys_colored(std::to_string(REROLLS))}});
  }
  bool can_be_brewed(RunAccess& run_data) override {
    return CuratedRun::merge_pair_served(&run_data) && _owns_any(&run_data);
  }
  bool can_use_with_run(RunAccess& run_data) override { return CuratedRun::merge_pair_served(&run_data); }
  bool execute(ItemContext& context) override {
    RunAccess* run = context.run_data;
    if (!run || !CuratedRun::merge_pair_served(run)) return false;
    run->blackboard[std::string(run_keys::FATE_POTION_ROUND)] = run->current_round;
    // The whole board goes at once, without the sell hooks of a single sale.
    int payout = 0;
    bool sold = false;
    for (MonsterList* list : {&run->team, &run->bench})
      for (MonsterRef& m : *list) {
        if (!m) continue;
        payout += m->get_sell_value() + (SELL_FACTOR - 1) * m->get_base_sell_value();
        m = nullptr;
        sold = true;
      }
    if (sold) {
      add_gold(*run, payout);
      if (RunManager* rm = manager_of(run)) {
        rm->_resolve_overflow();
        rm->_update_monster_indices();
        rm->team_updated.emit();
      } else {
        for (MonsterList* list : {&run->team, &run->bench})
          for (MonsterRef& slot : *list)
            if (!slot && !run->overflow.empty()) {
              slot = run->overflow.front();
              run->overflow.erase(run->overflow.begin());
            }
      }
      if (SignalBus* bus = SignalBus::find()) bus->monster_sold.emit();
    }
    run->shop_rank = run->shop_rank + RANK_UP;
    run->free_rerolls += REROLLS;
    return true;
  }
};

// Which creatures can gain a type, and which types they can gain.
struct Rainbow {
  static constexpr int MAX_TYPES = 2;

  static std::vector<MonsterRef> get_candidates(const RunAccess& run) {
    std::vector<MonsterRef> out;
    for (const MonsterList* list : {&run.team, &run.bench})
      for (const MonsterRef& m : *list) {
        if (!m) continue;
        const std::vector<TypeRef> types = m->get_types();
        const bool painted_all =
            std::any_of(types.begin(), types.end(), [](const TypeRef& t) { return t && t->id == "all"; });
        if (!painted_all && static_cast<int>(types.size()) <= MAX_TYPES) out.push_back(m);
      }
    return out;
  }
  static std::vector<std::string> get_grantable_type_ids(const MonsterInstance& monster) {
    std::vector<std::string> out;
    const GameDatabase* db = GameDatabase::find();
    if (!db) return out;
    for (const TypeRef& t : db->type_db)
      if (t && !t->id.empty() && t->id != "all" && t->id != "null" && !monster.has_type(t->id)) out.push_back(t->id);
    return out;
  }
  static void grant(MonsterInstance& monster, const std::string& type_id) {
    monster.notify_item_used(small_icon("rainbow_potion"));
    monster.add_granted_type(type_id);
  }
};

class MiniRainbowPotion : public PotionEffect {
 public:
  std::string get_description() override {
    return tr("item.effect.mini_rainbow_potion", Dict{{"max_types", Rainbow::MAX_TYPES}}) + " " +
           _item_limit_up_text(1);
  }
  bool can_be_brewed(RunAccess& run_data) override { return !Rainbow::get_candidates(run_data).empty(); }
  bool can_use_with_run(RunAccess& run_data) override { return can_be_brewed(run_data); }
  bool execute(ItemContext& context) override {
    RunAccess* run = context.run_data;
    if (!run) return false;
    const std::vector<MonsterRef> candidates = Rainbow::get_candidates(*run);
    if (candidates.empty()) return false;
    Pcg32 source = _get_item_rng(context);
    // The creature is drawn first: one that can gain nothing fizzles the potion.
    const MonsterRef m = *_pick_random(candidates, source);
    const auto type = _pick_random(Rainbow::get_grantable_type_ids(*m), source);
    if (!type) return false;
    Rainbow::grant(*m, *type);
    _refund_item_use(*run);
    return true;
  }
};

class MushroomPotion : public PotionEffect {
 public:
  std::string get_description() override { return tr("item.effect.mushroom_potion"); }
  bool can_be_brewed(RunAccess& run_data) override {
    if (!has_free_slot(run_data)) return false;
    const ShelfContents& saved = run_data.shop_content;
    return std::all_of(saved.begin(), saved.end(),
                       [](const ShelfContent& c) { return std::holds_alternative<std::monostate>(c); }) ||
           _shelf_has_monster(saved);
  }
  bool can_use_with_run(RunAccess& run_data) override { return has_free_slot(run_data); }
  bool can_use_with_shelf(const ShelfContents& shop_items) override { return _shelf_has_monster(shop_items); }
  bool execute(ItemContext& context) override {
    RunAccess* run = context.run_data;
    ShopAccess* shop = context.shop;
    if (!run || !shop || !has_free_slot(*run)) return false;
    std::vector<int> cheapest;
    int lowest = 0;
    for (int i = 0; i < ShopManager::TOTAL_SLOTS; ++i) {
      const auto* m = std::get_if<MonsterRef>(&shop->shelf()[static_cast<size_t>(i)]);
      if (!m || !*m) continue;
      const int cost = (*m)->get_gold_cost();
      if (cheapest.empty() || cost < lowest) {
        cheapest = {i};
        lowest = cost;
      } else if (cost == lowest) {
        cheapest.push_back(i);
      }
    }
    if (cheapest.empty()) return false;
    Pcg32 source = _get_item_rng(context);
    const int slot = *_pick_random(cheapest, source);
    MonsterRef m = std::get<MonsterRef>(shop->shelf()[static_cast<size_t>(slot)]);
    shop->shelf()[static_cast<size_t>(slot)] = std::monostate{};
    run->shop_content = shop->shelf();
    if (m->blackboard.is_object()) m->blackboard.erase("shop_pending_discount");
    m->level_up(std::min(m->level + 1, m->get_max_level()));
    item_kit::add_to_board(run, m, false);
    shop->on_next_frame([slot](ShopAccess& s) {
      if (!std::holds_alternative<std::monostate>(s.shelf()[static_cast<size_t>(slot)])) return;
      s.roll_monster_slot(slot, ShopManager::get_tier_weights(s.run_data().shop_rank));
      s.announce_shelf(false);
      s.request_auto_save();
    });
    return true;
  }
};

// ============================== Tier 3 ==============================

class BloodPotion : public PotionEffect {
 public:
  static constexpr int GOLD_PER_LIFE = 5;
  std::string get_description() override {
    return tr("item.effect.blood_potion",
              Dict{{"gold_gain", Glossary::gold_text(GOLD_PER_LIFE)}, {"life", Glossary::get_term(Term::LIFE)}});
  }
  bool can_be_brewed(RunAccess& run_data) override { return run_data.lives_lost() > 0; }
  bool can_use_with_run(RunAccess&) override { return true; }
  bool execute(ItemContext& context) override {
    if (!context.run_data) return false;
    add_gold(*context.run_data, GOLD_PER_LIFE * std::max(0, context.run_data->lives_lost()));
    return true;
  }
};

class ShinyPotion : public PotionEffect {
 public:
  static std::vector<MonsterRef> get_candidates(const RunAccess& run) {
    std::vector<MonsterRef> out;
    for (const Owned& o :
         _owned(&run, [](const MonsterInstance& m) { return !m.is_shiny && m.data && m.data->shiny_data.has_value(); }))
      out.push_back(o.monster);
    return out;
  }
  std::string get_description() override {
    return tr("item.effect.shiny_berry", Dict{{"shiny", Glossary::get_shiny_text()}});
  }
  bool can_be_brewed(RunAccess& run_data) override { return !get_candidates(run_data).empty(); }
  bool can_use_with_run(RunAccess& run_data) override { return can_be_brewed(run_data); }
  bool execute(ItemContext& context) override {
    if (!context.run_data) return false;
    const std::vector<MonsterRef> candidates = get_candidates(*context.run_data);
    if (candidates.empty()) return false;
    Pcg32 source = _get_item_rng(context);
    const MonsterRef m = *_pick_random(candidates, source);
    m->notify_item_used(small_icon("shiny_potion"));
    m->set_shiny(true);
    return true;
  }
};

// ============================== Tier 4 ==============================

class GlamourPotion : public PotionEffect {
 public:
  static constexpr double SELL_VALUE_BONUS = 30.0;
  static MonsterTest sellable() {
    return [](const MonsterInstance& m) { return m.get_sell_value() > 0; };
  }
  std::string get_description() override {
    return tr("item.effect.glamour_potion",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::BONUS_SELL_VALUE, SELL_VALUE_BONUS)}});
  }
  bool can_be_brewed(RunAccess& run_data) override { return _owns_any(&run_data, sellable()); }
  bool can_use_with_run(RunAccess& run_data) override { return can_be_brewed(run_data); }
  bool execute(ItemContext& context) override {
    bool any = false;
    for (const Owned& o : _owned(context.run_data, sellable())) {
      _buff_with_icon(*o.monster, small_icon("glamour_potion"), Stat::BONUS_SELL_VALUE, SELL_VALUE_BONUS);
      any = true;
    }
    return any;
  }
};

class RainbowPotion : public PotionEffect {
 public:
  std::string get_description() override {
    return tr("item.effect.rainbow_potion", Dict{{"max_types", Rainbow::MAX_TYPES}}) + " " + _item_limit_up_text(1);
  }
  bool can_be_brewed(RunAccess& run_data) override { return !Rainbow::get_candidates(run_data).empty(); }
  bool can_use_with_run(RunAccess& run_data) override { return can_be_brewed(run_data); }
  bool execute(ItemContext& context) override {
    RunAccess* run = context.run_data;
    if (!run) return false;
    const std::vector<MonsterRef> candidates = Rainbow::get_candidates(*run);
    if (candidates.empty()) return false;
    Pcg32 source = _get_item_rng(context);
    bool any = false;
    for (const MonsterRef& m : candidates) {
      const auto type = _pick_random(Rainbow::get_grantable_type_ids(*m), source);
      if (!type) continue;
      Rainbow::grant(*m, *type);
      any = true;
    }
    if (any) _refund_item_use(*run);
    return any;
  }
};

class PotionPackEffect : public PotionPack {
 public:
  static constexpr int MIN_OTHER_BREWABLE = 2;

  static std::vector<ItemRef> brewable_contents(RunAccess& run) {
    std::vector<ItemRef> out;
    const GameDatabase* db = GameDatabase::find();
    if (!db) return out;
    const ShelfContents empty_shelf(ShopManager::TOTAL_SLOTS);
    for (const ItemRef& p : db->get_potion_items())
      if (p->id != ID && p->can_be_brewed(run) && p->can_use_with_shelf(empty_shelf)) out.push_back(p);
    return out;
  }
  std::string get_description() override { return tr("item.effect.potion_pack"); }
  bool can_be_brewed(RunAccess& run_data) override {
    return !active_today(&run_data) && static_cast<int>(brewable_contents(run_data).size()) >= MIN_OTHER_BREWABLE;
  }
  bool can_use_with_run(RunAccess& run_data) override { return !brewable_contents(run_data).empty(); }
  bool execute(ItemContext& context) override {
    RunAccess* run = context.run_data;
    if (!run || !context.shop || brewable_contents(*run).empty()) return false;
    after_frame_same_run(*context.shop, *run, [](ShopAccess& shop) { fill(shop); });
    return true;
  }

 private:
  static void fill(ShopAccess& shop) {
    RunAccess& run = shop.run_data();
    const std::vector<ItemRef> contents = brewable_contents(run);
    if (contents.empty()) return;
    run.notify_shop_rerolled(shelf_monsters(shop, ShopManager::MONSTER_SLOTS));
    run.blackboard[std::string(run_keys::POTION_PACK_ROUND)] = run.current_round;
    shop.clear_shop_freeze();
    _refund_item_use(run);
    shop.advance_shop_rng();
    const Dict weights = ShopManager::get_tier_weights(run.shop_rank);
    int top = 1;
    for (const ItemRef& p : contents) top = std::max(top, p->tier);
    std::vector<ItemRef> remaining;
    for (int i = 0; i < ShopManager::TOTAL_SLOTS; ++i) {
      if (remaining.empty()) remaining = contents;
      const int tier = std::clamp(run.get_shop_item_tier(shop.pick_weighted_tier(weights)), 1, 6);
      std::vector<ItemRef> pool;
      for (int t = std::min(tier, top); t >= 1 && pool.empty(); --t)
        for (const ItemRef& p : remaining)
          if (p->tier == t) pool.push_back(p);
      if (pool.empty()) pool = remaining;
      const ItemRef chosen = pool[shop.shelf_rng().next_u32() % static_cast<uint32_t>(pool.size())];
      remaining.erase(std::find(remaining.begin(), remaining.end(), chosen));
      shop.shelf()[static_cast<size_t>(i)] = shop.price_shop_item(chosen);
    }
    shop.announce_shelf(true);
    shop.request_auto_save();
  }
};

// ============================== Tier 5 ==============================

class LegendaryPotion : public PotionEffect {
 public:
  static constexpr int TIER = 5;
  static std::vector<SpeciesRef> grant_pool(const RunAccess& run) {
    return event_rules::strip_ungrantable(run.get_species_pool(TIER));
  }
  std::string get_description() override {
    return tr("item.effect.legendary_potion", Dict{{"rarity", Glossary::get_rarity_text(TIER)}});
  }
  bool can_be_brewed(RunAccess& run_data) override { return has_free_slot(run_data) && !grant_pool(run_data).empty(); }
  bool can_use_with_run(RunAccess& run_data) override { return can_be_brewed(run_data); }
  bool execute(ItemContext& context) override {
    RunAccess* run = context.run_data;
    if (!run || !can_be_brewed(*run)) return false;
    const std::vector<SpeciesRef> pool = grant_pool(*run);
    Pcg32 source = _get_item_rng(context);
    bool any = false;
    for (MonsterList* list : {&run->team, &run->bench})
      for (MonsterRef& slot : *list) {
        if (slot) continue;
        MonsterRef m = MonsterInstance::create(*_pick_random(pool, source));
        m->zero_out_sell_value();
        slot = m;
        run->record_monster_owned(*m);
        if (Ability* a = m->get_ability()) a->on_acquired(*m, *run);
        run->notify_monster_added(*m);
        any = true;
      }
    if (any)
      if (RunManager* rm = manager_of(run)) {
        rm->_update_monster_indices();
        rm->team_updated.emit();
        rm->reconcile_team_merges();
      }
    return any;
  }
};

class MirrorPotion : public PotionEffect {
 public:
  static std::vector<SpeciesRef> owned_species(const RunAccess& run) {
    std::vector<SpeciesRef> out;
    const GameDatabase* db = GameDatabase::find();
    if (!db) return out;
    for (const Owned& o : _owned(&run)) {
      SpeciesRef s = o.monster->data;
      if (s && s->sets.empty()) s = db->get_species_by_id(db->get_base_species_id(s->id));
      if (!s || s->sets.empty()) continue;
      if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    return out;
  }
  std::string get_description() override { return tr("item.effect.mirror_potion"); }
  bool can_be_brewed(RunAccess& run_data) override { return !owned_species(run_data).empty(); }
  bool can_use_with_run(RunAccess& run_data) override { return can_be_brewed(run_data); }
  bool execute(ItemContext& context) override {
    RunAccess* run = context.run_data;
    if (!run || !context.shop || owned_species(*run).empty()) return false;
    after_frame_same_run(*context.shop, *run, [](ShopAccess& shop) {
      RunAccess& r = shop.run_data();
      const std::vector<SpeciesRef> species = owned_species(r);
      if (species.empty()) return;
      r.notify_shop_rerolled(shelf_monsters(shop, ShopManager::MONSTER_SLOTS));
      shop.clear_shop_freeze();
      shop.advance_shop_rng();
      for (int i = 0; i < ShopManager::TOTAL_SLOTS; ++i) {
        MonsterRef m =
            MonsterInstance::create(species[shop.shelf_rng().next_u32() % static_cast<uint32_t>(species.size())]);
        shop.prepare_shelf_monster(*m);
        shop.shelf()[static_cast<size_t>(i)] = m;
      }
      shop.announce_shelf(true);
      shop.request_auto_save();
    });
    return true;
  }
};

}  // namespace

}  // namespace kelvari

KELVARI_REGISTER_ITEM_EFFECT(kelvari::GoldPotion, "gold_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::GrowthPotion, "growth_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::SummonPotion, "summon_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::FatePotion, "fate_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::MiniRainbowPotion, "mini_rainbow_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::MushroomPotion, "mushroom_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::BloodPotion, "blood_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::ShinyPotion, "shiny_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::GlamourPotion, "glamour_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::PotionPackEffect, "potion_pack");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::RainbowPotion, "rainbow_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::LegendaryPotion, "legendary_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::MirrorPotion, "mirror_potion");

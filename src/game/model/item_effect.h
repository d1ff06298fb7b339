#pragma once
// ItemEffect: the base of every item effect, as the shop, the run and the game
// database see it. An item record names one effect class by script name; every
// query of the record makes a fresh instance, asks it once and drops it.
// PotionEffect is the base of the potions (never in the ordinary item roll) and
// BerryEffect the base of the berries (their use does not spend the round's
// item budget). The effect scripts themselves come with the items.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/random.h"
#include "game/model/run_access.h"
#include "game/model/shelf.h"
#include "game/model/shop_access.h"
#include "game/model/stat.h"
#include "game/records/behaviour_registry.h"
#include "game/records/item_record.h"

namespace kelvari {

class ItemEffect;
class MonsterInstance;

// An item record's queries make an ItemEffect unless told otherwise.
template <>
struct DefaultBehaviourRoot<ItemData> {
  using type = ItemEffect;
};

class ItemEffect {
 public:
  static constexpr std::string_view SHOP_POOL = "shop";

  virtual ~ItemEffect() = default;

  // The rich text the item's tooltip shows.
  virtual std::string get_description();
  // True when the item took effect, false when it fizzled. An effect that
  // changes the shelf does so on the next frame, after checking that the shop
  // still exists, so its change lands after the shop's own refill.
  virtual bool execute(ItemContext& context);
  virtual bool can_appear_in_shop(RunAccess& run_data);
  // Whether the item has something to act on among the shelf's contents.
  virtual bool can_use_with_shelf(const ShelfContents& shop_items);
  // Whether the item has something to act on in the run.
  virtual bool can_use_with_run(RunAccess& run_data);
  virtual std::string get_item_pool() const;
  // Potions may refuse to be brewed; every other effect may always be.
  virtual bool can_be_brewed(RunAccess& run_data);
  // Offered only by effects that act on particular creatures (found by
  // presence): team-then-bench positions of the creatures the item would affect.
  virtual std::vector<int> get_targeted_team_indices(RunAccess& run_data);

  // Whether the class of this instance offers get_targeted_team_indices.
  bool has_targeted_team_indices() const;

 protected:
  // Gives back the item use this purchase counted, for effects that are free
  // of the round's item budget.
  static void _refund_item_use(RunAccess& run) { run.refund_item_use(); }

  using MonsterTest = std::function<bool(const MonsterInstance&)>;
  // Whether the team or bench holds a creature passing `test` (any creature
  // without one); false without a run.
  static bool _owns_any(const RunAccess* run_data, const MonsterTest& test = {});
  static bool _shelf_has_monster(const ShelfContents& shop_items);
  // The team then bench creatures passing `test`, each with its board index
  // (team slot i is i, bench slot i is the team size plus i).
  struct Owned {
    int index = -1;
    std::shared_ptr<MonsterInstance> monster;
  };
  static std::vector<Owned> _owned(const RunAccess* run_data, const MonsterTest& test = {});
  static std::vector<int> _indices_of(const std::vector<Owned>& owned);
  // One source per execution: the run's next seeded source (the context's run,
  // else the live run), so results replay from the run's seed; a fresh random
  // one without any run. Every pick of the execution comes from it.
  static Pcg32 _get_item_rng(const ItemContext& context);
  template <class T>
  static std::optional<T> _pick_random(const std::vector<T>& list, Pcg32& source) {
    if (list.empty()) return std::nullopt;
    return list[static_cast<size_t>(source.next_u32() % static_cast<uint32_t>(list.size()))];
  }
  // Shows `icon` on the creature (when there is one), then buffs it for good.
  static void _buff_with_icon(MonsterInstance& monster, const AssetPath& icon, const StatKey& stat, double amount);
  // "item.effect.item_limit_up" with {amount}.
  static std::string _item_limit_up_text(int amount = 1);
};

class PotionEffect : public ItemEffect {
 public:
  static constexpr std::string_view POTION_POOL = "potion";

  bool can_appear_in_shop(RunAccess& run_data) override;
  std::string get_item_pool() const override;
};

// Berries: buff team slot 0 and give the use back, so the item slot rolls
// again; a berry never fizzles, even with slot 0 empty.
class BerryEffect : public ItemEffect {
 public:
  std::string get_description() override;
  bool execute(ItemContext& context) override;
  std::vector<int> get_targeted_team_indices(RunAccess& run_data) override;

 protected:
  AssetPath item_small_texture{};
  double buff_amount = 15.0;
  StatKey buff_stat = Stat::DAMAGE;
};

using ItemEffectRegistry = BehaviourRegistry<ItemEffect>;

}  // namespace kelvari

#define KELVARI_ITEM_EFFECT_HOOKS(X) \
  X(get_description)                 \
  X(execute)                         \
  X(can_appear_in_shop)              \
  X(can_use_with_shelf)              \
  X(can_use_with_run)                \
  X(get_item_pool)                   \
  X(can_be_brewed)                   \
  X(get_targeted_team_indices)

KELVARI_DECLARE_HOOKS(kelvari::ItemEffect, KELVARI_ITEM_EFFECT_HOOKS);

// Registers an item effect class under the script name item records use.
#define KELVARI_REGISTER_ITEM_EFFECT(Class, script) KELVARI_REGISTER_BEHAVIOUR(::kelvari::ItemEffect, Class, script)

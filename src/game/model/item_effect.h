#pragma once
// ItemEffect: the base of every item effect, as the shop, the run and the game
// database see it. An item record names one effect class by script name; every
// query of the record makes a fresh instance, asks it once and drops it.
// PotionEffect is the base of the potions (never in the ordinary item roll) and
// BerryEffect the base of the berries (their use does not spend the round's
// item budget). The effect scripts themselves come with the items.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/database/item_record.h"
#include "game/model/behaviour_registry.h"
#include "game/model/run_access.h"

namespace kelvari {

class MonsterInstance;
class RunData;
class ShopManager;

// What an item use is given: {"shop", "run_data", "is_echo"}.
using ItemContext = BasicItemContext<ShopManager, RunData>;

// One shelf slot's content: nothing, a creature offer or an item offer.
using ShelfContent = std::variant<std::monostate, std::shared_ptr<MonsterInstance>, ItemRef>;
using ShelfContents = std::vector<ShelfContent>;

class ItemEffect {
 public:
  static constexpr std::string_view SHOP_POOL = "shop";

  virtual ~ItemEffect() = default;

  // True when the item took effect, false when it fizzled. An effect that
  // changes the shelf does so on the next frame, after checking that the shop
  // still exists, so its change lands after the shop's own refill.
  virtual bool execute(ItemContext& context);
  virtual bool can_appear_in_shop(RunData& run_data);
  // Whether the item has something to act on among the shelf's contents.
  virtual bool can_use_with_shelf(const ShelfContents& shop_items);
  // Whether the item has something to act on in the run.
  virtual bool can_use_with_run(RunData& run_data);
  virtual std::string get_item_pool() const;
  // Potions may refuse to be brewed; every other effect may always be.
  virtual bool can_be_brewed(RunData& run_data);
  // Offered only by effects that act on particular creatures (found by
  // presence): team-then-bench positions of the creatures the item would affect.
  virtual std::vector<int> get_targeted_team_indices(RunData& run_data);

  // Whether the class of this instance offers get_targeted_team_indices.
  bool has_targeted_team_indices() const;

 protected:
  // Gives back the item use this purchase counted, for effects that are free
  // of the round's item budget.
  static void _refund_item_use(RunAccess& run) { run.refund_item_use(); }
};

class PotionEffect : public ItemEffect {
 public:
  static constexpr std::string_view POTION_POOL = "potion";

  bool can_appear_in_shop(RunData& run_data) override;
  std::string get_item_pool() const override;
};

// Berries refund their item use.
class BerryEffect : public ItemEffect {};

using ItemEffectRegistry = BehaviourRegistry<ItemEffect>;

}  // namespace kelvari

#define KELVARI_ITEM_EFFECT_HOOKS(X) \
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

#pragma once
// An item record. Its queries are templates over the effect root (by default
// the model's ItemEffect, named through DefaultBehaviourRoot, whose classes
// live with the item scripts); they compile wherever that root is complete,
// and tests can pass a root of their own.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/translation.h"
#include "game/records/behaviour_registry.h"
#include "game/records/record_basics.h"

namespace kelvari {

// What an item use is given: the shop of the round, the run, and whether another
// effect repeats the use. The model fills in its shop and run interfaces.
template <class Shop, class Run>
struct BasicItemContext {
  Shop* shop = nullptr;
  Run* run_data = nullptr;
  bool is_echo = false;
};

struct ItemData {
  std::string id{};
  std::string name_key{};
  int tier = 1;
  AssetPath icon{};
  int cost = 0;
  bool unique_per_round = false;
  std::string effect_script{};  // "" allowed
  // On a shop's priced copy: the cost it was priced from, so an item with no
  // record of its own is repriced from there and never discounted twice.
  std::optional<int> shelf_base_cost{};

  std::string name() const { return tr(name_key); }

  // The effect's tooltip text; "" when the record names no known script.
  template <class Effect = void>
  std::string get_description() const {
    auto effect = make_behaviour<RootFor<Effect, ItemData>>(effect_script);
    return effect ? std::string(effect->get_description()) : std::string();
  }
  template <class Effect = void, class Context>
  bool execute_effect(Context& context) const {
    auto effect = make_behaviour<RootFor<Effect, ItemData>>(effect_script);
    return effect ? static_cast<bool>(effect->execute(context)) : false;
  }
  template <class Effect = void, class Run>
  bool can_appear_in_shop(Run& run_data) const {
    auto effect = make_behaviour<RootFor<Effect, ItemData>>(effect_script);
    return effect ? static_cast<bool>(effect->can_appear_in_shop(run_data)) : true;
  }
  template <class Effect = void, class Run, class Shelf>
  bool is_usable(Run& run_data, const Shelf& shop_items) const {
    auto effect = make_behaviour<RootFor<Effect, ItemData>>(effect_script);
    if (!effect) return true;
    if (!effect->can_use_with_shelf(shop_items)) return false;
    return static_cast<bool>(effect->can_use_with_run(run_data));
  }
  template <class Effect = void, class Shelf>
  bool can_use_with_shelf(const Shelf& shop_items) const {
    auto effect = make_behaviour<RootFor<Effect, ItemData>>(effect_script);
    return effect ? static_cast<bool>(effect->can_use_with_shelf(shop_items)) : true;
  }
  // The effect root answers true for effects that are not potions.
  template <class Effect = void, class Run>
  bool can_be_brewed(Run& run_data) const {
    auto effect = make_behaviour<RootFor<Effect, ItemData>>(effect_script);
    return effect ? static_cast<bool>(effect->can_be_brewed(run_data)) : true;
  }
  // Team-then-bench positions the item would affect; the root answers an empty
  // list for effects that target nobody in particular.
  template <class Effect = void, class Run>
  std::vector<int> get_targeted_team_indices(Run& run_data) const {
    std::vector<int> out{};
    auto effect = make_behaviour<RootFor<Effect, ItemData>>(effect_script);
    if (!effect) return out;
    for (const auto& v : effect->get_targeted_team_indices(run_data)) out.push_back(static_cast<int>(v));
    return out;
  }
};

using ItemRef = std::shared_ptr<const ItemData>;

}  // namespace kelvari

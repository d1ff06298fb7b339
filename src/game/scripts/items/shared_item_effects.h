#pragma once
// The shared item effects: type-wide buffs, trinket gifts, tier-up stones,
// shelf tickets and wager chips. Most shop items are one of these with a few
// fields set in the constructor; berries live beside the item effect base
// because the game database sorts them out by class.

#include <string>
#include <vector>

#include "game/model/item_effect.h"

namespace kelvari {

// Buffs every owned creature of one type, team first, then bench.
class BuffToTypeItemEffect : public ItemEffect {
 public:
  std::string get_description() override;
  bool execute(ItemContext& context) override;
  bool can_appear_in_shop(RunAccess& run_data) override;
  bool can_use_with_run(RunAccess& run_data) override;
  std::vector<int> get_targeted_team_indices(RunAccess& run_data) override;

 protected:
  std::vector<Owned> _targets(const RunAccess* run_data) const;

  AssetPath item_small_texture{};
  double buff_amount = 5.0;
  std::string target_type_id = "bug";
  StatKey buff_stat = Stat::DAMAGE;
};

// Offers a trinket gift of a rarity; never a trinket with a drawback.
class GiftEffect : public ItemEffect {
 public:
  static constexpr std::string_view SOURCE_ID = "gift_item";

  std::string get_description() override;
  bool execute(ItemContext& context) override;
  // Offered and usable only while a gift could be drawn, so a kept shelf gift
  // that has nothing left to give is refused before it is paid for.
  bool can_appear_in_shop(RunAccess& run_data) override;
  bool can_use_with_run(RunAccess& run_data) override;

  static std::vector<std::string> get_excluded_trinket_ids();

 protected:
  bool _gift_could_be_drawn(RunAccess& run_data) const;

  int rarity = 5;
  int gift_count = 1;
};

// Turns an owned creature of one tier into a random species of the next.
class RandomTierUpItemEffect : public ItemEffect {
 public:
  std::string get_description() override;
  bool execute(ItemContext& context) override;
  bool can_appear_in_shop(RunAccess& run_data) override;
  bool can_use_with_run(RunAccess& run_data) override;
  std::vector<int> get_targeted_team_indices(RunAccess& run_data) override;

 protected:
  std::vector<Owned> _candidates(const RunAccess* run_data) const;

  int starting_tier = 1;
};

// Rolls the whole shelf, item slot included, as creatures of one tier.
class RollTieredItemEffect : public ItemEffect {
 public:
  std::string get_description() override;
  bool execute(ItemContext& context) override;

 protected:
  int tier = 1;
};

// Stakes gold that the next battle pays out only on a win.
class WagerEffect : public ItemEffect {
 public:
  std::string get_description() override;
  bool execute(ItemContext& context) override;

 protected:
  int win_bonus = 5;
};

}  // namespace kelvari

// plunderbird: every cast pockets gold. The battle screen pays the "gold"
// rewards of the player's units into the run after the committed battle, won
// or lost; what the opponent's plunderbirds take goes nowhere.

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class PlunderbirdAbility : public Ability {
 public:
  static constexpr PerLevel GOLD_GAIN_PER_LEVEL{1, 1, 1, 2};
  static constexpr const char* REWARD_KEY = "gold";
  static constexpr double GOLD_POPUP_DELAY = 0.4;

  std::string get_description(const MonsterInstance& monster) override {
    const auto gold = static_cast<long long>(amount_for_level(GOLD_GAIN_PER_LEVEL, monster.level));
    return species::describe(on_cast_text(), "monster.ability.gold_gain", {{"gold_gain", Glossary::gold_text(gold)}});
  }

  void on_cast(BattleAccess&, BattleUnit& unit) override {
    unit.battle_rewards[REWARD_KEY] += amount_for_level(GOLD_GAIN_PER_LEVEL, unit.level());
    unit.notify_gold_gained(GOLD_POPUP_DELAY);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PlunderbirdAbility, "plunderbird_ability");

}  // namespace kelvari

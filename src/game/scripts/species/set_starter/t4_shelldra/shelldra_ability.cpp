// shelldra: every four seconds it spends standing in a battle, its shell
// gives it one more cast per sequence for the rest of that battle; silence
// does not stop the clock, a knockout does. The timer adds the update times
// up as a double, so its first gain comes on the 121st tick (120 ticks of
// 1/30 s fall just short of 4.0).

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class ShelldraAbility : public Ability {
 public:
  static constexpr double INTERVAL = 4.0;
  PerLevel multicast_per_level{1, 2, 3, 12};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe("", "monster.ability.interval_self_buff",
                             {{"interval", format("%.1f", INTERVAL)},
                              {"stat_mod", species::stat_mod(Stat::CAST_CT, multicast_per_level, monster.level)}});
  }

  void on_battle_initialized(BattleAccess&, BattleUnit&) override { _timer = 0.0; }

  void on_battle_update(BattleAccess&, BattleUnit& unit, double delta) override {
    if (unit.is_dead()) return;
    _timer += delta;
    if (_timer < INTERVAL) return;
    _timer -= INTERVAL;
    unit.add_modifier(Stat::CAST_CT, amount_for_level(multicast_per_level, unit.level()), &unit);
  }

 private:
  double _timer = 0.0;  // seconds since the last gain
};

}  // namespace

KELVARI_REGISTER_ABILITY(ShelldraAbility, "shelldra_ability");

}  // namespace kelvari

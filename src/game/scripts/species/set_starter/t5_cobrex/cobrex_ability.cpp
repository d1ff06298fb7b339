// cobrex: whenever another ally lands a poison cast, cobrex draws a second of
// charge from it. Its own poison casts and the enemy's do nothing.

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_starter/t3_thorntail/thorntail_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class CobrexAbility : public Ability {
 public:
  static constexpr double CHARGE_SECONDS = 1.0;

  std::string get_description(const MonsterInstance&) override {
    return species::describe("", "monster.ability.charge_on_status",
                             {{"status", species::stat_name(Stat::POISON)},
                              {"charge", species::keyword_name("charge")},
                              {"time", species::keyword_colored("charge", species::seconds(CHARGE_SECONDS))}});
  }
  void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess&,
                         const EffectsSummary& effects_summary) override {
    if (me.is_dead() || me.is_silenced() || &source_unit == &me || source_unit.team_id != me.team_id) return;
    if (cast_applied(effects_summary, "poison")) me.receive_charge(CHARGE_SECONDS);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CobrexAbility, "cobrex_ability");

}  // namespace kelvari

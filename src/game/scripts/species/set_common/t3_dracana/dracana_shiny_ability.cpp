// Shiny dracana: every cast also quickens its own pulse a little.

#include "game/model/battle_access.h"
#include "game/scripts/species/set_common/t3_dracana/dracana_ability.h"

namespace kelvari {
namespace {

class DracanaShinyAbility : public DracanaAbility {
 public:
  // Added once per cast, so four casts give four modifiers of 0.05.
  static constexpr double BUFF_AMOUNT = 0.05;

  std::string get_description(const MonsterInstance& monster) override {
    return describe_with(monster, "monster.ability.dracana_shiny",
                         Stat::get_formatted_stat_mod_text(Stat::COOLDOWN_SPEED, BUFF_AMOUNT));
  }
  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    // The base cast may return early when no living unit stands to the left; the speed gain below
    // is outside it and is applied regardless.
    DracanaAbility::on_cast(sim, unit);
    unit.add_modifier(Stat::COOLDOWN_SPEED, BUFF_AMOUNT, &unit);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DracanaShinyAbility, "dracana_shiny_ability");

}  // namespace kelvari

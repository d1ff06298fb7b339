#include "game/scripts/species/set_starter/t2_brawlmantis/brawlmantis_ability.h"

#include <algorithm>

#include "game/model/run_access.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

namespace {

bool is_trained(const MonsterInstance& m) { return m.data && m.data->tier == BrawlmantisAbility::TRAINED_TIER; }

// The plain form also shows whom it trains: itself and every tier-1 creature,
// "hard" while it stands on the team beside them there, "soft" otherwise.
class BrawlmantisPlainAbility : public BrawlmantisAbility {
 public:
  SynergyIndices get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    SynergyIndices out;
    const bool on_team = my_zone == "team";
    const bool on_board = on_team || my_zone == "bench";
    for (int i = 0; i < HIGHLIGHT_BOARD_SIZE; ++i) {
      const bool is_me = on_board && i == my_slot_index;
      const MonsterInstance* m = board_entry(run_data, i);
      if (!is_me && (!m || !is_trained(*m))) continue;
      (on_team && i < RunAccess::TEAM_SIZE ? out.hard : out.soft).push_back(i);
    }
    return out;
  }
};

}  // namespace

std::string BrawlmantisAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_victory_text(), "monster.ability.brawlmantis",
                           {{"rarity", species::rarity(TRAINED_TIER)},
                            {"stat_mod", species::stat_mod(Stat::DAMAGE, damage_buff_per_level, monster.level)}});
}

void BrawlmantisAbility::on_victory(MonsterInstance& me, RunAccess& run_data) {
  // Whoever relays a victory to a benched brawlmantis still finds it off the team.
  const auto on_team =
      std::find_if(run_data.team.begin(), run_data.team.end(), [&](const MonsterRef& m) { return m.get() == &me; });
  if (on_team == run_data.team.end()) return;
  const double amount = amount_for_level(damage_buff_per_level, me.level);
  me.add_permanent_buff(Stat::DAMAGE, amount);
  for (const MonsterRef& m : run_data.team)
    if (m && m.get() != &me && is_trained(*m)) m->add_permanent_buff(Stat::DAMAGE, amount);
}

KELVARI_REGISTER_ABILITY(BrawlmantisPlainAbility, "brawlmantis_ability");

}  // namespace kelvari

// goldora: its first cast of a battle fills the bag with tier-5 trinkets, a
// handful for every tier-5 ally, fallen ones too. Draws put back, so the same
// trinket can come more than once.

#include <vector>

#include "engine/core/numbers.h"
#include "game/database/game_database.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {
namespace {

// Per-level counts are whole numbers kept in the shared table type.
int whole(double x) { return static_cast<int>(round_to_int(x)); }

class GoldoraAbility : public Ability {
 public:
  static constexpr int TARGET_TIER = 5;
  PerLevel trinkets_per_ally_by_level{1, 2, 3, 30};

  std::string get_description(const MonsterInstance& monster) override {
    const int count = whole(amount_for_level(trinkets_per_ally_by_level, monster.level));
    return species::describe_count("", "monster.ability.goldora", count,
                                   {{"rarity", species::rarity(TARGET_TIER)},
                                    {"trinket", species::term(Term::TRINKET)},
                                    {"trinkets", species::term(Term::TRINKETS)}});
  }

  // Tier-5 creatures anywhere: team members count, benched ones would.
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string&,
                                          int) override {
    SynergyIndices out;
    for (size_t i = 0; i < run_data.team.size(); ++i)
      if (const MonsterRef& m = run_data.team[i]; m && m.get() != &me && species::is_of_tier(*m, TARGET_TIER))
        out.hard.push_back(static_cast<int>(i));
    for (size_t i = 0; i < run_data.bench.size(); ++i)
      if (const MonsterRef& m = run_data.bench[i]; m && m.get() != &me && species::is_of_tier(*m, TARGET_TIER))
        out.soft.push_back(RunAccess::TEAM_SIZE + static_cast<int>(i));
    return out;
  }

  void on_battle_initialized(BattleAccess&, BattleUnit&) override { _has_granted = false; }

  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    if (_has_granted) return;
    _has_granted = true;
    int allies = 0;
    for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ALLIES))
      if (ally && ally != &unit && ally->data() && ally->data()->tier == TARGET_TIER) ++allies;
    if (allies == 0) return;
    RunAccess* run = &sim.run_of(unit.team_id);
    const GameDatabase* db = GameDatabase::find();
    if (!run || !db) return;
    const std::vector<TrinketRef> pool = db->get_battle_grantable_trinkets(TARGET_TIER, &run->trinket_offer());
    if (pool.empty()) return;
    const int count = allies * whole(amount_for_level(trinkets_per_ally_by_level, unit.level()));
    std::vector<std::string> drawn;
    for (int i = 0; i < count; ++i)
      if (const TrinketRef& t = pool[species::battle_draw(sim, pool.size())]) drawn.push_back(t->id);
    sim.add_trinkets_to_team(unit.team_id, drawn, &unit);
  }

 private:
  // Per battle: cleared whenever a battle creates the unit.
  bool _has_granted = false;
};

}  // namespace

KELVARI_REGISTER_ABILITY(GoldoraAbility, "goldora_ability");

}  // namespace kelvari

/*
 * Grants random trinkets to the unit's team when the unit itself is triggered, and raises the
 * rarity for the next trigger. The rarity lives in _tier, which the triggers advance and three
 * hooks set back to 1: battle start-up, the end of battle and the shop becoming ready. The
 * description reads the same field, so its text follows the climb during a fight.
 */
#include "game/scripts/species/set_harune/t5_gachapod/gachapod_ability.h"

#include <vector>

#include "engine/core/numbers.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// Per-level values are doubles, so they are rounded before being used as a count.
int whole(double x) { return static_cast<int>(round_to_int(x)); }

}  // namespace

std::string GachapodAbility::get_description(const MonsterInstance& monster) {
  const int count = whole(amount_for_level(trinket_count_by_level, monster.level));
  // At the top rarity a separate text is used, as there is no further step to announce.
  const std::string suffix = _tier >= MAX_RARITY ? "_max" : "";
  const std::string header = tr("monster.ability.gachapod_trigger");
  if (count > 1)
    return species::describe(
        header, "monster.ability.gachapod_multi" + suffix,
        {{"rarity", species::rarity(_tier)}, {"count", count}, {"trinkets", species::term(Term::TRINKETS)}});
  return species::describe(header, "monster.ability.gachapod" + suffix,
                           {{"rarity", species::rarity(_tier)}, {"trinket", species::term(Term::TRINKET)}});
}

// A new battle must not carry on from the rarity an earlier one reached.
void GachapodAbility::on_battle_initialized(BattleAccess&, BattleUnit&) { _tier = 1; }

void GachapodAbility::on_post_battle(MonsterInstance&, RunAccess&) { _tier = 1; }

// Repeats the reset for the shop, so the description there names the starting rarity as well.
void GachapodAbility::on_shop_ready(MonsterInstance&, RunAccess&) { _tier = 1; }

void GachapodAbility::on_monster_triggered(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim) {
  // The hook also receives the triggers of other units; without this test they would grant
  // trinkets and push the rarity up too.
  if (&source_unit != &me) return;
  RunAccess* run = &sim.run_of(me.team_id);
  const GameDatabase* db = GameDatabase::find();
  if (!run || !db) return;
  const int count = whole(amount_for_level(trinket_count_by_level, me.level()));
  // The pool is built once per trigger from the current rarity, so all trinkets of one trigger
  // share it: a first trigger at level 3 makes three draws at rarity 1.
  const std::vector<TrinketRef> pool = db->get_battle_grantable_trinkets(_tier, &run->trinket_offer());
  // Drawn with putting back: one trigger may bring the same trinket twice.
  std::vector<std::string> drawn;
  for (int i = 0; i < count && !pool.empty(); ++i) {
    const TrinketRef& pick = pool[species::battle_draw(sim, pool.size())];
    if (pick) drawn.push_back(pick->id);
  }
  if (!drawn.empty()) sim.add_trinkets_to_team(me.team_id, drawn, &me);
  // Raised only after the draw, so successive triggers grant at 1, 2, 3, 4, 5 and then stay at 5.
  // The step is taken even when the pool was empty and nothing was granted.
  if (_tier < MAX_RARITY) {
    ++_tier;
    // No stat has moved, hence the 0.0; the signal tells listeners that the unit changed, here in
    // the rarity its description names.
    me.stats_changed.emit(0.0);
  }
}

KELVARI_REGISTER_ABILITY(GachapodAbility, "gachapod_ability");

}  // namespace kelvari

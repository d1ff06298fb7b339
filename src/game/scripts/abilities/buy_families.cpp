// The families that grow in the shop when another creature of a type is bought.

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/family_text.h"

namespace kelvari {

namespace {
constexpr double FIRST_BUFF_DELAY = 0.0;
constexpr double SECOND_BUFF_DELAY = 0.2;

bool triggers(const MonsterInstance& me, const MonsterInstance& bought, const std::string& type_id) {
  return &me != &bought && bought.has_type(type_id);
}
}  // namespace

std::string TypedBuySelfBuffAbility::get_description(const MonsterInstance& monster) {
  return family_text::text("monster.ability.typed_buy_self_buff",
                           {{"type", family_text::type_name(trigger_type_id)},
                            {"stat_mod", family_text::stat_mod(buff_stat, buff_amount_by_level, monster.level)}});
}

void TypedBuySelfBuffAbility::on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) {
  if (!triggers(me, bought_monster, trigger_type_id)) return;
  me.add_permanent_buff(buff_stat, amount_for_level(buff_amount_by_level, me.level), FIRST_BUFF_DELAY);
}

std::string TypedBuySelfMultBuffAbility::get_description(const MonsterInstance& monster) {
  return family_text::text("monster.ability.typed_buy_self_mult_buff",
                           {{"type", family_text::type_name(trigger_type_id)},
                            {"stat_mod1", family_text::stat_mod(buff_stat_1, buff_amount_by_level_1, monster.level)},
                            {"stat_mod2", family_text::stat_mod(buff_stat_2, buff_amount_by_level_2, monster.level)}});
}

void TypedBuySelfMultBuffAbility::on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) {
  if (!triggers(me, bought_monster, trigger_type_id)) return;
  me.add_permanent_buff(buff_stat_1, amount_for_level(buff_amount_by_level_1, me.level), FIRST_BUFF_DELAY);
  me.add_permanent_buff(buff_stat_2, amount_for_level(buff_amount_by_level_2, me.level), SECOND_BUFF_DELAY);
}

KELVARI_REGISTER_ABILITY(TypedBuySelfBuffAbility, "typed_buy_self_buff_ability");
KELVARI_REGISTER_ABILITY(TypedBuySelfMultBuffAbility, "typed_buy_self_mult_buff_ability");

}  // namespace kelvari

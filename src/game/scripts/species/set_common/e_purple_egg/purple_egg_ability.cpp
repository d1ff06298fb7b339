// The purple egg: made with its hatchling and a count of rounds already set
// (the egg breeder does it); it hatches one level higher than it is.

#include <algorithm>

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/set_common/e_dragon_egg/egg_keys.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class PurpleEggAbility : public Ability {
 public:
  static int hatch_level(const MonsterInstance& egg) { return std::min(MonsterInstance::MAX_LEVEL, egg.level + 1); }

  std::string get_description(const MonsterInstance& monster) override {
    const std::string target = eggs::target_of(monster);
    // Eggs are made with a target; one without (a damaged save) says so.
    if (target.empty()) return species::describe("", "monster.ability.unset_egg", {{"level", hatch_level(monster)}});
    const int64_t turns = species::counter(monster.blackboard, eggs::TURNS_KEY, 0);
    return species::describe_count(
        "", "monster.ability.leveled_egg", turns,
        {{"monster_name", species::species_name(target)}, {"amount", turns}, {"level", hatch_level(monster)}});
  }
  std::string get_referenced_species_id(const MonsterInstance& monster) override { return eggs::target_of(monster); }

  void on_round_start(MonsterInstance& me, RunAccess&) override {
    if (dict_has(me.blackboard, eggs::TURNS_KEY)) eggs::count_down(me);
  }

  void on_shop_ready(MonsterInstance& me, RunAccess&) override {
    const std::shared_ptr<Ability> self = shared_from_this();
    if (!eggs::take_pending(me)) return;
    const int level = hatch_level(me);
    if (!eggs::hatch(me)) return;
    const int target_level = std::min(level, me.get_max_level());
    if (me.level != target_level) me.level_up(target_level);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PurpleEggAbility, "purple_egg_ability");

}  // namespace kelvari

// The dragon egg: at its first round start it picks a tier-5 dragon of the
// run's roster (or one of three dragons it always knows), then hatches two
// round starts later, when that round's shop is ready.

#include <array>
#include <string_view>
#include <vector>

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/set_common/e_dragon_egg/egg_keys.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// The egg's whole state lies in the creature's blackboard, not in this object. Round start counts
// and flags, and shop ready acts on the flag, so the round start has to come first within a round.
class DragonEggAbility : public Ability {
 public:
  static constexpr int TURNS_TO_HATCH = 2;
  static constexpr int HATCH_TIER = 5;
  static constexpr std::string_view HATCH_TYPE_ID = "dragon";
  static constexpr std::array<std::string_view, 3> FALLBACK_POOL = {"onsetra", "saberhorn", "draconarch"};

  std::string get_description(const MonsterInstance& monster) override {
    // The target is empty until the first round start has chosen one, so a new egg shows its
    // general promise instead of a name.
    const std::string target = eggs::target_of(monster);
    if (target.empty())
      return species::describe("", "monster.ability.unset_dragon_egg",
                               {{"rarity", species::rarity(HATCH_TIER)},
                                {"type", species::type_name(HATCH_TYPE_ID)},
                                {"amount", TURNS_TO_HATCH}});
    const int64_t turns = species::counter(monster.blackboard, eggs::TURNS_KEY, 0);
    return species::describe_count("", "monster.ability.egg", turns,
                                   {{"monster_name", species::species_name(target)}, {"amount", turns}});
  }
  std::string get_referenced_species_id(const MonsterInstance& monster) override { return eggs::target_of(monster); }

  void on_round_start(MonsterInstance& me, RunAccess& run_data) override {
    if (!me.blackboard.is_object()) me.blackboard = Dict::object();
    // A missing turn count marks an egg that has not chosen yet. The first round start stores 2
    // and returns without counting; the second leaves 1, the third leaves 0 and sets the pending
    // flag.
    if (!dict_has(me.blackboard, eggs::TURNS_KEY)) {
      me.blackboard[std::string(eggs::TURNS_KEY)] = TURNS_TO_HATCH;
      me.blackboard[std::string(eggs::TARGET_KEY)] = choose_target(run_data);
      return;
    }
    eggs::count_down(me);
  }

  void on_shop_ready(MonsterInstance& me, RunAccess&) override {
    // Hatching changes the species and may release this ability, so a reference is held until the
    // method returns.
    const std::shared_ptr<Ability> self = shared_from_this();
    if (eggs::take_pending(me)) eggs::hatch(me);
  }

 private:
  static std::string choose_target(RunAccess& run_data) {
    std::vector<std::string> pool;
    for (const SpeciesRef& s : run_data.get_species_pool(HATCH_TIER)) {
      if (!s) continue;
      for (const TypeRef& t : s->types)
        if (t && t->id == HATCH_TYPE_ID) {
          pool.push_back(s->id);
          // One matching type is enough; going on could add the same species twice and raise its
          // odds.
          break;
        }
    }
    // The fallback keeps the pool from being empty at the draw. Whether the drawn species is
    // loaded is checked only when the egg hatches.
    if (pool.empty()) pool.assign(FALLBACK_POOL.begin(), FALLBACK_POOL.end());
    return pool[species::shop_draw(run_data, pool.size())];
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DragonEggAbility, "dragon_egg_ability");

}  // namespace kelvari

// Rubbin: brings junk to every battle, which the trinket-counting species of
// its team feed on.

#include <vector>

#include "engine/core/numbers.h"
#include "game/database/game_database.h"
#include "game/model/battle_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// The per-level table drives both the text and the number of trinkets handed out, and both round
// it the same way, so the description matches the effect.
class RubbinAbility : public Ability {
 public:
  static constexpr const char* JUNK_TRINKET_ID = "junk";
  PerLevel trinket_count_by_level{1, 2, 3, 6};

  std::string get_description(const MonsterInstance& monster) override {
    // The text must still work without a loaded database or a matching record; the raw id then
    // stands in for the name.
    const GameDatabase* db = GameDatabase::find();
    const TrinketRef junk = db ? db->get_trinket_by_id(JUNK_TRINKET_ID) : nullptr;
    const std::string name = junk ? junk->name() : std::string(JUNK_TRINKET_ID);
    const int64_t count = round_to_int(amount_for_level(trinket_count_by_level, monster.level));
    // Singular and plural are separate translation keys, and only the plural one receives a count.
    if (count > 1)
      return species::describe(on_battle_start_text(), "monster.ability.rubbin_multi",
                               {{"trinket_name", name}, {"count", count}, {"trinkets", species::term(Term::TRINKETS)}});
    return species::describe(on_battle_start_text(), "monster.ability.rubbin",
                             {{"trinket_name", name}, {"trinket", species::term(Term::TRINKET)}});
  }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override {
    const int64_t count = round_to_int(amount_for_level(trinket_count_by_level, unit.level()));
    // A negative count cast to size_t would ask for an enormous vector, so this check has to come
    // before the cast.
    if (count <= 0) return;
    // One id is passed per trinket: a count of 3 builds a list with the junk id three times. The
    // unit goes along as the source.
    sim.add_trinkets_to_team(unit.team_id, std::vector<std::string>(static_cast<size_t>(count), JUNK_TRINKET_ID),
                             &unit);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(RubbinAbility, "rubbin_ability");

}  // namespace kelvari

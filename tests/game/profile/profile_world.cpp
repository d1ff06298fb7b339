/*
 * Writes a small content tree of sets, species, trinkets, trainers and badge-case skins, and hands
 * the same tree to every caller. It is built on the first call and kept for the rest of the
 * process, so tests share it and get it as const. A test that needs other content has to build its
 * own tree.
 */
#include "game/profile/profile_world.h"

#include <memory>

namespace kelvari::profiletest {

namespace {

Dict skin(const std::string& id, int order, bool is_default, bool hidden) {
  return Dict{{"kind", "badge_case"},
              {"id", id},
              {"name_key", "badge_case." + id + ".name"},
              {"description_key", "badge_case." + id + ".description"},
              {"display_order", order},
              {"is_default", is_default},
              {"hidden", hidden}};
}

}  // namespace

const testkit::ContentTree& profile_world() {
  // A function-local static is initialised once, even if several threads call at the same time.
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto tree = std::make_unique<testkit::ContentTree>();
    tree->put("game/sets/starter.json", testkit::ContentTree::set("starter"));
    for (const auto& [id, tier] :
         std::vector<std::pair<std::string, int>>{{"dribblet", 1}, {"emperooze", 2}, {"ember", 1}, {"myth", 6}}) {
      Dict d = testkit::ContentTree::species(id, tier, {"starter"});
      // This link alone makes emperooze an evolved form; the other species have no such key added
      // here and stand as base species.
      if (id == "emperooze") d["base_species"] = "dribblet";
      tree->put("game/monsters/species_data/" + id + ".json", d);
    }
    tree->put("game/trinkets/relic.json", testkit::ContentTree::trinket("relic", 6, {"starter"}));
    tree->put("game/trinkets/pebble.json", testkit::ContentTree::trinket("pebble", 1, {"starter"}));
    for (const char* id : {"youngster_m", "lass", "gamer", "treasure_hunter"})
      tree->put(std::string("game/trainers/") + id + ".json", testkit::ContentTree::trainer(id, {"starter"}));
    tree->put("game/badge_cases/data/classic.json", skin("classic", 0, true, false));
    tree->put("game/badge_cases/data/musician.json", skin("musician", 20, false, false));
    tree->put("game/badge_cases/data/rich_lady.json", skin("rich_lady", 30, false, false));
    tree->put("game/badge_cases/data/lucky_girl.json", skin("lucky_girl", 40, false, false));
    // The last flag hides this skin and the one before it marks the default, so exactly one skin
    // is default and exactly one is hidden.
    tree->put("game/badge_cases/data/ghost.json", skin("ghost", 50, false, true));
    return tree;
  }();
  return *built;
}

}  // namespace kelvari::profiletest

// The regional set's species packs on the shipped content: every pack holds
// three harune species, no species sits in two packs, and a foreign draw for a
// run of another set can meet the smuggler's full spread of tiers.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/core/random.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/species_packs.h"

namespace kelvari {
namespace {

TEST(HarunePacks, ThePacksCoverTheSetAndAForeignDrawMeetsEveryTier) {
  const GameDatabase& db = services().create<GameDatabase>();
  const std::vector<SpeciesPackPtr> packs = db.get_species_packs_for_set("harune");
  ASSERT_GE(packs.size(), 3u);
  std::set<std::string> seen;
  for (const SpeciesPackPtr& pack : packs) {
    ASSERT_EQ(pack->species_ids.size(), 3u) << pack->id;
    for (const std::string& id : pack->species_ids) {
      EXPECT_TRUE(seen.insert(id).second) << id << " is in two packs";
      const SpeciesRef species = db.get_species_by_id(id);
      ASSERT_TRUE(species) << id;
      EXPECT_TRUE(species->is_in_set("harune")) << id;
    }
  }

  const std::map<int, int> spread = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 1}};
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    Pcg32 rng(seed);
    const std::vector<SpeciesPackPtr> picked = SpeciesPacks::pick_packs(packs, 3, &rng, {}, spread);
    std::map<int, int> tiers;
    for (const SpeciesPackPtr& pack : picked)
      for (const auto& [tier, count] : pack->tier_counts) tiers[tier] += count;
    EXPECT_EQ(tiers, spread) << "seed " << seed;
  }
  bool foreign = false;
  for (const SpeciesPackPtr& pack : db.get_foreign_species_packs("starter")) foreign |= pack->set_id == "harune";
  EXPECT_TRUE(foreign) << "a starter run meets the harune packs";
}

}  // namespace
}  // namespace kelvari

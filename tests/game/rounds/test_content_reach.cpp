// Records no rule reaches: events of a tier no round draws or in no playable
// set, species no shop, drawn event or script hands out, and what the rules
// reach through growth, hatching and the ids scripts quote.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/content_checker.h"
#include "game/database/content_tree.h"
#include "game/database/evolution_source.h"
#include "game/database/game_database.h"
#include "game/database/quoted_ids.h"
#include "game/model/ability.h"
#include "game/rounds/content_reach.h"

namespace kelvari {
namespace {

using testkit::ContentTree;

// Names its target through EvolutionSource, so a species carrying this script makes the species
// "grown" reachable once it is reachable itself.
class ReachGrowsIntoGrown : public Ability, public EvolutionSource {
 public:
  std::string evolution_target_id() const override { return "grown"; }
};
KELVARI_REGISTER_ABILITY(ReachGrowsIntoGrown, "test_reach_grows");

// Leads to "chick" through the referenced species id instead, the second way one species can reach
// another.
class ReachHatchesChick : public Ability {
 public:
  std::string get_referenced_species_id(const MonsterInstance&) override { return "chick"; }
};
KELVARI_REGISTER_ABILITY(ReachHatchesChick, "test_reach_hatches");

// Keeps only the reach messages, so other findings of the content check do not disturb these
// tests, and sorts them so that the order of the check does not matter.
std::vector<std::string> reach_problems(const std::vector<std::string>& problems) {
  std::vector<std::string> out;
  for (const std::string& p : problems)
    if (p.find("no rule reaches") != std::string::npos) out.push_back(p);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ContentReach, TheRoundsDrawEventsOfTiersOneToThreeAndShopsEverySpeciesTier) {
  const ContentCheckOptions::Reach reach = content_reach();
  EXPECT_EQ(reach.event_tiers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(reach.shop_tiers, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(ContentReach, EveryShippedEventAndSpeciesIsReachedByARule) {
  LogCapture quiet;
  const GameDatabase db;
  ContentCheckOptions options;
  options.reach = content_reach();
  // Each finding is a failure of its own that does not stop the loop, so one run lists every
  // unreached record.
  for (const std::string& p : reach_problems(check_content(db, options))) ADD_FAILURE() << p;
}

TEST(ContentReach, ReportsWhatNoRuleReaches) {
  ContentTree tree;
  tree.put("game/sets/open.json", ContentTree::set("open"));
  tree.put("game/sets/secret.json", ContentTree::set("secret", 9, true));
  const std::string species = "game/monsters/species_data/";
  // An empty ability leaves the ability_script key out of the record altogether.
  auto put_species = [&](const char* id, int tier, std::vector<std::string> sets, const char* ability = "") {
    Dict d = ContentTree::species(id, tier, std::move(sets));
    if (*ability) d["ability_script"] = ability;
    tree.put(species + id + ".json", d);
  };
  put_species("seed", 1, {"open"}, "test_reach_grows");  // the shop offers it; it grows
  put_species("grown", 3, {});
  put_species("egg", 2, {}, "test_reach_hatches");  // an event gives it; it hatches
  put_species("chick", 4, {});
  put_species("gift", 5, {});      // a script names it
  put_species("hidden", 2, {"secret"});  // only in a set no one may choose
  // Tier 3 is sold by the shop, but the species is in no set: a matching tier alone does not make
  // it reachable.
  put_species("orphan", 3, {});
  put_species("late_gift", 2, {});  // named only by an event no round draws
  // The egg sits inside the settings of a multi_reward_option, so the check has to follow nested
  // options. The chain is nest, then egg, then chick through the egg's ability script.
  Dict nest = ContentTree::event("nest", 1, {"open"});
  nest["options"] = Dict::parse(R"([{"option_script": "multi_reward_option",
      "settings": {"options": [{"option_script": "monster_option", "settings": {"species": "egg"}}]}}])");
  tree.put("game/events/data/t1_nest.json", nest);
  // The set is playable, but tier 4 is not among the drawn tiers 1 to 3. The event is therefore
  // reported, and its reward does not count as handed out, so late_gift is reported too.
  Dict summit = ContentTree::event("summit", 4, {"open"});
  summit["options"] = Dict::parse(R"([{"option_script": "monster_option", "settings": {"species": "late_gift"}}])");
  tree.put("game/events/data/t4_summit.json", summit);
  // The opposite case: tier 2 is drawn, but the event's only set is not playable.
  tree.put("game/events/data/t2_vault.json", ContentTree::event("vault", 2, {"secret"}));
  // In no set at all, and kept off the expected list only by the quoted id registered below.
  tree.put("game/events/data/comeback.json", ContentTree::event("comeback", 1, {}));
  // Quoted ids are kept outside this test's own objects, so they are registered before the check
  // and forgotten by the same source name after it.
  register_quoted_id(RecordKind::SPECIES, "gift", "test_content_reach.cpp");
  register_quoted_id(RecordKind::EVENT, "comeback", "test_content_reach.cpp");

  LogCapture quiet;
  const GameDatabase db(tree.root());
  ContentCheckOptions options;
  // Fixed tiers instead of content_reach(), so the expected messages do not shift when the game's
  // rules change.
  options.reach = ContentCheckOptions::Reach{{1, 2, 3}, {1, 2, 3, 4, 5, 6}};
  const std::vector<std::string> problems = reach_problems(check_content(db, options));
  forget_quoted_ids_from("test_content_reach.cpp");
  // Written in sorted order to match reach_problems: events come before monsters, then file names
  // follow alphabetically.
  const std::vector<std::string> expected = {
      "game/events/data/t2_vault.json: no rule reaches this event: it is in no playable set and no script names it",
      "game/events/data/t4_summit.json: no rule reaches this event: no round draws tier 4",
      species + "hidden.json: no rule reaches this species: no shop, drawn event or script hands it out",
      species + "late_gift.json: no rule reaches this species: no shop, drawn event or script hands it out",
      species + "orphan.json: no rule reaches this species: no shop, drawn event or script hands it out",
  };
  EXPECT_EQ(problems, expected);

  // Without what the rules draw, nothing is held to it.
  EXPECT_TRUE(reach_problems(check_content(db)).empty());
}

}  // namespace
}  // namespace kelvari

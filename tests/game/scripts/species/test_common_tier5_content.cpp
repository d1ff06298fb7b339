// The shipped common-set and tier-5 starter records: they load cleanly with
// registered scripts (the common species into both selectable sets), shiny creatures take the shiny record's script,
// descriptions read as English with every placeholder filled, gildshell's
// sell value grows as the shop opens, and battles between boards of them
// agree whether committed or watched.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "game/battle/battle_replay.h"
#include "game/database/content_checker.h"
#include "game/model/ongoing_pass.h"
#include "game/model/species_packs.h"
#include "game/run/run_data.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

// Checks a table of species records from loading to battle. The table drives the tests of records
// and descriptions and supplies the ids for the battle boards, while the pack test asks the
// database directly. Monsters come from the real records through make(), so a test sees the script
// that the record names for the plain or shiny form. The gildshell tests call shop hooks by hand
// and set the round on the run, which must be held as the live run before the hooks are called.
struct CommonSpecies {
  const char* id;
  int tier;
  bool common;  // in both selectable sets
  const char* plain_script;
  const char* shiny_script;
};

// cobrex and torrantler keep their plain script when shiny.
const std::vector<CommonSpecies>& common_species() {
  // Built on the first call and shared by reference afterwards. The rows with common set to true
  // belong to both the starter and harune sets; the others must be in starter only.
  static const std::vector<CommonSpecies> all = {
      {"boomagon", 2, true, "boomagon_ability", "boomagon_shiny_ability"},
      {"gildshell", 2, true, "gildshell_ability", "gildshell_shiny_ability"},
      {"shogapede", 2, true, "shogapede_ability", "shogapede_shiny_ability"},
      {"dracana", 3, true, "dracana_ability", "dracana_shiny_ability"},
      {"celestia", 4, true, "celestia_ability", "celestia_shiny_ability"},
      {"draconarch", 5, true, "draconarch_ability", "draconarch_shiny_ability"},
      {"onsetra", 5, true, "onsetra_ability", "onsetra_shiny_ability"},
      {"saberhorn", 5, true, "saberhorn_ability", "saberhorn_shiny_ability"},
      {"blixie", 5, false, "blixie_ability", "blixie_shiny_ability"},
      {"cobrex", 5, false, "cobrex_ability", "cobrex_ability"},
      {"gaiadrasil", 5, false, "gaiadrasil_ability", "gaiadrasil_shiny_ability"},
      {"stellagon", 5, false, "stellagon_ability", "stellagon_shiny_ability"},
      {"galvanine", 5, false, "galvanine_ability", "galvanine_shiny_ability"},
      {"geminiss", 5, false, "geminiss_ability", "geminiss_shiny_ability"},
      {"torrantler", 5, false, "torrantler_ability", "torrantler_ability"},
  };
  return all;
}

class CommonSetContentTest : public SpeciesTest {
 protected:
  // Gives id, level and shiny their order for this file, with a plain level 1 monster as the
  // default.
  MonsterRef make(const std::string& id, int level = 1, bool shiny = false) { return make_species(id, level, shiny); }
};

TEST_F(CommonSetContentTest, EveryRecordLoadsIntoBothSetsWithRegisteredScripts) {
  // Only warnings that mention these records count. Lines about other content are left alone here.
  for (const std::string& line : warnings()) {
    EXPECT_EQ(line.find("set_common"), std::string::npos) << line;
    EXPECT_EQ(line.find("t5_"), std::string::npos) << line;
  }
  for (const CommonSpecies& t : common_species()) {
    // Names the species in each failure below, since the checks in the loop share the same lines
    // of code.
    SCOPED_TRACE(t.id);
    SpeciesRef s = database().get_species_by_id(t.id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tier, t.tier);
    EXPECT_TRUE(s->is_in_set("starter"));
    // Compares in both directions: a species marked false fails if it turns up in the second set.
    EXPECT_EQ(s->is_in_set("harune"), t.common);
    EXPECT_NE(s->name(), s->name_key) << "untranslated name";
    ASSERT_TRUE(s->stats_lv4.has_value());
    // A failed ASSERT ends the whole test, not just this pass of the loop. It has to come before
    // the shiny script is read through this pointer.
    ASSERT_TRUE(s->shiny_data);
    const std::string plain = t.plain_script;
    const std::string shiny = t.shiny_script;
    EXPECT_EQ(s->ability_script, plain);
    EXPECT_EQ(s->shiny_data->ability_script, shiny);
    // The checks above read the record. These two monsters show that the choice also reaches a
    // created creature, with the shiny flag selecting the script.
    MonsterRef p = make(t.id);
    MonsterRef q = make(t.id, 1, true);
    EXPECT_EQ(p->current_ability_script(), plain);
    EXPECT_EQ(q->current_ability_script(), shiny);
    // A script name can match the table and still have no ability behind it, so the created
    // instance is checked as well.
    EXPECT_TRUE(p->ability_instance && q->ability_instance);
  }
  // The dragon egg finds its fallback hatchlings by type.
  for (const char* id : {"onsetra", "saberhorn", "draconarch"}) EXPECT_TRUE(make(id)->has_type("dragon")) << id;
  // ADD_FAILURE does not stop the test, so one run lists all the problems found.
  for (const std::string& problem : content_problems()) ADD_FAILURE() << problem;
}

TEST_F(CommonSetContentTest, EveryDescriptionFillsItsPlaceholdersAtEveryLevel) {
  for (const CommonSpecies& t : common_species())
    for (const std::string& fault : description_faults(t.id)) ADD_FAILURE() << fault;
}

// A player of another set is offered three starter packs: some choice of
// them must match the shop's tier target exactly, whatever the draw.
TEST_F(CommonSetContentTest, ForeignStarterPacksMeetTheTierTarget) {
  const std::vector<SpeciesPackPtr> packs = database().get_foreign_species_packs("harune");
  // Three packs are drawn below, so fewer than three on offer could not make a full choice.
  ASSERT_GE(packs.size(), 3u);
  // Tier to number of creatures, summed over the three packs: 2 + 2 + 2 + 2 + 1 = 9.
  const std::map<int, int> target{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 1}};
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    // A fixed seed makes each draw repeatable, and a failure prints the seed that caused it.
    Pcg32 rng(seed);
    std::map<int, int> tiers;
    for (const SpeciesPackPtr& p : SpeciesPacks::pick_packs(packs, 3, &rng, {}, target))
      for (const auto& [tier, n] : p->tier_counts) tiers[tier] += n;
    // Map equality compares keys as well as counts, so a missing tier or one outside 1 to 5 fails
    // too.
    EXPECT_EQ(tiers, target) << seed;
  }
}

// --- gildshell. ---

class GildshellTest : public CommonSetContentTest {
 protected:
  // Reads only the permanent bonus, so the creature's ordinary sell value does not enter the sums.
  static double sell_bonus(const MonsterRef& m) { return m->_permanent_buffs.get(Stat::BONUS_SELL_VALUE); }
  // Calls the hook on team and bench alike and skips empty slots. Benched creatures must hear it
  // too, because that is how gildshell uses up a round without being paid.
  static void shop_ready(RunData& run) {
    for (const MonsterList* zone : {&run.team, &run.bench})
      for (const MonsterRef& m : *zone)
        if (m && m->ability_instance) m->ability_instance->on_shop_ready(*m, run);
  }
};

TEST_F(GildshellTest, GainsOnceARoundOnTheTeamAndNeverInItsArrivalRound) {
  MonsterRef shell = make("gildshell");
  RunRef run = board({shell});
  // The bought hook is handed no run, unlike the shop hook, so the run is held as the live one
  // before either is called.
  services().create<LiveRunSource>().hold(run);
  run->current_round = 4;
  shell->ability_instance->on_monster_bought(*shell, *shell);  // bought in round 4
  shop_ready(*run);
  EXPECT_DOUBLE_EQ(sell_bonus(shell), 0) << "arrival round";
  run->current_round = 5;
  shop_ready(*run);
  shop_ready(*run);  // the shop entered again in the same round
  EXPECT_DOUBLE_EQ(sell_bonus(shell), 20);
  // Benched at round 6's shop-ready: that round is used up, even back on the team.
  run->current_round = 6;
  // Moved to the bench before the hook is called: the first call in round 6 finds it there, pays
  // nothing and still marks the round.
  run->bench[0] = shell;
  run->team[0] = nullptr;
  shop_ready(*run);
  run->team[0] = shell;
  run->bench[0] = nullptr;
  shop_ready(*run);
  EXPECT_DOUBLE_EQ(sell_bonus(shell), 20);
  run->current_round = 7;
  shop_ready(*run);
  // Rounds 5 and 7 paid 20 each. Round 6 is lost and not made up later.
  EXPECT_DOUBLE_EQ(sell_bonus(shell), 40);
}

TEST_F(GildshellTest, AMergeKeepsTheHigherPaidRoundAndOnlyAUnanimousArrival) {
  struct Case {
    int arrived_a, arrived_b;
    bool keeps_arrival;
  };
  // Both arrived in round 3: the mark stays. Rounds 3 and 4 differ, so the merged creature carries
  // no arrival round at all.
  for (const Case& c : {Case{3, 3, true}, Case{3, 4, false}}) {
    MonsterRef a = make("gildshell");
    MonsterRef b = make("gildshell");
    a->blackboard["gildshell_arrived_round"] = c.arrived_a;
    b->blackboard["gildshell_arrived_round"] = c.arrived_b;
    a->blackboard["gildshell_last_paid_round"] = 2;
    // The higher paid round sits on the creature being absorbed, so a merge that simply kept the
    // values of the first one would leave 2.
    b->blackboard["gildshell_last_paid_round"] = 5;
    a->combine_with(*b);
    // Looks for the key itself, since a differing arrival must remove the entry and not merely
    // change its number.
    EXPECT_EQ(a->blackboard.contains("gildshell_arrived_round"), c.keeps_arrival) << c.arrived_b;
    EXPECT_EQ(dict_int32(a->blackboard, "gildshell_last_paid_round", 0), 5);
  }
}

TEST_F(GildshellTest, ShinyTurnsSellValueIntoDamage) {
  MonsterRef shell = make("gildshell", 1, true);
  RunRef run = board({shell});
  services().create<LiveRunSource>().hold(run);
  const int value = shell->get_sell_value();
  // Sell value and damage are read before the ongoing pass, so the difference afterwards is what
  // the pass added.
  const double base = shell->get_stat(Stat::DAMAGE);
  // Clears earlier ongoing modifiers first, so the bonus is measured from one application.
  shell->reset_ongoing_modifiers();
  utils::recalculate_ongoing_buffs({shell.get()});
  // With a sell value of 0 the next check would hold even if nothing were converted. A value of 5
  // should add 2.5, and the tolerance of 0.5 covers the rounding.
  ASSERT_GT(value, 0);
  // Damage shows as a whole number.
  EXPECT_NEAR(shell->get_stat(Stat::DAMAGE), base + value * 0.5, 0.5);
}

// --- Determinism. ---

TEST_F(CommonSetContentTest, CommittedAndWatchedRunsAgreeOnBoardsOfEverySpecies) {
  std::vector<std::string> ids;
  for (const CommonSpecies& t : common_species()) ids.push_back(t.id);
  // Ongoing and battle-start neighbours give celestia, onsetra and draconarch work.
  const std::vector<std::string> fillers = {"pylong", "aegistruct", "spinarai", "zephyrex"};
  for (int variant = 0; variant < 8; ++variant) {
    // Builds new monsters and runs on each call. The two battles below need equal but separate
    // boards, so that nothing the first one changes can reach the second.
    auto boards = [&] {
      MonsterList a;
      MonsterList b;
      for (size_t i = 0; i < 6; ++i) {
        const size_t at = (static_cast<size_t>(variant) * 5 + i) % ids.size();
        const size_t other = (static_cast<size_t>(variant) * 5 + i + 3) % ids.size();
        // Slots 1 and 4 of both boards hold fillers; the other four take ids from the table.
        const bool filler = i % 3 == 1;
        // Levels cycle through 1 to 4 and every third slot is shiny: in variant 0, slot 0 is a
        // shiny level 1 and slot 3 a shiny level 4.
        a.push_back(make(filler ? fillers[(static_cast<size_t>(variant) + i) % 4] : ids[at],
                         1 + static_cast<int>(i + variant) % 4, (i + static_cast<size_t>(variant)) % 3 == 0));
        b.push_back(make(filler ? fillers[(static_cast<size_t>(variant) + i + 1) % 4] : ids[other],
                         1 + static_cast<int>(i * 3 + variant) % 4, (i + static_cast<size_t>(variant)) % 4 == 1));
      }
      RunRef ra = board(a, 3000 + variant);
      RunRef rb = board(b, 11);
      ra->current_round = rb->current_round = 4 + variant;
      return std::make_pair(ra, rb);
    };
    auto [a0, a1] = boards();
    auto [b0, b1] = boards();
    auto committed = battle(a0, a1);
    long seen = 0;
    auto watched = watched_battle(b0, b1, seen);
    ASSERT_TRUE(runs_agree(*committed, *watched, "variant " + std::to_string(variant)));
  }
}

}  // namespace
}  // namespace kelvari::testkit

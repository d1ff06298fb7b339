// The shipped glitch, event and mythical records: where they load, that every
// script they name is registered, that their texts are whole; and the species
// whose work needs the real roster: missing_no's change and return, the eggs,
// the ignit line and aerophim's reshaping. Battles of boards holding each of
// them agree whether committed or watched.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/battle/battle_replay.h"
#include "game/database/content_checker.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"
#include "game/scripts/species/null/missing_no/missing_no_ability.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

// Decides which flags a record must carry: GLITCH the glitch set, EVENT the event_only flag,
// MYTHICAL both the starter and harune sets, with rigalord as the exception.
enum class Home { GLITCH, EVENT, MYTHICAL };

// One expected record. The two script names are equal where the shiny runs the plain script, as
// for dragon_egg.
struct ChangingSpecies {
  const char* id;
  int tier;
  Home home;
  const char* plain_script;
  const char* shiny_script;
};

// Drives the record and description tests and also fills the boards of the determinism test, which
// picks rows by index. Adding or moving a row therefore changes those boards.
const std::vector<ChangingSpecies>& changing_species() {
  static const std::vector<ChangingSpecies> all = {
      {"missing_no", 1, Home::GLITCH, "missing_no_ability", "missing_no_shiny_ability"},
      {"dragon_egg", 2, Home::EVENT, "dragon_egg_ability", "dragon_egg_ability"},
      {"purple_egg", 2, Home::EVENT, "purple_egg_ability", "purple_egg_ability"},
      {"talonite", 4, Home::EVENT, "talonite_ability", "talonite_ability"},
      {"wishwash", 3, Home::EVENT, "wishwash_ability", "wishwash_shiny_ability"},
      {"ignit", 2, Home::EVENT, "ignit_ability", "ignit_ability"},
      {"flarilisk", 3, Home::EVENT, "flarilisk_ability", "flarilisk_ability"},
      {"basilord", 5, Home::EVENT, "basilord_ability", "basilord_shiny_ability"},
      {"aerophim", 6, Home::MYTHICAL, "aerophim_ability", "aerophim_ability"},
      {"cosmivore", 6, Home::MYTHICAL, "cosmivore_ability", "cosmivore_shiny_ability"},
      {"faebloom", 6, Home::MYTHICAL, "faebloom_ability", "faebloom_shiny_ability"},
      {"goldora", 6, Home::MYTHICAL, "goldora_ability", "goldora_ability"},
      {"omnichrome", 6, Home::MYTHICAL, "omnichrome_ability", "omnichrome_shiny_ability"},
      {"riglet", 6, Home::MYTHICAL, "riglet_ability", "riglet_ability"},
      {"rigalord", 6, Home::MYTHICAL, "rigalord_ability", "rigalord_ability"},
  };
  return all;
}

// Two databases live side by side here: the fixture's own, from which make() draws species, and
// the one installed in the services for the scripts. The same species can come from either, so the
// tests compare ids rather than species pointers.
class ChangingSpeciesTest : public SpeciesTest {
 protected:
  // The scripts read the roster and pools through the installed database.
  void SetUp() override {
    SpeciesTest::SetUp();
    services().create<GameDatabase>();
  }
  void TearDown() override {
    // The installed database is removed before the base fixture takes down its own parts, in
    // reverse order of SetUp.
    services().destroy<GameDatabase>();
    SpeciesTest::TearDown();
  }
  MonsterRef make(const std::string& id, int level = 1, bool shiny = false) { return make_species(id, level, shiny); }
  // A run outside battle whose team and bench already have their full length of null slots, so a
  // test can assign straight to team[0] or bench[0].
  static RunRef shop_run(const std::string& set = "starter") {
    RunRef run = RunData::create();
    run->active_set_id = set;
    run->team.assign(RunData::TEAM_SIZE, nullptr);
    run->bench.assign(RunData::BENCH_SIZE, nullptr);
    return run;
  }
};

TEST_F(ChangingSpeciesTest, EveryRecordLoadsWhereItBelongsWithRegisteredScripts) {
  // Filters on path fragments, so a warning about content outside these folders does not fail this
  // test.
  for (const std::string& line : warnings()) {
    EXPECT_EQ(line.find("species_data/null"), std::string::npos) << line;
    EXPECT_EQ(line.find("set_common/e_"), std::string::npos) << line;
    EXPECT_EQ(line.find("set_common/t6_"), std::string::npos) << line;
  }
  for (const ChangingSpecies& t : changing_species()) {
    SCOPED_TRACE(t.id);
    SpeciesRef s = database().get_species_by_id(t.id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tier, t.tier);
    // Compares against a bool, so a record that sits in the glitch set without belonging there
    // fails as well.
    EXPECT_EQ(s->is_in_set("glitch"), t.home == Home::GLITCH);
    // rigalord is reached only by a riglet's meal, so no pool or grant draws it.
    const bool selectable = t.home == Home::MYTHICAL && std::string(t.id) != "rigalord";
    EXPECT_EQ(s->is_in_set("starter"), selectable);
    EXPECT_EQ(s->is_in_set("harune"), selectable);
    EXPECT_EQ(s->event_only, t.home == Home::EVENT);
    // An untranslated name comes back as its own key, so equality means the text is not there.
    EXPECT_NE(s->name(), s->name_key) << "untranslated name";
    ASSERT_TRUE(s->stats_lv4.has_value());
    // Has to be an ASSERT, because shiny_data is dereferenced two lines further down.
    ASSERT_TRUE(s->shiny_data);
    EXPECT_EQ(s->ability_script, t.plain_script);
    EXPECT_EQ(s->shiny_data->ability_script, t.shiny_script);
    // Matching names are not enough: the ability must really be created, for the plain and the
    // shiny form.
    EXPECT_TRUE(make(t.id)->ability_instance);
    EXPECT_TRUE(make(t.id, 1, true)->ability_instance);
  }
  // The retired species never load, but their scripts exist. The glitches
  // other than missing_no retired with no rule to hand them out.
  for (const char* id : {"voltalith", "null_00", "null_7f", "null_ff"}) {
    EXPECT_FALSE(database().get_species_by_id(id)) << id;
    // The script name is built from the id, so null_7f looks for null_7f_ability.
    EXPECT_TRUE(AbilityRegistry::instance().contains(std::string(id) + "_ability")) << id;
  }
  EXPECT_TRUE(AbilityRegistry::instance().contains("voltalith_shiny_ability"));
  // The two-form lines are told apart from their bases.
  EXPECT_EQ(database().get_base_species_id("basilord"), "ignit");
  EXPECT_EQ(database().get_base_species_id("rigalord"), "riglet");

  for (const std::string& problem : content_problems()) ADD_FAILURE() << problem;
}

TEST_F(ChangingSpeciesTest, EveryDescriptionFillsItsPlaceholdersAtEveryLevel) {
  for (const ChangingSpecies& t : changing_species())
    for (const std::string& fault : description_faults(t.id)) ADD_FAILURE() << fault;
}

// --- missing_no. ---

struct RankCase {
  int rank;
  int tier;
};

// TEST_P needs one class that is both the fixture and the source of the parameter.
class MissingNoRankTest : public ChangingSpeciesTest, public ::testing::WithParamInterface<RankCase> {};

// Checks the rank table twice: directly through target_tier, then through battles. The change has
// already happened when battle() returns, so the simulation is never run on.
TEST_P(MissingNoRankTest, BecomesASpeciesOneTierAboveTheShopsBestForTheBattle) {
  const RankCase& c = GetParam();
  EXPECT_EQ(MissingNoAbility::target_tier(c.rank), c.tier);
  // The runs differ only in their seed, which gives a wrong pick several chances to show.
  for (int64_t seed : {1, 2, 3, 4, 5}) {
    RunRef mine = board({make("missing_no")}, seed);
    mine->shop_rank = c.rank;
    auto sim = battle(mine, idle_board());
    const MonsterInstance& now = *unit(*sim, 0, 0).source_monster;
    EXPECT_EQ(now.data->tier, c.tier) << now.data->id;
    EXPECT_TRUE(now.data->is_in_set("starter")) << now.data->id;
    // riglet and cosmivore are tier 6 and in the starter set, so at ranks 9 and 12 the tier and
    // set checks alone would let them through.
    EXPECT_NE(now.data->id, "riglet");
    EXPECT_NE(now.data->id, "cosmivore");
    // This entry is what the creature turns back into after the battle.
    EXPECT_EQ(dict_str(now.blackboard, "battle_transform_revert_id"), "missing_no");
  }
}

// The ranks sit around the steps of the table: 1 gives tier 2, 2 and 3 give 3, 4 and 5 give 4, 6
// and 8 give 5, 9 and 12 give 6. The name generator gives each case its own test name, such as
// rank_12.
INSTANTIATE_TEST_SUITE_P(Ranks, MissingNoRankTest,
                         ::testing::Values(RankCase{1, 2}, RankCase{2, 3}, RankCase{3, 3}, RankCase{4, 4},
                                           RankCase{5, 4}, RankCase{6, 5}, RankCase{8, 5}, RankCase{9, 6},
                                           RankCase{12, 6}),
                         [](const auto& case_info) { return "rank_" + std::to_string(case_info.param.rank); });

TEST_F(ChangingSpeciesTest, MissingNoTurnsBackAfterAWonOrLostBattleAndKeepsItsGains) {
  for (bool won : {true, false}) {
    SCOPED_TRACE(won);
    // Shiny, so that the script check after the battle can tell the shiny form from the plain one.
    MonsterRef glitch = make("missing_no", 1, true);
    RunRef mine = board({glitch}, 7);
    mine->shop_rank = 6;
    // An empty opposing board hands side 0 the win, while a caster with 5000 damage makes it lose.
    RunRef theirs = won ? board({}) : board({creature(MonsterStats{.cooldown = 0.5, .cast_ct = 1, .damage = 5000})});
    auto sim = battle(mine, theirs);
    EXPECT_NE(glitch->data->id, "missing_no");
    sim->run_to_end();
    EXPECT_EQ(sim->winner(), won ? 0 : 1);
    // What committing the result does first, before the victory or defeat hooks.
    mine->restore_battle_transforms(false);
    EXPECT_EQ(glitch->data->id, "missing_no");
    EXPECT_EQ(glitch->current_ability_script(), "missing_no_shiny_ability");
    EXPECT_FALSE(dict_has(glitch->blackboard, "battle_transform_revert_id"));
    // A lower bound for a level 1 shiny. The next test finds exactly 20 at level 2, where no
    // change takes place.
    EXPECT_GE(glitch->_permanent_buffs.get(Stat::DAMAGE), 10.0) << "the shiny's damage stays";
  }
}

TEST_F(ChangingSpeciesTest, MissingNoKeepsAnEarlierRevertEntryAndItsShinyGainsEvenWithoutAChange) {
  MonsterRef glitch = make("missing_no");
  // Deliberately not the creature's own id: if the battle overwrote the entry, it would read
  // "missing_no".
  glitch->blackboard["battle_transform_revert_id"] = "pebbler";
  auto sim = battle(board({glitch}), idle_board());
  EXPECT_EQ(dict_str(glitch->blackboard, "battle_transform_revert_id"), "pebbler");

  // An empty pool: nothing to become, but the shiny still hardens itself.
  MonsterRef shiny = make("missing_no", 2, true);
  RunRef nowhere = board({shiny});
  nowhere->active_set_id = "no_such_set";
  auto quiet = battle(nowhere, idle_board());
  EXPECT_EQ(shiny->data->id, "missing_no");
  EXPECT_DOUBLE_EQ(shiny->_permanent_buffs.get(Stat::DAMAGE), 20.0);
  EXPECT_FALSE(dict_has(shiny->blackboard, "battle_transform_revert_id"));
}

// --- Eggs. ---

TEST_F(ChangingSpeciesTest, ADragonEggChosenInRoundRHatchesAtRoundRPlusTwosShop) {
  // Covers a roster that can supply a dragon and one that cannot, where the hatchling must come
  // from a fixed list.
  for (bool roster_has_dragons : {true, false}) {
    SCOPED_TRACE(roster_has_dragons);
    RunRef run = shop_run();
    if (!roster_has_dragons) run->set_explicit_roster({"pebbler", "mosslug"});
    MonsterRef egg = make("dragon_egg", 2);
    run->team[0] = egg;
    const std::vector<std::string> hatched_on = {"dragon_egg", "dragon_egg", "hatched"};
    // Round start counts and shop ready hatches, in that order. hatch_turns reads 2 after round 0
    // and 1 after round 1, and the shop of round 2 hatches the egg.
    for (int round = 0; round < 3; ++round) {
      egg->ability_instance->on_round_start(*egg, *run);
      egg->ability_instance->on_shop_ready(*egg, *run);
      if (round < 2) {
        EXPECT_EQ(egg->data->id, "dragon_egg") << round;
        EXPECT_EQ(dict_int(egg->blackboard, "hatch_turns"), 2 - round);
      }
    }
    EXPECT_NE(egg->data->id, "dragon_egg");
    EXPECT_EQ(egg->data->tier, 5);
    // The dragon egg passes its own level on, unlike the purple egg, which hatches one level
    // higher.
    EXPECT_EQ(egg->level, 2);
    // The hatched creature must not carry the egg's target along.
    EXPECT_FALSE(dict_has(egg->blackboard, "target_species_id"));
    bool dragon = false;
    for (const TypeRef& t : egg->data->types) dragon = dragon || t->id == "dragon";
    EXPECT_TRUE(dragon) << egg->data->id;
    if (!roster_has_dragons) {
      const std::vector<std::string> fallback = {"onsetra", "saberhorn", "draconarch"};
      // With only pebbler and mosslug in the roster, the hatchling must be one of these three.
      EXPECT_NE(std::find(fallback.begin(), fallback.end(), egg->data->id), fallback.end()) << egg->data->id;
    }
  }
}

TEST_F(ChangingSpeciesTest, AnEggInTheOverflowDoesNotCountDown) {
  RunRef run = shop_run();
  MonsterRef egg = make("dragon_egg");
  run->overflow.push_back(egg);
  // Goes through the run rather than the ability, because what is tested is which creatures the
  // run notifies.
  run->notify_round_start();
  EXPECT_FALSE(dict_has(egg->blackboard, "hatch_turns"));
  run->bench[0] = egg;
  // Leaves the egg in one place only, so the next notification can reach it through the bench
  // alone.
  run->overflow.clear();
  run->notify_round_start();
  // The first counted round writes 2, as in the dragon egg test, so the time in the overflow has
  // cost nothing.
  EXPECT_EQ(dict_int(egg->blackboard, "hatch_turns"), 2);
}

TEST_F(ChangingSpeciesTest, APurpleEggHatchesOneLevelHigherAtMostFour) {
  // The last pair is the cap: a level 4 egg hatches at 4, not 5.
  for (const auto& [egg_level, hatched_level] : std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {4, 4}}) {
    SCOPED_TRACE(egg_level);
    RunRef run = shop_run();
    MonsterRef egg = make("purple_egg", egg_level);
    egg->blackboard["target_species_id"] = "pylong";
    // One round start away from hatching.
    egg->blackboard["hatch_turns"] = 1;
    run->team[0] = egg;
    // The text must promise the same level that the hatchling is checked for below.
    EXPECT_NE(plain_text(egg->ability_instance->get_description(*egg)).find("level " + std::to_string(hatched_level)),
              std::string::npos);
    // Shop ready without a round start before it must not hatch the egg, as the count still stands
    // at 1.
    egg->ability_instance->on_shop_ready(*egg, *run);
    EXPECT_EQ(egg->data->id, "purple_egg") << "not due yet";
    egg->ability_instance->on_round_start(*egg, *run);
    egg->ability_instance->on_shop_ready(*egg, *run);
    EXPECT_EQ(egg->data->id, "pylong");
    EXPECT_EQ(egg->level, hatched_level);
  }
  // An egg without a target says so, never counts and never hatches.
  MonsterRef blank = make("purple_egg");
  RunRef run = shop_run();
  EXPECT_NE(plain_text(blank->ability_instance->get_description(*blank)).find("Nobody knows"), std::string::npos);
  blank->ability_instance->on_round_start(*blank, *run);
  // Without a target, a round start followed by a shop leaves the egg as it was.
  blank->ability_instance->on_shop_ready(*blank, *run);
  EXPECT_EQ(blank->data->id, "purple_egg");
}

// --- The ignit line. ---

TEST_F(ChangingSpeciesTest, AnIgnitThatWinsTwiceBecomesBasilordAndALossChangesNothing) {
  RunRef run = shop_run();
  MonsterRef spark = make("ignit", 2);
  run->team[0] = spark;
  spark->ability_instance->on_defeat(*spark, *run);
  EXPECT_EQ(spark->data->id, "ignit");
  // ability_instance is read again from the creature for each call, because changing form also
  // changes the script that must answer the next victory.
  spark->ability_instance->on_victory(*spark, *run);
  EXPECT_EQ(spark->data->id, "flarilisk");
  spark->ability_instance->on_victory(*spark, *run);
  EXPECT_EQ(spark->data->id, "basilord");
  EXPECT_EQ(spark->level, 2);
  // The change is permanent, so there must be no entry that would turn the creature back after a
  // battle, as missing_no has.
  EXPECT_FALSE(dict_has(spark->blackboard, "battle_transform_revert_id"));
}

// --- aerophim. ---

TEST_F(ChangingSpeciesTest, AerophimStandsAFallenNeighbourUpAsAnotherSpeciesOfItsTierForGood) {
  for (int64_t seed : {1, 2, 3}) {
    MonsterRef angel = make("aerophim", 1);
    MonsterRef fallen = make("pylong", 1);
    MonsterRef far = make("mosslug", 1);
    // The fallen creature sits in slot 0 beside aerophim in slot 1. The one in slot 5 is the
    // control that must stay unchanged.
    RunRef mine = board({fallen, angel, nullptr, nullptr, nullptr, far}, seed);
    auto sim = battle(mine, idle_board());
    BattleUnit& ally = unit(*sim, 0, 0);
    // Death and cast are triggered by hand, so the result does not hang on cooldowns or on how the
    // fight unfolds.
    sim->handle_unit_death(ally);
    BattleUnit& me = unit(*sim, 0, 1);
    me.ability_instance->on_cast(*sim, me);
    EXPECT_FALSE(ally.is_dead());
    EXPECT_DOUBLE_EQ(fallen->_permanent_buffs.get(Stat::CAST_CT), 1.0);
    EXPECT_EQ(fallen->data->tier, 4);
    EXPECT_NE(fallen->data->id, "riglet");
    // Unit and creature must share one ability object, or the unit would go on fighting with the
    // script of its former species.
    EXPECT_EQ(ally.ability_instance, fallen->ability_instance);
    EXPECT_EQ(far->data->id, "mosslug") << "out of reach";
    const std::string shape = fallen->data->id;
    // The call that turns missing_no back must leave this shape alone.
    mine->restore_battle_transforms(true);
    EXPECT_EQ(fallen->data->id, shape) << "no revert";
  }
}

// --- Determinism. ---

TEST_F(ChangingSpeciesTest, CommittedAndWatchedRunsAgreeOnBoardsOfEverySpecies) {
  std::vector<std::string> ids;
  for (const ChangingSpecies& t : changing_species()) ids.push_back(t.id);
  const std::vector<std::string> fillers = {"pylong", "draconarch", "pebbler", "saberhorn"};
  // Each variant moves the window four rows through the 15 species, wrapping around. Slots 1 and 4
  // hold fillers, so the first side has met every species by variant 4, the first to seat
  // dragon_egg there.
  for (int variant = 0; variant < 9; ++variant) {
    // Builds new creatures and runs on each call. Battles write to blackboards and permanent
    // buffs, so reusing the first pair would start the watched battle from a changed state.
    auto boards = [&] {
      MonsterList a;
      MonsterList b;
      for (size_t i = 0; i < 6; ++i) {
        // For variant 3 and slot 3 this is (12 + 3) % 15 = 0, which is missing_no. The other side
        // reads nine rows further on.
        const size_t at = (static_cast<size_t>(variant) * 4 + i) % ids.size();
        const size_t other = (static_cast<size_t>(variant) * 4 + i + 9) % ids.size();
        const bool filler = i % 3 == 1;
        // In variant 0 the levels run 1, 2, 3, 4, 1, 2, with slots 0 and 3 shiny.
        a.push_back(make(filler ? fillers[(static_cast<size_t>(variant) + i) % 4] : ids[at],
                         1 + static_cast<int>(i + variant) % 4, (i + static_cast<size_t>(variant)) % 3 == 0));
        // The step of 3 gives this side other levels, 1, 4, 3, 2, 1, 4 in variant 0, with slots 1
        // and 5 shiny.
        b.push_back(make(filler ? fillers[(static_cast<size_t>(variant) + i + 1) % 4] : ids[other],
                         1 + static_cast<int>(i * 3 + variant) % 4, (i + static_cast<size_t>(variant)) % 4 == 1));
      }
      // rigalord needs a meal to place copies.
      for (MonsterList* side : {&a, &b})
        for (const MonsterRef& m : *side)
          if (m && m->data->id == "rigalord") {
            // Written before the battle is made, and the same in both builds, so the two battles
            // start alike.
            m->blackboard["devoured_species_id"] = "pylong";
            m->blackboard["devoured_level"] = 2;
          }
      RunRef ra = board(a, 5000 + variant);
      RunRef rb = board(b, 13);
      // Ranks run from 1 to 9 over the variants, which takes in missing_no's target tiers from 2
      // to 6.
      ra->shop_rank = 1 + variant;
      rb->shop_rank = 1 + variant;
      ra->current_round = rb->current_round = 3 + variant;
      return std::make_pair(ra, rb);
    };
    auto [a0, a1] = boards();
    auto [b0, b1] = boards();
    auto committed = battle(a0, a1);
    long seen = 0;
    auto watched = watched_battle(b0, b1, seen);
    // Stops at the first variant that disagrees and names it in the message.
    ASSERT_TRUE(runs_agree(*committed, *watched, "variant " + std::to_string(variant)));
  }
}

}  // namespace
}  // namespace kelvari::testkit

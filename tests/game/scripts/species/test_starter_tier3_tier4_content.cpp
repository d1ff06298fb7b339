// The shipped tier-3 and tier-4 starter records: they load cleanly with
// registered scripts, every typed ability finds partners in the set, shiny
// creatures take the shiny record's script, descriptions read as English with
// every placeholder filled, the shop highlights follow each species' filter
// and reach, and battles between boards of them agree whether committed or
// watched.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/battle/battle_replay.h"
#include "game/database/content_checker.h"
#include "game/run/run_data.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

// One row of the expected-content table. The script ids are compared both with the loaded record
// and with the script a created creature reports, so a species whose shiny form keeps its plain
// script repeats the same id in both columns.
struct StarterSpecies {
  const char* id;
  int tier;
  const char* plain_script;
  const char* shiny_script;
};

// coalem's plain form opens with a cast from the family script; dryadell,
// reapra, shelldra and sirenade keep their plain script when shiny.
const std::vector<StarterSpecies>& tier3_tier4_species() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Row order matters to the determinism test, which picks species by position: 11 tier-3
  // rows come first, then 11 tier-4 rows, so a step of 11 positions, wrapped at 22, crosses from
  // one tier to the other.
  static const std::vector<StarterSpecies> all = {
      {"aster", 3, "aster_ability", "aster_shiny_ability"},
      {"cherubble", 3, "cherubble_ability", "cherubble_shiny_ability"},
      {"cicadence", 3, "cicadence_ability", "cicadence_shiny_ability"},
      {"dirgefin", 3, "dirgefin_ability", "dirgefin_shiny_ability"},
      {"formiqueen", 3, "formiqueen_ability", "formiqueen_shiny_ability"},
      {"ironcore", 3, "ironcore_ability", "ironcore_shiny_ability"},
      {"lignite", 3, "lignite_ability", "lignite_shiny_ability"},
      {"magmalith", 3, "magmalith_ability", "magmalith_shiny_ability"},
      {"noxalith", 3, "noxalith_ability", "noxalith_shiny_ability"},
      {"stalagrove", 3, "stalagrove_ability", "stalagrove_shiny_ability"},
      {"thorntail", 3, "thorntail_ability", "thorntail_shiny_ability"},
      {"aegistruct", 4, "aegistruct_ability", "aegistruct_shiny_ability"},
      {"clawnetic", 4, "clawnetic_ability", "clawnetic_shiny_ability"},
      {"coalem", 4, "immediate_cast_ability", "coalem_shiny_ability"},
      {"dryadell", 4, "dryadell_ability", "dryadell_ability"},
      {"fumungus", 4, "fumungus_ability", "fumungus_shiny_ability"},
      {"prismagon", 4, "prismagon_ability", "prismagon_shiny_ability"},
      {"pylong", 4, "pylong_ability", "pylong_shiny_ability"},
      {"reapra", 4, "reapra_ability", "reapra_ability"},
      {"shelldra", 4, "shelldra_ability", "shelldra_ability"},
      {"sirenade", 4, "sirenade_ability", "sirenade_ability"},
      {"zephyrex", 4, "zephyrex_ability", "zephyrex_shiny_ability"},
  };
  return all;
}

class Tier3Tier4ContentTest : public SpeciesTest {
 protected:
  MonsterRef make(const std::string& id, int level = 1, bool shiny = false) { return make_species(id, level, shiny); }
};

// --- Records and scripts. ---

TEST_F(Tier3Tier4ContentTest, EveryRecordLoadsWithRegisteredScriptsAndNoProblem) {
  // A warning fails the test only if its text contains one of these two prefixes; warnings about
  // other content are left to other tests.
  for (const std::string& line : warnings()) {
    EXPECT_EQ(line.find("t3_"), std::string::npos) << line;
    EXPECT_EQ(line.find("t4_"), std::string::npos) << line;
  }
  for (const char* type_id : {"rock", "flying", "dragon", "fighting"}) {
    const TypeRef type = database().get_type_by_id(type_id);
    ASSERT_TRUE(type) << type_id;
    // A name equal to its own key means the lookup found no translation, so inequality is the test
    // for a translated name. The species names below are checked the same way.
    EXPECT_NE(type->name(), type->name_key) << "untranslated type " << type_id;
  }
  ASSERT_TRUE(database().get_keyword_by_id("protect"));
  for (const StarterSpecies& t : tier3_tier4_species()) {
    SCOPED_TRACE(t.id);
    SpeciesRef s = database().get_species_by_id(t.id);
    // This has to be fatal because the lines below dereference the record. The price is that one
    // absent species ends the whole test and the rows after it go unchecked.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tier, t.tier);
    EXPECT_GE(s->cost, 10);
    EXPECT_TRUE(s->is_in_set("starter"));
    EXPECT_FALSE(s->types.empty());
    EXPECT_NE(s->name(), s->name_key) << "untranslated name";
    ASSERT_TRUE(s->stats_lv4.has_value()) << "level 4 has its own block";
    // The shiny record is dereferenced two lines down, so its absence must stop the test here. It
    // is required even for species whose two scripts are the same, such as reapra.
    ASSERT_TRUE(s->shiny_data);
    EXPECT_EQ(s->ability_script, t.plain_script);
    EXPECT_EQ(s->shiny_data->ability_script, t.shiny_script);
    for (const char* script : {t.plain_script, t.shiny_script}) {
      // A fresh capture for each script ties any logged line to the script being made. Making an
      // ability has to succeed and also log nothing, so a fallback that returns an object but
      // complains would still fail.
      LogCapture made;
      EXPECT_TRUE(make_behaviour<Ability>(script)) << script;
      // The streamed message is evaluated only when the expectation fails, that is, when at least
      // one line was captured, so front() has an element to return.
      EXPECT_TRUE(made.lines().empty()) << script << ": " << made.lines().front().text;
    }
  }
  // Each reported problem becomes its own non-fatal failure, so one run lists them all.
  for (const std::string& problem : content_problems()) ADD_FAILURE() << problem;
}

// Each typed ability names a type that other species of the set carry.
TEST_F(Tier3Tier4ContentTest, EveryTypedAbilityHasPartnersInTheSet) {
  // Pairs of a species and the type its ability looks for. A new species with a typed ability has
  // to be added by hand, since nothing here derives the type from the script.
  const std::vector<std::pair<std::string, std::string>> needs = {
      {"aster", "water"},       {"cicadence", "bug"},  {"magmalith", "fire"}, {"noxalith", "toxic"},
      {"ironcore", "electric"}, {"dryadell", "grass"}, {"zephyrex", "flying"}};
  for (const auto& [needy, type] : needs) {
    int partners = 0;
    // The needy species is left out of its own count, because its own type cannot serve as a
    // partner. Null type references are skipped, and the conditional covers the whole "t && ..."
    // test, so each matching type adds one.
    for (const SpeciesRef& s : database().get_all_species())
      if (s->id != needy && s->is_in_set("starter"))
        for (const TypeRef& t : s->types) partners += t && t->id == type ? 1 : 0;
    // Two partners is the floor: with a single one, a player who never met that species would have
    // no use for the ability.
    EXPECT_GE(partners, 2) << needy << " needs " << type << " partners";
  }
}

// The shiny flag alone must switch the script. For the four species that use one script in both
// forms the two expectations are equal, so there the test shows that the shiny path still yields a
// working ability instance.
TEST_F(Tier3Tier4ContentTest, AShinyCreatureTakesTheShinyRecordsScript) {
  for (const StarterSpecies& t : tier3_tier4_species()) {
    MonsterRef plain = make(t.id);
    MonsterRef shiny = make(t.id, 1, true);
    ASSERT_TRUE(plain && shiny);
    EXPECT_EQ(plain->current_ability_script(), t.plain_script) << t.id;
    EXPECT_EQ(shiny->current_ability_script(), t.shiny_script) << t.id;
    EXPECT_TRUE(plain->ability_instance && shiny->ability_instance) << t.id;
  }
}

// --- Descriptions. ---

TEST_F(Tier3Tier4ContentTest, EveryDescriptionFillsItsPlaceholdersAtEveryLevel) {
  // The fixture does the checking for each species and returns one message per fault, so the loop
  // goes on after a failure and reports all species together.
  for (const StarterSpecies& t : tier3_tier4_species())
    for (const std::string& fault : description_faults(t.id)) ADD_FAILURE() << fault;
}

// One expected tooltip. Level and shiny form both matter, because either can change the numbers
// and also the wording: reapra names the enemy opposite at level 3 but a random enemy at level 4.
struct DescriptionCase {
  const char* id;
  int level;
  bool shiny;
  const char* expected;
};

class Tier3Tier4DescriptionTest : public Tier3Tier4ContentTest,
                                  public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Tier3Tier4DescriptionTest, ReadsAsEnglishWithItsNumbersFilledIn) {
  const DescriptionCase& c = GetParam();
  MonsterRef m = make(c.id, c.level, c.shiny);
  // Both the creature and its ability are dereferenced in the next statement, so a failure to
  // create either must end the case here.
  ASSERT_TRUE(m && m->ability_instance);
  EXPECT_EQ(plain_text(m->ability_instance->get_description(*m)), c.expected);
}

// The expected strings are exact, line breaks and final stops included, so a change of wording in
// the content has to be made here too. Numbers that depend on form show up as pairs: pylong gives
// its bonus to the left ally when plain and to adjacent allies when shiny.
INSTANTIATE_TEST_SUITE_P(
    Species, Tier3Tier4DescriptionTest,
    ::testing::Values(
        DescriptionCase{"aster", 2, false, "Battle Start\nGive adjacent Water allies +70 Heal permanently."},
        DescriptionCase{"cherubble", 1, false, "On Cast\nGive adjacent allies Protect 1."},
        DescriptionCase{"cherubble", 4, true, "On Cast\nGive adjacent allies Protect 1 and +40 Damage permanently."},
        DescriptionCase{"cicadence", 3, true,
                        "On Cast\nMake the Bug ally above cast and give it +10 Damage permanently."},
        DescriptionCase{"dirgefin", 1, false,
                        "On Cast\nKnockout every Common Kelvari in the battle, your own included."},
        DescriptionCase{"formiqueen", 2, true, "Ongoing\nAdjacent Common allies gain +62% Cooldown Speed."},
        DescriptionCase{"ironcore", 4, false,
                        "On Cast\nGive adjacent Electric allies 6s of Charge.\nIroncore can't be charged."},
        DescriptionCase{"lignite", 1, true, "Ongoing\nGain 29 Damage for each Burn you have."},
        DescriptionCase{"stalagrove", 4, false,
                        "Whenever your team gains Shield, gain 180% of it as Damage for this battle."},
        DescriptionCase{"thorntail", 2, false, "Whenever your team casts Poison, gain +16 Damage permanently."},
        DescriptionCase{"aegistruct", 1, false,
                        "Battle Start\nGain the Shield of adjacent allies for this battle.\n"
                        "Other Aegistruct don't set it off."},
        DescriptionCase{"aegistruct", 2, true,
                        "Battle Start\nGain 2.4x the Shield of adjacent allies for this battle.\n"
                        "Other Aegistruct don't set it off."},
        DescriptionCase{"clawnetic", 1, false, "Whenever another ally casts Shock, gain 1s of Charge."},
        DescriptionCase{"fumungus", 4, true, "Ongoing\nGain Damage equal to 1440% of the enemy team's Poison."},
        DescriptionCase{"prismagon", 1, false,
                        "On Cast\nGain +10 Damage permanently for each different type on your team."},
        DescriptionCase{"pylong", 3, false, "Ongoing\nGive the ally to the left +300% Shock."},
        DescriptionCase{"pylong", 1, true, "Ongoing\nGive adjacent allies +100% Shock."},
        DescriptionCase{"reapra", 3, false, "On Cast\nKnockout the enemy opposite."},
        DescriptionCase{"reapra", 4, false, "On Cast\nKnockout a random enemy."},
        DescriptionCase{"shelldra", 2, false, "Every 4.0s, gain +2 Multicast for this battle."},
        DescriptionCase{"sirenade", 2, false, "On Cast\nRemove 35% of your team's Burn, Poison and Shock."},
        DescriptionCase{"zephyrex", 1, false,
                        "On Cast\nGive the Flying ally to the right +1 Multicast permanently.\n"
                        "Zephyrex can't gain Multicast."}),
    [](const auto& case_info) {
      // Test names must be unique within the suite and hold only letters, digits and underscores.
      // Species, level and form together tell the rows apart, for example "pylong_level3" and
      // "pylong_level1_shiny".
      return std::string(case_info.param.id) + "_level" + std::to_string(case_info.param.level) +
             (case_info.param.shiny ? "_shiny" : "");
    });

TEST_F(Tier3Tier4ContentTest, PrismagonShowsItsCurrentPowerOnlyForTheLiveRunsCreature) {
  MonsterRef prism = make("prismagon");
  // Worked through, magmalith brings two types and prismagon adds one that magmalith lacks, so
  // three different types at +10 each give the "+30 Damage" expected below.
  MonsterRef ally = make("magmalith");  // fire and rock
  RunRef live = board({prism, ally});
  // The live run has to be registered before the description is asked for, since the power line
  // depends on it. The stranger made later belongs to no board, so its text ends after the plain
  // sentence even while a live run is held.
  services().create<LiveRunSource>().hold(live);
  EXPECT_EQ(plain_text(prism->ability_instance->get_description(*prism)),
            "On Cast\nGain +10 Damage permanently for each different type on your team. (Now: +30 Damage)");
  MonsterRef stranger = make("prismagon");
  EXPECT_EQ(plain_text(stranger->ability_instance->get_description(*stranger)),
            "On Cast\nGain +10 Damage permanently for each different type on your team.");
}

// --- Shop highlights. ---

struct HighlightCase {
  const char* id;
  bool shiny;
  int slot;  // the hovered creature's team slot (or bench index + 6)
  // Two lists, the first for matches the ability reaches from where it stands, the second for
  // matches out of its reach. Bench places are counted from 6. Dirgefin in slot 1 expects {0, 2}
  // and {6}; moved to the bench it reaches nothing, so all three go to the second list.
  SynergyIndices expected;
};

class Tier3Tier4HighlightTest : public Tier3Tier4ContentTest, public ::testing::WithParamInterface<HighlightCase> {};

// The board: 0 magmite (t1 fire, shield+burn), 1 hovered, 2 joltail (t1 electric, shock),
// 3 cherubble (t3 flying), 4 runerock (t2 electric, shield), 5 empty; bench 6 panbud (t1 grass, shield).
TEST_P(Tier3Tier4HighlightTest, FollowEachSpeciesFilterAndReach) {
  const HighlightCase& c = GetParam();
  MonsterRef hovered = make(c.id, 1, c.shiny);
  // Slot 1 is left null for the hovered creature. A case with another slot keeps that gap:
  // zephyrex in slot 0 replaces magmite there and slot 1 stays empty, so empty places must be
  // skipped without trouble.
  RunRef run = board({make("magmite"), nullptr, make("joltail"), make("cherubble"), make("runerock")});
  run->bench[0] = make("panbud");
  const int slot = c.slot;
  // Slots from TEAM_SIZE upward mean the bench, so slot 7 becomes bench index 1 and leaves panbud
  // at index 0 alone. The zone string below is derived from the same comparison and must agree
  // with it.
  if (slot < RunData::TEAM_SIZE)
    run->team[static_cast<size_t>(slot)] = hovered;
  else
    run->bench[static_cast<size_t>(slot - RunData::TEAM_SIZE)] = hovered;
  const std::string zone = slot < RunData::TEAM_SIZE ? "team" : "bench";
  EXPECT_EQ(hovered->ability_instance->get_synergy_team_indices(*hovered, *run, zone, slot), c.expected)
      << c.id << (c.shiny ? " shiny" : "");
}

// Empty lists are results too. Zephyrex in slot 1 reaches a neighbour that is not Flying, so
// cherubble in slot 3 lands in the second list; the shiny form in slot 0 has slot 3 beside it, and
// it moves to the first.
INSTANTIATE_TEST_SUITE_P(
    Species, Tier3Tier4HighlightTest,
    ::testing::Values(HighlightCase{"dirgefin", false, 1, {{0, 2}, {6}}},
                      HighlightCase{"dirgefin", false, 7, {{}, {0, 2, 6}}},
                      HighlightCase{"formiqueen", false, 1, {{0, 2}, {6}}},
                      HighlightCase{"cherubble", true, 1, {{0, 2, 4}, {3, 6}}},
                      HighlightCase{"ironcore", false, 1, {{2, 4}, {}}}, HighlightCase{"cicadence", true, 1, {{}, {}}},
                      HighlightCase{"aegistruct", false, 1, {{0, 4}, {3, 6}}},
                      HighlightCase{"pylong", false, 1, {{2}, {}}}, HighlightCase{"pylong", true, 1, {{2}, {}}},
                      HighlightCase{"zephyrex", false, 1, {{}, {3}}}, HighlightCase{"zephyrex", true, 0, {{3}, {}}},
                      HighlightCase{"lignite", false, 1, {{}, {}}}, HighlightCase{"reapra", false, 1, {{}, {}}}),
    [](const auto& case_info) {
      // The slot belongs in the name because dirgefin appears twice in the same form, once on the
      // team and once on the bench.
      return std::string(case_info.param.id) + (case_info.param.shiny ? "_shiny" : "") + "_slot" +
             std::to_string(case_info.param.slot);
    });

// --- Determinism. ---

TEST_F(Tier3Tier4ContentTest, CommittedAndWatchedRunsAgreeOnBoardsOfEverySpecies) {
  std::vector<std::string> ids;
  for (const StarterSpecies& t : tier3_tier4_species()) ids.push_back(t.id);
  // Tier-1 creatures on both sides give dirgefin and formiqueen work, and
  // poison, shock and shield feed thorntail, fumungus, clawnetic and stalagrove.
  const std::vector<std::string> fillers = {"spinarai", "joltail", "guardiant", "venopuff"};
  // Eight variants are enough to field every species on the first side. Slot 5 goes to a filler,
  // so variant 0 skips position 5, variant 1 skips 11 and variant 2 skips 17; these turn up in
  // variants 4, 5 and 6 as the index wraps at 22.
  for (int variant = 0; variant < 8; ++variant) {
    // Builds new creatures on each call from the variant alone. Battles write permanent gains back
    // to the creatures, so the two runs need separate but equal boards; sharing one pair would
    // start the second battle from changed stats.
    auto boards = [&] {
      MonsterList a;
      MonsterList b;
      for (size_t i = 0; i < 6; ++i) {
        const size_t at = (static_cast<size_t>(variant) * 6 + i) % ids.size();
        // The offset of 11 is half the table, so outside the filler slot each tier-3 creature
        // stands opposite a tier-4 one.
        const size_t other = (static_cast<size_t>(variant) * 6 + i + 11) % ids.size();
        const bool filler = i == 5;
        // Levels cycle through 1 to 4 and the shiny form falls on every third slot. In variant 0
        // this side has levels 1, 2, 3, 4, 1, 2 with slots 0 and 3 shiny, while the other side's
        // stride of 3 gives 1, 4, 3, 2, 1, 4.
        a.push_back(make(filler ? fillers[static_cast<size_t>(variant) % 4] : ids[at],
                         1 + static_cast<int>(i + variant) % 4, (i + static_cast<size_t>(variant)) % 3 == 0));
        b.push_back(make(filler ? fillers[static_cast<size_t>(variant + 1) % 4] : ids[other],
                         1 + static_cast<int>(i * 3 + variant) % 4, (i + static_cast<size_t>(variant)) % 4 == 1));
      }
      RunRef ra = board(a, 2000 + variant);
      RunRef rb = board(b, 9);
      ra->current_round = rb->current_round = 4 + variant;
      return std::make_pair(ra, rb);
    };
    auto [a0, a1] = boards();
    auto [b0, b1] = boards();
    auto committed = battle(a0, a1);
    long seen = 0;
    auto watched = watched_battle(b0, b1, seen);
    // Fatal, because once the two runs differ the comparisons below would only repeat the same
    // disagreement.
    ASSERT_TRUE(runs_agree(*committed, *watched, "variant " + std::to_string(variant)));
    for (int team = 0; team < 2; ++team)
      for (int slot = 0; slot < 6; ++slot) {
        const BattleUnitRef u = committed->get_unit(team, slot);
        const BattleUnitRef v = watched->get_unit(team, slot);
        // Both boards fill all six slots, so a unit is expected in each one, knocked out or not.
        ASSERT_TRUE(u && v);
        // The creatures behind the units are compared as well, which catches permanent gains that
        // differ although the battles themselves agree.
        EXPECT_EQ(u->source_monster->serialize(), v->source_monster->serialize()) << variant;
      }
  }
}

}  // namespace
}  // namespace kelvari::testkit

// The shipped tier-2 starter records: they load cleanly with registered
// scripts, shiny creatures take the shiny record's script, descriptions read
// as English with every placeholder filled, and battles between boards of
// them agree whether committed or watched.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "game/battle/battle_replay.h"
#include "game/database/content_checker.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

// One row per species, pairing its id with the script expected in its plain and its shiny record.
// The record, shiny and balance tests all walk this table, so a species added here is covered by
// each of them.
struct Tier2Species {
  const char* id;
  const char* plain_script;
  const char* shiny_script;
};

// The plain forms of cinderfly and frizzly use family scripts, and the three
// species without a shiny script of their own keep the plain one when shiny.
const std::vector<Tier2Species>& tier2_species() {
  static const std::vector<Tier2Species> all = {
      {"berroon", "berroon_ability", "berroon_shiny_ability"},
      {"brawlmantis", "brawlmantis_ability", "brawlmantis_shiny_ability"},
      {"cinderfly", "battle_start_self_buff_ability", "cinderfly_shiny_ability"},
      {"craghorn", "craghorn_ability", "craghorn_shiny_ability"},
      {"frizzly", "immediate_cast_and_buff_ability", "frizzly_shiny_ability"},
      {"noxnimbus", "noxnimbus_ability", "noxnimbus_shiny_ability"},
      {"plunderbird", "plunderbird_ability", "plunderbird_ability"},
      {"puffloon", "puffloon_ability", "puffloon_ability"},
      {"runerock", "runerock_ability", "runerock_ability"},
  };
  return all;
}

class Tier2ContentTest : public SpeciesTest {
 protected:
  MonsterRef make(const std::string& id, int level = 1, bool shiny = false) { return make_species(id, level, shiny); }
};

// --- Records and scripts. ---

TEST_F(Tier2ContentTest, EveryRecordLoadsWithRegisteredScriptsAndNoProblem) {
  // Warnings are matched on the "t2_" prefix of the tier-2 species folders, so trouble in other
  // content does not fail this test.
  for (const std::string& line : warnings()) EXPECT_EQ(line.find("t2_"), std::string::npos) << line;
  for (const Tier2Species& t : tier2_species()) {
    SCOPED_TRACE(t.id);
    SpeciesRef s = database().get_species_by_id(t.id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tier, 2);
    EXPECT_TRUE(s->is_in_set("starter"));
    EXPECT_FALSE(s->types.empty());
    // A name equal to its own key means the lookup found no translation.
    EXPECT_NE(s->name(), s->name_key) << "untranslated name";
    for (int level = 1; level <= 4; ++level) {
      ASSERT_TRUE(s->stats_lv1 && s->get_stats_for_level(level));
      ASSERT_TRUE(s->shiny_data && s->shiny_data->get_stats_for_level(level));
    }
    // The loop above only shows that some stats come back for level 4. This checks that the record
    // has a block of its own for that level.
    EXPECT_EQ(s->stats_lv4.has_value(), true) << "level 4 has its own block";
    EXPECT_EQ(s->ability_script, t.plain_script);
    EXPECT_EQ(s->shiny_data->ability_script, t.shiny_script);
    for (const char* script : {t.plain_script, t.shiny_script}) {
      // A fresh capture for each script ties any logged line to the script being made. The message
      // reads front() only when the expectation fails, which is when there is at least one line,
      // so an empty list is never touched.
      LogCapture made;
      EXPECT_TRUE(make_behaviour<Ability>(script)) << script;
      EXPECT_TRUE(made.lines().empty()) << script << ": " << made.lines().front().text;
    }
  }
  for (const std::string& problem : content_problems()) EXPECT_EQ(problem.find("t2_"), std::string::npos) << problem;
}

TEST_F(Tier2ContentTest, AShinyCreatureTakesTheShinyRecordsScript) {
  for (const Tier2Species& t : tier2_species()) {
    MonsterRef plain = make(t.id);
    MonsterRef shiny = make(t.id, 1, true);
    ASSERT_TRUE(plain && shiny);
    EXPECT_EQ(plain->current_ability_script(), t.plain_script) << t.id;
    EXPECT_EQ(shiny->current_ability_script(), t.shiny_script) << t.id;
    ASSERT_TRUE(plain->ability_instance && shiny->ability_instance);
    // Shininess can also change on a living creature, not only at creation. The script must follow
    // at once and an ability must still be attached. For plunderbird, puffloon and runerock both
    // scripts are the same, so only the others show a real swap.
    plain->set_shiny(true);
    EXPECT_EQ(plain->current_ability_script(), t.shiny_script) << "turning shiny swaps the ability";
    EXPECT_NE(plain->ability_instance.get(), nullptr);
  }
}

// --- Descriptions. ---

struct DescriptionCase {
  const char* id;
  int level;
  bool shiny;
  const char* expected;
};

// Each case builds a creature from the shipped record, so the expected texts pin the record's
// numbers as well as the wording. Changing a value in a record means changing its line in the list
// below.
class Tier2DescriptionTest : public Tier2ContentTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Tier2DescriptionTest, ReadsAsEnglishWithItsNumbersFilledIn) {
  const DescriptionCase& c = GetParam();
  MonsterRef m = make(c.id, c.level, c.shiny);
  ASSERT_TRUE(m && m->ability_instance);
  // The capture has to exist before the description is built, since it is there to catch what
  // get_description() logs about missing keys.
  LogCapture missing_keys;
  const std::string text = m->ability_instance->get_description(*m);
  EXPECT_TRUE(missing_keys.lines().empty()) << missing_keys.lines().front().text;
  // Markup is stripped before the comparison, so the expected strings hold only the visible words
  // and line breaks.
  EXPECT_EQ(plain_text(text), c.expected);
}

// Levels are picked to reach both wordings and the level-dependent numbers. Berroon at level 1
// needs the singular "1 Berry. It turns up", at level 2 the plural, and its shiny form adds a
// second sentence about using items.
INSTANTIATE_TEST_SUITE_P(
    Species, Tier2DescriptionTest,
    ::testing::Values(
        DescriptionCase{"berroon", 1, false, "Battle Start\nRipen 1 Berry. It turns up in your next shop."},
        DescriptionCase{"berroon", 2, false, "Battle Start\nRipen 2 Berries. They turn up in your next shop."},
        DescriptionCase{"berroon", 4, true,
                        "Battle Start\nRipen 6 Berries. They turn up in your next shop.\n"
                        "When you use an item, gain +60 Damage permanently."},
        DescriptionCase{"brawlmantis", 1, false,
                        "Victory\nYou and every Common Kelvari on your team gain +12 Damage permanently."},
        DescriptionCase{"brawlmantis", 2, true,
                        "Victory\nYou and every Common Kelvari on your team gain +29 Damage permanently."},
        DescriptionCase{"cinderfly", 3, true,
                        "When you buy another Bug Kelvari, gain +36% Cooldown Speed permanently."},
        // The plain forms run the families' own settings.
        DescriptionCase{"cinderfly", 2, false, "Battle Start\nGain +2 Damage permanently."},
        DescriptionCase{"frizzly", 4, false, "Battle Start\nCast, then gain +4 Damage permanently."},
        DescriptionCase{"craghorn", 2, false, "When you use an item, gain +40 Damage and as much Shield permanently."},
        DescriptionCase{"craghorn", 4, true, "When you use an item, gain +144 Damage and as much Shield permanently."},
        DescriptionCase{"frizzly", 2, true, "Battle Start\nCast, then gain +2 Shock permanently."},
        DescriptionCase{"noxnimbus", 1, false, "On Cast\nGive adjacent Toxic allies +3 Poison for this battle."},
        DescriptionCase{"noxnimbus", 4, true,
                        "On Cast\nGive yourself and adjacent Toxic allies +18 Poison for this battle."},
        DescriptionCase{"plunderbird", 3, false, "On Cast\nEarn $1 after this battle."},
        DescriptionCase{"plunderbird", 4, true, "On Cast\nEarn $2 after this battle."},
        DescriptionCase{"puffloon", 1, false,
                        "When an adjacent Toxic ally starts casting, cast too.\nOther Puffloon don't set it off."},
        DescriptionCase{"runerock", 3, false, "On Cast\nRemove 45 Burn, Poison and Shock from your team."}),
    [](const auto& case_info) {
      // Test names must be unique and may hold only letters, digits and underscores. Id, level and
      // shininess make up the name, so two cases that share all three would clash.
      return std::string(case_info.param.id) + "_level" + std::to_string(case_info.param.level) +
             (case_info.param.shiny ? "_shiny" : "");
    });

// --- Determinism. ---

// Two boards of tier-2 species, every species on at least one side in every
// variant, at mixed levels and shininess, toxic neighbours for puffloon and
// noxnimbus and statuses for runerock to cleanse.
class Tier2DeterminismTest : public Tier2ContentTest {
 protected:
  // Every call creates new creatures and new runs. Two calls with the same variant therefore give
  // equal but separate boards, which the comparison needs because a battle changes the runs and
  // creatures it is given.
  std::pair<RunRef, RunRef> boards(int variant) {
    static const std::vector<std::string> left = {"puffloon",    "noxnimbus", "runerock",
                                                  "plunderbird", "frizzly",   "berroon"};
    static const std::vector<std::string> right = {"cinderfly", "craghorn", "brawlmantis",
                                                   "noxnimbus", "puffloon", "runerock"};
    MonsterList a;
    MonsterList b;
    for (size_t i = 0; i < 6; ++i) {
      // The variant rotates each line-up through the slots, so neighbours and positions change
      // while the six species stay the same. At variant 2, slot 0 holds entry 2 and slot 5 wraps
      // round to entry 1.
      const size_t at = (i + static_cast<size_t>(variant)) % 6;
      const int level_a = 1 + static_cast<int>((i + static_cast<size_t>(variant)) % 4);
      // Stepping by 3 gives the right side a different level pattern from the left. At variant 0
      // the left levels are 1, 2, 3, 4, 1, 2 and the right ones 1, 4, 3, 2, 1, 4.
      const int level_b = 1 + static_cast<int>((i * 3 + static_cast<size_t>(variant)) % 4);
      a.push_back(make(left[at], level_a, (i + static_cast<size_t>(variant)) % 3 == 0));
      b.push_back(make(right[at], level_b, (i + static_cast<size_t>(variant)) % 4 == 1));
    }
    // The left seed changes with the variant while the right one stays fixed. Both depend on
    // nothing else, so a repeated call gets the same random sequence.
    RunRef ra = board(a, 1000 + variant);
    RunRef rb = board(b, 7);
    ra->current_round = rb->current_round = 3 + variant;
    return {ra, rb};
  }
};

TEST_F(Tier2DeterminismTest, CommittedAndWatchedRunsAgreeOnBoardsOfEverySpecies) {
  for (int variant = 0; variant < 6; ++variant) {
    auto [a0, a1] = boards(variant);
    auto [b0, b1] = boards(variant);
    auto committed = battle(a0, a1);
    long seen = 0;
    auto watched = watched_battle(b0, b1, seen);
    ASSERT_TRUE(runs_agree(*committed, *watched, "variant " + std::to_string(variant)));
    // What the abilities leave in the runs agrees too.
    EXPECT_EQ(a0->blackboard, b0->blackboard) << variant;
    for (int team = 0; team < 2; ++team)
      for (int slot = 0; slot < 6; ++slot) {
        const BattleUnitRef u = committed->get_unit(team, slot);
        const BattleUnitRef v = watched->get_unit(team, slot);
        // Every slot is filled on both boards, so a missing unit is an error here and not an empty
        // place to skip.
        ASSERT_TRUE(u && v);
        EXPECT_EQ(u->battle_rewards, v->battle_rewards);
        // Comparing the serialized creatures also catches differences in what outlasts the battle,
        // such as permanent buffs, which the battle result alone might not show.
        EXPECT_EQ(u->source_monster->serialize(), v->source_monster->serialize());
      }
  }
}

// --- Balance. ---

class Tier2BalanceTest : public Tier2ContentTest {
 protected:
  // Two copies side by side or apart (a third would merge them), fresh or
  // with one already merged to level 2, in the rounds such boards meet.
  struct Format {
    // Levels and slots are paired by index: the creature with levels[0] stands in slots[0]. The
    // format {{2, 1}, {1, 4}, 3} puts a level-2 copy in slot 1 and a level-1 copy directly below
    // it, in round 3.
    int levels[2];
    int slots[2];
    int round;
  };

  RunRef pair_board(const std::string& id, const Format& f, int64_t seed) {
    // The list has full team size with empty slots, so the two copies can be placed by index with
    // gaps between them.
    MonsterList team(RunData::TEAM_SIZE);
    for (int i = 0; i < 2; ++i) team[static_cast<size_t>(f.slots[i])] = make(id, f.levels[i]);
    RunRef run = board(team, seed);
    run->current_round = f.round;
    return run;
  }

  // 1 when a's board wins, 0 when b's does, 0.5 when one sudden-death hit
  // empties both pools at once.
  double score(const std::string& a, const std::string& b, const Format& f) {
    // The seeds are fixed, so a matchup gives the same result on every run and a balance failure
    // can be repeated.
    auto sim = battle(pair_board(a, f, 11), pair_board(b, f, 12));
    sim->run_to_end();
    EXPECT_TRUE(sim->data->battle_over) << a << " against " << b;
    // The draw has to be tested before winner() is asked, because the last line credits b with
    // everything that is not a win for side 0.
    if (sim->data->player_health[0] <= 0 && sim->data->player_health[1] <= 0) return 0.5;
    return sim->winner() == 0 ? 1.0 : 0.0;
  }
};

TEST_F(Tier2BalanceTest, NoSpeciesWinsOrLosesNearlyEveryMatchup) {
  const Format formats[] = {{{1, 1}, {0, 1}, 1}, {{1, 1}, {0, 2}, 2}, {{2, 1}, {0, 1}, 2}, {{2, 1}, {1, 4}, 3}};
  std::map<std::string, double> total;
  // Each pair is met twice, once with either species on side 0, so an advantage of one side evens
  // out. The id check compares pointers, not text, which works because a and b both walk the same
  // static table.
  for (const Format& f : formats)
    for (const Tier2Species& a : tier2_species())
      for (const Tier2Species& b : tier2_species())
        if (a.id != b.id) {
          const double won = score(a.id, b.id, f);
          total[a.id] += won;
          // Every battle hands out exactly one point between the two species, so the shares
          // average 0.5 and a strong species always shows up as losses elsewhere.
          total[b.id] += 1.0 - won;
        }
  // With 9 species this is 2 sides x 8 opponents x 4 formats = 64 battles for each. It must match
  // the loops above, or the shares would be scaled wrongly.
  const double games_each = 2.0 * static_cast<double>(tier2_species().size() - 1) * std::size(formats);
  std::string table = "win share over all mirror-free matchups:\n";
  for (const auto& [id, points] : total) table += format("  %-12s %5.2f\n", id.c_str(), points / games_each);
  std::printf("%s", table.c_str());
  for (const auto& [id, points] : total) {
    // Out of 64 battles the limits allow between 16 and 48 points. The whole table goes into the
    // message, so a failure shows how the other species did as well.
    EXPECT_GE(points / games_each, 0.25) << id << " loses nearly always\n" << table;
    EXPECT_LE(points / games_each, 0.75) << id << " wins nearly always\n" << table;
  }
}

}  // namespace
}  // namespace kelvari::testkit

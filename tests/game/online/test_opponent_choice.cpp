// From candidate rows to an opponent: the counter weighting against the
// player's team, the content test, the bounded conversion of a stranger's team
// data, the own-board clone and the faced records.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/online/opponent_choice.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "support/nested_values.h"

namespace kelvari::online::matchmaking {
namespace {

// Every case reads the content database.
class WithContent : public ::testing::Test {
 protected:
  // gtest calls this before every test, so each one starts with a database made for it. creature()
  // looks species up there through GameDatabase::get(), so it must not be called before this has
  // run.
  void SetUp() override { services().create<GameDatabase>(); }
};
using ConvertTeamData = WithContent;
using CounterPenalty = WithContent;
using OpponentDisplayNames = WithContent;
using EnemyFromItem = WithContent;
using FacedRecords = WithContent;
using PickCandidate = WithContent;
using RowReconstruction = WithContent;
using SelfClone = WithContent;

MonsterRef creature(const char* species, int level = 1) {
  MonsterRef m = MonsterInstance::create(GameDatabase::get().get_species_by_id(species));
  if (level > 1) m->level_up(level);
  return m;
}

// A board slot in the raw form a row carries, as opposed to creature(), which builds a live
// instance for the player's side.
Dict slot(const char* species, int level = 1, bool shiny = false) {
  return Dict{{"species_id", species}, {"level", level}, {"is_shiny", shiny}};
}

// Wraps a board as a candidate row with a trainer the content knows. It has no mmr, run_id or
// set_id; tests that need those add them.
Dict item_with_board(Dict board) {
  Dict item = Dict::object();
  item["user_id"] = "u";
  item["team_data"] = Dict{{"trainer_id", "youngster_m"}, {"board", std::move(board)}};
  return item;
}

// Fills the team from slot 0 upwards without a bounds check, so the list must not be longer than
// the team. The round is set because the candidate draw depends on it.
std::shared_ptr<RunData> run_with(std::initializer_list<const char*> species) {
  auto run = RunData::create_new();
  run->current_round = 3;
  size_t i = 0;
  for (const char* s : species) run->team[i++] = creature(s);
  return run;
}

// The player's team and the opponent's board, with the penalty that the pair must give.
struct PenaltyCase {
  const char* name;
  std::vector<const char*> team;
  Dict board;
  double want;
};

TEST_F(CounterPenalty, ByTheCountersOnTheBoardAndWhatThePlayerExposes) {
  // A dirgefin costs nothing against a team that is itself just a dirgefin, but costs 8 against
  // one magmite and 10.5 when shiny against three commons. The reapras count even against an empty
  // team: a lone level 1 one scores 4 in the weighting test below, which leaves 5.5 for the level
  // 4 one. The last row passes the board as an object keyed by slot number, which must be read
  // like a list.
  const std::vector<PenaltyCase> cases = {
      {"shiny_dirgefin_vs_three_commons",
       {"magmite", "pebbler", "guardiant"},
       Dict::array({slot("dirgefin", 1, true)}),
       10.5},
      {"dirgefin_vs_no_commons", {"dirgefin"}, Dict::array({slot("dirgefin", 1, true)}), 0.0},
      {"reapra_levels_4_and_1_whatever_the_team", {}, Dict::array({slot("reapra", 4), slot("reapra", 1)}), 9.5},
      {"plain_board", {"magmite"}, Dict::array({slot("pebbler"), Dict::object()}), 0.0},
      {"slot_keyed_board", {"magmite"}, Dict{{"3", slot("dirgefin")}}, 8.0},
  };
  for (const PenaltyCase& c : cases) {
    auto run = RunData::create_new();
    for (size_t i = 0; i < c.team.size(); ++i) run->team[i] = creature(c.team[i]);
    EXPECT_DOUBLE_EQ(counter_penalty(item_with_board(c.board), exposure_of(*run)), c.want) << c.name;
  }
}

TEST_F(CounterPenalty, CelestiaCountsCreaturesThatActInTheOngoingPass) {
  auto run = RunData::create_new();
  const Dict board = Dict::array({slot("celestia", 1, true)});
  // With an empty team nothing is exposed, so even a shiny celestia costs nothing.
  EXPECT_DOUBLE_EQ(counter_penalty(item_with_board(board), exposure_of(*run)), 0.0);
  int ongoing = 0;
  size_t at = 0;
  // The count is taken from the abilities themselves, so the expected penalty follows the content
  // if one of these creatures changes. The index has already moved on when the ability is read,
  // hence at - 1.
  for (const char* s : {"pylong", "lignite", "formiqueen"}) {
    run->team[at++] = creature(s);
    if (run->team[at - 1]->ability_instance && run->team[at - 1]->ability_instance->has_ongoing_update()) ++ongoing;
  }
  // With a count of zero the formula below would still give 6.5, although an unexposed team costs
  // 0, so the test stops here instead.
  ASSERT_GT(ongoing, 0);
  // If all three act in that pass, the sum is 6 + 1 + 1 = 8.
  EXPECT_DOUBLE_EQ(counter_penalty(item_with_board(board), exposure_of(*run)), 6.0 + 0.5 * (ongoing - 1) + 1.0);
}

// Penalties 0, 0 and 4 weigh 1, 1 and 0.2: the roll's fraction of the sum 2.2 picks the candidate, weights
// taken off in list order.
TEST_F(PickCandidate, WeightsAreOneOverOnePlusPenalty) {
  const Dict plain = item_with_board(Dict::array({slot("pebbler")}));
  const Dict three = item_with_board(Dict::array({slot("reapra", 1)}));
  auto run = run_with({"magmite"});
  // Pins the penalty that the hand-written total relies on: 1 / (1 + 4) is the 0.2 in the sum.
  ASSERT_DOUBLE_EQ(counter_penalty(three, exposure_of(*run)), 4.0);
  const std::vector<const Dict*> items = {&plain, &plain, &three};
  const double total = 1.0 + 1.0 + 1.0 / 5.0;
  int seen[3] = {0, 0, 0};
  for (int64_t seed = 1; seed <= 60; ++seed) {
    // The test draws the roll itself and expects pick_candidate to draw the same one. That works
    // only while the seed, the round and the "candidate" label alone fix the generator's first
    // number.
    run->seeds().current_seed = seed;
    const double roll = run->pick_rng(run->current_round, "candidate").randf() * total;
    // A fraction of 0.5 gives a roll of 1.1 and picks the second row; 0.95 gives 2.09 and picks
    // the third.
    const size_t want = roll <= 1.0 ? 0 : roll <= 2.0 ? 1 : 2;
    const size_t got = pick_candidate(items, run.get());
    EXPECT_EQ(got, want) << seed;
    seen[got]++;
  }
  // The third row has a share of 0.2 / 2.2, about 9 percent, so some five of the 60 seeds should
  // reach it. These checks prove that the comparison above covered all three outcomes.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  // One candidate, or no run: the first, without a draw.
  EXPECT_EQ(pick_candidate({&three}, run.get()), 0u);
  EXPECT_EQ(pick_candidate(items, nullptr), 0u);
}

// A row is judged as a whole: one unknown species, trainer, trinket or mask choice rejects it.
// Empty slots and a missing trainer are accepted, and the seventh board entry is not looked at,
// since a team has six slots.
TEST_F(RowReconstruction, UnknownContentAnywhereFails) {
  struct Case {
    const char* name;
    Dict team_data;
    bool want;
  };
  const std::vector<Case> cases = {
      {"known", Dict{{"trainer_id", "youngster_m"}, {"board", Dict::array({slot("pebbler"), Dict::object()})}}, true},
      {"slot_keyed", Dict{{"board", Dict{{"2", slot("magmite")}}}}, true},
      {"empty_species_slot", Dict{{"board", Dict::array({Dict{{"species_id", ""}}})}}, true},
      {"unknown_species", Dict{{"board", Dict::array({slot("nonexistent_mon")})}}, false},
      {"unknown_species_past_six_ignored",
       Dict{{"board", Dict::array({Dict::object(), Dict::object(), Dict::object(), Dict::object(), Dict::object(),
                                   Dict::object(), slot("nonexistent_mon")})}},
       true},
      {"unknown_trainer", Dict{{"trainer_id", "no_such_trainer"}, {"board", Dict::array()}}, false},
      {"unknown_trinket", Dict{{"trinket_ids", Dict::array({"no_such_trinket"})}, {"board", Dict::array()}}, false},
      {"unknown_mask_trainer", Dict{{"mask_trainer_choices", Dict::array({"nope"})}, {"board", Dict::array()}}, false},
      {"not_an_object", Dict::array(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(row_reconstructs_fully(c.team_data), c.want) << c.name;
}

// An entry with the round passed beside it; wins are limited by that round, not by anything in the
// entry.
struct ConvertCase {
  const char* name;
  Dict entry;
  int round;
  int want_wins;
  int want_lives_lost;
  std::vector<std::string> want_slots;  // species per team slot, "" for empty
  std::string want_trainer{};
};

TEST_F(ConvertTeamData, ClampsDefaultsAndSlots) {
  // Wins are held between 0 and the round, so 15 in round 10 becomes 10 and -3 becomes 0. Lives
  // lost stop at 10 even in round 5, so the round does not limit them. Slot keys keep their
  // positions, entries past the sixth are dropped, and an unknown species leaves a gap without
  // shifting the next one. A missing or empty trainer becomes youngster_m, and an entry that is
  // not an object still gives a run with defaults.
  const std::vector<ConvertCase> cases = {
      {"wins_above_round", Dict{{"wins", 15}, {"trainer_id", "gamer"}}, 10, 10, 0, {"", "", "", "", "", ""}, "gamer"},
      {"negative_wins", Dict{{"wins", -3}}, 10, 0, 0, {"", "", "", "", "", ""}, "youngster_m"},
      {"lives_lost_above_max", Dict{{"lives_lost", 14}}, 5, 0, 10, {"", "", "", "", "", ""}, "youngster_m"},
      {"slot_keyed_board",
       Dict{{"board", Dict{{"0", slot("pebbler")}, {"4", slot("magmite")}}}},
       3,
       0,
       0,
       {"pebbler", "", "", "", "magmite", ""},
       "youngster_m"},
      {"eight_entries",
       Dict{{"board", Dict::array({slot("pebbler"), slot("pebbler"), slot("pebbler"), slot("pebbler"), slot("pebbler"),
                                   slot("pebbler"), slot("magmite"), slot("magmite")})}},
       3,
       0,
       0,
       {"pebbler", "pebbler", "pebbler", "pebbler", "pebbler", "pebbler"},
       "youngster_m"},
      {"unknown_species",
       Dict{{"board", Dict::array({slot("nonexistent_mon"), slot("magmite")})}},
       3,
       0,
       0,
       {"", "magmite", "", "", "", ""},
       "youngster_m"},
      {"no_trainer_empty_text", Dict{{"trainer_id", ""}}, 3, 0, 0, {"", "", "", "", "", ""}, "youngster_m"},
      {"not_an_object", Dict::array({1, 2}), 4, 0, 0, {"", "", "", "", "", ""}, "youngster_m"},
  };
  for (const ConvertCase& c : cases) {
    const auto run = convert_dict_to_rundata(c.entry, c.round);
    // Fatal, because the lines below dereference the run.
    ASSERT_TRUE(run) << c.name;
    EXPECT_EQ(run->current_round, c.round) << c.name;
    EXPECT_EQ(run->current_wins, c.want_wins) << c.name;
    EXPECT_EQ(run->vitals().lives_lost, c.want_lives_lost) << c.name;
    EXPECT_EQ(run->trainer_id, c.want_trainer) << c.name;
    // The loop indexes six slots, so a shorter team must end the test first.
    ASSERT_EQ(run->team.size(), 6u) << c.name;
    // An empty slot is a null pointer and is compared as an empty text.
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(run->team[i] ? run->team[i]->data->id : "", c.want_slots[i]) << c.name << " slot " << i;
  }
}

TEST_F(ConvertTeamData, CopiesListsNameAndBlackboard) {
  // Held, used and mask lists are filled with different ids, so a mix-up between them would show.
  const Dict entry = {{"trainer_id", "gamer"},
                      {"trinket_ids", Dict::array({"t2_rally_flag"})},
                      {"used_trinket_ids", Dict::array({"t4_haste_orb"})},
                      {"mask_trainer_choices", Dict::array({"lucky_girl"})},
                      {"display_name", "Rival"},
                      {"run_blackboard", Dict{{"charge", 3}}}};
  const auto run = convert_dict_to_rundata(entry, 6);
  EXPECT_EQ(run->trinkets().held, std::vector<std::string>{"t2_rally_flag"});
  EXPECT_EQ(run->trinkets().used, std::vector<std::string>{"t4_haste_orb"});
  EXPECT_EQ(run->trinkets().mask_choices, std::vector<std::string>{"lucky_girl"});
  EXPECT_EQ(run->display_name, "Rival");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(run->blackboard, (Dict{{"charge", 3}}));
  // No blackboard: the new run's empty one.
  EXPECT_EQ(convert_dict_to_rundata(Dict{{"run_blackboard", 5}}, 6)->blackboard, Dict::object());
}

// A board built to hurt: nesting past every limit, texts far too long, numbers that are not numbers.
// The nesting stays just past what the bounded JSON reader lets through (256): deeper
// never reaches the game from outside, and copying it would only test the stack.
TEST_F(ConvertTeamData, HostileTeamDataGivesABoundedOpponent) {
  constexpr int DEEP = 300;
  Dict hostile_slot = slot("pebbler", 2);
  hostile_slot["blackboard"] = testkit::nested_value(DEEP, true);
  // NaN and a value near the top of the double range sit in a slot that is otherwise valid, so the
  // creature must still be built.
  hostile_slot["perm_buffs"] = Dict{{"0", std::nan("")}, {"1", 1e308}};
  Dict entry = Dict::object();
  entry["display_name"] = std::string(1 << 20, 'x');
  entry["trainer_id"] = std::string(10000, 't');
  entry["wins"] = std::nan("");
  entry["lives_lost"] = std::numeric_limits<double>::infinity();
  entry["trinket_ids"] = Dict::array();
  // The ids match no trinket, so the held list has to come out empty rather than merely shortened.
  for (int i = 0; i < 20000; ++i) entry["trinket_ids"].push_back(std::string(300, 'k'));
  entry["run_blackboard"] = testkit::nested_value(DEEP, true);
  entry["board"] = Dict::array({hostile_slot, testkit::nested_value(DEEP)});

  const auto run = convert_dict_to_rundata(entry, 7);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->current_round, 7);
  // NaN has no defined conversion to int in C++, so the test does not ask for a particular number,
  // only for one between 0 and the round. The infinite lives_lost is checked against its range in
  // the same way.
  EXPECT_GE(run->current_wins, 0);
  EXPECT_LE(run->current_wins, 7);
  EXPECT_GE(run->vitals().lives_lost, 0);
  EXPECT_LE(run->vitals().lives_lost, RunData::max_snapshot_lives_lost());
  // One MiB of text has to shrink to at most 128; size() counts bytes, not characters.
  EXPECT_LE(run->display_name.size(), 128u);
  EXPECT_EQ(run->trainer_id, "youngster_m");
  EXPECT_TRUE(run->trinkets().held.empty());
  // The limit is measured on the dumped text, 64 KiB, and holds for the run's blackboard as well
  // as for the creature's own further down.
  EXPECT_LE(run->blackboard.dump().size(), 65536u);
  ASSERT_TRUE(run->team[0]);
  EXPECT_EQ(run->team[0]->data->id, "pebbler");
  EXPECT_LE(run->team[0]->blackboard.dump().size(), 65536u);
  // The second board entry is a nested value instead of a slot, so its place stays empty.
  EXPECT_FALSE(run->team[1]);
  // The opponent survives its own save form.
  EXPECT_NO_THROW((void)run->to_opponent_dictionary().dump());
}

// The user id, rating, run id and set come from the row, while the round, the ranked flag and the
// display name come from the arguments.
TEST_F(EnemyFromItem, MatchFieldsAndSet) {
  Dict item = item_with_board(Dict::array({slot("magmite")}));
  item["mmr"] = 1234;
  item["run_id"] = "run_7";
  item["set_id"] = "harune";
  const auto enemy = enemy_from_item(item, 5, true, "Nadia");
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "u");
  EXPECT_EQ(enemy->_matched_opponent_mmr, 1234);
  EXPECT_EQ(enemy->_matched_run_id, "run_7");
  EXPECT_TRUE(enemy->_matched_mmr_is_ranked);
  EXPECT_EQ(enemy->active_set_id, "harune");
  EXPECT_EQ(enemy->display_name, "Nadia");
  EXPECT_EQ(enemy->current_round, 5);
  item.erase("mmr");
  // A row without a rating gives -1, so a missing value cannot be taken for a rating of 0.
  EXPECT_EQ(enemy_from_item(item, 5, false, "")->_matched_opponent_mmr, -1);
}

// The clone keeps the player's creatures and set but takes its round and name from the arguments.
// Its matched user id is empty, and record_faced_opponent leaves such an opponent out of both
// faced lists, so fighting oneself bars nobody. A run with no creatures, or no run at all, gives
// null.
TEST_F(SelfClone, OwnBoardOrNothing) {
  auto run = run_with({"magmite", "pebbler"});
  run->active_set_id = "harune";
  const auto clone = self_clone(run.get(), 8, "Mirela");
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->team[0]->data->id, "magmite");
  EXPECT_EQ(clone->team[1]->data->id, "pebbler");
  EXPECT_EQ(clone->current_round, 8);
  EXPECT_EQ(clone->_matched_user_id, "");
  EXPECT_EQ(clone->_matched_opponent_mmr, -1);
  EXPECT_EQ(clone->active_set_id, "harune");
  EXPECT_EQ(clone->display_name, "Mirela");
  EXPECT_FALSE(self_clone(RunData::create_new().get(), 8, "x"));
  EXPECT_FALSE(self_clone(nullptr, 8, "x"));
}

TEST_F(FacedRecords, HumansCountEveryMatchBotsOnlyTheSample) {
  auto run = RunData::create_new();
  auto enemy = RunData::create_new();
  enemy->current_round = 4;
  enemy->_matched_opponent_mmr = 1100;
  // The same human is met three times, once under a repeated run id and once without any.
  for (const char* run_id : {"r1", "r1", ""}) {
    enemy->_matched_user_id = "human";
    enemy->_matched_run_id = run_id;
    record_faced_opponent(run.get(), enemy.get());
  }
  // Neither the "bot_" id nor the empty id may change the two records checked below.
  enemy->_matched_user_id = "bot_rnd1_0_1";
  record_faced_opponent(run.get(), enemy.get());
  enemy->_matched_user_id = "";
  record_faced_opponent(run.get(), enemy.get());
  EXPECT_EQ(run->faced_user_ids, std::vector<std::string>{"human"});
  // The user is listed once, but each match adds its run id, repeats and empty texts included. The
  // relaxed faced clause reads these lists to decide whether somebody may come back.
  EXPECT_EQ(run->faced_run_ids, (Dict{{"human", Dict::array({"r1", "r1", ""})}}));
  // A null on either side must be tolerated; there is nothing to compare, so a crash would be the
  // failure.
  record_faced_opponent(run.get(), nullptr);
  record_faced_opponent(nullptr, enemy.get());
}

TEST_F(OpponentDisplayNames, PoolNeedsFiveOtherNames) {
  // The player's own name and the empty text do not count, which leaves four names, one too few.
  const std::vector<std::string> four = {"me", "a", "b", "c", "d", ""};
  EXPECT_EQ(name_from_pool(four, "me"), "");
  const std::vector<std::string> five = {"me", "a", "b", "c", "d", "e"};
  // One draw could miss the player's own name by luck. If it were among six equal chances, twenty
  // draws would still miss it only about 3 percent of the time.
  for (int i = 0; i < 20; ++i) {
    const std::string got = name_from_pool(five, "me");
    EXPECT_NE(got, "me");
    EXPECT_NE(std::find(five.begin(), five.end(), got), five.end());
  }
}

}  // namespace
}  // namespace kelvari::online::matchmaking

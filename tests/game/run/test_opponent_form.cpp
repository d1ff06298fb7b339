/*
 * Checks the shortened dictionary in which a run serves as an opponent: its keys and their order,
 * what a run read back from it keeps, and how a searched opponent is locked into the searching
 * run. The form goes through the same reader as a full save, so what it leaves out falls back to
 * defaults. Its keys hold no match details, so the lock stores those separately under "matched".
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/run/run_save_fixture.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari::savetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using OpponentForm = SaveWorld;

TEST_F(OpponentForm, TheOpponentDictionaryHoldsFifteenKeysInOrder) {
  RunRef run = make_full_run();
  const Dict form = run->to_opponent_dictionary();
  std::vector<std::string> keys;
  // The keys are collected by iteration, so the matcher checks order as well as presence, and an
  // added key fails too.
  for (auto it = form.begin(); it != form.end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ElementsAre("save_version", "display_name", "set_id", "trainer_id", "trinket_ids",
                                "used_trinket_ids", "mask_trainer_choices", "round", "wins", "lives", "lives_lost",
                                "has_used_second_chance", "seed", "team", "blackboard"));
  expect_golden("opponent_form.json", golden_text(form));
}

TEST_F(OpponentForm, ReadBackItKeepsTheBoardAndTakesDefaultsForTheRest) {
  RunRef run = make_full_run();
  RunRef enemy = RunData::from_dictionary(run->to_opponent_dictionary());
  EXPECT_EQ(enemy->to_opponent_dictionary()["team"], run->to_opponent_dictionary()["team"]);
  EXPECT_EQ(enemy->trainer_id, "ace");
  EXPECT_EQ(enemy->trinkets().held, run->trinkets().held);
  EXPECT_EQ(enemy->seeds().current_seed, run->seeds().current_seed);
  EXPECT_EQ(enemy->vitals().lives_lost, run->vitals().lives_lost);
  // The form carries no bench, so the reader supplies four empty slots.
  EXPECT_EQ(enemy->bench, MonsterList(4));
  EXPECT_THAT(enemy->overflow, IsEmpty());
  EXPECT_THAT(enemy->shop_content, IsEmpty());
  EXPECT_EQ(enemy->shop_rank.get(), 1);
  EXPECT_EQ(enemy->gold, 0);
  EXPECT_FALSE(enemy->run_id.empty());
  // The run id is not part of the form either; the copy gets a new one and cannot be mistaken for
  // the run it came from.
  EXPECT_NE(enemy->run_id, run->run_id);
}

TEST_F(OpponentForm, TheSearchLockStoresAndServesTheOpponentWithItsMatch) {
  RunRef run = make_full_run();
  RunRef enemy = RunData::from_dictionary(parse_golden("opponent_form.json"));
  // The form read above has no match details, so they are set by hand before the lock is stored.
  enemy->_matched_user_id = "u_77";
  enemy->_matched_opponent_mmr = 1620;
  enemy->_matched_run_id = "run_5_1767000000";
  enemy->_matched_row_id = "row77";
  run->set_searched_opponent("run_x:7", *enemy);
  EXPECT_EQ(dict_object(run->searched_opponent, "matched"), Dict({{"user_id", "u_77"},
                                                                   {"mmr", 1620},
                                                                   {"run_id", "run_5_1767000000"},
                                                                   {"row_id", "row77"},
                                                                   {"mmr_is_ranked", true}}));

  // Through the save and back, the same opponent is served for the same key only.
  RunRef resumed = RunData::from_dictionary(run->to_dictionary());
  // Asking with another key returns null and leaves the lock in place, as the next call still
  // finds it.
  EXPECT_EQ(resumed->get_searched_opponent("run_x:8"), nullptr);
  RunRef served = resumed->get_searched_opponent("run_x:7");
  ASSERT_TRUE(served);
  // Compared as text in the opponent form, since the lock does not promise to keep more of the run
  // than that.
  EXPECT_EQ(golden_text(served->to_opponent_dictionary()), golden_text(enemy->to_opponent_dictionary()));
  EXPECT_EQ(served->_matched_user_id, "u_77");
  EXPECT_EQ(served->_matched_opponent_mmr, 1620);
  EXPECT_EQ(served->_matched_row_id, "row77") << "the battle names the pool row it was drawn from";
}

}  // namespace
}  // namespace kelvari::savetest

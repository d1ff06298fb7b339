/*
 * Pins the numbers a run is built on: base and player health, lives, seed and generator
 * derivation, salts, opponent ratings and upload rules. Most tests fill a bare run's fields and
 * compare results with literal values or table rows, so a changed formula shows at the exact
 * input. Seeds and salts depend on a "run_id:round" key, which ties a salt to one run and one
 * round. The last test swaps the static opponent codec for a small one to follow a searched
 * opponent through storage and back.
 */
#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "game/run/run_fixture.h"
#include "game/run/run_knobs.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

using namespace kelvari;
using namespace kelvari::runtest;

namespace {

class RunHealth : public RunWorld {};

TEST_F(RunHealth, BaseHealthForRoundsZeroToForty) {
  // The index is the round number, giving 41 entries for rounds 0 to 40. Rounds 0 and 1 share the
  // value 300, which is also what a negative round gives.
  const std::vector<int64_t> expected = {
      300,     300,     500,     800,     1400,    2400,    3800,    5700,    8300,    11600,   19600,
      31100,   46700,   67500,   94500,   128800,  171500,  223900,  287400,  363500,  453800,  559700,
      683200,  826000,  990000,  1177300, 1389800, 1629900, 1899700, 2201700, 2538200, 2911900, 3325300,
      3781200, 4282400, 4831700, 5432300, 6087100, 6799300, 7572200, 8409200};
  RunRef run = make_run();
  for (int round = 0; round <= 40; ++round) {
    run->current_round = round;
    EXPECT_EQ(run->current_base_hp(), expected[static_cast<size_t>(round)]) << "round " << round;
  }
  run->current_round = -3;
  EXPECT_EQ(run->current_base_hp(), 300);
}

TEST_F(RunHealth, PlayerHealthAddsPassivesTeamAbilitiesAndEventsThenThePercent) {
  knobs().hp_flat = 0;
  knobs().hp_percent = 0.1;
  RunRef run = make_live_run();
  run->current_round = 2;
  run->trinkets().held = {"t_hp"};
  run->_rebuild_active_passives();
  place(*run, "s1a", 0)->blackboard["runtest_hp"] = 100;
  place(*run, "s1b", 10)->blackboard["runtest_hp"] = 1000;  // the bench adds nothing
  // Round 2 has a base of 500; the team creature adds 100 and the percentage applies to the sum:
  // 600 x 1.1 = 660.
  EXPECT_EQ(run->player_hp(), 660);

  // A choice index counts when it is a whole number inside the event's options, also when stored
  // as the double 1.0. An index out of range, a string, a fraction, an unknown event and an entry
  // that is not a dictionary each add nothing, and none of them stops the sum.
  run->event_history = Dict::array({
      Dict{{"event_id", "ev_hp"}, {"choice_index", 0}},    // +50
      Dict{{"event_id", "ev_hp"}, {"choice_index", 1.0}},  // +7
      Dict{{"event_id", "ev_hp"}, {"choice_index", 9}},
      Dict{{"event_id", "ev_hp"}, {"choice_index", "1"}},
      Dict{{"event_id", "ev_hp"}, {"choice_index", 0.5}},
      Dict{{"event_id", "ev_hp"}, {"choice_index", -1}},
      Dict{{"event_id", "nobody_knows"}, {"choice_index", 0}},
      "junk",
  });
  EXPECT_EQ(run->player_hp(), 723);  // (500 + 100 + 57) x 1.1, rounded
  // The knobs change without a rebuild, and the next query already shows them: 500 + 100 + 57 + 10
  // = 667. Health is worked out on request, not stored at the rebuild.
  knobs().hp_flat = 10;
  knobs().hp_percent = 0.0;
  EXPECT_EQ(run->player_hp(), 667);
  // The value -1 can't be a real total here, so it shows whether the signal fired at all.
  int64_t announced = -1;
  ScopedConnection c = run->player_hp_updated.connect([&](const int64_t& hp) { announced = hp; });
  run->notify_hp_changed();
  EXPECT_EQ(announced, 667);
}

TEST_F(RunHealth, LivesAndTheirLoss) {
  EXPECT_EQ((std::vector<int>{RunData::lives_loss_for_round(1), RunData::lives_loss_for_round(2),
                              RunData::lives_loss_for_round(3), RunData::lives_loss_for_round(4),
                              RunData::lives_loss_for_round(5), RunData::lives_loss_for_round(30)}),
            (std::vector<int>{1, 1, 2, 2, 3, 3}));
  struct Case {
    int lives;
    int amount;
    int taken;
  };
  // The loss is limited to the lives held, and neither a negative amount nor a run without lives
  // changes anything. With 3 lives a loss of 5 takes 3, leaving 0 lives and a lost count of 1 + 3
  // = 4.
  for (const Case& c : {Case{3, 5, 3}, Case{3, -2, 0}, Case{10, 2, 2}, Case{0, 1, 0}, Case{-1, 3, 0}}) {
    RunRef run = make_run();
    run->vitals().lives = c.lives;
    run->vitals().lives_lost = 1;
    EXPECT_EQ(run->lose_lives(c.amount), c.taken);
    EXPECT_EQ(run->vitals().lives, c.lives - c.taken);
    EXPECT_EQ(run->vitals().lives_lost, 1 + c.taken);
  }
  RunRef run = make_run();
  // Round 3 costs 2 lives, exactly what is left, so the loss would be final once the second chance
  // is gone. Round 2 costs 1 and leaves one life.
  run->vitals().lives = 2;
  run->current_round = 3;
  EXPECT_FALSE(run->next_loss_ends_run());  // no second chance used yet
  run->vitals().has_used_second_chance = true;
  EXPECT_TRUE(run->next_loss_ends_run());
  run->current_round = 2;
  EXPECT_FALSE(run->next_loss_ends_run());
  // The count runs from ten lives: 10 - 4 = 6, and 20 lives give 0 instead of a negative number.
  EXPECT_EQ(RunData::_max_lives_lost(4, false), 6);
  EXPECT_EQ(RunData::_max_lives_lost(-2, true), 11);
  EXPECT_EQ(RunData::_max_lives_lost(20, false), 0);
  EXPECT_EQ(RunData::max_snapshot_lives_lost(), 10);
}

TEST_F(RunHealth, SaltedAndUnsaltedSeedAdvance) {
  struct Case {
    int64_t seed;
    int round;
    const char* salt;
    int64_t next;
  };
  for (const Case& c : {Case{1234, 5, "abc", 2625178341967899}, Case{987654321, 12, "s4lt", 1772511339121455},
                        Case{0, 1, "x", 1925042991070751}}) {
    RunRef run = make_run();
    run->run_id = "run_1";
    run->seeds().current_seed = c.seed;
    run->current_round = c.round;
    // A salt takes part only if its key names this run and the current round, so the key is built
    // from the same round as the case.
    run->seeds().round_salt_for = "run_1:" + std::to_string(c.round);
    run->seeds().round_salt = c.salt;
    EXPECT_TRUE(run->advance_round_seed());
    EXPECT_EQ(run->seeds().current_seed, c.next);
  }
  RunRef run = make_run();
  run->run_id = "run_1";
  run->seeds().current_seed = 1000;
  run->current_round = 4;
  run->seeds().round_salt_for = "run_1:5";  // for a later round: not yet
  run->seeds().round_salt = "abc";
  EXPECT_FALSE(run->advance_round_seed());
  // The plain step adds the round times 69: 1000 + 276 = 1276. The salt for round 5 stays out of
  // it.
  EXPECT_EQ(run->seeds().current_seed, 1000 + 4 * 69);
  run->current_round = 5;
  // The salt's key now matches round 5, but a run of offline origin still takes the plain step,
  // from 1276 to 1621.
  run->offline_origin = true;
  EXPECT_FALSE(run->advance_round_seed());
  EXPECT_EQ(run->seeds().current_seed, 1276 + 5 * 69);
}

TEST_F(RunHealth, RunGeneratorsContinueTheirSequenceAcrossAReload) {
  RunRef run = make_run();
  run->seeds().current_seed = 1234;
  Pcg32 first = run->next_run_rng();
  Pcg32 second = run->next_run_rng();
  // Each generator is seeded from the run seed and a counter that starts at 0, so successive calls
  // give independent sequences that can be derived again.
  EXPECT_EQ(first.next_u32(), Pcg32(fnv1a32("1234:rng:0")).next_u32());
  EXPECT_EQ(second.next_u32(), Pcg32(fnv1a32("1234:rng:1")).next_u32());

  // What a save keeps (seed and blackboard) is all the sequence needs.
  RunRef a = make_run();
  a->seeds().current_seed = 77;
  // Uses up number 0, so that both runs must go on with number 1. A reload that lost the counter
  // would hand out number 0 again.
  a->next_run_rng();
  RunRef reloaded = make_run();
  reloaded->seeds().current_seed = a->seeds().current_seed;
  reloaded->blackboard = a->blackboard;
  EXPECT_EQ(a->next_run_rng().next_u32(), reloaded->next_run_rng().next_u32());
}

TEST_F(RunHealth, PickGeneratorsCountNothingAndMixTheMatchSalt) {
  RunRef run = make_run();
  run->run_id = "run_9";
  run->seeds().current_seed = 55;
  run->current_round = 3;
  EXPECT_EQ(run->pick_rng(3, "event").next_u32(), Pcg32(fnv1a32("55:pick:event:3")).next_u32());
  // The same round and purpose give the same generator however often it is asked for. That holds
  // because picks leave the run_rng_seq counter alone, as the next check confirms.
  EXPECT_EQ(run->pick_rng(3, "event").next_u32(), run->pick_rng(3, "event").next_u32());
  EXPECT_FALSE(dict_has(run->blackboard, "run_rng_seq"));
  ASSERT_TRUE(run->adopt_match_salt("run_9:3", "pepper"));
  // Once a match salt is held it becomes the last part of the seed text, so the same pick differs
  // between matches with different salts.
  EXPECT_EQ(run->pick_rng(3, "bot").next_u32(), Pcg32(fnv1a32("55:pick:bot:3:pepper")).next_u32());
}

TEST_F(RunHealth, RoundSaltAdoption) {
  RunRef run = make_run();
  run->run_id = "run_a";
  run->current_round = 5;
  struct Case {
    const char* salt_for;
    const char* salt;
    bool adopted;
  };
  // The rows run in order against one run in round 5, so earlier rows matter: the third fails
  // because the second has already stored that pair. Reordering the rows would change the results.
  const std::vector<Case> cases = {
      {"run_a:5", "s", false},    // not a later round
      {"run_a:6", "s", true},     //
      {"run_a:6", "s", false},    // the pair already held
      {"run_b:7", "s", false},    // another run
      {"run_a:6", "", false},     // no salt
      {"run_a", "s", false},      // no round
      {":6", "s", false},         //
      {"run_a:six", "s", false},  //
      {"run_a:7x", "s", false},   //
      {"run_a:7", "t", true},     // a newer salt replaces the held one
  };
  for (const Case& c : cases) EXPECT_EQ(run->adopt_round_salt(c.salt_for, c.salt), c.adopted) << c.salt_for;
  EXPECT_EQ(run->seeds().round_salt_for, "run_a:7");
  EXPECT_EQ(run->seeds().round_salt, "t");
  run->offline_origin = true;
  EXPECT_FALSE(run->adopt_round_salt("run_a:8", "u"));
  // This run has no id, so the empty part before the colon would match it; the key must be refused
  // all the same.
  RunRef unnamed = make_run();
  EXPECT_FALSE(unnamed->adopt_round_salt(":2", "u"));
}

TEST_F(RunHealth, AMatchSaltIsHeldForItsRoundOnly) {
  RunRef run = make_run();
  run->run_id = "run_a";
  run->current_round = 4;
  EXPECT_EQ(run->match_key(), "run_a:4");
  // Unlike a round salt, which must be for a later round, a match salt must be for the current
  // one.
  EXPECT_FALSE(run->adopt_match_salt("run_a:5", "m"));
  EXPECT_TRUE(run->adopt_match_salt("run_a:4", "m"));
  // The first salt for a match stands. Replacing it would change picks already derived from it.
  EXPECT_FALSE(run->adopt_match_salt("run_a:4", "other"));
  EXPECT_EQ(run->seeds().match_salt, "m");
  EXPECT_TRUE(run->has_match_salt());
  run->current_round = 5;
  // Moving to the next round is enough to make the held salt invalid, and a new one can then be
  // adopted.
  EXPECT_FALSE(run->has_match_salt());
  EXPECT_TRUE(run->adopt_match_salt("run_a:5", "n"));
}

TEST_F(RunHealth, FacedOpponentSamples) {
  struct Case {
    bool ranked;
    const char* uid;
    int64_t mmr;
    int round;
    bool mmr_is_ranked;
    std::vector<int64_t> recorded;
  };
  // A bot's rating is replaced by 600, and so is a negative one. An unranked rating, round 1 and
  // an unranked run record nothing, while round -1 is not treated as an early round and keeps the
  // 1800.
  const std::vector<Case> cases = {
      {true, "bot_17", 2000, 4, true, {600}},   {true, "player", -5, 4, true, {600}},
      {true, "player", 1800, 4, false, {}},     {true, "player", 1800, 1, true, {}},
      {true, "player", 1800, -1, true, {1800}}, {false, "bot_1", 2000, 4, true, {}},
  };
  for (const Case& c : cases) {
    RunRef run = make_run();
    run->is_ranked = c.ranked;
    run->record_faced_opponent_mmr(c.uid, c.mmr, c.round, c.mmr_is_ranked);
    EXPECT_EQ(run->faced_opponent_mmrs, c.recorded) << c.uid << " " << c.round;
  }
  // The range includes both ends, 0 and 6000.
  EXPECT_TRUE(RunData::is_plausible_ranked_sample(0));
  EXPECT_TRUE(RunData::is_plausible_ranked_sample(6000));
  EXPECT_FALSE(RunData::is_plausible_ranked_sample(6001));
  EXPECT_FALSE(RunData::is_plausible_ranked_sample(-1));
}

TEST_F(RunHealth, UploadEligibility) {
  struct Case {
    const char* trainer;
    bool held_mythical;
    bool endless;
    bool ranked;
    const char* rank;
    bool uploads;
  };
  // The mysterious trainer is refused whatever else holds. For the others a mythical creature is
  // the obstacle, lifted by endless mode or by a ranked run at master; master alone, outside a
  // ranked run, is not enough.
  const std::vector<Case> cases = {
      {"mysterious_trainer", false, true, true, "master", false},
      {"tr_rec", false, false, false, "", true},
      {"tr_rec", true, false, false, "master", false},
      {"tr_rec", true, true, false, "", true},
      {"tr_rec", true, false, true, "master", true},
      {"tr_rec", true, false, true, "diamond", false},
  };
  for (const Case& c : cases) {
    RunRef run = make_run();
    run->trainer_id = c.trainer;
    run->is_endless_mode = c.endless;
    run->is_ranked = c.ranked;
    // The rule looks at everything ever owned, not at the board, which stays empty here.
    if (c.held_mythical) run->monsters_ever_owned = {"s1a", "myth"};
    user().summary = ProfileSummary{};
    user().summary->rank_tier = c.rank;
    EXPECT_EQ(run->should_upload_to_matchmaking(), c.uploads) << c.trainer << c.held_mythical << c.endless << c.rank;
    EXPECT_EQ(run->get_active_mmr_field(), c.ranked ? "ranked_mmr" : "mmr");
  }
}

TEST_F(RunHealth, TheSearchLockServesTheSameOpponentForItsKey) {
  // The codec is shared by all runs in the process and the replacement captures this fixture, so
  // the old one is put back at the end; otherwise later tests would call into a destroyed object.
  OpponentCodec saved = RunData::opponent_codec();
  // Carries just the trainer and the trinkets. The _matched_ fields checked below therefore have
  // to travel beside the codec's dictionary.
  RunData::opponent_codec().to_opponent_dictionary = [](const RunData& r) {
    return Dict{{"trainer_id", r.trainer_id}, {"trinket_ids", r.trinkets().held}};
  };
  RunData::opponent_codec().from_dictionary = [this](const Dict& d) {
    RunRef r = make_run();
    r->trainer_id = dict_str(d, "trainer_id");
    r->trinkets().held = dict_array(d, "trinket_ids").get<Ids>();
    return r;
  };
  RunRef run = make_live_run();
  RunRef enemy = make_run();
  enemy->trainer_id = "tr_rec";
  enemy->trinkets().held = {"t_rec_a"};
  enemy->_matched_user_id = "u1";
  enemy->_matched_opponent_mmr = 1500;
  enemy->_matched_mmr_is_ranked = false;
  run->set_searched_opponent("run:3", *enemy);
  EXPECT_EQ(run->get_searched_opponent("run:4"), nullptr);
  RunRef served = run->get_searched_opponent("run:3");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->_matched_user_id, "u1");
  EXPECT_EQ(served->_matched_opponent_mmr, 1500);
  EXPECT_EQ(served->_matched_run_id, "");
  EXPECT_FALSE(served->_matched_mmr_is_ranked);
  // One passive from the trainer and one from the trinket. The codec above makes none, so they
  // come from the search lock's own rebuild.
  EXPECT_EQ(served->_active_passives.size(), 2u);  // passives rebuilt
  RunData::opponent_codec() = saved;
}

}  // namespace

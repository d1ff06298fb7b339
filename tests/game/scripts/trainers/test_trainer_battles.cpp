// The trainers that act in battle (black belt, chef, chemist, musician,
// redhead, pyromaniac) on shipped boards: what their buffs do to a fight, and
// committed and watched battles agreeing on boards that play them.

#include <gtest/gtest.h>

#include "game/battle/battle_replay.h"
#include "game/scripts/species/species_fixture.h"

namespace kelvari::testkit {
namespace {

class TrainerBattles : public SpeciesTest {
 protected:
  RunRef trainer_board(const std::string& trainer_id, const std::vector<std::string>& team, int64_t seed) {
    MonsterList monsters;
    for (const std::string& id : team) monsters.push_back(make_species(id));
    RunRef run = board(monsters, seed);
    run->trainer_id = trainer_id;
    const TrainerRef trainer = database().get_trainer_by_id(trainer_id);
    EXPECT_TRUE(trainer) << trainer_id;
    if (trainer) passive(*run, trainer->passive_script, "trainer", trainer_id);
    run->current_wins = 3;
    run->_refresh_all_ongoing_passives(false);
    return run;
  }
};

struct TrainerBoard {
  std::string trainer;
  std::vector<std::string> team;
};

const std::vector<TrainerBoard>& battle_boards() {
  static const std::vector<TrainerBoard> boards = {
      {"black_belt", {"brawlmantis", "magmite", "pebbler", "joltail"}},
      {"chef", {"pebbler", "panbud", "magmite", "joltail", "guardiant"}},
      {"chemist", {"venopuff", "noxnimbus", "spinarai", "thorntail"}},
      {"musician", {"joltail", "magmite", "pebbler", "craghorn"}},
      {"redhead", {"magmite", "scorchimp", "cinderfly", "lignite"}},
      {"pyromaniac", {"magmite", "scorchimp", "cinderfly", "magmalith"}},
  };
  return boards;
}

TEST_F(TrainerBattles, BattleBoundTrainersChangeTheFightTheyAreMadeFor) {
  // The same team with and without the trainer: the trainer's side deals more.
  for (const TrainerBoard& b : battle_boards()) {
    if (b.trainer == "black_belt") continue;  // acts after the battle
    SCOPED_TRACE(b.trainer);
    auto with = battle(trainer_board(b.trainer, b.team, 77), idle_board());
    auto without = battle(trainer_board("lucky_girl", b.team, 77), idle_board());
    auto beaten = [](BattleSimulation& sim) { return [&sim] { return sim.data->player_health[1] <= 0.0; }; };
    const int with_ticks = tick_until(*with, beaten(*with));
    const int without_ticks = tick_until(*without, beaten(*without));
    ASSERT_GT(without_ticks, 0);
    ASSERT_GT(with_ticks, 0);
    EXPECT_LT(with_ticks, without_ticks) << "the opponent falls sooner";
  }
}

TEST_F(TrainerBattles, CommittedAndWatchedRunsAgreeOnBoardsPlayingEachBattleTrainer) {
  int64_t seed = 4100;
  for (const TrainerBoard& b : battle_boards()) {
    ++seed;
    auto committed = battle(trainer_board(b.trainer, b.team, seed), trainer_board(b.trainer, b.team, seed + 1));
    long seen = 0;
    auto watched =
        watched_battle(trainer_board(b.trainer, b.team, seed), trainer_board(b.trainer, b.team, seed + 1), seen);
    ASSERT_TRUE(runs_agree(*committed, *watched, b.trainer));
  }
}

}  // namespace
}  // namespace kelvari::testkit

// Whole rounds through the run manager's public operations: shop income,
// buying and placing, merging, selling, a battle against a fixed opponent
// committed on a copy and promoted, and the next round.

#include "game/run/test_run_manager_fixture.h"

namespace kelvari::rmtest {
namespace {

using Play = RunManagerTest;

// What the battle screen does with the committed battle, reduced to what the
// run manager sees: the copy the battle ran on takes the result and becomes
// the live run. The fixed opponent has a board of three level-1 creatures: a
// team with more levels in it wins.
RunRef commit_battle(RunManager& rm) {
  RunRef copy = rm.data()->duplicate_deep(RunData::CopyMode::BATTLE);
  int levels = 0;
  for (const MonsterRef& m : copy->team)
    if (m) levels += m->level;
  if (levels > 3)
    copy->current_wins += 1;
  else
    copy->lose_lives(RunData::lives_loss_for_round(copy->current_round));
  copy->pending_round_start = true;
  rm.promote_ghost_run(copy);
  return copy;
}

// What the shop screen does when it opens: begin the due round, await the
// shop-ready hooks, perform the merges they allow and save.
void open_shop(RunManager& rm) {
  rm.start_round_logic();
  Task<void> ready = rm.data()->notify_shop_ready();
  for (int frame = 0; frame < 100 && !ready.done(); ++frame) Scheduler::main().advance_frame(1.0 / 30);
  ASSERT_TRUE(ready.done());
  rm.reconcile_team_merges();
  rm.save_game();
}

void buy(RunManager& rm, const MonsterRef& m) {
  rm.set_gold(rm.gold() - m->data->cost);
  rm.add_monster_auto(m, true);
}

TEST_F(Play, SeveralRoundsThroughThePublicOperations) {
  started();
  RunManager& rm = *_rm;
  int team_updates = 0;
  rm.team_updated.connect([&] { ++team_updates; });

  // Round 1: three pebblers merge into one level-2 creature.
  open_shop(rm);
  EXPECT_EQ(rm.gold(), 30);
  for (int i = 0; i < 3; ++i) buy(rm, monster("pebbler"));
  settle();
  EXPECT_EQ(rm.data()->team[0]->level, 2);
  EXPECT_EQ(rm.level_up_rewards_generated(), 1);
  rm.end_round_logic();
  const int gold_at_end = rm.gold();
  RunRef after_one = commit_battle(rm);
  EXPECT_EQ(rm.data(), after_one);
  EXPECT_EQ(rm.wins(), 0);  // two levels do not beat three creatures
  EXPECT_EQ(after_one->get_round_end_interest_base(), gold_at_end);

  // Round 2: income, a sale, and a joltail on the bench side.
  open_shop(rm);
  EXPECT_EQ(rm.data()->current_round, 2);
  EXPECT_EQ(rm.gold(), gold_at_end + 35);
  buy(rm, monster("joltail"));
  buy(rm, monster("joltail"));
  rm.sell_unit("team", 2);
  EXPECT_EQ(rm.data()->team[2], nullptr);
  rm.swap_units("team", 1, "bench", 0);
  EXPECT_EQ(rm.data()->bench[0]->data->id, "joltail");
  rm.end_round_logic();
  commit_battle(rm);

  // Round 3: a third and fourth joltail make level 2 and the board wins.
  open_shop(rm);
  buy(rm, monster("joltail"));
  buy(rm, monster("joltail"));
  buy(rm, monster("joltail"));
  settle();
  int levels = 0;
  for (const MonsterRef& m : rm.data()->team)
    if (m) levels += m->level;
  EXPECT_GE(levels, 4);
  rm.end_round_logic();
  commit_battle(rm);
  EXPECT_EQ(rm.wins(), 1);
  open_shop(rm);
  EXPECT_EQ(rm.data()->current_round, 4);
  EXPECT_GT(team_updates, 0);
  EXPECT_EQ(dict_str(_store->stored, "run_id", ""), rm.data()->run_id);
  EXPECT_EQ(dict_int(_store->stored, "round", 0), 4);
}

}  // namespace
}  // namespace kelvari::rmtest

// The steal variant of gifts and the opponent name pool.

#include <set>

#include "game/database/game_database.h"
#include "game/run/gift_steal.h"
#include "game/run/opponent_names.h"
#include "game/run/run_seeds.h"
#include "game/run/test_rewards_fixture.h"

namespace kelvari::rwtest {
namespace {

using GiftStealTest = RewardsTest;

TEST_F(GiftStealTest, TheStealOrderIsASeededPermutationOnlyForStealGiftsOfSeveralOptions) {
  RunData& live = run();
  const Ids three = {"t1a", "t1b", "t1c"};
  // A steal order needs a run, a steal passive and more than one option. When one of these is
  // lacking the result is an empty list, and a null run is accepted.
  EXPECT_TRUE(GiftSteal::make_steal_order(&live, three).empty()) << "no steal passive yet";
  EXPECT_TRUE(GiftSteal::make_steal_order(nullptr, three).empty());

  // The glove's passive answers true to the trinket steal hook, which is what turns the run's
  // gifts into steal gifts.
  hold("glove");
  ASSERT_TRUE(GiftSteal::is_steal_gift(&live));
  EXPECT_TRUE(GiftSteal::make_steal_order(&live, {"t1a"}).empty());
  const Ids order = GiftSteal::make_steal_order(&live, three);
  // Comparing multisets ignores order but not counts, so a dropped or repeated id would fail while
  // a reshuffled list passes.
  EXPECT_EQ(std::multiset<std::string>(order.begin(), order.end()),
            std::multiset<std::string>(three.begin(), three.end()));
  EXPECT_EQ(GiftSteal::make_steal_order(&live, three), order);

  // The order follows the run's seed and round, not the moment it is asked.
  std::set<Ids> orders;
  // Five options have 120 possible orders. Two differing results among the twelve seeds are
  // enough, so a chance repeat does no harm.
  for (int64_t seed = 1; seed <= 12; ++seed) {
    live.seeds().current_seed = seed;
    orders.insert(GiftSteal::make_steal_order(&live, {"t1a", "t1b", "t1c", "t1d", "t1e"}));
  }
  EXPECT_GT(orders.size(), 1u);
}

TEST_F(GiftStealTest, ResolveStealsTheFirstKnownOptionWithoutADrawbackOtherThanThePick) {
  run();
  struct Case {
    Dict steal_order;
    std::string pick;
    std::string stolen;
  };
  // The order is walked from the front. With pick t1a, the list t1a, x1, t1c skips the pick, then
  // x1 for its drawback, and yields t1c; with x2 in last place nothing is left and the result is
  // empty. The id ghost is in no content and is passed over. In that same case t1d is stolen
  // although the reward's options do not list it. An empty array or a bare string in place of an
  // array steals nothing.
  const std::vector<Case> cases = {
      {Dict::array({"t1a", "t1b", "t1c"}), "t1a", "t1b"},
      {Dict::array({"t1a", "x1", "t1c"}), "t1a", "t1c"},
      {Dict::array({"t1b", "t1a", "t1c"}), "t1a", "t1b"},
      {Dict::array({"t1a", "x1", "x2"}), "t1a", ""},
      {Dict::array({"ghost", "t1a", "t1d"}), "t1a", "t1d"},
      {Dict::array(), "t1a", ""},
      {Dict("t1b"), "t1a", ""},
  };
  for (const Case& c : cases) {
    const Dict reward = {{"options", Dict::array({"t1a", "t1b", "t1c"})}, {"steal_order", c.steal_order}};
    EXPECT_EQ(GiftSteal::resolve(reward, c.pick), c.stolen) << c.steal_order.dump();
  }
  // A reward with no steal_order entry at all is treated like one with an empty order.
  EXPECT_EQ(GiftSteal::resolve(Dict{{"options", Dict::array({"t1a", "t1b"})}}, "t1a"), "");
}

TEST_F(GiftStealTest, AStealGiftOffersAtMostOneDrawbackTrinket) {
  const auto t = [this](const char* id) { return _db->get_trinket_by_id(id); };
  // The first drawback trinket is kept and the next one skipped, so x1, x2, t1a, t1b cut to three
  // gives x1, t1a, t1b with the order unchanged.
  EXPECT_EQ(ids_of(GiftSteal::cap_drawbacks({t("x1"), t("x2"), t("t1a"), t("t1b")}, 3)), (Ids{"x1", "t1a", "t1b"}));

  RunData& live = run();
  hold("glove");
  for (int64_t seed = 1; seed <= 20; ++seed) {
    live.seeds().current_seed = seed;
    Pcg32 rng(static_cast<uint64_t>(seed));
    const auto offered = _db->get_random_trinkets_by_tier(1, 4, {}, &live.trinket_offer(), &rng);
    // The cap must not shrink the gift: a drawback trinket that is held back has to be replaced,
    // so four are still offered.
    EXPECT_EQ(offered.size(), 4u);
    EXPECT_LE(std::count_if(offered.begin(), offered.end(), [](const TrinketRef& o) { return o->has_drawback; }), 1);
  }
}

// The set collapses repeats, so ten entries in it mean ten different names.
TEST(OpponentNamesTest, ThePoolHoldsTenDistinctNames) {
  const std::set<std::string_view> distinct(OpponentNames::POOL.begin(), OpponentNames::POOL.end());
  EXPECT_EQ(distinct.size(), 10u);
  EXPECT_EQ(distinct.count(""), 0u);
}

TEST(OpponentNamesTest, PicksAreStablePerSeedAndWrapBothWays) {
  for (int64_t seed : {int64_t{0}, int64_t{7}, int64_t{123456789012}, int64_t{-5}}) {
    const std::vector<std::string> shuffled = OpponentNames::shuffled_for_seed(seed);
    ASSERT_EQ(shuffled.size(), 10u);
    EXPECT_EQ(OpponentNames::shuffled_for_seed(seed), shuffled);
    const std::set<std::string> first_three = {OpponentNames::pick(seed, 0), OpponentNames::pick(seed, 1),
                                               OpponentNames::pick(seed, 2)};
    EXPECT_EQ(first_three.size(), 3u);
    EXPECT_EQ(OpponentNames::pick(seed, 1), shuffled[1]);
    EXPECT_EQ(OpponentNames::pick(seed, 10), shuffled[0]);
    // Negative indexes count back from the end. Both -1 and -11 reach position 9 of ten, where a
    // bare C++ remainder would give -1.
    EXPECT_EQ(OpponentNames::pick(seed, -1), shuffled.back());
    EXPECT_EQ(OpponentNames::pick(seed, -11), shuffled.back());
  }
  std::set<std::vector<std::string>> orders;
  for (int64_t seed = 0; seed < 8; ++seed) orders.insert(OpponentNames::shuffled_for_seed(seed));
  EXPECT_GT(orders.size(), 1u);
}

TEST(OpponentNamesTest, AnExcludedNameIsNeverGivenAndANameOutsideThePoolChangesNothing) {
  const std::string excluded(OpponentNames::POOL[6]);
  for (int64_t seed = 0; seed < 30; ++seed) {
    const std::vector<std::string> names = OpponentNames::shuffled_for_seed(seed, excluded);
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(std::count(names.begin(), names.end(), excluded), 0);
    // Ten indexes over the nine remaining names also cover a wrapped index, which must not bring
    // the excluded name back.
    for (int64_t index = 0; index < 10; ++index) EXPECT_NE(OpponentNames::pick(seed, index, excluded), excluded);
    EXPECT_EQ(OpponentNames::shuffled_for_seed(seed, "Nobody Here"), OpponentNames::shuffled_for_seed(seed));
  }
  std::set<std::string> drawn;
  // If the draw is even, the chance that 300 draws miss one of the nine names is about 9 ×
  // (8/9)^300, below 1e-14, so requiring all nine is stable.
  for (int i = 0; i < 300; ++i) drawn.insert(OpponentNames::random(excluded));
  EXPECT_EQ(drawn.count(excluded), 0u);
  EXPECT_EQ(drawn.size(), 9u);
}

}  // namespace
}  // namespace kelvari::rwtest

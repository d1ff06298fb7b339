/*
 * Exercises the merge bookkeeping on its own, without a run. A transaction notes merges between
 * open and close, and its close reports the creature tier for which a reward is owed, if one is.
 * Beside that, the book follows a bought creature into the survivor of its merge and holds back
 * actions until their creature survives a merge or is off the board. Creatures are created from a
 * null species, as the tests compare them by identity.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/model/monster_instance.h"
#include "game/run/merge_book.h"

namespace kelvari {
namespace {

// One transaction: what merges it saw and what its close owes.
struct TransactionCase {
  const char* name;
  bool suppress_rewards;
  std::vector<std::pair<int, int>> merges;  // level reached, tier of the creature
  std::optional<int> owed_tier;
};

class MergeTransactions : public ::testing::TestWithParam<TransactionCase> {};

TEST_P(MergeTransactions, CloseOwesTheTierOfTheHighestMerge) {
  const TransactionCase& c = GetParam();
  MergeBook book;
  // Without that reset, the no_merge case would close with tier 5 instead of nothing.
  book.note_merge(3, 5);  // a merge before the transaction is forgotten when it opens
  ASSERT_TRUE(book.open(c.suppress_rewards));
  for (const auto& [level, tier] : c.merges) book.note_merge(level, tier);
  EXPECT_EQ(book.close(), c.owed_tier);
  EXPECT_FALSE(book.is_open());
  EXPECT_EQ(book.close(), std::nullopt) << "a closed transaction owes nothing again";
}

// Merges are ranked by level, not tier. After {3, 2} the merge {2, 6} loses despite its higher
// tier, and of {3, 2} and {3, 4} the earlier one stays, so both cases owe tier 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTransactions,
    ::testing::Values(TransactionCase{"no_merge", false, {}, std::nullopt},
                      TransactionCase{"one_merge", false, {{2, 1}}, 1},
                      TransactionCase{
                          "the_first_of_the_highest_level_names_the_tier", false, {{2, 1}, {3, 2}, {3, 4}}, 2},
                      TransactionCase{"a_lower_merge_after_changes_nothing", false, {{3, 2}, {2, 6}}, 2},
                      TransactionCase{"suppressed", true, {{3, 2}}, std::nullopt}),
    [](const ::testing::TestParamInfo<TransactionCase>& param_info) { return std::string(param_info.param.name); });

TEST(MergeBook, ANestedOpenJoinsTheOpenTransaction) {
  MergeBook book;
  ASSERT_TRUE(book.open(false));
  EXPECT_FALSE(book.open(true)) << "the inner action does not start over";
  book.note_merge(2, 3);
  // A single close settles the transaction although open was called twice.
  EXPECT_EQ(book.close(), 3) << "nor does it take the outer one's rewards away";
}

TEST(MergeBook, TheBoughtCreatureIsFollowedIntoItsSurvivor) {
  MergeBook book;
  const MonsterRef bought = MonsterInstance::create(nullptr);
  const MonsterRef partner = MonsterInstance::create(nullptr);
  const MonsterRef survivor = MonsterInstance::create(nullptr);
  book.follow_bought(bought);
  // The partner goes into the same survivor first, which must not disturb the bought creature's
  // own trail.
  book.absorbed(partner, survivor);
  book.absorbed(bought, survivor);
  EXPECT_EQ(book.take_bought(), survivor);
  EXPECT_EQ(book.take_bought(), nullptr) << "taken once";
}

TEST(MergeBook, WaitersAreDueForTheSurvivorAndForCreaturesOffTheBoard) {
  MergeBook book;
  const MonsterRef survivor = MonsterInstance::create(nullptr);
  const MonsterRef on_board = MonsterInstance::create(nullptr);
  MonsterRef sold = MonsterInstance::create(nullptr);
  MonsterRef gone = MonsterInstance::create(nullptr);
  std::vector<std::string> ran;
  book.wait_for(on_board, [&] { ran.push_back("on_board"); });
  book.wait_for(survivor, [&] { ran.push_back("survivor"); });
  book.wait_for(sold, [&] { ran.push_back("sold"); });
  book.wait_for(gone, [&] { ran.push_back("gone"); });
  // A null action must not come back from take_due, because the loop below calls what it gets
  // without a check.
  book.wait_for(survivor, nullptr);
  // Gives up the test's own reference, so this waiter must come due even if the creature no longer
  // exists.
  gone.reset();
  const auto board = [&](const MonsterInstance* m) { return m == survivor.get() || m == on_board.get(); };
  for (auto& action : book.take_due(survivor.get(), board)) action();
  // The survivor's waiter runs although that creature is on the board; on_board stays waiting.
  EXPECT_EQ(ran, (std::vector<std::string>{"survivor", "sold", "gone"}));

  ran.clear();
  for (auto& action : book.take_due(nullptr, [](const MonsterInstance*) { return false; })) action();
  EXPECT_EQ(ran, (std::vector<std::string>{"on_board"})) << "each waiter runs once";
}

}  // namespace
}  // namespace kelvari

/*
 * Checks which hooks a registered passive class overrides, which round a mask choice resolves in,
 * and whether a passive can keep its trainer out of a set's offers. Small passive classes are
 * registered under string ids, and the tests reach them by id, either directly or through a
 * trainer's passive_script. The offer tests fill a content tree first, since the database is
 * constructed from its root.
 */
#include <gtest/gtest.h>

#include "game/database/content_tree.h"
#include "game/database/game_database.h"
#include "game/model/passive.h"
#include "game/model/run_access.h"
#include "quiet_run.h"

using namespace kelvari;

namespace {

class Untouched : public Passive {};

// Overrides through an intermediate class count as the leaf's own.
class Middle : public Passive {
 public:
  void on_round_start(RunAccess&) override {}
};
class Leaf : public Middle {
 public:
  bool reads_final_cooldown() override { return true; }
  void on_monster_transformed(MonsterInstance&, RunAccess&) override {}
};

class SetPicky : public Passive {
 public:
  bool is_offerable_for_set(const std::string& set_id) override { return set_id == "starter"; }
};

// These ids are repeated in the make_behaviour calls and passive_script entries below, so they
// must change together.
KELVARI_REGISTER_PASSIVE(Untouched, "passivetest_untouched");
KELVARI_REGISTER_PASSIVE(Leaf, "passivetest_leaf");
KELVARI_REGISTER_PASSIVE(SetPicky, "passivetest_set_picky");

TEST(Passive, OverrideDetectionSeesIntermediateClassesAndThePresenceHook) {
  auto untouched = make_behaviour<Passive>("passivetest_untouched");
  auto leaf = make_behaviour<Passive>("passivetest_leaf");
  ASSERT_TRUE(untouched && leaf);
  EXPECT_TRUE(PassiveRegistry::instance().get_implemented_method_names("passivetest_untouched").empty());
  // The comparison depends on order: on_round_start comes first, although Leaf only inherits it
  // from Middle.
  EXPECT_EQ(PassiveRegistry::instance().get_implemented_method_names("passivetest_leaf"),
            (std::vector<std::string>{"on_round_start", "reads_final_cooldown", "on_monster_transformed"}));
  EXPECT_TRUE(leaf->implements_hook("on_round_start"));
  EXPECT_TRUE(leaf->implements_hook("on_monster_transformed"));
  EXPECT_FALSE(leaf->implements_hook("on_round_end"));
  EXPECT_FALSE(untouched->implements_hook("on_round_start"));
}

TEST(Passive, MaskResolutionRoundIsTheRunsResolutionRound) {
  // The model asks the run through RunAccess only: a pending round start
  // moves the choice into the next round.
  Untouched p;
  testkit::QuietRun run;
  run.current_round = 4;
  EXPECT_EQ(p.mask_resolution_round(run), 4);
  run.current_round = 6;
  run.pending_round_start = true;
  EXPECT_EQ(p.mask_resolution_round(run), 7);
}

TEST(Passive, TrainerOfferTestAsksAFreshPassive) {
  testkit::ContentTree tree;
  tree.put("game/sets/starter.json", testkit::ContentTree::set("starter"));
  tree.put("game/sets/other.json", testkit::ContentTree::set("other"));
  // The trainer's data admits both sets, so only its passive can keep it out of "other".
  Dict picky = testkit::ContentTree::trainer("picky", {"starter", "other"});
  picky["passive_script"] = "passivetest_set_picky";
  tree.put("game/trainers/picky.json", picky);
  tree.put("game/trainers/open.json", testkit::ContentTree::trainer("open", {"starter", "other"}));
  GameDatabase db(tree.root());
  auto ids = [&](const char* set) {
    std::vector<std::string> out;
    // Five are requested while only two trainers exist, so the random choice cannot leave out a
    // valid one; the sort below removes the random order.
    for (const auto& t : db.get_random_trainers(5, {}, set)) out.push_back(t->id);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(ids("starter"), (std::vector<std::string>{"open", "picky"}));
  EXPECT_EQ(ids("other"), (std::vector<std::string>{"open"}));
}

// The game and the tools never called the installer, so a trainer whose
// passive refuses a set was offered in it all the same.
TEST(Passive, EveryDatabaseAsksTrainersPassivesFromTheStart) {
  testkit::ContentTree tree;
  tree.put("game/sets/starter.json", testkit::ContentTree::set("starter"));
  tree.put("game/sets/other.json", testkit::ContentTree::set("other"));
  Dict picky = testkit::ContentTree::trainer("picky", {"starter", "other"});
  picky["passive_script"] = "passivetest_set_picky";
  tree.put("game/trainers/picky.json", picky);
  GameDatabase db(tree.root());
  // The query follows construction directly, with no setup call in between, so the passive must
  // already be consulted at this point.
  EXPECT_EQ(db.get_random_trainers(5, {}, "starter").size(), 1u);
  // Either an empty list or another trainer in front is accepted. The empty test comes first, so
  // front() is not reached when that list has no elements.
  EXPECT_TRUE(db.get_random_trainers(5, {}, "other").empty() ||
              db.get_random_trainers(5, {}, "other").front()->id != "picky");
}

}  // namespace

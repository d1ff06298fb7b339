/*
 * Checks what duplicate_deep() carries over in its three modes. Saved fields are compared as text
 * made from to_dictionary(), separate ownership is proved by editing each copy and reading the
 * source again, and passives and shelf preparation are told apart by mode. State outside the save
 * is set to values other than its defaults first, so a copy that kept it would show.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/run/ledger_trail.h"
#include "game/run/run_save_fixture.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari::savetest {
namespace {

using Mode = RunData::CopyMode;
using RunCopies = SaveWorld;

// The slot must exist and hold a creature: at() throws past the end and std::get throws on an
// item. The reference is good only while the run keeps that creature.
const MonsterInstance& shelf_creature(const RunData& run, size_t slot) {
  return *std::get<MonsterRef>(run.shop_content.at(slot));
}

TEST_F(RunCopies, EveryModeCopiesEverySavedFieldAndSharesNothingButItems) {
  RunRef run = make_full_run();
  const std::string original = golden_text(run->to_dictionary());
  for (Mode mode : {Mode::FULL, Mode::BATTLE, Mode::TEMPLATE}) {
    RunRef copy = run->duplicate_deep(mode);
    Dict written = copy->to_dictionary();
    Dict expected = run->to_dictionary();
    // A FULL copy prepares its shelf for the shop again; the rest is as saved.
    written.erase("shop_content");
    expected.erase("shop_content");
    EXPECT_EQ(golden_text(written), golden_text(expected)) << static_cast<int>(mode);

    // Empty team slots are null in both runs and would compare equal, so they are left out.
    for (size_t i = 0; i < run->team.size(); ++i)
      if (run->team[i]) {
        EXPECT_NE(copy->team[i], run->team[i]);
      }
    EXPECT_NE(copy->overflow[0], run->overflow[0]);
    EXPECT_NE(std::get<MonsterRef>(copy->shop_content[0]), std::get<MonsterRef>(run->shop_content[0]));
    // Items are the exception to separate ownership: the copy holds the very same item reference.
    EXPECT_EQ(std::get<ItemRef>(copy->shop_content[1]), std::get<ItemRef>(run->shop_content[1]));

    // Each edit reaches a different nested part of the copy. A part still shared with the source
    // would change there too.
    copy->team[0]->level_up(4);
    copy->trinkets().held.push_back("crown");
    copy->blackboard["gold_bracelet_activations"] = 3;
    copy->searched_opponent["team"][0]["level"] = 4;
    copy->offline_trail.push_back(Dict::object());
    // The lives, the seeds and the trinket lists are held out of line: a copy
    // owns its own.
    copy->trinkets().used.push_back("crown");
    copy->trinkets().mask_choices.push_back("youngster_m");
    copy->trinkets().ever_held.push_back("crown");
    copy->trinkets().gained_total += 1;
    copy->vitals().lives_lost += 1;
    copy->seeds().current_seed += 1;
    copy->seeds().round_salt += "x";
  }
  // The loop reads its expected text from the run afresh in each mode, so damage done by an
  // earlier copy would match itself there. Comparing with the text taken before the first copy
  // reveals it.
  EXPECT_EQ(golden_text(run->to_dictionary()), original);
}

TEST_F(RunCopies, PassivesFollowTheMode) {
  RunRef run = make_full_run();
  run->_rebuild_active_passives(false);  // its shelf stays as read
  ASSERT_EQ(run->get_board_markers(), (std::map<int, std::string>{{0, "lantern"}}));
  // The rebuild above may already have counted an equip, so counting starts again from zero.
  lantern_equips() = 0;

  RunRef tmpl = run->duplicate_deep(Mode::TEMPLATE);
  EXPECT_TRUE(tmpl->_active_passives.empty());
  EXPECT_TRUE(tmpl->_passives_shop_monster_spawned.empty());
  EXPECT_TRUE(tmpl->get_board_markers().empty());
  EXPECT_EQ(lantern_equips(), 0);
  EXPECT_FALSE(dict_has(shelf_creature(*tmpl, 0).blackboard, "savetest_prepared"));

  // A battle copy made from the template rebuilds its passives without its shelf.
  RunRef battle = tmpl->duplicate_deep(Mode::BATTLE);
  EXPECT_EQ(battle->_active_passives.size(), 1u);
  EXPECT_EQ(battle->get_board_markers(), (std::map<int, std::string>{{0, "lantern"}}));
  // The template added nothing, so the battle copy's rebuild is the first equip.
  EXPECT_EQ(lantern_equips(), 1);
  EXPECT_FALSE(dict_has(shelf_creature(*battle, 0).blackboard, "savetest_prepared"));
  EXPECT_TRUE(tmpl->_active_passives.empty());

  RunRef full = tmpl->duplicate_deep(Mode::FULL);
  EXPECT_EQ(full->_active_passives.size(), 1u);
  // The counter runs on across copies: one from the battle copy and one from this one.
  EXPECT_EQ(lantern_equips(), 2);
  // Unlike the battle copy, a FULL copy prepares its shelf creatures, checked at slots 0 and 4.
  EXPECT_TRUE(dict_bool(shelf_creature(*full, 0).blackboard, "savetest_prepared"));
  EXPECT_TRUE(dict_bool(shelf_creature(*full, 4).blackboard, "savetest_prepared"));
}

TEST_F(RunCopies, NothingTransientIsCopied) {
  RunRef run = make_full_run();
  // Restarting at 4 and appending one entry puts the end at 5, which the last check expects the
  // source to keep while the copy starts at 0.
  run->ledger_trail().restart_at(4);
  run->append_ledger_trail_entry();
  run->note_ledger_item_buy("berry", 1, 0, false);
  run->_matched_user_id = "u_9";
  // A fresh run has -1 here and true for the ranked flag, so 1700 and false make an unwanted copy
  // visible.
  run->_matched_opponent_mmr = 1700;
  run->_matched_mmr_is_ranked = false;
  run->set_offering_gift_tier(3);

  RunRef copy = run->duplicate_deep();
  EXPECT_EQ(copy->ledger_trail_end(), 0);
  EXPECT_EQ(copy->ledger_trail_pending(), Dict::array());
  EXPECT_EQ(copy->ledger_item_note(), Dict::object());
  EXPECT_EQ(copy->_matched_user_id, "");
  EXPECT_EQ(copy->_matched_opponent_mmr, -1);
  EXPECT_TRUE(copy->_matched_mmr_is_ranked);
  EXPECT_EQ(copy->offering_gift_tier(), 0);
  EXPECT_EQ(run->ledger_trail_end(), 5);  // the original keeps its own
}

}  // namespace
}  // namespace kelvari::savetest

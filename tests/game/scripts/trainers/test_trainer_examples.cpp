// Trainers as a player meets them: purchases, types, level-ups, the mad
// scientist's staggered transformation, paint, smuggled packs, the swim
// coach's tier roll, twins and trinket gifts.

#include <algorithm>
#include <map>

#include "engine/core/log.h"
#include "game/battle/battle_simulation.h"
#include "game/model/battle_unit.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/scripts/trainers/trainer_fixture.h"
#include "game/scripts/trainers/trainer_kit.h"

namespace kelvari::trainertest {
namespace {

// Checks trainers by playing them: a case picks one with choose(), lays out a board, shelf or
// trinket, lets rounds or frames pass, and reads the result back from the run. Trainers that
// strengthen creatures are read through trainer_buff, the others through prices, gold, types or
// what lands on the board. Later suites derive from this class, so what is added here reaches them
// as well.
class TrainerExamples : public TrainerPlay {
 protected:
  // Sums one stat over the ongoing buffs whose source is a passive. It does not ask which passive,
  // so a board for this check should hold nothing else that grants the same stat passively.
  double trainer_buff(const MonsterInstance& m, int stat) const {
    double total = 0.0;
    for (const auto& entry : m.ongoing_buffs())
      if (entry.source.kind() == BuffSource::Kind::PASSIVE) total += entry.stats.get(stat);
    return total;
  }
};

// --- Battle-bound trainers on the board. ---

TEST_F(TrainerExamples, TheBlackBeltRepeatsOnlyALoneUnsilencedFightersVictory) {
  struct Case {
    std::string name;
    Board board;
    bool silence;
    // Counted in victories, not in damage points: 1.0 means the trainer adds one more full victory
    // gain, 0.0 that it adds nothing.
    double extra;  // the brawlmantis's gain beyond its own victory hook
  };
  const std::vector<Case> cases = {
      {"a lone fighter", {{"brawlmantis", 1}, {"magmite", 1}}, false, 1.0},
      {"two fighters", {{"brawlmantis", 1}, {"clawnetic", 1}}, false, 0.0},
      {"a silenced lone fighter", {{"brawlmantis", 1}, {"magmite", 1}}, true, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the fixture by hand so that no permanent damage or trainer is carried over from the
    // case before. The last SetUp is matched by the TearDown that GoogleTest runs itself.
    TearDown();
    SetUp();
    choose("black_belt");
    set_board(c.board);
    const MonsterRef fighter = run().team[0];
    const double before = fighter->get_base_permanent_stat(Stat::DAMAGE);
    // Calling the hook directly measures what one victory is worth, so the test does not depend on
    // the species' balance numbers.
    fighter->get_ability()->on_victory(*fighter, run());
    const double one_victory = fighter->get_base_permanent_stat(Stat::DAMAGE) - before;
    ASSERT_GT(one_victory, 0.0);
    BattleSimulation sim;
    sim.initialize(_rm->data(), battle_copy());
    // The silence is put on the battle unit, not on the run's creature, so the trainer can learn
    // of it only through the simulation passed to notify_battle_end.
    if (c.silence) sim.silence_unit(*sim.get_unit(0, 0));
    // Read again because the direct on_victory call above has already raised the permanent stat.
    // If one victory gives 2 damage, the lone fighter must gain 2 more from here on, and the other
    // two cases 0.
    const double mid = fighter->get_base_permanent_stat(Stat::DAMAGE);
    run().notify_battle_end(sim);
    EXPECT_NEAR(fighter->get_base_permanent_stat(Stat::DAMAGE) - mid, c.extra * one_victory, 1e-9);
  }
}

TEST_F(TrainerExamples, TheChefMakesSingleTypedCreaturesFireAndTakesItBackAfterATransform) {
  set_board({{"pebbler", 1}, {"magmite", 1}, {"puffloon", 1}});
  choose("chef");
  // These references follow the creatures themselves, so water still names the same creature after
  // it changes species below.
  const MonsterRef water = run().team[0], fire = run().team[1], two_types = run().team[2];
  EXPECT_TRUE(water->has_type("fire"));
  EXPECT_TRUE(water->is_chef_tagged());
  EXPECT_FALSE(fire->is_chef_tagged()) << "already fire";
  EXPECT_FALSE(two_types->has_type("fire")) << "two own types";
  // The burn goes by the type a creature has now: the one turned fire and the one born fire both
  // get 2.
  EXPECT_NEAR(trainer_buff(*water, Stat::BURN), 2.0, 1e-9);
  EXPECT_NEAR(trainer_buff(*fire, Stat::BURN), 2.0, 1e-9);
  EXPECT_NEAR(trainer_buff(*two_types, Stat::BURN), 0.0, 1e-9);

  water->change_species(_db->get_species_by_id("puffloon"));
  frames();
  // The burn check below reads ongoing buffs, so they are worked out anew first. The added type
  // needs only the frames to pass, as the next transform shows.
  run()._refresh_all_ongoing_passives();
  EXPECT_FALSE(water->has_type("fire")) << "a two-type species loses the added fire";
  EXPECT_FALSE(water->is_chef_tagged());
  EXPECT_NEAR(trainer_buff(*water, Stat::BURN), 0.0, 1e-9);

  water->change_species(_db->get_species_by_id("dribblet"));
  frames();
  EXPECT_TRUE(water->has_type("fire")) << "and single-typed again it turns fire again";

  // Fire an event granted stays through the transform, as it does through a save and reload.
  water->add_granted_type("fire");
  // Before this change the creature is fire twice over, by the chef and by the grant. Going to a
  // two-type species ends only the chef's part, so the fire that remains has to come from the
  // grant.
  water->change_species(_db->get_species_by_id("puffloon"));
  frames();
  EXPECT_TRUE(water->has_type("fire")) << "the event's fire is not the chef's to take back";
  const Dict saved = water->serialize();
  // Saving, loading and saving again must give the same dictionary, which shows that loading
  // neither drops nor alters what was written.
  EXPECT_EQ(MonsterInstance::deserialize(saved)->serialize(), saved);

  set_shelf({"joltail"});
  EXPECT_TRUE(shelf_at(0)->has_type("fire")) << "on the shelf too";
}

TEST_F(TrainerExamples, TheChemistPoisonsTeamToxicsHarderWithEveryLevelUp) {
  set_board({{"noxnimbus", 1}, {"magmite", 1}});
  run().bench[0] = monster("venopuff");
  // The bench slot was written directly, past the run manager, so its indices have to be brought
  // up to date by hand.
  _rm->_update_monster_indices();
  choose("chemist");
  const MonsterRef team_toxic = run().team[0], bench_toxic = run().bench[0];
  EXPECT_NEAR(trainer_buff(*team_toxic, Stat::POISON), 3.0, 1e-9);
  EXPECT_NEAR(trainer_buff(*bench_toxic, Stat::POISON), 0.0, 1e-9) << "bench creatures are left out";
  // The magmite levels up, not the toxic creature, and still the toxic one's poison goes from 3 to
  // 4.
  run().notify_monster_level_up(*run().team[1]);
  EXPECT_NEAR(trainer_buff(*team_toxic, Stat::POISON), 4.0, 1e-9);
  // The copy starts with the live run's count of 1 and raises its own to 2. The live count has to
  // stay at 1, or level-ups in battle would leak into the run.
  const RunRef copy = battle_copy();
  copy->notify_monster_battle_level_up(*copy->team[1]);
  EXPECT_EQ(dict_int(copy->blackboard, run_keys::TOXIC_PASSIVE_BONUS_COUNT), 2) << "counted on the battle copy";
  EXPECT_EQ(dict_int(run().blackboard, run_keys::TOXIC_PASSIVE_BONUS_COUNT), 1);
  reload();
  // The bonus is rebuilt from the saved count after the reload: 3 at the start plus 1 for the one
  // level-up.
  EXPECT_NEAR(trainer_buff(*run().team[0], Stat::POISON), 4.0, 1e-9);
}

TEST_F(TrainerExamples, TheMusiciansBonusGoesWhenASecondElectricJoins) {
  set_board({{"joltail", 1}, {"magmite", 1}});
  choose("musician");
  EXPECT_NEAR(trainer_buff(*run().team[0], Stat::SHOCK_MULTIPLIER), 1.5, 1e-9);
  // With two electrics the bonus is gone for both of them; it is neither shared out nor left with
  // the first.
  set_board({{"joltail", 1}, {"runerock", 1}});
  EXPECT_NEAR(trainer_buff(*run().team[0], Stat::SHOCK_MULTIPLIER), 0.0, 1e-9);
  EXPECT_NEAR(trainer_buff(*run().team[1], Stat::SHOCK_MULTIPLIER), 0.0, 1e-9);
}

TEST_F(TrainerExamples, TheRedheadsBurnGrowsByTwoWithEveryWinOnTeamAndBench) {
  set_board({{"magmite", 1}, {"pebbler", 1}});
  run().bench[0] = monster("scorchimp");
  _rm->_update_monster_indices();
  choose("redhead");
  EXPECT_NEAR(trainer_buff(*run().team[0], Stat::BURN), 0.0, 1e-9) << "nothing before the first win";
  // The wins are played one after the other on the same run, so the burn must read 2 and then 4,
  // and the bench gets as much as the team.
  for (const int wins : {1, 2}) {
    commit(true);
    next_round();
    EXPECT_EQ(run().current_wins, wins);
    EXPECT_NEAR(trainer_buff(*run().team[0], Stat::BURN), 2.0 * wins, 1e-9);
    EXPECT_NEAR(trainer_buff(*run().bench[0], Stat::BURN), 2.0 * wins, 1e-9);
    EXPECT_NEAR(trainer_buff(*run().team[1], Stat::BURN), 0.0, 1e-9);
  }
  // No run is passed in, so the text has to take its number from the current run: two wins at 2
  // burn each make the 4.
  EXPECT_NE(_db->get_trainer_by_id("redhead")->get_description().find("4"), std::string::npos)
      << "the description shows the current burn";
}

TEST_F(TrainerExamples, ThePyromaniacsFireCreaturesBurnHarderForEachFireBeside) {
  set_board({{"magmite", 1}, {"scorchimp", 1}, {"cinderfly", 1}, {"pebbler", 1}});
  choose("pyromaniac");
  // All three fire creatures read 3, the middle one as much as those at the ends, while the
  // pebbler gets nothing.
  for (int slot = 0; slot < 3; ++slot) EXPECT_NEAR(trainer_buff(*run().team[slot], Stat::BURN), 3.0, 1e-9) << slot;
  EXPECT_NEAR(trainer_buff(*run().team[3], Stat::BURN), 0.0, 1e-9);
}

// --- The shop. ---

TEST_F(TrainerExamples, TheBugCatcherLeavesAPurchaseToAPriorityZeroChargeAndFreeBugsAlone) {
  set_board({});
  give("bargain_bin");
  choose("bug_catcher");
  set_shelf({"guardiant", "shogapede", "cinderfly"});
  EXPECT_EQ(shelf_at(0)->get_gold_cost(), 0) << "the bin frees the common";
  const int tier2 = _db->get_species_by_id("shogapede")->cost;
  // The discount is at most 15 gold and cannot push a price below zero: a bug costing 20 would
  // sell for 5, one costing 10 for nothing.
  EXPECT_EQ(shelf_at(1)->get_gold_cost(), tier2 - std::min(15, tier2));
  int gold = run().gold;
  // The free bug is bought first on purpose of the check: a purchase that the bin already pays for
  // must leave the trainer's one discount of the round unspent, so the third slot is still cheaper
  // afterwards.
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  frames();
  EXPECT_EQ(run().gold, gold);
  EXPECT_FALSE(run().blackboard.contains(std::string(run_keys::BUG_CATCHER_USED))) << "the bin claimed it";
  EXPECT_EQ(shelf_at(2)->get_gold_cost(), tier2 - std::min(15, tier2));
  gold = run().gold;
  ASSERT_TRUE(shop().handle_slot_click(1).ok());
  frames();
  EXPECT_EQ(run().gold, gold - (tier2 - std::min(15, tier2)));
  // The first purchase that really uses the discount sets the mark, and the bug still on the shelf
  // goes back to full price at once.
  EXPECT_TRUE(run().blackboard.contains(std::string(run_keys::BUG_CATCHER_USED)));
  EXPECT_EQ(shelf_at(2)->get_gold_cost(), _db->get_species_by_id("cinderfly")->cost) << "one bug a round";
  // A new round makes the discount available again, and the refilled shelf shows it.
  next_round();
  set_shelf({"cinderfly"});
  EXPECT_EQ(shelf_at(0)->get_gold_cost(), _db->get_species_by_id("cinderfly")->cost - std::min(15, tier2));
}

TEST_F(TrainerExamples, SmuggledSpeciesJoinTheRosterAndCostLess) {
  // The smuggled price is half the cost, rounded down: 3 gives 1, 5 gives 2, and a free species
  // stays free.
  for (const auto& [cost, price] : std::vector<std::pair<int, int>>{{3, 1}, {5, 2}, {10, 5}, {0, 0}})
    EXPECT_EQ(trainer_kit::smuggled_cost(cost), price) << cost;

  const TrainerRef smuggler = _db->get_trainer_by_id("smuggler");
  // Each of the two sets smuggles the other's packs.
  EXPECT_TRUE(smuggler->is_offerable_for_set("starter"));
  EXPECT_TRUE(smuggler->is_offerable_for_set("harune"));

  // The set has to be in place before the smuggler is chosen, because which packs are foreign
  // depends on it.
  run().active_set_id = "harune";
  choose("smuggler");
  const std::vector<std::string> smuggled = run().get_smuggled_species_ids();
  ASSERT_EQ(run().get_smuggled_packs().size(), 3u);
  ASSERT_EQ(smuggled.size(), 9u);
  for (const std::string& id : smuggled) EXPECT_TRUE(run().has_species_in_roster(id)) << id;
  set_shelf({smuggled[0]});
  EXPECT_EQ(shelf_at(0)->get_gold_cost(), trainer_kit::smuggled_cost(_db->get_species_by_id(smuggled[0])->cost));
  // Kept as a separate copy to compare with the packs after the reload; a second draw would most
  // likely bring other packs.
  const Dict packs = run().get_smuggled_packs();
  reload();
  EXPECT_EQ(run().get_smuggled_packs(), packs) << "chosen once";
}

TEST_F(TrainerExamples, ThePainterPaintsTwoSpeciesOfEachTierAndOneLegendary) {
  set_board({});
  choose("painter");
  // The whole map is compared, so a tier that is missing and a tier that should not be there both
  // fail, not just a wrong count. Four tiers of two and one legendary make nine painted species.
  std::map<int, int> per_tier;
  for (const std::string& id : run().get_painted_species_ids()) ++per_tier[_db->get_species_by_id(id)->tier];
  EXPECT_EQ(per_tier, (std::map<int, int>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 1}}));
  const std::string painted = run().get_painted_species_ids()[0];
  set_shelf({painted});
  EXPECT_TRUE(shelf_at(0)->is_painted()) << "on the shelf";
  const std::vector<std::string> before = run().get_painted_species_ids();
  reload();
  EXPECT_EQ(run().get_painted_species_ids(), before);

  TearDown();
  SetUp();
  // The capture has to start before choose(), since the warnings are written while the painter
  // picks its species.
  LogCapture log;
  // A set with no species of a tier (here of any) skips that tier with a warning.
  run().active_set_id = "empty_set";
  choose("painter");
  EXPECT_TRUE(log.contains("Painter: no species in tier 1 for set 'empty_set'."));
  EXPECT_TRUE(run().get_painted_species_ids().empty());
}

TEST_F(TrainerExamples, TheShopkeeperRaisesItemTiersAndTakesFifteenPercentOff) {
  choose("shopkeeper");
  // Item tiers go up by one but stop at 6, so tier 2 becomes 3 and tier 6 stays. The price of 20
  // loses 15 percent, which is 3, and comes to 17.
  EXPECT_EQ(run().get_shop_item_tier(2), 3);
  EXPECT_EQ(run().get_shop_item_tier(6), 6);
  EXPECT_EQ(run().get_shop_item_cost(20), 17);
}

TEST_F(TrainerExamples, TheLuckyGirlAndTheTreasureHunterShiftTheirOdds) {
  choose("lucky_girl");
  double bonus = 0;
  // The bonus is added up over all passives registered for the shiny chance, so the total holds
  // only while no other one on this run contributes.
  for (const PassiveRef& p : run()._passives_shiny_chance) bonus += p->on_get_shiny_chance_bonus();
  EXPECT_NEAR(bonus, 19.0, 1e-9);
  // The treasure hunter and the burglar join the same run through masks, so this also shows that
  // their effects work for a trainer who was not chosen at the start.
  mask("treasure_hunter");
  EXPECT_EQ(run().get_gift_trinket_tier(2), 3);
  EXPECT_EQ(run().get_gift_trinket_tier(6), 6);
  mask("burglar");
  EXPECT_TRUE(run().is_steal_gift());
}

TEST_F(TrainerExamples, TheSwimCoachRollsUnderAnIncenseLockAndServesTheScriptedFirstRunFirst) {
  set_board({});
  choose("swim_coach");
  give("purple_incense");  // shop odds locked to tier 4
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t before = board_creatures().size();
    next_round();
    const MonsterList now = board_creatures();
    ASSERT_EQ(now.size(), before + 1);
    // Team and bench are emptied at the end of each pass, so from the second round on the newly
    // granted creature is the only one there.
    const MonsterRef granted = now.back();
    EXPECT_TRUE(trainer_kit::species_has_own_type(*granted->data, "water"));
    EXPECT_EQ(granted->data->tier, 4) << "starter has tier-4 water species";
    for (MonsterRef& m : run().team) m = nullptr;  // no merges between rounds
    for (MonsterRef& m : run().bench) m = nullptr;
  }
}

// --- The mad scientist. ---

class MadScientist : public TrainerExamples {
 protected:
  // The roster: three commons and a single legendary.
  void one_legendary_roster() { ASSERT_TRUE(run().set_explicit_roster({"magmite", "pebbler", "guardiant", "blixie"})); }
  // Opens the round-7 shop and stops right after the first creature changed.
  void open_round_seven_shop_without_waiting() {
    while (run().current_round < 6) next_round();
    // These are the steps of starting a round written out one by one. The task from
    // notify_shop_ready is kept instead of being run to its end, which leaves the transformation
    // halfway.
    run().pending_round_start = true;
    _rm->start_round_logic();
    _shop = std::make_unique<ShopManager>(_rm->data());
    _shop->setup(run().seeds().current_seed);
    _ready = run().notify_shop_ready();
  }
  // Holds the unfinished shop-ready task, so that a test can sell, move or leave before frames()
  // lets the remaining creatures change.
  Task<void> _ready;
};

TEST_F(MadScientist, TurnsTheTeamIntoTheOnlyLegendaryOnceAndPays) {
  set_board({});
  choose("mad_scientist");
  one_legendary_roster();
  play_to(6);
  // The team is set only after round 6, so exactly these creatures enter round 7. The magmite
  // starts at level 2 to show that the legendary it becomes is back at level 1.
  set_board({{"magmite", 2}, {"pebbler", 1}});
  run().bench[0] = monster("guardiant");
  _rm->_update_monster_indices();
  const int gold = run().gold;
  next_round();
  EXPECT_EQ(run().team[0]->data->id, "blixie");
  EXPECT_EQ(run().team[1]->data->id, "blixie");
  EXPECT_EQ(run().team[0]->level, 1);
  EXPECT_EQ(run().bench[0]->data->id, "guardiant") << "the bench stays";
  const int paid = run().gold;
  // A lower bound, because starting the round may bring other income too. The mask test below has
  // no round change in between and checks the 20 exactly.
  EXPECT_GE(paid - gold, 20);
  // Opening the shop again and reloading are both moments at which the reward could be paid a
  // second time.
  open_shop();
  reload();
  EXPECT_EQ(run().gold, paid) << "once";
  EXPECT_TRUE(dict_bool(run().blackboard, run_keys::MAD_SCIENTIST_TRANSFORMED));
}

TEST_F(MadScientist, CreaturesMovedOrSoldMidwayAreLeftAloneAndTheOthersChangeOnce) {
  set_board({});
  choose("mad_scientist");
  one_legendary_roster();
  play_to(6);
  set_board({{"magmite", 1}, {"pebbler", 1}, {"guardiant", 1}, {"dribblet", 1}});
  open_round_seven_shop_without_waiting();
  EXPECT_EQ(run().team[0]->data->id, "blixie") << "the first at once";
  // Taken before the swap, so the creature can still be checked once it has left its slot.
  const MonsterRef moved = run().team[2];
  _rm->sell_unit("team", 1);
  _rm->swap_units("team", 2, "bench", 0);
  frames();
  EXPECT_EQ(moved->data->id, "guardiant") << "moved to the bench midway";
  // The last slot still changes, so a sold or moved creature is skipped without ending the
  // transformation for those after it.
  EXPECT_EQ(run().team[3]->data->id, "blixie");
  EXPECT_EQ(run().team[3]->level, 1);
  EXPECT_FALSE(run().mad_scientist_transforming);
}

TEST_F(MadScientist, LeavingTheRunMidwayStopsTheTransformation) {
  set_board({});
  choose("mad_scientist");
  one_legendary_roster();
  play_to(6);
  set_board({{"magmite", 1}, {"pebbler", 1}});
  open_round_seven_shop_without_waiting();
  // This reference keeps the old run alive after the manager drops it, so its team and gold can
  // still be read.
  const RunRef left = _rm->data();
  // Read when the first creature has already changed, so the test also shows that the payment does
  // not come with that first change.
  const int gold = left->gold;
  // The shop was built on the old run's data, so it goes before the run is replaced.
  _shop.reset();
  _rm->set_data(RunData::create_new());
  frames();
  EXPECT_EQ(left->team[1]->data->id, "pebbler");
  EXPECT_EQ(left->gold, gold) << "no gold for a run that is gone";
  EXPECT_FALSE(left->mad_scientist_transforming);
  EXPECT_TRUE(board_creatures().empty()) << "nothing reaches the new run";
}

TEST_F(MadScientist, AMaskInRoundSevenTransformsAtOnce) {
  set_board({});
  choose("burglar");
  one_legendary_roster();
  play_to(7);
  set_board({{"magmite", 1}, {"pebbler", 1}});
  // No round passes between this reading and the mask, so the difference has to be the 20 gold
  // alone.
  const int gold = run().gold;
  mask("mad_scientist");
  EXPECT_EQ(run().team[0]->data->id, "blixie");
  EXPECT_EQ(run().team[1]->data->id, "blixie");
  EXPECT_EQ(run().gold, gold + 20);
  reload();
  EXPECT_EQ(run().gold, gold + 20);
}

// --- Twins and the scavenger. ---

class Twins : public TrainerExamples {
 protected:
  // Fills the team first and then the bench, in slot order. Ids beyond the last slot are dropped,
  // and slots beyond the last id keep what they held. The slots are written directly, so indices
  // and ongoing passives are brought up to date afterwards.
  void fill_board_with(const std::vector<std::string>& species_ids) {
    size_t next = 0;
    for (MonsterList* list : {&run().team, &run().bench})
      for (MonsterRef& slot : *list)
        if (next < species_ids.size()) slot = monster(species_ids[next++]);
    _rm->_update_monster_indices();
    run()._refresh_all_ongoing_passives();
  }
};

TEST_F(Twins, AMergeToLevelThreeBringsATwinThatSellsForNothing) {
  set_board({{"magmite", 2}});
  choose("twins");
  // The second level-2 magmite merges with the one on the team into level 3. settle() finishes the
  // merge and frames() then lets the twin arrive.
  _rm->add_monster_auto(monster("magmite", 2));
  settle();
  frames();
  int threes = 0, free_twins = 0;
  for (const MonsterRef& m : board_creatures()) {
    if (m->data->id != "magmite" || m->level != 3) continue;
    ++threes;
    if (m->get_sell_value() == 0) ++free_twins;
  }
  // Two level-3 creatures, of which exactly one sells for 0: the twin is worthless to sell, while
  // the merged original keeps its value.
  EXPECT_EQ(threes, 2);
  EXPECT_EQ(free_twins, 1);
}

TEST_F(Twins, OnAFullBoardTheTwinWaitsInTheOverflowAndBringsNoMergeGift) {
  choose("twins");
  // Ten different species, so nothing on the board merges by itself and the twin finds no free
  // slot.
  fill_board_with({"magmite", "pebbler", "guardiant", "mosslug", "dribblet", "panbud", "bumblebolt", "spinarai",
                   "joltail", "scorchimp"});
  run().team[0]->level_up(2);
  // The twin is itself level 3, so it could be taken for another merge. Comparing the counter
  // before and after allows one reward for the player's merge and none for the twin.
  const int gifts = _rm->level_up_rewards_generated();
  // The incoming copy merges into slot 0 and frees no slot.
  _rm->add_monster_auto(monster("magmite", 2));
  settle();
  frames();
  ASSERT_EQ(run().overflow.size(), 1u);
  EXPECT_EQ(run().overflow[0]->data->id, "magmite");
  EXPECT_EQ(run().overflow[0]->level, 3);
  EXPECT_EQ(run().overflow[0]->get_sell_value(), 0);
  EXPECT_LE(_rm->level_up_rewards_generated() - gifts, 1) << "only the player's own merge gifts";
}

TEST_F(Twins, ATwinCopiesTheSnapshotWhenTheSourceIsGoneAndNeverReachesAnotherRun) {
  struct Case {
    std::string name;
    bool sell_source;
    bool leave_run;
    int twins;
  };
  for (const Case& c : {Case{"source sold before the frame ends", true, false, 1},
                        Case{"run left before the frame ends", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    set_board({{"magmite", 2}});
    choose("twins");
    // The 7 extra damage marks the source, so a twin made from the species alone could be told
    // from one made from the snapshot.
    run().team[0]->add_permanent_buff(Stat::DAMAGE, 7);
    _rm->add_monster_auto(monster("magmite", 2));
    // The merge has settled at once (no cascade); the twin waits for the frame's end.
    if (c.sell_source) {
      for (size_t i = 0; i < run().team.size(); ++i)
        if (run().team[i] && run().team[i]->level == 3) {
          _rm->sell_unit("team", static_cast<int>(i));
          break;
        }
    }
    // A new level-3 magmite gives the damage without buffs; what the twin has above that must be
    // the 7.
    const double plain = monster("magmite", 3)->get_base_permanent_stat(Stat::DAMAGE);
    // Both cases count twins on the run where the merge took place, even when the manager has
    // already moved on to a new one.
    const RunRef before = _rm->data();
    if (c.leave_run) _rm->set_data(RunData::create_new());
    settle();
    frames();
    int twins = 0;
    for (const MonsterList* list : {&before->team, &before->bench, &before->overflow})
      for (const MonsterRef& m : *list)
        if (m && m->level == 3 && m->get_sell_value() == 0) {
          ++twins;
          EXPECT_NEAR(m->get_base_permanent_stat(Stat::DAMAGE) - plain, 7.0, 1e-9) << "the snapshot's buffs";
        }
    EXPECT_EQ(twins, c.twins);
    if (c.leave_run) {
      EXPECT_TRUE(board_creatures().empty()) << "the new run gets nothing";
    }
  }
}

TEST_F(TrainerExamples, TheScavengerCopiesAGiftedCommonOnceButNotAUniqueOrANamedGrant) {
  choose("scavenger");
  struct Case {
    std::string trinket;
    bool gift;
    // Counts the trinket given as well: 2 means the gift and its copy, 1 the gift alone.
    int copies;
  };
  std::vector<Case> cases = {{"boxing_glove", true, 2}, {"boxing_glove", false, 1}};
  // The unique trinket is taken from tier 2 or below and the next one is of tier 3 but not unique,
  // so each case has a single reason for not being copied.
  for (const TrinketRef& t : _db->trinkets_db)
    if (t->is_unique && t->tier <= 2) {
      cases.push_back({t->id, true, 1});
      break;
    }
  for (const TrinketRef& t : _db->trinkets_db)
    if (t->tier == 3 && !t->is_unique) {
      cases.push_back({t->id, true, 1});
      break;
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trinket + (c.gift ? " as a gift" : " granted by name"));
    // All cases share one run and the same trinket comes up twice, so only the difference counts.
    const int before = held(c.trinket);
    give(c.trinket, 1, c.gift);
    frames();
    EXPECT_EQ(held(c.trinket) - before, c.copies);
  }
  EXPECT_EQ(run().trainer_id, "scavenger") << "never spent";
}

}  // namespace
}  // namespace kelvari::trainertest

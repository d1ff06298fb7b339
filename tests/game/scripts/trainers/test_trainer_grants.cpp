// What trainers give, and that they give it once: on the live run only, never
// on a battle copy or an opponent rebuilt from a saved board, and not again
// after a reload; chosen at the start of the run or brought in by a mask.

#include <algorithm>

#include "engine/core/log.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/trainers/trainer_fixture.h"

namespace kelvari::trainertest {
namespace {

// Checks that trainer gifts arrive once and only on the live run. Most cases take a Tally of the
// run, make something happen that could repeat a gift (passives rebuilt, a battle copy, a rebuilt
// opponent, a reload, the shop opened again) and compare it with a second Tally. The class adds
// nothing to the fixture it derives from.
class TrainerGrants : public TrainerPlay {};

TEST_F(TrainerGrants, EveryTrainerRecordReadsBeforeAndDuringARun) {
  // Keeps the loops below from passing on a list that is empty or only partly loaded; more
  // trainers may be added freely.
  ASSERT_GE(_db->get_all_trainers().size(), 27u);
  // A text counts as broken if it is empty, still holds an unfilled placeholder in braces, shows
  // its translation key instead of words, or is the default of a passive without its own
  // description.
  auto faults = [](const std::string& text) {
    return text.empty() || text.find('{') != std::string::npos || text.find("trainer.passive.") != std::string::npos ||
           text == Passive::DEFAULT_DESCRIPTION;
  };
  // The pass with a run has to come first, because the other one removes the run and nothing puts
  // it back.
  for (const bool with_run : {true, false}) {
    if (!with_run) _rm->set_data(nullptr);
    for (const TrainerRef& t : _db->get_all_trainers()) {
      SCOPED_TRACE(t->id + (with_run ? " in a run" : " before a run"));
      EXPECT_TRUE(PassiveRegistry::instance().contains(t->passive_script)) << t->passive_script;
      const std::string text = t->get_description();
      EXPECT_FALSE(faults(text)) << text;
      // If the name equals its key, the translation is missing; the button label is checked in the
      // same way.
      EXPECT_NE(t->name(), t->name_string);
      EXPECT_NE(tr(t->shop_button_label_key), t->shop_button_label_key);
    }
  }
  EXPECT_EQ(_db->get_trainer_by_id("youngster_f")->passive_script,
            _db->get_trainer_by_id("youngster_m")->passive_script);
}

struct StartCase {
  std::string trainer;
  Tally gift;  // beyond what a run without a trainer has by the shop of round 1
};

TEST_F(TrainerGrants, StartGiftsLandOnceOnTheLiveRunOnly) {
  const std::vector<StartCase> cases = {
      {"egg_breeder", {.creatures = 1}},
      {"lady", {.gold = 10, .rank = 2}},
      {"mysterious_trainer", {.creatures = 1}},
      {"swim_coach", {.creatures = 1}},
      {"monster_ranger", {.creatures = 1}},
      {"youngster_m", {.rerolls = 4}},
      {"youngster_f", {.rerolls = 4}},
      {"gentleman", {.gold = 3}},
      {"gamer", {}},
      {"painter", {}},
  };
  set_board({});
  next_round();
  // Measured after the same steps as in each case below, so ordinary round income cancels out. For
  // the lady, the wanted gold is this baseline plus 10 and the rank this baseline plus 2.
  const Tally baseline = tally(run());
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.trainer);
    TearDown();
    SetUp();
    // The board is emptied before the trainer is chosen; doing it afterwards would sweep away a
    // creature given at the start.
    set_board({});
    choose(c.trainer);
    next_round();
    const Tally live = tally(run());
    const Tally want{baseline.creatures + c.gift.creatures, baseline.gold + c.gift.gold, baseline.rank + c.gift.rank,
                     baseline.rerolls + c.gift.rerolls, baseline.trinkets + c.gift.trinkets};
    EXPECT_EQ(live, want) << to_text(live) << " / " << to_text(want);

    // Passives are built anew at many points of a run, so a gift tied to their construction would
    // show up here as three more.
    for (int i = 0; i < 3; ++i) run()._rebuild_active_passives();
    frames();
    EXPECT_EQ(tally(run()), live) << "rebuilds";

    // The copy has to match the live run exactly, and making it must not change the live run
    // either.
    const RunRef copy = battle_copy();
    frames();
    EXPECT_EQ(tally(*copy), live) << "battle copy";
    EXPECT_EQ(tally(run()), live) << "live run after the copy";

    const RunRef opponent = rebuilt_opponent();
    EXPECT_EQ(tally(run()), live) << "live run after the opponent";

    reload();
    EXPECT_EQ(tally(run()), live) << "reload";
  }
}

struct MaskCase {
  std::string trainer;
  int round;
  Tally gift;  // at once, when the mask brings the trainer in
};

TEST_F(TrainerGrants, MaskedTrainersGiveOnceWhenTheyArrive) {
  const std::vector<MaskCase> cases = {
      {"gamer", 8, {.creatures = 1, .gold = 30}},
      {"gamer", 5, {}},
      {"monster_ranger", 3, {.creatures = 1}},
      {"swim_coach", 3, {.creatures = 1}},
      {"youngster_m", 3, {.rerolls = 4}},
      {"mysterious_trainer", 3, {.creatures = 1}},
      {"egg_breeder", 3, {.creatures = 1}},
      {"lady", 3, {.gold = 10, .rank = 2}},
      {"witch", 3, {}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.trainer + " in round " + std::to_string(c.round));
    TearDown();
    SetUp();
    set_board({});
    choose("burglar");
    // The mask arrives in the middle of a run. The gamer shows why the round matters: in round 8
    // the creature and 30 gold come at once, in round 5 nothing is due yet.
    play_to(c.round);
    const Tally before = tally(run());
    mask(c.trainer);
    const Tally after = tally(run());
    // The additional 1 is the mask itself, which is held as a trinket. The lady in round 3 thus
    // gives 10 gold, 2 ranks and one trinket more than before.
    const Tally want{before.creatures + c.gift.creatures, before.gold + c.gift.gold, before.rank + c.gift.rank,
                     before.rerolls + c.gift.rerolls, before.trinkets + 1 + c.gift.trinkets};
    EXPECT_EQ(after, want) << to_text(after) << " / " << to_text(want);
    // Potion charges are not part of the wanted tally above, so the witch's gift is looked up
    // separately.
    if (c.trainer == "witch") {
      EXPECT_EQ(dict_int(run().blackboard, ShopManager::POTION_CHARGES_KEY), 1) << "a potion charge at once";
    }

    for (int i = 0; i < 3; ++i) run()._rebuild_active_passives();
    frames();
    EXPECT_EQ(tally(run()), after) << "rebuilds";
    const RunRef copy = battle_copy();
    const RunRef opponent = rebuilt_opponent();
    EXPECT_EQ(tally(run()), after) << "copies";
    reload();
    EXPECT_EQ(tally(run()), after) << "reload";
  }
}

TEST_F(TrainerGrants, TheGamerIsOfferedByAMaskOnlyUntilItsRound) {
  // Both passives are created by script name without giving the run a trainer; the answer depends
  // only on the run passed in.
  const PassiveRef gamer = make_behaviour<Passive>("gamer_passive");
  const PassiveRef scientist = make_behaviour<Passive>("mad_scientist_passive");
  ASSERT_TRUE(gamer && scientist);
  struct Case {
    int round;
    bool pending_start;
    bool gamer_offered;
    bool scientist_offered;
  };
  // The table fits a pending start counting as one round further: the gamer is offered up to 8,
  // the scientist up to 7. Round 7 with a pending start therefore counts as 8, which leaves the
  // gamer in and the scientist out.
  for (const Case& c : {Case{7, false, true, true}, Case{7, true, true, false}, Case{8, false, true, false},
                        Case{8, true, false, false}, Case{9, false, false, false}}) {
    SCOPED_TRACE("round " + std::to_string(c.round) + (c.pending_start ? " before its start" : ""));
    run().current_round = c.round;
    run().pending_round_start = c.pending_start;
    EXPECT_EQ(gamer->is_offerable_by_mask(run()), c.gamer_offered);
    EXPECT_EQ(scientist->is_offerable_by_mask(run()), c.scientist_offered);
  }
}

TEST_F(TrainerGrants, TheGamerArmsAMythicalAndGrantsItAtTheShopOfRoundEightOnce) {
  set_board({});
  choose("gamer");
  // The species is drawn when the trainer is chosen and kept on the blackboard, so that the
  // description can name it and round 8 can grant the same one.
  const std::string armed = dict_str(run().blackboard, run_keys::GAMER_MYTHICAL_SPECIES);
  ASSERT_FALSE(armed.empty());
  EXPECT_NE(_db->get_trainer_by_id("gamer")->get_description().find(_db->get_species_by_id(armed)->name()),
            std::string::npos)
      << "the description names the coming mythical";
  play_to(7);
  const Tally before = tally(run());
  next_round();
  const Tally at_eight = tally(run());
  EXPECT_EQ(at_eight.creatures, before.creatures + 1);
  bool found = false;
  // Looks for the armed species itself, since a count that rose by one would also fit some other
  // creature.
  for (const MonsterRef& m : board_creatures()) found |= m->data->id == armed;
  EXPECT_TRUE(found) << armed;
  open_shop();
  reload();
  EXPECT_EQ(tally(run()).creatures, at_eight.creatures) << "a shop entered again gives nothing";
  // One more round shows that the gift belongs to round 8 alone.
  next_round();
  EXPECT_EQ(tally(run()).creatures, at_eight.creatures);
}

TEST_F(TrainerGrants, TheMysteriousTrainerNeverGivesThroughARunThatIsNotLive) {
  set_board({});
  choose("youngster_m");
  play_to(5);
  const Tally live = tally(run());
  // An opponent's record from an older board: masked, past round 0, key missing.
  const RunRef opponent = RunData::from_dictionary(run().to_dictionary());
  opponent->current_round = 5;
  opponent->trinkets().mask_choices = {"mysterious_trainer"};
  opponent->trinkets().held.push_back(std::string(RunData::MASK_TRINKET_ID));
  // Without this key the record no longer says that the gift was given, so only the fact that the
  // run is not live can hold it back.
  opponent->blackboard.erase(std::string(run_keys::MYSTERIOUS_TRAINER_GIVEN));
  const Tally theirs = tally(*opponent);
  opponent->_rebuild_active_passives();
  frames();
  // Both boards are checked, because a gift set off by the opponent's passives could land on
  // either run.
  EXPECT_EQ(tally(run()), live) << "the player's board";
  EXPECT_EQ(tally(*opponent).creatures, theirs.creatures) << "the opponent's board";
  EXPECT_FALSE(opponent->blackboard.contains(std::string(run_keys::MYSTERIOUS_TRAINER_GIVEN)));
}

TEST_F(TrainerGrants, TheMysteriousTrainersRunsNeverUpload) {
  choose("mysterious_trainer");
  EXPECT_FALSE(run().should_upload_to_matchmaking());
  bool glitch = false;
  for (const MonsterRef& m : board_creatures()) glitch |= m->data->id == "missing_no";
  EXPECT_TRUE(glitch);
}

// --- Round gifts. ---

TEST_F(TrainerGrants, TheMaskedManGivesAMaskEveryFourthRoundOnceEvenWhenTheShopOpensAgain) {
  set_board({});
  choose("masked_man");
  std::vector<int> masks_by_round;
  for (int round = 1; round <= 12; ++round) {
    next_round();
    // Each round opens its shop a second time and is then reloaded, so a mask tied to the shop
    // opening would be counted more than once.
    open_shop();
    reload();
    // Take whatever the mask offers, as the player would.
    while (run().pending_mask_count() > 0 && run().trinkets().pending_mask_selection.contains("options")) {
      // Copied before the choice is confirmed, since confirming settles the selection the options
      // are read from.
      const Dict options = run().trinkets().pending_mask_selection["options"];
      ASSERT_FALSE(options.empty());
      run().confirm_mask_trainer(options[0].get<std::string>());
      frames();
    }
    masks_by_round.push_back(held(std::string(RunData::MASK_TRINKET_ID)));
  }
  // One entry per round: the count rises in rounds 4, 8 and 12 and stays level in between.
  EXPECT_EQ(masks_by_round, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3}));
}

TEST_F(TrainerGrants, TheRangerBringsTheSameUncommonEveryOtherRound) {
  set_board({});
  choose("monster_ranger");
  std::vector<int> counts;
  // Two rounds of grants: a third copy would merge them.
  for (int round = 1; round <= 4; ++round) {
    next_round();
    // The reloads fall in rounds 1 and 3, the ones in which a creature has just been granted,
    // where a repeated gift would show.
    if (round % 2 == 1) reload();
    counts.push_back(tally(run()).creatures);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2}));
  // The species is remembered on the blackboard, which is how the gift of round 3 can match that
  // of round 1 across a reload.
  const std::string id = dict_str(run().blackboard, run_keys::RANGER_MONSTER_ID);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(_db->get_species_by_id(id)->tier, 2);
  for (const MonsterRef& m : board_creatures()) EXPECT_EQ(m->data->id, id);
}

TEST_F(TrainerGrants, TheYoungstersRerollsAddUpEveryRound) {
  set_board({});
  choose("youngster_m");
  for (int round = 1; round <= 3; ++round) {
    next_round();
    // No reroll is spent here, so unused ones carry over: 4, 8, then 12.
    EXPECT_EQ(run().free_rerolls, 4 * round);
  }
  reload();
  EXPECT_EQ(run().free_rerolls, 12);
}

TEST_F(TrainerGrants, TheGentlemanPaysMoreAndHoldsTheVipPassFromRoundFour) {
  set_board({});
  choose("gentleman");
  // The forecast comes from a passive created on its own and gives the same 3 gold that the start
  // gift case expects in round 1.
  EXPECT_EQ(make_behaviour<Passive>("gentleman_passive")->get_predicted_round_gold(run()), 3);
  play_to(3);
  EXPECT_EQ(held("vip_pass"), 0);
  next_round();
  EXPECT_EQ(held("vip_pass"), 1);
  // The pass came in round 4; neither the reload nor the start of round 5 may add a second one.
  reload();
  next_round();
  EXPECT_EQ(held("vip_pass"), 1);
}

TEST_F(TrainerGrants, TheWitchBrewsOnePotionEveryRound) {
  set_board({});
  choose("witch");
  for (int round = 1; round <= 3; ++round) {
    next_round();
    const Dict last = dict_object(run().blackboard, run_keys::WITCH_LAST_POTION);
    // The stored round has to move along with the run, so a potion left over from an earlier round
    // does not pass for a new one.
    EXPECT_EQ(dict_int(last, "round"), run().current_round) << "a potion brewed for round " << round;
    EXPECT_TRUE(_db->get_item_by_id(dict_str(last, "id"))) << last.dump();
  }
}

TEST_F(TrainerGrants, TheEggBreedersEggHatchesIntoATierFourThatIsNeitherExcluded) {
  // The hatching species is drawn at random, so twelve seeds are tried, each on a new fixture.
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    TearDown();
    SetUp();
    // Seeded after SetUp and before choose(), because the target is already stored on the egg once
    // the trainer is chosen.
    unseeded_rng().seed(seed);
    set_board({});
    choose("egg_breeder");
    const MonsterList eggs = board_creatures();
    ASSERT_EQ(eggs.size(), 1u);
    EXPECT_EQ(eggs[0]->data->id, "purple_egg");
    EXPECT_EQ(dict_int(eggs[0]->blackboard, "hatch_turns"), 5);
    const std::string target = dict_str(eggs[0]->blackboard, "target_species_id");
    ASSERT_TRUE(_db->get_species_by_id(target)) << target;
    EXPECT_EQ(_db->get_species_by_id(target)->tier, 4);
    // These two species must stay out of the draw whatever the seed.
    EXPECT_NE(target, "celestia");
    EXPECT_NE(target, "reapra");
  }
}

}  // namespace
}  // namespace kelvari::trainertest

// The scripted first run: shelves per trainer, the schedule and the reroll
// shelf, hidden controls, the sale refusal, the authored opponents and their
// names, the swim coach's grant and the shiny hold-back.

#include <algorithm>
#include <set>

#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/run/opponent_names.h"
#include "game/run/run_seeds.h"
#include "game/run/test_opponents_fixture.h"
#include "game/shop/shop_manager.h"

namespace kelvari::opptest {
namespace {

using Curated = OpponentTest;

// "species", "shiny:species", "item:id" or "" for each place of a built shelf.
std::vector<std::string> describe(const ShelfContents& shelf) {
  // A place that holds another type or a null reference still adds a blank, so index i of the
  // result is place i of the shelf.
  std::vector<std::string> out;
  for (const ShelfContent& c : shelf) {
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m)
      out.push_back(((*m)->is_shiny ? "shiny:" : "") + (*m)->data->id);
    else if (const auto* i = std::get_if<ItemRef>(&c); i && *i)
      out.push_back("item:" + (*i)->id);
    else
      out.emplace_back();
  }
  return out;
}

// Sets the flag and the round by hand, without a run manager, so a test can ask the rules about a
// single round directly.
RunRef curated_run(int round) {
  RunRef run = RunData::create_new();
  run->is_curated_run = true;
  run->current_round = round;
  return run;
}

using Shelf = std::vector<std::string>;

// The round a shelf shows in; the reroll shelf serves in the merge-pair round.
int round_of(std::string_view key) {
  // The reroll shelf needs its own case because earliest_round_for answers -1 for it, and the item
  // check would then not be made for the round it really shows in.
  return key == CuratedRun::REROLL_SHELF ? CuratedRun::MERGE_PAIR_ROUND : CuratedRun::earliest_round_for(key);
}

// The four scheduled shelves plus r2b, which the reroll of round 2 serves.
const char* const SHELF_KEYS[] = {"r1", "r2a", "r2b", "r3", "r7"};

TEST_F(Curated, EveryStartingTrainersShelvesSetUpTheFirstRunsLessons) {
  for (std::string_view trainer : CuratedRun::TRAINERS) {
    SCOPED_TRACE(std::string(trainer));
    const std::string target = CuratedRun::target_species_for(trainer);
    // Without a target, the later comparisons with place 0 and with the pair would mean nothing,
    // so the test stops here.
    ASSERT_FALSE(target.empty());
    for (const char* key : SHELF_KEYS) {
      SCOPED_TRACE(key);
      const ShelfContents shelf = CuratedRun::build_shelf(trainer, key);
      const Shelf entries = describe(shelf);
      ASSERT_EQ(entries.size(), 5u);
      EXPECT_EQ(std::count(entries.begin(), entries.end(), ""), 0) << "every place is filled";
      for (const ShelfContent& entry : shelf) {
        // Items have no level, so places that hold one are passed over.
        if (const auto* m = std::get_if<MonsterRef>(&entry); m && *m) {
          EXPECT_EQ((*m)->level, 1);
        }
      }
      // The first shiny is round 7's lesson; before it the shop shows none.
      const auto shinies = std::count_if(entries.begin(), entries.end(),
                                         [](const std::string& e) { return e.starts_with(CuratedRun::SHINY_PREFIX); });
      // Wrapping the key in a string_view compares its characters. A bare == between the two C
      // strings would compare addresses.
      EXPECT_EQ(shinies, std::string_view(key) == "r7" ? 1 : 0);
      EXPECT_EQ(CuratedRun::shelf_has_shiny(shelf), shinies > 0);
      // No item where the round hides the item slot.
      if (CuratedRun::items_hidden_on(round_of(key))) {
        // Items are hidden in rounds 1 and 2, so this covers r1, r2a and r2b, while r3 and r7 may
        // hold items.
        for (const std::string& e : entries) EXPECT_FALSE(e.starts_with(CuratedRun::ITEM_PREFIX)) << e;
      }
    }
    // The first purchase is steered to the target, and the reroll shelf holds
    // the two copies that make it a first merge.
    EXPECT_EQ(describe(CuratedRun::build_shelf(trainer, "r1"))[0], target);
    // Two copies here plus the one bought from r1 give the three that merge into a level-2
    // creature. More than two would also do.
    const Shelf pair = describe(CuratedRun::build_shelf(trainer, CuratedRun::REROLL_SHELF));
    EXPECT_GE(std::count(pair.begin(), pair.end(), target), 2);
  }
  // The lady is a trainer for the third opponent, not one the player starts with, so she has no
  // target species.
  EXPECT_EQ(CuratedRun::target_species_for("lady"), "");
  EXPECT_TRUE(CuratedRun::build_shelf("redhead", "r9").empty());
}

TEST_F(Curated, ShelfItemsAreCopiesOfTheirRecords) {
  const ShelfContents a = CuratedRun::build_shelf("redhead", "r3");
  const ShelfContents b = CuratedRun::build_shelf("redhead", "r3");
  // The cake stands in the fifth place of r3. std::get throws if that place ever holds something
  // else, which fails the test.
  const ItemRef first = std::get<ItemRef>(a[4]);
  // The references are compared by identity: the shelf's cake must be neither the database record
  // nor the cake of another build. Otherwise a change to one shelf item would reach the others.
  EXPECT_NE(first, _db->get_item_by_id("cake"));
  EXPECT_NE(first, std::get<ItemRef>(b[4]));
  EXPECT_EQ(first->cost, _db->get_item_by_id("cake")->cost);
}

TEST_F(Curated, MissingContentLeavesGapsWithWarnings) {
  use_sparse_world();
  LogCapture log;
  EXPECT_TRUE(CuratedRun::build_shelf("lady", "r1").empty());
  EXPECT_TRUE(log.contains("CuratedRun: no shelf 'r1' for trainer 'lady'."));
  EXPECT_TRUE(CuratedRun::build_shelf("redhead", "r9").empty());

  // Unknown entries keep their place as blanks: magmite and the cake are missing here, yet pebbler
  // stays in place 1 and panbud in place 3.
  EXPECT_EQ(describe(CuratedRun::build_shelf("redhead", "r3")), (Shelf{"", "pebbler", "", "panbud", ""}));
  EXPECT_TRUE(log.contains("CuratedRun: unknown species id 'magmite'."));
  EXPECT_TRUE(log.contains("CuratedRun: unknown item id 'item:cake'."));

  // The round-2 opponent loses its venopuff; the spinarai move up.
  const RunRef enemy = CuratedRun::build_enemy_run(2);
  // Teams differ from shelves in this: an unknown creature leaves no gap, and the remaining ones
  // close up from slot 0.
  EXPECT_EQ(team_ids(*enemy), (std::vector<std::string>{"spinarai", "spinarai"}));
  EXPECT_TRUE(enemy->team[0] && enemy->team[1]);
  EXPECT_TRUE(log.contains("CuratedRun: unknown enemy species id 'venopuff'."));
  const RunRef third = CuratedRun::build_enemy_run(3);
  // A missing trainer record does not stop the opponent from being built. It comes back with a
  // blank trainer id and a warning.
  EXPECT_EQ(third->trainer_id, "");
  EXPECT_TRUE(log.contains("CuratedRun: unknown enemy trainer id 'lady'."));
}

TEST_F(Curated, AShelfOfNothingButUnknownEntriesIsNoShelf) {
  services().create<GameDatabase>(testkit::ContentTree().root());
  // With no known entry at all the result is an empty shelf, not five blanks, so callers can tell
  // it from a shelf with gaps.
  EXPECT_TRUE(CuratedRun::build_shelf("redhead", "r1").empty());
}

TEST_F(Curated, ScheduleAndHiddenControls) {
  // r2b is absent from the queue because it belongs to a reroll and not to the start of a round.
  EXPECT_EQ(CuratedRun::initial_shelf_queue(), (std::vector<std::string>{"r1", "r2a", "r3", "r7"}));
  const std::pair<const char*, int> rounds[] = {{"r1", 1}, {"r2a", 2}, {"r3", 3}, {"r7", 7}, {"r2b", -1}, {"x", -1}};
  for (const auto& [key, round] : rounds) EXPECT_EQ(CuratedRun::earliest_round_for(key), round) << key;

  using Controls = std::vector<std::string>;
  // Round 1 hides three controls, round 2 hides the item slot alone, and from round 3 on nothing
  // is hidden. Round 0 lies outside the script and hides nothing either.
  const std::pair<int, Controls> hidden[] = {
      {1, {"reroll", "freeze", "item"}}, {2, {"item"}}, {3, {}}, {7, {}}, {0, {}}};
  for (const auto& [round, controls] : hidden) {
    EXPECT_EQ(CuratedRun::hidden_controls_for(round), controls) << round;
    // items_hidden_on must agree with the lists above, in which "item" appears for rounds 1 and 2.
    EXPECT_EQ(CuratedRun::items_hidden_on(round), round == 1 || round == 2) << round;
  }
}

TEST_F(Curated, TheRerollShelfServesOnceInRoundTwoAndOpensSelling) {
  struct Case {
    const char* name;
    bool curated;
    int round;
    int served_round;  // -1: not served
    const char* reroll_shelf;
    bool selling_open;
  };
  // A blank shelf name does not by itself mean that selling is open: in round 1 there is no reroll
  // shelf and sales are still refused. In round 3 selling opens even if the pair was never served,
  // so a player who skipped the reroll is not locked out.
  const Case cases[] = {
      {"round 1", true, 1, -1, "", false},         {"round 2, first reroll", true, 2, -1, "r2b", false},
      {"round 2, after it", true, 2, 2, "", true}, {"round 3 without it", true, 3, -1, "", true},
      {"not scripted", false, 2, -1, "", true},
  };
  for (const Case& c : cases) {
    RunRef run = curated_run(c.round);
    run->is_curated_run = c.curated;
    // The key is left out when nothing was served, as in a run that has not rerolled yet.
    if (c.served_round >= 0) run->blackboard[std::string(CuratedRun::REROLL_SERVED_KEY)] = c.served_round;
    EXPECT_EQ(CuratedRun::reroll_shelf_for(run.get(), c.round), c.reroll_shelf) << c.name;
    EXPECT_EQ(CuratedRun::merge_pair_served(run.get()), c.selling_open) << c.name;
  }
  // A null run counts as unscripted: it has no reroll shelf and no limit on selling.
  EXPECT_EQ(CuratedRun::reroll_shelf_for(nullptr, 2), "");
  EXPECT_TRUE(CuratedRun::merge_pair_served(nullptr));
}

TEST_F(Curated, TheAuthoredOpponentsOfRoundsOneToThreeGrowRoundByRound) {
  // Starting from 0 makes the first comparison demand at least one creature in round 1.
  size_t last_size = 0;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const RunRef enemy = CuratedRun::build_enemy_run(round);
    ASSERT_TRUE(enemy);
    const std::vector<std::string> species = CuratedRun::enemy_species_for(round);
    EXPECT_EQ(team_ids(*enemy), species);
    EXPECT_GT(species.size(), last_size) << "each opponent fields more creatures than the one before";
    last_size = species.size();
    for (size_t i = 0; i < species.size(); ++i) {
      // The assertion comes before the level is read, since an empty slot holds a null reference.
      ASSERT_TRUE(enemy->team[i]) << "filled from slot 0, slot " << i;
      EXPECT_EQ(enemy->team[i]->level, 1);
    }
    EXPECT_EQ(enemy->trainer_id, CuratedRun::enemy_trainer_for(round));
    EXPECT_FALSE(enemy->trainer_id.empty());
    EXPECT_EQ(enemy->current_round, round);
    EXPECT_EQ(enemy->shop_rank.get(), round);
  }
  // Rounds just outside 1 to 3 give a null run, so a caller has to check the result before using
  // it.
  EXPECT_FALSE(CuratedRun::build_enemy_run(4));
  EXPECT_FALSE(CuratedRun::build_enemy_run(0));

  const RunRef active = curated_run(1);
  RunRef casual = curated_run(1);
  casual->is_curated_run = false;
  // Starts at 0 and ends at 4 to test both edges of the authored range. The unscripted run must
  // answer no even inside it.
  for (int round = 0; round <= 4; ++round) {
    EXPECT_EQ(CuratedRun::has_authored_enemy(active.get(), round), round >= 1 && round <= 3) << round;
    EXPECT_FALSE(CuratedRun::has_authored_enemy(casual.get(), round));
  }
}

TEST_F(Curated, EnemyNamesAreSeededByTheRunAndSkipThePlayersName) {
  struct Case {
    int64_t run_seed;
    bool own_name_in_pool;  // the player is named like the run's round-1 opponent would be
  };
  const Case cases[] = {{4242, false}, {4242, true}, {1, false}, {987654321012, true}, {-7, false}};
  for (const Case& c : cases) {
    // Repeats the rule by which a run's seed becomes its name seed: for seed 4242 the hashed text
    // is "4242:curated_enemy_name". The suffix is part of the rule, and changing it would rename
    // the opponents of saved runs.
    const int64_t seed = text_hash(std::to_string(c.run_seed) + ":curated_enemy_name");
    // When asked to, the player takes the very name that round 1 would draw, so the exclusion has
    // something to skip. Otherwise the name is a fixed one.
    const std::string own = c.own_name_in_pool ? OpponentNames::pick(seed, 0) : "Ash";
    _user->summary->display_name = own;
    RunRef run = curated_run(1);
    run->seeds().current_seed = c.run_seed;
    std::set<std::string> names;
    for (int round = 1; round <= 3; ++round) {
      const std::string name = CuratedRun::enemy_name_for(round, run.get());
      // Rounds count from 1 and picks from 0, so round 3 uses pick 2. The player's name is passed
      // along to be left out.
      EXPECT_EQ(name, OpponentNames::pick(seed, round - 1, own)) << c.run_seed << " round " << round;
      EXPECT_NE(name, own) << c.run_seed;
      EXPECT_NE(std::find(OpponentNames::POOL.begin(), OpponentNames::POOL.end(), name), OpponentNames::POOL.end())
          << name;
      EXPECT_EQ(CuratedRun::build_enemy_run(round, run.get())->display_name, name) << c.run_seed;
      names.insert(name);
    }
    // A set drops duplicates, so a size of 3 means that no two rounds share a name.
    EXPECT_EQ(names.size(), 3u) << "three different opponents of one run, seed " << c.run_seed;

    // The same run after a save and reload meets the same names.
    const RunRef reloaded = RunData::from_dictionary(run->to_dictionary());
    // The names themselves need not be saved for this to hold. It is enough that the run seed
    // survives the trip through the dictionary.
    for (int round = 1; round <= 3; ++round)
      EXPECT_EQ(CuratedRun::enemy_name_for(round, reloaded.get()), CuratedRun::enemy_name_for(round, run.get()));
  }

  // Fixed across builds, so a run resumed by a newer game keeps its names.
  _user->summary->display_name = "Ash";
  RunRef run = curated_run(1);
  run->seeds().current_seed = 4242;
  // These names are written out because the checks above call pick on both sides, and would still
  // pass if the hash or the name pool changed. Reordering the pool can fail here.
  EXPECT_EQ(
      (std::vector<std::string>{CuratedRun::enemy_name_for(1, run.get()), CuratedRun::enemy_name_for(2, run.get()),
                                CuratedRun::enemy_name_for(3, run.get())}),
      (std::vector<std::string>{"Linnea", "Kaito", "Wren"}));

  // Without a run the seed is 0; without a profile nobody is excluded.
  _user->summary.reset();
  // Rounds 1 and 3 use picks 0 and 2, as they do with a run.
  EXPECT_EQ(CuratedRun::enemy_name_for(1), OpponentNames::pick(0, 0));
  EXPECT_EQ(CuratedRun::enemy_name_for(3), OpponentNames::pick(0, 2));
}

TEST_F(Curated, SwimCoachGrantAndShinyHoldBack) {
  const RunRef active = curated_run(1);
  RunRef casual = curated_run(1);
  casual->is_curated_run = false;
  for (int round = 1; round <= 3; ++round) {
    // The grant covers rounds 1 and 2 and ends with round 3. An unscripted run gets none in the
    // same rounds.
    EXPECT_EQ(CuratedRun::swim_coach_grant_for(active.get(), round), round <= 2 ? "mosslug" : "") << round;
    EXPECT_EQ(CuratedRun::swim_coach_grant_for(casual.get(), round), "");
  }
  EXPECT_TRUE(CuratedRun::suppress_random_shinies(active.get()));
  EXPECT_FALSE(CuratedRun::suppress_random_shinies(casual.get()));
  EXPECT_FALSE(CuratedRun::suppress_random_shinies(nullptr));
  // Once the tutorial flag is set, the hold-back ends for a scripted run too, so the answer
  // depends on both the run and the player's profile.
  _user->tutorial_flags.insert("first_shiny");
  EXPECT_FALSE(CuratedRun::suppress_random_shinies(active.get()));
  // The blank first place checks that the search steps over an entry without a creature and goes
  // on to the next one.
  EXPECT_TRUE(
      CuratedRun::shelf_has_shiny({ShelfContent{}, MonsterInstance::create(_db->get_species_by_id("aster"), true)}));
  EXPECT_FALSE(CuratedRun::shelf_has_shiny({ShelfContent{}, MonsterInstance::create(_db->get_species_by_id("aster"))}));
}

TEST_F(Curated, ARedheadRunServesItsShelvesAndRefusesSalesUntilTheMergePair) {
  manager_with_provider();
  // A player with no finished games gets the scripted run, which the assertion on is_curated_run
  // confirms.
  _user->summary->games_played = 0;
  _rm->start_new_run(false, "starter");
  RunData& run = *_rm->data();
  ASSERT_TRUE(run.is_curated_run);
  // The trainer has to be equipped before the round starts, because the shelf is looked up by
  // trainer.
  run.equip_trainer("redhead");
  _rm->start_round_logic();
  EXPECT_EQ(describe(run.shop_content), describe(CuratedRun::build_shelf("redhead", "r1")));
  // The limit of 0 goes with the hidden item slot. The fallback of -1 keeps a missing key from
  // passing as 0.
  EXPECT_EQ(dict_int(run.blackboard, "max_items_per_round", -1), 0);

  // Puts a fresh pebbler on the bench, tries to sell it and reports whether the slot was emptied.
  // A refused sale leaves the creature there, and the next call simply overwrites it.
  auto sells = [&] {
    run.bench[0] = monster("pebbler");
    // The bench was changed directly, so the manager's indices are refreshed before it is asked to
    // sell from that slot.
    _rm->_update_monster_indices();
    const int gold = run.gold;
    _rm->sell_unit("bench", 0);
    const bool sold = run.bench[0] == nullptr;
    // Gold must rise exactly when the creature leaves, which catches a refusal that still pays and
    // a sale that does not.
    EXPECT_EQ(run.gold > gold, sold);
    return sold;
  };
  EXPECT_FALSE(sells()) << "round 1";
  // The flag makes the next start_round_logic call begin another round, here round 2.
  run.pending_round_start = true;
  _rm->start_round_logic();
  EXPECT_EQ(describe(run.shop_content), describe(CuratedRun::build_shelf("redhead", "r2a")));
  EXPECT_FALSE(sells()) << "round 2 before the reroll";
  ASSERT_EQ(CuratedRun::reroll_shelf_for(&run, 2), "r2b");
  // Writes the mark that a shop leaves after serving the merge pair, so the sale rule can be
  // tested here without opening a shop.
  run.blackboard[std::string(CuratedRun::REROLL_SERVED_KEY)] = 2;
  EXPECT_TRUE(sells()) << "round 2 after the reroll shelf";
  run.pending_round_start = true;
  _rm->start_round_logic();
  EXPECT_EQ(describe(run.shop_content), describe(CuratedRun::build_shelf("redhead", "r3")));
  // The item slot is back in round 3, so the limit rises from 0 to 1.
  EXPECT_EQ(dict_int(run.blackboard, "max_items_per_round", -1), 1);
  EXPECT_TRUE(sells()) << "round 3";
}

TEST_F(Curated, ATrainerWithoutShelvesDropsEachKeyWhenItsRoundComes) {
  manager_with_provider();
  _user->summary->games_played = 0;
  _rm->start_new_run(false, "starter");
  RunData& run = *_rm->data();
  // The lady has no shelves, so each lookup fails and the test can watch what happens to the
  // queue.
  run.equip_trainer("lady");
  LogCapture log;
  std::vector<size_t> queue;
  for (int round = 1; round <= 7; ++round) {
    run.pending_round_start = true;
    _rm->start_round_logic();
    queue.push_back(run.pending_curated_shelves.size());
    EXPECT_TRUE(run.shop_content.empty()) << round;
  }
  // The queue starts with four keys. Rounds 1, 2 and 3 drop r1, r2a and r3, leaving 3, 2 and 1.
  // Rounds 4 to 6 have nothing due, and round 7 drops r7. A key without a shelf therefore neither
  // blocks the queue nor goes early.
  EXPECT_EQ(queue, (std::vector<size_t>{3, 2, 1, 1, 1, 1, 0}));
  for (const char* key : {"r1", "r2a", "r3", "r7"})
    EXPECT_TRUE(log.contains(format("CuratedRun: no shelf '%s' for trainer 'lady'.", key))) << key;
}

// A scripted run of the redhead in the shop of round `round`.
class CuratedShop : public OpponentTest {
 protected:
  RunData& redhead_in_round(int round) { return in_round("redhead", round); }
  // Plays the round starts one after another instead of setting the round number, so the shelf
  // queue is used up as in a real run.
  RunData& in_round(std::string_view trainer, int round) {
    manager_with_provider();
    _user->summary->games_played = 0;
    _rm->start_new_run(false, "starter");
    RunData& run = *_rm->data();
    run.equip_trainer(std::string(trainer));
    for (int r = 1; r <= round; ++r) {
      run.pending_round_start = true;
      _rm->start_round_logic();
    }
    // Comes after the last round start, so the purchases and rerolls of a test do not depend on
    // what the rounds paid.
    _rm->set_gold(100);
    return run;
  }
  ShopManager& open_shop() {
    // Replaces the shop opened before it, so a reference from an earlier open_shop call must not
    // be used after this.
    _shop = std::make_unique<ShopManager>(_rm->data());
    _shop->setup(77);
    return *_shop;
  }
  std::unique_ptr<ShopManager> _shop;
};

TEST_F(CuratedShop, TheFirstRerollOfRoundTwoServesTheMergePairAndTheSecondRolls) {
  RunData& run = redhead_in_round(2);
  ShopManager& shop = open_shop();
  // Asked through the manager's rules object this time, the path that the sale check in a running
  // game depends on.
  EXPECT_FALSE(_rm->curated_rules().merge_pair_served(run));
  ASSERT_TRUE(shop.reroll_shop().ok());
  EXPECT_EQ(describe(shop.current_shop_items), describe(CuratedRun::build_shelf("redhead", "r2b")));
  // The shop itself records the round in which it served the pair. That entry opens selling and
  // keeps the shelf from being served twice.
  EXPECT_EQ(dict_int(run.blackboard, CuratedRun::REROLL_SERVED_KEY, -1), 2);
  EXPECT_TRUE(_rm->curated_rules().merge_pair_served(run));
  EXPECT_EQ(CuratedRun::reroll_shelf_for(&run, 2), "");

  Scheduler::main().run_for(0.5, 15);
  // Read after the scripted reroll, so the difference of one below belongs to the second reroll
  // alone.
  const int64_t seq = dict_int(run.blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0);
  ASSERT_TRUE(shop.reroll_shop().ok());
  EXPECT_EQ(dict_int(run.blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0), seq + 1) << "the second reroll rolls";
}

TEST_F(CuratedShop, EachTrainersMergePairMakesAFirstLevelTwoCreature) {
  for (std::string_view trainer : CuratedRun::TRAINERS) {
    SCOPED_TRACE(std::string(trainer));
    // Rebuilds the whole world for each trainer, so no creature or save state carries over. The
    // test framework made the first SetUp call and makes the last TearDown call, so the pairs stay
    // balanced.
    TearDown();
    SetUp();
    const std::string target = CuratedRun::target_species_for(trainer);
    RunData& run = in_round(trainer, 1);
    auto buy_every = [&](ShopManager& shop, size_t at_most) {
      std::vector<int> places;
      // The places are collected before anything is bought, since a purchase may change the shelf
      // that is being searched.
      for (size_t i = 0; i < shop.current_shop_items.size() && places.size() < at_most; ++i)
        if (describe({shop.current_shop_items[i]})[0] == target) places.push_back(static_cast<int>(i));
      for (int place : places) {
        // Each click is followed by a second of frames, so that what the purchase started can
        // finish before the next one.
        EXPECT_TRUE(shop.handle_slot_click(place).ok()) << "place " << place;
        Scheduler::main().run_for(1.0, 30);
      }
      return places.size();
    };
    // Buys a single copy even if the shelf holds more, so that the count of three below comes out
    // exactly.
    EXPECT_EQ(buy_every(open_shop(), 1), 1u) << "round 1 offers the target";
    run.pending_round_start = true;
    _rm->start_round_logic();
    // Starting a round may change the gold, so it is filled up again before the reroll and the two
    // purchases.
    _rm->set_gold(100);
    ShopManager& shop = open_shop();
    ASSERT_TRUE(shop.reroll_shop().ok());
    Scheduler::main().run_for(1.0, 30);
    EXPECT_EQ(buy_every(shop, 2), 2u) << "the reroll offers the pair";
    std::vector<int> levels;
    for (const auto* zone : {&run.team, &run.bench})
      for (const MonsterRef& m : *zone)
        if (m && m->data->id == target) levels.push_back(m->level);
    // One copy from round 1 and two from the reroll make three. Comparing the whole list also
    // fails if an unmerged copy remains, which would give a second entry of level 1.
    EXPECT_EQ(levels, std::vector<int>{2}) << "three copies made one level-2 creature";
  }
}

TEST_F(CuratedShop, RandomShiniesWaitForTheFirstShinyTutorial) {
  for (const bool flag : {false, true}) {
    TearDown();
    SetUp();
    if (flag) _user->tutorial_flags.insert("first_shiny");
    // Round 4 has no scripted shelf, as r3 is used up and r7 is not due, so its shelves are rolled
    // at random.
    RunData& run = redhead_in_round(4);
    ShopManager& shop = open_shop();
    int shinies = 0;
    // Many rolls are needed because the case with the flag must see at least one random shiny.
    // Together with the one roll made before the loop they bring the sequence to 601.
    for (int roll = 0; roll < 600; ++roll) {
      shop._reroll_internal(false);
      shinies += CuratedRun::shelf_has_shiny(shop.current_shop_items);
    }
    // Without the flag a single shiny in all the rolls is a failure; with it, none at all is one.
    EXPECT_EQ(shinies > 0, flag) << "first_shiny " << flag;
    // The rolls draw the same stream either way.
    EXPECT_EQ(dict_int(run.blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0), 601);
  }
}

TEST_F(CuratedShop, TheAuthoredShinyOfRoundSevenIsAnnouncedUntilTheTutorialShowedOne) {
  for (const bool flag : {false, true}) {
    TearDown();
    SetUp();
    if (flag) _user->tutorial_flags.insert("first_shiny");
    redhead_in_round(7);
    int announced = 0;
    // Connected before the shop opens, because the announcement comes while the shelf is being set
    // up. The connection ends with each pass of the loop.
    const ScopedConnection c = _bus->shiny_spawned.connect([&] { ++announced; });
    ShopManager& shop = open_shop();
    // The shiny stands in the first place in both cases. The flag changes the announcement and not
    // the shelf.
    EXPECT_EQ(describe(shop.current_shop_items)[0], "shiny:lignite");
    EXPECT_EQ(announced, flag ? 0 : 1) << "first_shiny " << flag;
  }
}

// Needs no fixture, since it compares the tables with each other and looks nothing up in a
// database.
TEST(CuratedTables, TheirIdListsCoverEveryEntry) {
  const std::vector<std::string> species = CuratedRun::authored_species_ids();
  const std::vector<std::string> items = CuratedRun::authored_item_ids();
  auto listed = [](const std::vector<std::string>& ids, const std::string& id) {
    // Exactly one match is asked for, so an id that is listed twice fails just like one that is
    // missing.
    return std::count(ids.begin(), ids.end(), id) == 1;
  };
  for (std::string_view trainer : CuratedRun::TRAINERS) {
    EXPECT_TRUE(listed(species, CuratedRun::target_species_for(trainer))) << trainer;
    for (const char* key : SHELF_KEYS)
      for (const std::string& entry : CuratedRun::shelf_entries(trainer, key)) {
        // The prefix decides which list the id belongs to and is cut off first: "item:cake" is
        // looked up as "cake" among the items.
        const bool item = entry.starts_with(CuratedRun::ITEM_PREFIX);
        const bool shiny = entry.starts_with(CuratedRun::SHINY_PREFIX);
        const std::string id = item    ? entry.substr(CuratedRun::ITEM_PREFIX.size())
                               : shiny ? entry.substr(CuratedRun::SHINY_PREFIX.size())
                                       : entry;
        EXPECT_TRUE(listed(item ? items : species, id)) << entry;
      }
  }
  for (int round = 1; round <= 3; ++round)
    for (const std::string& id : CuratedRun::enemy_species_for(round)) EXPECT_TRUE(listed(species, id)) << id;
  // The grant depends on a scripted run, so one is made for the lookup.
  RunRef run = curated_run(1);
  EXPECT_TRUE(listed(species, CuratedRun::swim_coach_grant_for(run.get(), 1)));
}

// --- On the shipped content. ---

// The scripted run's tables against the content folder. What is not built yet
// is listed here, so a typo in a table fails at once and a record that arrives
// shows up as a list to shorten.
class CuratedOnShippedContent : public OpponentTest {
 protected:
  // The base class first builds its usual small world. The database is then replaced by one over
  // the shipped content, and _db has to point to the new one.
  void SetUp() override {
    OpponentTest::SetUp();
    _db = &services().create<GameDatabase>(content_dir());
  }

  // The set is empty at present, so each species id in the tables must have a record. The same
  // holds for items and trainers below.
  static const std::set<std::string>& species_not_built() {
    static const std::set<std::string> ids = {};
    return ids;
  }
  static const std::set<std::string>& items_not_built() {
    static const std::set<std::string> ids = {};
    return ids;
  }
  static const std::set<std::string>& trainers_not_built() {
    static const std::set<std::string> ids = {};
    return ids;
  }
};

TEST_F(CuratedOnShippedContent, EveryIdTheTablesNameIsAStarterRecordOrListedAsNotBuilt) {
  for (const std::string& id : CuratedRun::authored_species_ids()) {
    const SpeciesRef species = _db->get_species_by_id(id);
    // The comparison works both ways: a missing record that is not listed fails, and so does a
    // listed one that now exists.
    EXPECT_EQ(species == nullptr, species_not_built().count(id) == 1) << id;
    if (species) {
      EXPECT_TRUE(species->is_in_set("starter")) << id;
      // An evolved form would map to another id here, so this keeps such forms out of the tables.
      EXPECT_EQ(_db->get_base_species_id(id), id) << id << " is offered as a base species";
    }
  }
  for (const std::string& id : CuratedRun::authored_item_ids())
    EXPECT_EQ(_db->get_item_by_id(id) == nullptr, items_not_built().count(id) == 1) << id;
  // Joins the starting trainers with those of the three authored opponents, because both kinds are
  // looked up as trainer records.
  std::vector<std::string> trainers(CuratedRun::TRAINERS.begin(), CuratedRun::TRAINERS.end());
  for (int round = 1; round <= 3; ++round) trainers.push_back(CuratedRun::enemy_trainer_for(round));
  for (const std::string& id : trainers)
    EXPECT_EQ(_db->get_trainer_by_id(id) == nullptr, trainers_not_built().count(id) == 1) << id;
}

TEST_F(CuratedOnShippedContent, TheOpeningRoundsMeetOnlyFirstTierCreatures) {
  // A round-1 shop offers tier 1 only, and the first three opponents are no
  // stronger than what the player can field.
  for (std::string_view trainer : CuratedRun::TRAINERS) {
    const std::string target = CuratedRun::target_species_for(trainer);
    // Stops the test before the tier of a null record could be read.
    ASSERT_TRUE(_db->get_species_by_id(target)) << target;
    EXPECT_EQ(_db->get_species_by_id(target)->tier, 1) << target;
    for (const ShelfContent& c : CuratedRun::build_shelf(trainer, "r1")) {
      // Shelf items are left out, as the rule is about creatures.
      if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) {
        EXPECT_EQ((*m)->data->tier, 1) << (*m)->data->id;
      }
    }
  }
  for (int round = 1; round <= 3; ++round)
    for (const std::string& id : CuratedRun::enemy_species_for(round)) {
      const SpeciesRef species = _db->get_species_by_id(id);
      ASSERT_TRUE(species) << id;
      EXPECT_EQ(species->tier, 1) << id << " in round " << round;
    }
}

TEST_F(CuratedOnShippedContent, ShelvesAndOpponentsBuildFromWhatExistsAndLeaveGapsForTheRest) {
  for (std::string_view trainer : CuratedRun::TRAINERS) {
    for (const char* key : {"r1", "r2a", "r2b", "r3", "r7"}) {
      // The expected shelf is worked out from the table's text and the lists of missing records,
      // not from the database, so a record that is unexpectedly absent shows up as a mismatch.
      const std::vector<std::string> entries = CuratedRun::shelf_entries(trainer, key);
      ASSERT_EQ(entries.size(), 5u) << trainer << " " << key;
      Shelf expected;
      for (const std::string& entry : entries) {
        const bool item = entry.starts_with(CuratedRun::ITEM_PREFIX);
        const bool shiny = entry.starts_with(CuratedRun::SHINY_PREFIX);
        const std::string id = item    ? entry.substr(CuratedRun::ITEM_PREFIX.size())
                               : shiny ? entry.substr(CuratedRun::SHINY_PREFIX.size())
                                       : entry;
        const bool missing = item ? items_not_built().count(id) : species_not_built().count(id);
        // The whole entry is kept, prefix included, because describe writes items and shinies in
        // the same form. A missing record becomes a blank and keeps its place.
        expected.push_back(missing ? "" : entry);
      }
      EXPECT_EQ(describe(CuratedRun::build_shelf(trainer, key)), expected) << trainer << " " << key;
    }
  }
  for (int round = 1; round <= 3; ++round) {
    const RunRef enemy = CuratedRun::build_enemy_run(round);
    ASSERT_TRUE(enemy) << round;
    // Teams get no allowance for missing species: the built team must match the table in full and
    // in order.
    EXPECT_EQ(team_ids(*enemy), CuratedRun::enemy_species_for(round)) << "every opponent creature is built";
    const bool trainer_built = trainers_not_built().count(CuratedRun::enemy_trainer_for(round)) == 0;
    // A trainer listed as not built is expected as a blank id, the result build_enemy_run gives
    // for an unknown trainer.
    EXPECT_EQ(enemy->trainer_id, trainer_built ? CuratedRun::enemy_trainer_for(round) : "") << round;
  }
}

}  // namespace
}  // namespace kelvari::opptest

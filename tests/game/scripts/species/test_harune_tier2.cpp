// The tier-2 harune species on the shipped content: the flying buy charge and
// its badge, the once-a-round shelf blessing, knockout and victory trinkets,
// battle level-ups for the ally above, levels past 4, and the battle-only
// shield that must forget its battle once that battle is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "engine/core/translation.h"
#include "game/battle/battle_replay.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/headless_run_fixture.h"
#include "game/scripts/species/set_harune/t2_aviarab/aviarab_ability.h"
#include "game/scripts/species/set_harune/t2_blessom/blessom_ability.h"
#include "game/scripts/species/set_harune/t2_cinnabark/cinnabark_ability.h"
#include "game/shop/shop_manager.h"
#include "harune_fixture.h"
#include "support/temp_dir.h"

namespace kelvari::testkit {
namespace {

using HaruneTier2 = HaruneTest;

// Keep this list in alphabetical order: the record test sorts the shop pool and compares it
// directly with this one.
const std::vector<std::string>& tier2_species() {
  static const std::vector<std::string> ids = {"aviarab", "blessom", "bonshell", "brimtoad",   "cinnabark",
                                               "emburn",  "kappow",  "nekoffin", "pawsperity", "sukoi"};
  return ids;
}

// A game database with the shipped sets and only the given shipped trinket
// records, for trinket pools of a known size.
class TrinketPool {
 public:
  // Builds a small content tree in a temporary folder: all the shipped set records, but just the
  // trinket files that were named. The folders are created first because copy_file does not create
  // them, and a file name that is not shipped throws.
  explicit TrinketPool(const std::vector<std::string>& trinket_files) {
    namespace fs = std::filesystem;
    for (const char* folder : {"trinkets", "sets"}) fs::create_directories(_dir.path() / "game" / folder);
    for (const fs::directory_entry& set : fs::directory_iterator(content_dir() / "game" / "sets"))
      fs::copy_file(set.path(), _dir.path() / "game" / "sets" / set.path().filename());
    for (const std::string& f : trinket_files)
      fs::copy_file(content_dir() / "game" / "trinkets" / f, _dir.path() / "game" / "trinkets" / f);
  }
  // Refers into the temporary folder object, so the path is good for as long as the pool itself
  // lives.
  const std::filesystem::path& root() const { return _dir.path(); }

 private:
  TempDir _dir;
};

int tier_of(const GameDatabase& db, const std::string& trinket_id) {
  const TrinketRef t = db.get_trinket_by_id(trinket_id);
  // An unknown id gives -1, which matches none of the expected tiers. The caller then fails with
  // the id in its message instead of dereferencing null.
  return t ? t->tier : -1;
}

// --- Records and scripts. ---

TEST_F(HaruneTier2, EveryRecordOfTheTierLoadsItsScriptsAndTexts) {
  for (const std::string& id : tier2_species()) {
    SCOPED_TRACE(id);
    const SpeciesRef species = database().get_species_by_id(id);
    ASSERT_TRUE(species);
    EXPECT_EQ(species->tier, 2);
    EXPECT_TRUE(species->is_in_set("harune"));
    // Fatal, because the shiny's script is read through this pointer two lines down.
    ASSERT_TRUE(species->shiny_data);
    EXPECT_FALSE(species->ability_script.empty());
    EXPECT_FALSE(species->shiny_data->ability_script.empty());
    EXPECT_NE(species->name(), species->name_key) << "untranslated name";
    EXPECT_EQ(description_faults(id), std::vector<std::string>{});
  }
  std::vector<std::string> pool;
  // The size check leaves out creatures that also belong to another set, so the result should be
  // exactly the ten ids above.
  for (const SpeciesRef& s : database().get_species_pool_by_tier(2, "harune"))
    if (s->tier == 2 && s->sets.size() == 1) pool.push_back(s->id);
  std::sort(pool.begin(), pool.end());
  EXPECT_EQ(pool, tier2_species());
  EXPECT_TRUE(warnings().empty()) << to_json(Dict(warnings()), 1);
}

// --- Aviarab. ---

TEST_F(HaruneTier2, AviarabArmsAFlyingChargeThatTheNextFlyingPurchaseTakes) {
  struct Case {
    const char* bought;  // the purchase after an armed level-2 aviarab
    bool fires;
  };
  // Swoonet is flying like aviarab itself and takes the charge, while rubbin and toximoth are not
  // flying and leave it waiting.
  const Case cases[] = {{"aviarab", true}, {"swoonet", true}, {"rubbin", false}, {"toximoth", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bought);
    const MonsterRef avi = make_species("aviarab", 2);
    RunRef run = board({avi});
    make_live(run);
    // Arming stores a charge equal to the level, so the badge reads 2 for this level-2 creature.
    avi->ability_instance->on_bought(*avi, *run);
    EXPECT_EQ(avi->ability_instance->get_counter_icon(), AviarabAbility::COUNTER_ICON);
    EXPECT_EQ(avi->ability_instance->get_counter_value(*avi, run.get()), 2);

    const MonsterRef next = make_species(c.bought);
    run->bench[0] = next;
    // The order counts. The notice lets the waiting charge fire into the new creature first, and
    // the purchase hook afterwards arms the newcomer's own charge. The other way round, a bought
    // aviarab would already be armed when the notice goes out.
    run->notify_monster_bought(*next);
    next->ability_instance->on_bought(*next, *run);
    EXPECT_DOUBLE_EQ(next->_permanent_buffs.get(Stat::CAST_CT), c.fires ? 2.0 : 0.0);
    EXPECT_EQ(avi->ability_instance->get_counter_value(*avi, run.get()), c.fires ? 0 : 2) << "the badge goes";
    // Arming again adds up; a second aviarab arms its own only after the purchase.
    avi->ability_instance->on_bought(*avi, *run);
    // After a charge that fired, arming starts again from 0 and gives 2. An unused charge of 2 is
    // added to and gives 4.
    EXPECT_EQ(avi->ability_instance->get_counter_value(*avi, run.get()), c.fires ? 2 : 4);
    if (std::string(c.bought) == "aviarab") {
      // The newcomer is level 1 and its charge is still whole, so it did not spend it on its own
      // purchase.
      EXPECT_EQ(next->ability_instance->get_counter_value(*next, run.get()), 1);
    }
  }
}

TEST_F(HaruneTier2, ShinyAviarabEnchantsTheShopForFlyersAndShowsNoBadge) {
  const MonsterRef avi = make_species("aviarab", 3, true);
  RunRef run = board({avi});
  avi->ability_instance->on_bought(*avi, *run);
  // The shiny puts its level, here 3, into the shop enchantment for flying creatures. It leaves no
  // charge behind, which is why icon and value stay empty.
  EXPECT_DOUBLE_EQ(run->get_shop_type_perm_buff("flying", "cast_ct"), 3.0);
  EXPECT_TRUE(avi->get_pending_buy_charges().empty());
  EXPECT_EQ(avi->ability_instance->get_counter_icon(), "");
  EXPECT_EQ(avi->ability_instance->get_counter_value(*avi, run.get()), 0);
}

// --- Blessom. ---

TEST_F(HaruneTier2, BlessomBlessesTheShelfOnceARoundButNotInItsArrivalRound) {
  struct Step {
    int round;
    double blessed;  // damage each fresh offer gains when the shop opens
  };
  const MonsterRef bless = make_species("blessom", 2);
  RunRef run = board({bless});
  run->current_round = 5;
  // Records round 5 as the round of arrival, and this is what makes the first step below give
  // nothing.
  bless->ability_instance->on_acquired(*bless, *run);
  // Round 5 is the arrival, round 6 blesses once, the second opening in round 6 finds the blessing
  // already spent, and round 7 blesses again. At level 2 the blessing is 100.
  for (const Step& s : {Step{5, 0}, Step{6, 100}, Step{6, 0}, Step{7, 100}}) {
    SCOPED_TRACE("round " + std::to_string(s.round));
    run->current_round = s.round;
    // The shelf is refilled for each step, so the amounts do not carry over from the step before.
    // The empty slot in the middle has to be passed over.
    run->shop_content = {make_species("lamplet"), ShelfContent{}, make_species("rubbin", 2)};
    bless->ability_instance->on_shop_ready(*bless, *run);
    for (size_t i : {size_t{0}, size_t{2}}) {
      const MonsterRef offer = std::get<MonsterRef>(run->shop_content[i]);
      EXPECT_DOUBLE_EQ(offer->_permanent_buffs.get(Stat::DAMAGE), s.blessed);
      // The blessing is written in two places, the offer's permanent buffs and a record on its
      // blackboard. The two have to agree.
      EXPECT_DOUBLE_EQ(dict_real(dict_object(offer->blackboard, run_keys::SHOP_INSTANCE_PERM_BUFFS), "damage", 0.0),
                       s.blessed);
    }
  }
  EXPECT_EQ(dict_int(bless->blackboard, BlessomAbility::LAST_ROUND_KEY), 7);
}

TEST_F(HaruneTier2, MergedBlessomsKeepTheLaterBlessingAndAnArrivalOnlyWhenBothAgree) {
  struct Case {
    int arrived_a, arrived_b;
    int last_a, last_b;
    bool keeps_arrival;
  };
  // In the first case the arrivals 5 and 3 differ, so the key is dropped, and the later blessing
  // is max(0, 4) = 4. In the second both say 5, the key stays, and max(2, 1) = 2.
  for (const Case& c : {Case{5, 3, 0, 4, false}, Case{5, 5, 2, 1, true}}) {
    const MonsterRef a = make_species("blessom");
    const MonsterRef b = make_species("blessom");
    a->blackboard[BlessomAbility::ARRIVED_ROUND_KEY] = c.arrived_a;
    b->blackboard[BlessomAbility::ARRIVED_ROUND_KEY] = c.arrived_b;
    a->blackboard[BlessomAbility::LAST_ROUND_KEY] = c.last_a;
    b->blackboard[BlessomAbility::LAST_ROUND_KEY] = c.last_b;
    a->combine_with(*b);
    // Checks that the key is present at all, not which round it holds: a missing arrival is how a
    // merged creature becomes free to bless at once.
    EXPECT_EQ(a->blackboard.contains(BlessomAbility::ARRIVED_ROUND_KEY), c.keeps_arrival) << c.arrived_b;
    EXPECT_EQ(dict_int(a->blackboard, BlessomAbility::LAST_ROUND_KEY), std::max(c.last_a, c.last_b));
  }
  // A merged blessom that arrived in round 5 beside one from round 3 blesses in round 5.
  const MonsterRef a = make_species("blessom");
  const MonsterRef b = make_species("blessom");
  a->blackboard[BlessomAbility::ARRIVED_ROUND_KEY] = 5;
  b->blackboard[BlessomAbility::ARRIVED_ROUND_KEY] = 3;
  a->combine_with(*b);
  RunRef run = board({a});
  run->current_round = 5;
  run->shop_content = {make_species("lamplet")};
  a->ability_instance->on_shop_ready(*a, *run);
  // Round 5 would have been the arrival round of the first one, yet the blessing comes. It is the
  // level-1 amount of 50, since combine_with merges the stored state without raising the level
  // here.
  EXPECT_DOUBLE_EQ(std::get<MonsterRef>(run->shop_content[0])->_permanent_buffs.get(Stat::DAMAGE), 50.0);
}

// --- Cinnabark. ---

TEST_F(HaruneTier2, CinnabarkShieldsByTheEnemysPoisonStacks) {
  struct Case {
    int level;
    bool shiny;
    int stacks;
    double shield;
  };
  // At level 2 a stack is worth 2 shield, so 10 give 20 and 3 give 6. Level 4 pays 6 a stack, 60
  // for ten. The shiny gets a fifth more, 20 * 1.2 = 24.
  const Case cases[] = {{2, false, 0, 0}, {2, false, 10, 20}, {2, false, 3, 6}, {4, false, 10, 60}, {2, true, 10, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stacks) + " stacks at level " + std::to_string(c.level) + (c.shiny ? " shiny" : ""));
    const MonsterRef cin = make_species("cinnabark", c.level, c.shiny);
    auto sim = battle(board({cin}), idle_board());
    sim->data->team_poison[0] = 50;  // its own team's poison counts for nothing
    sim->data->team_poison[1] = c.stacks;
    sim->refresh_battle_buffs();
    // Compared with a small tolerance because the shiny's factor need not come out exact in
    // floating point.
    EXPECT_NEAR(cin->get_ongoing_total(Stat::SHIELD), c.shield, 1e-9);
  }
  // The shield follows the stacks as they change.
  const MonsterRef cin = make_species("cinnabark", 2);
  auto sim = battle(board({cin}), idle_board());
  sim->data->team_poison[1] = 10;
  sim->refresh_battle_buffs();
  sim->data->team_poison[1] = 1;
  sim->refresh_battle_buffs();
  // The refresh replaces the old amount: one stack gives 2, where adding to the previous 20 would
  // give 22.
  EXPECT_NEAR(cin->get_ongoing_total(Stat::SHIELD), 2.0, 1e-9);
  EXPECT_NE(describe(cin).find("200%"), std::string::npos) << describe(cin);
}

TEST_F(HaruneTier2, CinnabarkAskedAfterItsBattleIsGoneGivesNothing) {
  const MonsterRef cin = make_species("cinnabark", 2);
  // The deep copy fights the battle that gets destroyed, so the original comes to the second part
  // of the test without traces of it.
  const MonsterRef watched = cin->duplicate_deep();
  std::shared_ptr<Ability> ability;
  {
    RunRef side = board({watched});
    auto sim = battle(side, idle_board());
    // Taking a shared pointer here lets the ability outlive the inner scope, at whose end the
    // battle and its side are gone.
    ability = unit(*sim, 0, 0).ability_instance;
    sim->data->team_poison[1] = 10;
    tick(*sim, 3);
  }
  ASSERT_TRUE(ability);
  auto* bark = dynamic_cast<CinnabarkAbility*>(ability.get());
  ASSERT_NE(bark, nullptr);
  // With the battle gone there is no enemy to ask, and the answer has to be 0 stacks instead of
  // the 10 set before or a read of freed memory.
  EXPECT_EQ(bark->enemy_poison_stacks(), 0);
  EXPECT_FALSE(ability->get_description(*watched).empty());
  const OngoingUnits none;
  // Clears whatever the battle left on the creature, so the final 0 speaks for the cleanup and
  // update called after it.
  watched->reset_ongoing_modifiers();
  ability->on_ongoing_cleanup(*watched, none);
  ability->on_ongoing_update(*watched, none);
  EXPECT_DOUBLE_EQ(watched->get_ongoing_total(Stat::SHIELD), 0.0);

  // A battle that is over reads as gone as well.
  RunRef side = board({cin});
  auto sim = battle(side, idle_board());
  sim->data->team_poison[1] = 10;
  auto* live = dynamic_cast<CinnabarkAbility*>(unit(*sim, 0, 0).ability_instance.get());
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->enemy_poison_stacks(), 10);
  // The battle object still exists here and still holds 10 stacks. The flag alone has to turn the
  // answer to 0.
  sim->data->battle_over = true;
  EXPECT_EQ(live->enemy_poison_stacks(), 0);
}

// --- Knockouts. ---

TEST_F(HaruneTier2, EmburnStokesOnEveryTeamKnockoutItsOwnAndThoseAfterIt) {
  const MonsterRef emb = make_species("emburn", 2);
  auto sim = battle(board({emb, make_species("lamplet"), make_species("lamplet")}), board({make_species("lamplet")}));
  struct Step {
    const char* what;
    int team, slot;
    bool protect;
    double burn_after;
  };
  // At level 2 a knockout on its own team is worth 6 burn. The enemy and the saved ally add
  // nothing, so the total runs 0, 6, 6, 12, 18. The steps share one battle, and the last one
  // happens after emburn itself went down.
  const Step steps[] = {
      {"an enemy", 1, 0, false, 0},
      {"an ally", 0, 1, false, 6},
      {"a saved ally", 0, 2, true, 6},
      {"itself", 0, 0, false, 12},
      {"an ally while down", 0, 2, false, 18},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    BattleUnit& victim = unit(*sim, s.team, s.slot);
    // Written for each step, also as 0, so a charge set in an earlier step cannot save a later
    // victim. Slot 2 is saved in the third step and goes down in the last.
    victim.protect = s.protect ? 1 : 0;
    // The result is left unread because it differs by step: a saved unit is not a knockout. The
    // burn total below is what decides.
    sim->handle_unit_death(victim);
    EXPECT_DOUBLE_EQ(emb->_permanent_buffs.get(Stat::BURN), s.burn_after);
  }
  // The shiny catches a fifth more, rounded.
  const MonsterRef shiny = make_species("emburn", 2, true);
  auto alone = battle(board({shiny, make_species("lamplet")}), idle_board());
  ASSERT_TRUE(alone->handle_unit_death(unit(*alone, 0, 0)));
  // 6 * 1.2 = 7.2 is rounded to 7, and here the knockout is its own.
  EXPECT_DOUBLE_EQ(shiny->_permanent_buffs.get(Stat::BURN), 7);
}

TEST_F(HaruneTier2, NekoffinLeavesTrinketsWithPuttingBackAndNoneFromAnEmptyPool) {
  struct Case {
    const char* what;
    int level;
    bool shiny;
    bool empty_pool;
    size_t granted;
    int tier;
  };
  // Level 4 gives 12 trinkets and may repeat one, since each is drawn from the full pool. The
  // shiny draws from tier 2 instead of tier 1.
  const Case cases[] = {
      {"level 1", 1, false, false, 1, 1},
      {"level 4", 4, false, false, 12, 1},
      {"shiny level 2", 2, true, false, 2, 2},
      {"no grantable trinket", 4, false, true, 0, 1},
  };
  // Junk is not among the trinkets that can be granted, so a database with junk alone amounts to
  // an empty pool. The creature must then leave nothing behind, even at level 4.
  const TrinketPool junk_only({"t1_junk.json"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The database service has to be in place before the knockout, because the draw goes through
    // it.
    if (c.empty_pool)
      services().create<GameDatabase>(junk_only.root());
    else
      services().create<GameDatabase>();
    const MonsterRef neko = make_species("nekoffin", c.level, c.shiny);
    auto sim = battle(board({neko, make_species("lamplet")}), idle_board());
    ASSERT_TRUE(sim->handle_unit_death(unit(*sim, 0, 0)));
    const std::vector<std::string>& held = sim->run_of(0).trinkets().held;
    EXPECT_EQ(held.size(), c.granted);
    for (const std::string& id : held) {
      EXPECT_EQ(tier_of(database(), id), c.tier) << id;
      EXPECT_NE(id, "junk");
    }
    // Taken down at the end of each case, so the next one can install a database with its own
    // trinket pool.
    services().destroy<GameDatabase>();
  }
}

// --- Victories. ---

TEST_F(HaruneTier2, PawsperityDrawsDifferentVictoryTrinketsFromTheRunsSource) {
  struct Case {
    const char* what;
    int level;
    bool shiny;
    bool one_trinket_pool;
    size_t granted;
    int tier;
  };
  // In the first case level 2 asks for more than the pool can give: one grantable trinket exists,
  // and since nothing is put back, 1 is granted. Level 4 finds 6 different ones.
  const Case cases[] = {
      {"level 2 with one trinket to find", 2, false, true, 1, 1},
      {"level 4", 4, false, false, 6, 1},
      {"shiny level 1", 1, true, false, 1, 2},
  };
  // Two files, but junk is not granted, so the boxing glove is the one trinket left to find.
  const TrinketPool one({"t1_junk.json", "t1_boxing_glove.json"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.one_trinket_pool)
      services().create<GameDatabase>(one.root());
    else
      services().create<GameDatabase>();
    const MonsterRef paws = make_species("pawsperity", c.level, c.shiny);
    RunRef run = board({paws}, 41);
    // The position of the run's random source before the victory, to be compared with the position
    // after it.
    const int64_t seq = dict_int(run->blackboard, run_keys::RUN_RNG_SEQ, 0);
    paws->ability_instance->on_victory(*paws, *run);
    const std::vector<std::string> held = run->trinkets().held;
    EXPECT_EQ(held.size(), c.granted);
    EXPECT_EQ(std::set<std::string>(held.begin(), held.end()).size(), held.size()) << "no putting back";
    for (const std::string& id : held) EXPECT_EQ(tier_of(database(), id), c.tier) << id;
    if (c.one_trinket_pool) {
      EXPECT_EQ(held, std::vector<std::string>{"boxing_glove"});
    }
    // The source moves on by exactly one step whether 1 or 6 trinkets were granted, so later draws
    // of the run do not depend on how many were found.
    EXPECT_EQ(dict_int(run->blackboard, run_keys::RUN_RNG_SEQ, 0), seq + 1) << "one draw of the run's source";
    // A run of the same seed finds the same trinkets.
    const MonsterRef twin = make_species("pawsperity", c.level, c.shiny);
    // The same seed and the same creature in a fresh run must lead to the same trinkets in the
    // same order, since the two lists are compared whole.
    RunRef again = board({twin}, 41);
    twin->ability_instance->on_victory(*twin, *again);
    EXPECT_EQ(again->trinkets().held, held);
    services().destroy<GameDatabase>();
  }
}

TEST_F(HaruneTier2, PawsperityRelayedInBattleHandsItsTrinketToTheBattleAtOnce) {
  services().create<GameDatabase>();
  const MonsterRef paws = make_species("pawsperity");
  auto sim = battle(board({paws, make_species("lamplet")}), idle_board());
  RunData& side = sim->run_of(0);
  // The victory effect is triggered in the middle of a battle, with the battle's own side as the
  // run. The trinket has to be among that side's holdings right after the call.
  relay_victory(*sim, unit(*sim, 0, 0), side);
  ASSERT_EQ(side.trinkets().held.size(), 1u);
  EXPECT_EQ(tier_of(database(), side.trinkets().held[0]), 1);
}

TEST_F(HaruneTier2, KappowGainsALevelPerVictoryPastFourButMergesStopAtThree) {
  struct Case {
    bool shiny;
    double per_level;
  };
  for (const Case& c : {Case{false, 150}, Case{true, 180}}) {
    SCOPED_TRACE(c.shiny ? "shiny" : "plain");
    const MonsterRef kap = make_species("kappow", 4, c.shiny);
    // The level-4 damage is the reference. Two victories lead to level 6 and add twice the step:
    // 300 for the plain one and 360 for the shiny.
    const double damage4 = kap->get_stat(Stat::DAMAGE);
    RunRef run = board({kap, make_species("frillet")});
    kap->ability_instance->on_victory(*kap, *run);
    kap->ability_instance->on_victory(*kap, *run);
    EXPECT_EQ(kap->level, 6);
    EXPECT_DOUBLE_EQ(kap->get_stat(Stat::DAMAGE), damage4 + 2 * c.per_level);
    EXPECT_EQ(kap->get_max_level(), MonsterInstance::UNCAPPED_MAX_LEVEL);
    // The two answers differ on purpose: the level itself may rise to the uncapped maximum, but
    // that does not open the way for endless merges as it does for swoonet.
    EXPECT_FALSE(kap->ability_instance->has_unlimited_levels()) << "merges stop at level 3";
  }
  // At the maximum it stays.
  const MonsterRef top = make_species("kappow");
  top->level_up(MonsterInstance::UNCAPPED_MAX_LEVEL);
  RunRef run = board({top});
  top->ability_instance->on_victory(*top, *run);
  // A victory at the maximum must not push the level beyond it.
  EXPECT_EQ(top->level, MonsterInstance::UNCAPPED_MAX_LEVEL);
  // An ally hears of the level gained (dewlotl grows on every other level-up).
  const MonsterRef kap = make_species("kappow", 2);
  const MonsterRef dew = make_species("frillet", 3);
  RunRef beside = board({kap, dew});
  kap->ability_instance->on_victory(*kap, *beside);
  EXPECT_EQ(kap->level, 3);
  // The level from the victory is announced like any other level-up, so the dewlotl beside it
  // gains its plain amount of 40 once.
  EXPECT_DOUBLE_EQ(dew->_permanent_buffs.get(Stat::DAMAGE), 40);
}

TEST_F(HaruneTier2, ALevel9999KappowFightsToAnEndWithinTheTickCap) {
  // The creature is read from a row as an opponent's data would bring it, so the extreme level has
  // to survive the reading as well as the battle.
  const Dict row = Dict::array({Dict{{"species_id", "kappow"}, {"level", MonsterInstance::UNCAPPED_MAX_LEVEL}}});
  const MonsterList read = utils::deserialize_monsters(row);
  ASSERT_EQ(read.size(), 1u);
  const MonsterRef huge = read[0];
  ASSERT_TRUE(huge && huge->data);
  EXPECT_EQ(huge->level, MonsterInstance::UNCAPPED_MAX_LEVEL);
  auto sim = battle(board({huge, make_species("sukoi", 4)}), board({make_species("bonshell", 4)}));
  const int ticks = sim->run_to_end();
  EXPECT_LE(ticks, BattleSimulation::MAX_TICKS);
  EXPECT_TRUE(sim->data->battle_over);
  for (const BattleUnitRef& u : sim->data->battle_units)
    for (int stat : {Stat::DAMAGE, Stat::CAST_CT, Stat::SHIELD}) {
      // Checked besides the upper limit because negative infinity would satisfy the comparison
      // that follows.
      EXPECT_TRUE(std::isfinite(u->get_stat(stat)));
      EXPECT_LE(u->get_stat(stat), Stat::MAX_STAT_VALUE);
    }
}

// --- Sukoi. ---

TEST_F(HaruneTier2, SukoiLiftsTheAllyAboveForTheBattleUpToItsCap) {
  struct Case {
    const char* what;
    bool shiny;
    int level;
    const char* ally;
    int ally_level;
    int casts;
    bool down;
    int ally_after;
    const char* ally_species_after;
  };
  // The plain one lifts up to level 3, the shiny up to level 4. Below level 4 the first cast alone
  // lifts, so 1 becomes 2 after three casts. At level 4 each cast lifts until the cap: 1, 2, 3 and
  // then no more. The shiny with five casts goes 1, 2, 3, 4 and wastes the last two.
  const Case cases[] = {
      {"plain level 2 under a level 2", false, 2, "lamplet", 2, 3, false, 3, "lamplet"},
      {"plain level 2, first cast only", false, 2, "lamplet", 1, 3, false, 2, "lamplet"},
      {"plain level 4, every cast to the cap", false, 4, "lamplet", 1, 3, false, 3, "lamplet"},
      {"plain leaves a level 3 alone", false, 4, "lamplet", 3, 2, false, 3, "lamplet"},
      {"shiny lifts a level 3", true, 2, "lamplet", 3, 2, false, 4, "lamplet"},
      {"shiny level 4 up to 4", true, 4, "lamplet", 1, 5, false, 4, "lamplet"},
      {"a battle evolution", false, 1, "beetbud", 2, 1, false, 3, "beetdown"},
      {"knocked out", false, 4, "lamplet", 1, 2, true, 1, "lamplet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MonsterRef suk = make_species("sukoi", c.level, c.shiny);
    const MonsterRef above = make_species(c.ally, c.ally_level);
    const MonsterRef beside = make_species("lamplet", 1);
    // Slots run three to a row, so index 3 is the ally above slot 0. The lamplet in slot 1 is
    // there to show that a neighbour in the same row gets nothing.
    RunRef side = board({suk, beside, nullptr, above});
    auto sim = battle(side, idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    if (c.down) {
      ASSERT_TRUE(sim->handle_unit_death(me));
    }
    // The cast hook is called directly, which fixes the number of casts without waiting for the
    // creature's timer.
    for (int i = 0; i < c.casts; ++i) me.ability_instance->on_cast(*sim, me);
    EXPECT_EQ(above->level, c.ally_after);
    EXPECT_EQ(above->data->id, c.ally_species_after);
    EXPECT_EQ(beside->level, 1) << "only the ally above";
    // The level was lent for the battle, and so was an evolution it brought. After the two
    // restores the beetdown of the seventh case is a level-2 beetbud again.
    side->restore_battle_levels();
    side->restore_battle_transforms(true);
    EXPECT_EQ(above->level, c.ally_level) << "the level comes back down";
    EXPECT_EQ(above->data->id, c.ally);
  }
}

TEST_F(HaruneTier2, SukoiHighlightsTheOccupiedSlotAboveOnTheTeamOnly) {
  const MonsterRef suk = make_species("sukoi");
  RunRef run =
      board({suk, make_species("lamplet"), nullptr, make_species("lamplet"), nullptr, make_species("lamplet")});
  // Slot 0 points at slot 3, which is occupied. Slot 1 would point at slot 4, which is empty, so
  // nothing is lit up, and a place on the bench has no ally above.
  EXPECT_EQ(suk->ability_instance->get_synergy_team_indices(*suk, *run, "team", 0), (SynergyIndices{{3}, {}}));
  EXPECT_EQ(suk->ability_instance->get_synergy_team_indices(*suk, *run, "team", 1), (SynergyIndices{{}, {}}));
  EXPECT_EQ(suk->ability_instance->get_synergy_team_indices(*suk, *run, "bench", 0), (SynergyIndices{{}, {}}));
  EXPECT_EQ(describe(suk), tr("monster.ability.sukoi"));
  const MonsterRef top = make_species("sukoi", 4, true);
  // The shiny at level 4 has a text of its own, different from the general one checked above.
  EXPECT_NE(describe(top).find(tr("monster.ability.sukoi_shiny_max")), std::string::npos);
}

// --- Families. ---

TEST_F(HaruneTier2, BonshellHardensOnEachCastAndBrimtoadSoaksAtBattleStart) {
  const MonsterRef shell = make_species("bonshell", 2, true);
  const MonsterRef toad = make_species("brimtoad", 4);
  auto sim = battle(board({shell, toad}), idle_board());
  // Both amounts are there as soon as the battle is set up, before any tick, and they are
  // permanent buffs, not modifiers of the battle.
  EXPECT_DOUBLE_EQ(toad->_permanent_buffs.get(Stat::BURN), 48);
  EXPECT_DOUBLE_EQ(toad->_permanent_buffs.get(Stat::POISON), 48);
  BattleUnit& me = unit(*sim, 0, 0);
  me.ability_instance->on_cast(*sim, me);
  me.ability_instance->on_cast(*sim, me);
  tick(*sim, 60);  // the buffs land after their short visual delay
  // Two casts at 168 make 336, for damage and shield alike. They are read as battle modifiers, so
  // they do not belong to the creature for good.
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::DAMAGE), 2 * 168.0);
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::SHIELD), 2 * 168.0);
}

// --- Committed and watched runs agree. ---

TEST_F(HaruneTier2, CommittedAndWatchedBattlesAgreeOnBoardsOfTheTier) {
  services().create<GameDatabase>();
  Rotation rotation;
  rotation.boards = {
      {"aviarab", "blessom", "bonshell", "sukoi", "lamplet", "brimtoad"},
      {"cinnabark", "emburn", "kappow", "nekoffin", "pawsperity", "toximoth"},
      {"sukoi", "nekoffin", "emburn", "beetbud", "rattleghast", "cinnabark"},
      {"brimtoad", "pipskull", "nekoffin", "kappow", "sukoi", "emburn"},
  };
  rotation.first_seed = 700;
  rotation.opponent_seed = 29;
  // Gives one side a trinket to start with and leaves the other side alone, so the comparison of
  // holdings below does not begin from empty lists.
  rotation.adjust = [](RunData& a, RunData&) { a.trinkets().held = {"junk"}; };
  for (size_t b = 0; b < rotation.boards.size(); ++b) {
    RunRef committed, watched;
    // A fatal failure inside the helper ends just the helper. The wrapper ends the test too,
    // before the two runs are dereferenced below.
    ASSERT_NO_FATAL_FAILURE(expect_rotation_agrees(rotation, b, &committed, &watched));
    EXPECT_EQ(committed->trinkets().held, watched->trinkets().held) << "knockout trinkets drawn alike";
  }
}

// --- Through the real purchase path, across a save and reload. ---

class HaruneTier2Run : public HeadlessRunTest {
 protected:
  // Turns the creature offered in shelf slot `slot` into `species_id`.
  MonsterRef stock(int slot, const std::string& species_id) {
    // A reference into the live shelf: the creature on offer is changed in place, so the purchase
    // later goes through with the altered one.
    const ShelfContent& offer = driver->shop()->current_shop_items[static_cast<size_t>(slot)];
    const MonsterRef* m = std::get_if<MonsterRef>(&offer);
    // The fatal form of this check cannot be used in a function that returns a value. The failure
    // is recorded here and the null return leaves it to the caller to stop.
    EXPECT_TRUE(m && *m) << "slot " << slot;
    if (!m || !*m) return nullptr;
    (*m)->change_species(GameDatabase::get().get_species_by_id(species_id));
    (*m)->set_shiny(false);  // a shiny's ability differs
    // The very creature on the shelf is handed back, so the test can go on watching it after it
    // has been bought.
    return *m;
  }
  // The owned creatures of a species, team then bench.
  MonsterList owned(const std::string& species_id) {
    MonsterList out;
    const RunRef run = driver->run();
    for (const auto* list : {&run->team, &run->bench})
      for (const MonsterRef& m : *list)
        if (m && m->data && m->data->id == species_id) out.push_back(m);
    return out;
  }
  // Asked without a run: the badge value has to come from the creature's own stored charges.
  static int badge(const MonsterRef& m) { return m->ability_instance->get_counter_value(*m, nullptr); }
  void reload(int step_no) {
    // Restarts from the saved run and compares before and after. The shop may be closed after that
    // and is then opened again, so the callers can read the shelf.
    restart_and_compare(driver->step(), step_no);
    if (!driver->shop_open()) {
      ASSERT_TRUE(driver->open_shop().ok());
    }
  }
};

TEST_F(HaruneTier2Run, BuyChargesAndShelfBlessingsGoThroughPurchasesAndSurviveAReload) {
  // A trainer who leaves purchases alone (a painter may make the lamplet fly)
  // and plain creatures: the run's seed picks neither.
  RunStart start;
  start.set_id = "harune";
  start.trainer_id = "youngster_m";
  ASSERT_TRUE(driver->start_run(start).ok());
  ASSERT_TRUE(driver->open_shop().ok());
  // Set by hand so that the four purchases below do not fail for lack of gold.
  driver->run()->gold = 60;
  const MonsterRef first = stock(0, "aviarab");
  const MonsterRef plain = stock(1, "lamplet");
  const MonsterRef second = stock(2, "aviarab");
  // The creature is not kept in a variable because it is looked up among the owned ones after the
  // purchase.
  stock(3, "blessom");
  ASSERT_TRUE(first && plain && second);

  ASSERT_TRUE(driver->buy(0).ok());
  // The purchase itself arms the charge, 1 at level 1. The lamplet leaves it at 1, and the second
  // aviarab uses it up and arms its own.
  EXPECT_EQ(badge(first), 1);
  ASSERT_TRUE(driver->buy(1).ok());
  EXPECT_DOUBLE_EQ(plain->_permanent_buffs.get(Stat::CAST_CT), 0.0) << "lamplet is not flying";
  EXPECT_EQ(badge(first), 1);
  ASSERT_TRUE(driver->buy(2).ok());
  EXPECT_DOUBLE_EQ(second->_permanent_buffs.get(Stat::CAST_CT), 1.0) << "the second aviarab flies";
  EXPECT_EQ(badge(first), 0) << "the badge goes once the charge fired";
  EXPECT_EQ(badge(second), 1) << "its own charge waits for the next purchase";
  ASSERT_TRUE(driver->buy(3).ok());
  // Remembered for two checks: the arrival mark on the blessom now, and the proof of a later round
  // after the battle.
  const int bought_round = driver->run()->current_round;
  ASSERT_EQ(owned("blessom").size(), 1u);
  EXPECT_EQ(dict_int(owned("blessom")[0]->blackboard, BlessomAbility::ARRIVED_ROUND_KEY), bought_round);

  reload(1);
  {
    // Looked up again in the reloaded run, not through the variables from before the restart.
    const MonsterList avis = owned("aviarab");
    ASSERT_EQ(avis.size(), 2u);
    std::multiset<int> badges;
    std::multiset<double> casts;
    for (const MonsterRef& m : avis) {
      badges.insert(badge(m));
      casts.insert(m->_permanent_buffs.get(Stat::CAST_CT));
    }
    // Compared as multisets, so the order of the two does not matter: one charge has fired and one
    // is waiting, and one of them carries the extra cast.
    EXPECT_EQ(badges, (std::multiset<int>{0, 1})) << "the armed charge is saved";
    EXPECT_EQ(casts, (std::multiset<double>{0.0, 1.0}));
  }
  // Reopening the shop of the arrival round blesses nothing.
  for (const ShelfContent& c : driver->shop()->current_shop_items)
    if (const MonsterRef* m = std::get_if<MonsterRef>(&c); m && *m) {
      // The blessom is owned and the shop is open again, but it is still the round it arrived in.
      // The offers must not even have the record.
      EXPECT_FALSE((*m)->blackboard.contains(run_keys::SHOP_INSTANCE_PERM_BUFFS));
    }

  ASSERT_TRUE(driver->begin_battle().ok());
  ASSERT_TRUE(driver->finish_battle().ok());
  // Choices between the battle and the next shop depend on the run, so the first option is taken
  // wherever one comes up. The guard ends the loop after ten passes if the shop is not reached.
  for (int guard = 0; guard < 10 && driver->step() != DriverStep::SHOP; ++guard) {
    if (driver->step() == DriverStep::TRINKET_SELECT) driver->choose_trinket(0);
    if (driver->step() == DriverStep::EVENT) driver->choose_event(0);
    if (driver->step() == DriverStep::MASK_SELECT) driver->choose_mask(0);
  }
  // The names are compared instead of the bare values so that a failure tells which step the run
  // got stuck in.
  ASSERT_EQ(driver_step_name(driver->step()), driver_step_name(DriverStep::SHOP));
  ASSERT_TRUE(driver->open_shop().ok());
  ASSERT_GT(driver->run()->current_round, bought_round);
  // An offer without the record is listed as 0 instead of being left out, so an unblessed one
  // fails the check for 50 below.
  auto blessings = [&] {
    std::vector<double> out;
    for (const ShelfContent& c : driver->shop()->current_shop_items)
      if (const MonsterRef* m = std::get_if<MonsterRef>(&c); m && *m)
        out.push_back(dict_real(dict_object((*m)->blackboard, run_keys::SHOP_INSTANCE_PERM_BUFFS), "damage", 0.0));
    return out;
  };
  const std::vector<double> blessed = blessings();
  // Without this check an empty shelf would let the loop below pass without having compared
  // anything.
  ASSERT_FALSE(blessed.empty());
  for (double d : blessed) EXPECT_DOUBLE_EQ(d, 50.0);

  // The reload keeps the blessing once (the save comparison sees any second one).
  reload(2);
  EXPECT_EQ(blessings(), blessed);
  int slot = -1;
  // Takes the first slot that holds a creature, since the shelf is not arranged by the test this
  // time.
  for (int i = 0; i < ShopManager::MONSTER_SLOTS && slot < 0; ++i)
    if (std::holds_alternative<MonsterRef>(driver->shop()->current_shop_items[static_cast<size_t>(i)])) slot = i;
  ASSERT_GE(slot, 0);
  const MonsterRef offer = std::get<MonsterRef>(driver->shop()->current_shop_items[static_cast<size_t>(slot)]);
  const double damage = offer->_permanent_buffs.get(Stat::DAMAGE);
  // At least 50, because the offer may carry other permanent damage besides the blessing. The
  // exact value is remembered and must be unchanged by the purchase.
  EXPECT_GE(damage, 50.0);
  driver->run()->gold = 20;
  ASSERT_TRUE(driver->buy(slot).ok());
  EXPECT_DOUBLE_EQ(offer->_permanent_buffs.get(Stat::DAMAGE), damage) << "the bought creature keeps its blessing";
  // Read at the very end, so that violations noted during the purchases, the battle or either
  // reload are included.
  EXPECT_TRUE(violations.empty()) << to_json(Dict(violations), 1);
}

}  // namespace
}  // namespace kelvari::testkit

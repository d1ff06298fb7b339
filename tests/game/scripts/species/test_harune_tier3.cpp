// The tier-3 harune species on the shipped content: the toxic buy charge,
// trinket counters, creatures that knock out or raise their allies, cast and
// charge relays, victories relayed after a loss, and texts that count lives.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/translation.h"
#include "game/battle/battle_replay.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/headless_run_fixture.h"
#include "game/scripts/species/set_harune/t3_steamscuttle/steamscuttle_ability.h"
#include "game/scripts/trinkets/trinket_fixture.h"
#include "game/shop/shop_manager.h"
#include "harune_fixture.h"

namespace kelvari::testkit {
namespace {

using HaruneTier3 = HaruneTest;

// Kept in alphabetical order, because the record test sorts the ids it finds in the pool and
// compares the two vectors element by element. A new species of this tier that belongs to the
// harune set alone has to be added here at its sorted place.
const std::vector<std::string>& tier3_species() {
  static const std::vector<std::string> ids = {"cordycant",  "dollhime", "kickrane",     "lumijel",
                                               "petrirex",   "pyrokami", "rhizuka",      "sarudo",
                                               "shikitsune", "sproach",  "steamscuttle", "vipair"};
  return ids;
}

// Effect summaries handed to on_monster_casted in place of a real cast. The two differ in the
// shield entry alone, so a different answer can come from nothing else. The rhizuka table keeps
// pointers to them, hence the namespace scope.
const EffectsSummary SHIELDING = {{"damage", 10}, {"shield", 5}};
const EffectsSummary PLAIN = {{"damage", 10}};

// --- Records and scripts. ---

TEST_F(HaruneTier3, EveryRecordLoadsItsScriptsAndTextsAndTheShopDrawsThem) {
  for (const std::string& id : tier3_species()) {
    SCOPED_TRACE(id);
    const SpeciesRef species = database().get_species_by_id(id);
    // Fatal, because the pointer is dereferenced right below; a missing record also ends the loop,
    // leaving the later ids unchecked.
    ASSERT_TRUE(species);
    EXPECT_EQ(species->tier, 3);
    EXPECT_TRUE(species->is_in_set("harune"));
    ASSERT_TRUE(species->shiny_data);
    EXPECT_NE(species->name(), species->name_key) << "untranslated name";
    for (bool shiny : {false, true}) EXPECT_TRUE(MonsterInstance::create(species, shiny)->ability_instance) << shiny;
    EXPECT_TRUE(description_faults(id).empty()) << to_json(Dict(description_faults(id)), 1);
  }
  std::vector<std::string> pool;
  // Species that belong to further sets are left out, so sharing a creature with another set does
  // not upset the comparison.
  for (const SpeciesRef& s : database().get_species_pool_by_tier(3, "harune"))
    if (s->tier == 3 && s->sets.size() == 1) pool.push_back(s->id);
  // Makes the check independent of the pool's own order. Comparing whole vectors also catches an
  // id that is drawn twice.
  std::sort(pool.begin(), pool.end());
  EXPECT_EQ(pool, tier3_species());
  EXPECT_TRUE(warnings().empty()) << to_json(Dict(warnings()), 1);
}

// --- Cordycant's charge. ---

TEST_F(HaruneTier3, CordycantArmsItsLevelsPoisonAndEveryRepeatAddsUp) {
  // armed is the total after all triggers, not the amount of one.
  struct Case {
    bool shiny;
    int level;
    int triggers;
    int armed;
  };
  // Plain level 1 arms 8, so two triggers arm 16. The shiny values round to whole poison: 8 x 1.2
  // = 9.6 becomes 10, and 96 x 1.2 = 115.2 becomes 115.
  const Case cases[] = {
      {false, 1, 1, 8}, {false, 4, 1, 96}, {false, 1, 2, 16},  // a repeated buying effect adds up
      {true, 1, 1, 10}, {true, 2, 1, 19},  {true, 4, 1, 115},  // times 1.2, halves away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shiny ? "shiny " : "") + "level " + std::to_string(c.level));
    const MonsterRef cord = make_species("cordycant", c.level, c.shiny);
    RunRef run = board({cord});
    EXPECT_EQ(cord->ability_instance->get_counter_value(*cord, run.get()), 0);
    // The hook is called directly, without a shop, so a second call stands for a buying effect
    // that is triggered again on the same creature.
    for (int i = 0; i < c.triggers; ++i) cord->ability_instance->on_bought(*cord, *run);
    EXPECT_EQ(cord->ability_instance->get_counter_value(*cord, run.get()), c.armed);
    EXPECT_NE(cord->ability_instance->get_counter_icon().find("poison_bubble_counter_icon.png"), std::string::npos);
    // The text names the amount of a single trigger while the counter holds the sum, hence the
    // division: 16 armed by two triggers still reads +8.
    EXPECT_NE(describe(cord).find("+" + std::to_string(c.armed / c.triggers)), std::string::npos) << describe(cord);
  }
}

// Plays a real run through the driver, since the charge has to pass through purchases, a save and
// a restart, which the direct hook calls above do not touch.
class CordycantShopRun : public HeadlessRunTest {
 protected:
  // Puts the creatures on the open shop's shelf, from slot 0.
  void shelve(const std::vector<std::string>& ids) {
    // The shelf is replaced in place, which needs write access to the shop that the driver hands
    // out.
    auto* shop = const_cast<ShopManager*>(driver->shop());
    ASSERT_TRUE(shop);
    RunData& run = *driver->run();
    for (size_t i = 0; i < ids.size(); ++i) {
      const MonsterRef m = MonsterInstance::create(GameDatabase::get().get_species_by_id(ids[i]));
      ASSERT_TRUE(m) << ids[i];
      shop->prepare_shelf_monster(*m);
      shop->current_shop_items[i] = m;
    }
    // Copied after the loop, so that the run's record of the shelf matches what the shop now
    // offers. The gold keeps the price from deciding whether a purchase succeeds.
    run.shop_content = shop->current_shop_items;
    run.gold = 100;
  }
  // Gives the first match by species id, or null when there is none, so callers assert the result
  // before using it.
  MonsterRef on_team(const std::string& id) {
    for (const MonsterRef& m : driver->run()->team)
      if (m && m->data->id == id) return m;
    return nullptr;
  }
  // Asks the driver for its run at each call, so it also works on the run that is resumed after
  // the restart.
  int counter(const MonsterRef& m) { return m->ability_instance->get_counter_value(*m, driver->run().get()); }
};

// Three purchases tell the story: cordycant's own arms the charge without using it up, the next
// creature takes all 8 poison, and the one after that gets nothing.
TEST_F(CordycantShopRun, TheChargeWaitsThroughARestartAndLandsOnTheNextPurchaseOnly) {
  ASSERT_TRUE(driver->start_run({}).ok());
  // A new run may or may not begin with a trainer choice, and the shop is opened after it in
  // either case.
  if (driver->step() == DriverStep::TRAINER_SELECT) {
    ASSERT_TRUE(driver->choose_trainer(0).ok());
  }
  ASSERT_TRUE(driver->open_shop().ok());
  // Empties every slot, so that there is room for the purchases and on_team can find no creature
  // but those bought here.
  for (MonsterRef& m : driver->run()->team) m = nullptr;
  for (MonsterRef& m : driver->run()->bench) m = nullptr;
  shelve({"cordycant"});
  ASSERT_TRUE(driver->buy(0).ok());
  const MonsterRef cord = on_team("cordycant");
  ASSERT_TRUE(cord);
  EXPECT_EQ(counter(cord), 8);
  EXPECT_FALSE(cord->get_pending_buy_charges().empty()) << "its own charge waits for the next purchase";

  game->manager().save_game();
  // The old driver goes before the restart and a new one is made after it. From here on cord
  // belongs to the earlier run, so the creature is looked up again instead of reused.
  driver.reset();
  ASSERT_TRUE(game->restart());
  make_driver();
  driver->resume();
  // The resumed run can already stand in an open shop, so it is opened just when needed.
  if (!driver->shop_open()) {
    ASSERT_TRUE(driver->open_shop().ok());
  }
  const MonsterRef loaded = on_team("cordycant");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(counter(loaded), 8) << "the armed charge comes back with the save";

  shelve({"kickrane", "sarudo"});
  ASSERT_TRUE(driver->buy(0).ok());
  const MonsterRef first = on_team("kickrane");
  ASSERT_TRUE(first);
  // The charge brings the toxic type along with the poison.
  EXPECT_TRUE(first->has_type("toxic"));
  EXPECT_DOUBLE_EQ(first->_permanent_buffs.get(Stat::POISON), 8);
  EXPECT_EQ(counter(loaded), 0) << "the badge goes with the charge";

  // Still slot 1: the first purchase does not move the remaining creature up the shelf.
  ASSERT_TRUE(driver->buy(1).ok());
  const MonsterRef second = on_team("sarudo");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->has_type("toxic"));
  EXPECT_DOUBLE_EQ(second->_permanent_buffs.get(Stat::POISON), 0) << "one charge, one purchase";
  // front() is evaluated only when the check fails, so an empty list is not read.
  EXPECT_TRUE(violations.empty()) << violations.front();
}

// --- Trinket counters. ---

TEST_F(HaruneTier3, DollhimeAndVipairGrowOncePerTrinketAlsoWhileDown) {
  struct Case {
    const char* species;
    bool shiny;
    int level;
    StatKey stat;
    double per_trinket;
  };
  // Gains for one trinket. The shiny dollhime's 120 is 100 x 1.2.
  const Case cases[] = {
      {"dollhime", false, 1, Stat::DAMAGE, 50},
      {"dollhime", true, 2, Stat::DAMAGE, 120},
      {"vipair", false, 4, Stat::POISON, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.species);
    // In the shop: once for each trinket the run gains.
    const MonsterRef m = make_species(c.species, c.level, c.shiny);
    RunRef run = board({m});
    // Comes before the trinket, so that this is the live run when the gain is triggered.
    make_live(run);
    run->add_trinket("junk");
    EXPECT_DOUBLE_EQ(m->_permanent_buffs.get(c.stat), c.per_trinket);

    // In battle: a grant of two gives two gains, also to a fallen unit.
    const MonsterRef fighter = make_species(c.species, c.level, c.shiny);
    auto sim = battle(board({fighter, make_species("lamplet")}), idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    // The fighter falls before any trinket arrives, so whatever it gains below it gains while
    // down. The lamplet beside it still stands and serves as the source of the grant.
    ASSERT_TRUE(sim->handle_unit_death(me));
    sim->add_trinkets_to_team(0, {"junk", "junk"}, &unit(*sim, 0, 1));
    // Read from the creature and not from its battle unit: the gain is a permanent one. For the
    // plain dollhime, two trinkets make 2 x 50 = 100.
    EXPECT_DOUBLE_EQ(fighter->_permanent_buffs.get(c.stat), 2 * c.per_trinket);
    sim->add_trinkets_to_team(1, {"junk"});
    EXPECT_DOUBLE_EQ(fighter->_permanent_buffs.get(c.stat), 2 * c.per_trinket) << "the enemy's trinkets count not";
  }
}

// --- Battle start and casts on the own team. ---

TEST_F(HaruneTier3, LumijelLiftsOnlyItsGrownStandingAllies) {
  for (bool shiny : {false, true}) {
    SCOPED_TRACE(shiny ? "shiny" : "plain");
    const MonsterRef lumi = make_species("lumijel", 2, shiny);
    const MonsterRef grown = make_species("lamplet", 3);
    const MonsterRef young = make_species("lamplet", 2);
    const MonsterRef fallen = make_species("lamplet", 4);
    RunRef side = board({lumi, grown, young, fallen});
    // The last argument holds the start phase back, so that slot 3 can be knocked out before
    // lumijel's effect looks for allies.
    auto sim = battle(side, idle_board(), false);
    ASSERT_TRUE(sim->handle_unit_death(unit(*sim, 0, 3)));
    sim->resolve_start_phase();
    // The shiny amount is 30 x 1.2 = 36, given to damage and heal alike.
    const double amount = shiny ? 36 : 30;
    EXPECT_DOUBLE_EQ(grown->_permanent_buffs.get(Stat::DAMAGE), amount);
    EXPECT_DOUBLE_EQ(grown->_permanent_buffs.get(Stat::HEAL), amount);
    // Each misses for its own reason: lumijel and the young ally are level 2, below the level 3
    // that qualifies, and the fallen one is high enough but down.
    for (const MonsterRef& m : {lumi, young, fallen}) {
      EXPECT_FALSE(m->_permanent_buffs.contains(Stat::DAMAGE)) << m->level;
      EXPECT_FALSE(m->_permanent_buffs.contains(Stat::HEAL)) << m->level;
    }
  }
}

TEST_F(HaruneTier3, PetrirexHardensOnlyForTheKnockoutsThatHappened) {
  // shield is the sum over one cast, and knockouts counts the allies that really fell.
  struct Case {
    bool shiny;
    int level;
    bool protect;
    int knockouts;
    double shield;
  };
  // Each knockout is worth 32 at level 1. Shiny amounts are rounded: 38.4 becomes 38, and 460.8
  // becomes 461, which two knockouts make 922.
  const Case cases[] = {
      {false, 1, false, 2, 64},  // both neighbours fall
      {false, 1, true, 1, 32},   // the protect charge is spent, that ally stands
      {true, 1, true, 1, 38},    // 32 x 1.2
      {true, 4, false, 2, 922},  // 384 x 1.2 = 461 each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shiny ? "shiny " : "") + std::to_string(c.knockouts));
    const MonsterRef rex = make_species("petrirex", c.level, c.shiny);
    // Slot 1: rex; its neighbours are 0, 2 and 4; slot 3 is not one.
    auto sim =
        battle(board({make_species("lamplet"), rex, make_species("lamplet"), make_species("lamplet")}), idle_board());
    // Slot 2 alone gets the charge, so slot 0 falls in every case and there is always at least one
    // knockout to pay for.
    unit(*sim, 0, 2).protect = c.protect ? 1 : 0;
    BattleUnit& me = unit(*sim, 0, 1);
    me.ability_instance->on_cast(*sim, me);
    EXPECT_TRUE(unit(*sim, 0, 0).is_dead());
    EXPECT_EQ(unit(*sim, 0, 2).is_dead(), !c.protect);
    // Holds in all cases: the charge was either spent by the cast or not there to begin with.
    EXPECT_EQ(unit(*sim, 0, 2).protect, 0);
    EXPECT_FALSE(unit(*sim, 0, 3).is_dead()) << "not a neighbour";
    EXPECT_FALSE(me.is_dead());
    EXPECT_DOUBLE_EQ(rex->_permanent_buffs.get(Stat::SHIELD), c.shield);
    // A second cast finds nobody left to knock out.
    if (!c.protect) {
      // Repeated only without protection. With it, slot 2 would still stand with its charge gone,
      // and a second cast would have someone to knock out.
      me.ability_instance->on_cast(*sim, me);
      EXPECT_DOUBLE_EQ(rex->_permanent_buffs.get(Stat::SHIELD), c.shield);
    }
  }
}

TEST_F(HaruneTier3, PyrokamiBurnsHotterWithEveryCast) {
  for (bool shiny : {false, true}) {
    const MonsterRef pyro = make_species("pyrokami", 2, shiny);
    auto sim = battle(board({pyro}), idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    me.ability_instance->on_cast(*sim, me);
    me.ability_instance->on_cast(*sim, me);
    // Two casts add up: 20 + 20 plain, 24 + 24 shiny.
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::BURN), shiny ? 48 : 40);
    EXPECT_FALSE(pyro->_permanent_buffs.contains(Stat::BURN)) << "for this battle only";
  }
}

TEST_F(HaruneTier3, RhizukaAnswersShieldCastsOfOtherSpeciesOnItsOwnTeam) {
  // caster_team 0 is rhizuka's own side, and answers says whether the cast should queue a trigger.
  struct Case {
    const char* what;
    int caster_team;
    const char* caster;
    const EffectsSummary* effects;
    bool rhizuka_down;
    bool answers;
  };
  const Case cases[] = {
      {"a shielding ally", 0, "rubbin", &SHIELDING, false, true},
      {"an ally without shield", 0, "rubbin", &PLAIN, false, false},
      {"another rhizuka", 0, "rhizuka", &SHIELDING, false, false},
      {"an enemy", 1, "rubbin", &SHIELDING, false, false},
      {"while rhizuka is down", 0, "rubbin", &SHIELDING, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunRef mine = board({make_species("rhizuka"), make_species(c.caster)});
    RunRef theirs = board({make_species(c.caster), make_species("lamplet")});
    auto sim = battle(mine, theirs);
    BattleUnit& me = unit(*sim, 0, 0);
    if (c.rhizuka_down) {
      ASSERT_TRUE(sim->handle_unit_death(me));
    }
    // Only the growth of the queue is compared, so triggers that were already waiting do not
    // matter.
    const size_t before = sim->pending_triggers().size();
    // The caster stands in slot 1 beside rhizuka on the own team, but in slot 0 on the enemy's.
    me.ability_instance->on_monster_casted(me, unit(*sim, c.caster_team, c.caster_team == 0 ? 1 : 0), *sim, *c.effects);
    // Rhizuka's own shielding cast is reported in every case and must add nothing, so the count
    // below covers both calls.
    me.ability_instance->on_monster_casted(me, me, *sim, SHIELDING);
    ASSERT_EQ(sim->pending_triggers().size(), before + (c.answers ? 1u : 0u));
    if (c.answers) {
      // The queued trigger is for rhizuka itself, not for the ally that cast. The fatal count
      // above guarantees that back() has an entry to read.
      EXPECT_EQ(sim->pending_triggers().back().first.get(), &me);
      EXPECT_NEAR(sim->pending_triggers().back().second, 0.2, 1e-9);
    }
  }
}

TEST_F(HaruneTier3, ShikitsuneRaisesAnAllyKnockedOutByACastOfTheSameStep) {
  // Petrirex and shikitsune cast on the same tick; petrirex's cast knocks out
  // their common neighbour, and shikitsune, though it stands first, waits for it.
  const MonsterRef kitsune = kelvari("shikitsune_ability", {}, caster_stats(), 2);
  // Given the same stats as shikitsune, so that both casts come due together.
  const MonsterRef rex = kelvari("petrirex_ability", {}, caster_stats());
  const MonsterRef ally = kelvari("", {}, idle_stats());
  // 0 shikitsune, 1 ally, 2 petrirex: the ally is next to both.
  auto sim = battle(board({kitsune, ally, rex}), idle_board());
  BattleUnit& between = unit(*sim, 0, 1);
  // Petrirex gains its shield for an ally that really fell, so the buff marks the knockout.
  // Finding the ally on its feet afterwards therefore means it was raised, not spared.
  const int ticks = tick_until(
      *sim, [&] { return rex->_permanent_buffs.contains(Stat::SHIELD); }, 200);
  ASSERT_GT(ticks, 0);
  EXPECT_FALSE(between.is_dead()) << "revived within the same step";
  EXPECT_NEAR(between.get_modifier_total(Stat::COOLDOWN_SPEED), 0.3, 1e-12);
  EXPECT_FALSE(unit(*sim, 0, 0).is_dead());
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 0).get_modifier_total(Stat::COOLDOWN_SPEED), 0.0) << "never itself";
}

TEST_F(HaruneTier3, SteamscuttleChargesEachFireOrWaterNeighbourOnceAndIsNeverCharged) {
  // 0 steamscuttle (level 2), 1 fire and water, 2 fire but no neighbour of 0, 3 a second steamscuttle,
  // 4 rock next to the second.
  const MonsterRef steam = make_species("steamscuttle", 2);
  auto sim = battle(board({steam, make_species("snapscald"), make_species("lamplet"), make_species("steamscuttle"),
                           make_species("rubbin")}),
                    idle_board());
  // Progress need not start at zero, so the values before the casts are kept and only the
  // difference is judged.
  std::vector<double> before;
  for (int i = 0; i < 5; ++i) before.push_back(unit(*sim, 0, i).cooldown_progress);
  // Both steamscuttles cast, so each has the chance to charge the other and must be refused.
  for (int slot : {0, 3}) {
    BattleUnit& caster = unit(*sim, 0, slot);
    caster.ability_instance->on_cast(*sim, caster);
  }
  // Slot 1 gets 2 from the level 2 caster; counting fire and water separately would give 4.
  const double expected[] = {0, 2, 0, 0, 0};  // once for both types; the steamscuttles refuse each other's
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(unit(*sim, 0, i).cooldown_progress - before[static_cast<size_t>(i)], expected[i], 1e-12) << i;
}

// --- Shop texts. ---

TEST_F(HaruneTier3, SteamscuttleShowsItsTimeAsTheShortestNumber) {
  struct Case {
    bool shiny;
    int level;
    const char* shown;
  };
  // Whole seconds show no decimal point, and the shiny times keep their fraction: 12 x 1.2 = 14.4.
  for (const Case& c : {Case{false, 1, "1"}, Case{false, 4, "12"}, Case{true, 1, "1.2"}, Case{true, 4, "14.4"}}) {
    const MonsterRef steam = make_species("steamscuttle", c.level, c.shiny);
    const std::string text = describe(steam);
    const std::string seconds = tr("ability.seconds", {{"seconds", c.shown}});
    // The bracket in front pins the start of the number, so a longer one that merely ends in the
    // expected digits does not pass.
    EXPECT_NE(text.find("]" + seconds + "[/color]"), std::string::npos) << text;
    EXPECT_NE(
        text.find("\n" + tr("monster.ability.charge_restrict",
                            {{"monster_name", "[color=#f1a73c]" + tr("monster.name.steamscuttle") + "[/color]"}})),
        std::string::npos)
        << text;
  }
  // Guards against a fraction padded with zeros.
  EXPECT_EQ(SteamscuttleAbility::time_text(2.4).find("2.4000"), std::string::npos);
}

TEST_F(HaruneTier3, SproachCountsTheLivesLostWhenBoughtAndSaysHowMany) {
  struct Case {
    int lost;
    double gain;
    const char* shown;
  };
  // Each lost life is worth 30 damage, so three give 90. The three rows also cover the wording for
  // none, one and several.
  for (const Case& c : {Case{0, 0, "(0 lives lost)"}, Case{1, 30, "(1 life lost)"}, Case{3, 90, "(3 lives lost)"}}) {
    SCOPED_TRACE(c.lost);
    const MonsterRef roach = make_species("sproach");
    RunRef run = board({roach});
    // Set before on_bought, which turns the count into damage at the moment of purchase.
    run->vitals().lives_lost = c.lost;
    make_live(run);
    roach->ability_instance->on_bought(*roach, *run);
    EXPECT_DOUBLE_EQ(roach->_permanent_buffs.get(Stat::DAMAGE), c.gain);
    EXPECT_NE(plain_text(describe(roach)).find(c.shown), std::string::npos) << describe(roach);
  }
  // With the live run gone, a new sproach has nothing to count. The search uses the ending that
  // all three wordings above share.
  services().destroy<LiveRunSource>();
  EXPECT_EQ(plain_text(describe(make_species("sproach"))).find("lost)"), std::string::npos) << "no run, no count";
}

TEST_F(HaruneTier3, HighlightsFollowEachSpeciesFilter) {
  // Team: 0 hovered, 1 shellter (water, shield), 2 empty, 3 lamplet level 3 (fire), 4 rhizuka;
  // bench 6 rubbin (shield), 7 another of the hovered.
  struct Case {
    const char* species;
    const char* zone;
    // Two lists, the hard highlights first and the others second. Both number the team from 0 and
    // go on with the bench at 6, so bench[1] is 7.
    SynergyIndices expected;
  };
  // The hovered slot 0 and the empty slot 2 appear nowhere. Rhizuka's row also skips 4 and 7,
  // which are of its own species.
  const Case cases[] = {
      {"kickrane", "team", {{1, 3, 4}, {6, 7}}},   // everyone
      {"lumijel", "team", {{3}, {}}},              // grown allies only
      {"rhizuka", "team", {{1}, {6}}},             // shield holders of another species
      {"steamscuttle", "team", {{1, 3}, {7}}},     // fire or water, hard next to it (7 is both)
      {"steamscuttle", "bench", {{}, {1, 3, 7}}},  // off the team nothing is hard
      {"petrirex", "team", {{1, 3}, {}}},          // neighbours of slot 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " in " + c.zone);
    const MonsterRef me = make_species(c.species);
    RunRef run = board({me, make_species("shellter"), nullptr, make_species("lamplet", 3), make_species("rhizuka")});
    run->bench[0] = make_species("rubbin");
    run->bench[1] = make_species(c.species);
    EXPECT_EQ(me->ability_instance->get_synergy_team_indices(*me, *run, c.zone, 0), c.expected);
  }
}

// --- Committed and watched runs agree. ---

TEST_F(HaruneTier3, CommittedAndWatchedBattlesAgreeOnBoardsOfTheTier) {
  Rotation rotation;
  // The first two boards together field all twelve species of the tier; the other two mix some of
  // them with further species.
  rotation.boards = {
      {"cordycant", "dollhime", "kickrane", "lumijel", "petrirex", "pyrokami"},
      {"rhizuka", "sarudo", "shikitsune", "sproach", "steamscuttle", "vipair"},
      {"rubbin", "dollhime", "rhizuka", "steamscuttle", "emberpaw", "vipair"},
      {"shikitsune", "lamplet", "petrirex", "lumijel", "rubbin", "snapscald"},
  };
  // Fixed seeds, so that a disagreement shows up again on the next run.
  rotation.first_seed = 700;
  rotation.opponent_seed = 23;
  // Both sides get the same number of wins, but the trinket goes to the first side alone.
  rotation.adjust = [](RunData& a, RunData& o) {
    a.trinkets().held = {"junk"};
    a.current_wins = o.current_wins = 2;
  };
  for (size_t b = 0; b < rotation.boards.size(); ++b) {
    // A fatal failure inside the helper would end just the helper; the macro passes it on and
    // stops the test at that board.
    ASSERT_NO_FATAL_FAILURE(expect_rotation_agrees(rotation, b));
  }
}

}  // namespace
}  // namespace kelvari::testkit

namespace kelvari::trinkettest {
namespace {

// --- After the battle: victories and losses through the run manager. ---

class HaruneTier3Rounds : public TrinketPlay {};

TEST_F(HaruneTier3Rounds, KickraneAndSarudoPassOnVictoriesOnlyFromTheTeam) {
  struct Case {
    const char* what;
    bool won;
    bool sarudo_benched;
    bool shiny;
    int kickrane_slot;
    double gain;  // of the lamplet in slot 4, which neither stands next to
  };
  // One victory is worth 20. Sarudo at level 2 relays two of them after a loss, making 40, but
  // only to a neighbour unless it is shiny, which also reaches kickrane in slot 5 from slot 0.
  const Case cases[] = {
      {"a loss beside kickrane", false, false, false, 1, 40},  // level 2: kickrane's victory twice
      {"a loss, kickrane far off", false, false, false, 5, 0},
      {"a loss, shiny, kickrane far off", false, false, true, 5, 40},
      {"a loss from the bench", false, true, false, 1, 0},
      {"a win", true, false, false, 1, 20},  // kickrane's own victory, nothing relayed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Dealt anew for each case, so that gains do not carry over. Sarudo and kickrane then replace
    // lamplets, and a benched sarudo leaves slot 0 to its lamplet.
    set_board({{"lamplet", 1}, {"lamplet", 1}, {"lamplet", 1}, {"lamplet", 1}, {"lamplet", 1}, {"lamplet", 1}});
    const MonsterRef sarudo = monster("sarudo", 2);
    if (c.shiny) sarudo->set_shiny(true);
    if (c.sarudo_benched)
      run().bench[0] = sarudo;
    else
      run().team[0] = sarudo;
    run().team[static_cast<size_t>(c.kickrane_slot)] = monster("kickrane");
    // Team and bench were written directly, so the indices are brought up to date before the
    // battle is committed; the relay depends on who stands where.
    _rm->_update_monster_indices();
    // Leaves lives to spare, so that a loss does not end the run.
    run().vitals().lives = 10;
    commit(c.won);
    // Looked up again after the commit, because a victory can put an evolved creature into the
    // slot.
    ASSERT_TRUE(run().team[4]);
    EXPECT_DOUBLE_EQ(run().team[4]->_permanent_buffs.get(Stat::DAMAGE), c.gain);
    ASSERT_TRUE(run().team[static_cast<size_t>(c.kickrane_slot)]);
    EXPECT_DOUBLE_EQ(run().team[static_cast<size_t>(c.kickrane_slot)]->_permanent_buffs.get(Stat::DAMAGE), c.gain)
        << "kickrane grows with its team";
  }
  // A benched kickrane hears no victory.
  set_board({{"lamplet", 1}});
  run().bench[0] = monster("kickrane");
  _rm->_update_monster_indices();
  commit(true);
  // Stricter than comparing with zero: there must be no damage entry at all.
  EXPECT_FALSE(run().team[0]->_permanent_buffs.contains(Stat::DAMAGE));
}

// Level 2 sarudo relays twice after the loss. The first victory evolves its neighbour, so the
// second has to fetch the ability anew; holding on to the one from before would address the form
// that was replaced.
TEST_F(HaruneTier3Rounds, SarudoRelaysToTheTargetsCurrentAbilityWhenAVictoryEvolvesIt) {
  set_board({{"sarudo", 2}, {"ignit", 1}});
  run().vitals().lives = 10;
  commit(false);
  ASSERT_TRUE(run().team[1]);
  EXPECT_EQ(run().team[1]->data->id, "basilord") << "the second relay reaches the evolved form";
}

}  // namespace
}  // namespace kelvari::trinkettest

// The shipped trinkets of every tier: their records,
// the shared bases they configure, and the rule every trinket keeps: each
// held copy acts once, however often the run rebuilds its passives.

#include <algorithm>
#include <functional>
#include <set>

#include "game/model/passive.h"
#include "game/records/behaviour_registry.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/trinkets/common_passives.h"
#include "game/scripts/trinkets/trinket_fixture.h"

namespace kelvari::trinkettest {
namespace {

// Checks the shipped trinkets against a table of their ids, first as records and texts, then as
// behaviour on a live run. The table drives the record test and the rebuild test, while the other
// tests list their own cases with the expected amounts. The rebuild test turns a run into a text
// with fingerprint() and demands the same text after refreshes, a reload and a battle copy. The
// last tests measure single effects as the difference between a value before and after give(), and
// a small incense defined here exercises that base without shop content.
struct Shipped {
  const char* id;
  // Either "e", for trinkets that belong to no set, or "t" followed by one digit, which the record
  // test reads as the tier.
  const char* prefix;
};

// A trinket without a row here escapes both the record test and the rebuild test, so new content
// needs a row and a higher count in the size check below.
const std::vector<Shipped>& shipped() {
  static const std::vector<Shipped> all = {
      {"dryads_charm", "e"},      {"fake_diamond", "e"},       {"gold_bar", "e"},
      {"gold_o_matic", "e"},      {"heros_sword", "e"},        {"kaleidoscope", "e"},
      {"meteorite", "e"},         {"mysterious_charm", "e"},   {"mysterious_gem", "e"},
      {"rainbow_berry", "e"},     {"research_notes", "e"},     {"winged_fossil", "e"},
      {"bargain_bin", "t1"},      {"boxing_glove", "t1"},      {"gold_bracelet", "t1"},
      {"gold_nugget", "t1"},      {"gold_trophy", "t1"},       {"junk", "t1"},
      {"locked_box", "t1"},       {"mini_duplicator", "t1"},   {"plain_lure", "t1"},
      {"power_pouch", "t1"},      {"quick_bell", "t1"},        {"quick_flag", "t1"},
      {"sapphire_ring", "t1"},    {"speed_whistle", "t1"},     {"tempo_charm", "t1"},
      {"topaz_ring", "t1"},       {"training_weights", "t1"},  {"treasure_map", "t1"},
      {"wood_sword", "t1"},       {"bug_net", "t2"},           {"earth_crest", "t2"},
      {"echo_charm", "t2"},       {"fire_bell", "t2"},         {"fire_orb", "t2"},
      {"greedy_gloves", "t2"},    {"market_license", "t2"},    {"membership_card", "t2"},
      {"piggy_bank", "t2"},       {"poison_bell", "t2"},       {"poison_orb", "t2"},
      {"power_band", "t2"},       {"power_crown", "t2"},       {"rally_flag", "t2"},
      {"sea_crest", "t2"},        {"small_club", "t2"},        {"sweet_lure", "t2"},
      {"ancient_plume", "t3"},    {"arcade_coins", "t3"},      {"blue_incense", "t3"},
      {"fools_gold", "t3"},       {"link_cable", "t3"},        {"mega_duplicator", "t3"},
      {"metal_bat", "t3"},        {"power_bell", "t3"},        {"rigged_dice", "t3"},
      {"sapphire_amulet", "t3"},  {"scrap_sword", "t3"},       {"silver_watch", "t3"},
      {"speed_crest", "t3"},      {"terrarium", "t3"},         {"topaz_amulet", "t3"},
      {"warhorn", "t3"},          {"blitz_bell", "t4"},        {"echo_bell", "t4"},
      {"grow_lamp", "t4"},        {"haste_crown", "t4"},       {"haste_orb", "t4"},
      {"momentum_flag", "t4"},    {"mysterious_mask", "t4"},   {"purple_incense", "t4"},
      {"razor_beak", "t4"},       {"repeater_charm", "t4"},    {"rocket_boots", "t4"},
      {"upgrade_disc", "t4"},     {"vip_pass", "t4"},          {"barbell", "t5"},
      {"candy_jar", "t5"},        {"fancy_sword", "t5"},       {"giant_club", "t5"},
      {"gold_incense", "t5"},     {"metronome", "t5"},         {"mighty_bell", "t5"},
      {"mysterious_chest", "t5"}, {"winged_crown", "t5"},      {"zenith_stone", "t5"},
      {"alphas_crown", "t6"},     {"excalibur", "t6"},         {"holy_grail", "t6"},
      {"master_crown", "t6"},     {"mega_upgrade_disc", "t6"}, {"mystic_incense", "t6"},
      {"rainbow_pearl", "t6"},    {"ultra_duplicator", "t6"},
  };
  return all;
}

class TrinketRecords : public TrinketPlay {};

TEST_F(TrinketRecords, EveryShippedTrinketNamesItsRegisteredPassiveAndReadsAsFinishedText) {
  ASSERT_EQ(shipped().size(), 95u);
  for (const Shipped& s : shipped()) {
    SCOPED_TRACE(s.id);
    const TrinketRef t = _db->get_trinket_by_id(s.id);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->passive_script, std::string(s.id) + "_passive");
    EXPECT_TRUE(PassiveRegistry::instance().contains(t->passive_script));
    EXPECT_EQ(t->icon, std::string("art/trinkets/") + s.id + ".png");
    const std::string prefix = s.prefix;
    if (prefix == "e") {
      EXPECT_TRUE(t->sets.empty()) << "exclusives reach a run only by name";
    } else {
      // "t3" gives '3' - '0' = 3. This works for single-digit tiers only.
      EXPECT_EQ(t->tier, prefix[1] - '0');
      EXPECT_TRUE(t->is_in_set("starter"));
      EXPECT_TRUE(t->is_in_set("harune"));
    }
    // A name equal to its key would mean that no translation was found.
    EXPECT_NE(t->name(), t->name_key);
    const std::string text = t->get_description<Passive>(&run());
    EXPECT_FALSE(text.empty());
    // A brace left in the text is a placeholder that was not filled in. The next two checks look
    // for an untranslated key and for the fallback text of a passive that describes nothing.
    EXPECT_EQ(text.find('{'), std::string::npos) << text;
    EXPECT_EQ(text.find("trinket.passive."), std::string::npos) << text;
    EXPECT_EQ(text.find(Passive::DEFAULT_DESCRIPTION), std::string::npos);
  }
}

TEST_F(TrinketRecords, BattleAndOutcomeTrinketsLeadWithTheirTrigger) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"meteorite", "ability.trigger.battle_start"},     {"tempo_charm", "ability.trigger.battle_start"},
      {"earth_crest", "ability.trigger.battle_start"},   {"sea_crest", "ability.trigger.battle_start"},
      {"rally_flag", "ability.trigger.battle_start"},    {"boxing_glove", "ability.trigger.victory"},
      {"gold_trophy", "ability.trigger.victory"},        {"fake_diamond", "ability.trigger.battle_lost"},
      {"ancient_plume", "ability.trigger.battle_start"}, {"metal_bat", "ability.trigger.battle_start"},
      {"warhorn", "ability.trigger.battle_start"},       {"momentum_flag", "ability.trigger.battle_start"},
      {"candy_jar", "ability.trigger.battle_start"},     {"alphas_crown", "ability.trigger.battle_start"},
      {"holy_grail", "ability.trigger.victory"},         {"mysterious_chest", "ability.trigger.battle_lost"},
  };
  for (const auto& [id, key] : cases) {
    const std::string text = _db->get_trinket_by_id(id)->get_description<Passive>();
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(text.rfind("[color=", 0), 0u) << id;
    // The trigger is looked up through tr(), so the check follows the loaded language. It must be
    // closed by the colour tag and a line break, which keeps it on a line of its own.
    EXPECT_NE(text.find(tr(key) + "[/color]\n"), std::string::npos) << id << ": " << text;
  }
}

// --- The bases and the trinkets that configure them. ---

struct BaseCase {
  std::string trinket;
  std::vector<std::string> hooks;  // what the base files the trinket under
  std::string text_part;           // a piece of the description
};

TEST_F(TrinketRecords, EachConfiguredTrinketCarriesItsBasesHooksAndText) {
  // These lists are the least a base must implement; further hooks do not fail the test, except
  // on_battle_start, which none of these trinkets may have. A trinket built on the wrong base
  // shows up as a missing hook.
  const std::vector<std::string> top_middle = {"get_description", "on_equip", "apply_ongoing_modifiers", "cleanup",
                                               "get_board_marker"};
  const std::vector<std::string> team = {"get_description", "meets_requirements", "on_equip", "apply_ongoing_modifiers",
                                         "cleanup"};
  const std::vector<std::string> cdr = {"get_description", "on_shop_monster_spawned"};
  const std::vector<std::string> dup = {"get_description", "on_get_trinket_copy_count", "meets_requirements",
                                        "on_trinket_gained"};
  const std::vector<std::string> gold = {"get_description", "get_predicted_round_gold", "on_round_start"};
  const std::vector<std::string> hp = {"get_description", "on_get_player_hp_modifier"};
  const std::vector<std::string> hp_pct = {"get_description", "on_get_player_hp_percent_modifier"};
  // The second hook covers creatures that gain the type after they appeared, which the buy charge
  // test further down exercises.
  const std::vector<std::string> typed = {"get_description", "on_shop_monster_spawned", "on_monster_gained_type"};
  const std::vector<std::string> incense = {"get_description", "meets_requirements", "on_equip", "is_shop_weight_lock",
                                            "on_calculate_shop_weights"};
  const std::vector<BaseCase> cases = {
      {"dryads_charm", hp_pct, "+30%"},
      {"gold_bar", gold, "$10"},
      {"gold_o_matic", gold, "$30"},
      {"heros_sword", team, "+16"},
      {"mysterious_charm", hp_pct, "+25%"},
      {"gold_nugget", gold, "$3"},
      {"mini_duplicator", dup, "doubled"},
      {"quick_bell", cdr, "+4%"},
      {"sapphire_ring", cdr, "+10% Heal"},
      {"topaz_ring", cdr, "+10% Shield"},
      {"training_weights", hp, "+100"},
      {"wood_sword", team, "+5"},
      {"fire_bell", typed, "+5"},
      {"fire_orb", team, "+3"},
      {"poison_bell", typed, "+6"},
      {"poison_orb", team, "+3"},
      {"power_crown", top_middle, "+20"},
      {"blue_incense", incense, "5"},
      {"fools_gold", gold, "$15"},
      {"mega_duplicator", dup, "2"},
      {"blitz_bell", cdr, "+25%"},
      {"haste_orb", team, "+10%"},
      {"purple_incense", incense, "5"},
      {"razor_beak", team, "+1"},
      {"barbell", hp, "+5000"},
      {"gold_incense", incense, "5"},
      {"mighty_bell", cdr, "+300"},
      {"winged_crown", top_middle, "+1"},
      {"excalibur", team, "+350"},
  };
  for (const BaseCase& c : cases) {
    SCOPED_TRACE(c.trinket);
    const TrinketRef t = _db->get_trinket_by_id(c.trinket);
    ASSERT_TRUE(t);
    // The hooks are asked of a passive built from the registered script name, so the test covers
    // the link from record to class as well as the class itself.
    const PassiveRef p = make_behaviour<Passive>(t->passive_script);
    ASSERT_TRUE(p);
    for (const std::string& hook : c.hooks) EXPECT_TRUE(p->implements_hook(hook)) << hook;
    EXPECT_FALSE(p->implements_hook("on_battle_start"));
    EXPECT_NE(t->get_description<Passive>().find(c.text_part), std::string::npos) << t->get_description<Passive>();
  }
}

// What the run shows of its trinkets' work: the team's and shelf's statistics,
// health, rank, item budget, gold and held trinkets.
std::string fingerprint(const RunData& r) {
  // Each team and bench slot has its own line, with "-" for an empty one, so a creature that moves
  // changes the text too. Statistics are written with six decimals, and smaller drift goes
  // unnoticed. Held trinkets are written in list order, which makes a change of order count as a
  // difference.
  std::string out;
  auto stats = [&](const MonsterRef& m) {
    if (!m) return std::string("-");
    std::string s = m->data->id;
    for (int stat = 0; stat < Stat::COUNT; ++stat) s += "," + std::to_string(m->get_stat(stat));
    s += ",sell " + std::to_string(m->get_sell_value()) + ",cost " + std::to_string(m->get_gold_cost());
    return s;
  };
  for (const MonsterRef& m : r.team) out += stats(m) + "\n";
  for (const MonsterRef& m : r.bench) out += stats(m) + "\n";
  out += "hp " + std::to_string(r.player_hp()) + " rank " + std::to_string(static_cast<int>(r.shop_rank));
  out += " budget " + std::to_string(dict_int32(r.blackboard, run_keys::MAX_ITEMS_PER_ROUND, 1));
  out += " gold " + std::to_string(r.gold) + " held";
  for (const std::string& id : r.trinkets().held) out += " " + id;
  out += " markers";
  for (const auto& [slot, marker] : r.get_board_markers()) out += " " + std::to_string(slot) + marker;
  return out;
}

// The shipped trinkets are checked in slices, one case each, so test runs
// spread them over processes.
constexpr size_t REBUILD_SLICES = 4;
class TrinketRebuilds : public TrinketPlay, public ::testing::WithParamInterface<size_t> {};

TEST_P(TrinketRebuilds, EveryTrinketActsOncePerHeldCopyThroughRefreshesReloadsAndBattleCopies) {
  // A board where every typed trinket finds its type and the slot trinkets their slots.
  const Board board = {{"magmite", 1},   {"venopuff", 1}, {"cicadence", 1},
                       {"gildshell", 1}, {"craghorn", 1}, {"spinarai", 1}};
  // Each slice starts at its own number and steps by four: slice 1 takes rows 1, 5, 9 and so on.
  // Together the slices visit each row once, and with 95 rows the last slice has one fewer.
  for (size_t index = GetParam(); index < shipped().size(); index += REBUILD_SLICES) {
    const Shipped& s = shipped()[index];
    for (const int copies : {1, 2}) {
      SCOPED_TRACE(std::string(s.id) + " x" + std::to_string(copies));
      // A unique trinket cannot be held twice, so the two-copy pass does not apply to it.
      if (copies > 1 && _db->get_trinket_by_id(s.id)->is_unique) continue;
      TearDown();
      SetUp();
      set_board(board);
      give(s.id, copies);
      frames();
      const std::string equipped = fingerprint(run());
      // Several rounds are run so that an effect that adds itself anew on each rebuild moves
      // further from the reference text with every pass.
      for (int i = 0; i < 3; ++i) {
        run()._rebuild_active_passives();
        run()._refresh_all_ongoing_passives();
      }
      EXPECT_EQ(fingerprint(run()), equipped) << "refreshes";

      RunRef reloaded = RunData::from_dictionary(run().to_dictionary());
      // The reloaded run is made the manager's current one before its passives are rebuilt, so
      // that anything they look up through the manager finds this run and not the old one.
      _rm->set_data(reloaded);
      reloaded->_rebuild_active_passives();
      frames();
      EXPECT_EQ(fingerprint(*reloaded), equipped) << "reload";

      // Compared twice on purpose: first as copied, when it must already carry the effects, and
      // then after it has become the current run and rebuilt its passives, when they must not be
      // added a second time.
      const RunRef copy = battle_copy();
      frames();
      EXPECT_EQ(fingerprint(*copy), equipped) << "battle copy";
      _rm->set_data(copy);
      copy->_rebuild_active_passives();
      frames();
      EXPECT_EQ(fingerprint(*copy), equipped) << "promoted copy";
    }
  }
}

// Range leaves out its end, so the slices are 0 to 3.
INSTANTIATE_TEST_SUITE_P(Slices, TrinketRebuilds, ::testing::Range<size_t>(0, REBUILD_SLICES));

// --- Base behaviour. ---

class TrinketBases : public TrinketPlay {};

struct OngoingCase {
  std::string trinket;
  Board board;
  // The slot that is measured, not necessarily one the trinket acts on. Rows with a per_copy of
  // 0.0 name a creature that must be left alone.
  int slot;
  int stat;
  double per_copy;
};

TEST_F(TrinketBases, OngoingBuffsLandOnTheirCreaturesOncePerCopy) {
  // Trinkets that pick their targets appear with a creature that is hit and one that is not. For
  // quick_flag, slots 2 and 5 gain 0.04 while slot 0 gains nothing.
  const std::vector<OngoingCase> cases = {
      {"wood_sword", {{"magmite", 1}}, 0, Stat::DAMAGE, 5.0},
      {"heros_sword", {{"magmite", 1}}, 0, Stat::DAMAGE, 16.0},
      {"fire_orb", {{"magmite", 1}, {"joltail", 1}}, 0, Stat::BURN, 3.0},
      {"fire_orb", {{"magmite", 1}, {"joltail", 1}}, 1, Stat::BURN, 0.0},
      {"poison_orb", {{"venopuff", 1}}, 0, Stat::POISON, 3.0},
      {"power_crown", {{"magmite", 1}, {}, {}, {}, {"joltail", 1}}, 4, Stat::DAMAGE, 20.0},
      {"power_crown", {{"magmite", 1}, {}, {}, {}, {"joltail", 1}}, 0, Stat::DAMAGE, 0.0},
      {"quick_flag", {{"magmite", 1}, {}, {"joltail", 1}, {}, {}, {"venopuff", 1}}, 2, Stat::COOLDOWN_SPEED, 0.04},
      {"quick_flag", {{"magmite", 1}, {}, {"joltail", 1}, {}, {}, {"venopuff", 1}}, 5, Stat::COOLDOWN_SPEED, 0.04},
      {"quick_flag", {{"magmite", 1}, {}, {"joltail", 1}, {}, {}, {"venopuff", 1}}, 0, Stat::COOLDOWN_SPEED, 0.0},
      {"mysterious_gem", {{"magmite", 1}}, 0, Stat::DAMAGE_MULTIPLIER, 0.2},
      {"winged_fossil", {{"cicadence", 1}, {"magmite", 1}}, 0, Stat::HEAL_MULTIPLIER, 0.25},
      {"winged_fossil", {{"cicadence", 1}, {"magmite", 1}}, 1, Stat::BURN_MULTIPLIER, 0.0},
      {"small_club", {{"craghorn", 1}, {"magmite", 1}}, 0, Stat::DAMAGE_MULTIPLIER, 0.2},
      {"small_club", {{"craghorn", 1}, {"magmite", 1}}, 1, Stat::DAMAGE_MULTIPLIER, 0.0},
      // fire, bug and toxic: three types
      {"rainbow_berry", {{"magmite", 1}, {"spinarai", 1}}, 0, Stat::DAMAGE, 12.0},
  };
  for (const OngoingCase& c : cases) {
    for (const int copies : {1, 2}) {
      SCOPED_TRACE(c.trinket + " x" + std::to_string(copies) + " slot " + std::to_string(c.slot));
      TearDown();
      SetUp();
      set_board(c.board);
      const double before = run().team[static_cast<size_t>(c.slot)]->get_stat(c.stat);
      give(c.trinket, copies);
      // Copies add up and do not compound: two wood_sword copies give 10 damage, and two
      // mysterious_gem copies give 2 x 0.2 = 0.4, not 0.44.
      EXPECT_NEAR(run().team[static_cast<size_t>(c.slot)]->get_stat(c.stat) - before, c.per_copy * copies, 1e-9);
    }
  }
}

TEST_F(TrinketBases, TheCrownFollowsSlotFourAndItsMarkerStays) {
  set_board({{"magmite", 1}});
  give("power_crown");
  // The marker belongs to the slot and not to a creature: slot 4 is still empty here.
  EXPECT_EQ(run().get_board_markers().at(4), "crown");
  const double base = run().team[0]->get_stat(Stat::DAMAGE);
  // Swapping moves magmite from slot 0 to slot 4. The swap touches the team directly, so a refresh
  // has to follow before the crown's 20 damage shows.
  std::swap(run().team[0], run().team[4]);
  run()._refresh_all_ongoing_passives();
  EXPECT_NEAR(run().team[4]->get_stat(Stat::DAMAGE), base + 20.0, 1e-9);
  EXPECT_EQ(run().get_board_markers().at(4), "crown");
}

TEST_F(TrinketBases, TypedTeamBuffsAreOfferedOnlyWhileTheTypeIsOwnedAndStayOnceHeld) {
  const TrinketRef orb = _db->get_trinket_by_id("fire_orb");
  set_board({{"joltail", 1}});
  EXPECT_FALSE(orb->meets_requirements<Passive>(run()));
  set_board({{"magmite", 1}});
  EXPECT_TRUE(orb->meets_requirements<Passive>(run()));
  give("fire_orb");
  // The type condition governs the offer only. Losing the last fire creature does not take the
  // trinket away.
  set_board({{"joltail", 1}});
  EXPECT_EQ(held("fire_orb"), 1);
  // A wildcard creature counts as every type.
  set_board({{"joltail", 1}});
  run().team[0]->add_extra_type("all");
  run()._refresh_all_ongoing_passives();
  EXPECT_TRUE(orb->meets_requirements<Passive>(run()));
  // The wildcard opens the offer and also receives the buff, so both checks have to treat "all" as
  // fire.
  EXPECT_NEAR(run().team[0]->get_ongoing_total(Stat::BURN), 3.0, 1e-9);
}

TEST_F(TrinketBases, ShopSpawnBuffsMarkEveryShelfCreatureOnceAndStayAfterPurchase) {
  struct Case {
    std::string trinket;
    std::string species;
    int stat;
    double amount;
  };
  const std::vector<Case> cases = {
      {"quick_bell", "joltail", Stat::COOLDOWN_SPEED, 0.04},
      {"sapphire_ring", "joltail", Stat::HEAL_MULTIPLIER, 0.1},
      {"topaz_ring", "joltail", Stat::SHIELD_MULTIPLIER, 0.1},
      {"fire_bell", "magmite", Stat::BURN, 5.0},
      {"fire_bell", "joltail", Stat::BURN, 0.0},
      {"poison_bell", "venopuff", Stat::POISON, 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trinket + " on " + c.species);
    TearDown();
    SetUp();
    set_board({});
    set_shelf({c.species});
    // The creature is on the shelf before the trinket is gained, so this measures the marking of
    // creatures already on offer. The repeated refreshes that follow must not mark it again.
    const double before = shelf_at(0)->get_stat(c.stat);
    give(c.trinket);
    for (int i = 0; i < 3; ++i) run()._refresh_all_ongoing_passives();
    EXPECT_NEAR(shelf_at(0)->get_stat(c.stat) - before, c.amount, 1e-9);
    // Kept before the click so that the same creature can be measured after it has left the shelf.
    const MonsterRef bought = shelf_at(0);
    ASSERT_TRUE(shop().handle_slot_click(0).ok());
    frames();
    run()._refresh_all_ongoing_passives();
    EXPECT_NEAR(bought->get_stat(c.stat) - before, c.amount, 1e-9) << "kept after purchase";
  }
}

TEST_F(TrinketBases, AFireBellBuffsACreatureThatGainsFireFromABuyChargeOnce) {
  give("fire_bell");
  MonsterRef m = monster("joltail");
  const double before = m->get_stat(Stat::BURN);
  run().apply_shop_spawn_passives_for_gained_type(*m, "fire");
  EXPECT_NEAR(m->get_stat(Stat::BURN) - before, 5.0, 1e-9);
  // A different type must not set off the bell. The gain is still measured from the start, so a
  // second buff would show as 10 instead of 5.
  run().apply_shop_spawn_passives_for_gained_type(*m, "water");
  EXPECT_NEAR(m->get_stat(Stat::BURN) - before, 5.0, 1e-9);
}

TEST_F(TrinketBases, GoldAndHealthTrinketsStackPerCopy) {
  struct Case {
    std::string trinket;
    int copies;
    int round_gold;
  };
  for (const Case& c : std::vector<Case>{{"gold_nugget", 2, 6}, {"gold_bar", 1, 10}, {"gold_o_matic", 1, 30}}) {
    SCOPED_TRACE(c.trinket);
    TearDown();
    SetUp();
    give(c.trinket, c.copies);
    int predicted = 0;
    for (const PassiveRef& p : run()._active_passives) predicted += p->get_predicted_round_gold(run());
    // The forecast and the actual payment come from different hooks, so both are compared with the
    // same number. For two nuggets that is 2 x 3 = 6.
    EXPECT_EQ(predicted, c.round_gold);
    const int gold = run().gold;
    run().notify_round_start();
    EXPECT_EQ(run().gold, gold + c.round_gold);
  }
  const int64_t base = run().player_hp();
  give("training_weights", 2);
  EXPECT_EQ(run().player_hp(), base + 200);
  give("dryads_charm");
  give("mysterious_charm");
  // Flat health comes first, then the percentages, which are added together: 30% and 25% give a
  // factor of 1.55, not 1.3 x 1.25 = 1.625. With a base of 1000 the result would be (1000 + 200) x
  // 1.55 = 1860.
  EXPECT_EQ(run().player_hp(), static_cast<int64_t>(std::llround(static_cast<double>(base + 200) * 1.55)));
}

TEST_F(TrinketBases, TheMiniDuplicatorCopiesTheNextGiftedTrinketButNeverAUniqueOneOrANamedGrant) {
  give("mini_duplicator");
  EXPECT_FALSE(_db->get_trinket_by_id("mini_duplicator")->meets_requirements<Passive>(run()))
      << "no second copier while one is held";
  give("wood_sword");  // a named grant
  EXPECT_EQ(held("wood_sword"), 1);
  EXPECT_EQ(held("mini_duplicator"), 1);
  // A unique trinket is not copied, and it does not use up the copier either, which waits for the
  // next gift that can be doubled.
  give("greedy_gloves", 1, true);  // unique
  EXPECT_EQ(held("greedy_gloves"), 1);
  EXPECT_EQ(held("mini_duplicator"), 1);
  give("gold_nugget", 1, true);
  EXPECT_EQ(held("gold_nugget"), 2);
  EXPECT_EQ(held("mini_duplicator"), 0);
  // The nugget before it used up the copier, so this gift arrives alone.
  give("topaz_ring", 1, true);
  EXPECT_EQ(held("topaz_ring"), 1) << "spent";
}

// The incense family has no trinket in these tiers; a test incense shows the base.
class TestIncense : public IncensePassive {
 public:
  TestIncense() {
    // Must equal the id placed in the held list by the test below, since the copies that are spent
    // are counted under that id.
    trinket_id = "trinkettest_incense";
    rarity_tier = 2;
    // Two shops per copy keep the block short enough to follow roll by roll.
    shops_per_copy = 2;
  }
};
KELVARI_REGISTER_PASSIVE(TestIncense, "trinkettest_incense_passive");

TEST_F(TrinketBases, TwoIncensesOfOneIdBurnTwoBlocksAndSpendOneCopyPerBlock) {
  RunData& r = run();
  // The held list is filled directly and not through give(), so the passives are built and
  // equipped by hand in the loop that follows.
  r.trinkets().held = {"trinkettest_incense", "trinkettest_incense"};
  std::vector<PassiveRef> incenses;
  for (int i = 0; i < 2; ++i) {
    PassiveRef p = make_behaviour<Passive>("trinkettest_incense_passive");
    Task<void> equip = p->on_equip(r);
    incenses.push_back(p);
  }
  // The second arm finds shops left and changes nothing.
  EXPECT_EQ(r.get_active_incense_id(), "trinkettest_incense");
  // The first arm counts both held copies at once, 2 copies x 2 shops = 4. Had the second arm
  // added its own share, there would be more.
  EXPECT_EQ(r.get_incense_shops_left(), 4);
  EXPECT_FALSE(incenses[0]->meets_requirements(r));
  Dict weights = ShopManager::_base_tier_weights(3);
  incenses[0]->on_calculate_shop_weights(weights, r, true);
  // The whole table is replaced, not just reweighted: tier 2 is the only key left.
  EXPECT_EQ(weights, (Dict{{"2", 100}}));
  // A copy is spent when its block of two ends. Shops left go 3, 2, 1, 0, so the held copies go 2,
  // 1, 1, 0.
  const std::vector<int> copies_after_roll = {2, 1, 1, 0};
  for (int roll = 0; roll < 4; ++roll) {
    r.consume_incense_shop();
    EXPECT_EQ(static_cast<int>(std::count(r.trinkets().held.begin(), r.trinkets().held.end(), "trinkettest_incense")),
              copies_after_roll[static_cast<size_t>(roll)])
        << roll;
  }
  EXPECT_EQ(r.get_incense_shops_left(), 0);
  EXPECT_EQ(r.get_active_incense_id(), "");
  // With no shops left the hook must leave the weights untouched, even though the passive object
  // still exists.
  Dict after = ShopManager::_base_tier_weights(3);
  incenses[0]->on_calculate_shop_weights(after, r, true);
  EXPECT_EQ(after, ShopManager::_base_tier_weights(3));
  // Once the last block has burned down, the incense may be offered again.
  EXPECT_TRUE(incenses[0]->meets_requirements(r));
}

}  // namespace
}  // namespace kelvari::trinkettest

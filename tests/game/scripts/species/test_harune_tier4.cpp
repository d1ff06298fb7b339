// The tier-4 harune species on the shipped content: knockout listeners,
// cast listeners, trinket and win counters, and emberpaw's evolution by burning
// casts. Abilities that remember their battle are asked again after it is gone.

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/battle/battle_replay.h"
#include "game/battle/battle_simulation.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/t4_emberpaw/emberpaw_ability.h"
#include "game/scripts/species/set_harune/t4_shrinell/shrinell_ability.h"
#include "game/scripts/species/set_harune/t4_tengusto/tengusto_ability.h"
#include "harune_fixture.h"

namespace kelvari::testkit {
namespace {

using HaruneTier4 = HaruneTest;

// The two summaries differ in the "burn" entry alone. Emberpaw's tests pass them straight to
// on_monster_casted, where BURNING moves the counter and PLAIN leaves it as it was.
const EffectsSummary BURNING = {{"damage", 10}, {"burn", 2}};
const EffectsSummary PLAIN = {{"damage", 10}};

// --- Knockouts. ---

TEST_F(HaruneTier4, CawnushiGrowsOnEveryKnockoutItsOwnIncludedButNotOnASavedOne) {
  // The battle works on this very instance, so the growth can be read from caw's own permanent
  // buffs without asking the unit.
  const MonsterRef caw = make_species("cawnushi", 2);
  auto sim = battle(board({caw, make_species("lamplet")}), board({make_species("lamplet"), make_species("lamplet")}));
  BattleUnit& ally = unit(*sim, 0, 1);
  // One protect charge makes handle_unit_death return false, which means the unit was saved and no
  // knockout listener may react.
  ally.protect = 1;
  EXPECT_FALSE(sim->handle_unit_death(ally));
  EXPECT_FALSE(caw->_permanent_buffs.contains(Stat::DAMAGE)) << "a protect charge triggers nothing";
  ASSERT_TRUE(sim->handle_unit_death(unit(*sim, 1, 0)));
  EXPECT_DOUBLE_EQ(caw->_permanent_buffs.get(Stat::DAMAGE), 120);
  // Slot 0 is cawnushi itself. At level 2 a knockout is worth 120 damage, so the enemy's fall and
  // its own add up to 240, and the saved ally in between adds nothing.
  ASSERT_TRUE(sim->handle_unit_death(unit(*sim, 0, 0)));
  EXPECT_DOUBLE_EQ(caw->_permanent_buffs.get(Stat::DAMAGE), 240) << "its own knockout counts";
}

// Each case knocks out the ally in slot 1 and compares danuki's damage modifier with 85% of what
// that ally had, passed through absorbed_amount. The third creature stays up even in the case
// where both danuki and the victim fall.
TEST_F(HaruneTier4, DanukiTakesInAFallenAllysDamageButNotADanukisNorASavedOnes) {
  struct Case {
    const char* what;
    const char* victim;
    bool protect;
    bool danuki_down;
    bool gains;
  };
  const Case cases[] = {
      {"a fallen lamplet", "lamplet", false, false, true},
      {"while danuki is down", "lamplet", false, true, true},
      {"another danuki", "danuki", false, false, false},
      {"a saved ally", "lamplet", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MonsterRef dan = make_species("danuki");
    const MonsterRef victim = make_species(c.victim, 2);
    auto sim = battle(board({dan, victim, make_species("lamplet")}), idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    BattleUnit& v = unit(*sim, 0, 1);
    // Read before anyone falls, so that the expected amount rests on the victim's stat as it stood
    // at the moment of the knockout.
    const double victim_damage = v.get_stat(Stat::DAMAGE);
    if (c.danuki_down) {
      ASSERT_TRUE(sim->handle_unit_death(me));
    }
    // Set after danuki's own knockout and just before the victim's, so the charge can be used up
    // by nothing but the call below.
    v.protect = c.protect ? 1 : 0;
    sim->handle_unit_death(v);
    // The expectation goes through absorbed_amount instead of a fixed number, because the gain
    // depends on the two units and the stat as well as on the raw value.
    const double expected = c.gains ? absorbed_amount(me, &v, Stat::DAMAGE, victim_damage * 0.85) : 0.0;
    EXPECT_NEAR(me.get_modifier_total(Stat::DAMAGE), expected, 1e-9);
    // Without this check a broken setup with a victim of 0 damage would pass, since 0 would equal
    // 0.
    if (c.gains) {
      EXPECT_GT(expected, 0.0);
    }
  }
}

// --- Cast listeners. ---

TEST_F(HaruneTier4, DrumireSpeedsUpEachCastOfAToxicAllyAlsoWhileDown) {
  // The listener is called by hand four times: for a toxic ally, a plain ally, drumire itself, and
  // the toxic ally again after drumire has fallen. Pipskull is the toxic one here.
  const MonsterRef drum = make_species("drumire", 2);
  auto sim = battle(board({drum, make_species("pipskull"), make_species("lamplet")}), idle_board());
  BattleUnit& me = unit(*sim, 0, 0);
  BattleUnit& toxic = unit(*sim, 0, 1);
  BattleUnit& plain = unit(*sim, 0, 2);
  me.ability_instance->on_monster_casted(me, toxic, *sim, PLAIN);
  me.ability_instance->on_monster_casted(me, plain, *sim, PLAIN);
  me.ability_instance->on_monster_casted(me, me, *sim, PLAIN);
  // The ability instance stays on the unit after the knockout, which is why the next call can
  // still go through it and must still add a stack.
  ASSERT_TRUE(sim->handle_unit_death(me));
  me.ability_instance->on_monster_casted(me, toxic, *sim, PLAIN);
  // Each counted cast is worth 0.1 at level 2, so the cast before the knockout and the one after
  // it make 0.2.
  EXPECT_NEAR(toxic.get_modifier_total(Stat::COOLDOWN_SPEED), 0.2, 1e-12) << "two stacks";
  EXPECT_DOUBLE_EQ(plain.get_modifier_total(Stat::COOLDOWN_SPEED), 0.0);
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::COOLDOWN_SPEED), 0.0) << "never itself";
}

// Snapscald's answer is visible as one more entry in the battle's queue of pending triggers. A
// caster of level 3 brings one, a caster of level 2 does not, and another snapscald brings none
// even at level 3.
TEST_F(HaruneTier4, SnapscaldAnswersGrownAlliesOfOtherSpecies) {
  struct Case {
    const char* caster;
    int level;
    bool answers;
  };
  for (const Case& c : {Case{"lamplet", 3, true}, Case{"lamplet", 2, false}, Case{"snapscald", 3, false}}) {
    SCOPED_TRACE(std::string(c.caster) + " level " + std::to_string(c.level));
    const MonsterRef snap = make_species("snapscald");
    auto sim = battle(board({snap, make_species(c.caster, c.level)}), idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    // The queue's length is compared with this starting value, so entries already waiting from the
    // battle's start cannot disturb the result.
    const size_t before = sim->pending_triggers().size();
    me.ability_instance->on_monster_casted(me, unit(*sim, 0, 1), *sim, PLAIN);
    // Snapscald's own cast is reported in every case too. It must add nothing, so the total rises
    // by one at most.
    me.ability_instance->on_monster_casted(me, me, *sim, PLAIN);
    EXPECT_EQ(sim->pending_triggers().size(), before + (c.answers ? 1u : 0u));
  }
}

// The team has a second opalion in slot 1 both times. When the rubbin is missing, that opalion is
// the one candidate that could be picked by mistake, and the queue must then stay as long as it
// was.
TEST_F(HaruneTier4, OpalionMakesARockAllyCastNeverAnotherOpalion) {
  for (bool with_rock : {true, false}) {
    const MonsterRef opal = make_species("opalion");
    MonsterList team = {opal, make_species("opalion"), make_species("lamplet")};
    // The rubbin is appended last and so lands in slot 3, the slot the check on the queued unit
    // relies on.
    if (with_rock) team.push_back(make_species("rubbin"));
    auto sim = battle(board(team), idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    const size_t before = sim->pending_triggers().size();
    me.ability_instance->on_cast(*sim, me);
    ASSERT_EQ(sim->pending_triggers().size(), before + (with_rock ? 1u : 0u));
    if (with_rock) {
      // The newest queue entry must point at the rubbin's own unit. Comparing addresses tells it
      // apart from an equal creature in another slot.
      EXPECT_EQ(sim->pending_triggers().back().first.get(), &unit(*sim, 0, 3));
    }
  }
}

// --- Emberpaw and oniclaw. ---

TEST_F(HaruneTier4, EmberpawAtNineteenEvolvesInBattleAndForGoodAfterIt) {
  // Follows one emberpaw through both kinds of evolution: a passing one inside the battle at the
  // 20th burning cast, which is undone afterwards, and a lasting one from on_post_battle, which
  // works because the counter outlives the undoing.
  const MonsterRef paw = make_species("emberpaw");
  // The goal is 20, so a single burning cast is enough. An ally's cast counts as well as its own,
  // as the lamplet in slot 1 is the caster here.
  paw->blackboard["burn_times"] = 19;
  RunRef side = board({paw, make_species("lamplet")});
  auto sim = battle(side, idle_board());
  BattleUnit& me = unit(*sim, 0, 0);
  me.ability_instance->on_monster_casted(me, unit(*sim, 0, 1), *sim, PLAIN);
  EXPECT_EQ(paw->data->id, "emberpaw") << "a cast without burn does not count";
  me.ability_instance->on_monster_casted(me, unit(*sim, 0, 1), *sim, BURNING);
  EXPECT_EQ(paw->data->id, "oniclaw");
  // The unit carries the oniclaw ability at once.
  me.ability_instance->on_monster_casted(me, unit(*sim, 0, 1), *sim, BURNING);
  // Two burning casts were reported, but the first was spent on the evolution. Only the second
  // reached the oniclaw ability, which adds 0.5 to the damage multiplier.
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::DAMAGE_MULTIPLIER), 0.5);
  // This step has to come before on_post_battle. It turns the creature back into an emberpaw, and
  // the lasting evolution then starts from that state.
  side->restore_battle_transforms(true);
  EXPECT_EQ(paw->data->id, "emberpaw");
  // 19 plus the one cast that emberpaw saw gives 20. The burning cast that oniclaw answered did
  // not touch the counter.
  EXPECT_EQ(dict_int(paw->blackboard, "burn_times"), 20);
  paw->ability_instance->on_post_battle(*paw, *side);
  EXPECT_EQ(paw->data->id, "oniclaw");
}

TEST_F(HaruneTier4, ABenchedOniclawBlocksEmberpawAndMergesKeepTheHigherCount) {
  const MonsterRef paw = make_species("emberpaw");
  // 25 is past the goal of 20, so the oniclaw on the bench is all that keeps this emberpaw from
  // evolving.
  paw->blackboard["burn_times"] = 25;
  RunRef run = board({paw});
  run->bench[0] = make_species("oniclaw");
  make_live(run);
  paw->ability_instance->on_shop_ready(*paw, *run);
  EXPECT_EQ(paw->data->id, "emberpaw");
  EXPECT_EQ(describe(paw), tr("monster.ability.evolve_restrict",
                              {{"evolution", "[color=#f1a73c]" + tr("monster.name.oniclaw") + "[/color]"}}));
  auto sim = battle(run, idle_board());
  BattleUnit& me = unit(*sim, 0, 0);
  // Emberpaw is its own caster here, which shows that its own burning casts count too: 25 becomes
  // 26 although the evolution stays blocked.
  me.ability_instance->on_monster_casted(me, me, *sim, BURNING);
  EXPECT_EQ(paw->data->id, "emberpaw") << "the side's copy holds the oniclaw too";
  EXPECT_EQ(dict_int(paw->blackboard, "burn_times"), 26) << "the counter keeps growing";

  const MonsterRef a = make_species("emberpaw");
  const MonsterRef b = make_species("emberpaw");
  a->blackboard["burn_times"] = 7;
  b->blackboard["burn_times"] = 12;
  // Merging takes the larger of the two counters and does not add them: 7 and 12 give 12, not 19.
  a->combine_with(*b);
  EXPECT_EQ(dict_int(a->blackboard, "burn_times"), 12);
  run->bench[0] = nullptr;  // else the live run's oniclaw shows the restriction
  // The progress text counts down to the goal, so with 12 of 20 casts done it shows 8.
  EXPECT_NE(describe(a).find(tr("ability.progress_track", {{"count", 8}})), std::string::npos) << describe(a);
}

// --- Trinket and win counters. ---

TEST_F(HaruneTier4, MallogreHardensByEveryHeldTrinket) {
  struct Case {
    int trinkets;
    int level;
    double gain;
  };
  // The gain is the number of held trinkets times an amount set by the level: 3 times 8 is 24 at
  // level 2, and 2 times 96 is 192 at level 4. With no trinkets nothing is added.
  for (const Case& c : {Case{0, 2, 0}, Case{3, 2, 24}, Case{2, 4, 192}}) {
    const MonsterRef ogre = make_species("mallogre", c.level);
    RunRef run = board({ogre});
    // The list holds the same id several times over, and each copy counts as a trinket of its own.
    run->trinkets().held.assign(static_cast<size_t>(c.trinkets), "junk");
    // Starting the battle is all it takes. No cast and no tick is needed before the buffs below
    // can be read.
    auto sim = battle(run, idle_board());
    EXPECT_DOUBLE_EQ(ogre->_permanent_buffs.get(Stat::DAMAGE), c.gain) << c.trinkets;
    EXPECT_DOUBLE_EQ(ogre->_permanent_buffs.get(Stat::SHIELD), c.gain) << c.trinkets;
  }
}

// The text keeps one decimal only when it says something: 0.005 reads "+0.5%", while 0.01 reads
// "+1%" and not "+1.0%".
TEST_F(HaruneTier4, ShrinellPercentTextsCutATrailingZero) {
  EXPECT_EQ(ShrinellAbility::percent_text(0.005),
            "[color=" + std::string(Stat::color(Stat::COOLDOWN_SPEED)) + "]+0.5%[/color]");
  EXPECT_EQ(ShrinellAbility::percent_text(0.01),
            "[color=" + std::string(Stat::color(Stat::COOLDOWN_SPEED)) + "]+1%[/color]");
}

TEST_F(HaruneTier4, ShrinellSpeedsItsLeftAllyAndTheShinyEveryNeighbour) {
  struct Case {
    bool shiny;
    int slot;
    std::vector<int> buffed;
  };
  // Slots run three to a row, and the left ally is the one with the next higher index. From slot 0
  // that is slot 1, while slot 2 ends its row and has nobody there, so slot 3 gets nothing. A
  // shiny in slot 1 reaches 0 and 2 beside it and 4 in the other row.
  const Case cases[] = {{false, 0, {1}}, {false, 2, {}}, {true, 1, {0, 2, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.shiny ? "shiny in slot " : "slot ") + std::to_string(c.slot));
    MonsterList team(6);
    for (int i = 0; i < 6; ++i) team[static_cast<size_t>(i)] = make_species("lamplet");
    team[static_cast<size_t>(c.slot)] = make_species("shrinell", 1, c.shiny);
    RunRef run = board(team);
    // Two trinkets at 0.005 each give the 0.01 that is expected on the buffed allies.
    run->trinkets().held = {"junk", "junk"};
    auto sim = battle(run, idle_board());
    sim->refresh_battle_buffs();
    for (int i = 0; i < 6; ++i) {
      if (i == c.slot) continue;
      const bool buffed = std::find(c.buffed.begin(), c.buffed.end(), i) != c.buffed.end();
      EXPECT_NEAR(team[static_cast<size_t>(i)]->get_ongoing_total(Stat::COOLDOWN_SPEED), buffed ? 0.01 : 0.0, 1e-12)
          << i;
    }
  }
}

// All three creatures sit on the bench of a live run and are asked for their ongoing bonus. Orcana
// and shrinell must stay silent there, while tengusto works from the bench as well.
TEST_F(HaruneTier4, OrcanaAndShrinellOnTheBenchGiveAndGetNothingTengustoStillCounts) {
  const MonsterRef orca = make_species("orcana");
  const MonsterRef shrine = make_species("shrinell");
  const MonsterRef tengu = make_species("tengusto");
  RunRef run = board({make_species("lamplet", 3), make_species("lamplet", 3)});
  run->bench = {orca, shrine, tengu, nullptr};
  run->trinkets().held = {"junk"};
  run->current_wins = 2;
  make_live(run);
  for (const MonsterRef& m : {orca, shrine, tengu}) {
    const OngoingUnits none;
    // Cleanup goes first and update second, as in every such pair in these tests, so that update
    // starts from a cleared bonus. The empty OngoingUnits stands for "no battle units".
    m->ability_instance->on_ongoing_cleanup(*m, none);
    m->ability_instance->on_ongoing_update(*m, none);
  }
  EXPECT_DOUBLE_EQ(orca->get_ongoing_total(Stat::DAMAGE), 0.0);
  EXPECT_DOUBLE_EQ(tengu->get_ongoing_total(Stat::DAMAGE), 120.0);
  EXPECT_DOUBLE_EQ(run->team[0]->get_ongoing_total(Stat::COOLDOWN_SPEED), 0.0);
  // On the team orcana counts its grown allies.
  run->team[2] = orca;
  // The bench slot is emptied after the move so that the run does not hold orcana twice.
  run->bench[0] = nullptr;
  const OngoingUnits none;
  orca->ability_instance->on_ongoing_cleanup(*orca, none);
  orca->ability_instance->on_ongoing_update(*orca, none);
  // Two lamplets of level 3 stand on the team, and orcana's damage and heal both come to 320 for
  // them.
  EXPECT_DOUBLE_EQ(orca->get_ongoing_total(Stat::DAMAGE), 320.0);
  EXPECT_DOUBLE_EQ(orca->get_ongoing_total(Stat::HEAL), 320.0);
  // Only the first four characters of the translated line are searched for, so the check finds the
  // label whatever number follows it.
  EXPECT_NE(describe(orca).find(tr("ability.current_power", {{"power", ""}}).substr(0, 4)), std::string::npos);
}

// The ability outlives its battle through a shared pointer taken inside the inner block. The
// simulation is destroyed at the end of that block and the run right after it, and then every hook
// that could look at the battle is called once more.
TEST_F(HaruneTier4, RememberedBattlesReadZeroOnceTheBattleIsGone) {
  // Each of these keeps a handle on its battle; asked after the battle is
  // destroyed they must not reach it.
  for (const char* id : {"furnadon", "kindlepot", "pipskull", "emberpaw", "shrinell", "tengusto"}) {
    SCOPED_TRACE(id);
    const MonsterRef m = make_species(id);
    const MonsterRef watched = m->duplicate_deep();
    RunRef side = board({watched});
    side->trinkets().held = {"junk"};
    side->current_wins = 3;
    std::shared_ptr<Ability> ability;
    {
      auto sim = battle(side, idle_board());
      ability = unit(*sim, 0, 0).ability_instance;
      tick(*sim, 3);
    }
    // The run goes as well, so neither the battle nor the team around the creature is left. The
    // watched creature itself is kept alive by its own reference.
    side.reset();
    ASSERT_TRUE(ability);
    EXPECT_FALSE(ability->get_description(*watched).empty());
    const OngoingUnits none;
    ability->on_ongoing_cleanup(*watched, none);
    // Some of the listed species have no ongoing update, so the hook is called just for those that
    // report one.
    if (ability->has_ongoing_update()) ability->on_ongoing_update(*watched, none);
    EXPECT_DOUBLE_EQ(watched->get_ongoing_total(Stat::DAMAGE), 0.0);
    EXPECT_DOUBLE_EQ(watched->get_ongoing_total(Stat::BURN), 0.0);
  }
  auto* tengusto = dynamic_cast<TengustoAbility*>(make_species("tengusto")->ability_instance.get());
  ASSERT_NE(tengusto, nullptr);
}

// --- Shop highlights and texts. ---

TEST_F(HaruneTier4, HighlightsSkipEmptySlotsAndThemselvesAndAreHardOnlyInReach) {
  // Team: 0 hovered, 1 toxic level 3, 2 empty, 3 rock, 4 lamplet level 3; bench 6 toxic, 7 another of the hovered.
  struct Case {
    const char* species;
    const char* zone;
    SynergyIndices expected;
  };
  // Indices 0 to 5 are team slots, and 6 and up are the bench. Hard marks come first in each pair
  // and soft marks second, so {{1}, {6, 7}} means slot 1 hard and two bench places soft.
  const Case cases[] = {
      {"drumire", "team", {{1}, {6, 7}}},              // the second drumire (7) is toxic itself
      {"drumire", "bench", {{}, {1, 6, 7}}},           // off the team nothing is hard
      {"snapscald", "team", {{1, 4}, {}}},             // grown allies only
      {"opalion", "team", {{3}, {}}},                  // rock, other opalions left out
      {"shrinell", "team", {{1}, {3, 4, 6, 7}}},       // hard only in its left slot
      {"shrinell", "shop", {{}, {0, 1, 3, 4, 6, 7}}},  // in the shop its own index counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " in " + c.zone);
    const MonsterRef me = make_species(c.species);
    RunRef run = board({me, make_species("pipskull", 3), nullptr, make_species("rubbin"), make_species("lamplet", 3)});
    run->bench[0] = make_species("toximoth");
    run->bench[1] = make_species(c.species);
    // The last argument is the hovered place counted within the given zone. That is why index 0 is
    // left out for the team but may appear as a partner for "shop", where it means the first shop
    // place.
    EXPECT_EQ(me->ability_instance->get_synergy_team_indices(*me, *run, c.zone, 0), c.expected);
  }
  // Rattleghast marks occupied neighbours hard and empty ones soft.
  const MonsterRef ghast = make_species("rattleghast");
  RunRef run = board({make_species("lamplet"), ghast, nullptr, nullptr, make_species("lamplet")});
  // From slot 1 the neighbours are 0, 2 and 4. Slots 0 and 4 hold lamplets and are hard, and the
  // empty slot 2 is soft.
  EXPECT_EQ(ghast->ability_instance->get_synergy_team_indices(*ghast, *run, "team", 1), (SynergyIndices{{0, 4}, {2}}));
}

TEST_F(HaruneTier4, DescriptionsCarryTheSetsExtraLines) {
  const MonsterRef dan = make_species("danuki");
  const std::string restriction =
      tr("monster.ability.target_restrict", {{"monster", "[color=#f1a73c]" + tr("monster.name.danuki") + "[/color]"}});
  EXPECT_NE(describe(dan).find("85%"), std::string::npos) << describe(dan);
  EXPECT_NE(describe(dan).find("\n" + restriction), std::string::npos) << describe(dan);
  for (const char* id : {"opalion", "snapscald"})
    EXPECT_NE(describe(make_species(id)).find("\n"), std::string::npos) << id;
  // Current power shows only with a count above 0.
  const MonsterRef shrine = make_species("shrinell");
  RunRef run = board({shrine, make_species("lamplet")});
  make_live(run);
  // A piece of the label cut from the translated text, so the test can look for the line without
  // knowing which number it shows.
  const std::string power_word = tr("ability.current_power", {{"power", "X"}}).substr(0, 4);
  EXPECT_EQ(describe(shrine).find(power_word), std::string::npos);
  run->trinkets().held = {"junk", "junk"};
  // The description is built anew from the live run on each call, so the two trinkets show at once
  // as 2 times 0.5%, which is 1%.
  EXPECT_NE(describe(shrine).find(ShrinellAbility::percent_text(0.01)), std::string::npos) << describe(shrine);
}

// --- Committed and watched runs agree. ---

TEST_F(HaruneTier4, CommittedAndWatchedBattlesAgreeOnBoardsOfTheSet) {
  Rotation rotation;
  rotation.boards = {
      {"cawnushi", "danuki", "drumire", "pipskull", "toximoth", "rattleghast"},
      {"emberpaw", "lamplet", "kindlepot", "scorbble", "snapscald", "rubbin"},
      {"gemwing", "leafleap", "ginsage", "ninflora", "beetbud", "frillet"},
      {"mallogre", "opalion", "orcana", "shrinell", "tengusto", "shellter"},
      {"bunchop", "swoonet", "furnadon", "ratacomb", "dewlotl", "beetdown"},
      {"oniclaw", "emberpaw", "kindlepot", "lamplet", "rubbin", "scorbble"},
  };
  rotation.first_seed = 900;
  rotation.opponent_seed = 17;
  // Runs on the sides before the fight. Team slots may be empty, hence the null check before any
  // id is read.
  rotation.adjust = [](RunData& a, RunData& o) {
    // Counters one short of their goal, so the battle evolutions happen in both runs.
    for (const MonsterRef& m : a.team) {
      if (!m) continue;
      if (m->data->id == "emberpaw") m->blackboard["burn_times"] = 19;
      if (m->data->id == "kindlepot") m->blackboard["trinket_baseline"] = -4;
    }
    a.trinkets().held = {"junk", "wood_sword"};
    a.current_wins = o.current_wins = 2;
  };
  for (size_t b = 0; b < rotation.boards.size(); ++b) {
    RunRef committed, watched;
    // A fatal failure inside the helper would only leave the helper. The macro stops this test as
    // well, before the two runs are dereferenced below.
    ASSERT_NO_FATAL_FAILURE(expect_rotation_agrees(rotation, b, &committed, &watched));
    // The counters were met during the battle (the board's own oniclaw holds its emberpaw back).
    if (b == 1 || b == 5) {
      // On board 1 the emberpaw is in slot 0 and evolves. On board 5 it is in slot 1 next to an
      // oniclaw in slot 0, and so it is still an emberpaw at the end.
      EXPECT_EQ(committed->team[b == 1 ? 0 : 1]->data->id, b == 1 ? "oniclaw" : "emberpaw");
      // Kindlepot stands in slot 2 on both boards, so one index serves for its evolved form.
      EXPECT_EQ(committed->team[2]->data->id, "furnadon");
      EXPECT_EQ(watched->team[2]->data->id, "furnadon") << "the watched run evolves alike";
    }
  }
}

}  // namespace
}  // namespace kelvari::testkit

// The tier-5 harune species on the shipped content: records and scripts, the
// stat converters (shield to damage, allies' poison and damage taken over),
// the trinket machine whose rarity climbs within a battle, relayed victories,
// battle levels, the knockout that steals stats, and the line that grows on
// its team's battle damage. Abilities that remember their battle are asked
// again after it is gone, and huge boards must still end within the tick cap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/translation.h"
#include "game/battle/battle_replay.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/records/glossary.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_tier5_kit.h"
#include "game/scripts/species/set_harune/t5_gachapod/gachapod_ability.h"
#include "game/scripts/species/species_common.h"
#include "harune_fixture.h"

namespace kelvari::testkit {
namespace {

using HaruneTier5 = HaruneTest;

// Kept in alphabetical order, because the shop pool is sorted before it is compared with this list
// as a whole.
const std::vector<std::string> TIER5_BASE = {"cairnage",  "gachapod",    "miasmaw",   "ouroblaze",
                                             "pompummel", "sproutquill", "tsunamere", "vengrieve"};
// Forms reached by evolving. They are tier 5 too, but they do not belong to the "harune" set and
// must not turn up in the shop pool.
const std::vector<std::string> TIER5_EVOLVED = {"fernfowl", "quillustrous"};

// Builds the highlighted name just as the restriction text carries it, so a whole description can
// be compared for equality.
std::string colored_name(const std::string& id) { return "[color=#f1a73c]" + tr("monster.name." + id) + "[/color]"; }

// --- Records and scripts. ---

TEST_F(HaruneTier5, EveryRecordLoadsItsScriptsAndTexts) {
  // The loop goes over pointers to the lists and not over copies, because the set check below
  // tells the two groups apart by address.
  for (const auto* group : {&TIER5_BASE, &TIER5_EVOLVED})
    for (const std::string& id : *group) {
      SCOPED_TRACE(id);
      const SpeciesRef species = database().get_species_by_id(id);
      ASSERT_TRUE(species);
      EXPECT_EQ(species->tier, 5);
      EXPECT_EQ(species->is_in_set("harune"), group == &TIER5_BASE);
      ASSERT_TRUE(species->shiny_data);
      // A name equal to its own key means that the lookup found no translation.
      EXPECT_NE(species->name(), species->name_key) << "untranslated name";
      for (bool shiny : {false, true}) {
        const MonsterRef m = MonsterInstance::create(species, shiny);
        ASSERT_TRUE(m->ability_instance) << (shiny ? "shiny" : "plain");
        for (int level = 1; level <= 4; ++level) {
          // The level is changed on the same instance, so the text must follow the current level
          // and not one remembered from creation.
          m->level = level;
          const std::string text = m->ability_instance->get_description(*m);
          EXPECT_FALSE(text.empty()) << level;
          // A leftover key prefix betrays a missing translation, and a leftover brace in the next
          // check betrays a value that was never filled in.
          EXPECT_EQ(text.find("monster.ability."), std::string::npos) << text;
          EXPECT_EQ(text.find('{'), std::string::npos) << "unfilled placeholder: " << text;
        }
      }
    }
  std::vector<std::string> pool;
  // Species that belong to further sets are left out, so what remains can be compared with this
  // set's own list.
  for (const SpeciesRef& s : database().get_species_pool_by_tier(5, "harune"))
    if (s->tier == 5 && s->sets.size() == 1) pool.push_back(s->id);
  std::sort(pool.begin(), pool.end());
  EXPECT_EQ(pool, TIER5_BASE) << "the shop offers the base species only";
  // Loading and describing every record in both forms must not have logged a single warning. The
  // collected warnings are printed if it did.
  EXPECT_TRUE(warnings().empty()) << to_json(Dict(warnings()), 1);
}

TEST_F(HaruneTier5, MultipliersShowOnlyWhenTheyMultiply) {
  struct Case {
    double factor;
    const char* text;
  };
  // A factor of exactly 1 gives an empty text. Whole factors lose their decimal, as 24.0 becomes
  // "24x ", others keep it, and factors below 1 are shown too. The trailing space belongs to the
  // text so that it can stand directly before the next word.
  for (const Case& c : {Case{1.0, ""}, Case{2.0, "2x "}, Case{24.0, "24x "}, Case{1.6, "1.6x "}, Case{2.4, "2.4x "},
                        Case{19.2, "19.2x "}, Case{0.8, "0.8x "}})
    EXPECT_EQ(harune::multiplier_text(c.factor), c.text) << c.factor;
  // As the descriptions show them.
  struct Shown {
    const char* id;
    int level;
    bool shiny;
    const char* multiplier;
  };
  // The factor comes from level and shiny form together: a plain cairnage at level 2 shows 1.6x,
  // while a shiny one at level 1 comes to exactly 1 and shows nothing.
  for (const Shown& s : {Shown{"cairnage", 2, false, "1.6x "}, Shown{"cairnage", 1, true, ""},
                         Shown{"miasmaw", 1, false, ""}, Shown{"miasmaw", 4, true, "28.8x "}}) {
    SCOPED_TRACE(std::string(s.id) + " level " + std::to_string(s.level));
    const std::string text = plain_text(describe(make_species(s.id, s.level, s.shiny)));
    const std::string stat = s.id == std::string("cairnage") ? "Shield" : "Poison";
    // The multiplier is searched together with the word after it, "its" for cairnage and "the" for
    // miasmaw, so its place in the sentence is checked too.
    EXPECT_NE(text.find(std::string(s.multiplier) + (s.id == std::string("cairnage") ? "its " : "the ")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(tr("monster.stat." + std::string(s.id == std::string("cairnage") ? "shield" : "poison"))),
              std::string::npos)
        << text << stat;
  }
}

// --- Cairnage. ---

TEST_F(HaruneTier5, CairnageTurnsLivingAlliesShieldIntoDamage) {
  struct Case {
    const char* what;
    int level;
    int ally_shield;
    bool ally_down;
    bool silenced;
    double gain;
  };
  // The gain is the ally's shield times the level's factor: 50 times 1.6 is 80 at level 2, and 50
  // times 19.2 is 960 at level 4.
  const Case cases[] = {
      {"level 2, shield 50", 2, 50, false, false, 80},   {"level 4, shield 50", 4, 50, false, false, 960},
      {"an ally without shield", 2, 0, false, false, 0}, {"a knocked-out ally", 2, 50, true, false, 0},
      {"cairnage silenced", 2, 50, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MonsterRef ally = make_species("lamplet");
    if (c.ally_shield > 0) ally->add_permanent_buff(Stat::SHIELD, c.ally_shield);
    auto sim = battle(board({make_species("cairnage", c.level), ally, make_species("lamplet")}), idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    BattleUnit& a = unit(*sim, 0, 1);
    // Secures the starting point: a lamplet brings no shield of its own, so the buff above is all
    // that cairnage can convert.
    ASSERT_DOUBLE_EQ(a.get_stat(Stat::SHIELD), c.ally_shield);
    if (c.ally_down) {
      ASSERT_TRUE(sim->handle_unit_death(a));
    }
    if (c.silenced) sim->silence_unit(me);
    // The hook is called directly and not through the battle's own trigger path. A silenced
    // cairnage must therefore give nothing even when its cast is reached.
    me.ability_instance->on_cast(*sim, me);
    EXPECT_DOUBLE_EQ(a.get_modifier_total(Stat::DAMAGE), c.gain);
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 2).get_modifier_total(Stat::DAMAGE), 0.0) << "no shield, no damage";
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::DAMAGE), 0.0) << "never itself";
  }
}

// --- Gachapod. ---

TEST_F(HaruneTier5, GachapodClimbsARarityPerTriggerAndStartsEveryBattleAtCommon) {
  services().create<GameDatabase>();  // the pool comes from the database service, as the game installs it
  const MonsterRef pod = make_species("gachapod");
  RunRef side = board({pod});
  // This is the same ability the battle uses, so the rarity it has climbed to can be read here
  // during the battle and after it.
  auto* ability = dynamic_cast<GachapodAbility*>(pod->ability_instance.get());
  ASSERT_NE(ability, nullptr);
  std::vector<int> tiers;
  {
    auto sim = battle(side, idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    int redraws = 0;
    // The counter is captured by reference and is declared in the same block as the battle, so it
    // exists for as long as triggers are fired.
    me.stats_changed.connect([&](double) { ++redraws; });
    for (int i = 0; i < 3; ++i) {
      const size_t before = side->trinkets().held.size();
      sim->trigger_cast_sequence(me);
      ASSERT_EQ(side->trinkets().held.size(), before + 1) << "trigger " << i;
      // The newest trinket is at the end of the list. Its tier shows which rarity this trigger
      // drew from.
      tiers.push_back(database().get_trinket_by_id(side->trinkets().held.back())->tier);
    }
    // A trigger draws at the current rarity and climbs afterwards, so three triggers give 1, 2 and
    // 3 and leave the ability at 4.
    EXPECT_EQ(tiers, (std::vector<int>{1, 2, 3}));
    EXPECT_GE(redraws, 3) << "each climb redraws the tooltip";
    // Another creature's trigger moves nothing.
    sim->trigger_cast_sequence(unit(*sim, 1, 0));
    EXPECT_EQ(ability->tier(), 4);
  }
  // The ability lives on with its creature, so the climb would carry over into the next battle if
  // this hook did not set it back to 1.
  ability->on_post_battle(*pod, *side);
  EXPECT_EQ(ability->tier(), 1);
  auto again = battle(side, idle_board());
  again->trigger_cast_sequence(unit(*again, 0, 0));
  EXPECT_EQ(database().get_trinket_by_id(side->trinkets().held.back())->tier, 1) << "the next battle starts over";
}

// At level 4 a trigger brings 24 trinkets. Six triggers draw at rarities 1, 2, 3, 4, 5 and 5, so
// the last one shows that the climb stops at the top.
TEST_F(HaruneTier5, GachapodTopsOutAtLegendaryAndMayRepeatATrinket) {
  services().create<GameDatabase>();
  const MonsterRef pod = make_species("gachapod", 4);
  RunRef side = board({pod});
  auto sim = battle(side, idle_board());
  BattleUnit& me = unit(*sim, 0, 0);
  auto* ability = dynamic_cast<GachapodAbility*>(pod->ability_instance.get());
  std::vector<std::string> last;
  for (int i = 0; i < 6; ++i) {
    const size_t before = side->trinkets().held.size();
    sim->trigger_cast_sequence(me);
    ASSERT_EQ(side->trinkets().held.size(), before + 24) << "trigger " << i;
    // Overwritten on each pass with the trinkets that this trigger appended. After the loop it
    // holds the sixth batch, drawn when the top rarity had already been reached once.
    last.assign(side->trinkets().held.begin() + static_cast<std::ptrdiff_t>(before), side->trinkets().held.end());
  }
  EXPECT_EQ(ability->tier(), GachapodAbility::MAX_RARITY);
  for (const std::string& id : last) EXPECT_EQ(database().get_trinket_by_id(id)->tier, 5) << id;
  // A set drops repeats, so a set smaller than the batch proves that at least one id was drawn
  // twice.
  EXPECT_LT(std::set<std::string>(last.begin(), last.end()).size(), last.size()) << "drawn with putting back";
  // The tooltip tells the top rarity has been reached.
  EXPECT_EQ(describe(pod),
            tr("monster.ability.gachapod_trigger") +
                tr("monster.ability.gachapod_multi_max",
                   {{"rarity", species::rarity(5)}, {"count", 24}, {"trinkets", species::term(Term::TRINKETS)}}));
  // Entering the shop resets the rarity too, even when on_post_battle was not called first.
  ability->on_shop_ready(*pod, *side);
  EXPECT_EQ(ability->tier(), 1);
}

TEST_F(HaruneTier5, EveryTrinketGachapodBringsSurvivesASaveAndReload) {
  services().create<GameDatabase>();
  const MonsterRef pod = make_species("gachapod", 4);
  RunRef side = board({pod});
  {
    auto sim = battle(side, idle_board());
    for (int i = 0; i < 6; ++i) sim->trigger_cast_sequence(unit(*sim, 0, 0));
  }
  // Six triggers of 24 make 144 trinkets. The count is checked first so that the comparison after
  // loading cannot pass on two empty lists.
  ASSERT_EQ(side->trinkets().held.size(), 6u * 24u);
  // Goes through the save format and back. Equality of the lists covers the order and the repeats
  // as well as the ids.
  const RunRef loaded = RunData::from_dictionary(side->to_dictionary());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->trinkets().held, side->trinkets().held);
}

// --- Miasmaw and quillustrous take over their allies' stats. ---

TEST_F(HaruneTier5, MiasmawTakesLivingAlliesPoisonButNotAnotherMiasmaws) {
  struct Case {
    const char* what;
    const char* ally;
    bool ally_down;
    bool gains;
  };
  const Case cases[] = {
      {"a poisonous ally", "toximoth", false, true},
      {"a knocked-out ally", "toximoth", true, false},
      {"another miasmaw", "miasmaw", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MonsterRef ally = make_species(c.ally, 2);
    // The last argument holds back the start phase, in which miasmaw does its work. That leaves
    // room to knock an ally out and read the stats before it acts.
    auto sim = battle(board({make_species("miasmaw", 2), ally, make_species("lamplet")}), idle_board(), false);
    BattleUnit& me = unit(*sim, 0, 0);
    BattleUnit& a = unit(*sim, 0, 1);
    if (c.ally_down) {
      ASSERT_TRUE(sim->handle_unit_death(a));
    }
    const double ally_poison = a.get_stat(Stat::POISON);
    // Makes sure there is poison to take, even in the cases that expect no gain. Otherwise those
    // would pass for the wrong reason.
    ASSERT_GT(ally_poison, 0.0);
    const double own = me.get_stat(Stat::POISON);
    // The held-back start phase runs here, after all the values needed for the expectation have
    // been read.
    sim->resolve_start_phase();
    // Miasmaw at level 2 takes twice the absorbed amount, and nothing from a fallen ally or from
    // another miasmaw.
    const double expected = c.gains ? absorbed_amount(me, &a, Stat::POISON, ally_poison) * 2.0 : 0.0;
    EXPECT_NEAR(me.get_modifier_total(Stat::POISON), expected, 1e-9);
    if (c.gains) {
      EXPECT_DOUBLE_EQ(a.get_stat(Stat::POISON), ally_poison) << "the ally keeps its poison";
      EXPECT_GT(me.get_stat(Stat::POISON), own);
    }
  }
}

// Two quillustrous stand beside one lamplet, and each total holds the lamplet's share and nothing
// more. A copy of the other quillustrous would show up as an extra term in either sum.
TEST_F(HaruneTier5, QuillustrousCopiesEveryAllysDamageButNotAnotherQuillustrous) {
  const MonsterRef lamp = make_species("lamplet", 2);
  auto sim = battle(board({make_species("quillustrous", 2), make_species("quillustrous"), lamp}), idle_board());
  sim->refresh_battle_buffs();
  BattleUnit& me = unit(*sim, 0, 0);
  BattleUnit& other = unit(*sim, 0, 1);
  const double lamp_damage = unit(*sim, 0, 2).get_stat(Stat::DAMAGE);
  // Level 2 copies the whole absorbed amount, and level 1 below copies half. The bonus is kept on
  // the unit's source monster as an ongoing value, not as a modifier on the unit.
  EXPECT_NEAR(me.source_monster->get_ongoing_total(Stat::DAMAGE),
              absorbed_amount(me, &unit(*sim, 0, 2), Stat::DAMAGE, lamp_damage) * 1.0, 1e-9);
  EXPECT_NEAR(other.source_monster->get_ongoing_total(Stat::DAMAGE),
              absorbed_amount(other, &unit(*sim, 0, 2), Stat::DAMAGE, lamp_damage) * 0.5, 1e-9);
}

// --- Ouroblaze. ---

TEST_F(HaruneTier5, OuroblazeBurnsByTheEnemysStacksAtTheLastPass) {
  struct Case {
    int level;
    bool shiny;
    int stacks;
    bool silenced;
    double burn;
  };
  // The burn is the enemy's stacks times a factor per level: 10 times 0.5 is 5 at level 1, 4 times
  // 15 is 60 at level 4, and 5 times 1.2 is 6 for a shiny at level 2. Silence brings it to 0.
  const Case cases[] = {{1, false, 10, false, 5},
                        {4, false, 4, false, 60},
                        {2, true, 5, false, 6},
                        {1, false, 0, false, 0},
                        {2, false, 10, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.stacks) + " stacks");
    const MonsterRef ouro = make_species("ouroblaze", c.level, c.shiny);
    auto sim = battle(board({ouro}), idle_board());
    sim->data->team_burn[0] = 7;  // its own team's stacks never count
    // Index 1 is the enemy's side. It is set by hand, and the refresh that follows is what makes
    // ouroblaze read it.
    sim->data->team_burn[1] = c.stacks;
    if (c.silenced) sim->silence_unit(unit(*sim, 0, 0));
    sim->refresh_battle_buffs();
    EXPECT_NEAR(ouro->get_ongoing_total(Stat::BURN), c.burn, 1e-9);
    // The bonus follows the stacks.
    sim->data->team_burn[1] = 0;
    // The refresh works the bonus out again from the present stacks, so a bonus from the pass
    // before must be gone and not merely stop growing.
    sim->refresh_battle_buffs();
    EXPECT_DOUBLE_EQ(ouro->get_ongoing_total(Stat::BURN), 0.0);
  }
  // The shop creature is never in battle.
  const MonsterRef shop_ouro = make_species("ouroblaze");
  RunRef run = board({shop_ouro});
  make_live(run);
  const OngoingUnits none;
  // Without a battle there are no enemy stacks to read, and the update has to cope with that and
  // leave the burn at 0.
  shop_ouro->ability_instance->on_ongoing_update(*shop_ouro, none);
  EXPECT_DOUBLE_EQ(shop_ouro->get_ongoing_total(Stat::BURN), 0.0);
}

// --- Pompummel. ---

TEST_F(HaruneTier5, PompummelRelaysVictoryToTheLivingAllyAbove) {
  struct Case {
    const char* what;
    bool shiny;
    bool down;
    bool silenced;
    std::vector<int> gaining;  // slots whose beetdown gains its victory damage
  };
  // The relayed effect is the beetdown's own victory gain, which adds 250 permanent damage. A
  // plain pompummel reaches slot 3 alone, a shiny one reaches 1 and 3 but not the diagonal slot 4.
  const Case cases[] = {
      {"the ally above", false, false, false, {3}},
      {"a knocked-out ally above", false, true, false, {}},
      {"a silenced ally above", false, false, true, {}},
      {"shiny: every neighbour", true, false, false, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pompummel in slot 0: slot 1 beside it, slot 3 above it, slot 4 diagonal.
    MonsterList team = {make_species("pompummel", 1, c.shiny), make_species("beetdown"), nullptr,
                        make_species("beetdown"), make_species("beetdown")};
    RunRef side = board(team);
    auto sim = battle(side, idle_board());
    BattleUnit& me = unit(*sim, 0, 0);
    if (c.down) {
      // The knockout and the silence are both applied before the cast, since the target's state
      // counts at the moment of relaying.
      ASSERT_TRUE(sim->handle_unit_death(unit(*sim, 0, 3)));
    }
    if (c.silenced) sim->silence_unit(unit(*sim, 0, 3));
    me.ability_instance->on_cast(*sim, me);
    // Slot 2 is empty and has no creature to ask, so it is left out of the loop.
    for (size_t slot : {size_t{1}, size_t{3}, size_t{4}}) {
      const bool gains = std::find(c.gaining.begin(), c.gaining.end(), static_cast<int>(slot)) != c.gaining.end();
      EXPECT_DOUBLE_EQ(team[slot]->_permanent_buffs.get(Stat::DAMAGE), gains ? 250.0 : 0.0) << "slot " << slot;
    }
  }
}

TEST_F(HaruneTier5, PompummelsRelayedHealthGrowsThePoolAtOnce) {
  const MonsterRef bun = make_species("bunchop");
  RunRef side = board({make_species("pompummel"), nullptr, nullptr, bun});
  auto sim = battle(side, idle_board());
  // Taken before the cast, because the claim is that the running battle's shared health limit
  // rises and not just the creature's own counter.
  const double pool = sim->data->max_health[0];
  BattleUnit& me = unit(*sim, 0, 0);
  me.ability_instance->on_cast(*sim, me);
  // The bunchop stands in slot 3, directly above pompummel, and one relayed victory is worth 50
  // health to it.
  EXPECT_EQ(dict_int(bun->blackboard, "bunchop_bonus_hp"), 50);
  EXPECT_GT(sim->data->max_health[0], pool);
}

// --- Tsunamere. ---

TEST_F(HaruneTier5, TsunamereLiftsNeighboursToLevelThreeForTheBattleOnly) {
  const MonsterRef low = make_species("lamplet");
  const MonsterRef grown = make_species("lamplet", 3);
  const MonsterRef far = make_species("lamplet");
  // Slot 1 beside tsunamere and slot 3 above it are its neighbours. Slot 2 is in the same row but
  // one place too far.
  RunRef side = board({make_species("tsunamere"), low, far, grown});
  auto sim = battle(side, idle_board());
  BattleUnit& me = unit(*sim, 0, 0);
  std::vector<int> levels;
  for (int cast = 0; cast < 3; ++cast) {
    me.ability_instance->on_cast(*sim, me);
    levels.push_back(low->level);
  }
  // The level climbs by one per cast from 1 and stops at 3, so the third cast changes nothing.
  EXPECT_EQ(levels, (std::vector<int>{2, 3, 3}));
  EXPECT_EQ(grown->level, 3) << "already at the cap";
  EXPECT_EQ(far->level, 1) << "not a neighbour";
  // The raised level is written to the creature itself and would stay there if the run did not
  // restore it.
  side->restore_battle_levels();
  EXPECT_EQ(low->level, 1) << "restored after the battle";
  // A battle level 3 evolves a level-3 evolver for that battle.
  const MonsterRef bud = make_species("beetbud", 2);
  // The beetbud starts at level 2, so a single cast takes it to 3 and sets off its evolution on
  // the spot.
  RunRef side2 = board({make_species("tsunamere"), bud});
  auto sim2 = battle(side2, idle_board());
  unit(*sim2, 0, 0).ability_instance->on_cast(*sim2, unit(*sim2, 0, 0));
  EXPECT_EQ(bud->data->id, "beetdown");
}

// --- Vengrieve. ---

TEST_F(HaruneTier5, VengrieveKnocksOutTheEnemyFacingItAndTakesItsStats) {
  // Vengrieve is in slot 1 and looks at the enemy's slot 1. Slot 0 on that side always holds a
  // lamplet, which must stay unharmed even when there is nobody opposite.
  struct Case {
    const char* what;
    bool mirror_empty;
    bool mirror_down;
    bool protect;
    int target_casts;
  };
  const Case cases[] = {
      {"an empty mirror slot", true, false, false, 1},
      {"a knocked-out mirror", false, true, false, 1},
      {"a protected target", false, false, true, 1},
      {"a target casting three times", false, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MonsterRef target = make_species("furnadon", 2);
    // The stat counts casts and starts at 1, so a buff of 2 makes the target cast three times.
    if (c.target_casts > 1) target->add_permanent_buff(Stat::CAST_CT, c.target_casts - 1);
    MonsterList enemies = {make_species("lamplet"), c.mirror_empty ? nullptr : target};
    auto sim = battle(board({make_species("lamplet"), make_species("vengrieve", 2)}), board(enemies));
    BattleUnit& me = unit(*sim, 0, 1);
    // Stays null when the slot is empty, so each later use of the target is guarded.
    BattleUnit* t = c.mirror_empty ? nullptr : &unit(*sim, 1, 1);
    if (t && c.mirror_down) {
      ASSERT_TRUE(sim->handle_unit_death(*t));
    }
    if (t) t->protect = c.protect ? 1 : 0;
    const bool lands = t && !c.mirror_down && !c.protect;
    double damage = 0, shield = 0, burn = 0;
    // The shares are worked out before the cast, while the target is still standing with its stats
    // untouched.
    if (lands) {
      damage = absorbed_amount(me, t, Stat::DAMAGE, t->get_stat(Stat::DAMAGE));
      shield = absorbed_amount(me, t, Stat::SHIELD, t->get_stat(Stat::SHIELD));
      burn = absorbed_amount(me, t, Stat::BURN, t->get_stat(Stat::BURN));
    }
    me.ability_instance->on_cast(*sim, me);
    if (t) {
      // Holds for the enemy that was already down as well: it stays dead, and a target with a
      // protect charge survives.
      EXPECT_EQ(t->is_dead(), !c.protect);
    }
    if (c.protect) {
      EXPECT_EQ(t->protect, 0) << "the charge is spent";
    }
    EXPECT_FALSE(unit(*sim, 1, 0).is_dead()) << "only the facing enemy";
    EXPECT_NEAR(me.get_modifier_total(Stat::DAMAGE), damage, 1e-9);
    EXPECT_NEAR(me.get_modifier_total(Stat::SHIELD), shield, 1e-9);
    EXPECT_NEAR(me.get_modifier_total(Stat::BURN), burn, 1e-9);
    // Only the casts beyond the first are taken over, so a target casting three times gives 2 and
    // an ordinary one gives 0.
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::CAST_CT), lands ? c.target_casts - 1 : 0);
    if (lands) {
      EXPECT_GT(damage, 0.0);
    }
  }
}

TEST_F(HaruneTier5, VengrieveAtLevelFourPicksARandomLivingEnemy) {
  auto sim = battle(board({make_species("vengrieve", 4)}),
                    board({make_species("lamplet"), make_species("lamplet"), make_species("lamplet")}));
  // The enemy directly opposite is removed first. A vengrieve still bound to its mirror slot would
  // find no target at all here.
  ASSERT_TRUE(sim->handle_unit_death(unit(*sim, 1, 0)));
  BattleUnit& me = unit(*sim, 0, 0);
  me.ability_instance->on_cast(*sim, me);
  me.ability_instance->on_cast(*sim, me);
  // The order of the two picks is left to chance, but with two living enemies and two casts both
  // must be down, which also shows that no cast is wasted on a fallen one.
  for (int slot = 1; slot < 3; ++slot) EXPECT_TRUE(unit(*sim, 1, slot).is_dead()) << slot;
  me.ability_instance->on_cast(*sim, me);  // nobody left: nothing happens
  EXPECT_NE(describe(make_species("vengrieve", 4)), describe(make_species("vengrieve", 3)));
}

// --- Sproutquill, fernfowl and quillustrous. ---

TEST_F(HaruneTier5, SproutquillGrowsOnItsTeamsCommittedDamageOnly) {
  const MonsterRef onteam = make_species("sproutquill");
  const MonsterRef benched = make_species("sproutquill");
  RunRef run = board({onteam, make_species("lamplet")});
  run->bench[0] = benched;
  make_live(run);
  // The fraction is cut off and not rounded: 9999.9 counts as 9999, one short of the 10,000 that
  // sproutquill needs.
  run->commit_battle_damage(9999.9);
  EXPECT_EQ(dict_int(onteam->blackboard, "sproutquill_damage_dealt"), 9999);
  EXPECT_EQ(dict_int(benched->blackboard, "sproutquill_damage_dealt"), 0) << "the bench does not progress";
  onteam->ability_instance->on_post_battle(*onteam, *run);
  EXPECT_EQ(onteam->data->id, "sproutquill");
  EXPECT_NE(describe(onteam).find(tr("ability.progress_current", {{"count", 9999}})), std::string::npos)
      << describe(onteam);
  run->commit_battle_damage(1);
  // The commit only moves the counter. The evolution itself waits for this hook, which finds
  // 10,000 and turns the creature into a fernfowl.
  onteam->ability_instance->on_post_battle(*onteam, *run);
  ASSERT_EQ(onteam->data->id, "fernfowl");
  // The run's total was cut in the same way, so 9999 and 1 make exactly 10000.
  EXPECT_EQ(run->damage_dealt_total, 10000);

  // Fernfowl counts from its own evolution, 15,000 more.
  onteam->ability_instance->on_transformed_into(*onteam, *run);
  EXPECT_EQ(dict_int(onteam->blackboard, "fernfowl_damage_dealt"), 0);
  // One short of the 15,000 again, so the shop hook must leave the fernfowl as it is until the
  // last point comes in.
  run->commit_battle_damage(14999);
  onteam->ability_instance->on_shop_ready(*onteam, *run);
  EXPECT_EQ(onteam->data->id, "fernfowl");
  run->commit_battle_damage(1);
  onteam->ability_instance->on_shop_ready(*onteam, *run);
  EXPECT_EQ(onteam->data->id, "quillustrous");
  // The benched sproutquill can grow only into a fernfowl the run does not hold.
  EXPECT_EQ(benched->data->id, "sproutquill");
}

TEST_F(HaruneTier5, AnOwnedNextStageHoldsTheLineBack) {
  struct Case {
    const char* species;
    const char* key;
    int64_t counter;
    const char* owned;
  };
  // Both counters are well past their goals of 10,000 and 15,000, so the owned next stage is the
  // only thing in the way.
  for (const Case& c : {Case{"sproutquill", "sproutquill_damage_dealt", 12000, "fernfowl"},
                        Case{"fernfowl", "fernfowl_damage_dealt", 20000, "quillustrous"}}) {
    SCOPED_TRACE(c.species);
    const MonsterRef m = make_species(c.species);
    m->blackboard[c.key] = c.counter;
    RunRef run = board({m});
    run->bench[0] = make_species(c.owned);
    make_live(run);
    // Either hook can trigger the evolution, so both are tried while the next stage is held.
    m->ability_instance->on_shop_ready(*m, *run);
    m->ability_instance->on_post_battle(*m, *run);
    EXPECT_EQ(m->data->id, c.species);
    EXPECT_EQ(describe(m), tr("monster.ability.evolve_restrict", {{"evolution", colored_name(c.owned)}}));
    run->bench[0] = nullptr;
    // The counter was kept while the line was blocked, so the creature evolves at the next chance
    // without dealing any more damage.
    m->ability_instance->on_post_battle(*m, *run);
    EXPECT_NE(m->data->id, c.species) << "free to grow once the other is gone";
  }
}

TEST_F(HaruneTier5, SproutquillCountersMergeAndStartFromABaseline) {
  const MonsterRef a = make_species("sproutquill");
  const MonsterRef b = make_species("sproutquill");
  a->blackboard["sproutquill_damage_dealt"] = 4000;
  b->blackboard["sproutquill_damage_dealt"] = 6500;
  // As with emberpaw's count, the higher value wins: 4000 and 6500 give 6500 and not their sum.
  a->combine_with(*b);
  EXPECT_EQ(dict_int(a->blackboard, "sproutquill_damage_dealt"), 6500);

  // A creature carrying only a baseline counts what the run dealt since.
  const MonsterRef c = make_species("sproutquill");
  c->blackboard["sproutquill_damage_baseline"] = 500;
  RunRef run = board({c});
  run->damage_dealt_total = 3000;
  // On being acquired, the creature turns its baseline into a counter: 3000 dealt by the run less
  // the baseline of 500 gives 2500.
  c->ability_instance->on_acquired(*c, *run);
  EXPECT_EQ(dict_int(c->blackboard, "sproutquill_damage_dealt"), 2500);
  // Without a counter, a baseline or a run it reads 0.
  const MonsterRef d = make_species("sproutquill");
  RunRef empty = board({d});
  d->ability_instance->on_shop_ready(*d, *empty);
  EXPECT_EQ(dict_int(d->blackboard, "sproutquill_damage_dealt"), 0);
}

TEST_F(HaruneTier5, TheTooltipAddsThisFightsDamageOnlyWhileTheBattleLasts) {
  const MonsterRef live = make_species("sproutquill");
  live->blackboard["sproutquill_damage_dealt"] = 3000;
  RunRef run = board({live});
  make_live(run);
  // The copy goes into battle while the original stays in the live run, so the two descriptions
  // can be told apart during the same fight.
  const MonsterRef copy = live->duplicate_deep();
  RunRef side = board({copy});
  const std::string progress_3000 = tr("ability.progress_current", {{"count", 3000}});
  std::shared_ptr<Ability> ability;
  {
    auto sim = battle(side, idle_board());
    ability = unit(*sim, 0, 0).ability_instance;
    sim->data->team_damage_dealt[0] = 1234.0;
    // The stored 3000 and the 1234 dealt so far in this battle are added for display, which makes
    // 4234. The counter itself is not changed by reading it.
    EXPECT_NE(ability->get_description(*copy).find(tr("ability.progress_current", {{"count", 4234}})),
              std::string::npos)
        << ability->get_description(*copy);
    EXPECT_NE(describe(live).find(progress_3000), std::string::npos) << "the live creature shows its counter";
    // A battle copy without any counter shows no fight damage either.
    const MonsterRef bare = make_species("sproutquill");
    // This battle has 500 damage on record, but a creature with no counter shows 0 and not 500.
    auto sim2 = battle(board({bare}), idle_board());
    sim2->data->team_damage_dealt[0] = 500.0;
    EXPECT_NE(describe(bare).find(tr("ability.progress_current", {{"count", 0}})), std::string::npos);
  }
  side.reset();
  // Back to 3000, because the fight's share was read from the battle each time and never stored.
  EXPECT_NE(ability->get_description(*copy).find(progress_3000), std::string::npos)
      << "once the battle is gone the fight adds 0: " << ability->get_description(*copy);
}

TEST_F(HaruneTier5, RememberedBattlesReadZeroOnceTheBattleIsGone) {
  for (const char* id : {"ouroblaze", "sproutquill", "fernfowl"}) {
    SCOPED_TRACE(id);
    const MonsterRef m = make_species(id);
    // Ouroblaze receives the sproutquill key as well. It plays no part there, since the counter
    // text is checked only for the other two species.
    m->blackboard[std::string(id) == "fernfowl" ? "fernfowl_damage_dealt" : "sproutquill_damage_dealt"] = 10;
    const MonsterRef watched = m->duplicate_deep();
    RunRef side = board({watched});
    std::shared_ptr<Ability> ability;
    {
      // The enemy's run is declared inside the block so that it disappears together with the
      // battle.
      RunRef enemy = idle_board();
      auto sim = battle(side, enemy);
      ability = unit(*sim, 0, 0).ability_instance;
      // Values that would show if the ability still reached the battle: burn from 6 stacks, and a
      // progress of 810 where 10 is expected.
      sim->data->team_burn[1] = 6;
      sim->data->team_damage_dealt[0] = 800.0;
      tick(*sim, 3);
    }
    side.reset();
    ASSERT_TRUE(ability);
    EXPECT_FALSE(ability->get_description(*watched).empty());
    const OngoingUnits none;
    ability->on_ongoing_cleanup(*watched, none);
    if (ability->has_ongoing_update()) ability->on_ongoing_update(*watched, none);
    EXPECT_DOUBLE_EQ(watched->get_ongoing_total(Stat::BURN), 0.0);
    if (std::string(id) != "ouroblaze") {
      EXPECT_NE(ability->get_description(*watched).find(tr("ability.progress_current", {{"count", 10}})),
                std::string::npos)
          << ability->get_description(*watched);
    }
  }
}

// --- Shop highlights. ---

TEST_F(HaruneTier5, HighlightsFollowEachSpeciesPartners) {
  // Team: 0 hovered, 1 shielded rubbin, 2 empty, 3 poisonous pipskull, 4 lamplet; bench 6 shellter, 7 another of
  // the hovered species.
  struct Case {
    const char* species;
    const char* zone;
    SynergyIndices expected;
  };
  // Partners differ by species: cairnage also counts other cairnages, as the one at index 7 shows,
  // while miasmaw and quillustrous leave out their own kind. Tsunamere looks at occupied
  // neighbours, so it marks nothing from the bench.
  const Case cases[] = {
      {"cairnage", "team", {{1}, {6, 7}}},            // shield above 0; bench members only soft
      {"miasmaw", "team", {{3}, {}}},                 // poison, other miasmaws left out
      {"quillustrous", "team", {{1, 3, 4}, {6}}},     // every other species
      {"quillustrous", "bench", {{}, {1, 3, 4, 6}}},  // off the team nothing is hard
      {"tsunamere", "team", {{1, 3}, {}}},            // occupied neighbours only
      {"tsunamere", "bench", {{}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " in " + c.zone);
    const MonsterRef me = make_species(c.species);
    RunRef run = board({me, make_species("rubbin"), nullptr, make_species("pipskull"), make_species("lamplet")});
    run->bench[0] = make_species("shellter");
    run->bench[1] = make_species(c.species);
    SynergyIndices got = me->ability_instance->get_synergy_team_indices(*me, *run, c.zone, 0);
    // The comparison depends on the order of the indices, and here just their membership matters,
    // so both lists are sorted first.
    std::sort(got.hard.begin(), got.hard.end());
    std::sort(got.soft.begin(), got.soft.end());
    EXPECT_EQ(got, c.expected);
  }
}

// --- Huge numbers and whole battles. ---

TEST_F(HaruneTier5, HugeBoardsEndWithinTheTickCapWithoutAStatOverflowing) {
  services().create<GameDatabase>();  // so gachapod's grants pile up
  // The creature comes in through the loading path, which must accept a level as high as the
  // uncapped maximum.
  const Dict row = Dict::array({Dict{{"species_id", "swoonet"}, {"level", MonsterInstance::UNCAPPED_MAX_LEVEL}}});
  const MonsterList read = utils::deserialize_monsters(row);
  ASSERT_EQ(read.size(), 1u);
  const MonsterRef huge = read[0];
  const MonsterRef shielded = make_species("shellter", 4);
  // The shield starts at the cap, so any conversion with a factor above 1, such as cairnage's 19.2
  // at level 4, would go past it if nothing held it back.
  shielded->add_permanent_buff(Stat::SHIELD, Stat::MAX_STAT_VALUE);
  auto sim = battle(board({huge, make_species("cairnage", 4), make_species("quillustrous", 4), shielded,
                           make_species("gachapod", 4), make_species("miasmaw", 4)}),
                    board({make_species("ouroblaze", 4), make_species("vengrieve", 4), make_species("pompummel", 4),
                           make_species("tsunamere"), make_species("toximoth", 4), make_species("lamplet", 4)}));
  const int ticks = sim->run_to_end();
  // The battle must be over as well as within the cap, which the next line checks, so a run that
  // merely stopped counting would not pass.
  EXPECT_LE(ticks, BattleSimulation::MAX_TICKS);
  EXPECT_TRUE(sim->data->battle_over);
  for (const BattleUnitRef& u : sim->data->battle_units)
    for (int stat : {Stat::DAMAGE, Stat::CAST_CT, Stat::SHIELD, Stat::POISON, Stat::BURN}) {
      EXPECT_TRUE(std::isfinite(u->get_stat(stat))) << stat;
      // Each of these stats has to stay at or below the cap for all units on both sides.
      EXPECT_LE(u->get_stat(stat), Stat::MAX_STAT_VALUE) << stat;
    }
  for (int side = 0; side < 2; ++side)
    EXPECT_TRUE(std::isfinite(sim->data->team_damage_dealt[static_cast<size_t>(side)]));
}

TEST_F(HaruneTier5, CommittedAndWatchedBattlesAgreeOnBoardsOfTheSet) {
  services().create<GameDatabase>();  // gachapod draws real trinkets in both runs
  Rotation rotation;
  rotation.boards = {
      {"cairnage", "shellter", "rubbin", "gachapod", "mallogre", "lamplet"},
      {"miasmaw", "toximoth", "pipskull", "ouroblaze", "lamplet", "scorbble"},
      {"pompummel", "beetdown", "swoonet", "bunchop", "tengusto", "frillet"},
      {"sproutquill", "tsunamere", "beetbud", "fernfowl", "leafleap", "kindlepot"},
      {"vengrieve", "quillustrous", "danuki", "gachapod", "tsunamere", "ouroblaze"},
  };
  rotation.first_seed = 700;
  rotation.opponent_seed = 23;
  rotation.adjust = [](RunData& a, RunData& o) {
    for (const MonsterRef& m : a.team) {
      if (!m) continue;
      // Both counters start 1000 short of their goals, so damage dealt in the battle itself can
      // carry them over in either run.
      if (m->data->id == "sproutquill") m->blackboard["sproutquill_damage_dealt"] = 9000;
      if (m->data->id == "fernfowl") m->blackboard["fernfowl_damage_dealt"] = 14000;
    }
    a.trinkets().held = {"junk"};
    a.current_wins = o.current_wins = 3;
  };
  for (size_t b = 0; b < rotation.boards.size(); ++b) {
    RunRef committed, watched;
    // Stops the test if the helper failed fatally, as the two runs might not be set then.
    ASSERT_NO_FATAL_FAILURE(expect_rotation_agrees(rotation, b, &committed, &watched));
    // The lists must match in order too, so gachapod's random draws have to come out the same
    // whether the battle is committed or watched.
    EXPECT_EQ(committed->trinkets().held, watched->trinkets().held) << "board " << b;
  }
}

}  // namespace
}  // namespace kelvari::testkit

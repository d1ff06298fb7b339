// Battle-only level-ups and species changes, and victories relayed inside a
// battle, with the run record's revert after the battle.

#include <gtest/gtest.h>

#include "ability_fixture.h"
#include "engine/core/log.h"
#include "game/run/run_trinkets.h"

namespace kelvari::testkit {
namespace {

// What the commit of a battle does to the committed copy, in its order.
void revert_after_battle(RunData& run) {
  // Changes that are not evolutions go first, then levels, then evolutions. A creature that
  // evolved through a battle level-up thus has its old level back before its old species returns.
  run.restore_battle_transforms(false);
  run.restore_battle_levels();
  run.restore_battle_transforms(true);
}

TEST_F(AbilityTest, BattleLevelUpsStoreThePreBattleLevelOnceAndRevert) {
  MonsterRef m = kelvari("battle_probe");
  MonsterRef ally = kelvari("test_level_listener");
  RunRef run = board({m, ally});
  auto sim = battle(run, board({kelvari("test_level_listener")}));
  std::vector<int> announced;
  // Records each announced level, to show that two single steps are announced separately as 2 and
  // 3.
  m->level_changed.connect([&](int level) { announced.push_back(level); });

  BattleUnit& u = unit(*sim, 0, 0);
  EXPECT_TRUE(grant_battle_level_up(*sim, &u, 1));
  EXPECT_TRUE(grant_battle_level_up(*sim, &u, 1));
  EXPECT_EQ(m->level, 3);
  EXPECT_EQ(announced, (std::vector<int>{2, 3}));
  // The second level-up must not overwrite the stored level: keeping 2 instead of 1 would leave
  // the creature a level too high after the battle.
  EXPECT_EQ(dict_int(m->blackboard, "battle_level_revert"), 1);
  const std::string ally_heard = "ally_level:" + ally->data->id + "<" + m->data->id;
  EXPECT_EQ(std::count(Probe::events.begin(), Probe::events.end(), ally_heard), 2) << "only its own side hears";
  // Counts by prefix alone, whoever was heard. Two level-ups times one listening ally gives 2; the
  // same listener on the other side would push the total higher.
  EXPECT_EQ(std::count_if(Probe::events.begin(), Probe::events.end(),
                          [](const std::string& e) { return e.rfind("ally_level:", 0) == 0; }),
            2);

  // The battle changed the very creature that the run holds, so reverting the run is visible
  // through m.
  revert_after_battle(*run);
  EXPECT_EQ(m->level, 1);
  EXPECT_FALSE(dict_has(m->blackboard, "battle_level_revert"));
}

TEST_F(AbilityTest, BattleLevelUpTellsThatSidesPassivesOnly) {
  MonsterRef m = kelvari("battle_probe");
  RunRef mine = board({m});
  RunRef theirs = board({kelvari("battle_probe")});
  passive(*mine, "test_level_watch_passive", "trinket", "growth_charm");
  // Both sides get the same passive, so the single event expected below shows that the opposing
  // one stayed silent.
  passive(*theirs, "test_level_watch_passive", "trinket", "growth_charm");
  auto sim = battle(mine, theirs);
  // Drops whatever was logged while the battle was set up, since the whole list is compared below.
  Probe::events.clear();
  EXPECT_TRUE(grant_battle_level_up(*sim, &unit(*sim, 0, 0), 1));
  EXPECT_EQ(Probe::events, (std::vector<std::string>{"passive_level:" + m->data->id}));
  EXPECT_FALSE(sim->full_refresh_owed()) << "the buffs were refreshed at once";
}

TEST_F(AbilityTest, BattleLevelUpRefusesWhatItCannotGive) {
  // Level 4 is the maximum, so this creature has no room left and the other one, at 3, has room
  // for one level.
  MonsterRef capped = kelvari("battle_probe", {}, idle_stats(), 4);
  MonsterRef low = kelvari("battle_probe", {}, idle_stats(), 3);
  auto sim = battle(board({capped, low}), empty_board());
  EXPECT_FALSE(grant_battle_level_up(*sim, nullptr, 1));
  EXPECT_FALSE(grant_battle_level_up(*sim, &unit(*sim, 0, 0), 1));
  EXPECT_FALSE(grant_battle_level_up(*sim, &unit(*sim, 0, 1), 0));
  EXPECT_FALSE(grant_battle_level_up(*sim, &unit(*sim, 0, 1), -2));
  // A refused level-up must leave no stored level behind, because that key marks a creature as
  // having something to revert.
  EXPECT_FALSE(dict_has(capped->blackboard, "battle_level_revert"));
  EXPECT_FALSE(dict_has(low->blackboard, "battle_level_revert"));
  // A request that is only partly possible still succeeds: 3 + 5 is cut to 4.
  EXPECT_TRUE(grant_battle_level_up(*sim, &unit(*sim, 0, 1), 5));
  EXPECT_EQ(low->level, 4) << "raised to the maximum, not past it";
}

TEST_F(AbilityTest, BattleLevelUpEvolvesForTheBattleOnly) {
  // The later stages are registered before the creature levels up, so that each evolution finds
  // its target species.
  species("sproutling_grown", "test_sproutling_grown");
  species("sproutling_elder", "cast_self_temp_buff");
  auto base = species("sproutling", "test_sproutling");
  MonsterRef m = MonsterInstance::create(base);
  RunRef run = board({m});
  auto sim = battle(run, empty_board());
  BattleUnit& u = unit(*sim, 0, 0);

  // Going from level 1 to 3 in one call passes through sproutling_grown and on to
  // sproutling_elder.
  EXPECT_TRUE(grant_battle_level_up(*sim, &u, 2));
  EXPECT_EQ(m->data->id, "sproutling_elder") << "a chain of evolutions passes at once";
  EXPECT_EQ(u.ability_instance, m->ability_instance) << "the unit follows its creature's new ability";
  // The stored id is the species from before the battle, not the stage in between, so one revert
  // undoes the whole chain.
  EXPECT_EQ(dict_str(m->blackboard, "battle_transform_revert_id"), "sproutling");
  EXPECT_TRUE(dict_bool(m->blackboard, "battle_transform_is_evolution"));

  // This pass handles only changes not marked as evolutions and must leave this one alone. The
  // full revert below runs it again before it reaches the evolution.
  run->restore_battle_transforms(false);
  EXPECT_EQ(m->data->id, "sproutling_elder") << "evolutions revert last";
  revert_after_battle(*run);
  EXPECT_EQ(m->data->id, "sproutling");
  EXPECT_EQ(m->level, 1);
  EXPECT_FALSE(dict_has(m->blackboard, "battle_transform_revert_id"));
  EXPECT_FALSE(dict_has(m->blackboard, "battle_transform_is_evolution"));
}

TEST_F(AbilityTest, ADoubleTransformRevertsToTheFirstSpeciesWithTheFirstMark) {
  auto first = species("shapeling", "battle_probe");
  auto second = species("shapeling_mid", "battle_probe");
  auto third = species("shapeling_last", "battle_probe");
  MonsterRef m = MonsterInstance::create(first);
  RunRef run = board({m});
  auto sim = battle(run, empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  Probe::events.clear();

  m->change_species(second);
  // Called after change_species with the id of the species just left. Besides storing the id, it
  // hands the unit its creature's new ability and initialises it.
  register_battle_transform(*sim, u, "shapeling", false);
  m->change_species(third);
  // A revert record already exists, so neither this id nor the evolution mark is taken over.
  // Storing them would bring back shapeling_mid, and only in the last pass.
  register_battle_transform(*sim, u, "shapeling_mid", true);
  EXPECT_EQ(u.ability_instance, m->ability_instance);
  EXPECT_EQ(Probe::events, (std::vector<std::string>{"init:t0s0", "init:t0s0"})) << "each new ability is initialised";
  EXPECT_EQ(dict_str(m->blackboard, "battle_transform_revert_id"), "shapeling");
  EXPECT_FALSE(dict_has(m->blackboard, "battle_transform_is_evolution"));

  run->restore_battle_transforms(false);
  EXPECT_EQ(m->data->id, "shapeling") << "a change that is no evolution reverts before the victory hooks";
}

TEST_F(AbilityTest, ResyncWithoutAnAbilityLeavesTheUnitWithout) {
  auto plain = species("plainling", "");
  MonsterRef m = kelvari("battle_probe");
  auto sim = battle(board({m}), empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  m->change_species(plain);
  // The unit still holds the ability of its former species until this call; the new species has
  // none, so the unit must end up with null.
  resync_transformed_ability(*sim, u);
  EXPECT_EQ(u.ability_instance, nullptr);
}

// Changes its unit's species from inside its own cast hook, then goes on
// using itself: the battle calls hooks through plain pointers, so the ability
// it leaves must outlive the call.
class ShiftOnCastAbility : public Ability {
 public:
  SpeciesRef into;
  std::weak_ptr<Ability> left;
  // Stays 0 unless the hook runs on to its last line after the swap.
  int casts_after_shift = 0;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    left = unit.ability_instance;
    // The creature lets go of this object here, and the next call points the unit at the new
    // ability. From then on the object lives only because the unit also keeps abilities it has
    // replaced.
    unit.source_monster->change_species(into);
    register_battle_transform(sim, unit, "shifter", false);
    ++casts_after_shift;  // touches this object after it was replaced
  }
};

TEST_F(AbilityTest, AnAbilityReplacedInsideItsOwnHookLivesToTheEndOfTheBattle) {
  MonsterRef m = kelvari("battle_probe");
  auto shifter = std::make_shared<ShiftOnCastAbility>();
  shifter->into = species("shifted", "battle_probe");
  // Set before the battle is built, so that the unit starts with this ability.
  m->ability_instance = shifter;
  auto sim = battle(board({m}), empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  const std::weak_ptr<Ability> watch = shifter;
  // Gives up the test's own reference; otherwise the object would stay alive regardless of what
  // the battle does.
  shifter.reset();

  sim->trigger_cast_sequence(u);
  // One tick lets the triggered cast reach its hook.
  sim->update(BattleSimulation::TICK_DELTA);
  ASSERT_FALSE(watch.expired()) << "the replaced ability is kept by the unit";
  // The temporary from lock() ends with this statement, so the plain pointer relies on the unit
  // keeping the ability.
  auto* replaced = static_cast<ShiftOnCastAbility*>(watch.lock().get());
  EXPECT_EQ(replaced->casts_after_shift, 1);
  EXPECT_NE(u.ability_instance, watch.lock()) << "the unit now hears through its new ability";
  EXPECT_EQ(u.ability_instance, m->ability_instance);
  EXPECT_EQ(m->data->id, "shifted");

  // The creature outlives the battle but holds the new ability by now, so the unit was the last
  // owner of the old one.
  sim.reset();
  EXPECT_TRUE(watch.expired()) << "and it goes with the battle";
}

TEST_F(AbilityTest, RelayedVictoryGrowsThePoolAndAnnouncesItsTrinketsAtOnce) {
  // The creature that gains stands in slot 1 and the listener in slot 0, so the slots in the
  // signal and in the probe event can be told apart.
  MonsterRef m = kelvari("test_victory_gain");
  MonsterRef listener = kelvari("battle_probe");
  RunRef run = board({listener, m});
  auto sim = battle(run, empty_board());
  const double max_before = sim->data->max_health[0];
  const double pool_before = sim->data->player_health[0];
  std::vector<std::string> granted;
  sim->trinket_granted.connect([&](int team, int slot, std::string id) {
    granted.push_back(std::to_string(team) + ":" + std::to_string(slot) + ":" + id);
  });
  Probe::events.clear();

  relay_victory(*sim, unit(*sim, 0, 1), *run);
  // One entry is recorded per call of the victory hook: true while relayed, false when called
  // directly.
  EXPECT_EQ(VictoryGainAbility::relayed, (std::vector<bool>{true}));
  EXPECT_DOUBLE_EQ(sim->data->max_health[0], max_before + 100);
  // Current health rises by the same 100 as the maximum, so the gain is usable in the running
  // battle.
  EXPECT_DOUBLE_EQ(sim->data->player_health[0], pool_before + 100);
  EXPECT_EQ(run->trinkets().held, (std::vector<std::string>{"victory_charm"}));
  EXPECT_EQ(granted, (std::vector<std::string>{"0:1:victory_charm"}));
  EXPECT_EQ(Probe::events, (std::vector<std::string>{"trinket_gained:t0s0"}));
  // The mark must be cleared once the relay is over, or the direct call below would count as
  // relayed too.
  EXPECT_FALSE(m->ability_instance->is_relaying_victory());

  // The commit's own victory hook grants after the battle instead.
  m->ability_instance->on_victory(*m, *run);
  EXPECT_EQ(VictoryGainAbility::relayed, (std::vector<bool>{true, false}));
  EXPECT_EQ(run->trinkets().held.size(), 2u);
  // The second charm reaches the run, but the battle does not announce it: only relayed grants go
  // through its signal.
  EXPECT_EQ(granted.size(), 1u);
}

TEST_F(AbilityTest, RelayedVictoryIgnoresAFallOfHealth) {
  // The step belongs to the class, not to one creature, and has to be set before the relay calls
  // the hook.
  VictoryGainAbility::hp_step = -300;
  RunRef run = board({kelvari("test_victory_gain")});
  auto sim = battle(run, empty_board());
  const double max_before = sim->data->max_health[0];
  relay_victory(*sim, unit(*sim, 0, 0), *run);
  EXPECT_DOUBLE_EQ(sim->data->max_health[0], max_before);
}

TEST_F(AbilityTest, RelayedVictoryEvolutionKeepsTheNewSpeciesInTheBattle) {
  // Registered first, so that the evolution triggered by the victory finds its target.
  species("emberlord", "battle_probe");
  MonsterRef m = MonsterInstance::create(species("emberkit", "test_emberkit"));
  RunRef run = board({m});
  auto sim = battle(run, empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  Probe::events.clear();
  relay_victory(*sim, u, *run);
  EXPECT_EQ(m->data->id, "emberlord");
  EXPECT_EQ(u.ability_instance, m->ability_instance);
  // Exactly one init shows that the unit took over the new ability once, without the old one being
  // started again.
  EXPECT_EQ(Probe::events, (std::vector<std::string>{"init:t0s0"}));
  EXPECT_FALSE(dict_has(m->blackboard, "battle_transform_revert_id")) << "a relayed evolution is kept";
  // With no revert id stored, all three passes leave the creature as it is.
  revert_after_battle(*run);
  EXPECT_EQ(m->data->id, "emberlord");
}

TEST_F(AbilityTest, RelayingToAnAllyWithoutAbilityDoesNothing) {
  // An empty ability name gives a creature without an ability, so the relay has no hook to call
  // and must return with health and trinkets untouched.
  RunRef run = board({kelvari("")});
  auto sim = battle(run, empty_board());
  const double max_before = sim->data->max_health[0];
  relay_victory(*sim, unit(*sim, 0, 0), *run);
  EXPECT_DOUBLE_EQ(sim->data->max_health[0], max_before);
  EXPECT_TRUE(run->trinkets().held.empty());
}

}  // namespace
}  // namespace kelvari::testkit

// The battle view over a record whose signals the test emits: set-up and
// bindings, the delayed displays, casts, knockouts and the start hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "battle_view_fixture.h"
#include "engine/core/log.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/health_bar.h"

namespace kelvari::presentationtest {
namespace {

using effects::DamagePopupRenderer;

// Covers which units get a visual: set-up needs a living unit and a cell at that unit's slot, and
// a unit lacking either is skipped without disturbing the others.
TEST_F(BattleViewTest, SetUpBindsEveryLivingUnitToItsCellAndMirrorsTheOpponent) {
  // The empty id puts no unit in slot 1, so the shooter of slot 2 is the second entry of
  // battle_units; that index counts units, not slots.
  BattleDataRef data = record({SWINGER, "", SHOOTER}, {SWINGER, SWINGER});
  data->battle_units[1]->set_dead(true);  // the shooter is down before the battle starts
  BattleUnitRef beyond = add_unit(*data, SWINGER, 1, 5);
  BattleView& view = *_h->root().add_child(BattleView::create());
  _view = &view;
  _h->step();
  // The opponent's container lost its last cell: slot 5 has nowhere to go.
  view.team_container(1).child(5)->queue_free();
  // queue_free takes effect with a later step, so the cell has to be gone before set-up looks for
  // it.
  _h->step();
  Task<> set_up = view.setup_battle_field(data, {});
  _h->step(3);
  ASSERT_TRUE(set_up.done());

  struct Case {
    int team;
    int slot;
    bool bound;
  };
  // The unbound cases differ in cause: (0, 1) has no unit, (0, 2) holds the dead shooter, and (1,
  // 5) has a living unit but no cell.
  const Case cases[] = {{0, 0, true}, {0, 1, false}, {0, 2, false}, {1, 0, true}, {1, 1, true}, {1, 5, false}};
  for (const Case& c : cases) {
    MonsterVisual* v = view.get_visual(c.team, c.slot);
    EXPECT_EQ(v != nullptr, c.bound) << c.team << ":" << c.slot;
    if (!v) continue;
    EXPECT_EQ(v, node_cast<MonsterVisual>(view.team_container(c.team).child(c.slot))) << "the cell of its slot";
    EXPECT_EQ(v->is_ui_flipped(), c.team == 1);
    EXPECT_TRUE(v->visible()) << "binding shows it";
  }
  // The three are the swinger of team 0 and both swingers of team 1. Below, a team or slot out of
  // range and a unit without a visual each give null instead of failing.
  EXPECT_EQ(view.all_visuals().size(), 3u);
  EXPECT_EQ(view.get_visual(2, 0), nullptr);
  EXPECT_EQ(view.get_visual(0, 6), nullptr);
  EXPECT_EQ(view.get_unit_visual(beyond.get()), nullptr);
  // Events of a slot without a visual show nothing and break nothing.
  view.bind_to_data(data);
  data->unit_knocked_out.emit(1, 5);
  data->action_triggered.emit(ActionUnitData{1, 5, 1.0, 1.0}, EffectsSummary{{"damage", 40}});
  // Half a second outlasts both the 0.3 s display delay and the 0.4 s knockout delay, so anything
  // wrongly queued for the empty slot would run inside this test.
  wait(0.5);
  EXPECT_EQ(view.pending_death_count(), 0u);
}

TEST_F(BattleViewTest, TeamOneStandsRightOfTheCentreInCellsOfItsOwn) {
  for (int slot = 0; slot < BattleView::SLOTS; ++slot) {
    const Vec2 player = BattleView::slot_position(0, slot);
    const Vec2 enemy = BattleView::slot_position(1, slot);
    EXPECT_LT(player.x, 0);
    EXPECT_GT(enemy.x, 0);
    // The comparison is exact: one side has to be the negated x of the other, not a separately
    // rounded position.
    EXPECT_EQ(player.x, -enemy.x) << "mirrored";
    // Comparing with lower slots alone still covers each pair of slots once.
    for (int other = 0; other < slot; ++other)
      EXPECT_NE(BattleView::slot_position(0, other), player) << "slots " << other << " and " << slot;
  }
}

TEST_F(BattleViewTest, SpawnsOfOneBurstAreRevealedATenthOfASecondApart) {
  BattleDataRef data = record({SWINGER}, {});
  BattleView& view = view_on(data);
  uint64_t ms = 1000;
  // The lambda reads ms by reference, so assigning ms moves the clock that spaces spawns, while
  // wait() separately runs the reveals. Multiplying by 1000 turns milliseconds into the
  // microseconds the source returns.
  _h->tree().set_ticks_source([&ms] { return ms * 1000; });
  struct Spawn {
    uint64_t at_ms;
    int slot;
    double delay;
  };
  // The gap counts from the previous spawn, not from the first: 1010 and 1020 each follow by 10 ms
  // and queue at 0.1 s and 0.2 s, while 1080 comes 60 ms after 1020 and shows at once.
  const Spawn spawns[] = {{1000, 1, 0.0}, {1010, 2, 0.1}, {1020, 3, 0.2}, {1080, 4, 0.0}};
  for (const Spawn& s : spawns) {
    ms = s.at_ms;
    data->unit_spawned.emit(add_unit(*data, SWINGER, 0, s.slot));
  }
  auto alpha = [&](int slot) { return view.get_visual(0, slot)->modulate().a; };
  EXPECT_EQ(alpha(1), 1.0);
  EXPECT_EQ(alpha(4), 1.0) << "60 ms after the last spawn a new burst begins";
  EXPECT_EQ(alpha(2), 0.0);
  EXPECT_EQ(alpha(3), 0.0);
  // 0.12 s passes the reveal of slot 2 at 0.1 s but not that of slot 3 at 0.2 s; the next wait
  // brings the total to 0.22 s.
  wait(0.12);
  EXPECT_EQ(alpha(2), 1.0);
  EXPECT_EQ(alpha(3), 0.0);
  wait(0.1);
  EXPECT_EQ(alpha(3), 1.0);
  // One entrance per visual, whether it was revealed at once or late; a delayed spawn must not
  // play it both on binding and on reveal.
  for (int slot : {1, 2, 3, 4}) EXPECT_EQ(view.get_visual(0, slot)->placed_play_count(), 1) << slot;

  // A spawn into a taken slot rebinds that same visual.
  MonsterVisual* before = view.get_visual(0, 0);
  // A full second past the last spawn puts this one outside the burst. The same visual pointer
  // must survive with the new unit behind it.
  ms += 1000;
  BattleUnitRef replacement = add_unit(*data, SHOOTER, 0, 0);
  data->unit_spawned.emit(replacement);
  EXPECT_EQ(view.get_visual(0, 0), before);
  EXPECT_EQ(before->get_battle_unit(), replacement);
}

TEST_F(BattleViewTest, TheMapComesFromThePoolOfTheRoundAndAReplayKeepsIt) {
  BattleDataRef data = record({SWINGER}, {SWINGER});
  BattleView& view = view_on(data);
  // With a single scene in each pool the pick is certain, so the test depends on the choice of
  // pool and not on chance.
  view.early_map_scenes = {"scenes/ui/battle/maps/early_1.json"};
  view.mid_map_scenes = {"scenes/ui/battle/maps/mid_2.json"};
  view.champ_map_scenes = {"scenes/ui/battle/maps/champion_3.json"};
  struct Case {
    int round;
    int wins;
    const char* map;
  };
  // Rounds 1 and 2 use the early pool even with 9 wins. From round 3 the wins decide: 7 gives the
  // champion pool, while 6, or round 8 with none, gives the middle one.
  const Case cases[] = {{1, 9, "early_1"}, {2, 7, "early_1"}, {3, 7, "champion_3"}, {3, 6, "mid_2"}, {8, 0, "mid_2"}};
  auto shown = [&]() -> std::string {
    Node* map = view.map();
    return map ? map->get_meta("scene_path").get<std::string>() : "";
  };
  for (const Case& c : cases) {
    BattleFieldSetup setup;
    setup.current_round = c.round;
    setup.current_wins = c.wins;
    view_on(data, setup);
    ASSERT_NE(view.map(), nullptr);
    EXPECT_NE(shown().find(c.map), std::string::npos) << "round " << c.round << ", " << c.wins << " wins";
    EXPECT_EQ(view.map()->index(), 0) << "drawn behind everything";
  }
  Node* first = view.map();
  // Round 1 would call for early_1, but the last case left mid_2 on the field; the unchanged
  // pointer shows that a replay neither picks again nor rebuilds the map.
  BattleFieldSetup replay;
  replay.current_round = 1;
  replay.is_replay = true;
  view_on(data, replay);
  EXPECT_EQ(view.map(), first) << "a replay keeps the map of its first showing";
  view.mid_map_scenes.clear();
  BattleFieldSetup empty;
  empty.current_round = 5;
  view_on(data, empty);
  EXPECT_EQ(view.map(), nullptr) << "an empty pool leaves the field without a map";
}

TEST_F(BattleViewTest, HealthShieldAndStatusShowAfterThreeTenthsOfGameTime) {
  BattleDataRef data = record({SWINGER}, {SWINGER});
  BattleView& view = view_on(data);
  struct Case {
    double health;
    const char* label;
  };
  // The label rounds up, so 0.4 health reads 1 and a side reads 0 only at exactly zero; 999.5
  // reads 1000. The bar keeps the unrounded value.
  for (const Case& c : {Case{0.4, "1/1000"}, Case{0.0, "0/1000"}, Case{999.5, "1000/1000"}}) {
    data->health_changed.emit(1, c.health, 1000.0);
    wait(0.25);
    EXPECT_NE(view.hp_label(1).text(), c.label) << "not yet";
    wait(0.1);
    EXPECT_EQ(view.hp_label(1).text(), c.label);
    EXPECT_DOUBLE_EQ(view.hp_bar(1).value(), c.health);
  }
  struct Shield {
    double amount;
    bool shown;
    const char* label;
  };
  // Shields round down, unlike health: 12.9 reads 12. Visibility follows the amount and not the
  // label, so 0.4 still shows the display, reading 0.
  for (const Shield& s : {Shield{0.4, true, "0"}, Shield{12.9, true, "12"}, Shield{0.0, false, ""}}) {
    data->shield_changed.emit(0, s.amount);
    EXPECT_EQ(view.shield_display(0).visible(), s.shown) << s.amount << ": at once";
    if (s.shown) {
      EXPECT_EQ(view.shield_label(0).text(), s.label);
    }
  }
  data->status_changed.emit(0, "burn", 3);
  wait(0.25);
  // The icon can already be fetched before the delay is over, only hidden; a status that was not
  // applied, such as bleed here, has no icon and gives null.
  EXPECT_FALSE(view.status_icon(0, "burn")->visible());
  wait(0.1);
  EXPECT_TRUE(view.status_icon(0, "burn")->visible());
  EXPECT_EQ(view.status_icon(0, "bleed"), nullptr);

  // At fast-forward 2.0 the same 0.3 s of game time passes in 0.15 s.
  _h->tree().set_time_scale(2.0);
  data->health_changed.emit(0, 500.0, 1000.0);
  // A count of zero removes the status, and the icon hides after the same delay that showing it
  // takes.
  data->status_changed.emit(0, "burn", 0);
  // Two steps of 0.07 s are 0.28 s of game time at double speed, just short of the delay; the 0.02
  // s step after them brings it to 0.32 s.
  step(0.07, 2);
  EXPECT_NE(view.hp_label(0).text(), "500/1000");
  step(0.02);
  EXPECT_EQ(view.hp_label(0).text(), "500/1000");
  EXPECT_FALSE(view.status_icon(0, "burn")->visible());
  _h->tree().set_time_scale(1.0);
}

TEST_F(BattleViewTest, StatusDamageNumbersGrowWithTheAmount) {
  struct Case {
    const char* type;
    double amount;
    double scale;
  };
  // Burn grows from 1.0 at 50 to 2.5 at 300, so 175, halfway, gives 1.75. Sudden death does the
  // same between 10 and 200, with 105 halfway. Shock at 900 stays at the 2.5 limit, and an unknown
  // type stays at 1.0 whatever the amount.
  const Case cases[] = {{"burn", 50, 1.0},          {"burn", 175, 1.75},         {"poison", 300, 2.5},
                        {"shock", 900, 2.5},        {"sudden_death", 200, 2.5},  {"sudden_death", 10, 1.0},
                        {"sudden_death", 105, 1.75}, {"something_else", 900, 1.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(BattleView::status_number_scale(c.type, c.amount), c.scale) << c.type << " " << c.amount;

  BattleDataRef data = record({SWINGER}, {SWINGER});
  BattleView& view = view_on(data);
  const size_t before = numbers().size();
  data->status_damage_taken.emit(1, 175, "burn");
  wait(0.25);
  EXPECT_EQ(numbers().size(), before);
  wait(0.1);
  ASSERT_EQ(numbers().size(), before + 1);
  const auto& popup = numbers().back();
  EXPECT_EQ(popup.text, "175");
  EXPECT_EQ(popup.color.to_hex(), "ff9c31");
  EXPECT_DOUBLE_EQ(popup.base_scale, 1.75);
  (void)view;
}

TEST_F(BattleViewTest, CastsShowTheirHealsShieldsAndNumbersInTime) {
  BattleDataRef data = record({SWINGER, SWINGER, SWINGER}, {SWINGER, SWINGER});
  BattleView& view = view_on(data);
  // Visuals are shown first because hidden ones are treated differently as targets, as the shot
  // test below checks with hidden enemies.
  for (MonsterVisual* v : view.all_visuals()) v->show();
  MonsterVisual& caster = *view.get_visual(0, 0);
  // A reference to the caster's running log, so back() gives the latest animation after each cast
  // without fetching it again.
  std::vector<std::string>& caster_played = played(caster);

  // Heal only: support, a heal on each of the three allies, one blue number, no hit.
  data->action_triggered.emit(ActionUnitData{0, 0, 2.0, 1.0}, EffectsSummary{{"heal", 30.7}});
  ASSERT_FALSE(caster_played.empty());
  EXPECT_EQ(caster_played.back(), "support");
  wait(0.25);
  EXPECT_EQ(heals(), 0u);
  EXPECT_TRUE(numbers().empty());
  wait(0.1);
  EXPECT_EQ(heals(), 3u);
  ASSERT_EQ(numbers().size(), 1u);
  // Amounts are cut to whole numbers: 30.7 reads +30. The three heal effects share this one
  // number.
  EXPECT_EQ(numbers()[0].text, "+30");
  EXPECT_EQ(numbers()[0].color.to_hex(), "9cc8ff");
  EXPECT_EQ(hits(), 0u);
  // Two seconds let the effects and numbers of this cast expire, so the counts for the next one
  // start from zero.
  wait(2.0);

  // Damage and shield: attack, shields between 0.25 and 0.35 s, a brown number and a red one on the hit.
  data->action_triggered.emit(ActionUnitData{0, 0, 2.0, 1.0}, EffectsSummary{{"damage", 120}, {"shield", 8}});
  ASSERT_FALSE(caster_played.empty());
  EXPECT_EQ(caster_played.back(), "attack");
  wait(0.2);
  EXPECT_EQ(shields(), 0u);
  wait(0.16);
  EXPECT_EQ(shields(), 3u);
  // The order matters to the indexes below: the shield number comes first, the damage number
  // second.
  ASSERT_EQ(numbers().size(), 2u);
  EXPECT_EQ(numbers()[0].text, "+8");
  EXPECT_EQ(numbers()[0].color.to_hex(), "cba46b");
  EXPECT_EQ(numbers()[1].text, "120");
  EXPECT_EQ(numbers()[1].color.to_hex(), "ff5d7b");
  wait(2.0);

  // Damage, burn and poison: three numbers a tenth of a second and ten pixels apart.
  data->action_triggered.emit(ActionUnitData{0, 0, 2.0, 1.0},
                              EffectsSummary{{"damage", 60}, {"burn", 4}, {"poison", 2}});
  // The numbers come at about 0.3, 0.4 and 0.5 s; the waits sample at 0.33, 0.43 and 0.53 s, so
  // each check finds exactly one more.
  wait(0.33);
  ASSERT_EQ(numbers().size(), 1u);
  wait(0.1);
  ASSERT_EQ(numbers().size(), 2u);
  wait(0.1);
  ASSERT_EQ(numbers().size(), 3u);
  const std::vector<std::string> texts = {numbers()[0].text, numbers()[1].text, numbers()[2].text};
  EXPECT_EQ(texts, (std::vector<std::string>{"60", "4", "2"}));
  EXPECT_NEAR(numbers()[1].pos.y - numbers()[0].pos.y, 10.0, 1.0) << "stacked below each other";
  EXPECT_EQ(numbers()[1].color.to_hex(), "ff9c31");
  EXPECT_EQ(numbers()[2].color.to_hex(), "b584de");
}

TEST_F(BattleViewTest, DamageNumbersGrowLessForFastCasters) {
  struct Case {
    double cooldown;
    double casts;
    double damage;
    double scale;
  };
  // The values fit growth above 1.0 shrinking with the seconds per cast: 1.0 s over 2 casts keeps
  // half of the 1.5, giving 1.75, and 0.5 s over 2 keeps a quarter, giving 1.375. A cooldown of
  // zero also keeps a quarter, so growth is never suppressed entirely here.
  const Case cases[] = {{2.0, 1, 2000, 2.5}, {0.5, 2, 2000, 1.375}, {1.0, 2, 2000, 1.75},
                        {2.0, 1, 50, 1.0},   {0.05, 9, 40, 1.0},    {0.0, 1, 2000, 1.375}};
  for (const Case& c : cases) {
    const double factor = BattleView::damage_scale_suppression(ActionUnitData{0, 0, c.cooldown, c.casts});
    EXPECT_DOUBLE_EQ(BattleView::hit_number_scale("damage", c.damage, factor), c.scale)
        << c.cooldown << " s, " << c.casts << " casts, " << c.damage;
  }
  // Hits have their own ranges: burn is at full size at 100 here, whereas a burn status number of
  // 175 only reaches 1.75.
  EXPECT_DOUBLE_EQ(BattleView::hit_number_scale("burn", 100, 1.0), 2.5);
  EXPECT_DOUBLE_EQ(BattleView::hit_number_scale("shock", 10, 1.0), 1.0);
}

TEST_F(BattleViewTest, ShotsFlyForThreeTenthsAndLandWhereverTheyCan) {
  LogCapture log;  // the scene that cannot fly says so
  BattleDataRef data = record({SHOOTER, SCENE_SHOOTER, STUCK_SHOOTER}, {SWINGER, SWINGER});
  BattleView& view = view_on(data);
  for (MonsterVisual* v : view.all_visuals()) v->show();
  struct Case {
    int slot;
    const char* why;
    size_t flights;      // in the air at once
    bool lands_at_once;  // its number shows in the call
  };
  // flights() counts just the element's shots, so the species' own scene reads 0 although its
  // number is still to come. The stuck scene shows its number within the call, so a failed flight
  // does not lose the hit.
  const Case cases[] = {{0, "the element's own shot", 1, false},
                        {1, "the species' own scene flies instead", 0, false},
                        {2, "a scene that cannot fly lands at once", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<std::string>& seen = played(*view.get_visual(0, c.slot));
    data->action_triggered.emit(ActionUnitData{0, c.slot, 2.0, 1.0}, EffectsSummary{{"damage", 90}});
    EXPECT_EQ(seen, std::vector<std::string>{"shoot"});
    EXPECT_EQ(flights(), c.flights);
    EXPECT_EQ(numbers().size(), c.lands_at_once ? 1u : 0u);
    wait(0.32);
    // Still exactly one for the stuck scene too: landing early must not be followed by a second
    // landing when the flight time is over.
    EXPECT_EQ(numbers().size(), 1u) << "landed";
    wait(2.0);
  }
  // Every enemy hidden: the blow lands on the enemy's half of the field all the same.
  for (MonsterVisual* v : view.all_visuals())
    if (v->get_battle_unit()->team_id == 1) v->hide();
  // With no visible target there is no visual to aim at, yet the number must still appear, and on
  // the right of the field's centre.
  data->action_triggered.emit(ActionUnitData{0, 0, 2.0, 1.0}, EffectsSummary{{"damage", 90}});
  wait(0.32);
  ASSERT_EQ(numbers().size(), 1u);
  EXPECT_GT(numbers()[0].pos.x, BattleView::FIELD_CENTRE.x) << "on the opponent's side";
}

TEST_F(BattleViewTest, AKnockoutShowsAfterFourTenthsUnlessARevivalComesFirst) {
  BattleDataRef data = record({SWINGER}, {SWINGER});
  BattleView& view = view_on(data);
  MonsterVisual& visual = *view.get_visual(1, 0);
  std::vector<std::string>& seen = played(visual);
  struct Case {
    double revive_after;
    std::vector<std::string> shown;
  };
  // A revival at 0.2 s cancels the knockout still waiting for its 0.4 s, so only the entrance
  // plays; at 0.5 s the death has already been shown and the entrance follows it.
  const Case cases[] = {{0.2, {"placed"}}, {0.5, {"death", "placed"}}};
  for (const Case& c : cases) {
    seen.clear();
    data->unit_knocked_out.emit(1, 0);
    wait(c.revive_after);
    data->unit_revived.emit(1, 0);
    wait(0.5);
    // Idle is dropped from the log because the visual may fall back to it between the animations
    // that matter here.
    std::erase(seen, "idle");
    EXPECT_EQ(seen, c.shown) << "revived " << c.revive_after << " s later";
    EXPECT_EQ(view.pending_death_count(), 0u);
  }
}

TEST_F(BattleViewTest, TheStartHoldKeepsSpawnsGrantsAndKnockoutsUntilReleased) {
  BattleDataRef data = record({SWINGER}, {SWINGER, SWINGER});
  BattleView& view = view_on(data);
  std::vector<std::string>& seen = played(*view.get_visual(1, 0));
  view.set_start_hold(true);
  data->unit_knocked_out.emit(1, 0);
  data->unit_knocked_out.emit(1, 0);
  data->unit_knocked_out.emit(1, 1);
  BattleUnitRef spawned = add_unit(*data, SWINGER, 0, 3);
  data->unit_spawned.emit(spawned);
  EXPECT_EQ(view.get_visual(0, 3)->get_battle_unit(), spawned) << "bound at once";
  EXPECT_EQ(view.get_visual(0, 3)->modulate().a, 0.0) << "but kept out of sight";
  EXPECT_EQ(view.held_knockout_count(), 2u) << "one per slot";
  EXPECT_EQ(view.held_start_visual_count(), 1u);
  // Well beyond the usual 0.4 s, which shows that the hold stops the knockout delay from running
  // and doesn't merely lengthen it.
  wait(1.0);
  EXPECT_TRUE(seen.empty());
  view.release_held_knockout(1, 0);
  EXPECT_EQ(view.held_knockout_count(), 1u);
  // Releasing starts the ordinary 0.4 s delay from that moment, so the death is seen only after a
  // further wait.
  wait(0.45);
  EXPECT_EQ(seen, std::vector<std::string>{"death"}) << "two knockouts of one slot die once";
  // Frees what is left in one call: the knockout of slot 1 and the hidden spawn, which becomes
  // visible without a wait.
  view.release_all_held_start_visuals();
  EXPECT_EQ(view.held_knockout_count(), 0u);
  EXPECT_EQ(view.get_visual(0, 3)->modulate().a, 1.0);
  // A revival drops the knockout its slot holds; a new bind drops everything.
  data->unit_knocked_out.emit(1, 1);
  data->unit_revived.emit(1, 1);
  EXPECT_EQ(view.held_knockout_count(), 0u);
  data->unit_knocked_out.emit(1, 0);
  // Binding ends the hold itself as well as emptying it, so a new showing doesn't begin with its
  // events kept back by the previous one.
  view.bind_to_data(data);
  EXPECT_FALSE(view.start_hold());
  EXPECT_EQ(view.held_knockout_count(), 0u);
}

TEST_F(BattleViewTest, SuddenDeathIsAnnouncedAndCountedDown) {
  BattleDataRef data = record({SWINGER}, {SWINGER});
  BattleView& view = view_on(data);
  data->sudden_death_countdown.emit(5);
  EXPECT_TRUE(view.dialogue_box().revealing()) << "5 is typed out";
  // Lets the typing of 5 run out, so revealing() could be true in the loop only if a later count
  // were typed as well.
  wait(2.0);
  for (int s : {4, 3, 2, 1}) {
    data->sudden_death_countdown.emit(s);
    EXPECT_FALSE(view.dialogue_box().revealing()) << s << " replaces the text at once";
    EXPECT_NE(view.dialogue_box().speech_label().text().find(std::to_string(s)), std::string::npos);
  }
  data->sudden_death_started.emit();
  EXPECT_TRUE(view.sandstorm().is_started());
  EXPECT_TRUE(view.dialogue_box().revealing());
  EXPECT_NE(view.dialogue_box().speech_label().text().find("Sudden Death"), std::string::npos);
}

TEST_F(BattleViewTest, UpdatesLeftPendingByAnOldRecordNeverLandOnTheNewOne) {
  BattleDataRef first = record({SWINGER}, {SWINGER});
  BattleView& view = view_on(first);
  MonsterVisual& visual = *view.get_visual(1, 0);
  std::vector<std::string>& seen = played(visual);
  // Four kinds of delayed update are queued on the old record, and after 0.1 s none is due yet:
  // three wait for 0.3 s and the knockout for 0.4 s.
  first->health_changed.emit(1, 100.0, 1000.0);
  first->status_changed.emit(1, "poison", 4);
  first->status_damage_taken.emit(1, 80, "poison");
  first->unit_knocked_out.emit(1, 0);
  wait(0.1);
  // The replay binds its own record of the same boards.
  BattleDataRef second = record({SWINGER}, {SWINGER});
  BattleFieldSetup replay;
  replay.is_replay = true;
  Task<> set_up = view.setup_battle_field(second, replay);
  // The new record is bound while set-up may still be running, so dropping the old updates must
  // not depend on set-up having finished.
  view.bind_to_data(second);
  // Long enough for each old delay to run out, so an update that survived the change of record
  // would show in the checks below.
  wait(1.0);
  EXPECT_TRUE(set_up.done());
  const std::string full = std::to_string(static_cast<int>(second->max_health[1]));
  EXPECT_EQ(view.hp_label(1).text(), full + "/" + full);
  EXPECT_FALSE(view.status_icon(1, "poison")->visible());
  EXPECT_TRUE(numbers().empty());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "death"), 0);
  // The new record's own updates still show.
  second->health_changed.emit(1, 70.0, second->max_health[1]);
  wait(0.35);
  EXPECT_EQ(view.hp_label(1).text(), "70/" + full);
}

TEST_F(BattleViewTest, TouchModeZoomsTheWorldAndRescalesTheTransitionOnce) {
  // Touch mode is set before the view is built, because set-up is where the zoom is applied.
  set_touch(true);
  BattleDataRef data = record({SWINGER}, {SWINGER});
  BattleView& view = view_on(data);
  EXPECT_EQ(view.camera().zoom(), (Vec2{1.2, 1.2}));
  EXPECT_EQ(view.world_offset(), (Vec2{0, -14}));
  const Animation* in = view.transition_player().animation("transition_in");
  ASSERT_NE(in, nullptr);
  // Reads the first key of the zoom track; without such a track it gives a zero vector, which
  // fails the checks below.
  auto first_zoom_key = [&] {
    for (const Track& t : in->tracks)
      if (t.property == "zoom") return std::get<Vec2>(t.keys.front().value);
    return Vec2{};
  };
  EXPECT_NEAR(first_zoom_key().x, 1.1 * 1.2, 1e-9);
  // The transition's keys are multiplied in place: 1.1 becomes 1.32, and a second pass would make
  // it 1.584. The zoom already applied is kept in the animation's metadata, checked last.
  view.apply_world_zoom();
  EXPECT_NEAR(first_zoom_key().x, 1.1 * 1.2, 1e-9) << "a second set-up never scales twice";
  EXPECT_DOUBLE_EQ(dict_real(in->meta, BattleView::WORLD_ZOOM_META, 0.0), 1.2);
}

}  // namespace
}  // namespace kelvari::presentationtest

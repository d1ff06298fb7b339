// The creature visual's animations and reactions: requests that continue or
// restart, the entrance finished before a body animation, the sprite effect
// deferred behind "transform", the transform's wind-up (and two of them at
// once), buff and level-up words on the real effects service, the level-up
// flash, items one after another, devour ghosts, and held events released in
// their order.

#include <gtest/gtest.h>

#include <cmath>

#include "game/presentation/board/visual_fixture.h"
#include "game/services/signal_bus.h"

namespace kelvari::visualtest {

namespace {

constexpr double FRAME = 1.0 / 60;
constexpr double PI = 3.14159265358979323846;

// The smallest turn between two angles.
double angle_between(double a, double b) {
  // fmod keeps the sign of its first argument, so d lies strictly between -2 PI and 2 PI and one
  // correction either way is enough. For a = 3 and b = -3, d is 6, becomes about -0.283 and is
  // returned as 0.283.
  double d = std::fmod(a - b, 2 * PI);
  if (d > PI) d -= 2 * PI;
  if (d < -PI) d += 2 * PI;
  return std::abs(d);
}

class VisualAnimations : public VisualTest {
 protected:
  // The reference is taken by value and moved on, so a test that calls bound(m) keeps its own m
  // and can go on emitting signals from it after the visual is bound.
  MonsterVisual& bound(MonsterRef m) {
    MonsterVisual& v = visual();
    v.set_data_source(std::move(m));
    return v;
  }
};

}  // namespace

TEST_F(VisualAnimations, ARequestForThePlayingClipContinuesAndPlacedRestarts) {
  MonsterVisual& v = bound(creature(PLAIN));
  AnimationPlayer& body = v.anim_player();
  v.play_attack_animation();
  step(0.1);
  const double into = body.current_position();
  // The clip has to be well past its start here. At position 0 a restart and a continuation would
  // look the same, and the checks after the second request would prove nothing.
  ASSERT_GT(into, 0.05);
  v.play_attack_animation();
  EXPECT_EQ(body.current_animation(), "attack");
  EXPECT_DOUBLE_EQ(body.current_position(), into) << "it goes on";

  v.play_placed_animation();
  step(0.1);
  ASSERT_GT(body.current_position(), 0.05);
  v.play_placed_animation();
  EXPECT_EQ(body.current_position(), 0.0) << "from its start";
  EXPECT_EQ(v.placed_play_count(), 2);

  // Back to idle from its start when the body animation ends.
  step(0.4);
  // The placement restarted at 0 and no further request came, so the fall back to idle is the
  // visual's own doing once the clip has run out.
  EXPECT_TRUE(body.is_playing("idle"));
}

TEST_F(VisualAnimations, AnEntranceEndsInItsFinalPoseBeforeABodyAnimation) {
  MonsterVisual& v = bound(creature(PLAIN));
  v.set_visible(false);
  v.play_entrance_animation();
  step(FRAME, 2);
  EXPECT_TRUE(v.visible()) << "the entrance brings it into view";
  EXPECT_GT(v.get_entrance_length(), 0.0);
  auto& body = *v.get_node_as<Node2D>("Body");
  // This guards the check that follows: had the fade already reached 1, that check would pass even
  // if the attack left the entrance unfinished.
  ASSERT_NE(body.modulate().a, 1.0) << "still fading in";
  v.play_attack_animation();
  EXPECT_EQ(body.modulate().a, 1.0) << "the end of the entrance, at once";
  EXPECT_TRUE(v.anim_player().is_playing("attack"));

  // The revive and the placement do not wait for the entrance.
  v.play_entrance_animation();
  step(FRAME, 2);
  v.play_placed_animation();
  // Alpha still below 1 straight after the request shows that the placement left the running
  // entrance alone, where the attack above had pushed it to its end.
  EXPECT_LT(body.modulate().a, 1.0);
}

TEST_F(VisualAnimations, DeathHoldsItsLastPoseUntilARevive) {
  MonsterVisual& v = bound(creature(PLAIN));
  auto& body = *v.get_node_as<Node2D>("Body");
  v.play_death_animation();
  // Ten steps of a second outlast the clip. Unlike the placement, which falls back to idle, the
  // death clip stays the current one while nothing plays, so the faded body remains.
  step(1.0, 10);
  EXPECT_FALSE(v.anim_player().is_playing());
  EXPECT_EQ(v.anim_player().current_animation(), "death");
  EXPECT_LT(body.modulate().a, 0.1);
  v.play_revive_animation();
  EXPECT_EQ(body.modulate().a, 1.0) << "the rest pose at once";
  EXPECT_TRUE(v.anim_player().is_playing("placed"));
}

TEST_F(VisualAnimations, BuffsDuringATransformRiseAtOnceAndOneBuffEffectWaitsForItsEnd) {
  MonsterRef m = creature(PLAIN);
  MonsterVisual& v = bound(m);
  // The transform has to start first: it occupies the sprite effect player, which is what makes
  // the effect of the two buffs wait while their words rise.
  m->transform_started.emit();
  m->buff_applied.emit(Stat::DAMAGE, 0.0);
  m->buff_applied.emit(Stat::SHIELD, 0.0);
  EXPECT_EQ(words(), (std::vector<std::string>{"+DAMAGE", "+SHIELD"})) << "the words do not wait";
  EXPECT_TRUE(v.sprite_fx_anim_player().is_playing("transform"));
  EXPECT_EQ(v.deferred_effect(), "buff");
  int buffs_started = 0;
  // Connected only after both buffs were emitted, so the count covers what starts from here on.
  // The comparison adds 1 for a "buff" start and 0 for another clip.
  v.sprite_fx_anim_player().animation_started.connect([&](const std::string& name) { buffs_started += name == "buff"; });
  step(FRAME, 60);
  EXPECT_EQ(buffs_started, 1) << "one deferred effect for the two buffs";
  EXPECT_TRUE(v.deferred_effect().empty());
}

TEST_F(VisualAnimations, BuffAndDebuffWordsNameTheShownStatInItsColour) {
  MonsterVisual& v = bound(creature(PLAIN));
  const Color cooldown = Color::from_hex("#79aed0");
  const Color damage = Color::from_hex("#ef426b");
  // The sign follows the shown stat, not the benefit: a buff to cooldown speed or to cooldown
  // reads "-COOLDOWN" because the wait gets shorter, and the debuff reads "+COOLDOWN". A
  // multiplier shares the word and colour of its base stat, while a debuff uses its one colour
  // whatever the stat.
  struct Case {
    StatKey stat;
    bool debuff;
    const char* word;
    Color colour;
  } cases[] = {
      {Stat::COOLDOWN_SPEED, false, "-COOLDOWN", cooldown}, {Stat::COOLDOWN, false, "-COOLDOWN", cooldown},
      {Stat::COOLDOWN, true, "+COOLDOWN", MonsterVisual::DEBUFF_POPUP_COLOR},
      {Stat::DAMAGE_MULTIPLIER, false, "+DAMAGE", damage},
      {Stat::DAMAGE, true, "-DAMAGE", MonsterVisual::DEBUFF_POPUP_COLOR},
      {StatKey(Stat::BONUS_SELL_VALUE), false, "+SELL VALUE", Color::from_hex("e89818")},
      {Stat::STAT_GAIN_MULTIPLIER, false, "", {}},  {StatKey("damage"), false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stat.to_string() + (c.debuff ? " debuff" : " buff"));
    // Two seconds let the word and the effect of the previous row run out. Without that, words()
    // and the "buff" check below would still see the row before.
    step(1.0, 2);
    ASSERT_TRUE(words().empty());
    if (c.debuff)
      v.play_debuff_popup(c.stat);
    else
      v.play_buff_animation(c.stat);
    // Rows without a word must leave the loop body here, since the checks below read the first
    // word and the first popup, which do not exist for them.
    if (!*c.word) {
      EXPECT_TRUE(words().empty());
      EXPECT_TRUE(v.sprite_fx_anim_player().is_playing("buff")) << "the effect plays all the same";
      continue;
    }
    ASSERT_EQ(words(), std::vector<std::string>{c.word});
    EXPECT_EQ(word_colours()[0], c.colour);
    // A debuff shows its word only. The sprite effect belongs to the buff call, so it must be
    // playing for exactly the rows that are not debuffs.
    EXPECT_EQ(v.sprite_fx_anim_player().is_playing("buff"), !c.debuff);
    const auto& popup = fx().buff_popup_renderer().active()[0];
    EXPECT_EQ(popup.parent_item.get(), &v.ui_container()) << "it rises with the creature's interface";
    // The popup's position is local to the interface container, so it is taken through the
    // container's global transform before it is compared with the creature's global position plus
    // the offset.
    const Vec2 anchor = v.ui_container().global_transform().xform(popup.pos);
    EXPECT_NEAR(anchor.x, v.global_position().x + MonsterVisual::POPUP_OFFSET.x, 1e-9);
    EXPECT_NEAR(anchor.y, v.global_position().y + MonsterVisual::POPUP_OFFSET.y, 1e-9);
  }
}

TEST_F(VisualAnimations, DelayedReactionsWaitTheirGameTime) {
  MonsterRef m = creature(PLAIN);
  MonsterVisual& v = bound(m);
  // At double speed the delay of 0.4 s of game time is over after 0.2 s of stepped time. The
  // checks sit on both sides: 0.15 stepped is 0.3 of game time, and 0.21 is 0.42.
  _h->tree().set_time_scale(2.0);
  const int before = v.redraw_count();
  m->buff_applied.emit(Stat::HEAL, 0.4);
  m->stats_changed.emit(0.4);
  step(0.15);  // 0.3 s of game time
  EXPECT_TRUE(words().empty());
  EXPECT_EQ(v.redraw_count(), before);
  step(0.06);
  EXPECT_EQ(words(), std::vector<std::string>{"+HEAL"});
  // Exactly one redraw is expected, from stats_changed. The buff brings a word but does not redraw
  // the creature by itself.
  EXPECT_EQ(v.redraw_count(), before + 1);
}

TEST_F(VisualAnimations, ALevelUpFlashesShakesAndRisesItsWord) {
  MonsterRef m = creature(PLAIN);
  BattleUnitRef u = unit(m);
  MonsterVisual& v = visual();
  v.set_data_source(u);
  std::vector<double> impacts;
  _bus->impact_requested.connect([&](double strength) { impacts.push_back(strength); });
  // The visual is bound to the battle unit, yet the signal comes from the creature inside it, so
  // the visual has to follow both.
  m->level_changed.emit(2);
  EXPECT_EQ(impacts, std::vector<double>{4.0});
  ASSERT_EQ(words(), std::vector<std::string>{"LEVEL UP!"});
  EXPECT_EQ(word_colours()[0], MonsterVisual::LEVEL_UP_COLOR);
  Sprite2D& flash = v.merge_flash_sprite();
  std::vector<int> frames;
  // Each frame is read before its step, so the samples fall at 0, 0.1, 0.2 and 0.3 s. The flash
  // shows frame 1 before frame 0, and the fourth step brings it to 0.4 s, where it must be hidden.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(flash.visible()) << i;
    frames.push_back(flash.frame());
    step(0.1);
  }
  EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 4), (std::vector<int>{1, 0, 2, 3}));
  EXPECT_FALSE(flash.visible()) << "gone after 0.4 s";
  EXPECT_FALSE(v.is_level_up_flashing());
}

TEST_F(VisualAnimations, ATransformShowsTheNewFormOnlyWhenTheLatestWindUpEnds) {
  MonsterRef m = creature(PLAIN);
  MonsterVisual& v = bound(m);
  const std::string first = v.sprite().texture();
  m->change_species(_db->get_species_by_id(SECOND));
  const std::string second = m->get_sprite_texture();
  // If both species shared a picture, the texture checks below could not tell the old form from
  // the new one.
  ASSERT_NE(first, second);
  EXPECT_TRUE(v.sprite_fx_anim_player().is_playing("transform"));
  EXPECT_EQ(v.sprite().texture(), first) << "the redraw the change brings waits";
  // A wind-up lasts about 0.3 s. The first would end at 0.3 and the second, begun at 0.2, at 0.5.
  // The checks fall at 0.35, where the old form must still show, and at 0.51, where the latest
  // species appears.
  step(0.2);
  m->change_species(_db->get_species_by_id(COUNTER));
  step(0.15);  // the first wind-up is over, the second is not
  EXPECT_TRUE(v.is_transform_holding());
  EXPECT_EQ(v.sprite().texture(), first);
  step(0.16);
  EXPECT_FALSE(v.is_transform_holding());
  EXPECT_EQ(v.sprite().texture(), m->get_sprite_texture());
}

TEST_F(VisualAnimations, ItemsUsedAtOnceShowOneAfterAnother) {
  MonsterRef m = creature(PLAIN);
  MonsterVisual& v = bound(m);
  const std::vector<std::string> icons = {"art/items/cake.png", "art/items/nana_berry.png", "art/items/pom_berry.png"};
  for (const std::string& icon : icons) m->item_used.emit(icon);
  // The first item goes on show at once and only the other two wait in the queue.
  EXPECT_EQ(v.queued_item_count(), 2u);
  std::vector<std::string> shown;
  // The first item's clip started before this connection, so its picture is added by hand below.
  // The handler reads the sprite when a clip starts, which requires the new texture to be set
  // before the clip is played.
  v.item_anim_player().animation_started.connect([&](const std::string&) { shown.push_back(v.item_sprite().texture()); });
  shown.push_back(v.item_sprite().texture());
  step(FRAME, 180);
  EXPECT_EQ(shown, icons);
  EXPECT_FALSE(v.item_sprite().visible());
}

TEST_F(VisualAnimations, DevourGhostsComeFromTheirSideOrFromARingAndFlyIn) {
  MonsterVisual& v = bound(creature(PLAIN));
  const std::string ghost = "art/monsters/starter/dribblet.png";
  // The starting place is checked against bounds, not one value, so several rounds give the bounds
  // more than one sample. Each round must end with its ghost gone, or the next would count two.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    v.play_devour_animation({ghost}, Vec2{1, 0});
    auto ghosts = v.devour_ghosts();
    ASSERT_EQ(ghosts.size(), 1u);
    const Vec2 off = ghosts[0]->position() - MonsterVisual::DEVOUR_CENTRE;
    EXPECT_GE(off.length(), 37 - 1e-9);
    EXPECT_LE(off.length(), 47 + 1e-9);
    EXPECT_LE(std::abs(std::atan2(off.y, off.x)), 0.12 + 1e-9);
    EXPECT_EQ(ghosts[0]->scale(), Vec2(0, 0));
    EXPECT_EQ(ghosts[0]->z_index(), 2);
    step(0.5, 2);
    EXPECT_TRUE(v.devour_ghosts().empty()) << "each ghost is freed once it has flown in";
  }

  // Three shop creatures, no direction: near the top, then a third of a turn on each.
  v.play_devour_animation({ghost, "", ghost, ghost});
  auto ghosts = v.devour_ghosts();
  ASSERT_EQ(ghosts.size(), 3u) << "a none entry makes no ghost";
  // The circle is divided by the length of the list, empty entry included: four places of 90
  // degrees. Places 0, 2 and 3 lie at -90, 90 and 180 degrees, each with 36 degrees of play, so
  // neighbours cannot overlap. At 180 degrees atan2 may return a value near -PI, hence
  // angle_between.
  const double sector = 2 * PI / 4;
  const int slots[] = {0, 2, 3};
  for (int i = 0; i < 3; ++i) {
    const Vec2 off = ghosts[static_cast<size_t>(i)]->position() - MonsterVisual::DEVOUR_CENTRE;
    EXPECT_LE(angle_between(std::atan2(off.y, off.x), -PI / 2 + sector * slots[i]), 0.4 * sector + 1e-9) << i;
  }
  v.play_devour_animation({});
  EXPECT_EQ(v.devour_ghosts().size(), 3u) << "an empty list does nothing";

  // Started 0.06 s apart, by their places in the list.
  step(0.05);
  EXPECT_GT(ghosts[0]->scale().x, 0);
  EXPECT_EQ(ghosts[1]->scale().x, 0) << "place 2 starts at 0.12 s";
  // Now 0.13 s have passed. Place 2 began at 0.12 s, but ghosts[2] stands at place 3, which begins
  // at 0.18 s. The empty entry makes no ghost but still uses up its place in the timing.
  step(0.08);
  EXPECT_GT(ghosts[1]->scale().x, 0);
  EXPECT_EQ(ghosts[2]->scale().x, 0);
}

TEST_F(VisualAnimations, DevourFansADirectedGroupOverAQuarterTurn) {
  MonsterVisual& v = bound(creature(PLAIN));
  const std::string ghost = "art/monsters/starter/dribblet.png";
  v.play_devour_animation({ghost, ghost, ghost}, Vec2{0, 3});  // from below
  auto ghosts = v.devour_ghosts();
  ASSERT_EQ(ghosts.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const Vec2 off = ghosts[static_cast<size_t>(i)]->position() - MonsterVisual::DEVOUR_CENTRE;
    // The three slots are 45, 90 and 135 degrees, a quarter turn centred on the given direction of
    // 90 degrees, with y pointing down.
    const double slot = PI / 2 - PI / 4 + PI / 4 * i;
    EXPECT_LE(angle_between(std::atan2(off.y, off.x), slot), 0.12 + 1e-9) << i;
  }
}

// ---- Held events ----

TEST_F(VisualAnimations, HeldBuffsReleaseAsOneWordPerStatSpacedInTheOrderReceived) {
  MonsterRef m = creature(PLAIN);
  BattleUnitRef u = unit(m);
  MonsterVisual& v = visual();
  v.set_data_source(u);
  v.hold_visual_events();
  // Holding twice and releasing once below must end the hold: holds are not counted.
  v.hold_visual_events();
  const int redraws = v.redraw_count();
  u->buff_applied.emit(Stat::DAMAGE, 0.3);
  u->buff_applied.emit(Stat::HEAL, 0.0);
  // The second DAMAGE adds no word of its own. The first keeps its place ahead of HEAL although it
  // carried a delay of 0.3 s, since release follows the order of arrival and not the delays.
  u->buff_applied.emit(Stat::DAMAGE, 0.0);
  u->stats_changed.emit(0.3);
  u->gold_gained.emit(0.0);
  EXPECT_TRUE(v.sprite_fx_anim_player().is_playing("gain_gold")) << "gold is never held";
  step(1.0, 2);
  EXPECT_TRUE(words().empty());
  EXPECT_EQ(v.redraw_count(), redraws);

  v.release_visual_events();
  EXPECT_FALSE(v.is_holding_events());
  EXPECT_EQ(v.redraw_count(), redraws + 1) << "the held redraw, at once";
  EXPECT_EQ(words(), std::vector<std::string>{"+DAMAGE"});
  // Words are released 0.2 s apart, so HEAL is still missing at 0.19 and there at 0.21.
  step(0.19);
  EXPECT_EQ(words().size(), 1u);
  step(0.02);
  EXPECT_EQ(words(), (std::vector<std::string>{"+DAMAGE", "+HEAL"}));
  // This is 0.81 s after the release. A third word, due at 0.4 s, would still be in view now, so
  // finding HEAL alone shows that the repeated stat was merged.
  step(0.6);
  EXPECT_EQ(words(), std::vector<std::string>{"+HEAL"}) << "the first has risen; no third follows";
  step(0.3);
  EXPECT_TRUE(words().empty());
  v.release_visual_events();
  EXPECT_EQ(v.redraw_count(), redraws + 1) << "a release when not holding does nothing";
}

TEST_F(VisualAnimations, AHeldLevelUpReleasesAsARedrawAndTheFlashWithoutBuffWords) {
  MonsterRef m = creature(PLAIN);
  BattleUnitRef u = unit(m);
  MonsterVisual& v = visual();
  v.set_data_source(u);
  v.hold_visual_events();
  u->buff_applied.emit(Stat::DAMAGE, 0.0);
  m->level_up(2);
  m->level_changed.emit(2);
  EXPECT_FALSE(v.is_level_up_flashing());
  // The creature is already at level 2, but the label is only written by a redraw, and that is
  // being held.
  EXPECT_EQ(v.level_label().text(), "LV. 1");
  v.release_visual_events();
  EXPECT_EQ(v.level_label().text(), "LV. 2");
  EXPECT_TRUE(v.is_level_up_flashing());
  EXPECT_EQ(words(), std::vector<std::string>{"LEVEL UP!"});
  // Waiting 0.3 s goes past the 0.2 s spacing of released words, so a buff that was merely queued
  // behind the level-up would have shown by now.
  step(0.1, 3);
  EXPECT_EQ(words(), std::vector<std::string>{"LEVEL UP!"}) << "the held buff is dropped";
}

TEST_F(VisualAnimations, AHeldTransformPlaysItsEffectAndRedrawsOnlyAfterTheWindUp) {
  MonsterRef m = creature(PLAIN);
  MonsterVisual& v = bound(m);
  const std::string first = v.sprite().texture();
  v.hold_visual_events();
  m->change_species(_db->get_species_by_id(SECOND));
  EXPECT_FALSE(v.sprite_fx_anim_player().is_playing("transform"));
  // A full second passes while holding, longer than a wind-up. The old form must still show 0.29 s
  // after the release, so the wind-up is timed from the release and not from the change of
  // species.
  step(1.0);
  const int redraws = v.redraw_count();
  v.release_visual_events();
  EXPECT_TRUE(v.sprite_fx_anim_player().is_playing("transform"));
  EXPECT_EQ(v.redraw_count(), redraws) << "no redraw in between";
  step(0.29);
  EXPECT_EQ(v.sprite().texture(), first);
  step(0.02);
  // The held redraw and the one for the new form come as a single redraw, at the end of the
  // wind-up.
  EXPECT_EQ(v.redraw_count(), redraws + 1);
  EXPECT_EQ(v.sprite().texture(), m->get_sprite_texture());
}

}  // namespace kelvari::visualtest

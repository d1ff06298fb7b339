// The creature visual bound to a creature or a battle unit: what each source
// connects, the redraw and the blank of an unbinding, the level label, the
// cooldown bar's "filled_up" margin in whole hundredths, the badges every
// frame, the mirrored layout, the hover area, and a source freed while bound.

#include <gtest/gtest.h>

#include "engine/scene/value.h"
#include "game/presentation/board/visual_fixture.h"
#include "game/presentation/widgets/common/hud_widgets.h"

namespace kelvari::visualtest {

namespace {

// Reads one shader parameter from the creature's sprite as a number.
double param(MonsterVisual& v, const std::string& name) { return to_real(v.sprite().material()->param(name)); }

// The node the animations move. Its rest position is (0, 20), which the tests use to tell whether
// a movement is under way or has been undone.
Node2D& body(MonsterVisual& v) { return *v.get_node_as<Node2D>("Body"); }

}  // namespace

using VisualBinding = VisualTest;

TEST_F(VisualBinding, UnbindingBlanksTheSpritesTheChipsAndEveryOverlay) {
  MonsterVisual& v = visual();
  MonsterRef m = creature(COUNTER);
  // Shine, paint, a granted type and a counter are all switched on before binding, so every blank
  // value checked after the unbinding is a real change.
  m->set_shiny(true);
  m->add_extra_type("all");
  m->add_granted_type("water");
  m->blackboard[std::string(COUNT_KEY)] = 3;
  v.set_data_source(m);
  v.play_attack_animation();
  // Six frames take the attack far enough to move the body off its rest position, which the last
  // assertion of this block confirms.
  step(1.0 / 60, 6);
  ASSERT_TRUE(v.visible());
  ASSERT_FALSE(v.sprite().texture().empty());
  ASSERT_EQ(v.sprite().texture(), v.reflection_sprite().texture());
  ASSERT_FALSE(v.stats_display().rows().empty());
  ASSERT_TRUE(v.shiny_particle_container().visible());
  ASSERT_TRUE(v.ability_counter().visible());
  ASSERT_EQ(param(v, "rainbow_paint"), 1.0);
  ASSERT_NE(body(v).position(), Vec2(0, 20)) << "the attack moved the body";

  // Everything below is checked with no frame in between, so the unbinding itself has to do the
  // clearing and may not leave it to the next update.
  v.set_data_source(nullptr);
  EXPECT_FALSE(v.visible());
  EXPECT_FALSE(v.is_bound());
  EXPECT_EQ(v.sprite().texture(), "");
  EXPECT_EQ(v.reflection_sprite().texture(), "");
  EXPECT_TRUE(v.stats_display().rows().empty());
  EXPECT_FALSE(v.shiny_particle_container().visible());
  EXPECT_FALSE(v.ability_counter().visible());
  EXPECT_FALSE(v.status_icons().visible());
  for (const char* p : {"rainbow_paint", "fire_shimmer", "type_pulse"}) EXPECT_EQ(param(v, p), 0.0) << p;
  EXPECT_EQ(v.sprite().material()->param("type_border_color"), value_to_dict(Value(Color{0, 0, 0, 0})));
  EXPECT_EQ(body(v).position(), Vec2(0, 20)) << "the rest pose at once";
  EXPECT_FALSE(v.anim_player().is_playing());
  EXPECT_EQ(v.get_current_monster(), nullptr);
  // The creature is still alive and emits. A connection left behind would redraw the sprite and
  // bring its texture back.
  m->stats_changed.emit(0.0);
  EXPECT_EQ(v.sprite().texture(), "") << "no longer listening";
}

TEST_F(VisualBinding, EachSourceReachesTheVisualOnlyThroughTheSignalsItHas) {
  MonsterVisual& v = visual();
  // A unit: gold and its creature's level-ups, never items or devours.
  MonsterRef fighter = creature(PLAIN);
  BattleUnitRef u = unit(fighter);
  v.set_data_source(u);
  EXPECT_EQ(v.get_battle_unit(), u);
  EXPECT_EQ(v.get_current_monster(), fighter);
  // Both signals are sent by the creature inside the unit. The visual is bound to the unit and
  // must not react to them, although it does follow the same creature's level changes below.
  fighter->item_used.emit("art/items/cake.png");
  fighter->devour_triggered.emit({fighter->get_sprite_texture()}, Vec2{});
  EXPECT_FALSE(v.item_anim_player().is_playing());
  EXPECT_TRUE(v.devour_ghosts().empty());
  u->gold_gained.emit(0.0);
  EXPECT_TRUE(v.sprite_fx_anim_player().is_playing("gain_gold"));
  fighter->level_changed.emit(2);
  EXPECT_TRUE(v.is_level_up_flashing());

  // A creature: items and devours, no level reaction, and no cooldown bar.
  MonsterVisual& other = add_visual({400, 150});
  MonsterRef shop = creature(PLAIN);
  // Allowing the bar is not enough: a creature outside battle has no cooldown to show, so the bar
  // has to stay hidden.
  other.set_cd_bar_visible(true);
  other.set_data_source(shop);
  EXPECT_EQ(other.get_battle_unit(), nullptr);
  EXPECT_FALSE(other.cooldown_bar().visible());
  shop->level_changed.emit(2);
  EXPECT_FALSE(other.is_level_up_flashing()) << "its level-up redraw comes with stats_changed";
  shop->item_used.emit("art/items/cake.png");
  EXPECT_TRUE(other.item_anim_player().is_playing("use_item"));
  shop->devour_triggered.emit({shop->get_sprite_texture()}, Vec2{});
  EXPECT_EQ(other.devour_ghosts().size(), 1u);
}

TEST_F(VisualBinding, TheRedrawShowsTheUnitsBattleValuesAndKeepsATextureWhenThereIsNone) {
  MonsterVisual& v = visual();
  MonsterRef m = creature(PLAIN);
  BattleUnitRef u = unit(m);
  v.set_data_source(u);
  u->add_modifier(Stat::DAMAGE, 30, nullptr, 0.0);
  u->stats_changed.emit(0.0);
  const auto chips = StatsDisplay::shown_stats(u->get_current_stats_snapshot());
  ASSERT_FALSE(chips.empty());
  // The modifier's 30 is part of the 42, so the values come from the unit's battle snapshot and
  // not from the creature alone.
  EXPECT_EQ(chips.front(), (std::pair<int, double>{Stat::DAMAGE, 42}));
  const std::string before = v.sprite().texture();
  m->change_species(_db->get_species_by_id(NO_PICTURE));
  // The picture changes after the windup of the transformation. Waiting past it means the
  // unchanged texture is not merely a swap that has yet to happen.
  step(MonsterVisual::TRANSFORM_WINDUP + 0.05, 1);
  EXPECT_EQ(v.sprite().texture(), before) << "a species without a picture keeps the last one";
}

TEST_F(VisualBinding, TheLevelLabelReadsLvWithTheLevelInItsColour) {
  MonsterVisual& v = visual();
  // Level 0 is white, levels 1 to 4 have a colour each, and 7 shares the colour of 4, so anything
  // above the last entry has to be held at it.
  struct Case {
    int level;
    const char* text;
    Color colour;
  } cases[] = {{0, "LV. 0", {1, 1, 1, 1}},
               {1, "LV. 1", Color::from_hex("#a57033")},
               {2, "LV. 2", Color::from_hex("#adbdde")},
               {3, "LV. 3", Color::from_hex("#ffef63")},
               {4, "LV. 4", Color::from_hex("#ff4a6b")},
               {7, "LV. 7", Color::from_hex("#ff4a6b")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    MonsterRef m = creature(PLAIN);
    // Set directly before binding, with no signal sent, so the label has to be drawn by the
    // binding itself.
    m->level = c.level;
    v.set_data_source(m);
    EXPECT_EQ(v.level_label().text(), c.text);
    const Color shown = v.level_label().get_theme_color("font_color");
    // Colour channels are compared with a small tolerance, since hex values turned into fractions
    // need not match to the last digit.
    EXPECT_NEAR(shown.r, c.colour.r, 1e-5);
    EXPECT_NEAR(shown.g, c.colour.g, 1e-5);
    EXPECT_NEAR(shown.b, c.colour.b, 1e-5);
  }
}

// Bar and progress are both rounded to hundredths before they are compared. For 2.5 s the bar is
// 250: progress 2.47 gives 247, three short, and plays, while 2.46 gives 246, four short, and does
// not. In raw doubles a gap such as 1.1 - 1.07 need not come out as exactly 0.03.
TEST_F(VisualBinding, FilledUpPlaysWithinThreeWholeHundredthsOfAFullBar) {
  struct Case {
    double cooldown, progress;
    bool plays;
  } cases[] = {{2.5, 2.47, true}, {2.5, 2.46, false}, {1.1, 1.07, true}, {1.1, 1.06, false},
               {2.1, 2.07, true}, {2.1, 2.06, false}, {2.5, 2.5, true},   {2.5, 0.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.progress << " of " << c.cooldown);
    // Each case gets its own visual, so an animation started by one cannot still be playing in the
    // next.
    MonsterVisual& v = add_visual({300, 200});
    BattleUnitRef u = unit(creature(PLAIN));
    // The species' 2.5 s, sped up to the cooldown of the case.
    u->add_modifier(Stat::COOLDOWN_SPEED, 2.5 / c.cooldown - 1.0, nullptr, 0.0);
    ASSERT_NEAR(u->get_stat(Stat::COOLDOWN), c.cooldown, 1e-12);
    u->cooldown_progress = c.progress;
    v.set_data_source(u);
    step(1.0 / 60);
    EXPECT_EQ(v.cooldown_bar().max_value(), std::round(c.cooldown * 100));
    EXPECT_EQ(v.cooldown_bar().value(), std::round(c.progress * 100));
    EXPECT_EQ(v.cd_bar_anim().is_playing("filled_up"), c.plays);
    v.queue_free();
    // queue_free() puts the removal off, so one more frame is run to let it happen before the next
    // case.
    step(1.0 / 60);
  }
}

TEST_F(VisualBinding, BadgesFollowTheUnitAndADeadUnitHidesThemAndKeepsItsBar) {
  MonsterVisual& v = visual();
  BattleUnitRef u = unit(creature(PLAIN));
  v.set_data_source(u);
  v.set_cd_bar_visible(true);
  u->protect = 2;
  u->set_silenced(true);
  u->cooldown_progress = 1.2;
  // The unit's fields are written without any signal, so the badges and the bar have to pick them
  // up by reading the unit during the frame.
  step(1.0 / 60);
  EXPECT_TRUE(v.status_icons().visible());
  EXPECT_EQ(v.status_icons().counts(), (MonsterStatusIcons::Counts{2, 1}));
  EXPECT_EQ(v.cooldown_bar().value(), 120);

  u->set_dead(true);
  // Progress is set to 0 together with the death. The bar must still read 120, which shows that a
  // dead unit's progress is no longer copied.
  u->cooldown_progress = 0.0;
  step(1.0 / 60);
  EXPECT_FALSE(v.status_icons().visible());
  EXPECT_EQ(v.cooldown_bar().value(), 120) << "the bar stays where it was";
  EXPECT_TRUE(v.cooldown_bar().visible());
}

TEST_F(VisualBinding, TheCounterComesFromTheAbilityElseFromTheArmedCharges) {
  MonsterVisual& v = visual();
  MonsterRef counting = creature(COUNTER);
  counting->blackboard[std::string(COUNT_KEY)] = 5;
  v.set_data_source(counting);
  step(1.0 / 60);
  EXPECT_EQ(v.ability_counter().shown_icon(), COUNT_ICON);
  EXPECT_EQ(v.ability_counter().shown_value(), 5);

  // The ability shows nothing: the armed charges do.
  counting->blackboard[std::string(COUNT_KEY)] = 0;
  counting->arm_pending_buy_buff("flying", "cast_ct", 2.5);
  step(1.0 / 60);
  EXPECT_EQ(v.ability_counter().shown_icon(), "art/ui/counters/wing_counter_icon.png");
  // 2.5 armed casts round away from zero to 3.
  EXPECT_EQ(v.ability_counter().shown_value(), 3);

  MonsterRef plain = creature(PLAIN);
  plain->arm_pending_buy_buff("", "poison", 4);
  v.set_data_source(plain);
  step(1.0 / 60);
  EXPECT_EQ(v.ability_counter().shown_icon(), "art/ui/counters/poison_bubble_counter_icon.png");
  EXPECT_EQ(v.ability_counter().shown_value(), 4);
  const int painted = v.ability_counter().paint_count();
  step(1.0 / 60, 5);
  // The badge is refreshed every frame, so without a check for unchanged values it would have
  // repainted five times here.
  EXPECT_EQ(v.ability_counter().paint_count(), painted) << "an unchanged frame repaints nothing";
}

TEST_F(VisualBinding, FlipUiMirrorsTheLayoutOnceAndKeepsTheTextsReadingForward) {
  MonsterVisual& v = visual();
  v.set_data_source(creature(PLAIN, 2));
  const Control& ui = v.ui_container();
  const double width = ui.size().x;
  // Taken as copies before the flip, because the positions checked below are worked out from the
  // unmirrored ones.
  const Rect2 label = v.level_label().rect();
  const Rect2 badge = v.status_icons().rect();
  v.flip_ui();
  // The second call must do nothing. If it mirrored again, the layout would be back where it
  // started and the checks below would fail.
  v.flip_ui();
  EXPECT_TRUE(v.is_ui_flipped());
  EXPECT_EQ(ui.scale(), Vec2(1, 1)) << "never the glyphs";
  // The left edge moves to the width minus the old right edge. With a width of 100, a label at 10
  // that is 30 wide would land at 60.
  EXPECT_DOUBLE_EQ(v.level_label().rect().position.x, width - label.position.x - label.size.x);
  EXPECT_DOUBLE_EQ(v.status_icons().rect().position.x, width - badge.position.x - badge.size.x);
  EXPECT_EQ(v.level_label().rect().position.y, label.position.y);
  EXPECT_EQ(v.level_label().horizontal_alignment(), HAlign::RIGHT);

  // A side mirrored by its owner turns the interface back.
  auto* side = _h->root().make_child<Node2D>("MirroredSide");
  side->set_scale({-1, 1});
  v.reparent(side);
  step(1.0 / 60);
  // A negative determinant means mirrored on screen. The parent's scale of -1 has to be cancelled
  // by the interface itself for the texts to stay readable.
  EXPECT_GT(v.ui_container().global_transform().determinant(), 0);
}

TEST_F(VisualBinding, RebindingTheSameSourceKeepsHeldEventsAndAnotherDropsThem) {
  MonsterVisual& v = visual();
  MonsterRef m = creature(PLAIN);
  v.set_data_source(m);
  v.hold_visual_events();
  m->buff_applied.emit(Stat::DAMAGE, 0.0);
  // Binding the source that is already bound must not act as an unbinding: the hold and the one
  // held stat survive and are played on release.
  v.set_data_source(m);
  EXPECT_TRUE(v.is_holding_events());
  ASSERT_EQ(v.held_stats().size(), 1u);
  v.release_visual_events();
  EXPECT_EQ(words(), std::vector<std::string>{"+DAMAGE"});

  // Gives the "+DAMAGE" word time to go away, since the end of the test expects no words at all.
  step(1.0);
  v.hold_visual_events();
  m->buff_applied.emit(Stat::HEAL, 0.0);
  m->transform_started.emit();
  // A different source ends the hold and throws away what was held. Otherwise the new creature
  // would play the old one's heal and transformation.
  v.set_data_source(creature(SECOND));
  EXPECT_FALSE(v.is_holding_events());
  EXPECT_FALSE(v.is_transform_holding());
  v.release_visual_events();
  step(0.5);
  EXPECT_TRUE(words().empty()) << "dropped, not played";
  EXPECT_FALSE(v.sprite_fx_anim_player().is_playing("transform"));
}

TEST_F(VisualBinding, TheHoverAreaReportsEnterExitAndARightPressOnly) {
  MonsterVisual& v = visual();
  v.set_data_source(creature(PLAIN));
  std::vector<std::string> heard;
  v.hovered.connect([&](MonsterVisual* who) { heard.push_back(who == &v ? "hovered" : "?"); });
  v.unhovered.connect([&](MonsterVisual*) { heard.push_back("unhovered"); });
  v.inspect_requested.connect([&](MonsterVisual*) { heard.push_back("inspect"); });
  const Vec2 over = v.global_position() + Vec2{0, -4};
  // The events go through the harness as real pointer input, so the position has to lie over the
  // creature for the hover area to get them.
  _h->send(InputEvent::mouse_motion(over, {1, 0}));
  struct Press {
    MouseButton button;
    // Of these five just the right press may be heard. A left click or the release of the right
    // button must not ask for an inspection.
    bool down;
  } presses[] = {{MouseButton::LEFT, true}, {MouseButton::LEFT, false}, {MouseButton::RIGHT, false},
                 {MouseButton::RIGHT, true}, {MouseButton::RIGHT, false}};
  for (const Press& p : presses) _h->send(InputEvent::mouse_button(p.button, p.down, over));
  _h->send(InputEvent::mouse_motion({20, 20}, {-1, 0}));
  EXPECT_EQ(heard, (std::vector<std::string>{"hovered", "inspect", "unhovered"}));
}

TEST_F(VisualBinding, ASourceFreedWhileBoundUnbindsTheVisualAndIsNeverRead) {
  MonsterVisual& v = visual();
  // Made here, not kept by the fixture: this test frees them.
  MonsterRef creature_outliving = MonsterInstance::create(_db->get_species_by_id(PLAIN));
  BattleUnitRef u = BattleUnit::create(creature_outliving, 0, 0);
  v.set_data_source(u);
  v.set_battle_run_data(_run);
  step(1.0 / 60);
  ASSERT_TRUE(v.is_bound());
  // This drops the test's own reference. If the visual held a strong one, the unit would live on
  // and the visual would stay bound.
  u.reset();  // the replay's units are gone; their creatures live on
  // Sent before any frame has run, so the visual has not yet noticed that the unit is gone. The
  // handler has to check the unit itself before reacting to the creature.
  creature_outliving->level_changed.emit(3);
  EXPECT_FALSE(v.is_level_up_flashing()) << "a unit that is gone is not followed through its creature";
  step(1.0 / 60);
  // The unbinding comes with the next frame, which finds the unit gone and clears the visual as an
  // explicit unbinding would.
  EXPECT_FALSE(v.is_bound());
  EXPECT_FALSE(v.visible());
  EXPECT_EQ(v.get_current_monster(), nullptr);
  // The creature outlives the unit, so it can still emit, and the visual must have let go of it as
  // well.
  creature_outliving->stats_changed.emit(0.0);
  step(1.0 / 60);

  // A creature freed while bound does the same.
  MonsterRef shop = MonsterInstance::create(_db->get_species_by_id(PLAIN));
  v.set_data_source(shop);
  // Here the creature is the source itself, with no unit in between, so its own lifetime has to be
  // watched.
  shop.reset();
  step(1.0 / 60);
  EXPECT_FALSE(v.is_bound());
}

}  // namespace kelvari::visualtest

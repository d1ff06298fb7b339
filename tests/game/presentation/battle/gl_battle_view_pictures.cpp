// The battle view as a player sees it, drawn through the GL window: a full
// six-against-six cast with shots, numbers and heals, sudden death, the
// victory and defeat end screens, the touch zoom. Probes: a flat picture per
// slot lands in that slot's cell (team 1 right of the centre), a damage number
// is drawn in its colour near its target, and the camera stands off during the
// end's punch. The pictures go on battle_view_sheet.png.
//
// The controls on battle_controls_sheet.png: a start beat with its pop-up and
// trails in flight (probes: red harm heads, white benefit heads with blue
// tails, the pop-up above side 1), a hovered creature with its card and
// marker, and the recap with the pad's focus ring.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/files.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "game/battle/battle_data.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_stats_panel.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/start_effect_director.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/health_bar.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/run/run_data.h"
#include "game/services/signal_bus.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

constexpr Rgba8 BACKGROUND{14, 16, 24, 255};

// The picture suite takes its sheet name, size and scale from this type as a template argument.
// The fixture also puts SHEET in front of each picture's file name.
struct BattleViewSheet {
  static constexpr const char* SHEET = "battle_view";
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 360;
  static constexpr ScaleMode SCALE = WindowOptions{}.scale;
};
// Inherits the size and scale and hides only SHEET, so the controls tests collect on a sheet of
// their own.
struct BattleControlsSheet : BattleViewSheet {
  static constexpr const char* SHEET = "battle_controls";
};

template <class Sheet>
class BattlePictures : public presentationtest::PictureSuite<Sheet> {
 protected:
  using Suite = presentationtest::PictureSuite<Sheet>;
  void SetUp() override {
    Suite::SetUp();
    Translation::instance().load();
    Translation::instance().set_locale("en");
    _h = std::make_unique<testkit::ScreenHarness>();
    _db = &services().create<GameDatabase>(content_dir());
    services().create<SignalBus>();
    _fx = &effects::install_effects_manager(_h->tree());
    // A fixed seed makes the draws from this generator repeat from run to run, and with them the
    // pictures.
    unseeded_rng().seed(11);
  }
  void TearDown() override {
    // The view is freed and the frame stepped while harness and services are both alive; the
    // harness then goes before the services.
    if (_view) _view->queue_free();
    _h->step();
    _h.reset();
    services().reset();
    Suite::TearDown();
  }

  // Call this before field(), so that the settings are in place when the view is created. The
  // options hold pointers into the harness, which has to outlive the settings manager's use of
  // them.
  void touch(bool on) {
    SettingsOptions options;
    options.tree = &_h->tree();
    options.display = &_h->display();
    options.mixer = &_h->mixer();
    if (on) options.arguments = {"--touch"};
    services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options)));
  }

  // Two full boards of shipped species, shooters and swingers mixed.
  BattleView& field(int round = 4) {
    // Each call makes a new record and a new view and overwrites both members, so a test that
    // calls field() twice must free the first view itself.
    _data = std::make_shared<BattleData>(RunData::create(), RunData::create());
    const auto& all = _db->get_all_species();
    // i / 6 is the team and i % 6 the slot: i = 7 is team 1, slot 1, with species entry 80 taken
    // modulo the list's size. The list must not be empty.
    for (int i = 0; i < 12; ++i) {
      auto unit = BattleUnit::create(MonsterInstance::create(all[static_cast<size_t>(i * 11 + 3) % all.size()]),
                                     i / 6, i % 6, false);
      // Cooldowns run from 0.2 for the first unit to 0.86 for the last, so no two bars look alike.
      unit->cooldown_progress = 0.2 + 0.06 * i;
      _data->battle_units.push_back(unit);
    }
    _view = _h->root().add_child(BattleView::create());
    _h->step();
    BattleFieldSetup setup;
    setup.current_round = round;
    setup.current_wins = 3;
    setup.current_lives = 3;
    Task<> set_up = _view->setup_battle_field(_data, setup);
    _h->step(3);
    // Three frames must be enough for the setup task, since the data is bound right after it.
    EXPECT_TRUE(set_up.done());
    _view->bind_to_data(_data);
    _view->setup_trainer_badges(_db->get_trainer_by_id("youngster_m"), _db->get_trainer_by_id("lady"));
    Task<> intro = _view->play_monster_intro_sequence();
    // The intro is played to its end here, so each test begins with the creatures in place.
    run_for(2.0);
    EXPECT_TRUE(intro.done());
    return *_view;
  }

  Image shot(const std::string& name) {
    // One more frame runs before the capture. Positions that are to match the picture must be read
    // after shot() and before the next step.
    _h->step();
    // `this->` is needed because window and sheet belong to a base that depends on the template
    // parameter; a bare name would not be looked up there.
    Image image = presentationtest::capture_shot(*this->window, _h->root(), BACKGROUND, name, this->sheet);
    std::filesystem::create_directories("render_artifacts");
    image.save_png("render_artifacts/" + std::string(Sheet::SHEET) + "_" + name + ".png");
    return image;
  }
  // Adding 0.5 before the cut rounds to the nearest frame: 0.06 s is 3.6 frames and becomes 4.
  void run_for(double seconds) { _h->step(static_cast<int>(seconds * 60 + 0.5)); }

  // Screen pixels of `colour` within `radius` of `at`.
  static int pixels_near(const Image& image, Vec2 at, double radius, Rgba8 colour, int tolerance = 12) {
    // The area is a square, not a circle: a radius of 6 covers 13 x 13 = 169 pixels. Both ends are
    // cut to whole pixels, so `at` may lie between two.
    int found = 0;
    for (int y = static_cast<int>(at.y - radius); y <= static_cast<int>(at.y + radius); ++y)
      for (int x = static_cast<int>(at.x - radius); x <= static_cast<int>(at.x + radius); ++x) {
        const Rgba8 p = image.pixel(x, y);
        // Each channel must be within the tolerance by itself, and alpha is ignored. The bytes
        // widen to int before the subtraction, so 10 - 250 is -240 and does not wrap.
        found += std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
                 std::abs(p.b - colour.b) <= tolerance;
      }
    return found;
  }
  // A flat picture of one colour per slot in place of each creature.
  void flat_sprites() {
    // Needs the view from field(), and has to run before the shot that is probed. Every slot gets
    // its own path, as two slots under one path would share a picture.
    for (MonsterVisual* v : _view->all_visuals()) {
      const BattleUnitRef unit = v->get_battle_unit();
      const std::string path = "test/flat_" + std::to_string(unit->team_id) + "_" + std::to_string(unit->slot_index);
      Image img(24, 24);
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) img.set_pixel(x, y, flat_colour(unit->team_id, unit->slot_index));
      TextureCache::instance().add(path, Texture::from_image(std::move(img), path));
      v->sprite().set_texture(path);
    }
  }
  static Rgba8 flat_colour(int team, int slot) {
    // Red steps by 30 per slot, and green and blue swap between the teams: team 0 slot 3 is (130,
    // 230, 40), team 1 slot 3 is (130, 30, 230). The slot probes allow 4 per channel, so
    // neighbours can't be taken for each other.
    return Rgba8{static_cast<uint8_t>(40 + 30 * slot), static_cast<uint8_t>(team == 0 ? 230 : 30),
                 static_cast<uint8_t>(team == 0 ? 40 : 230), 255};
  }
  // Where the view's camera puts a world point on the 640x360 screen.
  Vec2 on_screen(Vec2 world) const { return _view->camera().canvas_transform({640, 360}).xform(world); }

  // The fixture owns the harness and shares the record. The view belongs to the scene tree, and
  // _db and _fx are plain pointers to objects set up in SetUp, so none of these three is deleted
  // here.
  std::unique_ptr<testkit::ScreenHarness> _h;
  GameDatabase* _db = nullptr;
  effects::EffectsManager* _fx = nullptr;
  BattleDataRef _data;
  BattleView* _view = nullptr;
};
using BattleViewPictures = BattlePictures<BattleViewSheet>;
using BattleControlsPictures = BattlePictures<BattleControlsSheet>;

TEST_F(BattleViewPictures, AFullCastWithShotsNumbersAndHeals) {
  BattleView& view = field();
  // Damage of a mid-run board, one heavy hit among them.
  for (int k = 0; k < 12; ++k) {
    // Since 6 is even, k % 2 and k % 6 go together: team 0 acts from slots 0, 2 and 4, team 1 from
    // slots 1, 3 and 5, each twice.
    const int team = k % 2;
    // Apart from the 640 at k = 7 the damage climbs by 14 a step, from 18 at k = 0 to 172 at k =
    // 11.
    EffectsSummary effects{{"damage", k == 7 ? 640.0 : 18.0 + 14.0 * k}};
    if (k % 3 == 0) effects.push_back({"burn", 6});
    // This replaces the whole list, so k = 1, 5 and 9 carry no damage, and k = 9 also loses the
    // burn it was just given.
    if (k % 4 == 1) effects = {{"heal", 55}, {"shield", 20}};
    _data->action_triggered.emit(ActionUnitData{team, k % 6, 1.5, 1.0}, effects);
    run_for(0.06);
  }
  run_for(0.12);
  shot("full_cast");
  EXPECT_FALSE(_fx->damage_renderer().active().empty()) << "numbers up";
  EXPECT_EQ(view.all_visuals().size(), 12u);
}

TEST_F(BattleViewPictures, EverySlotLandsInItsCellAndTheOpponentStandsRight) {
  BattleView& view = field();
  flat_sprites();
  const Image image = shot("slot_probe");
  for (MonsterVisual* v : view.all_visuals()) {
    const BattleUnitRef unit = v->get_battle_unit();
    // The expected spot is worked out from the slot layout, not read from the visual, so a
    // creature standing in the wrong cell fails the probe.
    const Vec2 cell = BattleView::FIELD_CENTRE + BattleView::slot_position(unit->team_id, unit->slot_index) +
                      MonsterVisual::SPRITE_CENTRE;
    const Vec2 at = on_screen(cell);
    // More than 20 of the 169 pixels looked at must match, which leaves room for overlays that
    // cover part of the sprite.
    EXPECT_GT(pixels_near(image, at, 6, flat_colour(unit->team_id, unit->slot_index), 4), 20)
        << "team " << unit->team_id << " slot " << unit->slot_index << " at " << at.x << "," << at.y;
    // 320 is the middle of the 640 px screen. The comparison checks both ways: team 1 must be
    // right of it and team 0 must not.
    EXPECT_EQ(at.x > 320, unit->team_id == 1);
  }
}

TEST_F(BattleViewPictures, ADamageNumberIsDrawnInItsColourNearItsTarget) {
  BattleView& view = field();
  // Slot 2 stays as the only visible opponent, and the number is looked for around it.
  for (MonsterVisual* v : view.all_visuals())
    if (v->get_battle_unit()->team_id == 1 && v->get_battle_unit()->slot_index != 2) v->hide();
  _data->action_triggered.emit(ActionUnitData{0, 0, 2.0, 1.0}, EffectsSummary{{"damage", 1200}});
  run_for(0.4);
  const Image image = shot("damage_number_probe");
  const Vec2 target = on_screen(view.get_visual(1, 2)->global_position());
  EXPECT_GT(pixels_near(image, target, 40, Rgba8{0xff, 0x5d, 0x7b, 255}, 30), 10) << "the red of damage";
}

TEST_F(BattleViewPictures, SuddenDeath) {
  BattleView& view = field(9);
  _data->sudden_death_started.emit();
  _data->status_damage_taken.emit(0, 120, "sudden_death");
  _data->status_damage_taken.emit(1, 60, "sudden_death");
  run_for(0.5);
  // The reveal gets at most 600 frames, so a speech that never ends can't hang the run.
  for (int i = 0; i < 600 && view.dialogue_box().revealing(); ++i) _h->step();
  shot("sudden_death");
  EXPECT_TRUE(view.sandstorm().is_started());
  // The whole warning shows: the box keeps its bottom on the screen and clears the bars.
  const Rect2 speech = view.dialogue_box().rect();
  EXPECT_LE(speech.end().y, 360.0);
  EXPECT_GE(speech.position.y, view.hp_bar(0).rect().end().y);
}

TEST_F(BattleViewPictures, TheEndScreensOfAVictoryAndADefeat) {
  // Each pass has to start from a fresh view, which is why the loop frees the old one at its end.
  for (const bool victory : {true, false}) {
    BattleView& view = field();
    flat_sprites();
    BattleEndContext context;
    context.is_victory = victory;
    context.current_wins = 3;
    context.current_lives = 3;
    context.lives_to_lose = 2;
    // The task is held in `end` while frames are stepped by hand, so the sequence can be looked at
    // halfway and checked for its result after the button press.
    Task<bool> end = view.play_battle_end_sequence(context);
    // Most of the real second: the punch's tween of 0.2 s of game time is nearly through.
    _h->step(50);
    EXPECT_DOUBLE_EQ(_h->tree().time_scale(), BattleView::SLOW_MOTION_SCALE);
    const Image punch = shot(victory ? "victory_punch" : "defeat_punch");
    // Half of 640 x 360, the camera's resting place from which the offset is measured.
    const Vec2 home{320, 180};
    const Vec2 offset = view.camera().position() - home;
    // The tolerance accepts 22 to 38 px, right on a victory and left on a defeat, as the tween may
    // not be quite over.
    EXPECT_NEAR(offset.x, victory ? 30.0 : -30.0, 8.0) << "the camera stands off toward the side that won";
    // y grows downwards, so a negative offset means the camera has also moved up.
    EXPECT_LT(offset.y, -2.0);
    (void)punch;
    for (int i = 0; i < 600 && !view.confirm_button().visible(); ++i) _h->step();
    // The speech is revealed letter by letter, with pauses after its stops.
    for (int i = 0; i < 600 && view.dialogue_box().revealing(); ++i) _h->step();
    run_for(0.5);
    // The wait above can run out without the button showing; stopping here keeps the press below
    // from acting on a hidden button.
    ASSERT_TRUE(view.confirm_button().visible());
    shot(victory ? "victory_end_screen" : "defeat_end_screen");
    view.confirm_button().pressed.emit();
    run_for(1.0);
    EXPECT_TRUE(end.done());
    EXPECT_FALSE(end.result());
    _view->queue_free();
    _h->step();
    // With the pointer cleared, TearDown does not queue the same view a second time.
    _view = nullptr;
  }
}

TEST_F(BattleViewPictures, ThePausedAndFastForwardLabels) {
  BattleView& view = field();
  _data->status_changed.emit(0, "burn", 3);
  _data->status_changed.emit(1, "poison", 5);
  run_for(0.4);
  view.pause_button().set_pressed(true);
  run_for(0.1);
  shot("paused");
  EXPECT_TRUE(view.play_controls_label().visible());
  EXPECT_TRUE(view.status_icon(0, "burn")->visible()) << "the chip of its kind under the bar";
  // Pressed while the pause is still on: fast forward has to lift the pause by itself, as the
  // check below expects.
  view.fast_forward_button().set_pressed(true);
  run_for(0.3);
  shot("fast_forward");
  EXPECT_FALSE(view.is_paused());
  // The time scale sits on the tree, not on the view, so it is put back before TearDown steps the
  // tree.
  _h->tree().set_time_scale(1.0);
}

TEST_F(BattleViewPictures, TheTouchZoom) {
  // The touch settings come first, because field() creates the view and sets it up.
  touch(true);
  BattleView& view = field();
  flat_sprites();
  const Image image = shot("touch_zoom");
  EXPECT_DOUBLE_EQ(view.camera().zoom().x, BattleView::MOBILE_WORLD_ZOOM);
  // The front creatures sit further from the centre than they would unzoomed.
  const Vec2 front = on_screen(BattleView::FIELD_CENTRE + BattleView::slot_position(1, 0) + MonsterVisual::SPRITE_CENTRE);
  EXPECT_GT(pixels_near(image, front, 6, flat_colour(1, 0), 4), 20);
  EXPECT_GT(front.x - 320, BattleView::slot_position(1, 0).x * 1.1);
}

TEST_F(BattleControlsPictures, AStartBeatWithItsPopUpAndTrailsInFlight) {
  BattleView& view = field(6);
  StartEffectDirector& director = view.start_effect_director();
  for (MonsterVisual* v : view.all_visuals()) v->hold_visual_events();
  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "trinket";
  // front() needs at least one valid trinket of tier 1 in the shipped content.
  beat->source_texture = _db->get_all_valid_trinkets_by_tier(1).front()->icon;
  beat->team_id = 1;
  beat->copy_count = 3;
  // The beat belongs to side 1. Its two targets on side 0 get -1 and show as harm, and the two on
  // its own side get 1 and show as benefit, which gives the two and two counted at the end.
  for (int slot : {0, 3}) beat->targets.push_back({view.get_visual(0, slot)->get_battle_unit(), -1, {Stat::DAMAGE}, {"stat"}});
  for (int slot : {1, 4}) beat->targets.push_back({view.get_visual(1, slot)->get_battle_unit(), 1, {Stat::DAMAGE}, {"stat"}});
  Task<> play = director.play_beat(beat);
  run_for(0.3);
  const Image image = shot("start_beat");
  ASSERT_EQ(director.pop_count(), 1u);
  const Vec2 pop = on_screen(BattleView::FIELD_CENTRE + Vec2{104, -124} + Vec2{0, -6});
  // A tolerance of 200 around 231 accepts channels from 31 up. That takes in nearly any icon
  // colour but not the background, whose channels are 14, 16 and 24.
  EXPECT_GT(pixels_near(image, pop, 10, Rgba8{0xe7, 0xe7, 0xe7, 255}, 200), 40) << "the pop-up above side 1";
  int harm = 0;
  int help = 0;
  // The heads are read after the shot with no step between, so they are where the picture shows
  // them. A flight with any key other than start_harm counts as a benefit.
  for (const auto& flight : _fx->projectile_renderer().active()) {
    const Vec2 head = on_screen(flight->head);
    if (flight->key == "start_harm") {
      ++harm;
      EXPECT_GT(pixels_near(image, head, 12, Rgba8{0xff, 0x40, 0x30, 255}, 40), 6) << "a red harm head";
    } else {
      ++help;
      EXPECT_GT(pixels_near(image, head, 3, Rgba8{255, 255, 255, 255}, 20), 4) << "a white benefit head";
      EXPECT_GT(pixels_near(image, head, 30, Rgba8{0x4a, 0x9c, 0xff, 255}, 60), 4) << "a blue tail";
    }
  }
  // Without the counts the loop would pass with no trail in the air.
  EXPECT_EQ(harm, 2);
  EXPECT_EQ(help, 2);
  run_for(1.0);
  EXPECT_TRUE(play.done());
}

TEST_F(BattleControlsPictures, AHoveredCreaturesCardAndMarker) {
  BattleView& view = field();
  view.hover_visual(view.get_visual(1, 1));
  run_for(0.3);
  shot("hover_card");
  ASSERT_EQ(view.active_description_box(), &view.description_box(true)) << "the card on the far side";
  EXPECT_TRUE(view.hover_marker().visible());
}

TEST_F(BattleControlsPictures, TheRecapWithThePadsFocusRing) {
  BattleView& view = field();
  // The pad is used before the panel opens, so the panel comes up in pad use, with its close
  // button focused and ringed.
  _h->press_pad(PadButton::DPAD_UP);
  view.open_stats_panel();
  run_for(0.4);
  shot("recap_ring");
  EXPECT_EQ(view.battle_focus(), &view.stats_panel().close_button());
  EXPECT_TRUE(view.focus_ring().visible());
}

TEST_F(BattleControlsPictures, APausedBeatAndFastForward) {
  BattleView& view = field(6);
  for (MonsterVisual* v : view.all_visuals()) v->hold_visual_events();
  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "unit";
  beat->source_unit = view.get_visual(0, 1)->get_battle_unit();
  beat->team_id = 0;
  beat->cast_anim = "attack";
  // Three harmful targets give the three trails that the pause must hold.
  for (int slot : {0, 2, 4}) beat->targets.push_back({view.get_visual(1, slot)->get_battle_unit(), -1, {Stat::DAMAGE}, {"stat"}});
  Task<> play = view.start_effect_director().play_beat(beat);
  run_for(0.3);
  view.pause_button().set_pressed(true);
  // The other start beat is over about 1.3 s after it begins. The same time has passed here, so
  // trails still in the air show that the pause stopped them.
  run_for(1.0);
  shot("paused_beat");
  EXPECT_EQ(_fx->projectile_renderer().active().size(), 3u) << "the trails wait in the air";
  view.fast_forward_button().set_pressed(true);
  run_for(0.4);
  shot("fast_forward");
  EXPECT_FALSE(view.is_paused());
  EXPECT_TRUE(view.is_fast_forward());
  // Once fast forward has lifted the pause, the beat must run to its end; a task left hanging by
  // the pause fails the last check.
  run_for(1.0);
  EXPECT_TRUE(play.done());
}

}  // namespace
}  // namespace kelvari

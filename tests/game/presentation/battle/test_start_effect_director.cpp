// The start of battle told beat by beat: when each creature's changes show
// (as its trail lands), how long a beat lasts, the pop-up above a side, what a
// pause freezes, and relay beats and knockout trails during the fight. Beats
// are made by hand over a hand-driven record, on the tree's simulated clock.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "battle_view_fixture.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/label.h"
#include "game/model/stat.h"
#include "game/presentation/battle/start_effect_director.h"

namespace kelvari::presentationtest {
namespace {

// At this rate the slack below is about 0.021 s, less than half of the 0.05 s between two trails
// of a row, so one landing cannot pass for the next.
constexpr double FRAME = 1.0 / 120.0;
// A wait starts counting in the frame after it begins, and a trail is first
// moved in the frame after it is fired: two frames of slack at most.
constexpr double SLACK = 2.5 * FRAME;

using Director = StartEffectDirector;

// Runs beats by hand against a view that is held the way the start phase holds it, and reads the
// director's timing from what the view lets go of.
class StartDirectorTest : public BattleViewTest {
 protected:
  void SetUp() override {
    BattleViewTest::SetUp();
    // Two pictures of different height, for the pop-up's scaling: 16 high, and 60 high by 88 wide.
    TextureCache::instance().add("test/start_icon_16.png", Texture::from_image(Image(16, 16, Rgba8{200, 80, 40, 255})));
    TextureCache::instance().add("test/start_crop_60.png", Texture::from_image(Image(88, 60, Rgba8{40, 80, 200, 255})));
  }

  // Looked up through the view on each call, so a test that builds several views gets the director
  // of the current one.
  Director& director() { return _view->start_effect_director(); }

  // What the start phase does before each beat: every visual and the view hold.
  void hold_everything() {
    for (MonsterVisual* v : _view->all_visuals()) v->hold_visual_events();
    _view->set_start_hold(true);
  }

  // A spawned creature whose reveal the start hold keeps back.
  void hold_a_reveal(const BattleDataRef& data, int team, int slot) {
    // The start hold must be on already, or the reveal plays at once and the check below fails.
    // That check leaves only this helper, not the calling test.
    BattleUnitRef spawned = add_unit(*data, SWINGER, team, slot);
    data->unit_spawned.emit(spawned);
    ASSERT_GT(_view->held_start_visual_count(), 0u);
  }

  // A sign of -1 marks harm and 1 marks help. Kinds come before stats here because tests change
  // them more often, while the struct itself takes stats first.
  static StartBeatTarget target(const BattleUnitRef& unit, int sign, std::vector<std::string> kinds = {"stat"},
                                std::vector<StatKey> stats = {Stat::DAMAGE}) {
    return StartBeatTarget{unit, sign, std::move(stats), std::move(kinds)};
  }

  // Plays `beat` in frames of 1/120 s and notes the time of every change of
  // `watch` (a name and a reading), and of the beat's end, as "end". After
  // each frame `each_frame` may step the tree on; it answers for how long.
  std::map<std::string, double> timeline(const StartBeatRef& beat,
                                         const std::map<std::string, std::function<bool()>>& watch,
                                         const std::function<double(double)>& each_frame = {}) {
    // Holds the first change of each reading only; a later change back is not noted.
    std::map<std::string, double> at;
    std::map<std::string, bool> before;
    // Read before the beat starts, so a change made while play_beat is being called still counts
    // as one, at time 0.
    for (const auto& [name, read] : watch) before[name] = read();
    Task<> play = director().play_beat(beat);
    double t = 0.0;
    auto look = [&] {
      for (const auto& [name, read] : watch)
        if (!at.count(name) && read() != before[name]) at[name] = t;
      if (!at.count("end") && play.done()) at["end"] = t;
    };
    look();
    // At most 600 frames, or 5 s, so a beat that never ends fails the check below instead of
    // hanging the test. The look comes before the loop tests for the end, so changes in the last
    // frame are noted too.
    for (int i = 0; i < 600 && !play.done(); ++i) {
      step(FRAME);
      t += FRAME;
      look();
      // The time the callback let pass is added here. Changes during it are first seen after the
      // next frame.
      if (each_frame) t += each_frame(t);
    }
    EXPECT_TRUE(play.done());
    EXPECT_FALSE(play.cancelled());
    return at;
  }

  // Keeps its own reference to the creature and looks its visual up on each reading, so it can be
  // stored in a map and called later.
  std::function<bool()> holding(const BattleUnitRef& unit) {
    return [this, unit] { return _view->get_unit_visual(unit.get())->is_holding_events(); };
  }
  std::function<bool()> reveals_held() {
    return [this] { return _view->held_start_visual_count() > 0; };
  }
};

// Each case builds its own record, view and beat, then compares the time of each change with the
// one expected. A creature counts as changed when its held events are let go.
TEST_F(StartDirectorTest, EachBeatShowsItsChangesWhenItsTrailsLandAndEndsAfterItsTail) {
  struct Expect {
    // Either a name from the watch map, such as "harm 0", or "end" for the beat itself.
    std::string what;
    double at;
  };
  struct Case {
    const char* why;
    // A function and not a finished beat, since its targets belong to a record that is only made
    // inside the loop.
    std::function<StartBeatRef(const BattleDataRef&)> beat;
    std::vector<Expect> expected;
  };
  // Team 0 holds three creatures, team 1 three; slots 3.. take spawned ones.
  const std::vector<Case> cases = {
      {"a trinket harming two and helping three: harm trails first, the helpful ones land sooner",
       [this](const BattleDataRef& d) {
         // Creatures 0 and 1 are on the other side and take harm, 3 to 5 are on the trinket's own.
         // Landings within a group are 0.05 s apart, and the beat ends with the last one, harm 1
         // at 0.65.
         auto b = std::make_shared<StartBeat>();
         b->source_kind = "trinket";
         b->source_texture = "test/start_icon_16.png";
         b->team_id = 1;
         b->targets = {target(d->battle_units[0], -1), target(d->battle_units[1], -1), target(d->battle_units[3], 1),
                       target(d->battle_units[4], 1), target(d->battle_units[5], 1)};
         // The spawned creature is not a target, so its reveal does not wait for a trail and is
         // out at 0.15.
         hold_a_reveal(d, 1, 3);
         return b;
       },
       {{"harm 0", 0.6}, {"harm 1", 0.65}, {"help 3", 0.5}, {"help 4", 0.55}, {"help 5", 0.6}, {"reveals", 0.15},
        {"end", 0.65}}},
      {"a creature's beat on itself: its changes at the cast's launch, then a short tail",
       [this](const BattleDataRef& d) {
         auto b = std::make_shared<StartBeat>();
         b->source_kind = "unit";
         b->source_unit = d->battle_units[0];
         b->team_id = 0;
         // The source is its own target. No trail has to fly, so the change shows at 0.12, and the
         // end comes 0.15 s after it.
         b->targets = {target(d->battle_units[0], 1)};
         return b;
       },
       {{"self 0", 0.12}, {"end", 0.27}}},
      {"a trinket granting two trinkets: the floaters at the pop-up's growth, a tail per grant",
       [this](const BattleDataRef& d) {
         auto b = std::make_shared<StartBeat>();
         b->source_kind = "trinket";
         b->source_texture = "test/start_icon_16.png";
         b->team_id = 0;
         // Two grants and no targets: the reveal is out at 0.15 and the beat stays another 0.40 s,
         // to 0.55.
         b->granted_trinket_ids = {"bv_a", "bv_b"};
         hold_a_reveal(d, 0, 3);
         return b;
       },
       {{"reveals", 0.15}, {"end", 0.55}}},
      {"a creature's beat spawning three: the reveals at the launch and a tail for each",
       [this](const BattleDataRef& d) {
         auto b = std::make_shared<StartBeat>();
         b->source_kind = "unit";
         b->source_unit = d->battle_units[1];
         b->team_id = 0;
         hold_a_reveal(d, 0, 3);
         // Three entries set the length of the tail: 0.12 for the launch and 0.45 s after it make
         // 0.57. Two of them are creatures already in the field, so only one reveal is really
         // held.
         b->spawned_units = {d->battle_units.back(), d->battle_units[0], d->battle_units[2]};
         return b;
       },
       {{"reveals", 0.12}, {"end", 0.57}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const BattleDataRef data = record({SWINGER, SWINGER, SWINGER}, {SWINGER, SWINGER, SWINGER});
    view_on(data);
    // The hold must be on before the beat is built, because building it may spawn a creature whose
    // reveal has to be kept back.
    hold_everything();
    const StartBeatRef beat = c.beat(data);
    std::map<std::string, std::function<bool()>> watch{{"reveals", reveals_held()}};
    // The first six are the creatures of the record; a spawned one comes on top and is followed
    // through "reveals".
    for (size_t i = 0; i < 6; ++i) {
      const BattleUnitRef& unit = data->battle_units[i];
      const StartBeatTarget* t = beat->target_for(unit.get());
      if (!t) continue;
      // The name must match the expected list letter for letter. Being the source goes before the
      // sign, so a creature that helps itself is "self 0", not "help 0".
      const char* kind = unit == beat->source_unit ? "self " : t->sign < 0 ? "harm " : "help ";
      watch[kind + std::to_string(i)] = holding(unit);
    }
    const auto at = timeline(beat, watch);
    for (const Expect& e : c.expected) {
      // Stops the test here, because at() below would throw on a name that was never noted.
      ASSERT_TRUE(at.count(e.what)) << e.what << " never happened";
      EXPECT_NEAR(at.at(e.what), e.at, SLACK) << e.what;
    }
    EXPECT_EQ(director().pending_trails(), 0);
    EXPECT_EQ(flights(), 0u) << "every trail landed";
    _view->set_start_hold(false);
  }
}

// A beat with no picture, targets, grants or spawns must run through without a single wait: it is
// done as soon as play_beat returns, before any frame.
TEST_F(StartDirectorTest, AnInvisibleBeatTakesNoTime) {
  const BattleDataRef data = record({SWINGER}, {SWINGER});
  view_on(data);
  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "trinket";
  EXPECT_FALSE(beat->is_visible());
  EXPECT_EQ(Director::beat_tail(*beat), 0.0);
  Task<> play = director().play_beat(beat);
  EXPECT_TRUE(play.done()) << "nothing to show, nothing to wait for";
  EXPECT_EQ(director().pop_count(), 0u) << "no picture, no pop-up";
}

TEST_F(StartDirectorTest, AKnockoutDiesAndALevelUpFlashesOnlyWhenTheirTrailsLand) {
  const BattleDataRef data = record({SWINGER, SWINGER, SWINGER}, {SWINGER});
  view_on(data);
  hold_everything();
  const BattleUnitRef& knocked = data->battle_units[0];
  const BattleUnitRef& weakened = data->battle_units[1];
  const BattleUnitRef& levelled = data->battle_units[2];
  // What the step did, recorded while held: a death, a level-up with a buff.
  _view->play_death_animation(0, 0);
  // The arguments were team and slot, so the death belongs to creature 0. It is kept back by the
  // view, not by the creature's own held events, and needs a reading of its own below.
  ASSERT_EQ(_view->held_knockout_count(), 1u);
  levelled->source_monster->level_changed.emit(2);
  levelled->buff_applied.emit(Stat::DAMAGE, 0.0);
  MonsterVisual& levelled_visual = *_view->get_unit_visual(levelled.get());
  ASSERT_TRUE(levelled_visual.is_holding_events());

  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "unit";
  beat->source_unit = data->battle_units[3];
  beat->team_id = 1;
  beat->cast_anim = "attack";
  beat->targets = {target(knocked, -1, {"knockout"}, {}), target(weakened, -1, {"stat"}, {Stat::DAMAGE, Stat::COOLDOWN}),
                   target(levelled, 1, {"levelup", "stat"})};
  size_t words_before = 0;
  // Empty until the levelled creature is first seen released, then set once. The flash is short,
  // so it has to be read in that very frame and not after the beat.
  std::optional<bool> flashed_on_landing;
  bool flashed_early = false;
  bool died_early = false;
  const auto at = timeline(
      beat,
      {{"death", [this] { return _view->held_knockout_count() > 0; }},
       {"weakened", holding(weakened)},
       {"levelled", holding(levelled)}},
      [&](double t) {
        // A window before the first landing: nothing may flash or die in it. The word count is
        // overwritten each frame, so it ends as the count just before 0.45 s.
        if (t < 0.45) {
          flashed_early = flashed_early || levelled_visual.is_level_up_flashing();
          died_early = died_early || _view->held_knockout_count() == 0;
          words_before = _fx->buff_popup_renderer().active().size();
        }
        if (!flashed_on_landing && !levelled_visual.is_holding_events())
          flashed_on_landing = levelled_visual.is_level_up_flashing();
        return 0.0;
      });
  EXPECT_FALSE(died_early);
  EXPECT_FALSE(flashed_early);
  EXPECT_NEAR(at.at("death"), 0.6, SLACK) << "the death waits for its harm trail";
  // The second harm trail lands 0.05 s after the first.
  EXPECT_NEAR(at.at("weakened"), 0.65, SLACK);
  EXPECT_NEAR(at.at("levelled"), Director::CAST_LAUNCH_OFFSET + Director::TRAIL_TIME, SLACK);
  EXPECT_EQ(flashed_on_landing, std::optional<bool>(true)) << "the level-up flash shows as its trail lands";
  // Two debuff words for the weakened one at once; none of the levelled one's buff words.
  auto shown = [this](const std::string& word) {
    std::string upper = word;
    // The pop-ups hold upper-case text. The cast is needed because toupper is undefined for a
    // negative char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int n = 0;
    for (const auto& popup : _fx->buff_popup_renderer().active()) n += popup.text == upper ? 1 : 0;
    return n;
  };
  EXPECT_EQ(words_before, 0u);
  EXPECT_EQ(shown(MonsterVisual::debuff_text(Stat::DAMAGE)), 1);
  EXPECT_EQ(shown(MonsterVisual::debuff_text(Stat::COOLDOWN)), 1);
  // The buff was emitted while events were held, and letting them go must not bring up its word
  // afterwards.
  EXPECT_EQ(shown(MonsterVisual::buff_text(Stat::DAMAGE)), 0);
}

TEST_F(StartDirectorTest, APopUpShowsTheIconAboveItsSideWithTheCopyCountAndGoes) {
  EXPECT_EQ(Director::pop_position(1), Director::POP_POS);
  // Team 0's place is team 1's with x turned around, at the same height.
  EXPECT_EQ(Director::pop_position(0), (Vec2{-Director::POP_POS.x, Director::POP_POS.y}));
  struct Case {
    const char* texture;
    int copies;
    // A picture is fitted to a height of 32 but not enlarged: 60 high gives 32 / 60, about 0.53,
    // while 16 high stays at 1.
    double scale;
    const char* label;  // "" for none
  };
  const Case cases[] = {
      {"test/start_crop_60.png", 3, 32.0 / 60.0, "X3"},
      {"test/start_icon_16.png", 1, 1.0, ""},
  };
  const BattleDataRef data = record({SWINGER}, {SWINGER});
  view_on(data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    auto beat = std::make_shared<StartBeat>();
    beat->source_kind = "trinket";
    beat->source_texture = c.texture;
    beat->team_id = 1;
    beat->copy_count = c.copies;
    // One grant gives the beat something to show besides its picture, without any trail to land.
    beat->granted_trinket_ids = {"bv_a"};
    Task<> play = director().play_beat(beat);
    ASSERT_EQ(director().pop_count(), 1u);
    // Borrowed from the director, which drops the pop-up at about 0.75 s. The last use below is at
    // 0.70 s.
    Node2D* pop = director().pops().back().get();
    EXPECT_EQ(pop->z_index(), Director::POP_Z);
    const Vec2 side_one = BattleView::FIELD_CENTRE + Vec2{104, -124};
    // Compared before any frame has run, since the pop-up moves upwards as it ages.
    EXPECT_EQ(pop->global_position(), side_one);
    auto* icon = dynamic_cast<Sprite2D*>(pop->find_child("Icon"));
    ASSERT_TRUE(icon);
    EXPECT_NEAR(icon->scale().y, c.scale, 1e-9);
    auto* badge = dynamic_cast<Label*>(pop->find_child("CopyCount"));
    // A single copy has no such label at all; a missing one reads as empty text, the same as the
    // expected "".
    EXPECT_EQ(badge ? badge->text() : std::string(), c.label);
    wait(0.15);
    EXPECT_NEAR(pop->scale().x, 1.0, 0.05) << "grown and settled";
    wait(0.55);
    EXPECT_LT(pop->modulate().a, 0.2) << "risen and faded";
    // It started at y -124, so it must have risen by more than 12 by now.
    EXPECT_LT(pop->position().y, -124.0 - 12.0);
    wait(0.1);
    EXPECT_EQ(director().pop_count(), 0u) << "gone after 0.75 s";
    EXPECT_TRUE(play.done());
  }
  // A picture without height gets scale 1; 32 / 0 would have no use.
  EXPECT_EQ(Director::pop_icon_scale(0.0), 1.0);
}

TEST_F(StartDirectorTest, APauseFreezesTrailsPopUpsAndWaitsAndResumingGoesOn) {
  const BattleDataRef data = record({SWINGER, SWINGER}, {SWINGER, SWINGER});
  view_on(data);
  hold_everything();
  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "trinket";
  beat->source_texture = "test/start_icon_16.png";
  beat->team_id = 1;
  beat->targets = {target(data->battle_units[0], -1), target(data->battle_units[1], -1),
                   target(data->battle_units[2], 1)};
  // What must not move during a pause: how far each trail has flown, the height of the pop-up, and
  // the number of trails still to land.
  struct Frozen {
    std::vector<double> elapsed;
    double pop_y = 0;
    int pending = 0;
  };
  auto read = [this] {
    Frozen f;
    for (const auto& flight : _fx->projectile_renderer().active()) f.elapsed.push_back(flight->elapsed);
    if (director().pop_count() > 0) f.pop_y = director().pops().back()->position().y;
    f.pending = director().pending_trails();
    return f;
  };
  bool paused_once = false;
  bool froze = true;
  const auto at = timeline(beat, {{"help", holding(data->battle_units[2])}}, [&](double t) {
    // By 0.3 s all three trails are in the air and none has landed, the first being due at 0.5.
    if (!paused_once && t >= 0.3) {
      paused_once = true;
      // The way the view tells it: its pause toggle's signal.
      _view->simulation_paused_toggled.emit(true);
      EXPECT_TRUE(director().is_paused());
      const Frozen before = read();
      EXPECT_EQ(before.elapsed.size(), 3u) << "three trails in the air";
      // The tree itself goes on for a full second, so whatever stands still does so because of the
      // director's pause.
      step(FRAME, 120);  // a second of the tree's time
      const Frozen after = read();
      froze = after.elapsed == before.elapsed && after.pop_y == before.pop_y && after.pending == before.pending;
      _view->simulation_paused_toggled.emit(false);
      // Tells timeline that a second went by, so its clock agrees with the tree's.
      return 1.0;
    }
    return 0.0;
  });
  EXPECT_TRUE(froze) << "the trails, the pop-up and the count stood still";
  // Unpaused, the beat would end at 0.65 and the help would land at 0.5. Both must move by exactly
  // the pause, neither catching up nor starting over.
  EXPECT_NEAR(at.at("end"), 1.0 + 0.65, SLACK) << "the beat is longer by the pause";
  EXPECT_NEAR(at.at("help"), 1.0 + 0.5, SLACK);
  EXPECT_FALSE(director().is_paused());
}

TEST_F(StartDirectorTest, RelayBeatsAndKnockoutTrailsFlyDuringTheBattle) {
  const BattleDataRef data = record({SWINGER, SWINGER}, {SWINGER, SWINGER});
  view_on(data);
  const BattleUnitRef& caster = data->battle_units[0];
  const BattleUnitRef& ally = data->battle_units[1];
  const BattleUnitRef& foe = data->battle_units[2];
  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "unit";
  beat->source_unit = caster;
  beat->team_id = 0;
  beat->targets = {target(caster, 1), target(ally, 1), target(foe, -1)};
  // Nothing was held beforehand, and the call gives back nothing to wait on: a relay beat puts the
  // hold on its targets itself and runs beside the fight.
  director().play_relay_beat(beat);
  MonsterVisual& ally_visual = *_view->get_unit_visual(ally.get());
  MonsterVisual& foe_visual = *_view->get_unit_visual(foe.get());
  EXPECT_TRUE(ally_visual.is_holding_events()) << "what reaches it now waits for its trail";
  EXPECT_FALSE(_view->get_unit_visual(caster.get())->is_holding_events()) << "the caster flies no trail to itself";
  // The cast leads by 0.12 s, so there is nothing in the air at 0.1 and both trails are flying at
  // 0.2.
  wait(0.1);
  EXPECT_EQ(flights(), 0u) << "launched after the cast's lead";
  wait(0.1);
  EXPECT_EQ(flights(), 2u) << "one trail to each other target, harm and help alike";
  // Now 0.9 s in, past both landings, so the holds must be gone again.
  wait(0.7);
  EXPECT_FALSE(ally_visual.is_holding_events());
  EXPECT_FALSE(foe_visual.is_holding_events());

  // A knockout one creature caused another: its death shows as the trail lands.
  _view->set_start_hold(true);
  _view->play_death_animation(1, 0);
  _view->set_start_hold(false);
  ASSERT_EQ(_view->held_knockout_count(), 1u);
  director().play_knockout_trail(caster, foe);
  EXPECT_EQ(flights(), 1u);
  // The landing is bracketed: the death is still held at 0.5 s and shown by 0.7 s.
  wait(0.5);
  EXPECT_EQ(_view->held_knockout_count(), 1u);
  wait(0.2);
  EXPECT_EQ(_view->held_knockout_count(), 0u);
}

// A reset in mid-flight must leave nothing behind: no trail, no pop-up, no timer, and no coroutine
// still waiting on one.
TEST_F(StartDirectorTest, ResetDropsTrailsPopUpsAndWaitsAndTheSequenceUnwinds) {
  const BattleDataRef data = record({SWINGER}, {SWINGER});
  view_on(data);
  hold_everything();
  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "trinket";
  beat->source_texture = "test/start_icon_16.png";
  beat->team_id = 0;
  beat->targets = {target(data->battle_units[1], -1)};
  Task<> play = director().play_beat(beat);
  wait(0.2);
  ASSERT_EQ(flights(), 1u);
  ASSERT_EQ(director().pop_count(), 1u);
  director().reset();
  // Two frames for the coroutine to notice that its wait is gone and to unwind.
  step(FRAME, 2);
  EXPECT_EQ(flights(), 0u);
  EXPECT_EQ(director().pop_count(), 0u);
  EXPECT_EQ(director().owned_wait_count(), 0u);
  EXPECT_TRUE(play.done()) << "no sequence is left waiting on a dropped timer";
  // It counts as cancelled, not finished, so a caller can tell a dropped beat from one that played
  // out.
  EXPECT_TRUE(play.cancelled());
  // Well past the 0.6 s at which the harm trail would have landed, so a landing that survived the
  // reset would show.
  wait(1.0);
  EXPECT_TRUE(_view->get_unit_visual(data->battle_units[1].get())->is_holding_events())
      << "its trail never landed, so the dropped beat released nothing";
  _view->set_start_hold(false);
}

}  // namespace
}  // namespace kelvari::presentationtest

// The battle view's intro and end: the teams' entrances, the end screens of a
// victory, an endless victory and a defeat, the choice between going on and
// watching again, the slow motion's one real second at every speed, where the
// trainer badges rest beside the end screen, and the time scale and music put
// back on every way out of the end.

#include <gtest/gtest.h>

#include <vector>

#include "battle_view_fixture.h"
#include "engine/audio/audio_effect.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/trainer_badge.h"
#include "game/presentation/widgets/common/confirm_popup.h"

namespace kelvari::presentationtest {
namespace {

// Runs the battle view's intro and end sequences as tasks on the harness clock and checks the
// view, the time scale and the music filter at chosen moments. A test binds a record with view_on,
// starts a sequence, steps or waits to the moment of interest, and often presses an end screen
// button to let the sequence finish. Where a loop goes through several cases, each gets a new
// view. The old one is freed by queue_free and one step, and the fixture's pointer is then
// cleared, so nothing touches the dead view.
class BattleViewSequences : public BattleViewTest {
 protected:
  // Runs the end sequence of `context` up to the choice; false when the buttons never came.
  bool until_choice(BattleView& view, Task<bool>& end) {
    // Stops after 1200 steps, or as soon as the sequence ends by itself, so a missing button gives
    // false rather than an endless loop. The caller asserts on the result.
    for (int i = 0; i < 1200 && !view.confirm_button().visible() && !end.done(); ++i) _h->step();
    wait(0.3);
    return view.confirm_button().visible();
  }
  // Mixes a little silence through the music's filter, so a glide of the cut-off runs its course.
  static float cutoff_after_glide(AudioManager& audio) {
    // Room for 9600 frames of two channels, which is 0.2 s at 48000 Hz. The 0.01 s glides started
    // in these tests need only 480 frames of it.
    std::vector<float> silence(2 * 9600, 0.0f);
    audio.low_pass()->process(silence.data(), 9600, 48000);
    return audio.low_pass()->cutoff_hz();
  }
};

TEST_F(BattleViewSequences, EachTeamEntersOneByOneAndAnEmptyTeamTakesNoTime) {
  struct Case {
    const char* why;
    std::vector<std::string> team0;
    std::vector<std::string> team1;
  };
  // An empty string is an empty place. The first team has six places but only two creatures, so
  // the expected length must follow the creatures, not the places.
  const Case cases[] = {
      {"slots 1 and 5 only", {"", SWINGER, "", "", "", SHOOTER}, {SWINGER}},
      {"an empty opponent", {SWINGER, SWINGER}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BattleDataRef data = record(c.team0, c.team1);
    BattleView& view = view_on(data);
    for (int team = 0; team < 2; ++team) {
      // Filled in slot order, so the last entry is the creature that enters last, whose own
      // entrance decides the tail.
      std::vector<MonsterVisual*> bound;
      for (int slot = 0; slot < BattleView::SLOTS; ++slot)
        if (MonsterVisual* v = view.get_visual(team, slot)) bound.push_back(v);
      const size_t expected = (team == 0 ? c.team0 : c.team1).size();
      size_t filled = 0;
      for (const std::string& id : team == 0 ? c.team0 : c.team1) filled += !id.empty();
      ASSERT_EQ(bound.size(), filled) << "team " << team << " of " << expected << " places";
      if (bound.empty()) {
        EXPECT_EQ(view.team_entrance_length(team), 0.0);
        continue;
      }
      // One stagger per creature, then the last one's own entrance past its stagger.
      const double last = bound.back()->get_entrance_length();
      // With a stagger of 0.2, a pad of 0.1 and a last entrance of 0.5, two creatures would take 2
      // x 0.2 + (0.5 + 0.1 - 0.2) = 0.8. An entrance that ends within its own stagger adds
      // nothing, hence the maximum with 0.
      EXPECT_NEAR(view.team_entrance_length(team),
                  static_cast<double>(bound.size()) * BattleView::ENTRANCE_STAGGER +
                      std::max(0.0, last + BattleView::ENTRANCE_TAIL_PAD - BattleView::ENTRANCE_STAGGER),
                  1e-9);
    }
    // Every bound creature enters, in slot order, and the intro ends.
    Task<> intro = view.play_monster_intro_sequence();
    wait(0.45);
    for (MonsterVisual* v : view.all_visuals()) EXPECT_FALSE(v->visible()) << "hidden until its turn";
    wait(2.5);
    EXPECT_TRUE(intro.done());
    for (MonsterVisual* v : view.all_visuals()) EXPECT_TRUE(v->visible());
    _view->queue_free();
    _h->step();
    _view = nullptr;
  }
}

TEST_F(BattleViewSequences, TheBadgesComeInWithTheTopHudOrAtOnceWithoutItsTrack) {
  for (const bool with_track : {true, false}) {
    SCOPED_TRACE(with_track ? "the top HUD slides in" : "no top-HUD track");
    BattleDataRef data = record({SWINGER}, {SWINGER});
    BattleView& view = view_on(data);
    if (!with_track) {
      Animation* anim = view.transition_player().animation("transition_in");
      ASSERT_NE(anim, nullptr);
      // Without a track for the top HUD there is no slide to wait for, so top_hud_slide_end must
      // give 0. The tracks have to go before it is read and before the intro starts.
      std::erase_if(anim->tracks, [](const Track& t) { return t.path.find("TopHUDContainer") != std::string::npos; });
    }
    const double slide = view.top_hud_slide_end();
    EXPECT_EQ(slide > 0.0, with_track);
    view.setup_trainer_badges(_db->get_trainer_by_id("youngster_m"), _db->get_trainer_by_id("youngster_m"));
    Task<> intro = view.play_monster_intro_sequence();
    // Looks 0.05 s before the badge is due and, after the next wait, 0.05 s past it. Without the
    // track the slide is 0, so the entry delay alone counts.
    wait(slide + BattleView::BADGE_ENTRY_DELAY - 0.05);
    EXPECT_FALSE(view.trainer_badge(0).visible());
    wait(0.1);
    EXPECT_TRUE(view.trainer_badge(0).visible() || !view.trainer_badge(0).has_trainer());
    wait(3.0);
    EXPECT_TRUE(intro.done());
    _view->queue_free();
    _h->step();
    _view = nullptr;
  }
}

TEST_F(BattleViewSequences, TheEndScreenShowsTheBadgeEarnedOrTheLivesLost) {
  struct Case {
    const char* why;
    BattleEndContext context;
    int badges;       // in the case, the new one included
    const char* count;  // the endless counter's text
    int lives_shown;
    int lives_broken;
    const char* message;
  };
  // The context lists victory, lives to lose, wins, lives and endless, in that order. The badge
  // case adds the new badge, so 9 wins show 10, while the endless counter shows its 14 as given.
  const Case cases[] = {
      {"a victory at 9 wins", {true, 1, 9, 3, false}, 10, "", 0, 0, "dialogue.battle_won"},
      {"an endless victory at 14 wins", {true, 1, 14, 3, true}, 0, "x14", 0, 0, "dialogue.battle_won"},
      {"a defeat with 3 lives and 2 to lose", {false, 2, 4, 3, false}, 0, "", 3, 2, "dialogue.battle_lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BattleView& view = view_on(record({SWINGER}, {SWINGER}));
    Task<bool> end = view.play_battle_end_sequence(c.context);
    ASSERT_TRUE(until_choice(view, end));
    Control* shown = view.active_endscreen_ui();
    if (c.context.is_victory && !c.context.is_endless) {
      EXPECT_EQ(shown, &view.badge_case());
      EXPECT_EQ(static_cast<int>(view.badge_case().badges().size()), c.badges);
      EXPECT_FALSE(view.badge_counter().visible());
    } else if (c.context.is_victory) {
      EXPECT_EQ(shown, &view.badge_counter());
      EXPECT_EQ(view.badge_counter().count_label().text(), c.count);
      EXPECT_FALSE(view.badge_case().visible());
    } else {
      EXPECT_EQ(shown, &view.life_counter());
      const std::vector<LifeCount*> icons = view.life_counter().icons();
      ASSERT_EQ(static_cast<int>(icons.size()), c.lives_shown);
      int broken = 0;
      for (size_t i = 0; i < icons.size(); ++i) {
        // Adds up plays, not icons, so one icon breaking twice would also upset the total. With 3
        // lives and 2 to lose, icons 1 and 2 break, as their index is at least 3 - 2 = 1, and icon
        // 0 stays whole.
        broken += icons[i]->destroy_plays();
        // Broken from the last.
        EXPECT_EQ(icons[i]->destroy_plays() > 0, static_cast<int>(i) >= c.lives_shown - c.lives_broken) << i;
      }
      EXPECT_EQ(broken, c.lives_broken);
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->visible());
    EXPECT_NE(view.dialogue_box().speech_label().text().find(tr(c.message)), std::string::npos);
    for (Button* b : {&view.confirm_button(), &view.replay_button(), &view.hide_button(), &view.stats_button()})
      EXPECT_TRUE(b->visible()) << b->name();
    // The sequence is still waiting for a choice. Pressing the button and waiting lets it finish
    // before its view is freed.
    view.confirm_button().pressed.emit();
    wait(1.0);
    _view->queue_free();
    _h->step();
    _view = nullptr;
  }
}

TEST_F(BattleViewSequences, WatchingAgainClearsTheEndScreenGoingOnKeepsIt) {
  for (const bool replay : {true, false}) {
    SCOPED_TRACE(replay ? "watch again" : "go on");
    BattleView& view = view_on(record({SWINGER}, {SWINGER}));
    std::vector<bool> heard;
    view.endscreen_action_selected.connect([&heard](bool again) { heard.push_back(again); });
    Task<bool> end = view.play_battle_end_sequence({true, 1, 2, 3, false});
    ASSERT_TRUE(until_choice(view, end));
    (replay ? view.replay_button() : view.confirm_button()).pressed.emit();
    // A second press of either button changes nothing.
    view.confirm_button().pressed.emit();
    // The presses above and here come after the choice is made. The list of heard signals must
    // still hold one entry, and the result must be that of the first press.
    view.replay_button().pressed.emit();
    wait(1.5);
    ASSERT_TRUE(end.done());
    EXPECT_EQ(end.result(), replay);
    EXPECT_EQ(heard, std::vector<bool>{replay});
    EXPECT_FALSE(view.confirm_button().visible());
    EXPECT_FALSE(view.replay_button().visible());
    EXPECT_EQ(view.dialogue_box().visible(), !replay) << "the speech stays for the way on";
    EXPECT_EQ(view.badge_case().visible(), !replay);
    EXPECT_EQ(_h->tree().time_scale(), 1.0);
    // Freed within the iteration, while the vector that the signal's handler writes to still
    // exists.
    _view->queue_free();
    _h->step();
    _view = nullptr;
  }
}

TEST_F(BattleViewSequences, TheSlowMotionLastsOneRealSecondAtEverySpeed) {
  for (const double speed : {1.0, 1.35, 1.925, 2.5, 3.0}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    BattleView& view = view_on(record({SWINGER}, {SWINGER}));
    // Set on the tree directly, as if the battle had been running at this speed when it ended.
    _h->tree().set_time_scale(speed);
    Task<bool> end = view.play_battle_end_sequence({true, 1, 2, 3, false});
    _h->step();
    EXPECT_DOUBLE_EQ(_h->tree().time_scale(), BattleView::SLOW_MOTION_SCALE);
    // A step is a sixtieth of a second, so 58 frames have passed, about 0.97 s, and the four below
    // make 62, about 1.03 s. The second has to be counted in real time: counted in slowed time it
    // would last longer than these checks allow.
    _h->step(57);  // 0.97 s of real time after the first frame
    EXPECT_DOUBLE_EQ(_h->tree().time_scale(), BattleView::SLOW_MOTION_SCALE) << "still within the real second";
    _h->step(4);
    EXPECT_DOUBLE_EQ(_h->tree().time_scale(), 1.0) << "back after it, whatever the speed before";
    ASSERT_TRUE(until_choice(view, end));
    view.confirm_button().pressed.emit();
    wait(1.0);
    _view->queue_free();
    _h->step();
    _view = nullptr;
  }
}

TEST_F(BattleViewSequences, TheBadgesRestInsideTheEndScreensWidestNeighbour) {
  BattleView& view = view_on(record({SWINGER}, {SWINGER}));
  // Taken once before the loop, so every case is laid out from the original sizes and heights and
  // not from what the case before it left.
  const Rect2 hide = view.hide_button().rect();
  const Rect2 speech = view.dialogue_box().rect();
  const double player_x = view.trainer_badge(0).position().x;
  const Rect2 enemy = view.trainer_badge(1).rect();
  struct Case {
    const char* why;
    double hide_right;  // where the hide button ends
    double speech_left;
    double speech_right;
    double inset;
  };
  // The expected inset is the largest of three overlaps, never below 0. In the first case the hide
  // button reaches 40 past the badge, plus a gap of 2, which beats the speech box's 10. The speech
  // box gets no gap, so its 25 stays 25. On the opponent's side the box ends 33 short of the
  // badge's right edge, which gives 33.
  const Case cases[] = {
      {"clear of the hide button", player_x + 40, player_x + 10, enemy.position.x + enemy.size.x, 40 + 2},
      {"level with the speech box", player_x - 10, player_x + 25, enemy.position.x + enemy.size.x, 25},
      {"the opponent's side clear of the speech box", player_x - 10, player_x - 5,
       enemy.position.x + enemy.size.x - 33, 33},
      {"nothing in the way", player_x - 10, player_x - 5, enemy.position.x + enemy.size.x + 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The left edge is worked out from the wanted right edge, so the button keeps its width.
    view.hide_button().set_rect({{c.hide_right - hide.size.x, hide.position.y}, hide.size});
    view.dialogue_box().set_rect({{c.speech_left, speech.position.y}, {c.speech_right - c.speech_left, speech.size.y}});
    EXPECT_NEAR(view.endscreen_badge_inset(), c.inset, 1e-9);
  }
}

TEST_F(BattleViewSequences, TheTimeScaleAndMusicComeBackOnEveryWayOutOfTheEnd) {
  enum class Out { FINISHED, ABANDONED, LEFT_THE_TREE, FREED };
  struct Case {
    const char* why;
    Out out;
  };
  const Case cases[] = {{"finished", Out::FINISHED},
                        {"abandoned in the slow motion", Out::ABANDONED},
                        {"taken out of the tree in the slow motion", Out::LEFT_THE_TREE},
                        {"freed in the slow motion", Out::FREED}};
  AudioManager* audio = AudioManager::find();
  ASSERT_NE(audio, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BattleView& view = view_on(record({SWINGER}, {SWINGER}));
    std::optional<Task<bool>> end(view.play_battle_end_sequence({false, 1, 2, 3, false}));
    // Ten steps are about a sixth of a second, well inside the slow motion's one second.
    _h->step(10);
    ASSERT_DOUBLE_EQ(_h->tree().time_scale(), BattleView::SLOW_MOTION_SCALE);
    // The music has to be audibly closed off first, or finding the filter open at the end would
    // prove nothing.
    audio->muffle_music(true, 0.01);  // as a pause would
    ASSERT_LT(cutoff_after_glide(*audio), LowPassFilter::OPEN_CUTOFF_HZ);
    std::unique_ptr<Node> taken;
    switch (c.out) {
      case Out::FINISHED:
        ASSERT_TRUE(until_choice(view, *end));
        // Muffled anew just before the choice, so the check after the switch speaks for this way
        // out, whatever the sequence did to the music earlier.
        audio->muffle_music(true, 0.01);
        view.confirm_button().pressed.emit();
        wait(1.0);
        EXPECT_TRUE(end->done());
        break;
      case Out::ABANDONED:
        end->cancel();  // the screen gave up on it
        // Long enough to pass the moment at which the slow motion would have ended by itself.
        _h->step(70);
        EXPECT_TRUE(end->done());
        EXPECT_TRUE(end->cancelled());
        break;
      case Out::LEFT_THE_TREE:
        // Removing the view hands its ownership to the test and leaves it alive. No step follows
        // before the checks, so leaving the tree must restore scale and music at once.
        taken = _h->root().remove_child(&view);
        break;
      case Out::FREED:
        _view->queue_free();
        _h->step();
        _view = nullptr;
        break;
    }
    EXPECT_DOUBLE_EQ(_h->tree().time_scale(), 1.0);
    EXPECT_NEAR(cutoff_after_glide(*audio), LowPassFilter::OPEN_CUTOFF_HZ, 1.0f);
    // Another 1.5 s, well past the slow motion's second, so a timer left running by the sequence
    // would show itself here.
    _h->step(90);
    EXPECT_DOUBLE_EQ(_h->tree().time_scale(), 1.0) << "and nothing sets it again later";
    if (taken) {
      // The removed view belongs to `taken`, which destroys it here. Clearing the pointer first
      // keeps the block below from freeing it a second time.
      _view = nullptr;
      taken.reset();
    }
    if (_view) {
      _view->queue_free();
      _h->step();
      _view = nullptr;
    }
  }
}

}  // namespace
}  // namespace kelvari::presentationtest

// The battle's small widgets as their scenes make them: the badge case and
// counter a victory shows, the life counter a defeat shows, the sandstorm of
// sudden death, a team's status icon, and the waits that never hang the end
// sequence on a missing animation.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "game/presentation/battle/battle_fixture.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/scene_waits.h"
#include "game/presentation/widgets/inspect/keyword_ui.h"
#include "game/services/fake_services.h"

namespace kelvari::battletest {
namespace {

// An empty subclass gives these tests a suite name of their own; their setup is that of
// BattleWidgetTest.
class BadgesTest : public BattleWidgetTest {};

// Each pointer is read without a check, so the list must hold no null. An empty list counts 0.
int hidden_count(const std::vector<Badge*>& badges) {
  int n = 0;
  for (Badge* b : badges) n += b->visible() ? 0 : 1;
  return n;
}

// Each round steps the simulated clock by hand: one step, then 0.4 s, then 0.5 s. The entrance
// must therefore end somewhere between 0.4 and 0.9 s, and changing its length in the scene can
// fail either bound.
TEST_F(BadgesTest, CaseHoldsThoseBeforeAndEarnsTheNewOneAfterItsEntrance) {
  struct Case {
    int badge_ct;
    size_t badges;
  };
  // A first victory opens an empty case that earns one badge; a tenth fills it.
  for (const Case c : {Case{1, 1}, Case{4, 4}, Case{10, 10}}) {
    // The tree owns the case and the test keeps a plain pointer, which is why the round ends by
    // freeing it through the tree.
    auto* badge_case = _h->root().add_child(BadgeCase::create());
    ASSERT_NE(battle_animation(*badge_case), nullptr) << "the case comes from its scene";
    int finished = 0;
    // Connected before the play, so that even an end reported at once would be counted.
    ScopedConnection watch = badge_case->animation_finished.connect([&] { ++finished; });
    badge_case->play_animation(c.badge_ct);
    _h->step();
    EXPECT_EQ(badge_case->badges().size(), c.badges) << c.badge_ct;
    EXPECT_EQ(hidden_count(badge_case->badges()), 1) << "only the new badge waits";
    ASSERT_NE(badge_case->animating_badge(), nullptr);
    // With badge_ct 4 the list holds four badges: three already in view, and the fourth, the last
    // in the list, hidden until its turn.
    EXPECT_EQ(badge_case->animating_badge(), badge_case->badges().back());
    EXPECT_TRUE(badge_case->visible()) << "the entrance brings the case into view";
    run_for(0.4);
    EXPECT_EQ(finished, 0) << "still entering";
    run_for(0.5);
    EXPECT_EQ(finished, 1) << c.badge_ct;
    EXPECT_EQ(hidden_count(badge_case->badges()), 0);
    EXPECT_EQ(badge_case->lid().frame(), 2) << "ends open";
    EXPECT_EQ(badge_case->base().texture(), "bwtest/bw_case_base.png") << "the default skin is the fallback";
    // A second victory clears what the first laid out.
    badge_case->play_animation(2);
    // The connection is still the same, so the count goes from 1 to 2, and the list holds 2 badges
    // rather than the old ones plus 2.
    run_for(1.0);
    EXPECT_EQ(badge_case->badges().size(), 2u);
    EXPECT_EQ(finished, 2);
    badge_case->queue_free();
    _h->step();
  }
}

// One case takes three skins in a row, so the order matters: the null skin leaves the default lid,
// which the lidless skin must then keep, and only the last one replaces it.
TEST_F(BadgesTest, SkinsReplaceOnlyThePicturesTheyHave) {
  auto badge_case = std::make_unique<BadgeCase>();
  badge_case->apply_skin(nullptr);
  EXPECT_EQ(badge_case->base().texture(), BadgeCase::BASE_TEXTURE);
  EXPECT_EQ(badge_case->lid().texture(), BadgeCase::LID_TEXTURE);
  badge_case->apply_skin(_db->get_badge_case_by_id("bw_lidless").get());
  EXPECT_EQ(badge_case->base().texture(), "bwtest/bw_lidless_base.png");
  EXPECT_EQ(badge_case->lid().texture(), BadgeCase::LID_TEXTURE) << "a skin without a lid keeps the case's own";
  badge_case->apply_skin(_db->get_badge_case_by_id("bw_case").get());
  EXPECT_EQ(badge_case->lid().texture(), "bwtest/bw_case_lid.png");
  EXPECT_EQ(badge_case->lid().hframes(), 3) << "the lid is cut into its three frames";
  // The equipped skin is the one a victory shows.
  _h->profile().equipped_badge_case = "bw_lidless";
  auto* shown = _h->root().add_child(BadgeCase::create());
  // The test never calls apply_skin here. The base is read with no step in between, so the
  // equipped skin has to be applied within play_animation itself.
  shown->play_animation(1);
  EXPECT_EQ(shown->base().texture(), "bwtest/bw_lidless_base.png");
}

TEST_F(BadgesTest, CounterShowsTheBadgesHeldBeforeThenEarnsAfterShow) {
  // The count includes the badge being earned, so the text is one less: 15 gives x14 and 1 gives
  // x0. Zero and negative counts stop at x0 instead of showing x-1 or x-4.
  const std::vector<std::pair<int, std::string>> texts = {{15, "x14"}, {1, "x0"}, {0, "x0"}, {-3, "x0"}};
  for (const auto& [count, text] : texts) EXPECT_EQ(BadgeCounter::count_text(count), text) << count;
  auto* counter = _h->root().add_child(BadgeCounter::create());
  ASSERT_NE(battle_animation(*counter), nullptr);
  counter->hide();  // as the battle view leaves it after a replay
  int finished = 0;
  ScopedConnection watch = counter->animation_finished.connect([&] { ++finished; });
  counter->play_animation(15);
  // Read before any step: the number is already set when play_animation returns.
  EXPECT_EQ(counter->count_label().text(), "x14");
  _h->step();
  EXPECT_TRUE(counter->visible()) << "\"show\" brings the counter back into view";
  EXPECT_EQ(finished, 0);
  run_for(0.5);
  EXPECT_EQ(finished, 1);
  // The badge has an animation player apart from the counter's, and it is the one that must have
  // moved on to "earned" once "show" is over.
  AnimationPlayer* badge_anim = battle_animation(counter->badge());
  ASSERT_NE(badge_anim, nullptr);
  EXPECT_EQ(badge_anim->current_animation(), "earned");
}

// Each case plays the loss as a coroutine and compares three things: how many icons there are,
// which of them broke, and how long it took on the simulated clock.
TEST_F(BadgesTest, LivesAreShownHeldASecondAndBrokenFromTheLast) {
  struct Case {
    int current, lost;
    std::vector<int> destroyed;  // destroy plays per icon, first to last
    // One second of holding plus 0.2 s for each icon that breaks: one broken gives 1.2, four give
    // 1.8, none gives 1.0.
    double seconds;
  };
  const std::vector<Case> cases = {
      {3, 1, {0, 0, 1}, 1.2},
      {1, 2, {1}, 1.2},  // one life and two to lose: the one breaks and it stops
      {0, 0, {}, 1.0},   // no lives: nothing shown, a second all the same
      {0, 2, {}, 1.0},
      {4, 4, {1, 1, 1, 1}, 1.8},
  };
  for (const Case& c : cases) {
    auto* lives = _h->root().add_child(LifeCountContainer::create());
    bool done = false;
    const uint64_t start = _h->now_ms();
    uint64_t end = 0;
    // The lambda captures nothing and takes all it needs as parameters. The closure object is gone
    // at the end of this statement while the coroutine is still waiting, so a capture would
    // dangle; parameters are kept in the coroutine's own frame.
    [](LifeCountContainer* l, int current, int lost, bool& done_flag, uint64_t& end_ms,
       testkit::ScreenHarness* h) -> Task<> {
      co_await l->play_lose_lives_animation(current, lost);
      done_flag = true;
      end_ms = h->now_ms();
    }(lives, c.current, c.lost, done, end, _h.get())
                                                .detach();
    // No time has run yet, so the icons have to be made before the coroutine's first wait.
    EXPECT_EQ(lives->icons().size(), static_cast<size_t>(c.current));
    // Just short of the one second hold, so a break that comes early is caught.
    run_for(0.99);
    for (LifeCount* icon : lives->icons()) EXPECT_EQ(icon->destroy_plays(), 0) << "held a second first";
    // This makes 2.49 s in all, well past the longest case of 1.8 s.
    run_for(1.5);
    ASSERT_TRUE(done) << c.current << "/" << c.lost;
    // The clock counts in milliseconds; the 0.02 s leaves room for the end falling between two
    // frames.
    EXPECT_NEAR(static_cast<double>(end - start) / 1000.0, c.seconds, 0.02) << c.current << "/" << c.lost;
    std::vector<int> plays;
    for (LifeCount* icon : lives->icons()) plays.push_back(icon->destroy_plays());
    EXPECT_EQ(plays, c.destroyed) << c.current << "/" << c.lost;
    lives->queue_free();
    _h->step();
  }
}

TEST_F(BadgesTest, SandstormPlaysOnlyOnAChange) {
  auto* storm = _h->root().add_child(SandstormVFX::create());
  AnimationPlayer* anim = battle_animation(*storm);
  ASSERT_NE(anim, nullptr);
  int starts = 0, stops = 0;
  // The comparison adds 1 when the name matches and 0 otherwise, so any other animation leaves
  // both counts alone.
  ScopedConnection watch = anim->animation_started.connect([&](const std::string& name) {
    starts += name == "start";
    stops += name == "stop";
  });
  storm->stop();
  EXPECT_EQ(stops, 0) << "stop without start plays nothing";
  storm->start();
  storm->start();
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(storm->is_started());
  run_for(1.0);
  // The opacity bounds are loose on purpose: above 0.5 a second after the start, under 0.05 a
  // second and a half after the stop, whatever the exact curve of the fade.
  EXPECT_GT(storm->modulate().a, 0.5) << "the storm is in view once started";
  storm->stop();
  storm->stop();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(storm->is_started());
  run_for(1.5);
  EXPECT_LT(storm->modulate().a, 0.05);
}

TEST_F(BadgesTest, StatusIconShowsItsCountAndItsKeywordOnHover) {
  auto* icon = _h->root().add_child(StatusIconUI::create());
  icon->set_icon_texture("art/status/burn.png");
  icon->set_keyword_id("burn");
  icon->hovered_sfx = sound();
  icon->set_position({100, 100});
  _h->step();
  EXPECT_EQ(icon->icon().texture(), "art/status/burn.png");
  EXPECT_NE(icon->keyword_ui().keyword_label().text().find(tr("keyword.burn.name")), std::string::npos);
  // The last entry must be a shown one: the hover checks below need the icon in view, here with 12
  // stacks.
  const std::vector<std::pair<int, bool>> counts = {{3, true}, {0, false}, {-2, false}, {12, true}};
  for (const auto& [stacks, shown] : counts) {
    icon->refresh(stacks);
    EXPECT_EQ(icon->visible(), shown) << stacks;
    if (shown) {
      EXPECT_EQ(icon->label().text(), std::to_string(stacks));
    }
  }
  // Taken just before the pointer moves, so the difference counts the hover sound and nothing
  // queued earlier.
  const uint64_t sounds = sounds_queued();
  _h->send(InputEvent::mouse_motion({105, 105}, {0, 0}));
  EXPECT_TRUE(icon->keyword_ui().visible());
  EXPECT_TRUE(icon->hovered_indicator().visible());
  EXPECT_EQ(sounds_queued(), sounds + 1);
  // y grows downwards, so the top of the row must be at or below the icon's bottom edge.
  EXPECT_GE(icon->keyword_ui().global_rect().position.y, icon->global_rect().end().y) << "the row opens under it";
  _h->send(InputEvent::mouse_motion({300, 300}, {0, 0}));
  EXPECT_FALSE(icon->keyword_ui().visible());
  EXPECT_FALSE(icon->hovered_indicator().visible());
  // Hidden under the pointer, it takes its row with it.
  _h->send(InputEvent::mouse_motion({105, 105}, {0, 0}));
  // No pointer motion is sent here. The row has to close because the icon was hidden, not because
  // the pointer left.
  icon->refresh(0);
  _h->step();
  EXPECT_FALSE(icon->keyword_ui().visible());
}

// The icon stands 10 points from the right edge and 20 from the bottom of a 640 by 360 screen,
// where a row opened plainly under it would run off. The last check makes sure that moving it left
// does not push it out on the other side.
TEST_F(BadgesTest, StatusIconNearTheRightEdgeKeepsItsRowOnScreen) {
  auto* icon = _h->root().add_child(StatusIconUI::create());
  icon->set_keyword_id("shock");
  icon->set_position({630, 340});
  icon->refresh(2);
  _h->step();
  _h->send(InputEvent::mouse_motion({634, 344}, {0, 0}));
  ASSERT_TRUE(icon->keyword_ui().visible());
  const Rect2 row = icon->keyword_ui().global_rect();
  EXPECT_LE(row.end().x, 640.0 + 0.5);
  EXPECT_LE(row.end().y, 360.0 + 0.5);
  EXPECT_GE(row.position.x, 0.0);
}

// ---- Waits on a scene's animations ----

class WaitsTest : public BattleWidgetTest {};

// A looping animation would never report its end and a missing one never starts, so a plain wait
// on either would hold up the sequence for good.
TEST_F(WaitsTest, AMissingOrBrokenAnimationEndsTheWaitWithOneWarning) {
  struct Case {
    const char* what;
    // Run on the case's own player before play_animation.
    std::function<void(AnimationPlayer&)> spoil;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"missing", [](AnimationPlayer& p) { p.remove_animation("entrance"); }, "animation 'entrance' is missing"},
      {"looping", [](AnimationPlayer& p) { p.animation("entrance")->loop = true; }, "loops"},
  };
  for (const Case& c : cases) {
    auto* badge_case = _h->root().add_child(BadgeCase::create());
    c.spoil(*battle_animation(*badge_case));
    int finished = 0;
    ScopedConnection watch = badge_case->animation_finished.connect([&] { ++finished; });
    // Made anew each round and just before the play, so that exactly one warning can be asked for.
    LogCapture logs;
    badge_case->play_animation(3);
    // A single step is enough here, where a sound entrance takes more than 0.4 s.
    _h->step();
    EXPECT_EQ(finished, 1) << c.what << ": the sequence goes on at once";
    EXPECT_EQ(logs.count(c.warning), 1u) << c.what;
    EXPECT_TRUE(badge_case->visible()) << c.what << ": the case still ends in view";
    EXPECT_EQ(badge_case->lid().frame(), 2) << c.what;
    EXPECT_EQ(hidden_count(badge_case->badges()), 0) << c.what;
    badge_case->queue_free();
    _h->step();
  }
  // A case made without its scene has no animations at all.
  auto* bare = _h->root().add_child(std::make_unique<BadgeCase>());
  int finished = 0;
  ScopedConnection watch = bare->animation_finished.connect([&] { ++finished; });
  LogCapture logs;
  // With no player to name an animation on, the warning is looked up by the widget's name instead.
  bare->play_animation(1);
  _h->step();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(logs.count("BadgeCase"), 1u);
}

TEST_F(WaitsTest, AStoppedAnimationEndsTheWaitTooAndTheCounterGoesOn) {
  auto* counter = _h->root().add_child(BadgeCounter::create());
  int finished = 0;
  ScopedConnection watch = counter->animation_finished.connect([&] { ++finished; });
  LogCapture logs;
  counter->play_animation(3);
  _h->step();
  // Stopped after one step, when "show" is already under way; this is the case of an animation cut
  // short, not of one that never began.
  battle_animation(*counter)->stop();
  _h->step();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(logs.count("stopped before its end"), 1u);
  EXPECT_TRUE(counter->visible());
  // Played to its end, the wait reports so without a word.
  logs.clear();
  bool played = false;
  // Again a lambda without captures, since the closure does not outlive the statement. The result
  // is written through a reference to a local that stays alive over the 0.5 s run below.
  [](AnimationPlayer* p, bool& out) -> Task<> { out = co_await play_to_end(p, "show", "BadgeCounter"); }(
      battle_animation(*counter), played)
                                               .detach();
  run_for(0.5);
  EXPECT_TRUE(played);
  EXPECT_TRUE(logs.texts(LogLevel::WARNING).empty());
}

}  // namespace
}  // namespace kelvari::battletest

// The gift box reveal: grouping the payouts, fitting the rows, and the whole
// reveal run on the fake clock from play to closed (a missing timeline step
// shows as a hang), cash-only boxes, cancel swallowed, an empty list, and the
// popup freed in the middle.

#include <gtest/gtest.h>

#include "engine/render/render_nodes.h"
#include "engine/scene/animation.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/popups/popups_fixture.h"
#include "game/presentation/widgets/box_reveal/box_reveal_popup.h"

namespace kelvari::popuptest {
namespace {

// CHEST and DIAMOND serve as boxes, GIFT_A and GIFT_B as contents. The full reveal test also puts
// a trinket with the chest's own id into the chest.
constexpr const char* CHEST = "popuptest_a";
constexpr const char* DIAMOND = "popuptest_b";
constexpr const char* GIFT_A = "popuptest_c";
constexpr const char* GIFT_B = "mysterious_mask";

// The two helpers build the two kinds of payout: both name the box as source, then one carries a
// trinket and the other an amount of gold.
Dict gives(const char* box, const char* trinket) { return Dict{{"source", box}, {"trinket", trinket}}; }
Dict pays(const char* box, int gold) { return Dict{{"source", box}, {"gold", gold}}; }

using Group = BoxRevealPopup::Group;
using Pairs = std::vector<std::pair<std::string, int>>;

class BoxRevealTest : public PopupsTest {
 protected:
  // Makes the popup on first use and returns the same one afterwards. If the scene file does not
  // load, the EXPECT records it and a popup built in code takes its place, so callers still get a
  // valid reference.
  BoxRevealPopup& popup() {
    if (!_popup) {
      // The shipped scene file: its clips drive every step of the reveal.
      std::unique_ptr<BoxRevealPopup> made = BoxRevealPopup::create();
      EXPECT_TRUE(made) << "the scene file loads";
      _popup = made ? _h->root().add_child(std::move(made)) : _h->root().make_child<BoxRevealPopup>();
      _h->step();
    }
    return *_popup;
  }
  // Steps until `done` or about `seconds` of game time; false on a hang.
  template <class F>
  bool run_until(F done, double seconds = 3.0) {
    // Sixty steps count as a second, so the default of 3.0 allows 180. The condition is tested
    // before each step and once more after the last, so one that already holds costs no frame.
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      if (done()) return true;
      _h->step();
    }
    return done();
  }
  // The tree owns the popup. A test that frees it has to clear this pointer, or popup() would hand
  // out the dead one.
  BoxRevealPopup* _popup = nullptr;
};

TEST_F(BoxRevealTest, GroupsPayoutsPerBoxInFirstSeenOrder) {
  struct Case {
    const char* what;
    Dict pending;
    std::vector<Group> expected;
  };
  // A group's count is its number of accepted payouts, not of different trinkets: A, A, B gives 3
  // with the pairs A 2 and B 1. Skipped payouts do not count, so the chest that also held an
  // unknown gift has 1. Gold has to be above zero: payouts of 0 and -5 make no group.
  const std::vector<Case> cases = {
      {"chest A, A, B and a fake diamond paying 40",
       Dict::array({gives(CHEST, GIFT_A), gives(CHEST, GIFT_A), gives(CHEST, GIFT_B), pays(DIAMOND, 40)}),
       {Group{CHEST, 3, Pairs{{GIFT_A, 2}, {GIFT_B, 1}}, false}, Group{DIAMOND, 1, {}, true}}},
      {"an unknown gift paying no gold is skipped; a box of only those is dropped",
       Dict::array({gives(DIAMOND, "no_such_trinket"), gives(CHEST, GIFT_A), gives(CHEST, "no_such_trinket")}),
       {Group{CHEST, 1, Pairs{{GIFT_A, 1}}, false}}},
      {"non-dictionaries, empty and unknown sources are skipped",
       Dict::array({7, "text", Dict{{"trinket", GIFT_A}}, gives("", GIFT_A), gives("no_box", GIFT_A), pays(CHEST, 0),
                    pays(CHEST, -5)}),
       {}},
      {"gold and trinkets in one box make a trinket box",
       Dict::array({pays(CHEST, 10), gives(CHEST, GIFT_A)}),
       {Group{CHEST, 2, Pairs{{GIFT_A, 1}}, true}}},
      {"not a list", Dict::object(), {}},
  };
  for (const Case& c : cases) {
    const std::vector<Group> got = BoxRevealPopup::group_reveals(c.pending);
    // An ASSERT, because the loop below indexes the expected list with the size of the result.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].box_id, c.expected[i].box_id) << c.what;
      EXPECT_EQ(got[i].count, c.expected[i].count) << c.what;
      EXPECT_EQ(got[i].trinkets, c.expected[i].trinkets) << c.what;
      EXPECT_EQ(got[i].gold, c.expected[i].gold) << c.what;
    }
  }
  // Gold alone does not make a box cash-only: this one has its gold flag set but also holds a
  // trinket, so it still needs the reward row and confirm.
  EXPECT_FALSE(BoxRevealPopup::group_reveals(Dict::array({pays(CHEST, 10), gives(CHEST, GIFT_A)}))[0].cash_only());
}

TEST_F(BoxRevealTest, RowsWiderThan620ShrinkAboutTheirCentre) {
  struct Case {
    Vec2 size;
    double scale;
  };
  // A 700 px row is scaled by 620 / 700, about 0.886, so that it shows 620 px wide. At exactly 620
  // it keeps its size.
  for (const Case& c : {Case{{700, 150}, 620.0 / 700.0}, Case{{300, 150}, 1.0}, Case{{620, 150}, 1.0}}) {
    const BoxRevealPopup::Fit fit = BoxRevealPopup::fit_row(c.size);
    EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.size.x;
    // The position is worked out from the unscaled size: the 700 by 150 row starts 350 left of and
    // 75 above the centre. That is right only if the row is scaled about its own middle.
    EXPECT_EQ(fit.position + c.size * 0.5, BoxRevealPopup::ROW_CENTER) << c.size.x;
  }
}

TEST_F(BoxRevealTest, TheRevealRunsFromPlayToClosedOnTheFakeClock) {
  // Impacts and closes are gathered over the whole run, so their counts show that each box lands
  // once and the popup closes once for both boxes.
  std::vector<double> impacts;
  ConnectionSet c;
  c += _bus->impact_requested.connect([&](double v) { impacts.push_back(v); });
  int closed = 0;
  c += popup().closed.connect([&] { ++closed; });
  // The chest gets four payouts of three different trinkets, hence the "X4" on the box and three
  // reward cards. The diamond has only gold and comes second, as a cash-only box.
  Task<> task = popup().play(Dict::array({gives(CHEST, GIFT_A), gives(CHEST, GIFT_A), gives(CHEST, GIFT_B),
                                          gives(CHEST, "popuptest_a"), pays(DIAMOND, 40)}));
  EXPECT_TRUE(popup().visible());

  // The trinket box.
  ASSERT_TRUE(run_until([&] { return popup().live_button() == &popup().open_button(); })) << "open never armed";
  EXPECT_EQ(popup().open_button().text(), BoxRevealPopup::OPEN_LABEL_KEY);
  EXPECT_DOUBLE_EQ(popup().root().modulate().a, 1.0) << "the fade-in ran to its end";
  ASSERT_EQ(popup().box_cards().size(), 1u);
  EXPECT_EQ(popup().box_cards()[0]->count_label().text(), "X4");
  EXPECT_TRUE(popup().box_cards()[0]->count_label().visible());
  // These are pointers to the first box's cards. They are good until confirm is pressed, after
  // which the popup moves on and clears them.
  std::vector<BoxRevealCard*> rewards = popup().reward_cards();
  ASSERT_EQ(rewards.size(), 3u);
  EXPECT_EQ(rewards[0]->count_label().text(), "X2");
  EXPECT_FALSE(rewards[1]->count_label().visible()) << "a count of one shows no count";
  // The cards already exist before the box is opened, so their row can be laid out; only their
  // alpha keeps them out of sight.
  for (BoxRevealCard* r : rewards) EXPECT_DOUBLE_EQ(r->modulate().a, 0.0) << "parked hidden";
  const Rect2 row = popup().reward_row().rect();
  EXPECT_EQ(row.position + row.size * 0.5, BoxRevealPopup::ROW_CENTER);
  EXPECT_TRUE(popup().open_button().has_focus());

  popup().open_button().pressed.emit();
  // Checked with no step after the press: the button gives up focus at once, so it cannot hold
  // focus through the opening.
  EXPECT_EQ(popup().open_button().focus_mode(), FocusMode::NONE);
  ASSERT_TRUE(run_until([&] { return popup().live_button() == &popup().confirm_button(); })) << "confirm never armed";
  EXPECT_EQ(impacts, (std::vector<double>{BoxRevealPopup::IMPACT_STRENGTH}));
  for (BoxRevealCard* r : rewards) EXPECT_DOUBLE_EQ(r->modulate().a, 1.0) << "every reward shown";
  EXPECT_FALSE(popup().gold_burst().emitting()) << "no gold for a trinket box";

  // The cash-only box: no confirm, it moves on once open ends.
  popup().confirm_button().pressed.emit();
  // Both conditions are needed. The open button was also the live one for the first box, and only
  // the group count tells the second box from it.
  ASSERT_TRUE(
      run_until([&] { return popup().groups_shown() == 2 && popup().live_button() == &popup().open_button(); }));
  EXPECT_TRUE(popup().is_cash_only());
  EXPECT_EQ(popup().open_button().text(), BoxRevealPopup::CASH_IN_LABEL_KEY);
  EXPECT_TRUE(popup().reward_cards().empty());
  popup().open_button().pressed.emit();
  // The second impact marks the moment the cash box opens, and the burst is looked at right then,
  // before it can run out.
  ASSERT_TRUE(run_until([&] { return impacts.size() == 2; }));
  EXPECT_TRUE(popup().gold_burst().emitting()) << "the gold burst restarts for cash";
  // No button is pressed after open here, so a reveal that waited for confirm on a cash box would
  // run into the time limit.
  ASSERT_TRUE(run_until([&] { return task.done(); })) << "hangs after the cash box";
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(popup().visible());
  EXPECT_TRUE(popup().box_cards().empty());
}

TEST_F(BoxRevealTest, APopupMadeInCodeAuthorsTheSameClips) {
  // make_child goes past create() and its scene file, so the popup has to build its clips itself.
  auto* made = _h->root().make_child<BoxRevealPopup>();
  _h->step();
  for (const char* clip : {"fade-in", "show-box", "open", "show-confirm", "hide"})
    EXPECT_TRUE(made->player().has_animation(clip)) << clip;
  // Gold alone makes a cash-only box, so one press of open is enough to take the reveal through to
  // its end.
  Task<> task = made->play(Dict::array({pays(DIAMOND, 5)}));
  ASSERT_TRUE(run_until([&] { return made->live_button() != nullptr; }));
  made->open_button().pressed.emit();
  EXPECT_TRUE(run_until([&] { return task.done(); }));
}

TEST_F(BoxRevealTest, AnEmptyListReturnsAtOnceWithoutClosed) {
  int closed = 0;
  ConnectionSet c;
  c += popup().closed.connect([&] { ++closed; });
  // The second list is not empty, but its only payout names an unknown trinket and is dropped in
  // grouping, so it has to end like the empty one.
  for (const Dict& pending : {Dict::array(), Dict::array({gives(CHEST, "no_such_trinket")})}) {
    Task<> task = popup().play(pending);
    // No frame is stepped after play, so the task has to be done when the call returns.
    EXPECT_TRUE(task.done());
    EXPECT_FALSE(popup().visible());
  }
  EXPECT_EQ(closed, 0);
}

TEST_F(BoxRevealTest, CancelIsSwallowedAndTheLiveButtonKeepsFocus) {
  use_controller(true);
  Task<> task = popup().play(Dict::array({gives(CHEST, GIFT_A)}));
  ASSERT_TRUE(run_until([&] { return popup().live_button() != nullptr; }));
  _h->press_pad(PadButton::B);
  EXPECT_TRUE(popup().visible());
  EXPECT_FALSE(task.done());
  // Focus is taken away from outside, and one frame is all the popup gets to put it back on the
  // armed button.
  _h->gui().set_focus(nullptr);
  _h->step();
  EXPECT_TRUE(popup().open_button().has_focus()) << "the live button takes focus back";
  EXPECT_TRUE(popup().ring().visible()) << "the ring follows it with a pad";
  // If a neighbour were left unset, the pad could carry focus to a control behind the popup.
  _h->press_pad(PadButton::DPAD_LEFT);
  EXPECT_TRUE(popup().open_button().has_focus()) << "its neighbours point to itself";
}

TEST_F(BoxRevealTest, FreeingThePopupMidRevealStopsItsWaits) {
  // Two different gifts make two cards, so a second one is still to come when the first starts.
  Task<> task = popup().play(Dict::array({gives(CHEST, GIFT_A), gives(CHEST, GIFT_B)}));
  ASSERT_TRUE(run_until([&] { return popup().live_button() != nullptr; }));
  popup().open_button().pressed.emit();
  _h->step(20);  // in the middle of the staggered rewards
  _popup->queue_free();
  // Cleared before the frames below so that popup() cannot return the freed node. Those frames
  // outlast the waits that were running when it was freed.
  _popup = nullptr;
  _h->step(120);
  // Two outcomes are right: the task stays unfinished, or it is done because it was cancelled.
  // Only a normal finish fails.
  EXPECT_FALSE(task.done() && !task.cancelled()) << "never finished into a freed popup";
}

}  // namespace
}  // namespace kelvari::popuptest

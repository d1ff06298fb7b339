// The trainer widgets: the panel's action button and description area, the
// panel actions of the painter, the smuggler and the gamer, the pickable card,
// and the mask choice: card timing, one pick, the hide-UI round trip, pad
// navigation, and the popup freed in the middle of its waits.

#include <gtest/gtest.h>

#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "game/presentation/popups/popups_fixture.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/inspect/painted_species_popup.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/run/run_keys.h"

namespace kelvari::popuptest {
namespace {

// One simulated frame. The timing checks allow a few multiples of it because a change can only be
// noticed at the end of a whole step: 2 * FRAME is about 0.033 s.
constexpr double FRAME = 1.0 / 60.0;

class TrainerWidgetsTest : public PopupsTest {
 protected:
  // The gamer test swaps this query for one that names SWIFT, and the query is reached through a
  // static call rather than a fixture member. It goes back to an empty answer here so that the
  // swap cannot leak into the next test.
  void TearDown() override {
    TrainerPanelAction::armed_species_query() = [](const RunData&) { return std::string(); };
    PopupsTest::TearDown();
  }
  std::vector<TrainerRef> trainers(std::initializer_list<const char*> ids) {
    std::vector<TrainerRef> out;
    for (const char* id : ids) out.push_back(_db->get_trainer_by_id(id));
    return out;
  }
  // Steps until `done` or `limit` seconds; the seconds it took.
  template <class F>
  double step_until(F done, double limit = 5.0) {
    // The condition is tested before the first step, so one that already holds gives 0. Running
    // out of time is not a failure here: the caller gets roughly `limit` back and has to check the
    // result itself. A condition that stays false turns this into a plain wait.
    double t = 0;
    while (!done() && t < limit) {
      _h->step(1, FRAME);
      t += FRAME;
    }
    return t;
  }
};

TEST_F(TrainerWidgetsTest, PanelShowsTheActionButtonOnlyWhenAllowedAndLabelled) {
  struct Case {
    const char* trainer;
    bool allow;
    bool button;
  };
  // The button needs both the caller's permission and a trainer with a button label. One panel
  // serves all four rows, so the second row also proves that the button shown by the first is
  // taken away again.
  const Case cases[] = {{"painter", true, true},
                        {"painter", false, false},
                        {"plain_trainer", true, false},
                        {"plain_trainer", false, false}};
  auto* panel = _h->root().make_child<TrainerUI>(std::string("Panel"));
  _h->step();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.trainer) + (c.allow ? " allowed" : " not allowed"));
    panel->refresh(_db->get_trainer_by_id(c.trainer), c.allow);
    // The wrapped description gets its height a frame after the refresh, so the sizes are read
    // after two steps.
    _h->step(2);
    EXPECT_EQ(panel->trainer_id(), c.trainer);
    EXPECT_EQ(panel->action_button->visible(), c.button);
    const double area = panel->description_area().custom_minimum_size().y;
    if (c.button) {
      EXPECT_EQ(panel->action_button->text(), "ui.trainer.painter.button");
      // The area gives up the button's height and one gap, so the panel as a whole does not grow.
      // With a full height of 100, a button of 20 and a gap of 4, the area would be 76.
      EXPECT_DOUBLE_EQ(area,
                       panel->full_height() - panel->action_button->combined_minimum_size().y - TrainerUI::SPACING);
    } else {
      EXPECT_DOUBLE_EQ(area, panel->full_height()) << "the area keeps its full height";
    }
    EXPECT_NE(panel->description().text().find("Does a small thing."), std::string::npos);
    EXPECT_FALSE(panel->portrait().texture().empty()) << "the large crop";
  }
  std::vector<std::string> pressed;
  // Declared after `pressed`, so it is destroyed before the vector that its lambda captures by
  // reference.
  ScopedConnection c = panel->action_pressed.connect([&](std::string id) { pressed.push_back(id); });
  panel->refresh(_db->get_trainer_by_id("painter"), true);
  panel->action_button->activate();
  EXPECT_EQ(pressed, std::vector<std::string>{"painter"});
}

TEST_F(TrainerWidgetsTest, DescriptionHeightSettlesOneFrameLaterAndAfterALanguageChange) {
  auto* panel = _h->root().make_child<TrainerUI>(std::string("Panel"));
  _h->step();
  panel->refresh(_db->get_trainer_by_id("plain_trainer"), false);
  _h->step();
  // Without this check the equality below would also pass with both heights at zero.
  EXPECT_GT(panel->description().size().y, 0.0);
  EXPECT_DOUBLE_EQ(panel->description().size().y, panel->description().combined_minimum_size().y)
      << "as tall as its wrapped text, one frame later";
  panel->refresh(_db->get_trainer_by_id("painter"), true);
  // A deliberately wrong height is planted, so the checks below pass only if the language change
  // makes the panel work out the area again. The result must lie above the planted 1 and below the
  // full height, since the painter's button takes its share.
  panel->description_area().set_custom_minimum_size({TrainerUI::WIDTH, 1});
  Translation::instance().set_locale("de");
  _h->step();
  EXPECT_LT(panel->description_area().custom_minimum_size().y, panel->full_height());
  EXPECT_GT(panel->description_area().custom_minimum_size().y, 1.0) << "rebalanced at the end of the frame";
  // The locale belongs to a shared instance and would otherwise stay German for the tests that
  // follow.
  Translation::instance().set_locale("en");
}

TEST_F(TrainerWidgetsTest, PanelActionsOpenOnlyWhatTheRunHas) {
  auto* popup = _h->root().make_child<PaintedSpeciesPopup>();
  _h->step();
  int inspected = 0;
  std::string inspected_species;
  // Stands in for the inspect screen: it counts the calls, keeps the species id, and notes a null
  // monster as an empty id. Its return value matters, because `open` hands it on for the gamer.
  auto inspect = [&](const MonsterRef& m) {
    ++inspected;
    inspected_species = m ? m->data->id : "";
    return true;
  };
  EXPECT_FALSE(TrainerPanelAction::is_available("painter", nullptr)) << "no run";
  // With a fresh run the three special trainers have nothing to show, and the plain trainer has no
  // action at all. In each case `open` must refuse by itself, without the caller asking
  // `is_available` first.
  for (const char* id : {"painter", "smuggler", "gamer", "plain_trainer"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(TrainerPanelAction::is_available(id, _run.get()));
    EXPECT_FALSE(TrainerPanelAction::open(id, _run.get(), popup, inspect));
    EXPECT_FALSE(popup->visible());
  }
  EXPECT_EQ(inspected, 0);

  // The painter's action depends on this blackboard entry, and its two species become the two
  // cells counted below.
  _run->blackboard[std::string(run_keys::PAINTED_SPECIES)] = Dict::array({SPROUT, PLAIN});
  EXPECT_TRUE(TrainerPanelAction::is_available("painter", _run.get()));
  EXPECT_FALSE(TrainerPanelAction::open("painter", _run.get(), nullptr, inspect)) << "no popup given";
  EXPECT_TRUE(TrainerPanelAction::open("painter", _run.get(), popup, inspect));
  EXPECT_TRUE(popup->visible());
  EXPECT_EQ(popup->header().text(), "ui.painted_species.title");
  EXPECT_EQ(popup->cells().size(), 2u);
  // The same popup is used again for the smuggler, so it starts from hidden with the painter's
  // title and cells still to be replaced.
  popup->set_visible(false);

  // Packs are stored as a list of records, each with its own species list, and the popup shows the
  // species rather than the packs: one pack of three gives three cells. SPROUT is put last here so
  // that finding it first proves the sorting.
  _run->blackboard[std::string(run_keys::SMUGGLED_PACKS)] =
      Dict::array({Dict{{"id", "pack"}, {"species", Dict::array({GROWN, SWIFT, SPROUT})}}});
  EXPECT_TRUE(TrainerPanelAction::open("smuggler", _run.get(), popup, inspect));
  EXPECT_EQ(popup->header().text(), "ui.smuggled_species.title");
  EXPECT_EQ(popup->empty_label().text(), "ui.smuggled_species.empty");
  ASSERT_EQ(popup->cells().size(), 3u);
  EXPECT_EQ(popup->cells()[0]->get_species()->id, SPROUT) << "sorted by tier";

  // The gamer's species comes from this query instead of the blackboard. TearDown puts the empty
  // answer back.
  TrainerPanelAction::armed_species_query() = [](const RunData&) { return std::string(SWIFT); };
  EXPECT_TRUE(TrainerPanelAction::is_available("gamer", _run.get()));
  EXPECT_FALSE(TrainerPanelAction::open("gamer", _run.get(), popup, {})) << "no inspect function";
  EXPECT_TRUE(TrainerPanelAction::open("gamer", _run.get(), popup, inspect));
  EXPECT_EQ(inspected, 1);
  EXPECT_EQ(inspected_species, SWIFT);
  EXPECT_FALSE(TrainerPanelAction::open("gamer", _run.get(), popup, [](const MonsterRef&) { return false; }))
      << "answers what the inspect function answered";
}

TEST_F(TrainerWidgetsTest, SelectableAnimatesShowsItsRingOnHoverAndAwaitsItsAnimation) {
  auto* card = _h->root().make_child<TrainerSelectable>("Card");
  card->set_position({100, 60});
  _h->step();
  card->refresh(_db->get_trainer_by_id("painter"));
  EXPECT_FALSE(card->panel().action_button->visible()) << "a card never shows the action button";
  EXPECT_EQ(card->button().focus_mode(), FocusMode::NONE) << "not focusable at start";
  int selected = 0;
  ScopedConnection c = card->selected.connect([&] { ++selected; });

  card->play_show_animation();
  bool awaited = false;
  // The lambda needs a name that outlives the wait: a coroutine reads its captures through the
  // closure object, so a temporary lambda would leave them dangling after the first suspension.
  // The returned Task is kept in a local for the same time.
  auto wait = [&]() -> Task<> {
    co_await card->await_animation();
    awaited = true;
  };
  Task<> waiting = wait();
  EXPECT_FALSE(awaited);
  const double took = step_until([&] { return awaited; });
  EXPECT_NEAR(took, TrainerSelectable::animation_length("show"), 2 * FRAME);
  bool at_once = false;
  auto again = [&]() -> Task<> {
    co_await card->await_animation();
    at_once = true;
  };
  // No step follows this call, so the flag can only be set if the task runs straight through,
  // without suspending even once.
  Task<> idle = again();
  EXPECT_TRUE(at_once) << "no animation: returns at once";

  _h->send(InputEvent::mouse_motion(card->global_rect().center(), {1, 1}));
  _h->step();
  EXPECT_TRUE(card->ring_shown());
  EXPECT_EQ(card->current_animation(), "hovered");
  // The card was placed at (100, 60), so this point lies outside it and ends the hover.
  _h->send(InputEvent::mouse_motion({5, 5}, {1, 1}));
  _h->step();
  EXPECT_FALSE(card->ring_shown());

  // The same click is sent twice, first to the disabled card and then to the enabled one, so the
  // count of 1 can only come from the second.
  card->disable();
  _h->click(card->global_rect().center());
  EXPECT_EQ(selected, 0) << "a disabled card ignores the pointer";
  card->enable();
  _h->click(card->global_rect().center());
  EXPECT_EQ(selected, 1);
  // The card starts with focus mode NONE, so it is made navigable and the controller switched on
  // before it grabs the focus.
  card->set_focus_navigable(true);
  use_controller(true);
  card->grab_focus_for_controller();
  EXPECT_TRUE(card->ring_shown());
  card->clear_focus_visual();
  EXPECT_FALSE(card->ring_shown());
  // Disabling must also undo the navigable state set above, or the pad could still land on a card
  // that takes no input.
  card->disable();
  EXPECT_EQ(card->button().focus_mode(), FocusMode::NONE);
}

// Holds one mask choice popup and the task of its opening. The popup frees itself after a pick,
// and `_popup` is not cleared when that happens, so a test that goes past that point must look
// through the NodeRef and not through `popup()`.
class MaskChoiceTest : public TrainerWidgetsTest {
 protected:
  TrainerChoicePopup& popup() {
    // Built on first use, then stepped once so that it has lived through a frame in the tree
    // before `open` is called.
    if (!_popup) {
      _popup = _h->root().make_child<TrainerChoicePopup>();
      _h->step();
    }
    return *_popup;
  }
  // Card order follows the id order: 0 is the painter, 1 the smuggler, 2 the gamer. The returned
  // reference turns false once the popup is freed, which is how the tests see its end.
  NodeRef<TrainerChoicePopup> open_three() {
    opening = popup().open(trainers({"painter", "smuggler", "gamer"}));
    return NodeRef<TrainerChoicePopup>(&popup());
  }
  // A member rather than a local, so the opening coroutine goes on running after `open_three` has
  // returned.
  Task<> opening;
  TrainerChoicePopup* _popup = nullptr;
};

TEST_F(MaskChoiceTest, CardsAppearAFifteenthApartAndTakeInputAfterTheLast) {
  open_three();
  const double fade = step_until([&] { return popup().backdrop().modulate().a >= TrainerChoicePopup::BG_ALPHA; });
  EXPECT_NEAR(fade, TrainerChoicePopup::FADE_DURATION, 2 * FRAME);
  std::vector<double> appeared;
  // Time is counted from the end of the fade, so the first card's entry is the pause alone.
  double t = 0;
  while (!popup().cards_ready() && t < 5) {
    _h->step(1, FRAME);
    t += FRAME;
    // Starts at the first card not yet noted, so each card is timed once, on the first frame it is
    // seen. With card 0 noted, the scan begins at card 1.
    for (size_t i = appeared.size(); i < 3; ++i)
      if (popup().cards()[i]->visible()) appeared.push_back(t);
    for (TrainerSelectable* card : popup().cards())
      if (!popup().cards_ready()) {
        EXPECT_FALSE(card->is_enabled()) << "no card takes input before the last is shown";
      }
  }
  ASSERT_EQ(appeared.size(), 3u);
  EXPECT_NEAR(appeared[0], TrainerChoicePopup::PAUSE_AFTER_FADE, 2 * FRAME);
  EXPECT_NEAR(appeared[1] - appeared[0], TrainerChoicePopup::CARD_INTERVAL, 2 * FRAME);
  EXPECT_NEAR(appeared[2] - appeared[1], TrainerChoicePopup::CARD_INTERVAL, 2 * FRAME);
  // `t` stopped on the frame where the cards became ready, so this difference is the last card's
  // own show animation.
  EXPECT_NEAR(t - appeared[2], TrainerSelectable::animation_length("show"), 3 * FRAME);
  _h->step();
  EXPECT_TRUE(opening.done()) << "open returns once the cards are ready";
  for (TrainerSelectable* card : popup().cards()) EXPECT_TRUE(card->is_enabled());
  EXPECT_TRUE(popup().hide_ui_button().visible());
  EXPECT_EQ(popup().hide_ui_button().label_text_key(), "ui.hide.button");
  // The pad is not meant to land on this button; it toggles the UI with X instead.
  EXPECT_EQ(popup().hide_ui_button().focus_mode(), FocusMode::NONE);
  EXPECT_TRUE(popup().dialogue().visible());
}

TEST_F(MaskChoiceTest, FewerTrainersThanCardsHideTheRest) {
  opening = popup().open(trainers({"painter", "smuggler"}));
  step_until([&] { return popup().cards_ready(); });
  EXPECT_TRUE(popup().cards()[0]->visible());
  EXPECT_TRUE(popup().cards()[1]->visible());
  EXPECT_FALSE(popup().cards()[2]->visible());
}

TEST_F(MaskChoiceTest, OnlyTheFirstPickCountsThenItFadesEmitsAndFreesItself) {
  NodeRef<TrainerChoicePopup> ref = open_three();
  step_until([&] { return popup().cards_ready(); });
  std::vector<std::string> chosen;
  ScopedConnection c = popup().trainer_chosen.connect([&](std::string id) { chosen.push_back(id); });
  // Both cards are activated with no step between them, so the second pick has to be refused by
  // the popup's state and not by elapsed time. Card 2 must then play "hide" like card 0, although
  // it was pressed too.
  popup().cards()[1]->button().activate();
  popup().cards()[2]->button().activate();
  EXPECT_TRUE(popup().pick_made());
  EXPECT_FALSE(popup().hide_ui_button().visible());
  EXPECT_EQ(popup().cards()[1]->current_animation(), "selected");
  EXPECT_EQ(popup().cards()[0]->current_animation(), "hide");
  EXPECT_EQ(popup().cards()[2]->current_animation(), "hide");
  const double took = step_until([&] { return !chosen.empty(); });
  EXPECT_NEAR(took, TrainerChoicePopup::PICK_HOLD + TrainerChoicePopup::FADE_DURATION, 3 * FRAME);
  EXPECT_EQ(chosen, std::vector<std::string>{"smuggler"});
  // From here on the popup may be gone, so only `ref` is used.
  _h->step(2);
  EXPECT_FALSE(ref) << "freed after the signal";
}

TEST_F(MaskChoiceTest, HideUiRoundTripByButtonAndXWithFocusBackOnTheFirstCard) {
  open_three();
  step_until([&] { return popup().cards_ready(); });
  std::vector<bool> toggles;
  ScopedConnection c = popup().ui_visibility_toggled.connect([&](bool shown) { toggles.push_back(shown); });
  popup().hide_ui_button().activate();
  EXPECT_FALSE(popup().backdrop().visible());
  // Checked through the tree, because a hidden parent hides a node without changing the node's own
  // flag.
  EXPECT_FALSE(popup().dialogue().is_visible_in_tree());
  EXPECT_FALSE(popup().cards()[0]->is_visible_in_tree());
  EXPECT_EQ(popup().hide_ui_button().label_text_key(), "ui.show.button");
  // Switched on before X is pressed, so that showing the UI again has a controller to give the
  // focus to.
  use_controller(true);
  _h->press_pad(PadButton::X);
  EXPECT_TRUE(popup().backdrop().visible());
  EXPECT_TRUE(popup().cards()[0]->is_visible_in_tree());
  EXPECT_EQ(popup().hide_ui_button().label_text_key(), "ui.hide.button");
  EXPECT_EQ(toggles, (std::vector<bool>{false, true}));
  EXPECT_EQ(_h->gui().focus_owner(), &popup().cards()[0]->button());
}

TEST_F(MaskChoiceTest, PadReachesEveryCardButNeverTheHideButtonAndHoverSoundsOnMoves) {
  // The controller is in use before the popup opens, so the first card should hold the focus as
  // soon as the cards are ready, with no button pressed.
  use_controller(true);
  open_three();
  step_until([&] { return popup().cards_ready(); });
  _h->step();
  ASSERT_EQ(_h->gui().focus_owner(), &popup().cards()[0]->button());
  const uint64_t before = sounds_queued();
  _h->press_pad(PadButton::DPAD_RIGHT);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().cards()[1]->button());
  EXPECT_GT(sounds_queued(), before) << "the hover sound on a focus move";
  const testkit::Reach reach = testkit::reach_all(_h->gui(), &popup().cards()[0]->button(), popup());
  for (TrainerSelectable* card : popup().cards()) EXPECT_TRUE(reach.reached.count(&card->button()));
  EXPECT_FALSE(reach.reached.count(&popup().hide_ui_button()));
  // Back to the pointer: the rings go.
  use_controller(false);
  for (TrainerSelectable* card : popup().cards()) EXPECT_FALSE(card->ring_shown());
}

TEST_F(MaskChoiceTest, FreedMidFadeNeverEmitsOrResumes) {
  // The first two values are seconds into the opening. The last is not waited for: being above
  // 1.0, it selects the other branch, which frees the popup during the fade after a pick.
  for (double free_at : {0.1, 0.5, 1.2}) {
    SCOPED_TRACE(free_at);
    // The popup of the round before is freed by now, so the pointer is dropped and `popup()`
    // builds a new one.
    _popup = nullptr;
    NodeRef<TrainerChoicePopup> ref = open_three();
    int chosen = 0;
    ScopedConnection c = popup().trainer_chosen.connect([&](std::string) { ++chosen; });
    if (free_at > 1.0) {
      step_until([&] { return popup().cards_ready(); });
      popup().cards()[0]->button().activate();
      step_until([] { return false; }, TrainerChoicePopup::PICK_HOLD + 0.05);  // into the fade
    } else {
      step_until([] { return false; }, free_at);
    }
    ref->queue_free();
    _h->step(3);
    ASSERT_FALSE(ref);
    // Many more frames, so that any wait left over from the freed popup would have had its chance
    // to resume and emit.
    _h->step(120);
    EXPECT_EQ(chosen, 0);
    // In the pick round the opening had already finished before the popup was freed, so this holds
    // for the earlier two. Both a task left hanging and a cancelled one are accepted.
    if (free_at < 1.0) {
      EXPECT_TRUE(!opening.done() || opening.cancelled()) << "the opening never finishes normally";
    }
  }
}

TEST_F(MaskChoiceTest, NoTrainersOpenNothing) {
  // The list is not empty but holds one null trainer, which must count as no trainer. The opening
  // then ends by itself, with the backdrop still fully clear after 60 frames.
  opening = popup().open({nullptr});
  _h->step(60);
  EXPECT_TRUE(opening.done());
  EXPECT_EQ(popup().backdrop().modulate().a, 0.0);
  for (TrainerSelectable* card : popup().cards()) EXPECT_FALSE(card->visible());
}

}  // namespace
}  // namespace kelvari::popuptest

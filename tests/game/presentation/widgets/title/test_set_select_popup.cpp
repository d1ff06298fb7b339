// The set and mode choice before a new run: the set fall-backs, locked cards,
// ranked only after a won run, the unlock hint and its owner, confirm always
// writing, the opening that must complete, and the controller focus table.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/translation.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/services/signal_bus.h"
#include "title_fixture.h"

namespace kelvari {
namespace {

// Drives a SetSelectPopup inside the title harness by emitting button signals, hovering cards and
// pressing pad directions, then reads back selection, focus, hint and stored settings. The popup
// is created before a test fills in the profile and settings, so those values take effect when it
// opens and must be in place by then. open() also steps the harness 20 times so that the opening
// is over before anything is checked; the test of the opening itself calls popup->open() directly.
// Cases that differ in stored state each build a new screen, so no selection carries over.
struct SetSelectScreen : testkit::TitleScreen {
  SetSelectPopup* popup = nullptr;
  SetSelectScreen() { popup = h->root().make_child<SetSelectPopup>(); }
  void open() {
    popup->open();
    h->step(20);
  }
  // Reads the settings file from disk rather than the manager's memory, so a match proves that the
  // value was really written.
  std::string file_text() const {
    std::ifstream in(SettingsManager::find()->path());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// The stored set id is used only if it is text, names a set that is offered, and that set is
// unlocked by the won runs. Anything else falls back to "starter", which needs no wins.
TEST(SetSelectPopup, ChoosesTheSelectedSetFromSettingsWithItsFallBacks) {
  struct Case {
    const char* name;
    Dict stored;
    int runs_won;
    const char* selected;
  };
  // Harune needs 3 wins and tide 1, so 3 and 1 sit exactly on the limit and must already open
  // them, while harune with 1 win stays locked. The hidden "dev" needs no wins at all, so it is
  // refused for being hidden and not for a missing win.
  const Case cases[] = {
      {"a hidden set", "dev", 5, "starter"},    {"not text", 12, 5, "starter"},
      {"unknown set", "nope", 5, "starter"},    {"an open set", "harune", 3, "harune"},
      {"a locked set", "harune", 1, "starter"}, {"open by one win", "tide", 1, "tide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSelectScreen s;
    s.profile().runs_won = c.runs_won;
    s.settings().settings["game"]["last_set_id"] = c.stored;
    s.open();
    EXPECT_EQ(s.popup->selected_set_id(), c.selected);
    ASSERT_EQ(s.popup->cards().size(), 3u) << "hidden sets never get a card";
    for (SetSelectButton* card : s.popup->cards()) {
      // Pressed and grayscale are opposites: the selected card alone is pressed and in colour.
      // Locking is separate from this and shows through the disabled state and the lock mark.
      EXPECT_EQ(card->is_pressed(), card->set_id == c.selected) << card->set_id;
      EXPECT_EQ(card->is_grayscale(), card->set_id != c.selected) << card->set_id;
      EXPECT_EQ(card->disabled(), card->is_locked);
      EXPECT_EQ(card->lock_mark().visible(), card->is_locked);
      EXPECT_TRUE(card->is_in_group(SetSelectButton::SPOTLIGHT_GROUP));
    }
  }
}

TEST(SetSelectPopup, EveryCardLockedButTheFirstFallsToTheFirstUnlocked) {
  SetSelectScreen s;
  // With the summary gone there is no win count to read, which must act like zero wins and not
  // unlock anything. Tide, the stored choice, needs one win and so cannot be kept.
  s.profile().summary.reset();  // no profile: only sets needing no wins are open
  s.settings().settings["game"]["last_set_id"] = "tide";
  s.open();
  EXPECT_EQ(s.popup->selected_set_id(), "starter");
  EXPECT_TRUE(s.popup->card_for("tide")->is_locked);
  EXPECT_TRUE(s.popup->card_for("harune")->is_locked);
}

TEST(SetSelectPopup, RankedNeedsAWonRun) {
  for (int wins : {0, 1}) {
    SCOPED_TRACE(wins);
    SetSelectScreen s;
    s.profile().runs_won = wins;
    // Ranked is stored as the last mode in both rounds, so the casual result at 0 wins comes from
    // the missing win and not from the preference.
    s.settings().settings["game"]["last_ranked"] = true;
    s.open();
    EXPECT_EQ(s.popup->ranked_allowed(), wins > 0);
    EXPECT_EQ(s.popup->is_ranked(), wins > 0);
    EXPECT_EQ(s.popup->ranked_button().disabled(), wins == 0);
    // Disabling alone is not enough: the button must also refuse focus, or a controller could land
    // on a mode that cannot be chosen. The focus table below relies on this.
    EXPECT_EQ(s.popup->ranked_button().focus_mode() == FocusMode::NONE, wins == 0);
    EXPECT_EQ(s.popup->ranked_button().is_pressed(), wins > 0);
    EXPECT_EQ(s.popup->casual_button().is_pressed(), wins == 0);
  }
}

TEST(SetSelectPopup, ConfirmWritesThePrefsEvenWhenUnchangedAndCancelWritesNothing) {
  SetSelectScreen s;
  s.profile().runs_won = 3;
  std::vector<std::pair<std::string, bool>> answers;
  int cancels = 0;
  s.popup->confirmed.connect([&](std::string id, bool ranked) { answers.emplace_back(id, ranked); });
  s.popup->cancelled.connect([&] { ++cancels; });
  s.open();
  std::error_code ec;
  // Removing the file first makes its later existence proof of a write. The error_code overload
  // does not throw if the removal fails.
  fs::remove(SettingsManager::find()->path(), ec);
  s.popup->cancel_button().pressed.emit();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(fs::exists(SettingsManager::find()->path())) << "cancel stores nothing";
  // Nothing has been picked since opening, so the stored preferences equal the current choice. The
  // file must still come back, which rules out skipping the write when values match.
  s.popup->confirm_button().pressed.emit();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::make_pair(std::string("starter"), false));
  EXPECT_NE(s.file_text().find("starter"), std::string::npos) << "written although nothing changed";
  // Selecting a card and a mode only changes the popup's state; the second confirm then reports
  // both in one signal and stores them. Harune can be picked here because the profile has exactly
  // the 3 wins it needs.
  s.popup->card_for("harune")->pressed.emit();
  s.popup->ranked_button().pressed.emit();
  s.popup->confirm_button().pressed.emit();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::make_pair(std::string("harune"), true));
  EXPECT_EQ(s.settings().get_last_set_id_pref(), "harune");
  EXPECT_TRUE(s.settings().get_last_ranked_pref());
  EXPECT_FALSE(s.popup->card_for("harune")->is_grayscale());
  EXPECT_TRUE(s.popup->card_for("starter")->is_grayscale());
}

TEST(SetSelectPopup, HintShowsProgressAndIsOwnedByOneCard) {
  // The first three checks call a static function before any screen exists, so the template is put
  // into the table by hand. Only {wins} is filled in from the template; the progress in brackets
  // is appended to it.
  Translation::instance().add_table("en", Dict{{SetSelectPopup::LOCKED_HINT_KEY, "Win {wins} runs to unlock"}});
  EXPECT_EQ(SetSelectPopup::lock_hint_text(3, 1), "Win 3 runs to unlock (1/3)");
  // The count is clamped to the range from 0 to the requirement, so 7 wins of 3 read 3/3 and -2
  // reads 0/3.
  EXPECT_EQ(SetSelectPopup::lock_hint_text(3, 7), "Win 3 runs to unlock (3/3)");
  EXPECT_EQ(SetSelectPopup::lock_hint_text(3, -2), "Win 3 runs to unlock (0/3)");
  SetSelectScreen s;
  s.profile().runs_won = 0;
  s.open();
  SetSelectButton* harune = s.popup->card_for("harune");
  SetSelectButton* tide = s.popup->card_for("tide");
  harune->enter();
  EXPECT_EQ(s.popup->hint_label().text(), "Win 3 runs to unlock (0/3)");
  EXPECT_GT(s.popup->hint_label().modulate().a, 0.5);
  tide->enter();
  EXPECT_EQ(s.popup->hint_label().text(), "Win 1 runs to unlock (0/1)");
  // Moving between cards can deliver the enter of the new card before the leave of the old one. A
  // leave may therefore hide the hint only if it comes from the card that showed it last, here
  // tide.
  harune->leave();
  EXPECT_GT(s.popup->hint_label().modulate().a, 0.5) << "the other card owns the hint";
  tide->leave();
  EXPECT_LT(s.popup->hint_label().modulate().a, 0.5);
  // The profile goes away while the popup is open. The label last held tide's text, so seeing
  // harune's again shows that the hint is rebuilt on each enter.
  s.profile().summary.reset();
  harune->enter();
  EXPECT_EQ(s.popup->hint_label().text(), "Win 3 runs to unlock (0/3)") << "no profile counts 0";
}

TEST(SetSelectPopup, InputKindChangeClearsRingsAndHint) {
  SetSelectScreen s;
  s.open();
  s.popup->card_for("harune")->enter();
  EXPECT_TRUE(s.popup->card_for("harune")->ring_shown());
  // The input kind goes to controller and back to pointer without a leave() on the card, so the
  // ring and the hint have to be cleared by the change itself.
  s.use_controller();
  s.use_pointer();
  EXPECT_FALSE(s.popup->card_for("harune")->ring_shown());
  EXPECT_LT(s.popup->hint_label().modulate().a, 0.5);
}

TEST(SetSelectPopup, OpenedSignalAndFocusOnlyAfterACompletedOpening) {
  for (bool hide_early : {false, true}) {
    SCOPED_TRACE(hide_early ? "hidden at once" : "completed");
    SetSelectScreen s;
    s.use_controller();
    int opened = 0;
    // The connection is declared after the screen and the counter, so it is dropped first and the
    // signal hub cannot call a lambda whose counter is gone.
    ScopedConnection c = SignalBus::get().set_select_opened.connect([&] { ++opened; });
    s.popup->open();
    s.h->step();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(s.popup->is_opening());
    // Hiding comes one step into the opening, while is_opening() is still true. The 30 steps that
    // follow would be enough to finish, so a count of 0 shows that the opening was abandoned and
    // not just late.
    if (hide_early) s.popup->set_visible(false);
    s.h->step(30);
    EXPECT_EQ(opened, hide_early ? 0 : 1);
    EXPECT_EQ(s.focus() == &s.popup->confirm_button(), !hide_early);
  }
}

TEST(SetSelectPopup, ConfirmRefocusedWhenATutorialSequenceEnds) {
  SetSelectScreen s;
  s.use_controller();
  s.open();
  // Focus is moved off confirm first; otherwise it would already be there after opening and the
  // check would prove nothing.
  s.popup->cancel_button().grab_focus();
  SignalBus::get().tutorial_sequence_finished.emit();
  EXPECT_EQ(s.focus(), &s.popup->confirm_button());
}

TEST(SetSelectPopup, CloseAnimatedHidesAfterItsAnimation) {
  SetSelectScreen s;
  s.open();
  // The task finishes only once the popup is hidden, so a caller can await it before going on.
  // Right after the call the popup is still visible, and 20 steps cover the animation.
  Task<> closing = s.popup->close_animated();
  EXPECT_FALSE(closing.done());
  EXPECT_TRUE(s.popup->visible());
  s.h->step(20);
  EXPECT_TRUE(closing.done());
  EXPECT_FALSE(s.popup->visible());
}

// Direction presses from every cell of the focus table, ranked allowed or not.
TEST(SetSelectPopup, FocusTableWalkedCellByCell) {
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "ranked allowed" : "casual only");
    SetSelectScreen s;
    // Five wins unlock every offered card and ranked; zero wins lock harune and tide and take
    // ranked out of the focus order. The card rows below must hold in both states.
    s.profile().runs_won = allowed ? 5 : 0;
    s.use_controller();
    s.open();
    SetSelectPopup& p = *s.popup;
    Control* c0 = p.cards()[0];
    Control* c1 = p.cards()[1];
    Control* c2 = p.cards()[2];
    Control* ranked = &p.ranked_button();
    Control* casual = &p.casual_button();
    Control* cancel = &p.cancel_button();
    Control* confirm = &p.confirm_button();
    struct Step {
      Control* from;
      PadButton pad;
      Control* to;
    };
    // Cancel and confirm lead to each other in both horizontal directions, and up from either goes
    // to casual. Left from casual is the one row here that depends on the mode: it reaches ranked
    // if allowed and otherwise skips to cancel.
    std::vector<Step> steps = {
        {c0, PadButton::DPAD_UP, c0},
        {c0, PadButton::DPAD_DOWN, casual},
        {c0, PadButton::DPAD_LEFT, cancel},
        {casual, PadButton::DPAD_UP, c0},
        {casual, PadButton::DPAD_DOWN, confirm},
        {casual, PadButton::DPAD_RIGHT, confirm},
        {casual, PadButton::DPAD_LEFT, allowed ? ranked : cancel},
        {cancel, PadButton::DPAD_UP, casual},
        {cancel, PadButton::DPAD_DOWN, cancel},
        {cancel, PadButton::DPAD_LEFT, confirm},
        {cancel, PadButton::DPAD_RIGHT, confirm},
        {confirm, PadButton::DPAD_UP, casual},
        {confirm, PadButton::DPAD_DOWN, confirm},
        {confirm, PadButton::DPAD_LEFT, cancel},
        {confirm, PadButton::DPAD_RIGHT, cancel},
    };
    // Locked cards keep focus so that a controller can read their hint.
    steps.insert(steps.end(), {{c0, PadButton::DPAD_RIGHT, c1},
                               {c1, PadButton::DPAD_LEFT, c0},
                               {c1, PadButton::DPAD_UP, c1},
                               {c2, PadButton::DPAD_RIGHT, confirm},
                               {c1, PadButton::DPAD_DOWN, casual}});
    // Ranked takes no focus without a won run, so its rows can only be walked when it is allowed.
    if (allowed) {
      steps.insert(steps.end(), {{ranked, PadButton::DPAD_UP, c0},
                                 {ranked, PadButton::DPAD_DOWN, confirm},
                                 {ranked, PadButton::DPAD_LEFT, cancel},
                                 {ranked, PadButton::DPAD_RIGHT, casual}});
    }
    for (const Step& st : steps) {
      // Focus is set anew for each row, so one wrong step cannot shift the start of the next.
      st.from->grab_focus();
      s.h->press_pad(st.pad);
      EXPECT_EQ(s.focus(), st.to) << st.from->name() << " pad " << static_cast<int>(st.pad);
    }
  }
}

}  // namespace
}  // namespace kelvari

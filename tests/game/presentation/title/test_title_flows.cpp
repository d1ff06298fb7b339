// The title's roads into play on a fixed clock over the entry doubles: the
// sign-in panel's presses and generations, continuing the saved run, a new
// run with the set choice and the overwrite warning, one flow at a time, the
// cancel rule over the popups, and log-out waiting for the pending writes.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/entry/title_world.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/services/pending_writes.h"

namespace kelvari {
namespace {

using testkit::MenuWorld;
using testkit::TitleWorld;
using MB = TitleState::MenuButton;
using SP = SignInProvider;

// ---- Sign-in ----

struct SignInWorld : TitleWorld {
  // The false means nobody is signed in. The constructor returns once the panel is up, so a test
  // can press a provider straight away.
  SignInWorld() : TitleWorld(false) {
    // Each sign-in waits until the test answers it (or cancels it).
    session->sign_in.reset();
    run_until([&] { return title().sign_in_panel().visible(); });
  }
  // Emits the button's signal without a pointer, then runs one frame so that the status and the
  // buttons can be read right after.
  void press(SP p) {
    title().provider_button(p).pressed.emit();
    h.step();
  }
  // The label's text is compared with translation keys such as ui.login.failed, not with
  // translated words.
  std::string status() { return title().login_status().text(); }
  bool buttons_enabled() {
    // One disabled button is enough for false, so a false result does not say that all three are
    // disabled. Visibility plays no part: a hidden button counts as well.
    for (SP p : {SP::STEAM, SP::GOOGLE, SP::APPLE})
      if (title().provider_button(p).disabled()) return false;
    return true;
  }
  // Frames of the fixed clock for `ms` milliseconds.
  void wait_ms(int ms) { h.step(ms * 60 / 1000); }
};

TEST(TitleSignIn, ABrowserSignInOpensTheRetapWindowAfter1500MsAndAnotherProviderReplacesItSilently) {
  SignInWorld w;
  ASSERT_EQ(w.status(), "");
  ASSERT_TRUE(w.buttons_enabled());
  w.press(SP::STEAM);
  // Set after the press: the sign-in is already running when the title learns that it waits on a
  // browser.
  w.session->awaiting_browser = true;
  EXPECT_EQ(w.status(), "ui.login.signing_in");
  EXPECT_FALSE(w.buttons_enabled());
  // At 60 frames a second 1500 ms are 90 frames. This wait is 84 and the next adds 12, which makes
  // 96, so the two checks stand on either side of the limit.
  w.wait_ms(1400);
  EXPECT_FALSE(w.buttons_enabled()) << "still inside the grace";
  EXPECT_EQ(w.status(), "ui.login.signing_in");
  w.wait_ms(200);
  EXPECT_TRUE(w.buttons_enabled()) << "the browser has kept the player 1.5 s";
  EXPECT_EQ(w.status(), "ui.login.waiting");
  // The browser came back on its own for a moment: the window shuts.
  w.session->awaiting_browser = false;
  w.h.step(2);
  EXPECT_FALSE(w.buttons_enabled());
  EXPECT_EQ(w.status(), "ui.login.signing_in");
  w.session->awaiting_browser = true;
  // Again 96 frames, more than the 90 of the grace, before the window may be expected open.
  w.wait_ms(1600);
  ASSERT_TRUE(w.buttons_enabled());
  // Google now: the waiting sign-in is cancelled, its failure never shows.
  w.press(SP::GOOGLE);
  // Looks at the status on each of five frames, because a failure from the cancelled sign-in could
  // show for a moment and be gone by the end.
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(w.status(), "ui.login.failed");
    w.h.step();
  }
  // One cancel and two providers asked, in this order, show that Steam's sign-in was ended and
  // Google's really began.
  EXPECT_EQ(w.session->cancels, 1);
  EXPECT_EQ(w.session->providers_asked, (std::vector<SP>{SP::STEAM, SP::GOOGLE}));
  EXPECT_TRUE(w.title().login_running());
  EXPECT_EQ(w.status(), "ui.login.signing_in");
  // This answers Google's sign-in. Success takes the panel away, starts the start-up checks and
  // leaves the title waiting for any input.
  w.session->sign_in.answer(true);
  w.settle();
  EXPECT_FALSE(w.title().sign_in_panel().visible());
  EXPECT_TRUE(w.title().startup_checks_started());
  EXPECT_TRUE(w.title().waiting_for_any_input());
}

TEST(TitleSignIn, APressDuringATicketSignInIsIgnored) {
  SignInWorld w;
  w.press(SP::STEAM);  // the platform's ticket: no browser
  // Kept to compare after the second press: an unchanged generation means that the press began no
  // new sign-in.
  const uint64_t generation = w.title().login_generation();
  // 180 frames, twice the grace. Since awaiting_browser is never set here, time alone must not
  // make the sign-in replaceable.
  w.wait_ms(3000);
  w.title().provider_button(SP::GOOGLE).set_disabled(false);  // even were it pressable
  w.press(SP::GOOGLE);
  EXPECT_EQ(w.title().login_generation(), generation);
  EXPECT_EQ(w.session->cancels, 0);
  EXPECT_EQ(w.session->providers_asked, (std::vector<SP>{SP::STEAM}));
}

TEST(TitleSignIn, OnlyTheCurrentPressReportsItsFailure) {
  SignInWorld w;
  w.press(SP::APPLE);
  w.session->sign_in.answer(false);
  w.h.step();
  EXPECT_EQ(w.status(), "ui.login.failed");
  EXPECT_TRUE(w.buttons_enabled()) << "usable again after a failure";
  // A waiting browser sign-in replaced: its late failure is silent, the new one stands.
  w.press(SP::STEAM);
  w.session->awaiting_browser = true;
  w.wait_ms(1600);
  w.press(SP::GOOGLE);
  // Gives the replaced sign-in some frames in which to end and report, while the status must stay
  // that of the Google press.
  w.h.step(3);
  EXPECT_EQ(w.status(), "ui.login.signing_in");
  EXPECT_FALSE(w.buttons_enabled());
  // The failure of the press that still counts does show, so the silence above belongs to the
  // replaced one.
  w.session->sign_in.answer(false);
  w.h.step();
  EXPECT_EQ(w.status(), "ui.login.failed");
}

TEST(TitleSignIn, TheFirstShownProviderTakesThePadsFocusWhenTheWindowOpens) {
  SignInWorld w;
  w.h.press_pad(PadButton::DPAD_DOWN);  // the pad is in use
  w.title().provider_button(SP::STEAM).set_visible(false);
  w.press(SP::GOOGLE);
  w.session->awaiting_browser = true;
  // Focus left over from before could make the check below pass by itself; with none held, the
  // opening window has to give it.
  if (Control* f = w.h.gui().focus_owner()) f->release_focus();
  w.wait_ms(1600);
  EXPECT_EQ(w.h.gui().focus_owner(), &w.title().provider_button(SP::GOOGLE)) << "the hidden one is passed over";
  EXPECT_EQ(w.title().first_provider_button(), &w.title().provider_button(SP::GOOGLE));
}

// ---- Continue ----

RunRef saved_at(const std::string& where) {
  // Battle, trainer_select and event shape the run. Any other name, such as shop, gives the plain
  // run with its trainer set.
  RunRef run = TitleWorld::saved_run();
  run->trainer_id = "chef";
  if (where == "battle") run->pending_battle_opponent = Dict{{"name", "Rival"}};
  // An empty trainer id stands for a run whose trainer has not been picked yet.
  if (where == "trainer_select") run->trainer_id.clear();
  if (where == "event") run->pending_event_id = "t1_fork";
  return run;
}

TEST(TitleContinue, TheCardTakesTheRunUpOnTheScreenTheDriverNames) {
  for (const char* screen : {"battle", "trainer_select", "trinket_select", "event", "shop"}) {
    SCOPED_TRACE(screen);
    MenuWorld w([screen](TitleWorld& tw) { tw.runs->peek.immediate = saved_at(screen); });
    // The double names the screen to go to, so the loop checks that the title follows the driver's
    // answer.
    w.runs->continue_screen = screen;
    ASSERT_TRUE(w.t().menu_button(MB::CONTINUE).visible());
    w.press(MB::CONTINUE);
    ASSERT_TRUE(w.t().save_info().visible());
    // While the card is up the menu is both hidden and unusable, so no second flow can be started
    // from it.
    EXPECT_FALSE(w.menu_usable());
    EXPECT_FALSE(w.t().menu().visible());
    w.t().save_info().confirm_button().pressed.emit();
    ASSERT_TRUE(w.run_until([&] { return w.screen_name() != "title"; }));
    EXPECT_EQ(w.screen_name(), screen);
    ASSERT_EQ(w.runs->continued.size(), 1u);
    // A battle needs more than its screen name: the entry data must mark a resume and carry the
    // opponent stored in the run, here Rival.
    if (std::string(screen) == "battle") {
      EXPECT_TRUE(dict_bool(w.entry_data(), "is_resume", false));
      const Dict* opponent = dict_get(w.entry_data(), "opponent_data");
      ASSERT_TRUE(opponent);
      EXPECT_EQ(dict_str(*opponent, "name"), "Rival");
    }
  }
}

TEST(TitleContinue, TheSettlesRunReplacesTheShownOneAndASaveOnlyTheSettleFindsIsOffered) {
  RunRef settled = saved_at("shop");
  MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = saved_at("shop"); });
  // Gone from the cloud since start-up, then found by the settle on this device.
  w.runs->peek.immediate = RunRef();
  // The peek now finds nothing, so a card that still appears can only come from the settle.
  w.runs->settle.immediate = settled;
  w.press(MB::CONTINUE);
  ASSERT_TRUE(w.t().save_info().visible());
  EXPECT_EQ(w.t().pending_save(), settled);
  w.t().save_info().confirm_button().pressed.emit();
  ASSERT_TRUE(w.run_until([&] { return w.screen_name() == "shop"; }));
  EXPECT_EQ(w.runs->continued.front(), settled);
}

TEST(TitleContinue, AVanishedRunHidesTheButtonAndGivesTheMenuBack) {
  MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = saved_at("shop"); });
  // The run was there when the menu was built, so the button is showing. The empty reference makes
  // the press find it gone.
  w.runs->peek.immediate = RunRef();
  // Has to exist before the press, since the line is logged while the press is handled.
  LogCapture log;
  w.press(MB::CONTINUE);
  EXPECT_TRUE(log.contains("Continue: run disappeared since startup — hiding the button."));
  EXPECT_FALSE(w.t().menu_button(MB::CONTINUE).visible());
  EXPECT_FALSE(w.t().save_info().visible());
  EXPECT_TRUE(w.menu_usable());
}

TEST(TitleContinue, AFailedReReadOrResumeCheckKeepsTheCardForAnotherTry) {
  struct Case {
    const char* name;
    bool reread_ok;
    bool verified;
    // A failed re-read ends the flow without the resume-failed signal, so 0 is expected; a refused
    // check sends it once.
    int verification_failures;
  } cases[] = {{"the profile re-read fails", false, true, 0}, {"the resume check refuses", true, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = saved_at("shop"); });
    int failures = 0;
    // Declared after the counter it writes to, so at the end of the pass the connection is dropped
    // before the counter goes.
    ScopedConnection heard = w.bus().resume_verification_failed.connect([&] { ++failures; });
    w.profile->claim_refresh.immediate = c.reread_ok;
    w.runs->verify.immediate = c.verified;
    w.press(MB::CONTINUE);
    w.t().save_info().confirm_button().pressed.emit();
    // Half a second in which a flow that wrongly went on would have time to leave the title.
    w.h.step(30);
    EXPECT_EQ(w.screen_name(), "title");
    EXPECT_TRUE(w.t().save_info().visible());
    EXPECT_FALSE(w.t().save_info().confirm_button().disabled()) << "the player may confirm again";
    EXPECT_EQ(failures, c.verification_failures);
    EXPECT_TRUE(w.runs->continued.empty());
    // Again, now that the backend answers.
    w.profile->claim_refresh.immediate = true;
    w.runs->verify.immediate = true;
    // The same card is confirmed again without going back through the menu, so the failed try must
    // have left the run and the button usable.
    w.t().save_info().confirm_button().pressed.emit();
    EXPECT_TRUE(w.run_until([&] { return w.screen_name() == "shop"; }));
  }
}

TEST(TitleContinue, AnOfflineSessionSkipsTheReRead) {
  MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = saved_at("shop"); });
  w.runs->online = false;
  // Online, this answer would keep the player on the card, as in the test above. Reaching the shop
  // with no calls counted shows that the step was left out.
  w.profile->claim_refresh.immediate = false;
  w.press(MB::CONTINUE);
  w.t().save_info().confirm_button().pressed.emit();
  EXPECT_TRUE(w.run_until([&] { return w.screen_name() == "shop"; }));
  EXPECT_EQ(w.profile->claim_refresh.calls, 0);
}

TEST(TitleContinue, ASecondConfirmWhileTheFirstWaitsTakesTheRunUpOnce) {
  MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = saved_at("shop"); });
  w.runs->settle.reset();  // the settle answers when the test says
  w.press(MB::CONTINUE);
  ASSERT_TRUE(w.t().save_info().visible());
  w.t().save_info().confirm_button().pressed.emit();
  w.h.step();
  EXPECT_TRUE(w.t().save_info().confirm_button().disabled());
  EXPECT_TRUE(w.t().save_info().cancel_button().disabled());
  // Both signals are emitted although the buttons are disabled, so the flow's own guard is tested
  // and not just the buttons.
  w.t().save_info().confirm_button().pressed.emit();
  w.t().save_info().cancelled.emit();
  w.h.step();
  EXPECT_EQ(w.runs->settle.waiting(), 1) << "one flow waits, not two";
  // An empty answer means that the settle found no other run, so the one on the card is taken up.
  w.runs->settle.answer(RunRef());
  ASSERT_TRUE(w.run_until([&] { return w.screen_name() == "shop"; }));
  EXPECT_EQ(w.runs->continued.size(), 1u);
}

TEST(TitleContinue, CancelGivesTheMenuBackAndForgetsTheRun) {
  MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = saved_at("shop"); });
  w.press(MB::CONTINUE);
  w.t().save_info().cancel_button().pressed.emit();
  w.h.step(20);
  EXPECT_FALSE(w.t().save_info().visible());
  // The title must let go of the run as well as hide the card, so that nothing is left to confirm.
  EXPECT_EQ(w.t().pending_save(), nullptr);
  EXPECT_TRUE(w.t().menu().visible());
  EXPECT_TRUE(w.menu_usable());
}

// ---- New run ----

TEST(TitleNewRun, AProfileThatNeverWonStartsACasualStarterRunWithoutTheSetChoice) {
  MenuWorld w;
  w.press(MB::NEW_RUN);
  EXPECT_FALSE(w.t().set_select().visible());
  ASSERT_TRUE(w.run_until([&] { return w.screen_name() == "trainer_select"; }));
  // The double notes a new run as its mode and its set, so this entry is a casual run with the
  // starter set.
  EXPECT_EQ(w.runs->new_runs, (std::vector<std::string>{"casual:starter"}));
  EXPECT_EQ(w.profile->claim.calls, 1);
}

TEST(TitleNewRun, OnceRankedIsOpenTheSetChoiceComesFirstAndItsCancelGivesTheMenuBack) {
  MenuWorld w([](TitleWorld& tw) { tw.profile->ranked_unlocked = true; });
  w.press(MB::NEW_RUN);
  ASSERT_TRUE(w.t().set_select().visible());
  EXPECT_FALSE(w.menu_usable());
  // Cancelled first and confirmed on a second opening, which also shows that a cancelled choice
  // leaves the new-run road free.
  w.t().set_select().cancelled.emit();
  w.h.step(20);
  EXPECT_FALSE(w.t().set_select().visible());
  EXPECT_TRUE(w.menu_usable());
  w.press(MB::NEW_RUN);
  // The true asks for a ranked run, so the double must note "ranked:harune".
  w.t().set_select().confirmed.emit("harune", true);
  ASSERT_TRUE(w.run_until([&] { return w.screen_name() == "trainer_select"; }));
  EXPECT_EQ(w.runs->new_runs, (std::vector<std::string>{"ranked:harune"}));
}

TEST(TitleNewRun, ASavedRunIsGivenUpOnlyThroughTheOverwriteWarning) {
  struct Case {
    const char* name;
    bool ranked;
    bool endless;
    // The ranked text needs a ranked run outside endless mode; a ranked run in endless mode gets
    // the casual text.
    const char* text;
  } cases[] = {
      {"casual", false, false, "ui.overwrite_casual_confirmation"},
      {"ranked", true, false, "ui.overwrite_ranked_confirmation"},
      {"ranked in endless mode", true, true, "ui.overwrite_casual_confirmation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRef saved = TitleWorld::saved_run("starter", false, c.endless);
    saved->is_ranked = c.ranked;
    MenuWorld w([&](TitleWorld& tw) { tw.runs->peek.immediate = saved; });
    w.press(MB::NEW_RUN);
    w.h.step(30);
    ASSERT_TRUE(w.t().overwrite_popup().visible());
    EXPECT_EQ(w.t().overwrite_popup().message_label().text(), c.text);
    EXPECT_GE(w.t().save_info().global_rect().position.y, 0.0) << "the card stays on the screen";
    ASSERT_TRUE(w.t().save_info().visible());
    // The card is shown here just to say which run would be lost, so its own button row must be
    // hidden.
    EXPECT_FALSE(w.t().save_info().button_row().visible()) << "the question has the buttons";
    const double card_bottom = w.t().save_info().global_rect().end().y;
    const double question_top = w.t().overwrite_popup().global_rect().position.y;
    EXPECT_NEAR(question_top - card_bottom, TitleState::OVERWRITE_POPUP_GAP, 0.5)
        << "card " << w.t().save_info().global_rect().position.y << ".." << card_bottom << ", question at "
        << question_top;
    // Nothing may start while the question is open; the confirm below is what allows the run.
    EXPECT_TRUE(w.runs->new_runs.empty());
    w.t().overwrite_popup().confirmed.emit();
    ASSERT_TRUE(w.run_until([&] { return w.screen_name() == "trainer_select"; }));
    EXPECT_EQ(w.runs->new_runs.size(), 1u);
    // This follows is_ranked alone: the endless case shows the casual text and yet is asked about
    // once.
    EXPECT_EQ(w.profile->abandoned_asked.size(), c.ranked ? 1u : 0u);
  }
}

TEST(TitleNewRun, AnUnsettledRankedRunShowsItsRankChangeBeforeTheTrainerPick) {
  RunRef saved = TitleWorld::saved_run();
  saved->is_ranked = true;
  MenuWorld w([&](TitleWorld& tw) { tw.runs->peek.immediate = saved; });
  // The double's answer for the run given up: one star lost from two, with the tier still silver.
  w.profile->abandoned_change =
      Dict{{"old_tier", "silver"}, {"old_sub", 4}, {"old_stars", 2}, {"delta_stars", -1}, {"new_tier", "silver"}};
  w.press(MB::NEW_RUN);
  w.h.step(3);
  w.t().overwrite_popup().confirmed.emit();
  // Visible in the tree means that the button's parents are shown too, so the popup is really up
  // and not just its button's own flag set.
  ASSERT_TRUE(w.run_until([&] { return w.t().rank_change_popup().help_button().is_visible_in_tree(); }));
  EXPECT_EQ(w.screen_name(), "title");
  EXPECT_TRUE(w.runs->new_runs.empty()) << "the change plays before the run starts";
  // The flow waits for this confirm; the trainer pick comes after it.
  w.t().rank_change_popup().confirm_button().pressed.emit();
  ASSERT_TRUE(w.run_until([&] { return w.screen_name() == "trainer_select"; }))
      << "rank popup " << w.t().rank_change_popup().visible() << " runs " << w.runs->new_runs.size() << " claims "
      << w.profile->claim.calls;
  ASSERT_EQ(w.profile->abandoned_asked.size(), 1u);
  EXPECT_EQ(w.profile->abandoned_asked[0], saved);
}

TEST(TitleNewRun, ARunBegunOnlineAndGivenUpOfflineGoesIntoTheJournal) {
  struct Case {
    const char* name;
    bool ranked;
    bool offline_origin;
    bool online;
    // True when the run began online and the player is offline now. Ranked or casual makes no
    // difference.
    bool journaled;
  } cases[] = {
      {"casual, begun online, now offline", false, false, false, true},
      {"ranked, begun online, now offline", true, false, false, true},
      {"begun offline", false, true, false, false},
      {"online", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRef saved = TitleWorld::saved_run();
    saved->is_ranked = c.ranked;
    saved->offline_origin = c.offline_origin;
    // A known id, because the journal is checked by the ids it holds.
    saved->run_id = "run-7";
    MenuWorld w([&](TitleWorld& tw) { tw.runs->peek.immediate = saved; });
    // Changed after the menu is up, so the connection is lost between start-up and the new run.
    w.runs->online = c.online;
    w.press(MB::NEW_RUN);
    w.h.step(3);
    w.t().overwrite_popup().confirmed.emit();
    ASSERT_TRUE(w.run_until([&] { return w.screen_name() == "trainer_select"; }));
    EXPECT_EQ(w.profile->journaled, c.journaled ? std::vector<std::string>{"run-7"} : std::vector<std::string>{});
  }
}

TEST(TitleNewRun, ASaveOnlyTheSettleFindsIsStillWarnedAbout) {
  // No saved run at start-up, so the warning below cannot come from what the title already knew.
  MenuWorld w;
  w.runs->settle.immediate = TitleWorld::saved_run();
  LogCapture log;
  w.press(MB::NEW_RUN);
  w.h.step(3);
  EXPECT_TRUE(w.t().overwrite_popup().visible());
  EXPECT_TRUE(w.runs->new_runs.empty());
  EXPECT_TRUE(log.contains("TitleState: new run: peek "));
  // The settle is asked for the set the new run would use, here starter.
  EXPECT_TRUE(w.runs->called("settle:starter"));
}

TEST(TitleNewRun, ASecondOverwriteConfirmWhileTheSettleWaitsStartsOneRun) {
  MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = TitleWorld::saved_run(); });
  w.press(MB::NEW_RUN);
  w.h.step(3);
  // Held back only once the warning is up, so that the wait begins with the confirm and not with
  // the menu press.
  w.runs->settle.reset();
  w.t().overwrite_popup().confirmed.emit();
  w.t().overwrite_popup().confirmed.emit();
  w.h.step();
  // Two confirms came in the same frame and this one comes a frame later, so the guard is tried
  // both at once and while the flow is waiting.
  w.t().overwrite_popup().confirmed.emit();
  EXPECT_EQ(w.runs->settle.waiting(), 1);
  w.runs->settle.answer(RunRef());
  ASSERT_TRUE(w.run_until([&] { return w.screen_name() == "trainer_select"; }));
  EXPECT_EQ(w.runs->new_runs.size(), 1u);
  // A second flow would claim again even if it started no run, so the claims are counted as well.
  EXPECT_EQ(w.profile->claim.calls, 1);
}

TEST(TitleNewRun, ARefusedClaimGivesTheMenuBack) {
  MenuWorld w;
  w.profile->claim.immediate = false;
  w.press(MB::NEW_RUN);
  // Leaves time for a run to start wrongly; the title must still be there with its menu back.
  w.h.step(30);
  EXPECT_EQ(w.screen_name(), "title");
  EXPECT_TRUE(w.runs->new_runs.empty());
  EXPECT_TRUE(w.t().menu().visible());
  EXPECT_TRUE(w.menu_usable());
}

TEST(TitleNewRun, CancelWithTheCardAndTheQuestionUpClosesBothOnce) {
  MenuWorld w([](TitleWorld& tw) { tw.runs->peek.immediate = TitleWorld::saved_run(); });
  w.press(MB::NEW_RUN);
  w.h.step(3);
  ASSERT_TRUE(w.t().overwrite_popup().visible() && w.t().save_info().visible());
  // One press of cancel must take down the card and the question together and leave the menu
  // usable.
  w.h.press_pad(PadButton::B);
  w.h.step(20);
  EXPECT_FALSE(w.t().overwrite_popup().visible());
  EXPECT_FALSE(w.t().save_info().visible());
  EXPECT_EQ(w.t().pending_overwrite(), nullptr);
  EXPECT_TRUE(w.menu_usable());
  EXPECT_TRUE(w.runs->new_runs.empty());
}

// ---- Log-out ----

// Writes that land when the test says.
class HeldWrites : public PendingWrites {
 public:
  // Set by the test and read once a frame by every waiting flush.
  bool released = false;
  int flushes = 0;
  // Counts the call before waiting, so a flush that has not ended is already seen. With the flag
  // set beforehand it ends without waiting a frame.
  Task<void> flush() override {
    ++flushes;
    while (!released) co_await next_frame();
  }
};

TEST(TitleLogOut, WaitsForThePendingWritesThenSignsOutAndStartsOver) {
  // Put in place before the world is built, so the title finds this double. The services own it;
  // the pointer is for reading its count and releasing it.
  auto* writes = &static_cast<HeldWrites&>(services().provide<PendingWrites>(std::make_unique<HeldWrites>()));
  MenuWorld w;
  w.t().hamburger_menu().log_out_pressed.emit();
  w.h.step(2);
  ASSERT_TRUE(w.t().log_out_popup().visible());
  EXPECT_EQ(w.t().log_out_popup().message_label().text(), "ui.log_out_confirmation");
  EXPECT_FALSE(w.menu_usable());
  w.t().log_out_popup().confirmed.emit();
  w.t().log_out_popup().confirmed.emit();
  // A full second with the writes still held: the second confirm must add no flush and the log-out
  // must not run ahead.
  w.h.step(60);
  EXPECT_EQ(writes->flushes, 1);
  EXPECT_EQ(w.session->logouts, 0) << "the session stays until the writes have landed";
  // The entry scene starts over; nobody is signed in, so the panel shows.
  w.session->restore.immediate = false;
  writes->released = true;
  w.h.step(3);
  EXPECT_EQ(w.session->logouts, 1);
  // Starting over makes a new entry scene, so the world's pointer has to be looked up again before
  // title() is used. The cast gives null if there is none, which the next check catches.
  w.scene = dynamic_cast<EntryScene*>(w.h.root().find_child("Main"));
  ASSERT_TRUE(w.scene);
  EXPECT_TRUE(w.run_until([&] { return w.screen_name() == "title" && w.title().sign_in_panel().visible(); }));
}

TEST(TitleLogOut, CancelGivesTheMenuBack) {
  MenuWorld w;
  w.t().hamburger_menu().log_out_pressed.emit();
  w.h.step(2);
  // Cancel comes from the pad here, not from the popup's signal, so the path from input to popup
  // is covered too.
  w.h.press_pad(PadButton::B);
  w.h.step(20);
  EXPECT_FALSE(w.t().log_out_popup().visible());
  EXPECT_TRUE(w.menu_usable());
  EXPECT_EQ(w.session->logouts, 0);
}

}  // namespace
}  // namespace kelvari

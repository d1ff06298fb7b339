// The title's start-up on a fixed clock over the entry services' doubles: the
// decision table (boot flag, probe answers, two profile reads, the offline
// fallback, sign-in recovery by provider) to texts, online or offline and the
// buttons shown; the watchdog; the retry and a start it superseded; the
// server's maintenance text; the display-name prompt; the announcements; the
// press-any-key reveal; the menu and the rank badge.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/title/name_entry_prompt.h"
#include "title_world.h"

namespace kelvari {
namespace {

using testkit::TitleWorld;
using MB = TitleState::MenuButton;

// Each row is one start-up, played in its own world. The row sets the doubles before the title
// starts, lets the start run to its end, then compares the popup, the session switches, the number
// of probes and profile reads, and the log line. A new rule in the start-up order needs a row
// here.
TEST(TitleStartup, DecisionTable) {
  const Dict ok{{"ok", true}};
  // Rows fill these fields by position, so the order matters. The fields with defaults come last
  // and a row stops at the last one it needs; a new field belongs at the end, or existing values
  // shift into the wrong place.
  struct Case {
    const char* name;
    bool boot_unreachable;
    Dict probe;
    std::vector<bool> reads;  // the profile loads, in order
    // The block: the popup's title and body ("" for none), retry offered.
    const char* title;
    const char* body;
    // Compared only in rows with a title. "update required" is the one blocking row without a
    // retry.
    bool retry;
    bool online_after;
    std::vector<std::string> session_calls;  // of the run manager's session switches
    // Probes started: 0 where the boot flag already says nothing is reachable, otherwise 1,
    // because a failed probe is not repeated within one start.
    int probes;
    // Profile loads started, at most 2. A probe that fails ends the start before any load, while
    // maintenance and a required update still expect one load before they block.
    int reads_made;
    // Setup.
    bool offline_possible = false;
    // False in one row, where the title comes up after an earlier offline fallback; a good probe
    // must then switch the session back with "online".
    bool online_before = true;
    bool recovery = false;
    bool unauthenticated_possible = false;
    bool oauth = false;
    bool steam_offline = false;
  };
  // Shared by the three rows in which the server can't be used and there is nothing to fall back
  // on: boot found nothing, probe down, and both profile reads failed.
  const char* cc_title = "ui.error.cannot_connect.title";
  const char* cc_body = "ui.error.cannot_connect.body";
  // The two maintenance rows differ in more than the body. A message of blanks and a line break
  // trims to nothing, so the popup gets our two text keys; "  Back at five.\n" trims to "Back at
  // five." and the title beside it is already translated to "Maintenance". In the rows with lost
  // sign-in, offline play is tried first, and if it isn't possible the provider chooses the text:
  // Steam offline, Google, or the general one.
  const std::vector<Case> cases = {
      {"all well", false, ok, {true}, "", "", false, true, {}, 1, 1},
      {"boot found nothing, a snapshot", true, ok, {}, "", "", false, false, {"offline:starter"}, 0, 0, true},
      {"boot found nothing, first start", true, ok, {}, cc_title, cc_body, true, true, {"offline:starter"}, 0, 0},
      {"probe down, a snapshot", false, Dict{{"ok", false}}, {}, "", "", false, false, {"offline:starter"}, 1, 0, true},
      {"probe down, first start",
       false,
       Dict{{"ok", false}},
       {},
       cc_title,
       cc_body,
       true,
       true,
       {"offline:starter"},
       1,
       0},
      {"maintenance without a message",
       false,
       Dict{{"ok", true}, {"maintenance", true}, {"message", "  \n "}},
       {true},
       "ui.maintenance.title",
       "ui.maintenance.default_body",
       true,
       true,
       {},
       1,
       1},
      {"maintenance with a message",
       false,
       Dict{{"ok", true}, {"maintenance", true}, {"message", "  Back at five.\n"}},
       {true},
       "Maintenance",
       "Back at five.",
       true,
       true,
       {},
       1,
       1},
      {"update required",
       false,
       Dict{{"ok", true}, {"update_required", true}},
       {true},
       "ui.update_required.title",
       "ui.update_required.body",
       false,
       true,
       {},
       1,
       1},
      {"a missing \"ok\" counts as ok", false, Dict::object(), {true}, "", "", false, true, {}, 1, 1},
      {"second profile read succeeds", false, ok, {false, true}, "", "", false, true, {}, 1, 2},
      {"both profile reads fail", false, ok, {false, false}, cc_title, cc_body, true, true, {}, 1, 2},
      {"back online after an offline fallback", false, ok, {true}, "", "", false, true, {"online"}, 1, 1, false, false},
      {"sign-in lost, offline play possible",
       false,
       ok,
       {true},
       "",
       "",
       false,
       false,
       {"unauthenticated"},
       1,
       1,
       false,
       true,
       true,
       true},
      {"sign-in lost, Steam offline",
       false,
       ok,
       {true},
       "ui.error.steam_offline.title",
       "ui.error.steam_offline.body",
       true,
       true,
       {"unauthenticated"},
       1,
       1,
       false,
       true,
       true,
       false,
       false,
       true},
      {"sign-in lost, Google",
       false,
       ok,
       {true},
       "ui.error.session_lost.title",
       "ui.error.session_lost.body",
       true,
       true,
       {"unauthenticated"},
       1,
       1,
       false,
       true,
       true,
       false,
       true},
      {"sign-in lost, other",
       false,
       ok,
       {true},
       "ui.error.session_expired.title",
       "ui.error.session_expired.body",
       true,
       true,
       {"unauthenticated"},
       1,
       1,
       false,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made before the world, because the world's constructor already starts the title and runs a
    // frame, and the startup line may be logged there.
    LogCapture log;
    // The callback runs inside the constructor before the scene starts. Setting the doubles after
    // construction would be too late for the first probe.
    TitleWorld w(true, [&](TitleWorld& tw) {
      tw.runs->boot_unreachable = c.boot_unreachable;
      tw.runs->provider.probe.immediate = c.probe;
      // The queue gives one answer per load: {false, true} fails the first and passes the second,
      // which is why that row expects two loads and no popup.
      tw.profile->initialize.queued.assign(c.reads.begin(), c.reads.end());
      tw.profile->initialize.immediate = false;
      tw.runs->offline_session_possible = c.offline_possible;
      tw.runs->online = c.online_before;
      tw.session->recovery_needed = c.recovery;
      tw.runs->unauthenticated_offline_possible = c.unauthenticated_possible;
      tw.session->oauth = c.oauth;
      tw.session->steam_offline = c.steam_offline;
    });
    // Stops at the press-any-key label or at a popup, whichever comes first, and gives up after 5
    // seconds without failing. The checks below have to tell the three outcomes apart.
    w.settle();
    TitleState& t = w.title();
    // The value may be absent, and value_or(false) turns an absent one into a failure too.
    EXPECT_TRUE(t.startup_checks_done().value_or(false));
    EXPECT_EQ(w.runs->provider.probe.calls, c.probes);
    EXPECT_EQ(w.profile->initialize.calls, c.reads_made);
    // The run manager's double logs other calls in the same list, such as cache refreshes, so the
    // session switches are picked out before comparing. Their order is kept.
    std::vector<std::string> switches;
    for (const std::string& call : w.runs->calls)
      if (call == "online" || call.starts_with("offline:") || call == "unauthenticated") switches.push_back(call);
    EXPECT_EQ(switches, c.session_calls);
    // A logged "offline:starter" is an attempt, not a success: in the first-start rows it is made,
    // finds no snapshot, and the session must still count as online.
    EXPECT_EQ(w.runs->online, c.online_after);
    // Tests the first character, so an empty title means that no popup is expected.
    if (*c.title) {
      ASSERT_TRUE(w.popup_up());
      EXPECT_EQ(w.popup().title_label().text(), c.title);
      EXPECT_EQ(w.popup().body_label().text(), c.body);
      EXPECT_EQ(w.popup().dismiss_button().visible(), c.retry);
      if (c.retry) {
        EXPECT_EQ(w.popup().dismiss_button().text(), "ui.retry.label");
      }
      EXPECT_TRUE(w.popup().quit_button().visible());
      // A block must hold back both the label and the badge, or the player could go on to the menu
      // behind the popup.
      EXPECT_FALSE(t.waiting_for_any_input());
      EXPECT_FALSE(t.rank_icon().visible());
    } else {
      EXPECT_FALSE(w.popup_up());
      EXPECT_TRUE(t.waiting_for_any_input());
      EXPECT_TRUE(t.press_any_key_label().visible());
    }
    // Matched by the row's name, so renaming that row means changing this string as well.
    EXPECT_EQ(t.block_is_update_required(), std::string(c.name) == "update required");
    // The three recovery titles are recognised by a part of their key. These blocks are the kind
    // that may lift without a button press when the session returns, so the other blocks must not
    // carry the mark.
    EXPECT_EQ(t.block_is_session_recovery(), std::string(c.title).find("session_lost") != std::string::npos ||
                                                 std::string(c.title).find("steam_offline") != std::string::npos ||
                                                 std::string(c.title).find("session_expired") != std::string::npos);
    // The probe takes 0 ms because the double answers without the fixed clock moving. The expected
    // text is only the beginning of the logged line, and the default of true for "ok" matches the
    // row with an empty answer: Dict::object() must log ok=true.
    const std::string line =
        c.boot_unreachable
            ? "TitleState: startup checks: boot race found nothing reachable; probe and profile read skipped"
            : "TitleState: startup checks: probe 0 ms (ok=" +
                  std::string(dict_bool(c.probe, "ok", true) ? "true" : "false");
    EXPECT_TRUE(log.contains(line));
  }
}

// The probe takes 31 seconds against a watchdog of 30, so the late answer is a good one that
// arrives about a second after the block. It must not take the popup away by itself.
TEST(TitleStartup, TheWatchdogBlocksAt30SecondsAndOnlyRetryRunsTheChecksAgain) {
  TitleWorld w(true, [](TitleWorld& tw) {
    tw.runs->provider.probe.immediate = Dict{{"ok", true}};
    tw.runs->provider.probe.delay = 31.0;
  });
  LogCapture log;
  // The 30 seconds are measured from the end of the intro, so that moment has to be caught on the
  // frame it happens, before waiting for the popup.
  ASSERT_TRUE(w.run_until([&] { return w.title().intro_done(); }, 2.0));
  const double intro_end = Scheduler::main().time(Clock::REAL);
  ASSERT_TRUE(w.run_until([&] { return w.popup_up(); }, 40.0));
  // The tolerance of 0.05 s is three frames at 60 per second.
  EXPECT_NEAR(Scheduler::main().time(Clock::REAL) - intro_end, 30.0, 0.05);
  // value_or(true) makes an absent value fail here; the checks must be known to be still running.
  EXPECT_FALSE(w.title().startup_checks_done().value_or(true)) << "the checks still run";
  EXPECT_TRUE(log.contains("TitleState: startup checks didn't finish within 30s — blocking with a retry."));
  EXPECT_EQ(w.popup().title_label().text(), "ui.error.cannot_connect.title");
  EXPECT_TRUE(w.popup().dismiss_button().visible());

  // The checks end at 31 s: the popup stays up.
  ASSERT_TRUE(w.run_until([&] { return w.title().startup_checks_done().value_or(false); }, 5.0));
  // Half a second for a late result to act on the popup, if it were going to.
  w.h.step(30);
  EXPECT_TRUE(w.popup_up());
  EXPECT_FALSE(w.title().waiting_for_any_input());
  // Still one probe: neither the watchdog nor the late answer started the checks again.
  EXPECT_EQ(w.runs->provider.probe.calls, 1);

  // Retry runs them again.
  w.runs->provider.probe.delay = 0;
  // The popup's dismiss button serves as the retry. The delay is cleared first, so the second
  // start can finish within settle()'s 5 seconds.
  w.popup().dismiss_button().pressed.emit();
  w.settle();
  EXPECT_EQ(w.runs->provider.probe.calls, 2);
  EXPECT_FALSE(w.popup_up());
  EXPECT_TRUE(w.title().waiting_for_any_input());
}

// A start can't be called back once it waits on the server, so each one belongs to a generation
// and its results count only while that generation is current.
TEST(TitleStartup, AStartARetrySupersededDropsWhatItFindsLater) {
  // The first start waits on its probe; the watchdog blocks; the retry starts
  // again; the first probe answers "update required" only afterwards.
  TitleWorld w(true, [](TitleWorld& tw) { tw.runs->provider.probe.reset(); });
  // settle() would give up after 5 seconds, long before the watchdog, hence the longer wait of 40.
  ASSERT_TRUE(w.run_until([&] { return w.popup_up(); }, 40.0));
  // Read before the retry, as the retry is what raises it by one.
  const uint64_t first = w.title().checks_generation();
  w.popup().dismiss_button().pressed.emit();
  w.h.step();
  EXPECT_EQ(w.title().checks_generation(), first + 1);
  // Both probes must be open here, since the next answer goes to the older one and the later
  // answer to the live start.
  ASSERT_EQ(w.runs->provider.probe.waiting(), 2);
  w.runs->provider.probe.answer(Dict{{"ok", true}, {"update_required", true}});  // the superseded start's
  w.h.step(5);
  // An update block from the old start would be the worst leak, because that popup has no retry to
  // leave it by.
  EXPECT_TRUE(w.title().block_reason_title().empty()) << "no block from the superseded start";
  EXPECT_FALSE(w.title().startup_checks_done().value_or(true)) << "nor its \"done\"";
  EXPECT_FALSE(w.popup_up());
  w.runs->provider.probe.answer(Dict{{"ok", true}});
  w.settle();
  EXPECT_FALSE(w.popup_up());
  EXPECT_TRUE(w.title().waiting_for_any_input());
  EXPECT_EQ(w.profile->initialize.calls, 1) << "only the live start read the profile";
}

// Text from the server must reach the player exactly as text: not as markup, not as a key to
// translate, and not at unlimited length.
TEST(TitleStartup, TheServersMaintenanceTextIsShownAsSentAndCut) {
  // The message starts with blanks to be trimmed, then markup, then a key that really exists, and
  // is filled up to at least 10 KB so that the cut has to happen.
  std::string message = "  [b]Maintenance[/b] ui.retry.label ";
  while (message.size() < 10 * 1024) message += "é and more text; ";
  TitleWorld w(true, [&](TitleWorld& tw) {
    tw.runs->provider.probe.immediate = Dict{{"ok", true}, {"maintenance", true}, {"message", message}};
  });
  w.settle();
  ASSERT_TRUE(w.popup_up());
  const Label& body = w.popup().body_label();
  EXPECT_FALSE(body.auto_translate()) << "never looked up as a key";
  EXPECT_TRUE(body.text().starts_with("[b]Maintenance[/b] ui.retry.label")) << "markup and key shown literally";
  size_t chars = 0;
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes, which have the form
  // 10xxxxxx. "é" is C3 A9: C3 counts, A9 masked with C0 gives 80 and doesn't. A cut made by bytes
  // would leave fewer characters than the limit.
  for (unsigned char ch : body.text()) chars += (ch & 0xC0) != 0x80;
  EXPECT_EQ(chars, TitleState::SERVER_MESSAGE_MAX_CHARS);
  EXPECT_EQ(w.popup().title_label().text(), tr("ui.maintenance.title"))
      << "our own title, translated before it is shown";
  // Shows that the key has a translation. Without this, the check above would also pass with the
  // bare key on screen.
  EXPECT_NE(tr("ui.maintenance.title"), "ui.maintenance.title");
}

// The name is set, then flushed, and a save failure reported during the flush blocks with a retry.
// The retry goes through the whole start again, not just the save.
TEST(TitleStartup, DisplayNamePromptFailureAndRetry) {
  TitleWorld w(true, [](TitleWorld& tw) {
    tw.profile->needs_name = true;
    tw.runs->provider.flush.reset();  // the flush waits for the test
  });
  ASSERT_TRUE(w.run_until([&] { return w.title().name_prompt().visible(); }));
  EXPECT_FALSE(w.title().waiting_for_any_input()) << "the name comes before the press-any-key label";
  w.title().name_prompt().submitted.emit("Wren");
  w.h.step(20);
  EXPECT_EQ(w.profile->names_set, std::vector<std::string>{"Wren"});
  // The flush must still be open when the failure is signalled below; a signal sent before or
  // after it would test something else.
  ASSERT_EQ(w.runs->provider.flush.waiting(), 1);
  // The failure arrives by the signal, not by the flush, which answers true both times. The second
  // pass sends no signal, and the same answer then lets the title go on.
  w.bus().profile_save_failed.emit();
  w.runs->provider.flush.answer(true);
  w.h.step();
  ASSERT_TRUE(w.popup_up());
  EXPECT_EQ(w.popup().title_label().text(), "ui.error.save_failed.title");
  EXPECT_EQ(w.popup().dismiss_button().text(), "ui.retry.label");
  EXPECT_TRUE(w.popup().quit_button().visible());

  // The retry re-reads the profile; it still has no name, so the prompt comes again.
  w.popup().dismiss_button().pressed.emit();
  ASSERT_TRUE(w.run_until([&] { return w.title().name_prompt().visible(); }));
  // The second load shows that the retry re-read the profile before asking for the name again.
  EXPECT_EQ(w.profile->initialize.calls, 2);
  w.title().name_prompt().submitted.emit("Wren");
  w.h.step(20);
  w.runs->provider.flush.answer(true);
  w.settle();
  EXPECT_FALSE(w.popup_up());
  EXPECT_TRUE(w.title().waiting_for_any_input());
}

// The announcements come one at a time, and the press-any-key label waits for the last of them.
// Each step checks that what follows isn't up yet.
TEST(TitleStartup, SeasonRecapThenBadgeCasesThenPressAnyKey) {
  // Created before the world, whose constructor starts the title.
  services().create<GameDatabase>(content_dir());
  TitleWorld w(true, [](TitleWorld& tw) {
    tw.profile->season_recap = Dict{{"ended_season", 3}, {"old_tier", "gold"}, {"new_tier", "silver"}};
    tw.profile->badge_announcements = {"classic"};
  });
  TitleState& t = w.title();
  // Waits until the recap takes input, as being visible may come earlier than being ready to be
  // confirmed.
  ASSERT_TRUE(w.run_until([&] { return t.season_recap_popup().accepting_input(); }));
  EXPECT_FALSE(t.badge_case_popup().visible());
  EXPECT_FALSE(t.waiting_for_any_input());
  EXPECT_TRUE(w.profile->season_recap.empty()) << "taken once";
  t.season_recap_popup().confirmed.emit();
  ASSERT_TRUE(w.run_until([&] { return t.badge_case_popup().visible(); }));
  EXPECT_FALSE(t.waiting_for_any_input());
  // The popup shows before its confirm button does, so the button needs a wait of its own.
  ASSERT_TRUE(w.run_until([&] { return t.badge_case_popup().confirm_button().is_visible_in_tree(); }));
  t.badge_case_popup().confirm_button().pressed.emit();
  ASSERT_TRUE(w.run_until([&] { return t.waiting_for_any_input(); }));
  EXPECT_EQ(t.badge_case_popup().shown_count(), 1);
}

// Keys and pad buttons count when they go down, a mouse button or a finger when it lifts. Stick
// movement and pointer movement don't count, however large.
TEST(TitleStartup, PressAnyKeyCountsAPointerOnItsRelease) {
  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    bool reveals;
  };
  const Vec2 p{320, 300};
  const std::vector<Case> cases = {
      {"mouse press", {InputEvent::mouse_button(MouseButton::LEFT, true, p, 1)}, false},
      {"mouse press and release",
       {InputEvent::mouse_button(MouseButton::LEFT, true, p, 1), InputEvent::mouse_button(MouseButton::LEFT, false, p)},
       true},
      {"touch down", {InputEvent::touch(0, true, p)}, false},
      {"touch up", {InputEvent::touch(0, true, p), InputEvent::touch(0, false, p)}, true},
      {"a key", {InputEvent::key(32, true)}, true},
      {"a pad button", {InputEvent::pad_button(0, PadButton::A, true)}, true},
      {"a stick", {InputEvent::pad_axis(0, PadAxis::LEFT_X, 0.9)}, false},
      {"the pointer moving", {InputEvent::mouse_motion(p, {4, 0})}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each row, since the reveal doesn't go back and would carry over into the
    // next one.
    TitleWorld w;
    w.settle();
    ASSERT_TRUE(w.title().waiting_for_any_input());
    for (const InputEvent& e : c.events) w.h.send(e);
    w.h.step(2);
    // The menu and the label are opposites: after the events exactly one of them is visible.
    EXPECT_EQ(w.title().menu_shown(), c.reveals);
    EXPECT_EQ(w.title().menu().visible(), c.reveals);
    EXPECT_EQ(w.title().press_any_key_label().visible(), !c.reveals);
    if (c.reveals && std::string(c.name) == "a pad button") {
      EXPECT_EQ(w.h.gui().focus_owner(), w.title().first_main_button()) << "a controller user lands on it";
    }
  }
}

// The reveal by pad puts focus on the first main button and the ring around it; from there the
// test follows focus down the menu, into a panel and back.
TEST(TitleStartup, TheRingFollowsTheMenuAndCancelClosesAPanel) {
  TitleWorld w;
  w.settle();
  TitleState& t = w.title();
  w.h.press_pad(PadButton::A);
  w.h.step(20);
  ASSERT_TRUE(t.menu_shown());
  ASSERT_EQ(w.h.gui().focus_owner(), &t.menu_button(MB::NEW_RUN));
  auto ring_on = [&](Control& c) {
    // The ring must enclose the button's first and last pixel. The end of a rectangle lies just
    // past it, so a button from 10 to 30 is tested at 29.
    const Rect2 r = c.global_rect(), g = t.focus_ring().global_rect();
    return t.focus_ring().visible() && g.has_point(r.position) && g.has_point(r.end() - Vec2(1, 1));
  };
  EXPECT_TRUE(ring_on(t.menu_button(MB::NEW_RUN)));
  w.h.press_pad(PadButton::DPAD_DOWN);
  w.h.step();
  ASSERT_EQ(w.h.gui().focus_owner(), &t.menu_button(MB::SETTINGS)) << "the hidden dex button is passed over";
  EXPECT_TRUE(ring_on(t.menu_button(MB::SETTINGS)));
  // The settings, closed by the pad's cancel and by Escape; focus goes back to the first main button.
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "Escape" : "pad B");
    t.menu_button(MB::SETTINGS).pressed.emit();
    w.h.step(20);
    ASSERT_TRUE(t.settings_menu().visible());
    // While a panel is open, the pad must not be able to move onto the buttons behind it.
    EXPECT_FALSE(t.main_buttons_focusable());
    if (by_key)
      w.h.press_key(27);
    else
      w.h.press_pad(PadButton::B);
    w.h.step(20);
    EXPECT_FALSE(t.settings_menu().visible());
    EXPECT_TRUE(t.main_buttons_focusable());
    EXPECT_EQ(w.h.gui().focus_owner(), &t.menu_button(MB::NEW_RUN));
  }
  // The pointer takes over once the pad's grace has passed: no ring.
  w.h.step(40);
  // Real pointer movement hides the ring, as focus no longer shows where the player is.
  w.h.send(InputEvent::mouse_motion({100, 100}, {40, 0}));
  w.h.send(InputEvent::mouse_motion({160, 100}, {60, 0}));
  w.h.step();
  EXPECT_FALSE(t.focus_ring().visible());
}

// Unlike the settings, which give focus back to the first main button, the dex returns it to the
// button that opened it. A profile with games played is needed, or the button stays hidden.
TEST(TitleStartup, TheDexButtonOpensTheDexAndItsCloseGoesBackToTheButton) {
  TitleWorld w(true, [](TitleWorld& tw) { tw.profile->summary->games_played = 3; });
  w.settle();
  TitleState& t = w.title();
  w.h.press_pad(PadButton::A);
  w.h.step(20);
  ASSERT_TRUE(t.menu_button(MB::DEX).visible());
  EXPECT_FALSE(t.dex().visible());
  // Opened and closed twice, by the pad's cancel and by Escape; never the stand-in panel.
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "Escape" : "pad B");
    // Opened by focus and pad A instead of emitting the signal, so that the pad is the device in
    // use and focus has to move into the dex.
    t.menu_button(MB::DEX).grab_focus();
    w.h.press_pad(PadButton::A);
    w.h.step(2);
    ASSERT_TRUE(t.dex().visible());
    EXPECT_TRUE(t.dex().is_ancestor_of(w.h.gui().focus_owner())) << "the pad's focus goes into the dex";
    EXPECT_FALSE(t.focus_ring().visible()) << "the title's ring leaves the dex to its own";
    if (by_key)
      w.h.press_key(27);
    else
      w.h.press_pad(PadButton::B);
    w.h.step(10);
    EXPECT_FALSE(t.dex().visible());
    EXPECT_EQ(w.h.gui().focus_owner(), &t.menu_button(MB::DEX));
  }
}

// Besides the buttons, each row fixes which caches are refreshed or warmed and in what order. With
// a save the calls prepare that run, and its set wins over the last one played: "tide" is expected
// although last_set is "harune". Without a save they prepare a first fight with last_set. An
// endless save adds a refresh of the run before the warming.
TEST(TitleStartup, TheMenuFollowsTheSavedRunAndTheProfile) {
  struct Case {
    const char* name;
    RunRef save;
    int games_played;
    bool online;
    bool continue_shown, new_run_shown, dex_shown;
    std::vector<std::string> cache_calls;
  };
  const std::vector<Case> cases = {
      {"no save, new player",
       nullptr,
       0,
       true,
       false,
       true,
       false,
       {"refresh_boot:starter:1000", "warm_fight:starter:1000"}},
      {"a save", TitleWorld::saved_run("tide"), 3, true, true, true, true, {"refresh_boot:tide:1000", "warm_run"}},
      {"a curated first run",
       TitleWorld::saved_run("starter", true),
       0,
       true,
       true,
       false,
       false,
       {"refresh_boot:starter:1000", "warm_run"}},
      {"an endless save",
       TitleWorld::saved_run("tide", false, true),
       9,
       true,
       true,
       true,
       true,
       {"refresh_boot:tide:1000", "refresh_run", "warm_run"}},
      {"offline: no downloads", nullptr, 2, false, false, true, true, {"warm_fight:harune:1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleWorld w(true, [&](TitleWorld& tw) {
      tw.runs->peek.immediate = c.save;
      tw.profile->summary->games_played = c.games_played;
      tw.runs->last_set = "harune";
      // Offline needs all three settings: without a possible offline session the failed probe
      // would end in a popup and the menu would not come.
      if (!c.online) {
        tw.runs->online = false;
        tw.runs->provider.probe.immediate = Dict{{"ok", false}};
        tw.runs->offline_session_possible = true;
      }
      // The new player's row expects "starter", so the "harune" set above is replaced for it.
      if (c.save == nullptr && c.online) tw.runs->last_set = "starter";
    });
    w.settle();
    w.h.send(InputEvent::key(32, true));
    w.h.step(20);
    TitleState& t = w.title();
    EXPECT_EQ(t.menu_button(MB::CONTINUE).visible(), c.continue_shown);
    EXPECT_EQ(t.menu_button(MB::NEW_RUN).visible(), c.new_run_shown);
    // A curated first run takes the new-run button away, and the lock must agree with what the
    // button shows.
    EXPECT_EQ(t.curated_run_locked(), !c.new_run_shown);
    EXPECT_EQ(t.menu_button(MB::DEX).visible(), c.dex_shown);
    std::vector<std::string> cache;
    // Session switches share this list and are left out of the comparison.
    for (const std::string& call : w.runs->calls)
      if (call.starts_with("refresh") || call.starts_with("warm")) cache.push_back(call);
    EXPECT_EQ(cache, c.cache_calls);
  }
}

TEST(TitleStartup, TheNotificationDotAndTheMatchHistoryEntry) {
  for (const bool on : {false, true}) {
    TitleWorld w(true, [&](TitleWorld& tw) {
      tw.profile->unseen_badge_cases = on;
      tw.profile->history = on;
    });
    w.settle();
    w.h.send(InputEvent::key(32, true));
    w.h.step(20);
    EXPECT_EQ(w.title().notification_dot().visible(), on);
    EXPECT_EQ(w.title().hamburger_menu().row(HamburgerMenu::MATCH_HISTORY).visible(), on);
  }
}

// The badge needs the ranked flag, whatever the tier says. The leaderboard button also needs the
// master tier and a connection, and the master data is refreshed under those same conditions.
TEST(TitleStartup, RankBadgeAndLeaderboardButton) {
  struct Case {
    const char* name;
    bool flag;
    const char* tier;
    bool online;
    bool touch;
    bool icon, button;
    int master_refreshes;
  };
  const std::vector<Case> cases = {
      {"never played ranked", false, "master", true, false, false, false, 0},
      {"gold", true, "gold", true, false, true, false, 0},
      {"master online", true, "master", true, false, true, true, 1},
      {"master online, touch", true, "master", true, true, true, true, 1},
      {"master offline", true, "master", false, false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleWorld w(true, [&](TitleWorld& tw) {
      if (c.flag) tw.profile->flags = {TitleState::PLAYED_RANKED_FLAG};
      tw.profile->summary->rank_tier = c.tier;
      // Touch is set through the platform here, and it changes the button's height.
      if (c.touch) tw.h.os().kind = PlatformKind::ANDROID;
      if (!c.online) {
        tw.runs->provider.probe.immediate = Dict{{"ok", false}};
        tw.runs->offline_session_possible = true;
      }
    });
    w.settle();
    TitleState& t = w.title();
    EXPECT_EQ(t.rank_icon().visible(), c.icon);
    EXPECT_EQ(t.leaderboard_button().visible(), c.button);
    EXPECT_EQ(w.profile->master_refresh.calls, c.master_refreshes);
    if (c.button) {
      const double height =
          c.touch ? TitleState::LEADERBOARD_BUTTON_HEIGHT_TOUCH : TitleState::LEADERBOARD_BUTTON_HEIGHT;
      EXPECT_DOUBLE_EQ(t.leaderboard_button().size().y, height);
      // The button sits at the bottom of the area and the badge ends 2 above it. In an area of 60
      // with a button of 20, the button would start at 40 and the badge end at 38.
      EXPECT_DOUBLE_EQ(t.leaderboard_button().position().y + height, TitleState::RANK_AREA_HEIGHT)
          << "the lower end of the badge's place";
      EXPECT_DOUBLE_EQ(t.rank_icon().position().y + t.rank_icon().size().y, TitleState::RANK_AREA_HEIGHT - height - 2)
          << "the badge moves up by the button and 2";
    }
  }
}

// Without a restored session nothing of the start-up may run: no checks, no probe. Pressing a
// provider signs in once, and the same start-up then follows.
TEST(TitleStartup, SignedOutTheSignInPanelComesFirst) {
  TitleWorld w(false);
  ASSERT_TRUE(w.run_until([&] { return w.title().sign_in_panel().visible(); }));
  EXPECT_TRUE(w.title().needs_login());
  EXPECT_FALSE(w.title().startup_checks_started());
  EXPECT_EQ(w.runs->provider.probe.calls, 0);
  w.title().provider_button(SignInProvider::GOOGLE).pressed.emit();
  w.settle();
  EXPECT_EQ(w.session->sign_in.calls, 1);
  EXPECT_FALSE(w.title().sign_in_panel().visible());
  EXPECT_TRUE(w.title().waiting_for_any_input());
}

TEST(TitleStartup, ALostSignInBlockRetriesByItselfOnceTheSessionIsBack) {
  TitleWorld w(true, [](TitleWorld& tw) { tw.session->recovery_needed = true; });
  w.settle();
  ASSERT_TRUE(w.popup_up());
  ASSERT_TRUE(w.title().block_is_session_recovery());
  // Cleared before the signal, because the signal starts the checks again and they would find the
  // sign-in still lost.
  w.session->recovery_needed = false;
  w.session->session_recovered.emit();
  w.settle();
  EXPECT_FALSE(w.popup_up());
  EXPECT_TRUE(w.title().waiting_for_any_input());
  // The second probe shows that the whole start ran again, without a button press.
  EXPECT_EQ(w.runs->provider.probe.calls, 2);
}

TEST(TitleStartup, TheTitlesPopupQuitsThroughTheHostsPath) {
  TitleWorld w(true, [](TitleWorld& tw) { tw.runs->provider.probe.immediate = Dict{{"ok", false}}; });
  int close_requests = 0;
  // Declared after the counter and the world, so it disconnects before either is gone.
  ScopedConnection heard = w.h.os().close_requested.connect([&] { ++close_requests; });
  w.settle();
  ASSERT_TRUE(w.popup_up());
  w.popup().quit_button().pressed.emit();
  // No frame is stepped in between: the request must go out within the press itself.
  EXPECT_EQ(close_requests, 1) << "the host flushes pending writes before it quits";
}

}  // namespace
}  // namespace kelvari

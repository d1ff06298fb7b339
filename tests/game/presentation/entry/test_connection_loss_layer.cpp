// The connection-loss layer: the popup matrix (event and state to message,
// label, quit button and flags), what hides a message and what its dismissal
// does, and the resume gate, all over the entry services' doubles.

#include <gtest/gtest.h>

#include "entry_fakes.h"
#include "game/presentation/entry/connection_loss_layer.h"
#include "game/presentation/widgets/common/blocking_popup.h"

namespace kelvari {
namespace {

using testkit::EntryWorld;
using Message = ConnectionLossLayer::Message;

// The test sets the answer this screen gives about its start-up checks. LayerWorld builds it for
// every screen name, so a cast to it holds on the title and on the shop alike.
class CheckingScreen : public GameState {
 public:
  // Empty means the screen has no such checks to report. The resume gate still runs then, as the
  // ResumeGate rows show: they leave this unset on the shop and expect probes.
  std::optional<bool> checks_done;
  std::optional<bool> startup_checks_done() const override { return checks_done; }
};

// The signals as plain values, so that a table row can name the one to send, or a list of earlier
// ones. fire() turns a value back into an emission.
enum class Ev {
  RECOVERY,
  CONFLICT,
  SIGNED_OUT,
  SAVE_FAILED,
  REFRESH_FAILED,
  RESUME_FAILED,
  DEGRADED,
  RESTORED,
  RECOVERED
};

// The two sources matter: lost, signed out and recovered sessions are announced by the session
// double, the rest by the bus. A new Ev needs its own case here, because without one the switch
// falls through silently and the row would test nothing.
void fire(EntryWorld& w, Ev e) {
  SignalBus& bus = w.bus();
  switch (e) {
    case Ev::RECOVERY:
      w.session->session_recovery_needed.emit();
      break;
    case Ev::CONFLICT:
      bus.session_conflict.emit();
      break;
    case Ev::SIGNED_OUT:
      w.session->session_signed_out.emit();
      break;
    case Ev::SAVE_FAILED:
      bus.profile_save_failed.emit();
      break;
    case Ev::REFRESH_FAILED:
      bus.profile_refresh_failed.emit();
      break;
    case Ev::RESUME_FAILED:
      bus.resume_verification_failed.emit();
      break;
    case Ev::DEGRADED:
      bus.connection_degraded.emit();
      break;
    case Ev::RESTORED:
      bus.connection_restored.emit();
      break;
    case Ev::RECOVERED:
      w.session->session_recovered.emit();
      break;
  }
}

// A world on the shop (or the title), with the checking screen everywhere.
struct LayerWorld : EntryWorld {
  // The order counts. The factory goes in before the scene makes its first screen, two frames
  // bring the title up, and only then is there a screen that can ask for the shop. Two more frames
  // finish that change, so a test begins on a settled screen.
  explicit LayerWorld(bool on_title = false) {
    start([](EntryScene& s) { s.make_screen = [](const std::string&) { return std::make_unique<CheckingScreen>(); }; });
    h.step(2);
    if (!on_title) screen()->request_transition("shop");
    h.step(2);
  }
  ConnectionLossLayer& layer() { return scene->connection_layer(); }
  BlockingPopup& popup() { return layer().popup(); }
  // The label holds the translation key itself, so rows compare keys and not translated text. The
  // layer is asked first, so that "" stands for "no message up" whatever text the label may still
  // carry.
  std::string key() { return layer().shows() ? popup().title_label().text() : ""; }
};

// Each row gets a fresh world: the earlier messages are raised, then the event under test, then
// one frame runs. A row with earlier messages states the precedence: where the new event wins, its
// title and flags are expected, otherwise those of the message already up.
TEST(ConnectionLossLayer, PopupMatrix) {
  struct Case {
    const char* name;
    bool on_title;
    bool online;
    std::vector<Ev> before;  // messages already up
    Ev event;
    // What shows afterwards ("" for nothing) and how.
    const char* title_key;
    const char* dismiss_label;
    bool quit;
    bool recovery_flag;
    bool kick_flag;
    // The rare settings come last and have defaults, so that most rows can stop after kick_flag.
    // Rows are filled by position: "Steam offline" ends in false, true, true, which is kick_flag,
    // oauth and steam_offline. A new field belongs at the end, or the existing rows shift their
    // meaning.
    bool oauth = false;
    bool steam_offline = false;
    bool offline_possible = false;
  };
  const std::vector<Case> cases = {
      {"lost sign-in",
       false,
       true,
       {},
       Ev::RECOVERY,
       "ui.error.session_expired.title",
       "ui.cancel.label",
       true,
       true,
       false},
      {"lost Google sign-in",
       false,
       true,
       {},
       Ev::RECOVERY,
       "ui.error.session_lost.title",
       "ui.cancel.label",
       true,
       true,
       false,
       true},
      {"Steam offline",
       false,
       true,
       {},
       Ev::RECOVERY,
       "ui.error.steam_offline.title",
       "ui.cancel.label",
       true,
       true,
       false,
       true,
       true},
      {"lost sign-in, offline play possible",
       false,
       true,
       {},
       Ev::RECOVERY,
       "",
       "",
       false,
       false,
       false,
       false,
       false,
       true},
      {"lost sign-in while offline", false, false, {}, Ev::RECOVERY, "", "", false, false, false},
      {"lost sign-in on the title", true, true, {}, Ev::RECOVERY, "", "", false, false, false},
      {"conflict",
       false,
       true,
       {},
       Ev::CONFLICT,
       "ui.error.session_conflict.title",
       "ui.to_menu.label",
       false,
       false,
       true},
      {"conflict on the title", true, true, {}, Ev::CONFLICT, "", "", false, false, false},
      {"signed out",
       false,
       true,
       {},
       Ev::SIGNED_OUT,
       "ui.error.signed_out.title",
       "ui.to_menu.label",
       false,
       false,
       true},
      {"save failed",
       false,
       true,
       {},
       Ev::SAVE_FAILED,
       "ui.error.save_failed.title",
       "ui.cancel.label",
       true,
       false,
       false},
      {"save failed offline", false, false, {}, Ev::SAVE_FAILED, "", "", false, false, false},
      {"save failed on the title", true, true, {}, Ev::SAVE_FAILED, "", "", false, false, false},
      {"refresh failed on the title",
       true,
       true,
       {},
       Ev::REFRESH_FAILED,
       "ui.error.cannot_connect.title",
       "ui.cancel.label",
       true,
       false,
       false},
      {"resume check failed",
       false,
       true,
       {},
       Ev::RESUME_FAILED,
       "ui.error.cannot_connect.title",
       "ui.cancel.label",
       true,
       false,
       false},
      {"degraded", false, true, {}, Ev::DEGRADED, "", "", false, false, false},
      // Replacement.
      {"lost sign-in over cannot-connect",
       false,
       true,
       {Ev::REFRESH_FAILED},
       Ev::RECOVERY,
       "ui.error.session_expired.title",
       "ui.cancel.label",
       true,
       true,
       false},
      {"lost sign-in over save failed",
       false,
       true,
       {Ev::SAVE_FAILED},
       Ev::RECOVERY,
       "ui.error.session_expired.title",
       "ui.cancel.label",
       true,
       true,
       false},
      {"conflict over lost sign-in",
       false,
       true,
       {Ev::RECOVERY},
       Ev::CONFLICT,
       "ui.error.session_conflict.title",
       "ui.to_menu.label",
       false,
       false,
       true},
      {"signed out over save failed",
       false,
       true,
       {Ev::SAVE_FAILED},
       Ev::SIGNED_OUT,
       "ui.error.signed_out.title",
       "ui.to_menu.label",
       false,
       false,
       true},
      {"signed out never over conflict",
       false,
       true,
       {Ev::CONFLICT},
       Ev::SIGNED_OUT,
       "ui.error.session_conflict.title",
       "ui.to_menu.label",
       false,
       false,
       true},
      {"lost sign-in never over conflict",
       false,
       true,
       {Ev::CONFLICT},
       Ev::RECOVERY,
       "ui.error.session_conflict.title",
       "ui.to_menu.label",
       false,
       false,
       true},
      {"save failed never over cannot-connect",
       false,
       true,
       {Ev::REFRESH_FAILED},
       Ev::SAVE_FAILED,
       "ui.error.cannot_connect.title",
       "ui.cancel.label",
       true,
       false,
       false},
      {"cannot-connect never over save failed",
       false,
       true,
       {Ev::SAVE_FAILED},
       Ev::REFRESH_FAILED,
       "ui.error.save_failed.title",
       "ui.cancel.label",
       true,
       false,
       false},
      {"cannot-connect never over lost sign-in",
       false,
       true,
       {Ev::RECOVERY},
       Ev::REFRESH_FAILED,
       "ui.error.session_expired.title",
       "ui.cancel.label",
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerWorld w(c.on_title);
    w.runs->online = c.online;
    w.session->oauth = c.oauth;
    w.session->steam_offline = c.steam_offline;
    for (Ev e : c.before) fire(w, e);
    // Set after the earlier events and right before the tested one, so it can only bear on the
    // latter.
    w.runs->unauthenticated_offline_possible = c.offline_possible;
    // Earlier events leave calls behind. In "conflict over lost sign-in" the first event already
    // tries the offline switch, and without this clearing the last check would find that call
    // although the tested event is the conflict.
    w.runs->calls.clear();
    fire(w, c.event);
    w.h.step();
    EXPECT_EQ(w.key(), c.title_key);
    // Looks at the first character, which is the terminating zero for "", so the pointer must
    // never be null. The button checks are skipped when nothing is expected, since only a shown
    // popup has a meaningful label and quit button.
    if (*c.title_key) {
      EXPECT_TRUE(w.popup().is_active());
      EXPECT_EQ(w.popup().dismiss_button().text(), c.dismiss_label);
      EXPECT_TRUE(w.popup().dismiss_button().visible());
      EXPECT_EQ(w.popup().quit_button().visible(), c.quit);
    } else {
      EXPECT_FALSE(w.popup().is_active());
    }
    // Checked for every row, shown or not, so that a replaced message must also give up its flag:
    // after "conflict over lost sign-in" the recovery flag is down and the kick flag is up.
    EXPECT_EQ(w.layer().recovery_popup_active(), c.recovery_flag);
    EXPECT_EQ(w.layer().kick_popup_active(), c.kick_flag);
    // The switch to offline play is tried first, wherever the player is.
    EXPECT_EQ(w.runs->called("unauthenticated"), c.event == Ev::RECOVERY);
  }
}

// Each row puts one message up on the shop and then either fires a second event or, without a
// hider, presses the popup's button. Events that hide a message do so silently, while the button
// also emits session_popup_dismissed and, for the conflict and the sign-out, leads to the title.
TEST(ConnectionLossLayer, WhatHidesAMessageAndWhatDismissingItDoes) {
  struct Case {
    const char* name;
    Ev shown;
    bool online;              // when the hiding event comes
    std::optional<Ev> hider;  // none: the dismiss button
    bool still_up;
    bool back_online_call;
    bool emits_dismissed;
    const char* screen_after;
  };
  const std::vector<Case> cases = {
      {"restored hides cannot-connect", Ev::REFRESH_FAILED, true, Ev::RESTORED, false, false, false, "shop"},
      {"restored hides save failed", Ev::SAVE_FAILED, true, Ev::RESTORED, false, false, false, "shop"},
      {"restored leaves the lost sign-in", Ev::RECOVERY, true, Ev::RESTORED, true, false, false, "shop"},
      {"restored leaves the conflict", Ev::CONFLICT, true, Ev::RESTORED, true, false, false, "shop"},
      {"recovered hides the lost sign-in", Ev::RECOVERY, true, Ev::RECOVERED, false, false, false, "shop"},
      {"recovered goes back online", Ev::RECOVERY, false, Ev::RECOVERED, false, true, false, "shop"},
      {"recovered leaves the sign-out", Ev::SIGNED_OUT, true, Ev::RECOVERED, true, false, false, "shop"},
      {"dismissing cannot-connect", Ev::REFRESH_FAILED, true, std::nullopt, false, false, true, "shop"},
      {"dismissing the lost sign-in", Ev::RECOVERY, true, std::nullopt, false, false, true, "shop"},
      {"dismissing the conflict", Ev::CONFLICT, true, std::nullopt, false, false, true, "title"},
      {"dismissing the sign-out", Ev::SIGNED_OUT, true, std::nullopt, false, false, true, "title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerWorld w;
    fire(w, c.shown);
    w.h.step();
    // Stops here if the message never came up, because every "is hidden" check below would then
    // pass without having tested anything.
    ASSERT_TRUE(w.layer().shows());
    // Changed only once the message is up, since a lost sign-in shows nothing while offline.
    // "recovered goes back online" needs both: the popup raised online, then online set to false,
    // so that the recovery has a reason to call "online".
    w.runs->online = c.online;
    w.runs->calls.clear();
    w.session->logged_in = c.shown != Ev::SIGNED_OUT;
    std::vector<std::string> dismissed_on;
    // Notes the screen at the moment of the signal, which proves the order and not just the
    // emission: dismissing the conflict must record "shop" although the row ends on "title". The
    // connection is declared after the list its lambda refers to, so it is destroyed first.
    ScopedConnection heard = w.bus().session_popup_dismissed.connect([&] { dismissed_on.push_back(w.screen_name()); });
    if (c.hider)
      fire(w, *c.hider);
    else
      w.popup().dismiss_button().pressed.emit();
    w.h.step(2);
    EXPECT_EQ(w.layer().shows(), c.still_up);
    EXPECT_EQ(w.popup().is_active(), c.still_up);
    // Only a recovery that comes while the run is offline may make this call; the same recovery
    // with online still true must leave the service alone.
    EXPECT_EQ(w.runs->called("online"), c.back_online_call);
    EXPECT_EQ(dismissed_on, c.emits_dismissed ? std::vector<std::string>{"shop"} : std::vector<std::string>{})
        << "emitted before the way back to the title";
    EXPECT_EQ(w.screen_name(), c.screen_after);
    if (c.emits_dismissed) {
      EXPECT_FALSE(w.layer().kick_popup_active());
      EXPECT_FALSE(w.layer().recovery_popup_active());
    }
  }
}

TEST(ConnectionLossLayer, TheWayBackToTheTitleSaysWhetherAUserIsSignedIn) {
  for (const bool signed_in : {true, false}) {
    // The factory returns this type for "battle" as well, so the cast further down is valid on any
    // screen, and the name has to be asserted first to know that the data read is the title's.
    struct Title : GameState {
      Dict data;
      void enter(const Dict& d) override { data = d; }
    };
    EntryWorld w;
    w.start([](EntryScene& s) { s.make_screen = [](const std::string&) { return std::make_unique<Title>(); }; });
    w.h.step(2);
    w.screen()->request_transition("battle");
    w.h.step();
    w.bus().session_conflict.emit();
    // Set between the conflict and the press. Both rounds start from the same value, so a layer
    // that remembered the sign-in state when the conflict came would pass the same data twice and
    // fail one of them.
    w.session->logged_in = signed_in;
    // No frame is stepped after the press: the change of screen and the new screen's enter() have
    // to happen inside the emission.
    w.scene->connection_layer().popup().dismiss_button().pressed.emit();
    ASSERT_EQ(w.screen_name(), "title");
    EXPECT_EQ(static_cast<Title*>(w.screen())->data, (Dict{{"logged_in", signed_in}}));
  }
}

// Each row scripts the answers of the probe and of the profile re-read, sends the game through a
// resume or a focus change, and then compares how often each was asked and what the run service
// was told. The gate tries at most twice before it gives up and sets the run offline.
TEST(ConnectionLossLayer, ResumeGate) {
  const Dict ok{{"ok", true}};
  const Dict down{{"ok", false}};
  // Carries ok as true on purpose: a gate that looked at "ok" alone would take this server for
  // reachable.
  const Dict maintenance{{"ok", true}, {"maintenance", true}};
  // The two are not equal: a resume starts the gate whatever the profile's age, a regained focus
  // only when the profile is stale.
  enum class Trigger { RESUMED, FOCUS };
  struct Case {
    const char* name;
    Trigger trigger;
    std::vector<Dict> probes;
    std::vector<bool> refreshes;
    bool online_before = true;
    // Expected.
    int probe_calls = 0;
    // An attempt is a probe and, only if that is good, a re-read of the profile; a failure of
    // either uses the attempt up. So "second probe answers" counts 2 probes and 1 re-read, while
    // "profile re-read fails twice" counts 2 and 2 and ends offline.
    int refresh_calls = 0;
    // The complete list of calls in order, so an empty one demands that the run service is not
    // touched at all.
    std::vector<std::string> calls{};
    // Setup variations.
    bool stale = false;
    // Rows reach these by position as well: "no provider" ends in false, true, false, false, so it
    // is signed in and only has_provider is off. With nothing to probe, that row goes straight to
    // "online".
    bool logged_in = true;
    bool recovery_needed = false;
    bool has_provider = true;
  };
  const std::vector<Case> cases = {
      {"reachable", Trigger::RESUMED, {ok}, {true}, true, 1, 1, {}},
      {"reachable while offline goes online", Trigger::RESUMED, {ok}, {true}, false, 1, 1, {"online"}},
      {"reachable, sign-in still lost", Trigger::RESUMED, {ok}, {true}, false, 1, 1, {}, false, true, true},
      {"unreachable continues offline", Trigger::RESUMED, {down, down}, {}, true, 2, 0, {"set_online:false"}},
      {"maintenance counts as unreachable",
       Trigger::RESUMED,
       {maintenance, maintenance},
       {},
       true,
       2,
       0,
       {"set_online:false"}},
      {"second probe answers", Trigger::RESUMED, {down, ok}, {true}, true, 2, 1, {}},
      {"profile re-read fails twice", Trigger::RESUMED, {ok, ok}, {false, false}, true, 2, 2, {"set_online:false"}},
      {"focus with a fresh profile", Trigger::FOCUS, {ok}, {true}, true, 0, 0, {}},
      {"focus with a stale profile", Trigger::FOCUS, {ok}, {true}, true, 1, 1, {}, true},
      {"nobody signed in", Trigger::RESUMED, {ok}, {true}, true, 0, 0, {}, false, false},
      {"no provider", Trigger::RESUMED, {}, {}, false, 0, 0, {"online"}, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerWorld w;
    auto& probe = w.runs->provider.probe;
    // Reset once the world is running, so that the counts below belong to the gate alone.
    probe.reset();
    probe.queued.assign(c.probes.begin(), c.probes.end());
    // The failing answer stands behind the queued ones, so a gate that asks more often than the
    // row foresees gets a refusal and shows up in the counts, not as a success. The re-read below
    // is set up the same way.
    probe.immediate = down;
    w.profile->resume_refresh.reset();
    w.profile->resume_refresh.queued.assign(c.refreshes.begin(), c.refreshes.end());
    w.profile->resume_refresh.immediate = false;
    w.profile->stale = c.stale;
    w.session->logged_in = c.logged_in;
    w.session->recovery_needed = c.recovery_needed;
    w.runs->has_provider = c.has_provider;
    w.runs->online = c.online_before;
    // Comes last in the setup, because the calls are compared as a whole list and anything left
    // from start-up would break the match.
    w.runs->calls.clear();
    // The comma operator runs its left side first, so the game really leaves before it returns,
    // and both calls stay one statement under the if.
    if (c.trigger == Trigger::RESUMED)
      w.h.os().notify_background(true), w.h.os().notify_background(false);
    else
      w.h.os().notify_focus(false), w.h.os().notify_focus(true);
    w.h.step(3);
    EXPECT_EQ(probe.calls, c.probe_calls);
    EXPECT_EQ(w.profile->resume_refresh.calls, c.refresh_calls);
    EXPECT_EQ(w.runs->calls, c.calls);
    EXPECT_FALSE(w.layer().shows()) << "offline play goes on without a word";
    EXPECT_FALSE(w.layer().resume_gate_running());
  }
}

TEST(ConnectionLossLayer, OneGateAtATimeAndNoneWhileTheTitleChecks) {
  {
    SCOPED_TRACE("two focus events in quick succession");
    LayerWorld w;
    // Needed for this trigger: with a fresh profile a focus change starts no gate, and the count
    // of one below could not be reached.
    w.profile->stale = true;
    auto& probe = w.runs->provider.probe;
    probe.reset();  // each probe waits for the test
    w.h.os().notify_focus(false);
    w.h.os().notify_focus(true);
    w.h.os().notify_focus(false);
    w.h.os().notify_focus(true);
    w.h.step();
    // The second focus change arrives while the first gate still waits for its probe and is
    // dropped. It is not kept for later either, since the probe count is still 1 after the answer.
    EXPECT_EQ(w.layer().resume_gates_started(), 1);
    EXPECT_TRUE(w.layer().resume_gate_running());
    probe.answer(Dict{{"ok", true}});
    w.h.step();
    EXPECT_FALSE(w.layer().resume_gate_running());
    EXPECT_EQ(probe.calls, 1);
  }
  for (const std::optional<bool> done : {std::optional<bool>(false), std::optional<bool>(true)}) {
    SCOPED_TRACE(*done ? "the title's checks are done" : "the title still checks");
    LayerWorld w(true);
    static_cast<CheckingScreen*>(w.screen())->checks_done = done;
    w.h.os().notify_background(true);
    w.h.os().notify_background(false);
    w.h.step();
    // False means the title is still checking the connection itself, so no gate starts; true lets
    // the same resume start one.
    EXPECT_EQ(w.layer().resume_gates_started(), *done ? 1 : 0);
  }
  {
    SCOPED_TRACE("a kick popup is up");
    LayerWorld w;
    // The conflict's popup already leads back to the title, and the resume that follows must not
    // start a gate behind it.
    w.bus().session_conflict.emit();
    w.h.os().notify_background(true);
    w.h.os().notify_background(false);
    w.h.step();
    EXPECT_EQ(w.layer().resume_gates_started(), 0);
  }
}

TEST(ConnectionLossLayer, WithoutOfflinePlayTheGateAsksToRetry) {
  LayerWorld w;
  // The one switch that changes the outcome: where a failed gate would otherwise set the run
  // offline in silence, it now has to put up a popup with a retry button.
  w.runs->offline_enabled = false;
  auto& probe = w.runs->provider.probe;
  probe.reset();
  // A standing answer with nothing queued, so both attempts of every gate fail until the test
  // replaces it.
  probe.immediate = Dict{{"ok", false}};
  int dismissed = 0;
  ScopedConnection heard = w.bus().session_popup_dismissed.connect([&] { ++dismissed; });
  w.h.os().notify_background(true);
  w.h.os().notify_background(false);
  w.h.step();
  ASSERT_TRUE(w.layer().resume_gate_popup_active());
  EXPECT_EQ(w.key(), "ui.error.cannot_connect.title");
  EXPECT_EQ(w.popup().dismiss_button().text(), "ui.retry.label");
  EXPECT_TRUE(w.popup().quit_button().visible());
  EXPECT_EQ(probe.calls, 2);

  // Retry: the gate runs again and the popup stays while it fails.
  w.popup().dismiss_button().pressed.emit();
  w.h.step();
  // The first gate used 2 probes and the retry runs a whole new gate with 2 more, hence 4.
  EXPECT_EQ(probe.calls, 4);
  EXPECT_TRUE(w.layer().shows());
  // Reachable again: the retry popup goes, without the hub hearing of a dismissal.
  probe.immediate = Dict{{"ok", true}};
  w.popup().dismiss_button().pressed.emit();
  w.h.step();
  EXPECT_FALSE(w.layer().shows());
  EXPECT_FALSE(w.layer().resume_gate_popup_active());
  // Covers both presses: in this mode the button means "try again", so neither the failed nor the
  // successful retry may count as a dismissal, though the same button emits one for the other
  // messages.
  EXPECT_EQ(dismissed, 0);
  EXPECT_EQ(w.session->logged_in, true);
}

}  // namespace
}  // namespace kelvari

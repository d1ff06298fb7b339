/*
 * Turns connection, session and resume events into calls to show or hide a single popup, with
 * three flags deciding which event may replace what is up. The flags mark a lost sign-in, a forced
 * return to the title and a retry popup. The handlers test them before they show or hide, so a new
 * message must set and clear the right ones itself. Dismissal comes back through on_dismissed,
 * which either reruns the resume gate or closes the popup and, after a kick, changes to the title.
 * The gate is a coroutine, so state it read before a wait may have changed after it.
 */
#include "game/presentation/entry/connection_loss_layer.h"

#include "engine/core/os/os_services.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/run/data_provider.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {
constexpr const char* TO_MENU_LABEL = "ui.to_menu.label";
constexpr const char* RETRY_LABEL = "ui.retry.label";
constexpr const char* CANCEL_LABEL = BlockingPopup::DEFAULT_DISMISS_LABEL;
}  // namespace

// The offline Steam client is tested first, so its message wins even when the session is also an
// OAuth one.
MessageKeys session_recovery_message(const EntrySession& session) {
  if (session.steam_client_offline()) return messages::STEAM_OFFLINE;
  if (session.is_oauth_session()) return messages::SESSION_LOST;
  return messages::SESSION_EXPIRED;
}

const NodeClass& ConnectionLossLayer::static_class() {
  static const NodeClass cls = NodeClass::define<ConnectionLossLayer>("ConnectionLossLayer", [](NodeClass&) {});
  return cls;
}

ConnectionLossLayer::ConnectionLossLayer() {
  set_name("ConnectionLossLayer");
  std::unique_ptr<BlockingPopup> made = instance_widget<BlockingPopup>(common_scenes::BLOCKING_POPUP);
  // Without a usable scene a plain popup takes its place, so the other methods use _popup without
  // a null check.
  _popup = made ? add_child(std::move(made)) : make_child<BlockingPopup>();
  _popup->set_name("ConnectionPopup");
  set_visible(false);
}

void ConnectionLossLayer::subscribe(EntryScene& scene) {
  _scene = &scene;
  // Clearing first lets a second call replace the connections instead of doubling every handler. A
  // bus or session absent now stays unconnected until the next call.
  _subscriptions.clear();
  if (SignalBus* bus = SignalBus::find()) {
    // A degraded connection alone is no reason to interrupt the player.
    _subscriptions += bus->connection_restored.connect([this] { on_connection_restored(); });
    _subscriptions += bus->session_conflict.connect([this] { on_session_conflict(); });
    _subscriptions += bus->profile_save_failed.connect([this] { on_profile_save_failed(); });
    _subscriptions += bus->profile_refresh_failed.connect([this] { on_cannot_connect(); });
    _subscriptions += bus->resume_verification_failed.connect([this] { on_cannot_connect(); });
  }
  if (EntrySession* session = entry_session()) {
    _subscriptions += session->session_recovery_needed.connect([this] { on_session_recovery_needed(); });
    _subscriptions += session->session_recovered.connect([this] { on_session_recovered(); });
    _subscriptions += session->session_signed_out.connect([this] { on_session_signed_out(); });
  }
  _subscriptions += _popup->dismissed.connect([this] { on_dismissed(); });
  OsServices& os = os_services();
  _subscriptions += os.resumed_from_background.connect([this] { on_resumed(); });
  _subscriptions += os.focus_changed.connect([this](bool focused) {
    if (focused) on_focus_gained();
  });
}

void ConnectionLossLayer::show(Message message, MessageKeys keys, const char* dismiss_label, bool quit) {
  _message = message;
  _shows = true;
  set_visible(true);
  _popup->show_message(keys.title, keys.body, true, dismiss_label, quit);
}

// Leaves the recovery and kick flags alone; callers that end those states clear them themselves.
void ConnectionLossLayer::hide() {
  _message = Message::NONE;
  _shows = false;
  // A hidden retry popup can no longer be dismissed into another gate.
  _resume_gate_popup_active = false;
  _popup->set_visible(false);
  set_visible(false);
}

void ConnectionLossLayer::on_session_recovery_needed() {
  EntryRuns* runs = entry_runs();
  EntrySession* session = entry_session();
  // Offline play first, wherever the player is: with the offline set's
  // boards at hand nothing needs saying.
  if (runs) runs->begin_unauthenticated_offline_session();
  // Tested after the offline start above, which therefore runs even on the title or under a kick
  // popup, where no message follows.
  if (_kick_popup_active || !_scene || !_scene->current_state() || _scene->on_title()) return;
  if (runs && !runs->session_online()) return;
  if (!session) return;
  // A save or connection message gives way to the lost sign-in, and a repeated loss shows again
  // with keys chosen afresh for the session.
  if (_shows && _message != Message::SAVE_FAILED && _message != Message::CANNOT_CONNECT &&
      _message != Message::SESSION_LOST)
    return;
  _recovery_popup_active = true;
  _resume_gate_popup_active = false;
  show(Message::SESSION_LOST, session_recovery_message(*session), CANCEL_LABEL, true);
}

bool ConnectionLossLayer::kick(Message message, MessageKeys keys) {
  // The first kick wins: a sign-out arriving while a conflict is up changes nothing. On the title
  // there is nowhere to send the player.
  if (_kick_popup_active || !_scene || _scene->on_title()) return false;
  // Replaces any other message: the lost sign-in no longer matters once the
  // player is leaving for the title.
  _recovery_popup_active = false;
  _resume_gate_popup_active = false;
  _kick_popup_active = true;
  show(message, keys, TO_MENU_LABEL, false);
  return true;
}

void ConnectionLossLayer::on_session_conflict() { kick(Message::SESSION_CONFLICT, messages::SESSION_CONFLICT); }

void ConnectionLossLayer::on_session_signed_out() { kick(Message::SIGNED_OUT, messages::SIGNED_OUT); }

void ConnectionLossLayer::on_profile_save_failed() {
  if (_kick_popup_active || _recovery_popup_active || _shows || !_scene || _scene->on_title()) return;
  const EntryRuns* runs = entry_runs();
  // Offline, the profile is journaled: nothing was lost.
  if (runs && !runs->session_online()) return;
  show(Message::SAVE_FAILED, messages::SAVE_FAILED, CANCEL_LABEL, true);
}

void ConnectionLossLayer::on_cannot_connect() {
  if (_kick_popup_active || _recovery_popup_active || _shows) return;
  show(Message::CANNOT_CONNECT, messages::CANNOT_CONNECT, CANCEL_LABEL, true);
}

void ConnectionLossLayer::on_connection_restored() {
  // A restored connection closes a save or connection message, the retry popup included, but
  // doesn't bring back a lost sign-in.
  if (_recovery_popup_active || _kick_popup_active) return;
  if (_shows) hide();
}

void ConnectionLossLayer::on_session_recovered() {
  EntryRuns* runs = entry_runs();
  if (runs && !runs->session_online()) runs->begin_online_session();
  // Cleared even under a kick popup, which itself stays up until dismissed.
  _recovery_popup_active = false;
  if (!_kick_popup_active && _shows) hide();
}

void ConnectionLossLayer::on_dismissed() {
  // Here dismissing means retry: the flag stays set, so a gate that reaches the backend knows to
  // close the popup.
  if (_resume_gate_popup_active) {
    run_resume_gate().detach();
    return;
  }
  _recovery_popup_active = false;
  hide();
  if (SignalBus* bus = SignalBus::find()) bus->session_popup_dismissed.emit();
  // The kick flag outlasts the signal above, so a handler of it still sees the kick as active and
  // no second kick can start from there.
  if (!_kick_popup_active) return;
  _kick_popup_active = false;
  if (_scene && !_scene->on_title()) {
    const EntrySession* session = entry_session();
    _scene->change_to("title", Dict{{"logged_in", session && session->is_logged_in()}});
  }
}

void ConnectionLossLayer::on_resumed() { run_resume_gate().detach(); }

void ConnectionLossLayer::on_focus_gained() {
  const EntryProfile* profile = entry_profile();
  // Focus changes are frequent, so only a stale profile starts the gate; a return from the
  // background always tries it.
  if (profile && profile->is_profile_snapshot_stale()) run_resume_gate().detach();
}

Task<> ConnectionLossLayer::run_resume_gate() {
  co_await owned_by(lifetime());
  if (_resume_gate_running || _kick_popup_active) co_return;
  if (_scene && _scene->on_title()) {
    const GameState* title = _scene->current_state();
    // On the title the gate holds back while startup checks run. A state that gives no answer
    // counts as done.
    if (!title || !title->startup_checks_done().value_or(true)) co_return;
  }
  const EntrySession* session = entry_session();
  if (!session || !session->is_logged_in()) co_return;
  ++_gates_started;
  _resume_gate_running = true;
  // Resets the flag if the coroutine ends or is destroyed during the wait, which would otherwise
  // block later gates. The weak pointer keeps it from writing into a layer that is already gone.
  struct Clear {
    bool* flag;
    std::weak_ptr<const void> life;
    ~Clear() {
      if (!life.expired()) *flag = false;
    }
  } clear{&_resume_gate_running, lifetime()};
  const bool reachable = co_await confirm_backend_reachable();
  _resume_gate_running = false;
  EntryRuns* runs = entry_runs();
  if (reachable) {
    if (_resume_gate_popup_active) hide();
    // While the sign-in still needs recovery, a reachable backend isn't enough to go online;
    // on_session_recovered does that later.
    if (runs && !runs->session_online() && !session->is_recovery_needed()) runs->begin_online_session();
    co_return;
  }
  if (!runs || runs->offline_sessions_enabled()) {
    // Play simply goes on offline; a run that began online is no longer trusted.
    if (runs) runs->set_session_online(false);
    co_return;
  }
  // Outranked by a sign-in or session message that came up meanwhile.
  if (_kick_popup_active || _recovery_popup_active) co_return;
  show(Message::CANNOT_CONNECT, messages::CANNOT_CONNECT, RETRY_LABEL, true);
  // Set only once the retry popup is shown, since it changes what the next dismissal does.
  _resume_gate_popup_active = true;
}

Task<bool> ConnectionLossLayer::confirm_backend_reachable() {
  co_await owned_by(lifetime());
  EntryRuns* runs = entry_runs();
  DataProvider* provider = runs ? runs->data_provider() : nullptr;
  // With no provider there is nothing to probe, and the gate treats the backend as reachable.
  if (!provider) co_return true;
  for (int attempt = 0; attempt < RESUME_ATTEMPTS; ++attempt) {
    const Dict answer = co_await provider->check_connectivity();
    // An answer without "ok" passes, while {"ok": true, "maintenance": true} uses up an attempt.
    // With two attempts, two such answers make the result false.
    if (!dict_bool(answer, "ok", true) || dict_bool(answer, "maintenance", false)) continue;
    EntryProfile* profile = entry_profile();
    if (!profile) continue;
    const bool refreshed = co_await profile->refresh_profile_for_resume();
    if (refreshed) co_return true;
  }
  co_return false;
}

}  // namespace kelvari

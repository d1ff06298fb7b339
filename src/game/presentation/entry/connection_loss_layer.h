#pragma once
// The one place where connection and session trouble becomes a popup: the
// signal hub's connection, conflict and profile signals and the session's
// recovery and sign-out signals each map to one message of a single blocking
// popup above every screen. At most one message shows; a session conflict or
// sign-out outranks everything and leads back to the title once dismissed;
// a lost sign-in outranks the save and connection messages and survives a
// restored connection.
//
// The layer also runs the resume gate: back from the background (or focused
// again with a stale profile) it confirms the backend before play goes on
// online, and otherwise lets the session continue offline.

#include <string>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/canvas_item.h"

namespace kelvari {

class BlockingPopup;
class EntryScene;
class EntrySession;

// A message's title and body keys.
struct MessageKeys {
  const char* title;
  const char* body;
};
namespace messages {
inline constexpr MessageKeys CANNOT_CONNECT{"ui.error.cannot_connect.title", "ui.error.cannot_connect.body"};
inline constexpr MessageKeys SAVE_FAILED{"ui.error.save_failed.title", "ui.error.save_failed.body"};
inline constexpr MessageKeys SESSION_CONFLICT{"ui.error.session_conflict.title", "ui.error.session_conflict.body"};
inline constexpr MessageKeys SESSION_EXPIRED{"ui.error.session_expired.title", "ui.error.session_expired.body"};
inline constexpr MessageKeys SESSION_LOST{"ui.error.session_lost.title", "ui.error.session_lost.body"};
inline constexpr MessageKeys SIGNED_OUT{"ui.error.signed_out.title", "ui.error.signed_out.body"};
inline constexpr MessageKeys STEAM_OFFLINE{"ui.error.steam_offline.title", "ui.error.steam_offline.body"};
}  // namespace messages

// The lost sign-in message for the session at hand: the Steam client that
// reports its user offline, a Google or Apple session, or any other.
MessageKeys session_recovery_message(const EntrySession& session);

class ConnectionLossLayer : public CanvasLayer {
  KELVARI_NODE(ConnectionLossLayer, CanvasLayer)

 public:
  enum class Message { NONE, SESSION_LOST, SESSION_CONFLICT, SIGNED_OUT, SAVE_FAILED, CANNOT_CONNECT };
  static constexpr int RESUME_ATTEMPTS = 2;

  ConnectionLossLayer();

  // Subscribes to the hub, the session and the window's lifecycle notices;
  // `scene` answers which screen is live and takes the player to the title.
  void subscribe(EntryScene& scene);
  void unsubscribe() { _subscriptions.clear(); }

  BlockingPopup& popup() { return *_popup; }
  // The layer shows exactly while its popup is meant to be up.
  bool shows() const { return _shows; }
  Message message() const { return _message; }
  bool recovery_popup_active() const { return _recovery_popup_active; }
  bool kick_popup_active() const { return _kick_popup_active; }
  bool resume_gate_running() const { return _resume_gate_running; }
  bool resume_gate_popup_active() const { return _resume_gate_popup_active; }
  int resume_gates_started() const { return _gates_started; }

  // The events, as the subscriptions deliver them.
  void on_session_recovery_needed();
  void on_session_conflict();
  void on_session_signed_out();
  void on_profile_save_failed();
  void on_cannot_connect();
  void on_connection_restored();
  void on_session_recovered();
  void on_dismissed();
  void on_resumed();
  void on_focus_gained();

  // Confirms the backend (two probes at most, each followed by a profile
  // re-read); then online, offline or the retry popup. One at a time.
  Task<> run_resume_gate();

 private:
  void show(Message message, MessageKeys keys, const char* dismiss_label, bool quit);
  void hide();
  bool kick(Message message, MessageKeys keys);
  Task<bool> confirm_backend_reachable();

  EntryScene* _scene = nullptr;
  BlockingPopup* _popup = nullptr;
  Message _message = Message::NONE;
  bool _shows = false;
  bool _recovery_popup_active = false;
  bool _kick_popup_active = false;
  bool _resume_gate_running = false;
  bool _resume_gate_popup_active = false;
  int _gates_started = 0;
  ConnectionSet _subscriptions;
};

}  // namespace kelvari

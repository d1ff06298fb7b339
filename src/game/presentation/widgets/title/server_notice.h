#pragma once
// The backend's notice for every player, over every screen: polls the
// connectivity probe on a schedule (also while the game is paused) and shows
// an active notice, or the forced-update message, in a blocking popup. Texts
// come from the server and are shown literally; a title or body may be a JSON
// object with one text per locale.

#include <functional>
#include <set>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/task.h"
#include "engine/ui/control.h"

namespace kelvari {

class BlockingPopup;
class DataProvider;

class ServerNotice : public Control {
  KELVARI_NODE(ServerNotice, Control)

 public:
  static constexpr double INITIAL_POLL_DELAY = 15.0;
  static constexpr double DEFAULT_POLL_SECONDS = 120.0;
  static constexpr double MIN_POLL_SECONDS = 30.0;
  static constexpr double MAX_POLL_SECONDS = 1800.0;
  static constexpr const char* DISMISS_LABEL = "ui.maintenance.notice_dismiss";
  static constexpr char SIGNATURE_SEPARATOR = '\x1f';

  ServerNotice();

  // Where the probe goes; unset, the provider of the service registry.
  std::function<DataProvider*()> provider_source;
  // The entry scene's own blocking popup holds the notice back; unset, none.
  std::function<bool()> has_blocking_popup;

  const Dict& current_notice() const { return _notice; }
  const std::string& shown_signature() const { return _shown_signature; }
  double time_to_next_poll() const { return _next_poll; }
  bool is_polling() const { return _polling; }
  BlockingPopup& popup() { return *_popup; }

  // The interval that follows a notice (120 s without one).
  static double poll_interval(const Dict& notice);
  // The text for `locale`: plain, or picked from a JSON object of texts.
  static std::string resolve_text(const Dict& raw, const std::string& locale);
  static std::string signature(const Dict& notice, const std::string& locale);
  bool is_dismissed(const Dict& notice) const;

 protected:
  void on_enter_tree() override;
  void process(double delta) override;

 private:
  Task<> poll();
  void refresh_display();
  void dismiss();

  BlockingPopup* _popup = nullptr;
  Dict _notice = Dict::object();
  std::string _shown_signature;
  // Notices without an id cannot be stored; they stay dismissed for this session.
  std::set<std::string> _dismissed_this_session;
  bool _polling = false;
  double _next_poll = INITIAL_POLL_DELAY;
};

}  // namespace kelvari

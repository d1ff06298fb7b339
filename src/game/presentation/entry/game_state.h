#pragma once
// GameState: the base of every screen. A screen never makes another screen:
// it asks the entry scene for a named transition, with a dictionary of data,
// and the entry scene ends it (`exit`, then discarded at the end of the frame)
// and enters the next one. Screens fill the whole canvas.

#include <optional>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace kelvari {

class GameState : public Control {
  KELVARI_NODE(GameState, Control)

 public:
  GameState();

  // Called once the screen is attached; the entry scene does not wait for it.
  virtual void enter(const Dict& data) { (void)data; }
  // Called just before the screen is discarded.
  virtual void exit() {}
  // The transition name this screen was entered under ("title", "shop", ...).
  const std::string& state_name() const { return _state_name; }
  void set_state_name(std::string name) { _state_name = std::move(name); }

  // Emits transition_requested with the same two values.
  void request_transition(const std::string& target, const Dict& data = Dict::object());
  Signal<std::string, Dict> transition_requested;

  // Only the title offers these: its own blocking popup, which holds the
  // server notice back, and whether its start-up checks have finished (the
  // resume gate waits for them). Nothing for every other screen.
  virtual std::optional<bool> is_blocking_popup_visible() const { return std::nullopt; }
  virtual std::optional<bool> startup_checks_done() const { return std::nullopt; }

 private:
  std::string _state_name;
};

}  // namespace kelvari

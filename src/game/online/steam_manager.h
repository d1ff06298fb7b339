#pragma once
// The Steam client as the rest of the game needs it: whether it runs, the
// player's Steam id and online state, the Steam Deck, the client's language
// and its floating keyboard for text fields. It pumps the client's callbacks
// once a frame, which the ticket sign-in relies on. Without the SDK plug-in
// every answer is negative or empty.
//
// The keyboard's text field lives in the interface layer, which hands over a
// GamepadTextField (its visibility and its rectangle in window pixels) and
// tells the manager when the controller is in use.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "engine/core/math2d.h"
#include "engine/core/os/os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "game/online/steam_sdk.h"
#include "game/services/platform_client.h"

namespace kelvari::online {

// A text field as the interface layer describes it to the floating keyboard.
class GamepadTextField {
 public:
  virtual ~GamepadTextField() = default;
  virtual bool is_visible() const = 0;
  // The field's rectangle in window pixels (canvas and window stretch applied).
  virtual Rect2 window_rect() const = 0;
};

struct SteamManagerSettings {
  SteamSdk* sdk = nullptr;         // nullptr: the registry's SteamSdk, when there is one
  OsServices* os = nullptr;        // nullptr: the registry's
  Scheduler* scheduler = nullptr;  // whose frames pump the callbacks
  // Whether a controller is in use; the interface layer sets it. Unset: no.
  std::function<bool()> is_using_controller{};
};

class SteamManager : public PlatformPersona {
 public:
  static constexpr int FLOATING_KEYBOARD_SINGLE_LINE = 0;
  // The profile finds the persona in the registry without knowing this class.
  using ServiceFaces = std::tuple<PlatformPersona>;

  explicit SteamManager(SteamManagerSettings settings = {});
  ~SteamManager() override;
  SteamManager(const SteamManager&) = delete;
  SteamManager& operator=(const SteamManager&) = delete;

  bool is_steam_running = false;
  bool is_steam_deck = false;
  uint64_t steam_id = 0;

  Signal<> gamepad_keyboard_dismissed;

  bool is_steam_online() const;
  bool wants_gamepad_keyboard() const;
  bool show_gamepad_keyboard(const GamepadTextField& field);
  // The interface layer calls these for a field wired to the keyboard: on
  // focus the keyboard opens at the end of the frame; on the controller's
  // confirm press it opens at once, and true means the press was used up.
  void field_focused(std::weak_ptr<const GamepadTextField> field);
  bool field_confirm_pressed(const GamepadTextField& field);
  std::string get_game_language() const;
  // The running client's persona name; "" without a running client.
  std::string persona_name() const override;

  // The plug-in while the client runs, else nullptr: for the ticket sign-in,
  // the profile's persona read and the run summary's screenshot.
  SteamSdk* client() const { return is_steam_running ? _sdk : nullptr; }
  // The plug-in whether or not the client started (nullptr without one).
  SteamSdk* plugin() const { return _sdk; }
  Scheduler& scheduler() const { return _settings.scheduler ? *_settings.scheduler : Scheduler::main(); }
  void set_controller_query(std::function<bool()> query) { _settings.is_using_controller = std::move(query); }

  // One frame: pumps the client's callbacks while it runs. The manager runs
  // it by itself on its scheduler's frames.
  void process_frame();

 private:
  Task<void> pump();

  SteamManagerSettings _settings;
  SteamSdk* _sdk = nullptr;
  ConnectionSet _connections;
  Lifetime _life;
};

}  // namespace kelvari::online

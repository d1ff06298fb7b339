#pragma once
// The Steam client's SDK as the game sees it: the few calls the platform
// client and the ticket sign-in make. No binding to the real SDK lives here;
// a port provides one as a SteamSdk in the service registry. Without one the
// game runs as if Steam were absent (NullSteamSdk answers no to everything).
//
// Some calls are optional: an older SDK plug-in may lack them, and `offers`
// says which exist. Callers ask before they call.

#include <cstdint>
#include <string>

#include "engine/core/signal.h"

namespace kelvari::online {

enum class SteamOp {
  INPUT_INIT,
  STEAM_DECK,
  LOGGED_ON,
  BIG_PICTURE,
  FLOATING_KEYBOARD,
  GAME_LANGUAGE,
  KEYBOARD_DISMISSED,
};

class SteamSdk {
 public:
  virtual ~SteamSdk() = default;

  // False for the stand-in used when the game was shipped without the plug-in.
  virtual bool present() const { return true; }
  virtual bool offers(SteamOp op) const = 0;

  virtual bool steam_init() = 0;
  virtual uint64_t get_steam_id() = 0;
  virtual int64_t get_app_id() = 0;
  // A ticket handle, 0 when the client refuses; the ticket comes later
  // through `get_ticket_for_web_api`, while callbacks are pumped.
  virtual uint32_t get_auth_ticket_for_web_api(const std::string& identity) = 0;
  virtual void cancel_auth_ticket(uint32_t handle) = 0;
  virtual std::string get_persona_name() = 0;
  virtual void trigger_screenshot() = 0;
  // Delivers the client's pending callbacks and signals.
  virtual void run_callbacks() = 0;

  // Optional (see `offers`).
  virtual void input_init() {}
  virtual bool is_steam_running_on_steam_deck() { return false; }
  virtual bool logged_on() { return false; }
  virtual bool is_steam_in_big_picture_mode() { return false; }
  virtual bool show_floating_gamepad_text_input(int /*mode*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {
    return false;
  }
  virtual std::string get_current_game_language() { return ""; }

  // handle, result code, ticket size, ticket bytes.
  Signal<uint32_t, int, int, std::string> get_ticket_for_web_api;
  Signal<> floating_gamepad_text_input_dismissed;
};

// No client: every call answers no, nothing happens.
class NullSteamSdk : public SteamSdk {
 public:
  bool present() const override { return false; }
  bool offers(SteamOp) const override { return false; }
  bool steam_init() override { return false; }
  uint64_t get_steam_id() override { return 0; }
  int64_t get_app_id() override { return 0; }
  uint32_t get_auth_ticket_for_web_api(const std::string&) override { return 0; }
  void cancel_auth_ticket(uint32_t) override {}
  std::string get_persona_name() override { return ""; }
  void trigger_screenshot() override {}
  void run_callbacks() override {}
};

}  // namespace kelvari::online

/*
 * Starts the Steam client through the plug-in, keeps its callbacks pumped and answers the game's
 * questions about it. The constructor settles what is available; after that the queries first test
 * `is_steam_running`, which it sets only with a non-null `_sdk`. Optional SDK calls are made only
 * after `offers` has confirmed them, so an older plug-in gives the negative or empty answer.
 */
#include "game/online/steam_manager.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/services.h"

namespace kelvari::online {

namespace {
constexpr std::string_view COMPONENT = "SteamManager";

int cut(double v) { return static_cast<int>(std::trunc(v)); }
}  // namespace

SteamManager::SteamManager(SteamManagerSettings settings) : _settings(std::move(settings)) {
  SteamSdk* sdk = _settings.sdk ? _settings.sdk : services().find<SteamSdk>();
  // A plug-in that is not present counts as none. One that fails to start stays in `_sdk`, so
  // `plugin()` still returns it while `client()` gives nullptr.
  _sdk = sdk && sdk->present() ? sdk : nullptr;
  if (_sdk) {
    if (_sdk->steam_init()) {
      is_steam_running = true;
      steam_id = _sdk->get_steam_id();
      // The id is the player's public Steam id, never a secret.
      log_info(COMPONENT, "Steam Initialized! User ID: " + std::to_string(steam_id));
      if (_sdk->offers(SteamOp::INPUT_INIT)) _sdk->input_init();
      if (_sdk->offers(SteamOp::KEYBOARD_DISMISSED))
        _connections +=
            _sdk->floating_gamepad_text_input_dismissed.connect([this] { gamepad_keyboard_dismissed.emit(); });
      if (_sdk->offers(SteamOp::STEAM_DECK)) is_steam_deck = _sdk->is_steam_running_on_steam_deck();
    } else {
      log_info(COMPONENT, "Steam failed to initialize.");
    }
  }
  OsServices& os = _settings.os ? *_settings.os : os_services();
  // The environment can only turn the flag on, and does so even without a plug-in.
  if (os.environment("SteamDeck") == "1") is_steam_deck = true;
  if (is_steam_running) pump().detach();
}

SteamManager::~SteamManager() = default;

Task<void> SteamManager::pump() {
  // The loop has no exit of its own; tying it to `_life` is what ends this detached task when the
  // manager goes.
  co_await owned_by(_life);
  for (;;) {
    co_await next_frame(_settings.scheduler);
    process_frame();
  }
}

void SteamManager::process_frame() {
  if (is_steam_running && _sdk) _sdk->run_callbacks();
}

bool SteamManager::is_steam_online() const {
  return is_steam_running && _sdk->offers(SteamOp::LOGGED_ON) && _sdk->logged_on();
}

bool SteamManager::wants_gamepad_keyboard() const {
  if (!is_steam_running || !_sdk->offers(SteamOp::FLOATING_KEYBOARD)) return false;
  // On the Deck the floating keyboard is enough. Elsewhere a controller must be in use and Big
  // Picture on, and an unset controller query counts as no controller.
  if (is_steam_deck) return true;
  const bool controller = _settings.is_using_controller && _settings.is_using_controller();
  return controller && _sdk->offers(SteamOp::BIG_PICTURE) && _sdk->is_steam_in_big_picture_mode();
}

bool SteamManager::show_gamepad_keyboard(const GamepadTextField& field) {
  if (!wants_gamepad_keyboard() || !field.is_visible()) return false;
  const Rect2 r = field.window_rect();
  // Coordinates are cut toward zero to whole pixels, so 10.9 becomes 10.
  return _sdk->show_floating_gamepad_text_input(FLOATING_KEYBOARD_SINGLE_LINE, cut(r.position.x), cut(r.position.y),
                                                cut(r.size.x), cut(r.size.y));
}

void SteamManager::field_focused(std::weak_ptr<const GamepadTextField> field) {
  // Shown once the frame's focus changes have settled; a field freed meanwhile is skipped.
  std::weak_ptr<const void> life = _life.weak();
  // `life` is tested before anything is reached through `this`, because the manager may be
  // destroyed before the deferred call runs.
  scheduler().call_deferred([this, life, field = std::move(field)] {
    const auto alive = field.lock();
    if (!life.expired() && alive) show_gamepad_keyboard(*alive);
  });
}

bool SteamManager::field_confirm_pressed(const GamepadTextField& field) { return show_gamepad_keyboard(field); }

std::string SteamManager::get_game_language() const {
  if (!is_steam_running || !_sdk->offers(SteamOp::GAME_LANGUAGE)) return "";
  return _sdk->get_current_game_language();
}

std::string SteamManager::persona_name() const {
  SteamSdk* running = client();
  return running ? running->get_persona_name() : "";
}

}  // namespace kelvari::online

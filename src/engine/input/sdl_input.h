#pragma once
// The bridge from SDL to the engine's input: SDL events become InputEvents in
// interface coordinates, and SDL game controllers are opened, named, mapped,
// rumbled and followed as they come and go.

#include <SDL.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/screen_mapping.h"
#include "engine/core/signal.h"
#include "engine/input/input_event.h"

namespace kelvari {

uint16_t modifiers_from_sdl(uint16_t sdl_mod);

// Turns SDL events into input events. Keeps the small state SDL leaves to its
// users: finger ids to touch indices, and the last pointer position.
class SdlInputTranslator {
 public:
  // The window's one mapping (`place_canvas`); the host refreshes it whenever the window changes size.
  ScreenMapping mapping;

  // Nothing for events that are not input (window, quit, device notices) and
  // for SDL's own mouse events made from touches (the engine emulates those).
  std::optional<InputEvent> translate(const SDL_Event& event);

 private:
  int touch_index(SDL_FingerID finger, bool allocate);
  std::map<SDL_FingerID, int> _fingers;
};

class Input;

// Connects the input state to SDL: text input (on-screen keyboards and IME)
// starts and stops with the line edits, placed where the field shows in the
// window; the touchscreen question is answered from SDL's touch devices.
// `mapping` is read at each start, so it must outlive `input`'s use of it and
// follows the window as the host refreshes it.
void connect_sdl_text_input(Input& input, const ScreenMapping& mapping);
bool sdl_has_touchscreen();

struct PadInfo {
  int device = -1;  // SDL instance id, the `device` of its input events
  std::string name;
  std::string guid;
  bool has_rumble = false;
};

// The game controllers in use. Call `open_all` once SDL's game controller
// subsystem is up, and hand every SDL event to `handle_event`.
class Controllers {
 public:
  Controllers() = default;
  ~Controllers();
  Controllers(const Controllers&) = delete;
  Controllers& operator=(const Controllers&) = delete;

  // Starts SDL's game controller subsystem (harmless when it runs) and opens
  // every pad already present. False when SDL cannot start it. Face buttons are
  // numbered by position, not by the letters printed on them: PadButton::A is the
  // bottom face button, B the right one, on every pad family.
  bool start();
  // Opens every joystick that SDL now recognises as a pad (after a mapping
  // was registered for one that was not).
  void refresh();
  // Closes every pad.
  void close_all();
  // Follows connections and disconnections; true when the event was one.
  bool handle_event(const SDL_Event& event);

  const std::vector<PadInfo>& pads() const { return _pads; }
  const PadInfo* pad(int device) const;

  // Registers a mapping in SDL's game-controller mapping format
  // ("guid,name,a:b0,b:b1,..."), replacing any existing one for that GUID.
  // Pads already open are remapped by SDL. False (and a warning) when SDL
  // rejects the text.
  static bool add_mapping(const std::string& mapping);
  // Whether SDL's mapping database knows the GUID.
  static bool has_mapping(const std::string& guid);

  // Vibrates one pad (`low` and `high` frequency motors 0..1) for `ms`; false
  // when the pad has no rumble or is gone.
  bool rumble(int device, double low, double high, int ms);
  // Vibrates every pad that can.
  void rumble_all(double low, double high, int ms);

  Signal<PadInfo> connected;
  Signal<PadInfo> disconnected;
  // A joystick that SDL's mapping database does not know came in: it is not
  // opened as a pad until a mapping for its GUID is registered and `refresh`
  // is called.
  Signal<PadInfo> unrecognized;

 private:
  void open(int joystick_index);
  void close(int device);

  std::vector<PadInfo> _pads;
  std::map<int, SDL_GameController*> _handles;
  bool _started = false;
};

}  // namespace kelvari

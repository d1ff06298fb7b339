#pragma once
// What the screens laid under the team overlay (the event and trinket
// selection screens) share about its focus: where the pad's focus marker
// goes, which focus changes make the hover sound, and when the overlay's own
// popups hold the screen's hotkeys back.

#include <functional>

#include "engine/core/signal.h"

namespace kelvari {

class Control;
class GameTooltip;
class MenuSelector;
class TeamOverlay;
struct InputEvent;

// What a screen under the overlay answers. Each call is made only while the
// screen lives.
struct OverlayScreenCalls {
  std::function<void(bool shown)> team_toggled;
  std::function<void()> quit_requested;
  std::function<void(Control* focused)> focus_changed;
  std::function<void(bool controller)> input_changed;
  std::function<bool(const InputEvent& event)> input;
};

// Connects the overlay's team toggle and quit, the interface's focus changes
// and input (at the input stage, for the screen's hotkeys) and the input
// manager's mode changes to `calls`, for as long as `connections` and `input` last.
void listen_under_overlay(Control& screen, TeamOverlay& overlay, OverlayScreenCalls calls, ConnectionSet& connections,
                          ScopedConnection& input);

// On a touch screen: a tap on the tooltip's card of a creature inspects it
// on the overlay (`require_board`: only while the team shows); the tooltip
// goes away after a tap that opened nothing.
void enable_overlay_tap_to_inspect(Control& screen, GameTooltip& tooltip, TeamOverlay& overlay, bool require_board,
                                   ConnectionSet& connections);

// Puts `marker` on the focused control when it is one of the overlay's
// buttons the marker follows (the show-team button, the trainer panel's
// action, the quit prompt's two buttons, and with `target_buttons` the target
// selection's confirm and cancel), or as a square on the bag's open button
// and the HUD's dex, settings and quit buttons; hides it otherwise. False
// when hidden.
bool place_overlay_marker(TeamOverlay& overlay, MenuSelector& marker, const Control* focused, bool target_buttons);

// A board slot or a trinket of the bag: focus moves onto them make no hover sound.
bool is_overlay_silent_focus(TeamOverlay& overlay, const Control* focused);

// A HUD overlay or a popup of the overlay is open: the screen's own hotkeys wait.
bool overlay_holds_input(const TeamOverlay& overlay);

}  // namespace kelvari

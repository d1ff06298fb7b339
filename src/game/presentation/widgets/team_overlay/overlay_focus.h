#pragma once
// What the screens laid under the team overlay (the event and trinket
// selection screens) share about its focus: where the pad's focus marker
// goes, which focus changes make the hover sound, and when the overlay's own
// popups hold the screen's hotkeys back.

namespace kelvari {

class Control;
class MenuSelector;
class TeamOverlay;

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

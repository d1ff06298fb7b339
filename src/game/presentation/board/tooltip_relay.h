#pragma once
// TooltipManager: the one relay between the things a player can hover and the
// hover card of the screen. It draws nothing and knows no screen: it decides
// whether a request is honoured and relays it as a signal, which the screen's
// `GameTooltip` (widgets/inspect/game_tooltip.h) answers.
//
// How requesters use it (every screen follows the same rules, so pointer, pad
// and finger behave alike everywhere):
//   - the pointer enters a thing, the controller focus lands on it, or a touch
//     selects it: `show_tooltip(thing)` (a trinket icon passes its description
//     override and used state);
//   - the pointer leaves it, or focus or selection moves on:
//     `hide_tooltip_on_unhover()`; the screen's card stays when the pointer
//     now rests on the card's tap area, so a finger lifted from a slot can go
//     on to tap the card;
//   - a click or press that acts on the thing, an overlay opening, a screen
//     change: `hide_tooltip()`;
//   - a drag begins on a shelf offer (and, in touch mode, on a board
//     creature): `lock_tooltip(dragged)`; the end of any drag:
//     `unlock_tooltip()`, which hides the card;
//   - a tap on the card in touch mode opens the inspect popup where the
//     screen has one; when none is open after that:
//     `hide_tooltip_after_box_tap()`;
//   - the tutorial pins the card on the creature it points at
//     (`pin_tooltip`) and lets go with `unpin_tooltip`, which leaves the card
//     as shown.
//
// A lock holds the card on the dragged thing: no other show or hide reaches
// it until the drag ends. A pin holds it on one subject: other subjects are
// refused and leaving the pinned one does not hide it, while a deliberate
// `hide_tooltip` still does. The pin remembers its subject weakly; once the
// subject is freed there is no pin.
//
// Requests are relayed at once, on the caller's stack: a listener that calls
// the relay again from inside a signal is served inside the outer call.

#include <string>

#include "engine/core/signal.h"
#include "game/presentation/widgets/inspect/card_data.h"

namespace kelvari {

class TooltipManager {
 public:
  TooltipManager() = default;
  TooltipManager(const TooltipManager&) = delete;
  TooltipManager& operator=(const TooltipManager&) = delete;

  static TooltipManager* find();

  void show_tooltip(const CardData& data, const std::string& description_override = "", bool is_used = false);
  void hide_tooltip();
  void hide_tooltip_on_unhover();
  void hide_tooltip_after_box_tap();
  void lock_tooltip(const CardData& data);
  void unlock_tooltip();
  void pin_tooltip(const CardData& data);
  void unpin_tooltip();

  bool is_locked() const { return _locked; }
  // Pinned to a subject that still exists.
  bool is_pinned() const { return _pinned.alive(); }
  bool is_pinned_to(const CardData& data) const { return _pinned.refers_to(data); }

  // (data, description override or "", the trinket's used state)
  Signal<CardData, std::string, bool> requested_show;
  Signal<> requested_hide;
  Signal<> requested_hide_on_unhover;

 private:
  // Pinned to a live subject other than `data`.
  bool pinned_elsewhere(const CardData& data) const { return is_pinned() && !is_pinned_to(data); }

  bool _locked = false;
  CardHandle _pinned;
};

}  // namespace kelvari

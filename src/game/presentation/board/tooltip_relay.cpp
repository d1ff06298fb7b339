/*
 * Filters hover card requests through two pieces of state, a lock and a pin, and passes on as
 * signals those that neither refuses. Subject changes are checked against the pin, plain hides
 * against the lock.
 */
#include "game/presentation/board/tooltip_relay.h"

#include "engine/core/services.h"

namespace kelvari {

TooltipManager* TooltipManager::find() { return services().find<TooltipManager>(); }

void TooltipManager::show_tooltip(const CardData& data, const std::string& description_override, bool is_used) {
  if (_locked || pinned_elsewhere(data)) return;
  requested_show.emit(data, description_override, is_used);
}

void TooltipManager::hide_tooltip() {
  if (_locked) return;
  requested_hide.emit();
}

void TooltipManager::hide_tooltip_on_unhover() {
  if (_locked || is_pinned()) return;
  requested_hide_on_unhover.emit();
}

void TooltipManager::hide_tooltip_after_box_tap() {
  if (is_pinned()) return;
  hide_tooltip();
}

void TooltipManager::lock_tooltip(const CardData& data) {
  if (pinned_elsewhere(data)) return;
  _locked = true;
  requested_show.emit(data, "", false);
}

void TooltipManager::unlock_tooltip() {
  // A lock refused because of a pin elsewhere leaves `_locked` false, so the unlock at the drag's
  // end returns here and the pinned card stays shown.
  if (!_locked) return;
  _locked = false;
  requested_hide.emit();
}

void TooltipManager::pin_tooltip(const CardData& data) {
  // Empty data leaves an existing pin as it is.
  if (!data || is_pinned_to(data)) return;
  // Set before the signal, so a listener that pins again from inside it is refused.
  _pinned = CardHandle(data);
  requested_show.emit(data, "", false);
}

void TooltipManager::unpin_tooltip() { _pinned.reset(); }

}  // namespace kelvari

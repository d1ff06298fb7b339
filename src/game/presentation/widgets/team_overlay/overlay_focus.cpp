/*
 * Connects a screen to the team overlay lying above it and answers its questions about focus.
 * listen_under_overlay packs the screen's callbacks into one shared object and hooks them to
 * overlay, interface and input-mode signals. Both focus queries compare the focused control by
 * pointer with the overlay's own parts, so they keep no state. The lifetime of the connections
 * belongs to the caller through the sets passed in.
 */
#include "game/presentation/widgets/team_overlay/overlay_focus.h"

#include <algorithm>

#include "engine/ui/gui.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"

namespace kelvari {

bool place_overlay_marker(TeamOverlay& overlay, MenuSelector& marker, const Control* focused, bool target_buttons) {
  if (!focused) {
    marker.hide_selector();
    return false;
  }
  // trainer_action_button() may be null, but `focused` is known not to be by now, so a null entry
  // can't match by accident.
  const QuitPrompt& quit = overlay.quit_prompt();
  const bool follows =
      focused == &overlay.show_team_button() || focused == overlay.trainer_action_button() ||
      focused == quit.confirm_button || focused == quit.cancel_button ||
      (target_buttons && (focused == &overlay.confirm_button() || focused == &overlay.cancel_button()));
  if (follows) {
    marker.follow(focused);
    return true;
  }
  for (TextureButton* b :
       {&overlay.bag().open_button(), &overlay.dex_button(), &overlay.settings_button(), &overlay.quit_button()}) {
    if (focused != b) continue;
    // As wide as the picture, or the button's smaller side without one.
    const Vec2 picture = b->normal_texture_size();
    const Vec2 size = b->size();
    // A 24x16 picture gives a side of 24; with no picture, a 40x26 button gives 26.
    const double side = picture.x > 0 && picture.y > 0 ? std::max(picture.x, picture.y) : std::min(size.x, size.y);
    marker.follow_square(focused, side);
    return true;
  }
  marker.hide_selector();
  return false;
}

bool is_overlay_silent_focus(TeamOverlay& overlay, const Control* focused) {
  if (!focused) return false;
  for (const MonsterSlotUI* slot : overlay.navigable_slots())
    if (slot == focused) return true;
  // The icon must also sit under this overlay's bag: trinket icons shown elsewhere are not silent.
  return dynamic_cast<const TrinketIcon*>(focused) != nullptr && overlay.bag().is_ancestor_of(focused);
}

bool overlay_holds_input(const TeamOverlay& overlay) { return overlay.is_hud_overlay_open(); }

void listen_under_overlay(Control& screen, TeamOverlay& overlay, OverlayScreenCalls calls, ConnectionSet& connections,
                          ScopedConnection& input) {
  NodeRef<Control> self(&screen);
  // The handlers share one copy of the callbacks, which lives until the last of them is gone. Each
  // handler tests its callback first, since calling an empty std::function throws.
  auto shared = std::make_shared<OverlayScreenCalls>(std::move(calls));
  connections += overlay.team_toggled.connect([self, shared](bool shown) {
    if (self && shared->team_toggled) shared->team_toggled(shown);
  });
  connections += overlay.quit_requested.connect([self, shared] {
    if (self && shared->quit_requested) shared->quit_requested();
  });
  // Without a Gui, focus and input are not connected and `input` keeps what it held.
  if (Gui* g = screen.gui()) {
    connections += g->focus_changed.connect([self, shared](Control* focused) {
      if (self && shared->focus_changed) shared->focus_changed(focused);
    });
    input = g->add_input_handler(
        &screen, [self, shared](const InputEvent& e) { return self && shared->input && shared->input(e); },
        InputStage::INPUT);
  }
  if (InputManager* manager = InputManager::find())
    connections += manager->changed.connect([self, shared](bool controller) {
      if (self && shared->input_changed) shared->input_changed(controller);
    });
}

void enable_overlay_tap_to_inspect(Control& screen, GameTooltip& tooltip, TeamOverlay& overlay, bool require_board,
                                   ConnectionSet& connections) {
  if (!touch_mode()) return;
  DescriptionBox& box = tooltip.description_box();
  box.enable_tap_to_inspect();
  NodeRef<Control> self(&screen);
  // The screen and the overlay are watched separately, as the box can outlive either one.
  NodeRef<TeamOverlay> board(&overlay);
  connections += box.tapped.connect([self, board, require_board](const CardData& data) {
    if (!self || !board) return;
    // request_inspect hides the tooltip itself when it succeeds, so only a refused tap needs the
    // call below.
    const bool opened = data.monster() && board->request_inspect(data.monster(), require_board);
    if (!opened)
      if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip_after_box_tap();
  });
}

}  // namespace kelvari

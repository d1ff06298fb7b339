#include "game/presentation/widgets/team_overlay/overlay_focus.h"

#include <algorithm>

#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"

namespace kelvari {

bool place_overlay_marker(TeamOverlay& overlay, MenuSelector& marker, const Control* focused, bool target_buttons) {
  if (!focused) {
    marker.hide_selector();
    return false;
  }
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
  return dynamic_cast<const TrinketIcon*>(focused) != nullptr && overlay.bag().is_ancestor_of(focused);
}

bool overlay_holds_input(const TeamOverlay& overlay) { return overlay.is_hud_overlay_open(); }

}  // namespace kelvari

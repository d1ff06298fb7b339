/*
 * Connects the board widgets to scene files, by registering their classes and by offering a
 * property that turns a texture path into a card's panel style. Registration has to happen before
 * a scene naming one of these classes is instanced.
 */
#include "game/presentation/board/board_scenes.h"

#include "engine/render/render_nodes.h"
#include "engine/scene/node_class.h"
#include "engine/ui/container.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/board/monster_overlays.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/widget_scenes.h"

namespace kelvari {

void bind_card_frame(NodeClass& cls) {
  cls.property<PanelContainer>(
      "frame_texture", [](const PanelContainer& p) { return to_str(p.get_meta("frame_texture")); },
      [](PanelContainer& p, const std::string& texture) {
        // The path is stored as meta because the style box is not asked for it later; the getter
        // reads it back from here.
        p.set_meta("frame_texture", Dict(texture));
        if (texture.empty()) {
          // An empty path drops the override, so the panel falls back to its theme's style.
          p.remove_theme_override(Theme::Item::STYLE_BOX, "panel");
        } else {
          // The frame's corners stay 8 px; the content keeps the card's own 4 px inset.
          auto box = nine_patch_box(texture, CARD_FRAME_MARGIN);
          box->content_margin = {CARD_CONTENT_MARGIN, CARD_CONTENT_MARGIN, CARD_CONTENT_MARGIN, CARD_CONTENT_MARGIN};
          p.add_theme_stylebox_override("panel", box);
        }
      });
}

void register_board_classes() {
  // The static's initialiser runs once, on the first call. Nothing called inside may lead back to
  // this function, since re-entering an initialiser that is still running is undefined.
  static const bool done = [] {
    register_common_widget_classes();
    register_render_node_classes();
    register_node_class<BoardPicture>();
    register_node_class<MonsterVisual>();
    register_node_class<MonsterStatusIcons>();
    register_node_class<MonsterAbilityCounter>();
    register_node_class<DragPreview>();
    register_node_class<MergeFlash>();
    register_node_class<MonsterSlotUI>();
    register_node_class<MonsterTeamUI>();
    register_node_class<TeamPicture>();
    register_node_class<SaveInfoPopup>();
    register_node_class<MatchHistoryEntry>();
    register_node_class<MatchHistoryUI>();
    return true;
  }();
  (void)done;
}

}  // namespace kelvari

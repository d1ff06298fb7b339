#pragma once
// The board widgets' scene files under "scenes/ui/board/" and the classes
// those files name.

#include <string_view>

namespace kelvari {

class NodeClass;

namespace board_scenes {
inline constexpr std::string_view MONSTER_SLOT = "scenes/ui/board/monster_slot.json";
inline constexpr std::string_view MONSTER_VISUAL = "scenes/ui/board/monster_visual.json";
inline constexpr std::string_view MONSTER_TEAM = "scenes/ui/board/monster_team.json";
inline constexpr std::string_view SAVE_INFO_POPUP = "scenes/ui/board/save_info_popup.json";
inline constexpr std::string_view HISTORY_CARD = "scenes/ui/board/history_card.json";
inline constexpr std::string_view MATCH_HISTORY = "scenes/ui/board/match_history.json";
}  // namespace board_scenes

// The card frames of the art set.
inline constexpr const char* SAVE_CARD_FRAME = "art/ui/board/save_card_frame.png";
inline constexpr const char* HISTORY_CARD_FRAME = "art/ui/board/history_card_frame.png";
inline constexpr double CARD_FRAME_MARGIN = 8;
inline constexpr double CARD_CONTENT_MARGIN = 4;

// Binds "frame_texture": the card's panel drawn from a nine-patch of the art set.
void bind_card_frame(NodeClass& cls);

// Makes the board widgets (and the common ones) known to scene files; calling
// it again does nothing.
void register_board_classes();

}  // namespace kelvari

#pragma once
// Widgets laid out in scene files under "scenes/ui/": building one from its
// file, and the "show" and "hide" clips a file gives a widget through its
// "Anim" player. A widget made in code has no player and shows and hides at
// once, as before.

#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/node.h"

namespace kelvari {

class AnimationPlayer;
class Control;
class NodeClass;
class Theme;

namespace common_scenes {
inline constexpr std::string_view AUTO_SHRINK_LABEL = "scenes/ui/common/auto_shrink_label.json";
inline constexpr std::string_view AUTO_SHRINK_RICH_TEXT_LABEL = "scenes/ui/common/auto_shrink_rich_text_label.json";
inline constexpr std::string_view AUTO_SHRINK_BUTTON = "scenes/ui/common/auto_shrink_button.json";
inline constexpr std::string_view HEALTH_BAR = "scenes/ui/common/health_bar.json";
inline constexpr std::string_view BUFF_POPUP = "scenes/ui/common/buff_popup.json";
inline constexpr std::string_view LABELED_BUTTON = "scenes/ui/common/labeled_button.json";
inline constexpr std::string_view LINKED_BUTTON = "scenes/ui/common/linked_button.json";
inline constexpr std::string_view LOCAL_TOOLTIP = "scenes/ui/common/local_tooltip.json";
inline constexpr std::string_view AUTO_SCROLL_BAR_RESIZER = "scenes/ui/common/auto_scroll_bar_resizer.json";
inline constexpr std::string_view BLOCKING_POPUP = "scenes/ui/common/blocking_popup.json";
inline constexpr std::string_view CONFIRM_POPUP = "scenes/ui/common/confirm_popup.json";
inline constexpr std::string_view DIALOGUE_BOX = "scenes/ui/common/dialogue_box.json";
inline constexpr std::string_view QUIT_PROMPT = "scenes/ui/common/quit_prompt.json";
inline constexpr std::string_view SHINY_LABEL = "scenes/ui/common/shiny_label.json";
inline constexpr std::string_view SHOP_RANK_UI = "scenes/ui/common/shop_rank_ui.json";
inline constexpr std::string_view STAT_LABEL = "scenes/ui/common/stat_label.json";
inline constexpr std::string_view STATS_DISPLAY = "scenes/ui/common/stats_display.json";
inline constexpr std::string_view TYPE_UI = "scenes/ui/common/type_ui.json";
inline constexpr std::string_view HOTKEY_HINT_PROMPT = "scenes/ui/common/hotkey_hint_prompt.json";
inline constexpr std::string_view INSPECT_HINT_PROMPT = "scenes/ui/common/inspect_hint_prompt.json";
inline constexpr std::string_view KEY_PROMPT_LABEL = "scenes/ui/common/key_prompt_label.json";
}  // namespace common_scenes

// The theme the popups and bubbles share ("popup/popup": panel, text and
// buttons), the live one the resource loader keeps per language when it runs.
inline constexpr std::string_view POPUP_THEME = "popup/popup";
std::shared_ptr<Theme> shared_theme(std::string_view name);

// What every widget whose file animates it binds: the "theme_name" property
// (a shared theme by name) and the "finish_hide" method that ends a "hide" clip.
void bind_scene_widget_members(NodeClass& cls);
// Hides the widget and puts its opacity back for the next show.
void finish_widget_hide(Control& widget);

// Makes the common widgets known to scene files by their class names; calling
// it again does nothing.
void register_common_widget_classes();

// A new tree from a scene file of the content folder (the common widgets'
// classes registered first); null, with the loader's error logged, when the
// file is missing or faulty.
std::unique_ptr<Node> instance_widget_scene(std::string_view path);
template <class T>
std::unique_ptr<T> instance_widget(std::string_view path) {
  auto node = instance_widget_scene(path);
  if (!dynamic_cast<T*>(node.get())) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(node.release()));
}

// The name of the player child that holds a widget's clips.
inline constexpr std::string_view WIDGET_ANIMATION_PLAYER = "Anim";
AnimationPlayer* widget_animation(Node& widget);
// Shows the widget and plays its "show" clip from the start; false when it
// has none (the widget is shown all the same).
bool play_widget_show(Control& widget);
// Plays the "hide" clip, which ends by hiding the widget; false when there is
// none, and the caller hides it at once.
bool play_widget_hide(Control& widget);

}  // namespace kelvari

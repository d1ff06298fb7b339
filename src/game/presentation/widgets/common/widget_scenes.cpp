/*
 * Creates widgets from scene files and runs their show and hide clips. Classes are registered
 * before a scene is instantiated, since the loader finds them by name. Showing and hiding look up
 * the widget's player on each call and report whether a clip handles the change;
 * finish_widget_hide is the common end state, reached from a clip's method call or directly when a
 * hide is cut short.
 */
#include "game/presentation/widgets/common/widget_scenes.h"

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/scene/animation.h"
#include "engine/scene/node_class.h"
#include "engine/scene/packed_scene.h"
#include "engine/ui/control.h"
#include "engine/ui/theme.h"
#include "engine/ui/ui_classes.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/health_bar.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/small_controls.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "WidgetScenes";
}

std::shared_ptr<Theme> shared_theme(std::string_view name) {
  ThemeLibrary& library = ThemeLibrary::instance();
  const std::string key(name);
  if (library.has(key)) return library.get(key);
  // Before the resource loader has run (tools, tests) the file is read as it stands.
  std::shared_ptr<Theme> theme;
  // Names become part of a file path, so an empty one or one containing two dots is not loaded and
  // gets the empty theme below.
  if (!key.empty() && key.find("..") == std::string::npos) theme = Theme::load(content_path("themes/" + key + ".json"));
  if (!theme) {
    log_warning(COMPONENT, "no theme " + key);
    theme = std::make_shared<Theme>();
  }
  // The empty fallback is stored as well, so a missing theme is looked for and logged once, and
  // callers always receive a theme they can use.
  library.add(key, theme);
  return theme;
}

void finish_widget_hide(Control& widget) {
  widget.set_visible(false);
  const Color m = widget.modulate();
  // Only the alpha is reset; a tint set on the widget survives hiding.
  widget.set_modulate({m.r, m.g, m.b, 1});
  widget.set_scale({1, 1});
}

void bind_scene_widget_members(NodeClass& cls) {
  cls.property<Control>(
      "theme_name", [](const Control& c) { return to_str(c.get_meta("theme_name")); },
      [](Control& c, const std::string& name) {
        // The name is kept as metadata because the getter has to return it, and the theme set
        // below is not asked for it. An empty name removes the widget's own theme.
        c.set_meta("theme_name", Dict(name));
        c.set_theme(name.empty() ? nullptr : shared_theme(name));
      });
  cls.method("finish_hide", [](Node& n, const Dict&) {
    if (auto* c = dynamic_cast<Control*>(&n)) finish_widget_hide(*c);
  });
}

void register_common_widget_classes() {
  // The static's initialiser runs on the first call only, which makes it cheap to call this before
  // every instantiation.
  static const bool done = [] {
    register_ui_node_classes();
    register_node_class<AutoShrinkLabel>();
    register_node_class<AutoShrinkRichTextLabel>();
    register_node_class<AutoShrinkButton>();
    register_node_class<HealthBar>();
    register_node_class<BuffPopup>();
    register_node_class<LabeledButton>();
    register_node_class<LinkedButton>();
    register_node_class<LocalTooltip>();
    register_node_class<AutoScrollBarResizer>();
    register_node_class<BlockingPopup>();
    register_node_class<ConfirmPopup>();
    register_node_class<DialogueBox>();
    register_node_class<QuitPrompt>();
    register_node_class<ShinyLabel>();
    register_node_class<ShopRankUI>();
    register_node_class<StatLabel>();
    register_node_class<StatsDisplay>();
    register_node_class<TypeUI>();
    register_node_class<HintBubble>();
    register_node_class<HotkeyHintPrompt>();
    register_node_class<InspectHintPrompt>();
    register_node_class<KeyPromptLabel>();
    return true;
  }();
  (void)done;
}

std::unique_ptr<Node> instance_widget_scene(std::string_view path) {
  register_common_widget_classes();
  return scene_library().instantiate(path);
}

AnimationPlayer* widget_animation(Node& widget) { return widget.get_node_as<AnimationPlayer>(WIDGET_ANIMATION_PLAYER); }

bool play_widget_show(Control& widget) {
  AnimationPlayer* player = widget_animation(widget);
  // Both states are read before the widget is made visible; afterwards was_visible would be true
  // every time and the clip would not start for a hidden widget.
  const bool was_visible = widget.visible();
  const bool hiding = player && player->is_playing("hide");
  widget.set_visible(true);
  if (!player || !player->has_animation("show")) {
    // The interrupted clip may have left the widget partly faded or scaled. finish_widget_hide
    // restores both but also hides it, hence the second set_visible.
    if (hiding) {
      player->stop();
      finish_widget_hide(widget);
      widget.set_visible(true);
    }
    return false;
  }
  // Shown already (a bubble refreshed every frame): the clip is not restarted.
  if (!was_visible || hiding) player->play_from_start("show");
  return true;
}

bool play_widget_hide(Control& widget) {
  AnimationPlayer* player = widget_animation(widget);
  if (!player || !player->has_animation("hide")) return false;
  // A widget already hidden or on its way out is left alone, so repeated calls do not restart the
  // fade. The result is still true, as the caller has nothing left to do.
  if (widget.visible() && !player->is_playing("hide")) player->play_from_start("hide");
  return true;
}

}  // namespace kelvari

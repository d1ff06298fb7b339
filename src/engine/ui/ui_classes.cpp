/*
 * Registers the toolkit's node classes, base ones such as Control and Range among them, through
 * one function that runs its list a single time per process. A control added to the toolkit needs
 * its own line here and its header included above.
 */
#include "engine/ui/ui_classes.h"

#include "engine/scene/node_class.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/scroll.h"
#include "engine/ui/tabs.h"
#include "engine/ui/widgets.h"

namespace kelvari {

void register_ui_node_classes() {
  // The initialiser of a function-local static runs on the first call only, and C++ makes
  // concurrent first callers wait for it. If a registration throws, the static stays uninitialised
  // and the next call starts the list again from the top.
  static const bool done = [] {
    register_node_class<Control>();
    register_node_class<Container>();
    register_node_class<BoxContainer>();
    register_node_class<HBoxContainer>();
    register_node_class<VBoxContainer>();
    register_node_class<GridContainer>();
    register_node_class<MarginContainer>();
    register_node_class<CenterContainer>();
    register_node_class<PanelContainer>();
    register_node_class<FlowContainer>();
    register_node_class<HFlowContainer>();
    register_node_class<VFlowContainer>();
    register_node_class<ScrollContainer>();
    register_node_class<ScrollBar>();
    register_node_class<TabContainer>();
    register_node_class<BaseButton>();
    register_node_class<Button>();
    register_node_class<CheckBox>();
    register_node_class<TextureButton>();
    register_node_class<OptionButton>();
    register_node_class<PopupMenu>();
    register_node_class<Label>();
    register_node_class<RichTextLabel>();
    register_node_class<Panel>();
    register_node_class<ColorRect>();
    // Goes by the name "TextureRect", which ImageRect::static_class gives it, not by the C++ name.
    register_node_class<ImageRect>();
    register_node_class<NinePatchRect>();
    register_node_class<Range>();
    register_node_class<ProgressBar>();
    register_node_class<LineEdit>();
    register_node_class<SpinBox>();
    return true;
  }();
  (void)done;
}

}  // namespace kelvari

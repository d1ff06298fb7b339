/*
 * Builds the nested controls of a popup under a given parent and hands back the innermost one,
 * ready to be filled. Each call adds a new set of children, so call order decides what is drawn on
 * top.
 */
#include "game/presentation/widgets/common/popup_parts.h"

namespace kelvari {

ColorRect* add_screen_shade(Control& parent, const char* name, const Color& color) {
  auto* shade = parent.make_child<ColorRect>();
  shade->set_name(name);
  shade->set_color(color);
  shade->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  return shade;
}

CenterContainer* add_screen_centre(Control& parent) {
  auto* centre = parent.make_child<CenterContainer>();
  centre->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  centre->set_mouse_filter(MouseFilter::IGNORE);
  return centre;
}

VBoxContainer* add_margined_column(Control& parent, int margin, int separation) {
  auto* padding = parent.make_child<MarginContainer>();
  padding->set_name("Margin");
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    padding->add_theme_constant_override(side, margin);
  // The column is the margin's child, not the parent's; callers reach the margin only through the
  // tree.
  auto* column = padding->make_child<VBoxContainer>();
  column->set_name("Column");
  column->add_theme_constant_override("separation", separation);
  return column;
}

}  // namespace kelvari

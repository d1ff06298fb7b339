#pragma once
// Pieces many popups build the same way: the shade over the screen behind
// them, the full-screen centre that holds their panel, and a padded column.

#include "engine/ui/container.h"
#include "engine/ui/widgets.h"

namespace kelvari {

// A full-screen shade of `color` under `parent`'s later children.
ColorRect* add_screen_shade(Control& parent, const char* name, const Color& color);
// A full-screen centre that lets the mouse through to what lies beside its child.
CenterContainer* add_screen_centre(Control& parent);
// A margin of `margin` on every side ("Margin") holding a column ("Column") spaced by `separation`.
VBoxContainer* add_margined_column(Control& parent, int margin, int separation);

}  // namespace kelvari

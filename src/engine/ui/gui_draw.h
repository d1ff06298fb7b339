#pragma once
// Drawing the interface: every visible control of a tree, in draw order
// (canvas layer, then z index, then tree order), with its screen transform,
// its inherited modulate and the clipping of its ancestors.

#include "engine/render/canvas.h"
#include "engine/scene/node.h"

namespace kelvari {

void draw_controls(Canvas& canvas, Node& root);

}  // namespace kelvari

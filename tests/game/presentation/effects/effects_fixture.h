#pragma once
// What the effect tests share: a headless screen harness (its audio service
// serves the effects' sounds on a fixed clock), renderers added to its tree,
// frames of an exact length, and readers of the commands an item recorded.

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/canvas.h"
#include "engine/render/image.h"
#include "game/presentation/effects/effect_item.h"
#include "support/screens/screen_kit.h"

namespace kelvari::effects::test {

class EffectsTest : public ::testing::Test {
 protected:
  template <class R>
  R& add() {
    return *h.root().make_child<R>();
  }
  // One frame of exactly `seconds` of game time.
  void step(double seconds) { h.step(1, seconds); }

  testkit::ScreenHarness h;
};

// The commands of `kind` an item recorded in its last frame.
std::vector<DrawCommand> commands_of(const EffectItem& item, DrawKind kind);
// The triangles the item would add to a frame, in canvas pixels.
DrawList drawn(EffectItem& item);
// `area` of `image`, each pixel drawn `zoom` times as wide and tall (close-ups for the sheets).
Image close_up(const Image& image, const Rect2& area, int zoom);
// A plain texture of the given size (trinket icons and the like).
std::shared_ptr<Texture> test_texture(int w, int h);

}  // namespace kelvari::effects::test

#pragma once
// Drawing helpers of the creature popups: a frame from the art set's
// nine-patch (a labelled placeholder until the picture is generated), and a
// toggle button drawn with one picture per state.

#include <string>

#include "engine/render/canvas.h"
#include "engine/ui/button.h"

namespace kelvari {

// The nine-patch `texture` over `rect`; a placeholder box named `label` when the picture is missing.
void draw_art_frame(Canvas& canvas, const std::string& texture, const Rect2& rect, double margin,
                    const std::string& label, const Color& modulate = Color{1, 1, 1, 1});

// A toggle with pictures for its off, on and disabled states, and a caption drawn on top.
class ArtToggleButton : public BaseButton {
  KELVARI_NODE(ArtToggleButton, BaseButton)

 public:
  ArtToggleButton();
  explicit ArtToggleButton(std::string name) : ArtToggleButton() { set_name(std::move(name)); }
  std::string texture_off;
  std::string texture_on;
  std::string texture_disabled;
  // Not translated: digits and short marks.
  std::string caption;
  // The picture the current state draws.
  const std::string& current_texture() const;
  void draw_control(Canvas& canvas) override;
};

}  // namespace kelvari

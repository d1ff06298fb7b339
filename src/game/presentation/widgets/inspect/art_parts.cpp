/*
 * Draws a framed panel and a toggle button from pictures looked up by name in the shared
 * TextureCache, with plain shapes in their place when the name is empty or the lookup gives
 * nothing. Both ask the cache anew at each draw and keep no texture of their own.
 */
#include "game/presentation/widgets/inspect/art_parts.h"

#include "engine/render/texture.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/board/board_services.h"

namespace kelvari {

void draw_art_frame(Canvas& canvas, const std::string& texture, const Rect2& rect, double margin,
                    const std::string& label, const Color& modulate) {
  if (auto tex = texture.empty() ? nullptr : TextureCache::instance().get(texture)) {
    canvas.draw_nine_patch(tex, rect, NinePatchMargins{margin, margin, margin, margin}, modulate);
    return;
  }
  // Only the alpha of `modulate` reaches the box: a fade of 0.5 gives 0.9 * 0.5 = 0.45.
  draw_placeholder(canvas, rect, label, Color{0.25, 0.2, 0.3, 0.9 * modulate.a});
}

const NodeClass& ArtToggleButton::static_class() {
  static const NodeClass cls = NodeClass::define<ArtToggleButton>("ArtToggleButton", [](NodeClass&) {});
  return cls;
}

ArtToggleButton::ArtToggleButton() {
  set_toggle_mode(true);
  set_focus_mode(FocusMode::ALL);
}

const std::string& ArtToggleButton::current_texture() const {
  // Disabled wins over pressed, but only with a picture of its own; without one the button keeps
  // its on or off picture.
  if (disabled() && !texture_disabled.empty()) return texture_disabled;
  return is_pressed() ? texture_on : texture_off;
}

void ArtToggleButton::draw_control(Canvas& canvas) {
  const Rect2 r{{}, size()};
  const std::string& texture = current_texture();
  if (auto tex = texture.empty() ? nullptr : TextureCache::instance().get(texture)) {
    canvas.draw_texture_rect(tex, r);
  } else {
    const Color fill = disabled()     ? Color{0.3, 0.3, 0.3, 0.9}
                       : is_pressed() ? Color{0.85, 0.55, 0.15, 1}
                                      : Color{0.35, 0.3, 0.25, 1};
    canvas.draw_rect(r, fill);
    canvas.draw_rect_outline(r, Color{1, 1, 1, 0.8}, 1.0);
  }
  if (!caption.empty()) {
    const Color ink = is_pressed() ? Color{1, 1, 1, 1} : Color{0.85, 0.85, 0.85, 1};
    // Centred by counting 3 units of half width per byte, so "12" starts 6 left of the middle.
    draw_text_line(canvas, "", 10, caption,
                   {r.size.x / 2 - 3.0 * static_cast<double>(caption.size()), r.size.y / 2 - 7}, ink);
  }
}

}  // namespace kelvari

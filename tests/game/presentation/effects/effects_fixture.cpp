/*
 * Filters an item's recorded commands, replays its drawing into a list, and builds the small
 * images and textures the effect tests compare or enlarge.
 */
#include "game/presentation/effects/effects_fixture.h"

namespace kelvari::effects::test {

std::vector<DrawCommand> commands_of(const EffectItem& item, DrawKind kind) {
  std::vector<DrawCommand> out;
  for (const DrawCommand& c : item.commands())
    if (c.kind == kind) out.push_back(c);
  return out;
}

DrawList drawn(EffectItem& item) {
  DrawList list;
  Canvas canvas(list);
  canvas.set_transform(item.screen_transform());
  item.draw(canvas);
  return list;
}

Image close_up(const Image& image, const Rect2& area, int zoom) {
  // Integer division repeats source pixels: with zoom 3, output columns 0 to 2 all read source
  // column 0. A fractional area is truncated to whole pixels.
  Image out(int(area.size.x) * zoom, int(area.size.y) * zoom);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      out.set_pixel(x, y, image.pixel(int(area.position.x) + x / zoom, int(area.position.y) + y / zoom));
  return out;
}

std::shared_ptr<Texture> test_texture(int w, int h) {
  return Texture::from_image(Image(w, h, Rgba8{200, 180, 60, 255}), "test_icon");
}

}  // namespace kelvari::effects::test

#pragma once
// The pixel-art kit of the art generator: one shared palette of ramps, an
// indexed picture, shapes that are shaded with light from the top left and
// outlined in dark, and an indexed PNG encoder. Everything is integer or
// exactly rounded arithmetic over doubles with fixed inputs, so the same
// request always gives the same bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari::art {

// Colour ramps of the palette; every ramp has three shades.
enum class Ramp : uint8_t { GREY, RED, ORANGE, YELLOW, LIME, GREEN, BLUE, PURPLE, PINK, BROWN };
inline constexpr int RAMP_COUNT = 10;
enum class Shade : uint8_t { DARK, MID, LIGHT };

// Palette indices outside the ramps.
inline constexpr uint8_t CLEAR = 0;
inline constexpr uint8_t OUTLINE = 1;
inline constexpr uint8_t WHITE = 2;
inline constexpr uint8_t SKIN = 33;
inline constexpr uint8_t INK = 34;  // deep night blue of skies and shadows
inline constexpr int PALETTE_SIZE = 35;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

const std::vector<Rgb>& palette();
constexpr uint8_t colour(Ramp ramp, Shade shade) {
  return static_cast<uint8_t>(3 + static_cast<int>(ramp) * 3 + static_cast<int>(shade));
}
// The ramp of a palette index; none for the colours outside the ramps.
std::optional<Ramp> ramp_of(uint8_t index);
std::optional<Ramp> ramp_named(std::string_view name);
std::string_view ramp_name(Ramp ramp);

// A picture in palette indices, rows top to bottom; index 0 is transparent.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Picture() = default;
  Picture(int w, int h, uint8_t fill = CLEAR) : width(w), height(h), pixels(static_cast<size_t>(w * h), fill) {}
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t at(int x, int y) const { return inside(x, y) ? pixels[static_cast<size_t>(y * width + x)] : CLEAR; }
  void set(int x, int y, uint8_t c) {
    if (inside(x, y)) pixels[static_cast<size_t>(y * width + x)] = c;
  }
  void fill_rect(int x, int y, int w, int h, uint8_t c);
  // Copies the opaque pixels of `src` with its top-left corner at (x, y).
  void blit(const Picture& src, int x, int y);
  // A copy scaled up by a whole factor (for contact sheets).
  Picture scaled(int factor) const;
  Picture flipped_horizontally() const;
};

// A filled region: inside(x, y) tests pixel centres; normal(x, y) answers the
// surface tilt used for shading (x right, y down; both 0 means facing the viewer).
struct Shape {
  std::function<bool(double, double)> inside;
  std::function<std::pair<double, double>(double, double)> normal;
};

Shape ellipse(double cx, double cy, double rx, double ry);
Shape capsule(double x0, double y0, double x1, double y1, double radius);
// A polygon (even-odd rule), shaded as a slab tilted toward its own centroid's far side.
Shape polygon(std::vector<std::pair<double, double>> points);
Shape rect_shape(double x, double y, double w, double h);
// Points of `a` that are not in `b`.
Shape subtract(Shape a, Shape b);

struct PaintStyle {
  PaintStyle(Ramp r = Ramp::GREY, bool with_outline = true, bool with_shading = true,
             std::optional<Shade> one_shade = {})
      : ramp(r), outline(with_outline), shaded(with_shading), flat(one_shade) {}
  Ramp ramp = Ramp::GREY;
  bool outline = true;        // a one-pixel dark ring around the shape
  bool shaded = true;         // three shades by the light; false paints the middle shade
  std::optional<Shade> flat;  // paints one shade only
};

// Paints a shape: its outline ring first (over whatever is behind it), then the
// shaded fill, so parts drawn later sit in front with a dark edge.
void paint(Picture& pic, const Shape& shape, const PaintStyle& style);
// Paints every pixel of the shape in one palette index, no outline.
void paint_flat(Picture& pic, const Shape& shape, uint8_t index);
// Rings every opaque region with the outline colour (where transparent pixels touch it).
void outline_all(Picture& pic);
void line(Picture& pic, int x0, int y0, int x1, int y1, uint8_t index);

// A 3x5 pixel font for labels of the contact sheets: a-z, 0-9 and "_-.:/".
void draw_label(Picture& pic, int x, int y, std::string_view text, uint8_t index);
int label_width(std::string_view text);

// An indexed-colour PNG (8 bits, the shared palette, index 0 transparent);
// zlib at a fixed level, no time stamps.
std::vector<uint8_t> encode_png(const Picture& pic);
// Width and height from a PNG file's header; none when it is not a PNG.
std::optional<std::pair<int, int>> png_size(const std::vector<uint8_t>& bytes);

}  // namespace kelvari::art

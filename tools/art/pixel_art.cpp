/*
 * Draws pictures in memory as palette indices and packs them into indexed PNG bytes. A shape is a
 * pair of closures: paint asks the first which pixel centres it covers, through mask_of, and
 * passes the second's tilt to shade_at to choose a shade. Drawing overwrites what is there, so
 * callers work from back to front, and writes outside the picture are dropped. encode_png stores
 * the indices unchanged beside the colours of palette(), so the order of that table ties together
 * the colour constants, the painted pixels and the encoded result.
 */
#include "art/pixel_art.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvari::art {

// Built once, on the first call. The positions are a contract with colour() and the index
// constants: 0 to 2 are fixed, 3 to 32 are the ramps, then SKIN and INK.
const std::vector<Rgb>& palette() {
  static const std::vector<Rgb> colours = [] {
    std::vector<Rgb> p = {{0, 0, 0}, {0x22, 0x18, 0x27}, {0xfb, 0xf7, 0xf0}};
    const std::array<std::array<uint32_t, 3>, RAMP_COUNT> ramps = {{
        {0x5a5866, 0x9a98a6, 0xd4d2dc},  // grey
        {0xa02a30, 0xe04848, 0xff9a8a},  // red
        {0xb0501a, 0xf08a2a, 0xffc070},  // orange
        {0xb08a18, 0xf2c530, 0xfff09a},  // yellow
        {0x4e7a1e, 0x8cbf2f, 0xcfe87a},  // lime
        {0x1e6a44, 0x3aa860, 0x8ee0a0},  // green
        {0x23508e, 0x4a9cf0, 0xa8d8ff},  // blue
        {0x5e2e8a, 0xa45cd6, 0xe0b4f6},  // purple
        {0xa83a72, 0xf07ab0, 0xffc4e0},  // pink
        {0x5e3c26, 0xa0683e, 0xe0b07e},  // brown
    }};
    // Appends dark, mid and light for each ramp in enum order. For example, colour(RED, LIGHT) is
    // 3 + 1 * 3 + 2 = 8, which lands on 0xff9a8a. Each cast keeps the low eight bits, so the
    // shifts need no mask.
    for (const auto& ramp : ramps)
      for (uint32_t c : ramp)
        p.push_back({static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    p.push_back({0xff, 0xd8, 0xb4});  // skin
    p.push_back({0x1c, 0x22, 0x40});  // ink
    return p;
  }();
  return colours;
}

namespace {
// Same order as the Ramp enum, since names and ramps are converted by position.
constexpr std::array<std::string_view, RAMP_COUNT> RAMP_NAMES = {"grey",  "red",  "orange", "yellow", "lime",
                                                                 "green", "blue", "purple", "pink",   "brown"};
}

// Undoes colour() and drops the shade: index 8 gives (8 - 3) / 3 = 1, RED. SKIN and INK lie past
// the last ramp and give none.
std::optional<Ramp> ramp_of(uint8_t index) {
  if (index < 3 || index >= 3 + RAMP_COUNT * 3) return std::nullopt;
  return static_cast<Ramp>((index - 3) / 3);
}

// The match is exact and case-sensitive, so "Red" gives none.
std::optional<Ramp> ramp_named(std::string_view name) {
  for (size_t i = 0; i < RAMP_NAMES.size(); ++i)
    if (RAMP_NAMES[i] == name) return static_cast<Ramp>(i);
  return std::nullopt;
}

std::string_view ramp_name(Ramp ramp) { return RAMP_NAMES[static_cast<size_t>(ramp)]; }

// Clips the rectangle first, so the direct writes stay inside the picture. Unlike blit, it also
// writes CLEAR, which erases.
void Picture::fill_rect(int x, int y, int w, int h, uint8_t c) {
  for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) pixels[static_cast<size_t>(yy * width + xx)] = c;
}

void Picture::blit(const Picture& src, int x, int y) {
  for (int yy = 0; yy < src.height; ++yy)
    for (int xx = 0; xx < src.width; ++xx)
      if (const uint8_t c = src.at(xx, yy); c != CLEAR) set(x + xx, y + yy, c);
}

// Integer division repeats each source pixel: with factor 3, columns 0 to 2 all read source column
// 0. Factor 0 gives an empty picture, so the division never runs.
Picture Picture::scaled(int factor) const {
  Picture out(width * factor, height * factor);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.set(x, y, at(x / factor, y / factor));
  return out;
}

Picture Picture::flipped_horizontally() const {
  Picture out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.set(width - 1 - x, y, at(x, y));
  return out;
}

Shape ellipse(double cx, double cy, double rx, double ry) {
  // A radius of at least half a pixel avoids division by zero and lets a very thin ellipse still
  // cover a pixel centre it sits on.
  rx = std::max(rx, 0.5);
  ry = std::max(ry, 0.5);
  return {[=](double x, double y) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1.0;
          },
          [=](double x, double y) {
            return std::pair{(x - cx) / rx, (y - cy) / ry};
          }};
}

Shape capsule(double x0, double y0, double x1, double y1, double radius) {
  radius = std::max(radius, 0.5);
  auto closest = [=](double x, double y) {
    const double vx = x1 - x0, vy = y1 - y0;
    const double len2 = vx * vx + vy * vy;
    // Projects the point onto the segment. With both ends equal the length is 0, so t stays 0 and
    // the capsule becomes a disc.
    double t = len2 > 0 ? ((x - x0) * vx + (y - y0) * vy) / len2 : 0.0;
    // Clamping makes the ends round. For a segment from (0,0) to (10,0), the point (13,4) has t
    // 1.3, clamped to 1; it is 5 from (10,0), so radius 5 just includes it.
    t = std::clamp(t, 0.0, 1.0);
    return std::pair{x0 + t * vx, y0 + t * vy};
  };
  return {[=](double x, double y) {
            const auto [px, py] = closest(x, y);
            return (x - px) * (x - px) + (y - py) * (y - py) <= radius * radius;
          },
          [=](double x, double y) {
            const auto [px, py] = closest(x, y);
            return std::pair{(x - px) / radius, (y - py) / radius};
          }};
}

Shape polygon(std::vector<std::pair<double, double>> points) {
  // The centre is the mean of the corners, not of the area, so extra corners on one side pull the
  // shading that way.
  double cx = 0, cy = 0;
  for (const auto& [x, y] : points) cx += x, cy += y;
  cx /= static_cast<double>(std::max<size_t>(points.size(), 1));
  cy /= static_cast<double>(std::max<size_t>(points.size(), 1));
  // Starting at 1 keeps the division in the tilt valid when all points coincide. The farthest
  // corner gets a tilt of length 0.9 at most.
  double extent = 1.0;
  for (const auto& [x, y] : points) extent = std::max(extent, std::hypot(x - cx, y - cy));
  return {[points](double x, double y) {
            bool in = false;
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
              const auto [xi, yi] = points[i];
              const auto [xj, yj] = points[j];
              // Counts the edges crossed to the right of the point. Comparing the two ends with >
              // skips level edges, so yj - yi is never 0 here, and a corner shared by two edges
              // isn't counted twice.
              if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
          },
          [=](double x, double y) {
            return std::pair{(x - cx) / extent * 0.9, (y - cy) / extent * 0.9};
          }};
}

Shape rect_shape(double x, double y, double w, double h) {
  // Right and bottom edges are excluded, so rectangles side by side share no pixel: x 2 with w 3
  // covers columns 2 to 4.
  return {[=](double px, double py) { return px >= x && px < x + w && py >= y && py < y + h; },
          [=](double px, double py) {
            return std::pair{((px - x) / w - 0.5) * 1.2, ((py - y) / h - 0.5) * 1.2};
          }};
}

Shape subtract(Shape a, Shape b) {
  // Keeps the tilt of `a`, so a cut leaves the shading of the remaining part unchanged.
  return {[a, b](double x, double y) { return a.inside(x, y) && !b.inside(x, y); }, a.normal};
}

namespace {

Shade shade_at(const Shape& shape, double x, double y) {
  const auto [nx, ny] = shape.normal(x, y);
  // Recovers the component facing the viewer from a unit normal; the max guards the root when the
  // tilt is longer than 1.
  const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
  // Negative tilts point up and left, toward the light. A flat spot scores 0.48, just under the
  // LIGHT limit, so it stays MID; a tilt of (-0.6, -0.6) scores about 1.0 and is LIGHT.
  const double light = -0.62 * nx - 0.62 * ny + 0.48 * nz;
  if (light > 0.5) return Shade::LIGHT;
  if (light < -0.05) return Shade::DARK;
  return Shade::MID;
}

std::vector<uint8_t> mask_of(const Picture& pic, const Shape& shape) {
  std::vector<uint8_t> mask(static_cast<size_t>(pic.width * pic.height), 0);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      mask[static_cast<size_t>(y * pic.width + x)] = shape.inside(x + 0.5, y + 0.5) ? 1 : 0;
  return mask;
}

}  // namespace

void paint(Picture& pic, const Shape& shape, const PaintStyle& style) {
  // One mask serves the ring and the fill, so the shape is tested once per pixel rather than again
  // for every neighbour.
  const auto mask = mask_of(pic, shape);
  auto in = [&](int x, int y) { return pic.inside(x, y) && mask[static_cast<size_t>(y * pic.width + x)] != 0; };
  if (style.outline) {
    // The ring lies outside the shape and uses the four direct neighbours, so diagonal corners
    // stay open. A shape that touches the picture's edge has no ring there.
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x)
        if (!in(x, y) && (in(x - 1, y) || in(x + 1, y) || in(x, y - 1) || in(x, y + 1))) pic.set(x, y, OUTLINE);
  }
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      if (!in(x, y)) continue;
      Shade shade = Shade::MID;
      // A fixed shade wins over shading.
      if (style.flat)
        shade = *style.flat;
      else if (style.shaded)
        shade = shade_at(shape, x + 0.5, y + 0.5);
      pic.set(x, y, colour(style.ramp, shade));
    }
}

void paint_flat(Picture& pic, const Shape& shape, uint8_t index) {
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (shape.inside(x + 0.5, y + 0.5)) pic.set(x, y, index);
}

void outline_all(Picture& pic) {
  const Picture before = pic;
  // Outline pixels don't count as solid, so parts already ringed by paint don't get a second ring.
  auto solid = [&](int x, int y) { return before.at(x, y) != CLEAR && before.at(x, y) != OUTLINE; };
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (before.at(x, y) == CLEAR && (solid(x - 1, y) || solid(x + 1, y) || solid(x, y - 1) || solid(x, y + 1)))
        pic.set(x, y, OUTLINE);
}

void line(Picture& pic, int x0, int y0, int x1, int y1, uint8_t index) {
  // Bresenham's line, with both ends painted. From (0,0) to (3,1) it sets (0,0), (1,0), (2,1) and
  // (3,1).
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (true) {
    pic.set(x0, y0, index);
    if (x0 == x1 && y0 == y1) break;
    // Both tests use this one value, taken before err changes, so a single pass can step in x and
    // y together for a diagonal move.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

namespace {

// Five rows of three bits, the top bit on the left.
std::array<uint8_t, 5> glyph(char c) {
  // Capitals share the small letters' shapes; characters without a shape come out blank.
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  switch (c) {
    case 'a':
      return {2, 5, 7, 5, 5};
    case 'b':
      return {6, 5, 6, 5, 6};
    case 'c':
      return {3, 4, 4, 4, 3};
    case 'd':
      return {6, 5, 5, 5, 6};
    case 'e':
      return {7, 4, 6, 4, 7};
    case 'f':
      return {7, 4, 6, 4, 4};
    case 'g':
      return {3, 4, 5, 5, 3};
    case 'h':
      return {5, 5, 7, 5, 5};
    case 'i':
      return {7, 2, 2, 2, 7};
    case 'j':
      return {1, 1, 1, 5, 2};
    case 'k':
      return {5, 5, 6, 5, 5};
    case 'l':
      return {4, 4, 4, 4, 7};
    case 'm':
      return {5, 7, 7, 5, 5};
    case 'n':
      return {6, 5, 5, 5, 5};
    case 'o':
      return {2, 5, 5, 5, 2};
    case 'p':
      return {6, 5, 6, 4, 4};
    case 'q':
      return {2, 5, 5, 6, 3};
    case 'r':
      return {6, 5, 6, 5, 5};
    case 's':
      return {3, 4, 2, 1, 6};
    case 't':
      return {7, 2, 2, 2, 2};
    case 'u':
      return {5, 5, 5, 5, 7};
    case 'v':
      return {5, 5, 5, 5, 2};
    case 'w':
      return {5, 5, 7, 7, 5};
    case 'x':
      return {5, 5, 2, 5, 5};
    case 'y':
      return {5, 5, 2, 2, 2};
    case 'z':
      return {7, 1, 2, 4, 7};
    case '0':
      return {7, 5, 5, 5, 7};
    case '1':
      return {2, 6, 2, 2, 7};
    case '2':
      return {6, 1, 2, 4, 7};
    case '3':
      return {6, 1, 2, 1, 6};
    case '4':
      return {5, 5, 7, 1, 1};
    case '5':
      return {7, 4, 6, 1, 6};
    case '6':
      return {3, 4, 7, 5, 7};
    case '7':
      return {7, 1, 2, 2, 2};
    case '8':
      return {7, 5, 7, 5, 7};
    case '9':
      return {7, 5, 7, 1, 6};
    case '_':
      return {0, 0, 0, 0, 7};
    case '-':
      return {0, 0, 7, 0, 0};
    case '.':
      return {0, 0, 0, 0, 2};
    case ':':
      return {0, 2, 0, 2, 0};
    case '/':
      return {1, 1, 2, 4, 4};
    default:
      return {0, 0, 0, 0, 0};
  }
}

}  // namespace

// Each character takes three columns plus a gap, with no gap after the last: "abc" is 3 * 4 - 1 =
// 11 wide.
int label_width(std::string_view text) { return text.empty() ? 0 : static_cast<int>(text.size()) * 4 - 1; }

void draw_label(Picture& pic, int x, int y, std::string_view text, uint8_t index) {
  for (char c : text) {
    const auto rows = glyph(c);
    for (int r = 0; r < 5; ++r)
      for (int b = 0; b < 3; ++b)
        if (rows[static_cast<size_t>(r)] & (4 >> b)) pic.set(x + b, y + r, index);
    x += 4;
  }
}

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  // Highest byte first, as PNG requires.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  // The checksum covers type and data but not the length, so it starts here.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, static_cast<uint32_t>(crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::vector<uint8_t> encode_png(const Picture& pic) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  put_u32(header, static_cast<uint32_t>(pic.width));
  put_u32(header, static_cast<uint32_t>(pic.height));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed, deflate, no filter choice, no interlace
  put_chunk(out, "IHDR", header);
  std::vector<uint8_t> colours;
  for (const Rgb& c : palette()) colours.insert(colours.end(), {c.r, c.g, c.b});
  put_chunk(out, "PLTE", colours);
  // One alpha entry makes index 0 transparent; PNG treats the entries left out as opaque. This
  // chunk must come after PLTE and before IDAT.
  put_chunk(out, "tRNS", {0});
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>((pic.width + 1) * pic.height));
  for (int y = 0; y < pic.height; ++y) {
    // Each row begins with its filter byte, 0 for none, so a 3 by 2 picture gives 8 raw bytes.
    raw.push_back(0);
    raw.insert(raw.end(), pic.pixels.begin() + y * pic.width, pic.pixels.begin() + (y + 1) * pic.width);
  }
  // An upper bound for the buffer; compress2 replaces it with the real size, to which the buffer
  // is then cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

std::optional<std::pair<int, int>> png_size(const std::vector<uint8_t>& bytes) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes reach the end of the height: signature 8, chunk length 4, type 4, width 4, height 4.
  // Checking this first keeps the reads below in range.
  if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin())) return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(bytes.data() + 12), 4) != "IHDR") return std::nullopt;
  auto u32 = [&](size_t at) {
    return static_cast<int>((uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                            (uint32_t{bytes[at + 2]} << 8) | uint32_t{bytes[at + 3]});
  };
  return std::pair{u32(16), u32(20)};
}

}  // namespace kelvari::art

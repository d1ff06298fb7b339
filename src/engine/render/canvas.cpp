/*
 * Turns 2D drawing calls into one list of vertices, indices and batches. Shapes, images and text
 * all end in add_quad or draw_triangles, which add to the last batch, so begin_batch has to run
 * before any geometry is added. A batch holds one root texture, material and clip, and
 * neighbouring calls that agree on these share it. Clip and `_modulate` are applied as geometry is
 * added, so later changes leave earlier drawings alone.
 */
#include "engine/render/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/render/glyph_atlas.h"
#include "engine/text/font.h"
#include "engine/text/utf8.h"

namespace kelvari {

namespace {

// Twice the signed area of the triangle o, a, b. With o at the origin, a = (1, 0) and b = (0, 1)
// it is 1; swapping a and b gives -1, and points on one line give 0.
double cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Inside means the point is on the same side of all three edges, whichever way the triangle winds.
// A point on the border has a zero and counts as inside.
bool point_in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const double d1 = cross(p, a, b), d2 = cross(p, b, c), d3 = cross(p, c, a);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
  const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Ear clipping: indices of the triangles that fill a simple polygon.
std::vector<uint32_t> triangulate(std::span<const Vec2> pts) {
  std::vector<uint32_t> out;
  const size_t n = pts.size();
  if (n < 3) return out;
  double area = 0;
  for (size_t i = 0; i < n; ++i) area += cross({0, 0}, pts[i], pts[(i + 1) % n]);
  std::vector<uint32_t> ring(n);
  // The sign of the summed area tells the winding. A negative one is walked backwards, so that
  // convex corners give a positive cross product below.
  for (size_t i = 0; i < n; ++i) ring[i] = static_cast<uint32_t>(area >= 0 ? i : n - 1 - i);
  size_t guard = 0;
  // Each pass cuts off one corner. A square takes one pass, giving triangle 3, 0, 1, and the
  // remaining ring 1, 2, 3 is added after the loop. The guard caps the number of passes.
  while (ring.size() > 3 && guard++ < n * n) {
    bool clipped = false;
    for (size_t i = 0; i < ring.size(); ++i) {
      const uint32_t ia = ring[(i + ring.size() - 1) % ring.size()], ib = ring[i], ic = ring[(i + 1) % ring.size()];
      if (cross(pts[ia], pts[ib], pts[ic]) <= 0) continue;  // reflex corner
      bool contains = false;
      // A corner can be cut only if no other remaining vertex lies in its triangle, or the
      // triangle would cover area outside the polygon.
      for (uint32_t other : ring) {
        if (other == ia || other == ib || other == ic) continue;
        if (point_in_triangle(pts[other], pts[ia], pts[ib], pts[ic])) {
          contains = true;
          break;
        }
      }
      if (contains) continue;
      out.insert(out.end(), {ia, ib, ic});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // degenerate input: fill what is left as a fan
  }
  for (size_t i = 1; i + 1 < ring.size(); ++i) out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
  return out;
}

}  // namespace

// A nested clip is cut down to the one around it, so it can never widen it. Pushing {80, 40, 50,
// 50} inside {0, 0, 100, 50} leaves {80, 40, 20, 10}; rectangles that do not meet leave size 0,
// not a negative one.
void Canvas::push_clip(const Rect2& rect) {
  ClipRect c{static_cast<int>(std::floor(rect.position.x)), static_cast<int>(std::floor(rect.position.y)),
             static_cast<int>(std::ceil(rect.size.x)), static_cast<int>(std::ceil(rect.size.y))};
  if (!_clips.empty()) {
    const ClipRect& o = _clips.back();
    const int x0 = std::max(c.x, o.x), y0 = std::max(c.y, o.y);
    const int x1 = std::min(c.x + c.w, o.x + o.w), y1 = std::min(c.y + c.h, o.y + o.h);
    c = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  _clips.push_back(c);
}

void Canvas::pop_clip() {
  if (!_clips.empty()) _clips.pop_back();
}

void Canvas::begin_batch(const std::shared_ptr<Texture>& texture) {
  std::shared_ptr<Texture> root;
  // A region is replaced by its root, so regions of one atlas can share a batch. The new pointer
  // shares ownership with the region while pointing at the root.
  if (texture) root = texture->is_region() ? std::shared_ptr<Texture>(texture, &texture->root()) : texture;
  std::optional<ClipRect> clip;
  if (!_clips.empty()) clip = _clips.back();
  const uint32_t at = static_cast<uint32_t>(_list.indices.size());
  // A set `_batch_ended` forces a new batch once; the exchange clears it while reading it.
  if (!_list.batches.empty() && !std::exchange(_batch_ended, false)) {
    DrawBatch& last = _list.batches.back();
    const bool same_texture = (last.texture ? last.texture.get() : nullptr) == (root ? root.get() : nullptr);
    // The index check makes sure the last batch ends exactly where new indices will go, as a batch
    // is one unbroken range.
    if (same_texture && last.material == _material && last.clip == clip && last.first_index + last.index_count == at)
      return;
  }
  _batch_ended = false;
  _list.batches.push_back(DrawBatch{std::move(root), _material, clip, at, 0});
}

void Canvas::add_vertex(Vec2 p, float u, float v, const Color& c) {
  _list.vertices.push_back(Vertex{static_cast<float>(p.x), static_cast<float>(p.y), u, v,
                                  static_cast<float>(c.r * _modulate.r), static_cast<float>(c.g * _modulate.g),
                                  static_cast<float>(c.b * _modulate.b), static_cast<float>(c.a * _modulate.a)});
}

// Corners go around the quad starting from the one that gets uv[0], uv[1]; `uv` holds the two
// opposite texture corners. Four vertices serve two triangles, hence six indices.
void Canvas::add_quad(const Vec2 corners[4], const float uv[4], const Color& color) {
  const uint32_t base = static_cast<uint32_t>(_list.vertices.size());
  add_vertex(xf(corners[0]), uv[0], uv[1], color);
  add_vertex(xf(corners[1]), uv[2], uv[1], color);
  add_vertex(xf(corners[2]), uv[2], uv[3], color);
  add_vertex(xf(corners[3]), uv[0], uv[3], color);
  _list.indices.insert(_list.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  _list.batches.back().index_count += 6;
}

void Canvas::draw_rect(const Rect2& rect, const Color& color) {
  begin_batch(nullptr);
  const Vec2 p = rect.position, e = rect.end();
  const Vec2 corners[4] = {p, {e.x, p.y}, e, {p.x, e.y}};
  const float uv[4] = {0, 0, 1, 1};
  add_quad(corners, uv, color);
}

// The side strips start below the top one and stop above the bottom one, so a translucent colour
// is not laid twice at the corners. For 10x6 at width 1 the sides are 1x4.
void Canvas::draw_rect_outline(const Rect2& rect, const Color& color, double width) {
  const Vec2 p = rect.position, s = rect.size;
  draw_rect({p.x, p.y, s.x, width}, color);
  draw_rect({p.x, p.y + s.y - width, s.x, width}, color);
  draw_rect({p.x, p.y + width, width, s.y - 2 * width}, color);
  draw_rect({p.x + s.x - width, p.y + width, width, s.y - 2 * width}, color);
}

void Canvas::draw_line(Vec2 from, Vec2 to, const Color& color, double width) {
  const Vec2 d = to - from;
  const double len = d.length();
  // Without this, a line of no length would divide by zero below.
  if (len <= 0) return;
  // A vector across the line, half the width long: from (0, 0) to (10, 0) at width 2 it is (0, 1),
  // so the quad spans y -1 to 1.
  const Vec2 n = Vec2{-d.y, d.x} * (width * 0.5 / len);
  begin_batch(nullptr);
  const Vec2 corners[4] = {from + n, to + n, to - n, from - n};
  const float uv[4] = {0, 0, 1, 1};
  add_quad(corners, uv, color);
}

void Canvas::draw_polyline(std::span<const Vec2> points, const Color& color, double width, bool closed) {
  for (size_t i = 0; i + 1 < points.size(); ++i) draw_line(points[i], points[i + 1], color, width);
  // With two points the closing line would only draw the same segment again.
  if (closed && points.size() > 2) draw_line(points.back(), points.front(), color, width);
}

void Canvas::draw_circle(Vec2 center, double radius, const Color& color, int segments) {
  if (radius <= 0) return;
  // The default grows with size within limits: radius 4 gives 12 segments, 20 gives 30 and 50
  // gives 64.
  if (segments <= 0) segments = std::clamp(static_cast<int>(radius * 1.5), 12, 64);
  std::vector<Vec2> pts(static_cast<size_t>(segments));
  for (int i = 0; i < segments; ++i) {
    const double a = 2.0 * std::numbers::pi * i / segments;
    pts[static_cast<size_t>(i)] = center + Vec2{std::cos(a), std::sin(a)} * radius;
  }
  const Color one[1] = {color};
  draw_polygon(pts, one);
}

// Unrolls the triangle indices into plain point lists for draw_triangles, so a square passes on 6
// points. Colours are used per point only when their count matches the points; otherwise the first
// one fills the whole shape.
void Canvas::draw_polygon(std::span<const Vec2> points, std::span<const Color> colors, std::span<const Vec2> uvs,
                          const std::shared_ptr<Texture>& texture) {
  if (points.size() < 3 || colors.empty()) return;
  const std::vector<uint32_t> tris = triangulate(points);
  std::vector<Vec2> p;
  std::vector<Color> c;
  std::vector<Vec2> t;
  p.reserve(tris.size());
  for (uint32_t i : tris) {
    p.push_back(points[i]);
    c.push_back(colors.size() == points.size() ? colors[i] : colors[0]);
    if (uvs.size() == points.size()) t.push_back(uvs[i]);
  }
  draw_triangles(p, c, t, texture);
}

void Canvas::draw_triangles(std::span<const Vec2> points, std::span<const Color> colors, std::span<const Vec2> uvs,
                            const std::shared_ptr<Texture>& texture) {
  if (points.size() < 3 || colors.empty()) return;
  begin_batch(texture);
  // Points left over after the last full triangle are ignored: 8 points draw 2 triangles.
  const size_t count = points.size() - points.size() % 3;
  // UVs are given in the texture's own 0..1 range; regions map into their root.
  float u0 = 0, v0 = 0, us = 1, vs = 1;
  if (texture && texture->root().width() > 0 && texture->root().height() > 0) {
    const TextureRect r = texture->rect_in_root();
    u0 = static_cast<float>(r.x) / static_cast<float>(texture->root().width());
    v0 = static_cast<float>(r.y) / static_cast<float>(texture->root().height());
    us = static_cast<float>(r.w) / static_cast<float>(texture->root().width());
    vs = static_cast<float>(r.h) / static_cast<float>(texture->root().height());
  }
  const uint32_t base = static_cast<uint32_t>(_list.vertices.size());
  for (size_t i = 0; i < count; ++i) {
    const Color& col = colors.size() == points.size() ? colors[i] : colors[0];
    float u = 0, v = 0;
    if (uvs.size() == points.size()) {
      // For a region 32 wide at x 64 in a root 256 wide, u0 is 0.25 and us is 0.125, so a u of 0.5
      // becomes 0.3125.
      u = u0 + static_cast<float>(uvs[i].x) * us;
      v = v0 + static_cast<float>(uvs[i].y) * vs;
    }
    add_vertex(xf(points[i]), u, v, col);
    _list.indices.push_back(base + static_cast<uint32_t>(i));
  }
  _list.batches.back().index_count += static_cast<uint32_t>(count);
}

void Canvas::draw_texture(const std::shared_ptr<Texture>& texture, Vec2 position, const Color& modulate) {
  if (!texture) return;
  draw_texture_rect(
      texture, {position, {static_cast<double>(texture->width()), static_cast<double>(texture->height())}}, modulate);
}

void Canvas::draw_texture_rect(const std::shared_ptr<Texture>& texture, const Rect2& rect, const Color& modulate,
                               bool flip_h, bool flip_v) {
  if (!texture) return;
  draw_texture_rect_region(texture, rect,
                           {0, 0, static_cast<double>(texture->width()), static_cast<double>(texture->height())},
                           modulate, flip_h, flip_v);
}

void Canvas::draw_texture_rect_region(const std::shared_ptr<Texture>& texture, const Rect2& rect, const Rect2& source,
                                      const Color& modulate, bool flip_h, bool flip_v) {
  if (!texture || texture->root().width() <= 0 || texture->root().height() <= 0) return;
  begin_batch(texture);
  const TextureRect r = texture->rect_in_root();
  const double rw = texture->root().width(), rh = texture->root().height();
  // `source` is in the texture's own pixels, so a region's place in its root is added before
  // dividing by the root's size.
  double sx0 = r.x + source.position.x, sy0 = r.y + source.position.y;
  double sx1 = sx0 + source.size.x, sy1 = sy0 + source.size.y;
  if (texture->clip() && texture->filter() == TextureFilter::LINEAR) {
    // Half a texel inside the rectangle: filtering never reaches the pixels beyond it.
    sx0 += 0.5, sy0 += 0.5, sx1 -= 0.5, sy1 -= 0.5;
  }
  float uv[4] = {static_cast<float>(sx0 / rw), static_cast<float>(sy0 / rh), static_cast<float>(sx1 / rw),
                 static_cast<float>(sy1 / rh)};
  // Flipping swaps texture coordinates only; the quad stays where it is.
  if (flip_h) std::swap(uv[0], uv[2]);
  if (flip_v) std::swap(uv[1], uv[3]);
  const Vec2 p = rect.position, e = rect.end();
  const Vec2 corners[4] = {p, {e.x, p.y}, e, {p.x, e.y}};
  add_quad(corners, uv, modulate);
}

void Canvas::draw_nine_patch(const std::shared_ptr<Texture>& texture, const Rect2& rect, NinePatchMargins m,
                             const Color& modulate, bool draw_center, std::optional<Rect2> source) {
  if (!texture) return;
  const Rect2 src =
      source.value_or(Rect2{0, 0, static_cast<double>(texture->width()), static_cast<double>(texture->height())});
  // Corners shrink together when the rectangle is smaller than the margins.
  double dl = m.left, dr = m.right, dt = m.top, db = m.bottom;
  // Margins of 8 and 8 in a width of 12 are scaled by 0.75 to 6 and 6. Each axis shrinks by
  // itself.
  if (dl + dr > rect.size.x && dl + dr > 0) {
    const double k = rect.size.x / (dl + dr);
    dl *= k, dr *= k;
  }
  if (dt + db > rect.size.y && dt + db > 0) {
    const double k = rect.size.y / (dt + db);
    dt *= k, db *= k;
  }
  // Cut lines for the three columns and rows. The source keeps the full margins even when the
  // drawn ones shrank, so corners are scaled down, not cropped.
  const double sx[4] = {src.position.x, src.position.x + m.left, src.end().x - m.right, src.end().x};
  const double sy[4] = {src.position.y, src.position.y + m.top, src.end().y - m.bottom, src.end().y};
  const double dx[4] = {rect.position.x, rect.position.x + dl, rect.end().x - dr, rect.end().x};
  const double dy[4] = {rect.position.y, rect.position.y + dt, rect.end().y - db, rect.end().y};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (!draw_center && i == 1 && j == 1) continue;
      const Rect2 d{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
      const Rect2 s{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
      // Cells without area are skipped, such as the middle column once the margins take up the
      // full width.
      if (d.size.x <= 0 || d.size.y <= 0 || s.size.x <= 0 || s.size.y <= 0) continue;
      draw_texture_rect_region(texture, d, s, modulate);
    }
  }
}

void Canvas::draw_text_layout(const TextLayout& layout, Vec2 position, const Color& color, int outline,
                              GlyphFilter filter, const void* context) {
  GlyphAtlas& atlas = GlyphAtlas::instance();
  for (const LaidGlyph& g : layout.glyphs) {
    // Made anew for each glyph, so what a filter changes stays with that glyph. A filter that
    // returns false hides it.
    GlyphStyle style{color, {}};
    if (filter && !filter(g, style, context)) continue;
    const AtlasGlyph& ag = atlas.glyph(*g.face, g.glyph, g.bold, outline);
    // A negative page means there is no atlas image to draw for this glyph.
    if (ag.page < 0) continue;
    const auto& page = atlas.page(ag.page);
    // Whole pixels keep small text crisp on the pixel-art canvas.
    const double x = std::round(position.x + g.x + style.offset.x) + ag.left;
    // `top` is measured upwards from the baseline while y grows downwards, so it is subtracted. A
    // baseline of 32.4 rounds to 32, and a top of 9 puts the image at 23.
    const double y = std::round(position.y + g.y + style.offset.y) - ag.top;
    draw_texture_rect_region(page, {x, y, static_cast<double>(ag.rect.w), static_cast<double>(ag.rect.h)},
                             {static_cast<double>(ag.rect.x), static_cast<double>(ag.rect.y),
                              static_cast<double>(ag.rect.w), static_cast<double>(ag.rect.h)},
                             style.color);
  }
}

void Canvas::draw_string(const Font& font, Vec2 position, std::string_view utf8, int size, const Color& color,
                         int outline) {
  TextRun run;
  run.text = utf8_decode(utf8);
  run.font = &font;
  run.size = size;
  const TextLayout layout = layout_text({run}, 0);
  if (layout.lines.empty()) return;
  // `position` is the baseline of the first line, while the layout is placed by its top: y 100
  // with a baseline of 12 starts the layout at 88.
  draw_text_layout(layout, {position.x, position.y - layout.lines[0].baseline}, color, outline);
}

}  // namespace kelvari

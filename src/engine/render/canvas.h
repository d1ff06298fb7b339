#pragma once
// Immediate 2D drawing into a draw list: textured rectangles and regions with flips
// and tints, nine-patches, lines, polygons, circles, triangle lists and text. Each
// call turns into triangles at once, in canvas pixels, under the current transform,
// tint, material and clip; consecutive calls that share a texture, material and clip
// form one batch. The list is plain data, so headless tests inspect what a frame would
// draw, and the GL renderer submits it as it is.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math2d.h"
#include "engine/render/texture.h"
#include "engine/scene/canvas_item.h"
#include "engine/text/text_layout.h"

namespace kelvari {

class Font;

struct Vertex {
  float x = 0, y = 0;  // canvas pixels
  float u = 0, v = 0;  // in the root texture
  float r = 1, g = 1, b = 1, a = 1;
};

// Pixel rectangle of the target that drawing is limited to.
struct ClipRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ClipRect&) const = default;
};

struct DrawBatch {
  std::shared_ptr<Texture> texture;    // a root texture; null draws untextured (white)
  std::shared_ptr<Material> material;  // null: the plain canvas shader
  std::optional<ClipRect> clip;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
};

struct NinePatchMargins {
  double left = 0, top = 0, right = 0, bottom = 0;
};

class DrawList {
 public:
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawBatch> batches;
  // The first `cached_prefix` batches are a layer the renderer may keep in a render
  // target and copy in while they stay the same (0: none).
  size_t cached_prefix = 0;

  void clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
    cached_prefix = 0;
  }
  size_t triangle_count() const { return indices.size() / 3; }
};

class Canvas {
 public:
  explicit Canvas(DrawList& list) : _list(list) {}

  // ---- State ----
  void set_transform(const Transform2D& t) { _transform = t; }
  const Transform2D& transform() const { return _transform; }
  // Multiplies every colour drawn from now on (an item's final modulate).
  void set_modulate(const Color& c) { _modulate = c; }
  const Color& modulate() const { return _modulate; }
  void set_material(std::shared_ptr<Material> m) { _material = std::move(m); }
  const std::shared_ptr<Material>& material() const { return _material; }
  // Clips to the rectangle (canvas pixels), intersected with the clip in force.
  void push_clip(const Rect2& rect);
  void pop_clip();
  // The time effects such as [wave] and [rainbow] animate by.
  void set_time(double seconds) { _time = seconds; }
  double time() const { return _time; }
  // The next drawing opens a batch of its own, even if it could join the last one.
  void end_batch() { _batch_ended = true; }

  // ---- Shapes ----
  void draw_rect(const Rect2& rect, const Color& color);
  void draw_rect_outline(const Rect2& rect, const Color& color, double width = 1.0);
  void draw_line(Vec2 from, Vec2 to, const Color& color, double width = 1.0);
  void draw_polyline(std::span<const Vec2> points, const Color& color, double width = 1.0, bool closed = false);
  void draw_circle(Vec2 center, double radius, const Color& color, int segments = 0);
  // A simple polygon (convex or not, no self-crossing), filled. One colour, or one per point.
  void draw_polygon(std::span<const Vec2> points, std::span<const Color> colors, std::span<const Vec2> uvs = {},
                    const std::shared_ptr<Texture>& texture = nullptr);
  // Triangles as given: every three points make one.
  void draw_triangles(std::span<const Vec2> points, std::span<const Color> colors, std::span<const Vec2> uvs = {},
                      const std::shared_ptr<Texture>& texture = nullptr);

  // ---- Textures ----
  void draw_texture(const std::shared_ptr<Texture>& texture, Vec2 position, const Color& modulate = {});
  // The whole texture stretched over `rect`.
  void draw_texture_rect(const std::shared_ptr<Texture>& texture, const Rect2& rect, const Color& modulate = {},
                         bool flip_h = false, bool flip_v = false);
  // `source` (pixels of the texture) stretched over `rect`.
  void draw_texture_rect_region(const std::shared_ptr<Texture>& texture, const Rect2& rect, const Rect2& source,
                                const Color& modulate = {}, bool flip_h = false, bool flip_v = false);
  // Corners keep their size, edges stretch one way, the centre both ways.
  void draw_nine_patch(const std::shared_ptr<Texture>& texture, const Rect2& rect, NinePatchMargins margins,
                       const Color& modulate = {}, bool draw_center = true, std::optional<Rect2> source = std::nullopt);

  // ---- Text ----
  // Draws laid-out glyphs with their top-left at `position`. With outline > 0, the outline
  // of that width is drawn instead of the fill. `glyph_color` may change each glyph's colour
  // and offset (rich-text effects); it gets the glyph and returns false to skip it.
  struct GlyphStyle {
    Color color;
    Vec2 offset;
  };
  using GlyphFilter = bool (*)(const LaidGlyph&, GlyphStyle&, const void* context);
  void draw_text_layout(const TextLayout& layout, Vec2 position, const Color& color, int outline = 0,
                        GlyphFilter filter = nullptr, const void* context = nullptr);
  // One line of text with its baseline at `position.y` (as the popups draw it).
  void draw_string(const Font& font, Vec2 position, std::string_view utf8, int size, const Color& color,
                   int outline = 0);

 private:
  void begin_batch(const std::shared_ptr<Texture>& texture);
  void add_quad(const Vec2 corners[4], const float uv[4], const Color& color);
  void add_vertex(Vec2 canvas_point, float u, float v, const Color& color);
  Vec2 xf(Vec2 p) const { return _transform.xform(p); }

  DrawList& _list;
  Transform2D _transform;
  Color _modulate;
  std::shared_ptr<Material> _material;
  std::vector<ClipRect> _clips;
  double _time = 0;
  bool _batch_ended = false;
};

}  // namespace kelvari

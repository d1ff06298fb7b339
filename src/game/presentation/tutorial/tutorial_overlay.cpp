/*
 * Darkens the canvas except for holes over a list of target nodes. Targets are measured into
 * fractions of the canvas in update_holes(), which stores them in _holes and copies them to the
 * material, so the shader and the rectangle geometry work from the same numbers. Drawing then
 * turns _holes back into padded pixel rectangles and cuts the canvas into dim and lit pieces. The
 * measuring repeats each processed frame while the overlay is visible, and again whenever the
 * targets change or it becomes visible.
 */
#include "game/presentation/tutorial/tutorial_overlay.h"

#include <algorithm>

#include "engine/render/canvas.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/theme.h"
#include "game/presentation/widgets/common/widget_scenes.h"

namespace kelvari {

namespace {

// Shared by all overlays and read at draw time, so a change of mode shows at an overlay's next
// draw.
TutorialOverlay::DrawMode g_draw_mode = TutorialOverlay::DrawMode::SHADER;

constexpr const char* THEME_TYPE = "TutorialOverlay";

std::shared_ptr<Theme> overlay_theme() { return shared_theme(TutorialOverlay::THEME); }

// Each axis falls back on its own to 640 or 360 when there is no tree or the viewport has no
// extent, so the divisions by this size in update_holes() never meet zero.
Vec2 canvas_size_of(const Node& node) {
  const SceneTree* t = node.tree();
  const Vec2 size = t ? t->viewport_size() : Vec2{640, 360};
  return {size.x > 0 ? size.x : 640, size.y > 0 ? size.y : 360};
}

Dict vec2_list(const std::array<Vec2, TutorialOverlay::MAX_HOLES>& points) {
  Dict out = Dict::array();
  for (const Vec2& p : points) out.push_back(Dict::array({p.x, p.y}));
  return out;
}

}  // namespace

const NodeClass& TutorialOverlay::static_class() {
  static const NodeClass cls = NodeClass::define<TutorialOverlay>("TutorialOverlay", [](NodeClass&) {});
  return cls;
}

TutorialOverlay::DrawMode TutorialOverlay::draw_mode() { return g_draw_mode; }
void TutorialOverlay::set_draw_mode(DrawMode mode) { g_draw_mode = mode; }

// Only a Control yields a rectangle. For other nodes `out` is left untouched and the target gets
// no hole.
bool spotlight_rect(const Node& node, Rect2& out) {
  if (const auto* control = node_cast<const Control>(&node)) {
    out = control->screen_rect();
    return true;
  }
  return false;
}

TutorialOverlay::TutorialOverlay() {
  set_name("TutorialOverlay");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::STOP);
  _material = std::make_shared<Material>();
  _material->shader = SHADER;
  set_visible(false);
}

void TutorialOverlay::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
}

// Measures at once, so holes() and hole_rects() already match the new targets when this returns,
// without waiting for a frame.
void TutorialOverlay::set_targets(std::vector<NodeRef<Node>> targets) {
  _targets = std::move(targets);
  update_holes();
}

void TutorialOverlay::clear_targets() {
  _targets.clear();
  update_holes();
}

void TutorialOverlay::set_blocks_pointer(bool on) { set_mouse_filter(on ? MouseFilter::STOP : MouseFilter::IGNORE); }

Color TutorialOverlay::dim_color() const {
  if (const std::optional<Color> c = overlay_theme()->color(THEME_TYPE, "dim_color")) return *c;
  return DEFAULT_DIM_COLOR;
}

double TutorialOverlay::hole_padding() const {
  if (const std::optional<int> p = overlay_theme()->constant(THEME_TYPE, "hole_padding")) return *p;
  return DEFAULT_HOLE_PADDING;
}

void TutorialOverlay::update_holes() {
  const Vec2 canvas = canvas_size_of(*this);
  // Starting from an empty set keeps last frame's entries from lingering in the unused slots.
  Holes holes;
  for (const NodeRef<Node>& ref : _targets) {
    // The limit counts holes taken, not targets visited: a target that is gone or has no rectangle
    // uses no slot, and a later one may take its place. A hole's index therefore need not match
    // its target's index.
    if (holes.active >= MAX_HOLES) break;
    const Node* node = ref.get();
    Rect2 r;
    if (!node || !spotlight_rect(*node, r)) continue;
    const auto i = static_cast<size_t>(holes.active++);
    holes.positions[i] = {r.position.x / canvas.x, r.position.y / canvas.y};
    holes.sizes[i] = {r.size.x / canvas.x, r.size.y / canvas.y};
  }
  _holes = holes;
  _material->set_param("hole_positions", vec2_list(_holes.positions));
  _material->set_param("hole_sizes", vec2_list(_holes.sizes));
  _material->set_param("active_holes", _holes.active);
  // The stored rectangles are unpadded; the material gets the padding separately, and hole_rects()
  // adds it for the pixel geometry. Padding the stored values as well would widen the holes twice.
  _material->set_param("hole_padding", hole_padding());
  int radius = DEFAULT_CORNER_RADIUS;
  if (const std::optional<int> r = overlay_theme()->constant(THEME_TYPE, "corner_radius")) radius = *r;
  _material->set_param("corner_radius", radius);
  queue_redraw();
}

void TutorialOverlay::process(double) {
  if (is_visible_in_tree()) update_holes();
}

// process() skips the measuring while hidden, so the holes may be out of date when the overlay
// reappears; this refreshes them.
void TutorialOverlay::on_visibility_changed() {
  Control::on_visibility_changed();
  if (is_visible_in_tree()) update_holes();
}

// Undoes the normalising and grows each side. A target at (100, 50) of 32 x 32 with padding 4 and
// no margin gives (96, 46) of 40 x 40. The result is not cut to the canvas.
std::vector<Rect2> TutorialOverlay::hole_rects(double margin) const {
  const Vec2 canvas = canvas_size_of(*this);
  const double grow = hole_padding() + margin;
  std::vector<Rect2> out;
  for (int i = 0; i < _holes.active; ++i) {
    const auto k = static_cast<size_t>(i);
    out.push_back({_holes.positions[k].x * canvas.x - grow, _holes.positions[k].y * canvas.y - grow,
                   _holes.sizes[k].x * canvas.x + 2 * grow, _holes.sizes[k].y * canvas.y + 2 * grow});
  }
  return out;
}

std::vector<Rect2> TutorialOverlay::corner_squares() const {
  int radius = DEFAULT_CORNER_RADIUS;
  if (const std::optional<int> r = overlay_theme()->constant(THEME_TYPE, "corner_radius")) radius = *r;
  std::vector<Rect2> out;
  for (const Rect2& h : hole_rects()) {
    // The material clamps the radius to the hole's half size, and so do the squares.
    const double side = std::min({static_cast<double>(radius), h.size.x * 0.5, h.size.y * 0.5}) + 1.0;
    // For a hole at (96, 46) of 40 x 40 and radius 6, the side is 7, so the squares start at x 96
    // and 129 and at y 46 and 79, all inside the hole.
    for (const Vec2 corner : {h.position, Vec2{h.end().x - side, h.position.y}, Vec2{h.position.x, h.end().y - side},
                              Vec2{h.end().x - side, h.end().y - side}})
      out.push_back({corner, {side, side}});
  }
  return out;
}

std::vector<Rect2> TutorialOverlay::dim_rectangles() const {
  std::vector<Rect2> dim;
  cut_canvas(&dim, nullptr);
  return dim;
}

std::vector<Rect2> TutorialOverlay::lit_rectangles() const {
  std::vector<Rect2> lit;
  cut_canvas(nullptr, &lit);
  return lit;
}

// Either output may be null, and its pieces are then dropped. Without holes the whole canvas comes
// out as one dim rectangle. One hole at (100, 50) of 40 x 20 on 640 x 360 gives a full-width strip
// above and below, and a middle row of dim 0-100, lit 100-140 and dim 140-640.
void TutorialOverlay::cut_canvas(std::vector<Rect2>* dim, std::vector<Rect2>* lit) const {
  const Vec2 canvas = canvas_size_of(*this);
  // The holes, cut to the canvas.
  std::vector<Rect2> open;
  for (const Rect2& r : hole_rects()) {
    const double x0 = std::clamp(r.position.x, 0.0, canvas.x), y0 = std::clamp(r.position.y, 0.0, canvas.y);
    const double x1 = std::clamp(r.end().x, 0.0, canvas.x), y1 = std::clamp(r.end().y, 0.0, canvas.y);
    // A hole wholly off the canvas clamps to zero width or height and is dropped here.
    if (x1 > x0 && y1 > y0) open.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  // Cut the canvas along every hole edge; each cell is in a hole or not, and
  // runs of like cells along a row are joined into one rectangle.
  std::vector<double> xs = {0, canvas.x}, ys = {0, canvas.y};
  for (const Rect2& r : open) {
    xs.insert(xs.end(), {r.position.x, r.end().x});
    ys.insert(ys.end(), {r.position.y, r.end().y});
  }
  for (auto* edges : {&xs, &ys}) {
    std::sort(edges->begin(), edges->end());
    // Holes that share an edge, or touch the canvas border, repeat a coordinate; removing repeats
    // avoids cells of zero size.
    edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
  }
  for (size_t row = 0; row + 1 < ys.size(); ++row) {
    size_t run_start = 0;
    bool run_lit = false;
    for (size_t col = 0; col + 1 < xs.size(); ++col) {
      const Vec2 centre{(xs[col] + xs[col + 1]) * 0.5, (ys[row] + ys[row + 1]) * 0.5};
      // The centre lies strictly within its cell, so the test doesn't depend on how has_point()
      // treats edges. A cell under several overlapping holes still counts once, which keeps the
      // lit pieces from overlapping.
      const bool cell_lit = std::any_of(open.begin(), open.end(), [&](const Rect2& r) { return r.has_point(centre); });
      // The first column has no run before it to close; it only sets the state of the run.
      if (col > 0 && cell_lit != run_lit) {
        std::vector<Rect2>* out = run_lit ? lit : dim;
        if (out) out->push_back({xs[run_start], ys[row], xs[col] - xs[run_start], ys[row + 1] - ys[row]});
        run_start = col;
      }
      run_lit = cell_lit;
    }
    // The last run of a row has no change after it to close it, so it is written here, up to the
    // canvas's right edge.
    std::vector<Rect2>* out = run_lit ? lit : dim;
    if (out) out->push_back({xs[run_start], ys[row], xs.back() - xs[run_start], ys[row + 1] - ys[row]});
  }
}

void TutorialOverlay::draw_control(Canvas& canvas) {
  const Color dim = dim_color();
  // The plain dim around the holes; in shader mode the material rounds the
  // holes' corners, drawn over the corners alone: the rest of a hole is open,
  // and a rasteriser without a GPU pays for a few squares, not the screen.
  canvas.set_material(nullptr);
  for (const Rect2& r : dim_rectangles()) canvas.draw_rect(r, dim);
  if (g_draw_mode != DrawMode::SHADER) return;
  canvas.set_material(_material);
  for (const Rect2& r : corner_squares()) canvas.draw_rect(r, dim);
  canvas.set_material(nullptr);
}

}  // namespace kelvari

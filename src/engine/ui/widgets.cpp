/*
 * Implements the simple drawn controls and the numeric range that the progress bar builds on.
 * Setters store state and ask for a new layout or a redraw, get_minimum_size tells the layout how
 * much room is needed, and draw_control paints in local coordinates starting at (0, 0). Each
 * draw_control here ends by handing over to Control::draw_control, so the control's own look lies
 * beneath whatever the base draws. In Range, changes to the value or its limits pass through
 * snapped, which keeps the value within bounds.
 */
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/render/texture.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {

namespace {

// An empty path means "no picture" and never reaches the cache. Callers must handle null.
std::shared_ptr<Texture> texture_at(const std::string& path) {
  return path.empty() ? nullptr : TextureCache::instance().get(path);
}

}  // namespace

const NodeClass& Panel::static_class() {
  static const NodeClass cls = NodeClass::define<Panel>("Panel", [](NodeClass&) {});
  return cls;
}

void Panel::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("panel"), {{}, size()});
  Control::draw_control(canvas);
}

const NodeClass& ColorRect::static_class() {
  static const NodeClass cls = NodeClass::define<ColorRect>(
      "ColorRect", [](NodeClass& c) { c.property<ColorRect>("color", &ColorRect::color, &ColorRect::set_color); });
  return cls;
}

void ColorRect::draw_control(Canvas& canvas) {
  canvas.draw_rect({{}, size()}, _color);
  Control::draw_control(canvas);
}

// ---- ImageRect ----

const NodeClass& ImageRect::static_class() {
  static const NodeClass cls = NodeClass::define<ImageRect>("TextureRect", [](NodeClass& c) {
    c.property<ImageRect>("texture", &ImageRect::texture, &ImageRect::set_texture);
    c.property<ImageRect>("expand", &ImageRect::expand, &ImageRect::set_expand);
    c.property<ImageRect>("stretch_mode", &ImageRect::stretch_mode, &ImageRect::set_stretch_mode);
    // The names follow the order of ImageRect::Stretch; a new mode has to go into both at the same
    // position.
    c.names({"scale", "tile", "keep", "keep_centered", "keep_aspect", "keep_aspect_centered", "keep_aspect_covered"});
    c.property<ImageRect>("flip_h", &ImageRect::flip_h, &ImageRect::set_flip_h);
    c.property<ImageRect>("flip_v", &ImageRect::flip_v, &ImageRect::set_flip_v);
  });
  return cls;
}

void ImageRect::set_texture(std::string path) {
  _texture = std::move(path);
  // The minimum size follows the picture unless expand is on. The redraw is still asked for
  // separately, since a new picture may have the same size as the old one.
  update_minimum_size();
  queue_redraw();
}

void ImageRect::set_expand(bool on) {
  _expand = on;
  update_minimum_size();
}

Vec2 ImageRect::texture_size() const {
  auto tex = texture_at(_texture);
  return tex ? Vec2(tex->width(), tex->height()) : Vec2();
}

// With expand on, the layout may shrink the control below the size of its picture.
Vec2 ImageRect::get_minimum_size() const { return _expand ? Vec2() : texture_size(); }

void ImageRect::draw_control(Canvas& canvas) {
  if (auto tex = texture_at(_texture)) {
    const Vec2 ts = texture_size();
    const Vec2 s = size();
    Rect2 r{{}, s};
    switch (_stretch) {
      case Stretch::SCALE:
        break;
      case Stretch::TILE: {
        // Whole tiles are drawn, so the last column and row may overrun and need the clip: a width
        // of 100 with 32-wide tiles starts columns at 0, 32, 64 and 96, the last one reaching 128.
        canvas.push_clip(screen_rect());
        for (double y = 0; y < s.y; y += ts.y)
          for (double x = 0; x < s.x; x += ts.x)
            canvas.draw_texture_rect(tex, {x, y, ts.x, ts.y}, {}, _flip_h, _flip_v);
        canvas.pop_clip();
        // This case returns early, past the shared ending, so it must call the base itself.
        Control::draw_control(canvas);
        return;
      }
      case Stretch::KEEP:
        r = {{}, ts};
        break;
      case Stretch::KEEP_CENTERED:
        // Rounding down keeps the picture on whole units: 32 in a width of 101 gives 34.5, drawn
        // at 34. A picture larger than the control gets a negative offset and sticks out on both
        // sides.
        r = {{std::floor((s.x - ts.x) / 2), std::floor((s.y - ts.y) / 2)}, ts};
        break;
      case Stretch::KEEP_ASPECT:
      case Stretch::KEEP_ASPECT_CENTERED:
      case Stretch::KEEP_ASPECT_COVERED: {
        // The smaller ratio fits the whole picture in, the larger one leaves no gap. For a 200x100
        // control and a 50x50 picture the ratios are 4 and 2: fitting gives 100x100, centred at
        // (50, 0), while covering gives 200x200 at (0, -50), whose overhang is clipped below.
        const double k = _stretch == Stretch::KEEP_ASPECT_COVERED ? std::max(s.x / ts.x, s.y / ts.y)
                                                                  : std::min(s.x / ts.x, s.y / ts.y);
        const Vec2 fit = ts * k;
        const Vec2 pos = _stretch == Stretch::KEEP_ASPECT ? Vec2() : (s - fit) * 0.5;
        r = {pos, fit};
        break;
      }
    }
    const bool clip = _stretch == Stretch::KEEP_ASPECT_COVERED;
    if (clip) canvas.push_clip(screen_rect());
    canvas.draw_texture_rect(tex, r, {}, _flip_h, _flip_v);
    if (clip) canvas.pop_clip();
  }
  Control::draw_control(canvas);
}

// ---- NinePatchRect ----

const NodeClass& NinePatchRect::static_class() {
  static const NodeClass cls = NodeClass::define<NinePatchRect>("NinePatchRect", [](NodeClass& c) {
    c.property<NinePatchRect>("texture", &NinePatchRect::texture, &NinePatchRect::set_texture);
    c.property<NinePatchRect>("draw_center", &NinePatchRect::draw_center, &NinePatchRect::set_draw_center);
    c.property<NinePatchRect>("region_rect", &NinePatchRect::region_rect, &NinePatchRect::set_region_rect);
    // These names are in the order of Side, because the index is cast to it. The lambdas capture
    // the side by value, as they outlive the loop iteration.
    const char* sides[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
      const Side side = static_cast<Side>(i);
      c.property<NinePatchRect>(
          std::string("patch_margin_") + sides[i], [side](const NinePatchRect& n) { return n.patch_margin(side); },
          [side](NinePatchRect& n, double v) { n.set_patch_margin(side, v); });
    }
  });
  return cls;
}

void NinePatchRect::set_patch_margin(Side side, double v) {
  _margins[side] = std::max(0.0, v);
  update_minimum_size();
}

// Depends on the margins alone, so the fixed edges have room side by side; margins of 8 left and
// right need a width of 16. This is why set_texture asks for no new layout.
Vec2 NinePatchRect::get_minimum_size() const {
  return {_margins[SIDE_LEFT] + _margins[SIDE_RIGHT], _margins[SIDE_TOP] + _margins[SIDE_BOTTOM]};
}

void NinePatchRect::draw_control(Canvas& canvas) {
  if (auto tex = texture_at(_texture)) {
    std::optional<Rect2> source;
    // A region with either side at zero leaves the source unset, which selects the whole picture.
    if (_region.size.x > 0 && _region.size.y > 0) source = _region;
    canvas.draw_nine_patch(tex, {{}, size()},
                           {_margins[SIDE_LEFT], _margins[SIDE_TOP], _margins[SIDE_RIGHT], _margins[SIDE_BOTTOM]}, {},
                           _draw_center, source);
  }
  Control::draw_control(canvas);
}

// ---- Range ----

const NodeClass& Range::static_class() {
  static const NodeClass cls = NodeClass::define<Range>("Range", [](NodeClass& c) {
    c.property<Range>("min_value", &Range::min_value, &Range::set_min);
    c.property<Range>("max_value", &Range::max_value, &Range::set_max);
    c.property<Range>("step", &Range::step, &Range::set_step);
    c.property<Range>("value", &Range::value, &Range::set_value);
    c.property<Range>("ratio", &Range::ratio, &Range::set_ratio);
    c.property<Range>("page", &Range::page, &Range::set_page);
    c.signal<Range>("value_changed", &Range::value_changed);
  });
  return cls;
}

// Steps count from the minimum, not from zero: with min 1 and step 2, 4 becomes 5. Clamping comes
// last, so an end off the grid can still be reached: with max 10, 10 snaps to 11 and is brought
// back to 10. The inner max keeps the upper bound from falling below the lower when the page
// exceeds the range, which std::clamp doesn't allow.
double Range::snapped(double v) const {
  if (_step > 0) v = _min + std::round((v - _min) / _step) * _step;
  return std::clamp(v, _min, std::max(_min, _max - _page));
}

void Range::set_page(double v) {
  _page = std::max(0.0, v);
  set_value(_value);
}

void Range::set_min(double v) {
  _min = v;
  set_value(_value);
}

// Like the other limit setters, this fits the current value in at once and may emit value_changed.
// Set limits before the value: 150 set while max is 100 becomes 100, and raising max to 200 later
// doesn't bring it back.
void Range::set_max(double v) {
  _max = v;
  set_value(_value);
}

void Range::set_step(double v) {
  _step = std::max(0.0, v);
  set_value(_value);
}

void Range::set_value(double v) {
  const double next = snapped(v);
  // Compares after snapping, so input that lands on the current value stays silent. This also ends
  // the loop when two ranges set each other from their signals.
  if (next == _value) return;
  _value = next;
  // The subclass hook runs before the listeners, and both already see the new value.
  on_value_changed();
  value_changed.emit(_value);
}

// Still calls the hook, even for an unchanged value, so a progress bar redraws although listeners
// hear nothing.
void Range::set_value_no_signal(double v) {
  _value = snapped(v);
  on_value_changed();
}

// An empty range gives 0 instead of dividing by zero. The page isn't taken off: with 0 to 100 and
// a page of 20 the value stops at 80, a ratio of 0.8.
double Range::ratio() const { return _max > _min ? (_value - _min) / (_max - _min) : 0.0; }

// ---- ProgressBar ----

const NodeClass& ProgressBar::static_class() {
  static const NodeClass cls = NodeClass::define<ProgressBar>("ProgressBar", [](NodeClass& c) {
    c.property<ProgressBar>("fill_mode", &ProgressBar::fill_mode, &ProgressBar::set_fill_mode);
    c.names({"begin_to_end", "end_to_begin", "top_to_bottom", "bottom_to_top"});
    c.property<ProgressBar>("show_percentage", &ProgressBar::show_percentage, &ProgressBar::set_show_percentage);
  });
  return cls;
}

Rect2 ProgressBar::fill_rect() const {
  const double r = std::clamp(ratio(), 0.0, 1.0);
  const Vec2 s = size();
  switch (_fill) {
    case Fill::BEGIN_TO_END:
      return {0, 0, std::round(s.x * r), s.y};
    case Fill::END_TO_BEGIN:
      // The same rounded length sets both start and width, so the fill ends exactly at the right
      // edge: half of 101 rounds to 51, starting at 50.
      return {s.x - std::round(s.x * r), 0, std::round(s.x * r), s.y};
    case Fill::TOP_TO_BOTTOM:
      return {0, 0, s.x, std::round(s.y * r)};
    case Fill::BOTTOM_TO_TOP:
      return {0, s.y - std::round(s.y * r), s.x, std::round(s.y * r)};
  }
  return {};
}

Vec2 ProgressBar::get_minimum_size() const {
  Vec2 m = get_theme_stylebox("background")->minimum_size();
  // The percentage raises only the minimum height; its width isn't reserved.
  if (_show_percentage) m.y = std::max(m.y, text_measurer().line_height(get_theme_font(), get_theme_font_size()));
  return m;
}

void ProgressBar::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("background"), {{}, size()});
  const Rect2 f = fill_rect();
  // An empty fill is skipped, as its style box could still paint borders at zero width.
  if (f.size.x > 0 && f.size.y > 0) draw_style_box(canvas, *get_theme_stylebox("fill"), f);
  if (_show_percentage) {
    // Rounded to the nearest whole percent: 2 in a range of 0 to 3 shows "67%".
    const std::string text = std::to_string(static_cast<int>(std::round(ratio() * 100))) + "%";
    const int fsize = get_theme_font_size();
    const Vec2 ts = text_measurer().string_size(get_theme_font(), fsize, text);
    draw_text_line(canvas, get_theme_font(), fsize, text,
                   {std::floor((size().x - ts.x) / 2), std::floor((size().y - ts.y) / 2)},
                   get_theme_color("font_color"));
  }
  Control::draw_control(canvas);
}

}  // namespace kelvari

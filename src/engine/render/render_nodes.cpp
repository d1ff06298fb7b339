/*
 * Binds the render nodes to the scene system and draws them. Each static_class builds a table that
 * links scene-file property names to accessors, and registration makes the classes known by name.
 * The particle node wraps a ParticleSystem, turning scene data into sorted ramps and curves,
 * stepping it in internal_process and reporting the end of a burst once. The rich-text node only
 * marks itself dirty when an input of its layout changes, and rebuilds when the layout is next
 * asked for.
 */
#include "engine/render/render_nodes.h"

#include <algorithm>

#include "engine/render/line_2d.h"
#include "engine/scene/value.h"
#include "engine/text/font_library.h"

namespace kelvari {

void register_render_node_classes() {
  register_node_class<NinePatchSprite>();
  register_node_class<Particles2D>();
  register_node_class<RichText2D>();
  register_node_class<Drawing2D>();
  register_node_class<Line2D>();
}

// ---- NinePatchSprite ----

const NodeClass& NinePatchSprite::static_class() {
  // The static local is built on the first call and shared by all later ones. The strings are the
  // names scene files use, so renaming one breaks the files that hold it.
  static const NodeClass cls = NodeClass::define<NinePatchSprite>("NinePatchSprite", [](NodeClass& c) {
    c.property<NinePatchSprite>("texture", &NinePatchSprite::texture, &NinePatchSprite::set_texture);
    c.property<NinePatchSprite>("size", &NinePatchSprite::size, &NinePatchSprite::set_size);
    c.property<NinePatchSprite>("margins", &NinePatchSprite::margins, &NinePatchSprite::set_margins);
    c.property<NinePatchSprite>("draw_center", &NinePatchSprite::draw_center, &NinePatchSprite::set_draw_center);
    c.property<NinePatchSprite>("region_enabled", &NinePatchSprite::region_enabled,
                                &NinePatchSprite::set_region_enabled);
    c.property<NinePatchSprite>("region_rect", &NinePatchSprite::region_rect, &NinePatchSprite::set_region_rect);
  });
  return cls;
}

void NinePatchSprite::draw(Canvas& canvas) {
  if (_texture.empty()) return;
  auto tex = TextureCache::instance().get(_texture);
  if (!tex) return;
  // The Rect2 only carries four numbers here: position holds left and top, size holds right and
  // bottom, not a width and height.
  const NinePatchMargins m{_margins.position.x, _margins.position.y, _margins.size.x, _margins.size.y};
  // Left empty when the region is off, which is distinct from passing an empty rectangle.
  std::optional<Rect2> source;
  if (_region_enabled) source = _region_rect;
  canvas.draw_nine_patch(tex, {{0, 0}, _size}, m, {}, _draw_center, source);
}

// ---- Particles2D ----

const NodeClass& Particles2D::static_class() {
  static const NodeClass cls = NodeClass::define<Particles2D>("Particles2D", [](NodeClass& c) {
    c.property<Particles2D>("texture", &Particles2D::texture, &Particles2D::set_texture);
    c.property<Particles2D>("amount", &Particles2D::amount, &Particles2D::set_amount);
    c.property<Particles2D>("lifetime", &Particles2D::lifetime, &Particles2D::set_lifetime);
    c.property<Particles2D>("one_shot", &Particles2D::one_shot, &Particles2D::set_one_shot);
    c.property<Particles2D>("seed", &Particles2D::seed, &Particles2D::set_seed);
    c.property<Particles2D>("emitting", &Particles2D::emitting, &Particles2D::set_emitting);
    c.property<Particles2D>("color_ramp", &Particles2D::color_ramp, &Particles2D::set_color_ramp);
    c.property<Particles2D>("scale_curve", &Particles2D::scale_curve, &Particles2D::set_scale_curve);
    // The remaining settings, each a plain field of ParticleSettings.
    auto real = [&c](const char* name, double ParticleSettings::*field) {
      // The member pointer is captured by value because the accessors outlive this helper's call.
      // Values are stored as given, with no clamping like that in set_amount.
      c.property<Particles2D>(
          name, [field](const Particles2D& p) { return p.settings().*field; },
          [field](Particles2D& p, double v) { p.settings().*field = v; });
    };
    auto vec = [&c](const char* name, Vec2 ParticleSettings::*field) {
      c.property<Particles2D>(
          name, [field](const Particles2D& p) { return p.settings().*field; },
          [field](Particles2D& p, Vec2 v) { p.settings().*field = v; });
    };
    real("lifetime_randomness", &ParticleSettings::lifetime_randomness);
    real("emission_rate", &ParticleSettings::emission_rate);
    real("explosiveness", &ParticleSettings::explosiveness);
    // The scene name is shorter than the field's; the value is the half angle in degrees, so 45
    // spans a cone of 90.
    real("spread", &ParticleSettings::spread_degrees);
    real("velocity_min", &ParticleSettings::velocity_min);
    real("velocity_max", &ParticleSettings::velocity_max);
    real("damping", &ParticleSettings::damping);
    real("scale_min", &ParticleSettings::scale_min);
    real("scale_max", &ParticleSettings::scale_max);
    real("angular_velocity", &ParticleSettings::angular_velocity);
    vec("emission_extents", &ParticleSettings::emission_extents);
    vec("direction", &ParticleSettings::direction);
    vec("gravity", &ParticleSettings::gravity);
    c.property<Particles2D>(
        "color", [](const Particles2D& p) { return p.settings().color; },
        [](Particles2D& p, Color v) { p.settings().color = v; });
    c.property<Particles2D>(
        "local_coords", [](const Particles2D& p) { return p.settings().local_coords; },
        [](Particles2D& p, bool v) { p.settings().local_coords = v; });
    c.method("restart", &Particles2D::restart);
  });
  return cls;
}

Dict Particles2D::color_ramp() const {
  Dict out = Dict::array();
  for (const ColorStop& stop : settings().color_ramp)
    out.push_back({{"offset", stop.offset}, {"color", value_to_dict(stop.color)}});
  return out;
}

// Replaces the whole ramp. Anything but an array leaves it empty, which sample_ramp reads as
// opaque white, so `color` then shows unchanged.
void Particles2D::set_color_ramp(const Dict& stops) {
  std::vector<ColorStop> ramp;
  if (stops.is_array()) {
    for (const Dict& stop : stops) {
      Value color;
      std::string error;
      const Dict* c = dict_get(stop, "color");
      if (!c || !value_from_dict(*c, ValueKind::COLOR, color, error)) continue;  // a stop without a colour is left out
      ramp.push_back(ColorStop{dict_real(stop, "offset"), std::get<Color>(color)});
    }
  }
  // sample_ramp needs ascending offsets. The sort is stable because the order of stops sharing an
  // offset decides which side of a hard step each colour takes.
  std::stable_sort(ramp.begin(), ramp.end(),
                   [](const ColorStop& a, const ColorStop& b) { return a.offset < b.offset; });
  settings().color_ramp = std::move(ramp);
}

Dict Particles2D::scale_curve() const {
  Dict out = Dict::array();
  for (const CurvePoint& p : settings().scale_curve) out.push_back({p.t, p.value});
  return out;
}

void Particles2D::set_scale_curve(const Dict& points) {
  std::vector<CurvePoint> curve;
  if (points.is_array()) {
    // Entries that are not pairs are skipped, and the rest still form the curve.
    for (const Dict& p : points)
      if (p.is_array() && p.size() == 2) curve.push_back(CurvePoint{to_real(p[0]), to_real(p[1], 1.0)});
  }
  std::stable_sort(curve.begin(), curve.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.t < b.t; });
  settings().scale_curve = std::move(curve);
}

void Particles2D::set_emitting(bool on) {
  // Remembered for on_enter_tree, so a node switched off before it enters the tree does not start
  // by itself there.
  _autostart = on;
  _system.set_emitting(on);
  if (on) _was_finished = false;
}

void Particles2D::restart() {
  _system.restart();
  _was_finished = false;
}

void Particles2D::on_enter_tree() {
  // A new node starts here by default. One that is already emitting carries on, and a burst that
  // has finished does not replay when the node enters the tree again.
  if (_autostart && !_system.emitting() && !_system.finished()) _system.restart();
}

void Particles2D::internal_process(double delta) {
  _system.update(delta, global_transform());
  if (_system.finished() && !_was_finished) {
    // Set before the signal goes out: a handler may call restart(), which clears the flag, and
    // setting it afterwards would undo that and silence the next burst's signal.
    _was_finished = true;
    finished.emit();
  }
}

void Particles2D::draw(Canvas& canvas) {
  std::shared_ptr<Texture> tex = _texture.empty() ? nullptr : TextureCache::instance().get(_texture);
  // The canvas holds the screen transform; particles live in canvas space (or local).
  const Transform2D global = global_transform();
  // Takes the node's own transform back out of the canvas transform, leaving the camera or layer
  // part. With a camera shift of 100 and the node at 30, the canvas holds 130 and the view is 100.
  // The system multiplies the emitter back in for local particles only.
  const Transform2D view = canvas.transform() * global.affine_inverse();
  _system.draw(canvas, tex, global, view);
}

// ---- RichText2D ----

const NodeClass& RichText2D::static_class() {
  static const NodeClass cls = NodeClass::define<RichText2D>("RichText2D", [](NodeClass& c) {
    c.property<RichText2D>("text", &RichText2D::text, &RichText2D::set_text);
    c.property<RichText2D>("font", &RichText2D::font, &RichText2D::set_font);
    c.property<RichText2D>("font_size", &RichText2D::font_size, &RichText2D::set_font_size);
    c.property<RichText2D>("width", &RichText2D::width, &RichText2D::set_width);
    c.property<RichText2D>("visible_characters", &RichText2D::visible_characters, &RichText2D::set_visible_characters);
    c.property<RichText2D>("outline_size", &RichText2D::outline_size, &RichText2D::set_outline_size);
    c.property<RichText2D>("outline_color", &RichText2D::outline_color, &RichText2D::set_outline_color);
    c.property<RichText2D>("default_color", &RichText2D::default_color, &RichText2D::set_default_color);
  });
  return cls;
}

void RichText2D::set_text(const std::string& markup) {
  // Setting the same text every frame costs no new parse or layout.
  if (markup == _text) return;
  _text = markup;
  _dirty = true;
}

void RichText2D::set_font(const std::string& path) {
  _font = path;
  _dirty = true;
}

void RichText2D::set_font_size(int size) {
  _font_size = size < 1 ? 1 : size;
  _dirty = true;
}

void RichText2D::set_width(double w) {
  _width = w;
  _dirty = true;
}

void RichText2D::set_default_color(const Color& c) {
  // The layout keeps a copy of this colour in its options, so a change needs a rebuild. The
  // visible count and the outline are handed over at each draw, so their setters leave the layout
  // alone.
  _default_color = c;
  _dirty = true;
}

// Rebuilds at most once however many setters ran since the last call. The returned reference is to
// the node's own layout, whose contents change at the next rebuild.
const RichTextLayout& RichText2D::layout() {
  if (_dirty) {
    _dirty = false;
    _font_ref = _font.empty() ? nullptr : FontLibrary::instance().get(_font);
    // Covers both an empty path and a font the library could not supply.
    if (!_font_ref) _font_ref = FontLibrary::instance().default_font();
    RichTextOptions options;
    // A raw pointer: _font_ref must hold the font for as long as the layout is in use.
    options.font = _font_ref.get();
    options.font_size = _font_size;
    options.default_color = _default_color;
    options.width = static_cast<float>(_width);
    _layout.build(RichText::parse(_text), options);
  }
  return _layout;
}

void RichText2D::draw(Canvas& canvas) {
  const RichTextLayout& l = layout();
  // The clock animates the glyphs at draw time, so moving text needs no rebuild.
  l.draw(canvas, {0, 0}, _clock, _visible, _outline, _outline_color);
}

}  // namespace kelvari

namespace kelvari {

const NodeClass& Drawing2D::static_class() {
  // No properties of its own: the callback can only be set from code.
  static const NodeClass cls = NodeClass::define<Drawing2D>("Drawing2D", [](NodeClass&) {});
  return cls;
}

}  // namespace kelvari

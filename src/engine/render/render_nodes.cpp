#include "engine/render/render_nodes.h"

#include "engine/text/font_library.h"

namespace kelvari {

void register_render_node_classes() {
  register_node_class<NinePatchSprite>();
  register_node_class<Particles2D>();
  register_node_class<RichText2D>();
  register_node_class<Drawing2D>();
}

// ---- NinePatchSprite ----

const NodeClass& NinePatchSprite::static_class() {
  static const NodeClass cls = NodeClass::define<NinePatchSprite>("NinePatchSprite", [](NodeClass& c) {
    c.property<NinePatchSprite>("texture", &NinePatchSprite::texture, &NinePatchSprite::set_texture);
    c.property<NinePatchSprite>("size", &NinePatchSprite::size, &NinePatchSprite::set_size);
    c.property<NinePatchSprite>("margins", &NinePatchSprite::margins, &NinePatchSprite::set_margins);
    c.property<NinePatchSprite>("draw_center", &NinePatchSprite::draw_center,
                                &NinePatchSprite::set_draw_center);
    c.property<NinePatchSprite>("region_enabled", &NinePatchSprite::region_enabled,
                                &NinePatchSprite::set_region_enabled);
    c.property<NinePatchSprite>("region_rect", &NinePatchSprite::region_rect,
                                &NinePatchSprite::set_region_rect);
  });
  return cls;
}

void NinePatchSprite::draw(Canvas& canvas) {
  if (texture_.empty()) return;
  auto tex = TextureCache::instance().get(texture_);
  if (!tex) return;
  const NinePatchMargins m{margins_.position.x, margins_.position.y, margins_.size.x, margins_.size.y};
  std::optional<Rect2> source;
  if (region_enabled_) source = region_rect_;
  canvas.draw_nine_patch(tex, {{0, 0}, size_}, m, {}, draw_center_, source);
}

// ---- Particles2D ----

const NodeClass& Particles2D::static_class() {
  static const NodeClass cls = NodeClass::define<Particles2D>("Particles2D", [](NodeClass& c) {
    c.property<Particles2D>("texture", &Particles2D::texture, &Particles2D::set_texture);
    c.property<Particles2D>("amount", &Particles2D::amount, &Particles2D::set_amount);
    c.property<Particles2D>("lifetime", &Particles2D::lifetime, &Particles2D::set_lifetime);
    c.property<Particles2D>("one_shot", &Particles2D::one_shot, &Particles2D::set_one_shot);
    c.property<Particles2D>("emitting", &Particles2D::emitting, &Particles2D::set_emitting);
    c.method("restart", &Particles2D::restart);
  });
  return cls;
}

void Particles2D::set_emitting(bool on) {
  autostart_ = on;
  system_.set_emitting(on);
  if (on) was_finished_ = false;
}

void Particles2D::restart() {
  system_.restart();
  was_finished_ = false;
}

void Particles2D::on_enter_tree() {
  if (autostart_ && !system_.emitting() && !system_.finished()) system_.restart();
}

void Particles2D::internal_process(double delta) {
  system_.update(delta, global_transform());
  if (system_.finished() && !was_finished_) {
    was_finished_ = true;
    finished.emit();
  }
}

void Particles2D::draw(Canvas& canvas) {
  std::shared_ptr<Texture> tex = texture_.empty() ? nullptr : TextureCache::instance().get(texture_);
  // The canvas holds the screen transform; particles live in canvas space (or local).
  const Transform2D global = global_transform();
  const Transform2D view = canvas.transform() * global.affine_inverse();
  system_.draw(canvas, tex, global, view);
}

// ---- RichText2D ----

const NodeClass& RichText2D::static_class() {
  static const NodeClass cls = NodeClass::define<RichText2D>("RichText2D", [](NodeClass& c) {
    c.property<RichText2D>("text", &RichText2D::text, &RichText2D::set_text);
    c.property<RichText2D>("font", &RichText2D::font, &RichText2D::set_font);
    c.property<RichText2D>("font_size", &RichText2D::font_size, &RichText2D::set_font_size);
    c.property<RichText2D>("width", &RichText2D::width, &RichText2D::set_width);
    c.property<RichText2D>("visible_characters", &RichText2D::visible_characters,
                           &RichText2D::set_visible_characters);
    c.property<RichText2D>("outline_size", &RichText2D::outline_size, &RichText2D::set_outline_size);
    c.property<RichText2D>("outline_color", &RichText2D::outline_color, &RichText2D::set_outline_color);
    c.property<RichText2D>("default_color", &RichText2D::default_color, &RichText2D::set_default_color);
  });
  return cls;
}

void RichText2D::set_text(const std::string& markup) {
  if (markup == text_) return;
  text_ = markup;
  dirty_ = true;
}

void RichText2D::set_font(const std::string& path) {
  font_ = path;
  dirty_ = true;
}

void RichText2D::set_font_size(int size) {
  font_size_ = size < 1 ? 1 : size;
  dirty_ = true;
}

void RichText2D::set_width(double w) {
  width_ = w;
  dirty_ = true;
}

void RichText2D::set_default_color(const Color& c) {
  default_color_ = c;
  dirty_ = true;
}

const RichTextLayout& RichText2D::layout() {
  if (dirty_) {
    dirty_ = false;
    font_ref_ = font_.empty() ? nullptr : FontLibrary::instance().get(font_);
    if (!font_ref_) font_ref_ = FontLibrary::instance().default_font();
    RichTextOptions options;
    options.font = font_ref_.get();
    options.font_size = font_size_;
    options.default_color = default_color_;
    options.width = static_cast<float>(width_);
    layout_.build(RichText::parse(text_), options);
  }
  return layout_;
}

void RichText2D::draw(Canvas& canvas) {
  const RichTextLayout& l = layout();
  l.draw(canvas, {0, 0}, clock_, visible_, outline_, outline_color_);
}

}  // namespace kelvari

namespace kelvari {

const NodeClass& Drawing2D::static_class() {
  static const NodeClass cls = NodeClass::define<Drawing2D>("Drawing2D", [](NodeClass&) {});
  return cls;
}

}  // namespace kelvari

#include "game/presentation/board/board_services.h"

#include <algorithm>
#include <functional>

#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {

void draw_placeholder(Canvas& canvas, const Rect2& rect, const std::string& label, const Color& fill) {
  canvas.draw_rect(rect, fill);
  canvas.draw_rect_outline(rect, Color{1, 1, 1, 0.8}, 1.0);
  draw_text_line(canvas, "", 8, label, rect.position + Vec2{2, 2}, Color{1, 1, 1, 1});
}

// ---- BoardPicture ----

const NodeClass& BoardPicture::static_class() {
  static const NodeClass cls = NodeClass::define<BoardPicture>("BoardPicture", [](NodeClass&) {});
  return cls;
}

BoardPicture::BoardPicture() { set_mouse_filter(MouseFilter::IGNORE); }

BoardPicture::BoardPicture(std::string texture, std::string label, Color fallback)
    : _texture(std::move(texture)), _label(std::move(label)), _fallback(fallback) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void BoardPicture::set_texture(std::string texture) {
  _texture = std::move(texture);
  queue_redraw();
}

void BoardPicture::draw_control(Canvas& canvas) {
  if (_texture.empty()) return;
  if (auto texture = TextureCache::instance().get(_texture)) {
    canvas.draw_texture_rect(texture, Rect2{{}, size()});
    return;
  }
  // Not generated yet: an outline in the marker's colour with its name.
  canvas.draw_rect_outline(Rect2{{1, 1}, size() - Vec2{2, 2}}, _fallback, 2.0);
  if (!_label.empty()) draw_text_line(canvas, "", 6, _label, {3, size().y - 9}, _fallback);
}

// ---- MonsterVisual ----

const NodeClass& MonsterVisual::static_class() {
  static const NodeClass cls = NodeClass::define<MonsterVisual>("MonsterVisual", [](NodeClass&) {});
  return cls;
}

MonsterVisual::MonsterVisual() {
  set_mouse_filter(MouseFilter::IGNORE);
  auto area = std::make_unique<Control>("HoverArea");
  area->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  area->set_mouse_filter(MouseFilter::PASS);
  _hover_area = add_child(std::move(area));
}

void MonsterVisual::set_data_source(MonsterRef source) {
  _monster = std::move(source);
  queue_redraw();
}

void MonsterVisual::set_sprite_visible(bool visible) {
  _sprite_visible = visible;
  queue_redraw();
}

void MonsterVisual::play_placed_animation() {
  ++_placed_plays;
  _placed_left = PLACED_DURATION;
  set_process(true);
}

void MonsterVisual::process(double delta) {
  _placed_left = std::max(0.0, _placed_left - delta);
  if (_placed_left <= 0) set_process(false);
  queue_redraw();
}

void MonsterVisual::draw_control(Canvas& canvas) {
  if (!_sprite_visible || !_monster) return;
  // The pop: 15 % larger at the start, back to size as it ends.
  const double grow = 1.0 + 0.15 * (_placed_left / PLACED_DURATION);
  const Vec2 s = size() * grow;
  const Rect2 area{(size() - s) * 0.5, s};
  const std::string path = _monster->get_sprite_texture();
  auto texture = path.empty() ? nullptr : TextureCache::instance().get(path);
  if (texture) {
    // Kept in aspect, centred in the slot.
    const double k = std::min(area.size.x / texture->width(), area.size.y / texture->height());
    const Vec2 drawn{texture->width() * k, texture->height() * k};
    canvas.draw_texture_rect(texture, Rect2{area.position + (area.size - drawn) * 0.5, drawn});
    return;
  }
  const size_t h = std::hash<std::string>{}(_monster->data ? _monster->data->id : std::string("?"));
  const Color fill{0.25 + 0.5 * static_cast<double>(h % 7) / 7.0, 0.3, 0.25 + 0.5 * static_cast<double>(h % 5) / 5.0,
                   1};
  draw_placeholder(canvas, area, _monster->data ? _monster->data->id : std::string("?"), fill);
}

// ---- DragPreview ----

const NodeClass& DragPreview::static_class() {
  static const NodeClass cls = NodeClass::define<DragPreview>("DragPreview", [](NodeClass&) {});
  return cls;
}

DragPreview::DragPreview() {
  set_mouse_filter(MouseFilter::IGNORE);
  set_size({SIZE, SIZE});
}

double DragPreview::lift_at(double lift, double pointer_y, double bottom_edge) {
  if (lift <= 0) return 0;
  const double room = (bottom_edge - LIFT_FLOOR_FROM_BOTTOM) - pointer_y;
  return std::clamp(room, 0.0, lift);
}

void DragPreview::refresh(const std::string& texture, double lift, MonsterRef monster) {
  _texture = texture;
  _lift = lift;
  _monster = std::move(monster);
  ++_grab_plays;
  _grab_left = GRAB_DURATION;
  set_process(true);
  follow_pointer();
  queue_redraw();
}

void DragPreview::follow_pointer() {
  double bottom = 360.0;
  Vec2 pointer;
  if (Gui* g = gui()) {
    pointer = g->mouse_position();
    bottom = parent_area_size().y > 0 ? parent_area_size().y : bottom;
  }
  _current_lift = lift_at(_lift, pointer.y, bottom);
  // The toolkit keeps the preview at the pointer plus this offset: centred, raised by the lift.
  set_meta("drag_offset", Dict::array({-SIZE / 2, -SIZE / 2 - _current_lift}));
  if (Gui* g = gui(); g && g->drag_preview() == this)
    set_position(pointer + Vec2{-SIZE / 2, -SIZE / 2 - _current_lift});
}

void DragPreview::process(double delta) {
  _grab_left = std::max(0.0, _grab_left - delta);
  follow_pointer();
  queue_redraw();
}

void DragPreview::draw_control(Canvas& canvas) {
  const double grow = 1.0 + 0.15 * (_grab_left / GRAB_DURATION);
  const Vec2 s = size() * grow;
  const Rect2 area{(size() - s) * 0.5, s};
  auto texture = _texture.empty() ? nullptr : TextureCache::instance().get(_texture);
  if (texture) {
    canvas.draw_texture_rect(texture, area);
  } else {
    draw_placeholder(canvas, area, _monster && _monster->data ? _monster->data->id : std::string("drag"),
                     Color{0.3, 0.3, 0.4, 0.9});
  }
}

// ---- TrainerPortrait ----

std::map<std::pair<std::string, TrainerPortrait::Kind>, std::string>& TrainerPortrait::cache() {
  static std::map<std::pair<std::string, Kind>, std::string> crops;
  return crops;
}

std::string TrainerPortrait::crop_name(const std::string& trainer_id, Kind kind) {
  return "portrait/" + trainer_id + (kind == Kind::LARGE ? "/large" : "/small");
}

Rect2 TrainerPortrait::crop_rect(Vec2 picture, Vec2 centre, Kind kind) {
  const Vec2 want = crop_size(kind);
  const Vec2 size{std::min(want.x, picture.x), std::min(want.y, picture.y)};
  if (centre.x < 0 || centre.y < 0) centre = picture * 0.5;
  Vec2 top_left = centre - size * 0.5;
  top_left.x = std::clamp(top_left.x, 0.0, picture.x - size.x);
  top_left.y = std::clamp(top_left.y, 0.0, picture.y - size.y);
  return {top_left, size};
}

void TrainerPortrait::apply(ImageRect& picture, const TrainerRef& trainer, Kind kind) {
  if (!trainer || trainer->full_sprite.empty()) {
    picture.set_texture("");
    return;
  }
  auto key = std::make_pair(trainer->id, kind);
  auto found = cache().find(key);
  if (found != cache().end()) {
    picture.set_texture(found->second);
    return;
  }
  auto full = TextureCache::instance().get(trainer->full_sprite);
  if (!full) {
    picture.set_texture("");
    return;
  }
  const Rect2 r = crop_rect({static_cast<double>(full->width()), static_cast<double>(full->height())},
                            trainer->mugshot_center, kind);
  const std::string name = crop_name(trainer->id, kind);
  TextureCache::instance().add(
      name, Texture::region(full, TextureRect{static_cast<int>(r.position.x), static_cast<int>(r.position.y),
                                              static_cast<int>(r.size.x), static_cast<int>(r.size.y)}));
  cache()[key] = name;
  picture.set_texture(name);
}

}  // namespace kelvari

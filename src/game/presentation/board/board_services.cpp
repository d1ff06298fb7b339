/*
 * Draws board pictures and the drag preview, with a visible substitute when a texture is missing,
 * and cuts and caches trainer portrait crops. A portrait request goes from the trainer's full
 * picture to a rectangle clamped inside it, then to a texture and clip material stored under the
 * trainer's id and kind. The crop is also registered by name in TextureCache, so elements can show
 * it through an ordinary texture name. The portrait cache is shared by the whole process and keeps
 * its entries until clear_cache().
 */
#include "game/presentation/board/board_services.h"

#include <algorithm>
#include <functional>
#include <set>

#include "engine/core/log.h"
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

// An empty path draws nothing at all, while a path whose texture can't be had draws the outline
// and label. A texture is stretched to the control's full size.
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
  // Besides being the answer for no lift, this keeps the upper bound below from dropping under 0,
  // which std::clamp does not allow.
  if (lift <= 0) return 0;
  // With a lift of 40 and a bottom edge of 360 the line is at y 288: a pointer at 200 has 88 px of
  // room and gets the full 40, at 270 it gets 18, and at 300 the room is negative and gives 0.
  const double room = (bottom_edge - LIFT_FLOOR_FROM_BOTTOM) - pointer_y;
  return std::clamp(room, 0.0, lift);
}

// Restarts the grab effect on each call and places the preview at once, so its offset is right
// before the first process() step.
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
  // The height assumed when there is no Gui or the parent area has no height yet.
  double bottom = 360.0;
  Vec2 pointer;
  if (Gui* g = gui()) {
    pointer = g->mouse_position();
    bottom = parent_area_size().y > 0 ? parent_area_size().y : bottom;
  }
  _current_lift = lift_at(_lift, pointer.y, bottom);
  // The toolkit keeps the preview at the pointer plus this offset: centred, raised by the lift.
  set_meta("drag_offset", Dict::array({-SIZE / 2, -SIZE / 2 - _current_lift}));
  // Moves the node itself only while it is the Gui's current drag preview; until then just the
  // offset is kept up to date.
  if (Gui* g = gui(); g && g->drag_preview() == this)
    set_position(pointer + Vec2{-SIZE / 2, -SIZE / 2 - _current_lift});
}

// Processing goes on after the grab effect ends, because the lift depends on where the pointer is
// now.
void DragPreview::process(double delta) {
  _grab_left = std::max(0.0, _grab_left - delta);
  follow_pointer();
  queue_redraw();
}

void DragPreview::draw_control(Canvas& canvas) {
  // Starts 15% larger and shrinks to normal size as the grab time runs out: 48 px is drawn as 55.2
  // at first and 51.6 halfway. The area below is offset by half the difference, so the picture
  // grows about its centre.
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

namespace {

// entry_for() and cached() hand out pointers into this map. Adding to a std::map leaves them
// valid, but clear_cache() does not.
struct PortraitCache {
  std::map<std::string, TrainerPortrait::Entry, std::less<>> entries;
  // Trainer and kind pairs already warned about for an unset centre.
  std::set<std::string, std::less<>> warned;
};

PortraitCache& portrait_cache() {
  static PortraitCache cache;
  return cache;
}

const char* centre_word(TrainerPortrait::Kind kind) { return kind == TrainerPortrait::Kind::LARGE ? "mugshot" : "badge"; }

std::shared_ptr<Texture> full_picture(const TrainerRef& trainer) {
  if (!trainer || trainer->full_sprite.empty()) return nullptr;
  return TextureCache::instance().get(trainer->full_sprite);
}

// The crop as a texture: a view of the picture with its edges clipped, or,
// for a crop reaching past a picture smaller than it, a copy padded with
// transparent pixels so the face keeps its proportions.
std::shared_ptr<Texture> cut_crop(const std::shared_ptr<Texture>& full, const Rect2& r, const std::string& name) {
  const TextureRect rect{static_cast<int>(r.position.x), static_cast<int>(r.position.y), static_cast<int>(r.size.x),
                         static_cast<int>(r.size.y)};
  // Testing the right and bottom edges is enough, as clamp_region() never returns a negative
  // position.
  const bool inside = rect.x + rect.w <= full->width() && rect.y + rect.h <= full->height();
  const Image* pixels = full->is_region() ? nullptr : full->image();
  // A picture that is itself a region, or has no image to read, can't be copied, so it gets a view
  // even when the crop reaches past it.
  if (inside || pixels == nullptr) return Texture::region(full, rect, true);
  // A 120 x 80 crop of a 100 x 70 picture copies 100 x 70 pixels and leaves 20 columns on the
  // right and 10 rows at the bottom transparent.
  Image padded(rect.w, rect.h, Rgba8{0, 0, 0, 0});
  for (int y = 0; y < rect.h && rect.y + y < full->height(); ++y)
    for (int x = 0; x < rect.w && rect.x + x < full->width(); ++x)
      padded.set_pixel(x, y, pixels->pixel(rect.x + x, rect.y + y));
  auto texture = Texture::from_image(std::move(padded), name);
  // Carries the filter over, so the copy is sampled like the picture it came from.
  texture->set_filter(full->filter());
  return texture;
}

// A template so that ImageRect and Sprite2D share one body; an element needs just set_texture()
// and set_material().
template <class Element>
void show_crop(Element* element, const TrainerPortrait::Entry* entry) {
  if (element == nullptr) return;
  if (entry == nullptr) {
    element->set_texture("");
    return;
  }
  element->set_texture(entry->atlas);
  element->set_material(entry->material);
}

template <class Element>
void show_texture(Element* element, const std::string& texture) {
  if (element == nullptr) return;
  element->set_texture(texture);
  // Asks contains() first, so get() is not called for a name the cache lacks merely to look for a
  // material.
  if (texture.empty() || !TextureCache::instance().contains(texture)) return;
  const std::shared_ptr<Texture> t = TextureCache::instance().get(texture);
  if (const auto* material = t ? t->meta<std::shared_ptr<Material>>(TrainerPortrait::CLIP_MATERIAL_META) : nullptr)
    element->set_material(*material);
}

}  // namespace

std::string TrainerPortrait::crop_name(const std::string& trainer_id, Kind kind) {
  return "portrait/" + trainer_id + (kind == Kind::LARGE ? "/large" : "/small");
}

std::string TrainerPortrait::cache_key(const std::string& trainer_id, Kind kind) {
  return trainer_id + ":" + std::to_string(static_cast<int>(kind));
}

Vec2 TrainerPortrait::center_for(const TrainerData* trainer, Kind kind) {
  if (trainer == nullptr) return TrainerData::UNSET;
  return kind == Kind::LARGE ? trainer->mugshot_center : trainer->badge_center;
}

Rect2 TrainerPortrait::clamp_region(Rect2 region, Vec2 bounds) {
  // The inner max keeps the upper bound at 0 or more: an 88 px crop at x 50 in a 100 px wide
  // picture moves to 12, and a 120 px crop there starts at 0.
  region.position.x = std::clamp(region.position.x, 0.0, std::max(0.0, bounds.x - region.size.x));
  region.position.y = std::clamp(region.position.y, 0.0, std::max(0.0, bounds.y - region.size.y));
  return region;
}

Rect2 TrainerPortrait::crop_rect(Vec2 bounds, Vec2 centre, Kind kind) {
  const Vec2 size = crop_size(kind);
  const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
  // Half the crop's height as the centre puts its top edge at 0. For LARGE in a 200 x 300 picture
  // the centre is (100, 40) and the crop starts at (40, 0).
  if (centre == TrainerData::UNSET) centre = {static_cast<double>(static_cast<int>(bounds.x) / 2), static_cast<double>(h / 2)};
  // Whole-number arithmetic keeps the crop on pixel boundaries. A SMALL crop centred on (30, 50)
  // would start at (-14, 20), which the clamp turns into (0, 20).
  const Vec2 top_left{static_cast<double>(static_cast<int>(centre.x) - w / 2),
                      static_cast<double>(static_cast<int>(centre.y) - h / 2)};
  return clamp_region({top_left, size}, bounds);
}

Rect2 TrainerPortrait::region_for(const TrainerRef& trainer, Kind kind) {
  const std::shared_ptr<Texture> full = full_picture(trainer);
  if (!full) return {{0, 0}, crop_size(kind)};
  const Vec2 centre = center_for(trainer.get(), kind);
  // insert() reports true just the first time a key goes in, which limits the warning to once per
  // trainer and kind.
  if (centre == TrainerData::UNSET && portrait_cache().warned.insert(cache_key(trainer->id, kind)).second) {
    // The check that lists every such trainer is the content checker's.
    log_warning("TrainerPortrait", "trainer '" + trainer->id + "' has no " + centre_word(kind) +
                                       " centre -- set mugshot_center and badge_center in its record; "
                                       "kelvari_tools check-content lists every trainer without them.");
  }
  return crop_rect({static_cast<double>(full->width()), static_cast<double>(full->height())}, centre, kind);
}

// Fetches the picture before looking in the cache, so a trainer without one gets null. The key
// leaves out the picture's path: a crop already cut stays in use for that id until clear_cache().
const TrainerPortrait::Entry* TrainerPortrait::entry_for(const TrainerRef& trainer, Kind kind) {
  const std::shared_ptr<Texture> full = full_picture(trainer);
  if (!full) return nullptr;
  PortraitCache& cache = portrait_cache();
  const std::string key = cache_key(trainer->id, kind);
  if (auto found = cache.entries.find(key); found != cache.entries.end()) return &found->second;
  const Rect2 r = region_for(trainer, kind);
  Entry entry;
  entry.atlas = crop_name(trainer->id, kind);
  entry.texture = cut_crop(full, r, entry.atlas);
  entry.material = std::make_shared<Material>();
  entry.material->shader = CLIP_SHADER;
  // The shader reads the region in pixels of the texture it samples: the
  // picture, or the padded copy for a crop that reaches past it.
  const bool copied = !entry.texture->is_region();
  entry.material->set_param("region", Dict::array({copied ? 0.0 : r.position.x, copied ? 0.0 : r.position.y,
                                                   r.size.x, r.size.y}));
  entry.material->set_param("corner_radius", CORNER_RADIUS);
  // Lets apply_texture() find the material from the texture's name alone.
  entry.texture->set_meta(CLIP_MATERIAL_META, entry.material);
  TextureCache::instance().add(entry.atlas, entry.texture);
  // The entry is moved into the map last, after its name and texture have been used, and the
  // caller gets the address of the stored one.
  return &cache.entries.emplace(key, std::move(entry)).first->second;
}

std::string TrainerPortrait::crop_for(const TrainerRef& trainer, Kind kind) {
  const Entry* entry = entry_for(trainer, kind);
  return entry ? entry->atlas : std::string();
}

void TrainerPortrait::apply(ImageRect* element, const TrainerRef& trainer, Kind kind) {
  // Tests the element first, so a null one does not cause a crop to be cut.
  if (element) show_crop(element, entry_for(trainer, kind));
}

void TrainerPortrait::apply(Sprite2D* element, const TrainerRef& trainer, Kind kind) {
  if (element) show_crop(element, entry_for(trainer, kind));
}

void TrainerPortrait::apply_texture(ImageRect* element, const std::string& texture) { show_texture(element, texture); }

void TrainerPortrait::apply_texture(Sprite2D* element, const std::string& texture) { show_texture(element, texture); }

// Clears the warnings too, so an unset centre is reported again. Crops registered in TextureCache
// are not removed here; the next request cuts a new one and adds it under the same name.
void TrainerPortrait::clear_cache() {
  portrait_cache().entries.clear();
  portrait_cache().warned.clear();
}

// A plain lookup that neither loads the picture nor cuts a crop. The pointer holds until
// clear_cache().
const TrainerPortrait::Entry* TrainerPortrait::cached(const std::string& trainer_id, Kind kind) {
  const auto& entries = portrait_cache().entries;
  const auto found = entries.find(cache_key(trainer_id, kind));
  return found == entries.end() ? nullptr : &found->second;
}

size_t TrainerPortrait::cached_crops() { return portrait_cache().entries.size(); }

}  // namespace kelvari

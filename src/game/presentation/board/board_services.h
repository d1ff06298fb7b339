#pragma once
// The small presentation services the board widgets lean on: the creature
// visual (monster_visual.h), the tooltip relay (tooltip_relay.h), the drag
// preview that follows a lifted creature, and the trainer portrait crops. The
// preview is the least the board needs; screens grow it.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/signal.h"
#include "engine/render/texture.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/records/trainer_record.h"

namespace kelvari {

// A picture shown where no generated picture exists yet: a flat box with the
// name it stands for, so a missing picture is obvious on screen.
void draw_placeholder(Canvas& canvas, const Rect2& rect, const std::string& label, const Color& fill);

// A picture of the board's art set; until the art set has drawn it, a
// labelled placeholder of the same size in `fallback`.
class BoardPicture : public Control {
  KELVARI_NODE(BoardPicture, Control)

 public:
  BoardPicture();
  explicit BoardPicture(std::string name) : BoardPicture() { set_name(std::move(name)); }
  BoardPicture(std::string texture, std::string label, Color fallback);
  const std::string& texture() const { return _texture; }
  void set_texture(std::string texture);
  void draw_control(Canvas& canvas) override;

 private:
  std::string _texture;
  std::string _label;
  Color _fallback{1, 1, 1, 0.5};
};

// The picture that follows the pointer while a creature is dragged.
class DragPreview : public Control {
  KELVARI_NODE(DragPreview, Control)

 public:
  static constexpr double LIFT_FLOOR_FROM_BOTTOM = 72.0;
  static constexpr double GRAB_DURATION = 0.12;
  static constexpr double SIZE = 48.0;

  DragPreview();
  explicit DragPreview(std::string name) : DragPreview() { set_name(std::move(name)); }

  // The lift at a pointer height: full above the line LIFT_FLOOR_FROM_BOTTOM
  // over the bottom edge, shrinking linearly to 0 over the last `lift` px
  // before it, 0 below it.
  static double lift_at(double lift, double pointer_y, double bottom_edge);

  void refresh(const std::string& texture, double lift = 0.0, MonsterRef monster = nullptr);
  const std::string& texture() const { return _texture; }
  double lift() const { return _lift; }
  double current_lift() const { return _current_lift; }
  int grab_play_count() const { return _grab_plays; }

  void process(double delta) override;
  void draw_control(Canvas& canvas) override;

 private:
  void follow_pointer();

  std::string _texture;
  MonsterRef _monster;
  double _lift = 0;
  double _current_lift = 0;
  int _grab_plays = 0;
  double _grab_left = 0;
};

// Trainer faces: one of two fixed crops of a trainer's full picture, with its
// corners rounded by the "corner_clip" shader. Every place that shows a face
// (the trainer panel, the run cards, the battle's trainer badges and start
// beats, the dex) goes through here. A crop is cut once per trainer and size
// for the whole process, so every element that shows it holds the very same
// texture and material.
class TrainerPortrait {
 public:
  enum class Kind { LARGE = 0, SMALL = 1 };
  // The name the clip material is attached under on a crop's texture.
  static constexpr const char* CLIP_MATERIAL_META = "portrait_corner_clip_material";
  static constexpr const char* CLIP_SHADER = "corner_clip";
  static constexpr double CORNER_RADIUS = 6.0;

  // Whole pixels, width by height: LARGE 120 x 80, SMALL 88 x 60.
  static Vec2 crop_size(Kind kind) { return kind == Kind::LARGE ? Vec2{120, 80} : Vec2{88, 60}; }
  // The record's mugshot centre (LARGE) or badge centre (SMALL); UNSET without a trainer.
  static Vec2 center_for(const TrainerData* trainer, Kind kind);
  // `region` moved inside `bounds` (width, height); its size is kept, so a
  // crop larger than the picture starts at 0 and reaches past it.
  static Rect2 clamp_region(Rect2 region, Vec2 bounds);
  // The crop in a picture of `bounds` around `centre`. An UNSET centre puts
  // the crop horizontally centred against the picture's top edge.
  static Rect2 crop_rect(Vec2 bounds, Vec2 centre, Kind kind);
  // The trainer's crop rectangle in pixels of its full picture; the crop's
  // size at (0, 0) without a trainer or picture. An unset centre is warned
  // about once per trainer and kind (until the cache is cleared).
  static Rect2 region_for(const TrainerRef& trainer, Kind kind);
  // The cached crop's texture (a name in the texture cache), cut on first use;
  // "" without a trainer or a picture.
  static std::string crop_for(const TrainerRef& trainer, Kind kind);
  // Shows the crop with its clip material. Without a trainer or picture the
  // element's texture is cleared and its material left as it was. Nothing
  // happens without an element.
  static void apply(ImageRect* element, const TrainerRef& trainer, Kind kind);
  static void apply(Sprite2D* element, const TrainerRef& trainer, Kind kind);
  // Shows a texture that may or may not be a portrait crop (a start beat's
  // picture: a trinket icon or a trainer's face): a crop brings its clip
  // material, anything else leaves the element's material alone.
  static void apply_texture(ImageRect* element, const std::string& texture);
  static void apply_texture(Sprite2D* element, const std::string& texture);
  // Forgets every crop (the game itself never does; tools and tests do).
  static void clear_cache();

  // The name a crop's texture is registered under in the texture cache.
  static std::string crop_name(const std::string& trainer_id, Kind kind);
  // The cache's key: the trainer's id, a colon and the kind's value ("lady:1").
  static std::string cache_key(const std::string& trainer_id, Kind kind);
  struct Entry {
    std::string atlas;  // the crop texture's name
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Material> material;
  };
  // The cached crop, or null when it has not been cut.
  static const Entry* cached(const std::string& trainer_id, Kind kind);
  static size_t cached_crops();

 private:
  static const Entry* entry_for(const TrainerRef& trainer, Kind kind);
};

}  // namespace kelvari

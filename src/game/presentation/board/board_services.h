#pragma once
// The small presentation services the board widgets lean on: the creature
// visual, the tooltip relay (tooltip_relay.h), the drag preview that follows a
// lifted creature, and the trainer portrait crops. Each is the least the board
// needs; screens grow them.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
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

// A creature on a board: its sprite (or a labelled placeholder), a "placed"
// pop when it lands, and its own hover area.
class MonsterVisual : public Control {
  KELVARI_NODE(MonsterVisual, Control)

 public:
  static constexpr double PLACED_DURATION = 0.2;

  MonsterVisual();
  explicit MonsterVisual(std::string name) : MonsterVisual() { set_name(std::move(name)); }

  void set_data_source(MonsterRef source);
  const MonsterRef& get_current_monster() const { return _monster; }
  void set_sprite_visible(bool visible);
  bool is_sprite_visible() const { return _sprite_visible; }
  // Plays the pop from its start, even when one is running.
  void play_placed_animation();
  int placed_play_count() const { return _placed_plays; }
  bool is_placed_playing() const { return _placed_left > 0; }
  // The area that reports the pointer over the creature; a host that does its
  // own hovering switches it to ignore the pointer.
  Control* hover_area() const { return _hover_area; }

  void draw_control(Canvas& canvas) override;
  void process(double delta) override;

 private:
  MonsterRef _monster;
  bool _sprite_visible = false;
  int _placed_plays = 0;
  double _placed_left = 0;
  Control* _hover_area = nullptr;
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

// Portrait crops of trainers, cut around the mugshot centre of the full picture.
class TrainerPortrait {
 public:
  enum class Kind { LARGE, SMALL };
  static Vec2 crop_size(Kind kind) { return kind == Kind::LARGE ? Vec2{120, 80} : Vec2{88, 60}; }
  // The crop inside a picture of `picture` size around `centre` (UNSET: the
  // picture's middle), moved inside the picture; a picture smaller than the
  // crop gives the whole picture.
  static Rect2 crop_rect(Vec2 picture, Vec2 centre, Kind kind);
  // Shows the crop on the picture control, or clears it without a trainer or
  // full picture. Crops are made once per trainer and kind.
  static void apply(ImageRect& picture, const TrainerRef& trainer, Kind kind);
  // The name the crop is registered under in the texture cache.
  static std::string crop_name(const std::string& trainer_id, Kind kind);
  static size_t cached_crops() { return cache().size(); }

 private:
  static std::map<std::pair<std::string, Kind>, std::string>& cache();
};

}  // namespace kelvari

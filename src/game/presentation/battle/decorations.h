#pragma once
// Decorations that scenes place and configure (the map backdrops, screen
// transitions, trails); no code calls them. Scene files name them by their
// own names: "reflection_node", "screen_transition", "Trail2D",
// "wind_sway_sprite" and "wind_trails".
//
// Their random draws come from the process-wide unseeded generator, never a
// battle's or a run's, so watching a battle never changes it.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/render/line_2d.h"
#include "engine/ui/widgets.h"

namespace kelvari {

void register_decoration_classes();

// Mirrors its target across their parent's horizontal axis: a creature's or a
// prop's reflection in water or a polished floor.
class ReflectionNode : public Node2D {
  KELVARI_NODE(ReflectionNode, Node2D)

 public:
  ReflectionNode();
  // The node to mirror, as a path from this node ("../Sprite"); none does nothing.
  const std::string& target_node() const { return _target; }
  void set_target_node(std::string path) { _target = std::move(path); }

 protected:
  void process(double delta) override;

 private:
  std::string _target;
};

// A full-screen rectangle whose shader masks it with one of its pictures,
// picked at random each time it enters the screen.
class ScreenTransition : public ColorRect {
  KELVARI_NODE(ScreenTransition, ColorRect)

 public:
  static constexpr const char* MASK_PARAM = "mask_texture";

  ScreenTransition();
  const Dict& transition_textures() const { return _textures; }
  void set_transition_textures(const Dict& paths) { _textures = paths.is_array() ? paths : Dict::array(); }

 protected:
  void on_enter_tree() override;

 private:
  Dict _textures = Dict::array();
};

// A line that follows its parent through the world: each fixed step the
// parent's position (plus the trail's own offset) is put first, and the
// oldest point goes past `length`.
class Trail2D : public Line2D {
  KELVARI_NODE(Trail2D, Line2D)

 public:
  Trail2D();
  int length() const { return _length; }
  void set_length(int points);
  const Vec2& offset() const { return _offset; }

 protected:
  void on_enter_tree() override;
  void physics_process(double delta) override;

 private:
  Vec2 _offset;
  int _length = 10;
  bool _detached = false;
};

// A sprite that sways in the wind out of step with its neighbours: its sway
// material becomes its own copy with a random phase.
class WindSwaySprite : public Sprite2D {
  KELVARI_NODE(WindSwaySprite, Sprite2D)

 public:
  static constexpr const char* OFFSET_PARAM = "offset";
  static constexpr double MAX_OFFSET = 100.0;

 protected:
  void on_enter_tree() override;
};

// A few drifting, weaving wisps of wind over a map backdrop. The lines are
// made once and recycled, so a frame allocates nothing.
class WindTrails : public Node2D {
  KELVARI_NODE(WindTrails, Node2D)

 public:
  // Past this far beyond the spawn rectangle's right edge a wisp starts over.
  static constexpr double EXIT_MARGIN = 220.0;

  struct Wisp {
    Line2D* line = nullptr;
    Vec2 position;
    Vec2 velocity;
    double age = 0;
    double life = 0;
    double phase = 0;
    double accumulated = 0;
  };

  WindTrails();

  int wisp_count = 5;
  Color trail_color{1, 1, 1, 0.85};
  Vec2 spawn_extents{360, 80};
  Vec2 wind_velocity{70, 12};
  double weave_amplitude = 24.0;
  double weave_speed = 0.35;
  double lifetime = 3.5;
  double fade_time = 0.8;
  double trail_duration = 2.6;
  int trail_points = 36;
  double line_width = 2.5;

  // Seconds between two trail points.
  double point_interval() const;
  // The whole line's opacity at `age` of a wisp living `life` seconds.
  static double opacity_at(double age, double life, double fade_time);
  // The vertical weave (pixels a second) at `age` for a wisp's `phase`.
  double weave_at(double age, double phase) const;

  std::vector<Wisp>& wisps() { return _wisps; }
  const std::vector<Wisp>& wisps() const { return _wisps; }
  void reset_wisp(Wisp& wisp, double start_age);
  // One frame of every wisp (what process does).
  void step(double delta);

 protected:
  void on_ready() override;
  void process(double delta) override { step(delta); }

 private:
  void make_wisps();
  std::vector<Wisp> _wisps;
};

}  // namespace kelvari

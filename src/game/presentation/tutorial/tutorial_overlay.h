#pragma once
// The dimming layer under the tutorial's message box: the whole screen darkened
// but for up to ten spotlight holes, one over each element the current step
// talks about. It follows its targets every frame (they move, animate and may
// be freed) and hands their rectangles, normalised by the 640 x 360 canvas, to
// the "tutorial_holes" material. Where that material cannot be drawn, it lays
// the dim as plain rectangles around the holes instead.
//
// While shown it takes the pointer, so the screen beneath sees no click; an
// action step lets the pointer through to the screen.

#include <array>
#include <memory>
#include <vector>

#include "engine/core/math2d.h"
#include "engine/ui/control.h"

namespace kelvari {

struct Material;

class TutorialOverlay : public Control {
  KELVARI_NODE(TutorialOverlay, Control)

 public:
  static constexpr int MAX_HOLES = 10;
  static constexpr const char* SHADER = "tutorial_holes";
  // The theme file whose "TutorialOverlay" type holds "dim_color", "hole_padding"
  // and "corner_radius"; the stand-ins serve where it lacks one.
  static constexpr const char* THEME = "text/tutorial_text";
  static constexpr Color DEFAULT_DIM_COLOR{0.03, 0.02, 0.06, 0.68};
  static constexpr int DEFAULT_HOLE_PADDING = 4;
  static constexpr int DEFAULT_CORNER_RADIUS = 6;

  // How the dim is drawn: through the material, or as rectangles (a renderer
  // without shaders). Chosen for the whole program.
  enum class DrawMode { SHADER, RECTANGLES };
  static DrawMode draw_mode();
  static void set_draw_mode(DrawMode mode);

  TutorialOverlay();

  // The elements to light, in order; elements past the tenth get no hole.
  void set_targets(std::vector<NodeRef<Node>> targets);
  void clear_targets();
  const std::vector<NodeRef<Node>>& targets() const { return _targets; }

  // Blocks the pointer (false lets it through to the screen).
  void set_blocks_pointer(bool on);
  bool blocks_pointer() const { return mouse_filter() == MouseFilter::STOP; }

  // The holes as the material gets them: top-left corners and sizes divided by
  // the canvas size, ten entries each (unused ones (0, 0)), and the count taken.
  struct Holes {
    std::array<Vec2, MAX_HOLES> positions{};
    std::array<Vec2, MAX_HOLES> sizes{};
    int active = 0;
  };
  // Walks the targets now (the frame does this on its own).
  void update_holes();
  const Holes& holes() const { return _holes; }
  const std::shared_ptr<Material>& hole_material() const { return _material; }

  Color dim_color() const;
  double hole_padding() const;
  // The holes in canvas pixels, padded, and grown by `margin` more.
  std::vector<Rect2> hole_rects(double margin = 0) const;
  // The dim's rectangles in canvas pixels, as the rectangle mode draws them.
  std::vector<Rect2> dim_rectangles() const;
  // The holes' rectangles in canvas pixels, each point once.
  std::vector<Rect2> lit_rectangles() const;
  // The squares at the holes' corners that the material rounds.
  std::vector<Rect2> corner_squares() const;

  void draw_control(Canvas& canvas) override;

 protected:
  void on_enter_tree() override;
  void process(double delta) override;
  void on_visibility_changed() override;

 private:
  void cut_canvas(std::vector<Rect2>* dim, std::vector<Rect2>* lit) const;

  std::vector<NodeRef<Node>> _targets;
  Holes _holes;
  std::shared_ptr<Material> _material;
};

// The rectangle an element covers on the canvas; false for one that has none.
bool spotlight_rect(const Node& node, Rect2& out);

}  // namespace kelvari

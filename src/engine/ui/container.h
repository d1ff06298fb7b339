#pragma once
// Containers: controls that place their children. A container lays its
// children out when it is resized or a child changes its minimum size, size
// flags or visibility, and its own minimum size follows its children's at
// once. The layout itself is queued and runs once a frame (or sooner, when
// someone reads a control's rectangle), so building a list of many rows lays
// it out once rather than once per row. Children that are hidden or
// top-level are left alone.

#include <cstdint>
#include <vector>

#include "engine/ui/control.h"

namespace kelvari {

class Container : public Control {
  KELVARI_NODE(Container, Control)

 public:
  Container() = default;
  ~Container() override;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // Queues a layout of the children (again, if asked during a layout).
  void queue_sort();
  // Lays the children out now.
  void sort_now();
  bool is_sort_queued() const { return _queued; }
  // Runs every queued layout, outermost containers first, until none is left.
  static void flush_queued_sorts();
  // Layouts run so far by all containers (benchmarks and tests count them).
  static uint64_t sort_count() { return _sorts_run; }
  // A child's minimum size, flags or visibility changed.
  void child_changed();
  // Places `child` in `rect` following its size flags.
  static void fit_child_in_rect(Control* child, const Rect2& rect);
  // The visible, non-top-level control children, in order.
  std::vector<Control*> sortable_children() const;

  Signal<> sort_children;  // after each layout

 protected:
  virtual void sort() {}
  void on_resized() override { queue_sort(); }
  void on_enter_tree() override;

 private:
  bool _sorting = false;
  bool _resort = false;
  bool _queued = false;
  static inline uint64_t _sorts_run = 0;
};

enum class BoxAlignment { BEGIN, CENTER, END };

// Children in a row (HBox) or a column (VBox), separated by the "separation"
// constant; children that expand share the space left.
class BoxContainer : public Container {
  KELVARI_NODE(BoxContainer, Container)

 public:
  BoxContainer() = default;
  explicit BoxContainer(bool vertical) : _vertical(vertical) {}
  bool vertical() const { return _vertical; }
  BoxAlignment alignment() const { return _alignment; }
  void set_alignment(BoxAlignment a);
  Vec2 get_minimum_size() const override;

 protected:
  void sort() override;

 private:
  bool _vertical = false;
  BoxAlignment _alignment = BoxAlignment::BEGIN;
};

// The named constructors also take a bare string literal: without that overload
// a literal would convert to the inherited `(bool vertical)` constructor first,
// and `HBoxContainer("Row")` would quietly lay its children out in a column.
class HBoxContainer : public BoxContainer {
  KELVARI_NODE(HBoxContainer, BoxContainer)
 public:
  HBoxContainer() : BoxContainer(false) {}
  explicit HBoxContainer(std::string name) : BoxContainer(false) { set_name(std::move(name)); }
  explicit HBoxContainer(const char* name) : HBoxContainer(std::string(name)) {}
};

class VBoxContainer : public BoxContainer {
  KELVARI_NODE(VBoxContainer, BoxContainer)
 public:
  VBoxContainer() : BoxContainer(true) {}
  explicit VBoxContainer(std::string name) : BoxContainer(true) { set_name(std::move(name)); }
  explicit VBoxContainer(const char* name) : VBoxContainer(std::string(name)) {}
};

// Children in rows of `columns` cells; a column is as wide as its widest
// child, a row as tall as its tallest.
class GridContainer : public Container {
  KELVARI_NODE(GridContainer, Container)

 public:
  int columns() const { return _columns; }
  void set_columns(int n);
  Vec2 get_minimum_size() const override;

 protected:
  void sort() override;

 private:
  struct Tracks {
    std::vector<double> widths, heights;
    std::vector<bool> expand_w, expand_h;
  };
  Tracks measure() const;
  int _columns = 1;
};

// Children fill it, less the "margin_left/top/right/bottom" constants.
class MarginContainer : public Container {
  KELVARI_NODE(MarginContainer, Container)

 public:
  Vec2 get_minimum_size() const override;

 protected:
  void sort() override;
};

// Children at their minimum size in its centre (or at its top-left corner).
class CenterContainer : public Container {
  KELVARI_NODE(CenterContainer, Container)

 public:
  bool use_top_left() const { return _use_top_left; }
  void set_use_top_left(bool on);
  Vec2 get_minimum_size() const override;

 protected:
  void sort() override;

 private:
  bool _use_top_left = false;
};

// Children inside its "panel" style box, which it draws.
class PanelContainer : public Container {
  KELVARI_NODE(PanelContainer, Container)

 public:
  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 protected:
  void sort() override;
};

// Children in a row that wraps into further rows (HFlow), or a column that
// wraps into further columns (VFlow).
class FlowContainer : public Container {
  KELVARI_NODE(FlowContainer, Container)

 public:
  FlowContainer() = default;
  explicit FlowContainer(bool vertical) : _vertical(vertical) {}
  bool vertical() const { return _vertical; }
  BoxAlignment alignment() const { return _alignment; }
  void set_alignment(BoxAlignment a);
  Vec2 get_minimum_size() const override;
  int line_count() const {
    settle_layout();
    return _lines;
  }

 protected:
  void sort() override;

 private:
  bool _vertical = false;
  BoxAlignment _alignment = BoxAlignment::BEGIN;
  int _lines = 0;
  double _laid_cross = 0;  // the cross-axis extent of the last layout
};

class HFlowContainer : public FlowContainer {
  KELVARI_NODE(HFlowContainer, FlowContainer)
 public:
  HFlowContainer() : FlowContainer(false) {}
  explicit HFlowContainer(std::string name) : FlowContainer(false) { set_name(std::move(name)); }
  explicit HFlowContainer(const char* name) : HFlowContainer(std::string(name)) {}
};

class VFlowContainer : public FlowContainer {
  KELVARI_NODE(VFlowContainer, FlowContainer)
 public:
  VFlowContainer() : FlowContainer(true) {}
  explicit VFlowContainer(std::string name) : FlowContainer(true) { set_name(std::move(name)); }
  explicit VFlowContainer(const char* name) : VFlowContainer(std::string(name)) {}
};

}  // namespace kelvari

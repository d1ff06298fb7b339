/*
 * Lays out the children of container controls. Minimum sizes travel up through get_minimum_size,
 * and rectangles travel down: sort divides the container's size into slots and fit_child_in_rect
 * places each child in its slot by its size flags. Layouts are deferred: queue_sort records a
 * container once, and flush_queued_sorts later runs the waiting ones, parents before children,
 * through sort_now. A container's get_minimum_size and sort have to count the same children,
 * separations and margins, or the size it asks for will not fit what it places.
 */
#include "engine/ui/container.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui_draw.h"

namespace kelvari {

// Binds is pasted into the registration lambda as statements, so its commas must sit inside
// parentheses or the preprocessor splits the argument. The cast to void keeps an empty Binds from
// leaving c unused.
#define KELVARI_DEFINE_CONTAINER(Type, Binds)                                      \
  const NodeClass& Type::static_class() {                                          \
    static const NodeClass cls = NodeClass::define<Type>(#Type, [](NodeClass& c) { \
      (void)c;                                                                     \
      Binds                                                                        \
    });                                                                            \
    return cls;                                                                    \
  }

const NodeClass& Container::static_class() {
  static const NodeClass cls = NodeClass::define<Container>("Container", [](NodeClass&) {});
  return cls;
}
KELVARI_DEFINE_CONTAINER(BoxContainer,
                         c.property<BoxContainer>("alignment", &BoxContainer::alignment, &BoxContainer::set_alignment);
                         c.names({"begin", "center", "end"});)
KELVARI_DEFINE_CONTAINER(HBoxContainer, )
KELVARI_DEFINE_CONTAINER(VBoxContainer, )
KELVARI_DEFINE_CONTAINER(GridContainer,
                         c.property<GridContainer>("columns", &GridContainer::columns, &GridContainer::set_columns);)
KELVARI_DEFINE_CONTAINER(MarginContainer, )
KELVARI_DEFINE_CONTAINER(CenterContainer, c.property<CenterContainer>("use_top_left", &CenterContainer::use_top_left,
                                                                      &CenterContainer::set_use_top_left);)
KELVARI_DEFINE_CONTAINER(PanelContainer, )
KELVARI_DEFINE_CONTAINER(FlowContainer, c.property<FlowContainer>("alignment", &FlowContainer::alignment,
                                                                  &FlowContainer::set_alignment);
                         c.names({"begin", "center", "end"});)
KELVARI_DEFINE_CONTAINER(HFlowContainer, )
KELVARI_DEFINE_CONTAINER(VFlowContainer, )

// ---- Container ----

namespace {

// Containers waiting for their layout, in the order they asked, and the batch
// being laid out right now; a container freed meanwhile blanks its entries.
std::vector<Container*>& queued_sorts() {
  // Being local to the function, the queue is built on first use and does not depend on the order
  // in which static objects are initialized.
  static std::vector<Container*> q;
  return q;
}
// Points at a local of flush_queued_sorts while a batch runs and is null otherwise; the destructor
// uses it to reach that batch.
std::vector<Container*>* running_batch = nullptr;
bool flushing = false;

// Counts the node itself, so a root has depth 1 and its children 2.
int depth_of(const Node* n) {
  int d = 0;
  for (; n; n = n->parent()) ++d;
  return d;
}

}  // namespace

// Entries are blanked instead of erased, because a flush may be iterating over the vector at this
// moment and erasing would shift what it walks. The batch is searched whatever _queued says: a
// container that was already laid out in this round is still listed there.
Container::~Container() {
  auto blank = [this](std::vector<Container*>& v) {
    std::replace(v.begin(), v.end(), this, static_cast<Container*>(nullptr));
  };
  if (_queued) blank(queued_sorts());
  if (running_batch) blank(*running_batch);
}

void Container::queue_sort() {
  // A request made during the container's own layout becomes another pass in sort_now rather than
  // a queue entry.
  if (_sorting) {
    _resort = true;
    return;
  }
  if (_queued) return;
  _queued = true;
  queued_sorts().push_back(this);
  // Stays set until flush_queued_sorts has emptied the queue.
  _layout_pending = true;
}

void Container::sort_now() {
  // Cleared first, so that an entry still in the queue is skipped by the flush after a direct
  // call, and so that later changes can queue the container again.
  _queued = false;
  if (_sorting) {
    _resort = true;
    return;
  }
  _sorting = true;
  ++_sorts_run;
  // A layout can change a child's minimum (a wrapping label given its width);
  // a few passes settle it.
  for (int pass = 0; pass < 4; ++pass) {
    // Reset before each pass, so only requests made during that pass cause another. After the
    // fourth pass the last layout stands, even if one more was asked for.
    _resort = false;
    sort();
    if (!_resort) break;
  }
  // Cleared before the signal goes out, so a sort_children handler that calls queue_sort gets a
  // real queue entry instead of setting _resort with no pass left to honour it.
  _sorting = false;
  queue_redraw();
  sort_children.emit();
}

void Container::flush_queued_sorts() {
  if (flushing) return;
  flushing = true;
  auto& queue = queued_sorts();
  // A parent's layout resizes its child containers, which are then laid out
  // once, after it. A layout that changes a minimum queues the parent again;
  // the bound only guards against sizes that never settle.
  for (int round = 0; round < 16 && !queue.empty(); ++round) {
    std::vector<Container*> batch;
    // Swapping empties the queue, so requests made while this batch runs collect for the next
    // round.
    batch.swap(queue);
    std::vector<std::pair<int, Container*>> order;
    order.reserve(batch.size());
    for (Container* c : batch)
      if (c) order.emplace_back(depth_of(c), c);
    // Shallow containers go first, and the stable sort keeps the order of the requests within one
    // depth. Depths 3, 1, 2 are run as 1, 2, 3.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    batch.clear();
    for (const auto& [depth, c] : order) batch.push_back(c);
    running_batch = &batch;
    // A container waiting for its turn still has _queued set, so a request caused by its parent's
    // layout adds no second entry. The flag is already false if the container was laid out
    // directly in the meantime, and the entry is null if it was freed.
    for (Container*& c : batch)
      if (c && c->_queued) c->sort_now();
    running_batch = nullptr;
  }
  // Whatever is left after the last round is dropped. Its flags must be cleared along with it,
  // since queue_sort returns early for a container marked as queued and would never accept it
  // again.
  for (Container* c : queue)
    if (c) c->_queued = false;
  queue.clear();
  _layout_pending = false;
  flushing = false;
}

void Container::child_changed() {
  update_minimum_size();
  queue_sort();
}

void Container::on_enter_tree() {
  Control::on_enter_tree();
  queue_sort();
}

// Hidden and top-level children are left out, so they take neither a slot nor a separation.
// Measuring and sorting both start from this list.
std::vector<Control*> Container::sortable_children() const {
  std::vector<Control*> out;
  for (Node* n : children())
    if (auto* c = node_cast<Control>(n); c && c->visible() && !c->top_level()) out.push_back(c);
  return out;
}

void Container::fit_child_in_rect(Control* child, const Rect2& rect) {
  const Vec2 min = child->combined_minimum_size();
  Rect2 r = rect;
  // Handles one axis. For a slot starting at 10 with a length of 100 and a minimum of 40, fill
  // gives 10 and 100; otherwise the length is 40, starting at 40 for centre, 70 for end and 10
  // without a flag. Fill is tested first and overrides the shrink flags, and a minimum larger than
  // the slot is cut to the slot.
  auto place = [](int flags, double start, double avail, double need, double& pos, double& len) {
    if (flags & SIZE_FILL) {
      pos = start;
      len = avail;
    } else {
      len = std::min(need, avail);
      if (flags & SIZE_SHRINK_CENTER)
        pos = start + std::floor((avail - len) / 2);
      else if (flags & SIZE_SHRINK_END)
        pos = start + avail - len;
      else
        pos = start;
    }
  };
  place(child->h_size_flags(), rect.position.x, rect.size.x, min.x, r.position.x, r.size.x);
  place(child->v_size_flags(), rect.position.y, rect.size.y, min.y, r.position.y, r.size.y);
  child->set_rect(r);
}

// ---- BoxContainer ----

void BoxContainer::set_alignment(BoxAlignment a) {
  _alignment = a;
  // Alignment only moves children around, so the minimum size need not be updated.
  queue_sort();
}

// Lengths add up along the box with separations between them, and the largest counts across it:
// widths of 30 and 50 with a separation of 4 need 84.
Vec2 BoxContainer::get_minimum_size() const {
  const auto kids = sortable_children();
  const double sep = get_theme_constant("separation");
  Vec2 m;
  for (size_t i = 0; i < kids.size(); ++i) {
    const Vec2 c = kids[i]->combined_minimum_size();
    if (_vertical) {
      m.x = std::max(m.x, c.x);
      m.y += c.y + (i ? sep : 0);
    } else {
      m.y = std::max(m.y, c.y);
      m.x += c.x + (i ? sep : 0);
    }
  }
  return m;
}

void BoxContainer::sort() {
  const auto kids = sortable_children();
  if (kids.empty()) return;
  const double sep = get_theme_constant("separation");
  const double total = _vertical ? size().y : size().x;
  const double cross = _vertical ? size().x : size().y;
  std::vector<double> len(kids.size());
  double min_sum = sep * static_cast<double>(kids.size() - 1);
  std::vector<bool> expands(kids.size());
  for (size_t i = 0; i < kids.size(); ++i) {
    const Vec2 m = kids[i]->combined_minimum_size();
    len[i] = _vertical ? m.y : m.x;
    min_sum += len[i];
    expands[i] = ((_vertical ? kids[i]->v_size_flags() : kids[i]->h_size_flags()) & SIZE_EXPAND) != 0;
  }
  // Share the space among expanding children by their ratio; a child whose
  // minimum exceeds its share keeps its minimum and leaves the sharing.
  double avail = total - sep * static_cast<double>(kids.size() - 1);
  std::vector<bool> sharing = expands;
  bool any_expand = std::find(expands.begin(), expands.end(), true) != expands.end();
  // Each child that drops out changes the pool and the ratio sum for the others, so the search
  // starts over. With 300 to share, no separation, equal ratios and minimums of 200 and 50, the
  // first share of 150 is too small for the 200; that child keeps 200 and the other gets the
  // remaining 100. A restart always removes one child, which bounds the loop.
  for (bool changed = true; changed && any_expand;) {
    changed = false;
    double fixed = 0, ratio = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
      if (sharing[i])
        ratio += kids[i]->stretch_ratio();
      else
        fixed += len[i];
    }
    const double pool = avail - fixed;
    for (size_t i = 0; i < kids.size(); ++i) {
      if (!sharing[i] || ratio <= 0) continue;
      const Vec2 m = kids[i]->combined_minimum_size();
      const double need = _vertical ? m.y : m.x;
      const double share = pool * kids[i]->stretch_ratio() / ratio;
      if (share < need) {
        sharing[i] = false;
        len[i] = need;
        changed = true;
        break;
      }
    }
    // Lengths are assigned only once no child drops out any more. Flooring can leave a small rest
    // at the end: a pool of 100 for three equal children gives 33 each and leaves 1.
    if (!changed)
      for (size_t i = 0; i < kids.size(); ++i)
        if (sharing[i] && ratio > 0) len[i] = std::floor(pool * kids[i]->stretch_ratio() / ratio);
  }
  double used = sep * static_cast<double>(kids.size() - 1);
  for (double l : len) used += l;
  double pos = 0;
  // Alignment matters only when nothing expands, as expanding children take up the spare length
  // themselves. With a total of 300 and 84 used, centring starts at 108.
  if (!any_expand) {
    if (_alignment == BoxAlignment::CENTER) pos = std::floor((total - used) / 2);
    if (_alignment == BoxAlignment::END) pos = total - used;
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    const Rect2 r = _vertical ? Rect2(0, pos, cross, len[i]) : Rect2(pos, 0, len[i], cross);
    fit_child_in_rect(kids[i], r);
    pos += len[i] + sep;
  }
}

// ---- GridContainer ----

void GridContainer::set_columns(int n) {
  // At least one column is needed because measure divides by this number.
  _columns = std::max(1, n);
  child_changed();
}

GridContainer::Tracks GridContainer::measure() const {
  Tracks t;
  const auto kids = sortable_children();
  const size_t cols = static_cast<size_t>(_columns);
  // Rounds up: 7 children in 3 columns make 3 rows, and no children make none.
  const size_t rows = (kids.size() + cols - 1) / cols;
  // Columns that no child reaches get no track, so 2 children in a 5-column grid are not charged
  // for the separations of empty columns.
  t.widths.assign(std::min(cols, kids.size()), 0);
  t.expand_w.assign(t.widths.size(), false);
  t.heights.assign(rows, 0);
  t.expand_h.assign(rows, false);
  for (size_t i = 0; i < kids.size(); ++i) {
    const Vec2 m = kids[i]->combined_minimum_size();
    const size_t c = i % cols, r = i / cols;
    t.widths[c] = std::max(t.widths[c], m.x);
    t.heights[r] = std::max(t.heights[r], m.y);
    // One expanding child is enough to make its whole column expand, and likewise for rows below.
    if (kids[i]->h_size_flags() & SIZE_EXPAND) t.expand_w[c] = true;
    if (kids[i]->v_size_flags() & SIZE_EXPAND) t.expand_h[r] = true;
  }
  return t;
}

Vec2 GridContainer::get_minimum_size() const {
  const Tracks t = measure();
  const double hs = get_theme_constant("h_separation"), vs = get_theme_constant("v_separation");
  Vec2 m;
  for (size_t i = 0; i < t.widths.size(); ++i) m.x += t.widths[i] + (i ? hs : 0);
  for (size_t i = 0; i < t.heights.size(); ++i) m.y += t.heights[i] + (i ? vs : 0);
  return m;
}

void GridContainer::sort() {
  Tracks t = measure();
  const auto kids = sortable_children();
  const double hs = get_theme_constant("h_separation"), vs = get_theme_constant("v_separation");
  // Tracks begin at their minimum, and the expanding ones split the spare space equally, without
  // regard to stretch ratios. Widths of 40 and 60 with a separation of 10 use 110; in a total of
  // 170, if both expand, each gains 30. When space is short the tracks keep their minimum.
  auto spread = [](std::vector<double>& tracks, const std::vector<bool>& expand, double total, double sep) {
    double used = 0;
    int n_expand = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
      used += tracks[i] + (i ? sep : 0);
      n_expand += expand[i] ? 1 : 0;
    }
    if (n_expand == 0 || total <= used) return;
    const double extra = std::floor((total - used) / n_expand);
    for (size_t i = 0; i < tracks.size(); ++i)
      if (expand[i]) tracks[i] += extra;
  };
  spread(t.widths, t.expand_w, size().x, hs);
  spread(t.heights, t.expand_h, size().y, vs);
  const size_t cols = static_cast<size_t>(_columns);
  double y = 0;
  for (size_t r = 0; r < t.heights.size(); ++r) {
    double x = 0;
    for (size_t c = 0; c < t.widths.size(); ++c) {
      // Uses the column setting, not the number of tracks. The two differ only when there are
      // fewer children than columns, and then there is just row 0.
      const size_t i = r * cols + c;
      if (i >= kids.size()) break;
      fit_child_in_rect(kids[i], {x, y, t.widths[c], t.heights[r]});
      x += t.widths[c] + hs;
    }
    y += t.heights[r] + vs;
  }
}

// ---- MarginContainer ----

namespace {

// Margins larger than the control give an empty rectangle instead of a negative size: a width of
// 50 with 30 on both sides becomes 0.
Rect2 inset(Vec2 size, double l, double t, double r, double b) {
  return {l, t, std::max(0.0, size.x - l - r), std::max(0.0, size.y - t - b)};
}

// For containers whose children are not placed side by side. The axes are taken separately, so
// children of 80x10 and 20x40 need 80x40.
Vec2 max_child_minimum(const std::vector<Control*>& kids) {
  Vec2 m;
  for (Control* c : kids) {
    const Vec2 k = c->combined_minimum_size();
    m = {std::max(m.x, k.x), std::max(m.y, k.y)};
  }
  return m;
}

}  // namespace

Vec2 MarginContainer::get_minimum_size() const {
  const Vec2 m = max_child_minimum(sortable_children());
  return {m.x + get_theme_constant("margin_left") + get_theme_constant("margin_right"),
          m.y + get_theme_constant("margin_top") + get_theme_constant("margin_bottom")};
}

void MarginContainer::sort() {
  const Rect2 r = inset(size(), get_theme_constant("margin_left"), get_theme_constant("margin_top"),
                        get_theme_constant("margin_right"), get_theme_constant("margin_bottom"));
  for (Control* c : sortable_children()) fit_child_in_rect(c, r);
}

// ---- CenterContainer ----

void CenterContainer::set_use_top_left(bool on) {
  _use_top_left = on;
  queue_sort();
}

Vec2 CenterContainer::get_minimum_size() const {
  // With use_top_left the children are placed around the container's corner rather than inside it,
  // so they claim no room.
  return _use_top_left ? Vec2() : max_child_minimum(sortable_children());
}

void CenterContainer::sort() {
  for (Control* c : sortable_children()) {
    const Vec2 m = c->combined_minimum_size();
    // With use_top_left, a child of 80x20 goes to (-40, -10), which puts its middle on the corner.
    // Otherwise it is centred in the container: at x 60 in a width of 200.
    const Vec2 pos =
        _use_top_left ? m * -0.5 : Vec2(std::floor((size().x - m.x) / 2), std::floor((size().y - m.y) / 2));
    // The slot is exactly the child's minimum, so its size flags make no difference here.
    fit_child_in_rect(c, {pos, m});
  }
}

// ---- PanelContainer ----

Vec2 PanelContainer::get_minimum_size() const {
  return max_child_minimum(sortable_children()) + get_theme_stylebox("panel")->minimum_size();
}

void PanelContainer::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("panel"), {{}, size()});
  Control::draw_control(canvas);
}

// The margins of the panel box are taken off here, while get_minimum_size adds the minimum of the
// same box.
void PanelContainer::sort() {
  const auto box = get_theme_stylebox("panel");
  const Rect2 r =
      inset(size(), box->margin(SIDE_LEFT), box->margin(SIDE_TOP), box->margin(SIDE_RIGHT), box->margin(SIDE_BOTTOM));
  for (Control* c : sortable_children()) fit_child_in_rect(c, r);
}

// ---- FlowContainer ----

void FlowContainer::set_alignment(BoxAlignment a) {
  _alignment = a;
  queue_sort();
}

Vec2 FlowContainer::get_minimum_size() const {
  // Along the flow: the widest child; across: what the last layout needed,
  // so a layout still queued runs first.
  if (is_sort_queued()) settle_layout();
  // The extent across depends on how the children wrapped, which their minimums alone do not tell;
  // sort leaves it in _laid_cross.
  const Vec2 m = max_child_minimum(sortable_children());
  return _vertical ? Vec2(_laid_cross, m.y) : Vec2(m.x, _laid_cross);
}

void FlowContainer::sort() {
  const auto kids = sortable_children();
  const double hs = get_theme_constant("h_separation"), vs = get_theme_constant("v_separation");
  const double along_sep = _vertical ? vs : hs;
  const double cross_sep = _vertical ? hs : vs;
  const double limit = _vertical ? size().y : size().x;
  struct Line {
    size_t first = 0, count = 0;
    double length = 0, thickness = 0;
  };
  std::vector<Line> lines;
  Line cur;
  for (size_t i = 0; i < kids.size(); ++i) {
    const Vec2 m = kids[i]->combined_minimum_size();
    const double l = _vertical ? m.y : m.x, t = _vertical ? m.x : m.y;
    // With a limit of 100, a separation of 10 and lengths of 40, 40 and 30, the first two make 90
    // and the third would reach 130, so it opens a new line. The count test lets a child longer
    // than the limit have a line to itself instead of leaving an empty one before it.
    if (cur.count > 0 && cur.length + along_sep + l > limit) {
      lines.push_back(cur);
      cur = Line{i, 0, 0, 0};
    }
    cur.length += (cur.count ? along_sep : 0) + l;
    cur.thickness = std::max(cur.thickness, t);
    ++cur.count;
  }
  if (cur.count) lines.push_back(cur);
  double cross = 0;
  for (const Line& line : lines) {
    // Every line is aligned by its own length: one of 90 in a limit of 100 starts at 5 when
    // centred.
    double pos = 0;
    if (_alignment == BoxAlignment::CENTER) pos = std::floor((limit - line.length) / 2);
    if (_alignment == BoxAlignment::END) pos = limit - line.length;
    for (size_t i = line.first; i < line.first + line.count; ++i) {
      const Vec2 m = kids[i]->combined_minimum_size();
      const double l = _vertical ? m.y : m.x;
      // The slot is as thick as the line's thickest child, so a child with the fill flag stretches
      // to match it.
      fit_child_in_rect(kids[i],
                        _vertical ? Rect2(cross, pos, line.thickness, l) : Rect2(pos, cross, l, line.thickness));
      pos += l + along_sep;
    }
    cross += line.thickness + cross_sep;
  }
  // The loop adds a separation after every line, the last included, so one is taken off again.
  // Lines of 20 and 30 with a separation of 5 end at 60 and need 55.
  const double needed = lines.empty() ? 0 : cross - cross_sep;
  _lines = static_cast<int>(lines.size());
  // The new extent is reported only when it differs; an unconditional update would announce a
  // changed minimum after every layout and keep the layouts from coming to rest.
  if (needed != _laid_cross) {
    _laid_cross = needed;
    update_minimum_size();
  }
}

}  // namespace kelvari

/*
 * Lays out and drives a tabbed page container, a drop-down button and the pop-up list which that
 * button owns. The container works out its pages from its children on each call and stores just
 * the current index; drawing, hit testing and the minimum size share tab_rects(), so they agree on
 * where tabs sit. The drop-down copies its items into the list whenever it opens. A press on a
 * list row closes the list, which hands focus back to the drop-down, and then sends the row's
 * index on to be selected and announced. While open, the list holds an input handler on the Gui,
 * dropped on closing or on leaving the tree.
 */
#include "engine/ui/tabs.h"

#include <algorithm>
#include <cmath>

#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {

// ---- TabContainer ----

const NodeClass& TabContainer::static_class() {
  static const NodeClass cls = NodeClass::define<TabContainer>("TabContainer", [](NodeClass& c) {
    c.property<TabContainer>("current_tab", &TabContainer::current_tab, &TabContainer::set_current_tab);
    c.signal<TabContainer>("tab_changed", &TabContainer::tab_changed);
  });
  return cls;
}

TabContainer::TabContainer() {
  set_mouse_filter(MouseFilter::STOP);
  child_entered.connect([this](Node*) { show_current_page(); });
}

void TabContainer::show_current_page() {
  const auto p = pages();
  // Pages may have gone since the index was set: with three pages and _current 2, losing one gives
  // 1. This correction emits no tab_changed. With no pages the index is left as it was.
  if (!p.empty()) _current = std::clamp(_current, 0, static_cast<int>(p.size()) - 1);
  for (size_t i = 0; i < p.size(); ++i) p[i]->set_visible(static_cast<int>(i) == _current);
}

std::vector<Control*> TabContainer::pages() const {
  std::vector<Control*> out;
  // Children that are not controls, and top-level controls such as a PopupMenu, are not pages, so
  // a page index can differ from the child index.
  for (Node* n : children())
    if (auto* c = dynamic_cast<Control*>(n); c && !c->top_level()) out.push_back(c);
  return out;
}

Control* TabContainer::current_page() const {
  const auto p = pages();
  return _current >= 0 && _current < static_cast<int>(p.size()) ? p[static_cast<size_t>(_current)] : nullptr;
}

void TabContainer::set_current_tab(int index) {
  const int n = tab_count();
  if (n == 0) return;
  // Indexes out of range are pulled in rather than refused: 7 with three pages selects 2.
  index = std::clamp(index, 0, n - 1);
  const bool changed = index != _current;
  _current = index;
  // Which page shows is read at once (focus, tests of the current page).
  sort_now();
  // Emitted after the layout, so a handler already finds the new page current. Choosing the
  // current tab again emits nothing.
  if (changed) tab_changed.emit(index);
}

void TabContainer::set_tab_title(int index, std::string key) {
  const auto p = pages();
  if (index < 0 || index >= static_cast<int>(p.size())) return;
  // Stored on the page itself, so the title follows the page when the order of the children
  // changes.
  p[static_cast<size_t>(index)]->set_meta("tab_title", std::move(key));
  update_minimum_size();
}

std::string TabContainer::tab_title(int index) const {
  const auto p = pages();
  if (index < 0 || index >= static_cast<int>(p.size())) return "";
  const Control* page = p[static_cast<size_t>(index)];
  // The key is translated at each read, not when it is set; the fallback name is shown
  // untranslated.
  return page->has_meta("tab_title") ? tr(to_str(page->get_meta("tab_title"))) : page->name();
}

double TabContainer::tab_bar_height() const {
  // The selected style sets the height of the whole row, for unselected tabs too.
  return text_measurer().line_height(get_theme_font(), get_theme_font_size()) +
         get_theme_stylebox("tab_selected")->minimum_size().y;
}

std::vector<Rect2> TabContainer::tab_rects() const {
  std::vector<Rect2> out;
  const double h = tab_bar_height();
  const double pad = get_theme_stylebox("tab_selected")->minimum_size().x;
  double x = 0;
  for (int i = 0; i < tab_count(); ++i) {
    // With FixedWidthMeasurer, font size 16 and 8 of padding, the title "Maps" gives 4 * 8 + 8 =
    // 40, so the next tab starts at x = 40.
    const double w = text_measurer().string_size(get_theme_font(), get_theme_font_size(), tab_title(i)).x + pad;
    out.emplace_back(x, 0, w, h);
    x += w;
  }
  return out;
}

Vec2 TabContainer::get_minimum_size() const {
  Vec2 m;
  // Hidden pages are asked too, so there is room for whichever page is shown next.
  for (Control* c : pages()) {
    const Vec2 k = c->combined_minimum_size();
    m = {std::max(m.x, k.x), std::max(m.y, k.y)};
  }
  double tabs_w = 0;
  for (const Rect2& r : tab_rects()) tabs_w += r.size.x;
  const Vec2 frame = get_theme_stylebox("panel")->minimum_size();
  // The tab row and the framed page share the width but stack in height: a 100x50 page, an 8x8
  // frame and tabs of 40 and 80 in a bar 24 high give max(108, 120) = 120 by 50 + 8 + 24 = 82.
  return {std::max(m.x + frame.x, tabs_w), m.y + frame.y + tab_bar_height()};
}

void TabContainer::sort() {
  show_current_page();
  const auto p = pages();
  const auto box = get_theme_stylebox("panel");
  const double top = tab_bar_height();
  // A 200x100 container with a bar of 24 and margins of 4 leaves the page {4, 28, 192, 68}. The
  // max calls keep a container smaller than its frame from giving a negative size.
  const Rect2 area{box->margin(SIDE_LEFT), top + box->margin(SIDE_TOP), std::max(0.0, size().x - box->minimum_size().x),
                   std::max(0.0, size().y - top - box->minimum_size().y)};
  if (_current >= 0 && _current < static_cast<int>(p.size())) fit_child_in_rect(p[static_cast<size_t>(_current)], area);
}

bool TabContainer::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (!e.is_mouse_button(MouseButton::LEFT) || !e.pressed) return false;
  const auto rects = tab_rects();
  for (size_t i = 0; i < rects.size(); ++i) {
    if (!rects[i].has_point(e.position)) continue;
    // Sent before the switch, so a handler can still read the old current_tab().
    tab_clicked.emit(static_cast<int>(i));
    set_current_tab(static_cast<int>(i));
    return true;
  }
  return false;
}

void TabContainer::draw_control(Canvas& canvas) {
  const double top = tab_bar_height();
  draw_style_box(canvas, *get_theme_stylebox("panel"), {0, top, size().x, size().y - top});
  const auto rects = tab_rects();
  const std::string font = get_theme_font();
  const int fsize = get_theme_font_size();
  for (size_t i = 0; i < rects.size(); ++i) {
    const bool sel = static_cast<int>(i) == _current;
    const auto box = get_theme_stylebox(sel ? "tab_selected" : "tab_unselected");
    draw_style_box(canvas, *box, rects[i]);
    draw_text_line(canvas, font, fsize, tab_title(static_cast<int>(i)), rects[i].position + box->offset(),
                   get_theme_color(sel ? "font_selected_color" : "font_unselected_color"));
  }
  Control::draw_control(canvas);
}

// ---- OptionButton ----

const NodeClass& OptionButton::static_class() {
  static const NodeClass cls = NodeClass::define<OptionButton>("OptionButton", [](NodeClass& c) {
    c.property<OptionButton>("selected", &OptionButton::selected, &OptionButton::select);
    c.signal<OptionButton>("item_selected", &OptionButton::item_selected);
  });
  return cls;
}

OptionButton::OptionButton() {
  set_auto_translate(false);
  _popup = make_child<PopupMenu>();
  _popup->set_name("PopupMenu");
  _popup->id_pressed.connect([this](int index) { picked(index); });
  _popup->closed.connect([this] {
    if (is_inside_tree()) grab_focus();
  });
  pressed.connect([this] { is_open() ? close() : open(); });
}

void OptionButton::add_item(std::string text, int id) {
  // A negative id becomes the item's index, since the size is read before the push: the third item
  // gets 2. Duplicate ids are accepted, and index_of_id() finds the first.
  _items.push_back({std::move(text), id < 0 ? static_cast<int>(_items.size()) : id, false});
  if (_selected < 0) select(0);
  update_minimum_size();
}

void OptionButton::clear_items() {
  _items.clear();
  // With -1, selected_id() gives -1 and the next add_item() selects its item again.
  _selected = -1;
  set_text("");
}

void OptionButton::set_item_disabled(int index, bool disabled) {
  // The rows of an open list keep their look until the next open(), but picked() checks this flag
  // as well.
  if (index >= 0 && index < item_count()) _items[static_cast<size_t>(index)].disabled = disabled;
}

void OptionButton::select(int index) {
  if (index < 0 || index >= item_count()) return;
  // Disabled items are accepted here; picked() is what refuses them.
  _selected = index;
  set_text(_items[static_cast<size_t>(index)].text);
}

int OptionButton::index_of_id(int id) const {
  for (size_t i = 0; i < _items.size(); ++i)
    if (_items[i].id == id) return static_cast<int>(i);
  return -1;
}

bool OptionButton::is_open() const { return _popup->visible(); }

void OptionButton::open() {
  std::vector<std::string> texts;
  std::vector<bool> disabled;
  for (const auto& it : _items) {
    texts.push_back(it.text);
    disabled.push_back(it.disabled);
  }
  _popup->set_items(texts, disabled);
  const Rect2 r = screen_rect();
  _popup->popup_at({r.position.x, r.end().y}, r.size.x, _selected);
}

void OptionButton::close() { _popup->close(); }

void OptionButton::picked(int index) {
  if (index < 0 || index >= item_count() || _items[static_cast<size_t>(index)].disabled) return;
  select(index);
  item_selected.emit(index);
}

// ---- PopupMenu ----

const NodeClass& PopupMenu::static_class() {
  static const NodeClass cls = NodeClass::define<PopupMenu>("PopupMenu", [](NodeClass&) {});
  return cls;
}

PopupMenu::PopupMenu() {
  set_top_level(true);
  set_focus_scope(true);
  set_z_index(100);
  set_visible(false);
}

void PopupMenu::set_items(const std::vector<std::string>& texts, const std::vector<bool>& disabled) {
  // The member list is emptied before the children go, so a sort or size query during the removal
  // would meet no button already taken out.
  const auto old = std::move(_buttons);
  _buttons.clear();
  for (Button* b : old) remove_child(b);
  for (size_t i = 0; i < texts.size(); ++i) {
    auto* b = make_child<Button>();
    b->set_auto_translate(false);
    b->set_text(texts[i]);
    b->set_flat(true);
    b->set_disabled(i < disabled.size() && disabled[i]);
    const int index = static_cast<int>(i);
    b->pressed.connect([this, index] {
      // Closing first lets an id_pressed handler open the list again without having it shut
      // afterwards.
      close();
      id_pressed.emit(index);
    });
    _buttons.push_back(b);
  }
  queue_sort();
}

Button* PopupMenu::item_button(int index) const {
  return index >= 0 && index < static_cast<int>(_buttons.size()) ? _buttons[static_cast<size_t>(index)] : nullptr;
}

void PopupMenu::popup_at(Vec2 global_position, double min_width, int focus_index) {
  set_custom_minimum_size({min_width, 0});
  set_position(global_position);
  // Read after the custom minimum is set, so the list is at least min_width wide even when its
  // texts are short.
  set_size(combined_minimum_size());
  show();
  // An index of -1, nothing selected, focuses the first row; an empty list has no row to focus.
  if (Button* b = item_button(std::max(0, focus_index))) b->grab_focus();
  // A press anywhere else, or the cancel action, closes the list first.
  if (Gui* g = gui()) {
    _outside = g->add_input_handler(this, [this, g](const InputEvent& e) {
      if (!visible()) return false;
      if (e.type == InputEventType::MOUSE_BUTTON && e.pressed &&
          !Rect2({}, size()).has_point(screen_to_local(e.position))) {
        close();
        return true;
      }
      if (g->actions().is_action_pressed(e, "ui_cancel")) {
        close();
        return true;
      }
      return false;
    });
  }
}

void PopupMenu::close() {
  // Keeps `closed` to one emission per opening, however many ways of closing coincide.
  if (!visible()) return;
  // The handler being dropped may be the one calling, which is why it does nothing after close()
  // but return.
  _outside.disconnect();
  hide();
  closed.emit();
}

void PopupMenu::on_exit_tree() {
  // The handler captured the Gui of this tree, so it must not outlive the list's stay in it.
  // `closed` is not emitted here.
  _outside.disconnect();
  Container::on_exit_tree();
}

Vec2 PopupMenu::get_minimum_size() const {
  const double sep = get_theme_constant("v_separation");
  Vec2 m;
  for (size_t i = 0; i < _buttons.size(); ++i) {
    const Vec2 k = _buttons[i]->combined_minimum_size();
    m.x = std::max(m.x, k.x);
    // Separation goes between rows: three of 24 with 2 between give 76, before the panel's
    // margins. sort() steps by the same amounts and must stay in line with this.
    m.y += k.y + (i ? sep : 0);
  }
  return m + get_theme_stylebox("panel")->minimum_size();
}

void PopupMenu::sort() {
  const auto box = get_theme_stylebox("panel");
  const double sep = get_theme_constant("v_separation");
  double y = box->margin(SIDE_TOP);
  const double w = size().x - box->minimum_size().x;
  for (Button* b : _buttons) {
    const double h = b->combined_minimum_size().y;
    fit_child_in_rect(b, {box->margin(SIDE_LEFT), y, w, h});
    y += h + sep;
  }
}

void PopupMenu::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("panel"), {{}, size()});
  Control::draw_control(canvas);
}

}  // namespace kelvari

/*
 * Builds the bag button, its drop-down panel and a grid of icons, and keeps that grid in step with
 * lists of trinket ids. A refresh folds the ids into entries, grows or trims the grid to fit and
 * hands each icon its record. Hovering an icon shows its tooltip and signals the bag, which moves
 * one shared marker over it and passes the signal on. Controller focus runs through the same hover
 * path, but only after the icons have been made focusable. That step looks at what the icons hold,
 * so it belongs after a refresh and has to be repeated when the contents change.
 */
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"

#include <algorithm>

#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/passive.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/run/run_data.h"

namespace kelvari {

namespace {

// The frame is drawn at the marker's current size, so moving the marker to another icon only takes
// a new position and size. The raw pointer in draw_fn is held by the marker itself. The marker
// starts hidden and ignores the mouse, because it lies over the icon whose hover it shows.
Control* marker_control(Control& parent, const char* name) {
  auto* marker = parent.make_child<Control>();
  marker->set_name(name);
  marker->set_mouse_filter(MouseFilter::IGNORE);
  marker->draw_fn = [marker](Canvas& canvas) {
    draw_art_frame(canvas, TrinketIcon::HOVER_TEXTURE, Rect2{{}, marker->size()}, 3, "");
  };
  marker->set_visible(false);
  return marker;
}

}  // namespace

// ---- TrinketIcon ----

const NodeClass& TrinketIcon::static_class() {
  static const NodeClass cls = NodeClass::define<TrinketIcon>("TrinketIcon", [](NodeClass&) {});
  return cls;
}

TrinketIcon::TrinketIcon(bool own_hover_marker) {
  set_custom_minimum_size({SIZE, SIZE});
  set_size({SIZE, SIZE});
  set_mouse_filter(MouseFilter::STOP);
  _image = make_child<ImageRect>("Icon");
  _image->set_expand(true);
  _image->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  // The picture is inset by 2 on each side, 24 by 24 in a slot of 28, which leaves the slot's
  // frame visible around it.
  _image->set_rect({{2, 2}, {SIZE - 4, SIZE - 4}});
  _image->set_mouse_filter(MouseFilter::IGNORE);
  _count = make_child<Label>();
  _count->set_name("Count");
  _count->set_auto_translate(false);
  _count->add_theme_font_size_override("font_size", 8);
  _count->set_position({SIZE - 10, SIZE - 12});
  _count->set_mouse_filter(MouseFilter::IGNORE);
  _count->set_visible(false);
  if (own_hover_marker) {
    _marker = marker_control(*this, "HoverMarker");
    _marker->set_rect({{}, {SIZE, SIZE}});
  }
}

// A null trinket makes this an empty slot: no picture and no number, whatever count says. With a
// trinket, the number shows from 2 upward. The dimming is set on both paths, so an icon reused for
// another entry does not keep the old look.
void TrinketIcon::refresh(TrinketRef trinket, int count, const std::string& description_override, bool is_used) {
  _trinket = std::move(trinket);
  _override = description_override;
  _used = is_used;
  _image->set_modulate(is_used ? Color{USED_BRIGHTNESS, USED_BRIGHTNESS, USED_BRIGHTNESS, 1} : Color{1, 1, 1, 1});
  if (_trinket) {
    _image->set_texture(_trinket->icon);
    _count->set_text(std::to_string(count));
    _count->set_visible(count > 1);
  } else {
    _image->set_texture("");
    _count->set_visible(false);
  }
  queue_redraw();
}

// Mouse and controller focus both end up here. An empty slot ignores being switched on, but
// switching off always runs in full, so the tooltip and marker also go away when the icon was
// emptied while hovered.
void TrinketIcon::set_focus_hover(bool on) {
  TooltipManager* tips = TooltipManager::find();
  if (on) {
    if (!_trinket) return;
    if (tips) tips->show_tooltip(_trinket, _override, _used);
    if (hovered_sfx) hovered_sfx->play();
    if (_marker) _marker->set_visible(true);
    hovered.emit(_trinket, _override);
    return;
  }
  if (tips) tips->hide_tooltip_on_unhover();
  if (_marker) _marker->set_visible(false);
  unhovered.emit();
}

void TrinketIcon::draw_control(Canvas& canvas) {
  draw_art_frame(canvas, SLOT_TEXTURE, Rect2{{}, size()}, 4, "");
  // A trinket whose icon is not painted yet still shows where it is.
  if (_trinket && !_trinket->icon.empty() && !TextureCache::instance().get(_trinket->icon))
    draw_placeholder(canvas, Rect2{{4, 4}, size() - Vec2{8, 8}}, _trinket->id.substr(0, 4),
                     _used ? Color{0.2, 0.2, 0.2, 1} : Color{0.55, 0.3, 0.5, 1});
}

// ---- TrinketBagUI ----

const NodeClass& TrinketBagUI::static_class() {
  static const NodeClass cls = NodeClass::define<TrinketBagUI>("TrinketBagUI", [](NodeClass&) {});
  return cls;
}

// A negative icon count is treated as 0, which gives a grid that holds only as many icons as there
// are entries.
TrinketBagUI::TrinketBagUI(int icon_count) : _minimum_icons(std::max(0, icon_count)) {
  set_name("TrinketBagUI");
  set_mouse_filter(MouseFilter::IGNORE);
  // A box that lays the bag out beside other things (the HUD) keeps its room.
  set_custom_minimum_size({32, 32});
  set_size({32, 32});
  _open = make_child<TextureButton>("OpenButton");
  // The texture members already hold their defaults here. Assigning bag_closed_texture later shows
  // up the next time the bag closes, not at once.
  _open->set_texture_normal(bag_closed_texture);
  _open->set_ignore_texture_size(true);
  _open->set_rect({{}, {32, 32}});
  _open->set_focus_mode(FocusMode::ALL);
  _count = _open->make_child<Label>();
  _count->set_name("Count");
  _count->set_auto_translate(false);
  _count->add_theme_font_size_override("font_size", 9);
  // In the bag's bottom right corner, inside the button.
  _count->set_horizontal_alignment(HAlign::RIGHT);
  _count->set_vertical_alignment(VAlign::BOTTOM);
  _count->set_rect({{14, 18}, {18, 14}});
  _count->set_mouse_filter(MouseFilter::IGNORE);
  _count->set_visible(false);
  _title = make_child<Label>("ui.trinket_bag.title");
  _title->set_name("Title");
  _title->set_position({36, 8});
  _title->set_mouse_filter(MouseFilter::IGNORE);
  _title->set_visible(false);

  auto panel = std::make_unique<PanelContainer>();
  panel->set_name("Panel");
  panel->add_theme_stylebox_override("panel", nine_patch_box(PANEL_TEXTURE, 6));
  // Four columns of 28 plus a gap of 4, and 12 to spare, make the grid 140 wide and the panel 152.
  // Three rows make the scroll area 104 high and the panel 116.
  const double grid_w = COLUMNS * (TrinketIcon::SIZE + 4) + 12;
  panel->set_rect({{0, 36}, {grid_w + 12, VISIBLE_ROWS * (TrinketIcon::SIZE + 4) + 20}});
  _panel = add_child(std::move(panel));
  _scroll = _panel->make_child<ScrollContainer>("Scroll");
  _scroll->set_custom_minimum_size({grid_w, VISIBLE_ROWS * (TrinketIcon::SIZE + 4) + 8});
  _grid = _scroll->make_child<GridContainer>();
  _grid->set_name("Grid");
  _grid->set_columns(COLUMNS);
  _grid->add_theme_constant_override("h_separation", 4);
  _grid->add_theme_constant_override("v_separation", 4);
  // Beside the panel, not in it: the panel lays out its children, the marker follows an icon.
  _hover_marker = marker_control(*this, "HoverMarker");
  _panel->set_visible(false);

  // The handlers hold a NodeRef and test it before use, so a signal arriving when the bag is gone
  // does nothing.
  NodeRef<TrinketBagUI> self(this);
  _open->pressed.connect([self] {
    if (!self) return;
    // The panel's visibility is the only record of whether the bag is open, so there is no
    // separate flag to keep in step.
    const bool opening = !self->_panel->visible();
    self->_panel->set_visible(opening);
    if (opening) {
      // An empty texture path leaves the button's current picture in place.
      if (!self->bag_open_texture.empty()) self->_open->set_texture_normal(self->bag_open_texture);
      self->bag_opened.emit(self.get());
    } else {
      // The marker is a sibling of the panel, so hiding the panel does not hide it.
      self->_hover_marker->set_visible(false);
      if (!self->bag_closed_texture.empty()) self->_open->set_texture_normal(self->bag_closed_texture);
    }
  });
  _open->mouse_entered.connect([self] {
    if (self) self->_title->set_visible(true);
  });
  _open->mouse_exited.connect([self] {
    if (self) self->_title->set_visible(false);
  });
  _open->focus_entered.connect([self] {
    if (self && self->using_controller()) self->_title->set_visible(true);
  });
  _open->focus_exited.connect([self] {
    if (self && self->using_controller()) self->_title->set_visible(false);
  });
  for (int i = 0; i < _minimum_icons; ++i) add_icon()->refresh(nullptr);
}

// Without an input manager the answer is false, as for mouse play.
bool TrinketBagUI::using_controller() const {
  const InputManager* input = InputManager::find();
  return input && input->is_using_controller();
}

std::string TrinketBagUI::mask_text(const std::string& trainer_id) {
  if (trainer_id.empty()) return "";
  const GameDatabase* db = GameDatabase::find();
  TrainerRef trainer = db ? db->get_trainer_by_id(trainer_id) : nullptr;
  if (!trainer) return "";
  return "(" + trainer->name() + ") " + trainer->get_description();
}

// Held ids a, mask, a, b, mask with one mask choice give a with count 2, a mask with text, b, and
// a mask without text. Used ids a, a then add a separate used entry with count 2. Used masks are
// merged like other trinkets and carry no trainer text.
std::vector<TrinketBagUI::Entry> TrinketBagUI::build_entries(const std::vector<std::string>& trinket_ids,
                                                             const std::vector<std::string>& used_trinket_ids,
                                                             const std::vector<std::string>& mask_trainer_choices) {
  std::vector<Entry> entries;
  size_t masks = 0;
  for (const std::string& id : trinket_ids) {
    if (id == RunData::MASK_TRINKET_ID) {
      // The nth held mask takes the nth choice, so both lists must keep the order in which the
      // masks were gained. A mask beyond the end of the choices gets no text.
      const std::string text = masks < mask_trainer_choices.size() ? mask_text(mask_trainer_choices[masks]) : "";
      ++masks;
      entries.push_back({id, 1, text, false});
      continue;
    }
    auto held = std::find_if(entries.begin(), entries.end(),
                             [&](const Entry& e) { return !e.used && e.id == id && e.id != RunData::MASK_TRINKET_ID; });
    if (held != entries.end())
      ++held->count;
    else
      entries.push_back({id, 1, "", false});
  }
  // Used ids are matched only from this index on, so they never raise a held entry's count. It is
  // kept as an index because push_back can invalidate iterators.
  const size_t held_end = entries.size();
  for (const std::string& id : used_trinket_ids) {
    auto used = std::find_if(entries.begin() + static_cast<std::ptrdiff_t>(held_end), entries.end(),
                             [&](const Entry& e) { return e.id == id; });
    if (used != entries.end())
      ++used->count;
    else
      entries.push_back({id, 1, "", true});
  }
  return entries;
}

// The new icon is already a child when it is named, hence the minus 1: the first is Trinket0. It
// is made without a marker of its own, as the bag moves the shared one.
TrinketIcon* TrinketBagUI::add_icon() {
  auto* icon = _grid->make_child<TrinketIcon>();
  icon->set_name("Trinket" + std::to_string(_grid->children().size() - 1));
  NodeRef<TrinketBagUI> self(this);
  NodeRef<TrinketIcon> me(icon);
  icon->hovered.connect([self, me](TrinketRef trinket, std::string override_text) {
    if (self && me) self->on_icon_hovered(me.get(), trinket, override_text);
  });
  icon->unhovered.connect([self] {
    if (self) self->on_icon_unhovered();
  });
  return icon;
}

std::vector<TrinketIcon*> TrinketBagUI::icons() const {
  std::vector<TrinketIcon*> out;
  for (Node* child : _grid->children())
    if (auto* icon = dynamic_cast<TrinketIcon*>(child)) out.push_back(icon);
  return out;
}

// The button's number counts every held id, repeats included, and leaves out used ones. Held a, a,
// b shows 3 while filling two icons; with a minimum of 8 the other six are empty slots.
void TrinketBagUI::refresh(const std::vector<std::string>& trinket_ids,
                           const std::vector<std::string>& used_trinket_ids,
                           const std::vector<std::string>& mask_trainer_choices) {
  const size_t held = trinket_ids.size();
  _count->set_text(std::to_string(held));
  _count->set_visible(held > 0);
  const std::vector<Entry> entries = build_entries(trinket_ids, used_trinket_ids, mask_trainer_choices);
  const size_t wanted = std::max(static_cast<size_t>(_minimum_icons), entries.size());
  std::vector<TrinketIcon*> list = icons();
  // Icons leave from the back, so the remaining ones keep their order and names, and the next one
  // added continues the numbering.
  while (list.size() > wanted) {
    _grid->remove_child(list.back());
    list.pop_back();
  }
  while (list.size() < wanted) list.push_back(add_icon());
  const GameDatabase* db = GameDatabase::find();
  for (size_t i = 0; i < list.size(); ++i) {
    if (i < entries.size()) {
      const Entry& e = entries[i];
      // An id that yields no record, or a missing database, leaves the slot looking empty but
      // still occupying its place.
      list[i]->refresh(db ? db->get_trinket_by_id(e.id) : nullptr, e.count, e.override_text, e.used);
    } else {
      list[i]->refresh(nullptr);
    }
  }
}

// Does not go through the button's pressed signal, so listeners on that signal are not told. A
// closed bag is left untouched.
void TrinketBagUI::close() {
  if (!_panel->visible()) return;
  _panel->set_visible(false);
  _hover_marker->set_visible(false);
  if (!bag_closed_texture.empty()) _open->set_texture_normal(bag_closed_texture);
}

// Emits the button's own signal, so the handler from the constructor does the work exactly as for
// a click.
void TrinketBagUI::toggle() { _open->pressed.emit(); }

bool TrinketBagUI::is_open() const { return _panel->visible(); }

void TrinketBagUI::on_icon_hovered(TrinketIcon* icon, const TrinketRef& trinket, const std::string& override_text) {
  // Global coordinates are needed because the marker and the icon have different parents and the
  // grid can be scrolled. The rectangle is the picture's, so the marker sits inside the slot's
  // frame.
  const Rect2 r = icon->image().global_rect();
  _hover_marker->set_global_position(r.position);
  _hover_marker->set_size(r.size);
  _hover_marker->set_visible(true);
  trinket_hovered.emit(trinket, override_text);
}

void TrinketBagUI::on_icon_unhovered() {
  _hover_marker->set_visible(false);
  trinket_unhovered.emit();
}

// Does nothing unless a controller is in use. Empty slots are taken out of focus navigation, so
// focus moves between trinkets only.
void TrinketBagUI::make_trinkets_focusable() {
  if (!using_controller()) return;
  NodeRef<TrinketBagUI> self(this);
  for (TrinketIcon* icon : icons()) {
    if (!icon->current_trinket()) {
      icon->set_focus_mode(FocusMode::NONE);
      continue;
    }
    icon->set_focus_mode(FocusMode::ALL);
    // Icons outlive many calls of this method. Without the flag each call would connect another
    // pair of handlers, and one focus change would then emit hovered several times.
    if (icon->focus_wired) continue;
    icon->focus_wired = true;
    NodeRef<TrinketIcon> me(icon);
    icon->focus_entered.connect([self, me] {
      if (!self || !me) return;
      me->set_focus_hover(true);
      if (self->using_controller()) self->_scroll->ensure_control_visible(me.get());
    });
    icon->focus_exited.connect([me] {
      if (me) me->set_focus_hover(false);
    });
  }
}

void TrinketBagUI::focus_first_trinket() {
  std::vector<TrinketIcon*> focusable = get_focusable_trinkets();
  if (!focusable.empty()) focusable.front()->grab_focus();
}

std::vector<TrinketIcon*> TrinketBagUI::get_focusable_trinkets() const {
  std::vector<TrinketIcon*> out;
  for (TrinketIcon* icon : icons())
    if (icon->focus_mode() != FocusMode::NONE) out.push_back(icon);
  return out;
}

// The handlers stay connected and focus_wired stays true, so make_trinkets_focusable only has to
// restore the focus mode.
void TrinketBagUI::release_trinket_focus() {
  for (TrinketIcon* icon : icons()) icon->set_focus_mode(FocusMode::NONE);
}

// Compares addresses and never looks into the node, so any kind of node can be passed; null
// answers false.
bool TrinketBagUI::is_trinket_node(const Node* node) const {
  if (!node) return false;
  for (TrinketIcon* icon : icons())
    if (icon == node) return true;
  return false;
}

}  // namespace kelvari

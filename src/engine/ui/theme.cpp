/*
 * Stores the look of controls as items keyed by kind, control type and name, and turns them to and
 * from JSON. Edits go through set() or the default font setters and end in notify(), which emits
 * `changed` at once or, inside an update batch, once when the outermost batch ends. Lookups match
 * the type exactly and report a missing item as empty, leaving any fallback to the caller.
 * ThemeLibrary caches themes by name and loads them from the content folder on first request,
 * while default_theme() builds one fixed theme in code. Style boxes are held by shared pointer, so
 * copying and merging clone them.
 */
#include "engine/ui/theme.h"

#include "engine/core/log.h"
#include "engine/scene/value.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "Theme";

// Indexed together with the four-sided arrays, which StyleBox also indexes by Side, so the order
// must match that enum.
const char* const SIDE_NAMES[4] = {"left", "top", "right", "bottom"};

Dict sides_to_dict(const std::array<double, 4>& v) {
  Dict d = Dict::object();
  for (int i = 0; i < 4; ++i) d[SIDE_NAMES[i]] = v[i];
  return d;
}

// Either one number for all sides or {"left": .., "top": .., ...}.
std::array<double, 4> sides_from_dict(const Dict* d, std::array<double, 4> fallback) {
  if (!d) return fallback;
  // A plain 4 means 4 on all four sides.
  if (is_number(*d)) return {to_real(*d), to_real(*d), to_real(*d), to_real(*d)};
  // Sides not named keep the fallback: {"left": 8} over {1, 1, 1, 1} gives {8, 1, 1, 1}.
  for (int i = 0; i < 4; ++i) fallback[i] = dict_real(*d, SIDE_NAMES[i], fallback[i]);
  return fallback;
}

Dict color_to_dict(const Color& c) { return value_to_dict(kelvari::Value(c)); }

std::optional<Color> color_from_dict(const Dict& d) {
  kelvari::Value v;
  std::string error;
  // The error text is dropped: style boxes then keep their default colour, while
  // Theme::load_dict() logs a warning of its own.
  if (!value_from_dict(d, ValueKind::COLOR, v, error)) return std::nullopt;
  return std::get<Color>(v);
}

// to_dict() indexes this by Item and load_dict() casts the index back to Item, so the order must
// follow the enum. A new kind needs an entry here and a higher loop limit in load_dict().
const char* const ITEM_KEYS[5] = {"colors", "constants", "fonts", "font_sizes", "styles"};

}  // namespace

// ---- StyleBox ----

double StyleBox::margin(Side side) const {
  // A negative content margin means "not set" and falls back to the border or texture margin; 0 is
  // a real margin. With a border of 2, a content margin of -1 gives 2 and one of 4 gives 4, not 6.
  if (content_margin[side] >= 0) return content_margin[side];
  switch (kind) {
    case Kind::FLAT:
      return border[side];
    case Kind::TEXTURE:
      return texture_margin[side];
    case Kind::EMPTY:
      return 0;
  }
  return 0;
}

Vec2 StyleBox::minimum_size() const {
  return {margin(SIDE_LEFT) + margin(SIDE_RIGHT), margin(SIDE_TOP) + margin(SIDE_BOTTOM)};
}

std::shared_ptr<StyleBox> StyleBox::empty() {
  auto b = std::make_shared<StyleBox>();
  b->kind = Kind::EMPTY;
  return b;
}

std::shared_ptr<StyleBox> StyleBox::flat(Color bg, double border_width, Color border_color, double margin) {
  // The kind is not set here, so the result relies on the default kind of StyleBox.
  auto b = std::make_shared<StyleBox>();
  b->bg_color = bg;
  b->border = {border_width, border_width, border_width, border_width};
  b->border_color = border_color;
  b->content_margin = {margin, margin, margin, margin};
  return b;
}

Dict StyleBox::to_dict() const {
  Dict d = Dict::object();
  // Apart from the content margin, just the fields belonging to the kind are written. A border set
  // on a texture box is therefore lost in a save and reload.
  d["kind"] = kind == Kind::EMPTY ? "empty" : kind == Kind::FLAT ? "flat" : "texture";
  d["content_margin"] = sides_to_dict(content_margin);
  if (kind == Kind::FLAT) {
    d["bg_color"] = color_to_dict(bg_color);
    d["border_color"] = color_to_dict(border_color);
    d["border"] = sides_to_dict(border);
    d["corner_radius"] = corner_radius;
    d["draw_center"] = draw_center;
  } else if (kind == Kind::TEXTURE) {
    d["texture"] = texture;
    d["texture_margin"] = sides_to_dict(texture_margin);
    if (region) d["region"] = value_to_dict(kelvari::Value(*region));
    d["modulate"] = color_to_dict(modulate);
    d["draw_center"] = draw_center;
  }
  return d;
}

std::shared_ptr<StyleBox> StyleBox::from_dict(const Dict& d) {
  // Null tells load_dict() to skip the item with a warning.
  if (!d.is_object()) return nullptr;
  auto b = std::make_shared<StyleBox>();
  const std::string kind = dict_str(d, "kind", "flat");
  // A missing or unknown kind reads as flat.
  b->kind = kind == "empty" ? Kind::EMPTY : kind == "texture" ? Kind::TEXTURE : Kind::FLAT;
  // Unlike in to_dict(), fields are read whatever the kind is, and missing ones keep the defaults
  // of a new box.
  b->content_margin = sides_from_dict(dict_get(d, "content_margin"), b->content_margin);
  b->border = sides_from_dict(dict_get(d, "border"), b->border);
  b->texture_margin = sides_from_dict(dict_get(d, "texture_margin"), b->texture_margin);
  // A colour that cannot be read keeps the default without a warning; the rest of the box still
  // loads.
  if (const Dict* c = dict_get(d, "bg_color")) b->bg_color = color_from_dict(*c).value_or(b->bg_color);
  if (const Dict* c = dict_get(d, "border_color")) b->border_color = color_from_dict(*c).value_or(b->border_color);
  if (const Dict* c = dict_get(d, "modulate")) b->modulate = color_from_dict(*c).value_or(b->modulate);
  b->corner_radius = dict_real(d, "corner_radius", 0);
  b->draw_center = dict_bool(d, "draw_center", true);
  b->texture = dict_str(d, "texture");
  if (const Dict* r = dict_get(d, "region")) {
    kelvari::Value v;
    std::string error;
    if (value_from_dict(*r, ValueKind::RECT2, v, error)) b->region = std::get<Rect2>(v);
  }
  return b;
}

// ---- Theme ----

void Theme::set(Item item, std::string_view type, std::string_view name, ItemValue v) {
  // Replaces an item already under the key, and notifies even when the new value equals the old
  // one.
  _items[Key{item, std::string(type), std::string(name)}] = std::move(v);
  notify();
}

const Theme::ItemValue* Theme::get(Item item, std::string_view type, std::string_view name) const {
  // Looks up by views, so reading an item builds no key strings, unlike set() and clear_item().
  auto it = _items.find(KeyView{item, type, name});
  return it == _items.end() ? nullptr : &it->second;
}

// The typed setters tie each kind to one type in the variant. The getters rely on it: std::get
// throws when the stored type is another. Constants and font sizes are both int, told apart by the
// Item in the key.
void Theme::set_color(std::string_view type, std::string_view name, Color c) { set(Item::COLOR, type, name, c); }
void Theme::set_constant(std::string_view type, std::string_view name, int v) { set(Item::CONSTANT, type, name, v); }
void Theme::set_font(std::string_view type, std::string_view name, std::string font_name) {
  set(Item::FONT, type, name, std::move(font_name));
}
void Theme::set_font_size(std::string_view type, std::string_view name, int size) {
  set(Item::FONT_SIZE, type, name, size);
}
void Theme::set_stylebox(std::string_view type, std::string_view name, std::shared_ptr<StyleBox> box) {
  set(Item::STYLE_BOX, type, name, std::move(box));
}

void Theme::clear_item(Item item, std::string_view type, std::string_view name) {
  // Clearing an item that is not there emits nothing.
  if (_items.erase(Key{item, std::string(type), std::string(name)})) notify();
}

std::optional<Color> Theme::color(std::string_view type, std::string_view name) const {
  const ItemValue* v = get(Item::COLOR, type, name);
  return v ? std::optional<Color>(std::get<Color>(*v)) : std::nullopt;
}
std::optional<int> Theme::constant(std::string_view type, std::string_view name) const {
  const ItemValue* v = get(Item::CONSTANT, type, name);
  return v ? std::optional<int>(std::get<int>(*v)) : std::nullopt;
}
std::optional<std::string> Theme::font(std::string_view type, std::string_view name) const {
  const ItemValue* v = get(Item::FONT, type, name);
  return v ? std::optional<std::string>(std::get<std::string>(*v)) : std::nullopt;
}
std::optional<int> Theme::font_size(std::string_view type, std::string_view name) const {
  const ItemValue* v = get(Item::FONT_SIZE, type, name);
  return v ? std::optional<int>(std::get<int>(*v)) : std::nullopt;
}
std::shared_ptr<StyleBox> Theme::stylebox(std::string_view type, std::string_view name) const {
  const ItemValue* v = get(Item::STYLE_BOX, type, name);
  // Null stands both for a missing item and for a stored null box. The box is shared with the
  // theme, so editing it through this pointer changes the theme without emitting `changed`;
  // calling set_stylebox() announces it.
  return v ? std::get<std::shared_ptr<StyleBox>>(*v) : nullptr;
}

void Theme::set_default_font(std::string font_name) {
  _default_font = std::move(font_name);
  notify();
}

void Theme::set_default_font_size(int size) {
  _default_font_size = size;
  notify();
}

std::shared_ptr<Theme> Theme::deep_copy() const {
  // Filled directly rather than through the setters, as nobody can be connected to the new theme
  // yet. Connections to this theme's `changed` are not carried over. A box stored under two names
  // here becomes two separate boxes in the copy.
  auto copy = std::make_shared<Theme>();
  copy->_default_font = _default_font;
  copy->_default_font_size = _default_font_size;
  for (const auto& [key, value] : _items) {
    if (const auto* box = std::get_if<std::shared_ptr<StyleBox>>(&value))
      copy->_items[key] = *box ? std::make_shared<StyleBox>(**box) : nullptr;
    else
      copy->_items[key] = value;
  }
  return copy;
}

void Theme::merge_from(const Theme& other) {
  // Merging a theme into itself would change nothing, and would write to the items while walking
  // them.
  if (&other == this) return;
  begin_update();
  for (const auto& [key, value] : other._items) {
    // Style boxes are copied so that later edits of either theme stay its own.
    if (const auto* box = std::get_if<std::shared_ptr<StyleBox>>(&value))
      _items[key] = *box ? std::make_shared<StyleBox>(**box) : nullptr;
    else
      _items[key] = value;
    // Inside the batch this just marks a change as pending, so listeners hear once however many
    // items come in. Merging an empty theme emits nothing.
    notify();
  }
  // An empty font name and a size of 0 or less mean "not set", so they leave this theme's defaults
  // in place.
  if (!other._default_font.empty()) set_default_font(other._default_font);
  if (other._default_font_size > 0) set_default_font_size(other._default_font_size);
  end_update();
}

void Theme::clear() {
  _items.clear();
  _default_font.clear();
  _default_font_size = -1;
  notify();
}

void Theme::notify() {
  // Edits in a batch are remembered as one flag, not counted.
  if (_updating > 0) {
    _pending = true;
    return;
  }
  changed.emit();
}

void Theme::end_update() {
  // Batches nest: after two begin_update() calls and three edits, the first end_update() emits
  // nothing and the second emits once. An end without a begin is ignored.
  if (_updating > 0 && --_updating == 0 && _pending) {
    // Reset before emitting, so that a handler which edits the theme in a batch of its own has its
    // change counted afresh.
    _pending = false;
    changed.emit();
  }
}

Dict Theme::to_dict() const {
  Dict d = Dict::object();
  // Defaults that are not set are left out, so loading the result into another theme does not wipe
  // the ones it has.
  if (!_default_font.empty()) d["default_font"] = _default_font;
  if (_default_font_size > 0) d["default_font_size"] = _default_font_size;
  Dict types = Dict::object();
  for (const auto& [key, value] : _items) {
    // Indexing creates the levels as needed, giving for example types / "Button" / "colors" /
    // "font_color".
    Dict& slot = types[key.type][ITEM_KEYS[static_cast<int>(key.item)]][key.name];
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Color>)
            slot = color_to_dict(v);
          else if constexpr (std::is_same_v<T, std::shared_ptr<StyleBox>>)
            slot = v ? v->to_dict() : Dict();
          else
            slot = v;
        },
        value);
  }
  d["types"] = types;
  return d;
}

void Theme::load_dict(const Dict& d) {
  // Loads on top of what the theme holds: items not named in the data stay. The batch makes the
  // whole load one `changed`.
  begin_update();
  if (dict_has(d, "default_font")) set_default_font(dict_str(d, "default_font"));
  if (dict_has(d, "default_font_size")) set_default_font_size(dict_int32(d, "default_font_size", -1));
  const Dict types = dict_object(d, "types");
  for (const auto& [type, kinds] : types.items()) {
    for (int k = 0; k < 5; ++k) {
      const Dict entries = dict_object(kinds, ITEM_KEYS[k]);
      for (const auto& [name, v] : entries.items()) {
        const Item item = static_cast<Item>(k);
        // A value of the wrong sort costs just its own item; the loop goes on with the next.
        bool ok = true;
        switch (item) {
          case Item::COLOR:
            if (auto c = color_from_dict(v))
              set_color(type, name, *c);
            else
              ok = false;
            break;
          case Item::CONSTANT:
          case Item::FONT_SIZE:
            if (is_number(v))
              item == Item::CONSTANT ? set_constant(type, name, static_cast<int>(to_int(v)))
                                     : set_font_size(type, name, static_cast<int>(to_int(v)));
            else
              ok = false;
            break;
          case Item::FONT:
            if (v.is_string())
              set_font(type, name, v.get<std::string>());
            else
              ok = false;
            break;
          case Item::STYLE_BOX:
            if (auto box = StyleBox::from_dict(v))
              set_stylebox(type, name, box);
            else
              ok = false;
            break;
        }
        if (!ok) log_warning(COMPONENT, "skipping " + type + "/" + name + ": not a " + ITEM_KEYS[k] + " item");
      }
    }
  }
  end_update();
}

std::shared_ptr<Theme> Theme::load(const fs::path& path) {
  Dict d;
  // An unreadable file gives null, which ThemeLibrary::get() replaces with an empty theme.
  if (!read_json_file(path, d, COMPONENT)) return nullptr;
  auto theme = std::make_shared<Theme>();
  theme->load_dict(d);
  return theme;
}

// ---- ThemeLibrary ----

ThemeLibrary& ThemeLibrary::instance() {
  static ThemeLibrary library;
  return library;
}

std::shared_ptr<Theme> ThemeLibrary::get(const std::string& name) {
  if (auto it = _themes.find(name); it != _themes.end()) return it->second;
  // Names pick a file inside the themes folder and nothing else.
  const bool plain =
      !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
  auto theme = plain ? Theme::load(content_path("themes/" + name + ".json")) : nullptr;
  if (!theme) {
    log_warning(COMPONENT, "no theme named '" + name + "'; using an empty one");
    theme = std::make_shared<Theme>();
  }
  // Failures are cached too: a missing theme is looked for and warned about once, and later
  // requests for that name share the same empty theme.
  _themes[name] = theme;
  return theme;
}

// Replaces what was cached under the name; controls holding the earlier theme keep that one. The
// check on names in get() does not apply here, as cached entries are returned before it.
void ThemeLibrary::add(const std::string& name, std::shared_ptr<Theme> theme) { _themes[name] = std::move(theme); }

// ---- Defaults ----

const Theme& default_theme() {
  // Built on the first call and kept for the rest of the run. Callers get a const reference and
  // own nothing.
  static const std::unique_ptr<Theme> theme = [] {
    auto t = std::make_unique<Theme>();
    const Color text{0.92, 0.92, 0.95, 1};
    const Color dim{0.55, 0.55, 0.6, 1};
    const Color panel{0.12, 0.12, 0.15, 1};
    const Color face{0.24, 0.24, 0.3, 1};
    const Color hover{0.32, 0.32, 0.4, 1};
    const Color pressed{0.18, 0.18, 0.22, 1};
    const Color accent{0.95, 0.65, 0.24, 1};
    t->set_default_font_size(16);
    // Lookups match the type exactly, so OptionButton and CheckBox need their own copies of the
    // Button items.
    for (const char* type : {"Button", "OptionButton", "CheckBox"}) {
      // All five boxes have a content margin of 4, which takes the place of the border in
      // margin(). The thicker focus border of 2 therefore does not shift the text or change the
      // minimum size.
      t->set_stylebox(type, "normal", StyleBox::flat(face, 1, {0.4, 0.4, 0.48, 1}, 4));
      t->set_stylebox(type, "hover", StyleBox::flat(hover, 1, {0.5, 0.5, 0.6, 1}, 4));
      t->set_stylebox(type, "pressed", StyleBox::flat(pressed, 1, accent, 4));
      t->set_stylebox(type, "disabled", StyleBox::flat(panel, 1, {0.3, 0.3, 0.35, 1}, 4));
      auto focus = StyleBox::flat({0, 0, 0, 0}, 2, accent, 4);
      // With a clear background and no centre, this box contributes just its border, and the face
      // of the button stays visible.
      focus->draw_center = false;
      t->set_stylebox(type, "focus", focus);
      t->set_color(type, "font_color", text);
      t->set_color(type, "font_hover_color", {1, 1, 1, 1});
      t->set_color(type, "font_pressed_color", accent);
      t->set_color(type, "font_disabled_color", dim);
      t->set_constant(type, "h_separation", 4);
      t->set_color(type, "font_outline_color", {0, 0, 0, 1});
      t->set_constant(type, "outline_size", 0);
    }
    t->set_color("Label", "font_color", text);
    t->set_color("Label", "font_outline_color", {0, 0, 0, 1});
    t->set_constant("Label", "outline_size", 0);
    t->set_constant("Label", "line_spacing", 0);
    t->set_color("RichTextLabel", "default_color", text);
    t->set_constant("RichTextLabel", "line_separation", 0);
    t->set_color("RichTextLabel", "font_outline_color", {0, 0, 0, 1});
    t->set_constant("RichTextLabel", "outline_size", 0);
    t->set_stylebox("Panel", "panel", StyleBox::flat(panel, 1, {0.3, 0.3, 0.36, 1}));
    t->set_stylebox("PanelContainer", "panel", StyleBox::flat(panel, 1, {0.3, 0.3, 0.36, 1}, 4));
    t->set_constant("HBoxContainer", "separation", 4);
    t->set_constant("VBoxContainer", "separation", 4);
    for (const char* type : {"GridContainer", "HFlowContainer", "VFlowContainer"}) {
      t->set_constant(type, "h_separation", 4);
      t->set_constant(type, "v_separation", 4);
    }
    for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
      t->set_constant("MarginContainer", side, 0);
    t->set_stylebox("ScrollContainer", "panel", StyleBox::empty());
    for (const char* type : {"VScrollBar", "HScrollBar"}) {
      t->set_stylebox(type, "scroll", StyleBox::flat({0.08, 0.08, 0.1, 1}, 0, {}, 0));
      // The three grabber boxes differ in colour alone, so hovering or dragging leaves the
      // measures as they are.
      t->set_stylebox(type, "grabber", StyleBox::flat(face, 0, {}, 3));
      t->set_stylebox(type, "grabber_highlight", StyleBox::flat(hover, 0, {}, 3));
      t->set_stylebox(type, "grabber_pressed", StyleBox::flat(accent, 0, {}, 3));
      t->set_constant(type, "thickness", 8);
    }
    t->set_stylebox("TabContainer", "panel", StyleBox::flat(panel, 1, {0.3, 0.3, 0.36, 1}, 4));
    // TabContainer measures the row with this box alone, so the unselected box has the same margin
    // of 4 to give its titles equal room.
    t->set_stylebox("TabContainer", "tab_selected", StyleBox::flat(face, 1, accent, 4));
    t->set_stylebox("TabContainer", "tab_unselected", StyleBox::flat(pressed, 1, {0.3, 0.3, 0.36, 1}, 4));
    t->set_color("TabContainer", "font_selected_color", {1, 1, 1, 1});
    t->set_color("TabContainer", "font_unselected_color", dim);
    t->set_stylebox("LineEdit", "normal", StyleBox::flat({0.07, 0.07, 0.09, 1}, 1, {0.4, 0.4, 0.48, 1}, 4));
    // A full box with the same fill, border width and margin as "normal", so that gaining focus
    // changes the border colour and nothing else.
    t->set_stylebox("LineEdit", "focus", StyleBox::flat({0.07, 0.07, 0.09, 1}, 1, accent, 4));
    t->set_stylebox("LineEdit", "read_only", StyleBox::flat(panel, 1, {0.3, 0.3, 0.35, 1}, 4));
    t->set_color("LineEdit", "font_color", text);
    t->set_color("LineEdit", "font_placeholder_color", text.with_alpha(0.45));
    t->set_color("LineEdit", "caret_color", accent);
    t->set_color("LineEdit", "selection_color", {0.3, 0.45, 0.8, 0.6});
    t->set_color("LineEdit", "composition_underline_color", text);
    t->set_stylebox("ProgressBar", "background", StyleBox::flat({0.08, 0.08, 0.1, 1}, 1, {0.3, 0.3, 0.36, 1}));
    t->set_stylebox("ProgressBar", "fill", StyleBox::flat({0.3, 0.72, 0.3, 1}));
    t->set_color("ProgressBar", "font_color", text);
    t->set_stylebox("PopupMenu", "panel", StyleBox::flat(panel, 1, {0.4, 0.4, 0.48, 1}, 2));
    t->set_stylebox("PopupMenu", "hover", StyleBox::flat(hover));
    t->set_color("PopupMenu", "font_color", text);
    t->set_color("PopupMenu", "font_hover_color", {1, 1, 1, 1});
    // Read by PopupMenu for both its minimum size and its layout. With the panel margin of 2
    // above, three rows of 24 need 72 + 4 + 4 = 80 in height.
    t->set_constant("PopupMenu", "v_separation", 2);
    t->set_stylebox("TooltipPanel", "panel", StyleBox::flat({0.06, 0.06, 0.08, 0.94}, 1, {0.5, 0.5, 0.58, 1}, 3));
    t->set_color("TooltipLabel", "font_color", text);
    // The one type here with a font size of its own; the others have just the default of 16 set
    // above.
    t->set_font_size("TooltipLabel", "font_size", 12);
    return t;
  }();
  return *theme;
}

}  // namespace kelvari

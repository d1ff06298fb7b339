#pragma once
// Themes: the looks of the interface kept apart from its layout. A theme holds,
// per control type ("Button", "Label", ...), named colours, constants, fonts
// (by font name), font sizes and style boxes. A control looks an item up in its
// own overrides, then in the themes of itself and its ancestors, then in the
// project theme, and finally in the engine's defaults.
//
// Themes are shared by reference: `merge_from` writes another theme over this
// one in place and tells every control using it, so screens that are open
// follow a language change (the CJK themes merged over the main one).

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "engine/core/color.h"
#include "engine/core/dict.h"
#include "engine/core/files.h"
#include "engine/core/math2d.h"
#include "engine/core/signal.h"

namespace kelvari {

enum Side { SIDE_LEFT = 0, SIDE_TOP = 1, SIDE_RIGHT = 2, SIDE_BOTTOM = 3 };

// A box drawn behind a control, with the margins its content keeps.
struct StyleBox {
  enum class Kind { EMPTY, FLAT, TEXTURE };
  Kind kind = Kind::FLAT;

  // Flat boxes.
  Color bg_color{0.16, 0.16, 0.19, 1.0};
  Color border_color{0.75, 0.75, 0.8, 1.0};
  std::array<double, 4> border{0, 0, 0, 0};  // by Side
  double corner_radius = 0;
  bool draw_center = true;

  // Texture boxes (nine-patch): the image and the margins that do not stretch.
  std::string texture;
  std::array<double, 4> texture_margin{0, 0, 0, 0};
  std::optional<Rect2> region;
  Color modulate{1, 1, 1, 1};

  // Space kept free for the content; a negative value means "the border" (flat)
  // or "the texture margin" (texture).
  std::array<double, 4> content_margin{-1, -1, -1, -1};

  double margin(Side side) const;
  Vec2 minimum_size() const;  // the content margins added up
  Vec2 offset() const { return {margin(SIDE_LEFT), margin(SIDE_TOP)}; }

  static std::shared_ptr<StyleBox> empty();
  static std::shared_ptr<StyleBox> flat(Color bg, double border_width = 0, Color border = {}, double margin = -1);

  Dict to_dict() const;
  static std::shared_ptr<StyleBox> from_dict(const Dict& d);
};

class Theme {
 public:
  enum class Item { COLOR, CONSTANT, FONT, FONT_SIZE, STYLE_BOX };

  Theme() = default;
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;

  // ---- Items ----
  void set_color(std::string_view type, std::string_view name, Color c);
  void set_constant(std::string_view type, std::string_view name, int v);
  void set_font(std::string_view type, std::string_view name, std::string font_name);
  void set_font_size(std::string_view type, std::string_view name, int size);
  void set_stylebox(std::string_view type, std::string_view name, std::shared_ptr<StyleBox> box);
  void clear_item(Item item, std::string_view type, std::string_view name);

  std::optional<Color> color(std::string_view type, std::string_view name) const;
  std::optional<int> constant(std::string_view type, std::string_view name) const;
  std::optional<std::string> font(std::string_view type, std::string_view name) const;
  std::optional<int> font_size(std::string_view type, std::string_view name) const;
  std::shared_ptr<StyleBox> stylebox(std::string_view type, std::string_view name) const;

  // Used when no type has the font or size asked for.
  const std::string& default_font() const { return _default_font; }
  void set_default_font(std::string font_name);
  int default_font_size() const { return _default_font_size; }  // -1: none
  void set_default_font_size(int size);

  // ---- Whole themes ----
  // A copy that shares nothing: its style boxes are copies too.
  std::shared_ptr<Theme> deep_copy() const;
  // Writes every item of `other` over this theme (items `other` lacks stay),
  // then tells the controls once.
  void merge_from(const Theme& other);
  void clear();

  // Saved form: {"default_font": ..., "default_font_size": ..., "types": {type:
  // {"colors": {name: "#rrggbb"}, "constants": {}, "fonts": {}, "font_sizes": {},
  // "styles": {name: style box}}}}.
  Dict to_dict() const;
  // Tolerant: items of the wrong kind are skipped with a warning.
  void load_dict(const Dict& d);
  static std::shared_ptr<Theme> load(const fs::path& path);

  // After any change; controls using the theme refresh their looks and sizes.
  Signal<> changed;

  // Batches several changes into one `changed`.
  void begin_update() { ++_updating; }
  void end_update();

 private:
  using ItemValue = std::variant<Color, int, std::string, std::shared_ptr<StyleBox>>;
  struct Key {
    Item item;
    std::string type;
    std::string name;
    auto operator<=>(const Key&) const = default;
  };
  // Lookups compare against views, so reading an item builds no strings.
  struct KeyView {
    Item item;
    std::string_view type;
    std::string_view name;
  };
  struct KeyLess {
    using is_transparent = void;
    static auto tied(const Key& k) {
      return std::tuple<Item, std::string_view, std::string_view>(k.item, k.type, k.name);
    }
    static auto tied(const KeyView& k) {
      return std::tuple<Item, std::string_view, std::string_view>(k.item, k.type, k.name);
    }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return tied(a) < tied(b);
    }
  };
  void set(Item item, std::string_view type, std::string_view name, ItemValue v);
  const ItemValue* get(Item item, std::string_view type, std::string_view name) const;
  void notify();

  std::map<Key, ItemValue, KeyLess> _items;
  std::string _default_font;
  int _default_font_size = -1;
  int _updating = 0;
  bool _pending = false;
};

// Named theme resources: "main" is content/themes/main.json, read once and shared.
class ThemeLibrary {
 public:
  static ThemeLibrary& instance();
  // The theme of that name, read on first use; an empty theme (and a warning)
  // when the file is missing.
  std::shared_ptr<Theme> get(const std::string& name);
  void add(const std::string& name, std::shared_ptr<Theme> theme);
  bool has(const std::string& name) const { return _themes.count(name) != 0; }
  void clear() { _themes.clear(); }

  // The theme every control falls back to before the engine defaults.
  std::shared_ptr<Theme> project_theme() const { return _project; }
  void set_project_theme(std::shared_ptr<Theme> theme) { _project = std::move(theme); }

 private:
  std::map<std::string, std::shared_ptr<Theme>> _themes;
  std::shared_ptr<Theme> _project;
};

// The engine's built-in looks: every item the toolkit's controls ask for.
const Theme& default_theme();

}  // namespace kelvari

/*
 * Turns the theme and theme_overrides entries of a scene into one function that applies them to a
 * node. read_scene_theme finds the theme in the shared library or loads its file, then checks the
 * overrides one by one and collects them in a list; the returned function sets both on the control
 * it is given. A bad entry ends the reading with an empty function, before a control has been
 * touched. The readers build up the path of the bad entry in field, while error says what is wrong
 * with it.
 */
#include "engine/ui/scene_theme.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "engine/core/files.h"
#include "engine/scene/value.h"
#include "engine/ui/control.h"
#include "engine/ui/theme.h"

namespace kelvari {

namespace {

constexpr std::string_view THEMES_FOLDER = "themes/";
constexpr std::string_view THEME_SUFFIX = ".json";

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Relative to the content folder, and never out of it.
bool inside_content(std::string_view path) {
  // A backslash is refused outright, because it separates folders on Windows and the split below
  // looks at slashes alone.
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // Whole parts are compared: "themes/../x.json" stops at its second part, "a..b.json" passes,
    // and a doubled or final slash leaves an empty part, which is refused.
    if (part.empty() || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The theme library's name for a theme file: "themes/popup/popup.json" is "popup/popup".
std::string library_name(const std::string& path) {
  // The length counts on the suffix being there, which find_theme checks first:
  // "themes/popup.json" has 17 characters, and taking off 7 and 5 leaves the 5 of "popup". A path
  // outside the themes folder keeps its full form, suffix included, as its name.
  if (path.starts_with(THEMES_FOLDER))
    return path.substr(THEMES_FOLDER.size(), path.size() - THEMES_FOLDER.size() - THEME_SUFFIX.size());
  return path;
}

std::shared_ptr<Theme> find_theme(const std::string& path, std::string& error) {
  if (!inside_content(path) || !ends_with(path, THEME_SUFFIX)) {
    error = "expected the path of a theme file in the content folder (\"themes/name.json\")";
    return nullptr;
  }
  ThemeLibrary& library = ThemeLibrary::instance();
  const std::string name = library_name(path);
  if (library.has(name)) return library.get(name);
  const fs::path file = content_path(path);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    error = "no theme file " + path;
    return nullptr;
  }
  auto theme = Theme::load(file);
  if (!theme) {
    error = "cannot read the theme file " + path;
    return nullptr;
  }
  // Stored under the name that the function from read_scene_theme looks up later, so a newer theme
  // added under that name is picked up.
  library.add(name, theme);
  return theme;
}

// A misspelled field is reported rather than ignored; the first one found goes to unknown.
bool check_fields(const Dict& d, std::initializer_list<std::string_view> allowed, std::string& unknown) {
  for (auto it = d.begin(); it != d.end(); ++it)
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
      unknown = it.key();
      return false;
    }
  return true;
}

bool read_color(const Dict& d, Color& out, std::string& error) {
  Value v;
  if (!value_from_dict(d, ValueKind::COLOR, v, error)) return false;
  out = std::get<Color>(v);
  return true;
}

// Numbers are read as doubles, so 12.0 passes and 12.5 does not. low is the caller's floor: 1 for
// font sizes, INT_MIN for constants. out keeps its value on failure.
bool read_int(const Dict& d, int low, int& out) {
  if (!is_number(d)) return false;
  const double v = d.get<double>();
  if (v != static_cast<double>(static_cast<long long>(v)) || v < low || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// One side for all four, or {"left": .., "top": .., "right": .., "bottom": ..}.
bool read_sides(const Dict& d, std::array<double, 4>& out, std::string& where, std::string& error) {
  if (is_number(d)) {
    out.fill(d.get<double>());
    return true;
  }
  static const char* const SIDES[4] = {"left", "top", "right", "bottom"};
  if (!d.is_object()) {
    error = "expected a number or an object of sides (left, top, right, bottom)";
    return false;
  }
  std::string unknown;
  if (!check_fields(d, {"left", "top", "right", "bottom"}, unknown)) {
    where = "." + unknown;
    error = "unknown field";
    return false;
  }
  // A side left out keeps the value that out came with, so {"left": 4} changes out[0] alone.
  for (int i = 0; i < 4; ++i)
    if (const Dict* side = dict_get(d, SIDES[i])) {
      if (!is_number(*side)) {
        where = std::string(".") + SIDES[i];
        error = "expected a number";
        return false;
      }
      out[static_cast<size_t>(i)] = side->get<double>();
    }
  return true;
}

// The theme file's style box form, checked field by field.
std::shared_ptr<StyleBox> read_style(const Dict& d, std::string& where, std::string& error) {
  if (!d.is_object()) {
    error = "expected a style box object";
    return nullptr;
  }
  std::string unknown;
  if (!check_fields(d,
                    {"kind", "content_margin", "border", "texture_margin", "bg_color", "border_color", "modulate",
                     "corner_radius", "draw_center", "texture", "region"},
                    unknown)) {
    where = "." + unknown;
    error = "unknown field";
    return nullptr;
  }
  // Starts from the defaults of StyleBox, which stand for the fields that the file leaves out.
  auto box = std::make_shared<StyleBox>();
  if (const Dict* kind = dict_get(d, "kind")) {
    // A kind that is not a string becomes "" and ends in the same error as an unknown word.
    const std::string k = kind->is_string() ? kind->get<std::string>() : "";
    if (k == "empty")
      box->kind = StyleBox::Kind::EMPTY;
    else if (k == "flat")
      box->kind = StyleBox::Kind::FLAT;
    else if (k == "texture")
      box->kind = StyleBox::Kind::TEXTURE;
    else {
      where = ".kind";
      error = "expected \"empty\", \"flat\" or \"texture\"";
      return nullptr;
    }
  }
  // Each pair ties a field name to the member it fills. read_sides gives the inner part of the
  // place, so a bad left border comes out as ".border.left".
  for (auto [key, sides] : {std::pair{"content_margin", &box->content_margin}, std::pair{"border", &box->border},
                            std::pair{"texture_margin", &box->texture_margin}})
    if (const Dict* s = dict_get(d, key)) {
      std::string inner;
      if (!read_sides(*s, *sides, inner, error)) {
        where = std::string(".") + key + inner;
        return nullptr;
      }
    }
  for (auto [key, color] : {std::pair{"bg_color", &box->bg_color}, std::pair{"border_color", &box->border_color},
                            std::pair{"modulate", &box->modulate}})
    if (const Dict* c = dict_get(d, key))
      if (!read_color(*c, *color, error)) {
        where = std::string(".") + key;
        return nullptr;
      }
  if (const Dict* r = dict_get(d, "corner_radius")) {
    if (!is_number(*r) || r->get<double>() < 0) {
      where = ".corner_radius";
      error = "expected a number, 0 or more";
      return nullptr;
    }
    box->corner_radius = r->get<double>();
  }
  if (const Dict* c = dict_get(d, "draw_center")) {
    if (!c->is_boolean()) {
      where = ".draw_center";
      error = "expected a boolean";
      return nullptr;
    }
    box->draw_center = c->get<bool>();
  }
  if (const Dict* t = dict_get(d, "texture")) {
    // Checks the form of the path; the picture itself is not opened here, so a missing file goes
    // unnoticed at this point.
    if (!t->is_string() || !inside_content(t->get<std::string>())) {
      where = ".texture";
      error = "expected the path of a picture in the content folder";
      return nullptr;
    }
    box->texture = t->get<std::string>();
  }
  // Needs both kind and texture, so it runs after the two have been read. A flat or empty box may
  // leave the picture out.
  if (box->kind == StyleBox::Kind::TEXTURE && box->texture.empty()) {
    where = ".texture";
    error = "a texture box names its picture";
    return nullptr;
  }
  if (const Dict* r = dict_get(d, "region")) {
    Value v;
    if (!value_from_dict(*r, ValueKind::RECT2, v, error)) {
      where = ".region";
      return nullptr;
    }
    box->region = std::get<Rect2>(v);
  }
  return box;
}

// Every override a file sets, in file order; applied through the control's own calls.
struct Overrides {
  std::vector<std::pair<std::string, Color>> colors;
  std::vector<std::pair<std::string, int>> constants;
  std::vector<std::pair<std::string, std::string>> fonts;
  std::vector<std::pair<std::string, int>> font_sizes;
  std::vector<std::pair<std::string, std::shared_ptr<const StyleBox>>> styles;
};

bool read_overrides(const Dict& d, Overrides& out, std::string& field, std::string& error) {
  // field names the entry being read, so on a false return it already points at the bad one; after
  // success it holds the last entry read.
  field = "theme_overrides";
  if (!d.is_object()) {
    error = "expected an object of colors, constants, fonts, font_sizes and styles";
    return false;
  }
  std::string unknown;
  if (!check_fields(d, {"colors", "constants", "fonts", "font_sizes", "styles"}, unknown)) {
    field += "." + unknown;
    error = "unknown field";
    return false;
  }
  for (auto it = d.begin(); it != d.end(); ++it) {
    const std::string kind = it.key();
    if (!it.value().is_object()) {
      field += "." + kind;
      error = "expected an object of item names";
      return false;
    }
    for (auto item = it.value().begin(); item != it.value().end(); ++item) {
      const std::string& name = item.key();
      const Dict& v = item.value();
      // Built anew for each item, since the previous item left its own path here. A style adds the
      // rest on failure: "theme_overrides.styles.panel" plus ".border.left".
      field = "theme_overrides." + kind + "." + name;
      if (kind == "colors") {
        Color c;
        if (!read_color(v, c, error)) return false;
        out.colors.emplace_back(name, c);
      } else if (kind == "constants") {
        int n = 0;
        if (!read_int(v, INT_MIN, n)) {
          error = "expected a whole number";
          return false;
        }
        out.constants.emplace_back(name, n);
      } else if (kind == "font_sizes") {
        int n = 0;
        if (!read_int(v, 1, n)) {
          error = "expected a whole number of pixels, 1 or more";
          return false;
        }
        out.font_sizes.emplace_back(name, n);
      } else if (kind == "fonts") {
        if (!v.is_string() || v.get<std::string>().empty()) {
          error = "expected a font name";
          return false;
        }
        out.fonts.emplace_back(name, v.get<std::string>());
      } else {
        // This branch can only mean styles, as check_fields has refused unknown kinds above.
        std::string where;
        auto box = read_style(v, where, error);
        if (!box) {
          field += where;
          return false;
        }
        out.styles.emplace_back(name, std::move(box));
      }
    }
  }
  return true;
}

}  // namespace

// Both pointers may be null; with neither, the returned function changes nothing. A failure gives
// an empty std::function, which the caller must test for, as calling it throws
// std::bad_function_call.
std::function<void(Node&)> read_scene_theme(const Dict* theme, const Dict* overrides, std::string& field,
                                            std::string& error) {
  std::shared_ptr<Theme> shared;
  std::string name;
  if (theme) {
    field = "theme";
    if (!theme->is_string()) {
      error = "expected the path of a theme file in the content folder (\"themes/name.json\")";
      return nullptr;
    }
    shared = find_theme(theme->get<std::string>(), error);
    if (!shared) return nullptr;
    name = library_name(theme->get<std::string>());
  }
  // std::function copies what it captures, so the list sits behind a shared_ptr: copies of the
  // function share one list, which lives as long as the last of them.
  auto items = std::make_shared<Overrides>();
  if (overrides && !read_overrides(*overrides, *items, field, error)) return nullptr;
  return [shared, name, items](Node& node) {
    // A node that is no Control is passed over without an error.
    auto* control = dynamic_cast<Control*>(&node);
    if (!control) return;
    if (shared) {
      // The library may hold a newer theme of that name by now (a language change).
      ThemeLibrary& library = ThemeLibrary::instance();
      // shared is the fallback for a name that the library no longer holds.
      control->set_theme(library.has(name) ? library.get(name) : shared);
    }
    for (const auto& [n, c] : items->colors) control->add_theme_color_override(n, c);
    for (const auto& [n, v] : items->constants) control->add_theme_constant_override(n, v);
    for (const auto& [n, f] : items->fonts) control->add_theme_font_override(n, f);
    for (const auto& [n, s] : items->font_sizes) control->add_theme_font_size_override(n, s);
    // Each control gets its own box: code may change one control's look alone.
    for (const auto& [n, box] : items->styles)
      control->add_theme_stylebox_override(n, std::make_shared<StyleBox>(*box));
  };
}

}  // namespace kelvari

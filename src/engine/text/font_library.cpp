/*
 * Finds font files by name and shares the loaded fonts. A request to `get` tries the path itself,
 * then the file listing, then the substitute table; `_resolved` remembers the cache key that a
 * request led to, and `_cache` holds the font under that key. CJK and named fonts live in the same
 * cache under prefixed keys, while default fonts are kept by locale in `_defaults`. The listing is
 * built on first use, so changing the directories has to go through `clear`.
 */
#include "engine/text/font_library.h"

#include <array>
#include <cstdlib>
#include <system_error>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {

struct Substitute {
  std::string_view original;
  std::string_view stand_in;  // file installed by the Debian font package named beside it
};

// Open-licence stand-ins for the display fonts the interface themes name.
constexpr std::array<Substitute, 7> SUBSTITUTES{{
    {"Express.ttf", "LeagueSpartan-Bold.otf"},     // fonts-league-spartan
    {"Little League.ttf", "ComicNeue-Bold.otf"},   // fonts-comic-neue
    {"Picory.ttf", "DotGothic16-Regular.ttf"},     // fonts-dotgothic16
    {"Roundabout.ttf", "Comfortaa-Bold.ttf"},      // fonts-comfortaa
    {"Dark Seed.otf", "BebasNeue-Regular.otf"},    // fonts-bebas-neue
    {"Guilty Treasure.otf", "Fantasma-Bold.otf"},  // fonts-fantasma
    {"Primary School.otf", "Quicksand-Bold.ttf"},  // fonts-quicksand
}};

constexpr std::array<std::string_view, 2> SYSTEM_DIRS{"/usr/share/fonts", "/usr/local/share/fonts"};

// A path without '/' is returned whole, and one that ends in '/' gives an empty name.
std::string_view file_name_of(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `cjk` compares these with the family name stored in each face of a collection, so they must
// match it to the letter.
std::string_view family_of(CjkScript script) {
  switch (script) {
    case CjkScript::SIMPLIFIED_CHINESE:
      return "Noto Sans CJK SC";
    case CjkScript::TRADITIONAL_CHINESE:
      return "Noto Sans CJK TC";
    case CjkScript::JAPANESE:
      return "Noto Sans CJK JP";
    case CjkScript::KOREAN:
      return "Noto Sans CJK KR";
  }
  return "";
}

// Separate per-script files, as a packaged build would carry them.
std::string_view single_file_of(CjkScript script) {
  switch (script) {
    case CjkScript::SIMPLIFIED_CHINESE:
      return "NotoSansSC-ExtraBold.ttf";
    case CjkScript::TRADITIONAL_CHINESE:
      return "NotoSansTC-ExtraBold.ttf";
    case CjkScript::JAPANESE:
      return "NotoSansJP-ExtraBold.ttf";
    case CjkScript::KOREAN:
      return "NotoSansKR-ExtraBold.ttf";
  }
  return "";
}

}  // namespace

FontLibrary& FontLibrary::instance() {
  static FontLibrary library;
  return library;
}

void FontLibrary::set_search_dirs(std::vector<std::filesystem::path> dirs) {
  _extra_dirs = std::move(dirs);
  clear();
}

std::vector<std::filesystem::path> FontLibrary::search_dirs() const {
  std::vector<std::filesystem::path> dirs = _extra_dirs;
  // The environment variable counts only when no directories were set in code.
  if (dirs.empty()) {
    if (const char* env = std::getenv("KELVARI_FONT_DIRS")) {
      std::string_view list(env);
      while (!list.empty()) {
        const size_t colon = list.find(':');
        // For the last item `colon` is npos and `substr` takes the rest. Empty items are dropped,
        // so "a::b" gives a and b.
        const std::string_view item = list.substr(0, colon);
        if (!item.empty()) dirs.emplace_back(std::string(item));
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
      }
    }
  }
  // The order is the priority, as `find_file` returns the first match: chosen directories come
  // before the content fonts, then the system ones, then the user's own.
  dirs.push_back(content_path("fonts"));
  for (std::string_view d : SYSTEM_DIRS) dirs.emplace_back(std::string(d));
  if (const char* home = std::getenv("HOME")) dirs.push_back(std::filesystem::path(home) / ".local/share/fonts");
  return dirs;
}

const std::vector<std::filesystem::path>& FontLibrary::listing() {
  if (_listed) return _listing;
  // Set before the scan, so that an empty result is remembered too. Files installed later are seen
  // only after `clear`.
  _listed = true;
  for (const auto& dir : search_dirs()) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable directory count as absent instead of
    // throwing.
    if (!std::filesystem::is_directory(dir, ec)) continue;
    for (const auto& path : list_files_sorted(dir)) {
      const std::string ext = path.extension().string();
      // The comparison is case-sensitive, so only lower-case extensions are listed.
      if (ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc") _listing.push_back(path);
    }
  }
  return _listing;
}

std::optional<std::filesystem::path> FontLibrary::find_file(std::string_view file_name) {
  for (const auto& path : listing())
    if (path.filename().string() == file_name) return path;
  return std::nullopt;
}

// Only the file name counts, compared exactly: "fonts/Express.ttf" gives "LeagueSpartan-Bold.otf".
// An empty result means that there is no substitute.
std::string FontLibrary::substitute_for(std::string_view path_or_name) {
  const std::string_view name = file_name_of(path_or_name);
  for (const auto& s : SUBSTITUTES)
    if (s.original == name) return std::string(s.stand_in);
  return "";
}

std::shared_ptr<Font> FontLibrary::get(std::string_view path_or_name, int face_index) {
  // The face index is part of the key, so "a.ttc#0" and "a.ttc#1" are separate requests and
  // separate fonts.
  const std::string request = std::string(path_or_name) + "#" + std::to_string(face_index);
  auto resolved = _resolved.find(request);
  if (resolved == _resolved.end()) {
    std::optional<std::filesystem::path> file;
    std::error_code ec;
    const std::filesystem::path direct{std::string(path_or_name)};
    // A bare name skips this test and goes to the listing; otherwise a file in the working
    // directory could take precedence over the search order.
    if (direct.has_parent_path() && std::filesystem::is_regular_file(direct, ec)) file = direct;
    // A path that does not exist still gets a try by its file name alone.
    if (!file) file = find_file(file_name_of(path_or_name));
    if (!file) {
      const std::string stand_in = substitute_for(path_or_name);
      if (!stand_in.empty()) file = find_file(stand_in);
    }
    std::string key;
    // The canonical path brings links and relative spellings of one file to the same key.
    if (file) key = std::filesystem::weakly_canonical(*file, ec).string() + "#" + std::to_string(face_index);
    if (!file) log_warning("FontLibrary", "no font file for " + std::string(path_or_name));
    // A miss is stored as an empty key, so the search and its warning are not repeated for this
    // request until `clear`. A file that fails to load likewise leaves a null font in `_cache`.
    resolved = _resolved.emplace(request, key).first;
    // Every name of one file shares one font object, so fallbacks set through any name apply.
    if (file && !_cache.count(key)) _cache[key] = Font::load(file->string(), face_index);
  }
  if (resolved->second.empty()) return nullptr;
  return _cache[resolved->second];
}

std::shared_ptr<Font> FontLibrary::cjk(CjkScript script) {
  const std::string key = std::string("cjk:") + std::string(family_of(script));
  // A null entry counts as found, so a script without a font is searched for only once.
  if (auto it = _cache.find(key); it != _cache.end()) return it->second;
  std::shared_ptr<Font> font;
  if (auto single = find_file(single_file_of(script))) font = Font::load(single->string());
  // Reached with `font` already set when a per-script file was loaded, in which case the loop ends
  // at once. Bold is preferred to regular.
  for (std::string_view collection : {"NotoSansCJK-Bold.ttc", "NotoSansCJK-Regular.ttc"}) {
    if (font) break;
    auto file = find_file(collection);
    if (!file) continue;
    // The order of the cuts inside a collection differs between releases: match by name.
    for (int face = 0; face < 16 && !font; ++face) {
      auto candidate = Font::load(file->string(), face);
      // An index past the last face fails to load and ends the scan, so 16 is only an upper limit.
      if (!candidate) break;
      if (candidate->family_name() == family_of(script)) font = candidate;
    }
  }
  _cache[key] = font;
  return font;
}

std::vector<std::shared_ptr<Font>> FontLibrary::cjk_chain(std::string_view locale) {
  // The order matters because the first font of the chain that has a character draws it, and these
  // scripts share many ideographs. "ja_JP" gives Japanese, Simplified Chinese, Korean.
  std::array<CjkScript, 3> order{CjkScript::SIMPLIFIED_CHINESE, CjkScript::JAPANESE, CjkScript::KOREAN};
  if (locale.substr(0, 2) == "ja") order = {CjkScript::JAPANESE, CjkScript::SIMPLIFIED_CHINESE, CjkScript::KOREAN};
  if (locale.substr(0, 2) == "ko") order = {CjkScript::KOREAN, CjkScript::SIMPLIFIED_CHINESE, CjkScript::JAPANESE};
  std::vector<std::shared_ptr<Font>> chain;
  for (CjkScript s : order)
    if (auto f = cjk(s)) chain.push_back(f);
  return chain;
}

std::shared_ptr<Font> FontLibrary::default_font(std::string_view locale) {
  const std::string key(locale);
  if (auto it = _defaults.find(key); it != _defaults.end()) return it->second;
  std::shared_ptr<Font> base;
  // Listed by preference. A file that is found but fails to load leaves `base` null, and the next
  // name gets its turn.
  for (std::string_view name : {"NotoSans-Bold.ttf", "NotoSans-Regular.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans.ttf"}) {
    auto file = find_file(name);
    if (file && (base = Font::load(file->string()))) break;
  }
  if (!base) {
    log_error("FontLibrary", "no default font found; install fonts-noto-core");
    // The failure is remembered, so the error is logged once per locale until `clear`.
    _defaults[key] = nullptr;
    return nullptr;
  }
  // Each locale gets its own default font object, since the chains differ.
  base->set_fallbacks(cjk_chain(locale));
  _defaults[key] = base;
  return base;
}

// `get` consults `_resolved` before it looks for files, so the exact name with face index 0 leads
// straight to this font, even if a file has the same name. Adding a name again replaces its font.
void FontLibrary::add_named(const std::string& name, std::shared_ptr<Font> font) {
  const std::string key = "named:" + name;
  _cache[key] = std::move(font);
  _resolved[name + "#0"] = key;
}

// Named fonts are dropped too, so they must be added again after `set_search_dirs`. Fonts already
// handed out live on through their shared pointers, but later requests load new objects without
// fallbacks set on the old ones.
void FontLibrary::clear() {
  _cache.clear();
  _resolved.clear();
  _defaults.clear();
  _listing.clear();
  _listed = false;
}

}  // namespace kelvari

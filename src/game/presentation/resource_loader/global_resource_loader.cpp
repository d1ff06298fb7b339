/*
 * Rebuilds the shared themes in place from untouched copies, layering a language variant and then
 * the mobile sizes on top. The constructor loads the base themes, copies them and runs the first
 * merge; later merges start from those copies again. Themes are shared through ThemeLibrary, so
 * load_theme() hands out the very objects the screens use. Where the platform needs it, the merge
 * ends by chaining the CJK fonts for the same locale.
 */
#include "game/presentation/resource_loader/global_resource_loader.h"

#include <algorithm>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/text/font_library.h"
#include "engine/ui/theme.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "GlobalResourceLoader";

bool is_excluded_from_scaling(std::string_view theme) {
  const auto& excluded = GlobalResourceLoader::MOBILE_SCALE_EXCLUDE;
  return std::find(excluded.begin(), excluded.end(), theme) != excluded.end();
}

}  // namespace

GlobalResourceLoader::GlobalResourceLoader(GlobalResourceLoaderOptions options) : _options(std::move(options)) {
  if (_options.themes_dir.empty()) _options.themes_dir = content_path("themes");
  if (os_services().has_argument(FORCE_CJK_ARGUMENT)) _options.force_cjk_fallback = true;

  // The copies must be taken before the first merge, because the merge changes the very themes
  // they are taken from. A theme that does not load gets no copy, and every merge then passes over
  // it.
  for (std::string_view name : BASE_THEMES)
    if (const std::shared_ptr<Theme> theme = load_theme(name, true))
      _startup_copies.emplace(std::string(name), theme->deep_copy());
  apply_theme_merge();
  if (!os_services().is_mobile()) return;
  // These themes have no start-up copy to return to, so scaling them again would compound: 16
  // would become 20, then 25.
  for (std::string_view name : EXTRA_TEXT_THEMES)
    if (const std::shared_ptr<Theme> theme = load_theme(name, true)) size_for_mobile(name, *theme);
}

GlobalResourceLoader& GlobalResourceLoader::get() { return services().get<GlobalResourceLoader>(); }

GlobalResourceLoader* GlobalResourceLoader::find() { return services().find<GlobalResourceLoader>(); }

std::string_view GlobalResourceLoader::locale_suffix(std::string_view locale) {
  // Only the start of the locale counts, so "zh_TW" gives "_cn" and the button theme looks for
  // "button/button_cn".
  if (locale.starts_with("zh")) return "_cn";
  if (locale.starts_with("ja")) return "_jp";
  if (locale.starts_with("ko")) return "_kr";
  return "";
}

bool GlobalResourceLoader::needs_cjk_fallback() const {
  const PlatformKind platform = os_services().platform();
  return _options.force_cjk_fallback || platform == PlatformKind::IOS || platform == PlatformKind::WEB;
}

int GlobalResourceLoader::scaled_font_size(int size, double scale) {
  // At 1.25 a size of 12 becomes 15, and 10 gives 12.5, which rounds to 13. The clamp runs on 64
  // bits, before the value is narrowed to int.
  return static_cast<int>(std::clamp<int64_t>(round_to_int(size * scale), INT32_MIN, INT32_MAX));
}

std::shared_ptr<const Theme> GlobalResourceLoader::startup_copy(std::string_view theme) const {
  const auto it = _startup_copies.find(theme);
  return it == _startup_copies.end() ? nullptr : it->second;
}

void GlobalResourceLoader::apply_theme_merge() {
  const std::string locale = Translation::instance().locale();
  const std::string_view suffix = locale_suffix(locale);
  const bool mobile = os_services().is_mobile();
  for (std::string_view name : BASE_THEMES) {
    const std::shared_ptr<const Theme> copy = startup_copy(name);
    if (!copy) continue;
    const std::shared_ptr<Theme> live = load_theme(name, false);
    if (!live) continue;
    // One change notice for the whole re-derivation. The live theme is emptied
    // before the copy goes back in, so that an item only a language variant
    // has does not outlive the switch to another language.
    live->begin_update();
    live->clear();
    live->merge_from(*copy);
    if (!suffix.empty())
      if (const std::shared_ptr<Theme> variant = load_theme(std::string(name) + std::string(suffix), false))
        live->merge_from(*variant);
    // Sizing comes last, so sizes brought in by the language variant are adjusted too.
    if (mobile) size_for_mobile(name, *live);
    live->end_update();
  }
  if (needs_cjk_fallback()) chain_cjk_fonts(locale);
}

void GlobalResourceLoader::size_for_mobile(std::string_view name, Theme& theme) const {
  // A theme with fixed sizes takes this branch alone; neither the exclusion list nor a scale
  // factor is looked at.
  if (const auto fixed = MOBILE_ABSOLUTE_SIZE.find(name); fixed != MOBILE_ABSOLUTE_SIZE.end()) {
    theme.begin_update();
    for (const FixedFontSize& size : fixed->second) theme.set_font_size(size.type, size.name, size.size);
    theme.end_update();
    return;
  }
  if (is_excluded_from_scaling(name)) return;
  const auto override_it = MOBILE_SCALE_OVERRIDE.find(name);
  const double scale = override_it == MOBILE_SCALE_OVERRIDE.end() ? MOBILE_TEXT_SCALE : override_it->second;
  // The theme keeps its items privately; its saved form lists every size.
  const Dict types = dict_object(theme.to_dict(), "types");
  // The loop walks the saved form made above, so writing new sizes into the theme cannot disturb
  // it or scale a size twice.
  theme.begin_update();
  for (const auto& [type, items] : types.items()) {
    const Dict sizes = dict_object(items, "font_sizes");
    for (const auto& [size_name, size] : sizes.items())
      theme.set_font_size(type, size_name, scaled_font_size(static_cast<int>(to_int(size)), scale));
  }
  theme.end_update();
}

void GlobalResourceLoader::chain_cjk_fonts(const std::string& locale) const {
  FontLibrary& fonts = FontLibrary::instance();
  // SC, JP, KR; Japanese and Korean players get their own script first.
  const std::vector<std::shared_ptr<Font>> chain = fonts.cjk_chain(locale);
  for (std::string_view name : LATIN_FONTS)
    if (const std::shared_ptr<Font> font = fonts.get(name)) font->set_fallbacks(chain);
  const std::shared_ptr<Font> fallback = fonts.default_font(locale);
  // A default font that is itself in the chain is left alone, so it is not chained behind itself.
  if (fallback && std::find(chain.begin(), chain.end(), fallback) == chain.end()) fallback->set_fallbacks(chain);
}

std::shared_ptr<Theme> GlobalResourceLoader::load_theme(std::string_view name, bool warn_when_missing) const {
  ThemeLibrary& library = ThemeLibrary::instance();
  const std::string key(name);
  if (library.has(key)) return library.get(key);
  const fs::path file = _options.themes_dir / (key + ".json");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    // Base and extra themes are expected to exist, but a language variant is optional, so its
    // absence is not reported.
    if (warn_when_missing) log_warning(COMPONENT, "no theme " + file.generic_string());
    return nullptr;
  }
  std::shared_ptr<Theme> theme = Theme::load(file);
  // A file that does not load is not added to the library, so the next request tries it again.
  if (theme) library.add(key, theme);
  return theme;
}

}  // namespace kelvari

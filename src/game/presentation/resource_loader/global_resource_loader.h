#pragma once
// GlobalResourceLoader: prepares the shared interface themes (the named style
// sheets of fonts and font sizes every screen uses) for the current language
// and platform. Chinese, Japanese and Korean get their own theme variants,
// phones and tablets get larger text, and on iOS and the web, where no system
// font lends the missing glyphs, the CJK fonts are chained behind the game's
// Latin fonts.
//
// Themes are changed in place, so open screens follow at once. The settings
// service calls apply_theme_merge() after each change of language; every
// call starts again from the copies taken at start-up, so nothing compounds.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/files.h"

namespace kelvari {

class Theme;

struct GlobalResourceLoaderOptions {
  // Where the themes are read from ("<name>.json"); empty: content/themes.
  fs::path themes_dir{};
  // The developer switch: chain the CJK fonts on every platform. The command
  // line argument "--force-cjk-fallback" turns it on too.
  bool force_cjk_fallback = false;
};

class GlobalResourceLoader {
 public:
  // A font size that a theme gets on mobile instead of being scaled.
  struct FixedFontSize {
    std::string_view type;
    std::string_view name;
    int size;
  };

  static constexpr double MOBILE_TEXT_SCALE = 1.25;
  static constexpr std::string_view BUTTON_THEME = "button/button";
  // Merged per locale and sized on mobile on every apply_theme_merge().
  static constexpr std::array<std::string_view, 9> BASE_THEMES = {BUTTON_THEME,
                                                                  "text/button_text",
                                                                  "text/description_text",
                                                                  "text/large_description_text",
                                                                  "text/large_header_text",
                                                                  "text/small_header",
                                                                  "text/tutorial_text",
                                                                  "text/event_flavor_text",
                                                                  "popup/popup"};
  // Sized once at start on mobile, never merged.
  static constexpr std::array<std::string_view, 8> EXTRA_TEXT_THEMES = {
      "text/subtext",           "text/small_number",         "text/popup_text",        "text/gold_display_text",
      "text/large_number_text", "text/level_available_text", "text/title_screen_text", "text/shop_odds_text"};
  // Never sized on mobile: these are already drawn at the size they need.
  static constexpr std::array<std::string_view, 5> MOBILE_SCALE_EXCLUDE = {
      "text/small_number", "text/small_header", "text/large_header_text", "text/tutorial_text",
      "text/event_flavor_text"};
  // Sizes set on mobile instead of scaling: buttons stay at 16 whatever their
  // authored size, large enough to read and small enough to fit.
  static inline const std::map<std::string, std::vector<FixedFontSize>, std::less<>> MOBILE_ABSOLUTE_SIZE = {
      {std::string(BUTTON_THEME), {{"Button", "font_size", 16}}}};
  // Scale factors that replace MOBILE_TEXT_SCALE for one theme.
  static inline const std::map<std::string, double, std::less<>> MOBILE_SCALE_OVERRIDE = {};
  // The fonts the themes name (stand-ins serve where a file is not present).
  static constexpr std::array<std::string_view, 7> LATIN_FONTS = {
      "Express.ttf",   "Little League.ttf",   "Picory.ttf",        "Roundabout.ttf",
      "Dark Seed.otf", "Guilty Treasure.otf", "Primary School.otf"};
  // The CJK fonts (Noto Sans SC, JP and KR, packaged as NotoSans??-ExtraBold.ttf
  // or the system's Noto Sans CJK) come from FontLibrary::cjk().
  static constexpr std::string_view FORCE_CJK_ARGUMENT = "--force-cjk-fallback";

  // Takes the start-up copies of the base themes, merges them for the current
  // locale and, on mobile, sizes the extra text themes once.
  explicit GlobalResourceLoader(GlobalResourceLoaderOptions options = {});
  GlobalResourceLoader(const GlobalResourceLoader&) = delete;
  GlobalResourceLoader& operator=(const GlobalResourceLoader&) = delete;

  static GlobalResourceLoader& get();
  static GlobalResourceLoader* find();

  // Re-derives the base themes for the current locale and platform; safe to
  // call any number of times.
  void apply_theme_merge();

  // A font size as mobile draws it: scaled and rounded half away from zero.
  static int scaled_font_size(int size, double scale);
  // "_cn" for every Chinese locale, "_jp" for Japanese, "_kr" for Korean, else "".
  static std::string_view locale_suffix(std::string_view locale);
  // Whether the CJK fonts are chained behind the Latin ones on this platform.
  bool needs_cjk_fallback() const;

  // The untouched copy of a base theme taken at start; null when it did not load.
  std::shared_ptr<const Theme> startup_copy(std::string_view theme) const;

 private:
  std::shared_ptr<Theme> load_theme(std::string_view name, bool warn_when_missing) const;
  void size_for_mobile(std::string_view name, Theme& theme) const;
  void chain_cjk_fonts(const std::string& locale) const;

  GlobalResourceLoaderOptions _options;
  std::map<std::string, std::shared_ptr<const Theme>, std::less<>> _startup_copies;
};

}  // namespace kelvari

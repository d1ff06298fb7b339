#pragma once
// Finds and shares the game's fonts. The interface's seven Latin display fonts are
// named by their original file names; where those files are not present, an
// open-licence font of the system stands in (the table is in font_library.cpp and the
// README). The CJK fonts are the Noto Sans CJK cuts of the system, found at run time.
//
// Folders searched, in order: those given by set_search_dirs (or the environment
// variable KELVARI_FONT_DIRS, a ':'-separated list), the packaged "fonts" content
// folder, then the system font folders.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/font.h"

namespace kelvari {

enum class CjkScript { SIMPLIFIED_CHINESE, TRADITIONAL_CHINESE, JAPANESE, KOREAN };

class FontLibrary {
 public:
  // The process-wide library.
  static FontLibrary& instance();

  // Replaces the folders searched before the packaged and system ones; clears caches.
  void set_search_dirs(std::vector<std::filesystem::path> dirs);
  std::vector<std::filesystem::path> search_dirs() const;

  // A font by path or file name: an existing path is loaded as it is; otherwise the file
  // name is looked up in the search folders, then the display-font stand-ins apply.
  // Shared: the same request gives the same object. Null when nothing is found.
  std::shared_ptr<Font> get(std::string_view path_or_name, int face_index = 0);
  // The stand-in file name for one of the seven display fonts ("Express.ttf", or a path
  // ending in it); empty for any other name.
  static std::string substitute_for(std::string_view path_or_name);

  // Noto Sans CJK in the given script (bold cut first), null when not installed.
  std::shared_ptr<Font> cjk(CjkScript script);
  // The CJK fonts in the order a locale wants them: SC, JP, KR; "ja": JP, SC, KR; "ko":
  // KR, SC, JP. Missing fonts are left out.
  std::vector<std::shared_ptr<Font>> cjk_chain(std::string_view locale);

  // The interface's default font, Noto Sans (DejaVu Sans when absent), with the CJK
  // chain of the locale as its fallbacks.
  std::shared_ptr<Font> default_font(std::string_view locale = "en");

  // Makes `font` answer to `name` (face 0): a copy with its own fallbacks that
  // only the controls naming it use.
  void add_named(const std::string& name, std::shared_ptr<Font> font);

  // Drops every cached font (fonts still held elsewhere stay alive).
  void clear();

 private:
  std::optional<std::filesystem::path> find_file(std::string_view file_name);
  const std::vector<std::filesystem::path>& listing();

  std::vector<std::filesystem::path> _extra_dirs;
  std::vector<std::filesystem::path> _listing;
  bool _listed = false;
  std::map<std::string, std::string> _resolved;  // request -> file key ("" when not found)
  std::map<std::string, std::shared_ptr<Font>> _cache;
  std::map<std::string, std::shared_ptr<Font>> _defaults;
};

}  // namespace kelvari

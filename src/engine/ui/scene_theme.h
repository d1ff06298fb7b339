#pragma once
// Themes and theme overrides written in scene files, for controls:
//
//   "theme": "themes/popup/popup.json",
//   "theme_overrides": {"colors": {"font_color": "#ffd040"}, "constants": {"separation": 10},
//                       "fonts": {"font": "pixel"}, "font_sizes": {"font_size": 11},
//                       "styles": {"panel": {"kind": "texture", "texture": "art/ui/themes/panel.png",
//                                            "texture_margin": 8}}}
//
// A theme under "themes/" is the shared one of that name in the theme library
// (the one the resource loader swaps per language), read from its file on
// first use. Every fault is reported with its field; nothing is guessed.

#include <functional>
#include <string>

#include "engine/core/dict.h"

namespace kelvari {

class Node;

std::function<void(Node&)> read_scene_theme(const Dict* theme, const Dict* overrides, std::string& field,
                                            std::string& error);

}  // namespace kelvari

#pragma once
// A keyword: a named, coloured term that species and shiny forms carry.

#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/translation.h"
#include "game/records/record_basics.h"

namespace kelvari {

struct Keyword {
  std::string id{};
  Color name_color{};
  std::string name_key{};
  std::string description_key{};

  std::string name() const { return tr(name_key); }
  std::string description() const { return tr(description_key); }
  // Without '#'.
  std::string hex_color() const { return color_hex(name_color); }
  std::string name_colored() const;
};

using KeywordRef = std::shared_ptr<const Keyword>;

}  // namespace kelvari

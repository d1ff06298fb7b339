#pragma once
// A creature type, with the colours its name and shop slot are drawn in.

#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/translation.h"
#include "game/records/record_basics.h"

namespace kelvari {

struct MonsterType {
  std::string id{};
  std::string name_key{};
  Color text_color{};
  Color shop_bg_color{};
  AssetPath bg_texture{};

  std::string name() const { return tr(name_key); }
  std::string name_colored() const;
};

using TypeRef = std::shared_ptr<const MonsterType>;

}  // namespace kelvari

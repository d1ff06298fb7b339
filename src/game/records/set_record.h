#pragma once
// A set: a group of species, trinkets, trainers and events played together.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/translation.h"
#include "game/records/record_basics.h"

namespace kelvari {

struct SetData {
  std::string id{};
  std::string name_key{};
  AssetPath banner_scene{};
  AssetPath shop_music{};  // "" plays the default shop music
  int display_order = 0;
  int unlock_wins = 0;
  bool hidden = false;

  std::string name() const { return tr(name_key); }
};

using SetRef = std::shared_ptr<const SetData>;
using SetList = std::vector<SetRef>;

// True for "" and for any set of the list with that id.
bool sets_contain(const SetList& sets, std::string_view set_id);

}  // namespace kelvari

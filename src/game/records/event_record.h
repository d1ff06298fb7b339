#pragma once
// An event record and its options.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/translation.h"
#include "game/records/record_basics.h"
#include "game/records/set_record.h"

namespace kelvari {

// One option of an event: its behaviour class and the settings authored with it.
struct EventOptionData {
  std::string option_script{};
  Dict settings = Dict::object();
};

struct EventData {
  std::string id{};
  AssetPath scene_texture{};
  std::string description_key{};
  int tier = 1;
  SetList sets{};  // an event without sets is never drawn
  int min_games_played = 0;
  AssetPath ambience_audio{};
  std::vector<EventOptionData> options{};

  std::string description() const { return tr(description_key); }
  bool is_in_set(std::string_view set_id) const { return sets_contain(sets, set_id); }
};

using EventRef = std::shared_ptr<const EventData>;

}  // namespace kelvari

#pragma once
// A trainer record: sprite, sets and the passive it plays with. Its queries
// are templates over the passive root (the model's Passive by default, named
// through DefaultBehaviourRoot).

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math2d.h"
#include "engine/core/translation.h"
#include "game/records/behaviour_registry.h"
#include "game/records/record_basics.h"
#include "game/records/set_record.h"

namespace kelvari {

struct TrainerData {
  // Pixel positions in the full sprite; UNSET when the record gives none.
  static constexpr Vec2 UNSET = {-1.0, -1.0};

  std::string id{};
  std::string name_string{};  // translation key of the name
  AssetPath full_sprite{};
  Vec2 mugshot_center = UNSET;
  Vec2 badge_center = UNSET;
  SetList sets{};
  std::string passive_script{};
  std::string shop_button_label_key{};
  bool is_unique = false;
  bool exclude_from_mask = false;
  bool exclude_from_pool = false;

  std::string name() const { return tr(name_string); }
  bool is_in_set(std::string_view set_id) const { return sets_contain(sets, set_id); }

  template <class Root = void>
  std::string get_description() const {
    auto passive = make_behaviour<RootFor<Root, TrainerData>>(passive_script);
    return passive ? std::string(passive->get_description()) : std::string();
  }
  template <class Root = void>
  bool is_offerable_for_set(std::string_view set_id) const {
    auto passive = make_behaviour<RootFor<Root, TrainerData>>(passive_script);
    return passive ? static_cast<bool>(passive->is_offerable_for_set(std::string(set_id))) : true;
  }
};

using TrainerRef = std::shared_ptr<const TrainerData>;

}  // namespace kelvari

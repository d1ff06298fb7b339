#pragma once
// A trinket record. Its queries are templates over the passive root (the
// model's Passive by default, named through DefaultBehaviourRoot); they
// compile wherever that root is complete.

#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/translation.h"
#include "game/records/behaviour_registry.h"
#include "game/records/glossary.h"
#include "game/records/record_basics.h"
#include "game/records/set_record.h"

namespace kelvari {

struct TrinketData {
  std::string id{};
  std::string name_key{};
  AssetPath icon{};
  int tier = 1;
  SetList sets{};  // without sets it never enters the gift or battle-grant pools
  bool is_unique = false;
  bool exclude_from_battle_grants = false;
  bool has_drawback = false;
  std::string passive_script{};

  std::string name() const { return tr(name_key); }
  bool is_in_set(std::string_view set_id) const { return sets_contain(sets, set_id); }

  // The fresh passive's description, then a blank and its run detail when a run
  // is given and the detail is not empty; unique trinkets lead with the
  // glossary's unique term. "" without a passive class.
  template <class Root = void, class Run = void>
  std::string get_description(Run* run_data = nullptr) const {
    auto passive = make_behaviour<RootFor<Root, TrinketData>>(passive_script);
    if (!passive) return "";
    std::string text = passive->get_description();
    if constexpr (!std::is_void_v<Run>) {
      if (run_data) {
        const std::string detail = passive->get_run_detail(*run_data);
        if (!detail.empty()) text += " " + detail;
      }
    }
    if (is_unique) text = Glossary::get_term(Term::UNIQUE) + " " + text;
    return text;
  }
  template <class Root = void, class Run>
  bool meets_requirements(Run& run_data) const {
    auto passive = make_behaviour<RootFor<Root, TrinketData>>(passive_script);
    return passive ? static_cast<bool>(passive->meets_requirements(run_data)) : true;
  }
};

using TrinketRef = std::shared_ptr<const TrinketData>;

}  // namespace kelvari

#pragma once
// The flags the tutorial shares with the screens it teaches. The tutorial
// fills them while its lessons show; the shop screen reads them (and marks
// its own spotlight groups) without knowing the tutorial. Every flag starts
// cleared, so a screen without a tutorial behaves as after all lessons.

#include <string>
#include <string_view>

namespace kelvari {

struct TutorialFlags {
  // A tutorial sequence is showing.
  static inline bool sequence_active = false;
  // The first shop lesson shows: the inspect hint stays away.
  static inline bool inspect_locked = false;
  // The action a lesson step waits for (one of the ids below), "" when none.
  static inline std::string pending_objective;

  // Action ids a lesson step can wait for.
  static constexpr std::string_view ACTION_BUY_MONSTER = "buy_monster";
  static constexpr std::string_view ACTION_REROLL = "reroll";
  static constexpr std::string_view ACTION_INSPECT = "inspect";
  static constexpr std::string_view ACTION_SELECT_MONSTER = "select_monster";

  // Spotlight groups. The shop marks the first four itself; its scene gives
  // members to the rest.
  static constexpr std::string_view CURATED_TARGET_SLOT_GROUP = "curated_target_slot";
  static constexpr std::string_view INSPECT_BOX_SPOTLIGHT_GROUP = "inspect_box_spotlight";
  static constexpr std::string_view INSPECT_SPOTLIGHT_GROUP = "inspect_spotlight";
  static constexpr std::string_view MERGE_SPOTLIGHT_GROUP = "merge_spotlight";
  static constexpr std::string_view SHOP_CONTAINER_GROUP = "shop_container";
  static constexpr std::string_view REROLL_BUTTON_GROUP = "reroll_button";
  static constexpr std::string_view RANK_UI_GROUP = "rank_ui";
  static constexpr std::string_view ITEM_SLOT_GROUP = "item_slot";
  static constexpr std::string_view TEAM_CONTAINER_GROUP = "team_container";
  static constexpr std::string_view TRINKET_SPOTLIGHT_GROUP = "trinket_spotlight";

  // Back to no lesson (tests, and a screen leaving mid-lesson).
  static void reset() {
    sequence_active = false;
    inspect_locked = false;
    pending_objective.clear();
  }
};

}  // namespace kelvari

#pragma once
// The thirteen one-time lessons: their ids, what each step says, where its box
// stands, what it points at and what it waits for. Building a lesson's steps
// reads nothing but the context it is handed, so the whole table can be
// checked without a screen; the manager gathers the context from the live
// services when a lesson starts.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math2d.h"

namespace kelvari {

struct TutorialStep {
  static constexpr Vec2 DEFAULT_POSITION{320, 168};

  // Translated, placeholders filled.
  std::string text;
  // Spotlight groups; every shown member of each gets a hole.
  std::vector<std::string> spotlight;
  // "" for a message step (the continue button ends it).
  std::string action;
  // The argument the action must be reported with; "" takes any.
  std::string action_argument;
  // The box's centre on the 640 x 360 canvas.
  Vec2 position = DEFAULT_POSITION;

  bool is_action() const { return !action.empty(); }
};

// What a lesson's texts and buy step depend on, taken when it starts.
struct LessonContext {
  bool touch_mode = false;
  // Touch play buys by dragging an offer onto the team (else by tapping).
  bool drag_to_buy = false;
  bool using_controller = false;
  // The first run's target creature; both empty outside it or when its id names no species.
  std::string target_species_id;
  std::string target_species_name;
  // Round 1 of a profile that never played: the buy step waits for the purchase.
  bool buy_forced = false;
};

namespace lessons {

inline constexpr std::string_view FIRST_SHOP = "first_shop";
inline constexpr std::string_view FIRST_SHOP_TOUCH = "first_shop_touch";
inline constexpr std::string_view SHOP_RANK_UP = "shop_rank_up";
inline constexpr std::string_view REROLL_REMINDER = "reroll_reminder";
inline constexpr std::string_view FIRST_ITEM = "first_item";
inline constexpr std::string_view FIRST_SHINY = "first_shiny";
inline constexpr std::string_view FIRST_MERGE_AVAILABLE = "first_merge_available";
inline constexpr std::string_view FIRST_BATTLE = "first_battle";
inline constexpr std::string_view FIRST_TRINKET_REWARD = "first_trinket_reward";
inline constexpr std::string_view FIRST_INSPECT_PC = "first_inspect_pc";
inline constexpr std::string_view FIRST_INSPECT_TOUCH = "first_inspect_touch";
inline constexpr std::string_view SET_SELECT_LOCKED = "set_select_locked";
inline constexpr std::string_view SET_SELECT_UNLOCKED = "set_select_unlocked";

inline constexpr std::array<std::string_view, 13> ALL_IDS = {
    FIRST_SHOP,          FIRST_SHOP_TOUCH,      SHOP_RANK_UP,       REROLL_REMINDER,      FIRST_ITEM,
    FIRST_SHINY,         FIRST_MERGE_AVAILABLE, FIRST_BATTLE,       FIRST_TRINKET_REWARD, FIRST_INSPECT_PC,
    FIRST_INSPECT_TOUCH, SET_SELECT_LOCKED,     SET_SELECT_UNLOCKED};
// May show while the shop runs a scripted sequence of its own.
inline constexpr std::array<std::string_view, 1> MODAL_EXEMPT_IDS = {FIRST_TRINKET_REWARD};
// While these show the shop keeps its inspect popup shut.
inline constexpr std::array<std::string_view, 2> INSPECT_LOCKED_IDS = {FIRST_SHOP, FIRST_SHOP_TOUCH};
inline constexpr std::array<std::string_view, 2> INSPECT_IDS = {FIRST_INSPECT_PC, FIRST_INSPECT_TOUCH};
// The first run teaches inspecting only once the team has grown a little.
inline constexpr int INSPECT_MIN_ROUND = 4;

inline constexpr std::string_view BATTLE_TEAM_GROUP = "monster_team";
inline constexpr std::string_view HP_BAR_GROUP = "hp_bar";
inline constexpr std::string_view SET_CARD_GROUP = "set_select_card";

inline constexpr Vec2 BOTTOM_POSITION{320, 314};
inline constexpr Vec2 TOP_POSITION{320, 100};
inline constexpr Vec2 SET_SELECT_POSITION{320, 90};

// The colour of the reroll button's name in its lesson.
inline constexpr std::string_view REROLL_COLOR = "#ffce00";

template <size_t N>
bool contains(const std::array<std::string_view, N>& ids, std::string_view id) {
  for (std::string_view i : ids)
    if (i == id) return true;
  return false;
}

// The steps of a lesson in the current language; none for an id outside the table.
std::vector<TutorialStep> steps_for(std::string_view id, const LessonContext& context);

}  // namespace lessons
}  // namespace kelvari

#pragma once
// A small world for the description card and the screen tooltip: a content
// folder with a few creatures (a plain one with an ability text, one of every
// type, one without an ability), two evolution lines (seed -> sprout -> tree,
// and a loop of two), an item, a unique trinket with a run detail, the
// cooldown-speed keyword and a keyword of its own, the English texts, the
// signal hub, the tooltip relay and a run manager holding a hand-built run.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/presentation/presentation_world.h"
#include "game/presentation/widgets/inspect/description_box.h"

namespace kelvari::cardtest {

inline constexpr const char* PLAIN = "cardling_plain";      // tier 2, fire, an ability with a text
inline constexpr const char* PAINTED = "cardling_painted";  // fire, water and "all"
inline constexpr const char* SILENT = "cardling_silent";    // tier 1, no ability, the "sturdy" keyword
inline constexpr const char* SEED = "cardling_seed";        // evolves into SPROUT, which evolves into TREE
inline constexpr const char* SPROUT = "cardling_sprout";
inline constexpr const char* TREE = "cardling_tree";
inline constexpr const char* LOOP_A = "cardling_loop_a";  // evolves into LOOP_B, which evolves back
inline constexpr const char* LOOP_B = "cardling_loop_b";
inline constexpr const char* WORDY = "cardling_wordy";  // a long ability text, in English, German and Japanese
inline constexpr const char* BERRY = "cardtest_berry";  // item, tier 1, cost 3
inline constexpr const char* CHARM = "cardtest_charm";  // trinket, tier 3, unique
inline constexpr const char* PLAIN_ABILITY_TEXT = "Strikes the front enemy.";
inline constexpr const char* BERRY_TEXT = "Heals a little.";
inline constexpr const char* CHARM_TEXT = "Finds gold.";
inline constexpr const char* CHARM_DETAIL = "(2 so far)";
inline constexpr int PLAIN_COST = 7;

class CardTest : public presentationtest::PresentationWorld {
 protected:
  void SetUp() override;
  void TearDown() override;

  MonsterRef creature(const std::string& species, int level = 1);
  // Permanent buffs that bring the creature's stats to the given values.
  void set_stats(const MonsterRef& m, std::initializer_list<std::pair<int, double>> stats);
  ItemRef item(const std::string& id) const;
  TrinketRef trinket(const std::string& id) const;
  void use_controller(bool on);
  // The long texts of WORDY in German and Japanese (English is always there).
  void add_long_texts();

  // A card on the screen, made on first use.
  DescriptionBox& card();
  // The visible text of a rich or plain label.
  static std::string shown(const RichTextLabel& label);

  DescriptionBox* _card = nullptr;
};

}  // namespace kelvari::cardtest

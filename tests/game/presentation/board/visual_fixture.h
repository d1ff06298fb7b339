#pragma once
// A small world for the creature visual: the screen harness, a content folder
// with a handful of species drawn by the art set's own pictures (one of them
// with a counter ability), the fire, water and grass types and the wildcard
// type, the signal hub, the real effects service and a run manager holding a
// hand-built run. The visual under test is built from its scene file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/model/battle_unit.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/presentation_world.h"

namespace kelvari::visualtest {

// Species of the world, each with the art set's picture of a real creature.
inline constexpr const char* PLAIN = "visual_plain";
inline constexpr const char* SECOND = "visual_second";
inline constexpr const char* COUNTER = "visual_counter";
inline constexpr const char* NO_PICTURE = "visual_no_picture";
// The blackboard key the counter species shows, and its icon.
inline constexpr const char* COUNT_KEY = "visualtest_count";
inline constexpr const char* COUNT_ICON = "art/ui/counters/berry_counter_icon.png";

class VisualTest : public presentationtest::PresentationWorld {
 protected:
  void SetUp() override;

  // The visual holds its sources weakly: the fixture keeps what these make
  // alive to the end of the test, as a run or a battle would.
  MonsterRef creature(const std::string& species = PLAIN, int level = 1);
  BattleUnitRef unit(const MonsterRef& monster, int team = 0, int slot = 0);
  // A visual built from the scene file, in the tree at (200, 150); the first
  // call makes it.
  MonsterVisual& visual();
  MonsterVisual& add_visual(Vec2 at);
  effects::EffectsManager& fx() { return *_fx; }
  // The buff words rising now, in the order they started.
  std::vector<std::string> words() const;
  std::vector<Color> word_colours() const;
  // Frames of exactly `seconds` of game time each.
  void step(double seconds, int frames = 1) { _h->step(frames, seconds); }

  MonsterVisual* _visual = nullptr;
  effects::EffectsManager* _fx = nullptr;
  std::vector<MonsterRef> _creatures;
  std::vector<BattleUnitRef> _units;
};

}  // namespace kelvari::visualtest

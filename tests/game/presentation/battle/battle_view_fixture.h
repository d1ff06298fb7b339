#pragma once
// A battle view over a battle record the test drives itself: the record's
// signals are emitted by hand, as the watched battle would, so each case
// shows one event and what the view makes of it. Species of the world: a
// swinging one, a shooting one, and a shooter whose projectile is a scene of
// its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/battle/battle_data.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/presentation_world.h"

namespace kelvari::presentationtest {

inline constexpr const char* SWINGER = "bv_swinger";
inline constexpr const char* SHOOTER = "bv_shooter";
inline constexpr const char* SCENE_SHOOTER = "bv_scene_shooter";
inline constexpr const char* STUCK_SHOOTER = "bv_stuck_shooter";  // its projectile scene cannot fly

class BattleViewTest : public PresentationWorld {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A record with `team0` and `team1` creatures in slots 0.. (an empty id leaves the slot empty).
  BattleDataRef record(const std::vector<std::string>& team0, const std::vector<std::string>& team1);
  BattleUnitRef add_unit(BattleData& data, const std::string& species, int team, int slot);
  // The view in the tree, set up with `data` and bound to it.
  BattleView& view_on(const BattleDataRef& data, BattleFieldSetup setup = {});
  // Frames of `seconds` of real time each.
  void step(double seconds, int frames = 1) { _h->step(frames, seconds); }
  // Game time in frames of 1/60 s at the tree's time scale of 1.
  void wait(double seconds);
  // What the effects service shows now.
  std::vector<effects::DamagePopupRenderer::Popup> numbers() const;
  size_t heals() const;
  size_t shields() const;
  size_t flights() const;
  size_t hits() const;
  // The body animations a visual started, in order.
  std::vector<std::string>& played(MonsterVisual& visual);

  BattleView* _view = nullptr;
  effects::EffectsManager* _fx = nullptr;
  std::vector<BattleDataRef> _records;
  std::vector<std::pair<MonsterVisual*, std::unique_ptr<std::vector<std::string>>>> _played;
  uint64_t _now_us = 0;
};

}  // namespace kelvari::presentationtest

#pragma once
// A small world for the lessons: the first run's three target creatures and a
// plain one, a run of the chosen trainer, a screen holding stand-ins for the
// spotlight groups the screens fill, and a manager above them. The signals
// the manager sends are written down in order.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/control.h"
#include "game/presentation/presentation_world.h"
#include "game/presentation/tutorial/tutorial_manager.h"

namespace kelvari::tutorialtest {

inline constexpr const char* PLAIN_SPECIES = "plainling";

class TutorialTest : public presentationtest::PresentationWorld {
 protected:
  void TearDown() override;

  // Builds the world; `more_records` may add records to the content folder first.
  void start(const std::string& trainer_id = "redhead", bool touch = false,
             const std::function<void(const std::filesystem::path&)>& more_records = {});
  // The run is the scripted first run, in `round`.
  void make_curated(int round);
  // A control of the screen in `group`, at `rect`.
  Control& member(const std::string& group, Rect2 rect = {100, 100, 40, 40});
  MonsterRef monster(const std::string& species = PLAIN_SPECIES);
  // Frames until the box's animations settle.
  void settle() { _h->step(20); }
  // Presses continue and lets the next step (or the close) play out.
  void press_continue();
  // Presses continue until no lesson shows; the ids shown, in order.
  std::vector<std::string> finish_all(int limit = 20);
  bool flagged(const std::string& id) const;
  void flag(const std::string& id);
  int count(const std::string& signal) const;

  Control* _screen = nullptr;
  TutorialManager* _manager = nullptr;
  std::vector<std::string> _signals;
  std::vector<MonsterRef> _spotlight_requests;
};

}  // namespace kelvari::tutorialtest

#pragma once
// Offline opponents that can take frames to answer, find nobody for their
// first draws, and end the session (another device took it over) when asked:
// what a screen's search must wait through, retry and give up on.

#include <memory>

#include "engine/core/scheduler.h"
#include "game/services/signal_bus.h"
#include "game/storage/headless_services.h"

namespace kelvari::testkit {

class ScriptedOpponents : public OfflineOpponents {
 public:
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int round, std::shared_ptr<RunData> run) override {
    ++asked;
    for (int f = 0; f < frames_per_draw; ++f) co_await next_frame();
    if (conflict_on_draw)
      if (SignalBus* bus = SignalBus::find()) bus->session_conflict.emit();
    if (failures > 0) {
      --failures;
      co_return nullptr;
    }
    co_return co_await OfflineOpponents::get_enemy_run_data(round, run);
  }
  int frames_per_draw = 0;  // frames a draw takes to answer
  int failures = 0;         // draws to come that find nobody
  int asked = 0;
  bool conflict_on_draw = false;
};

}  // namespace kelvari::testkit

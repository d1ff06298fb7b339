#pragma once
// Runs a service's per-frame work (polling sockets, curl transfers) on the main
// scheduler while it has work, and sleeps otherwise, so an idle client costs no
// frame waiter. `wake()` after adding work; the tick answers whether more work
// is left. A pump cancelled with the scheduler (between tests) starts again on
// the next `wake()`.

#include <functional>
#include <memory>

#include "engine/core/scheduler.h"
#include "engine/core/task.h"

namespace kelvari {

class FramePump {
 public:
  explicit FramePump(std::function<bool()> tick, Scheduler* scheduler = nullptr) : _shared(std::make_shared<Shared>()) {
    _shared->tick = std::move(tick);
    _shared->scheduler = scheduler;
  }
  ~FramePump() { _shared->alive = false; }
  FramePump(const FramePump&) = delete;
  FramePump& operator=(const FramePump&) = delete;

  void wake() {
    if (_shared->running || !_shared->alive) return;
    _shared->running = true;
    run(_shared).detach();
  }
  bool running() const { return _shared->running; }

 private:
  struct Shared {
    std::function<bool()> tick;
    Scheduler* scheduler = nullptr;
    bool running = false;
    bool alive = true;
  };
  struct Stopped {
    Shared* shared;
    ~Stopped() { shared->running = false; }
  };

  static Task<void> run(std::shared_ptr<Shared> shared) {
    const Stopped stopped{shared.get()};  // also when the scheduler cancels the wait
    for (;;) {
      co_await next_frame(shared->scheduler);
      // The tick may destroy the pump's owner: `shared` keeps this state alive
      // and `alive` tells that the tick must not run again.
      if (!shared->alive || !shared->tick()) co_return;
      if (!shared->alive) co_return;
    }
  }

  std::shared_ptr<Shared> _shared;
};

}  // namespace kelvari

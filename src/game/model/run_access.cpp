/*
 * Decides whether a run is the live one by comparing addresses, and lets waiting tasks test that
 * again.
 */
#include "game/model/run_access.h"

#include "engine/core/services.h"

namespace kelvari {

bool RunAccess::is_live_run() const {
  const LiveRunSource* source = services().find<LiveRunSource>();
  return source && source->live_run() == this;
}

RunGuard::RunGuard(RunAccess& run) : _run(run.weak_from_this()), _was_live(run.is_live_run()) {}

bool RunGuard::alive() const {
  auto run = _run.lock();
  // A run that was not live at construction only has to exist still.
  return run && (!_was_live || run->is_live_run());
}

}  // namespace kelvari

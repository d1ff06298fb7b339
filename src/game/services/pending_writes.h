#pragma once
// The writes still on their way to the provider (the run's and the profile's
// saves), awaited without ending the game: log-out waits on them so a name
// just entered or a settlement is sent with the session that made it. The
// application host provides it; the wait is bounded as quitting's is.

#include "engine/core/task.h"

namespace kelvari {

class PendingWrites {
 public:
  virtual ~PendingWrites() = default;
  // Returns once every pending write has landed, or after the host's bound.
  virtual Task<void> flush() = 0;
};

}  // namespace kelvari

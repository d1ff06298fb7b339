#pragma once
// The entry services of the running game, over the single instances: the
// session over AuthManager, the profile over UserManager, the run over
// RunManager with its provider, the backend address and the opponent cache.
// Each finds its instance when asked, so it outlives nothing it reads.

#include <memory>

#include "game/presentation/entry/entry_services.h"

namespace kelvari {

// Installs each of the three the service registry does not hold yet (tests
// provide their doubles first).
void provide_live_entry_services();

}  // namespace kelvari

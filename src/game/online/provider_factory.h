#pragma once
// The data provider of each build kind, for the run manager's factory: the
// cloud provider serves release builds, the local JSON provider development
// builds, and the browser provider browser builds, which alone compile and
// link it (everywhere else a browser kind gets the base provider).

#include <memory>

#include "game/run/data_provider.h"

namespace kelvari::online {

std::unique_ptr<DataProvider> make_data_provider(BuildKind kind);

}  // namespace kelvari::online

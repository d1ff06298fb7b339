#pragma once
// The data provider of each build kind, for the run manager's factory: the
// cloud provider serves release builds; development and web builds keep the
// base provider until their own providers exist.

#include <memory>

#include "game/services/data_provider.h"

namespace kelvari::online {

std::unique_ptr<DataProvider> make_data_provider(BuildKind kind);

}  // namespace kelvari::online

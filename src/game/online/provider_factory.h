#pragma once
// The data provider of each build kind, for the run manager's factory: the
// cloud provider serves release builds and the local JSON provider
// development builds; web builds keep the base provider until a web build
// exists (the browser provider is built for the tests only).

#include <memory>

#include "game/services/data_provider.h"

namespace kelvari::online {

std::unique_ptr<DataProvider> make_data_provider(BuildKind kind);

}  // namespace kelvari::online

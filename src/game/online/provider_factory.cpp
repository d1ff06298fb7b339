#include "game/online/provider_factory.h"

#include "game/online/pocketbase_provider.h"
#include "game/storage/local_json_provider.h"

namespace kelvari::online {

std::unique_ptr<DataProvider> make_data_provider(BuildKind kind) {
  if (kind == BuildKind::RELEASE) return std::make_unique<PocketbaseProvider>();
  if (kind == BuildKind::DEVELOPMENT) return std::make_unique<LocalJSONProvider>();
  return std::make_unique<DataProvider>();
}

}  // namespace kelvari::online

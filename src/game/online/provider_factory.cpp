/*
 * Turns a build kind into a freshly allocated provider, which the caller then owns.
 */
#include "game/online/provider_factory.h"

#include "game/online/pocketbase_provider.h"
#include "game/storage/local_json_provider.h"
#if defined(__EMSCRIPTEN__)
// Only a browser build compiles and links the browser provider.
#include "game/online/firebase/firebase_provider.h"
#endif

namespace kelvari::online {

std::unique_ptr<DataProvider> make_data_provider(BuildKind kind) {
  if (kind == BuildKind::RELEASE) return std::make_unique<PocketbaseProvider>();
  if (kind == BuildKind::DEVELOPMENT) return std::make_unique<LocalJSONProvider>();
#if defined(__EMSCRIPTEN__)
  if (kind == BuildKind::WEB) return std::make_unique<FirebaseProvider>();
#endif
  // Any kind that no branch above took ends here, so the caller gets a base object to call instead
  // of a null pointer.
  return std::make_unique<DataProvider>();
}

}  // namespace kelvari::online

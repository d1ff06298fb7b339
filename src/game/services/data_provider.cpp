/*
 * Supplies default provider answers for operations not overridden, and the build kind, fixed by
 * the preprocessor.
 */
#include "game/services/data_provider.h"

#include "engine/core/log.h"

namespace kelvari {

bool DataProvider::save_run(RunData&) {
  log_warning("DataProvider", "save_run not implemented");
  return false;
}

Task<Dict> DataProvider::check_connectivity() {
  co_return Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", ""}};
}

// Emscripten is tested first, so a web build that also defines the development macro is still WEB.
BuildKind current_build_kind() {
#if defined(__EMSCRIPTEN__)
  return BuildKind::WEB;
#elif defined(KELVARI_DEVELOPMENT_BUILD)
  return BuildKind::DEVELOPMENT;
#else
  return BuildKind::RELEASE;
#endif
}

}  // namespace kelvari

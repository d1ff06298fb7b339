/*
 * Each accessor asks the registry afresh and stores nothing, so callers see whatever is provided
 * at that moment.
 */
#include "game/presentation/entry/entry_services.h"

#include "engine/core/services.h"

namespace kelvari {

EntrySession* entry_session() { return services().find<EntrySession>(); }
EntryProfile* entry_profile() { return services().find<EntryProfile>(); }
EntryRuns* entry_runs() { return services().find<EntryRuns>(); }

}  // namespace kelvari

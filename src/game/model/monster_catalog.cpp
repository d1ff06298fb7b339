/*
 * Keeps one process-wide, non-owning pointer to the installed catalog, null until set_current is
 * called.
 */
#include "game/model/monster_catalog.h"

namespace kelvari {

namespace {
MonsterCatalog* g_current = nullptr;
}  // namespace

MonsterCatalog* MonsterCatalog::current() { return g_current; }
void MonsterCatalog::set_current(MonsterCatalog* catalog) { g_current = catalog; }

}  // namespace kelvari

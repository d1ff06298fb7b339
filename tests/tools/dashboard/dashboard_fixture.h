#pragma once
// A small content catalog and the routes' JSON fixtures for the dashboard's
// tests: three sets (one hidden), species that are exclusive, shared, evolved
// without a set of their own, and one the database does not know ("ghost").

#include <filesystem>
#include <string>

#include "dashboard/catalog.h"
#include "dashboard/dashboard_model.h"
#include "engine/core/dict.h"

namespace kelvari::dashboard::testing {

// starter (order 0), harune and zeph (hidden) at order 1: ember T1 starter,
// ember_evo T2 evolved from ember with no set, tide T1 starter and harune,
// moss T2 harune, gale T3 zeph; trinkets lucky_coin T1, iron_bell T2.
const TableCatalog& fixture_catalog();

std::filesystem::path fixture_dir();
Dict load_fixture(const std::string& route);  // "monster_stats", ...
// The six raw aggregates of the main fetch, from the fixtures.
Dict fixture_raw();

// Parses JSON text written in a test; fails the test on bad JSON.
Dict json(const std::string& text);

// The model over the fixture catalog with the fixture data loaded.
struct LoadedModel {
  DashboardModel model{fixture_catalog()};
  LoadedModel() { model.accept_raw(fixture_raw()); }
};

}  // namespace kelvari::dashboard::testing

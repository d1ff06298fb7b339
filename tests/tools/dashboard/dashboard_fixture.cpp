/*
 * Builds the catalog in memory and reads the routes' answers from JSON files, which fixture_raw
 * gathers into the one dictionary that LoadedModel feeds to its model.
 */
#include "dashboard_fixture.h"

#include <gtest/gtest.h>

#include "engine/core/files.h"

namespace kelvari::dashboard::testing {

const TableCatalog& fixture_catalog() {
  // Built once, on the first call, so the reference stays valid for models that keep it.
  static const TableCatalog catalog = [] {
    TableCatalog c;
    c.set_list = {{"zeph", 1, true}, {"starter", 0, false}, {"harune", 1, false}};
    c.species_table = {
        {"ember", {{"starter"}, "", 1}},  {"ember_evo", {{}, "ember", 2}}, {"tide", {{"starter", "harune"}, "", 1}},
        {"moss", {{"harune"}, "", 2}},    {"gale", {{"zeph"}, "", 3}},
    };
    c.trinket_tiers = {{"lucky_coin", 1}, {"iron_bell", 2}};
    return c;
  }();
  return catalog;
}

std::filesystem::path fixture_dir() { return std::filesystem::path(KELVARI_DASHBOARD_FIXTURES); }

Dict json(const std::string& text) {
  Dict out;
  std::string error;
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(parse_json(text, out, &error)) << error << "\n" << text;
  return out;
}

Dict load_fixture(const std::string& route) {
  const std::optional<std::string> text = read_text_file(fixture_dir() / (route + ".json"));
  EXPECT_TRUE(text) << route;
  return text ? json(*text) : Dict();
}

Dict fixture_raw() {
  Dict raw = Dict::object();
  // The file is found by the route's name but stored under the aggregate's key.
  for (const AggregateRoute& a : MAIN_AGGREGATES) raw[a.key] = load_fixture(a.route);
  return raw;
}

}  // namespace kelvari::dashboard::testing

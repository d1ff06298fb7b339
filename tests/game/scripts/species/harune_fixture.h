#pragma once
// Shared pieces of the harune species tests: the set's species lists and a
// fixture that can hand a run to the live-run source.

#include <string>
#include <vector>

#include "engine/core/services.h"
#include "game/run/run_data.h"
#include "species_fixture.h"

namespace kelvari::testkit {

inline const std::vector<std::string>& harune_tier1_base() {
  static const std::vector<std::string> ids = {"beetbud",  "bunchop",  "frillet",     "kindlepot", "lamplet",
                                               "leafleap", "pipskull", "rattleghast", "rubbin",    "scorbble",
                                               "shellter", "swoonet",  "toximoth"};
  return ids;
}
inline const std::vector<std::string>& harune_tier1_evolved() {
  static const std::vector<std::string> ids = {"beetdown", "dewlotl", "furnadon", "ratacomb"};
  return ids;
}
inline const std::vector<std::string>& harune_tier4_base() {
  static const std::vector<std::string> ids = {"cawnushi", "danuki",    "drumire",  "emberpaw", "gemwing",
                                               "ginsage",  "mallogre",  "ninflora", "opalion",  "orcana",
                                               "shrinell", "snapscald", "tengusto"};
  return ids;
}
inline const std::vector<std::string>& harune_tier4_evolved() {
  static const std::vector<std::string> ids = {"oniclaw"};
  return ids;
}

class HaruneTest : public SpeciesTest {
 protected:
  void TearDown() override {
    services().destroy<LiveRunSource>();
    services().destroy<GameDatabase>();
    SpeciesTest::TearDown();
  }
  void make_live(const RunRef& run) { services().create<LiveRunSource>().hold(run); }
  std::string describe(const MonsterRef& m) { return m->ability_instance->get_description(*m); }
};

}  // namespace kelvari::testkit

#include "species_fixture.h"

namespace kelvari::testkit {

void SpeciesTest::SetUp() {
  _log = std::make_unique<LogCapture>();
  AbilityTest::SetUp();
  _database = std::make_unique<GameDatabase>();
  MonsterInstance::reset_wildcard_type_cache();
}

void SpeciesTest::TearDown() {
  _database.reset();
  _log.reset();
  AbilityTest::TearDown();
}

MonsterRef SpeciesTest::make_species(const std::string& id, int level, bool shiny) {
  const SpeciesRef species = database().get_species_by_id(id);
  EXPECT_TRUE(species) << "no species " << id;
  if (!species) return nullptr;
  MonsterRef m = MonsterInstance::create(species, shiny);
  while (m->level < level) merge_copy_into(*m);
  return m;
}

void SpeciesTest::merge_copy_into(MonsterInstance& monster) {
  const MonsterRef copy = MonsterInstance::create(monster.data, false);
  monster.combine_with(*copy);
  monster.level_up(std::min(monster.level + 1, monster.get_max_level()));
}

RunRef SpeciesTest::idle_board() { return board({creature(idle_stats())}); }

void SpeciesTest::finish(BattleSimulation& sim) { sim.run_to_end(); }

std::vector<std::string> SpeciesTest::warnings() const {
  std::vector<std::string> out = _log->texts(LogLevel::WARNING);
  for (std::string& e : _log->texts(LogLevel::ERROR)) out.push_back(std::move(e));
  return out;
}

}  // namespace kelvari::testkit

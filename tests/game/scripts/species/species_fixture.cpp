#include "species_fixture.h"

namespace kelvari::testkit {

void SpeciesTest::SetUp() {
  log_ = std::make_unique<LogCapture>();
  AbilityTest::SetUp();
  database_ = std::make_unique<GameDatabase>();
  MonsterInstance::reset_wildcard_type_cache();
}

void SpeciesTest::TearDown() {
  database_.reset();
  log_.reset();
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
  std::vector<std::string> out = log_->texts(LogLevel::Warning);
  for (std::string& e : log_->texts(LogLevel::Error)) out.push_back(std::move(e));
  return out;
}

}  // namespace kelvari::testkit

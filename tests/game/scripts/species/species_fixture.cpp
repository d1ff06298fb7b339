/*
 * Creates creatures from a database opened for each test, levels them through the game's merge
 * calls, and gathers text, content and log problems as lists of strings. The log capture starts
 * before the database loads, so problems met while loading are reported too. Making a creature
 * needs that database, and the description check is built on making creatures.
 */
#include "species_fixture.h"

#include <regex>

#include "game/database/content_checker.h"
#include "game/database/game_database.h"

namespace kelvari::testkit {

std::string plain_text(const std::string& rich) {
  // Opening and closing tags both match, so "[color=red]12[/color]" becomes "12".
  static const std::regex markup(R"(\[/?color[^\]]*\])");
  return std::regex_replace(rich, markup, "");
}

std::vector<std::string> SpeciesTest::description_faults(const std::string& id) {
  std::vector<std::string> faults;
  for (bool shiny : {false, true})
    for (int level = 1; level <= 4; ++level) {
      const std::string where = id + (shiny ? " shiny" : "") + " level " + std::to_string(level) + ": ";
      MonsterRef m = make_species(id, level, shiny);
      if (!m || !m->ability_instance) {
        faults.push_back(where + "no ability");
        continue;
      }
      // Starts after the creature is made, so lines logged by merging are not counted as faults of
      // the text.
      LogCapture missing_keys;
      const std::string text = plain_text(m->ability_instance->get_description(*m));
      for (const auto& line : missing_keys.lines()) faults.push_back(where + line.text);
      if (text.empty()) faults.push_back(where + "no text");
      if (text.find('{') != std::string::npos || text.find("monster.ability") != std::string::npos)
        faults.push_back(where + text);
    }
  return faults;
}

std::vector<std::string> SpeciesTest::content_problems() {
  ContentCheckOptions options;
  options.source_dir = content_dir().parent_path() / "src";
  LogCapture quiet;
  return check_content(database(), options);
}

void SpeciesTest::SetUp() {
  _log = std::make_unique<LogCapture>();
  AbilityTest::SetUp();
  _database = std::make_unique<GameDatabase>();
  MonsterInstance::reset_wildcard_type_cache();
}

void SpeciesTest::TearDown() {
  // Reverse of SetUp: the database goes while the log capture still stands.
  _database.reset();
  _log.reset();
  AbilityTest::TearDown();
}

MonsterRef SpeciesTest::make_species(const std::string& id, int level, bool shiny) {
  const SpeciesRef species = database().get_species_by_id(id);
  EXPECT_TRUE(species) << "no species " << id;
  // EXPECT_TRUE records the failure but lets the test run on, so null is returned before the
  // species is used.
  if (!species) return nullptr;
  // `level` must not exceed get_max_level(), where each merge stops raising it.
  MonsterRef m = MonsterInstance::create(species, shiny);
  while (m->level < level) merge_copy_into(*m);
  return m;
}

void SpeciesTest::merge_copy_into(MonsterInstance& monster) {
  // Reads monster.data at each merge, so once a creature has evolved, the copy is of its evolved
  // form.
  const MonsterRef copy = MonsterInstance::create(monster.data, false);
  monster.combine_with(*copy);
  monster.level_up(std::min(monster.level + 1, monster.get_max_level()));
}

RunRef SpeciesTest::idle_board() { return board({creature(idle_stats())}); }

void SpeciesTest::finish(BattleSimulation& sim) { sim.run_to_end(); }

std::vector<std::string> SpeciesTest::warnings() const {
  // Warnings come first and errors after them, not in the order they were logged.
  std::vector<std::string> out = _log->texts(LogLevel::WARNING);
  for (std::string& e : _log->texts(LogLevel::ERROR)) out.push_back(std::move(e));
  return out;
}

}  // namespace kelvari::testkit

#pragma once
// Species tests run on the shipped content: the game database of the content
// folder (the current catalog while a test runs) and the shipped English
// texts, with the ability fixture's boards, probes and helpers beside them.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/scripts/abilities/ability_fixture.h"

namespace kelvari::testkit {

class SpeciesTest : public AbilityTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  GameDatabase& database() { return *_database; }
  // A creature of a shipped species at `level`, levelled the way merges do it
  // (so evolving species evolve on the way).
  MonsterRef make_species(const std::string& id, int level = 1, bool shiny = false);
  // Level `monster` up once, as a merge of a copy would.
  void merge_copy_into(MonsterInstance& monster);
  // An opponent that never casts: one idle creature.
  RunRef idle_board();
  // Runs a committed battle to its end.
  void finish(BattleSimulation& sim);

  // What is wrong with the ability texts of species `id`, plain and shiny at
  // levels 1 to 4: a translation key not found, an empty text, a placeholder
  // left unfilled. Empty when every text reads.
  std::vector<std::string> description_faults(const std::string& id);
  // The content checker's problems with the shipped content and this
  // checkout's scripts.
  std::vector<std::string> content_problems();

  // Warnings and errors logged since SetUp (loading the database included).
  std::vector<std::string> warnings() const;

 private:
  std::unique_ptr<LogCapture> _log;
  std::unique_ptr<GameDatabase> _database;
};

// The text without its colour markup.
std::string plain_text(const std::string& rich);

// The base species of the tier, then the evolved forms in their folders.
inline const std::vector<std::string>& tier1_base_species() {
  static const std::vector<std::string> ids = {"bumblebolt", "dribblet", "guardiant", "joltail",  "magmite", "mosslug",
                                               "panbud",     "pebbler",  "scorchimp", "spinarai", "venopuff"};
  return ids;
}
inline const std::vector<std::string>& tier1_evolved_species() {
  static const std::vector<std::string> ids = {"emperooze", "bambudo", "sunsage"};
  return ids;
}

}  // namespace kelvari::testkit

// libFuzzer target: the input bytes make every choice of a hostile board pair
// (real species and trinkets of the packaged content, extreme saved values),
// and the pair fights a whole battle. Any sanitizer report, a start phase that
// does not end, or a battle without a winner is a finding.
//
// Build with clang: cmake -DKELVARI_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ ...
// then run build/.../tests/fuzz_board_battle -max_total_time=600.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/battle/hostile_boards.h"
#include "game/database/game_database.h"

namespace {

struct World {
  World() {
    kelvari::set_console_log_level(kelvari::LogLevel::ERROR);
    database = std::make_unique<kelvari::GameDatabase>(kelvari::content_dir());
    for (const kelvari::SpeciesRef& s : database->get_all_species()) species.push_back(s->id);
    for (const kelvari::TrinketRef& t : database->trinkets_db) trinkets.push_back(t->id);
  }
  std::unique_ptr<kelvari::GameDatabase> database;
  std::vector<std::string> species;
  std::vector<std::string> trinkets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  size_t at = 0;
  const kelvari::hostile::Choose choose = [&](uint32_t bound) -> uint32_t {
    uint32_t v = 0;
    for (int i = 0; i < 4 && at < size; ++i) v = (v << 8) | data[at++];
    return v % bound;
  };
  const kelvari::DICT a = kelvari::hostile::board(choose, world.species, world.trinkets);
  const kelvari::DICT b = kelvari::hostile::board(choose, world.species, world.trinkets);
  const kelvari::hostile::Outcome out = kelvari::hostile::fight(a, b, false);
  if (out.read && (out.start_steps >= kelvari::hostile::MAX_START_STEPS || !out.over)) std::abort();
  return 0;
}

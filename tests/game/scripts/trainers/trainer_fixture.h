#pragma once
// Trainer tests run on the shipped content: the trinket fixture's live run of
// the starter set, with a trainer chosen at round 0 as the selection screen
// does it, masks that bring in further trainers, and a tally of what trainers
// give (creatures, gold, rank, rerolls, trinkets) to see that each gift lands
// once and only on the live run.

#include <string>
#include <vector>

#include "game/run/run_trinkets.h"
#include "game/scripts/trinkets/trinket_fixture.h"

namespace kelvari::trainertest {

using trinkettest::Board;

struct Tally {
  int creatures = 0;
  int gold = 0;
  int rank = 0;
  int rerolls = 0;
  int trinkets = 0;
  bool operator==(const Tally&) const = default;
};

inline std::string to_text(const Tally& t) {
  return "creatures " + std::to_string(t.creatures) + ", gold " + std::to_string(t.gold) + ", rank " +
         std::to_string(t.rank) + ", rerolls " + std::to_string(t.rerolls) + ", trinkets " + std::to_string(t.trinkets);
}

inline Tally tally(const RunData& run) {
  Tally t;
  for (const MonsterList* list : {&run.team, &run.bench, &run.overflow})
    for (const MonsterRef& m : *list)
      if (m) ++t.creatures;
  t.gold = run.gold;
  t.rank = run.shop_rank;
  t.rerolls = run.free_rerolls;
  t.trinkets = static_cast<int>(run.trinkets().held.size());
  return t;
}

class TrainerPlay : public trinkettest::TrinketPlay {
 protected:
  // As the trainer selection does it, while the run is still at round 0.
  void choose(const std::string& trainer_id) {
    run().equip_trainer(trainer_id);
    frames();
  }
  // A mask, and the trainer taken through it.
  void mask(const std::string& trainer_id) {
    give(std::string(RunData::MASK_TRINKET_ID));
    run().confirm_mask_trainer(trainer_id);
    frames();
  }
  // Plays on to the shop of `round`.
  void play_to(int round) {
    while (run().current_round < round) next_round();
  }
  // The run saved and read back as the live run, its passives rebuilt.
  void reload() {
    const RunRef reloaded = RunData::from_dictionary(run().to_dictionary());
    _shop.reset();
    _rm->set_data(reloaded);
    reloaded->_rebuild_active_passives();
    frames();
    open_shop();
  }
  // An opponent built from the live run's uploaded board.
  RunRef rebuilt_opponent() {
    const RunRef opponent = RunData::opponent_codec().from_dictionary(run().to_opponent_dictionary());
    EXPECT_TRUE(opponent);
    if (opponent) opponent->_rebuild_active_passives();
    frames();
    return opponent;
  }
  MonsterList board_creatures() const {
    MonsterList out;
    for (const MonsterList* list : {&_rm->data()->team, &_rm->data()->bench, &_rm->data()->overflow})
      for (const MonsterRef& m : *list)
        if (m) out.push_back(m);
    return out;
  }
};

}  // namespace kelvari::trainertest

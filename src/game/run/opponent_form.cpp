// The opponent dictionary: the board as an opponent meets it. Stored in the
// save for a battle under way and for the drawn opponent of the round, and
// read back through from_dictionary, which bounds everything a stranger's board
// may carry before it reaches a battle.

#include "game/run/opponent_form.h"

#include "game/run/run_data.h"
#include "game/run/run_save.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari {

Dict RunData::to_opponent_dictionary() const {
  Dict d = Dict::object();
  d["save_version"] = SAVE_VERSION;
  d["display_name"] = display_name;
  d["set_id"] = active_set_id;
  d["trainer_id"] = trainer_id;
  d["trinket_ids"] = _trinkets->held;
  d["used_trinket_ids"] = _trinkets->used;
  d["mask_trainer_choices"] = _trinkets->mask_choices;
  d["round"] = current_round;
  d["wins"] = current_wins;
  d["lives"] = vitals().lives;
  d["lives_lost"] = vitals().lives_lost;
  d["has_used_second_chance"] = vitals().has_used_second_chance;
  d["seed"] = seeds().current_seed;
  d["team"] = board_slots(team, TEAM_SIZE);
  d["blackboard"] = blackboard;
  return d;
}

void install_opponent_codec() {
  OpponentCodec& codec = RunData::opponent_codec();
  codec.to_opponent_dictionary = [](const RunData& run) { return run.to_opponent_dictionary(); };
  codec.from_dictionary = [](const Dict& data) { return RunData::from_dictionary(data); };
}

namespace {
const bool CODEC_INSTALLED = (install_opponent_codec(), true);
}  // namespace

}  // namespace kelvari

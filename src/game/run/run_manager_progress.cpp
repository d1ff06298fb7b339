// What follows a battle: the second chance, the event of the coming round and
// the next screen, up to the end of the run.

#include "game/run/endless_mode.h"
#include "game/run/run_manager.h"

namespace kelvari {

void RunManager::process_post_battle_progression(RunData& target_data) {
  if (target_data.current_wins >= WIN_TARGET && !target_data.is_endless_mode) return;
  const int coming_round = target_data.current_round + 1;
  const int tier = event_tier_for_round(coming_round);

  if (target_data.lives <= 0) {
    if (target_data.has_used_second_chance) return;
    target_data.has_used_second_chance = true;
    target_data.lives = RunData::SECOND_CHANCE_LIVES;
    target_data.pending_event_id = SECOND_CHANCE_EVENT_ID;
    // The round's own event follows the second chance.
    if (tier > 0)
      if (EventRef event = event_for_coming_round(target_data, tier, coming_round))
        target_data.queued_event_id = event->id;
    return;
  }
  if (tier > 0)
    if (EventRef event = event_for_coming_round(target_data, tier, coming_round))
      target_data.pending_event_id = event->id;
}

std::string RunManager::determine_post_battle_state() const {
  if (!data_) return std::string(SCREEN_RUN_SUMMARY);
  const RunData& run = *data_;
  const bool over = run.is_endless_mode ? run.lives <= 0 || run.current_round >= EndlessMode::END_ROUND
                                        : run.current_wins >= WIN_TARGET || run.lives <= 0;
  if (over) return std::string(SCREEN_RUN_SUMMARY);
  if (!run.pending_event_id.empty()) return std::string(SCREEN_EVENT);
  return std::string(SCREEN_SHOP);
}

}  // namespace kelvari

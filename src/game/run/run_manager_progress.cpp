// What follows a battle: committing its outcome on the battle's copy, the
// second chance, the event of the coming round and the next screen, up to the
// end of the run.

#include "engine/core/services.h"
#include "game/database/quoted_ids.h"
#include "game/model/ability.h"
#include "game/run/endless_mode.h"
#include "game/run/run_manager.h"
#include "game/run/run_vitals.h"
#include "game/services/user_services.h"

namespace kelvari {

// No round draws the second chance: it comes by its id.
KELVARI_QUOTE_ID(EVENT, RunManager::SECOND_CHANCE_EVENT_ID);

void RunManager::process_post_battle_progression(RunData& target_data) {
  if (target_data.current_wins >= WIN_TARGET && !target_data.is_endless_mode) return;
  const int coming_round = target_data.current_round + 1;
  const int tier = event_tier_for_round(coming_round);

  if (target_data.vitals().lives <= 0) {
    if (target_data.vitals().has_used_second_chance) return;
    target_data.vitals().has_used_second_chance = true;
    target_data.vitals().lives = RunVitals::SECOND_CHANCE_LIVES;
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
  if (!_data) return std::string(SCREEN_RUN_SUMMARY);
  const RunData& run = *_data;
  const bool over = run.is_endless_mode ? run.vitals().lives <= 0 || run.current_round >= EndlessMode::END_ROUND
                                        : run.current_wins >= WIN_TARGET || run.vitals().lives <= 0;
  if (over) return std::string(SCREEN_RUN_SUMMARY);
  if (!run.pending_event_id.empty()) return std::string(SCREEN_EVENT);
  return std::string(SCREEN_SHOP);
}

std::string RunManager::commit_battle(const RunRef& committed, const BattleCommit& battle) {
  if (!committed) return determine_post_battle_state();
  RunData& copy = *committed;
  if (battle.won)
    copy.current_wins += 1;
  else
    copy.lose_lives(RunData::lives_loss_for_round(copy.current_round));

  copy.commit_battle_damage(battle.team_damage);
  copy.gold += battle.earned_gold;
  copy.restore_battle_transforms(false);
  for (const MonsterRef& m : MonsterList(copy.team)) {
    Ability* ability = m ? m->get_ability() : nullptr;
    if (!ability) continue;
    if (battle.won)
      ability->on_victory(*m, copy);
    else
      ability->on_defeat(*m, copy);
  }
  if (battle.simulation) copy.notify_battle_end(*battle.simulation);
  copy.restore_battle_levels();
  copy.restore_battle_transforms(true);
  const std::string bonus_key(run_keys::PENDING_WIN_BONUS);
  if (copy.blackboard.contains(bonus_key)) {
    const int bonus = dict_int32(copy.blackboard, bonus_key, 0);
    copy.blackboard.erase(bonus_key);
    if (battle.won) copy.gold += bonus;
  }
  if (battle.won)
    copy.notify_battle_win();
  else
    copy.notify_battle_loss();
  copy.pending_round_start = true;
  copy.pending_battle_opponent = Dict::object();

  process_post_battle_progression(copy);
  promote_ghost_run(committed);
  gold_updated.emit(gold());
  lives_updated.emit(lives());
  wins_updated.emit(wins());

  const std::string next = determine_post_battle_state();
  if (next == SCREEN_RUN_SUMMARY) {
    // The run is settled at once, before the player has watched the battle: a
    // quit now must not leave a save that resumes a finished run. The lasso's
    // catch stays stashed in the run for an endless continuation to claim.
    if (UserServices* u = user()) u->apply_run_results(copy.current_wins);
    log_run_results();
    conclude_run_save();
  } else {
    if (battle.lasso_copy) {
      // Granted once: the stash and the armed flag go with it, or the next
      // battle would lasso again and an endless continuation grant it twice.
      copy.blackboard.erase(std::string(RunData::MAGIC_LASSO_ARMED_KEY));
      copy.blackboard.erase(std::string(RunData::DEFERRED_LASSO_KEY));
      add_monster_auto(battle.lasso_copy);
    }
    save_full();
  }
  return next;
}

std::string RunManager::finish_watched_battle() {
  const std::string next = determine_post_battle_state();
  if (_data) _data->notify_post_battle();
  if (next == SCREEN_RUN_SUMMARY) {
    end_run();
    return next;
  }
  return has_pending_reward() ? std::string(SCREEN_TRINKET_SELECT) : next;
}

std::string RunManager::continue_in_endless_mode(const RunRef& finished) {
  if (!finished) return std::string(SCREEN_RUN_SUMMARY);
  set_data(finished);
  finished->is_endless_mode = true;
  refresh_opponent_bundles(finished);
  warm_opponent_cache(finished);
  claim_deferred_lasso_copy();
  save_full();
  return has_pending_reward() ? std::string(SCREEN_TRINKET_SELECT) : std::string(SCREEN_SHOP);
}

}  // namespace kelvari

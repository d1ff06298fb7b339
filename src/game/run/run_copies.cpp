// Deep copies of a run record. Battles run on BATTLE copies, the battle screen
// keeps TEMPLATE copies as pristine inputs for replays, and FULL copies serve
// as scratch records (the ranked slate sampler). A copy shares no list,
// dictionary or creature with its original; shelf items are shared records.
// Nothing transient is copied: not the passives' private state, not the
// ledger trail (handed over explicitly), not the matched-opponent fields, not
// the gift and batch counters.

#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari {

namespace {

MonsterList copy_slots(const MonsterList& list) {
  MonsterList out;
  out.reserve(list.size());
  for (const MonsterRef& m : list) out.push_back(m ? m->duplicate_deep() : nullptr);
  return out;
}

ShelfContents copy_shelf(const ShelfContents& shelf) {
  ShelfContents out;
  out.reserve(shelf.size());
  for (const ShelfContent& slot : shelf) {
    if (const auto* m = std::get_if<MonsterRef>(&slot); m && *m)
      out.emplace_back((*m)->duplicate_deep());
    else if (const auto* item = std::get_if<ItemRef>(&slot); item && *item)
      out.emplace_back(*item);
    else
      out.emplace_back(std::monostate{});
  }
  return out;
}

}  // namespace

std::shared_ptr<RunData> RunData::duplicate_deep(CopyMode mode) const {
  RunRef copy = create();
  RunData& c = *copy;

  c.run_id = run_id;
  c.display_name = display_name;
  c.trainer_id = trainer_id;
  c.active_set_id = active_set_id;
  c.is_ranked = is_ranked;
  c.is_endless_mode = is_endless_mode;
  c.is_curated_run = is_curated_run;
  c.offline_origin = offline_origin;
  c.untrusted = untrusted;

  c.current_round = current_round;
  c.shop_rank = shop_rank.get();
  c.gold = gold;
  c.free_rerolls = free_rerolls;
  c.current_wins = current_wins;
  *c._vitals = *_vitals;
  c.pending_round_start = pending_round_start;

  c.team = copy_slots(team);
  c.bench = copy_slots(bench);
  c.overflow = copy_slots(overflow);
  c.shop_content = copy_shelf(shop_content);
  c.is_shop_frozen_next_round = is_shop_frozen_next_round;

  *c._trinkets = *_trinkets;
  c.damage_dealt_total = damage_dealt_total;
  c.monsters_ever_owned = monsters_ever_owned;

  c.event_history = event_history;
  c.pending_event_id = pending_event_id;
  c.queued_event_id = queued_event_id;
  c.pending_shop_ready_event_options = pending_shop_ready_event_options;
  c.pending_reward = pending_reward;
  c.pending_trainer_options = pending_trainer_options;
  c.pending_curated_shelves = pending_curated_shelves;

  c.pending_battle_opponent = pending_battle_opponent;
  c.searched_opponent = searched_opponent;
  c.searched_opponent_for = searched_opponent_for;
  c.match_request_for = match_request_for;
  c.faced_user_ids = faced_user_ids;
  c.faced_run_ids = faced_run_ids;
  c.faced_opponent_mmrs = faced_opponent_mmrs;
  c.prefetched_slate = prefetched_slate;
  c.slate_targets = slate_targets;
  c.slate_prefetch_complete = slate_prefetch_complete;
  *c._seeds = *_seeds;
  c.save_seq = save_seq;
  c.saved_at = saved_at;
  c.balance_version = balance_version;

  c.item_state = item_state;
  c.blackboard = blackboard;
  c.offline_trail = offline_trail;
  c.battle_trail = battle_trail;

  // Equipping a copy grants nothing again: one-time grants are guarded by the
  // run blackboard and by the live-run test.
  switch (mode) {
    case CopyMode::FULL:
      c._rebuild_active_passives(true);
      break;
    case CopyMode::BATTLE:
      c._rebuild_active_passives(false);
      break;
    case CopyMode::TEMPLATE:
      break;
  }
  return copy;
}

}  // namespace kelvari

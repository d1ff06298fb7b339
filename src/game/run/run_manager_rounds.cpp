// New runs, the start and end of a round, the round's income and the income
// forecast of the shop, and the scripted first run's schedule.

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/run/curated_run.h"
#include "game/run/run_lists.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT_ROUNDS = "RunManager";

}  // namespace

// --- The scripted first run as the run manager consults it. ---

std::vector<std::string> CuratedRunRules::initial_shelf_queue() const { return CuratedRun::initial_shelf_queue(); }

// A negative result means the key has no scheduled round; serve_authored_shelf then drops the key.
int CuratedRunRules::earliest_round_for(const std::string& key) const { return CuratedRun::earliest_round_for(key); }

bool CuratedRunRules::items_hidden_on(int round) const { return CuratedRun::items_hidden_on(round); }

// The run manager reaches the scripted run through this object instead of calling CuratedRun
// itself, so these methods only forward.
ShelfContents CuratedRunRules::build_shelf(const std::string& trainer_id, const std::string& key) const {
  return CuratedRun::build_shelf(trainer_id, key);
}

bool CuratedRunRules::merge_pair_served(const RunData& run_data) const {
  return CuratedRun::merge_pair_served(&run_data);
}

// --- New runs. ---

void RunManager::start_new_run(bool is_ranked, const std::string& set_id) {
  // Must come before the offline branch, which sets the cloud block for the new run.
  clear_save_guards();
  RunRef run = RunData::create_new();
  run->is_ranked = is_ranked;
  // An offline start marks the run itself, not just the session. From then on its full saves stay
  // local and its ledger writes are skipped, even if the session comes online later.
  if (_session_online) {
    _provider->arm_session_claim();
  } else {
    run->offline_origin = true;
    _cloud_writes_blocked = true;
  }

  std::string chosen = set_id;
  const GameDatabase* db = GameDatabase::find();
  // A missing database leads to the same fallback as an unknown set. Everything below uses the
  // corrected name, so a request for an unknown set can still become the scripted first run.
  if (!db || !db->get_set_by_id(chosen)) {
    log_warning(COMPONENT_ROUNDS, format("start_new_run: unknown set '%s' — falling back to starter.", chosen.c_str()));
    chosen = "starter";
  }
  run->active_set_id = chosen;

  UserServices* u = user();
  const auto profile = u ? u->profile() : std::nullopt;
  const AuthServices* a = auth();
  if (profile && (_session_online || (a && a->is_recovery_needed()))) {
    if (OpponentBundles* cache = opponent_cache())
      cache->refresh_stale(cache->boot_names_for(chosen, profile->ranked_mmr), this);
  }
  warm_opponent_cache(run);

  // All four conditions must hold: casual, starter set, a known profile and no games played.
  // Without a profile the run is an ordinary one, although games_played() would report zero.
  if (!is_ranked && chosen == "starter" && profile && profile->games_played == 0) {
    run->is_curated_run = true;
    run->pending_curated_shelves = Dict::array();
    for (const std::string& key : _curated->initial_shelf_queue()) run->pending_curated_shelves.push_back(key);
  }

  // The save works on the live run, so the run must be installed before save_full.
  set_data(run);
  _update_monster_indices();
  save_full();
  if (is_ranked) prefetch_ranked_slate();
}

// --- Rounds. ---

int RunManager::round_base_income(int round_no) {
  // A negative round counts as zero, and growth stops at the cap. Round 3 pays the base plus three
  // times INCOME_PER_ROUND, or the base plus MAX_ROUND_INCOME_BONUS if that is less.
  return BASE_INCOME + std::min(MAX_ROUND_INCOME_BONUS, INCOME_PER_ROUND * std::max(0, round_no));
}

void RunManager::start_round_logic() {
  // commit_battle sets this flag and the end of this method clears it, so a second call in the
  // same round, for instance after loading a save, pays no income twice.
  if (!_data || !_data->pending_round_start) return;
  RunData& run = *_data;
  // Raised first, because the hidden items, the income and the authored shelf below all go by the
  // new round.
  run.current_round += 1;
  run.shop_rank += 1;

  const bool curated_items_hidden = run.is_curated_run && _curated->items_hidden_on(run.current_round);
  Dict& bb = run.blackboard;
  // The per-round values are reset before the round-start hooks run, so what a hook writes to them
  // lasts for the round.
  bb["items_bought_this_round"] = 0;
  bb["max_items_per_round"] = curated_items_hidden ? 0 : 1;
  bb.erase("bonus_start_of_battle_repeats");
  bb["spawned_unique_items"] = Dict::array();
  bb["round_action_seq"] = 0;
  bb.erase("last_shop_item_ids");
  bb.erase("shop_rig_spent_this_round");
  bb["refill_frozen_shop"] = false;

  set_gold(run.gold + round_base_income(run.current_round));

  // The freeze lasts one round: the flag is used up and the shelf kept. No authored shelf is
  // served then; its key stays queued for a later round.
  if (run.is_shop_frozen_next_round) {
    run.is_shop_frozen_next_round = false;
    bb["refill_frozen_shop"] = true;
  } else {
    run.shop_content.clear();
    serve_authored_shelf();
  }

  run.notify_round_start();
  // A round-start hook may have replaced or dropped the live run.
  if (!_data) return;
  // Taken afresh from _data: the reference from before the hooks may name a run that no longer
  // exists.
  RunData& live = *_data;
  if (live.offline_origin || !_session_online) live.begin_offline_trail_round();
  const bool salted = live.advance_round_seed();
  if (!salted && RunSeeds::ROUND_SALT_ENABLED && !live.offline_origin)
    log_info("RoundSalt", format("round %d seeded without a salt (held '%s')", live.current_round,
                                 live.seeds().round_salt_for.c_str()));
  // Cleared before the save, or a resumed run would start the same round again.
  live.pending_round_start = false;
  live.notify_hp_changed();
  save_full();
}

// Looks only at the head of the queue, so a round gets one authored shelf at most. The caller must
// have checked that a run is live.
void RunManager::serve_authored_shelf() {
  RunData& run = *_data;
  if (!run.is_curated_run || !run.pending_curated_shelves.is_array() || run.pending_curated_shelves.empty()) return;
  const Dict& head = run.pending_curated_shelves.front();
  const std::string key = head.is_string() ? head.get<std::string>() : "";
  const int scheduled = _curated->earliest_round_for(key);
  if (scheduled < 0) {
    log_warning("CuratedRun", format("queued shelf '%s' has no scheduled round; dropping.", key.c_str()));
    run.pending_curated_shelves.erase(run.pending_curated_shelves.begin());
    return;
  }
  // A later round is fine: a shelf scheduled for round 2 but held back by a freeze is served in
  // round 3.
  if (run.current_round < scheduled) return;
  ShelfContents shelf = _curated->build_shelf(run.trainer_id, key);
  run.pending_curated_shelves.erase(run.pending_curated_shelves.begin());
  // The key is used up even if the shelf came out empty; the shop content then stays cleared.
  if (!shelf.empty()) run.shop_content = std::move(shelf);
}

void RunManager::end_round_logic() {
  if (_data) _data->notify_round_end();
}

// --- Forecast. ---

int RunManager::predicted_base_income() const { return _data ? round_base_income(_data->current_round + 1) : 0; }

int RunManager::predicted_bonus_income() const {
  if (!_data) return 0;
  int total = 0;
  // Walks all active passives, since no hook list exists for this query. The copy keeps them alive
  // and the loop valid, as each call receives the run in modifiable form.
  const std::vector<PassiveRef> passives = _data->_active_passives;
  for (const PassiveRef& passive : passives)
    if (passive) total += passive->get_predicted_round_gold(*_data);
  return total;
}

int RunManager::predicted_round_income() const { return predicted_base_income() + predicted_bonus_income(); }

}  // namespace kelvari

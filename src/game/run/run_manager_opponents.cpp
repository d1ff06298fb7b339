// Whom the player fights and who may fight the player's board: one opponent
// draw per run and round, locked in the run so that asking again (also after a
// restart) serves the same board; the wait for the server's match salt; the
// ranked slate of a master player's run; redraws of boards showing a mythical
// the player has not met; and the rules that keep a board out of the upload.

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "game/database/game_database.h"
#include "game/run/curated_run.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "RunManager";
// The cloud provider's live matchmaking switch: while off, the slate is
// sampled without first confirming a backend token.
constexpr bool LIVE_MATCHMAKING = false;

// Clears a mark when the task that set it ends, also when it unwinds because
// the scheduler cancelled it; never after its owner is gone.
class MarkClear {
 public:
  MarkClear(std::string& mark, std::string value, std::weak_ptr<const void> owner)
      : _mark(mark), _value(std::move(value)), _owner(std::move(owner)) {}
  MarkClear(const MarkClear&) = delete;
  MarkClear& operator=(const MarkClear&) = delete;
  ~MarkClear() {
    if (!_owner.expired() && _mark == _value) _mark.clear();
  }

 private:
  std::string& _mark;
  std::string _value;
  std::weak_ptr<const void> _owner;
};

bool has_entry(const Dict& table, const std::string& key) {
  const Dict* value = dict_get(table, key);
  return value && value->is_object() && !value->empty();
}

double real_now() { return Scheduler::main().time(Clock::REAL); }

}  // namespace

// --- Who the run is. ---

bool RunManager::player_is_master() const {
  const UserServices* u = user();
  return u && rank_is_master(u->profile());
}

bool RunManager::uses_ranked_slate(const RunData& run_data) const {
  return run_data.is_ranked && !run_data.is_endless_mode && player_is_master();
}

bool RunManager::has_unseen_mythical(const RunData& board) const {
  const GameDatabase* db = GameDatabase::find();
  const UserServices* u = user();
  if (!db || !u) return false;
  for (const MonsterRef& m : board.team) {
    if (!m || !m->data) continue;
    const std::string base = db->get_base_species_id(m->data->id);
    const SpeciesRef base_species = db->get_species_by_id(base);
    if (base_species && base_species->tier == RunData::MYTHICAL_TIER && !u->has_encountered_mythical(base)) return true;
  }
  return false;
}

// --- The round's opponent. ---

Task<RunRef> RunManager::get_opponent_for_current_round() {
  co_await owned_by(_lifetime.weak());
  if (!_data) co_return nullptr;
  const std::string key = _data->match_key();
  while (_opponent_search_for == key) co_await next_frame();
  const RunRef run = _data;
  if (!run || run->match_key() != key) co_return nullptr;
  if (RunRef locked = run->get_searched_opponent(key)) {
    log_info("Matchmaking", format("round %d already drew its opponent; serving the same board.", run->current_round));
    co_return locked;
  }

  _opponent_search_for = key;
  const MarkClear clear_mark(_opponent_search_for, key, _lifetime.weak());
  co_await wait_for_match_salt(run, key);
  const bool salted = !run->seeds().match_salt.empty() && run->seeds().match_salt_for == key;
  run->seeds().match_salt_used = salted ? run->seeds().match_salt : "";
  if (!salted && run->match_request_for == key)
    log_info("MatchSalt", format("round %d drew without the match salt", run->current_round));

  RunRef enemy = co_await draw_opponent(run);
  if (_opponent_search_for == key) _opponent_search_for.clear();
  if (!enemy || _data != run) co_return enemy;
  run->set_searched_opponent(key, *enemy);
  // A restart between the draw and the battle must find the same board.
  write_local_save();
  co_return enemy;
}

Task<void> RunManager::wait_for_match_salt(RunRef run, std::string key) {
  co_await owned_by(_lifetime.weak());
  if (!RunSeeds::MATCH_SALT_ENABLED || run->offline_origin || !_session_online || run->match_request_for != key ||
      !provider_is_cloud())
    co_return;
  const double started = real_now();
  while (!(run->seeds().match_salt_for == key && !run->seeds().match_salt.empty())) {
    if (real_now() - started >= MATCH_SALT_WAIT_SEC || _data != run || _session_conflicted ||
        _match_salt_settled_for == key)
      co_return;
    co_await next_frame();
  }
}

void RunManager::request_match_salt() {
  if (_data) _data->match_request_for = _data->match_key();
}

void RunManager::end_match_salt_wait(const std::string& salt_for) {
  if (!salt_for.empty()) _match_salt_settled_for = salt_for;
}

void RunManager::receive_match_salt(const std::string& salt_for, const std::string& salt) {
  if (_data && _data->adopt_match_salt(salt_for, salt)) write_local_save();
}

Task<RunRef> RunManager::draw_opponent(RunRef run) {
  co_await owned_by(_lifetime.weak());
  if (!uses_ranked_slate(*run)) co_return co_await live_draw(run->current_round, run);

  const std::string round_key = std::to_string(run->current_round);
  co_await wait_for_slate(run, round_key);
  const std::vector<int64_t> samples = run->faced_opponent_mmrs;
  const Dict* prefetched = dict_get(run->prefetched_slate, round_key);
  const bool has_board = prefetched && prefetched->is_object() && !prefetched->empty();
  RunRef enemy;
  if (has_entry(run->slate_targets, round_key) && !has_board) {
    // The slate already holds this round's rating sample; the board drawn
    // around its target adds none.
    run->_match_target = run->slate_targets[round_key];
    enemy = co_await live_draw(run->current_round, run);
    run->_match_target = Dict::object();
  } else if (has_board) {
    enemy = RunData::from_dictionary(*prefetched);
    if (enemy) {
      enemy->_rebuild_active_passives();
      enemy->adopt_matched_fields(dict_object(*prefetched, "matched"));
    }
    // The server fights a ranked battle again against the pool row it names;
    // a kept board that names none is drawn live instead.
    if (enemy && !enemy->_matched_row_id.empty()) co_return enemy;
    enemy = co_await live_draw(run->current_round, run);
  } else {
    enemy = co_await live_draw(run->current_round, run);
  }
  run->faced_opponent_mmrs = samples;
  co_return enemy;
}

Task<void> RunManager::wait_for_slate(RunRef run, std::string round_key) {
  co_await owned_by(_lifetime.weak());
  const double started = real_now();
  while (_slate_prefetch_token == run->run_id) {
    if (has_entry(run->slate_targets, round_key) || has_entry(run->prefetched_slate, round_key)) co_return;
    if (real_now() - started >= SLATE_PREFETCH_WAIT_TIMEOUT) {
      log_warning(COMPONENT, "Ranked slate prefetch slow; serving this round live while it continues.");
      co_return;
    }
    co_await next_frame();
  }
}

Task<RunRef> RunManager::live_draw(int target_round, RunRef run) {
  co_await owned_by(_lifetime.weak());
  if (CuratedRun::has_authored_enemy(run.get(), target_round)) {
    if (RunRef authored = CuratedRun::build_enemy_run(target_round, run.get())) {
      log_info("Matchmaking", format("authored curated opponent for round %d.", target_round));
      co_return authored;
    }
  }
  if (!_provider->offers(ProviderOp::GET_ENEMY_RUN_DATA)) co_return nullptr;

  RunRef served;
  std::vector<int64_t> served_samples;
  for (int draw = 1; draw <= MAX_MYTHICAL_REROLLS; ++draw) {
    const std::vector<int64_t> before = run->faced_opponent_mmrs;
    RunRef board = co_await _provider->get_enemy_run_data(target_round, run);
    if (!board) {
      // The board kept from the previous draw is served; its rating sample,
      // set aside for the redraw, counts again.
      if (served) run->faced_opponent_mmrs = served_samples;
      break;
    }
    served = board;
    if (!has_unseen_mythical(*board) || draw == MAX_MYTHICAL_REROLLS) break;
    served_samples = run->faced_opponent_mmrs;
    run->faced_opponent_mmrs = before;
  }
  co_return served;
}

// --- The ranked slate. ---

void RunManager::prefetch_ranked_slate() { run_slate_prefetch().detach(); }

Task<void> RunManager::run_slate_prefetch() {
  co_await owned_by(_lifetime.weak());
  const RunRef run = _data;
  if (!run || !uses_ranked_slate(*run) || run->slate_prefetch_complete || _slate_prefetch_token == run->run_id ||
      !_provider->offers(ProviderOp::GET_ENEMY_RUN_DATA))
    co_return;
  _slate_prefetch_token = run->run_id;
  const MarkClear clear_token(_slate_prefetch_token, run->run_id, _lifetime.weak());
  if (LIVE_MATCHMAKING) {
    const bool signed_in =
        _provider->offers(ProviderOp::HAS_AUTHENTICATED_SESSION) && co_await _provider->has_authenticated_session();
    if (!signed_in) co_return;
  }

  // Draws sample a copy, so the player's actions meanwhile do not disturb them.
  const RunRef sampler = run->duplicate_deep(RunData::CopyMode::FULL);
  std::set<int> drew_nothing;
  while (_data == run) {
    std::vector<int> open;
    for (int r = 1; r <= MAX_SLATE_ROUNDS; ++r) {
      const std::string key = std::to_string(r);
      if (!has_entry(run->slate_targets, key) && !has_entry(run->prefetched_slate, key) && !drew_nothing.count(r))
        open.push_back(r);
    }
    if (open.empty()) {
      run->slate_prefetch_complete = true;
      _slate_prefetch_token.clear();
      save_full();
      co_return;
    }
    unseeded_rng().shuffle(open);
    const int current = std::clamp(run->current_round, 1, MAX_SLATE_ROUNDS);
    if (auto it = std::find(open.begin(), open.end(), current); it != open.end()) std::rotate(open.begin(), it, it + 1);

    for (const int r : open) {
      if (_data != run) break;
      const std::string key = std::to_string(r);
      if (has_entry(run->slate_targets, key) || has_entry(run->prefetched_slate, key)) continue;
      const RunRef drawn = co_await _provider->get_enemy_run_data(r, sampler);
      if (_data != run) break;
      const bool empty_team =
          !drawn || std::none_of(drawn->team.begin(), drawn->team.end(), [](const MonsterRef& m) { return m; });
      if (empty_team || drawn->_matched_user_id.empty()) {
        drew_nothing.insert(r);
        continue;
      }
      const char* kind = drawn->_matched_user_id.starts_with(RunData::BOT_USER_PREFIX) ? "bot"
                         : !drawn->_matched_mmr_is_ranked                              ? "casual"
                                                                                       : "ranked";
      run->slate_targets[key] = Dict{{"mmr", drawn->_matched_opponent_mmr}, {"kind", kind}};
      run->record_faced_opponent_mmr(drawn->_matched_user_id, drawn->_matched_opponent_mmr, r,
                                     drawn->_matched_mmr_is_ranked);
    }
  }
}

// --- Uploads. ---

bool RunManager::upload_blocked_by_hard_counter(const RunData& run_data) const {
  if (run_data.is_endless_mode || player_is_master()) return false;
  return std::any_of(run_data.team.begin(), run_data.team.end(), [](const MonsterRef& m) {
    return m && m->data &&
           std::find(HARD_COUNTER_SPECIES.begin(), HARD_COUNTER_SPECIES.end(), m->data->id) !=
               HARD_COUNTER_SPECIES.end();
  });
}

void RunManager::upload_current_team(bool won_battle, const Dict& battle_metrics) {
  if (!_data) return;
  RunData& run = *_data;
  if (std::none_of(run.team.begin(), run.team.end(), [](const MonsterRef& m) { return m; })) {
    log_info(COMPONENT, "Skipping team upload because the team is empty.");
    return;
  }
  if (upload_blocked_by_hard_counter(run)) {
    log_info(COMPONENT, "Skipping team upload because it contains a hard counter monster.");
    return;
  }
  if (run.offline_origin || run.untrusted) return;
  _provider->upload_team(run, won_battle, "", -1, battle_metrics);
}

}  // namespace kelvari

// The round's opponent from the downloaded bundles: the run's pools, the
// ladder, the counter-weighted choice, the endless widening and the player's
// own board as the last resort. The live ladder (pocketbase_live_ladder.cpp)
// answers first only while the bundles cannot be trusted.

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/net/url.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "game/online/opponent_cache.h"
#include "game/online/opponent_choice.h"
#include "game/online/pocketbase_provider.h"
#include "game/online/server_body.h"
#include "game/run/endless_mode.h"
#include "game/run/opponent_names.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"

namespace kelvari::online {

namespace {

// Chooses between the server and the bundles on disk, then falls through stages, each taking over
// when the one before returns null. _get_enemy_from_cache checks the run's home bundle, builds the
// pools and runs the stages; _serve_from_pools is the shared core that asks the ladder, picks a
// row and rebuilds it. Rows that fail go into ctx.exclude_keys, which copies of the context share,
// so a rejection holds for the later stages too. _bundles_unreachable outlives a draw and sends
// later draws to the live ladder first until the home bundle is usable again.
constexpr std::string_view LOG = "";  // the lines name themselves
using RunRef = std::shared_ptr<RunData>;

// Without a RunManager the session counts as online, so network use is held back only when a
// manager reports being offline.
bool session_online() {
  const RunManager* manager = RunManager::find();
  return !manager || manager->session_online();
}

std::string own_display_name() {
  const std::optional<ProfileSummary> me = registered_profile();
  return me ? me->display_name : "";
}

// Marks rows that give no reason to try a round while widening: the player's own, and those
// outside the run's active set.
bool is_own_or_outside(const Dict& row, const RunData& run, const std::string& user_id) {
  return dict_str(row, "user_id") == user_id || !OpponentLadder::_row_in_set(row, run.active_set_id);
}

}  // namespace

Task<RunRef> PocketbaseProvider::get_enemy_run_data(int target_round, RunRef current_run) {
  co_await owned_by(_life);
  if (LIVE_MATCHMAKING) co_return co_await _get_enemy_live(target_round, current_run);
  co_return co_await _get_enemy_from_cache(target_round, current_run);
}

// The order of stages matters: the home bundle is settled first, because the pools are read from
// disk once and do not see a download that lands later in the draw.
Task<RunRef> PocketbaseProvider::_get_enemy_from_cache(int target_round, RunRef current_run) {
  co_await owned_by(_life);
  const RunData* run = current_run.get();
  const std::optional<ProfileSummary> profile = registered_profile();
  const int64_t player_mmr = registered_mmr_for(run);
  const int64_t ranked_mmr = profile ? profile->ranked_mmr : 1000;
  const std::vector<std::string> own = OpponentCache::bundle_names_for(run, player_mmr);
  const std::vector<std::string> cross = OpponentCache::cross_pull_names_for(run, ranked_mmr);
  const bool online = session_online();
  const AuthServices* a = auth();
  // A session waiting for auth recovery may still download bundles while offline. The live ladder
  // is stricter and is asked only when online is true.
  const bool fetchable = online || (a && a->is_recovery_needed());
  auto now_unix = [this] { return static_cast<int64_t>(std::floor(os().unix_time())); };
  // An empty name counts as usable, since there is nothing to fetch. A missing bundle is unusable
  // even while its download runs; a stale one is unusable only when no download for it is alive.
  auto unusable = [&](const std::string& name) {
    if (name.empty()) return false;
    if (!OpponentCache::has_bundle(name)) return true;
    return OpponentCache::bundle_age_sec(name, now_unix()) >= OpponentCache::HOME_MAX_AGE_SEC &&
           !OpponentCache::download_alive({name});
  };

  if (fetchable) {
    const std::string home = OpponentCache::home_name_for(run, player_mmr);
    // The draw waits for a download only if the bundles are still trusted and the last fetch of
    // this name did not fail. Otherwise each round would wait again for the same failure.
    if (unusable(home) && !_bundles_unreachable && !OpponentCache::last_fetch_failed({home})) {
      // Started, not awaited. A fetch in the process's first frames waits for them before its download
      // begins, so until the name is in flight the draw waits for the fetch itself.
      Task<std::map<std::string, std::string>> download = OpponentCache::fetch({home}, _life.weak());
      while (OpponentCache::download_alive({home}) || (!download.done() && !OpponentCache::in_flight(home)))
        co_await next_frame(_settings.scheduler);
    }
    // A home bundle that landed since (this draw's download or a later one) trusts the bundles again.
    if (_bundles_unreachable && !home.empty() && !unusable(home)) {
      _bundles_unreachable = false;
      log_info(LOG, "Matchmaking: the run's home bundle " + home + " is on disk again; serving from the bundles.");
    }
    std::vector<std::string> names = own;
    names.insert(names.end(), cross.begin(), cross.end());
    // This refresh is not awaited, and it covers the own and cross-pull bundles alike; the draw
    // goes on with what is on disk now.
    OpponentCache::refresh_stale(names, _life.weak());
    // Tested again because the wait above may have brought the bundle in. The flag set here makes
    // later draws skip that wait, and the message is logged only when the flag changes.
    if (unusable(home)) {
      if (!_bundles_unreachable)
        log_info(LOG, "Matchmaking: the run's home bundle " + home +
                          " is missing or stale and could not be downloaded; asking the live ladder first for the "
                          "rest of this session.");
      _bundles_unreachable = true;
      if (online) {
        RunRef live = co_await _get_enemy_live(target_round, current_run);
        if (live) co_return live;
        log_info(LOG, format("Matchmaking: the live ladder answered nothing at round %d either; serving from the "
                             "bundles on disk.",
                             target_round));
      }
    }
  }

  // The pools; the rows stay owned by the bundles they came from for the whole draw.
  std::vector<OpponentCache::Rows> held;
  LadderPools pools;
  for (const std::vector<std::string>* list : {&own, &cross})
    for (const std::string& name : *list) {
      OpponentCache::Rows rows = OpponentCache::pool_rows(name);
      if (!rows || rows->empty()) continue;
      // The name's prefix decides the pool, not the run's mode, so a ranked bundle pulled into a
      // casual run still lands in the ranked pool and its rows are later built as ranked.
      std::vector<const Dict*>& into = name.starts_with("ranked_") ? pools.ranked : pools.casual;
      for (size_t i = 0; i < rows->size(); ++i) into.push_back(&rows->at(i));
      // Moving the handle into held leaves the rows where they are, so the pointers just stored
      // stay valid. held must live as long as pools does.
      held.push_back(std::move(rows));
    }
  // Must follow the last push into the pools: rows added after indexing would be missing from the
  // by-round lists.
  pools.index_by_round();

  LadderContext ctx;
  ctx.balance_version = OpponentLadder::BALANCE_VERSION;
  ctx.user_id = _get_user_id();
  ctx.player_mmr = player_mmr;
  ctx.player_tier = profile && !profile->rank_tier.empty() ? profile->rank_tier : "bronze";
  ctx.runs_won = profile ? profile->runs_won : 0;
  if (run && run->_match_target.is_object()) ctx.target = run->_match_target;

  if (run && run->is_ranked && !run->is_endless_mode && online &&
      std::any_of(own.begin(), own.end(), [&](const std::string& n) { return unusable(n); })) {
    // A trial on the disk rows, made only for a ranked, non-endless run that is online and lacks a
    // usable bundle of its own. If the best the disk offers is a casual row, a bot or nothing, the
    // live ladder is asked first; if that finds nobody, the real draw below still runs on the same
    // pools.
    const LadderResult trial = OpponentLadder::pick_candidates(pools, target_round, run, ctx);
    if (trial.pool != "ranked" || trial.rung == "bots") {
      log_info(LOG, format("Matchmaking: the run's ranked bundles on disk have no ranked opponent at round %d (rung "
                           "'%s') and some never downloaded; asking the live ladder.",
                           target_round, trial.rung.c_str()));
      RunRef live = co_await _get_enemy_live(target_round, current_run);
      if (live) co_return live;
    }
  }

  RunRef enemy = co_await _serve_from_pools(pools, target_round, target_round, current_run, ctx);
  if (enemy) co_return enemy;
  if (run && run->is_endless_mode) enemy = co_await _serve_endless_widened(pools, target_round, current_run, ctx);
  if (enemy) co_return enemy;
  log_info(LOG, format("Matchmaking: no bundle rows at round %d, serving the player's own board.", target_round));
  co_return co_await _build_self_clone(run, target_round);
}

// pick_round selects the rows and target_round is the round the opponent is built for; they differ
// only while endless draws widen. ctx is a copy, but its exclude_keys is a shared pointer, so keys
// added here are seen by the caller's next stage.
Task<RunRef> PocketbaseProvider::_serve_from_pools(const LadderPools& pools, int pick_round, int target_round,
                                                   RunRef run, LadderContext ctx) {
  co_await owned_by(_life);
  for (int call = 0; call < MAX_LADDER_CALLS; ++call) {
    const LadderResult found = OpponentLadder::pick_candidates(pools, pick_round, run.get(), ctx);
    std::vector<const Dict*> items = found.items;
    if (items.empty()) co_return nullptr;
    const size_t index = matchmaking::pick_candidate(items, run.get());
    const Dict* item = items[index];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    const Dict* team = dict_get(*item, "team_data");
    if (team && matchmaking::row_reconstructs_fully(*team)) {
      const Dict copy = *item;  // the bundle's rows are never changed
      // The flag follows the pool the row came from, so a casual run that pulled a ranked row
      // passes true.
      RunRef enemy = co_await _build_enemy_from_item(copy, target_round, found.pool == "ranked", run.get());
      if (enemy) {
        const int64_t version = OpponentLadder::row_version(copy);
        const std::string patch = version != OpponentLadder::BALANCE_VERSION
                                      ? format(" [cross-patch v%lld]", static_cast<long long>(version))
                                      : "";
        const std::string board = pick_round != target_round ? format(" [board from round %d]", pick_round) : "";
        log_info(LOG, format("Matchmaking (%s): rung %s at round %d (%d candidates)%s%s.",
                             run && run->is_ranked ? "Ranked" : "Casual", found.rung.c_str(), target_round,
                             static_cast<int>(found.items.size()), patch.c_str(), board.c_str()));
        matchmaking::record_faced_opponent(run.get(), enemy.get());
        co_return enemy;
      }
    }
    log_info(LOG, "Matchmaking: skipping opponent row '" + dict_str(*item, "user_id") +
                      "' — it references content this build doesn't have.");
    // Without this the next call would start from the same seed and the same rows and could pick
    // the same row again. Each failed pass excludes one key, so the ladder can refill the
    // candidates or move down a rung, up to MAX_LADDER_CALLS times.
    ctx.exclude_keys->insert(OpponentLadder::_row_key(*item));
  }
  co_return nullptr;
}

// Relaxes the version before the round: first any version at the target round, then boards of
// other rounds, nearest first. A null run stops after the first step, because the row test below
// needs the run's set.
Task<RunRef> PocketbaseProvider::_serve_endless_widened(const LadderPools& pools, int target_round, RunRef run,
                                                        LadderContext ctx) {
  co_await owned_by(_life);
  LadderContext every = ctx;  // the exclusion list stays shared
  every.balance_version = ENDLESS_ANY_VERSION;
  RunRef enemy = co_await _serve_from_pools(pools, target_round, target_round, run, every);
  if (enemy) co_return enemy;
  if (!run) co_return nullptr;
  // Collects the rounds that hold at least one row worth trying, so the search below makes no
  // ladder calls for a round that has none.
  std::set<int64_t> rounds;
  for (const std::vector<const Dict*>* list : {&pools.casual, &pools.ranked})
    for (const Dict* row : *list)
      if (row && row->is_object() && !is_own_or_outside(*row, *run, ctx.user_id))
        rounds.insert(OpponentLadder::row_round(*row));
  // Distance outweighs version. For round 12 the order is 11 and 13 with the run's own context, 11
  // and 13 with any version, then 10 and 14 in the same way. Rounds below the first need no bounds
  // test, since a round without rows is skipped.
  for (int distance = 1; distance < EndlessMode::END_ROUND; ++distance)
    for (const LadderContext* c : std::array<const LadderContext*, 2>{&ctx, &every})
      for (const int round : std::array<int, 2>{target_round - distance, target_round + distance}) {
        if (!rounds.contains(round)) continue;
        enemy = co_await _serve_from_pools(pools, round, target_round, run, *c);
        if (enemy) co_return enemy;
      }
  co_return nullptr;
}

// An empty display name can lead to a network wait, and item is only a reference. Callers must
// therefore keep the row alive until this finishes, through a copy or through the response body it
// lies in.
Task<RunRef> PocketbaseProvider::_build_enemy_from_item(const Dict& item, int target_round, bool mmr_is_ranked,
                                                        const RunData* run) {
  co_await owned_by(_life);
  std::string name = dict_str(item, "display_name");
  if (name.empty()) name = co_await _get_random_display_name(run);
  co_return matchmaking::enemy_from_item(item, target_round, mmr_is_ranked, name);
}

Task<RunRef> PocketbaseProvider::_build_self_clone(const RunData* run, int target_round) {
  co_await owned_by(_life);
  std::string name = own_display_name();
  if (name.empty()) name = OpponentNames::random("");
  co_return matchmaking::self_clone(run, target_round, name);
}

// Fetches the name pool on first need. A failed fetch leaves _display_names_fetched unset, so the
// next nameless row tries again; until names arrive, or while offline, OpponentNames supplies one.
Task<std::string> PocketbaseProvider::_get_random_display_name(const RunData*) {
  co_await owned_by(_life);
  if (!_display_names_fetched && session_online()) co_await _fetch_display_name_pool();
  const std::string own_name = own_display_name();
  std::string name = matchmaking::name_from_pool(_display_names, own_name);
  co_return name.empty() ? OpponentNames::random(own_name) : name;
}

Task<void> PocketbaseProvider::_fetch_display_name_pool() {
  co_await owned_by(_life);
  co_await _ensure_authenticated();
  auto page_url = [this](int64_t page) {
    return format("%s/api/collections/player_profiles/records?perPage=%d&skipTotal=1&page=%lld&fields=%s",
                  database_url().c_str(), DISPLAY_NAME_PAGE_SIZE, static_cast<long long>(page),
                  url_encode("user_data.display_name").c_str());
  };
  // Pages are drawn over the most a server may hold; a smaller server answers past its last page with nothing,
  // and then its first page serves.
  const int64_t page = unseeded_rng().randi_range(1, DISPLAY_NAME_MAX_PAGE);
  std::vector<int64_t> pages = {page};
  if (page != 1) pages.push_back(1);
  for (const int64_t p : pages) {
    RequestSlot request{"HTTPDisplayNames"};
    HttpRequest r;
    r.url = page_url(p);
    r.headers = _get_headers();
    r.timeout_sec = DISPLAY_NAME_TIMEOUT;
    const ReadResult answer = co_await await_capped(request, std::move(r));
    _record_outcome(answer.result, answer.status);
    if (answer.result != HttpResult::SUCCESS || answer.status != 200) co_return;
    // Set on the first 200 answer, before the body is read, so an empty or unreadable body does
    // not cause a new fetch for every nameless row.
    _display_names_fetched = true;
    _display_names.clear();
    const Dict body = server_body_or_null(answer.body);
    const Dict* items = body.is_object() ? dict_get(body, "items") : nullptr;
    if (!items || !items->is_array()) co_return;
    for (const Dict& item : *items) {
      if (!item.is_object()) continue;
      const Dict* user = dict_get(item, "user_data");
      const std::string name = user && user->is_object() ? dict_str(*user, "display_name") : "";
      // The limit counts bytes, not characters: a name of 43 three-byte characters has 129 bytes
      // and is left out.
      if (!name.empty() && name.size() <= 128) _display_names.push_back(name);
    }
    // A page with rows ends the search even if none of its names could be used; only an empty page
    // leads on to page 1.
    if (!items->empty()) co_return;
  }
}

}  // namespace kelvari::online

// The live ladder: the bundle ladder's rules as queries on the server's pool
// collections, for the draws whose bundles cannot be trusted. Every query runs
// on a request of its own, so two overlapping draws (the ranked prefetch beside
// a round's draw) never cancel each other. A query is retried as every guarded
// read is; one that still fails counts as no match on its rung and the ladder
// goes on, all within the draw's one deadline, so a silent server costs that
// deadline and no more. A backend judged down ends the ladder at once.

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/net/url.h"
#include "engine/core/numbers.h"
#include "game/online/live_ladder_filters.h"
#include "game/online/opponent_choice.h"
#include "game/online/pocketbase_provider.h"
#include "game/online/rest.h"
#include "game/online/server_body.h"
#include "game/run/run_data.h"

namespace kelvari::online {

namespace {

// Finds an opponent by asking the server one filter per rung, from preferred humans down to bots,
// and at last with a filter that no longer leaves the player out. _get_enemy_live chooses the
// casual or ranked walk; human_rung varies the faced clause, try_rung the version mode, and
// _try_team_filter sends the query and rebuilds a row. One shared budget passes through them all:
// once its stopped flag is set, the loops end and further queries return null without a request.
// Bot clearing is separate: it lists a collection's bot rows in full, then deletes them through a
// shared queue.
constexpr std::string_view LOG = "";  // the lines name themselves
using RunRef = std::shared_ptr<RunData>;
using live::VersionMode;
using BudgetRef = std::shared_ptr<live::Budget>;
using Modes = std::vector<VersionMode>;

// The player's side of a draw, filled once in _get_enemy_live and handed to the walks by value, so
// a walk keeps its own copy while it is suspended.
struct Who {
  int64_t mmr = 1000;
  int64_t runs_won = 0;
  std::string user_id;
  std::string tier = "bronze";
};

// Appends to its own copy of the first list, so a base list can be extended several ways: in
// live_casual, humans still has no MMR clause after lower is built from it.
std::vector<std::string> with(std::vector<std::string> clauses, const std::vector<std::string>& more) {
  clauses.insert(clauses.end(), more.begin(), more.end());
  return clauses;
}

// The faced clauses of a rung: strict, and relaxed when it differs; one empty clause for a run that faced no human.
std::vector<std::string> faced_clauses(const RunData& run) {
  const std::string strict = live::faced_strict_clause(run);
  const std::string relaxed = live::faced_relaxed_clause(run);
  // The strict clause goes in first even when it is empty, so index 0 is the strict attempt;
  // human_rung relies on this when it reads a later index as relaxed.
  std::vector<std::string> out = {strict};
  if (relaxed != strict) out.push_back(relaxed);
  return out;
}

// Asks one filter once per version mode, in list order, and returns the first opponent that could
// be built. An empty mode list sends nothing and returns null, which is how a walk can switch a
// rung off. Null does not tell a missing row from a failed query; only budget->stopped tells the
// caller that the whole draw is over.
Task<RunRef> try_rung(PocketbaseProvider& p, const char* collection, std::string filter, int round, const Modes& modes,
                      RunRef run, BudgetRef budget, bool allow_degraded = false) {
  for (size_t i = 0; i < modes.size() && !budget->stopped; ++i) {
    RunRef enemy = co_await p._try_team_filter(collection, filter, round, modes[i], run, allow_degraded, budget);
    if (!enemy) continue;
    if (i > 0)
      log_info(LOG, "Matchmaking: no same-patch opponent at this rung, matched cross-patch (" +
                        live::version_clause(modes[i]) + ").");
    co_return enemy;
  }
  co_return nullptr;
}

// A human rung once per faced clause; `on_match` logs with whether the relaxed clause matched.
template <class OnMatch>
Task<RunRef> human_rung(PocketbaseProvider& p, const char* collection, std::vector<std::string> clauses, int round,
                        const Modes& modes, RunRef run, BudgetRef budget, OnMatch on_match) {
  const std::vector<std::string> faced = faced_clauses(*run);
  // Faced clauses are the outer loop and version modes the inner one. With modes A and B the order
  // is strict A, strict B, relaxed A, relaxed B, so an opponent who passes the strict clause on
  // the second mode is preferred to a relaxed match on the first.
  for (size_t i = 0; i < faced.size() && !budget->stopped; ++i) {
    std::vector<std::string> rung = clauses;
    rung.push_back(faced[i]);
    const std::string rung_filter = live::all_of(rung);
    RunRef enemy = co_await try_rung(p, collection, rung_filter, round, modes, run, budget);
    if (enemy) {
      on_match(i > 0);
      co_return enemy;
    }
  }
  co_return nullptr;
}

std::string relaxed_note(bool relaxed) { return relaxed ? " (rematch-relaxed)" : ""; }

// Runs the casual rungs in order of preference: an optional early bot, lower-MMR humans, any
// casual human, ranked humans, humans already faced, then bots. The first match returns at once,
// so moving a rung changes who is preferred. The run must not be null, since the chance and the
// faced clauses dereference it.
Task<RunRef> live_casual(PocketbaseProvider& p, live::Walk walk, int round, RunRef run, Who who, BudgetRef budget) {
  const char* casual = PocketbaseProvider::TEAMS_COLLECTION_CASUAL;
  const char* ranked = PocketbaseProvider::TEAMS_COLLECTION_RANKED;
  const std::vector<std::string> pool = live::pool_clauses(run.get());
  const std::string round_c = live::round_clause(round);
  const std::string notq = live::not_quarantined_clause();
  const double chance = OpponentLadder::casual_bot_chance(*run, who.runs_won);
  RunRef e;
  // An empty bot_roll or a zero chance skips the rung before the generator is asked for. With a
  // chance of 0.3, a draw of 0.29 asks for a bot and a draw of 0.30 goes on to the humans. A won
  // roll does not promise a bot: when the query finds none, the walk continues below.
  if (!walk.bot_roll.empty() && chance > 0.0 && run->pick_rng(round, "bot").randf() < chance) {
    log_info(LOG, format("Matchmaking (Casual): Bot match triggered (Chance: %.2f)", chance));
    const std::string bot_filter = live::all_of(with({round_c, live::bots_clause(), notq}, pool));
    e = co_await try_rung(p, casual, bot_filter, round, walk.bot_roll, run, budget);
    if (e) co_return e;
  }
  const std::vector<std::string> humans =
      with({round_c, live::not_player_clause(who.user_id), live::humans_clause(), notq}, pool);
  const std::string any_human = live::all_of(humans);
  const std::vector<std::string> lower = with(humans, {live::lower_mmr_clause(who.mmr)});
  // Only a relaxed match is logged here, since a strict lower-MMR match is the casual walk's
  // ordinary result; the wider rungs below log either way.
  e = co_await human_rung(p, casual, lower, round, walk.humans, run, budget, [](bool relaxed) {
    if (relaxed) log_info(LOG, "Matchmaking (Casual): Rematch-relaxed lower-MMR match.");
  });
  if (e) co_return e;
  e = co_await human_rung(p, casual, humans, round, walk.humans, run, budget, [](bool relaxed) {
    log_info(LOG,
             "Matchmaking (Casual): No lower-MMR opponent, widened to any casual human" + relaxed_note(relaxed) + ".");
  });
  if (e) co_return e;
  e = co_await human_rung(p, ranked, humans, round, walk.humans, run, budget, [](bool relaxed) {
    log_info(LOG, "Matchmaking (Casual): No casual teams, falling back to ranked humans" + relaxed_note(relaxed) + ".");
  });
  if (e) co_return e;
  // An empty strict clause means the rungs above had no rematch guard to drop, so the walk goes
  // straight to the bots.
  if (!live::faced_strict_clause(*run).empty()) {
    e = co_await try_rung(p, casual, any_human, round, walk.last_resort, run, budget);
    if (e) {
      log_info(LOG, "Matchmaking (Casual): Only previously-faced humans left, dropped rematch guard.");
      co_return e;
    }
    e = co_await try_rung(p, ranked, any_human, round, walk.last_resort, run, budget);
    if (e) {
      log_info(LOG, "Matchmaking (Casual): Only previously-faced ranked humans left, dropped rematch guard.");
      co_return e;
    }
  }
  // The same clauses as the early bot roll, but asked with the last_resort modes and without a
  // roll, after every human rung has come back empty.
  const std::string bots = live::all_of(with({round_c, live::bots_clause(), notq}, pool));
  e = co_await try_rung(p, casual, bots, round, walk.last_resort, run, budget);
  if (e) {
    log_info(LOG, "Matchmaking (Casual): No humans found. Falling back to casual bot...");
    co_return e;
  }
  e = co_await try_rung(p, ranked, bots, round, walk.last_resort, run, budget);
  if (e) {
    log_info(LOG, "Matchmaking (Casual): No casual bots. Falling back to ranked bot.");
    co_return e;
  }
  co_return nullptr;
}

// Runs the ranked rungs by giving up one constraint at a time: first the MMR window, then the
// tier, then the ranked collection, then the rematch guard, and last the wish for a human. Where
// the casual walk tries casual rows before ranked ones, this walk does the reverse.
Task<RunRef> live_ranked(PocketbaseProvider& p, live::Walk walk, int round, RunRef run, Who who, BudgetRef budget) {
  const char* casual = PocketbaseProvider::TEAMS_COLLECTION_CASUAL;
  const char* ranked = PocketbaseProvider::TEAMS_COLLECTION_RANKED;
  const std::vector<std::string> pool = live::pool_clauses(run.get());
  const std::string round_c = live::round_clause(round);
  const std::string notq = live::not_quarantined_clause();
  const std::vector<std::string> humans =
      with({round_c, live::not_player_clause(who.user_id), live::humans_clause(), notq}, pool);
  // The tier clause outlasts the MMR window. A row 1500 MMR away that passes it is taken before a
  // row 50 away that fails it, because the unrestricted same-tier rung runs before the one built
  // from humans alone.
  const std::vector<std::string> same_tier = with(humans, {live::tier_clause(who.tier)});
  const std::string any_human = live::all_of(humans);
  RunRef e;
  // Round 1 starts at the widest window and later rounds widen in steps. For a player at 1200 the
  // bands are 1000 to 1400, then 700 to 1700, then 200 to 2200. Each band contains the one before
  // it, so a closer match has had its chance before a farther one can be drawn.
  const std::vector<int64_t> windows = round == 1 ? std::vector<int64_t>{1000} : std::vector<int64_t>{200, 500, 1000};
  for (size_t i = 0; i < windows.size() && !budget->stopped; ++i) {
    const int64_t w = windows[i];
    const std::vector<std::string> band = with(same_tier, {live::window_clause(who.mmr, w)});
    e = co_await human_rung(p, ranked, band, round, walk.humans, run, budget, [w](bool relaxed) {
      if (relaxed)
        log_info(LOG, format("Matchmaking (Ranked): Rematch-relaxed match within "
                             "+/-%d.",
                             static_cast<int>(w)));
    });
    if (e) co_return e;
    log_info(LOG, format(i + 1 < windows.size() ? "Matchmaking (Ranked): No same-tier match within +/-%d, widening."
                                                : "Matchmaking (Ranked): No same-tier match within +/-%d, trying "
                                                  "unrestricted.",
                         static_cast<int>(w)));
  }
  e = co_await human_rung(p, ranked, same_tier, round, walk.humans, run, budget, [](bool relaxed) {
    log_info(LOG, "Matchmaking (Ranked): Unrestricted same-tier match" + relaxed_note(relaxed) + ".");
  });
  if (e) co_return e;
  e = co_await human_rung(p, ranked, humans, round, walk.humans, run, budget, [](bool relaxed) {
    log_info(LOG, "Matchmaking (Ranked): No same-tier opponents, dropped master/non-master constraint" +
                      relaxed_note(relaxed) + ".");
  });
  if (e) co_return e;
  e = co_await human_rung(p, casual, humans, round, walk.humans, run, budget, [](bool relaxed) {
    log_info(LOG, "Matchmaking (Ranked): No ranked humans, cross-pulling casual human" + relaxed_note(relaxed) + ".");
  });
  if (e) co_return e;
  if (!live::faced_strict_clause(*run).empty()) {
    e = co_await try_rung(p, ranked, any_human, round, walk.last_resort, run, budget);
    if (e) {
      log_info(LOG, "Matchmaking (Ranked): Only previously-faced ranked humans left, dropped rematch guard.");
      co_return e;
    }
    e = co_await try_rung(p, casual, any_human, round, walk.last_resort, run, budget);
    if (e) {
      log_info(LOG, "Matchmaking (Ranked): Only previously-faced casual humans left, dropped rematch guard.");
      co_return e;
    }
  }
  const std::string bots = live::all_of(with({round_c, live::bots_clause(), notq}, pool));
  e = co_await try_rung(p, ranked, bots, round, walk.last_resort, run, budget);
  if (e) {
    log_info(LOG, "Matchmaking (Ranked): No humans found. Falling back to ranked bot...");
    co_return e;
  }
  e = co_await try_rung(p, casual, bots, round, walk.last_resort, run, budget);
  if (e) {
    log_info(LOG, "Matchmaking (Ranked): No ranked bots. Falling back to casual bot.");
    co_return e;
  }
  co_return nullptr;
}

}  // namespace

// Runs the walks in order, then two ghost queries on the run's own collection. Null comes back for
// a null run, a missing token, a stopped budget or an empty result, and _get_enemy_from_cache
// takes it as the cue to go on with the bundles.
Task<RunRef> PocketbaseProvider::_get_enemy_live(int target_round, RunRef current_run) {
  co_await owned_by(_life);
  if (!current_run) co_return nullptr;
  co_await _ensure_authenticated();
  if (_token.empty()) co_return nullptr;
  auto budget = std::make_shared<live::Budget>();
  // The clock starts after authentication, so signing in takes nothing from the ladder's time. The
  // setting is in seconds and is rounded to whole milliseconds: 2.5 puts the end 2500 ms from now.
  budget->end_ms = now_ms() + static_cast<int64_t>(std::llround(_settings.live_ladder_deadline_sec * 1000.0));

  const std::optional<ProfileSummary> profile = registered_profile();
  Who who;
  who.mmr = registered_mmr_for(current_run.get());
  who.runs_won = profile ? profile->runs_won : 0;
  who.user_id = _get_user_id();
  who.tier = profile && !profile->rank_tier.empty() ? profile->rank_tier : "bronze";
  const Dict& target = current_run->_match_target;
  // A ranked target replaces the registered MMR, so the windows centre on the target. A missing
  // mmr reads as -1 and leaves the registered value in place, while a target of 0 is accepted.
  if (current_run->is_ranked && target.is_object() && dict_str(target, "kind") == "ranked" &&
      dict_int(target, "mmr", -1) >= 0)
    who.mmr = dict_int(target, "mmr");

  const std::vector<live::Walk> walks = live::patch_parity_walks(OpponentLadder::PATCH_PARITY);
  // A later walk starts only when the whole earlier walk found nobody. The walks share one budget,
  // so a slow first walk leaves less time for the second.
  for (size_t i = 0; i < walks.size() && !budget->stopped; ++i) {
    RunRef enemy;
    if (current_run->is_ranked)
      enemy = co_await live_ranked(*this, walks[i], target_round, current_run, who, budget);
    else
      enemy = co_await live_casual(*this, walks[i], target_round, current_run, who, budget);
    if (!enemy) continue;
    if (i > 0)
      log_info(LOG, "Matchmaking: the same-patch walk of the human rungs found nobody; matched on the any-patch walk.");
    // The match is recorded here because the bundle path returns a live opponent as it is, without
    // a record of its own. The ghosts below return without this call.
    matchmaking::record_faced_opponent(current_run.get(), enemy.get());
    co_return enemy;
  }
  // A stopped budget gives null instead of a ghost, so the caller can turn to its own fallback
  // without further waiting.
  if (budget->stopped) co_return nullptr;

  log_info(LOG, "Matchmaking: No other players found. Falling back to ghost clones (self)...");
  const char* own = current_run->is_ranked ? TEAMS_COLLECTION_RANKED : TEAMS_COLLECTION_CASUAL;
  // This base has no not-player clause and no human or bot clause, so the player's own rows can
  // match, as can any other row of the round. Version mode ANY below also lets in boards of every
  // balance version.
  const std::vector<std::string> base = {live::round_clause(target_round), live::not_quarantined_clause()};
  const std::vector<VersionMode> any = {VersionMode::ANY};
  const std::string same_set = live::all_of(with(base, live::pool_clauses(current_run.get())));
  // The ghost queries are the ones that pass allow_degraded as true, so a board that cannot be
  // rebuilt in full is served here and never on a rung of the walks.
  RunRef ghost = co_await try_rung(*this, own, same_set, target_round, any, current_run, budget, true);
  if (ghost) co_return ghost;
  if (budget->stopped) co_return nullptr;
  log_info(LOG, format("Matchmaking: SAME-SET POOL EMPTY for set '%s' at round %d — serving a cross-set ghost.",
                       current_run->active_set_id.c_str(), target_round));
  const std::string any_set = live::all_of(with(base, live::pool_clauses(current_run.get(), false)));
  co_return co_await try_rung(*this, own, any_set, target_round, any, current_run, budget, true);
}

// Sends one query and tries its rows until one can be rebuilt. A bad status, an unreadable body or
// rows that all fail give null and let the ladder go on; a degraded connection or a passed
// deadline also stops the budget, which ends the draw.
Task<RunRef> PocketbaseProvider::_try_team_filter(std::string collection, std::string filter, int target_round,
                                                  live::VersionMode mode, RunRef run, bool allow_degraded,
                                                  BudgetRef budget) {
  co_await owned_by(_life);
  // A call without a budget gets one of its own, 20 seconds from now, so the code below can use it
  // without a null test.
  if (!budget) budget = std::make_shared<live::Budget>(live::Budget{now_ms() + 20000, false});
  if (budget->stopped) co_return nullptr;
  if (_health.degraded()) {
    // The shared flag is what ends the ladder. Null alone would read as no match, and the next
    // rung would ask the same degraded connection again.
    budget->stopped = true;
    log_warning(LOG, "Matchmaking: the connection is degraded; the live ladder stops here.");
    co_return nullptr;
  }
  const std::string version = live::version_clause(mode);
  const std::string full = live::all_of({filter, version});
  // The random sort makes the page a sample, so repeating a query can bring other rows. skipTotal
  // spares the server a count that is not read here. The filter has to be URL-encoded because it
  // carries spaces, quotes and operators.
  const std::string url =
      format("%s/api/collections/%s/records?filter=%s&sort=@random&perPage=%d&skipTotal=1", database_url().c_str(),
             collection.c_str(), url_encode(full).c_str(), static_cast<int>(OpponentLadder::MATCH_CANDIDATES));
  // A request of this query's own: another draw's query never cancels it.
  RequestSlot request{"HTTPGetEnemy"};
  // The epoch is noted before the wait and compared after it. If it changed meanwhile, the answer
  // belongs to an earlier state and is dropped before it can reach _record_outcome.
  const uint64_t epoch = _epoch;
  const ReadResult answer = co_await _get_with_auth_retry(request, url, budget->end_ms);
  if (_epoch != epoch) co_return nullptr;
  _record_outcome(answer.result, answer.status);
  // A SUCCESS with status 0 counts as a failure too. The budget stops only when the deadline has
  // passed; an earlier failure leaves the remaining time to the next rungs.
  if (answer.result != HttpResult::SUCCESS || answer.status == 0) {
    if (now_ms() >= budget->end_ms) budget->stopped = true;
    log_warning(LOG, format("Matchmaking: a live query failed (result %d); no match on this rung.",
                            static_cast<int>(answer.result)));
    co_return nullptr;
  }
  if (answer.status != 200) co_return nullptr;
  const Dict body = server_body_or_null(answer.body);
  const Dict* items_value = body.is_object() ? dict_get(body, "items") : nullptr;
  if (!items_value || !items_value->is_array()) co_return nullptr;

  // These pointers lead into body, which must stay alive and unchanged until the last build below
  // has finished, waits included.
  std::vector<const Dict*> items;
  for (const Dict& item : *items_value)
    if (item.is_object()) items.push_back(&item);
  const bool ranked = collection == TEAMS_COLLECTION_RANKED;
  const Dict* remembered = nullptr;
  while (!items.empty()) {
    const size_t index = matchmaking::pick_candidate(items, run.get());
    const Dict* item = items[index];
    // The row leaves the list before it is tried, so every pass shortens the list: five rows mean
    // at most five attempts.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    const Dict* team = dict_get(*item, "team_data");
    if (team && matchmaking::row_reconstructs_fully(*team)) {
      RunRef enemy = co_await _build_enemy_from_item(*item, target_round, ranked, run.get());
      if (enemy) {
        log_info(LOG, "Matchmaking: matched in '" + collection + "' with " + version + " (opponent set_id='" +
                          dict_str(*item, "set_id") + "')");
        co_return enemy;
      }
    }
    // Only the first row that fails is kept and logged. It was pick_candidate's earliest choice,
    // so it is the one served if a degraded board is allowed.
    if (!remembered) {
      remembered = item;
      log_info(LOG, "Matchmaking: skipping opponent row '" + dict_str(*item, "user_id") +
                        "' — it references content this build doesn't have.");
    }
  }
  if (!remembered || !allow_degraded) co_return nullptr;
  log_info(LOG, format("Matchmaking: last resort had no fully-rebuildable board at round %d; serving a degraded one.",
                       target_round));
  co_return co_await _build_enemy_from_item(*remembered, target_round, ranked, run.get());
}

// Runs the counted version and drops its totals.
Task<void> PocketbaseProvider::clear_bot_teams() {
  co_await owned_by(_life);
  co_await clear_bot_teams_counted();
}

// Every page is read before anything is deleted, so the deletes cannot shift
// rows past the pages still to read. The filter only narrows the pages; the
// prefix is checked here, since "~" matches anywhere in the id.
// One of the deleters that share a pool's list of bot rows.
Task<void> PocketbaseProvider::delete_bot_rows(std::shared_ptr<BotDeleteQueue> queue) {
  co_await owned_by(_life);
  while (queue->next < queue->ids.size()) {
    // The index is read and advanced with no wait after the loop's test, so deleters taking turns
    // on one thread never get the same id. With three ids and two deleters, they take 0 and 1, and
    // whichever finishes first takes 2.
    const std::string id = queue->ids[queue->next++];
    RequestSlot del{"HTTPDeleteBot"};
    HttpRequest d;
    d.method = HttpMethod::DELETE_METHOD;
    d.url = database_url() + record_path(queue->collection, id);
    d.headers = _get_headers();
    d.timeout_sec = REQUEST_TIMEOUT;
    const ReadResult answer = co_await await_capped(del, std::move(d));
    // Any other status counts as failed, even a 404 for a row that is already gone. A failed id is
    // not put back in the queue.
    if (answer.status == 200 || answer.status == 204)
      ++queue->deleted;
    else
      ++queue->failed;
  }
}

// Handles the casual collection completely before the ranked one. A page that cannot be listed
// ends the listing for that collection, but the ids already gathered are still deleted and
// complete turns false, so a caller can tell a partial clearing from a full one.
Task<PocketbaseProvider::BotClearCount> PocketbaseProvider::clear_bot_teams_counted() {
  co_await owned_by(_life);
  BotClearCount count;
  co_await _ensure_authenticated();
  for (const char* collection : std::array<const char*, 2>{TEAMS_COLLECTION_CASUAL, TEAMS_COLLECTION_RANKED}) {
    log_info(LOG, format("Cloud: Fetching bot teams in '%s' for deletion...", collection));
    std::vector<std::string> ids;
    bool listed = true;
    for (int64_t page = 1;; ++page) {
      RequestSlot request{"HTTPClearBots"};
      HttpRequest r;
      r.url = format("%s/api/collections/%s/records?filter=%s&perPage=%d&page=%lld", database_url().c_str(),
                     collection, url_encode(live::bots_clause()).c_str(), CLEAR_BOTS_PAGE_SIZE,
                     static_cast<long long>(page));
      r.headers = _get_headers();
      r.timeout_sec = REQUEST_TIMEOUT;
      const ReadResult answer = co_await await_capped(request, std::move(r));
      const Dict body = answer.status == 200 ? server_body_or_null(answer.body) : Dict();
      const Dict* items = body.is_object() ? dict_get(body, "items") : nullptr;
      if (!items || !items->is_array()) {
        log_error(LOG, format("Cloud: Listing bot teams in '%s' failed at page %lld (code %d).", collection,
                              static_cast<long long>(page), answer.status));
        listed = false;
        break;
      }
      for (const Dict& item : *items) {
        if (!item.is_object() || !OpponentLadder::_is_bot_id(dict_str(item, "user_id"))) continue;
        if (const std::string id = dict_str(item, "id"); !id.empty()) ids.push_back(id);
      }
      const int64_t pages = dict_int(body, "totalPages", -1);
      // With three pages, page 3 is the last request. A missing totalPages reads as -1, and then
      // an empty page is what ends the loop.
      if (items->empty() || (pages >= 0 && page >= pages)) break;
    }
    count.complete = count.complete && listed;
    log_info(LOG, format("Cloud: Found %d bots to delete in '%s'.", static_cast<int>(ids.size()), collection));
    auto queue = std::make_shared<BotDeleteQueue>();
    queue->collection = collection;
    queue->ids = std::move(ids);
    std::vector<Task<void>> deleters;
    // All deleters are created before the first is awaited, so their requests overlap, with at
    // most CLEAR_BOTS_IN_FLIGHT at a time. The totals are read only after every deleter has ended.
    for (int d = 0; d < CLEAR_BOTS_IN_FLIGHT; ++d) deleters.push_back(delete_bot_rows(queue));
    for (Task<void>& deleter : deleters) co_await std::move(deleter);
    count.deleted += queue->deleted;
    count.failed += queue->failed;
  }
  log_info(LOG, format("Cloud: Deleted %d bot teams (%d failed).", count.deleted, count.failed));
  co_return count;
}

}  // namespace kelvari::online

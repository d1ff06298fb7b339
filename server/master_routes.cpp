/*
 * Answers two questions for a signed-in player: its rank among the masters, and a board with the
 * top rows and those around the caller. begin_read checks the token and fetches a ladder snapshot,
 * which the request holds to its end, so that its rows and ranks agree with one another. When the
 * snapshot is marked not exact, the answers are worked out by store queries in the *_from_store
 * methods instead. Both ways give tied ratings one rank and put the caller first among its ties.
 */
#include "server/master_routes.h"

#include <algorithm>

#include "server/filter.h"
#include "server/save_guard.h"

namespace kelvari::server {

namespace {

constexpr const char* MASTERS = "rank_tier='master' && shadowed!=true";

ApiResponse store_failure(StoreStatus status) {
  if (status == StoreStatus::UNAVAILABLE) return unavailable_response();
  return error_response(503, "The database cannot be reached right now; try again shortly.");
}

// The column is what the store sorts and filters by, so it comes first; the value in user_data
// serves only when the column holds no number.
int64_t rating_of(const Dict& row) {
  const Dict* column = dict_get(row, "ranked_mmr");
  if (column && column->is_number()) return to_int(*column);
  return dict_int(dict_object(row, "user_data"), "ranked_mmr");
}

// The MASTERS filter in code form, for a row that was fetched by its owner. The two must stay in
// step, or a player could be refused here and still be counted in the ranks of others.
bool counts_as_master(const Dict& row) { return dict_str(row, "rank_tier") == "master" && !dict_bool(row, "shadowed"); }

// Masters rated above `rating`.
StoreStatus count_above(RecordStore& store, const CollectionSpec& spec, int64_t rating, int64_t& above) {
  std::string filter = MASTERS;
  filter += " && ranked_mmr>" + std::to_string(rating);
  ListResult result;
  const StoreStatus status = list_where(store, spec, filter, 0, result, {}, true);
  above = std::max<int64_t>(0, result.total);
  return status;
}

// The caller's profile row: the one its account owns.
StoreStatus own_profile(RecordStore& store, const CollectionSpec& spec, const std::string& account, Dict& out) {
  // Not narrowed to masters, so callers have to test the row with counts_as_master.
  ListQuery mine;
  mine.owner = account;
  mine.per_page = 1;
  mine.skip_total = true;
  ListResult found;
  const StoreStatus status = store.list(spec, mine, found);
  if (status != StoreStatus::OK) return status;
  if (found.items.empty()) return StoreStatus::NOT_FOUND;
  out = std::move(found.items[0]);
  return StoreStatus::OK;
}

Dict board_row(const Dict& row, int64_t rank, const std::string& my_id) {
  const Dict user_data = dict_object(row, "user_data");
  return Dict{{"rank", rank},
              {"name", clean_display_name(dict_str(user_data, "display_name"))},
              {"ranked_mmr", rating_of(row)},
              {"runs_won", dict_int(user_data, "runs_won")},
              {"games_played", dict_int(user_data, "games_played")},
              {"me", dict_str(row, "id") == my_id}};
}

// Rows in rating order (best first), the first of which has rank
// `first_rank`: equal ratings share a rank, the next takes its place number.
Dict ranked_rows(const std::vector<Dict>& rows, int64_t first_rank, int64_t first_place, const std::string& my_id) {
  Dict out = Dict::array();
  int64_t rank = first_rank;
  for (size_t i = 0; i < rows.size(); ++i) {
    // With first rank and first place both 1, ratings 1700, 1700, 1600 get ranks 1, 1, 3.
    if (i > 0 && rating_of(rows[i]) != rating_of(rows[i - 1])) rank = first_place + static_cast<int64_t>(i);
    out.push_back(board_row(rows[i], rank, my_id));
  }
  return out;
}

}  // namespace

MasterRoutes::MasterRoutes(const Schema& schema, RecordStore& store, RecordApi& api)
    : _schema(schema), _store(store), _api(api) {
  // Without the collection the ladder stays null, and begin_read then answers 500 to both routes.
  if (const CollectionSpec* profiles = _schema.find("player_profiles"))
    _ladder = std::make_unique<MasterLadder>(*profiles, _store, api.clock());
}

// An empty result means go on, with `read` filled in; otherwise it holds the response to send. The
// token is checked first, so a request without a valid one never makes the ladder read the store.
std::optional<ApiResponse> MasterRoutes::begin_read(const ApiRequest& request, MasterRead& read) {
  std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return error_response(401, "The request requires a valid player token.");
  read.caller = std::move(*caller);
  read.profiles = _schema.find("player_profiles");
  if (!read.profiles || !_ladder) return error_response(500, "The schema lacks the profiles.");
  const StoreStatus status = _ladder->current(read.ladder);
  if (status != StoreStatus::OK) return store_failure(status);
  return std::nullopt;
}

void MasterRoutes::add_routes(RouteTable& table) {
  table.add("GET", std::string(MASTER_RANK_PATH), RouteThread::WORKERS, "the caller's place among the masters",
            [this](const ApiRequest& r) { return rank(r); });
  table.add("GET", std::string(MASTER_LEADERBOARD_PATH), RouteThread::WORKERS,
            "the top masters and those around the caller", [this](const ApiRequest& r) { return leaderboard(r); });
}

ApiResponse MasterRoutes::rank(const ApiRequest& request) {
  MasterRead read;
  if (std::optional<ApiResponse> refused = begin_read(request, read)) return std::move(*refused);
  const Caller* caller = &read.caller;
  const MasterSnapshot* ladder = read.ladder.get();
  if (!ladder->exact) return rank_from_store(*read.profiles, *caller);
  size_t at = 0;
  ApiResponse out;
  // find sets `at` only on success, and the rank is looked up only then; a player who is not on
  // the ladder gets 0.
  out.body = Dict{{"rank", ladder->find(caller->id, at) ? ladder->ranks[at] : 0}};
  return out;
}

ApiResponse MasterRoutes::leaderboard(const ApiRequest& request) {
  MasterRead read;
  if (std::optional<ApiResponse> refused = begin_read(request, read)) return std::move(*refused);
  const Caller* caller = &read.caller;
  const MasterSnapshot* ladder = read.ladder.get();
  if (!ladder->exact) return leaderboard_from_store(*read.profiles, *caller);
  size_t at = 0;
  const MasterPlace* mine = ladder->find(caller->id, at);
  if (!mine) return error_response(403, "The leaderboard is for master players.");

  const std::vector<MasterPlace>& places = ladder->places;
  auto row = [&](size_t i) {
    const MasterPlace& p = places[i];
    return Dict{{"rank", ladder->ranks[i]},       {"name", p.name}, {"ranked_mmr", p.rating}, {"runs_won", p.runs_won},
                {"games_played", p.games_played}, {"me", i == at}};
  };
  // The caller stands first among its ties: the masters above it, then the
  // caller, then the rest of its ties and the masters below.
  const size_t first_tied = ladder->first_of_tie(at);
  Dict around = Dict::array();
  // The subtraction is capped at first_tied, since a size_t would wrap round below zero; for a
  // caller in first place the loop adds nothing.
  for (size_t i = first_tied - std::min<size_t>(first_tied, AROUND_EACH_SIDE); i < first_tied; ++i)
    around.push_back(row(i));
  around.push_back(row(at));
  size_t after = 0;
  // Ties and lower masters share one allowance of AROUND_EACH_SIDE rows; the caller's own row is
  // already in the list and uses none of it.
  for (size_t i = first_tied; i < places.size() && after < static_cast<size_t>(AROUND_EACH_SIDE); ++i) {
    if (i == at) continue;
    around.push_back(row(i));
    ++after;
  }
  Dict top = Dict::array();
  for (size_t i = 0; i < places.size() && i < static_cast<size_t>(TOP_ROWS); ++i) top.push_back(row(i));

  ApiResponse out;
  out.body = Dict{{"me", Dict{{"rank", ladder->ranks[at]}, {"ranked_mmr", mine->rating}}},
                  {"around", std::move(around)},
                  {"top", std::move(top)}};
  return out;
}

ApiResponse MasterRoutes::rank_from_store(const CollectionSpec& profiles, const Caller& caller) {
  Dict mine;
  StoreStatus status = own_profile(_store, profiles, caller.id, mine);
  ApiResponse out;
  // Having no profile and not being a master both give the rank 0, as on the ladder; these cases
  // are settled before other statuses are treated as store failures.
  if (status == StoreStatus::NOT_FOUND || (status == StoreStatus::OK && !counts_as_master(mine))) {
    out.body = Dict{{"rank", 0}};
    return out;
  }
  if (status != StoreStatus::OK) return store_failure(status);
  int64_t above = 0;
  status = count_above(_store, profiles, rating_of(mine), above);
  if (status != StoreStatus::OK) return store_failure(status);
  out.body = Dict{{"rank", above + 1}};
  return out;
}

ApiResponse MasterRoutes::leaderboard_from_store(const CollectionSpec& profiles, const Caller& caller) {
  Dict mine;
  StoreStatus status = own_profile(_store, profiles, caller.id, mine);
  if (status == StoreStatus::NOT_FOUND || (status == StoreStatus::OK && !counts_as_master(mine)))
    return error_response(403, "The leaderboard is for master players.");
  if (status != StoreStatus::OK) return store_failure(status);

  const int64_t rating = rating_of(mine);
  const std::string my_id = dict_str(mine, "id");
  const std::string r = std::to_string(rating);
  const std::string masters(MASTERS);
  // Every read is a range of the rating index; pages hold a few rows and
  // counts read the index alone. Ties are ordered by nothing: they share a
  // rank, and the caller comes first among them.
  enum { TOP, ABOVE, TIES, BELOW, HIGHER, EQUAL, READS };
  // Both vectors get their full size up front because each query keeps a pointer to its parsed
  // filter; growing `parsed` later could leave those pointers dangling.
  std::vector<BatchRead> reads(READS);
  std::vector<FilterParse> parsed(READS);
  auto setup = [&](int at, const std::string& filter, std::vector<SortKey> sort, int64_t limit, bool count) {
    parsed[static_cast<size_t>(at)] = parse_filter(filter);
    BatchRead& read = reads[static_cast<size_t>(at)];
    read.spec = &profiles;
    read.query.filter = &parsed[static_cast<size_t>(at)].root;
    read.query.sort = std::move(sort);
    read.query.per_page = limit;
    read.query.skip_total = !count;
    return parsed[static_cast<size_t>(at)].ok;
  };
  bool ok = setup(TOP, masters, {{"ranked_mmr", true}}, TOP_ROWS, false);
  // One more above than shown: it tells whether the farthest shown shares its rating with rows beyond.
  ok = ok && setup(ABOVE, masters + " && ranked_mmr>" + r, {{"ranked_mmr", false}}, AROUND_EACH_SIDE + 1, false);
  ok = ok &&
       setup(TIES, masters + " && ranked_mmr=" + r + " && id!=" + filter_literal(my_id), {}, AROUND_EACH_SIDE, false);
  ok = ok && setup(BELOW, masters + " && ranked_mmr<" + r, {{"ranked_mmr", true}}, AROUND_EACH_SIDE, false);
  // Limit 0 with a count: this read and the next bring totals, not rows.
  ok = ok && setup(HIGHER, masters + " && ranked_mmr>" + r, {}, 0, true);
  ok = ok && setup(EQUAL, masters + " && ranked_mmr=" + r, {}, 0, true);
  if (!ok) return error_response(500, "Something went wrong while serving the request.");
  _store.read_batch(reads);
  for (const BatchRead& read : reads)
    if (read.status != StoreStatus::OK) return store_failure(read.status);

  const int64_t higher = std::max<int64_t>(0, reads[HIGHER].page.total);
  // The caller is itself one of the equals, so the count is held to at least 1 even if its profile
  // changed between the reads.
  const int64_t equal = std::max<int64_t>(1, reads[EQUAL].page.total);
  const int64_t my_rank = higher + 1;
  std::vector<Dict>& above = reads[ABOVE].page.items;  // nearest first
  int64_t first_rank = 1;                              // every master above is in the window
  if (above.size() > static_cast<size_t>(AROUND_EACH_SIDE)) {
    // The extra row is taken off before the rest are shown. With 10 masters higher and 3 rows
    // kept, the farthest shown has place 10 - 3 + 1 = 8.
    const Dict beyond_window = above.back();
    above.pop_back();
    first_rank = higher - static_cast<int64_t>(above.size()) + 1;
    // If the row beyond has the same rating, the tie begins farther up, where only a count can
    // tell: with 5 masters rated above the tie, the rank is 6 and not 8.
    if (rating_of(beyond_window) == rating_of(above.back())) {
      int64_t beyond = 0;
      status = count_above(_store, profiles, rating_of(above.back()), beyond);
      if (status != StoreStatus::OK) return store_failure(status);
      first_rank = beyond + 1;
    }
  }
  Dict around = Dict::array();
  // Walked backwards, to list the best first. For 3 higher masters rated 1710, 1720, 1720 from the
  // nearest outwards, the places are 1, 2, 3 and the ranks 1, 1, 3.
  for (size_t i = above.size(); i-- > 0;) {
    const int64_t place = higher - static_cast<int64_t>(i);  // 1-based
    const bool same = i + 1 < above.size() && rating_of(above[i]) == rating_of(above[i + 1]);
    const int64_t rank = i + 1 == above.size() ? first_rank : same ? dict_int(around.back(), "rank") : place;
    around.push_back(board_row(above[i], rank, my_id));
  }
  around.push_back(board_row(mine, my_rank, my_id));
  // The cap is the rows above, the caller and one side's allowance, so ties use that allowance
  // first and the masters below get what is left.
  for (size_t i = 0; i < reads[TIES].page.items.size() && around.size() < above.size() + 1 + AROUND_EACH_SIDE; ++i)
    around.push_back(board_row(reads[TIES].page.items[i], my_rank, my_id));
  // With 4 higher and 3 equal, the next rank is 8, whether or not all the ties were shown; lower
  // masters rated 1600, 1600, 1590 then get 8, 8, 10.
  const int64_t below_first = higher + equal + 1;
  const std::vector<Dict>& below = reads[BELOW].page.items;
  for (size_t i = 0; i < below.size() && around.size() < above.size() + 1 + AROUND_EACH_SIDE; ++i) {
    const bool same = i > 0 && rating_of(below[i]) == rating_of(below[i - 1]);
    const int64_t rank = i == 0 ? below_first
                         : same ? dict_int(around.back(), "rank")
                                : below_first + static_cast<int64_t>(i);
    around.push_back(board_row(below[i], rank, my_id));
  }

  ApiResponse out;
  out.body = Dict{{"me", Dict{{"rank", my_rank}, {"ranked_mmr", rating}}},
                  {"around", std::move(around)},
                  {"top", ranked_rows(reads[TOP].page.items, 1, 1, my_id)}};
  return out;
}

}  // namespace kelvari::server

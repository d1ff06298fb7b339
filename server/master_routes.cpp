#include "server/master_routes.h"

#include <algorithm>

#include "server/filter.h"
#include "server/save_guard.h"

namespace kelvari::server {

namespace {

constexpr const char* MASTERS = "rank_tier='master' && shadowed!=true";

ApiResponse failure(int status, std::string_view message) {
  ApiResponse out;
  out.status = status;
  out.body = {{"code", status}, {"message", message}, {"data", Dict::object()}};
  return out;
}

ApiResponse store_failure(StoreStatus status) {
  ApiResponse out = failure(503, "The database cannot be reached right now; try again shortly.");
  if (status == StoreStatus::UNAVAILABLE) out.retry_after_seconds = 5;
  return out;
}

std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

int64_t rating_of(const Dict& row) {
  const Dict* column = dict_get(row, "ranked_mmr");
  if (column && column->is_number()) return to_int(*column);
  return dict_int(dict_object(row, "user_data"), "ranked_mmr");
}

bool counts_as_master(const Dict& row) { return dict_str(row, "rank_tier") == "master" && !dict_bool(row, "shadowed"); }

StoreStatus query(RecordStore& store, const CollectionSpec& spec, const std::string& filter, std::vector<SortKey> sort,
                  int64_t limit, bool count, ListResult& out) {
  FilterParse parsed = parse_filter(filter);
  if (!parsed.ok) return StoreStatus::FAILED;
  ListQuery q;
  q.filter = &parsed.root;
  q.sort = std::move(sort);
  q.per_page = limit;
  q.skip_total = !count;
  return store.list(spec, q, out);
}

// Masters rated above `rating`.
StoreStatus count_above(RecordStore& store, const CollectionSpec& spec, int64_t rating, int64_t& above) {
  ListResult result;
  const StoreStatus status =
      query(store, spec, std::string(MASTERS) + " && ranked_mmr>" + std::to_string(rating), {}, 1, true, result);
  above = std::max<int64_t>(0, result.total);
  return status;
}

// The caller's profile row: the one its account owns.
StoreStatus own_profile(RecordStore& store, const CollectionSpec& spec, const std::string& account, Dict& out) {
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

// Rows in rating order (best first, ties by id), the first of which has rank
// `first_rank`: equal ratings share a rank, the next takes its place number.
Dict ranked_rows(const std::vector<Dict>& rows, int64_t first_rank, int64_t first_place, const std::string& my_id) {
  Dict out = Dict::array();
  int64_t rank = first_rank;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && rating_of(rows[i]) != rating_of(rows[i - 1])) rank = first_place + static_cast<int64_t>(i);
    out.push_back(board_row(rows[i], rank, my_id));
  }
  return out;
}

}  // namespace

MasterRoutes::MasterRoutes(const Schema& schema, RecordStore& store, RecordApi& api)
    : _schema(schema), _store(store), _api(api) {}

ApiResponse MasterRoutes::rank(const ApiRequest& request) {
  const std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return failure(401, "The request requires a valid player token.");
  const CollectionSpec* profiles = _schema.find("player_profiles");
  if (!profiles) return failure(500, "The schema lacks the profiles.");
  Dict mine;
  StoreStatus status = own_profile(_store, *profiles, caller->id, mine);
  ApiResponse out;
  if (status == StoreStatus::NOT_FOUND || (status == StoreStatus::OK && !counts_as_master(mine))) {
    out.body = Dict{{"rank", 0}};
    return out;
  }
  if (status != StoreStatus::OK) return store_failure(status);
  int64_t above = 0;
  status = count_above(_store, *profiles, rating_of(mine), above);
  if (status != StoreStatus::OK) return store_failure(status);
  out.body = Dict{{"rank", above + 1}};
  return out;
}

ApiResponse MasterRoutes::leaderboard(const ApiRequest& request) {
  const std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return failure(401, "The request requires a valid player token.");
  const CollectionSpec* profiles = _schema.find("player_profiles");
  if (!profiles) return failure(500, "The schema lacks the profiles.");
  Dict mine;
  StoreStatus status = own_profile(_store, *profiles, caller->id, mine);
  if (status == StoreStatus::NOT_FOUND || (status == StoreStatus::OK && !counts_as_master(mine)))
    return failure(403, "The leaderboard is for master players.");
  if (status != StoreStatus::OK) return store_failure(status);

  const int64_t rating = rating_of(mine);
  const std::string my_id = dict_str(mine, "id");
  const std::string id = literal(my_id);
  const std::string r = std::to_string(rating);
  const std::string masters(MASTERS);
  // Reads that lock nothing: one snapshot of the ladder is all a view needs.
  std::vector<BatchRead> reads(4);
  auto setup = [&](BatchRead& read, const std::string& filter, std::vector<SortKey> sort, int64_t limit, bool count,
                   FilterParse& parsed) {
    parsed = parse_filter(filter);
    read.spec = profiles;
    read.query.filter = &parsed.root;
    read.query.sort = std::move(sort);
    read.query.per_page = limit;
    read.query.skip_total = !count;
    return parsed.ok;
  };
  FilterParse top_f, above_f, below_f, higher_f, ties_f;
  bool ok = setup(reads[0], masters, {{"ranked_mmr", true}, {"id", false}}, TOP_ROWS, false, top_f);
  ok = ok && setup(reads[1], masters + " && (ranked_mmr>" + r + " || (ranked_mmr=" + r + " && id<" + id + "))",
                   {{"ranked_mmr", false}, {"id", true}}, AROUND_EACH_SIDE, true, above_f);
  ok = ok && setup(reads[2], masters + " && (ranked_mmr<" + r + " || (ranked_mmr=" + r + " && id>" + id + "))",
                   {{"ranked_mmr", true}, {"id", false}}, AROUND_EACH_SIDE, false, below_f);
  ok = ok && setup(reads[3], masters + " && ranked_mmr>" + r, {}, 1, true, higher_f);
  if (!ok) return failure(500, "Something went wrong while serving the request.");
  _store.read_batch(reads);
  for (const BatchRead& read : reads)
    if (read.status != StoreStatus::OK) return store_failure(read.status);

  const int64_t higher = std::max<int64_t>(0, reads[3].page.total);
  const int64_t my_rank = higher + 1;
  // Place numbers count every master before, ties broken by id.
  const int64_t my_place = std::max<int64_t>(0, reads[1].page.total);

  std::vector<Dict> window(reads[1].page.items.rbegin(), reads[1].page.items.rend());
  const int64_t first_place = my_place - static_cast<int64_t>(window.size());
  window.push_back(mine);
  for (Dict& row : reads[2].page.items) window.push_back(std::move(row));
  int64_t first_rank = my_rank;
  if (rating_of(window.front()) != rating) {
    int64_t above_first = 0;
    status = count_above(_store, *profiles, rating_of(window.front()), above_first);
    if (status != StoreStatus::OK) return store_failure(status);
    first_rank = above_first + 1;
  }

  ApiResponse out;
  out.body = Dict{{"me", Dict{{"rank", my_rank}, {"ranked_mmr", rating}}},
                  {"around", ranked_rows(window, first_rank, first_place + 1, my_id)},
                  {"top", ranked_rows(reads[0].page.items, 1, 1, my_id)}};
  return out;
}

}  // namespace kelvari::server

/*
 * Computes balance figures for administrators from the stored team, run and trainer selection rows
 * of one game version. serve() checks the caller and the version, lets one request at a time
 * through, runs the route's aggregate and then trims the answer to its size bound. An aggregate
 * reads its rows through Request::each_row(), sums them in ordered maps keyed by mode and rating
 * bucket, and turns the maps into JSON rows. The Request carries the row budget, the truncation
 * flag, the skipped count and the last store status through all of this. Row content is treated as
 * player input: what cannot be read is counted as skipped and does not fail the request.
 */
#include "server/dashboard_routes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "server/filter.h"

namespace kelvari::server {

namespace {

// The order in which each_row() reads: when the row budget is short, casual rows are the ones left
// unread.
constexpr const char* MODES[] = {"ranked", "casual"};
constexpr int64_t BUCKET_BOUNDARIES[] = {1000, 1400, 1800, 2200, 2600, 3000};
constexpr int64_t MAX_VERSION = int64_t{1} << 40;
constexpr int64_t MAX_ROUND = 1000;
constexpr int64_t MAX_LEVEL = 1000;
constexpr int64_t MAX_CHOICE_INDEX = 31;
constexpr int64_t MAX_RUN_WINS = 1000;
constexpr int BUSY_RETRY_SECONDS = 2;
// Room kept under the answer bound for the flags added after the cut.
constexpr int64_t ANSWER_SLACK_BYTES = 64;

using RowFn = std::function<void(const Dict& row, const std::string& mode)>;

ApiResponse store_failure(StoreStatus status) {
  if (status == StoreStatus::UNAVAILABLE) return unavailable_response();
  return error_response(503, "The database cannot be reached right now; try again shortly.");
}

// Allows an optional minus and at most 15 digits, so the std::stoll in whole_param() can neither
// throw nor overflow on text that passes here.
bool whole_text(std::string_view text) {
  size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == at || text.size() - at > 15) return false;
  for (; at < text.size(); ++at)
    if (text[at] < '0' || text[at] > '9') return false;
  return true;
}

// The query parameter `name` as a whole number from `lo` to `hi`, or its
// fallback when it is absent and has one; else the refusal, naming it.
std::optional<ApiResponse> whole_param(const ApiRequest& request, const std::string& name, int64_t lo, int64_t hi,
                                       std::optional<int64_t> fallback, int64_t& out) {
  auto it = request.query.find(name);
  // Only an absent parameter takes the fallback. One that is present but malformed or out of range
  // is refused, and so is an absent one without a fallback, such as "version".
  if (it == request.query.end() && fallback) {
    out = *fallback;
    return std::nullopt;
  }
  if (it != request.query.end() && whole_text(it->second)) {
    out = std::stoll(it->second);
    if (out >= lo && out <= hi) return std::nullopt;
  }
  return error_response(400,
                        "\"" + name + "\" must be a whole number from " + std::to_string(lo) + " to " +
                            std::to_string(hi) + ".",
                        Dict{{"parameter", name}});
}

// Reads a parameter that must be one of `choices`. An absent one takes the first entry, so the
// order of the list sets the default and the list must not be empty.
std::optional<ApiResponse> choice_param(const ApiRequest& request, const std::string& name,
                                        const std::vector<std::string>& choices, std::string& out) {
  auto it = request.query.find(name);
  if (it == request.query.end()) {
    out = choices.front();
    return std::nullopt;
  }
  if (std::find(choices.begin(), choices.end(), it->second) != choices.end()) {
    out = it->second;
    return std::nullopt;
  }
  std::string list;
  for (const std::string& choice : choices) list += (list.empty() ? "\"" : ", \"") + choice + "\"";
  return error_response(400, "\"" + name + "\" must be one of " + list + ".", Dict{{"parameter", name}});
}

// True for a non-empty string of at most MAX_ID_BYTES bytes. The bound keeps long texts sent by
// players from becoming map keys.
bool short_id(const Dict* value) {
  return value && value->is_string() && !value->get_ref<const std::string&>().empty() &&
         value->get_ref<const std::string&>().size() <= DashboardRoutes::MAX_ID_BYTES;
}

// A whole number from `lo` to `hi`, as a player's record holds it.
std::optional<int64_t> whole_in(const Dict* value, int64_t lo, int64_t hi) {
  if (!value || !is_number(*value)) return std::nullopt;
  const double real = to_real(*value);
  // The range is checked while the value is still a double, so the cast below cannot overflow. 3
  // and 3.0 both pass; 3.5, infinities and NaN do not.
  if (!std::isfinite(real) || real != std::floor(real) || real < static_cast<double>(lo) ||
      real > static_cast<double>(hi))
    return std::nullopt;
  return static_cast<int64_t>(real);
}

// Reads a measurement where zero stands for "none": a missing, non-numeric, infinite, zero or
// negative value all come back as 0.
double positive_real(const Dict* value) {
  if (!value || !is_number(*value)) return 0.0;
  const double real = to_real(*value);
  return std::isfinite(real) && real > 0.0 ? real : 0.0;
}

// The distinct ids of a list a player sent. A list that is not one, or that
// is too long to be the game's, is not trusted at all; an entry that is no
// short text, or repeats one before it, is left out. Each counts as skipped.
std::vector<std::string> id_list(const Dict* list, int64_t& skipped) {
  std::vector<std::string> out;
  if (!list || list->is_null()) return out;
  if (!list->is_array() || list->size() > DashboardRoutes::MAX_LIST_ENTRIES) {
    ++skipped;
    return out;
  }
  for (const Dict& entry : *list) {
    // The search through `out` is linear, which stays cheap because the list length was bounded
    // above. Dropping repeats lets callers count an id once per row.
    if (!short_id(&entry) || std::find(out.begin(), out.end(), entry.get<std::string>()) != out.end()) {
      ++skipped;
      continue;
    }
    out.push_back(entry.get<std::string>());
  }
  return out;
}

// An id field a player sent: "" when absent; a field that is no short text
// counts as skipped and reads as absent.
std::string id_field(const Dict& row, std::string_view key, int64_t& skipped) {
  const Dict* value = dict_get(row, key);
  if (!value || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty())) return {};
  if (short_id(value)) return value->get<std::string>();
  ++skipped;
  return {};
}

// Sorts the caller's vector in place and averages the two middle values of an even count: {4, 1,
// 3, 2} gives 2.5. An empty vector gives 0.
double median_of(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

double mean_of(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// Starts an output row with the two columns that the mode and bucket groupings share; callers add
// their own to it.
Dict row_of(const std::string& mode, int64_t bucket) { return Dict{{"mode", mode}, {"mmr_bucket", bucket}}; }

// One statistics row as the figures read it.
struct Slot {
  std::string species;
  int64_t level = 1;
  bool shiny = false;
};
// One "team_stats" row after its checks. `slots` keeps repeated creatures while `species` holds
// each id once, so per-slot and per-board counts can both be taken from it. `bucket` is -1 when
// the rating is unknown.
struct Board {
  int64_t round = 0;
  int64_t bucket = -1;
  bool won = false;
  double power = 0.0;     // 0: not measured
  double duration = 0.0;  // seconds; 0: not recorded
  std::string set_id;
  bool parsed = false;  // the team content could be read
  std::vector<Slot> slots;
  std::vector<std::string> species;  // distinct, in board order
  std::string trainer;
  std::vector<std::string> trinkets;
};

// False when the row cannot be placed at all (no whole round): skipped.
// A board the row holds but that cannot be read leaves `parsed` false.
bool read_board(const Dict& row, Board& out, int64_t& skipped) {
  const std::optional<int64_t> round = whole_in(dict_get(row, "round"), 1, MAX_ROUND);
  if (!round) {
    ++skipped;
    return false;
  }
  out.round = *round;
  out.bucket = dashboard_mmr_bucket(dict_get(row, "mmr"));
  out.won = dict_bool(row, "won");
  out.power = positive_real(dict_get(row, "power_level"));
  out.duration = positive_real(dict_get(row, "battle_duration"));
  // From here on a bad field adds to `skipped` but the row stays in use, so one row can raise the
  // count several times.
  out.set_id = id_field(row, "set_id", skipped);
  const Dict* team = dict_get(row, "team_data");
  const Dict* board = team && team->is_object() ? dict_get(*team, "board") : nullptr;
  if (!board || !board->is_array() || board->size() > DashboardRoutes::MAX_LIST_ENTRIES) return true;
  // Set before the entries are read: a board with unreadable entries still counts as parsed and
  // keeps the slots that could be read.
  out.parsed = true;
  for (const Dict& entry : *board) {
    if (!entry.is_object()) {
      if (!entry.is_null()) ++skipped;
      continue;
    }
    const Dict* species = dict_get(entry, "species_id");
    if (!species || (species->is_string() && species->get_ref<const std::string&>().empty())) continue;  // empty slot
    const Dict* level = dict_get(entry, "level");
    // A missing level reads as 1. A level that is present but not a whole number from 1 to
    // MAX_LEVEL drops the slot and counts it as skipped.
    const std::optional<int64_t> whole_level = level ? whole_in(level, 1, MAX_LEVEL) : std::optional<int64_t>(1);
    if (!short_id(species) || !whole_level) {
      ++skipped;
      continue;
    }
    const Dict* shiny = dict_get(entry, "is_shiny");
    // The shiny flag is accepted as a boolean or as a number, where anything but zero means true;
    // other types read as false.
    Slot slot{species->get<std::string>(), *whole_level,
              shiny && (shiny->is_boolean() ? shiny->get<bool>() : is_number(*shiny) && to_real(*shiny) != 0.0)};
    if (std::find(out.species.begin(), out.species.end(), slot.species) == out.species.end())
      out.species.push_back(slot.species);
    out.slots.push_back(std::move(slot));
  }
  // Reached only for a readable board, so `team` is known to be an object here. For an unparsed
  // board the trainer and trinkets stay empty.
  out.trainer = id_field(*team, "trainer_id", skipped);
  out.trinkets = id_list(dict_get(*team, "trinket_ids"), skipped);
  return true;
}

// One run log of "run_results" as the figures read it; nothing (skipped)
// without a whole number of wins.
struct RunLog {
  int64_t bucket = -1;
  int64_t wins = 0;
  bool won = false;  // reached the win target
};
std::optional<RunLog> read_run(const Dict& row, int64_t& skipped) {
  const std::optional<int64_t> wins = whole_in(dict_get(row, "wins"), 0, MAX_RUN_WINS);
  if (!wins) {
    ++skipped;
    return std::nullopt;
  }
  // The win target is a lower bound: a run with more wins than WIN_TARGET counts as won too.
  return RunLog{dashboard_mmr_bucket(dict_get(row, "mmr")), *wins, *wins >= DashboardRoutes::WIN_TARGET};
}

// Totals over a group of runs. `wins10` counts the runs whose `won` flag is set, so it cannot
// exceed `count`.
struct RunSums {
  int64_t count = 0;
  int64_t total_wins = 0;
  int64_t wins10 = 0;
  void add(const RunLog& run) {
    ++count;
    total_wins += run.wins;
    wins10 += run.won ? 1 : 0;
  }
};

using Cut = std::pair<std::string, int64_t>;  // mode, bucket

// Keeps the answer within `max_bytes`: rows are dropped from the end of the
// largest of its row lists until it fits. True when it had to cut.
bool fit_answer(Dict& body, int64_t max_bytes) {
  // A bound smaller than the slack becomes 0, not negative; the lists are then emptied as far as
  // they go.
  const int64_t limit = std::max<int64_t>(0, max_bytes - ANSWER_SLACK_BYTES);
  int64_t total = static_cast<int64_t>(to_json(body).size());
  if (total <= limit) return false;
  std::vector<Dict*> lists;
  if (body.is_array()) lists.push_back(&body);
  else
    for (auto it = body.begin(); it != body.end(); ++it)
      if (it->is_array()) lists.push_back(&*it);
  std::vector<std::vector<int64_t>> sizes(lists.size());
  std::vector<int64_t> bytes(lists.size(), 0);
  for (size_t i = 0; i < lists.size(); ++i)
    for (const Dict& row : *lists[i]) {
      // The added byte stands for the comma after the row. Sizes are measured once, so dropping a
      // row needs only a subtraction and not a new serialization of the whole body.
      sizes[i].push_back(static_cast<int64_t>(to_json(row).size()) + 1);
      bytes[i] += sizes[i].back();
    }
  while (total > limit) {
    // Chosen again for every dropped row, so the lists shrink towards each other: with 300 and 100
    // bytes, the first gives up rows until it falls below the second. On a tie the earlier list
    // loses the row.
    size_t largest = 0;
    for (size_t i = 1; i < lists.size(); ++i)
      if (bytes[i] > bytes[largest]) largest = i;
    // If even the largest list is empty, nothing more can be cut, and the loop ends although the
    // rest of the body may still exceed the limit.
    if (lists.empty() || sizes[largest].empty()) break;
    total -= sizes[largest].back();
    bytes[largest] -= sizes[largest].back();
    sizes[largest].pop_back();
    lists[largest]->erase(lists[largest]->end() - 1);
  }
  return true;
}

}  // namespace

// The bucket is the number of boundaries the rating has reached, each boundary belonging to the
// bucket above it: 999 gives 0, 1000 gives 1, 1950 gives 3, and 3000 or more gives 6. A missing or
// non-finite rating gives -1, so such rows form a group of their own and do not mix with low
// ratings.
int64_t dashboard_mmr_bucket(const Dict* mmr) {
  if (!mmr || !is_number(*mmr) || !std::isfinite(to_real(*mmr))) return -1;
  const double value = to_real(*mmr);
  int64_t bucket = 0;
  for (int64_t boundary : BUCKET_BOUNDARIES)
    if (value >= static_cast<double>(boundary)) ++bucket;
  return bucket;
}

// Rounds up to 6 are band 0, 7 to 12 band 1, and later ones band 2.
int64_t dashboard_round_band(int64_t round) { return round <= 6 ? 0 : round <= 12 ? 1 : 2; }

// The state of one dashboard request, passed by reference through its aggregate. `rows_left` is a
// single budget over every collection the aggregate reads, and `skipped` and `truncated` add up
// over them as well. It refers to the HTTP request, schema and store without owning them, so it
// must not outlive the serve() call that made it.
struct DashboardRoutes::Request {
  const ApiRequest& http;
  const Schema& schema;
  RecordStore& store;
  int64_t version = 0;
  int64_t rows_left = 0;
  int64_t page_bytes = 0;
  bool truncated = false;
  int64_t skipped = 0;
  StoreStatus status = StoreStatus::OK;

  // Hands `each` every row of the collection for the version, ranked ones
  // first, a page at a time, until the request's rows run out (then
  // `truncated` tells whether any were left unread). False when the store
  // failed.
  bool each_row(std::string_view collection, const RowFn& each);
  // For use after each_row() returned false, when `status` holds the reason.
  ApiResponse failure() const { return store_failure(status); }

 private:
  bool read(const CollectionSpec& spec, const FilterNode& filter, int64_t page, int64_t per_page, ListResult& out);
  // Hands on one row; false once the rows run out.
  bool take(const Dict& row, const std::string& mode, const RowFn& each) {
    // A row is at hand but the budget is spent, which already proves that something was left
    // unread.
    if (rows_left <= 0) {
      truncated = true;
      return false;
    }
    --rows_left;
    each(row, mode);
    return true;
  }
};

// Reads one page and leaves the outcome in `status` for failure(). Pages count from 1, so asking
// for one row per page turns `page` into a row position plus one.
bool DashboardRoutes::Request::read(const CollectionSpec& spec, const FilterNode& filter, int64_t page,
                                    int64_t per_page, ListResult& out) {
  ListQuery query;
  query.filter = &filter;
  query.page = page;
  query.per_page = per_page;
  // The callers find the end by a short or empty page, so no total count is asked for.
  query.skip_total = true;
  query.max_bytes = page_bytes;
  status = store.list(spec, query, out);
  return status == StoreStatus::OK;
}

bool DashboardRoutes::Request::each_row(std::string_view collection, const RowFn& each) {
  // A collection the schema does not know is reported like a store failure, with `status` set so
  // that failure() has something to answer.
  const CollectionSpec* spec = schema.find(collection);
  if (!spec) {
    status = StoreStatus::FAILED;
    return false;
  }
  for (const std::string mode : MODES) {
    // Matters when an aggregate reads a second collection: if the first ran past the budget, the
    // second call returns at once, successfully and without rows.
    if (truncated) return true;
    // The version was checked as a whole number and can stand as plain digits; the mode is text
    // and goes through filter_literal().
    const FilterParse filter =
        parse_filter("version=" + std::to_string(version) + " && mode=" + filter_literal(mode));
    if (!filter.ok) {
      status = StoreStatus::FAILED;
      return false;
    }
    // Pages in the store's own order of the index: rows added meanwhile
    // come after those already read.
    for (int64_t offset = 0;; offset += PAGE_ROWS) {
      // The budget ended exactly where a page or a mode did. One more row is read to tell "all
      // read" from "cut off": with a budget of 500 and 500 ranked rows, the ranked probe or the
      // casual one decides whether `truncated` is set.
      if (rows_left <= 0) {
        ListResult probe;
        if (!read(*spec, filter.root, offset + 1, 1, probe)) return false;
        truncated = !probe.items.empty();
        if (truncated) return true;
        break;
      }
      ListResult page;
      // `offset` is a multiple of PAGE_ROWS here, so the division is exact: offset 0 is page 1,
      // offset PAGE_ROWS is page 2.
      if (!read(*spec, filter.root, offset / PAGE_ROWS + 1, PAGE_ROWS, page)) return false;
      int64_t got = static_cast<int64_t>(page.items.size());
      for (const Dict& row : page.items)
        if (!take(row, mode, each)) return true;
      // The rows a page of large ones left out come one at a time.
      for (; page.cut_short && got < PAGE_ROWS; ++got) {
        ListResult one;
        // If a page stopped after 30 rows, the next row has position offset + 30 and is page
        // offset + 31 of one-row pages.
        if (!read(*spec, filter.root, offset + got + 1, 1, one)) return false;
        if (one.items.empty()) break;
        if (!take(one.items.front(), mode, each)) return true;
      }
      // Fewer rows than a full page means the end of this mode. A page cut short by its size does
      // not get here early, since the loop above has filled it up first.
      if (got < PAGE_ROWS) break;
    }
  }
  return true;
}

DashboardRoutes::DashboardRoutes(const ServerConfig& config, const Schema& schema, RecordStore& store, RecordApi& api)
    : _config(config), _schema(schema), _store(store), _api(api) {}

// Runs one aggregate for an HTTP request. The caller and the version are checked before the busy
// flag is taken, so a request refused for those neither waits nor blocks another one.
ApiResponse DashboardRoutes::serve(const ApiRequest& http, const Aggregate& aggregate) {
  const std::optional<Caller> caller = _api.token_caller(http);
  if (!caller) return error_response(401, "The dashboard needs an administrator's token.");
  if (!caller->admin) return error_response(403, "Only administrators may read the dashboard.");
  Request request{http, _schema, _store};
  if (std::optional<ApiResponse> refused = whole_param(http, "version", 0, MAX_VERSION, std::nullopt, request.version))
    return std::move(*refused);
  bool idle = false;
  // Claims the flag in one atomic step, so of two requests arriving together only one goes on. The
  // other gets a 503 with a retry time and is not queued.
  if (!_busy.compare_exchange_strong(idle, true)) {
    ApiResponse busy = error_response(503, "Another dashboard request is running; try again shortly.");
    busy.retry_after_seconds = BUSY_RETRY_SECONDS;
    return busy;
  }
  // Clears the flag on every way out of serve(), exceptions included. It is created only after the
  // claim succeeded; any earlier, a turned-away request would release the flag held by the running
  // one.
  struct Release {
    std::atomic<bool>& busy;
    ~Release() { busy = false; }
  } release{_busy};
  request.rows_left = _config.dashboard_max_rows;
  request.page_bytes = _config.max_list_bytes;
  ApiResponse out = aggregate(request);
  // A refused parameter or a store failure goes out as it is, without cutting or flags.
  if (out.status != 200) return out;
  // Cutting comes before the two fields are added; the slack in fit_answer() leaves room for them.
  const bool cut = fit_answer(out.body, _config.dashboard_max_answer_bytes);
  const bool truncated = request.truncated || cut;
  if (out.body.is_object()) {
    out.body["truncated"] = truncated;
    out.body["skipped"] = request.skipped;
  }
  // A bare list has no room for them: they travel as headers, on every answer alike.
  out.headers.emplace_back("X-Kelvari-Truncated", truncated ? "true" : "false");
  out.headers.emplace_back("X-Kelvari-Skipped", std::to_string(request.skipped));
  return out;
}

namespace {

// Wraps a finished body. No status is set here, and serve() goes on only with 200, so success
// rests on that being the default of ApiResponse.
ApiResponse answer(Dict body) {
  ApiResponse out;
  out.body = std::move(body);
  return out;
}

// Creature slots per round: plays and wins of each (species, level, shiny
// state), and the boards of each round.
ApiResponse monster_stats(DashboardRoutes::Request& r) {
  using SlotKey = std::tuple<std::string, int64_t, int64_t, std::string, int64_t, bool>;
  // The ordered map also fixes the row order of the answer: casual before ranked, then by bucket,
  // round and the rest. fit_answer() cuts from the end of that order.
  std::map<SlotKey, std::pair<int64_t, int64_t>> slots;
  std::map<std::tuple<std::string, int64_t, int64_t>, int64_t> teams;
  const bool read = r.each_row("team_stats", [&](const Dict& row, const std::string& mode) {
    Board board;
    if (!read_board(row, board, r.skipped)) return;
    if (!board.parsed) {
      ++r.skipped;
      return;
    }
    // Counted after the parsed check, so the totals cover exactly the boards whose slots are
    // summed below. A won board with the same creature in two slots adds 1 to teams, and 2 to both
    // plays and wins.
    ++teams[{mode, board.bucket, board.round}];
    for (const Slot& slot : board.slots) {
      auto& [plays, wins] = slots[{mode, board.bucket, board.round, slot.species, slot.level, slot.shiny}];
      ++plays;
      wins += board.won ? 1 : 0;
    }
  });
  if (!read) return r.failure();
  Dict monsters = Dict::array();
  for (const auto& [key, sums] : slots) {
    const auto& [mode, bucket, round, species, level, shiny] = key;
    Dict row = row_of(mode, bucket);
    row.update(Dict{{"round", round},
                    {"species_id", species},
                    {"level", level},
                    {"is_shiny", shiny},
                    {"plays", sums.first},
                    {"wins", sums.second}});
    monsters.push_back(std::move(row));
  }
  Dict totals = Dict::array();
  for (const auto& [key, count] : teams) {
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    row.update(Dict{{"round", std::get<2>(key)}, {"teams", count}});
    totals.push_back(std::move(row));
  }
  return answer(Dict{{"monsters", std::move(monsters)}, {"totals", std::move(totals)}});
}

// Per trainer: the runs played with it and how they ended, and how often it
// was offered and picked.
ApiResponse trainer_stats(DashboardRoutes::Request& r) {
  struct Sums {
    RunSums runs;
    int64_t offered = 0;
    int64_t picked = 0;
  };
  // Filled from two collections under one key, so a trainer that was offered but never played
  // still gets a row, with zero runs.
  std::map<std::tuple<std::string, int64_t, std::string>, Sums> trainers;
  bool read = r.each_row("run_results", [&](const Dict& row, const std::string& mode) {
    const std::optional<RunLog> run = read_run(row, r.skipped);
    if (!run) return;
    const std::string trainer = id_field(row, "trainer_id", r.skipped);
    if (!trainer.empty()) trainers[{mode, run->bucket, trainer}].runs.add(*run);
  });
  // Not read after a failure, which would overwrite the status. The rows come out of what the run
  // logs left of the budget.
  read = read && r.each_row("trainer_selections", [&](const Dict& row, const std::string& mode) {
    const int64_t bucket = dashboard_mmr_bucket(dict_get(row, "mmr"));
    for (const std::string& offered : id_list(dict_get(row, "offered_trainers"), r.skipped))
      ++trainers[{mode, bucket, offered}].offered;
    if (const std::string picked = id_field(row, "picked_trainer", r.skipped); !picked.empty())
      ++trainers[{mode, bucket, picked}].picked;
  });
  if (!read) return r.failure();
  Dict rows = Dict::array();
  for (const auto& [key, sums] : trainers) {
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    row.update(Dict{{"trainer_id", std::get<2>(key)},
                    {"runs", sums.runs.count},
                    {"total_wins", sums.runs.total_wins},
                    {"wins10", sums.runs.wins10},
                    {"offered", sums.offered},
                    {"picked", sums.picked}});
    rows.push_back(std::move(row));
  }
  return answer(std::move(rows));
}

// Runs sampled per cut, and per id of one of the run's lists the runs that
// held it.
ApiResponse run_list_stats(DashboardRoutes::Request& r, std::string_view list, const char* rows_key,
                           const char* id_key, bool with_wins10) {
  std::map<Cut, int64_t> totals;
  std::map<std::tuple<std::string, int64_t, std::string>, RunSums> held;
  const bool read = r.each_row("run_results", [&](const Dict& row, const std::string& mode) {
    const std::optional<RunLog> run = read_run(row, r.skipped);
    if (!run) return;
    // Every readable run counts here, also one whose list is missing or unusable, so the total is
    // the base against which an id's appearances can be set.
    ++totals[{mode, run->bucket}];
    // id_list() returns distinct ids, so a run adds to an id once however often its list repeats
    // it.
    for (const std::string& id : id_list(dict_get(row, list), r.skipped)) held[{mode, run->bucket, id}].add(*run);
  });
  if (!read) return r.failure();
  Dict total_rows = Dict::array();
  for (const auto& [cut, count] : totals) {
    Dict row = row_of(cut.first, cut.second);
    row["total"] = count;
    total_rows.push_back(std::move(row));
  }
  Dict id_rows = Dict::array();
  for (const auto& [key, sums] : held) {
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    // The column name for the id comes from the route, which lets trinkets and species share this
    // function.
    row.update(Dict{{id_key, std::get<2>(key)}, {"appearances", sums.count}, {"total_wins", sums.total_wins}});
    if (with_wins10) row["wins10"] = sums.wins10;
    id_rows.push_back(std::move(row));
  }
  return answer(Dict{{"totals", std::move(total_rows)}, {rows_key, std::move(id_rows)}});
}

// Events and their options as the runs picked them. The logs keep only the
// picks, so an event's appearances are the picks of all its options.
ApiResponse event_stats(DashboardRoutes::Request& r) {
  std::map<std::tuple<std::string, int64_t, std::string>, RunSums> events;
  std::map<std::tuple<std::string, int64_t, std::string, int64_t>, RunSums> options;
  const bool read = r.each_row("run_results", [&](const Dict& row, const std::string& mode) {
    const std::optional<RunLog> run = read_run(row, r.skipped);
    if (!run) return;
    const Dict* picks = dict_get(row, "event_picks");
    if (!picks || picks->is_null()) return;
    if (!picks->is_array() || picks->size() > DashboardRoutes::MAX_LIST_ENTRIES) {
      ++r.skipped;
      return;
    }
    // One event may come twice in a run: each pick counts.
    for (const Dict& pick : *picks) {
      const std::optional<int64_t> choice =
          pick.is_object() ? whole_in(dict_get(pick, "choice_index"), 0, MAX_CHOICE_INDEX) : std::nullopt;
      // A bad pick is skipped alone; the other picks of the run still count.
      if (!pick.is_object() || !short_id(dict_get(pick, "event_id")) || !choice) {
        ++r.skipped;
        continue;
      }
      const std::string event = dict_str(pick, "event_id");
      // Each pick adds the whole run to both maps. A run with 7 wins that took the same event
      // twice, with choices 0 and 2, gives the event 2 appearances and 14 wins, and each option 1
      // pick and 7 wins. An event's appearances are thus the sum of its options' picks.
      events[{mode, run->bucket, event}].add(*run);
      options[{mode, run->bucket, event, *choice}].add(*run);
    }
  });
  if (!read) return r.failure();
  Dict event_rows = Dict::array();
  for (const auto& [key, sums] : events) {
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    row.update(Dict{{"event_id", std::get<2>(key)},
                    {"appearances", sums.count},
                    {"total_wins", sums.total_wins},
                    {"wins10", sums.wins10}});
    event_rows.push_back(std::move(row));
  }
  Dict option_rows = Dict::array();
  for (const auto& [key, sums] : options) {
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    row.update(Dict{{"event_id", std::get<2>(key)},
                    {"choice_index", std::get<3>(key)},
                    {"picks", sums.count},
                    {"total_wins", sums.total_wins},
                    {"wins10", sums.wins10}});
    option_rows.push_back(std::move(row));
  }
  return answer(Dict{{"events", std::move(event_rows)}, {"options", std::move(option_rows)}});
}

// Measured boards per round, and per species the boards that held it; the
// power figures of each.
ApiResponse power_stats(DashboardRoutes::Request& r) {
  // All power values are kept, not just a sum, because a median needs them.
  struct Powers {
    std::vector<double> values;
    int64_t wins = 0;
  };
  std::map<std::tuple<std::string, int64_t, int64_t>, Powers> cohorts;
  std::map<std::tuple<std::string, int64_t, int64_t, std::string>, Powers> species;
  const bool read = r.each_row("team_stats", [&](const Dict& row, const std::string& mode) {
    Board board;
    // Boards without a measured power are left out quietly: they are not counted as skipped.
    if (!read_board(row, board, r.skipped) || board.power <= 0.0) return;
    // Added before the parsed check, since a cohort's power does not depend on the team content. A
    // board that cannot be read therefore counts in its cohort but under no species.
    cohorts[{mode, board.bucket, board.round}].values.push_back(board.power);
    if (!board.parsed) {
      ++r.skipped;
      return;
    }
    // `board.species` is distinct, so a species held in three slots still adds this board's power
    // once.
    for (const std::string& id : board.species) {
      Powers& held = species[{mode, board.bucket, board.round, id}];
      held.values.push_back(board.power);
      held.wins += board.won ? 1 : 0;
    }
  });
  if (!read) return r.failure();
  Dict cohort_rows = Dict::array();
  for (auto& [key, powers] : cohorts) {
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    // Taken before median_of() reorders the values, so the sum runs in the order the rows were
    // read. That sorting in place is also why the loop variable is not const.
    const double mean = mean_of(powers.values);
    row.update(Dict{{"round", std::get<2>(key)},
                    {"teams", powers.values.size()},
                    {"median_power", median_of(powers.values)},
                    {"avg_power", mean}});
    cohort_rows.push_back(std::move(row));
  }
  Dict species_rows = Dict::array();
  for (auto& [key, powers] : species) {
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    const double mean = mean_of(powers.values);
    row.update(Dict{{"round", std::get<2>(key)},
                    {"species_id", std::get<3>(key)},
                    {"boards", powers.values.size()},
                    {"wins", powers.wins},
                    {"median_power", median_of(powers.values)},
                    {"avg_power", mean}});
    species_rows.push_back(std::move(row));
  }
  return answer(Dict{{"cohorts", std::move(cohort_rows)}, {"species", std::move(species_rows)}});
}

// Pairs of a species with another species, the trainer or a trinket of the
// same measured board, per round band.
ApiResponse combo_stats(DashboardRoutes::Request& r) {
  std::string kind;
  int64_t min_count = 0;
  // Both parameters are checked before the first row is read, so a bad one costs no store access.
  if (auto refused = choice_param(r.http, "kind", {"species", "trainer", "trinket"}, kind)) return std::move(*refused);
  if (auto refused = whole_param(r.http, "min_count", 1, 1000, 25, min_count)) return std::move(*refused);
  struct Sums {
    int64_t boards = 0;
    int64_t wins = 0;
    double power = 0.0;
  };
  std::map<std::tuple<std::string, int64_t, int64_t>, Sums> totals;
  std::map<std::tuple<std::string, int64_t, int64_t, std::string, std::string>, Sums> pairs;
  const bool read = r.each_row("team_stats", [&](const Dict& row, const std::string& mode) {
    Board board;
    if (!read_board(row, board, r.skipped) || board.power <= 0.0) return;
    if (!board.parsed) {
      ++r.skipped;
      return;
    }
    // Grouping by band instead of by single round gives each pair more boards to average over.
    const int64_t band = dashboard_round_band(board.round);
    // Totals are counted once per board and not once per pair, whatever `kind` is, and are not
    // subject to `min_count`.
    Sums& total = totals[{mode, board.bucket, band}];
    ++total.boards;
    total.power += board.power;
    auto add = [&](const std::string& a, const std::string& b) {
      Sums& pair = pairs[{mode, board.bucket, band, a, b}];
      ++pair.boards;
      pair.wins += board.won ? 1 : 0;
      pair.power += board.power;
    };
    for (size_t i = 0; i < board.species.size(); ++i) {
      const std::string& a = board.species[i];
      // Starting at i + 1 visits each unordered pair once: four species give six pairs, and a
      // species is never paired with itself. The smaller id is put first, so boards listing the
      // same two species in different order add to one entry.
      if (kind == "species") {
        for (size_t j = i + 1; j < board.species.size(); ++j)
          add(std::min(a, board.species[j]), std::max(a, board.species[j]));
      } else if (kind == "trainer") {
        if (!board.trainer.empty()) add(a, board.trainer);
      } else {
        // A trinket belongs to the whole board, so it is paired with every species on it: 3
        // species and 2 trinkets give 6 pairs.
        for (const std::string& trinket : board.trinkets) add(a, trinket);
      }
    }
  });
  if (!read) return r.failure();
  Dict total_rows = Dict::array();
  for (const auto& [key, sums] : totals) {
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    // An entry is created only when a board is added to it, so the divisor is at least 1.
    row.update(Dict{{"band", std::get<2>(key)},
                    {"teams", sums.boards},
                    {"avg_power", sums.power / static_cast<double>(sums.boards)}});
    total_rows.push_back(std::move(row));
  }
  Dict pair_rows = Dict::array();
  for (const auto& [key, sums] : pairs) {
    // Rare pairs are dropped only now, because the count is not known until all rows are read. A
    // pair with exactly `min_count` boards stays.
    if (sums.boards < min_count) continue;
    Dict row = row_of(std::get<0>(key), std::get<1>(key));
    row.update(Dict{{"band", std::get<2>(key)},
                    {"id_a", std::get<3>(key)},
                    {"id_b", std::get<4>(key)},
                    {"boards", sums.boards},
                    {"wins", sums.wins},
                    {"avg_power", sums.power / static_cast<double>(sums.boards)}});
    pair_rows.push_back(std::move(row));
  }
  return answer(Dict{{"kind", kind},
                     {"min_count", min_count},
                     {"totals", std::move(total_rows)},
                     {"pairs", std::move(pair_rows)}});
}

// The team content of a board as the outlier list shows it.
Dict slim_team(const Board& board) {
  // An unreadable team is shown as an empty value, which sets it apart from a readable board
  // without creatures. Levels and shiny flags are left out of the list.
  if (!board.parsed) return Dict();
  Dict slots = Dict::array();
  for (const Slot& slot : board.slots) slots.push_back(Dict{{"species_id", slot.species}});
  Dict trinkets = Dict::array();
  for (const std::string& id : board.trinkets) trinkets.push_back(id);
  return Dict{{"board", std::move(slots)}, {"trainer_id", board.trainer}, {"trinket_ids", std::move(trinkets)}};
}

// Single boards that stand out in their cohort (mode, bracket, set, round):
// at or above a multiple of its median power ("ratio"), or won within a time
// limit ("fast_win").
ApiResponse outlier_stats(DashboardRoutes::Request& r) {
  // Started before the parameters are checked; the time reported at the end covers reading and
  // building the rows, but not the cutting in serve().
  const auto started = std::chrono::steady_clock::now();
  std::string selection;
  int64_t k_pct = 0, max_ms = 0, min_cohort = 0, limit = 0;
  if (auto refused = choice_param(r.http, "selection", {"ratio", "fast_win"}, selection)) return std::move(*refused);
  if (auto refused = whole_param(r.http, "k_pct", 100, 1000, 130, k_pct)) return std::move(*refused);
  if (auto refused = whole_param(r.http, "max_ms", 100, 60000, 3000, max_ms)) return std::move(*refused);
  if (auto refused = whole_param(r.http, "min_cohort", 2, 1000, 20, min_cohort)) return std::move(*refused);
  if (auto refused = whole_param(r.http, "limit", 10, 1000, 200, limit)) return std::move(*refused);
  const bool fast = selection == "fast_win";

  using CohortKey = std::tuple<std::string, int64_t, std::string, int64_t>;  // mode, bucket, set, round
  // A board that may be listed. `cohort` points at a key inside the `cohorts` map, which stays
  // valid because std::map does not move its entries when others are added.
  struct Candidate {
    double power = 0.0;
    double duration = 0.0;
    bool won = false;
    Dict team;
    const CohortKey* cohort = nullptr;
  };
  // Only `limit` boards can ever be listed: a cohort keeps its strongest
  // (ratio), the whole list its fastest (fast_win). `outranks(a, b)`: a
  // stays longer than b; kept as a heap, the next to go stands first.
  auto stronger = [](const Candidate& a, const Candidate& b) { return a.power > b.power; };
  auto faster = [](const Candidate& a, const Candidate& b) { return a.duration < b.duration; };
  // What is kept of a cohort while reading. `powers` holds every measured board, because the
  // median is known only at the end; whole candidates are kept for the strongest alone, which
  // bounds the memory spent on teams.
  struct Cohort {
    std::vector<double> powers;
    double max_power = 0.0;
    double fastest = 0.0;
    int64_t timed_wins = 0;
    int64_t quick_wins = 0;
    std::vector<Candidate> strongest;  // a min-heap by power
  };
  std::map<CohortKey, Cohort> cohorts;
  // One heap for all cohorts, unlike `strongest`: durations compare directly across cohorts, while
  // a power means something only against its own cohort's median.
  std::vector<Candidate> quickest;  // fast: a max-heap by duration
  int64_t measured = 0, unparsed = 0;
  const bool read = r.each_row("team_stats", [&](const Dict& row, const std::string& mode) {
    Board board;
    if (!read_board(row, board, r.skipped) || board.power <= 0.0) return;
    ++measured;
    // Unlike in the other board figures, an unreadable team stays in: it counts in its cohort and
    // can be listed, with an empty team.
    if (!board.parsed) ++unparsed;
    const auto at = cohorts.try_emplace({mode, board.bucket, board.set_id, board.round}).first;
    Cohort& cohort = at->second;
    cohort.powers.push_back(board.power);
    cohort.max_power = std::max(cohort.max_power, board.power);
    const bool timed_win = board.won && board.duration > 0.0;
    if (timed_win) {
      ++cohort.timed_wins;
      // Zero means no timed win yet, so the first duration is taken as it is; a plain minimum
      // would stay at 0.
      cohort.fastest = cohort.fastest > 0.0 ? std::min(cohort.fastest, board.duration) : board.duration;
    }
    Candidate candidate{board.power, board.duration, board.won, Dict(), &at->first};
    auto offer = [&](std::vector<Candidate>& kept, const auto& outranks) {
      // With the heap full, the front is the weakest kept candidate, and one that does not beat it
      // is turned away before its team is built. `limit` is at least 10, so a full heap has a
      // front.
      if (static_cast<int64_t>(kept.size()) >= limit && !outranks(candidate, kept.front())) return;
      candidate.team = slim_team(board);
      // Moves the candidate away, so `offer` may run only once per row; the two branches below see
      // to that.
      kept.push_back(std::move(candidate));
      std::push_heap(kept.begin(), kept.end(), outranks);
      if (static_cast<int64_t>(kept.size()) <= limit) return;
      // The heap is one over the limit here. This moves the weakest candidate to the back, where
      // pop_back() removes it.
      std::pop_heap(kept.begin(), kept.end(), outranks);
      kept.pop_back();
    };
    if (!fast) {
      offer(cohort.strongest, stronger);
    } else if (timed_win && board.duration * 1000.0 <= static_cast<double>(max_ms)) {
      // Counts every qualifying win, also those the heap turns away, so the total can later show
      // that the list was cut. A win in 2.5 seconds is 2500 ms and passes a limit of 3000.
      ++cohort.quick_wins;
      offer(quickest, faster);
    }
  });
  if (!read) return r.failure();

  std::map<const CohortKey*, double> medians;
  Dict cohort_rows = Dict::array();
  // Points into the heaps, which must not change from here on. The median travels with the
  // candidate because a ratio needs it.
  std::vector<std::pair<Candidate*, double>> listed;  // and its cohort's median
  int64_t over_total = 0;
  for (auto& [key, cohort] : cohorts) {
    const int64_t n = fast ? cohort.timed_wins : static_cast<int64_t>(cohort.powers.size());
    // `min_cohort` guards the ratio selection, where a median of few boards says little. For fast
    // wins a single timed win is enough.
    if (fast ? n == 0 : n < min_cohort) continue;
    // Taken over all measured boards of the cohort in both selections, not only over its wins.
    const double median = median_of(cohort.powers);
    medians[&key] = median;
    int64_t over = cohort.quick_wins;
    if (!fast) {
      over = 0;
      // Compares in percent without dividing: with `k_pct` 130 and a median of 200, a power of 260
      // gives 26000 on both sides and counts.
      for (double power : cohort.powers) over += power * 100.0 >= static_cast<double>(k_pct) * median ? 1 : 0;
      // Keeping `limit` boards per cohort is enough, since the final list is no longer than that
      // even if one cohort fills it alone.
      for (Candidate& c : cohort.strongest)
        if (c.power * 100.0 >= static_cast<double>(k_pct) * median) listed.emplace_back(&c, median);
    }
    over_total += over;
    const auto& [mode, bucket, set_id, round] = key;
    Dict row = row_of(mode, bucket);
    row.update(Dict{{"set_id", set_id},
                    {"round", round},
                    {"n", n},
                    {"over_boards", over},
                    {"median_power", median},
                    {"max_power", cohort.max_power},
                    {"fastest_sec", cohort.fastest},
                    // The hard rule of the gate acts on early fast wins alone; the ramp needs its samples.
                    {"gate_ready", fast ? round <= DashboardRoutes::GATE_FAST_WIN_MAX_ROUND
                                       : n >= DashboardRoutes::GATE_MIN_SAMPLES}});
    cohort_rows.push_back(std::move(row));
  }
  if (fast)
    for (Candidate& c : quickest) listed.emplace_back(&c, medians[c.cohort]);
  // The ratio to the median, with 0 for a median that is not positive, so nothing divides by zero.
  auto ratio_of = [](const std::pair<Candidate*, double>& c) { return c.second > 0.0 ? c.first->power / c.second : 0.0; };
  // Fast wins are listed shortest first, the others by highest ratio first. Ties go by the
  // cohort's key, compared by value and not by address, so the order between cohorts does not
  // depend on where they lie in memory.
  std::sort(listed.begin(), listed.end(), [&](const auto& a, const auto& b) {
    if (fast) return std::tie(a.first->duration, *a.first->cohort) < std::tie(b.first->duration, *b.first->cohort);
    return ratio_of(a) > ratio_of(b) || (ratio_of(a) == ratio_of(b) && *a.first->cohort < *b.first->cohort);
  });
  // Each cohort kept only its strongest (and the whole list its fastest)
  // `limit`: the cohorts' counts tell what was left out.
  if (static_cast<int64_t>(listed.size()) > limit) listed.resize(static_cast<size_t>(limit));
  // Compares the full counts, because `listed` holds only what the heaps kept and cannot show by
  // itself how much was dropped.
  if (over_total > limit) r.truncated = true;
  Dict board_rows = Dict::array();
  for (const auto& entry : listed) {
    const Candidate& c = *entry.first;
    const auto& [mode, bucket, set_id, round] = *c.cohort;
    Dict row = row_of(mode, bucket);
    row.update(Dict{{"set_id", set_id},
                    {"round", round},
                    {"won", c.won},
                    {"duration", c.duration},
                    {"power", c.power},
                    {"ratio", ratio_of(entry)},
                    {"median", entry.second},
                    {"team_data", c.team}});
    board_rows.push_back(std::move(row));
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // Echoes the parameters after defaults were applied, so the reader sees which limits the rows
  // were chosen by.
  return answer(Dict{{"selection", selection},
                     {"k_pct", k_pct},
                     {"max_ms", max_ms},
                     {"min_cohort", min_cohort},
                     {"limit", limit},
                     {"gate_min_samples", DashboardRoutes::GATE_MIN_SAMPLES},
                     {"gate_fast_win_max_round", DashboardRoutes::GATE_FAST_WIN_MAX_ROUND},
                     {"measured", measured},
                     {"unparsed", unparsed},
                     {"timing", Dict{{"total_ms", elapsed}}},
                     {"boards", std::move(board_rows)},
                     {"cohorts", std::move(cohort_rows)}});
}

}  // namespace

// Registers one GET route per aggregate on the worker threads. The handlers keep `this`, so this
// object must outlive the route table.
void DashboardRoutes::add_routes(RouteTable& table) {
  struct Entry {
    const char* name;
    const char* summary;
    Aggregate aggregate;
  };
  const Entry entries[] = {
      {"monster_stats", "administrators: creature slots per round, version and bracket", monster_stats},
      {"trainer_stats", "administrators: runs, wins, offers and picks per trainer", trainer_stats},
      {"trinket_stats", "administrators: runs that held each trinket",
       [](Request& r) { return run_list_stats(r, "trinket_ids", "trinkets", "trinket_id", false); }},
      {"event_stats", "administrators: event and option picks and how those runs ended", event_stats},
      {"monster_run_stats", "administrators: runs that played each species",
       [](Request& r) { return run_list_stats(r, "monster_species_ids", "monsters", "species_id", true); }},
      {"power_stats", "administrators: measured board power per round and species", power_stats},
      {"combo_stats", "administrators: species pairs (or with trainer, trinket) of measured boards", combo_stats},
      {"outlier_stats", "administrators: boards far above their cohort's median, or won fastest", outlier_stats},
  };
  // The aggregate is captured by value because `entries` is gone once this function returns, long
  // before a request arrives.
  for (const Entry& entry : entries)
    table.add("GET", std::string(DASHBOARD_PATH) + entry.name, RouteThread::WORKERS, entry.summary,
              [this, aggregate = entry.aggregate](const ApiRequest& r) { return serve(r, aggregate); });
}

}  // namespace kelvari::server

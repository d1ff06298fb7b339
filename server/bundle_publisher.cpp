/*
 * Builds gzip-compressed JSON bundles of stored teams, one group per set, and keeps them in memory
 * and in a folder. A rebuild reads a set's casual and ranked pools, sorts the rows into buckets by
 * mode and mmr bracket, and publishes each bucket under a fixed name. Published bundles are
 * immutable and shared by pointer, so find can hand one out while a rebuild replaces it.
 * `_build_mutex` lets one rebuild run at a time, `_mutex` guards the published map and the rebuild
 * count, and `_timer_mutex` guards the stop flag of the background thread.
 */
#include "server/bundle_publisher.h"

#include <algorithm>
#include <chrono>

#include "engine/core/crypto/digest.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/net/gzip.h"

namespace kelvari::server {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOG = "Bundles";
// Must stay ascending: each value is the first mmr of the next bracket, so eight boundaries make
// nine brackets, 0 to 8.
constexpr int BRACKET_BOUNDARIES[8] = {1000, 1400, 1800, 2200, 2600, 3000, 4000, 5000};
// Rows asked for per query; read_pool takes a page with fewer rows than this as the last one.
constexpr int64_t PAGE = 50000;
constexpr const char* SUFFIX = ".json.gz";

// The pool row's own fields, in the order the game writes them; the store's
// bookkeeping and the server-only quarantine flag stay out of bundles.
constexpr const char* ROW_FIELDS[] = {"id",
                                      "user_id",
                                      "round",
                                      "mmr",
                                      "ranked",
                                      "rank_tier",
                                      "won",
                                      "is_endless",
                                      "version",
                                      "set_id",
                                      "run_id",
                                      "team_data",
                                      "power_level",
                                      "opponent_power_level",
                                      "battle_duration",
                                      "display_name"};

// rfind with position 0 can match only at the start, so this is a prefix test that does not search
// the whole id.
bool is_bot(const Dict& row) { return dict_str(row, "user_id").rfind("bot_", 0) == 0; }

// Missing and null fields are left out rather than written as null. An empty `display_name` is
// dropped too, while other empty texts are kept.
Dict bundle_row(const Dict& row) {
  Dict out = Dict::object();
  for (const char* field : ROW_FIELDS) {
    const Dict* value = dict_get(row, field);
    if (!value || value->is_null()) continue;
    if (value->is_string() && value->get_ref<const std::string&>().empty() && std::string_view(field) == "display_name")
      continue;
    out[field] = *value;
  }
  return out;
}

FilterNode compare(std::string field, FilterOp op, FilterValue value) {
  FilterNode node;
  node.field = std::move(field);
  node.op = op;
  node.value = std::move(value);
  return node;
}

FilterValue text_value(std::string text) {
  FilterValue v;
  v.kind = FilterValue::Kind::TEXT;
  v.text = std::move(text);
  return v;
}

FilterValue int_value(int64_t n) {
  FilterValue v;
  v.kind = FilterValue::Kind::INTEGER;
  v.integer = n;
  return v;
}

// Collects rows per bundle and round, newest first, up to the cap.
class Bucket {
 public:
  // Buckets hold pointers to the rows, not copies, so the vectors the rows came from must outlive
  // the bucket and must not grow or move while it is in use.
  explicit Bucket(int64_t cap) : _cap(cap) {}
  void add(const Dict& row) {
    auto& list = _by_round[dict_int(row, "round", 0)];
    // Rows past the cap are dropped. Because read_pool delivers the newest first, those kept are
    // the newest of their round: with a cap of 2, the third row of round 4 is ignored while round
    // 5 still has room.
    if (static_cast<int64_t>(list.size()) < _cap) list.push_back(&row);
  }
  // Rounds ascending; within a round the order the rows came in (newest first).
  Dict rows() const {
    Dict out = Dict::array();
    for (const auto& [round, list] : _by_round)
      for (const Dict* row : list) out.push_back(bundle_row(*row));
    return out;
  }

 private:
  int64_t _cap;
  std::map<int64_t, std::vector<const Dict*>> _by_round;
};

// A missing key succeeds and leaves `out` at its default. A bad list fails without touching `out`,
// since items are gathered in `sets` and moved over only after all pass.
bool read_text_list(const ConfigFile& file, std::string_view key, std::vector<std::string>& out, std::string& error) {
  if (!file.has_key("bundles", key)) return true;
  Variant value = file.get_value("bundles", key);
  std::vector<std::string> sets;
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    size_t start = 0;
    // The `<=` gives a trailing comma its own empty item, which the name check then refuses: "a,
    // b" gives "a" and "b", but "a," gives "a" and "". At the last item `comma` is the text's
    // size, so `start` goes one past it and the loop ends.
    while (start <= text.size()) {
      size_t comma = std::min(text.find(',', start), text.size());
      std::string item = text.substr(start, comma - start);
      item.erase(0, item.find_first_not_of(' '));
      item.erase(item.find_last_not_of(' ') + 1);
      sets.push_back(item);
      start = comma + 1;
    }
  } else if (value.is_array()) {
    // An entry that is not a string becomes "", which is never a valid name, so the whole list is
    // refused instead of the entry being skipped.
    for (const auto& item : value) sets.push_back(item.is_string() ? item.get<std::string>() : "");
  }
  if (sets.empty() || !std::all_of(sets.begin(), sets.end(), BundlePublisher::is_safe_name)) {
    error = "[bundles] " + std::string(key) + " must list set ids of a-z, 0-9 and _, separated by commas";
    return false;
  }
  out = std::move(sets);
  return true;
}

bool read_whole(const ConfigFile& file, std::string_view key, int64_t lo, int64_t hi, int64_t& out,
                std::string& error) {
  if (!file.has_key("bundles", key)) return true;
  Variant value = file.get_value("bundles", key);
  // The type is tested first, so a text or a fraction is refused before it is read as an integer.
  // Both bounds are allowed values.
  if (!value.is_number_integer() || value.get<int64_t>() < lo || value.get<int64_t>() > hi) {
    error = "[bundles] " + std::string(key) + " must be a whole number from " + std::to_string(lo) + " to " +
            std::to_string(hi);
    return false;
  }
  out = value.get<int64_t>();
  return true;
}

}  // namespace

// Stops at the first bad key, with `error` describing that one; settings read before it are
// already in `out`. A `rebuild_seconds` of 0 is accepted and keeps start from running the timer.
bool read_bundle_settings(const ConfigFile& file, BundleSettings& out, std::string& error) {
  return read_text_list(file, "sets", out.sets, error) &&
         read_whole(file, "rebuild_seconds", 0, int64_t{7} * 86400, out.rebuild_seconds, error) &&
         read_whole(file, "rows_per_round", 1, 1000000, out.rows_per_round, error) &&
         read_whole(file, "balance_version", 0, int64_t{1} << 30, out.balance_version, error);
}

BundlePublisher::BundlePublisher(BundleSettings settings, RecordStore& store, const Schema& schema, fs::path folder)
    : _settings(std::move(settings)), _store(store), _schema(schema), _folder(std::move(folder)) {}

// Destroying a std::thread that is still joinable ends the program, so the timer thread is joined
// first.
BundlePublisher::~BundlePublisher() { stop(); }

// Names become file names in the bundle folder. Without dots or slashes in the allowed set, a name
// cannot lead out of that folder.
bool BundlePublisher::is_safe_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// A boundary belongs to the bracket above it: 999 gives 0, 1000 gives 1, 4999 gives 7, and 5000 or
// more gives 8. Negative values fall into 0.
int BundlePublisher::bracket_for_mmr(int64_t mmr) {
  for (int i = 0; i < 8; ++i)
    if (BRACKET_BOUNDARIES[i] > mmr) return i;
  return 8;
}

// These names must match those that rebuild passes to publish; change both together.
std::vector<std::string> BundlePublisher::names_for_set(const std::string& set_id) {
  std::vector<std::string> out{"casual_" + set_id};
  for (int b = 0; b < BRACKETS; ++b) out.push_back("ranked_" + set_id + "_" + std::to_string(b));
  out.push_back("casual_" + set_id + "_endless");
  out.push_back("ranked_" + set_id + "_endless");
  return out;
}

// Fills the map from the files of an earlier run, so bundles can be found before the first rebuild
// finishes. A missing folder loads nothing, and files with other endings, unsafe names or
// unreadable content are skipped.
void BundlePublisher::load_published() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(_folder, ec)) {
    std::string file = entry.path().filename().string();
    if (file.size() <= std::string_view(SUFFIX).size() || !file.ends_with(SUFFIX)) continue;
    std::string name = file.substr(0, file.size() - std::string_view(SUFFIX).size());
    if (!is_safe_name(name)) continue;
    auto encoded = read_text_file(entry.path());
    if (!encoded) continue;
    auto decoded = gzip_decode(*encoded);
    if (!decoded) continue;  // a file cut by a crash of an older server: the next rebuild replaces it
    auto bundle = std::make_shared<PublishedBundle>();
    bundle->name = name;
    // The tag is a hash of the compressed bytes, as in publish, so a rebuild that gives the same
    // bytes counts as unchanged. It has to be computed before `encoded` is moved away.
    bundle->etag = "\"" + sha256_hex(*encoded) + "\"";
    bundle->encoded = std::move(*encoded);
    bundle->decoded = std::move(*decoded);
    std::lock_guard lock(_mutex);
    _published[name] = std::move(bundle);
  }
}

bool BundlePublisher::read_pool(const char* collection, const std::string& set_id, std::vector<Dict>& out,
                                std::string& error) {
  const CollectionSpec* spec = _schema.find(collection);
  if (!spec) {
    error = std::string("the schema has no collection ") + collection;
    return false;
  }
  FilterNode filter;
  filter.kind = FilterNode::Kind::ALL_OF;
  filter.children.push_back(compare("set_id", FilterOp::EQUAL, text_value(set_id)));
  // Accepts the current balance version and the one before it: 7 takes versions 6 and 7. At 0 the
  // lower bound is held at 0, so only version 0 matches.
  filter.children.push_back(
      compare("version", FilterOp::GREATER_EQUAL, int_value(std::max<int64_t>(0, _settings.balance_version - 1))));
  filter.children.push_back(compare("version", FilterOp::LESS_EQUAL, int_value(_settings.balance_version)));
  ListQuery query;
  query.filter = &filter;
  // Newest first is what makes the cap in Bucket keep recent rows. The id settles ties between
  // equal `created` values, so pages have a fixed order.
  query.sort = {{"created", true}, {"id", true}};
  query.per_page = PAGE;
  query.skip_total = true;
  for (query.page = 1;; ++query.page) {
    ListResult page;
    StoreStatus status = _store.list(*spec, query, page);
    if (status != StoreStatus::OK) {
      error = std::string("cannot read ") + collection;
      return false;
    }
    for (auto& row : page.items)
      if (!dict_bool(row, "quarantined")) out.push_back(std::move(row));
    if (static_cast<int64_t>(page.items.size()) < PAGE) return true;
  }
}

// Reads both pools of a set before publishing any of its bundles, so a failed read never publishes
// an empty pool. On failure the sets already handled keep their new bundles, the others keep their
// old ones, and the run is not counted.
bool BundlePublisher::rebuild(std::string& error) {
  std::lock_guard build(_build_mutex);
  for (const std::string& set_id : _settings.sets) {
    if (!is_safe_name(set_id)) continue;
    std::vector<Dict> casual, ranked;
    if (!read_pool("teams", set_id, casual, error) || !read_pool("teams_ranked", set_id, ranked, error)) {
      log_warning(LOG, "rebuild failed: " + error);
      return false;
    }
    const int64_t cap = _settings.rows_per_round;
    // The buckets point into `casual` and `ranked`, which are complete by now and live until the
    // end of this pass.
    Bucket casual_pool(cap), casual_endless(cap), ranked_endless(cap);
    std::vector<Bucket> brackets(BRACKETS, Bucket(cap));
    for (const Dict& row : casual) (dict_bool(row, "is_endless") ? casual_endless : casual_pool).add(row);
    for (const Dict& row : ranked) {
      // Endless rows are split off before the bot and mmr tests, so ranked endless has a single
      // bucket without brackets.
      if (dict_bool(row, "is_endless")) {
        ranked_endless.add(row);
      } else if (is_bot(row)) {
        // Bots stand in when a bracket has no humans: every bracket gets them.
        for (auto& bracket : brackets) bracket.add(row);
      } else {
        brackets[static_cast<size_t>(bracket_for_mmr(dict_int(row, "mmr", 0)))].add(row);
      }
    }
    publish("casual_" + set_id, casual_pool.rows());
    for (int b = 0; b < BRACKETS; ++b)
      publish("ranked_" + set_id + "_" + std::to_string(b), brackets[static_cast<size_t>(b)].rows());
    publish("casual_" + set_id + "_endless", casual_endless.rows());
    publish("ranked_" + set_id + "_endless", ranked_endless.rows());
  }
  std::lock_guard lock(_mutex);
  ++_rebuilds;
  return true;
}

void BundlePublisher::publish(const std::string& name, const Dict& rows) {
  auto bundle = std::make_shared<PublishedBundle>();
  bundle->name = name;
  bundle->decoded = to_json(rows);
  bundle->encoded = gzip_encode(bundle->decoded);
  bundle->etag = "\"" + sha256_hex(bundle->encoded) + "\"";
  {
    // Held only for the comparison, so that lookups do not wait for the disk write below. An
    // unchanged bundle skips both the write and the swap.
    std::lock_guard lock(_mutex);
    auto it = _published.find(name);
    if (it != _published.end() && it->second->etag == bundle->etag) return;  // unchanged: same bytes, same tag
  }
  std::error_code ec;
  fs::create_directories(_folder, ec);
  if (!write_file_atomic(_folder / (name + SUFFIX), bundle->encoded))
    log_warning(LOG, "cannot write " + name + SUFFIX + "; serving it from memory");
  std::lock_guard lock(_mutex);
  // Swaps the pointer only; a caller that got the old bundle from find keeps it alive until done
  // with it.
  _published[name] = std::move(bundle);
}

// Does nothing when the thread already runs or the interval is 0. The first rebuild begins at once
// on the new thread, and the interval is counted from the end of one rebuild to the start of the
// next.
void BundlePublisher::start() {
  if (_timer.joinable() || _settings.rebuild_seconds <= 0) return;
  _stopping = false;
  _timer = std::thread([this] {
    std::unique_lock lock(_timer_mutex);
    while (!_stopping) {
      // The lock is released during the rebuild so that stop can set the flag meanwhile; the loop
      // sees it once the rebuild returns.
      lock.unlock();
      std::string error;
      rebuild(error);
      lock.lock();
      // The predicate guards against spurious wakeups and returns at once if the flag was set
      // during the rebuild, so stop never waits out the interval.
      _timer_wake.wait_for(lock, std::chrono::seconds(_settings.rebuild_seconds), [this] { return _stopping; });
    }
  });
}

// Can be called repeatedly or without a start. A rebuild in progress is not interrupted: join
// waits for it to finish.
void BundlePublisher::stop() {
  {
    // Setting the flag under the timer's mutex keeps the wakeup from being lost between the
    // thread's test of the flag and its wait.
    std::lock_guard lock(_timer_mutex);
    _stopping = true;
  }
  _timer_wake.notify_all();
  if (_timer.joinable()) _timer.join();
}

// Null for an unsafe or unknown name. The returned pointer stays valid after the lock is released,
// even if the bundle is replaced.
std::shared_ptr<const PublishedBundle> BundlePublisher::find(std::string_view name) const {
  if (!is_safe_name(name)) return nullptr;
  std::lock_guard lock(_mutex);
  auto it = _published.find(name);
  return it == _published.end() ? nullptr : it->second;
}

// Puts ready-made compressed bytes into the map without writing a file; an unsafe name is ignored.
// The tag is taken before the bytes are moved.
void BundlePublisher::put_encoded(const std::string& name, std::string encoded) {
  if (!is_safe_name(name)) return;
  auto bundle = std::make_shared<PublishedBundle>();
  bundle->name = name;
  bundle->etag = "\"" + sha256_hex(encoded) + "\"";
  bundle->encoded = std::move(encoded);
  std::lock_guard lock(_mutex);
  _published[name] = std::move(bundle);
}

// Counts only rebuilds that went through all sets, so a caller can tell that a new one has
// completed.
int64_t BundlePublisher::rebuilds() const {
  std::lock_guard lock(_mutex);
  return _rebuilds;
}

}  // namespace kelvari::server

#include "server/pool_index.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <optional>
#include <random>
#include <shared_mutex>
#include <unordered_map>

#include "engine/core/log.h"
#include "server/record_text.h"

namespace kelvari::server {

namespace {

constexpr const char* LOG = "pool-index";
constexpr const char* BUCKET_FIELD = "round";
constexpr int64_t NO_BUCKET = INT64_MIN;
constexpr int64_t CHANGED_PAGE = 500;
// After a whole read called for by too many changed rows, the checks rest
// this many times as long as the read took (and a second at least).
constexpr int64_t REST_AFTER_WHOLE_READ = 4;
constexpr int64_t LEAST_REST_MS = 1000;
// The most rows a list may walk on a thread that serves connections.
constexpr size_t MAX_ROWS_WALKED_WITHOUT_WAITING = 20000;

enum class CellKind : uint8_t { MISSING, INTEGER, REAL, BOOL, TEXT };

// One column's value: a whole number, the bits of a real, 0/1 or a text's
// code in the pool's dictionary.
struct Cell {
  CellKind kind = CellKind::MISSING;
  int64_t value = 0;
};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// As LIKE '%needle%' matches in both stores: ASCII letters in either case.
bool contains_folded(std::string_view text, std::string_view lowered_needle) {
  if (lowered_needle.empty()) return true;
  if (text.size() < lowered_needle.size()) return false;
  for (size_t i = 0; i + lowered_needle.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < lowered_needle.size() && ascii_lower(text[i + j]) == lowered_needle[j]) ++j;
    if (j == lowered_needle.size()) return true;
  }
  return false;
}

// "2024-05-01 12:00:00.123Z" <-> Unix milliseconds; nothing for another form.
std::optional<int64_t> stamp_ms(std::string_view stamp) {
  std::tm tm{};
  int ms = 0;
  std::string text(stamp);
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &ms) != 7)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&tm)) * 1000 + ms;
}

std::string stamp_text(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

// At least the bytes of a JSON value's text as either store measures it:
// the compact text one store keeps, and the other's own rendering, which
// puts a space after every ':' and ',' and writes numbers out in full
// ("1e+300" as 301 digits).
int64_t json_bytes_at_most(const Dict& value) {
  auto text_bytes = [](std::string_view text) {
    int64_t bytes = 2;
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      bytes += c == '"' || c == '\\' ? 2 : c < 0x20 ? 6 : 1;
    }
    return bytes;
  };
  switch (value.type()) {
    case Dict::value_t::string:
      return text_bytes(value.get_ref<const std::string&>());
    case Dict::value_t::object: {
      int64_t bytes = 2;
      for (const auto& [key, item] : value.items()) bytes += text_bytes(key) + 4 + json_bytes_at_most(item);
      return bytes;
    }
    case Dict::value_t::array: {
      int64_t bytes = 2;
      for (const auto& item : value) bytes += 2 + json_bytes_at_most(item);
      return bytes;
    }
    case Dict::value_t::number_integer:
    case Dict::value_t::number_unsigned:
      return 21;
    case Dict::value_t::number_float: {
      const double real = std::abs(value.get<double>());
      const double scale = real > 0 && std::isfinite(real) ? std::abs(std::floor(std::log10(real))) : 0;
      return 26 + static_cast<int64_t>(scale);
    }
    default:
      return 5;  // null, true, false
  }
}

}  // namespace

struct IndexedStore::Change {
  Pool* pool = nullptr;
  bool erase = false;
  std::string id;
  Dict row;  // the row as stored, for an upsert
};

class IndexedStore::Pool {
 public:
  struct Column {
    std::string name;
    FieldType type = FieldType::TEXT;
  };
  struct Row {
    std::string id;  // empty: a free slot
    std::string owner;
    int64_t bucket = NO_BUCKET;
    uint32_t at = 0;  // its place in the bucket
  };
  // The rows of one round, each column's cells side by side, so that a
  // test walks its column of the round through memory in order.
  struct Bucket {
    std::vector<uint32_t> slots;
    std::vector<std::vector<Cell>> columns;  // per column, slots.size() cells
  };
  // The cells of one row of a bucket.
  struct RowCells {
    const Bucket* bucket;
    size_t at;
    const Cell& operator[](size_t column) const { return bucket->columns[column][at]; }
  };
  // Per needle of a text search, whether each text of the dictionary holds
  // it: most searches are for a few needles over texts many rows share.
  struct ContainsCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<uint8_t>>> found;
  };
  // What a rebuild replaces in one swap.
  struct Contents {
    // Never copied: the text-search cache belongs to one dictionary.
    Contents() = default;
    Contents(Contents&&) = default;
    Contents& operator=(Contents&&) = default;
    Contents(const Contents&) = delete;
    Contents& operator=(const Contents&) = delete;

    std::vector<std::string> texts;
    std::unordered_map<std::string, uint32_t> codes;
    std::vector<Row> rows;
    std::vector<uint32_t> free_slots;
    std::unordered_map<std::string, uint32_t> by_id;
    std::unordered_map<int64_t, Bucket> buckets;
    // Values of a kind the column should not hold (left as missing): a
    // filter on such a column goes to the store.
    std::vector<int64_t> odd;
    std::shared_ptr<ContainsCache> contains = std::make_shared<ContainsCache>();
  };

  explicit Pool(const CollectionSpec& collection) : spec(&collection) {
    for (const auto& field : collection.fields) {
      if (field.type == FieldType::JSON) continue;
      if (field.name == BUCKET_FIELD && field.type == FieldType::NUMBER)
        bucket_column = static_cast<int>(columns.size());
      columns.push_back({field.name, field.type});
    }
    data.odd.assign(columns.size(), 0);
  }

  int column_of(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].name == name) return static_cast<int>(i);
    return -1;
  }

  Cell cell_of(Contents& c, size_t column, const Dict* value) const {
    Cell cell;
    if (!value || value->is_null()) return cell;
    switch (columns[column].type) {
      case FieldType::TEXT:
        if (value->is_string()) {
          const std::string& text = value->get_ref<const std::string&>();
          auto [it, added] = c.codes.try_emplace(text, static_cast<uint32_t>(c.texts.size()));
          if (added) c.texts.push_back(text);
          cell = {CellKind::TEXT, it->second};
          return cell;
        }
        break;
      case FieldType::NUMBER:
        if (value->is_number_integer() &&
            !(value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))) {
          cell = {CellKind::INTEGER, value->get<int64_t>()};
          return cell;
        }
        if (value->is_number()) {
          cell = {CellKind::REAL, std::bit_cast<int64_t>(value->get<double>())};
          return cell;
        }
        break;
      case FieldType::BOOL:
        if (value->is_boolean()) {
          cell = {CellKind::BOOL, value->get<bool>() ? 1 : 0};
          return cell;
        }
        break;
      default:
        break;
    }
    ++c.odd[column];
    return cell;
  }

  int64_t bucket_of(const Cell* cells) const {
    if (bucket_column < 0) return NO_BUCKET;
    const Cell& cell = cells[static_cast<size_t>(bucket_column)];
    if (cell.kind == CellKind::INTEGER) return cell.value;
    if (cell.kind == CellKind::REAL) {
      double real = std::bit_cast<double>(cell.value);
      if (std::abs(real) < 9e18 && real == static_cast<double>(static_cast<int64_t>(real)))
        return static_cast<int64_t>(real);
    }
    return NO_BUCKET;
  }

  RowCells cells_of(const Contents& c, uint32_t slot) const {
    const Row& r = c.rows[slot];
    return {&c.buckets.at(r.bucket), r.at};
  }

  void add_to_bucket(Contents& c, int64_t bucket, uint32_t slot, const std::vector<Cell>& cells) const {
    Bucket& b = c.buckets[bucket];
    Row& r = c.rows[slot];
    r.bucket = bucket;
    r.at = static_cast<uint32_t>(b.slots.size());
    b.slots.push_back(slot);
    b.columns.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) b.columns[i].push_back(cells[i]);
  }

  // The last row of the bucket takes the place of the one dropped.
  void drop_from_bucket(Contents& c, uint32_t slot) const {
    const Row& r = c.rows[slot];
    auto it = c.buckets.find(r.bucket);
    if (it == c.buckets.end()) return;
    Bucket& b = it->second;
    const size_t at = r.at, last = b.slots.size() - 1;
    if (at != last) {
      b.slots[at] = b.slots[last];
      for (auto& column : b.columns) column[at] = column[last];
      c.rows[b.slots[at]].at = static_cast<uint32_t>(at);
    }
    b.slots.pop_back();
    for (auto& column : b.columns) column.pop_back();
    if (b.slots.empty()) c.buckets.erase(it);
  }

  // True when the row was new to the index.
  bool upsert(Contents& c, const Dict& row) const {
    std::string id = dict_str(row, "id");
    if (id.empty()) return false;
    std::vector<Cell> cells(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) cells[i] = cell_of(c, i, dict_get(row, columns[i].name));
    const int64_t bucket = bucket_of(cells.data());
    auto found = c.by_id.find(id);
    if (found != c.by_id.end()) {
      const uint32_t slot = found->second;
      c.rows[slot].owner = dict_str(row, OWNER_COLUMN);
      if (c.rows[slot].bucket != bucket) {
        drop_from_bucket(c, slot);
        add_to_bucket(c, bucket, slot, cells);
      } else {
        Bucket& b = c.buckets[bucket];
        for (size_t i = 0; i < columns.size(); ++i) b.columns[i][c.rows[slot].at] = cells[i];
      }
      return false;
    }
    uint32_t slot;
    if (!c.free_slots.empty()) {
      slot = c.free_slots.back();
      c.free_slots.pop_back();
    } else {
      slot = static_cast<uint32_t>(c.rows.size());
      c.rows.emplace_back();
    }
    c.rows[slot].id = id;
    c.rows[slot].owner = dict_str(row, OWNER_COLUMN);
    add_to_bucket(c, bucket, slot, cells);
    c.by_id.emplace(std::move(id), slot);
    return true;
  }

  // True when the index held the row.
  bool erase(Contents& c, std::string_view id) const {
    auto found = c.by_id.find(std::string(id));
    if (found == c.by_id.end()) return false;
    const uint32_t slot = found->second;
    drop_from_bucket(c, slot);
    c.rows[slot] = Row{};
    c.free_slots.push_back(slot);
    c.by_id.erase(found);
    return true;
  }

  // A row kept as texts, which take a fifth of the memory of its values: the
  // whole record as the routes answer it, and its fields but the JSON ones,
  // which the filter is checked against again.
  struct Kept {
    std::string record;
    std::string plain;
  };
  // Rows as a read found them, so that rows drawn again need no read: every
  // change to a row the index learns of drops it, and a read keeps what it
  // found only when no row changed while it read.
  struct RowCache {
    std::mutex mutex;
    // Each row with the bytes it is counted for.
    std::unordered_map<std::string, std::pair<std::shared_ptr<const Kept>, int64_t>> rows;
    int64_t bytes = 0;
    uint64_t generation = 0;  // counts the changes

    // With `mutex` held.
    void drop(const std::string& id) {
      if (auto it = rows.find(id); it != rows.end()) {
        bytes -= it->second.second;
        rows.erase(it);
      }
    }
  };

  void forget_cached(const std::string& id) {
    std::lock_guard lock(cache.mutex);
    cache.drop(id);
    ++cache.generation;
  }

  // The kept rows of `ids` into `held`, the others into `missing`; answers
  // the generation the rows read for `missing` are to be kept under.
  uint64_t find_kept(const std::vector<std::string>& ids, std::vector<std::shared_ptr<const Kept>>& held,
                     std::vector<std::string>& missing) {
    std::lock_guard lock(cache.mutex);
    for (const std::string& id : ids) {
      auto it = cache.rows.find(id);
      if (it == cache.rows.end())
        missing.push_back(id);
      else
        held.push_back(it->second.first);
    }
    return cache.generation;
  }

  uint64_t cache_generation() {
    std::lock_guard lock(cache.mutex);
    return cache.generation;
  }

  // Keeps rows read under `generation`, within `budget` bytes; false when a
  // row changed meanwhile, and none was kept.
  bool keep(const std::vector<Dict>& rows, uint64_t generation, int64_t budget) {
    // Written before the lock is taken: draws look rows up under it.
    std::vector<std::pair<std::string, std::shared_ptr<const Kept>>> made;
    made.reserve(rows.size());
    for (const Dict& row : rows) {
      auto kept = std::make_shared<Kept>();
      append_whole_record(kept->record, *spec, row);
      kept->plain = '{';
      for (const auto& [name, value] : row.items()) {
        const FieldSpec* field = spec->field(name);
        if (field && field->type == FieldType::JSON) continue;
        if (kept->plain.size() > 1) kept->plain += ',';
        append_json(kept->plain, Dict(name));
        kept->plain += ':';
        append_json(kept->plain, value);
      }
      kept->plain += '}';
      made.emplace_back(dict_str(row, "id"), std::move(kept));
    }
    std::lock_guard lock(cache.mutex);
    // A row changed while it was read may have been read as it was.
    if (cache.generation != generation) return false;
    for (auto& [id, kept] : made) {
      const int64_t bytes = static_cast<int64_t>(kept->record.size() + kept->plain.size() + 2 * id.size()) + 128;
      auto [it, added] = cache.rows.try_emplace(std::move(id));
      if (!added) cache.bytes -= it->second.second;
      it->second = {std::move(kept), bytes};
      cache.bytes += bytes;
    }
    // Rows let go in the table's own order, which is as good as any.
    while (cache.bytes > budget && !cache.rows.empty()) {
      cache.bytes -= cache.rows.begin()->second.second;
      cache.rows.erase(cache.rows.begin());
    }
    return true;
  }

  // Drops the kept rows of `rows`, and answers the generation a read
  // begun after it is to be kept under.
  uint64_t forget_cached(const std::vector<Dict>& rows) {
    std::lock_guard lock(cache.mutex);
    for (const Dict& row : rows) cache.drop(dict_str(row, "id"));
    return ++cache.generation;
  }

  // Drops the kept rows the index no longer holds (deleted elsewhere).
  void forget_cached_outside(const Contents& held) {
    std::lock_guard lock(cache.mutex);
    std::erase_if(cache.rows, [&](const auto& entry) {
      if (held.by_id.contains(entry.first)) return false;
      cache.bytes -= entry.second.second;
      return true;
    });
    ++cache.generation;
  }

  // How the lists tried on threads that must not wait fared lately: while
  // most of them had to wait (the kept rows are few yet), none is tried, as
  // each costs its narrowing twice.
  void tally_without_waiting(bool refused) {
    const uint32_t refusals = refused ? refused_without_waiting.fetch_add(1) + 1 : refused_without_waiting.load();
    if (tried_without_waiting.fetch_add(1) + 1 < TALLIED_TRIES) return;
    tried_without_waiting = 0;
    refused_without_waiting = 0;
    if (refusals * 4 > TALLIED_TRIES) not_tried = UNTRIED_LISTS;
  }
  static constexpr uint32_t TALLIED_TRIES = 64;
  static constexpr int32_t UNTRIED_LISTS = 1024;

  const CollectionSpec* spec;
  std::vector<Column> columns;
  int bucket_column = -1;
  RowCache cache;  // taken after `mutex`, never before it
  std::atomic<uint32_t> tried_without_waiting{0}, refused_without_waiting{0};
  std::atomic<int32_t> not_tried{0};  // lists not to try without waiting

  mutable std::shared_mutex mutex;  // guards `data`, `rebuilding` and `replay`
  Contents data;
  bool rebuilding = false;
  std::vector<Change> replay;  // writes applied while a rebuild reads the pool

  std::mutex check_mutex;  // one check of the pool at a time
  std::mutex state_mutex;  // guards the fields below
  int64_t expected_count = 0;
  std::string expected_newest;  // the newest "updated" the index has seen
  std::string seen_newest;      // the newest "updated" the last check read
  int64_t last_whole_ms = 0;
  int64_t rest_until_ms = 0;  // after an overflow, checks read nothing before this
  // The store's count of other processes' commits when the last check that
  // found the pool current began: while it stands, nobody else wrote.
  std::optional<uint64_t> outside_seen;
  std::atomic<bool> dirty{false};  // a write of unknown outcome: read whole at the next check
  // Rows this server is inserting or deleting: counted before the write
  // goes to the store, let go after the index learned of it. The store's
  // count may differ from the index's by these alone.
  std::atomic<int64_t> writes_in_flight{0};
};

namespace {

// A filter as the index evaluates it: every comparison resolved to a column
// and its literal to the form the cells hold.
struct Test {
  enum class Kind : uint8_t { ALL, ANY, CONSTANT, MISSING, PRESENT, NUMBER, BOOLEAN, TEXT_EQUAL, TEXT_ORDER, CONTAINS };
  Kind kind = Kind::CONSTANT;
  size_t column = 0;
  FilterOp op = FilterOp::EQUAL;
  bool zero_holds = false;  // the answer for a missing value
  bool constant = false;
  bool known = false;  // TEXT_EQUAL: the literal is in the dictionary
  int64_t integer = 0;
  std::string text;  // TEXT_ORDER: the literal; CONTAINS: the needle in lower case
  // CONTAINS: by dictionary code, whether the text holds the needle (none:
  // each text is searched)
  std::shared_ptr<const std::vector<uint8_t>> found;
  std::vector<Test> children;
};

using Pool = IndexedStore::Pool;

constexpr size_t CACHED_NEEDLES = 32;
// Smaller dictionaries of fewer rows (the few rows read back for an answer)
// are searched; a pool of many rows sharing a few texts is searched through
// the cache too, or each of its rows would search its text again.
constexpr size_t CACHED_TEXTS_FROM = 8;
constexpr size_t CACHED_ROWS_FROM = 64;

// The texts are only ever added to while no reader holds the contents, so
// what was found for the codes below the dictionary's size stays true.
std::shared_ptr<const std::vector<uint8_t>> texts_holding(const Pool::Contents& c, const std::string& needle) {
  if (c.texts.size() < CACHED_TEXTS_FROM && c.rows.size() < CACHED_ROWS_FROM) return nullptr;
  std::lock_guard lock(c.contains->mutex);
  auto& found = c.contains->found;
  auto it = found.find(needle);
  if (it != found.end() && it->second->size() == c.texts.size()) return it->second;
  auto grown = std::make_shared<std::vector<uint8_t>>();
  if (it != found.end()) *grown = *it->second;
  grown->reserve(c.texts.size());
  for (size_t code = grown->size(); code < c.texts.size(); ++code)
    grown->push_back(contains_folded(c.texts[code], needle) ? 1 : 0);
  if (it == found.end() && found.size() >= CACHED_NEEDLES) found.clear();
  found[needle] = grown;
  return grown;
}

int cost(const Test& t) {
  switch (t.kind) {
    case Test::Kind::CONTAINS:
      return 3;
    case Test::Kind::ALL:
    case Test::Kind::ANY:
      return 2;
    case Test::Kind::TEXT_ORDER:
      return 1;
    default:
      return 0;
  }
}

// False for what the index cannot answer exactly as the stores do: JSON
// paths, the row's own columns, reals, literals of another kind than the
// column's and columns holding values of an odd kind.
bool compile(const Pool& pool, const Pool::Contents& c, const FilterNode& node, Test& out) {
  if (node.kind != FilterNode::Kind::COMPARISON) {
    if (node.children.empty()) return false;
    out.kind = node.kind == FilterNode::Kind::ALL_OF ? Test::Kind::ALL : Test::Kind::ANY;
    out.children.resize(node.children.size());
    for (size_t i = 0; i < node.children.size(); ++i)
      if (!compile(pool, c, node.children[i], out.children[i])) return false;
    // Groups of the same kind merge into their parent and tests that hold
    // for every row, or for none, fold away; then the cheap tests go first,
    // so that most rows never reach a text search.
    const bool all = out.kind == Test::Kind::ALL;
    std::vector<Test> kept;
    for (Test& child : out.children) {
      if (child.kind == Test::Kind::CONSTANT) {
        if (child.constant == all) continue;  // true in a conjunction, false in a disjunction
        out = Test{};
        out.constant = !all;
        return true;
      }
      if (child.kind == out.kind) {
        for (Test& grandchild : child.children) kept.push_back(std::move(grandchild));
      } else {
        kept.push_back(std::move(child));
      }
    }
    if (kept.empty()) {
      out = Test{};
      out.constant = all;
      return true;
    }
    out.children = std::move(kept);
    if (all)
      std::stable_sort(out.children.begin(), out.children.end(),
                       [](const Test& a, const Test& b) { return cost(a) < cost(b); });
    return true;
  }
  const int column = pool.column_of(node.field);
  if (column < 0 || c.odd[static_cast<size_t>(column)] > 0) return false;
  out.column = static_cast<size_t>(column);
  out.op = node.op;
  const FilterValue& v = node.value;
  const FieldType type = pool.columns[out.column].type;
  if (node.op == FilterOp::CONTAINS || node.op == FilterOp::NOT_CONTAINS) {
    if (type != FieldType::TEXT || v.kind != FilterValue::Kind::TEXT) return false;
    out.kind = Test::Kind::CONTAINS;
    out.text = ascii_lowered(v.text);
    out.found = texts_holding(c, out.text);
    return true;
  }
  if (v.kind == FilterValue::Kind::NULL_VALUE) {
    if (node.op == FilterOp::EQUAL)
      out.kind = Test::Kind::MISSING;
    else if (node.op == FilterOp::NOT_EQUAL)
      out.kind = Test::Kind::PRESENT;
    else
      out.kind = Test::Kind::CONSTANT;  // ordering against null holds for no row
    return true;
  }
  out.zero_holds = zero_satisfies(node.op, v);
  switch (type) {
    case FieldType::TEXT:
      if (v.kind != FilterValue::Kind::TEXT) return false;
      if (node.op == FilterOp::EQUAL || node.op == FilterOp::NOT_EQUAL) {
        out.kind = Test::Kind::TEXT_EQUAL;
        auto code = c.codes.find(v.text);
        out.known = code != c.codes.end();
        if (out.known) {
          out.integer = code->second;
        } else if (node.op == FilterOp::EQUAL ? !out.zero_holds : out.zero_holds) {
          // No row holds the text: the answer is the one for a missing value.
          out.kind = Test::Kind::CONSTANT;
          out.constant = out.zero_holds;
        }
      } else {
        out.kind = Test::Kind::TEXT_ORDER;
        out.text = v.text;
      }
      return true;
    case FieldType::NUMBER:
      if (v.kind != FilterValue::Kind::INTEGER) return false;
      out.kind = Test::Kind::NUMBER;
      out.integer = v.integer;
      return true;
    case FieldType::BOOL:
      if (v.kind != FilterValue::Kind::BOOL) return false;
      out.kind = Test::Kind::BOOLEAN;
      out.integer = v.boolean ? 1 : 0;
      return true;
    default:
      return false;
  }
}

bool holds(const Test& t, const Pool::Contents& c, const Pool::RowCells& cells) {
  switch (t.kind) {
    case Test::Kind::ALL:
      for (const Test& child : t.children)
        if (!holds(child, c, cells)) return false;
      return true;
    case Test::Kind::ANY:
      for (const Test& child : t.children)
        if (holds(child, c, cells)) return true;
      return false;
    case Test::Kind::CONSTANT:
      return t.constant;
    case Test::Kind::MISSING:
      return cells[t.column].kind == CellKind::MISSING;
    case Test::Kind::PRESENT:
      return cells[t.column].kind != CellKind::MISSING;
    default:
      break;
  }
  const Cell& cell = cells[t.column];
  if (t.kind == Test::Kind::CONTAINS) {
    if (t.found && cell.kind == CellKind::TEXT)
      return ((*t.found)[static_cast<size_t>(cell.value)] != 0) == (t.op == FilterOp::CONTAINS);
    std::string_view text =
        cell.kind == CellKind::TEXT ? std::string_view(c.texts[static_cast<size_t>(cell.value)]) : "";
    return contains_folded(text, t.text) == (t.op == FilterOp::CONTAINS);
  }
  if (cell.kind == CellKind::MISSING) return t.zero_holds;
  switch (t.kind) {
    case Test::Kind::NUMBER:
      if (cell.kind == CellKind::INTEGER) return filter_holds<int64_t>(t.op, cell.value, t.integer);
      // Long double holds every 64-bit whole number exactly, so a real
      // compares with a whole literal as the databases compare them.
      return filter_holds<long double>(t.op, static_cast<long double>(std::bit_cast<double>(cell.value)),
                                       static_cast<long double>(t.integer));
    case Test::Kind::BOOLEAN:
      return filter_holds<int64_t>(t.op, cell.value, t.integer);
    case Test::Kind::TEXT_EQUAL: {
      const bool same = t.known && cell.value == t.integer;
      return t.op == FilterOp::EQUAL ? same : !same;
    }
    case Test::Kind::TEXT_ORDER:
      // Bytes in order, as both stores compare texts.
      return filter_holds<std::string_view>(t.op, c.texts[static_cast<size_t>(cell.value)], t.text);
    default:
      return false;
  }
}

// Keeps of `at` (places of rows in `b`) those for which `t` holds. One test
// at a time over every candidate row, so that the common comparisons run as
// tight loops and the rows most tests turn down never meet the others.
void narrow(const Test& t, const Pool::Contents& c, const Pool::Bucket& b, std::vector<uint32_t>& at) {
  const Cell* cells = t.column < b.columns.size() ? b.columns[t.column].data() : nullptr;
  size_t kept = 0;
  auto keep_where = [&](auto&& holds_for) {
    for (const uint32_t place : at)
      if (holds_for(cells[place])) at[kept++] = place;
  };
  switch (t.kind) {
    case Test::Kind::NUMBER: {
      // One loop per operator, so that the comparison is not chosen again
      // for every row.
      auto numbers = [&](auto&& compare) {
        keep_where([&](const Cell& cell) {
          if (cell.kind == CellKind::INTEGER) return compare(cell.value, t.integer);
          if (cell.kind == CellKind::MISSING) return t.zero_holds;
          return compare(static_cast<long double>(std::bit_cast<double>(cell.value)),
                         static_cast<long double>(t.integer));
        });
      };
      switch (t.op) {
        case FilterOp::EQUAL:
          numbers([](auto x, auto y) { return x == y; });
          break;
        case FilterOp::NOT_EQUAL:
          numbers([](auto x, auto y) { return x != y; });
          break;
        case FilterOp::GREATER:
          numbers([](auto x, auto y) { return x > y; });
          break;
        case FilterOp::GREATER_EQUAL:
          numbers([](auto x, auto y) { return x >= y; });
          break;
        case FilterOp::LESS:
          numbers([](auto x, auto y) { return x < y; });
          break;
        case FilterOp::LESS_EQUAL:
          numbers([](auto x, auto y) { return x <= y; });
          break;
        default:
          numbers([](auto, auto) { return false; });
          break;
      }
      break;
    }
    case Test::Kind::CONTAINS:
      if (!t.found) {
        for (const uint32_t place : at)
          if (holds(t, c, {&b, place})) at[kept++] = place;
        break;
      }
      keep_where([&](const Cell& cell) {
        const bool found =
            cell.kind == CellKind::TEXT ? (*t.found)[static_cast<size_t>(cell.value)] != 0 : t.text.empty();
        return found == (t.op == FilterOp::CONTAINS);
      });
      break;
    case Test::Kind::BOOLEAN:
      keep_where([&](const Cell& cell) {
        return cell.kind == CellKind::MISSING ? t.zero_holds : filter_holds<int64_t>(t.op, cell.value, t.integer);
      });
      break;
    case Test::Kind::TEXT_EQUAL:
      keep_where([&](const Cell& cell) {
        if (cell.kind == CellKind::MISSING) return t.zero_holds;
        const bool same = t.known && cell.value == t.integer;
        return t.op == FilterOp::EQUAL ? same : !same;
      });
      break;
    case Test::Kind::MISSING:
      keep_where([](const Cell& cell) { return cell.kind == CellKind::MISSING; });
      break;
    case Test::Kind::PRESENT:
      keep_where([](const Cell& cell) { return cell.kind != CellKind::MISSING; });
      break;
    default:
      for (const uint32_t place : at)
        if (holds(t, c, {&b, place})) at[kept++] = place;
      break;
  }
  at.resize(kept);
}

// The round the filter is held to at its top, when it is.
std::optional<int64_t> bucket_of_filter(const Pool& pool, const Test& t) {
  if (pool.bucket_column < 0) return std::nullopt;
  auto is_bucket = [&](const Test& x) {
    return x.kind == Test::Kind::NUMBER && x.op == FilterOp::EQUAL &&
           x.column == static_cast<size_t>(pool.bucket_column);
  };
  if (is_bucket(t)) return t.integer;
  // Groups inside a conjunction are conjunctions too: "(round=7 && ...)".
  if (t.kind == Test::Kind::ALL)
    for (const Test& child : t.children)
      if (auto round = bucket_of_filter(pool, child)) return round;
  return std::nullopt;
}

bool is_random_only(const ListQuery& query) { return query.sort.size() == 1 && query.sort.front().path == "@random"; }

// True, and told, when this thread may not wait for the database.
bool must_not_wait() {
  WaitRefusal& refusal = wait_refusal();
  if (!refusal.active) return false;
  refusal.refused = true;
  return true;
}

// Narrows `places` of bucket `b` by each test of an ALL filter, those that
// turn down the most rows of a few spread over the bucket first, the dearer
// ones last among equals. `round`: the round the bucket holds when its rows
// all pass the filter's comparison of it already.
void narrow_by_all(const Pool& pool, const Pool::Contents& c, const Pool::Bucket& b, const Test& test,
                   std::optional<int64_t> round, std::vector<uint32_t>& places) {
  static thread_local std::vector<std::pair<int, size_t>> order;
  order.clear();
  const size_t step = std::max<size_t>(1, places.size() / 32);
  for (size_t i = 0; i < test.children.size(); ++i) {
    const Test& child = test.children[i];
    const bool is_round = round && child.kind == Test::Kind::NUMBER && child.op == FilterOp::EQUAL &&
                          child.column == static_cast<size_t>(pool.bucket_column) && child.integer == *round;
    if (is_round) continue;
    int passed = 0;
    for (size_t at = 0; at < places.size(); at += step) passed += holds(child, c, {&b, places[at]}) ? 1 : 0;
    order.emplace_back(passed * 4 + cost(child), i);
  }
  std::sort(order.begin(), order.end());
  for (const auto& [rank, i] : order) {
    if (places.empty()) break;
    narrow(test.children[i], c, b, places);
  }
}

// Adds the rows of bucket `b` that pass the query to `matches`; `in_round`:
// the bucket of the round the filter asks for (`round`), whose rows all pass
// that comparison already.
void match_bucket(const Pool& pool, const Pool::Contents& c, const Pool::Bucket& b, const ListQuery& query,
                  const Test& test, std::optional<int64_t> round, bool in_round, std::vector<uint32_t>& matches) {
  static thread_local std::vector<uint32_t> places;
  places.resize(b.slots.size());
  std::iota(places.begin(), places.end(), 0u);
  if (!query.owner.empty())
    std::erase_if(places, [&](uint32_t at) { return c.rows[b.slots[at]].owner != query.owner; });
  if (query.filter) {
    if (test.kind == Test::Kind::ALL)
      narrow_by_all(pool, c, b, test, in_round ? round : std::nullopt, places);
    else if (!(in_round && test.kind == Test::Kind::NUMBER))
      narrow(test, c, b, places);
  }
  for (const uint32_t at : places) matches.push_back(b.slots[at]);
}

// The rows a list walks: those of the round it asks for (and those whose
// round is no whole number, which every query looks at), else all.
size_t rows_walked(const Pool::Contents& c, std::optional<int64_t> round) {
  if (!round) return c.by_id.size();
  size_t walked = 0;
  if (auto it = c.buckets.find(*round); it != c.buckets.end()) walked += it->second.slots.size();
  if (*round != NO_BUCKET)
    if (auto it = c.buckets.find(NO_BUCKET); it != c.buckets.end()) walked += it->second.slots.size();
  return walked;
}

// The ids of `want` of `matches`, a uniform sample: the first steps of a
// Fisher-Yates shuffle.
void sample_ids(const Pool::Contents& c, std::vector<uint32_t>& matches, size_t want,
                std::vector<std::string>& picked) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (size_t i = 0; i < want; ++i) {
    std::uniform_int_distribution<size_t> pick(i, matches.size() - 1);
    std::swap(matches[i], matches[pick(rng)]);
    picked.push_back(c.rows[matches[i]].id);
  }
}

// At least the bytes of a page's rows as a store weighs them against its bound.
int64_t page_bytes(const CollectionSpec& spec, const ListResult& rows) {
  int64_t bytes = 0;
  for (size_t i = 0; i < rows.items.size(); ++i) {
    // A kept row's record text is more than its bytes as counted here.
    if (rows.texts[i]) {
      bytes += static_cast<int64_t>(rows.texts[i]->size());
      continue;
    }
    for (const auto& [name, value] : rows.items[i].items()) {
      const FieldSpec* field = spec.field(name);
      if (field && field->type == FieldType::JSON)
        bytes += value.is_null() ? 0 : json_bytes_at_most(value);
      else if (value.is_string())
        bytes += static_cast<int64_t>(value.get_ref<const std::string&>().size());
    }
  }
  return bytes;
}

// An ANY_OF filter of "id=..." for each of `ids`.
FilterNode id_filter(const std::vector<std::string>& ids) {
  FilterNode out;
  out.kind = FilterNode::Kind::ANY_OF;
  out.children.reserve(ids.size());
  for (const std::string& id : ids) out.children.push_back(text_equals("id", id));
  return out;
}

}  // namespace

// The store inside a unit of work: every write goes through as it would,
// and what it changed in a pool is kept to reach the index once the unit is
// committed. A unit run again starts its list afresh.
class IndexedStore::Unit final : public RecordStore {
 public:
  Unit(IndexedStore& outer, RecordStore& bound, std::vector<Change>& changes, std::vector<Pool*>& in_flight)
      : _outer(outer), _bound(bound), _changes(changes), _in_flight(in_flight) {}
  bool open(const Schema&, std::string& error) override {
    error = "a unit of work cannot open the store";
    return false;
  }
  void close() override {}
  StoreStatus insert(const CollectionSpec& spec, const Dict& row) override {
    Pool* pool = _outer.pool_of(spec);
    if (pool) going(*pool);
    StoreStatus status = _bound.insert(spec, row);
    if (pool && status == StoreStatus::OK) _changes.push_back({pool, false, dict_str(row, "id"), row});
    return status;
  }
  StoreStatus insert_missing(const CollectionSpec& spec, const std::vector<Dict>& rows,
                             const std::vector<std::string>& unique_columns) override {
    Pool* pool = _outer.pool_of(spec);
    if (pool)
      for (size_t i = 0; i < rows.size(); ++i) going(*pool);
    StoreStatus status = _bound.insert_missing(spec, rows, unique_columns);
    if (!pool || status != StoreStatus::OK) return status;
    // Which rows went in only the store knows: each is read back.
    for (const Dict& row : rows) {
      Dict stored;
      const std::string id = dict_str(row, "id");
      if (_bound.get(spec, id, "", stored) == StoreStatus::OK) _changes.push_back({pool, false, id, std::move(stored)});
    }
    return status;
  }
  StoreStatus insert_all(const std::vector<NewRow>& rows) override {
    for (const NewRow& row : rows)
      if (Pool* pool = _outer.pool_of(*row.spec)) going(*pool);
    const StoreStatus status = _bound.insert_all(rows);
    for (const NewRow& row : rows) {
      Pool* pool = _outer.pool_of(*row.spec);
      if (!pool) continue;
      const std::string id = dict_str(row.row, "id");
      if (status == StoreStatus::OK) {
        _changes.push_back({pool, false, id, row.row});
        continue;
      }
      // Which rows went in before the refused one only the store knows.
      Dict stored;
      if (_bound.get(*row.spec, id, "", stored) == StoreStatus::OK)
        _changes.push_back({pool, false, id, std::move(stored)});
    }
    return status;
  }
  StoreStatus get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) override {
    return _bound.get(spec, id, owner, out);
  }
  StoreStatus find_by(const CollectionSpec& spec, std::string_view field, std::string_view value, Dict& out) override {
    return _bound.find_by(spec, field, value, out);
  }
  StoreStatus update(const CollectionSpec& spec, std::string_view id, std::string_view owner, const Dict& changes,
                     Dict& out) override {
    StoreStatus status = _bound.update(spec, id, owner, changes, out);
    if (Pool* pool = _outer.pool_of(spec); pool && status == StoreStatus::OK)
      _changes.push_back({pool, false, std::string(id), out});
    return status;
  }
  // A pool row must be read back to keep the index whole; other rows need not be.
  StoreStatus update_unread(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                            const Dict& changes) override {
    if (_outer.pool_of(spec)) return RecordStore::update_unread(spec, id, owner, changes);
    return _bound.update_unread(spec, id, owner, changes);
  }
  StoreStatus remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) override {
    Pool* pool = _outer.pool_of(spec);
    if (pool) going(*pool);
    StoreStatus status = _bound.remove(spec, id, owner);
    if (pool && status == StoreStatus::OK) _changes.push_back({pool, true, std::string(id), Dict()});
    return status;
  }
  // Reads inside a unit lock what they read: they stay with the store.
  StoreStatus list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) override {
    return _bound.list(spec, query, out);
  }
  void read_batch(std::vector<BatchRead>& reads) override { _bound.read_batch(reads); }
  StoreStatus scan(const CollectionSpec& spec, const std::function<void(std::vector<Dict>&)>& each) override {
    return _bound.scan(spec, each);
  }
  StoreStatus transact(const std::function<StoreStatus(RecordStore&)>& work) override { return work(*this); }

 private:
  void going(Pool& pool) {
    ++pool.writes_in_flight;
    _in_flight.push_back(&pool);
  }

  IndexedStore& _outer;
  RecordStore& _bound;
  std::vector<Change>& _changes;
  std::vector<Pool*>& _in_flight;
};

IndexedStore::IndexedStore(std::unique_ptr<RecordStore> inner, PoolIndexSettings settings)
    : _inner(std::move(inner)), _settings(std::move(settings)) {}

IndexedStore::~IndexedStore() { close(); }

bool IndexedStore::open(const Schema& schema, std::string& error) {
  if (!_inner->open(schema, error)) return false;
  _pools.clear();
  for (const auto& name : _settings.collections)
    if (const CollectionSpec* spec = schema.find(name)) _pools.push_back(std::make_unique<Pool>(*spec));
  for (auto& pool : _pools) {
    if (check(*pool, true, true) != StoreStatus::OK) {
      error = "cannot read the pool \"" + pool->spec->name + "\" into memory";
      return false;
    }
    log_info(LOG, pool->spec->name + ": " + std::to_string(indexed_rows(pool->spec->name)) + " rows in memory");
  }
  {
    std::lock_guard lock(_timer_mutex);
    _stopping = false;
  }
  if (!_pools.empty() && !_timer.joinable()) _timer = std::thread([this] { run_timer(); });
  return true;
}

void IndexedStore::close() {
  {
    std::lock_guard lock(_timer_mutex);
    _stopping = true;
  }
  _timer_wake.notify_all();
  if (_timer.joinable()) _timer.join();
  _inner->close();
}

IndexedStore::Pool* IndexedStore::pool_of(const CollectionSpec& spec) const {
  for (const auto& pool : _pools)
    if (pool->spec == &spec || pool->spec->name == spec.name) return pool.get();
  return nullptr;
}

int64_t IndexedStore::indexed_rows(std::string_view collection) const {
  for (const auto& pool : _pools) {
    if (pool->spec->name != collection) continue;
    std::shared_lock lock(pool->mutex);
    return static_cast<int64_t>(pool->data.by_id.size());
  }
  return -1;
}

void IndexedStore::apply(const std::vector<Change>& changes) {
  for (const Change& change : changes) {
    Pool& pool = *change.pool;
    bool counted;
    {
      std::unique_lock lock(pool.mutex);
      counted = change.erase ? pool.erase(pool.data, change.id) : pool.upsert(pool.data, change.row);
      if (pool.rebuilding) pool.replay.push_back(change);
      // A new row cannot have been read before.
      if (change.erase || !counted) pool.forget_cached(change.id);
    }
    std::lock_guard state(pool.state_mutex);
    if (counted) pool.expected_count += change.erase ? -1 : 1;
    if (!change.erase) pool.expected_newest = std::max(pool.expected_newest, dict_str(change.row, "updated"));
  }
}

StoreStatus IndexedStore::insert(const CollectionSpec& spec, const Dict& row) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  Pool* pool = pool_of(spec);
  if (pool) ++pool->writes_in_flight;
  StoreStatus status = _inner->insert(spec, row);
  if (pool) {
    if (status == StoreStatus::OK) apply({{pool, false, dict_str(row, "id"), row}});
    if (status == StoreStatus::UNAVAILABLE) pool->dirty = true;
    --pool->writes_in_flight;
  }
  return status;
}

StoreStatus IndexedStore::insert_missing(const CollectionSpec& spec, const std::vector<Dict>& rows,
                                         const std::vector<std::string>& unique_columns) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  if (!pool_of(spec)) return _inner->insert_missing(spec, rows, unique_columns);
  return transact([&](RecordStore& unit) { return unit.insert_missing(spec, rows, unique_columns); });
}

StoreStatus IndexedStore::get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  return _inner->get(spec, id, owner, out);
}

StoreStatus IndexedStore::find_by(const CollectionSpec& spec, std::string_view field, std::string_view value,
                                  Dict& out) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  return _inner->find_by(spec, field, value, out);
}

StoreStatus IndexedStore::update(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                                 const Dict& changes, Dict& out) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  StoreStatus status = _inner->update(spec, id, owner, changes, out);
  if (Pool* pool = pool_of(spec)) {
    if (status == StoreStatus::OK) apply({{pool, false, std::string(id), out}});
    if (status == StoreStatus::UNAVAILABLE) pool->dirty = true;
  }
  return status;
}

StoreStatus IndexedStore::remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  Pool* pool = pool_of(spec);
  if (pool) ++pool->writes_in_flight;
  StoreStatus status = _inner->remove(spec, id, owner);
  if (pool) {
    if (status == StoreStatus::OK) apply({{pool, true, std::string(id), Dict()}});
    if (status == StoreStatus::UNAVAILABLE) pool->dirty = true;
    --pool->writes_in_flight;
  }
  return status;
}

StoreStatus IndexedStore::transact(const std::function<StoreStatus(RecordStore&)>& work) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  std::vector<Change> changes;
  std::vector<Pool*> in_flight;  // over every attempt of the unit
  StoreStatus status = _inner->transact([&](RecordStore& bound) {
    changes.clear();
    Unit unit(*this, bound, changes, in_flight);
    return work(unit);
  });
  if (status == StoreStatus::OK) apply(changes);
  if (status == StoreStatus::UNAVAILABLE)
    for (const Change& change : changes) change.pool->dirty = true;
  for (Pool* pool : in_flight) --pool->writes_in_flight;
  return status;
}

StoreStatus IndexedStore::scan(const CollectionSpec& spec, const std::function<void(std::vector<Dict>&)>& each) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  return _inner->scan(spec, each);
}

StoreStatus IndexedStore::change_stamp(const CollectionSpec& spec, int64_t& out) {
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  return _inner->change_stamp(spec, out);
}

std::optional<uint64_t> IndexedStore::outside_writes() {
  if (must_not_wait()) return std::nullopt;
  return _inner->outside_writes();
}

bool IndexedStore::may_list_from_memory(std::string_view collection) const {
  if (_settings.row_cache_bytes <= 0) return false;
  for (const auto& pool : _pools) {
    if (pool->spec->name != collection) continue;
    if (pool->not_tried.load(std::memory_order_relaxed) <= 0) return true;
    pool->not_tried.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  return false;
}

bool IndexedStore::list_from_index(Pool& pool, const CollectionSpec& spec, const ListQuery& query, ListResult& out,
                                   StoreStatus& status) {
  if (!is_random_only(query)) return false;
  std::vector<std::string> picked;
  size_t matched = 0;
  Step step = pick_from_index(pool, query, picked, matched);
  if (step == Step::NOT_HERE) return false;
  if (step == Step::GO_ON) {
    _index_answers.fetch_add(1, std::memory_order_relaxed);
    out.items.clear();
    out.texts.clear();
    out.cut_short = false;
    out.total = query.skip_total ? -1 : static_cast<int64_t>(matched);
    status = StoreStatus::OK;
    if (picked.empty()) return true;
    ListResult rows;
    step = read_picked(pool, spec, query, picked, rows, status);
    if (step == Step::GO_ON) step = bound_page(spec, query, picked, rows, status);
    if (step == Step::GO_ON) step = answer_rechecked(pool, spec, query, picked, rows, out, status);
    if (step == Step::REFUSED) _index_answers.fetch_sub(1, std::memory_order_relaxed);
  }
  // A list a thread that must not wait leaves to one that may.
  if (step == Step::REFUSED) {
    pool.tally_without_waiting(true);
    status = StoreStatus::UNAVAILABLE;
  }
  return true;
}

IndexedStore::Step IndexedStore::pick_from_index(Pool& pool, const ListQuery& query, std::vector<std::string>& picked,
                                                 size_t& matched) {
  std::shared_lock lock(pool.mutex);
  Test test;
  if (query.filter && !compile(pool, pool.data, *query.filter, test)) return Step::NOT_HERE;
  const Pool::Contents& c = pool.data;
  const auto round = query.filter ? bucket_of_filter(pool, test) : std::nullopt;
  // Nor may a thread that must not wait be held long: a list walking more
  // rows than a round of a large pool holds goes to the workers.
  if (wait_refusal().active && rows_walked(c, round) > MAX_ROWS_WALKED_WITHOUT_WAITING && must_not_wait())
    return Step::REFUSED;
  static thread_local std::vector<uint32_t> matches;
  matches.clear();
  if (round) {
    // Rows whose round is no whole number are looked at by every query.
    if (auto it = c.buckets.find(*round); it != c.buckets.end())
      match_bucket(pool, c, it->second, query, test, round, *round != NO_BUCKET, matches);
    if (*round != NO_BUCKET)
      if (auto it = c.buckets.find(NO_BUCKET); it != c.buckets.end())
        match_bucket(pool, c, it->second, query, test, round, false, matches);
  } else {
    for (const auto& [bucket, b] : c.buckets) match_bucket(pool, c, b, query, test, round, false, matches);
  }
  matched = matches.size();
  sample_ids(c, matches, std::min(matched, static_cast<size_t>(std::max<int64_t>(query.per_page, 0))), picked);
  return Step::GO_ON;
}

// Rows held from earlier reads are taken as they are, answered as their kept
// texts, which only a caller that answers whole records takes; only the
// others are read, each by its id alone (a filter beside the ids would lead
// the database's planner to walk the round instead), in one batch.
IndexedStore::Step IndexedStore::read_picked(Pool& pool, const CollectionSpec& spec, const ListQuery& query,
                                             const std::vector<std::string>& picked, ListResult& rows,
                                             StoreStatus& status) {
  const bool caching = _settings.row_cache_bytes > 0;
  const bool answered_kept = caching && query.record_texts && spec.foreign_fields.empty();
  std::vector<std::shared_ptr<const Pool::Kept>> held;
  std::vector<std::string> missing;
  uint64_t generation = 0;
  if (answered_kept) {
    generation = pool.find_kept(picked, held, missing);
  } else {
    if (caching) generation = pool.cache_generation();
    missing = picked;
  }
  if (!missing.empty()) {
    if (must_not_wait()) return Step::REFUSED;
    static thread_local std::vector<BatchRead> reads;
    reads.resize(1);
    BatchRead& read = reads.front();
    read.spec = &spec;
    read.field.clear();
    read.row = Dict();
    read.page.items.clear();
    read.query.sort.clear();
    read.query.page = 1;
    read.query.per_page = static_cast<int64_t>(missing.size());
    read.query.skip_total = true;
    read.query.owner = query.owner;
    read.query.max_bytes = 0;
    // One statement for the ids, each compared alone: a store reads them as
    // point reads through its primary key.
    const FilterNode id_tests = id_filter(missing);
    read.query.filter = missing.size() == 1 ? &id_tests.children.front() : &id_tests;
    _inner->read_batch(reads);
    if (read.status != StoreStatus::OK) {
      status = read.status;
      return Step::DONE;
    }
    if (caching && !read.page.items.empty()) pool.keep(read.page.items, generation, _settings.row_cache_bytes);
    for (Dict& row : read.page.items) rows.items.push_back(std::move(row));
    rows.texts.resize(rows.items.size());
  }
  for (const auto& kept : held) {
    Dict row;
    if (!parse_json(kept->plain, row)) continue;  // never so: it was written here
    if (!query.owner.empty() && dict_str(row, OWNER_COLUMN) != query.owner) continue;
    rows.items.push_back(std::move(row));
    rows.texts.emplace_back(kept, &kept->record);
  }
  return Step::GO_ON;
}

// A page is cut where its rows' bytes pass the bound; when the rows may pass
// it the store reads the page itself, to cut it where it would.
IndexedStore::Step IndexedStore::bound_page(const CollectionSpec& spec, const ListQuery& query,
                                            const std::vector<std::string>& picked, ListResult& rows,
                                            StoreStatus& status) {
  if (query.max_bytes <= 0 || rows.items.size() <= 1 || page_bytes(spec, rows) <= query.max_bytes) return Step::GO_ON;
  if (must_not_wait()) return Step::REFUSED;
  const FilterNode ids = id_filter(picked);
  ListQuery fetch;
  fetch.filter = &ids;
  fetch.per_page = static_cast<int64_t>(picked.size());
  fetch.skip_total = true;
  fetch.owner = query.owner;
  fetch.max_bytes = query.max_bytes;
  rows = ListResult();
  status = _inner->list(spec, fetch, rows);
  if (status != StoreStatus::OK) return Step::DONE;
  rows.texts.assign(rows.items.size(), nullptr);
  return Step::GO_ON;
}

// Every row is checked against the filter again: a row changed since the
// index last looked is left out, never answered. The rest go in the order
// they were picked.
IndexedStore::Step IndexedStore::answer_rechecked(Pool& pool, const CollectionSpec& spec, const ListQuery& query,
                                                  const std::vector<std::string>& picked, ListResult& rows,
                                                  ListResult& out, StoreStatus& status) {
  Pool::Contents fresh;
  fresh.odd.assign(pool.columns.size(), 0);
  for (const Dict& row : rows.items) pool.upsert(fresh, row);
  Test recheck;
  // A value of an odd kind came in meanwhile: only the store can tell.
  if (query.filter && !compile(pool, fresh, *query.filter, recheck)) {
    if (must_not_wait()) return Step::REFUSED;
    status = _inner->list(spec, query, out);
    return Step::DONE;
  }
  std::unordered_map<std::string, size_t> by_id;
  for (size_t i = 0; i < rows.items.size(); ++i) {
    std::string id = dict_str(rows.items[i], "id");
    auto slot = fresh.by_id.find(id);
    if (slot == fresh.by_id.end()) continue;
    if (query.filter && !holds(recheck, fresh, pool.cells_of(fresh, slot->second))) continue;
    by_id.emplace(std::move(id), i);
  }
  const bool texts =
      std::any_of(rows.texts.begin(), rows.texts.end(), [](const auto& text) { return text != nullptr; });
  for (const auto& id : picked)
    if (auto it = by_id.find(id); it != by_id.end()) {
      out.items.push_back(std::move(rows.items[it->second]));
      if (texts) out.texts.push_back(std::move(rows.texts[it->second]));
    }
  out.cut_short = rows.cut_short;
  if (wait_refusal().active) pool.tally_without_waiting(false);
  return Step::DONE;
}

StoreStatus IndexedStore::list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) {
  if (Pool* pool = pool_of(spec)) {
    StoreStatus status = StoreStatus::OK;
    if (list_from_index(*pool, spec, query, out, status)) return status;
  }
  if (must_not_wait()) return StoreStatus::UNAVAILABLE;
  return _inner->list(spec, query, out);
}

void IndexedStore::read_batch(std::vector<BatchRead>& reads) {
  std::vector<BatchRead> rest;
  std::vector<size_t> rest_at;
  for (size_t i = 0; i < reads.size(); ++i) {
    BatchRead& read = reads[i];
    Pool* pool = read.field.empty() && read.spec ? pool_of(*read.spec) : nullptr;
    if (pool && list_from_index(*pool, *read.spec, read.query, read.page, read.status)) continue;
    rest.push_back(std::move(read));
    rest_at.push_back(i);
  }
  if (rest.empty()) return;
  if (must_not_wait()) {
    for (size_t i = 0; i < rest.size(); ++i) {
      rest[i].status = StoreStatus::UNAVAILABLE;
      reads[rest_at[i]] = std::move(rest[i]);
    }
    return;
  }
  _inner->read_batch(rest);
  for (size_t i = 0; i < rest.size(); ++i) reads[rest_at[i]] = std::move(rest[i]);
}

StoreStatus IndexedStore::refresh(bool whole) {
  StoreStatus out = StoreStatus::OK;
  for (auto& pool : _pools)
    if (StoreStatus status = check(*pool, whole, true); status != StoreStatus::OK) out = status;
  return out;
}

StoreStatus IndexedStore::check(Pool& pool, bool whole, bool asked) {
  std::lock_guard checking(pool.check_mutex);
  const CollectionSpec& spec = *pool.spec;
  const int64_t now = _settings.clock->steady_ms();
  {
    std::lock_guard state(pool.state_mutex);
    if (pool.dirty.exchange(false)) whole = true;
    if (_settings.rebuild_seconds > 0 && now - pool.last_whole_ms >= _settings.rebuild_seconds * 1000) whole = true;
  }
  if (!whole && !asked && _settings.refresh_ms <= 0) return StoreStatus::OK;
  // Taken before anything is read: a commit elsewhere after this moves it
  // again. This server's own writes reach the index as they commit, so while
  // nobody else wrote there is nothing to look for, however large the pool.
  const std::optional<uint64_t> outside = _inner->outside_writes();
  if (!whole && outside) {
    std::lock_guard state(pool.state_mutex);
    if (pool.outside_seen == outside) return StoreStatus::OK;
  }
  int64_t count = 0;
  std::string newest;
  if (StoreStatus status = _inner->count_and_newest(spec, count, newest); status != StoreStatus::OK) {
    if (whole) pool.dirty = true;
    return status;
  }

  bool overflowed = false;  // more rows changed than one check reads
  if (!whole) {
    std::string since;
    {
      std::lock_guard state(pool.state_mutex);
      if (count == pool.expected_count && newest == pool.expected_newest) {
        pool.outside_seen = outside;
        return StoreStatus::OK;
      }
      if (now < pool.rest_until_ms) return StoreStatus::OK;
      auto seen = stamp_ms(pool.seen_newest);
      if (seen) since = stamp_text(*seen - _settings.stamp_margin_ms);
    }
    // Rows changed since the last check (a margin before it), read and
    // applied; rows that went missing show in the count.
    if (!since.empty()) {
      FilterNode after;
      after.field = "updated";
      after.op = FilterOp::GREATER_EQUAL;
      after.value.kind = FilterValue::Kind::TEXT;
      after.value.text = since;
      std::string newest_read;
      bool complete = false;
      const int64_t per_page = std::clamp<int64_t>(_settings.max_changed_rows, 1, CHANGED_PAGE);
      for (int64_t page = 1; (page - 1) * per_page < _settings.max_changed_rows; ++page) {
        ListQuery query;
        query.filter = &after;
        query.sort = {{"updated", false}};
        query.page = page;
        query.per_page = per_page;
        query.skip_total = true;
        ListResult changed;
        if (StoreStatus status = _inner->list(spec, query, changed); status != StoreStatus::OK) return status;
        {
          std::unique_lock lock(pool.mutex);
          for (const Dict& row : changed.items) {
            if (!pool.upsert(pool.data, row)) pool.forget_cached(dict_str(row, "id"));
            if (pool.rebuilding) pool.replay.push_back({&pool, false, dict_str(row, "id"), row});
          }
        }
        if (!changed.items.empty()) newest_read = std::max(newest_read, dict_str(changed.items.back(), "updated"));
        if (static_cast<int64_t>(changed.items.size()) < per_page) {
          complete = true;
          break;
        }
      }
      overflowed = !complete;
      int64_t count_now = 0, held = 0;
      std::string newest_now;
      if (complete) {
        if (StoreStatus status = _inner->count_and_newest(spec, count_now, newest_now); status != StoreStatus::OK)
          return status;
        std::shared_lock lock(pool.mutex);
        held = static_cast<int64_t>(pool.data.by_id.size());
        // Writes of this server the store has committed and the index not
        // learned of yet are no sign of a row deleted elsewhere; with writes
        // always under way, the counts would never agree.
        complete = std::abs(count_now - held) <= pool.writes_in_flight.load();
      }
      if (complete) {
        std::lock_guard state(pool.state_mutex);
        pool.expected_count = held;
        // Not the second mark's stamp: a row changed after the pages were
        // read must still differ from what the next check expects.
        pool.expected_newest = std::max(newest, newest_read);
        pool.seen_newest = pool.expected_newest;
        pool.outside_seen = outside;
        return StoreStatus::OK;
      }
    }
  }

  // The whole pool again, into fresh contents; writes applied meanwhile are
  // played again over them before they take the old ones' place.
  {
    std::unique_lock lock(pool.mutex);
    pool.rebuilding = true;
    pool.replay.clear();
  }
  Pool::Contents fresh;
  fresh.odd.assign(pool.columns.size(), 0);
  std::string newest_read;
  // The rows read are kept as a draw keeps the rows it read, a page at a
  // time: a page read while a row changed is dropped instead, so that no
  // row kept from before stays behind it.
  const bool caching = _settings.row_cache_bytes > 0;
  uint64_t generation = caching ? pool.cache_generation() : 0;
  StoreStatus status = _inner->scan(spec, [&](std::vector<Dict>& rows) {
    for (const Dict& row : rows) {
      pool.upsert(fresh, row);
      newest_read = std::max(newest_read, dict_str(row, "updated"));
    }
    if (!caching) return;
    generation =
        pool.keep(rows, generation, _settings.row_cache_bytes) ? pool.cache_generation() : pool.forget_cached(rows);
  });
  std::unique_lock lock(pool.mutex);
  pool.rebuilding = false;
  if (status != StoreStatus::OK) {
    pool.replay.clear();
    pool.dirty = true;
    log_error(LOG, spec.name + ": the pool could not be read again; the index keeps what it had");
    return status;
  }
  for (const Change& change : pool.replay) {
    if (change.erase)
      pool.erase(fresh, change.id);
    else
      pool.upsert(fresh, change.row);
  }
  pool.replay.clear();
  pool.data = std::move(fresh);
  pool.forget_cached_outside(pool.data);
  const int64_t held = static_cast<int64_t>(pool.data.by_id.size());
  lock.unlock();
  std::lock_guard state(pool.state_mutex);
  pool.expected_count = held;
  // A row another server changed after its page was read may bear an older
  // stamp than a row read later: when rows changed while the pool was read,
  // the next check reads again what changed since the read began.
  pool.expected_newest = newest_read > newest && !newest.empty() ? newest : std::max(newest, newest_read);
  pool.seen_newest = pool.expected_newest;
  pool.outside_seen = outside;
  pool.last_whole_ms = now;
  if (overflowed) {
    const int64_t ended = _settings.clock->steady_ms();
    pool.rest_until_ms = ended + std::max(REST_AFTER_WHOLE_READ * (ended - now), LEAST_REST_MS);
  }
  _whole_reads.fetch_add(1, std::memory_order_relaxed);
  return StoreStatus::OK;
}

void IndexedStore::run_timer() {
  const auto tick = std::chrono::milliseconds(_settings.refresh_ms > 0 ? _settings.refresh_ms : 1000);
  std::unique_lock lock(_timer_mutex);
  while (!_stopping) {
    if (_timer_wake.wait_for(lock, tick, [this] { return _stopping; })) break;
    lock.unlock();
    for (auto& pool : _pools) check(*pool, false, false);
    lock.lock();
  }
}

}  // namespace kelvari::server

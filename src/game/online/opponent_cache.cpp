/*
 * Downloads, stores and serves bundles of opponent rows, one JSON array file per name in the cache
 * folder. fetch pulls a body in ranges, a worker decodes, parses and writes it, and the rows land
 * in a map in memory; warm fills the same map from files already on disk. read_bundle and
 * pool_rows answer from that map. The shared State belongs to the main thread, while workers hand
 * their rows back through a slot that is read after the task has ended. meta.json remembers the
 * fetch time and ETag that decide when a bundle is asked for again.
 */
#include "game/online/opponent_cache.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "engine/core/file_commit.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/memory_hints.h"
#include "engine/core/net/gzip.h"
#include "engine/core/strings.h"
#include "engine/core/worker_pool.h"
#include "game/online/backend_endpoint.h"
#include "game/run/run_data.h"

namespace kelvari::online {

namespace {

constexpr std::string_view LOG = "OpponentCache";
constexpr size_t MAX_NAME = 128;

constexpr size_t MAX_DEPTH = 64;  // a bundle is many small boards: deeper nesting means a hostile text

// A bundle file being read on a worker. The task shares the slot and fills it once; the main
// thread may read it only after waiting for the task.
struct Warmup {
  WorkerPool::TaskId task = 0;
  std::shared_ptr<OpponentCache::Rows> slot;
};

// A bracket's cut of a bundle beside the rows it was made from. Holding `source` keeps the old
// rows alive, so new rows can't turn up at the same address and pass for the old ones.
struct Memo {
  OpponentCache::Rows source;
  OpponentCache::Rows filtered;
};

// Main-thread state; workers only fill the slot they were handed.
struct State {
  // Downloads.
  HttpClient* http = nullptr;
  // Null stands for the main scheduler, as a null client stands for http_client().
  Scheduler* scheduler = nullptr;
  bool chunked = true;
  std::function<int64_t()> unix_clock;
  // How the last fetch of a name ended: "updated", "not_modified" or "failed". It outlives the
  // fetch, so that a second caller who waited for the same name can read it.
  std::map<std::string, std::string> last_verdict;
  std::map<std::string, double> last_progress;  // scheduler real seconds
  // Downloads that have had no byte yet, by start time: a range may take CHUNK_CONNECT_SEC for its first byte.
  std::map<std::string, double> first_byte_due;
  int64_t chunk = -1;  // -1 until first needed
  // Set when a stall has shrunk the range size. The next chunked bundle that is stored writes the
  // size to meta and clears this.
  bool chunk_learned = false;

  // Parsed bundles by name. A missing or unreadable file gets no entry, so a later read tries the
  // disk again.
  std::map<std::string, OpponentCache::Rows> rows;
  std::map<std::string, Memo> memo;
  std::map<std::string, Warmup> warmups;
  // Tasks of warm-ups and downloads that nobody has waited for yet. A cancelled fetch leaves its
  // task here for drain to find.
  std::set<WorkerPool::TaskId> outstanding;
  std::set<std::string> in_flight;
  Dict meta = Dict::object();
  bool meta_loaded = false;
};

State& state() {
  // Never destroyed: a download still waiting when the program exits is cancelled
  // by the main scheduler's own destructor, and its in-flight guard then still
  // clears its names here. A plain static could already be gone by then (it is
  // made after the scheduler, so it goes before it).
  static State& s = *new State;
  return s;
}

// One shared empty bundle stands for "nothing there", so read_bundle never returns null and
// pool_rows can compare pointers even for a missing bundle.
const OpponentCache::Rows& empty_rows() {
  static const OpponentCache::Rows empty = std::make_shared<const BundleRows>();
  return empty;
}

// `other` flips the answer: a ranked run gives "ranked", or "casual" when the other mode is asked
// for.
std::string mode_of(const RunData& run, bool other) {
  bool ranked = run.is_ranked != other;
  return ranked ? "ranked" : "casual";
}

fs::path bundle_path(const std::string& name) { return OpponentCache::cache_dir() / (name + ".json"); }

// Recurses as deep as the text nests, which the parser's depth limit has already bounded.
Dict from_element(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: {
      Dict out = Dict::array();
      for (simdjson::dom::element item : simdjson::dom::array(e)) out.push_back(from_element(item));
      return out;
    }
    case simdjson::dom::element_type::OBJECT: {
      Dict out = Dict::object();
      // A repeated key keeps its first place and its last value, as our reader does.
      for (simdjson::dom::key_value_pair field : simdjson::dom::object(e))
        out[std::string(field.key)] = from_element(field.value);
      return out;
    }
    case simdjson::dom::element_type::INT64:
      return int64_t(e);
    // simdjson gives this type to whole numbers above the int64 range, so they keep their exact
    // value instead of turning into doubles.
    case simdjson::dom::element_type::UINT64:
      return uint64_t(e);
    case simdjson::dom::element_type::DOUBLE:
      return double(e);
    case simdjson::dom::element_type::STRING:
      return std::string(std::string_view(e));
    case simdjson::dom::element_type::BOOL:
      return bool(e);
    case simdjson::dom::element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

// Parses bundle text; nothing for anything but an array within the caps.
OpponentCache::Rows parse_bundle_text(std::string text) {
  if (text.empty() || text.size() > OpponentCache::MAX_DECODED_BYTES) return nullptr;
  return BundleRows::parse(std::move(text), OpponentCache::MAX_ROWS, MAX_DEPTH);
}

// Where each element of a top-level array starts and ends. Only for text the
// parser has already accepted, so the structure can be trusted.
template <typename Emit>
void split_array(std::string_view text, Emit&& emit) {
  const char* p = text.data();
  const char* const stop = p + text.size();
  while (p < stop && *p != '[') ++p;
  if (p == stop) return;
  ++p;
  // Depth counts the brackets open inside the outer array. For the text [1, {"a":2}] the calls are
  // emit(1, 1) at the comma and emit(4, 7) at the closing bracket.
  int depth = 0;
  const char* start = nullptr;
  const char* last = nullptr;  // the last byte of the element so far
  auto close = [&] {
    if (start) emit(static_cast<size_t>(start - text.data()), static_cast<size_t>(last - start + 1));
    start = nullptr;
  };
  for (; p < stop; ++p) {
    const char c = *p;
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        continue;
      case '"':
        if (!start) start = p;
        // A string is passed over whole, so that commas and brackets inside it do not count. A
        // backslash takes the next byte with it, so an escaped quote does not end the string.
        for (++p; p < stop && *p != '"'; ++p)
          if (*p == '\\') ++p;
        last = p;
        continue;
      case '{':
      case '[':
        if (!start) start = p;
        ++depth;
        break;
      case '}':
      case ']':
        // A closing bracket at depth 0 ends the outer array. The last element has no comma after
        // it and is emitted here; for [] there is no start, so nothing is.
        if (depth == 0) return close();
        --depth;
        break;
      case ',':
        if (depth == 0) {
          close();
          continue;
        }
        break;
      default:
        if (!start) start = p;
        break;
    }
    last = p;
  }
}

// Fills each row's place from the index of structure the parser built while
// it checked the text (the place of every bracket, brace, separator and value
// start), for a text whose rows are all objects: a walk over a fraction of the
// text's bytes, with no second pass over the text. simdjson keeps that index
// in a public member it documents for benchmarks: a version without it fails
// to build here rather than at run time. False when the rows do not line up.
template <typename RowList>
bool locate_objects(const simdjson::dom::parser& parser, std::string_view text, RowList& rows) {
  if (!parser.implementation || !parser.implementation->structural_indexes) return false;
  const uint32_t* index = parser.implementation->structural_indexes.get();
  const uint32_t count = parser.implementation->n_structural_indexes;
  if (count == 0 || index[0] >= text.size() || text[index[0]] != '[') return false;
  // Only brackets and braces move the depth, and simdjson leaves those inside strings out of its
  // index. For [{"a":[1]},{}] row 0 gets offset 1 and length 9, row 1 offset 11 and length 2.
  size_t depth = 0, row = 0, start = 0;
  for (uint32_t i = 1; i < count; ++i) {
    const size_t at = index[i];
    if (at >= text.size()) return false;
    const char c = text[at];
    if (c == '{' || c == '[') {
      if (depth++ == 0) start = at;
    } else if (c == '}' || c == ']') {
      // A closing bracket at depth 0 belongs to the bundle's array; the places count only if each
      // row the parser listed has received one.
      if (depth == 0) return row == rows.size();  // the end of the bundle's array
      if (--depth == 0) {
        if (row >= rows.size()) return false;
        rows[row].offset = start;
        rows[row].length = at - start + 1;
        ++row;
      }
    }
  }
  return false;
}

// The text with the room past its end that simdjson reads into; copied only when it has none.
std::string padded_text(std::string text) {
  if (text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING) return text;
  std::string out;
  out.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  // The advice must come before the append, which is what first writes these pages.
  advise_huge_pages(out.data(), text.size() + simdjson::SIMDJSON_PADDING);
  out.append(text);
  return out;
}

// Sizes the parser for `capacity` bytes of text within `max_depth`. Its buffers
// are mostly written once: for a large bundle, fresh 4 KiB pages would cost
// more than the parse itself. (The document's buffers are made here rather
// than by the parse, so that they can be advised before they are written.)
bool allocate_parser(simdjson::dom::parser& parser, size_t capacity, size_t max_depth) {
  if (parser.allocate(capacity, max_depth) != simdjson::SUCCESS || parser.doc.allocate(capacity) != simdjson::SUCCESS)
    return false;
  // Lower bounds of what simdjson allocates for `capacity` bytes of text.
  advise_huge_pages(parser.doc.tape.get(), (capacity + 3) * sizeof(uint64_t));
  advise_huge_pages(parser.doc.string_buf.get(), 5 * capacity / 3);
  if (parser.implementation)
    advise_huge_pages(parser.implementation->structural_indexes.get(), capacity * sizeof(uint32_t));
  return true;
}

// Parses one row's bytes by themselves, with a parser of its own. BundleRows::at keeps the result,
// so a row pays for this once per BundleRows.
Dict build_row(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::dom::element e;
  if (parser.parse(simdjson::padded_string(json)).get(e) != simdjson::SUCCESS) return nullptr;
  return from_element(e);
}

// Runs on a worker: reads only the file of its own name.
OpponentCache::Rows parse_bundle_file(const fs::path& path) {
  auto text = read_text_file(path, OpponentCache::MAX_DECODED_BYTES);
  // A failed read returns before the removal below: only a text that was read and then refused
  // costs the file.
  if (!text) return nullptr;
  OpponentCache::Rows rows = parse_bundle_text(std::move(*text));
  if (!rows) {
    // A damaged file must not count as a bundle (it would let an offline session begin).
    log_warning(LOG, "removing the unreadable bundle " + path.filename().string());
    std::error_code ec;
    fs::remove(path, ec);
  }
  return rows;
}

Dict& meta() {
  State& s = state();
  if (!s.meta_loaded) {
    // Set before the read, so a missing or damaged file is tried once and not at each call.
    // Whatever is not an object is replaced by an empty one, because callers index the result by
    // name.
    s.meta_loaded = true;
    Dict loaded;
    auto text = read_text_file(OpponentCache::cache_dir() / OpponentCache::META_PATH, size_t{4} << 20);
    if (text && read_json_bounded(*text, loaded, JsonLimits::server_body()) && loaded.is_object())
      s.meta = std::move(loaded);
    else
      s.meta = Dict::object();
  }
  return s.meta;
}

// The pointer leads into meta() itself, so use it before anything is added there.
const Dict* meta_entry(const std::string& name) {
  const Dict* entry = dict_get(meta(), name);
  return entry && entry->is_object() ? entry : nullptr;
}

// A failed write is only logged. The entries in memory go on serving this session, while the next
// start reads the older file.
void write_meta() {
  std::error_code ec;
  fs::create_directories(OpponentCache::cache_dir(), ec);
  if (!write_file_atomic(OpponentCache::cache_dir() / OpponentCache::META_PATH, to_json(meta())))
    log_warning(LOG, "could not write meta.json");
}

// The caller must have taken the entry out of the warm-up map first. Rows already in the map win,
// because they may come from a download that ended after this file was read.
void take_warmup(const std::string& name, Warmup& w) {
  worker_pool().wait(w.task);
  state().outstanding.erase(w.task);
  if (*w.slot && !state().rows.count(name)) state().rows[name] = *w.slot;
}

// Checks the text and writes it over the bundle's file; nothing on disk changes when it fails.
OpponentCache::Rows store_text(const std::string& name, std::string body) {
  // Downloads call this on a worker, so it must not touch State; putting the returned rows into
  // the map is left to the main thread.
  if (!OpponentCache::is_safe_name(name)) return nullptr;
  if (body.empty() || body.size() > OpponentCache::MAX_DECODED_BYTES) return nullptr;
  auto text = std::make_shared<const std::string>(padded_text(std::move(body)));
  // The file reaches the disk while the text is parsed beside it (a large
  // bundle takes as long to flush as to parse); it replaces the old file only
  // once the parse has accepted it.
  auto parse = [text] { return BundleRows::parse(text, OpponentCache::MAX_ROWS, MAX_DEPTH); };
  std::future<OpponentCache::Rows> parsed;
  try {
    parsed = std::async(std::launch::async, parse);
  } catch (const std::system_error&) {
    // No thread to be had: parse first, then write.
    std::promise<OpponentCache::Rows> done;
    done.set_value(parse());
    parsed = done.get_future();
  }
  OpponentCache::Rows rows;
  // get() empties the future, so parsed.valid() after the write tells whether the write came as
  // far as asking.
  auto accepted = [&] {
    rows = parsed.get();
    return rows != nullptr;
  };
  std::error_code ec;
  fs::create_directories(OpponentCache::cache_dir(), ec);
  const bool written = write_file_atomic(bundle_path(name), *text, accepted);
  if (parsed.valid()) rows = parsed.get();  // the write failed before it asked
  if (!rows) return nullptr;
  // Rows without a file are dropped even though they parsed: the fetch then reports a failure and
  // does not stamp the bundle as fresh.
  if (!written) {
    log_warning(LOG, "could not write bundle " + name);
    return nullptr;
  }
  return rows;
}

}  // namespace

std::shared_ptr<const BundleRows> BundleRows::parse(std::string text, size_t max_rows, size_t max_depth) {
  // simdjson reads a little past the end: with that room in the string it needs no copy of the text.
  return parse(std::make_shared<const std::string>(padded_text(std::move(text))), max_rows, max_depth);
}

std::shared_ptr<const BundleRows> BundleRows::parse(std::shared_ptr<const std::string> shared, size_t max_rows,
                                                    size_t max_depth) {
  if (!shared) return nullptr;
  const std::string& text = *shared;
  // The last argument of parse below lets simdjson make its own padded copy when the string lacks
  // the room. Texts that went through padded_text avoid that copy.
  const bool padded = text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING;
  simdjson::dom::parser parser;
  if (!allocate_parser(parser, text.size(), max_depth)) return nullptr;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size(), !padded).get(root) != simdjson::SUCCESS) return nullptr;
  if (root.type() != simdjson::dom::element_type::ARRAY) return nullptr;
  simdjson::dom::array items(root);
  if (items.size() > max_rows) return nullptr;
  auto out = std::make_shared<BundleRows>();
  out->_rows.reserve(items.size());
  for (simdjson::dom::element item : items) {
    Row row;
    if (item.type() == simdjson::dom::element_type::OBJECT) {
      row.object = true;
      // `plain` says that in_bracket may decide from the fields noted here without building the
      // row. A user_id that is no string or an mmr that is no int64 clears it for good, even if a
      // repeated key is right; the built row is then asked instead.
      row.plain = true;
      // The last of repeated keys wins, as in the built row.
      for (simdjson::dom::key_value_pair field : simdjson::dom::object(item)) {
        if (field.key == "user_id") {
          if (field.value.type() == simdjson::dom::element_type::STRING) {
            // rfind from position 0 can match only at the start, so this is a prefix test: "bot_7"
            // is a bot, "my_bot_7" is not.
            row.bot = std::string_view(field.value).rfind("bot_", 0) == 0;
          } else {
            row.plain = false;
          }
        } else if (field.key == "mmr") {
          if (field.value.type() == simdjson::dom::element_type::INT64) {
            row.mmr = int64_t(field.value);
          } else {
            row.plain = false;
          }
        }
      }
    }
    // Elements that are not objects get a row too, so that an index means the same place in the
    // text and in this list.
    out->_rows.push_back(row);
  }
  // Where each row sits: the parser's index of the structure skips a board in
  // a few steps; the byte scan serves arrays that hold more than objects.
  const bool all_objects = std::all_of(out->_rows.begin(), out->_rows.end(), [](const Row& row) { return row.object; });
  // The scan also steps in when the index walk gives up halfway; it then overwrites the places
  // already filled.
  if (!all_objects || !locate_objects(parser, text, out->_rows)) {
    size_t index = 0;
    split_array(text, [&](size_t offset, size_t length) {
      if (index < out->_rows.size()) {
        out->_rows[index].offset = offset;
        out->_rows[index].length = length;
      }
      ++index;
    });
    // The scan must find as many elements as the parser did, otherwise places and rows would not
    // belong together and the bundle is refused.
    if (index != out->_rows.size()) return nullptr;
  }
  // Moving the pointer does not move the string, so `text` stays valid, and the rows' offsets with
  // it.
  out->_text = std::move(shared);
  out->_built.resize(out->_rows.size());
  return out;
}

const Dict& BundleRows::at(size_t index) const {
  if (index >= _rows.size()) throw std::out_of_range("bundle row " + std::to_string(index));
  // The lock makes two threads that ask for the same row share one Dict. json takes no lock, so it
  // can be called while this one is held. Built rows are not replaced, so the returned reference
  // lasts as long as this object.
  std::lock_guard<std::mutex> lock(_mutex);
  std::unique_ptr<Dict>& slot = _built[index];
  if (!slot) slot = std::make_unique<Dict>(build_row(json(index)));
  return *slot;
}

// The view points into the shared text and holds while this object, or a bracket cut made from it,
// is alive.
std::string_view BundleRows::json(size_t index) const {
  if (index >= _rows.size()) throw std::out_of_range("bundle row " + std::to_string(index));
  return std::string_view(*_text).substr(_rows[index].offset, _rows[index].length);
}

// Shares the text and copies only the places of the rows that stay, so plain rows cost no parsing.
// Bots stay in every bracket whatever their mmr, and elements that are not objects drop out.
// Indexes of the result are its own: row 0 here may be row 5 of the source.
std::shared_ptr<const BundleRows> BundleRows::in_bracket(int bracket, int (*bracket_of)(int64_t)) const {
  auto out = std::make_shared<BundleRows>();
  out->_text = _text;
  for (size_t i = 0; i < _rows.size(); ++i) {
    const Row& row = _rows[i];
    if (!row.object) continue;
    bool keep = false;
    if (row.plain) {
      keep = row.bot || bracket_of(row.mmr) == bracket;
    } else {
      const Dict& built = at(i);
      keep = dict_str(built, "user_id").rfind("bot_", 0) == 0 || bracket_of(dict_int(built, "mmr", 0)) == bracket;
    }
    if (keep) out->_rows.push_back(row);
  }
  // The cut builds its own rows on demand; those already built in the source are not shared.
  out->_built.resize(out->_rows.size());
  return out;
}

// The name becomes part of a file path and of a URL. With neither dot nor slash allowed,
// bundle_path stays within the cache folder.
bool OpponentCache::is_safe_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_NAME) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// "ranked", "starter" and 3 give "ranked_starter_3". Endless comes first and ignores the bracket,
// giving "ranked_starter_endless"; a bracket out of range gives "ranked_starter". An unknown mode
// or a refused set id gives an empty name.
std::string OpponentCache::bundle_name(std::string_view mode, std::string_view set_id, int bracket, bool endless) {
  if ((mode != "casual" && mode != "ranked") || !is_safe_name(set_id)) return "";
  std::string name = std::string(mode) + "_" + std::string(set_id);
  if (endless) return name + "_endless";
  if (mode == "ranked" && bracket >= 0 && bracket < BRACKET_COUNT) return name + "_" + std::to_string(bracket);
  return name;
}

// Returns 0 to 8. The comparison is strict, so an mmr equal to a boundary already belongs to the
// bracket above it.
int OpponentCache::bracket_for_mmr(int64_t mmr) {
  for (int i = 0; i < 8; ++i)
    if (MATCHMAKING_BRACKET_BOUNDARIES[i] > mmr) return i;
  return 8;
}

std::vector<std::string> OpponentCache::bracket_names_around(std::string_view set_id, int64_t mmr) {
  std::vector<std::string> out;
  if (!is_safe_name(set_id)) return out;
  const int b = bracket_for_mmr(mmr);
  // The top brackets have their own reach downwards; upwards it is one bracket for everybody. The
  // ends are clamped, so bracket 0 gives the names of brackets 0 and 1.
  const int down = b >= TOP_BRACKET_FIRST ? TOP_BRACKET_REACH_DOWN : BRACKET_REACH_DOWN;
  for (int i = std::max(b - down, 0); i <= std::min(b + 1, BRACKET_COUNT - 1); ++i)
    out.push_back(bundle_name("ranked", set_id, i));
  return out;
}

std::vector<std::string> OpponentCache::bundle_names_for(const RunData* run, int64_t player_mmr) {
  if (!run || !is_safe_name(run->active_set_id)) return {};
  // Endless is tested before ranked because its pools are not split by bracket, whichever mode the
  // run has.
  if (run->is_endless_mode) return {bundle_name(mode_of(*run, false), run->active_set_id, -1, true)};
  if (!run->is_ranked) return {bundle_name("casual", run->active_set_id)};
  return bracket_names_around(run->active_set_id, player_mmr);
}

std::string OpponentCache::home_name_for(const RunData* run, int64_t player_mmr) {
  if (!run || !is_safe_name(run->active_set_id)) return "";
  // Ranked needs its own case: bundle_names_for lists the lower brackets first, so its front would
  // be the lowest one in reach and not the player's own.
  if (run->is_ranked && !run->is_endless_mode)
    return bundle_name("ranked", run->active_set_id, bracket_for_mmr(player_mmr));
  auto own = bundle_names_for(run, player_mmr);
  return own.empty() ? "" : own.front();
}

// The pools of the mode the run is not in: a ranked run gets the casual bundle, a casual one the
// ranked brackets around `ranked_mmr`, and an endless run the endless bundle of the other mode.
std::vector<std::string> OpponentCache::cross_pull_names_for(const RunData* run, int64_t ranked_mmr) {
  if (!run || !is_safe_name(run->active_set_id)) return {};
  if (run->is_endless_mode) return {bundle_name(mode_of(*run, true), run->active_set_id, -1, true)};
  if (run->is_ranked) return {bundle_name("casual", run->active_set_id)};
  return bracket_names_around(run->active_set_id, ranked_mmr);
}

std::vector<std::string> OpponentCache::fight_names_for(std::string_view set_id, int64_t ranked_mmr) {
  if (!is_safe_name(set_id)) return {};
  std::vector<std::string> out{bundle_name("casual", set_id)};
  for (auto& name : bracket_names_around(set_id, ranked_mmr)) out.push_back(std::move(name));
  return out;
}

std::vector<std::string> OpponentCache::boot_names_for(std::string_view set_id, int64_t ranked_mmr) {
  return fight_names_for(set_id, ranked_mmr);
}

std::vector<std::string> OpponentCache::boot_names_for_sets(std::string_view boot_set,
                                                            const std::vector<std::string>& set_ids,
                                                            int64_t ranked_mmr) {
  // The boot set's bundles lead the list, and its own entry in `set_ids` is skipped below so that
  // they are not named twice.
  std::vector<std::string> out = fight_names_for(boot_set, ranked_mmr);
  for (const auto& set_id : set_ids) {
    if (set_id == boot_set) continue;
    for (auto& name : fight_names_for(set_id, ranked_mmr)) out.push_back(std::move(name));
  }
  return out;
}

// The run's own pools come first, then those of the other mode: a ranked starter run gets its
// brackets and then "casual_starter".
std::vector<std::string> OpponentCache::run_names_for(const RunData* run, int64_t ranked_mmr) {
  std::vector<std::string> out = bundle_names_for(run, ranked_mmr);
  for (auto& name : cross_pull_names_for(run, ranked_mmr)) out.push_back(std::move(name));
  return out;
}

fs::path OpponentCache::cache_dir() { return user_data_dir() / CACHE_DIR; }

OpponentCache::Rows OpponentCache::parse_file(const std::string& name) {
  if (!is_safe_name(name)) return nullptr;
  return parse_bundle_file(bundle_path(name));
}

OpponentCache::Rows OpponentCache::read_bundle(const std::string& name) {
  // Sources are tried from cheap to dear: rows in memory, a warm-up under way, which is waited
  // for, and last the file, parsed on the calling thread. This call first moves finished warm-ups
  // into the map.
  collect_warm();
  if (!is_safe_name(name)) return empty_rows();
  State& s = state();
  if (auto it = s.rows.find(name); it != s.rows.end()) return it->second;
  if (auto it = s.warmups.find(name); it != s.warmups.end()) {
    Warmup w = it->second;
    s.warmups.erase(it);
    take_warmup(name, w);
    // A warm-up that brought no rows ends the search: its worker has just failed on the same file,
    // so reading it again here would gain nothing.
    if (auto found = s.rows.find(name); found != s.rows.end()) return found->second;
    return empty_rows();
  }
  // A download may be writing this file right now; its rows arrive when it ends.
  if (s.in_flight.count(name)) return empty_rows();
  Rows rows = parse_file(name);
  if (!rows) return empty_rows();
  s.rows[name] = rows;
  return rows;
}

OpponentCache::Rows OpponentCache::pool_rows(const std::string& name) {
  Rows rows = read_bundle(name);
  // Only "ranked_<set>_<bracket>" is cut to its bracket; casual and endless pools stay whole.
  size_t first = name.find('_');
  size_t last = name.rfind('_');
  // Wants exactly two underscores. In "ranked_starter_3" they are at 6 and 14 and the search from
  // 7 finds 14, the last one. "ranked_starter_endless" passes as well and is turned away by the
  // digit test below.
  if (first == std::string::npos || first == last || name.find('_', first + 1) != last) return rows;
  if (name.substr(0, first) != "ranked") return rows;
  std::string tail = name.substr(last + 1);
  // Two digits at most, so stoi cannot overflow.
  if (tail.empty() || tail.size() > 2 || !std::all_of(tail.begin(), tail.end(), ::isdigit)) return rows;
  const int bracket = std::stoi(tail);
  Memo& memo = state().memo[name];
  // Compares pointers, not contents: once a download or warm-up has put new rows in the map, the
  // cut is made again.
  if (memo.source == rows && memo.filtered) return memo.filtered;
  memo.source = rows;
  memo.filtered = rows->in_bracket(bracket, &OpponentCache::bracket_for_mmr);
  return memo.filtered;
}

// Asks the disk at each call and says only that the file is there, not that it parses.
bool OpponentCache::has_bundle(const std::string& name) {
  if (!is_safe_name(name)) return false;
  std::error_code ec;
  return fs::is_regular_file(bundle_path(name), ec);
}

bool OpponentCache::has_bundles_for(const std::string& set_id) {
  // The casual bundle alone answers for the whole set. A refused set id gives an empty name and so
  // false.
  std::string name = bundle_name("casual", set_id);
  return !name.empty() && has_bundle(name);
}

void OpponentCache::warm(const std::vector<std::string>& names) {
  collect_warm();
  State& s = state();
  for (const auto& name : names) {
    // Skips what is in memory, being read or being downloaded; a file under download may be
    // replaced at any moment.
    if (!is_safe_name(name) || s.rows.count(name) || s.warmups.count(name) || s.in_flight.count(name)) continue;
    if (!has_bundle(name)) continue;
    Warmup w;
    w.slot = std::make_shared<Rows>();
    fs::path path = bundle_path(name);
    // The task holds its own share of the slot and a copy of the path, so it depends on nothing in
    // State while it runs.
    w.task = worker_pool().add_task([slot = w.slot, path] { *slot = parse_bundle_file(path); },
                                    "OpponentCache warm " + name);
    s.outstanding.insert(w.task);
    s.warmups[name] = std::move(w);
  }
}

void OpponentCache::collect_warm() {
  State& s = state();
  for (auto it = s.warmups.begin(); it != s.warmups.end();) {
    // Tasks still running are left alone, so this does not hold up the main thread for a file that
    // is half read.
    if (!worker_pool().is_completed(it->second.task)) {
      ++it;
      continue;
    }
    Warmup w = it->second;
    std::string name = it->first;
    // Erased before take_warmup, with the iterator already moved on to the next entry.
    it = s.warmups.erase(it);
    take_warmup(name, w);
  }
}

void OpponentCache::drain() {
  State& s = state();
  while (!s.warmups.empty()) {
    auto it = s.warmups.begin();
    Warmup w = it->second;
    std::string name = it->first;
    s.warmups.erase(it);
    take_warmup(name, w);
  }
  // What is left belongs to downloads, including those whose fetch was cancelled after it had
  // handed a body to a worker.
  for (WorkerPool::TaskId id : s.outstanding) worker_pool().wait(id);
  s.outstanding.clear();
}

int64_t OpponentCache::bundle_age_sec(const std::string& name, int64_t now_unix) {
  const Dict* entry = meta_entry(name);
  // Without an entry the age is the whole time since 1970, which makes the bundle stale. A clock
  // set back gives 0: fetched at 1000 and asked at 900 is age 0, not -100.
  if (!entry) return now_unix;
  return std::max<int64_t>(0, now_unix - dict_int(*entry, "fetched_at", 0));
}

bool OpponentCache::needs_refresh(const std::string& name, int64_t now_unix) {
  // A missing file is fetched however fresh its stamp is.
  return !has_bundle(name) || bundle_age_sec(name, now_unix) >= REFRESH_AFTER_SEC;
}

std::string OpponentCache::etag_of(const std::string& name) {
  const Dict* entry = meta_entry(name);
  return entry ? dict_str(*entry, "etag") : "";
}

void OpponentCache::stamp(const std::string& name, int64_t now_unix, const std::string& etag) {
  if (!is_safe_name(name)) return;
  Dict& m = meta();
  if (!m[name].is_object()) m[name] = Dict::object();
  m[name]["fetched_at"] = now_unix;
  // A "not modified" answer stamps with an empty tag: the time is renewed and the stored tag,
  // which still describes the file, stays.
  if (!etag.empty()) m[name]["etag"] = etag;
  write_meta();
}

// Writes the file and returns the rows without putting them in memory; keep_rows does that.
OpponentCache::Rows OpponentCache::store_body(const std::string& name, std::string_view body) {
  return store_text(name, std::string(body));
}

void OpponentCache::keep_rows(const std::string& name, Rows rows) {
  // Null is ignored, so a failed store does not push out the rows already held.
  if (rows && is_safe_name(name)) state().rows[name] = std::move(rows);
}

void OpponentCache::reset_for_tests() {
  // The workers must be done before State is replaced. The client and the scheduler survive the
  // reset, while the chunked setting and the test clock go back to their defaults.
  drain();
  State& s = state();
  HttpClient* http = s.http;
  Scheduler* scheduler = s.scheduler;
  s = State{};
  s.http = http;
  s.scheduler = scheduler;
}

void BundleOpponentCache::warm(const std::vector<std::string>& names) { online::OpponentCache::warm(names); }

// The pointer passed in is not used: the lifetime of the download follows the object's own _host.
std::vector<std::string> BundleOpponentCache::refresh_stale(const std::vector<std::string>& names, const void*) {
  return online::OpponentCache::refresh_stale(names, _host);
}

std::vector<std::string> BundleOpponentCache::run_names_for(const RunData& run_data, int ranked_mmr) const {
  return online::OpponentCache::run_names_for(&run_data, ranked_mmr);
}

std::vector<std::string> BundleOpponentCache::boot_names_for(const std::string& set_id, int ranked_mmr) const {
  return online::OpponentCache::boot_names_for(set_id, ranked_mmr);
}

bool BundleOpponentCache::has_bundles_for(const std::string& set_id) const {
  return online::OpponentCache::has_bundles_for(set_id);
}

void BundleOpponentCache::drain() { online::OpponentCache::drain(); }

}  // namespace kelvari::online

// ---------------------------------------------------------------------------
// Downloads.

namespace kelvari::online {

namespace {

Scheduler& sched() { return state().scheduler ? *state().scheduler : Scheduler::main(); }
HttpClient& http() { return state().http ? *state().http : http_client(); }
// Waits and stalls are measured on the scheduler's real clock. Stamps use unix time instead,
// because they are compared again in later sessions.
double now_sec() { return sched().time(Clock::REAL); }
int64_t now_unix() { return state().unix_clock ? state().unix_clock() : static_cast<int64_t>(std::time(nullptr)); }

int64_t current_range_size() {
  State& s = state();
  if (s.chunk < 0) {
    s.chunk = OpponentCache::CHUNK_BYTES;
    const Dict* entry = dict_get(meta(), OpponentCache::CHUNK_META_KEY);
    // A size learned in an earlier session is taken up while it is younger than CHUNK_MEMORY_SEC,
    // and clamped, as the file may hold any number. From then on the size lives in State.
    if (entry && entry->is_object() && now_unix() - dict_int(*entry, "at", 0) < OpponentCache::CHUNK_MEMORY_SEC)
      s.chunk = std::clamp<int64_t>(dict_int(*entry, "bytes", OpponentCache::CHUNK_BYTES),
                                    OpponentCache::CHUNK_MIN_BYTES, OpponentCache::CHUNK_BYTES);
  }
  return s.chunk;
}

// After a stall of a request of `size` bytes that had `got` of them: never grows.
void shrink_range(int64_t size, int64_t got) {
  // Takes the smaller of half the request and three quarters of what arrived, in whole KiB. A
  // range of 262144 bytes that stalled at 100000 gives 75000, cut to 74752, unless CHUNK_MIN_BYTES
  // is larger.
  int64_t n = std::min(size / 2, got * 3 / 4);
  n = std::max<int64_t>(n / 1024 * 1024, OpponentCache::CHUNK_MIN_BYTES);
  if (n < current_range_size()) {
    state().chunk = n;
    state().chunk_learned = true;
  }
}

// Tags are kept bare and quoted again when a request is made: W/"abc" and "abc" both become abc,
// so weak and strong forms compare equal.
std::string strip_etag(std::string tag) {
  tag = std::string(trim(tag));
  if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
  if (!tag.empty() && tag.front() == '"') tag.erase(0, 1);
  if (!tag.empty() && tag.back() == '"') tag.pop_back();
  return tag;
}

struct ContentRange {
  int64_t first = 0, last = 0, total = 0;
};

// "bytes FIRST-LAST/TOTAL", spaces allowed around the numbers.
std::optional<ContentRange> parse_content_range(std::string_view text) {
  text = trim(text);
  if (text.rfind("bytes ", 0) != 0) return std::nullopt;
  text.remove_prefix(6);
  size_t dash = text.find('-');
  size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  auto number = [](std::string_view part) -> std::optional<int64_t> {
    part = trim(part);
    // Eighteen digits fit in an int64, so stoll cannot throw. A total of "*", meaning unknown, is
    // refused here because the download must know its size.
    if (part.empty() || part.size() > 18 || !std::all_of(part.begin(), part.end(), ::isdigit)) return std::nullopt;
    return std::stoll(std::string(part));
  };
  auto a = number(text.substr(0, dash)), b = number(text.substr(dash + 1, slash - dash - 1)),
       t = number(text.substr(slash + 1));
  if (!a || !b || !t) return std::nullopt;
  return ContentRange{*a, *b, *t};
}

// A range waiting to be asked for. An open end gets its size in fill, at launch, so it follows the
// range size of that moment. `first` marks the request that learns the total and carries
// If-None-Match.
struct Pending {
  int64_t from = 0;
  int64_t to = -1;  // exclusive; -1 open
  bool first = false;
};

struct ActiveRange {
  HttpTransfer transfer;
  int64_t from = 0, to = 0;  // what was asked, `to` exclusive
  bool first = false;
  int64_t bytes = 0;
  // Two clocks for two limits: `started` counts while no byte has come, `last_byte` from the first
  // byte on.
  double started = 0, last_byte = 0;
};

// One bundle's way from request to rows. Ranges move from `queue` to `active` and back when they
// must be repeated; `total` stays -1 until the first partial answer. `done` ends the transfer, but
// a "body" verdict still has a worker task to come, and `taken` says that its rows have been
// collected.
struct Download {
  std::string name, url, if_none_match;
  bool chunked = true;
  std::vector<ActiveRange> active;
  std::deque<Pending> queue;
  int64_t received = 0, total = -1;
  std::string etag;
  bool gzip = false, restart = false, done = false;
  std::string verdict;  // "", "body", "not_modified", "failed"
  // The whole answer; for ranges the encoded bundle, sized once its total is known and filled in place.
  std::string body;
  int last_result = -1, last_status = 0;
  double moved = 0;
  // `stalls` is for the log line. `consecutive` goes back to 0 with each good range and limits
  // retries, and `restarts` limits fresh starts.
  int stalls = 0, consecutive = 0, restarts = 0;
  WorkerPool::TaskId task = 0;
  std::shared_ptr<OpponentCache::Rows> slot;
  bool taken = false;
};

void finish(Download& d, const std::string& verdict) {
  d.done = true;
  d.verdict = verdict;
}

void begin(Download& d) {
  // Serves the first start and each restart. What has arrived is dropped, since ranges of two
  // versions cannot be joined. The stall and restart counts stay, or a bundle that keeps changing
  // would never reach the limit.
  for (auto& a : d.active) a.transfer.cancel();
  d.active.clear();
  d.queue.clear();
  d.received = 0;
  d.total = -1;
  d.etag.clear();
  d.gzip = false;
  d.restart = d.done = false;
  d.verdict.clear();
  d.body.clear();
  d.queue.push_back({0, -1, true});
}

void launch(Download& d, const Pending& p) {
  HttpRequest request;
  request.method = HttpMethod::GET;
  request.url = d.url;
  request.timeout_sec = OpponentCache::FETCH_TIMEOUT_SEC;
  ActiveRange a;
  a.from = p.from;
  a.first = p.first;
  if (d.chunked) {
    // A range is a slice of the compressed bytes and cannot be decoded alone, so the client must
    // leave it as it is; process_body decodes the whole.
    request.decode_content = false;
    request.headers.push_back("Accept-Encoding: gzip");
    // `to` is exclusive and the header's end inclusive: 0 to 65536 is asked for as bytes=0-65535.
    request.headers.push_back("Range: bytes=" + std::to_string(p.from) + "-" + std::to_string(p.to - 1));
    // Makes the server answer 412 if the bundle has changed since the first range, which handle
    // turns into a restart. The first request has no tag to name yet.
    if (!p.first && !d.etag.empty()) request.headers.push_back("If-Match: \"" + d.etag + "\"");
    // A server that ignores the range may answer the whole bundle: never more than the cap.
    request.max_body_bytes = OpponentCache::MAX_ENCODED_BYTES;
  } else {
    request.max_body_bytes = OpponentCache::MAX_DECODED_BYTES;
  }
  if (p.first && !d.if_none_match.empty()) request.headers.push_back("If-None-Match: \"" + d.if_none_match + "\"");
  a.to = p.to;
  a.started = a.last_byte = now_sec();
  a.transfer = http().start(std::move(request));
  d.active.push_back(std::move(a));
}

void fill(Download& d) {
  // One request at a time until the total is known, as before that nobody can say which further
  // ranges exist.
  const size_t limit = d.total >= 0 ? static_cast<size_t>(OpponentCache::CHUNK_PARALLEL) : 1;
  while (!d.done && d.active.size() < limit && !d.queue.empty()) {
    Pending p = d.queue.front();
    d.queue.pop_front();
    const int64_t size = current_range_size();
    if (p.to < 0) {
      p.to = p.from + size;
    } else if (p.to - p.from > size) {
      // The rest goes back to the front, to be launched next. With a size of 100, a wait from 100
      // to 350 asks for 100 to 200 and leaves 200 to 350.
      d.queue.push_front({p.from + size, p.to, false});
      p.to = p.from + size;
    }
    launch(d, p);
  }
}

void retry(Download& d, const ActiveRange& a, bool shrink) {
  ++d.stalls;
  ++d.consecutive;
  if (!d.chunked || d.consecutive > OpponentCache::CHUNK_STALL_RETRIES) return finish(d, "failed");
  // Shrinks only if bytes had come: a connection that stayed silent says nothing about the size.
  // The part that arrived is dropped and the range asked for again, while the first goes back to
  // an open end and so takes the new size.
  if (shrink) shrink_range(a.to - a.from, a.bytes);
  if (a.first)
    d.queue.push_front({0, -1, true});
  else
    d.queue.push_front({a.from, a.to, false});
}

void handle(Download& d, ActiveRange& a, HttpResponse response) {
  d.last_result = static_cast<int>(response.result);
  d.last_status = response.status;
  if (response.result != HttpResult::SUCCESS) return retry(d, a, a.bytes > 0);
  if (response.status == 304 && a.first) return finish(d, "not_modified");
  // The server sent the whole bundle, ranges or not, so the download ends here without assemble.
  if (response.status == 200) {
    d.body = std::move(response.body);
    d.etag = strip_etag(response.header("ETag").value_or(""));
    // In the unchunked mode the client was left to decode the content itself, so the flag must
    // stay false there whatever the header says.
    d.gzip = d.chunked && response.header("Content-Encoding").value_or("") == "gzip";
    return finish(d, "body");
  }
  if (response.status == 412) {
    d.restart = true;
    return;
  }
  if (response.status != 206 || !d.chunked) return finish(d, "failed");
  auto range = parse_content_range(response.header("Content-Range").value_or(""));
  // Only the bytes asked for: ranges never overlap, so the bytes received add up to the total only when every
  // byte came.
  if (!range || range->first != a.from || range->last >= a.to ||
      range->last - range->first + 1 != static_cast<int64_t>(response.body.size()) || range->total <= range->last)
    return finish(d, "failed");
  const std::string etag = strip_etag(response.header("ETag").value_or(""));
  const bool gzip = response.header("Content-Encoding").value_or("") == "gzip";
  if (d.total < 0) {
    // The announced size is outside input: past the cap nothing is even asked for.
    if (range->total > static_cast<int64_t>(OpponentCache::MAX_ENCODED_BYTES)) return finish(d, "failed");
    d.total = range->total;
    // The first partial answer fixes total, tag and encoding. A later range that differs in one of
    // them belongs to another version of the bundle, and the download starts over.
    d.etag = etag;
    d.gzip = gzip;
    d.body.assign(static_cast<size_t>(d.total), '\0');
  } else if (range->total != d.total || etag != d.etag || gzip != d.gzip) {
    d.restart = true;
    return;
  }
  const int64_t next = range->last + 1;
  // An answer may be shorter than asked, and its rest is queued. For the first range the rest is
  // the remaining bundle: with 100 bytes of 250 received, 100 to 250 goes into the queue and fill
  // cuts it into parallel ranges.
  const int64_t end = a.first ? d.total : std::min(a.to, d.total);
  if (next < end) d.queue.push_front({next, end, false});
  d.received += static_cast<int64_t>(response.body.size());
  std::copy(response.body.begin(), response.body.end(), d.body.begin() + static_cast<ptrdiff_t>(range->first));
  d.consecutive = 0;
}

void assemble(Download& d) {
  if (d.received != d.total || static_cast<int64_t>(d.body.size()) != d.total) return finish(d, "failed");
  finish(d, "body");
}

// One pass over a download's requests; true when it moved.
bool poll(Download& d) {
  bool moved = false;
  const double now = now_sec();
  // The index moves on only past an entry that stays. `a` refers into the vector, so an entry is
  // moved out before it is erased and handled.
  for (size_t i = 0; i < d.active.size();) {
    ActiveRange& a = d.active[i];
    if (d.done || d.restart) {
      a.transfer.cancel();
      d.active.erase(d.active.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    if (!a.transfer.done()) {
      const int64_t bytes = a.transfer.bytes_received();
      if (bytes != a.bytes) {
        a.bytes = bytes;
        a.last_byte = now;
        moved = true;
      }
      // Stalls are judged here for ranges alone; an unchunked download is given up in fetch after
      // FETCH_TIMEOUT_SEC without movement.
      const bool stalled = d.chunked && (a.bytes > 0 ? now - a.last_byte >= OpponentCache::CHUNK_STALL_SEC
                                                     : now - a.started >= OpponentCache::CHUNK_CONNECT_SEC);
      if (stalled) {
        ActiveRange gone = std::move(a);
        d.active.erase(d.active.begin() + static_cast<ptrdiff_t>(i));
        gone.transfer.cancel();
        retry(d, gone, gone.bytes > 0);
        continue;
      }
      ++i;
      continue;
    }
    ActiveRange finished = std::move(a);
    d.active.erase(d.active.begin() + static_cast<ptrdiff_t>(i));
    // Bytes that came with the end of a broken transfer count for the shrink rule too.
    finished.bytes = std::max(finished.bytes, finished.transfer.bytes_received());
    handle(d, finished, finished.transfer.take_response());
    moved = true;
  }
  // An answer may end the download while ranges earlier in the list are still running; the loop
  // has passed those, so they are cancelled here.
  if (d.done) {
    for (auto& a : d.active) a.transfer.cancel();
    d.active.clear();
  } else if (d.restart) {
    for (auto& a : d.active) a.transfer.cancel();
    d.active.clear();
    if (++d.restarts > OpponentCache::CHUNK_RESTARTS) {
      finish(d, "failed");
    } else {
      begin(d);
      fill(d);
    }
  } else {
    fill(d);
    // fill launches what is queued, so with nothing active and nothing waiting all ranges have
    // been answered.
    if (d.active.empty() && d.queue.empty() && d.total >= 0) assemble(d);
  }
  return moved;
}

// On a worker: decode, check and store; the slot gets the rows or stays empty.
void process_body(const std::string& name, std::string body, bool gzip, std::shared_ptr<OpponentCache::Rows> slot) {
  if (gzip) {
    // Decoded with the parser's padding behind it, so the text is never copied again.
    auto decoded = gzip_decode(body, OpponentCache::MAX_DECODED_BYTES, nullptr, simdjson::SIMDJSON_PADDING);
    if (!decoded || decoded->empty()) return;
    body = std::move(*decoded);
  }
  *slot = store_text(name, std::move(body));
}

// A weak_ptr that never had an owner counts as expired too, so a fetch started with an empty one
// fails at once.
bool host_gone(const std::weak_ptr<const void>& host) { return host.expired(); }

// Names leave the in-flight set however the call ends (a cancelled task included).
struct InFlightGuard {
  std::vector<std::string> names;
  ~InFlightGuard() {
    for (const auto& n : names) {
      state().in_flight.erase(n);
      state().last_progress.erase(n);
      state().first_byte_due.erase(n);
    }
  }
};

}  // namespace

void OpponentCache::configure(HttpClient* http_in, Scheduler* scheduler) {
  state().http = http_in;
  state().scheduler = scheduler;
}

void OpponentCache::set_chunked(bool chunked) { state().chunked = chunked; }
void OpponentCache::set_unix_clock(std::function<int64_t()> clock) { state().unix_clock = std::move(clock); }
bool OpponentCache::in_flight(const std::string& name) { return state().in_flight.count(name) > 0; }
int64_t OpponentCache::range_size() { return current_range_size(); }

std::string OpponentCache::last_verdict(const std::string& name) {
  auto it = state().last_verdict.find(name);
  return it == state().last_verdict.end() ? "" : it->second;
}

// The arguments are taken by value because the coroutine may outlive its caller: refresh_stale
// detaches it and returns.
Task<std::map<std::string, std::string>> OpponentCache::fetch(std::vector<std::string> names,
                                                              std::weak_ptr<const void> host) {
  std::map<std::string, std::string> out;
  auto fail_all = [&] {
    for (const auto& n : names) out[n] = "failed";
  };
  if (host_gone(host)) {
    fail_all();
    co_return out;
  }
  // Holds requests back during the first frames after the start. The host is looked at again after
  // each wait, since it may have gone in the meantime.
  while (sched().frame() < BackendEndpoint::BOOT_SETTLE_FRAMES) {
    co_await next_frame(&sched());
    if (host_gone(host)) {
      fail_all();
      co_return out;
    }
  }
  State& s = state();
  std::vector<std::string> waiting;
  std::vector<std::unique_ptr<Download>> downloads;
  InFlightGuard guard;
  const double started = now_sec();
  for (const auto& name : names) {
    if (!is_safe_name(name)) {
      out[name] = "failed";
      continue;
    }
    // A name that another fetch is loading is not asked for twice; this call waits for it after
    // its own downloads and takes over the verdict.
    if (s.in_flight.count(name)) {
      waiting.push_back(name);
      continue;
    }
    s.in_flight.insert(name);
    guard.names.push_back(name);
    s.last_progress[name] = started;
    s.first_byte_due[name] = started;
    auto d = std::make_unique<Download>();
    d->name = name;
    d->url = BackendEndpoint::base_url() + "/bundles/" + name + ".json";
    // The tag goes along only when the file exists: "not modified" without a file would leave the
    // player with no bundle.
    d->if_none_match = has_bundle(name) ? etag_of(name) : "";
    d->chunked = s.chunked;
    d->moved = started;
    begin(*d);
    fill(*d);
    downloads.push_back(std::move(d));
  }

  auto unfinished = [&] {
    for (auto& d : downloads)
      if (!d->done || (d->task && !d->taken)) return true;
    return false;
  };
  while (unfinished() && now_sec() - started < FETCH_MAX_SEC && !host_gone(host)) {
    co_await next_frame(&sched());
    const double now = now_sec();
    for (auto& d : downloads) {
      if (!d->done) {
        if (poll(*d)) {
          d->moved = now;
          s.last_progress[d->name] = now;
          s.first_byte_due.erase(d->name);
        } else if (now - d->moved > FETCH_TIMEOUT_SEC) {
          // finish only sets the verdict; the poll after it cancels the requests still open.
          finish(*d, "failed");
          poll(*d);
        }
        if (d->done) {
          if (d->verdict == "body") {
            // The slot is shared with the task, so a fetch cancelled during the parse leaves the
            // worker something valid to write to.
            d->slot = std::make_shared<Rows>();
            d->task =
                worker_pool().add_task([name = d->name, body = std::move(d->body), gzip = d->gzip,
                                        slot = d->slot]() mutable { process_body(name, std::move(body), gzip, slot); },
                                       "OpponentCache parse " + d->name);
            s.outstanding.insert(d->task);
            s.last_progress[d->name] = now;
          } else {
            s.last_progress.erase(d->name);
          }
        }
      } else if (d->task && !d->taken && worker_pool().is_completed(d->task)) {
        worker_pool().wait(d->task);
        s.outstanding.erase(d->task);
        d->taken = true;
        if (*d->slot) keep_rows(d->name, *d->slot);
        s.last_progress.erase(d->name);
      }
    }
  }

  const int64_t stamp_at = now_unix();
  for (auto& d : downloads) {
    if (d->task && !d->taken) {
      // The loop can end with a parse still running, because time is up or the host is gone.
      // Waiting here blocks briefly but keeps rows whose file may already be written.
      worker_pool().wait(d->task);
      s.outstanding.erase(d->task);
      d->taken = true;
      if (*d->slot) keep_rows(d->name, *d->slot);
    }
    std::string verdict = "failed";
    if (!d->done) {
      finish(*d, "failed");
      poll(*d);
    } else if (d->verdict == "body" && d->slot && *d->slot) {
      // The learned size is saved only once a chunked bundle has been stored, so it is one that
      // worked. It must be set before stamp, which writes meta to disk.
      if (d->chunked && s.chunk_learned) {
        meta()[CHUNK_META_KEY] = Dict{{"bytes", s.chunk}, {"at", stamp_at}};
        s.chunk_learned = false;
      }
      stamp(d->name, stamp_at, d->etag);
      verdict = "updated";
    } else if (d->verdict == "not_modified") {
      stamp(d->name, stamp_at, "");
      verdict = "not_modified";
    }
    if (verdict == "failed") {
      char line[256];
      std::snprintf(line, sizeof line, "fetch of %s failed (result %d, code %d, %d stalled ranges)", d->name.c_str(),
                    d->last_result, d->last_status, d->stalls);
      log_warning(LOG, line);
    }
    out[d->name] = verdict;
    // Verdict and release belong together: a waiting fetch sees the name leave the in-flight set
    // and then reads the verdict.
    s.last_verdict[d->name] = verdict;
    s.in_flight.erase(d->name);
    s.last_progress.erase(d->name);
    s.first_byte_due.erase(d->name);
  }
  // The names are already released. During the waits below another fetch may claim them, and the
  // guard must not clear them under it.
  guard.names.clear();

  for (const auto& name : waiting) {
    const double wait_from = now_sec();
    // The other fetch may itself take FETCH_MAX_SEC; the five extra seconds let it finish and
    // leave its verdict first.
    while (s.in_flight.count(name) && now_sec() - wait_from < FETCH_MAX_SEC + 5.0 && !host_gone(host))
      co_await next_frame(&sched());
    auto it = s.last_verdict.find(name);
    // A name still in flight counts as failed, because the verdict on record would be that of an
    // earlier fetch.
    out[name] = it == s.last_verdict.end() || s.in_flight.count(name) ? "failed" : it->second;
  }
  co_return out;
}

bool OpponentCache::download_alive(const std::vector<std::string>& names) {
  const double now = now_sec();
  for (const auto& name : names) {
    if (!state().in_flight.count(name)) continue;
    auto due = state().first_byte_due.find(name);
    // One living download is enough for true. Until its first byte a name has CHUNK_CONNECT_SEC
    // from its start; after that the time since its last progress counts.
    if (due != state().first_byte_due.end() && now - due->second < CHUNK_CONNECT_SEC) return true;
    auto it = state().last_progress.find(name);
    if (it != state().last_progress.end() && (now - it->second) * 1000.0 < STALL_AFTER_SEC * 1000.0) return true;
  }
  return false;
}

bool OpponentCache::last_fetch_failed(const std::vector<std::string>& names) {
  if (names.empty()) return false;
  for (const auto& name : names) {
    // True needs every name to have failed and none to be under way again. A name not fetched so
    // far has an empty verdict and gives false, as does an empty list.
    if (state().in_flight.count(name)) return false;
    if (last_verdict(name) != "failed") return false;
  }
  return true;
}

std::vector<std::string> OpponentCache::refresh_stale(const std::vector<std::string>& names,
                                                      std::weak_ptr<const void> host) {
  const int64_t now = now_unix();
  std::vector<std::string> picked;
  for (const auto& name : names)
    if (is_safe_name(name) && !in_flight(name) && needs_refresh(name, now) &&
        std::find(picked.begin(), picked.end(), name) == picked.end())
      picked.push_back(name);
  // The fetch gets a copy of the names and runs on its own. The caller has the picked names at
  // once and can follow them through in_flight and last_verdict.
  if (!picked.empty()) fetch(picked, std::move(host)).detach();
  return picked;
}

}  // namespace kelvari::online

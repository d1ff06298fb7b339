#pragma once
// Opponent bundles on the device: the names a run needs, the files the server
// published for them (kept in "opponent_cache" of the user data folder) and
// their rows in memory. A process-wide store of static members; files are
// parsed on worker tasks and their rows reach the shared state only on the
// main thread.
//
// Bundle names carry a set id, and a run's set id comes from a save that may
// have been edited: a name outside [a-z0-9_]+ is refused before any path or
// address is built from it.

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/files.h"
#include "engine/core/net/http_client.h"
#include "engine/core/scheduler.h"
#include "engine/core/task.h"
#include "game/run/data_provider.h"

namespace kelvari {
class RunData;
}

namespace kelvari::online {

// A bundle's rows, kept as the bundle text and where each row sits in it. A
// row becomes a Dict only when someone asks for it, and then stays one: a
// download parses thousands of boards of which a round reads a handful.
class BundleRows {
 public:
  BundleRows() = default;
  BundleRows(const BundleRows&) = delete;
  BundleRows& operator=(const BundleRows&) = delete;

  // The rows of a JSON array within `max_rows` rows and nesting `max_depth`; nullptr for any other text.
  static std::shared_ptr<const BundleRows> parse(std::string text, size_t max_rows, size_t max_depth);
  // The same over a text shared with others (a file write running beside the parse).
  static std::shared_ptr<const BundleRows> parse(std::shared_ptr<const std::string> text, size_t max_rows,
                                                 size_t max_depth);

  size_t size() const { return _rows.size(); }
  bool empty() const { return _rows.empty(); }
  // Built on first use; the reference stays valid while these rows live. Throws std::out_of_range.
  const Dict& at(size_t index) const;
  const Dict& operator[](size_t index) const { return at(index); }
  // The row's own text.
  std::string_view json(size_t index) const;
  // The whole text the rows were parsed from.
  std::string_view source() const { return _text ? std::string_view(*_text) : std::string_view(); }

  // Ranked bracket pools keep bots and the rows whose MMR falls in the bracket.
  std::shared_ptr<const BundleRows> in_bracket(int bracket, int (*bracket_for_mmr)(int64_t)) const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Dict;
    using difference_type = std::ptrdiff_t;
    using pointer = const Dict*;
    using reference = const Dict&;
    const_iterator() = default;
    const_iterator(const BundleRows* rows, size_t index) : _owner(rows), _index(index) {}
    reference operator*() const { return _owner->at(_index); }
    pointer operator->() const { return &_owner->at(_index); }
    const_iterator& operator++() {
      ++_index;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++_index;
      return old;
    }
    bool operator==(const const_iterator& other) const { return _index == other._index && _owner == other._owner; }

   private:
    const BundleRows* _owner = nullptr;
    size_t _index = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  struct Row {
    size_t offset = 0;
    size_t length = 0;
    // What the bracket cut reads, taken while the text is parsed; `plain` is false when only the built row can
    // say (an odd type for "user_id" or "mmr").
    bool object = false;
    bool plain = false;
    bool bot = false;
    int64_t mmr = 0;
  };

  std::shared_ptr<const std::string> _text;
  std::vector<Row> _rows;
  mutable std::mutex _mutex;
  mutable std::vector<std::unique_ptr<Dict>> _built;
};

class OpponentCache {
 public:
  static constexpr const char* CACHE_DIR = "opponent_cache";
  static constexpr const char* META_PATH = "meta.json";
  static constexpr int64_t REFRESH_AFTER_SEC = 1200;
  static constexpr int64_t HOME_MAX_AGE_SEC = 21600;
  static constexpr double FETCH_TIMEOUT_SEC = 30.0;
  static constexpr double FETCH_MAX_SEC = 240.0;
  static constexpr double STALL_AFTER_SEC = 5.0;
  static constexpr int64_t CHUNK_BYTES = 131072;
  static constexpr int64_t CHUNK_MIN_BYTES = 8192;
  static constexpr int CHUNK_PARALLEL = 4;
  static constexpr double CHUNK_STALL_SEC = 3.0;
  static constexpr double CHUNK_CONNECT_SEC = 10.0;
  static constexpr int CHUNK_STALL_RETRIES = 8;
  static constexpr int CHUNK_RESTARTS = 2;
  static constexpr int64_t CHUNK_MEMORY_SEC = 259200;
  static constexpr const char* CHUNK_META_KEY = "__chunk";
  static constexpr int MATCHMAKING_BRACKET_BOUNDARIES[8] = {1000, 1400, 1800, 2200, 2600, 3000, 4000, 5000};
  static constexpr int BRACKET_COUNT = 9;
  static constexpr int BRACKET_REACH_DOWN = 1;
  static constexpr int TOP_BRACKET_REACH_DOWN = 3;
  static constexpr int TOP_BRACKET_FIRST = 5;
  // What a stored or downloaded bundle may cost: its encoded bytes, its
  // decoded bytes and its rows. Past any of them the bundle fails.
  static constexpr size_t MAX_ENCODED_BYTES = size_t{32} << 20;
  static constexpr size_t MAX_DECODED_BYTES = size_t{64} << 20;
  static constexpr size_t MAX_ROWS = 200000;

  OpponentCache() = delete;

  // True for names (and set ids) made only of [a-z0-9_], at most 128 long.
  static bool is_safe_name(std::string_view name);

  // "" for a mode other than "casual" or "ranked", or a set id that is not safe.
  static std::string bundle_name(std::string_view mode, std::string_view set_id, int bracket = -1,
                                 bool endless = false);
  static int bracket_for_mmr(int64_t mmr);
  // The ranked bracket names around an MMR, in ascending order.
  static std::vector<std::string> bracket_names_around(std::string_view set_id, int64_t mmr);

  static std::vector<std::string> bundle_names_for(const RunData* run, int64_t player_mmr);
  static std::string home_name_for(const RunData* run, int64_t player_mmr);
  static std::vector<std::string> cross_pull_names_for(const RunData* run, int64_t ranked_mmr);
  static std::vector<std::string> fight_names_for(std::string_view set_id, int64_t ranked_mmr);
  static std::vector<std::string> boot_names_for(std::string_view set_id, int64_t ranked_mmr);
  static std::vector<std::string> boot_names_for_sets(std::string_view boot_set,
                                                      const std::vector<std::string>& set_ids, int64_t ranked_mmr);
  static std::vector<std::string> run_names_for(const RunData* run, int64_t ranked_mmr);

  // --- The files and rows. ---
  using Rows = std::shared_ptr<const BundleRows>;  // the same object while it is not replaced

  static fs::path cache_dir();
  // Rows in memory, else a finishing warm-up's, else the file parsed now; an empty array when there is none.
  static Rows read_bundle(const std::string& name);
  // `read_bundle`, with a ranked bracket bundle cut to the rows of its bracket (bots always kept).
  static Rows pool_rows(const std::string& name);
  static bool has_bundle(const std::string& name);
  static bool has_bundles_for(const std::string& set_id);

  static void warm(const std::vector<std::string>& names);
  static void collect_warm();
  static void drain();

  static int64_t bundle_age_sec(const std::string& name, int64_t now_unix);
  static bool needs_refresh(const std::string& name, int64_t now_unix);
  static std::string etag_of(const std::string& name);
  // Records a finished download: "fetched_at" becomes `now_unix`; the tag is kept only when not empty.
  static void stamp(const std::string& name, int64_t now_unix, const std::string& etag);

  // Checks the decoded body of a download and writes it over the bundle's file
  // (temporary file and rename). Nothing on disk changes when it fails.
  static Rows store_body(const std::string& name, std::string_view body);
  // Puts rows in memory (main thread only): a download's rows win over a warm-up's.
  static void keep_rows(const std::string& name, Rows rows);

  // --- Downloads. ---
  // The client and the frames downloads run on (nullptr: the process-wide ones).
  static void configure(HttpClient* http, Scheduler* scheduler);
  // Ranges (every build but the web one) or one plain request that the client decodes.
  static void set_chunked(bool chunked);
  // Downloads the named bundles from the backend; name -> "updated",
  // "not_modified" or "failed". Fails every name once `host` has gone.
  static Task<std::map<std::string, std::string>> fetch(std::vector<std::string> names, std::weak_ptr<const void> host);
  // Some named bundle is downloading and moved within the last 5 s.
  static bool download_alive(const std::vector<std::string>& names);
  // No named bundle is downloading and the last download of each failed.
  static bool last_fetch_failed(const std::vector<std::string>& names);
  // Starts one fetch of the names that need a refresh and are not downloading; answers them.
  static std::vector<std::string> refresh_stale(const std::vector<std::string>& names, std::weak_ptr<const void> host);
  static bool in_flight(const std::string& name);
  static std::string last_verdict(const std::string& name);
  // The range size in use (learned sizes included); CHUNK_BYTES before the first need.
  static int64_t range_size();
  // Seconds since the Unix epoch, for stamps; tests may set another clock.
  static void set_unix_clock(std::function<int64_t()> clock);

  // A fresh process for tests: every cached state is dropped (files stay).
  static void reset_for_tests();

 private:
  static Rows parse_file(const std::string& name);
};

// The store behind the game's service interface.
class BundleOpponentCache : public OpponentBundles {
 public:
  void warm(const std::vector<std::string>& names) override;
  std::vector<std::string> refresh_stale(const std::vector<std::string>& names, const void* owner) override;
  std::vector<std::string> run_names_for(const RunData& run_data, int ranked_mmr) const override;
  std::vector<std::string> boot_names_for(const std::string& set_id, int ranked_mmr) const override;
  bool has_bundles_for(const std::string& set_id) const override;
  void drain() override;

 private:
  // Downloads end when the store does.
  std::shared_ptr<int> _host = std::make_shared<int>(0);
};

}  // namespace kelvari::online

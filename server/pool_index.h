#pragma once
// Opponent pools answered from memory. The game draws each round's opponent
// with a filtered "@random" list of five rows over pools of a hundred thousand
// boards, and a database can only answer one by reading every row of the
// round. IndexedStore keeps the scalar columns of the pool collections in
// memory beside the store, picks the answered ids there by the filter rules
// both stores follow, and reads only those rows from the store, with the
// filter again. Rows read so are kept (within `row_cache_bytes`) to answer
// them again without a read, and dropped at every change the index learns
// of: an answer holds a row as this server last saw it, never one its own
// writes changed since, and another server's change shows at the check
// that finds it (with no row cache such a row is left out at once).
//
// Writes through this store reach the index as soon as they are committed.
// Writes of other servers sharing the database are found by a check every
// `refresh_ms` (the row count and the newest "updated" stamp), which reads the
// rows changed since (or the whole pool when rows went missing); and every
// pool is read again whole every `rebuild_seconds`, whatever the checks say.
// A store that can tell that no other process committed since the last check
// (SQLite's data version) spares the check every read while that holds.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/record_store.h"
#include "server/server_clock.h"

namespace kelvari::server {

struct PoolIndexSettings {
  std::vector<std::string> collections;               // the pools; names the schema lacks are skipped
  const ServerClock* clock = &ServerClock::system();  // what rests and rebuilds are timed by
  int64_t refresh_ms = 1000;                          // 0: no checks (only this process writes)
  int64_t rebuild_seconds = 300;                      // 0: never read whole again
  // A row committed this long after its "updated" stamp was taken is still
  // found by the check that follows.
  int64_t stamp_margin_ms = 5000;
  // Memory for the rows answers read, kept to answer the same rows again
  // without a read; 0: every answer reads its rows.
  int64_t row_cache_bytes = int64_t{256} << 20;
  // Past this many changed rows in one check the pool is read again whole.
  // A pool written faster than this within the stamp margin (this server's
  // own writes count: the check cannot tell them apart) would be read whole
  // at every check, back to back, so after such a read the checks rest for
  // four times as long as it took (a second at least): whole reads then take
  // a fifth of the time at most, and another server's writes show within
  // that rest.
  int64_t max_changed_rows = 20000;
};

class IndexedStore final : public RecordStore {
 public:
  IndexedStore(std::unique_ptr<RecordStore> inner, PoolIndexSettings settings);
  ~IndexedStore() override;

  bool open(const Schema& schema, std::string& error) override;
  void close() override;

  StoreStatus insert(const CollectionSpec& spec, const Dict& row) override;
  StoreStatus insert_missing(const CollectionSpec& spec, const std::vector<Dict>& rows,
                             const std::vector<std::string>& unique_columns) override;
  StoreStatus get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) override;
  StoreStatus find_by(const CollectionSpec& spec, std::string_view field, std::string_view value, Dict& out) override;
  StoreStatus update(const CollectionSpec& spec, std::string_view id, std::string_view owner, const Dict& changes,
                     Dict& out) override;
  StoreStatus remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) override;
  StoreStatus list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) override;
  void read_batch(std::vector<BatchRead>& reads) override;
  StoreStatus scan(const CollectionSpec& spec, const std::function<void(std::vector<Dict>&)>& each) override;
  StoreStatus transact(const std::function<StoreStatus(RecordStore&)>& work) override;
  // Writes are counted by the store underneath, which sees every one of them.
  uint64_t local_changes(std::string_view collection) const override { return _inner->local_changes(collection); }
  bool changed_rows(std::string_view collection, uint64_t since, uint64_t& now,
                    std::vector<std::string>& ids) const override {
    return _inner->changed_rows(collection, since, now, ids);
  }
  void watch_changes(std::string collection) override { _inner->watch_changes(std::move(collection)); }
  StoreStatus change_stamp(const CollectionSpec& spec, int64_t& out) override;
  std::optional<uint64_t> outside_writes() override;
  // The pools' random lists, whose rows may all be held from earlier reads.
  bool may_list_from_memory(std::string_view collection) const override;

  // What the timer does, now: the check and the reads it calls for; `whole`
  // reads every pool again whole.
  StoreStatus refresh(bool whole = false);
  // Rows held for a pool; -1 for a collection that is not one.
  int64_t indexed_rows(std::string_view collection) const;
  // Lists answered from the index (the others went to the store).
  int64_t index_answers() const { return _index_answers.load(std::memory_order_relaxed); }
  // Whole reads of the pools so far (at open, asked for, or by a check).
  int64_t whole_reads() const { return _whole_reads.load(std::memory_order_relaxed); }

  class Pool;
  struct Change;

 private:
  class Unit;
  Pool* pool_of(const CollectionSpec& spec) const;
  // A list the index can answer; false (nothing done) when it cannot.
  bool list_from_index(Pool& pool, const CollectionSpec& spec, const ListQuery& query, ListResult& out,
                       StoreStatus& status);
  // The steps of such a list: each goes on, is done (the answer and its
  // status are in), is left to the store (NOT_HERE) or is refused to a
  // thread that must not wait.
  enum class Step { NOT_HERE, GO_ON, DONE, REFUSED };
  Step pick_from_index(Pool& pool, const ListQuery& query, std::vector<std::string>& picked, size_t& matched);
  Step read_picked(Pool& pool, const CollectionSpec& spec, const ListQuery& query,
                   const std::vector<std::string>& picked, ListResult& rows, StoreStatus& status);
  Step bound_page(const CollectionSpec& spec, const ListQuery& query, const std::vector<std::string>& picked,
                  ListResult& rows, StoreStatus& status);
  Step answer_rechecked(Pool& pool, const CollectionSpec& spec, const ListQuery& query,
                        const std::vector<std::string>& picked, ListResult& rows, ListResult& out, StoreStatus& status);
  void apply(const std::vector<Change>& changes);
  // `asked`: by refresh(), which looks even when the timer does not.
  StoreStatus check(Pool& pool, bool whole, bool asked);
  void run_timer();

  std::unique_ptr<RecordStore> _inner;
  PoolIndexSettings _settings;
  std::vector<std::unique_ptr<Pool>> _pools;
  std::atomic<int64_t> _index_answers{0};
  std::atomic<int64_t> _whole_reads{0};
  std::mutex _timer_mutex;
  std::condition_variable _timer_wake;
  bool _stopping = false;
  std::thread _timer;
};

}  // namespace kelvari::server

#pragma once
// The embedded store: one SQLite file in WAL mode, created on first start.
// Each request thread borrows a connection of its own from a small pool, and
// keeps its prepared statements on it.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/record_store.h"

struct sqlite3;

namespace kelvari::server {

class SqliteStore final : public RecordStore {
 public:
  explicit SqliteStore(std::string path);
  ~SqliteStore() override;

  bool open(const Schema& schema, std::string& error) override;
  void close() override;

  StoreStatus insert(const CollectionSpec& spec, const Dict& row) override;
  StoreStatus get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) override;
  StoreStatus find_by(const CollectionSpec& spec, std::string_view field, std::string_view value, Dict& out) override;
  StoreStatus update(const CollectionSpec& spec, std::string_view id, std::string_view owner, const Dict& changes,
                     Dict& out) override;
  StoreStatus remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) override;
  StoreStatus list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) override;
  StoreStatus count_and_newest(const CollectionSpec& spec, int64_t& count, std::string& newest) override;
  void read_batch(std::vector<BatchRead>& reads) override;
  StoreStatus transact(const std::function<StoreStatus(RecordStore&)>& work) override;
  // SQLite's data version on the connection every write of this store commits
  // on: it moves only when another connection (another process or store) commits.
  std::optional<uint64_t> outside_writes() override;

  struct Connection;
  struct Tables;
  class Bound;

 private:
  class Lease;
  std::unique_ptr<Connection> connect(std::string& error);
  StoreStatus insert_on(Connection& c, const CollectionSpec& spec, const Dict& row);
  StoreStatus update_on(Connection& c, const CollectionSpec& spec, std::string_view id, std::string_view owner,
                        const Dict& changes, Dict& out);
  // `out` nullptr: the row is not read back.
  StoreStatus update_on(Connection& c, const CollectionSpec& spec, std::string_view id, std::string_view owner,
                        const Dict& changes, Dict* out);
  StoreStatus get_on(Connection& c, const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out);
  StoreStatus find_by_on(Connection& c, const CollectionSpec& spec, std::string_view field, std::string_view value,
                         Dict& out);
  StoreStatus remove_on(Connection& c, const CollectionSpec& spec, std::string_view id, std::string_view owner);
  StoreStatus list_on(Connection& c, const CollectionSpec& spec, const ListQuery& query, ListResult& out);
  Lease lease();

  std::string _path;
  std::unique_ptr<Tables> _tables;  // fixed once open
  std::mutex _mutex;
  std::vector<std::unique_ptr<Connection>> _idle;
  // Writes that arrive together share one transaction and one sync to disk:
  // the first writer to find nobody committing takes every queued write,
  // runs each in a savepoint of its own (a refused one undoes only itself)
  // and commits once. Every writer returns only after the commit holding its
  // write. Writers queue here rather than in SQLite's busy handler, which
  // sleeps and retries and lets an unlucky writer starve.
  struct PendingWrite;
  StoreStatus write(const std::function<StoreStatus(Connection&)>& work);
  void commit_batch(const std::vector<PendingWrite*>& batch);
  std::mutex _write_mutex;
  std::condition_variable _written;
  std::vector<PendingWrite*> _pending_writes;
  bool _committing = false;
  // Every commit of this store runs on this one connection (one at a time),
  // so that its data version tells other writers' commits from this store's.
  std::unique_ptr<Connection> _writer;
  bool _open = false;
};

}  // namespace kelvari::server

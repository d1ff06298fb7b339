#pragma once
// The embedded store: one SQLite file in WAL mode, created on first start.
// Each request thread borrows a connection of its own from a small pool, and
// keeps its prepared statements on it.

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

  struct Connection;
  struct Tables;

 private:
  class Lease;
  std::unique_ptr<Connection> connect(std::string& error);
  Lease lease();

  std::string _path;
  std::unique_ptr<Tables> _tables;  // fixed once open
  std::mutex _mutex;
  std::vector<std::unique_ptr<Connection>> _idle;
  // Writers queue here rather than in SQLite's busy handler, which sleeps and
  // retries and lets an unlucky writer starve.
  std::mutex _write_mutex;
  bool _open = false;
};

}  // namespace kelvari::server

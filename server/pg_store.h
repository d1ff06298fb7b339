#pragma once
// The store for operators who outgrow one machine: PostgreSQL through libpq.
// It answers exactly as the embedded store does (the same API tests run on
// both); each request thread borrows a connection of its own from a pool and
// keeps its prepared statements on it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/record_store.h"

typedef struct pg_result PGresult;  // libpq's, kept out of this header

namespace kelvari::server {

struct PgSettings {
  std::string conninfo;  // libpq connection string, without a password
  std::string password;  // from the password file or PGPASSWORD; never logged
  int pool_size = 16;
  int64_t statement_timeout_ms = 10000;
  // How long a schema change at start waits for a lock before it lets go,
  // waits as long again and tries anew.
  int64_t schema_lock_timeout_ms = 2000;
};

// Host and database of a connection string, for log lines and errors: the
// rest (a password above all) stays out of them.
std::string describe_conninfo(const std::string& conninfo);

class PgStore final : public RecordStore {
 public:
  explicit PgStore(PgSettings settings);
  ~PgStore() override;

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
  StoreStatus transact(const std::function<StoreStatus(RecordStore&)>& work) override;
  StoreStatus change_stamp(const CollectionSpec& spec, int64_t& out) override;
  StoreStatus count_and_newest(const CollectionSpec& spec, int64_t& count, std::string& newest) override;
  StoreStatus scan(const CollectionSpec& spec, const std::function<void(std::vector<Dict>&)>& each) override;

  struct Connection;
  class Bound;

 private:
  class Lease;
  struct Group;
  struct GroupedInsert;
  std::unique_ptr<Connection> connect(std::string& error);
  bool change_schema(Connection& c, const Schema& schema, bool& busy, std::string& error);
  Lease lease();
  StoreStatus read_answer(const std::string& sql, std::string_view what,
                          const std::function<void(const PGresult*)>& take,
                          const std::vector<std::optional<std::string>>& params = {});
  void commit_group(const std::vector<GroupedInsert*>& batch);

  PgSettings _settings;
  std::string _where;  // host and database, for messages
  std::mutex _mutex;
  std::condition_variable _returned;
  std::vector<std::unique_ptr<Connection>> _idle;
  int _connections = 0;
  bool _open = false;
  // While the database is out of reach every request fails to connect; the
  // log says so once in a while, and once more when it is back.
  std::atomic<int64_t> _last_connect_error{0};  // steady clock, milliseconds
  std::atomic<bool> _unreachable{false};
  std::unique_ptr<Group> _group;  // inserts waiting for a shared commit
};

}  // namespace kelvari::server

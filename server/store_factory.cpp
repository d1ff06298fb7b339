/*
 * Builds the record store named by the configuration, without opening it. The storage kind picks
 * the SQLite or PostgreSQL backend, and with the pool index on, that backend is handed over to a
 * wrapper that indexes the two team pools. A failure comes back as nullptr with the reason in
 * `error`.
 */
#include "server/store_factory.h"

#include "engine/core/log.h"
#include "server/pg_store.h"
#include "server/pool_index.h"
#include "server/sqlite_store.h"

namespace kelvari::server {

namespace {

std::unique_ptr<RecordStore> make_database_store(const ServerConfig& config, std::string& error) {
  if (config.storage_kind == "sqlite") return std::make_unique<SqliteStore>(config.database_path().string());
  if (config.storage_kind != "postgresql") {
    error = "unknown storage kind \"" + config.storage_kind + "\"";
    return nullptr;
  }
  PgSettings settings;
  settings.conninfo = config.postgres;
  // Zero or a negative size means one connection per server thread: pool_size 0 with 8 threads
  // gives 8.
  settings.pool_size = config.pool_size > 0 ? config.pool_size : config.threads;
  settings.statement_timeout_ms = config.statement_timeout_ms;
  settings.schema_lock_timeout_ms = config.schema_lock_timeout_ms;
  if (!config.postgres_password_file.empty()) {
    auto text = read_text_file(config.postgres_password_file);
    if (!text) {
      error = "cannot read the PostgreSQL password file " + config.postgres_password_file.string();
      return nullptr;
    }
    // Line ends left by an editor are cut, but spaces stay: "abc \r\n" becomes "abc ".
    std::string password = *text;
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    settings.password = std::move(password);
  }
  // Without a file, libpq reads PGPASSWORD (or ~/.pgpass) itself.
  return std::make_unique<PgStore>(std::move(settings));
}

}  // namespace

std::unique_ptr<RecordStore> make_store(const ServerConfig& config, std::string& error) {
  auto store = make_database_store(config, error);
  // A null backend is returned as it is, since `error` already holds the reason.
  if (!store || !config.pool_index) return store;
  PoolIndexSettings settings;
  settings.collections = {"teams", "teams_ranked"};
  settings.clock = &config.time();
  settings.refresh_ms = config.pool_index_refresh_ms;
  settings.rebuild_seconds = config.pool_index_rebuild_seconds;
  // Megabytes to bytes: 64 << 20 is 67108864.
  settings.row_cache_bytes = config.pool_row_cache_mb << 20;
  return std::make_unique<IndexedStore>(std::move(store), std::move(settings));
}

}  // namespace kelvari::server

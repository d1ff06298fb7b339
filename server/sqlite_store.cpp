#include "server/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <random>
#include <unordered_map>
#include <variant>

#include "engine/core/log.h"

namespace kelvari::server {
namespace {

constexpr std::string_view LOG = "Storage";

using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;

std::string quote(std::string_view name) {
  // Names come from the schema and are plain identifiers; quoting keeps words
  // such as "round" or "number" from being read as keywords.
  std::string out;
  out.reserve(name.size() + 2);
  out.append(1, '"').append(name).append(1, '"');
  return out;
}

struct Column {
  std::string name;
  FieldType type = FieldType::TEXT;
};

std::vector<Column> columns_of(const CollectionSpec& spec) {
  std::vector<Column> out = {{"id", FieldType::TEXT}, {"created", FieldType::TEXT}, {"updated", FieldType::TEXT}};
  if (spec.is_owned()) out.push_back({std::string(OWNER_COLUMN), FieldType::TEXT});
  if (spec.auth) {
    out.push_back({std::string(PASSWORD_COLUMN), FieldType::TEXT});
    out.push_back({std::string(TOKEN_GENERATION_COLUMN), FieldType::NUMBER});
    out.push_back({std::string(TOKEN_ROTATED_COLUMN), FieldType::NUMBER});
  }
  for (const auto& f : spec.fields) out.push_back({f.name, f.type});
  return out;
}

const char* sql_type(FieldType type) {
  switch (type) {
    case FieldType::NUMBER:
      return "NUMERIC";
    case FieldType::BOOL:
      return "INTEGER";
    default:
      return "TEXT";
  }
}

SqlValue to_sql(const Dict& value, FieldType type) {
  if (value.is_null()) return std::monostate{};
  if (type == FieldType::JSON) return to_json(value);
  if (value.is_boolean()) return int64_t{value.get<bool>() ? 1 : 0};
  // Whole numbers past the signed 64-bit range are kept as reals, not wrapped.
  if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)) return value.get<double>();
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  return to_json(value);
}

Dict from_sql(sqlite3_stmt* stmt, int index, FieldType type) {
  int kind = sqlite3_column_type(stmt, index);
  if (kind == SQLITE_NULL) return nullptr;
  switch (type) {
    case FieldType::BOOL:
      return sqlite3_column_int64(stmt, index) != 0;
    case FieldType::NUMBER:
      if (kind == SQLITE_INTEGER) return sqlite3_column_int64(stmt, index);
      return sqlite3_column_double(stmt, index);
    case FieldType::JSON: {
      Dict parsed;
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
      if (text && parse_json(text, parsed)) return parsed;
      return nullptr;
    }
    default: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
      return std::string(text ? text : "");
    }
  }
}

// A WHERE or ORDER BY text with the values it binds, in order.
struct SqlText {
  std::string sql;
  std::vector<SqlValue> params;
};

std::string like_pattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

bool append_field(const CollectionSpec& spec, std::string_view path, SqlText& out) {
  auto ref = resolve_field(spec, path);
  if (!ref) return false;
  if (ref->type == FieldType::JSON) {
    out.sql += "json_extract(" + quote(ref->column) + ", ?)";
    out.params.emplace_back(ref->json_path.empty() ? std::string("$") : ref->json_path);
  } else {
    out.sql += quote(ref->column);
  }
  return true;
}

SqlValue literal(const FilterValue& v) {
  switch (v.kind) {
    case FilterValue::Kind::BOOL:
      return int64_t{v.boolean ? 1 : 0};
    case FilterValue::Kind::INTEGER:
      return v.integer;
    case FilterValue::Kind::REAL:
      return v.real;
    case FilterValue::Kind::TEXT:
      return v.text;
    default:
      return std::monostate{};
  }
}

const char* sql_operator(FilterOp op) {
  switch (op) {
    case FilterOp::EQUAL:
      return " = ?";
    case FilterOp::NOT_EQUAL:
      return " != ?";
    case FilterOp::GREATER:
      return " > ?";
    case FilterOp::GREATER_EQUAL:
      return " >= ?";
    case FilterOp::LESS:
      return " < ?";
    case FilterOp::LESS_EQUAL:
      return " <= ?";
    default:
      return "";
  }
}

bool append_comparison(const CollectionSpec& spec, const FilterNode& node, SqlText& out) {
  const FilterValue& v = node.value;
  SqlText field;
  if (!append_field(spec, node.field, field)) return false;
  auto add_field = [&] {
    out.sql += field.sql;
    out.params.insert(out.params.end(), field.params.begin(), field.params.end());
  };

  if (node.op == FilterOp::CONTAINS || node.op == FilterOp::NOT_CONTAINS) {
    // A number is looked for as the database writes it: 1.5, not 1.500000.
    std::string needle = v.text;
    if (v.kind == FilterValue::Kind::INTEGER) needle = std::to_string(v.integer);
    if (v.kind == FilterValue::Kind::REAL) {
      char text[32];
      auto written = std::to_chars(text, text + sizeof text, v.real);
      needle.assign(text, written.ptr);
    }
    out.sql += "(COALESCE(";
    add_field();
    out.sql += ", '')";
    out.sql += node.op == FilterOp::CONTAINS ? " LIKE ? ESCAPE '\\')" : " NOT LIKE ? ESCAPE '\\')";
    out.params.emplace_back(like_pattern(needle));
    return true;
  }
  if (v.kind == FilterValue::Kind::NULL_VALUE) {
    out.sql += "(";
    add_field();
    if (node.op == FilterOp::EQUAL)
      out.sql += " IS NULL)";
    else if (node.op == FilterOp::NOT_EQUAL)
      out.sql += " IS NOT NULL)";
    else
      out.sql += " IS NULL AND 0)";  // ordering against null holds for no row
    return true;
  }
  // Plain comparisons keep indexes usable; a missing value is added back only
  // when its zero value would satisfy the comparison.
  out.sql += "(";
  add_field();
  out.sql += sql_operator(node.op);
  out.params.push_back(literal(v));
  if (zero_satisfies(node.op, v)) {
    out.sql += " OR ";
    add_field();
    out.sql += " IS NULL";
  }
  out.sql += ")";
  return true;
}

bool append_filter(const CollectionSpec& spec, const FilterNode& node, SqlText& out) {
  if (node.kind == FilterNode::Kind::COMPARISON) return append_comparison(spec, node, out);
  out.sql += "(";
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (i) out.sql += node.kind == FilterNode::Kind::ALL_OF ? " AND " : " OR ";
    if (!append_filter(spec, node.children[i], out)) return false;
  }
  out.sql += ")";
  return true;
}

StoreStatus status_of(int rc) {
  if (rc == SQLITE_DONE || rc == SQLITE_ROW || rc == SQLITE_OK) return StoreStatus::OK;
  if ((rc & 0xff) == SQLITE_CONSTRAINT) return StoreStatus::CONFLICT;
  return StoreStatus::FAILED;
}

}  // namespace

// One database connection with its prepared statements, used by one thread at
// a time.
struct SqliteStore::Connection {
  sqlite3* db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements;

  ~Connection() {
    forget_statements();
    if (db) sqlite3_close_v2(db);
  }

  void forget_statements() {
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    statements.clear();
  }

  bool exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      log_error(LOG, "\"" + sql.substr(0, 80) + "\" failed: " + (message ? message : sqlite3_errstr(rc)));
      sqlite3_free(message);
      return false;
    }
    return true;
  }

  // Statements are cached by their text; the texts are built from the schema
  // and the query's shape only, never from values.
  sqlite3_stmt* prepare(const std::string& sql) {
    auto it = statements.find(sql);
    if (it != statements.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      log_error(LOG, std::string("prepare failed: ") + sqlite3_errmsg(db));
      return nullptr;
    }
    statements.emplace(sql, stmt);
    return stmt;
  }
};

namespace {

// A prepared statement in use: values bound in order, reset when done.
class Statement {
 public:
  Statement(SqliteStore::Connection& c, const std::string& sql) : _stmt(c.prepare(sql)) {}
  ~Statement() {
    if (_stmt) {
      sqlite3_reset(_stmt);
      sqlite3_clear_bindings(_stmt);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return _stmt != nullptr; }
  sqlite3_stmt* get() const { return _stmt; }

  void bind(const SqlValue& value) {
    int i = ++_index;
    if (std::holds_alternative<int64_t>(value))
      sqlite3_bind_int64(_stmt, i, std::get<int64_t>(value));
    else if (std::holds_alternative<double>(value))
      sqlite3_bind_double(_stmt, i, std::get<double>(value));
    else if (std::holds_alternative<std::string>(value)) {
      const auto& s = std::get<std::string>(value);
      sqlite3_bind_text(_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else
      sqlite3_bind_null(_stmt, i);
  }
  void bind_all(const std::vector<SqlValue>& values) {
    for (const auto& v : values) bind(v);
  }
  int step() { return sqlite3_step(_stmt); }

 private:
  sqlite3_stmt* _stmt;
  int _index = 0;
};

Dict read_row(sqlite3_stmt* stmt, const std::vector<Column>& columns) {
  Dict row = Dict::object();
  for (size_t i = 0; i < columns.size(); ++i)
    row[columns[i].name] = from_sql(stmt, static_cast<int>(i), columns[i].type);
  return row;
}

std::string select_list(const std::vector<Column>& columns) {
  std::string out;
  for (const auto& c : columns) {
    if (!out.empty()) out += ", ";
    out += quote(c.name);
  }
  return out;
}

// The column that says whose a row is: the account itself for accounts.
std::string owner_column(const CollectionSpec& spec) {
  return quote(spec.auth ? std::string("id") : std::string(OWNER_COLUMN));
}

}  // namespace

// The column list and the fixed statement texts of each collection, made once
// when the store opens so that a request builds no SQL for them.
struct TableSql {
  std::vector<Column> columns;
  std::string select;  // "SELECT <columns> FROM <table>"
};

struct SqliteStore::Tables {
  std::unordered_map<std::string, TableSql> by_name;

  const TableSql& of(const CollectionSpec& spec) {
    auto it = by_name.find(spec.name);
    if (it != by_name.end()) return it->second;
    // A collection the store was not opened with: made on the fly.
    static thread_local TableSql scratch;
    scratch = make(spec);
    return scratch;
  }

  static TableSql make(const CollectionSpec& spec) {
    TableSql t;
    t.columns = columns_of(spec);
    t.select = "SELECT " + select_list(t.columns) + " FROM " + quote(spec.name);
    return t;
  }
};

namespace {

// Reads the row that `where` selects (at most one) into `out`.
StoreStatus read_one(SqliteStore::Connection& c, const TableSql& table, const std::string& where,
                     const std::vector<SqlValue>& params, Dict& out) {
  Statement stmt(c, table.select + where);
  if (!stmt.ok()) return StoreStatus::FAILED;
  stmt.bind_all(params);
  int rc = stmt.step();
  if (rc == SQLITE_DONE) return StoreStatus::NOT_FOUND;
  if (rc != SQLITE_ROW) return StoreStatus::FAILED;
  out = read_row(stmt.get(), table.columns);
  return StoreStatus::OK;
}

// The condition that picks one row by id, and only the owner's when `owner`
// is given; its values are appended to `params`.
std::string id_condition(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                         std::vector<SqlValue>& params) {
  std::string where = " WHERE \"id\" = ?";
  params.emplace_back(std::string(id));
  if (!owner.empty()) {
    where += " AND " + owner_column(spec) + " = ?";
    params.emplace_back(std::string(owner));
  }
  return where;
}

}  // namespace

class SqliteStore::Lease {
 public:
  Lease(SqliteStore& store, std::unique_ptr<Connection> c) : _store(store), _c(std::move(c)) {}
  Lease(Lease&&) = default;
  ~Lease() {
    if (!_c) return;
    std::lock_guard lock(_store._mutex);
    if (_store._open) _store._idle.push_back(std::move(_c));
  }
  Connection* operator->() { return _c.get(); }
  Connection& operator*() { return *_c; }
  explicit operator bool() const { return _c != nullptr; }

 private:
  SqliteStore& _store;
  std::unique_ptr<Connection> _c;
};

SqliteStore::SqliteStore(std::string path) : _path(std::move(path)), _tables(std::make_unique<Tables>()) {
  // SQLite's memory statistics take a process-wide lock on every allocation,
  // which serialises all request threads; the server never reads them.
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}
SqliteStore::~SqliteStore() { close(); }

std::unique_ptr<SqliteStore::Connection> SqliteStore::connect(std::string& error) {
  auto c = std::make_unique<Connection>();
  int rc =
      sqlite3_open_v2(_path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error = "cannot open " + _path + ": " + (c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc));
    return nullptr;
  }
  sqlite3_busy_timeout(c->db, 10000);
  // Every acknowledged write is on disk before the answer goes out.
  if (!c->exec("PRAGMA journal_mode=WAL") || !c->exec("PRAGMA synchronous=FULL") ||
      !c->exec("PRAGMA foreign_keys=ON") ||
      // Reads map the file instead of copying each page through a system
      // call into every connection's own small cache: point reads over a
      // large pool touch pages all over it.
      !c->exec("PRAGMA mmap_size=268435456")) {
    error = "cannot configure " + _path;
    return nullptr;
  }
  return c;
}

SqliteStore::Lease SqliteStore::lease() {
  {
    std::lock_guard lock(_mutex);
    if (!_open) return Lease(*this, nullptr);
    if (!_idle.empty()) {
      auto c = std::move(_idle.back());
      _idle.pop_back();
      // Filters of many shapes would grow the statement cache without end;
      // it is emptied here, where none of its statements is in use.
      if (c->statements.size() > 512) c->forget_statements();
      return Lease(*this, std::move(c));
    }
  }
  std::string error;
  auto c = connect(error);
  if (!c) log_error(LOG, error);
  return Lease(*this, std::move(c));
}

bool SqliteStore::open(const Schema& schema, std::string& error) {
  // Password hashes live in this file: it is the server user's alone. SQLite
  // gives the journal files it makes the database's mode; files of an older
  // start are tightened too.
  if (!_path.empty() && _path.front() != ':') {
    int fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((_path + suffix).c_str(), 0600);
  }
  auto c = connect(error);
  if (!c) return false;
  if (!c->exec("BEGIN IMMEDIATE")) {
    error = "cannot lock " + _path;
    return false;
  }
  for (const auto& spec : schema.collections()) {
    auto columns = columns_of(spec);
    std::string create = "CREATE TABLE IF NOT EXISTS " + quote(spec.name) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) create += ", ";
      create += quote(columns[i].name) + " " + sql_type(columns[i].type);
      if (columns[i].name == "id") create += " PRIMARY KEY NOT NULL";
    }
    create += ")";
    if (!c->exec(create)) {
      error = "cannot create the table " + spec.name;
      c->exec("ROLLBACK");
      return false;
    }
    // Fields added to the schema since the table was made become new columns.
    std::vector<std::string> existing;
    {
      Statement info(*c, "SELECT name FROM pragma_table_info(?)");
      info.bind(spec.name);
      while (info.step() == SQLITE_ROW)
        existing.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
    }
    for (const auto& column : columns) {
      if (std::find(existing.begin(), existing.end(), column.name) != existing.end()) continue;
      if (!c->exec("ALTER TABLE " + quote(spec.name) + " ADD COLUMN " + quote(column.name) + " " +
                   sql_type(column.type))) {
        error = "cannot add the column " + spec.name + "." + column.name;
        c->exec("ROLLBACK");
        return false;
      }
    }
    auto make_index = [&](const std::vector<std::string>& set, bool unique) {
      std::string name = (unique ? "uq_" : "ix_") + spec.name;
      std::string list;
      for (const auto& column : set) {
        name += "_" + column;
        if (!list.empty()) list += ", ";
        list += quote(column);
      }
      return c->exec(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " + quote(name) +
                     " ON " + quote(spec.name) + " (" + list + ")");
    };
    bool ok = true;
    for (const auto& set : spec.unique) ok = ok && make_index(set, true);
    for (const auto& set : spec.indexes) ok = ok && make_index(set, false);
    // A collection only the server writes has no rows of a player to find.
    if (spec.players_own_rows()) ok = ok && make_index({std::string(OWNER_COLUMN)}, false);
    if (!ok) {
      error = "cannot create the indexes of " + spec.name + " (do existing rows break a uniqueness rule?)";
      c->exec("ROLLBACK");
      return false;
    }
  }
  if (!c->exec("COMMIT")) {
    error = "cannot commit the schema to " + _path;
    return false;
  }
  for (const auto& spec : schema.collections()) _tables->by_name[spec.name] = Tables::make(spec);
  auto writer = connect(error);
  if (!writer) return false;
  {
    std::lock_guard writing(_write_mutex);
    _writer = std::move(writer);
  }
  std::lock_guard lock(_mutex);
  _open = true;
  _idle.push_back(std::move(c));
  return true;
}

void SqliteStore::close() {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(_mutex);
    _open = false;
    closing.swap(_idle);
  }
  std::unique_ptr<Connection> writer;
  {
    std::unique_lock writing(_write_mutex);
    _written.wait(writing, [this] { return !_committing; });
    writer = std::move(_writer);
  }
  closing.clear();
  writer.reset();  // the last connection to close checkpoints the WAL file
}

std::optional<uint64_t> SqliteStore::outside_writes() {
  // Held throughout: no commit starts on the writer while it answers.
  std::unique_lock writing(_write_mutex);
  _written.wait(writing, [this] { return !_committing; });
  if (!_writer) return std::nullopt;
  Statement version(*_writer, "PRAGMA data_version");
  if (!version.ok() || version.step() != SQLITE_ROW) return std::nullopt;
  return static_cast<uint64_t>(sqlite3_column_int64(version.get(), 0));
}

struct SqliteStore::PendingWrite {
  const std::function<StoreStatus(Connection&)>* work = nullptr;
  StoreStatus status = StoreStatus::FAILED;
  bool done = false;
};

StoreStatus SqliteStore::write(const std::function<StoreStatus(Connection&)>& work) {
  PendingWrite mine;
  mine.work = &work;
  std::unique_lock lock(_write_mutex);
  _pending_writes.push_back(&mine);
  while (!mine.done) {
    if (_committing) {
      _written.wait(lock);
      continue;
    }
    _committing = true;
    std::vector<PendingWrite*> batch;
    batch.swap(_pending_writes);
    lock.unlock();
    commit_batch(batch);
    lock.lock();
    for (PendingWrite* write : batch) write->done = true;
    _committing = false;
    _written.notify_all();
  }
  return mine.status;
}

void SqliteStore::commit_batch(const std::vector<PendingWrite*>& batch) {
  // The writer is only touched by the one committing (see write).
  Connection* c = _writer.get();
  if (!c || !c->exec("BEGIN IMMEDIATE")) {
    for (PendingWrite* write : batch) write->status = StoreStatus::FAILED;
    return;
  }
  for (PendingWrite* write : batch) {
    if (!c->exec("SAVEPOINT one_write")) {
      write->status = StoreStatus::FAILED;
      continue;
    }
    write->status = (*write->work)(*c);
    if (write->status != StoreStatus::OK) c->exec("ROLLBACK TO one_write");
    c->exec("RELEASE one_write");
  }
  if (!c->exec("COMMIT")) {
    log_error(LOG, std::string("commit failed: ") + sqlite3_errmsg(c->db));
    c->exec("ROLLBACK");
    for (PendingWrite* write : batch) write->status = StoreStatus::FAILED;
  }
}

StoreStatus SqliteStore::insert(const CollectionSpec& spec, const Dict& row) {
  const StoreStatus status = write([&](Connection& connection) { return insert_on(connection, spec, row); });
  note_change(spec.name, dict_str(row, "id"));
  return status;
}

StoreStatus SqliteStore::insert_on(Connection& connection, const CollectionSpec& spec, const Dict& row) {
  Connection* c = &connection;
  const auto& columns = _tables->of(spec).columns;
  std::string names, marks;
  for (const auto& column : columns) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += quote(column.name);
    marks += "?";
  }
  std::string sql = "INSERT INTO " + quote(spec.name) + " (" + names + ") ";
  if (spec.single_row)
    sql += "SELECT " + marks + " WHERE NOT EXISTS (SELECT 1 FROM " + quote(spec.name) + ")";
  else
    sql += "VALUES (" + marks + ")";
  Statement stmt(*c, sql);
  if (!stmt.ok()) return StoreStatus::FAILED;
  for (const auto& column : columns) {
    const Dict* value = dict_get(row, column.name);
    stmt.bind(value ? to_sql(*value, column.type) : SqlValue{});
  }
  int rc = stmt.step();
  if (rc != SQLITE_DONE) {
    if (status_of(rc) == StoreStatus::FAILED) log_error(LOG, std::string("insert failed: ") + sqlite3_errmsg(c->db));
    return status_of(rc);
  }
  if (sqlite3_changes(c->db) == 0) return StoreStatus::CONFLICT;  // the one-row rule
  return StoreStatus::OK;
}

StoreStatus SqliteStore::get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) {
  auto c = lease();
  if (!c) return StoreStatus::FAILED;
  return get_on(*c, spec, id, owner, out);
}

StoreStatus SqliteStore::get_on(Connection& c, const CollectionSpec& spec, std::string_view id, std::string_view owner,
                                Dict& out) {
  std::vector<SqlValue> params;
  std::string where = id_condition(spec, id, owner, params);
  return read_one(c, _tables->of(spec), where, params, out);
}

StoreStatus SqliteStore::find_by(const CollectionSpec& spec, std::string_view field, std::string_view value,
                                 Dict& out) {
  auto c = lease();
  if (!c) return StoreStatus::FAILED;
  return find_by_on(*c, spec, field, value, out);
}

StoreStatus SqliteStore::find_by_on(Connection& c, const CollectionSpec& spec, std::string_view field,
                                    std::string_view value, Dict& out) {
  const FieldSpec* f = spec.field(field);
  if (!f) return StoreStatus::FAILED;
  return read_one(c, _tables->of(spec), " WHERE " + quote(f->name) + " = ? LIMIT 1", {std::string(value)}, out);
}

StoreStatus SqliteStore::update(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                                const Dict& changes, Dict& out) {
  const StoreStatus status =
      write([&](Connection& connection) { return update_on(connection, spec, id, owner, changes, out); });
  note_change(spec.name, id);
  return status;
}

StoreStatus SqliteStore::update_on(Connection& connection, const CollectionSpec& spec, std::string_view id,
                                   std::string_view owner, const Dict& changes, Dict& out) {
  return update_on(connection, spec, id, owner, changes, &out);
}

StoreStatus SqliteStore::update_on(Connection& connection, const CollectionSpec& spec, std::string_view id,
                                   std::string_view owner, const Dict& changes, Dict* out) {
  Connection* c = &connection;
  const auto& columns = _tables->of(spec).columns;
  std::string sets;
  std::vector<SqlValue> values;
  for (const auto& column : columns) {
    if (column.name == "id" || column.name == "created") continue;
    const Dict* value = dict_get(changes, column.name);
    if (!value) continue;
    if (!sets.empty()) sets += ", ";
    sets += quote(column.name) + " = ?";
    values.push_back(to_sql(*value, column.type));
  }
  std::vector<SqlValue> key;
  std::string where = id_condition(spec, id, owner, key);
  // The statements live inside the lambda, so they are reset before the
  // savepoint ends.
  return [&] {
    if (!sets.empty()) {
      Statement stmt(*c, "UPDATE " + quote(spec.name) + " SET " + sets + where);
      if (!stmt.ok()) return StoreStatus::FAILED;
      stmt.bind_all(values);
      stmt.bind_all(key);
      int rc = stmt.step();
      if (rc != SQLITE_DONE) {
        if (status_of(rc) == StoreStatus::FAILED)
          log_error(LOG, std::string("update failed: ") + sqlite3_errmsg(c->db));
        return status_of(rc);
      }
      if (sqlite3_changes(c->db) == 0) return StoreStatus::NOT_FOUND;
      if (!out) return StoreStatus::OK;
    }
    Dict unused;
    return read_one(*c, _tables->of(spec), where, key, out ? *out : unused);
  }();
}

StoreStatus SqliteStore::remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) {
  const StoreStatus status = write([&](Connection& c) { return remove_on(c, spec, id, owner); });
  note_change(spec.name, id);
  return status;
}

StoreStatus SqliteStore::remove_on(Connection& c, const CollectionSpec& spec, std::string_view id,
                                   std::string_view owner) {
  {
    std::vector<SqlValue> key;
    Statement stmt(c, "DELETE FROM " + quote(spec.name) + id_condition(spec, id, owner, key));
    if (!stmt.ok()) return StoreStatus::FAILED;
    stmt.bind_all(key);
    int rc = stmt.step();
    if (rc != SQLITE_DONE) return status_of(rc);
    return sqlite3_changes(c.db) == 0 ? StoreStatus::NOT_FOUND : StoreStatus::OK;
  }
}

StoreStatus SqliteStore::list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) {
  auto c = lease();
  if (!c) return StoreStatus::FAILED;
  return list_on(*c, spec, query, out);
}

namespace {

bool is_id_test(const FilterNode& f) {
  return f.kind == FilterNode::Kind::COMPARISON && f.field == "id" && f.op == FilterOp::EQUAL &&
         f.value.kind == FilterValue::Kind::TEXT;
}

// The ids a page asks for when its filter is those ids alone (one, or any of
// several), as the pool index reads the rows it picked; empty otherwise.
std::vector<const std::string*> ids_alone(const ListQuery& query) {
  std::vector<const std::string*> out;
  const FilterNode* f = query.filter;
  if (!f || !query.sort.empty() || query.page != 1) return out;
  if (is_id_test(*f)) {
    out.push_back(&f->value.text);
  } else if (f->kind == FilterNode::Kind::ANY_OF && !f->children.empty()) {
    for (const FilterNode& child : f->children) {
      if (!is_id_test(child)) return {};
      out.push_back(&child.value.text);
    }
  }
  // Each id once, no more than the page holds, and no byte bound to cut at.
  std::vector<const std::string*> seen = out;
  std::sort(seen.begin(), seen.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  if (std::adjacent_find(seen.begin(), seen.end(),
                         [](const std::string* a, const std::string* b) { return *a == *b; }) != seen.end() ||
      static_cast<int64_t>(out.size()) > query.per_page || (query.max_bytes > 0 && out.size() > 1))
    return {};
  return out;
}

}  // namespace

// On one connection in one read transaction, so that the reads see one
// state of the file and take its read lock once; reads of a row by its id
// are point reads.
void SqliteStore::read_batch(std::vector<BatchRead>& reads) {
  auto c = lease();
  if (!c) {
    for (BatchRead& read : reads) read.status = StoreStatus::FAILED;
    return;
  }
  auto run = [&](const char* sql) {
    Statement stmt(*c, sql);
    return stmt.ok() && stmt.step() == SQLITE_DONE;
  };
  const bool begun = reads.size() > 1 && run("BEGIN");
  for (BatchRead& read : reads) {
    if (!read.field.empty()) {
      read.status = find_by_on(*c, *read.spec, read.field, read.value, read.row);
      continue;
    }
    if (const auto ids = ids_alone(read.query); !ids.empty()) {
      read.page.items.clear();
      read.page.total = -1;
      read.page.cut_short = false;
      read.status = StoreStatus::OK;
      for (const std::string* id : ids) {
        Dict row;
        const StoreStatus found = get_on(*c, *read.spec, *id, read.query.owner, row);
        if (found == StoreStatus::OK) {
          read.page.items.push_back(std::move(row));
        } else if (found != StoreStatus::NOT_FOUND) {
          read.status = found;
          break;
        }
      }
      if (read.status == StoreStatus::OK && !read.query.skip_total)
        read.page.total = static_cast<int64_t>(read.page.items.size());
      continue;
    }
    read.status = list_on(*c, *read.spec, read.query, read.page);
  }
  if (begun && !run("COMMIT")) run("ROLLBACK");
}

// The pool checks ask this every second after another process wrote: two
// aggregates, not a page sorted over every row. Asked apart, since SQLite
// answers a lone MAX of an indexed column with one index step and a lone
// COUNT(*) from its smallest b-tree, and both together with a walk of every row.
StoreStatus SqliteStore::count_and_newest(const CollectionSpec& spec, int64_t& count, std::string& newest) {
  auto c = lease();
  if (!c) return StoreStatus::FAILED;
  Statement counted(*c, "SELECT COUNT(*) FROM " + quote(spec.name));
  if (!counted.ok() || counted.step() != SQLITE_ROW) return StoreStatus::FAILED;
  count = sqlite3_column_int64(counted.get(), 0);
  Statement latest(*c, "SELECT MAX(\"updated\") FROM " + quote(spec.name));
  if (!latest.ok() || latest.step() != SQLITE_ROW) return StoreStatus::FAILED;
  const auto* stamp = reinterpret_cast<const char*>(sqlite3_column_text(latest.get(), 0));
  newest = stamp ? stamp : "";
  return StoreStatus::OK;
}

StoreStatus SqliteStore::list_on(Connection& connection, const CollectionSpec& spec, const ListQuery& query,
                                 ListResult& out) {
  Connection* c = &connection;
  SqlText where;
  if (!query.owner.empty()) {
    where.sql = owner_column(spec) + " = ?";
    where.params.emplace_back(query.owner);
  }
  if (query.filter) {
    SqlText filter;
    if (!append_filter(spec, *query.filter, filter)) return StoreStatus::FAILED;
    if (!where.sql.empty()) where.sql += " AND ";
    where.sql += filter.sql;
    where.params.insert(where.params.end(), filter.params.begin(), filter.params.end());
  }
  std::string where_clause = where.sql.empty() ? "" : " WHERE " + where.sql;

  SqlText order;
  for (const auto& key : query.sort) {
    order.sql += order.sql.empty() ? " ORDER BY " : ", ";
    if (key.path == "@random") {
      order.sql += "random()";
      continue;
    }
    if (!append_field(spec, key.path, order)) return StoreStatus::FAILED;
    order.sql += key.descending ? " DESC" : " ASC";
  }
  order.sql += order.sql.empty() ? " ORDER BY rowid" : ", rowid";

  const auto& columns = _tables->of(spec).columns;
  // Row ids first: the filter and the sort (a random one too) handle only
  // ids and sort keys, and only the rows answered are read whole.
  std::vector<int64_t> picked;
  const bool random_only = query.sort.size() == 1 && query.sort.front().path == "@random";
  if (random_only) {
    // A random page needs no order over every match: the matching ids (from the indexes) and a partial shuffle.
    Statement stmt(*c, "SELECT rowid FROM " + quote(spec.name) + where_clause);
    if (!stmt.ok()) return StoreStatus::FAILED;
    stmt.bind_all(where.params);
    int rc;
    while ((rc = stmt.step()) == SQLITE_ROW) picked.push_back(sqlite3_column_int64(stmt.get(), 0));
    if (rc != SQLITE_DONE) {
      log_error(LOG, std::string("list failed: ") + sqlite3_errmsg(c->db));
      return StoreStatus::FAILED;
    }
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const size_t want = std::min(picked.size(), static_cast<size_t>(std::max<int64_t>(query.per_page, 0)));
    for (size_t i = 0; i < want; ++i) {
      std::uniform_int_distribution<size_t> pick(i, picked.size() - 1);
      std::swap(picked[i], picked[pick(rng)]);
    }
    picked.resize(want);
  } else {
    Statement stmt(*c, "SELECT rowid FROM " + quote(spec.name) + where_clause + order.sql + " LIMIT ? OFFSET ?");
    if (!stmt.ok()) return StoreStatus::FAILED;
    stmt.bind_all(where.params);
    stmt.bind_all(order.params);
    stmt.bind(query.per_page);
    stmt.bind((query.page - 1) * query.per_page);
    int rc;
    while ((rc = stmt.step()) == SQLITE_ROW) picked.push_back(sqlite3_column_int64(stmt.get(), 0));
    if (rc != SQLITE_DONE) {
      log_error(LOG, std::string("list failed: ") + sqlite3_errmsg(c->db));
      return StoreStatus::FAILED;
    }
  }
  // A page of large rows is cut where its bytes pass the bound, before any
  // is read whole; length() reads only the size of a value, not the value.
  out.items.clear();
  out.cut_short = false;
  if (query.max_bytes > 0 && picked.size() > 1) {
    std::string sizes;
    for (const auto& column : columns)
      if (column.type == FieldType::TEXT || column.type == FieldType::JSON)
        sizes += (sizes.empty() ? "" : " + ") + std::string("COALESCE(length(") + quote(column.name) + "), 0)";
    if (!sizes.empty()) {
      std::string marks(picked.size() * 2 - 1, ',');
      for (size_t i = 0; i < picked.size(); ++i) marks[i * 2] = '?';
      Statement measure(*c, "SELECT rowid, " + sizes + " FROM " + quote(spec.name) + " WHERE rowid IN (" + marks + ")");
      if (!measure.ok()) return StoreStatus::FAILED;
      for (int64_t rowid : picked) measure.bind(rowid);
      std::unordered_map<int64_t, int64_t> size_of;
      int rc;
      while ((rc = measure.step()) == SQLITE_ROW)
        size_of.emplace(sqlite3_column_int64(measure.get(), 0), sqlite3_column_int64(measure.get(), 1));
      if (rc != SQLITE_DONE) return StoreStatus::FAILED;
      int64_t bytes = 0;
      for (size_t i = 0; i < picked.size(); ++i) {
        bytes += size_of[picked[i]];
        if (i > 0 && bytes > query.max_bytes) {
          picked.resize(i);
          out.cut_short = true;
          break;
        }
      }
    }
  }
  // The answered rows in one statement, put back in the picked order; a row
  // deleted since it was picked is left out.
  if (!picked.empty()) {
    std::string marks(picked.size() * 2 - 1, ',');
    for (size_t i = 0; i < picked.size(); ++i) marks[i * 2] = '?';
    Statement rows(
        *c, "SELECT " + select_list(columns) + ", rowid FROM " + quote(spec.name) + " WHERE rowid IN (" + marks + ")");
    if (!rows.ok()) return StoreStatus::FAILED;
    for (int64_t rowid : picked) rows.bind(rowid);
    std::unordered_map<int64_t, Dict> found;
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW)
      found.emplace(sqlite3_column_int64(rows.get(), static_cast<int>(columns.size())), read_row(rows.get(), columns));
    if (rc != SQLITE_DONE) return StoreStatus::FAILED;
    for (int64_t rowid : picked)
      if (auto it = found.find(rowid); it != found.end()) out.items.push_back(std::move(it->second));
  }
  out.total = -1;
  if (!query.skip_total) {
    Statement count(*c, "SELECT COUNT(*) FROM " + quote(spec.name) + where_clause);
    if (!count.ok()) return StoreStatus::FAILED;
    count.bind_all(where.params);
    if (count.step() != SQLITE_ROW) return StoreStatus::FAILED;
    out.total = sqlite3_column_int64(count.get(), 0);
  }
  return StoreStatus::OK;
}

// The store seen from inside a unit of work: every operation on the one
// connection that holds the write lock, so what it reads stays as it read it.
class SqliteStore::Bound final : public RecordStore {
 public:
  Bound(SqliteStore& store, Connection& c, ChangeNotes& notes) : _store(store), _c(c), _notes(notes) {}
  bool open(const Schema&, std::string& error) override {
    error = "a unit of work cannot open the store";
    return false;
  }
  void close() override {}
  StoreStatus insert(const CollectionSpec& spec, const Dict& row) override {
    _notes.add_row(spec, row);
    return _store.insert_on(_c, spec, row);
  }
  StoreStatus get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) override {
    return _store.get_on(_c, spec, id, owner, out);
  }
  StoreStatus find_by(const CollectionSpec& spec, std::string_view field, std::string_view value, Dict& out) override {
    return _store.find_by_on(_c, spec, field, value, out);
  }
  StoreStatus update(const CollectionSpec& spec, std::string_view id, std::string_view owner, const Dict& changes,
                     Dict& out) override {
    _notes.add(spec, id);
    return _store.update_on(_c, spec, id, owner, changes, out);
  }
  StoreStatus update_unread(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                            const Dict& changes) override {
    _notes.add(spec, id);
    return _store.update_on(_c, spec, id, owner, changes, nullptr);
  }
  StoreStatus remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) override {
    _notes.add(spec, id);
    return _store.remove_on(_c, spec, id, owner);
  }
  StoreStatus list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) override {
    return _store.list_on(_c, spec, query, out);
  }
  StoreStatus transact(const std::function<StoreStatus(RecordStore&)>& work) override { return work(*this); }

 private:
  SqliteStore& _store;
  Connection& _c;
  ChangeNotes& _notes;
};

// A unit of work is one more write of the shared batch: it runs in a
// savepoint of its own, under the write lock the batch took with BEGIN
// IMMEDIATE, and only its own failure undoes it.
StoreStatus SqliteStore::transact(const std::function<StoreStatus(RecordStore&)>& work) {
  ChangeNotes notes;
  const StoreStatus status = write([&](Connection& c) {
    Bound bound(*this, c, notes);
    return work(bound);
  });
  // Told once the batch is committed: a reader that heard of the write
  // before would keep what it read as current.
  notes.flush([&](const std::string& name, const std::string& id) { note_change(name, id); });
  return status;
}

}  // namespace kelvari::server

#include "server/pg_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/log.h"

namespace kelvari::server {
namespace {

constexpr std::string_view LOG = "Storage";
constexpr size_t MAX_CACHED_STATEMENTS = 512;
constexpr int TRANSACTION_ATTEMPTS = 8;
constexpr size_t INSERT_CHUNK_ROWS = 16;
// Inserts that share one commit at most (see PgStore::insert).
constexpr size_t MAX_GROUPED_INSERTS = 64;
// Connection failures are logged at most this often while they last.
constexpr int64_t CONNECT_ERROR_LOG_MS = 5000;
// A stamp as the API writes it, read in UTC whatever the cluster's zone.
constexpr std::string_view STAMP_FORMAT = "'YYYY-MM-DD HH24:MI:SS.MS\"Z\"'";

using SqlValue = std::optional<std::string>;

std::string stamp_sequence(const std::string& collection) { return "_changes_" + collection; }

std::string quote(std::string_view name) {
  // Names come from the schema only; quoting keeps words such as "round"
  // from being read as keywords.
  std::string out;
  out.reserve(name.size() + 2);
  out.append(1, '"').append(name).append(1, '"');
  return out;
}

// How a column is kept and compared.
enum class ColumnKind { TEXT, STAMP, NUMBER, BOOL, JSON };

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::TEXT;
};

ColumnKind kind_of(FieldType type) {
  switch (type) {
    case FieldType::NUMBER:
      return ColumnKind::NUMBER;
    case FieldType::BOOL:
      return ColumnKind::BOOL;
    case FieldType::JSON:
      return ColumnKind::JSON;
    default:
      return ColumnKind::TEXT;
  }
}

std::vector<Column> columns_of(const CollectionSpec& spec) {
  std::vector<Column> out = {{"id", ColumnKind::TEXT}, {"created", ColumnKind::STAMP}, {"updated", ColumnKind::STAMP}};
  if (spec.is_owned()) out.push_back({std::string(OWNER_COLUMN), ColumnKind::TEXT});
  if (spec.auth) {
    out.push_back({std::string(PASSWORD_COLUMN), ColumnKind::TEXT});
    out.push_back({std::string(TOKEN_GENERATION_COLUMN), ColumnKind::NUMBER});
    out.push_back({std::string(TOKEN_ROTATED_COLUMN), ColumnKind::NUMBER});
  }
  for (const auto& f : spec.fields) out.push_back({f.name, kind_of(f.type)});
  return out;
}

const char* sql_type(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::STAMP:
      return "timestamptz";
    case ColumnKind::NUMBER:
      return "numeric";
    case ColumnKind::BOOL:
      return "boolean";
    case ColumnKind::JSON:
      // json, not jsonb: jsonb reorders the keys of objects, and a row reads
      // back as it was written.
      return "json";
    default:
      return "text COLLATE \"C\"";
  }
}

const char* cast_of(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::STAMP:
      return "::timestamptz";
    case ColumnKind::NUMBER:
      return "::numeric";
    case ColumnKind::BOOL:
      return "::boolean";
    case ColumnKind::JSON:
      return "::json";
    default:
      return "::text";
  }
}

std::string number_text(double value) {
  char text[32];
  auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

SqlValue to_sql(const Dict& value, ColumnKind kind) {
  if (value.is_null()) return std::nullopt;
  if (kind == ColumnKind::JSON) return to_json(value);
  if (value.is_boolean()) {
    if (kind == ColumnKind::BOOL) return value.get<bool>() ? "true" : "false";
    return value.get<bool>() ? "1" : "0";
  }
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  if (value.is_number()) return number_text(value.get<double>());
  if (value.is_string()) return value.get<std::string>();
  return to_json(value);
}

// numeric text back to a number: whole values within 64 bits as integers,
// as the embedded store's numeric columns answer them.
Dict number_from(std::string_view text) {
  std::string_view whole = text;
  if (auto dot = text.find('.'); dot != std::string_view::npos && text.find_first_of("eE") == std::string_view::npos) {
    std::string_view fraction = text.substr(dot + 1);
    if (fraction.find_first_not_of('0') == std::string_view::npos) whole = text.substr(0, dot);
  }
  int64_t integer = 0;
  auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), integer);
  if (ec == std::errc() && end == whole.data() + whole.size()) return integer;
  double real = 0.0;
  auto [end2, ec2] = std::from_chars(text.data(), text.data() + text.size(), real);
  if (ec2 == std::errc()) return real;
  return nullptr;
}

// A stamp as each connection's session writes it (in UTC, ISO style:
// "2024-05-01 12:00:00.123456+00") in the API's form: the milliseconds cut
// as to_char's MS cuts them, and "Z". Written here rather than by to_char in
// the statement: a sorted page would otherwise format every row it sorts.
std::string api_stamp(std::string_view text) {
  if (!text.ends_with("+00")) return std::string(text);
  text.remove_suffix(3);
  const size_t space = text.find(' ');
  const size_t dot = space == std::string_view::npos ? std::string_view::npos : text.find('.', space);
  std::string out;
  out.reserve(24);
  out.append(text.substr(0, dot == std::string_view::npos ? text.size() : dot));
  out += '.';
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  for (size_t i = 0; i < 3; ++i) out += i < fraction.size() ? fraction[i] : '0';
  out += 'Z';
  return out;
}

Dict from_sql(const PGresult* res, int row, int col, ColumnKind kind) {
  if (PQgetisnull(res, row, col)) return nullptr;
  std::string_view text(PQgetvalue(res, row, col), static_cast<size_t>(PQgetlength(res, row, col)));
  switch (kind) {
    case ColumnKind::STAMP:
      return api_stamp(text);
    case ColumnKind::BOOL:
      return text == "t";
    case ColumnKind::NUMBER:
      return number_from(text);
    case ColumnKind::JSON: {
      Dict parsed;
      if (parse_json(text, parsed)) return parsed;
      return nullptr;
    }
    default:
      return std::string(text);
  }
}

// A stamp column as the API's text, for filters that compare it as text.
std::string stamp_text(const std::string& column) {
  return "to_char(" + quote(column) + " AT TIME ZONE 'UTC', " + std::string(STAMP_FORMAT) + ")";
}

// Columns as they are read back: stamps raw, in the session's UTC (see api_stamp).
std::string select_list(const std::vector<Column>& columns) {
  std::string out;
  for (const auto& c : columns) {
    if (!out.empty()) out += ", ";
    out += quote(c.name);
  }
  return out;
}

std::string owner_column(const CollectionSpec& spec) {
  return quote(spec.auth ? std::string("id") : std::string(OWNER_COLUMN));
}

// Statement text with its values, numbered $1.. in the order they are added.
struct SqlText {
  std::string sql;
  std::vector<SqlValue> params;

  std::string add(SqlValue value) {
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
  }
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

// A filtered or sorted field, as the expressions each comparison needs.
struct FieldSql {
  ColumnKind kind = ColumnKind::TEXT;
  std::string value;  // the column, or the json value at the path
  std::string missing;
  std::string number;   // numeric view (numbers and booleans), NULL otherwise
  std::string text;     // text view (texts, and json objects and arrays), NULL otherwise
  std::string as_text;  // how the value reads as text, for ~ and !~
};

std::optional<FieldSql> field_sql(const CollectionSpec& spec, std::string_view path, SqlText& out) {
  auto ref = resolve_field(spec, path);
  if (!ref) return std::nullopt;
  FieldSql f;
  std::string column = quote(ref->column);
  ColumnKind kind = ref->system
                        ? (ref->column == "created" || ref->column == "updated" ? ColumnKind::STAMP : ColumnKind::TEXT)
                        : kind_of(ref->type);
  f.kind = kind;
  switch (kind) {
    case ColumnKind::TEXT:
      f.value = column;
      f.missing = "(" + column + " IS NULL)";
      f.text = column;
      f.as_text = column;
      break;
    case ColumnKind::STAMP:
      f.value = column;
      f.missing = "(" + column + " IS NULL)";
      f.text = stamp_text(ref->column);
      f.as_text = f.text;
      break;
    case ColumnKind::NUMBER:
      f.value = column;
      f.missing = "(" + column + " IS NULL)";
      f.number = column;
      f.as_text = "trim_scale(" + column + ")::text";
      break;
    case ColumnKind::BOOL:
      f.value = column;
      f.missing = "(" + column + " IS NULL)";
      f.number = "(" + column + ")::int";
      f.as_text = "(" + column + ")::int::text";
      break;
    case ColumnKind::JSON: {
      std::string j = column;
      if (!ref->json_path.empty()) {
        // "$.a.b" -> {a,b}; the parts are plain identifiers.
        std::string parts = "{";
        std::string_view rest = std::string_view(ref->json_path).substr(ref->json_path.starts_with("$.") ? 2 : 1);
        for (char c : rest) parts.push_back(c == '.' ? ',' : c);
        parts += "}";
        j = "(" + column + " #> " + out.add(parts) + "::text[])";
      }
      f.value = j;
      f.missing = "(" + j + " IS NULL OR json_typeof(" + j + ") = 'null')";
      f.number = "(CASE json_typeof(" + j + ") WHEN 'number' THEN (" + j + " #>> '{}')::numeric WHEN 'boolean' THEN " +
                 "(CASE WHEN " + j + " #>> '{}' = 'true' THEN 1 ELSE 0 END) END)";
      f.text = "(CASE json_typeof(" + j + ") WHEN 'string' THEN " + j + " #>> '{}' WHEN 'object' THEN (" + j +
               ")::text WHEN 'array' THEN (" + j + ")::text END)";
      f.as_text = "(CASE json_typeof(" + j + ") WHEN 'string' THEN " + j + " #>> '{}' WHEN 'boolean' THEN (CASE WHEN " +
                  j + " #>> '{}' = 'true' THEN '1' ELSE '0' END) WHEN 'number' THEN trim_scale((" + j +
                  " #>> '{}')::numeric)::text WHEN 'null' THEN NULL ELSE (" + j + ")::text END)";
      break;
    }
  }
  return f;
}

const char* sql_operator(FilterOp op) {
  switch (op) {
    case FilterOp::EQUAL:
      return " = ";
    case FilterOp::NOT_EQUAL:
      return " <> ";
    case FilterOp::GREATER:
      return " > ";
    case FilterOp::GREATER_EQUAL:
      return " >= ";
    case FilterOp::LESS:
      return " < ";
    case FilterOp::LESS_EQUAL:
      return " <= ";
    default:
      return "";
  }
}

// As SQLite orders values of different classes: every number before every
// text. `number_first`: the field's value is the number, the literal a text.
bool mixed_holds(FilterOp op, bool number_first) {
  int a = number_first ? 0 : 1, b = number_first ? 1 : 0;
  return filter_holds<int>(op, a, b);
}

// The literal as a number, the way a numeric column would take it; a text
// that is not a whole number literal stays a text.
std::optional<std::string> numeric_literal(const FilterValue& v) {
  switch (v.kind) {
    case FilterValue::Kind::INTEGER:
      return std::to_string(v.integer);
    case FilterValue::Kind::REAL:
      return number_text(v.real);
    case FilterValue::Kind::BOOL:
      return std::string(v.boolean ? "1" : "0");
    case FilterValue::Kind::TEXT: {
      std::string_view t = v.text;
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
      if (t.empty()) return std::nullopt;
      double real = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), real);
      if (ec == std::errc() && end == t.data() + t.size() && std::isfinite(real)) return std::string(t);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// The literal as a text column takes it.
std::string text_literal(const FilterValue& v) {
  if (v.kind == FilterValue::Kind::TEXT) return v.text;
  return numeric_literal(v).value_or("");
}

// A literal in the API's own stamp form ("2024-05-01 12:00:00.123Z"), a
// date that exists: only then may a comparison go to the stamp column itself.
bool is_api_stamp(std::string_view t) {
  if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':' || t[19] != '.' ||
      t[23] != 'Z')
    return false;
  auto digits = [&](size_t at, size_t n, int& v) {
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, sec, ms;
  if (!digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d) || !digits(11, 2, h) || !digits(14, 2, mi) ||
      !digits(17, 2, sec) || !digits(20, 3, ms))
    return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int month_days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return y >= 1 && mo >= 1 && mo <= 12 && d >= 1 && d <= month_days[mo - 1] && h < 24 && mi < 60 && sec < 60;
}

// A stamp compared as the API's text (to_char cuts to whole milliseconds)
// against a literal of whole milliseconds, as a range on the column, which
// its index serves: the text is >= L exactly when the time is, and > L
// exactly when the time is at least L and one millisecond.
std::optional<std::string> stamp_range(const std::string& column, FilterOp op, const std::string& at,
                                       const std::string& next) {
  switch (op) {
    case FilterOp::GREATER_EQUAL:
      return "(" + column + " >= " + at + ")";
    case FilterOp::LESS:
      return "(" + column + " < " + at + ")";
    case FilterOp::GREATER:
      return "(" + column + " >= " + next + ")";
    case FilterOp::LESS_EQUAL:
      return "(" + column + " < " + next + ")";
    case FilterOp::EQUAL:
      return "(" + column + " >= " + at + " AND " + column + " < " + next + ")";
    case FilterOp::NOT_EQUAL:
      return "(NOT (" + column + " >= " + at + " AND " + column + " < " + next + "))";
    default:
      return std::nullopt;
  }
}

bool append_comparison(const CollectionSpec& spec, const FilterNode& node, SqlText& out) {
  const FilterValue& v = node.value;
  auto f = field_sql(spec, node.field, out);
  if (!f) return false;
  if (node.op == FilterOp::CONTAINS || node.op == FilterOp::NOT_CONTAINS) {
    std::string needle = v.kind == FilterValue::Kind::TEXT ? v.text : numeric_literal(v).value_or("");
    if (v.kind == FilterValue::Kind::NULL_VALUE) needle.clear();
    out.sql += "(COALESCE(" + f->as_text + ", '') COLLATE \"C\"" +
               (node.op == FilterOp::CONTAINS ? " ILIKE " : " NOT ILIKE ") + out.add(like_pattern(needle)) +
               " ESCAPE '\\')";
    return true;
  }
  if (v.kind == FilterValue::Kind::NULL_VALUE) {
    if (node.op == FilterOp::EQUAL)
      out.sql += f->missing;
    else if (node.op == FilterOp::NOT_EQUAL)
      out.sql += "(NOT " + f->missing + ")";
    else
      out.sql += "FALSE";  // ordering against null holds for no row
    return true;
  }
  const char* op = sql_operator(node.op);
  bool text_literal_kind = v.kind == FilterValue::Kind::TEXT;
  std::string present;
  switch (f->kind) {
    case ColumnKind::STAMP:
      if (text_literal_kind && is_api_stamp(v.text)) {
        const std::string at = out.add(v.text) + "::timestamptz";
        if (auto range = stamp_range(f->value, node.op, at, "(" + at + " + interval '1 millisecond')")) {
          present = *range;
          break;
        }
      }
      [[fallthrough]];
    case ColumnKind::TEXT:
      // A text column reads a number literal as its text.
      present = "(" + f->text + " COLLATE \"C\"" + op + out.add(text_literal(v)) + "::text)";
      break;
    case ColumnKind::NUMBER:
    case ColumnKind::BOOL: {
      auto number = numeric_literal(v);
      if (number)
        present = "(" + f->number + op + out.add(*number) + "::numeric)";
      else
        present = mixed_holds(node.op, true) ? "(NOT " + f->missing + ")" : "FALSE";
      break;
    }
    case ColumnKind::JSON:
      // Json values keep their own kind: no conversion, numbers before texts.
      if (text_literal_kind) {
        present = "((" + f->text + " COLLATE \"C\"" + op + out.add(v.text) + "::text)";
        if (mixed_holds(node.op, true)) present += " OR " + f->number + " IS NOT NULL";
      } else {
        present = "((" + f->number + op + out.add(*numeric_literal(v)) + "::numeric)";
        if (mixed_holds(node.op, false)) present += " OR " + f->text + " IS NOT NULL";
      }
      present += ")";
      break;
  }
  if (zero_satisfies(node.op, v))
    out.sql += "(" + present + " IS TRUE OR " + f->missing + ")";
  else
    out.sql += present;
  return true;
}

bool append_filter(const CollectionSpec& spec, const FilterNode& node, SqlText& out) {
  if (node.kind == FilterNode::Kind::COMPARISON) return append_comparison(spec, node, out);
  out.sql += "(";
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (i) out.sql += node.kind == FilterNode::Kind::ALL_OF ? " AND " : " OR ";
    if (!append_filter(spec, node.children[i], out)) return false;
  }
  if (node.children.empty()) out.sql += "TRUE";
  out.sql += ")";
  return true;
}

// Sorted as the embedded store sorts: missing first, numbers before texts,
// texts by their bytes; ties in the order rows were made.
bool append_sort(const CollectionSpec& spec, const SortKey& key, SqlText& out) {
  auto f = field_sql(spec, key.path, out);
  if (!f) return false;
  std::string dir = key.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST";
  if (!out.sql.empty()) out.sql += ", ";
  switch (f->kind) {
    case ColumnKind::TEXT:
      out.sql += f->value + " COLLATE \"C\"" + dir;
      break;
    case ColumnKind::JSON:
      out.sql += "(CASE WHEN " + f->missing + " THEN 0 WHEN " + f->number + " IS NOT NULL THEN 1 ELSE 2 END)" +
                 (key.descending ? " DESC" : " ASC") + ", " + f->number + dir + ", " + f->text + " COLLATE \"C\"" + dir;
      break;
    default:
      out.sql += f->value + dir;
  }
  return true;
}

// What a failed statement means for the caller. A connection that broke, a
// server going down or starting, and a server out of connections are
// "unavailable": the caller may try again shortly.
StoreStatus status_of(const PGconn* db, const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  if (state && std::strncmp(state, "23", 2) == 0) return StoreStatus::CONFLICT;
  if (!db || PQstatus(db) != CONNECTION_OK) return StoreStatus::UNAVAILABLE;
  if (state &&
      (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P0", 4) == 0 || std::strcmp(state, "53300") == 0))
    return StoreStatus::UNAVAILABLE;
  return StoreStatus::FAILED;
}

// The database's own words on a failure: the result's message (a statement
// in a pipeline leaves none on the connection), else the connection's.
std::string error_text(const PGconn* db, const PGresult* res) {
  std::string text = res ? PQresultErrorMessage(res) : "";
  if (text.empty() && db) text = PQerrorMessage(db);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (!text.empty()) return text;
  if (!db || PQstatus(db) != CONNECTION_OK) return "the connection is lost";
  if (res && PQresultStatus(res) == PGRES_PIPELINE_ABORTED) return "skipped after an earlier statement failed";
  return std::string("no message (") + (res ? PQresStatus(PQresultStatus(res)) : "no answer") + ")";
}

bool is_retryable(const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  return state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace

struct TableSql {
  std::vector<Column> columns;
  std::string select;  // "SELECT <columns> FROM <table>"
};

// One libpq connection with its prepared statements, used by one thread at a
// time.
struct PgStore::Connection {
  PGconn* db = nullptr;
  std::unordered_map<std::string, std::string> statements;  // text -> name
  int next_name = 0;
  bool in_transaction = false;

  ~Connection() {
    if (db) PQfinish(db);
  }

  bool broken = false;  // left in a state no request may inherit

  bool healthy() const { return !broken && db && PQstatus(db) == CONNECTION_OK; }

  bool exec(const std::string& sql) {
    Result res(PQexec(db, sql.c_str()));
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK && PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
      log_error(LOG, "\"" + sql.substr(0, 80) + "\" failed: " + error_text(db, res.get()));
      return false;
    }
    return true;
  }

  // Statements are prepared once per connection, keyed by their text; the
  // texts are built from the schema and the query's shape, never from values.
  // Answers the statement's name, or "" with the failed answer in `failure`.
  std::string prepared(const std::string& sql, Result& failure) {
    auto it = statements.find(sql);
    if (it != statements.end()) return it->second;
    if (statements.size() >= MAX_CACHED_STATEMENTS && !in_transaction) {
      exec("DEALLOCATE ALL");
      statements.clear();
    }
    std::string name = "k" + std::to_string(next_name++);
    Result made(PQprepare(db, name.c_str(), sql.c_str(), 0, nullptr));
    if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
      log_error(LOG, "prepare failed: " + error_text(db, made.get()));
      failure = std::move(made);
      return "";
    }
    return statements.emplace(sql, std::move(name)).first->second;
  }

  static std::vector<const char*> values_of(const std::vector<SqlValue>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return values;
  }

  // The unit's COMMIT went out with its last write: its answer waits here for
  // the unit's end, and no statement may follow it in the unit.
  bool committed_along = false;
  Result commit_answer;

  // Writes of the unit whose answer is known unless they fail with an error
  // (see Bound): they wait here and go out ahead of its next statement, or
  // with its COMMIT.
  std::vector<SqlText> deferred;
  // The first failure of such a write; the rest of the unit answers it.
  StoreStatus deferred_failure = StoreStatus::OK;

  void defer(SqlText write) { deferred.push_back(std::move(write)); }

  Result run(const std::string& sql, const std::vector<SqlValue>& params) {
    if (committed_along) return Result(PQmakeEmptyPGresult(db, PGRES_FATAL_ERROR));
    if (begin_pending || !deferred.empty()) return std::move(run_all({{&sql, &params}})[0]);
    Result failure;
    const std::string name = prepared(sql, failure);
    if (name.empty()) return failure;
    const auto values = values_of(params);
    return Result(
        PQexecPrepared(db, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
  }

  // A unit of work's BEGIN waits for its first statement and travels with it.
  bool begin_pending = false;

  struct Step {
    const std::string* sql;
    const std::vector<SqlValue>* params;
  };

  // Runs the statements in one round trip (after the pending BEGIN and the
  // deferred writes, if any) and answers their results in order. A statement
  // after a failed one is not run and answers a failure, as it would have on
  // its own in the transaction. `with_commit`: the COMMIT follows them in the
  // same round trip, and runs only when they all went through.
  std::vector<Result> run_all(const std::vector<Step>& steps, bool with_commit = false) {
    std::vector<Result> out(steps.size());
    auto fail_all = [&](size_t from) {
      for (size_t j = from; j < out.size(); ++j) out[j] = Result(PQmakeEmptyPGresult(db, PGRES_FATAL_ERROR));
    };
    if (committed_along) {
      fail_all(0);
      return out;
    }
    std::vector<SqlText> late = std::move(deferred);
    deferred.clear();
    std::vector<std::string> late_names(late.size());
    for (size_t i = 0; i < late.size(); ++i) {
      Result failure;
      late_names[i] = prepared(late[i].sql, failure);
      if (late_names[i].empty()) {
        note_late_failure(failure.get());
        fail_all(0);
        return out;
      }
    }
    std::vector<std::string> names(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      names[i] = prepared(*steps[i].sql, out[i]);
      if (names[i].empty()) {
        fail_all(i + 1);
        return out;
      }
    }
    const bool with_begin = begin_pending;
    begin_pending = false;
    if (PQenterPipelineMode(db) != 1) {
      broken = true;
      for (auto& r : out) r = Result(PQmakeEmptyPGresult(db, PGRES_FATAL_ERROR));
      return out;
    }
    bool sent = !with_begin || PQsendQueryParams(db, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    for (size_t i = 0; sent && i < late.size(); ++i) {
      const auto values = values_of(late[i].params);
      sent = PQsendQueryPrepared(db, late_names[i].c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0) == 1;
    }
    for (size_t i = 0; sent && i < steps.size(); ++i) {
      const auto values = values_of(*steps[i].params);
      sent = PQsendQueryPrepared(db, names[i].c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                                 0) == 1;
    }
    sent = sent && (!with_commit || PQsendQueryParams(db, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1);
    sent = sent && PQpipelineSync(db) == 1;
    if (sent) {
      // Each statement answers its result and then a null; the sync closes.
      auto next = [&]() {
        Result answer(PQgetResult(db));
        if (answer && PQresultStatus(answer.get()) != PGRES_PIPELINE_SYNC)
          while (PGresult* extra = PQgetResult(db)) PQclear(extra);
        return answer;
      };
      Result begun = with_begin ? next() : Result();
      if (with_begin && PQresultStatus(begun.get()) != PGRES_COMMAND_OK)
        log_error(LOG, "BEGIN failed: " + error_text(db, begun.get()));
      for (size_t i = 0; i < late.size(); ++i) {
        Result written = next();
        if (PQresultStatus(written.get()) != PGRES_COMMAND_OK) note_late_failure(written.get());
      }
      for (auto& r : out) r = next();
      if (with_commit) {
        // Skipped after a failed statement: the unit then ends as usual.
        Result committed = next();
        const ExecStatusType state = committed ? PQresultStatus(committed.get()) : PGRES_PIPELINE_ABORTED;
        if (state == PGRES_COMMAND_OK || state == PGRES_FATAL_ERROR) {
          committed_along = true;
          commit_answer = std::move(committed);
        }
      }
      Result synced(PQgetResult(db));
      sent = PQresultStatus(synced.get()) == PGRES_PIPELINE_SYNC;
    }
    if (!sent || PQexitPipelineMode(db) != 1) broken = true;  // never handed out again
    if (!sent && !late.empty()) note_late_failure(nullptr);
    for (auto& r : out)
      if (!r) r = Result(PQmakeEmptyPGresult(db, PGRES_FATAL_ERROR));
    return out;
  }

  // The first failed deferred write decides how the unit ends; those after
  // it in the pipeline were skipped for it.
  void note_late_failure(const PGresult* res) {
    if (deferred_failure != StoreStatus::OK) return;
    deferred_failure = status_of(db, res);
    if (deferred_failure != StoreStatus::CONFLICT)
      log_error(LOG, "write failed: " + error_text(db, res));
  }
};

namespace {

TableSql make_table(const CollectionSpec& spec) {
  TableSql t;
  t.columns = columns_of(spec);
  t.select = "SELECT " + select_list(t.columns) + " FROM " + quote(spec.name);
  return t;
}

Dict read_row(const PGresult* res, int row, const std::vector<Column>& columns) {
  Dict out = Dict::object();
  for (size_t i = 0; i < columns.size(); ++i)
    out[columns[i].name] = from_sql(res, row, static_cast<int>(i), columns[i].kind);
  return out;
}

bool failed(PgStore::Connection& c, const PGresult* res, ExecStatusType wanted, std::string_view what) {
  if (PQresultStatus(res) == wanted) return false;
  if (status_of(c.db, res) != StoreStatus::CONFLICT)
    log_error(LOG, std::string(what) + " failed: " + error_text(c.db, res));
  return true;
}

// The operations on one connection; `lock` makes reads lock their rows (in a
// unit of work).
struct Ops {
  PgStore::Connection& c;
  bool lock = false;

  std::string id_condition(const CollectionSpec& spec, std::string_view id, std::string_view owner, SqlText& q) {
    std::string where = " WHERE \"id\" = " + q.add(std::string(id));
    if (!owner.empty()) where += " AND " + owner_column(spec) + " = " + q.add(std::string(owner));
    return where;
  }

  StoreStatus read_one(const TableSql& table, SqlText q, Dict& out) {
    if (lock) q.sql += " FOR UPDATE";
    Result res = c.run(table.select + q.sql, q.params);
    if (failed(c, res.get(), PGRES_TUPLES_OK, "read")) return status_of(c.db, res.get());
    if (PQntuples(res.get()) == 0) return StoreStatus::NOT_FOUND;
    out = read_row(res.get(), 0, table.columns);
    return StoreStatus::OK;
  }

  // `along`: the unit's COMMIT goes with the statement (Bound's hint).
  Result write(const SqlText& q, bool along) {
    if (!along) return c.run(q.sql, q.params);
    return std::move(c.run_all({{&q.sql, &q.params}}, true)[0]);
  }

  StoreStatus insert(const TableSql& table, const CollectionSpec& spec, const Dict& row, bool along = false) {
    SqlText q = insert_sql(table, spec, row);
    Result res = write(q, along);
    return insert_status(res.get());
  }

  StoreStatus insert_status(PGresult* res) {
    if (failed(c, res, PGRES_COMMAND_OK, "insert")) return status_of(c.db, res);
    if (std::strcmp(PQcmdTuples(res), "0") == 0) return StoreStatus::CONFLICT;  // the one-row rule
    return StoreStatus::OK;
  }

  static SqlText insert_sql(const TableSql& table, const CollectionSpec& spec, const Dict& row) {
    SqlText q;
    std::string names, marks;
    for (const auto& column : table.columns) {
      if (!names.empty()) {
        names += ", ";
        marks += ", ";
      }
      names += quote(column.name);
      const Dict* value = dict_get(row, column.name);
      marks += q.add(value ? to_sql(*value, column.kind) : SqlValue{}) + cast_of(column.kind);
    }
    q.sql = "INSERT INTO " + quote(spec.name) + " (" + names + ") ";
    if (spec.single_row)
      q.sql += "SELECT " + marks + " WHERE NOT EXISTS (SELECT 1 FROM " + quote(spec.name) + ")";
    else
      q.sql += "VALUES (" + marks + ")";
    return q;
  }

  // One statement per chunk: the unique index skips the rows it holds, so
  // neither a look-up first nor a refused insert is needed. Chunks keep the
  // number of distinct statement texts (and prepared statements) small.
  static std::vector<SqlText> insert_missing_sql(const TableSql& table, const CollectionSpec& spec,
                                                 const std::vector<Dict>& rows,
                                                 const std::vector<std::string>& unique_columns) {
    std::vector<SqlText> out;
    std::string names, target;
    for (const auto& column : table.columns) names += (names.empty() ? "" : ", ") + quote(column.name);
    for (const auto& column : unique_columns) target += (target.empty() ? "" : ", ") + quote(column);
    for (size_t start = 0; start < rows.size(); start += INSERT_CHUNK_ROWS) {
      const size_t end = std::min(rows.size(), start + INSERT_CHUNK_ROWS);
      SqlText q;
      std::string tuples;
      for (size_t r = start; r < end; ++r) {
        std::string marks;
        for (const auto& column : table.columns) {
          const Dict* value = dict_get(rows[r], column.name);
          marks += (marks.empty() ? "" : ", ") + q.add(value ? to_sql(*value, column.kind) : SqlValue{}) +
                   cast_of(column.kind);
        }
        tuples += (tuples.empty() ? "(" : ", (") + marks + ")";
      }
      q.sql = "INSERT INTO " + quote(spec.name) + " (" + names + ") VALUES " + tuples + " ON CONFLICT (" + target +
              ") DO NOTHING";
      out.push_back(std::move(q));
    }
    return out;
  }

  StoreStatus insert_missing(const TableSql& table, const CollectionSpec& spec, const std::vector<Dict>& rows,
                             const std::vector<std::string>& unique_columns) {
    for (const SqlText& q : insert_missing_sql(table, spec, rows, unique_columns)) {
      Result res = c.run(q.sql, q.params);
      if (failed(c, res.get(), PGRES_COMMAND_OK, "insert")) return status_of(c.db, res.get());
    }
    return StoreStatus::OK;
  }

  StoreStatus get(const TableSql& table, const CollectionSpec& spec, std::string_view id, std::string_view owner,
                  Dict& out) {
    SqlText q;
    q.sql = id_condition(spec, id, owner, q);
    return read_one(table, std::move(q), out);
  }

  StoreStatus find_by(const TableSql& table, const CollectionSpec& spec, std::string_view field, std::string_view value,
                      Dict& out) {
    const FieldSpec* f = spec.field(field);
    if (!f) return StoreStatus::FAILED;
    SqlText q;
    q.sql = " WHERE " + quote(f->name) + " = " + q.add(std::string(value)) + cast_of(kind_of(f->type)) +
            " ORDER BY \"_row\" LIMIT 1";
    return read_one(table, std::move(q), out);
  }

  // The statement find_by runs, for a batch; false for an unknown field.
  bool find_by_sql(const TableSql& table, const CollectionSpec& spec, std::string_view field, std::string_view value,
                   SqlText& q) {
    const FieldSpec* f = spec.field(field);
    if (!f) return false;
    q.sql = table.select + " WHERE " + quote(f->name) + " = " + q.add(std::string(value)) + cast_of(kind_of(f->type)) +
            " ORDER BY \"_row\" LIMIT 1" + (lock ? " FOR UPDATE" : "");
    return true;
  }

  // The one statement list runs for a page without a total, a random window
  // or a byte bound to weigh, for a batch; false for any other page.
  bool plain_page_sql(const TableSql& table, const CollectionSpec& spec, const ListQuery& query, SqlText& q) {
    if (!query.skip_total || (query.max_bytes > 0 && query.per_page > 1)) return false;
    if (!query.sort.empty() && query.sort.front().path == "@random") return false;
    SqlText where;
    if (!query.owner.empty()) where.sql = owner_column(spec) + " = " + where.add(query.owner);
    if (query.filter) {
      if (!where.sql.empty()) where.sql += " AND ";
      if (!append_filter(spec, *query.filter, where)) return false;
    }
    SqlText order;
    order.params = std::move(where.params);
    for (const auto& key : query.sort) {
      if (key.path == "@random") {
        order.sql += order.sql.empty() ? "random()" : ", random()";
        continue;
      }
      if (!append_sort(spec, key, order)) return false;
    }
    order.sql += order.sql.empty() ? "\"_row\"" : ", \"_row\"";
    q.params = std::move(order.params);
    const std::string window = " LIMIT " + q.add(std::to_string(query.per_page)) + "::bigint OFFSET " +
                               q.add(std::to_string((query.page - 1) * query.per_page)) + "::bigint";
    q.sql = table.select + (where.sql.empty() ? "" : " WHERE " + where.sql) + " ORDER BY " + order.sql + window;
    return true;
  }

  // The UPDATE without RETURNING; false when `changes` names no column it may set.
  bool update_sql(const TableSql& table, const CollectionSpec& spec, std::string_view id, std::string_view owner,
                  const Dict& changes, SqlText& q) {
    std::string sets;
    for (const auto& column : table.columns) {
      if (column.name == "id" || column.name == "created") continue;
      const Dict* value = dict_get(changes, column.name);
      if (!value) continue;
      if (!sets.empty()) sets += ", ";
      sets += quote(column.name) + " = " + q.add(to_sql(*value, column.kind)) + cast_of(column.kind);
    }
    if (sets.empty()) return false;
    q.sql = "UPDATE " + quote(spec.name) + " SET " + sets;
    q.sql += id_condition(spec, id, owner, q);
    return true;
  }

  // The first page of the row with one id, when the filter is that test
  // alone: the statement `get` runs, without an order or a window to set up,
  // since an id names one row.
  bool id_page_sql(const TableSql& table, const CollectionSpec& spec, const ListQuery& query, SqlText& q) {
    const FilterNode* f = query.filter;
    if (!f || f->kind != FilterNode::Kind::COMPARISON || f->field != "id" || f->op != FilterOp::EQUAL ||
        f->value.kind != FilterValue::Kind::TEXT || f->value.text.empty() || !query.skip_total || query.page != 1 ||
        query.per_page < 1 || !query.sort.empty())
      return false;
    q.sql = table.select + id_condition(spec, f->value.text, query.owner, q);
    return true;
  }

  // A page of the rows named by their ids alone (one, or any of several), as
  // the pool index reads the rows it picked: the planner reads each through
  // the primary key in one scan, and a statement of a given count is planned
  // once per connection (an array bound whole would be planned at every run,
  // its length unknown to the cached plan). The rows are put in the order
  // the ids were given, as the embedded store answers them. Pages the ids
  // may not all fit, or that weigh their bytes, take the general statement.
  bool ids_page_sql(const TableSql& table, const CollectionSpec& spec, const ListQuery& query, SqlText& q) {
    const FilterNode* f = query.filter;
    if (!f || !query.sort.empty() || query.page != 1 || !query.skip_total ||
        (query.max_bytes > 0 && query.per_page > 1))
      return false;
    const bool one = is_id_test(*f);
    if (!one && (f->kind != FilterNode::Kind::ANY_OF || f->children.empty() ||
                 !std::all_of(f->children.begin(), f->children.end(), is_id_test)))
      return false;
    const size_t count = one ? 1 : f->children.size();
    if (static_cast<int64_t>(count) > query.per_page) return false;
    std::string marks;
    if (one)
      marks = q.add(f->value.text);
    else
      for (const FilterNode& child : f->children) marks += (marks.empty() ? "" : ", ") + q.add(child.value.text);
    q.sql = table.select + " WHERE \"id\" = ANY(ARRAY[" + marks + "]::text[])";
    if (!query.owner.empty()) q.sql += " AND " + owner_column(spec) + " = " + q.add(query.owner);
    return true;
  }

  static bool is_id_test(const FilterNode& n) {
    return n.kind == FilterNode::Kind::COMPARISON && n.field == "id" && n.op == FilterOp::EQUAL &&
           n.value.kind == FilterValue::Kind::TEXT && !n.value.text.empty();
  }

  // The rows of an ids page in the order of the ids asked for.
  static void in_asked_order(const FilterNode& f, std::vector<Dict>& rows) {
    if (rows.size() < 2 || f.kind != FilterNode::Kind::ANY_OF) return;
    auto place = [&](const Dict& row) {
      const std::string id = dict_str(row, "id");
      for (size_t i = 0; i < f.children.size(); ++i)
        if (f.children[i].value.text == id) return i;
      return f.children.size();
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Dict& a, const Dict& b) { return place(a) < place(b); });
  }

  // `out` nullptr: the row is not sent back.
  StoreStatus update(const TableSql& table, const CollectionSpec& spec, std::string_view id, std::string_view owner,
                     const Dict& changes, Dict* out, bool along = false) {
    SqlText q;
    Dict unused;
    if (!update_sql(table, spec, id, owner, changes, q)) return get(table, spec, id, owner, out ? *out : unused);
    if (!out) {
      Result res = write(q, along);
      if (failed(c, res.get(), PGRES_COMMAND_OK, "update")) return status_of(c.db, res.get());
      return std::strcmp(PQcmdTuples(res.get()), "0") == 0 ? StoreStatus::NOT_FOUND : StoreStatus::OK;
    }
    q.sql += " RETURNING " + select_list(table.columns);
    Result res = write(q, along);
    if (failed(c, res.get(), PGRES_TUPLES_OK, "update")) return status_of(c.db, res.get());
    if (PQntuples(res.get()) == 0) return StoreStatus::NOT_FOUND;
    *out = read_row(res.get(), 0, table.columns);
    return StoreStatus::OK;
  }

  SqlText remove_sql(const CollectionSpec& spec, std::string_view id, std::string_view owner) {
    SqlText q;
    q.sql = "DELETE FROM " + quote(spec.name);
    q.sql += id_condition(spec, id, owner, q);
    return q;
  }

  StoreStatus remove(const CollectionSpec& spec, std::string_view id, std::string_view owner, bool along = false) {
    const SqlText q = remove_sql(spec, id, owner);
    Result res = write(q, along);
    if (failed(c, res.get(), PGRES_COMMAND_OK, "delete")) return status_of(c.db, res.get());
    return std::strcmp(PQcmdTuples(res.get()), "0") == 0 ? StoreStatus::NOT_FOUND : StoreStatus::OK;
  }

  StoreStatus list(const TableSql& table, const CollectionSpec& spec, const ListQuery& query, ListResult& out) {
    SqlText where;
    if (!query.owner.empty()) where.sql = owner_column(spec) + " = " + where.add(query.owner);
    if (query.filter) {
      if (!where.sql.empty()) where.sql += " AND ";
      if (!append_filter(spec, *query.filter, where)) return StoreStatus::FAILED;
    }
    std::string where_clause = where.sql.empty() ? "" : " WHERE " + where.sql;
    std::string from = " FROM " + quote(spec.name) + where_clause;

    out.total = -1;
    auto count = [&]() -> StoreStatus {
      Result res = c.run("SELECT COUNT(*)" + from, where.params);
      if (failed(c, res.get(), PGRES_TUPLES_OK, "count")) return status_of(c.db, res.get());
      out.total = std::strtoll(PQgetvalue(res.get(), 0, 0), nullptr, 10);
      return StoreStatus::OK;
    };
    bool random = !query.sort.empty() && query.sort.front().path == "@random";
    SqlText q = where;
    int64_t offset = (query.page - 1) * query.per_page;
    bool shuffled = random;  // the order is not the same twice
    if (random) {
      // A random window over the filtered rows, shuffled: no sort of the
      // whole table, whatever its size.
      if (StoreStatus counted = count(); counted != StoreStatus::OK) return counted;
      int64_t room = std::max<int64_t>(0, out.total - query.per_page);
      static thread_local std::mt19937_64 rng{std::random_device{}()};
      offset = room ? std::uniform_int_distribution<int64_t>(0, room)(rng) : 0;
      // In no particular order: the planner may read the window straight
      // from the filter's index instead of walking the table in creation order.
      q.sql.clear();
    } else {
      SqlText order;
      order.params = std::move(q.params);
      for (const auto& key : query.sort) {
        if (key.path == "@random") {
          shuffled = true;
          order.sql += order.sql.empty() ? "random()" : ", random()";
          continue;
        }
        if (!append_sort(spec, key, order)) return StoreStatus::FAILED;
      }
      order.sql += order.sql.empty() ? "\"_row\"" : ", \"_row\"";
      q.params = std::move(order.params);
      q.sql = " ORDER BY " + order.sql;
    }
    std::string window = " LIMIT " + q.add(std::to_string(query.per_page)) + "::bigint OFFSET " +
                         q.add(std::to_string(offset)) + "::bigint";
    out.items.clear();
    out.cut_short = false;
    std::string sizes;
    for (const auto& column : table.columns)
      if (column.kind == ColumnKind::TEXT || column.kind == ColumnKind::JSON)
        sizes +=
            (sizes.empty() ? "" : " + ") + std::string("COALESCE(octet_length(") + quote(column.name) + "::text), 0)";
    // The total travels with the page's first statement, in one round trip.
    const bool count_along = !random && !query.skip_total;
    const std::string count_sql = "SELECT COUNT(*)" + from;
    auto page_and_count = [&](const std::string& sql, const std::vector<SqlValue>& params) -> Result {
      if (!count_along) return c.run(sql, params);
      auto both = c.run_all({{&sql, &params}, {&count_sql, &where.params}});
      if (PQresultStatus(both[0].get()) == PGRES_TUPLES_OK) {
        if (failed(c, both[1].get(), PGRES_TUPLES_OK, "count")) return std::move(both[1]);
        out.total = std::strtoll(PQgetvalue(both[1].get(), 0, 0), nullptr, 10);
      }
      return std::move(both[0]);
    };
    // The first row is always kept, so a page of one row is never cut.
    if (query.max_bytes <= 0 || sizes.empty() || query.per_page <= 1) {
      Result res = page_and_count(table.select + where_clause + q.sql + window, q.params);
      if (failed(c, res.get(), PGRES_TUPLES_OK, "list")) return status_of(c.db, res.get());
      for (int i = 0; i < PQntuples(res.get()); ++i) out.items.push_back(read_row(res.get(), i, table.columns));
    } else {
      // Most pages fit the bound: one statement picks the page, weighs it and
      // reads it whole when it fits; it answers no row when it does not.
      if (!shuffled) {
        SqlText whole = q;
        const std::string bound = whole.add(std::to_string(query.max_bytes));
        const std::string sql = "WITH \"_page\" AS MATERIALIZED (SELECT \"_row\" AS \"_pick\", " + sizes +
                                " AS \"_bytes\" FROM " + quote(spec.name) + where_clause + q.sql + window + ") " +
                                table.select + " WHERE \"_row\" IN (SELECT \"_pick\" FROM \"_page\") AND ((SELECT " +
                                "sum(\"_bytes\") FROM \"_page\") <= " + bound + "::bigint OR (SELECT count(*) FROM " +
                                "\"_page\") = 1)" + q.sql;
        Result res = page_and_count(sql, whole.params);
        if (failed(c, res.get(), PGRES_TUPLES_OK, "list")) return status_of(c.db, res.get());
        for (int i = 0; i < PQntuples(res.get()); ++i) out.items.push_back(read_row(res.get(), i, table.columns));
        // No row: the page is empty, or too large and cut below.
        if (!out.items.empty() || (count_along && offset >= out.total)) return StoreStatus::OK;
      }
      // Rows and their sizes first; a page of large rows is cut where its
      // bytes pass the bound, and only the rows kept are read whole.
      Result picked = page_and_count(
          "SELECT \"_row\", " + sizes + " FROM " + quote(spec.name) + where_clause + q.sql + window, q.params);
      if (failed(c, picked.get(), PGRES_TUPLES_OK, "list")) return status_of(c.db, picked.get());
      std::vector<std::string> rows;
      int64_t bytes = 0;
      for (int i = 0; i < PQntuples(picked.get()); ++i) {
        bytes += std::strtoll(PQgetvalue(picked.get(), i, 1), nullptr, 10);
        if (i > 0 && bytes > query.max_bytes) {
          out.cut_short = true;
          break;
        }
        rows.emplace_back(PQgetvalue(picked.get(), i, 0));
      }
      if (!rows.empty()) {
        std::string list = "{";
        for (size_t i = 0; i < rows.size(); ++i) list += (i ? "," : "") + rows[i];
        list += "}";
        SqlText read;
        read.sql = "SELECT " + select_list(table.columns) + ", \"_row\" FROM " + quote(spec.name) +
                   " WHERE \"_row\" = ANY(" + read.add(list) + "::bigint[])";
        Result res = c.run(read.sql, read.params);
        if (failed(c, res.get(), PGRES_TUPLES_OK, "list")) return status_of(c.db, res.get());
        std::unordered_map<std::string, Dict> found;
        int row_column = static_cast<int>(table.columns.size());
        for (int i = 0; i < PQntuples(res.get()); ++i)
          found.emplace(PQgetvalue(res.get(), i, row_column), read_row(res.get(), i, table.columns));
        // In the picked order; a row deleted in between is left out.
        for (const auto& row : rows)
          if (auto it = found.find(row); it != found.end()) out.items.push_back(std::move(it->second));
      }
    }
    if (random) {
      static thread_local std::mt19937_64 rng{std::random_device{}()};
      std::shuffle(out.items.begin(), out.items.end(), rng);
      if (query.skip_total) out.total = -1;
    }
    return StoreStatus::OK;
  }
};

}  // namespace

std::string describe_conninfo(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (error) PQfreemem(error);
  if (!options) return "an unreadable connection string";
  std::string host, port, db;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    if (std::strcmp(o->keyword, "host") == 0) host = o->val;
    if (std::strcmp(o->keyword, "port") == 0) port = o->val;
    if (std::strcmp(o->keyword, "dbname") == 0) db = o->val;
  }
  PQconninfoFree(options);
  std::string out = "database \"" + (db.empty() ? std::string("(default)") : db) + "\" on " +
                    (host.empty() ? std::string("the local socket") : host);
  if (!port.empty()) out += ":" + port;
  return out;
}

class PgStore::Lease {
 public:
  Lease(PgStore& store, std::unique_ptr<Connection> c) : _store(store), _c(std::move(c)) {}
  Lease(Lease&&) = default;
  ~Lease() { give_back(); }
  Connection* operator->() { return _c.get(); }
  Connection& operator*() { return *_c; }
  explicit operator bool() const { return _c != nullptr; }
  // A connection that broke is dropped, never handed out again.
  void give_back() {
    if (!_c) return;
    std::unique_ptr<Connection> dropped;
    {
      std::lock_guard lock(_store._mutex);
      if (_store._open && _c->healthy() && !_c->in_transaction) {
        _store._idle.push_back(std::move(_c));
      } else {
        --_store._connections;
        dropped = std::move(_c);
      }
    }
    // Told and closed outside the lock: a waiter woken under it would only
    // wait for it again.
    _store._returned.notify_one();
  }

 private:
  PgStore& _store;
  std::unique_ptr<Connection> _c;
};

// The store's tables, fixed once open; kept beside the store so that the
// header needs no libpq types.
namespace {
std::mutex g_tables_mutex;
std::unordered_map<const void*, std::unordered_map<std::string, TableSql>> g_tables;
std::unordered_map<std::string, TableSql>& tables_of_store(const void* store) {
  std::lock_guard lock(g_tables_mutex);
  return g_tables[store];
}
const TableSql& table_for(const void* store, const CollectionSpec& spec) {
  auto& tables = tables_of_store(store);
  auto it = tables.find(spec.name);
  if (it != tables.end()) return it->second;
  static thread_local TableSql scratch;
  scratch = make_table(spec);
  return scratch;
}
}  // namespace

// The store seen from inside a unit of work: every operation on the one
// connection of the transaction, reads locking their rows.
class PgStore::Bound final : public RecordStore {
 public:
  // `lock` false: reads that lock nothing, outside a transaction.
  Bound(PgStore& store, Connection& c, bool lock = true) : _store(store), _ops{c, lock} {}
  bool open(const Schema&, std::string& error) override {
    error = "a unit of work cannot open the store";
    return false;
  }
  void close() override {}
  StoreStatus insert(const CollectionSpec& spec, const Dict& row) override {
    _notes.add_row(spec, row);
    // The one-row rule refuses without an error: the commit must wait for it.
    const bool along = take_commit_hint() && !spec.single_row;
    return seen(_ops.insert(table_for(&_store, spec), spec, row, along));
  }
  StoreStatus insert_missing(const CollectionSpec& spec, const std::vector<Dict>& rows,
                             const std::vector<std::string>& unique_columns) override {
    for (const Dict& row : rows) _notes.add_row(spec, row);
    take_commit_hint();
    const TableSql& table = table_for(&_store, spec);
    if (!_ops.lock) return seen(_ops.insert_missing(table, spec, rows, unique_columns));
    // It answers Ok unless it fails: it waits for the unit's next statement.
    for (SqlText& q : Ops::insert_missing_sql(table, spec, rows, unique_columns)) _ops.c.defer(std::move(q));
    return seen(StoreStatus::OK);
  }
  // The rows travel in one round trip; a refused one stops those after it,
  // as it would have on its own in the transaction.
  StoreStatus insert_all(const std::vector<NewRow>& rows) override {
    std::vector<SqlText> texts;
    texts.reserve(rows.size());
    std::vector<PgStore::Connection::Step> steps;
    for (const NewRow& row : rows) {
      _notes.add_row(*row.spec, row.row);
      texts.push_back(Ops::insert_sql(table_for(&_store, *row.spec), *row.spec, row.row));
    }
    for (const SqlText& text : texts) steps.push_back({&text.sql, &text.params});
    bool along = take_commit_hint();
    for (const NewRow& row : rows) along = along && !row.spec->single_row;
    std::vector<Result> results = _ops.c.run_all(steps, along);
    for (const Result& result : results) {
      const StoreStatus status = seen(_ops.insert_status(result.get()));
      if (status != StoreStatus::OK) return status;
    }
    return seen(StoreStatus::OK);
  }
  StoreStatus get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) override {
    const StoreStatus status = seen(_ops.get(table_for(&_store, spec), spec, id, owner, out));
    if (status == StoreStatus::OK) hold(spec, id, owner);
    return status;
  }
  StoreStatus find_by(const CollectionSpec& spec, std::string_view field, std::string_view value, Dict& out) override {
    return seen(_ops.find_by(table_for(&_store, spec), spec, field, value, out));
  }
  StoreStatus update(const CollectionSpec& spec, std::string_view id, std::string_view owner, const Dict& changes,
                     Dict& out) override {
    _notes.add(spec, id);
    const bool hinted = take_commit_hint();
    const bool along = holds_unwritten(spec, id, owner) && hinted;
    return seen(_ops.update(table_for(&_store, spec), spec, id, owner, changes, &out, along));
  }
  // On a row the unit holds, an update that reads nothing back and a delete
  // find their row unless they fail: they wait for the unit's next statement
  // (the commit, if it is their last), so a hint changes nothing for them.
  StoreStatus update_unread(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                            const Dict& changes) override {
    _notes.add(spec, id);
    take_commit_hint();
    const TableSql& table = table_for(&_store, spec);
    SqlText q;
    if (holds_unwritten(spec, id, owner) && _ops.update_sql(table, spec, id, owner, changes, q)) {
      _ops.c.defer(std::move(q));
      return seen(StoreStatus::OK);
    }
    return seen(_ops.update(table, spec, id, owner, changes, nullptr));
  }
  StoreStatus remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) override {
    _notes.add(spec, id);
    take_commit_hint();
    if (holds_unwritten(spec, id, owner)) {
      _ops.c.defer(_ops.remove_sql(spec, id, owner));
      return seen(StoreStatus::OK);
    }
    return seen(_ops.remove(spec, id, owner));
  }
  StoreStatus list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) override {
    Ops plain{_ops.c, false};  // FOR UPDATE does not mix with counts and windows
    return seen(plain.list(table_for(&_store, spec), spec, query, out));
  }
  // The reads travel in one round trip when each is a single statement.
  void read_batch(std::vector<BatchRead>& reads) override {
    Ops plain{_ops.c, false};
    std::vector<SqlText> texts(reads.size());
    std::vector<bool> ids_pages(reads.size(), false);
    for (size_t i = 0; i < reads.size(); ++i) {
      const BatchRead& read = reads[i];
      const TableSql& table = table_for(&_store, *read.spec);
      const bool locks = read.field.empty() && read.lock && _ops.lock;
      bool single = false;
      if (!read.field.empty())
        single = _ops.find_by_sql(table, *read.spec, read.field, read.value, texts[i]);
      else
        single = (locks && plain.id_page_sql(table, *read.spec, read.query, texts[i])) ||
                 (!locks && (ids_pages[i] = plain.ids_page_sql(table, *read.spec, read.query, texts[i]))) ||
                 plain.plain_page_sql(table, *read.spec, read.query, texts[i]);
      if (!single) {
        read_apart(reads);
        return;
      }
      if (locks) texts[i].sql += " FOR UPDATE";
    }
    std::vector<PgStore::Connection::Step> steps;
    for (const SqlText& text : texts) steps.push_back({&text.sql, &text.params});
    std::vector<Result> results = _ops.c.run_all(steps);
    for (size_t i = 0; i < reads.size(); ++i) {
      BatchRead& read = reads[i];
      const PGresult* res = results[i].get();
      if (failed(_ops.c, res, PGRES_TUPLES_OK, "read")) {
        read.status = status_of(_ops.c.db, res);
        continue;
      }
      const auto& columns = table_for(&_store, *read.spec).columns;
      read.status = StoreStatus::OK;
      if (!read.field.empty()) {
        if (PQntuples(res) == 0)
          read.status = StoreStatus::NOT_FOUND;
        else
          read.row = read_row(res, 0, columns);
        continue;
      }
      read.page.items.clear();
      read.page.total = -1;
      read.page.cut_short = false;
      for (int r = 0; r < PQntuples(res); ++r) read.page.items.push_back(read_row(res, r, columns));
      if (ids_pages[i]) Ops::in_asked_order(*read.query.filter, read.page.items);
      if (read.lock && _ops.lock)
        for (const Dict& row : read.page.items) hold(*read.spec, dict_str(row, "id"), read.query.owner);
    }
    for (BatchRead& read : reads) read.status = seen(read.status);
  }
  StoreStatus transact(const std::function<StoreStatus(RecordStore&)>& work) override { return work(*this); }

  ChangeNotes& notes() { return _notes; }

 private:
  // Once a write that went out late has failed, the unit is over: every
  // later operation answers that failure.
  StoreStatus seen(StoreStatus status) const {
    return _ops.c.deferred_failure != StoreStatus::OK ? _ops.c.deferred_failure : status;
  }

  // The reads one by one; a page that locks has its rows read again, each
  // under its lock (a row gone meanwhile is left out).
  void read_apart(std::vector<BatchRead>& reads) {
    RecordStore::read_batch(reads);
    for (BatchRead& read : reads) {
      if (!read.field.empty() || !read.lock || !_ops.lock || read.status != StoreStatus::OK) continue;
      std::vector<Dict> held;
      for (const Dict& row : read.page.items) {
        Dict again;
        const StoreStatus status = get(*read.spec, dict_str(row, "id"), read.query.owner, again);
        if (status == StoreStatus::OK) held.push_back(std::move(again));
        if (status != StoreStatus::OK && status != StoreStatus::NOT_FOUND) read.status = status;
      }
      read.page.items = std::move(held);
    }
  }

  static std::string row_key(const CollectionSpec& spec, std::string_view id) {
    std::string key = spec.name;
    key.append(1, '\0').append(id);
    return key;
  }
  // The row is locked until the unit ends; a write naming `owner` (or no
  // owner) finds it.
  void hold(const CollectionSpec& spec, std::string_view id, std::string_view owner) {
    if (_ops.lock) _locked[row_key(spec, id)].emplace_back(owner);
  }

  // An update or delete finding no row answers without an error, after which
  // the commit must not have gone, nor the route been told Ok too early: only
  // a row this unit read, and so locked, under the same owner or with none
  // named, and has not written since (a write may move its owner) is sure to
  // be found. The row is forgotten either way.
  bool holds_unwritten(const CollectionSpec& spec, std::string_view id, std::string_view owner) {
    auto it = _locked.find(row_key(spec, id));
    if (it == _locked.end()) return false;
    const bool held = owner.empty() || std::find(it->second.begin(), it->second.end(), owner) != it->second.end();
    _locked.erase(it);
    return held;
  }

  PgStore& _store;
  Ops _ops;
  ChangeNotes _notes;
  std::unordered_map<std::string, std::vector<std::string>> _locked;
};

PgStore::PgStore(PgSettings settings)
    : _settings(std::move(settings)), _where(describe_conninfo(_settings.conninfo)), _group(std::make_unique<Group>()) {}
PgStore::~PgStore() {
  close();
  std::lock_guard lock(g_tables_mutex);
  g_tables.erase(this);
}

std::unique_ptr<PgStore::Connection> PgStore::connect(std::string& error) {
  // The connection string is checked first: libpq's complaints about a
  // malformed one quote it, password and all.
  char* parse_error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(_settings.conninfo.c_str(), &parse_error);
  if (parse_error) PQfreemem(parse_error);
  if (!parsed) {
    error = "the PostgreSQL connection string cannot be read";
    return nullptr;
  }
  PQconninfoFree(parsed);
  // A server that does not answer holds a worker for a few seconds, not for
  // the system's TCP time-out; the connection string may say otherwise.
  std::vector<const char*> keys = {"connect_timeout", "dbname", "application_name"};
  std::vector<const char*> values = {"5", _settings.conninfo.c_str(), "kelvari_server"};
  if (!_settings.password.empty()) {
    keys.push_back("password");
    values.push_back(_settings.password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  auto c = std::make_unique<Connection>();
  c->db = PQconnectdbParams(keys.data(), values.data(), 1);
  if (!c->healthy()) {
    error = "cannot connect to the " + _where + ": " + (c->db ? PQerrorMessage(c->db) : "out of memory");
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return nullptr;
  }
  // No query holds a worker for ever.
  if (!c->exec("SET statement_timeout = " + std::to_string(std::max<int64_t>(0, _settings.statement_timeout_ms))) ||
      !c->exec("SET client_encoding = 'UTF8'") || !c->exec("SET client_min_messages = warning") ||
      // Stamps are read back in UTC, in the form api_stamp reads.
      !c->exec("SET TimeZone = 'UTC'") || !c->exec("SET DateStyle = 'ISO, MDY'")) {
    error = "cannot configure the connection to the " + _where;
    return nullptr;
  }
  // Large JSON values (profiles, saves) are compressed with lz4 where the
  // server has it: far less CPU per write than the default, and read back
  // alike. A server without it keeps its default.
  Result compression(PQexec(c->db, "SET default_toast_compression = 'lz4'"));
  return c;
}

PgStore::Lease PgStore::lease() {
  for (;;) {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock lock(_mutex);
      _returned.wait(lock, [&] { return !_open || !_idle.empty() || _connections < std::max(1, _settings.pool_size); });
      if (!_open) return Lease(*this, nullptr);
      if (_idle.empty()) {
        ++_connections;
        break;
      }
      c = std::move(_idle.back());
      _idle.pop_back();
    }
    // A connection the server closed while it sat idle (a restart of
    // PostgreSQL) shows it here, before a write is sent on it and lost. The
    // look is a read from its socket: outside the pool's lock, which every
    // request takes twice.
    PQconsumeInput(c->db);
    if (c->healthy()) return Lease(*this, std::move(c));
    {
      std::lock_guard lock(_mutex);
      --_connections;
    }
    _returned.notify_one();
  }
  std::string error;
  auto c = connect(error);
  int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  if (c && _unreachable.exchange(false)) log_info(LOG, "the " + _where + " can be reached again");
  if (!c) {
    _unreachable = true;
    int64_t last = _last_connect_error.load();
    if (now_ms - last >= CONNECT_ERROR_LOG_MS && _last_connect_error.compare_exchange_strong(last, now_ms))
      log_error(LOG, error);
    std::lock_guard lock(_mutex);
    --_connections;
    _returned.notify_one();
  }
  return Lease(*this, std::move(c));
}

namespace {

// What the catalog holds of the schema's objects in the connection's schema.
struct Catalog {
  std::set<std::string> tables;
  std::set<std::pair<std::string, std::string>> columns;  // table, column
  std::set<std::string> indexes, sequences;
  std::map<std::string, std::string> functions;  // name, body
  std::map<std::string, std::string> triggers;   // table, the function its change trigger calls on each statement
};

// The change trigger's type bits: AFTER, for each statement, on INSERT,
// DELETE, UPDATE and TRUNCATE.
constexpr int CHANGE_TRIGGER_TYPE = 4 | 8 | 16 | 32;
// Only one server changes the schema at a time.
constexpr std::string_view SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(7311)";

// The catalog read takes no lock a writer waits for (the catalogs' own
// access-share locks only).
bool read_catalog(PGconn* db, Catalog& out, std::string& error) {
  out = Catalog{};
  const std::string in_schema = " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema()";
  struct Read {
    std::string sql;
    std::function<void(const PGresult*, int)> take;
  };
  const Read reads[] = {
      {"SELECT c.relname, c.relkind, a.attname FROM pg_class c LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND "
       "a.attnum > 0 AND NOT a.attisdropped" +
           in_schema + " AND c.relkind IN ('r', 'p', 'i', 'S')",
       [&](const PGresult* res, int row) {
         const std::string name = PQgetvalue(res, row, 0);
         const char kind = PQgetvalue(res, row, 1)[0];
         if (kind == 'i') {
           out.indexes.insert(name);
         } else if (kind == 'S') {
           out.sequences.insert(name);
         } else {
           out.tables.insert(name);
           if (!PQgetisnull(res, row, 2)) out.columns.emplace(name, PQgetvalue(res, row, 2));
         }
       }},
      {"SELECT p.proname, p.prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = "
       "current_schema()",
       [&](const PGresult* res, int row) { out.functions[PQgetvalue(res, row, 0)] = PQgetvalue(res, row, 1); }},
      {"SELECT c.relname, p.proname FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid JOIN pg_class c ON c.oid = "
       "t.tgrelid" +
           in_schema + " AND NOT t.tgisinternal AND t.tgname = '_note_change' AND t.tgtype = " +
           std::to_string(CHANGE_TRIGGER_TYPE),
       [&](const PGresult* res, int row) { out.triggers[PQgetvalue(res, row, 0)] = PQgetvalue(res, row, 1); }},
  };
  for (const Read& read : reads) {
    Result res(PQexec(db, read.sql.c_str()));
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
      error = "cannot read the catalog: " + error_text(db, res.get());
      return false;
    }
    for (int row = 0; row < PQntuples(res.get()); ++row) read.take(res.get(), row);
  }
  return true;
}

struct SchemaStep {
  std::string sql;
  std::string what;  // for the error: "cannot ..."
};

// The statements that bring the catalog to the schema; none when it is up
// to date. Every step is one a server of this version would make.
std::vector<SchemaStep> schema_steps(const Schema& schema, const Catalog& catalog,
                                     const std::vector<std::string>& watched) {
  std::vector<SchemaStep> steps;
  for (const auto& spec : schema.collections()) {
    const std::string table = quote(spec.name);
    const std::vector<Column> columns = columns_of(spec);
    if (!catalog.tables.count(spec.name)) {
      std::string create = "CREATE TABLE IF NOT EXISTS " + table + " (\"_row\" bigint GENERATED ALWAYS AS IDENTITY";
      for (const auto& column : columns) {
        create += ", " + quote(column.name) + " " + sql_type(column.kind);
        if (column.name == "id") create += " PRIMARY KEY";
      }
      steps.push_back({create + ")", "cannot create the table " + spec.name});
    } else {
      // Fields added to the schema since the table was made become new columns.
      for (const auto& column : columns)
        if (!catalog.columns.count({spec.name, column.name}))
          steps.push_back({"ALTER TABLE " + table + " ADD COLUMN IF NOT EXISTS " + quote(column.name) + " " +
                               sql_type(column.kind),
                           "cannot add the column " + spec.name + "." + column.name});
    }
    const std::string index_failed =
        "cannot create the indexes of " + spec.name + " (do existing rows break a uniqueness rule?)";
    auto add_index = [&](const std::string& name, const std::string& list, bool unique) {
      if (catalog.indexes.count(name)) return;
      steps.push_back({std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " + quote(name) +
                           " ON " + table + " (" + list + ")",
                       index_failed});
    };
    auto add_set = [&](const std::vector<std::string>& set, bool unique) {
      std::string name = (unique ? "uq_" : "ix_") + spec.name;
      std::string list;
      for (const auto& column : set) {
        name += "_" + column;
        if (!list.empty()) list += ", ";
        // Missing values first, as lists sort them: a sorted page then reads
        // the index in order, either way, instead of sorting every match.
        list += quote(column) + " NULLS FIRST";
      }
      add_index(name, list, unique);
    };
    add_index("ix_" + spec.name + "__row", "\"_row\"", false);
    for (const auto& set : spec.unique) add_set(set, true);
    for (const auto& set : spec.indexes) add_set(set, false);
    // A collection only the server writes has no rows of a player to find.
    // An owner's rows are read in row order, which the index holds after the
    // owner: with the owner alone the planner may walk the row-order index
    // and test every row's owner instead (its generic plan for a LIMIT 1 read
    // of a profile did, at a cost that grows with the table), and a plan that
    // takes the owner's rows sorts them.
    if (spec.players_own_rows()) {
      const std::string owner(OWNER_COLUMN);
      const std::string owner_index = "ix_" + spec.name + "_" + owner;
      add_index(owner_index + "__row", quote(owner) + " NULLS FIRST, \"_row\"", false);
      const std::vector<std::string> owner_alone{owner};
      if (catalog.indexes.count(owner_index) &&
          std::find(spec.indexes.begin(), spec.indexes.end(), owner_alone) == spec.indexes.end())
        steps.push_back({"DROP INDEX IF EXISTS " + quote(owner_index), index_failed});  // made by an earlier server
    }
    // Two servers adding the one row at once: the second is refused here.
    if (spec.single_row) add_index("uq_" + spec.name + "__one", "(true)", true);
    // A watched collection's stamp: a sequence each writing statement draws
    // from. A sequence takes no lock a transaction holds, so writers never
    // wait for each other on it.
    if (std::find(watched.begin(), watched.end(), spec.name) != watched.end()) {
      const std::string stamp_failed = "cannot create the change stamp of " + spec.name;
      const std::string sequence = stamp_sequence(spec.name);
      const std::string function = "_note_change_" + spec.name;
      const std::string body = " BEGIN PERFORM nextval('" + quote(sequence) + "'); RETURN NULL; END ";
      if (!catalog.sequences.count(sequence)) steps.push_back({"CREATE SEQUENCE IF NOT EXISTS " + quote(sequence), stamp_failed});
      const auto made = catalog.functions.find(function);
      if (made == catalog.functions.end() || made->second != body)
        steps.push_back({"CREATE OR REPLACE FUNCTION " + quote(function) + "() RETURNS trigger LANGUAGE plpgsql AS $$" +
                             body + "$$",
                         stamp_failed});
      const auto trigger = catalog.triggers.find(spec.name);
      if (trigger == catalog.triggers.end() || trigger->second != function)
        steps.push_back({"CREATE OR REPLACE TRIGGER " + quote("_note_change") +
                             " AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + table +
                             " FOR EACH STATEMENT EXECUTE FUNCTION " + quote(function) + "()",
                         stamp_failed});
    }
  }
  return steps;
}

// A lock another session held too long, or a deadlock with one: the change
// may be tried again once it is gone.
bool schema_busy(const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  return state && (std::strcmp(state, "55P03") == 0 || std::strcmp(state, "40P01") == 0 ||
                   std::strcmp(state, "40001") == 0);
}

}  // namespace

// One try at the schema's changes, under the schema lock and a lock
// timeout; `busy` when it met a lock it may wait out.
bool PgStore::change_schema(Connection& c, const Schema& schema, bool& busy, std::string& error) {
  busy = false;
  PGconn* db = c.db;
  auto run = [&](const std::string& sql, const std::string& what) {
    Result res(PQexec(db, sql.c_str()));
    if (PQresultStatus(res.get()) == PGRES_COMMAND_OK || PQresultStatus(res.get()) == PGRES_TUPLES_OK) return true;
    busy = schema_busy(res.get());
    error = what + ": " + error_text(db, res.get());
    Result rolled(PQexec(db, "ROLLBACK"));
    return false;
  };
  const std::string timeout = std::to_string(std::max<int64_t>(1, _settings.schema_lock_timeout_ms));
  if (!run("BEGIN", "cannot begin the schema change") ||
      !run("SET LOCAL lock_timeout = " + timeout, "cannot set the lock timeout") ||
      !run(std::string(SCHEMA_LOCK), "cannot lock the schema of the " + _where))
    return false;
  // Another server may have made the changes while this one waited.
  Catalog catalog;
  if (!read_catalog(db, catalog, error)) {
    Result rolled(PQexec(db, "ROLLBACK"));
    return false;
  }
  for (const SchemaStep& step : schema_steps(schema, catalog, _watched))
    if (!run(step.sql, step.what)) return false;
  return run("COMMIT", "cannot commit the schema to the " + _where);
}

bool PgStore::open(const Schema& schema, std::string& error) {
  auto c = connect(error);
  if (!c) return false;
  // Servers start while others serve on the same database: one on an
  // up-to-date schema takes no lock at all (even "IF NOT EXISTS" changes
  // lock their table against every reader), and changes wait for the
  // writers they meet, a lock timeout at a time, instead of queueing every
  // request behind them or deadlocking with one.
  Catalog catalog;
  if (!read_catalog(c->db, catalog, error)) return false;
  const std::vector<SchemaStep> steps = schema_steps(schema, catalog, _watched);
  if (!steps.empty()) {
    log_info(LOG, "bringing the schema of the " + _where + " up to date (" + std::to_string(steps.size()) +
                      " changes, the first: " + steps.front().what.substr(7) + ")");
    for (int attempt = 1;; ++attempt) {
      bool busy = false;
      if (change_schema(*c, schema, busy, error)) break;
      if (!busy) return false;
      if (attempt == 1 || attempt % 10 == 0)
        log_info(LOG, "the schema is busy (" + error + "); trying again, try " + std::to_string(attempt + 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(10, _settings.schema_lock_timeout_ms)));
    }
  }
  {
    auto& tables = tables_of_store(this);
    for (const auto& spec : schema.collections()) tables[spec.name] = make_table(spec);
  }
  std::lock_guard lock(_mutex);
  _open = true;
  _connections = 1;
  _idle.push_back(std::move(c));
  log_info(LOG, "using the PostgreSQL " + _where);
  return true;
}

void PgStore::close() {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(_mutex);
    _open = false;
    _connections -= static_cast<int>(_idle.size());
    closing.swap(_idle);
  }
  _returned.notify_all();
}

// Inserts outside a unit of work that arrive together share one transaction,
// and so one commit and one flush of the log: while one group is being
// committed the next gathers, and the first of it to wake commits it. Each
// caller is answered only once the commit holding its row is durable.
struct PgStore::GroupedInsert {
  SqlText statement;
  StoreStatus status = StoreStatus::FAILED;
  bool done = false;
};

struct PgStore::Group {
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<GroupedInsert*> waiting;
  bool committing = false;
};

StoreStatus PgStore::insert(const CollectionSpec& spec, const Dict& row) {
  const TableSql& table = table_for(this, spec);
  if (spec.single_row) {
    // The one-row rule refuses without an error: such an insert goes alone.
    auto c = lease();
    if (!c) return StoreStatus::UNAVAILABLE;
    const StoreStatus status = Ops{*c}.insert(table, spec, row);
    note_change(spec.name, dict_str(row, "id"));
    return status;
  }
  GroupedInsert mine{Ops::insert_sql(table, spec, row)};
  {
    std::unique_lock lock(_group->mutex);
    _group->waiting.push_back(&mine);
    while (!mine.done) {
      if (_group->committing) {
        _group->answered.wait(lock);
        continue;
      }
      _group->committing = true;
      const size_t taken = std::min(_group->waiting.size(), MAX_GROUPED_INSERTS);
      std::vector<GroupedInsert*> batch(_group->waiting.begin(), _group->waiting.begin() + taken);
      _group->waiting.erase(_group->waiting.begin(), _group->waiting.begin() + taken);
      lock.unlock();
      try {
        commit_group(batch);
      } catch (...) {
        // Out of memory, most likely: the group is answered, never left
        // waiting; those not yet answered keep their failure.
      }
      lock.lock();
      for (GroupedInsert* insert : batch) insert->done = true;
      _group->committing = false;
      _group->answered.notify_all();
    }
  }
  note_change(spec.name, dict_str(row, "id"));
  return mine.status;
}

void PgStore::commit_group(const std::vector<GroupedInsert*>& batch) {
  auto alone = [&](GroupedInsert& insert) {
    auto c = lease();
    if (!c) {
      insert.status = StoreStatus::UNAVAILABLE;
      return;
    }
    Result res = c->run(insert.statement.sql, insert.statement.params);
    insert.status = Ops{*c}.insert_status(res.get());
  };
  if (batch.size() == 1) return alone(*batch.front());
  {
    auto c = lease();
    if (!c) {
      for (GroupedInsert* insert : batch) insert->status = StoreStatus::UNAVAILABLE;
      return;
    }
    std::vector<Connection::Step> steps;
    steps.reserve(batch.size());
    for (const GroupedInsert* insert : batch) steps.push_back({&insert->statement.sql, &insert->statement.params});
    c->begin_pending = true;
    c->in_transaction = true;
    const std::vector<Result> results = c->run_all(steps, true);
    const bool reached_commit = c->committed_along;
    const Result commit = std::move(c->commit_answer);
    c->committed_along = false;
    c->begin_pending = false;
    const bool inserted = std::all_of(results.begin(), results.end(), [](const Result& r) {
      return PQresultStatus(r.get()) == PGRES_COMMAND_OK && std::strcmp(PQcmdTuples(r.get()), "0") != 0;
    });
    if (inserted && reached_commit && PQresultStatus(commit.get()) == PGRES_COMMAND_OK) {
      c->in_transaction = false;
      for (GroupedInsert* insert : batch) insert->status = StoreStatus::OK;
      return;
    }
    if (!c->healthy()) {
      // Whether the commit went through is unknown: as a lone insert
      // whose connection broke, each is answered unavailable.
      c->in_transaction = false;
      for (GroupedInsert* insert : batch) insert->status = StoreStatus::UNAVAILABLE;
      return;
    }
    if (!reached_commit) Result rolled(PQexec(c->db, "ROLLBACK"));
    c->in_transaction = false;
  }
  // One of them was refused (or the commit was): nothing of the group was
  // kept, and each goes again alone for its own answer.
  for (GroupedInsert* insert : batch) alone(*insert);
}

StoreStatus PgStore::insert_missing(const CollectionSpec& spec, const std::vector<Dict>& rows,
                                    const std::vector<std::string>& unique_columns) {
  auto c = lease();
  if (!c) return StoreStatus::UNAVAILABLE;
  const StoreStatus status = Ops{*c}.insert_missing(table_for(this, spec), spec, rows, unique_columns);
  note_changes(spec, rows);
  return status;
}

StoreStatus PgStore::get(const CollectionSpec& spec, std::string_view id, std::string_view owner, Dict& out) {
  for (int attempt = 0;; ++attempt) {
    auto c = lease();
    if (!c) return StoreStatus::UNAVAILABLE;
    StoreStatus status = Ops{*c}.get(table_for(this, spec), spec, id, owner, out);
    if (status != StoreStatus::UNAVAILABLE || attempt > 0) return status;
  }
}

StoreStatus PgStore::find_by(const CollectionSpec& spec, std::string_view field, std::string_view value, Dict& out) {
  for (int attempt = 0;; ++attempt) {
    auto c = lease();
    if (!c) return StoreStatus::UNAVAILABLE;
    StoreStatus status = Ops{*c}.find_by(table_for(this, spec), spec, field, value, out);
    if (status != StoreStatus::UNAVAILABLE || attempt > 0) return status;
  }
}

StoreStatus PgStore::update(const CollectionSpec& spec, std::string_view id, std::string_view owner,
                            const Dict& changes, Dict& out) {
  auto c = lease();
  if (!c) return StoreStatus::UNAVAILABLE;
  const StoreStatus status = Ops{*c}.update(table_for(this, spec), spec, id, owner, changes, &out);
  note_change(spec.name, id);
  return status;
}

StoreStatus PgStore::remove(const CollectionSpec& spec, std::string_view id, std::string_view owner) {
  auto c = lease();
  if (!c) return StoreStatus::UNAVAILABLE;
  const StoreStatus status = Ops{*c}.remove(spec, id, owner);
  note_change(spec.name, id);
  return status;
}

StoreStatus PgStore::list(const CollectionSpec& spec, const ListQuery& query, ListResult& out) {
  for (int attempt = 0;; ++attempt) {
    auto c = lease();
    if (!c) return StoreStatus::UNAVAILABLE;
    StoreStatus status = Ops{*c}.list(table_for(this, spec), spec, query, out);
    if (status != StoreStatus::UNAVAILABLE || attempt > 0) return status;
  }
}

// Paged after the row number, which an index holds: paged after the id,
// each page would sort the whole table again (ids compare as bytes, which
// the primary key's order is not).
StoreStatus PgStore::scan(const CollectionSpec& spec, const std::function<void(std::vector<Dict>&)>& each) {
  constexpr int PAGE = 500;
  const TableSql& table = table_for(this, spec);
  const std::string sql = "SELECT " + select_list(table.columns) + ", \"_row\" FROM " + quote(spec.name) +
                          " WHERE \"_row\" > $1::bigint ORDER BY \"_row\" LIMIT " + std::to_string(PAGE);
  const int row_column = static_cast<int>(table.columns.size());
  std::string after = "0";
  for (;;) {
    std::vector<Dict> rows;
    const StoreStatus status = read_answer(
        sql, "reading a collection whole",
        [&](const PGresult* res) {
          const int count = PQntuples(res);
          for (int i = 0; i < count; ++i) rows.push_back(read_row(res, i, table.columns));
          if (count > 0) after = PQgetvalue(res, count - 1, row_column);
        },
        {SqlValue(after)});
    if (status != StoreStatus::OK) return status;
    if (rows.empty()) return StoreStatus::OK;
    const bool more = rows.size() == PAGE;
    each(rows);
    if (!more) return StoreStatus::OK;
  }
}

// Reads on one connection in one round trip, locking nothing.
void PgStore::read_batch(std::vector<BatchRead>& reads) {
  for (int attempt = 0;; ++attempt) {
    auto c = lease();
    if (!c) {
      for (BatchRead& read : reads) read.status = StoreStatus::UNAVAILABLE;
      return;
    }
    Bound(*this, *c, false).read_batch(reads);
    const bool lost = std::any_of(reads.begin(), reads.end(),
                                  [](const BatchRead& read) { return read.status == StoreStatus::UNAVAILABLE; });
    if (!lost || attempt > 0) return;
  }
}

StoreStatus PgStore::change_stamp(const CollectionSpec& spec, int64_t& out) {
  out = 0;
  if (std::find(_watched.begin(), _watched.end(), spec.name) == _watched.end()) return StoreStatus::OK;
  return read_answer("SELECT last_value FROM " + quote(stamp_sequence(spec.name)), "reading a change stamp",
                     [&](const PGresult* res) {
                       if (PQntuples(res) == 1) out = std::strtoll(PQgetvalue(res, 0, 0), nullptr, 10);
                     });
}

// One pass of aggregates: a list sorted by the stamp would copy every row
// into its sort to keep the newest one.
StoreStatus PgStore::count_and_newest(const CollectionSpec& spec, int64_t& count, std::string& newest) {
  // Apart, the MAX is one step down the "updated" index; beside the COUNT in
  // one select, both come from a walk of every row.
  const std::string table = quote(spec.name);
  return read_answer("SELECT (SELECT COUNT(*) FROM " + table + "), (SELECT MAX(\"updated\") FROM " + table + ")",
                     "counting rows",
                     [&](const PGresult* res) {
                       count = std::strtoll(PQgetvalue(res, 0, 0), nullptr, 10);
                       const Dict stamp = from_sql(res, 0, 1, ColumnKind::STAMP);
                       newest = stamp.is_string() ? stamp.get<std::string>() : "";
                     });
}

// A read of its own outside any unit: tried once more on a fresh connection
// when the first one was lost.
StoreStatus PgStore::read_answer(const std::string& sql, std::string_view what,
                                 const std::function<void(const PGresult*)>& take,
                                 const std::vector<SqlValue>& params) {
  for (int attempt = 0;; ++attempt) {
    auto c = lease();
    if (!c) return StoreStatus::UNAVAILABLE;
    Result res = c->run(sql, params);
    if (failed(*c, res.get(), PGRES_TUPLES_OK, what)) {
      const StoreStatus status = status_of(c->db, res.get());
      if (status != StoreStatus::UNAVAILABLE || attempt > 0) return status;
      continue;
    }
    take(res.get());
    return StoreStatus::OK;
  }
}

StoreStatus PgStore::transact(const std::function<StoreStatus(RecordStore&)>& work) {
  for (int attempt = 0; attempt < TRANSACTION_ATTEMPTS; ++attempt) {
    auto c = lease();
    if (!c) return StoreStatus::UNAVAILABLE;
    c->begin_pending = true;
    c->in_transaction = true;
    c->committed_along = false;
    c->commit_answer.reset();
    c->deferred.clear();
    c->deferred_failure = StoreStatus::OK;
    take_commit_hint();
    Bound bound(*this, *c);
    // Told once the transaction has ended, whichever way: a reader that
    // heard of a write before its commit would keep what it read as current.
    struct Told {
      PgStore& store;
      Bound& unit;
      ~Told() {
        unit.notes().flush([&](const std::string& name, const std::string& id) { store.note_change(name, id); });
      }
    } told{*this, bound};
    StoreStatus status = work(bound);
    take_commit_hint();  // an unused hint ends here
    // Writes still waiting go out with the COMMIT; a unit refused drops them.
    if (status == StoreStatus::OK && !c->committed_along && !c->deferred.empty()) c->run_all({}, true);
    c->deferred.clear();
    if (c->deferred_failure != StoreStatus::OK) status = c->deferred_failure;
    Result commit;
    if (c->committed_along) {
      c->committed_along = false;
      commit = std::move(c->commit_answer);
      if (status != StoreStatus::OK && PQresultStatus(commit.get()) == PGRES_COMMAND_OK)
        log_error(LOG, "a unit of work refused after its last write was committed");
    }
    if (c->begin_pending) {
      // Nothing was read or written: no transaction was ever opened.
      c->begin_pending = false;
      c->in_transaction = false;
      return status;
    }
    if (commit && PQresultStatus(commit.get()) == PGRES_COMMAND_OK) {
      c->in_transaction = false;
      return status;
    }
    if (!commit && status != StoreStatus::OK) {
      // A serialization failure or deadlock is tried again from the start.
      Result state(PQexec(c->db, "ROLLBACK"));
      c->in_transaction = false;
      return status;
    }
    // A COMMIT that failed has ended the transaction already.
    if (!commit) commit = Result(PQexec(c->db, "COMMIT"));
    c->in_transaction = false;
    if (PQresultStatus(commit.get()) == PGRES_COMMAND_OK) return StoreStatus::OK;
    if (!is_retryable(commit.get())) {
      log_error(LOG, "commit failed: " + error_text(c->db, commit.get()));
      StoreStatus failure = status_of(c->db, commit.get());
      return failure == StoreStatus::UNAVAILABLE ? failure : StoreStatus::FAILED;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt + 1));
  }
  return StoreStatus::FAILED;
}

}  // namespace kelvari::server

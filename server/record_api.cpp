/*
 * Answers the record and account routes: each handler turns a request into store calls and the
 * result into a response. The record handlers start with find_target, which settles the
 * collection, the caller behind the token, the access rule and the owner scope that every later
 * store call must carry. Players' writes to guarded collections run their checks and the write in
 * one unit of work, and rows leave through present or its text twin, which hide fields from
 * strangers. Account handlers share one generation number per account, which refresh and sign-out
 * move to retire older tokens. Requests also share the held callers, the hashing slots and the
 * limiters.
 */
#include "server/record_api.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "server/profile_authority.h"
#include "server/record_text.h"
#include "server/save_guard.h"

namespace kelvari::server {
namespace {

constexpr std::string_view LOG = "Server";
// Both bounds are compared with size(), so they count bytes. The upper one also caps what sign_in
// feeds to the decoy hash.
constexpr size_t MIN_PASSWORD = 8;
constexpr size_t MAX_PASSWORD = 128;

ApiResponse not_found() { return error_response(404, "The requested record was not found."); }
// Every password hasher is busy: one is free again within a hash or two.
constexpr int BUSY_RETRY_SECONDS = 1;

ApiResponse store_failed(StoreStatus status) {
  if (status == StoreStatus::UNAVAILABLE) return unavailable_response();
  return error_response(500, "The database failed; nothing was changed.");
}

Dict field_error(std::string_view code, std::string_view message) { return {{"code", code}, {"message", message}}; }

std::string query_value(const ApiRequest& request, const std::string& key) {
  auto it = request.query.find(key);
  return it == request.query.end() ? std::string() : it->second;
}

// Empty items are dropped, so "a,, b," gives "a" and "b". The sort loop in list counts on that
// when it calls front() on each key.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view item = trim(text.substr(start, comma - start));
    if (!item.empty()) out.emplace_back(item);
    start = comma + 1;
  }
  return out;
}

// The whole text has to be a number of at least 1: "12x", "0", "-3", "+5", an empty text and a
// value too large for 64 bits all give the fallback, so a bad page number is never an error.
int64_t parse_positive(std::string_view text, int64_t fallback) {
  int64_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 1) return fallback;
  return value;
}

// A few fields order any real list; SQLite refuses an ORDER BY past 2,000
// terms, which PostgreSQL would take: the bound answers both alike.
constexpr size_t MAX_SORT_KEYS = 32;

// Real bodies nest a few levels; the shared reader's own limit is far looser.
constexpr int MAX_BODY_DEPTH = 64;

// Requests already under way with a token a refresh replaced are answered
// this much longer; a sign-out leaves none.
constexpr int64_t REPLACED_TOKEN_GRACE_SECONDS = 30;

// Whether a token of generation `claimed` still holds for `account`.
bool generation_holds(int64_t claimed, const Dict& account, int64_t now) {
  // With the account at generation 5, rotated at second 1000, a token of generation 4 still holds
  // through second 1029, and one of generation 3 is refused at once. A sign-out stores 0 as the
  // rotation time, which closes the grace.
  const int64_t current = dict_int(account, TOKEN_GENERATION_COLUMN);
  if (claimed == current) return true;
  const int64_t rotated = dict_int(account, TOKEN_ROTATED_COLUMN);
  return claimed + 1 == current && rotated > 0 && now < rotated + REPLACED_TOKEN_GRACE_SECONDS;
}

bool parse_body(const ApiRequest& request, Dict& out, ApiResponse& failure) {
  JsonLimits limits = JsonLimits::server_body();
  limits.max_depth = MAX_BODY_DEPTH;
  if (std::optional<ApiResponse> refused = read_object_body(request, out, limits)) {
    failure = std::move(*refused);
    return false;
  }
  return true;
}

// A path is visible to a non-owner when it is one of the collection's foreign
// fields or lies inside one.
bool is_foreign_visible(const CollectionSpec& spec, std::string_view path) {
  if (spec.foreign_fields.empty()) return true;
  for (const auto& visible : spec.foreign_fields) {
    if (path == visible) return true;
    // The dot is checked so that a visible "stats" opens "stats.wins" but not "statsheet".
    if (path.size() > visible.size() && path.starts_with(visible) && path[visible.size()] == '.') return true;
  }
  return false;
}

// Copies the value at `path` of `from` into `to`, building the nesting.
void copy_path(const Dict& from, const std::vector<std::string>& parts, Dict& to) {
  // A path the row lacks adds nothing to the target, so the answer omits the key instead of
  // showing null. The source is walked to its end before the target is touched, or a missing value
  // would leave empty parents behind.
  const Dict* source = &from;
  for (const auto& part : parts) {
    source = dict_get(*source, part);
    if (!source) return;
  }
  Dict* target = &to;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    Dict& next = (*target)[parts[i]];
    // Covers both a key this lookup has just made and a plain value already there, since neither
    // can hold the next part of the path.
    if (!next.is_object()) next = Dict::object();
    target = &next;
  }
  (*target)[parts.back()] = *source;
}

Dict project(const Dict& row, const std::vector<std::string>& paths) {
  Dict out = Dict::object();
  for (const auto& path : paths) copy_path(row, split_path(path), out);
  return out;
}

// Null fits every type, as it is how a client clears a field. Whether a field may be cleared is
// decided later, by the required checks in create and update.
bool value_fits(FieldType type, const Dict& value) {
  if (value.is_null()) return true;
  switch (type) {
    case FieldType::TEXT:
      return value.is_string();
    case FieldType::NUMBER:
      return value.is_number();
    case FieldType::BOOL:
      return value.is_boolean();
    default:
      return true;
  }
}

const char* type_name(FieldType type) {
  switch (type) {
    case FieldType::TEXT:
      return "a text";
    case FieldType::NUMBER:
      return "a number";
    case FieldType::BOOL:
      return "true or false";
    default:
      return "JSON";
  }
}

// Only a missing value, null and an empty text are blank. 0, false and an empty object satisfy a
// required field.
bool is_blank(const Dict* value) {
  return !value || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty());
}

// The cast matters: std::isalnum is undefined for a negative char, which a byte of a non-ASCII
// letter can be.
bool valid_username(std::string_view name) {
  if (name.size() < 3 || name.size() > 100) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '@')) return false;
  return true;
}

// Whether the signed-in account may write rows for the game user id `value`:
// the id bound to the account, or (for the game's anonymous accounts, named
// after a digest of the id) the id the account's name was made from.
bool identity_belongs(const Caller& caller, std::string_view value) {
  if (caller.admin) return true;
  // Bot boards are the bot generator's (an admin): the live ladder tells humans from bots by "bot_" in the id.
  if (value.empty() || value.find(BOT_ID_MARK) != std::string_view::npos) return false;
  // A bound id settles the question alone, so an account that has one cannot fall back on the id
  // its name was made from.
  std::string bound = dict_str(caller.account, "user_id");
  if (!bound.empty()) return value == bound;
  // The name has to be "u_" and the first 20 hex digits of the id's MD5. An account with no bound
  // id can thus write only for an id that hashes to its own name.
  return dict_str(caller.account, std::string(USERNAME_FIELD)) == "u_" + md5_hex(value).substr(0, 20);
}

// Which rows an operation may touch: "" for every row, else the owner's.
// Answers 0 when the rule lets the caller in, else the refusal status.
int apply_rule(AccessRule rule, const Caller& caller, std::string& owner_scope) {
  // The scope is cleared first, and an empty scope means every row, so callers must look at the
  // returned status before they use it.
  owner_scope.clear();
  switch (rule) {
    case AccessRule::PUBLIC:
      return 0;
    case AccessRule::AUTH:
      return caller.signed_in ? 0 : 401;
    case AccessRule::OWNER:
      // This check has to come before the scope is set: a caller without an account has an empty
      // id, and as a scope that would open every row.
      if (!caller.signed_in) return 401;
      if (!caller.admin) owner_scope = caller.id;
      return 0;
    case AccessRule::ADMIN:
      if (!caller.signed_in) return 401;
      return caller.admin ? 0 : 403;
  }
  // A rule that no case above handles is refused, not let through.
  return 403;
}

ApiResponse refusal(int status) {
  if (status == 401) return error_response(401, "This request needs a valid token of a signed-in account.");
  return error_response(403, "Only administrators may do this.");
}

ApiResponse busy_response(std::string_view message) {
  ApiResponse out = error_response(503, message);
  out.retry_after_seconds = BUSY_RETRY_SECONDS;
  return out;
}

}  // namespace

std::string RecordApi::timestamp_now() { return ServerClock::system().timestamp(); }

// The limiter counts in the shared windows when they are given and in its own otherwise. The decoy
// hash is made here once, from a random password at the configured cost, so that checking against
// it takes as long as checking a real one.
RecordApi::RecordApi(const Schema& schema, RecordStore& store, const ServerConfig& config, std::string token_secret,
                     SignInWindows* shared_counts, SignInWindows* shared_run_logs)
    : _schema(schema),
      _store(store),
      _config(config),
      _signer(std::move(token_secret)),
      _limiter(shared_counts ? SignInLimiter(config.sign_in_limits, *shared_counts)
                             : SignInLimiter(config.sign_in_limits)),
      _run_logs(shared_run_logs),
      _hashing(std::clamp(config.max_parallel_hashes, 1, 256)),
      _decoy_hash(hash_password(random_hex(16), config.password_cost).value_or("")) {}

// Takes a hashing slot, waiting for one if need be, or answers false at once when the queue is
// full. Each true must be paired with one leave_hashing, or the slot is lost for good.
bool RecordApi::enter_hashing() {
  int limit = std::clamp(_config.max_parallel_hashes, 1, 256) + std::max(0, _config.max_queued_hashes);
  // The counter covers hashes running and waiting. With 4 parallel and 8 queued the limit is 12:
  // the twelfth caller reads 11 and stays, the thirteenth reads 12 and is turned away. Adding
  // before comparing keeps two callers from taking the same last place.
  if (hashes_waiting_.fetch_add(1) >= limit) {
    hashes_waiting_.fetch_sub(1);
    return false;
  }
  _hashing.acquire();
  return true;
}

// The slot is freed before the count drops, so the count never falls short of the threads still
// holding or awaiting a slot.
void RecordApi::leave_hashing() {
  _hashing.release();
  hashes_waiting_.fetch_sub(1);
}

// Empty when the queue was full and also when the hashing itself failed; the callers do not tell
// the two apart.
std::optional<std::string> RecordApi::hash(std::string_view password) {
  if (!enter_hashing()) return std::nullopt;
  auto out = hash_password(password, _config.password_cost);
  leave_hashing();
  return out;
}

// No value means the password was not checked, which is different from false: sign_in gives the
// attempt back in the first case and counts a failure in the second.
std::optional<bool> RecordApi::verify(std::string_view stored, std::string_view password) {
  if (!enter_hashing()) return std::nullopt;
  bool ok = verify_password(stored, password);
  leave_hashing();
  return ok;
}

// What find_target settles for a handler. The spec points into the schema, and the owner has to be
// passed to every store call on a record, as it is the only thing that keeps a player to their own
// rows.
struct RecordApi::Target {
  const CollectionSpec* spec = nullptr;
  Caller caller;
  std::string owner;  // only this owner's rows ("" for any row)
};

// A request without a token succeeds with signed_in false, and the access rule decides what that
// may do. A token that does not hold is a failure even on a public collection. On false the caller
// must return `failure` and not use `out`.
bool RecordApi::resolve_caller(const ApiRequest& request, Caller& out, ApiResponse& failure) {
  out = Caller{};
  std::string_view header = trim(request.authorization);
  if (header.empty()) return true;
  // The scheme word is optional, so a bare token is taken as well. It is stripped before the token
  // becomes a key, and both spellings share one held entry.
  if (header.size() > 7 && (header.substr(0, 7) == "Bearer " || header.substr(0, 7) == "bearer "))
    header = trim(header.substr(7));
  const int64_t now = _config.time().unix_seconds();
  const int64_t steady = _config.time().steady_ms();
  if (_config.token_cache_ms > 0) {
    std::lock_guard lock(_held_mutex);
    auto held = _held_callers.find(std::string(header));
    if (held != _held_callers.end()) {
      const HeldCaller& entry = held->second;
      // A held caller is good only while its token lasts, its holding time runs and no write of
      // this process touched the account collection. The holding time uses the steady clock, so a
      // change of the wall clock cannot stretch it. A sign-out on another server does not move the
      // local count and shows here only once held_until has passed.
      if (entry.expires > now && steady < entry.held_until &&
          _store.local_changes(entry.caller.collection) == entry.generation) {
        out = entry.caller;
        return true;
      }
      _held_callers.erase(held);
    }
  }
  // A bad token leaves the spec null, which becomes NOT_FOUND below and ends in the same 401 as a
  // deleted account. The claims are therefore never read when there are none: the test on `found`
  // comes first.
  auto claims = _signer.verify(header, now);
  const CollectionSpec* spec = claims ? _schema.find(claims->collection) : nullptr;
  // Taken before the read: a write that lands meanwhile moves it past this.
  const uint64_t generation = spec ? _store.local_changes(spec->name) : 0;
  Dict account;
  StoreStatus found = spec && spec->auth ? _store.get(*spec, claims->account_id, "", account) : StoreStatus::NOT_FOUND;
  // A database out of reach says nothing about the token: a 401 would sign
  // the player out.
  if (found == StoreStatus::FAILED || found == StoreStatus::UNAVAILABLE) {
    failure = store_failed(found);
    return false;
  }
  if (found != StoreStatus::OK || !generation_holds(claims->generation, account, now)) {
    failure = error_response(401, "The token is invalid or has expired.");
    return false;
  }
  out.signed_in = true;
  out.id = claims->account_id;
  out.collection = spec->name;
  out.token_generation = claims->generation;
  out.session_start = claims->session_start;
  // Two kinds of account are administrators: those of the admins collection and players whose role
  // is "admin". The role comes from the stored account, not from the token, so taking it away
  // needs no new token.
  out.admin = spec->name == ADMINS_COLLECTION || dict_str(account, "role") == "admin";
  out.account = std::move(account);
  if (_config.token_cache_ms > 0) {
    std::lock_guard lock(_held_mutex);
    // Full: begun afresh, which costs each held player one read.
    if (_held_callers.size() >= MAX_HELD_CALLERS) _held_callers.clear();
    // Held with the change count read before the account was. A write that landed during the read
    // makes the counts differ, and the next request reads the account again instead of trusting an
    // old one.
    _held_callers[std::string(header)] = HeldCaller{out, claims->expires, steady + _config.token_cache_ms, generation};
  }
  return true;
}

// The steps run from cheap to costly: collection, caller, rule and last the body, so a refused
// caller's body is never parsed. `rule` names the operation's member of AccessRules; `body` stays
// null for operations without one.
bool RecordApi::find_target(std::string_view collection, const ApiRequest& request, AccessRule AccessRules::*rule,
                            Target& out, ApiResponse& failure, Dict* body) {
  // Names beginning with "_" are the server's own and never served as records.
  out.spec = collection.starts_with("_") ? nullptr : _schema.find(collection);
  if (!out.spec) {
    failure = error_response(404, "No such collection.");
    return false;
  }
  if (!resolve_caller(request, out.caller, failure)) return false;
  if (int refused = apply_rule(out.spec->rules.*rule, out.caller, out.owner)) {
    failure = refusal(refused);
    return false;
  }
  return !body || parse_body(request, *body, failure);
}

// An account row belongs to the account whose id it has; any other row belongs to the id in its
// owner column.
bool RecordApi::shown_whole(const CollectionSpec& spec, const Dict& row, const Caller& caller) const {
  if (spec.foreign_fields.empty() || caller.admin) return true;
  bool own = spec.auth ? dict_str(row, "id") == caller.id : dict_str(row, std::string(OWNER_COLUMN)) == caller.id;
  // The signed_in test is not redundant: an anonymous caller's id is empty and would equal the
  // empty text read from a row without an owner.
  return caller.signed_in && own;
}

// For a row shown whole, append_whole_record has to write the same keys as present, or a list and
// a view would give the same row in two shapes.
void RecordApi::append_presented(std::string& out, const CollectionSpec& spec, const Dict& row,
                                 const Caller& caller) const {
  if (!shown_whole(spec, row, caller)) return append_json(out, present(spec, row, caller));
  append_whole_record(out, spec, row);
}

// Only five fixed keys and the schema's fields are copied, so a stored column such as the password
// hash stays inside unless a schema field carries its name. A field the row lacks is shown as
// null.
Dict RecordApi::present(const CollectionSpec& spec, const Dict& row, const Caller& caller) const {
  Dict out = Dict::object();
  out["id"] = dict_str(row, "id");
  out["collectionId"] = collection_id(spec.name);
  out["collectionName"] = spec.name;
  out["created"] = dict_str(row, "created");
  out["updated"] = dict_str(row, "updated");
  for (const auto& field : spec.fields) {
    const Dict* value = dict_get(row, field.name);
    out[field.name] = value ? *value : Dict();
  }
  if (shown_whole(spec, row, caller)) return out;
  // For a stranger even id, created and updated appear only if the collection lists them among its
  // foreign fields; just the two collection keys are added for everyone.
  std::vector<std::string> visible = spec.foreign_fields;
  visible.insert(visible.begin(), {"collectionId", "collectionName"});
  return project(out, visible);
}

// The token carries the account's generation as it stands in `account`, so a row read before a
// refresh would give a token that is already on its way out. The last value starts the session.
std::string RecordApi::issue_token(const CollectionSpec& spec, const Dict& account, int64_t ttl_seconds) const {
  const int64_t now = _config.time().unix_seconds();
  return _signer.issue(
      {dict_str(account, "id"), spec.name, now + ttl_seconds, dict_int(account, TOKEN_GENERATION_COLUMN), now});
}

std::string RecordApi::issue_player_token(const Dict& account, int64_t expires) const {
  // No session start: a proof sent again gets the same token.
  return _signer.issue({dict_str(account, "id"), "users", expires, dict_int(account, TOKEN_GENERATION_COLUMN), 0});
}

int64_t RecordApi::player_token_expiry() const { return _config.time().unix_seconds() + _config.token_ttl_seconds; }

// No token, a token that does not hold and a store that could not answer all give an empty result
// here; a caller that must tell them apart needs resolve_caller.
std::optional<Caller> RecordApi::token_caller(const ApiRequest& request) {
  Caller caller;
  ApiResponse failure;
  if (!resolve_caller(request, caller, failure) || !caller.signed_in) return std::nullopt;
  return caller;
}

// Asks nothing of the store, so it tells that the server answers requests, not that the database
// does.
ApiResponse RecordApi::health() const {
  ApiResponse out;
  out.body = {{"code", 200}, {"message", "API is healthy."}, {"data", Dict::object()}};
  return out;
}

// The sort has to be exactly "@random"; a list that adds another key, as in "@random,name",
// answers false.
bool RecordApi::may_list_from_memory(std::string_view collection, const ApiRequest& request) const {
  return query_value(request, "sort") == "@random" && _store.may_list_from_memory(collection);
}

// Every parameter is checked against the schema before the store is asked, so an unknown field is
// a 400 and never reaches a query. Bad page numbers fall back silently, while bad filters, sorts
// and field names are refused.
ApiResponse RecordApi::list(std::string_view collection, const ApiRequest& request) {
  Target t;
  ApiResponse failure;
  if (!find_target(collection, request, &AccessRules::list, t, failure)) return failure;
  const CollectionSpec& spec = *t.spec;
  ListQuery query;
  query.owner = t.owner;
  // Filtering or sorting on a hidden field would reveal it through which rows match or how they
  // are ordered. Owners are restricted too, as the query runs over other players' rows beside
  // their own.
  bool restricted = !spec.foreign_fields.empty() && !t.caller.admin;

  FilterParse filter = parse_filter(query_value(request, "filter"), MAX_FILTER_COMPARISONS);
  if (!filter.ok) return error_response(400, "Invalid filter: " + filter.error + ".");
  if (!filter.empty) {
    std::vector<std::string> paths;
    collect_filter_fields(filter.root, paths);
    for (const auto& path : paths) {
      if (!resolve_field(spec, path) || (restricted && !is_foreign_visible(spec, path)))
        return error_response(400, "Invalid filter: the field \"" + path + "\" cannot be filtered on.");
    }
    // Points into the local `filter`, which has to stay alive and unchanged until the store has
    // answered.
    query.filter = &filter.root;
  }
  const std::vector<std::string> sort_keys = split_list(query_value(request, "sort"));
  if (sort_keys.size() > MAX_SORT_KEYS)
    return error_response(400, "Invalid sort: more than " + std::to_string(MAX_SORT_KEYS) +
                                   " sort fields (the most a list may be sorted by).");
  for (const auto& key : sort_keys) {
    SortKey sort;
    if (key == "@random") {
      sort.path = key;
    } else {
      // "-created" sorts by created downwards; "created" and "+created" sort upwards.
      sort.descending = key.front() == '-';
      sort.path = key.front() == '-' || key.front() == '+' ? key.substr(1) : key;
      if (!resolve_field(spec, sort.path) || (restricted && !is_foreign_visible(spec, sort.path)))
        return error_response(400, "Invalid sort: the field \"" + sort.path + "\" cannot be sorted on.");
    }
    query.sort.push_back(std::move(sort));
  }
  std::vector<std::string> fields;
  for (const auto& path : split_list(query_value(request, "fields"))) {
    // A star anywhere asks for the whole record: the paths gathered so far are dropped and the
    // rest are not looked at.
    if (path == "*") {
      fields.clear();
      break;
    }
    // Hidden fields need no refusal here, unlike in filters and sorts: the projection works on
    // what present already cut, so such a path simply finds nothing.
    if (path != "collectionName" && !resolve_field(spec, path))
      return error_response(400, "Invalid fields: unknown field \"" + path + "\".");
    fields.push_back(path);
  }
  query.page = parse_positive(query_value(request, "page"), 1);
  // Both divisions by per_page below count on it being at least 1, which holds as long as the two
  // configured values are.
  query.per_page =
      std::min(parse_positive(query_value(request, "perPage"), _config.default_per_page), _config.max_per_page);
  // A page far past any real table would only make the offset overflow.
  query.page = std::min<int64_t>(query.page, (int64_t{1} << 40) / query.per_page);
  std::string skip = query_value(request, "skipTotal");
  query.skip_total = skip == "1" || skip == "true";
  query.max_bytes = _config.max_list_bytes;
  // Rows held as answered texts, but profiles: the catch-up below changes them.
  query.record_texts = fields.empty() && spec.name != "player_profiles";

  ListResult result;
  StoreStatus listed = _store.list(spec, query, result);
  // A list of profiles can therefore write. The page was filtered and sorted by the rows as they
  // stood before, so a profile reset here keeps its place in this answer while showing its new
  // values.
  if (listed == StoreStatus::OK && spec.name == "player_profiles")
    listed = catch_up_profile_rows(_store, _schema, _config.time(), result.items);
  if (listed != StoreStatus::OK) return store_failed(listed);
  ApiResponse out;
  // Rounds up: 41 rows at 20 a page give 60 / 20 = 3 pages. A negative total means none was
  // counted, and the page count is then -1 as well.
  int64_t pages = result.total < 0 ? -1 : (result.total + query.per_page - 1) / query.per_page;
  if (fields.empty()) {
    // Written straight into the answer's text: the rows are not copied into
    // a page of values first.
    std::string& text = out.raw_body;
    text.reserve(256 * (result.items.size() + 1));
    text += "{\"page\":" + std::to_string(query.page) + ",\"perPage\":" + std::to_string(query.per_page) +
            ",\"totalItems\":" + std::to_string(result.total) + ",\"totalPages\":" + std::to_string(pages) +
            ",\"items\":[";
    for (size_t i = 0; i < result.items.size(); ++i) {
      if (i) text += ',';
      // A held text is the whole record, so it may be used only for a caller who may see all of
      // this row. The store may also return fewer texts than rows, or null ones; those rows are
      // written out here.
      if (i < result.texts.size() && result.texts[i] && shown_whole(spec, result.items[i], t.caller))
        text += *result.texts[i];
      else
        append_presented(text, spec, result.items[i], t.caller);
    }
    text += "]}";
    out.content_type = "application/json";
    return out;
  }
  Dict items = Dict::array();
  // The order matters: present removes what the caller may not see, and only then are the asked
  // fields picked.
  for (const auto& row : result.items) items.push_back(project(present(spec, row, t.caller), fields));
  out.body = {{"page", query.page},
              {"perPage", query.per_page},
              {"totalItems", result.total},
              {"totalPages", pages},
              {"items", std::move(items)}};
  return out;
}

ApiResponse RecordApi::view(std::string_view collection, std::string_view id, const ApiRequest& request) {
  Target t;
  ApiResponse failure;
  if (!find_target(collection, request, &AccessRules::view, t, failure)) return failure;
  Dict row;
  StoreStatus status = _store.get(*t.spec, id, t.owner, row);
  // Viewing a profile may write it. If the row is deleted between the read and the catch-up, the
  // catch-up still answers OK and the row is shown as first read.
  if (status == StoreStatus::OK && t.spec->name == "player_profiles") {
    std::vector<Dict> rows{std::move(row)};
    status = catch_up_profile_rows(_store, _schema, _config.time(), rows);
    row = std::move(rows[0]);
  }
  if (status == StoreStatus::NOT_FOUND) return not_found();
  if (status != StoreStatus::OK) return store_failed(status);
  ApiResponse out;
  out.body = present(*t.spec, row, t.caller);
  return out;
}

namespace {

// Takes the writable fields of `body` into `row`. Fields only the server may
// write are left out for everyone but administrators; unknown keys are
// ignored, as the client may be newer than the schema.
// Values over their field's size are refused: every row then has a bound
// that lists and their answers can count on.
void take_fields(const CollectionSpec& spec, const Dict& body, const Caller& caller, int64_t json_default_bytes,
                 Dict& row, Dict& problems) {
  // A field with a problem is not put into `row`, so `row` is complete only when `problems` stays
  // empty. Callers have to check that before they write.
  for (const auto& field : spec.fields) {
    const Dict* value = dict_get(body, field.name);
    if (!value || (field.server_only && !caller.admin)) continue;
    if (!value_fits(field.type, *value)) {
      problems[field.name] =
          field_error("validation_invalid_value", std::string("Must be ") + type_name(field.type) + ".");
      continue;
    }
    // The field's own size comes first, then the default for JSON fields; 0 means that no size is
    // checked.
    int64_t limit = field.max_bytes > 0 ? field.max_bytes : field.type == FieldType::JSON ? json_default_bytes : 0;
    if (limit > 0 && !value->is_null()) {
      // A text counts its own bytes, without the quotes and escapes of JSON, so "hi" counts 2.
      // Anything else counts the bytes of its JSON text.
      size_t bytes = value->is_string() ? value->get_ref<const std::string&>().size() : to_json(*value).size();
      if (static_cast<int64_t>(bytes) > limit) {
        problems[field.name] =
            field_error("validation_max_size", "Must be at most " + std::to_string(limit) + " bytes.");
        continue;
      }
    }
    row[field.name] = *value;
  }
}

}  // namespace

// The checks gather their problems and report them together, and the stamps, the run log limit and
// the write follow only when there are none. Identity and guard refusals end the request on their
// own.
ApiResponse RecordApi::create(std::string_view collection, const ApiRequest& request) {
  Target t;
  ApiResponse failure;
  Dict body;
  if (!find_target(collection, request, &AccessRules::create, t, failure, &body)) return failure;
  const CollectionSpec& spec = *t.spec;

  Dict row = Dict::object();
  Dict problems = Dict::object();
  take_fields(spec, body, t.caller, _config.max_json_field_bytes, row, problems);

  if (!spec.identity_field.empty() && !t.caller.admin) {
    const Dict* claimed = dict_get(row, spec.identity_field);
    // A blank identity is filled from the account's bound id. Without a bound id it stays blank,
    // and the required check below decides whether the row may be created so.
    if (is_blank(claimed)) {
      std::string bound = dict_str(t.caller.account, "user_id");
      if (!bound.empty()) row[spec.identity_field] = bound;
    } else if (!identity_belongs(t.caller, to_str(*claimed))) {
      return error_response(403, "The " + spec.identity_field + " does not belong to the signed-in account.");
    }
  }
  std::optional<std::string> password_hash;
  if (spec.auth) {
    std::string username = dict_str(row, std::string(USERNAME_FIELD));
    std::string password = dict_str(body, "password");
    // An empty username is left to the required check, which gives it the message for a blank
    // field instead of one about its characters.
    if (!username.empty() && !valid_username(username))
      problems[std::string(USERNAME_FIELD)] =
          field_error("validation_invalid_username", "3 to 100 letters, digits or _ - . @");
    if (password.size() < MIN_PASSWORD || password.size() > MAX_PASSWORD)
      problems["password"] = field_error("validation_length_out_of_range", "8 to 128 characters.");
    else if (dict_str(body, "passwordConfirm") != password)
      problems["passwordConfirm"] = field_error("validation_values_mismatch", "The passwords differ.");
    // Hashing is the costly step and takes a shared slot, so a request already known to fail does
    // not get that far.
    if (problems.empty()) {
      password_hash = hash(password);
      if (!password_hash) return busy_response("The server is too busy to create an account now.");
      row[std::string(PASSWORD_COLUMN)] = *password_hash;
    }
  }
  // Runs after the identity was filled in, so a filled one counts as present. A field refused by
  // take_fields is missing from the row and would look blank; the contains test keeps its more
  // exact message.
  for (const auto& field : spec.fields)
    if (field.required && is_blank(dict_get(row, field.name)) && !problems.contains(field.name))
      problems[field.name] = field_error("validation_required", "Cannot be blank.");
  if (!problems.empty()) return error_response(400, "Failed to create the record.", std::move(problems));

  std::string now = _config.time().timestamp();
  row["id"] = random_id();
  row["created"] = now;
  row["updated"] = now;
  if (spec.is_owned()) row[std::string(OWNER_COLUMN)] = t.caller.id;
  // The account column is set from the token and replaces whatever the body said, so a player
  // cannot log runs under another account.
  if (is_run_log(spec.name) && !t.caller.admin) {
    row["account"] = t.caller.id;
    // Asked only after the record has passed validation, so malformed requests do not use up the
    // account's allowance.
    const RunLogVerdict verdict = _run_logs.admit(t.caller.id, spec.name, _config.time().unix_seconds());
    if (verdict == RunLogVerdict::UNAVAILABLE) return unavailable_response();
    if (verdict == RunLogVerdict::LIMITED) {
      ApiResponse refused = error_response(429, "Too many records from this account; try again in a minute.");
      refused.retry_after_seconds = static_cast<int>(RunLogLimiter::WINDOW_SECONDS);
      return refused;
    }
  }

  std::string refusal;
  StoreStatus status = StoreStatus::OK;
  if (guards_writes(spec) && !t.caller.admin) {
    // The guard reads through `unit`, not `_store`, so what it checks and the insert belong to one
    // unit of work. The null argument tells it that there is no stored row yet.
    status = _store.transact([&](RecordStore& unit) {
      StoreStatus read = StoreStatus::OK;
      refusal = guard_game_write(unit, _schema, _config.time(), spec, nullptr, body, row, read);
      if (read != StoreStatus::OK) return read;
      // A refusal is reported as FAILED so that the unit does not commit. The real reason travels
      // in `refusal`.
      if (!refusal.empty()) return StoreStatus::FAILED;
      commit_with_next_write();
      return unit.insert(spec, row);
    });
    // Has to be looked at before the status, which is FAILED for a refusal and would turn a 400
    // with a reason into a 500.
    if (!refusal.empty()) return error_response(400, refusal);
  } else {
    // An operator's profile is shaped as a player's is: the ladders read the
    // rank columns, never the user data.
    if (spec.name == "player_profiles") shape_profile_write(row);
    status = _store.insert(spec, row);
  }
  // The status does not tell which unique set clashed, so every column of every set is marked.
  if (status == StoreStatus::CONFLICT) {
    Dict data = Dict::object();
    for (const auto& set : spec.unique)
      for (const auto& column : set) data[column] = field_error("validation_not_unique", "Must be unique.");
    return error_response(400,
                          spec.single_row ? "The collection holds its one record already."
                                          : "Failed to create the record: a value must be unique.",
                          std::move(data));
  }
  if (status != StoreStatus::OK) return store_failed(status);
  ApiResponse out;
  out.body = present(spec, row, t.caller);
  return out;
}

// Only the fields the body names are changed; the rest keep their stored values. The owner scope
// goes into both the read and the write, so another player's row is answered as not found.
ApiResponse RecordApi::update(std::string_view collection, std::string_view id, const ApiRequest& request) {
  Target t;
  ApiResponse failure;
  Dict body;
  if (!find_target(collection, request, &AccessRules::update, t, failure, &body)) return failure;
  const CollectionSpec& spec = *t.spec;

  Dict changes = Dict::object();
  Dict problems = Dict::object();
  take_fields(spec, body, t.caller, _config.max_json_field_bytes, changes, problems);
  // A required field may be absent here, since the stored value stays, but it may not be blanked.
  for (const auto& field : spec.fields) {
    const Dict* value = dict_get(changes, field.name);
    if (value && field.required && is_blank(value))
      problems[field.name] = field_error("validation_required", "Cannot be blank.");
  }
  if (!problems.empty()) return error_response(400, "Failed to update the record.", std::move(problems));
  if (!spec.identity_field.empty()) {
    // An identity the body leaves out is not filled in as create does. One that is sent has to
    // belong to the caller, and an empty text never does for a player.
    const Dict* claimed = dict_get(changes, spec.identity_field);
    if (claimed && !identity_belongs(t.caller, to_str(*claimed)))
      return error_response(403, "The " + spec.identity_field + " does not belong to the signed-in account.");
  }
  // Set on every update, so even a body without a known field moves the row's "updated" stamp.
  changes["updated"] = _config.time().timestamp();
  Dict row;
  std::string refusal;
  StoreStatus status = StoreStatus::OK;
  if (guards_writes(spec) && !t.caller.admin) {
    // Whose save it is: the player the write names, else the account's own.
    std::string player = dict_str(body, spec.identity_field.empty() ? "user_id" : spec.identity_field);
    // The player only selects which rows are read ahead for the guard; it grants nothing by
    // itself.
    if (player.empty()) player = dict_str(t.caller.account, "user_id");
    status = _store.transact([&](RecordStore& unit) {
      // The row is read under its lock together with what the guard reads
      // beside it, in one batch, for the player the write names.
      const FilterNode same_id = text_equals("id", std::string(id));
      // The row's own read has to stay at index 0, as it is picked out by that index after
      // add_save_guard_reads has appended its own. The reads are reached by index because
      // appending may move them. The filter they point to has to outlive the batch.
      std::vector<BatchRead> reads(1);
      reads[0].spec = &spec;
      reads[0].query.filter = &same_id;
      reads[0].query.owner = t.owner;
      reads[0].query.per_page = 1;
      reads[0].query.skip_total = true;
      reads[0].lock = true;
      SaveGuardReads ahead;
      if (spec.name == "saves") add_save_guard_reads(_schema, player, body, reads, ahead);
      Dict current;
      StoreStatus read = StoreStatus::OK;
      // An empty id goes through get. The batch is not run then, and ahead.reads is not set, so
      // the guard is handed no rows read ahead.
      if (id.empty()) {
        read = unit.get(spec, id, t.owner, current);
      } else {
        unit.read_batch(reads);
        read = reads[0].status;
        // A list that finds nothing is still OK. Without this step a missing row, or one of
        // another owner, would reach items[0] of an empty page.
        if (read == StoreStatus::OK && reads[0].page.items.empty()) read = StoreStatus::NOT_FOUND;
        if (read == StoreStatus::OK) current = std::move(reads[0].page.items[0]);
        ahead.reads = &reads;
      }
      if (read != StoreStatus::OK) return read;
      // The guard works on a copy, so `changes` stays as the request made it should the work be
      // run again.
      Dict guarded = changes;
      refusal = guard_game_write(unit, _schema, _config.time(), spec, &current, body, guarded, read, &ahead);
      if (read != StoreStatus::OK) return read;
      if (!refusal.empty()) return StoreStatus::FAILED;
      commit_with_next_write();
      return unit.update(spec, id, t.owner, guarded, row);
    });
    if (!refusal.empty()) return error_response(400, refusal);
  } else {
    if (spec.name == "player_profiles") shape_profile_write(changes);
    status = _store.update(spec, id, t.owner, changes, row);
  }
  if (status == StoreStatus::NOT_FOUND) return not_found();
  if (status == StoreStatus::CONFLICT)
    return error_response(400, "Failed to update the record: a value must be unique.");
  if (status != StoreStatus::OK) return store_failed(status);
  ApiResponse out;
  out.body = present(spec, row, t.caller);
  return out;
}

ApiResponse RecordApi::remove(std::string_view collection, std::string_view id, const ApiRequest& request) {
  Target t;
  ApiResponse failure;
  if (!find_target(collection, request, &AccessRules::remove, t, failure)) return failure;
  // A player's delete ends the run's ledger: its history stays, marked closed.
  if (t.spec->name == "run_ledger" && !t.caller.admin) {
    // Closing the history and removing the ledger belong to one unit: if either step fails,
    // neither stays. The row is read first because the closing works from its contents.
    StoreStatus status = _store.transact([&](RecordStore& unit) {
      Dict row;
      StoreStatus step = unit.get(*t.spec, id, t.owner, row);
      if (step == StoreStatus::OK) step = close_ledger_history(unit, _schema, _config.time(), row);
      return step == StoreStatus::OK ? unit.remove(*t.spec, id, t.owner) : step;
    });
    if (status == StoreStatus::NOT_FOUND) return not_found();
    if (status != StoreStatus::OK) return store_failed(status);
    ApiResponse out;
    out.status = 204;
    return out;
  }
  // An administrator's delete of a ledger comes this way too and leaves the history as it is.
  StoreStatus status = _store.remove(*t.spec, id, t.owner);
  if (status == StoreStatus::NOT_FOUND) return not_found();
  if (status != StoreStatus::OK) return store_failed(status);
  ApiResponse out;
  out.status = 204;
  return out;
}

// Serves players and administrators alike; the collection, the identity column, the lifetime and
// the key of the returned record are all that differ. Once the limiter has allowed an attempt,
// each way out must settle it exactly once: released when nothing was decided, confirm_failure for
// a wrong password, succeeded for a right one.
ApiResponse RecordApi::sign_in(const CollectionSpec& spec, std::string_view identity_field, const ApiRequest& request,
                               int64_t ttl_seconds, std::string_view record_key) {
  Dict body;
  ApiResponse failure;
  if (!parse_body(request, body, failure)) return failure;
  std::string identity = dict_str(body, "identity");
  std::string password = dict_str(body, "password");
  // The collection is part of the key, so failures for a player's name do not count against an
  // administrator of the same name.
  std::string limit_key = spec.name + ":" + identity;
  int64_t now = _config.time().unix_seconds();
  // The attempt is taken before the password is checked: concurrent guesses
  // each need one of their own.
  SignInVerdict verdict = _limiter.reserve(request.remote_addr, limit_key, now);
  if (verdict == SignInVerdict::UNAVAILABLE) return store_failed(StoreStatus::UNAVAILABLE);
  if (verdict != SignInVerdict::ALLOWED) return error_response(429, "Too many failed sign-ins; try again later.");

  Dict account;
  StoreStatus status =
      identity.empty() ? StoreStatus::NOT_FOUND : _store.find_by(spec, identity_field, identity, account);
  // A store failure says nothing about the password, so the attempt is given back instead of
  // counting towards a lockout.
  if (status == StoreStatus::FAILED || status == StoreStatus::UNAVAILABLE) {
    _limiter.released(request.remote_addr, limit_key);
    return store_failed(status);
  }
  // Unknown identities cost one hash too, so that the answer and its time
  // do not tell which accounts exist.
  std::optional<bool> verified;
  // A password over the limit cannot be right, as none that long can be set here. It takes the
  // decoy way, cut to the limit so that a huge one costs no more work.
  if (status == StoreStatus::OK && password.size() <= MAX_PASSWORD) {
    verified = verify(dict_str(account, std::string(PASSWORD_COLUMN)), password);
  } else {
    verified = verify(_decoy_hash, password.substr(0, MAX_PASSWORD));
    // Whatever the decoy check says, the answer is a failure. An empty result is kept, since it
    // means busy and not wrong.
    if (verified) verified = false;
  }
  if (!verified) {
    _limiter.released(request.remote_addr, limit_key);
    return busy_response("The server is too busy to sign in now; try again shortly.");
  }
  if (!*verified) {
    _limiter.confirm_failure(request.remote_addr, limit_key, now);
    log_info(LOG, "failed sign-in to " + spec.name + " from " + request.remote_addr);
    return error_response(400, "Failed to authenticate.");
  }
  _limiter.succeeded(request.remote_addr, limit_key);
  // A stand-alone caller for the account just signed in: with its id set, shown_whole treats the
  // row as its own and no field is cut from the answer.
  Caller self;
  self.signed_in = true;
  self.id = dict_str(account, "id");
  ApiResponse out;
  out.body = {{"token", issue_token(spec, account, ttl_seconds)}, {record_key, present(spec, account, self)}};
  return out;
}

ApiResponse RecordApi::auth_with_password(std::string_view collection, const ApiRequest& request) {
  const CollectionSpec* spec = collection.starts_with("_") ? nullptr : _schema.find(collection);
  if (!spec || !spec->auth) return error_response(404, "No such account collection.");
  return sign_in(*spec, USERNAME_FIELD, request, _config.token_ttl_seconds, "record");
}

ApiResponse RecordApi::admin_auth_with_password(const ApiRequest& request) {
  // The schema has to hold the admins collection; this method, sign-in's counterpart create_admin
  // and the refresh path use the spec without a check.
  const CollectionSpec* spec = _schema.find(ADMINS_COLLECTION);
  return sign_in(*spec, ADMIN_IDENTITY_FIELD, request, _config.admin_token_ttl_seconds, "admin");
}

ApiResponse RecordApi::auth_refresh(std::string_view collection, const ApiRequest& request) {
  // Administrators renew on their own route, with their own lifetime.
  if (collection.starts_with("_")) return error_response(404, "No such account collection.");
  Caller caller;
  ApiResponse failure;
  if (!resolve_caller(request, caller, failure)) return failure;
  if (!caller.signed_in) return refusal(401);
  if (caller.collection != collection) return error_response(403, "The token belongs to another kind of account.");
  return refreshed(caller, _config.token_ttl_seconds, "record");
}

ApiResponse RecordApi::admin_auth_refresh(const ApiRequest& request) {
  Caller caller;
  ApiResponse failure;
  if (!resolve_caller(request, caller, failure)) return failure;
  if (!caller.signed_in) return refusal(401);
  if (caller.collection != ADMINS_COLLECTION)
    return error_response(403, "The token belongs to another kind of account.");
  return refreshed(caller, _config.admin_token_ttl_seconds, "admin");
}

// A token that holds only through the grace after a rotation passes resolve_caller but cannot be
// refreshed: its generation is behind, the move is declined and the answer is 401. Otherwise one
// old token could keep giving new ones.
ApiResponse RecordApi::refreshed(const Caller& caller, int64_t ttl_seconds, std::string_view record_key) {
  const int64_t now = _config.time().unix_seconds();
  // A token from before sessions were stamped starts its session here.
  const int64_t start = caller.session_start > 0 ? caller.session_start : now;
  int64_t expires = now + ttl_seconds;
  if (caller.collection == ADMINS_COLLECTION) {
    // With a session begun at 1000 and 3600 seconds at most, the end is 4600. A refresh at 4000
    // for 1800 seconds would reach 5800 and is cut to 4600. The check stands before the move, so
    // an ended session changes nothing in the account.
    const int64_t end = start + _config.admin_session_max_seconds;
    if (end <= now) return error_response(401, "The session has reached its longest lifetime; sign in again.");
    expires = std::min(expires, end);
  }
  Dict account;
  bool moved = false;
  const StoreStatus status = move_token_generation(caller, true, account, moved);
  if (status == StoreStatus::NOT_FOUND) return refusal(401);
  if (status != StoreStatus::OK) return store_failed(status);
  // Another refresh or a sign-out retired this token meanwhile.
  if (!moved) return error_response(401, "The token has been replaced; sign in again.");
  const CollectionSpec& spec = *_schema.find(caller.collection);
  ApiResponse out;
  // `account` is the row as updated, so the new token gets the moved generation. The session start
  // is carried over unchanged, which is what keeps repeated refreshes from extending an
  // administrator's session.
  out.body = {{"token", _signer.issue({caller.id, caller.collection, expires,
                                       dict_int(account, TOKEN_GENERATION_COLUMN), start})},
              {std::string(record_key), present(spec, account, caller)}};
  return out;
}

// Raises the account's generation by one, which retires the tokens issued under the old one, on
// every device. `moved` tells a refresh that lost its race from one that took effect, as both
// return OK; `account` is filled only when it moved.
StoreStatus RecordApi::move_token_generation(const Caller& caller, bool refresh, Dict& account, bool& moved) {
  const CollectionSpec& spec = *_schema.find(caller.collection);
  const int64_t now = _config.time().unix_seconds();
  return _store.transact([&](RecordStore& unit) {
    moved = false;
    // Read under its lock: two refreshes of one token at once move it once.
    const FilterNode same_id = text_equals("id", caller.id);
    std::vector<BatchRead> reads(1);
    reads[0].spec = &spec;
    reads[0].query.filter = &same_id;
    reads[0].query.per_page = 1;
    reads[0].query.skip_total = true;
    reads[0].lock = true;
    unit.read_batch(reads);
    if (reads[0].status != StoreStatus::OK) return reads[0].status;
    if (reads[0].page.items.empty()) return StoreStatus::NOT_FOUND;
    const int64_t current = dict_int(reads[0].page.items[0], TOKEN_GENERATION_COLUMN);
    // A refresh is valid only from the current generation. If two arrive with generation 5, the
    // first stores 6 and the second reads 6 here and stops. A sign-out skips this test and moves
    // the generation whatever it is.
    if (refresh && current != caller.token_generation) return StoreStatus::OK;
    moved = true;
    // The rotation time opens the grace for the replaced token after a refresh, and 0 denies it
    // after a sign-out. Writing the row also moves the collection's change count, so held callers
    // in this process are checked anew.
    const Dict changes{{std::string(TOKEN_GENERATION_COLUMN), current + 1},
                       {std::string(TOKEN_ROTATED_COLUMN), refresh ? now : 0},
                       {"updated", _config.time().timestamp()}};
    return unit.update(spec, caller.id, "", changes, account);
  });
}

ApiResponse RecordApi::auth_sign_out(std::string_view collection, const ApiRequest& request) {
  if (collection.starts_with("_")) return error_response(404, "No such account collection.");
  return sign_out(collection, request);
}

ApiResponse RecordApi::admin_auth_sign_out(const ApiRequest& request) { return sign_out(ADMINS_COLLECTION, request); }

// A token still in its grace may sign out as well, and this ends the newer token too. With the
// account at 5 and a token of 4, the generation becomes 6 with no rotation time, so neither 4 nor
// 5 holds.
ApiResponse RecordApi::sign_out(std::string_view collection, const ApiRequest& request) {
  Caller caller;
  ApiResponse failure;
  if (!resolve_caller(request, caller, failure)) return failure;
  if (!caller.signed_in) return refusal(401);
  if (caller.collection != collection) return error_response(403, "The token belongs to another kind of account.");
  Dict account;
  bool moved = false;
  const StoreStatus status = move_token_generation(caller, false, account, moved);
  if (status == StoreStatus::NOT_FOUND) return refusal(401);
  if (status != StoreStatus::OK) return store_failed(status);
  ApiResponse out;
  out.status = 204;
  return out;
}

// `message` is set only on failure. The store's CONFLICT is what detects an identity already
// taken; there is no look beforehand, which two calls at once could both pass.
bool RecordApi::create_admin(std::string_view email, std::string_view password, std::string& message) {
  const CollectionSpec& spec = *_schema.find(ADMINS_COLLECTION);
  if (email.empty() || email.size() > 200 || password.size() < MIN_PASSWORD || password.size() > MAX_PASSWORD) {
    message = "an administrator needs an identity and a password of 8 to 128 characters";
    return false;
  }
  auto hashed = hash(password);
  if (!hashed) {
    message = "cannot hash the password";
    return false;
  }
  std::string now = _config.time().timestamp();
  Dict row = {{"id", random_id()},
              {"created", now},
              {"updated", now},
              {std::string(PASSWORD_COLUMN), *hashed},
              {std::string(ADMIN_IDENTITY_FIELD), email}};
  StoreStatus status = _store.insert(spec, row);
  if (status == StoreStatus::CONFLICT)
    message = "an administrator with this identity exists already";
  else if (status != StoreStatus::OK)
    message = "the database failed";
  return status == StoreStatus::OK;
}

// Any role text is stored, but resolve_caller gives rights only for "admin". The write moves the
// change count of the users collection, so within this process the new role counts from the next
// request on.
bool RecordApi::set_user_role(std::string_view username, std::string_view role, std::string& message) {
  const CollectionSpec* spec = _schema.find("users");
  Dict account;
  if (!spec || _store.find_by(*spec, USERNAME_FIELD, username, account) != StoreStatus::OK) {
    message = "no account named " + std::string(username);
    return false;
  }
  Dict row;
  Dict changes = {{"role", role}, {"updated", _config.time().timestamp()}};
  if (_store.update(*spec, dict_str(account, "id"), "", changes, row) != StoreStatus::OK) {
    message = "the database failed";
    return false;
  }
  return true;
}

}  // namespace kelvari::server

/*
 * Turns the JSON schema text into the list of collection specs and resolves field paths against
 * them. Schema::load empties the list, hands each entry to Schema::add and then appends the
 * built-in collections; the first fault stops it with a message in `error`. Schema::add fills a
 * local spec and stores it only after its last check, so a refused entry leaves nothing behind.
 * Within an entry the fields are read first, because column sets, foreign fields and the identity
 * field are looked up among them.
 */
#include "server/schema.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "server/filter.h"

namespace kelvari::server {
namespace {

// A name is a single path segment: "run" passes, "run.wins" does not, since resolve_field splits
// at dots and looks up only the first part as a field.
bool is_name(std::string_view name) {
  return is_field_path(name) && name.find('.') == std::string_view::npos && name.size() <= 64;
}

// A rule left out reads as "admin", so forgetting one closes the collection rather than opening
// it.
bool read_rule(const Dict& rules, std::string_view key, AccessRule& out, std::string& error) {
  std::string text = dict_str(rules, key, "admin");
  if (text == "public")
    out = AccessRule::PUBLIC;
  else if (text == "auth")
    out = AccessRule::AUTH;
  else if (text == "owner")
    out = AccessRule::OWNER;
  else if (text == "admin")
    out = AccessRule::ADMIN;
  else {
    error = "unknown access rule \"" + text + "\" for " + std::string(key);
    return false;
  }
  return true;
}

bool read_type(std::string_view text, FieldType& out) {
  if (text == "text")
    out = FieldType::TEXT;
  else if (text == "number")
    out = FieldType::NUMBER;
  else if (text == "bool")
    out = FieldType::BOOL;
  else if (text == "json")
    out = FieldType::JSON;
  else
    return false;
  return true;
}

bool is_system_column(std::string_view name) {
  return name == "id" || name == "created" || name == "updated" || name == OWNER_COLUMN || name == PASSWORD_COLUMN ||
         name == TOKEN_GENERATION_COLUMN || name == TOKEN_ROTATED_COLUMN || name == "collectionName";
}

// Each entry must itself be a list of columns, even for one column: [["user_id", "run_id"],
// ["round"]] gives two sets, with the column order kept. On a refusal `out` may already hold the
// earlier sets, so the caller has to drop the spec.
bool read_column_sets(const CollectionSpec& spec, const Dict& entry, std::string_view key,
                      std::vector<std::vector<std::string>>& out, std::string& error) {
  for (const auto& set : dict_array(entry, key)) {
    std::vector<std::string> columns;
    // An entry that is no list is walked as an empty one, so ["user_id"] ends in the "empty entry"
    // refusal below.
    for (const auto& column : set.is_array() ? set : Dict::array()) {
      std::string name = to_str(column);
      // The stamps every row carries may be indexed too: the pool checks
      // read the rows changed since a stamp.
      const bool stamp = name == "created" || name == "updated";
      if (!spec.field(name) && !stamp) {
        error = spec.name + ": " + std::string(key) + " names an unknown field \"" + name + "\"";
        return false;
      }
      columns.push_back(name);
    }
    if (columns.empty()) {
      error = spec.name + ": empty entry in " + std::string(key);
      return false;
    }
    out.push_back(std::move(columns));
  }
  return true;
}

}  // namespace

const FieldSpec* CollectionSpec::field(std::string_view field_name) const {
  for (const auto& f : fields)
    if (f.name == field_name) return &f;
  return nullptr;
}

bool CollectionSpec::is_owned() const { return !auth; }

// Letting any non-administrator create rows is enough, and so is one "owner" rule: create "auth"
// with the rest "admin" gives true, while create "admin" with list "public" and no "owner" rule
// gives false. Account collections never count.
bool CollectionSpec::players_own_rows() const {
  if (!is_owned()) return false;
  const AccessRule all[] = {rules.list, rules.view, rules.create, rules.update, rules.remove};
  return rules.create != AccessRule::ADMIN ||
         std::any_of(std::begin(all), std::end(all), [](AccessRule rule) { return rule == AccessRule::OWNER; });
}

bool Schema::add(const Dict& entry, std::string& error) {
  CollectionSpec spec;
  spec.name = dict_str(entry, "name");
  if (!is_name(spec.name) || spec.name.front() == '_') {
    error = "invalid collection name \"" + spec.name + "\"";
    return false;
  }
  if (find(spec.name)) {
    error = "collection \"" + spec.name + "\" declared twice";
    return false;
  }
  spec.auth = dict_bool(entry, "auth");
  spec.single_row = dict_bool(entry, "single_row");
  for (const auto& f : dict_array(entry, "fields")) {
    FieldSpec field;
    field.name = dict_str(f, "name");
    // The repeat check works because each accepted field is pushed before the next one is read.
    if (!is_name(field.name) || is_system_column(field.name) || spec.field(field.name)) {
      error = spec.name + ": invalid or repeated field name \"" + field.name + "\"";
      return false;
    }
    if (!read_type(dict_str(f, "type", "text"), field.type)) {
      error = spec.name + "." + field.name + ": unknown type";
      return false;
    }
    field.required = dict_bool(f, "required");
    field.server_only = dict_bool(f, "server_only");
    if (const Dict* limit = dict_get(f, "max_bytes")) {
      // A limit that is not an integer becomes 0 and so fails the range check below, which takes 1
      // to 1073741824 bytes.
      field.max_bytes = limit->is_number_integer() ? limit->get<int64_t>() : 0;
      if (field.max_bytes < 1 || field.max_bytes > (int64_t{1} << 30) ||
          (field.type != FieldType::TEXT && field.type != FieldType::JSON)) {
        error = spec.name + "." + field.name + ": max_bytes must be a positive size, on a text or JSON field";
        return false;
      }
    }
    spec.fields.push_back(std::move(field));
  }
  if (spec.auth && !spec.field(USERNAME_FIELD)) {
    error = spec.name + ": an account collection needs a username field";
    return false;
  }
  if (!read_column_sets(spec, entry, "unique", spec.unique, error)) return false;
  if (!read_column_sets(spec, entry, "indexes", spec.indexes, error)) return false;
  Dict rules = dict_object(entry, "rules");
  // The chain stops at the first unknown rule, so `error` names that one.
  if (!read_rule(rules, "list", spec.rules.list, error) || !read_rule(rules, "view", spec.rules.view, error) ||
      !read_rule(rules, "create", spec.rules.create, error) || !read_rule(rules, "update", spec.rules.update, error) ||
      !read_rule(rules, "delete", spec.rules.remove, error))
    return false;
  for (const auto& path : dict_array(entry, "foreign_fields")) {
    std::string text = to_str(path);
    // A path may reach inside a JSON field; only its first part is checked against the declared
    // fields, not the keys below it.
    if (!resolve_field(spec, text)) {
      error = spec.name + ": foreign_fields names an unknown path \"" + text + "\"";
      return false;
    }
    spec.foreign_fields.push_back(text);
  }
  spec.identity_field = dict_str(entry, "identity_field");
  if (!spec.identity_field.empty()) {
    const FieldSpec* f = spec.field(spec.identity_field);
    if (!f || f->type != FieldType::TEXT) {
      error = spec.name + ": identity_field must name a text field";
      return false;
    }
  }
  _collections.push_back(std::move(spec));
  return true;
}

// The old list is gone before the text is parsed, and a refusal midway keeps the entries added so
// far without the built-in collections. After false the schema must not be used.
bool Schema::load(std::string_view json_text, std::string& error) {
  _collections.clear();
  Dict doc;
  std::string parse_error;
  if (!parse_json(json_text, doc, &parse_error) || !doc.is_object()) {
    error = "schema is not a JSON object: " + parse_error;
    return false;
  }
  for (const auto& entry : dict_array(doc, "collections"))
    if (!add(entry, error)) return false;

  // The administrators' accounts are built in, so that no schema edit can
  // open them up.
  CollectionSpec admins;
  admins.name = std::string(ADMINS_COLLECTION);
  admins.auth = true;
  admins.fields.push_back({std::string(ADMIN_IDENTITY_FIELD), FieldType::TEXT, true, false});
  admins.unique.push_back({std::string(ADMIN_IDENTITY_FIELD)});
  _collections.push_back(std::move(admins));

  // Sign-in counts of servers sharing a database; no rule lets a client in.
  CollectionSpec windows;
  windows.name = std::string(SIGN_IN_WINDOWS_COLLECTION);
  windows.fields = {{std::string(SIGN_IN_KEY_FIELD), FieldType::TEXT, true, true},
                    {"failures", FieldType::NUMBER, false, true},
                    {"started", FieldType::NUMBER, false, true},
                    {"locked_until", FieldType::NUMBER, false, true},
                    {"lockouts", FieldType::NUMBER, false, true}};
  windows.unique.push_back({std::string(SIGN_IN_KEY_FIELD)});
  // The copy has to be taken before `windows` is moved into the list below; both collections share
  // the same columns and unique key.
  CollectionSpec run_logs = windows;
  run_logs.name = std::string(RUN_LOG_WINDOWS_COLLECTION);
  _collections.push_back(std::move(windows));
  _collections.push_back(std::move(run_logs));
  return true;
}

// The pointer leads into the list itself, so a later add or load may leave it dangling.
const CollectionSpec* Schema::find(std::string_view name) const {
  for (const auto& c : _collections)
    if (c.name == name) return &c;
  return nullptr;
}

// With a JSON field `entry`, "entry.stats.wins" gives the column `entry` and the JSON path
// "$.stats.wins"; plain "entry" gives an empty JSON path. An unknown field gives nullopt.
std::optional<FieldRef> resolve_field(const CollectionSpec& spec, std::string_view path) {
  if (!is_field_path(path)) return std::nullopt;
  std::vector<std::string> parts = split_path(path);
  // These columns are in no spec's field list, so they are matched by hand, and only when they
  // stand alone: "created.x" finds no field and is refused.
  if (parts.size() == 1 && (parts[0] == "id" || parts[0] == "created" || parts[0] == "updated"))
    return FieldRef{parts[0], "", FieldType::TEXT, true};
  const FieldSpec* field = spec.field(parts[0]);
  if (!field) return std::nullopt;
  FieldRef ref{field->name, "", field->type, false};
  if (parts.size() == 1) return ref;
  // Only JSON has anything below the column, so a dotted path on a text, number or bool field is
  // refused.
  if (field->type != FieldType::JSON) return std::nullopt;
  ref.json_path = "$";
  for (size_t i = 1; i < parts.size(); ++i) ref.json_path += "." + parts[i];
  return ref;
}

}  // namespace kelvari::server

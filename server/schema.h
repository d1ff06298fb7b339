#pragma once
// The collections the server keeps: their fields, uniqueness, indexes and who
// may list, view, create, update and delete their rows. Loaded from one JSON
// schema file (the built-in one unless the configuration names another).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari::server {

enum class FieldType { TEXT, NUMBER, BOOL, JSON };

struct FieldSpec {
  std::string name;
  FieldType type = FieldType::TEXT;
  bool required = false;
  // Written only by administrators and by the server itself.
  bool server_only = false;
  // The largest value a client may write, in bytes (a text's own, a JSON
  // value's as written out); 0: none for texts, the server's default for JSON.
  int64_t max_bytes = 0;
};

// Who may perform an operation. Administrators may always.
enum class AccessRule {
  PUBLIC,  // anyone, with or without a token
  AUTH,    // any signed-in account
  OWNER,   // a signed-in account, and only on the rows it owns
  ADMIN,   // administrators only
};

struct AccessRules {
  AccessRule list = AccessRule::ADMIN;
  AccessRule view = AccessRule::ADMIN;
  AccessRule create = AccessRule::ADMIN;
  AccessRule update = AccessRule::ADMIN;
  AccessRule remove = AccessRule::ADMIN;
};

struct CollectionSpec {
  std::string name;
  bool auth = false;  // an account collection with password sign-in
  std::vector<FieldSpec> fields;
  std::vector<std::vector<std::string>> unique;   // column sets that must be unique
  std::vector<std::vector<std::string>> indexes;  // plain indexes
  AccessRules rules;
  // At most one row (the server configuration row).
  bool single_row = false;
  // Rows whose owner is someone else show only these paths (nested paths
  // allowed) to non-administrators, and only these may be filtered or sorted
  // on by them. Empty: every visible field.
  std::vector<std::string> foreign_fields;
  // The field that carries the game's user id of the owner, checked against
  // the signed-in account on every write ("" for none).
  std::string identity_field;

  const FieldSpec* field(std::string_view field_name) const;
  bool is_owned() const;  // rows carry an owner account
  // Whether rows may belong to a player (one may create them, or a rule looks
  // at the owner): only then is anything ever looked up by its owner.
  bool players_own_rows() const;
};

// Columns every row has besides its fields.
inline constexpr std::string_view OWNER_COLUMN = "owner";
inline constexpr std::string_view PASSWORD_COLUMN = "password_hash";
// An account's token generation: each token names the one it was issued in,
// and a refresh or a sign-out moves it on, which ends the tokens before.
inline constexpr std::string_view TOKEN_GENERATION_COLUMN = "token_generation";
// When a refresh last moved it (Unix seconds; 0 after a sign-out): requests
// already under way with the replaced token are answered a little longer.
inline constexpr std::string_view TOKEN_ROTATED_COLUMN = "token_rotated";
inline constexpr std::string_view USERNAME_FIELD = "username";
// Game user ids holding this mark belong to generated bot boards, never to a player account.
inline constexpr std::string_view BOT_ID_MARK = "bot_";
inline constexpr std::string_view ADMINS_COLLECTION = "_admins";
inline constexpr std::string_view ADMIN_IDENTITY_FIELD = "email";
// Where servers sharing one database keep their sign-in counts.
inline constexpr std::string_view SIGN_IN_WINDOWS_COLLECTION = "_sign_in_windows";
inline constexpr std::string_view SIGN_IN_KEY_FIELD = "window_key";
// Where they keep the run logs each account sent lately, in windows of the same form.
inline constexpr std::string_view RUN_LOG_WINDOWS_COLLECTION = "_run_log_windows";

class Schema {
 public:
  // Reads the schema text; on failure answers false and describes the fault.
  bool load(std::string_view json_text, std::string& error);
  const CollectionSpec* find(std::string_view name) const;
  const std::vector<CollectionSpec>& collections() const { return _collections; }

 private:
  bool add(const Dict& entry, std::string& error);
  std::vector<CollectionSpec> _collections;
};

// The schema compiled into the server.
std::string_view builtin_schema_text();

// What a dotted path names in a collection: a system column (id, created,
// updated), a field, or a path inside a JSON field.
struct FieldRef {
  std::string column;     // the schema's own column name
  std::string json_path;  // "$.a.b" inside a JSON column, "" for the column itself
  FieldType type = FieldType::TEXT;
  bool system = false;
};
std::optional<FieldRef> resolve_field(const CollectionSpec& spec, std::string_view path);

}  // namespace kelvari::server

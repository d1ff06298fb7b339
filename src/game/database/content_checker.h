#pragma once
// The content checker: proves that the packaged content hangs together.
// Besides every problem the database met while loading, it checks that every
// script a record names is a registered class, that every id a script quotes
// names a record, that tier prefixes of folders and files ("t3_...") match the
// records' tiers, that evolution lines and merge groups name species of one
// line in one folder, that every trinket belongs to sets, that every translation
// key a record or the code uses exists in English, and that every language
// holds every English text with the same placeholders and markup tags, and a
// text that shows a count in each plural form its language needs; the texts
// the code fills by fixed names hold exactly those names and no printf
// directive; and that every trainer has both portrait centres. With the
// picture check on, it also proves that every picture named exists and nothing
// under art/ is left over; given what the rules draw, that every event and
// species is reached by a rule.
// The shipped content has no problem.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/files.h"
#include "game/database/effect_scene_source.h"

namespace kelvari {

class GameDatabase;

struct ContentCheckOptions {
  // The translation tables; "<content root>/translations" when empty.
  fs::path translations_dir;
  // Whether every supported language must have its tables (the shipped
  // content); off, only the languages that have a table are held to English.
  bool every_language = false;
  // Source files whose quoted translation keys must exist; not scanned when empty.
  fs::path source_dir;
  // Whether a passive script name is registered; passive scripts go unchecked
  // until the passive classes provide it.
  std::function<bool(std::string_view)> passive_script_exists;
  // Checks one effect scene a record or an ability names (a scene file of the
  // effects' node classes): its problems, none when it serves. Only the
  // presentation knows those classes, so it provides this; without it the
  // scenes go unchecked.
  std::function<std::vector<std::string>(const std::string& path, EffectSceneKind kind)> check_effect_scene;
  // Whether every picture the records and the art request list name exists,
  // and every file under art/ is named by one of them.
  bool check_pictures = false;
  // What the rules draw, so that every event and species can be shown to be
  // reached by one; no such check when unset. The content database knows no
  // rules: the caller fills this from them.
  struct Reach {
    std::vector<int> event_tiers;  // the tiers of the events the rounds draw
    std::vector<int> shop_tiers;   // the species tiers a shop of a playable set offers
  };
  std::optional<Reach> reach;
};

// A picture a record names.
struct NamedPicture {
  std::string path;         // relative to the content folder
  std::string record_kind;  // "species", "item", "trinket", "trainer", "type", "event", "badge_case"
  std::string field;        // "texture", "shiny_data.texture", "icon", ...
  std::string id;
  std::string source;  // the record's file
  int tier = 0;        // items and trinkets
};

// Every picture the loaded records name, in record order.
std::vector<NamedPicture> named_pictures(const GameDatabase& db);

// The pictures the art request list ("art/requests.json") names; problems with
// the list itself go to `problems` when given.
std::vector<std::string> requested_pictures(const fs::path& content_root, std::vector<std::string>* problems = nullptr);

// Every problem found, one line each ("path: message").
std::vector<std::string> check_content(const GameDatabase& db, const ContentCheckOptions& options = {});

// A text the code fills by name with exactly these placeholders (sorted).
struct FixedPlaceholders {
  std::string key;
  std::vector<std::string> placeholders;
};
// The battle recap's texts: English and every language must hold exactly
// their placeholders and no printf directive.
const std::vector<FixedPlaceholders>& texts_with_fixed_placeholders();
// The printf directives of a text ("%s", "%d", "%n", "%%", "%5.2f"), in order.
std::vector<std::string> printf_directives_of(std::string_view text);

// The "{name}" placeholders of a text, sorted and without repeats.
std::vector<std::string> placeholders_of(std::string_view text);
// The markup tags of a text ("[b]", "[/color]", "[color=#ff0000]"), sorted,
// each as often as it stands.
std::vector<std::string> markup_tags_of(std::string_view text);

}  // namespace kelvari

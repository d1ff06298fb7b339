/*
 * Checks the loaded game database for mistakes in the content and returns each one as a line of
 * text that starts with the place it was found. check_content runs a Checker, whose checks walk
 * the records and append to one shared list of problems. The record checks also collect the
 * translation keys they meet, and the translation check compares these with the English table
 * afterwards, so it has to run after them. The free functions at the end pull placeholders, printf
 * directives and markup tags out of texts and list the pictures that records and requests name;
 * the Checker builds on them. Pictures and reachability are checked only when the options ask for
 * it.
 */
#include "game/database/content_checker.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/translation.h"
#include "game/database/evolution_source.h"
#include "game/database/game_database.h"
#include "game/database/quoted_ids.h"
#include "game/model/ability.h"
#include "game/model/event_option.h"
#include "game/model/item_effect.h"
#include "game/model/monster_instance.h"

namespace kelvari {

namespace {

// Serves a single run: it keeps references to the database and the options, so both must outlive
// it, and run() moves the list of problems out at the end.
class Checker {
 public:
  Checker(const GameDatabase& db, const ContentCheckOptions& options) : _db(db), _options(options) {}

  std::vector<std::string> run() {
    // Problems met while loading come first, so a record that failed to load is explained before
    // the checks that stumble over its absence.
    for (const std::string& p : _db.load_problems()) _problems.push_back(p);
    check_species();
    check_items();
    check_trinkets_and_trainers();
    check_events();
    check_named_records();
    check_quoted_ids();
    // Has to stay behind every check that calls need_key: a key collected after this point would
    // never be compared with English.
    check_translations();
    if (_options.check_pictures) check_pictures();
    if (_options.reach) check_reach(*_options.reach);
    return std::move(_problems);
  }

 private:
  // The database finds the file by the record's address, so callers pass the record itself
  // (`s.get()` or `&species`), not the address of a reference that holds it.
  std::string where(const void* record) const {
    const std::string path = _db.source_of(record);
    return path.empty() ? std::string("(unknown file)") : path;
  }
  void problem(const std::string& at, const std::string& message) { _problems.push_back(at + ": " + message); }
  // Only an empty required key is reported here. A key that is present is stored with its place
  // and looked up in English later, so an optional key is held to the table too once it is set.
  void need_key(const void* record, const std::string& field, const std::string& key, bool required = true) {
    if (key.empty()) {
      if (required) problem(where(record), "field '" + field + "' is missing");
      return;
    }
    _keys.push_back({key, where(record) + ": field '" + field + "'"});
  }

  // A "t<N>_" prefix on the innermost folder or file of a record's path declares
  // its tier. For species it is the base species' folder, so only the record
  // the folder is named after is held to it (evolved forms may differ).
  void check_tier_prefix(const void* record, int tier, const std::string& id, bool species) {
    // The path is searched from the file name outwards, and the first part with a prefix decides.
    // For a file "t2_foo/foo.json" the stem has no prefix, the folder declares tier 2, and a
    // record of tier 3 is reported. A path without any prefix passes.
    const fs::path path(_db.source_of(record));
    std::vector<std::string> parts;
    for (const auto& part : path.parent_path()) parts.push_back(part.string());
    parts.push_back(path.stem().string());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      const std::string& part = *it;
      if (part.size() < 4 || part[0] != 't' || part[1] < '1' || part[1] > '6' || part[2] != '_') continue;
      const int declared = part[1] - '0';
      // For species the rest of the folder name must be the id: in "t2_foo" the record "foo" is
      // held to tier 2, while an evolved form "bar" in the same folder ends the search unchecked.
      if (species && part.substr(3) != id) return;
      if (declared != tier)
        problem(where(record), "tier " + std::to_string(tier) + " does not match the prefix of '" + part + "'");
      return;
    }
  }

  // True if any folder or the file itself has a name starting with "e_".
  // check_trinkets_and_trainers uses this to let such trinkets go without sets.
  static bool exclusive(const std::string& path) {
    for (const auto& part : fs::path(path))
      if (part.string().rfind("e_", 0) == 0) return true;
    return false;
  }

  // Only an instance can tell which effect scenes and which evolution a script names, so the
  // ability is created here. An unregistered script is reported first and ends the check, before
  // anything is made from it.
  void check_ability(const MonsterSpeciesData& species, const std::string& field, const std::string& script) {
    if (script.empty()) return;
    if (!AbilityRegistry::instance().contains(script)) {
      problem(where(&species), "field '" + field + "' names unregistered ability script '" + script + "'");
      return;
    }
    auto ability = make_behaviour<Ability>(script);
    // Both interfaces are optional: an ability that does not implement one of them has nothing to
    // check there.
    if (const auto* scenes = dynamic_cast<const EffectSceneSource*>(ability.get()))
      for (const NamedEffectScene& scene : scenes->effect_scenes())
        check_scene(&species, "ability script '" + script + "' " + scene.field, scene.path, scene.kind);
    const auto* evolves = dynamic_cast<const EvolutionSource*>(ability.get());
    if (evolves == nullptr) return;
    const std::string target = evolves->evolution_target_id();
    if (target.empty()) return;
    if (!_db.get_species_by_id(target)) {
      problem(where(&species), "ability script '" + script + "' evolves into unknown species '" + target + "'");
      return;
    }
    // The evolved form counts as its line's base in the collection and the
    // shop, which only its own record can tell the database.
    const std::string line = _db.get_base_species_id(species.id);
    // If species a evolves into b and b leaves out its base, b would count as a line of its own.
    // The message therefore names the value b's own record needs.
    if (_db.get_base_species_id(target) != line)
      problem(where(&species), "ability script '" + script + "' evolves into '" + target +
                                   "', whose field 'base_species' should be '" + line + "'");
  }

  // The check itself is a callback from the options, which returns one text for each problem of
  // the scene. Without a callback, or with an empty path, nothing is checked.
  void check_scene(const void* record, const std::string& field, const std::string& path, EffectSceneKind kind) {
    if (path.empty() || !_options.check_effect_scene) return;
    for (const std::string& p : _options.check_effect_scene(path, kind))
      problem(where(record), field + " names effect scene '" + path + "': " + p);
  }

  void check_species() {
    // The sizes are counted over all species before the first one is checked, because
    // check_merge_group needs the full count even for the first record.
    std::map<std::string, int> group_sizes;
    for (const SpeciesRef& s : _db.species_db) ++group_sizes[_db.get_merge_group_id(s->id)];
    for (const SpeciesRef& s : _db.species_db) {
      check_scene(s.get(), "field 'override_swing_fx'", s->override_swing_fx, EffectSceneKind::SWING);
      check_scene(s.get(), "field 'override_hit_fx'", s->override_hit_fx, EffectSceneKind::HIT);
      check_scene(s.get(), "field 'override_projectile'", s->override_projectile, EffectSceneKind::PROJECTILE);
      check_scene(s.get(), "field 'override_projectile_hit_fx'", s->override_projectile_hit_fx,
                  EffectSceneKind::HIT);
      need_key(s.get(), "name_key", s->name_key);
      check_tier_prefix(s.get(), s->tier, s->id, true);
      check_ability(*s, "ability_script", s->ability_script);
      // A shiny form can have its own ability script, which gets the same checks and is reported
      // under its own field name.
      if (s->shiny_data) check_ability(*s, "shiny_data.ability_script", s->shiny_data->ability_script);
      check_line(*s);
      check_merge_group(*s, group_sizes);
    }
  }

  // A line has one base, which starts it and whose folder holds every form.
  void check_line(const MonsterSpeciesData& s) {
    // An empty base means the species starts its line. The tests form one chain, so only the first
    // mismatch is reported: itself as base, an unknown base, a base that is a form itself, then a
    // file outside the base's folder.
    if (s.base_species.empty()) return;
    const SpeciesRef base = _db.get_species_by_id(s.base_species);
    if (s.base_species == s.id) {
      problem(where(&s), "field 'base_species' names the species itself: leave it out");
    } else if (!base) {
      problem(where(&s), "field 'base_species' names unknown species '" + s.base_species + "'");
    } else if (!base->base_species.empty()) {
      problem(where(&s), "field 'base_species' names '" + base->id + "', which is a form of '" + base->base_species +
                             "': name the species the line starts from");
    } else if (fs::path(where(&s)).parent_path() != fs::path(where(base.get())).parent_path()) {
      problem(where(&s), "lies outside the folder of its base species '" + base->id + "'");
    }
  }

  void check_merge_group(const MonsterSpeciesData& s, const std::map<std::string, int>& group_sizes) {
    // A species that names itself, or nothing, is its own group and skips these tests. Otherwise
    // the named root must exist and must not merge elsewhere: if a names b and b names c, a is
    // reported, because groups do not chain.
    if (!s.merge_group.empty() && s.merge_group != s.id) {
      const SpeciesRef root = _db.get_species_by_id(s.merge_group);
      if (!root) {
        problem(where(&s), "field 'merge_group' names unknown species '" + s.merge_group + "'");
        return;
      }
      if (!root->merge_group.empty() && root->merge_group != root->id) {
        problem(where(&s), "field 'merge_group' names '" + root->id + "', which merges into '" + root->merge_group +
                               "': name the group itself");
        return;
      }
      if (_db.get_base_species_id(root->id) != _db.get_base_species_id(s.id))
        problem(where(&s), "field 'merge_group' names '" + root->id + "', which is not of its line");
    }
    const auto size = group_sizes.find(_db.get_merge_group_id(s.id));
    // The rank picks a survivor among merging species, so it needs a group of at least two. The
    // size includes the species itself, which is why 1 means that it is alone.
    if (s.merge_survivor_rank > 0 && (size == group_sizes.end() || size->second < 2))
      problem(where(&s), "field 'merge_survivor_rank' is set, but no other species merges with it");
  }

  void check_items() {
    for (const ItemRef& item : _db.items_db) {
      need_key(item.get(), "name_key", item->name_key);
      check_tier_prefix(item.get(), item->tier, item->id, false);
      if (!item->effect_script.empty() && !ItemEffectRegistry::instance().contains(item->effect_script))
        problem(where(item.get()),
                "field 'effect_script' names unregistered item effect '" + item->effect_script + "'");
    }
  }

  // Unlike an item's effect script or a species' ability script, an empty passive is reported.
  // Whether a given name is registered is asked only when the options bring the callback for it.
  void check_passive(const void* record, const std::string& script) {
    if (script.empty()) {
      problem(where(record), "field 'passive_script' is missing: every trinket and trainer names its passive");
      return;
    }
    if (_options.passive_script_exists && !_options.passive_script_exists(script))
      problem(where(record), "field 'passive_script' names unregistered passive '" + script + "'");
  }

  void check_trinkets_and_trainers() {
    for (const TrinketRef& t : _db.trinkets_db) {
      need_key(t.get(), "name_key", t->name_key);
      check_tier_prefix(t.get(), t->tier, t->id, false);
      check_passive(t.get(), t->passive_script);
      // Only a trinket outside the "e_" folders needs a set; an exclusive one may leave the field
      // empty.
      if (t->sets.empty() && !exclusive(_db.source_of(t.get())))
        problem(where(t.get()), "field 'sets' is empty: the trinket would never be offered");
    }
    for (const TrainerRef& t : _db.trainers_db) {
      need_key(t.get(), "name_string", t->name_string);
      // The label is optional, so leaving it out is no problem, but a label that is set must exist
      // in English like any other key.
      need_key(t.get(), "shop_button_label_key", t->shop_button_label_key, false);
      check_passive(t.get(), t->passive_script);
      // Without its centres a face is cut from the top of the picture, where
      // the trainer's hair or hat usually is.
      if (t->mugshot_center == TrainerData::UNSET)
        problem(where(t.get()), "field 'mugshot_center' is missing: the large portrait has no centre to be cut around");
      if (t->badge_center == TrainerData::UNSET)
        problem(where(t.get()), "field 'badge_center' is missing: the small portrait has no centre to be cut around");
    }
  }

  void check_events() {
    for (const EventRef& e : _db.events_db) {
      need_key(e.get(), "description_key", e->description_key);
      check_tier_prefix(e.get(), e->tier, e->id, false);
      for (size_t i = 0; i < e->options.size(); ++i) {
        const std::string& script = e->options[i].option_script;
        if (!script.empty() && !EventOptionRegistry::instance().contains(script))
          problem(where(e.get()), "field 'options[" + std::to_string(i) +
                                      "].option_script' names unregistered option '" + script + "'");
        // The option checks its own settings against the database and returns plain texts. The
        // file, the option's index and the field name are put in front here, so a text should read
        // on from "field 'options[0].settings'".
        if (auto option = EventOption::make(script, e->options[i].settings)) {
          std::vector<std::string> found;
          option->check_settings(_db, found);
          for (const std::string& text : found)
            problem(where(e.get()), "field 'options[" + std::to_string(i) + "].settings' " + text);
        }
      }
    }
  }

  // These records have only texts to check. Apart from empty fields nothing is reported here; the
  // keys wait in `_keys` for the translation check.
  void check_named_records() {
    for (const SetRef& s : _db.sets_db) need_key(s.get(), "name_key", s->name_key);
    for (const TypeRef& t : _db.type_db) need_key(t.get(), "name_key", t->name_key);
    for (const KeywordRef& k : _db.keywords_db) {
      need_key(k.get(), "name_key", k->name_key);
      need_key(k.get(), "description_key", k->description_key);
    }
    for (const BadgeCaseRef& b : _db.badge_cases_db) {
      need_key(b.get(), "name_key", b->name_key);
      need_key(b.get(), "description_key", b->description_key);
    }
  }

  void check_quoted_ids() {
    for (const QuotedId& q : quoted_ids()) {
      // Starts as false, so a kind without a case in the switch is reported as unknown instead of
      // passing unnoticed. A new record kind needs its own lookup here.
      bool found = false;
      switch (q.kind) {
        case RecordKind::SPECIES:
          found = _db.get_species_by_id(q.id) != nullptr;
          break;
        case RecordKind::ITEM:
          found = _db.get_item_by_id(q.id) != nullptr;
          break;
        case RecordKind::SET:
          found = _db.get_set_by_id(q.id) != nullptr;
          break;
        case RecordKind::BADGE_CASE:
          found = _db.get_badge_case_by_id(q.id) != nullptr;
          break;
        case RecordKind::TRAINER:
          found = _db.get_trainer_by_id(q.id) != nullptr;
          break;
        case RecordKind::TRINKET:
          found = _db.get_trinket_by_id(q.id) != nullptr;
          break;
        case RecordKind::TYPE:
          found = _db.get_type_by_id(q.id) != nullptr;
          break;
        case RecordKind::EVENT:
          found = _db.get_event_by_id(q.id) != nullptr;
          break;
        case RecordKind::KEYWORD:
          found = _db.get_keyword_by_id(q.id) != nullptr;
          break;
      }
      if (!found) problem(q.where, "quotes unknown " + std::string(record_kind_text(q.kind)) + " '" + q.id + "'");
    }
  }

  void check_translations() {
    const fs::path dir =
        _options.translations_dir.empty() ? _db.content_root() / "translations" : _options.translations_dir;
    Dict english;
    // Every later test compares with English, so without a readable main table the translation
    // check ends after this one problem.
    if (!read_json_file(dir / "en.json", english, "ContentChecker") || !english.is_object()) {
      problem((dir / "en.json").generic_string(), "the English table is missing or unreadable");
      return;
    }
    // English is its main table and the per-area tables of en/ over it, as the
    // game loads them.
    const fs::path english_areas = dir / "en";
    for (const fs::path& file : list_files_sorted(english_areas, ".json")) {
      Dict area;
      if (!read_json_file(file, area, "ContentChecker") || !area.is_object()) {
        problem("translations/" + fs::relative(file, dir).generic_string(), "is not a table of texts");
        continue;
      }
      // A key in an area table replaces the same key of the main table, and among area tables the
      // one read last wins.
      for (const auto& [key, text] : area.items()) english[key] = text;
    }
    for (const auto& [key, where] : _keys)
      if (!english.contains(key))
        _problems.push_back(where + " names translation key '" + key + "', which English lacks");
    // Looks only at texts English has; a fixed key it lacks is not reported by this loop. The
    // tables are already merged at this point, so the problem names en.json even if the text
    // stands in an area table.
    for (const FixedPlaceholders& fixed : texts_with_fixed_placeholders())
      if (const Dict* text = dict_get(english, fixed.key); text && text->is_string())
        check_fixed_placeholders("translations/en.json", fixed, text->get<std::string>());
    if (!_options.source_dir.empty()) check_code_keys(english);
    // A language is its main table and its area tables, like English; each
    // key is checked where it stands, completeness over the whole language.
    std::map<std::string, std::map<std::string, std::string>> languages;  // locale -> key -> file
    for (const fs::path& file : list_files_sorted(dir, ".json")) {
      const std::string relative = fs::relative(file, dir).generic_string();
      if (relative == "en.json" || relative.rfind("en/", 0) == 0) continue;
      // The locale is what stands before the first slash or dot, so "ru.json" and "ru/shop.json"
      // both belong to "ru" and their keys are gathered together.
      const std::string locale = relative.substr(0, relative.find_first_of("/."));
      const std::string name = "translations/" + relative;
      if (std::find(SUPPORTED_LOCALES.begin(), SUPPORTED_LOCALES.end(), locale) == SUPPORTED_LOCALES.end()) {
        problem(name, "is not a table of a language the game offers");
        continue;
      }
      Dict table;
      if (!read_json_file(file, table, "ContentChecker") || !table.is_object()) {
        problem(name, "is not a table of texts");
        continue;
      }
      auto& keys = languages[locale];
      for (const auto& [key, text] : table.items()) {
        // The key counts as present even if its text is then reported, so one bad text does not
        // also show up as a lacking key. If two files hold the key, the first file is kept.
        keys.emplace(key, name);
        check_translated_text(name, locale, english, key, text);
      }
    }
    for (std::string_view supported : SUPPORTED_LOCALES) {
      const std::string locale(supported);
      if (locale == "en") continue;
      const auto found = languages.find(locale);
      if (found == languages.end()) {
        // A language without any table is a problem only if the options demand every language. One
        // that has at least one readable table is always checked for completeness.
        if (_options.every_language) problem("translations/" + locale + ".json", "is missing: the game offers " + locale);
        continue;
      }
      check_complete(locale, english, found->second);
    }
  }

  // Holds one translated text against its English source. An unknown key or a value that is not a
  // text ends the check, since the comparisons that follow need two texts.
  void check_translated_text(const std::string& name, const std::string& locale, const Dict& english,
                             const std::string& key, const Dict& text) {
    const Dict* source = english_source(english, key);
    if (source == nullptr) {
      problem(name, "key '" + key + "' is not in English");
      return;
    }
    if (!text.is_string()) {
      problem(name, "key '" + key + "' is not a text");
      return;
    }
    const std::string theirs_text = text.get<std::string>();
    const std::string ours_text = to_str(*source);
    // The names come back sorted and without repeats, so a translation may reorder or repeat its
    // placeholders. Only a name that was added, lost or changed is reported.
    const auto theirs = placeholders_of(theirs_text);
    const auto ours = placeholders_of(ours_text);
    if (theirs != ours)
      problem(name, "key '" + key + "' has placeholders " + join(theirs) + ", English has " + join(ours));
    // Tags are compared with their arguments and their number but not their order. Turning "[b]"
    // into "[i]" or dropping one of two "[b]" is reported, while moving a tag to another word is
    // not.
    if (markup_tags_of(theirs_text) != markup_tags_of(ours_text))
      problem(name, "key '" + key + "' changes the markup tags of English");
    for (const FixedPlaceholders& fixed : texts_with_fixed_placeholders())
      if (fixed.key == key) check_fixed_placeholders(name, fixed, theirs_text);
    // Applies only when English has the ".other" form beside the key; without it, a key that ends
    // in ".one" is an ordinary key. A form the language's counts never select would never be
    // shown, so it is reported.
    const size_t dot = key.rfind('.');
    if (dot != std::string::npos && plural_form_named(key.substr(dot + 1)) &&
        dict_has(english, key.substr(0, dot) + ".other")) {
      const auto needed = plural_categories(locale);
      const std::string form = key.substr(dot + 1);
      const bool used = std::any_of(needed.begin(), needed.end(),
                                    [&](PluralCategory c) { return plural_category_name(c) == form; });
      if (!used) problem(name, "key '" + key + "' is a plural form " + locale + " never uses");
    }
  }

  // Every English text, and every plural form the language's counts need of a
  // text that shows a count ("<key>.one" / "<key>.other" in English).
  void check_complete(const std::string& locale, const Dict& english, const std::map<std::string, std::string>& keys) {
    const std::string where = "translations/" + locale;
    // English may hold both "x.one" and "x.other", but the forms of "x" must be asked for once.
    // The set remembers which bases are done, so no lacking form is reported twice.
    std::set<std::string> counted;
    for (const auto& [key, text] : english.items()) {
      const size_t dot = key.rfind('.');
      const bool form = dot != std::string::npos && plural_form_named(key.substr(dot + 1)) &&
                        english.contains(key.substr(0, dot) + ".other");
      if (!form) {
        if (!keys.count(key)) problem(where, "lacks key '" + key + "', which English has");
        continue;
      }
      const std::string base = key.substr(0, dot);
      if (!counted.insert(base).second) continue;
      // The language's own categories decide, not the English forms. If they are one, few and
      // many, then "x.one", "x.few" and "x.many" are needed, whichever forms English has.
      for (PluralCategory category : plural_categories(locale)) {
        const std::string needed = base + "." + std::string(plural_category_name(category));
        if (!keys.count(needed)) problem(where, "lacks the plural form '" + needed + "' its counts need");
      }
    }
  }

  // The code fills these texts by name with exactly their placeholders; a
  // printf directive left in one would show as it stands, and another
  // placeholder would never be filled.
  void check_fixed_placeholders(const std::string& name, const FixedPlaceholders& fixed, const std::string& text) {
    // The list is compared as a whole, order included. It works because placeholders_of returns
    // sorted names, so the expected names must be written in sorted order as well.
    const auto found = placeholders_of(text);
    if (found != fixed.placeholders)
      problem(name, "key '" + fixed.key + "' must hold exactly " + join(fixed.placeholders) + ", not " + join(found));
    for (const std::string& directive : printf_directives_of(text))
      problem(name, "key '" + fixed.key + "' holds the printf directive '" + directive +
                        "'; its numbers are filled by name");
  }

  // Only these four endings count as plural forms. A key with any other last part is treated as an
  // ordinary text everywhere in this check.
  static bool plural_form_named(const std::string& form) {
    return form == "one" || form == "few" || form == "many" || form == "other";
  }

  // The English text a translated key answers to. A text that shows a count
  // may have plural forms English lacks (Russian "few" and "many"); they
  // answer to English's "other" form.
  static const Dict* english_source(const Dict& english, const std::string& key) {
    // An exact match goes first, so "x.one" answers to English's own "x.one". Only when that is
    // absent does a plural ending fall back: "x.few" answers to "x.other". Null means English has
    // no source for the key.
    if (const Dict* v = dict_get(english, key)) return v;
    const size_t dot = key.rfind('.');
    if (dot == std::string::npos) return nullptr;
    if (!plural_form_named(key.substr(dot + 1))) return nullptr;
    return dict_get(english, key.substr(0, dot) + ".other");
  }

  // Writes the names as they stand in a text: amount and status become "[{amount}, {status}]", and
  // an empty list becomes "[]".
  static std::string join(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", {" : "{") + names[i] + "}";
    return out + "]";
  }

  // Every string literal of the code that reads as a translation key of a
  // namespace English uses ("ui.", "monster.", ...) must exist in English.
  void check_code_keys(const Dict& english) {
    // A namespace is the part of an English key before its first dot. The code's literals are
    // measured against this set, so text with dots that starts with some other word is not taken
    // for a key.
    std::set<std::string> namespaces;
    for (const auto& [key, value] : english.items()) namespaces.insert(key.substr(0, key.find('.')));
    for (const fs::path& file : list_files_sorted(_options.source_dir)) {
      const std::string ext = file.extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::optional<std::string> text = read_text_file(file);
      if (!text) continue;
      // The path is taken relative to the parent of the source folder, so the reported name still
      // begins with the folder's own name.
      const std::string rel = fs::relative(file, _options.source_dir.parent_path()).generic_string();
      // A literal also passes if English has it with ".other", because code names a counted text
      // by its base and not by a form.
      for (const std::string& literal : string_literals(*text))
        if (looks_like_key(literal, namespaces) && !english.contains(literal) && !english.contains(literal + ".other"))
          problem(rel, "uses translation key '" + literal + "', which English lacks");
    }
  }

  // A key starts with a lowercase letter, holds only lowercase letters, digits, underscores and
  // single dots, and has at least one dot. A literal ending in a dot is refused, since it is only
  // the front part of a key that is put together later.
  static bool looks_like_key(const std::string& s, const std::set<std::string>& namespaces) {
    if (s.empty() || s.front() < 'a' || s.front() > 'z' || s.back() == '.') return false;
    bool dot = false;
    char prev = 0;
    for (char c : s) {
      const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      if (c == '.') {
        if (prev == '.') return false;
        dot = true;
      } else if (!word) {
        return false;
      }
      prev = c;
    }
    // Asked last, when the form is already right: with the namespace "ui" known, "ui.start" is a
    // key, while "foo.start" is not.
    return dot && namespaces.count(s.substr(0, s.find('.'))) != 0;
  }

  // The plain string literals of a C++ source, comments skipped.
  static std::vector<std::string> string_literals(const std::string& src) {
    std::vector<std::string> out;
    for (size_t i = 0; i < src.size(); ++i) {
      const char c = src[i];
      if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
        // Jumps to the line's end, so quotes inside a comment open no literal. A comment that runs
        // to the end of the source finishes the scan.
        i = src.find('\n', i);
        if (i == std::string::npos) break;
      } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
        i = src.find("*/", i + 2);
        if (i == std::string::npos) break;
        // find stops at the star; this step moves to the slash, and the loop's own increment moves
        // past it.
        ++i;
      } else if (c == '\'') {
        // Character literals are skipped as a whole, because the quote in '"' would otherwise open
        // a string. A backslash also skips the character after it, so '\'' does not end early.
        for (++i; i < src.size() && src[i] != '\''; ++i)
          if (src[i] == '\\') ++i;
      } else if (c == '"') {
        std::string literal;
        for (++i; i < src.size() && src[i] != '"'; ++i) {
          // An escaped character is taken together with its backslash, so \" does not close the
          // literal. The backslash stays in the result, and looks_like_key then turns such a
          // literal down.
          if (src[i] == '\\' && i + 1 < src.size()) literal += src[i++];
          literal += src[i];
        }
        out.push_back(std::move(literal));
      }
    }
    return out;
  }

  // Pictures are generated into art/ and committed; a record naming a missing
  // one shows nothing in the game, and a file nothing names is dead weight.
  void check_pictures() {
    // Works in both directions: each named picture must exist, and each file under art/ must be
    // named. `named` gathers the paths of records and requests before the folder is walked.
    const fs::path& root = _db.content_root();
    std::set<std::string> named;
    for (const NamedPicture& p : named_pictures(_db)) {
      named.insert(p.path);
      if (!fs::is_regular_file(root / p.path))
        problem(p.source, "field '" + p.field + "' names '" + p.path + "', which does not exist");
    }
    for (const std::string& path : requested_pictures(root, &_problems)) {
      named.insert(path);
      if (!fs::is_regular_file(root / path)) problem(REQUESTS, "'" + path + "' does not exist");
    }
    for (const fs::path& file : list_files_sorted(root / "art")) {
      // JSON files in the folder, such as the request list itself, are data and not pictures, so
      // they need no one to name them.
      if (file.extension() == ".json") continue;
      // The path uses forward slashes on every platform, since it is compared as text with the
      // paths that records and requests write.
      const std::string path = fs::relative(file, root).generic_string();
      if (!named.contains(path)) problem(path, "no record or picture request names this file");
    }
  }
  static constexpr const char* REQUESTS = "art/requests.json";

  // A record no rule reaches is content nobody meets: an event of a tier no
  // round draws, a species no shop, event or script hands out.
  void check_reach(const ContentCheckOptions::Reach& reach) {
    // An id that scripts quote counts as reached, even if no tier or set would bring it up.
    auto quoted = [](RecordKind kind, const std::string& id) {
      const auto& all = quoted_ids();
      return std::any_of(all.begin(), all.end(), [&](const QuotedId& q) { return q.kind == kind && q.id == id; });
    };
    auto has = [](const std::vector<int>& list, int value) {
      return std::find(list.begin(), list.end(), value) != list.end();
    };
    const std::vector<SetRef> playable = _db.get_picker_sets();
    auto in_playable_set = [&](const SetList& sets) {
      return std::any_of(playable.begin(), playable.end(),
                         [&](const SetRef& set) { return sets_contain(sets, set->id); });
    };

    std::vector<EventRef> drawn;
    for (const EventRef& e : _db.events_db) {
      // Both conditions are needed: a tier some round draws and membership in a playable set. An
      // event that fails here is still drawn if a script quotes it, and otherwise the message says
      // which condition failed, tier first.
      const bool by_round = has(reach.event_tiers, e->tier) && in_playable_set(e->sets);
      if (by_round || quoted(RecordKind::EVENT, e->id)) {
        drawn.push_back(e);
      } else if (!has(reach.event_tiers, e->tier)) {
        problem(where(e.get()), "no rule reaches this event: no round draws tier " + std::to_string(e->tier));
      } else {
        problem(where(e.get()), "no rule reaches this event: it is in no playable set and no script names it");
      }
    }

    // Species spread from what the shop offers, what the drawn events and the
    // scripts name, through what the reached ones grow or hatch into.
    std::set<std::string> reached;
    std::vector<SpeciesRef> todo;
    auto reach_species = [&](const std::string& id) {
      const SpeciesRef s = _db.get_species_by_id(id);
      if (s && reached.insert(s->id).second) todo.push_back(s);
    };
    for (const SpeciesRef& s : _db.species_db)
      if (has(reach.shop_tiers, s->tier) && in_playable_set(s->sets)) reach_species(s->id);
    for (const QuotedId& q : quoted_ids())
      if (q.kind == RecordKind::SPECIES) reach_species(q.id);
    // Only events that are drawn hand out species. One named solely by an event no rule reaches
    // stays unreached and is reported along with it.
    for (const EventRef& e : drawn)
      for (const EventOptionData& option : e->options) named_species(option.settings, reach_species);
    while (!todo.empty()) {
      // The entry is copied and removed before it is expanded, because reach_species appends to
      // the same vector.
      const SpeciesRef s = todo.back();
      todo.pop_back();
      // The shiny form is tried as well, because its own ability script may lead to other species.
      // Without shiny data there is no second form to create.
      for (const bool shiny : {false, true})
        if (!shiny || s->shiny_data) grown_species(*MonsterInstance::create(s, shiny), reach_species);
    }
    for (const SpeciesRef& s : _db.species_db)
      if (!reached.contains(s->id))
        problem(where(s.get()), "no rule reaches this species: no shop, drawn event or script hands it out");
  }

  // The species an event option's settings name ("species": "..."), nested
  // options included.
  static void named_species(const Dict& settings, const std::function<void(const std::string&)>& reach_species) {
    // Walks objects and lists to any depth and picks up every "species" entry that is a string.
    // Other plain values end the recursion, so an id under a different field name is not seen.
    if (settings.is_object()) {
      for (const auto& [key, value] : settings.items()) {
        if (key == "species" && value.is_string()) reach_species(value.get<std::string>());
        named_species(value, reach_species);
      }
    } else if (settings.is_array()) {
      for (const Dict& entry : settings) named_species(entry, reach_species);
    }
  }

  // What an ability turns its creature into: its evolution, or the species it
  // names for the creature (an egg's hatchling).
  static void grown_species(const MonsterInstance& creature,
                            const std::function<void(const std::string&)>& reach_species) {
    // Needs a created creature, because the answer comes from its ability and may depend on the
    // creature. Without an ability it grows into nothing, and both answers are passed on when
    // there are two.
    Ability* ability = creature.ability_instance.get();
    if (!ability) return;
    if (const auto* evolves = dynamic_cast<const EvolutionSource*>(ability))
      reach_species(evolves->evolution_target_id());
    reach_species(ability->get_referenced_species_id(creature));
  }

  const GameDatabase& _db;
  const ContentCheckOptions& _options;
  std::vector<std::string> _problems;
  std::vector<std::pair<std::string, std::string>> _keys;  // key, where it is named
};

}  // namespace

// Returns the names sorted and each one once, which the comparisons rely on. "{count} of {max},
// {count}" gives count and max. Braces around anything but lowercase letters, digits and
// underscores are plain text.
std::vector<std::string> placeholders_of(std::string_view text) {
  std::set<std::string> names;
  // The search goes on right after the opening brace, not after the closing one, so in "{{name}"
  // the inner brace still gets its turn and yields name.
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (plain) names.insert(std::string(name));
  }
  return {names.begin(), names.end()};
}

// When adding an entry, write its placeholders in alphabetical order: they are compared with the
// sorted result of placeholders_of, so {"status", "amount"} would never match.
const std::vector<FixedPlaceholders>& texts_with_fixed_placeholders() {
  static const std::vector<FixedPlaceholders> texts = {
      {"recap.damage", {"value"}},   {"recap.heal", {"value"}},
      {"recap.shield", {"value"}},   {"recap.triggers", {"value"}},
      {"recap.inflict_debuff", {"amount", "status"}},
  };
  return texts;
}

std::vector<std::string> printf_directives_of(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
    size_t j = i + 1;
    // Flags, width and precision (no blank: "50% damage" is a percent sign).
    while (j < text.size() && std::string_view("-+#0123456789.*").find(text[j]) != std::string_view::npos) ++j;
    while (j < text.size() && std::string_view("hlLqjzt").find(text[j]) != std::string_view::npos) ++j;
    // A directive counts only if a conversion letter follows. "%.2f" and "%d" are returned whole,
    // while the sign in "50% damage" meets a blank and is left alone.
    if (j < text.size() && std::string_view("diouxXeEfFgGaAcspn%").find(text[j]) != std::string_view::npos) {
      out.emplace_back(text.substr(i, j - i + 1));
      // Goes on after the directive, so the second sign of "%%" does not start another one.
      i = j;
    }
  }
  return out;
}

// Returns the tags with brackets and arguments, sorted but with repeats kept, so two texts match
// only if they hold the same tags equally often. "[b]x[/b]" gives "[/b]" and "[b]".
std::vector<std::string> markup_tags_of(std::string_view text) {
  std::vector<std::string> tags;
  for (size_t open = text.find('['); open != std::string_view::npos; open = text.find('[', open + 1)) {
    const size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view inside = text.substr(open + 1, close - open - 1);
    // Steps over the slash of a closing tag, so "[/b]" is judged by its name just like "[b]".
    size_t i = inside.empty() || inside[0] != '/' ? 0 : 1;
    const size_t name_start = i;
    while (i < inside.size() && ((inside[i] >= 'a' && inside[i] <= 'z') || inside[i] == '_')) ++i;
    // A tag is a name, and arguments after "=" or a blank; "[3]" or "[Note]" is text.
    if (i == name_start || (i < inside.size() && inside[i] != '=' && inside[i] != ' ')) continue;
    tags.emplace_back(text.substr(open, close - open + 1));
  }
  std::sort(tags.begin(), tags.end());
  return tags;
}

// Lists each picture a record names, with its field and its source file, for check_pictures. A
// field left empty adds no entry, so a record without a picture is not reported there.
std::vector<NamedPicture> named_pictures(const GameDatabase& db) {
  std::vector<NamedPicture> out;
  auto add = [&](const void* record, const std::string& path, const char* kind, const char* field,
                 const std::string& id, int tier = 0) {
    // The source is looked up by the record, so a shiny texture is passed with its species and not
    // with the shiny data. The tier is filled for items and trinkets and stays 0 for the rest.
    if (!path.empty()) out.push_back({path, kind, field, id, db.source_of(record), tier});
  };
  for (const auto& s : db.species_db) {
    add(s.get(), s->texture, "species", "texture", s->id);
    if (s->shiny_data) add(s.get(), s->shiny_data->texture, "species", "shiny_data.texture", s->id);
  }
  for (const auto& i : db.items_db) add(i.get(), i->icon, "item", "icon", i->id, i->tier);
  for (const auto& t : db.trinkets_db) add(t.get(), t->icon, "trinket", "icon", t->id, t->tier);
  for (const auto& t : db.trainers_db) add(t.get(), t->full_sprite, "trainer", "full_sprite", t->id);
  for (const auto& t : db.type_db) add(t.get(), t->bg_texture, "type", "bg_texture", t->id);
  for (const auto& e : db.events_db) add(e.get(), e->scene_texture, "event", "scene_texture", e->id);
  for (const auto& b : db.badge_cases_db) {
    add(b.get(), b->base_texture, "badge_case", "base_texture", b->id);
    add(b.get(), b->lid_texture, "badge_case", "lid_texture", b->id);
  }
  return out;
}

// Reads the pictures asked for beyond those of the records. `problems` may be null, in which case
// bad entries are dropped without a word. A bad entry does not stop the list; the good ones after
// it are still returned.
std::vector<std::string> requested_pictures(const fs::path& content_root, std::vector<std::string>* problems) {
  std::vector<std::string> out;
  const fs::path file = content_root / "art" / "requests.json";
  // The request list is optional: without the file there is nothing requested and nothing to
  // report.
  if (!fs::exists(file)) return out;
  auto report = [&](const std::string& message) {
    if (problems) problems->push_back("art/requests.json: " + message);
  };
  Dict list;
  if (!read_json_file(file, list, "ContentChecker")) {
    report("not a readable JSON file");
    return out;
  }
  if (!list.is_object() || !list.contains("pictures") || !list["pictures"].is_array()) {
    report("field 'pictures' should be a list");
    return out;
  }
  for (const auto& entry : list["pictures"]) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) {
      report("a picture request has no 'path'");
      continue;
    }
    const std::string path = entry["path"].get<std::string>();
    // Requests name files inside art/ only: no way out of the folder.
    if (path.rfind("art/", 0) != 0 || path.find("..") != std::string::npos || path.find('\\') != std::string::npos) {
      report("'" + path + "' is not a path inside art/");
      continue;
    }
    out.push_back(path);
  }
  return out;
}

// An empty result means that none of the checks the options switched on found a problem.
std::vector<std::string> check_content(const GameDatabase& db, const ContentCheckOptions& options) {
  return Checker(db, options).run();
}

}  // namespace kelvari

/*
 * Writes small content trees with known faults, loads each into a GameDatabase and compares the
 * problems the checker returns with the exact texts expected, so a change of wording in the
 * checker shows up here. Several tests start from a tree that is right except for the fault they
 * are about, and others filter the list down to their own subject. Abilities registered at file
 * scope give the fixture species something to evolve into. Quoted ids are kept outside the
 * database, so a test that registers some has to take them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "game/database/content_checker.h"
#include "game/database/content_tree.h"
#include "game/database/evolution_source.h"
#include "game/database/game_database.h"
#include "game/database/quoted_ids.h"
#include "game/model/ability.h"

using namespace kelvari;
using testkit::ContentTree;

namespace {

// Evolves into a species that no fixture holds, which the checker must report against the record
// that uses the script.
class CheckerEvolve : public Ability, public EvolutionSource {
 public:
  std::string evolution_target_id() const override { return "no_such_form"; }
};
// Registration makes the script name known to the checker, so a record that uses it is judged by
// its evolution target and not reported as naming an unregistered script.
KELVARI_REGISTER_ABILITY(CheckerEvolve, "test_checker_evolve");

// Grows into a species whose record may or may not name the line.
class CheckerGrowsIntoUntied : public Ability, public EvolutionSource {
 public:
  // Only the target id matters. Whether the line is sound depends on the base_species of the
  // record called untied, which the test writes without one.
  std::string evolution_target_id() const override { return "untied"; }
};
KELVARI_REGISTER_ABILITY(CheckerGrowsIntoUntied, "test_checker_grows_into_untied");
// The sound counterpart: the test's grown record names seed as its base, so the seed that uses
// this script raises no problem.
class CheckerGrowsIntoGrown : public Ability, public EvolutionSource {
 public:
  std::string evolution_target_id() const override { return "grown"; }
};
KELVARI_REGISTER_ABILITY(CheckerGrowsIntoGrown, "test_checker_grows_into_grown");

// Asks for exactly one match, so a problem reported twice fails just like one not reported.
bool has_problem(const std::vector<std::string>& problems, const std::string& text) {
  return std::count(problems.begin(), problems.end(), text) == 1;
}

// The problems of a fixture tree: the ids the game's own scripts quote name
// shipped records, which a fixture does not hold.
std::vector<std::string> check_fixture(const GameDatabase& db, const ContentCheckOptions& options = {}) {
  // A problem is dropped only when it has both marks, a path under src/game/ and the words about
  // an unknown quoted id. Ids a test registers under a file name of its own lack the first mark
  // and stay in the list.
  std::vector<std::string> out;
  for (const std::string& p : check_content(db, options))
    if (p.find("src/game/") == std::string::npos || p.find(": quotes unknown ") == std::string::npos)
      out.push_back(p);
  return out;
}

}  // namespace

// Runs on the real content with the optional checks on. It calls check_content directly, because
// here the ids quoted by the game's scripts must resolve and check_fixture would hide those that
// don't.
TEST(ContentChecker, TheShippedContentHasNoProblem) {
  LogCapture quiet;
  const GameDatabase db;
  ContentCheckOptions options;
  // The sources are expected beside the content folder.
  options.source_dir = content_dir().parent_path() / "src";
  options.check_pictures = true;
  options.every_language = true;
  // Ends the test if the source folder isn't found, so that a pass can't come from a run that had
  // no sources to look at.
  ASSERT_TRUE(fs::is_directory(options.source_dir));
  const auto problems = check_content(db, options);
  EXPECT_TRUE(problems.empty()) << to_json(Dict(problems), 1);
}

// Covers both directions: pictures that are named but absent, and a file that is present but that
// neither a record nor a request names.
TEST(ContentChecker, ReportsMissingPicturesAndFilesNothingNames) {
  ContentTree tree;
  Dict ant = ContentTree::species("ant", 1, {});
  ant["texture"] = "art/monsters/ant.png";
  // This picture is never written below, and the nested field is reported by its dotted name,
  // shiny_data.texture.
  ant["shiny_data"] = Dict{{"texture", "art/monsters/ant_shiny.png"}};
  tree.put("game/monsters/species_data/set_x/t1_ant/ant.json", ant);
  tree.put(
      "game/monsters/type_data/fire.json",
      Dict{{"kind", "type"}, {"id", "fire"}, {"name_key", "type.fire.name"}, {"bg_texture", "art/types/fire_bg.png"}});
  // One request is met, one names a file that isn't there, and one has a path that doesn't lie
  // inside art/ and is refused for that reason.
  tree.put("art/requests.json", Dict::parse(R"({"version": 1, "pictures": [
      {"path": "art/ui/cursor.png", "size": [24, 24], "kind": "cursor"},
      {"path": "art/ui/gone.png", "size": [8, 8], "kind": "icon"},
      {"path": "/etc/passwd", "size": [8, 8], "kind": "icon"}]})"));
  // The first three files are named by the ant, the fire type and the cursor request;
  // left_over.png has nobody to name it.
  for (const char* file :
       {"art/monsters/ant.png", "art/types/fire_bg.png", "art/ui/cursor.png", "art/old/left_over.png"})
    tree.put_text(file, "png");
  tree.put_text("art/looks.json", "{}");  // the generator's own files are not pictures
  LogCapture quiet;
  const GameDatabase db(tree.root());
  ContentCheckOptions options;
  options.check_pictures = true;
  std::vector<std::string> problems;
  // The ant has no name_key and the tree has no English table, so the list is cut down to the
  // picture problems.
  for (const std::string& p : check_fixture(db, options))
    if (p.find("art/") != std::string::npos || p.find("picture") != std::string::npos) problems.push_back(p);
  // Order counts in this comparison: records first, then requests, then files without a name.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "game/monsters/species_data/set_x/t1_ant/ant.json: field 'shiny_data.texture' names "
                          "'art/monsters/ant_shiny.png', which does not exist",
                          "art/requests.json: '/etc/passwd' is not a path inside art/",
                          "art/requests.json: 'art/ui/gone.png' does not exist",
                          "art/old/left_over.png: no record or picture request names this file",
                      }));
  // With the option off, the same tree must yield nothing about art/, neither the missing files
  // nor the extra one.
  options.check_pictures = false;
  for (const std::string& p : check_fixture(db, options)) EXPECT_EQ(p.find("art/"), std::string::npos) << p;
}

// Gathers many unrelated faults in one tree, to show that each is reported once and that one
// doesn't hide another.
TEST(ContentChecker, ReportsEveryKindOfProblem) {
  ContentTree tree;
  tree.put("game/sets/starter.json", ContentTree::set("starter"));
  // Tier 2 in a folder with the prefix t1_ is the fault; the set itself exists.
  Dict ant = ContentTree::species("ant", 2, {"starter"});
  ant["name_key"] = "monster.name.ant";
  ant["ability_script"] = "missing_ability";
  tree.put("game/monsters/species_data/set_starter/t1_ant/ant.json", ant);
  Dict grown = ContentTree::species("grown", 3, {});
  grown["name_key"] = "monster.name.grown";
  grown["ability_script"] = "test_checker_evolve";
  tree.put("game/monsters/species_data/set_starter/t1_ant/grown.json", grown);  // evolved forms may differ
  // The ring has three faults: tier 1 under the prefix t2_, a passive the callback below doesn't
  // know, and no sets. The egg has no sets either, but its e_ prefix excuses it.
  Dict ring = ContentTree::trinket("ring", 1, {});
  ring["name_key"] = "trinket.ring.name";
  ring["passive_script"] = "ring_passive";
  tree.put("game/trinkets/t2_ring.json", ring);
  Dict egg = ContentTree::trinket("egg", 1, {});
  egg["name_key"] = "trinket.egg.name";
  egg["passive_script"] = "egg_passive";
  tree.put("game/trinkets/e_egg.json", egg);  // exclusive trinkets need no sets
  tree.put("game/items/t1_tool.json", Dict{{"kind", "item"},
                                           {"id", "tool"},
                                           {"tier", 1},
                                           {"name_key", "item.tool.name"},
                                           {"effect_script", "missing_effect"}});
  tree.put("translations/en.json", Dict{{"set.starter.name", "Starter"},
                                        {"monster.name.ant", "Ant"},
                                        {"monster.name.grown", "Grown"},
                                        {"trinket.ring.name", "Ring of {count}"},
                                        {"trinket.egg.name", "Egg"},
                                        {"item.tool.name", "Tool"},
                                        {"ui.ok", "OK"}});
  // Of the seven English keys German holds two, so five are reported as lacking. Its ring text has
  // a different placeholder, and ui.gone exists only here.
  tree.put("translations/de.json",
           Dict{{"trinket.ring.name", "Ring von {anzahl}"}, {"ui.ok", "OK"}, {"ui.gone", "Weg"}});
  // Only ui.missing may be reported. The other strings test what is not a lacking key: one in a
  // comment, a file name, a prefix that ends in a dot, and keys that English has.
  tree.put_text("src/thing.cpp",
                "// \"ui.commented\" is not code\nauto a = tr(\"ui.ok\"); auto b = tr(\"ui.missing\");\n"
                "auto c = \"file.json\"; auto d = \"ui.prefix.\"; auto e = \"monster.name.grown\";\n");
  // The ant is a species of this tree and raises nothing, while no trinket is called crown.
  register_quoted_id(RecordKind::SPECIES, "ant", "test_checker_quotes.cpp");
  register_quoted_id(RecordKind::TRINKET, "crown", "test_checker_quotes.cpp");

  LogCapture quiet;
  const GameDatabase db(tree.root());
  ContentCheckOptions options;
  options.source_dir = tree.root() / "src";
  // Replaces the lookup of passives, so the result doesn't depend on which ones the game
  // registers.
  options.passive_script_exists = [](std::string_view s) { return s == "egg_passive"; };
  const auto problems = check_fixture(db, options);
  // The registered ids outlive this test's database. Left in place, they would turn up as unknown
  // in later tests whose trees hold no ant or crown.
  forget_quoted_ids_from("test_checker_quotes.cpp");

  const std::vector<std::string> expected = {
      "game/monsters/species_data/set_starter/t1_ant/ant.json: tier 2 does not match the prefix of 't1_ant'",
      "game/monsters/species_data/set_starter/t1_ant/ant.json: field 'ability_script' names unregistered ability "
      "script 'missing_ability'",
      "game/monsters/species_data/set_starter/t1_ant/grown.json: ability script 'test_checker_evolve' evolves into "
      "unknown species 'no_such_form'",
      "game/items/t1_tool.json: field 'effect_script' names unregistered item effect 'missing_effect'",
      "game/trinkets/t2_ring.json: tier 1 does not match the prefix of 't2_ring'",
      "game/trinkets/t2_ring.json: field 'passive_script' names unregistered passive 'ring_passive'",
      "game/trinkets/t2_ring.json: field 'sets' is empty: the trinket would never be offered",
      "test_checker_quotes.cpp: quotes unknown trinket 'crown'",
      "src/thing.cpp: uses translation key 'ui.missing', which English lacks",
      "translations/de.json: key 'trinket.ring.name' has placeholders [{anzahl}], English has [{count}]",
      "translations/de.json: key 'ui.gone' is not in English",
      "translations/de: lacks key 'set.starter.name', which English has",
      "translations/de: lacks key 'monster.name.ant', which English has",
      "translations/de: lacks key 'monster.name.grown', which English has",
      "translations/de: lacks key 'trinket.egg.name', which English has",
      "translations/de: lacks key 'item.tool.name', which English has",
  };
  // The order is left open here. Each of the 16 texts must occur exactly once, and the equal size
  // below then rules out any further problem.
  for (const std::string& text : expected) EXPECT_TRUE(has_problem(problems, text)) << text;
  EXPECT_EQ(problems.size(), expected.size()) << to_json(Dict(problems), 1);
}

// Twelve records share one line and its surroundings. Seed, grown and untied are not reported
// themselves, and each of the other nine breaks one rule, which gives nine problems.
TEST(ContentChecker, EvolutionLinesAndMergeGroupsHangTogether) {
  ContentTree tree;
  const std::string seed_folder = "game/monsters/species_data/set_x/t1_seed/";
  const std::string other_folder = "game/monsters/species_data/set_x/t1_other/";
  // One species record to write. The fields after id become optional record fields, and path is
  // the folder, with its closing slash.
  struct Record {
    std::string path;
    const char* id;
    const char* base;
    const char* group;
    int rank;
    const char* ability;
  };
  const Record records[] = {
      {seed_folder, "seed", "", "", 0, "test_checker_grows_into_grown"},
      {seed_folder, "grown", "seed", "seed", 1, ""},
      {seed_folder, "selfish", "selfish", "", 0, ""},
      {seed_folder, "ghost", "nobody", "", 0, ""},
      {seed_folder, "second", "grown", "", 0, ""},
      {other_folder, "strayed", "seed", "", 0, ""},
      {seed_folder, "joiner", "seed", "nowhere", 0, ""},
      {seed_folder, "chained", "seed", "grown", 0, ""},
      {seed_folder, "foreign", "seed", "other", 0, ""},
      {seed_folder, "lonely", "", "", 2, ""},
      {other_folder, "other", "", "", 0, "test_checker_grows_into_untied"},
      {other_folder, "untied", "", "", 0, ""},
  };
  for (const Record& r : records) {
    Dict d = ContentTree::species(r.id, 1, {});
    // The text tests look at the first character, so an empty text or a rank of 0 leaves the field
    // out of the record altogether instead of writing an empty value.
    if (*r.base) d["base_species"] = r.base;
    if (*r.group) d["merge_group"] = r.group;
    if (r.rank) d["merge_survivor_rank"] = r.rank;
    if (*r.ability) d["ability_script"] = r.ability;
    tree.put(r.path + r.id + ".json", d);
  }
  LogCapture quiet;
  const GameDatabase db(tree.root());
  std::vector<std::string> problems;
  // These records have no names and the tree has no translations; the problems that follow from
  // that are left out.
  for (const std::string& p : check_fixture(db))
    if (p.find("name_key") == std::string::npos && p.find("English") == std::string::npos) problems.push_back(p);
  const std::string seed = seed_folder;
  const std::string other = other_folder;
  // A fault in an evolution is reported on the species that evolves: other.json is named, although
  // the field to change is in untied.
  std::vector<std::string> expected = {
      seed + "chained.json: field 'merge_group' names 'grown', which merges into 'seed': name the group itself",
      seed + "foreign.json: field 'merge_group' names 'other', which is not of its line",
      seed + "ghost.json: field 'base_species' names unknown species 'nobody'",
      seed + "joiner.json: field 'merge_group' names unknown species 'nowhere'",
      seed + "lonely.json: field 'merge_survivor_rank' is set, but no other species merges with it",
      seed + "second.json: field 'base_species' names 'grown', which is a form of 'seed': name the species the "
             "line starts from",
      seed + "selfish.json: field 'base_species' names the species itself: leave it out",
      other + "other.json: ability script 'test_checker_grows_into_untied' evolves into 'untied', whose field "
              "'base_species' should be 'other'",
      other + "strayed.json: lies outside the folder of its base species 'seed'",
  };
  // Both lists are sorted, so the order in which the checker visits records doesn't matter here.
  std::sort(problems.begin(), problems.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(problems, expected);
}

// Tells two faults apart: a record without the key field, and a field whose key has no English
// text. The description key has its text and isn't reported.
TEST(ContentChecker, RecordKeysMustExistInEnglish) {
  ContentTree tree;
  tree.put("game/monsters/type_data/x.json", Dict{{"kind", "type"}, {"id", "x"}});
  tree.put(
      "game/monsters/keywords/k.json",
      Dict{{"kind", "keyword"}, {"id", "k"}, {"name_key", "keyword.k.name"}, {"description_key", "keyword.k.text"}});
  tree.put("translations/en.json", Dict{{"keyword.k.text", "Text"}});
  LogCapture quiet;
  const GameDatabase db(tree.root());
  EXPECT_EQ(check_fixture(db), (std::vector<std::string>{
                                   "game/monsters/type_data/x.json: field 'name_key' is missing",
                                   "game/monsters/keywords/k.json: field 'name_key' names translation key "
                                   "'keyword.k.name', which English lacks",
                               }));
}

// English may be split over several tables. The keyword's name is found in the area table, so the
// record isn't reported, and the German area table is compared with it.
TEST(ContentChecker, EnglishAreaTablesCountAsEnglish) {
  ContentTree tree;
  tree.put(
      "game/monsters/keywords/k.json",
      Dict{{"kind", "keyword"}, {"id", "k"}, {"name_key", "keyword.k.name"}, {"description_key", "keyword.k.text"}});
  tree.put("translations/en.json", Dict{{"keyword.k.text", "Text"}});
  tree.put("translations/en/keywords/k.json", Dict{{"keyword.k.name", "K of {count}"}});
  tree.put("translations/de/keywords/k.json", Dict{{"keyword.k.name", "K von {anzahl}"}});
  LogCapture quiet;
  const GameDatabase db(tree.root());
  // A wrong placeholder is reported against the table that holds it, but a lacking key against the
  // language, since any of its tables could supply it.
  EXPECT_EQ(check_fixture(db), (std::vector<std::string>{
                                   "translations/de/keywords/k.json: key 'keyword.k.name' has placeholders "
                                   "[{anzahl}], English has [{count}]",
                                   "translations/de: lacks key 'keyword.k.text', which English has",
                               }));
}

// Each language holds every English text, with English's placeholders and
// tags, and a text that shows a count in the forms its language's counts use.
// One change to a complete set of tables, one problem.
TEST(ContentChecker, EveryLanguageHoldsEveryEnglishText) {
  // English counts have two forms, one and other, which the languages below turn into a set of
  // their own.
  const Dict english{{"ui.ok", "OK"},
                     {"ui.hit", "[b]Hit[/b] for {amount}"},
                     {"ui.ripen.one", "Ripen {count} Berry"},
                     {"ui.ripen.other", "Ripen {count} Berries"}};
  // Tables without a fault. German spreads its keys over two files, French adds the form many, and
  // Japanese has only other; neither the extra form nor the absent one counts as a difference from
  // English.
  const std::map<std::string, Dict> complete = {
      {"translations/de.json", Dict{{"ui.ok", "OK"}, {"ui.hit", "[b]Treffer[/b] für {amount}"}}},
      {"translations/de/berries.json",
       Dict{{"ui.ripen.one", "{count} Beere reift"}, {"ui.ripen.other", "{count} Beeren reifen"}}},
      {"translations/fr.json", Dict{{"ui.ok", "OK"},
                                    {"ui.hit", "[b]Coup[/b] de {amount}"},
                                    {"ui.ripen.one", "{count} baie mûrit"},
                                    {"ui.ripen.many", "{count} de baies mûrissent"},
                                    {"ui.ripen.other", "{count} baies mûrissent"}}},
      {"translations/ja.json",
       Dict{{"ui.ok", "OK"}, {"ui.hit", "[b]ヒット[/b] {amount}"}, {"ui.ripen.other", "きのみが{count}個実る"}}},
  };
  // A change applied to the complete tables and the full list of problems it must cause.
  struct Case {
    const char* what;
    std::function<void(std::map<std::string, Dict>&)> change;
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"complete", [](auto&) {}, {}},
      {"a key removed from one language", [](auto& t) { t["translations/de.json"].erase("ui.ok"); },
       {"translations/de: lacks key 'ui.ok', which English has"}},
      {"a key English lacks", [](auto& t) { t["translations/ja.json"]["ui.gone"] = "消えた"; },
       {"translations/ja.json: key 'ui.gone' is not in English"}},
      {"a placeholder renamed", [](auto& t) { t["translations/fr.json"]["ui.hit"] = "[b]Coup[/b] de {montant}"; },
       {"translations/fr.json: key 'ui.hit' has placeholders [{montant}], English has [{amount}]"}},
      {"a tag dropped", [](auto& t) { t["translations/de.json"]["ui.hit"] = "Treffer für {amount}"; },
       {"translations/de.json: key 'ui.hit' changes the markup tags of English"}},
      {"a tag changed", [](auto& t) { t["translations/ja.json"]["ui.hit"] = "[color=red]ヒット[/color] {amount}"; },
       {"translations/ja.json: key 'ui.hit' changes the markup tags of English"}},
      {"a plural form the language needs", [](auto& t) { t["translations/fr.json"].erase("ui.ripen.many"); },
       {"translations/fr: lacks the plural form 'ui.ripen.many' its counts need"}},
      {"a plural form the language never uses",
       [](auto& t) { t["translations/ja.json"]["ui.ripen.one"] = "きのみが{count}個実る"; },
       {"translations/ja.json: key 'ui.ripen.one' is a plural form ja never uses"}},
      {"a table of a language the game does not offer", [](auto& t) { t["translations/xx.json"] = Dict{{"ui.ok", "OK"}}; },
       {"translations/xx.json: is not a table of a language the game offers"}},
  };
  for (const Case& c : cases) {
    // Works on a copy, so a change made for one case can't reach the next. The tree is new each
    // time for the same reason.
    std::map<std::string, Dict> tables = complete;
    c.change(tables);
    ContentTree tree;
    tree.put("translations/en.json", english);
    for (const auto& [path, table] : tables) tree.put(path, table);
    LogCapture quiet;
    const GameDatabase db(tree.root());
    // Most offered languages have no table in these trees. That isn't reported because
    // every_language is left unset.
    EXPECT_EQ(check_fixture(db), c.problems) << c.what;
  }
}

// The shipped game offers every language, so each must have its tables.
TEST(ContentChecker, EveryOfferedLanguageHasItsTables) {
  ContentTree tree;
  tree.put("translations/en.json", Dict{{"ui.ok", "OK"}});
  // Writes a table for each offered language except Korean. Each holds the single English key, so
  // no other problem can arise.
  for (std::string_view locale : SUPPORTED_LOCALES)
    if (locale != "en" && locale != "ko") tree.put("translations/" + std::string(locale) + ".json", Dict{{"ui.ok", "OK"}});
  LogCapture quiet;
  const GameDatabase db(tree.root());
  ContentCheckOptions options;
  // Without the option, a language that has no table at all passes unnoticed.
  EXPECT_TRUE(check_fixture(db, options).empty());
  options.every_language = true;
  EXPECT_EQ(check_fixture(db, options),
            std::vector<std::string>{"translations/ko.json: is missing: the game offers ko"});
}

TEST(ContentChecker, MarkupTags) {
  // The tags come back sorted and whole, arguments included. [3] and [Note] are plain text in
  // brackets and are left out, while [lb] counts although nothing closes it.
  EXPECT_EQ(markup_tags_of("[color=#ff0000]Hot[/color] [b]x[/b] [3] [Note] [wave amp=5 freq=2]~[/wave] [lb]"),
            (std::vector<std::string>{"[/b]", "[/color]", "[/wave]", "[b]", "[color=#ff0000]", "[lb]",
                                      "[wave amp=5 freq=2]"}));
}

// A fault found while loading, here a text where a boolean belongs, must come out of the checker
// as well. The name key is in English, so it is the only problem.
TEST(ContentChecker, LoadProblemsAreCheckerProblems) {
  ContentTree tree;
  tree.put("game/sets/s.json", Dict{{"kind", "set"}, {"id", "s"}, {"name_key", "set.s"}, {"hidden", "no"}});
  tree.put("translations/en.json", Dict{{"set.s", "S"}});
  LogCapture quiet;
  const GameDatabase db(tree.root());
  EXPECT_EQ(check_fixture(db),
            std::vector<std::string>{"game/sets/s.json: field 'hidden' should be true or false, not a text"});
}

TEST(ContentChecker, Placeholders) {
  // Each name is listed once, without its braces. Braces around several words or around nothing
  // are not placeholders.
  EXPECT_EQ(placeholders_of("Gain {count} {stat_mod}, then {count} again {not a name} {}"),
            (std::vector<std::string>{"count", "stat_mod"}));
  EXPECT_TRUE(placeholders_of("plain").empty());
}

// The recap's texts are filled by name; a printf directive in one would read
// memory if anything ever formatted it, so the checker refuses them outright.
TEST(ContentChecker, RecapTextsHoldExactlyTheirNamedPlaceholders) {
  const Dict english{{"recap.damage", "Damage: {value}"},
                     {"recap.heal", "Healing: {value}"},
                     {"recap.shield", "Shield: {value}"},
                     {"recap.triggers", "Triggers: {value}"},
                     {"recap.inflict_debuff", "{status} inflicted: {amount}"}};
  // Sets one key of one table to a new text. The first case has no path and leaves the tables as
  // they are.
  struct Case {
    const char* what;
    std::string path, key, text;
    std::vector<std::string> problems;
  };
  // One change to English can cause several problems. With "Healing: %d" the name is gone, a
  // directive is there, and the unchanged German text no longer matches; "Damage: %s {value}"
  // keeps its name, so only the directive is reported.
  const std::vector<Case> cases = {
      {"as shipped", "", "", "", {}},
      {"a printf directive in English", "translations/en.json", "recap.damage", "Damage: %s {value}",
       {"translations/en.json: key 'recap.damage' holds the printf directive '%s'; its numbers are filled by name"}},
      {"printf in place of the name", "translations/en.json", "recap.heal", "Healing: %d",
       {"translations/en.json: key 'recap.heal' must hold exactly [{value}], not []",
        "translations/en.json: key 'recap.heal' holds the printf directive '%d'; its numbers are filled by name",
        "translations/de.json: key 'recap.heal' has placeholders [{value}], English has []"}},
      {"a stranger name", "translations/en.json", "recap.inflict_debuff", "{status}: {amount} {target}",
       {"translations/en.json: key 'recap.inflict_debuff' must hold exactly [{amount}, {status}], not "
        "[{amount}, {status}, {target}]",
        "translations/de.json: key 'recap.inflict_debuff' has placeholders [{amount}, {status}], English has "
        "[{amount}, {status}, {target}]"}},
      {"a directive in a language", "translations/de.json", "recap.triggers", "Auslösungen: {value} %n",
       {"translations/de.json: key 'recap.triggers' holds the printf directive '%n'; its numbers are filled by name"}},
  };
  for (const Case& c : cases) {
    // German starts with the English texts, so its placeholders agree until a case changes one
    // side.
    std::map<std::string, Dict> tables = {{"translations/en.json", english}, {"translations/de.json", english}};
    if (!c.path.empty()) tables[c.path][c.key] = c.text;
    ContentTree tree;
    for (const auto& [path, table] : tables) tree.put(path, table);
    LogCapture quiet;
    const GameDatabase db(tree.root());
    std::vector<std::string> problems;
    for (const std::string& p : check_content(db))
      if (p.find("recap.") != std::string::npos) problems.push_back(p);
    EXPECT_EQ(problems, c.problems) << c.what;
  }
  // "50% more" is a percent sign, not a directive; "%%" and "%5.2f" are.
  EXPECT_TRUE(printf_directives_of("50% more {value}").empty());
  // Width, precision and length stay part of the directive. The list follows the text, unlike the
  // sorted list of markup tags.
  EXPECT_EQ(printf_directives_of("%5.2f and %% and %ld"), (std::vector<std::string>{"%5.2f", "%%", "%ld"}));
}

// Each portrait centre is checked on its own, so a trainer that lacks both gets two problems.
TEST(ContentChecker, EveryTrainerHasBothPortraitCentres) {
  ContentTree tree;
  tree.put("translations/en.json", Dict{{"trainer.a.name", "A"}});
  const std::vector<std::pair<std::string, Dict>> trainers = {
      {"both", Dict{{"mugshot_center", Dict::array({10, 10})}, {"badge_center", Dict::array({10, 10})}}},
      {"no_badge", Dict{{"mugshot_center", Dict::array({10, 10})}}},
      {"neither", Dict::object()},
  };
  for (const auto& [id, centres] : trainers) {
    Dict record{{"kind", "trainer"}, {"id", id}, {"name_string", "trainer.a.name"}};
    // Copies the centres the row has into an otherwise equal record; a missing one stays absent
    // rather than null.
    for (const auto& [k, v] : centres.items()) record[k] = v;
    tree.put("game/trainers/" + id + ".json", record);
  }
  LogCapture quiet;
  const GameDatabase db(tree.root());
  std::vector<std::string> problems;
  // Keeps just the problems about centres, whatever else the checker says of these short records.
  for (const std::string& p : check_content(db))
    if (p.find("_center") != std::string::npos) problems.push_back(p);
  // Neither comes before no_badge although it was written later, so the order isn't that of
  // writing.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "game/trainers/neither.json: field 'mugshot_center' is missing: the large portrait has "
                          "no centre to be cut around",
                          "game/trainers/neither.json: field 'badge_center' is missing: the small portrait has no "
                          "centre to be cut around",
                          "game/trainers/no_badge.json: field 'badge_center' is missing: the small portrait has "
                          "no centre to be cut around",
                      }));
}

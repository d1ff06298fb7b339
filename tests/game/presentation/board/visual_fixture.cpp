/*
 * Builds the world in which the creature visual is tested. SetUp() writes species and type records
 * into a content folder, starts the world on it, then installs the effects service and the English
 * words. Tests next make creatures and battle units, which the fixture stores, and a visual that
 * goes into the harness tree. What the visual sets off is read back from the effects service as
 * the texts and colours of its active popups.
 */
#include "game/presentation/board/visual_fixture.h"

#include "engine/core/files.h"
#include "engine/core/translation.h"
#include "game/model/ability.h"

namespace kelvari::visualtest {

using presentationtest::put_record;

namespace {

// Shows the count its creature keeps on the blackboard, under a berry.
class CountingAbility : public Ability {
 public:
  std::string get_counter_icon() override { return COUNT_ICON; }
  // A creature without the key on its blackboard counts as 0.
  int get_counter_value(const MonsterInstance& monster, RunAccess*) override {
    return static_cast<int>(dict_int(monster.blackboard, COUNT_KEY, 0));
  }
};
// The name must match the ability_script that SetUp() gives the counter species, as that text is
// the link between record and class.
KELVARI_REGISTER_ABILITY(CountingAbility, "visualtest_counting");

// Makes a species record with four rows of stats, which the shiny form shares. An empty picture or
// ability leaves its key out of both forms instead of writing an empty value, which is how the
// species without a picture comes about.
Dict species(const std::string& id, const std::string& picture, const std::string& ability = "") {
  const Dict stats = Dict::array({Dict{{"cooldown", 2.5}, {"damage", 12}, {"shield", 5}},
                                  Dict{{"cooldown", 2.5}, {"damage", 24}, {"shield", 10}},
                                  Dict{{"cooldown", 2.5}, {"damage", 36}, {"shield", 15}},
                                  Dict{{"cooldown", 2.5}, {"damage", 72}, {"shield", 30}}});
  Dict d{{"kind", "species"}, {"id", id}, {"tier", 1}, {"sets", {"starter"}}, {"types", {"fire"}}, {"stats", stats}};
  Dict shiny{{"stats", stats}};
  if (!picture.empty()) {
    d["texture"] = "art/monsters/starter/" + picture + ".png";
    shiny["texture"] = "art/monsters/starter/" + picture + "_shiny.png";
  }
  if (!ability.empty()) {
    d["ability_script"] = ability;
    shiny["ability_script"] = ability;
  }
  d["shiny_data"] = shiny;
  return d;
}

}  // namespace

void VisualTest::SetUp() {
  // The records go into this folder before start_world() runs, so they are in place when the world
  // starts.
  const std::filesystem::path& root = begin_world();
  // The shipped type records, for their colours.
  for (const char* type : {"fire", "water", "grass", "all"}) {
    Dict record;
    ASSERT_TRUE(read_json_file(content_dir() / "game/monsters/type_data" / (std::string(type) + ".json"), record));
    put_record(root, std::string("game/monsters/type_data/") + type + ".json", record);
  }
  put_record(root, "game/monsters/species_data/visual_plain.json", species(PLAIN, "cinderfly"));
  put_record(root, "game/monsters/species_data/visual_second.json", species(SECOND, "dribblet"));
  put_record(root, "game/monsters/species_data/visual_counter.json",
             species(COUNTER, "berroon", "visualtest_counting"));
  put_record(root, "game/monsters/species_data/visual_no_picture.json", species(NO_PICTURE, ""));
  start_world("");
  _fx = &effects::install_effects_manager(_h->tree());
  // Words and labels read in English.
  Dict table;
  ASSERT_TRUE(read_json_file(content_dir() / "translations" / "en.json", table));
  Translation::instance().add_table("en", table);
  Translation::instance().set_locale("en");
}

MonsterRef VisualTest::creature(const std::string& id, int level) {
  MonsterRef m = MonsterInstance::create(_db->get_species_by_id(id));
  // A function that returns a value cannot use ASSERT, so an unknown id is reported here and the
  // test runs on.
  EXPECT_TRUE(m->data) << id;
  if (level != 1) m->level_up(level);
  _creatures.push_back(m);
  return m;
}

BattleUnitRef VisualTest::unit(const MonsterRef& monster, int team, int slot) {
  _units.push_back(BattleUnit::create(monster, team, slot));
  return _units.back();
}

MonsterVisual& VisualTest::add_visual(Vec2 at) {
  std::unique_ptr<MonsterVisual> made = MonsterVisual::instantiate();
  EXPECT_TRUE(made->anim_player().has_animation("idle")) << "built from its scene file";
  made->set_position(at);
  // The tree takes ownership, so the fixture and the tests hold plain pointers that are good only
  // while the node stays in it. The frame stepped next lets the visual settle in before a test
  // looks at it.
  MonsterVisual* v = _h->root().add_child(std::move(made));
  _h->step();
  return *v;
}

MonsterVisual& VisualTest::visual() {
  if (!_visual) _visual = &add_visual({200, 150});
  return *_visual;
}

std::vector<std::string> VisualTest::words() const {
  std::vector<std::string> out;
  for (const auto& popup : _fx->buff_popup_renderer().active()) out.push_back(popup.text);
  return out;
}

std::vector<Color> VisualTest::word_colours() const {
  std::vector<Color> out;
  for (const auto& popup : _fx->buff_popup_renderer().active()) out.push_back(popup.color);
  return out;
}

}  // namespace kelvari::visualtest

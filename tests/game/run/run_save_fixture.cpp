/*
 * SetUp opens a new game database for each test over one content tree that is built once per
 * process, then puts a fake platform service in place with its clock set to NOW. The creature
 * helper looks species up in that database, so it works only after SetUp. For golden files,
 * golden_text turns a dictionary into text, expect_golden compares or rewrites it, and
 * parse_golden reads a file back. The equip counter is shared by the lantern passive and the
 * tests, and SetUp returns it to zero.
 */
#include "game/run/run_save_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/passive.h"
#include "game/run/opponent_form.h"

namespace kelvari::savetest {

// Handing out a reference to the static lets the passive increment the count and SetUp assign zero
// to it.
int& lantern_equips() {
  static int count = 0;
  return count;
}

namespace {

// Marks team slot 0 and every creature it prepares for the shop.
class LanternPassive : public Passive {
 public:
  Dict get_board_marker() override { return Dict{{"marker", "lantern"}, {"slots", Dict::array({0})}}; }
  Task<void> on_equip(RunAccess&) override {
    ++lantern_equips();
    co_return;
  }
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess&) override {
    monster.blackboard["savetest_prepared"] = true;
  }
};
KELVARI_REGISTER_PASSIVE(LanternPassive, "savetest_lantern");

Dict trinket(const std::string& id, int tier, const std::string& script = "") {
  Dict d = testkit::ContentTree::trinket(id, tier, {"starter"});
  if (!script.empty()) d["passive_script"] = script;
  return d;
}

// The lambda runs on the first call, and the tree then stays for the rest of the process. A test
// that wrote into its folder would change the content that later tests read.
const testkit::ContentTree& world_content() {
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto tree = std::make_unique<testkit::ContentTree>();
    tree->put("game/sets/starter.json", testkit::ContentTree::set("starter"));
    for (const char* type : {"fire", "water"})
      tree->put(std::string("game/monsters/type_data/") + type + ".json", Dict{{"kind", "type"}, {"id", type}});
    const std::vector<std::tuple<const char*, int, const char*>> species = {
        {"sparkit", 1, "fire"}, {"brookfin", 1, "water"}, {"emberoo", 2, "fire"}, {"tidalune", 3, "water"}};
    for (const auto& [id, tier, type] : species)
      tree->put(std::string("game/monsters/species_data/") + id + ".json",
                testkit::ContentTree::species(id, tier, {"starter"}, {type}));
    for (const char* id : {"berry", "whetstone"})
      tree->put(std::string("game/items/") + id + ".json", Dict{{"kind", "item"}, {"id", id}, {"tier", 1}});
    for (const char* id : {"tempo_charm", "metal_bat", "ancient_plume", "membership_card"})
      tree->put(std::string("game/trinkets/") + id + ".json", trinket(id, 3));
    tree->put("game/trinkets/crown.json", trinket("crown", 6));
    // The script name must match the one the passive is registered under above.
    tree->put("game/trinkets/lantern.json", trinket("lantern", 2, "savetest_lantern"));
    tree->put("game/trainers/ace.json", testkit::ContentTree::trainer("ace", {"starter"}));
    return tree;
  }();
  return *built;
}

// The folder comes from the compile-time source path, so the source tree must still be there when
// the tests run.
std::filesystem::path golden_path(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
}

}  // namespace

void SaveWorld::SetUp() {
  lantern_equips() = 0;
  _db = &services().create<GameDatabase>(world_content().root());
  _live = &services().create<LiveRunSource>();
  _os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
  _os->now = NOW;
  install_opponent_codec();
}

// The main scheduler outlives the fixture, so a task left waiting could resume during a later
// test.
void SaveWorld::TearDown() { Scheduler::main().cancel_all(); }

MonsterRef SaveWorld::monster(const std::string& species_id, int level, bool shiny) {
  SpeciesRef s = _db->get_species_by_id(species_id);
  EXPECT_TRUE(s) << species_id;
  MonsterRef m = MonsterInstance::create(s, shiny);
  if (level != 1) m->level_up(level);
  return m;
}

RunRef SaveWorld::make_run() {
  RunRef run = RunData::create();
  run->team.assign(RunData::TEAM_SIZE, nullptr);
  run->bench.assign(RunData::BENCH_SIZE, nullptr);
  return run;
}

RunRef SaveWorld::make_full_run() {
  RunRef run = RunData::from_dictionary(parse_golden("full_run_save.json"));
  EXPECT_EQ(run->run_id, "run_3141592653_1767225600");
  return run;
}

std::string read_golden(const std::string& name) {
  // Binary mode keeps line endings untranslated, which a byte-for-byte comparison needs.
  std::ifstream in(golden_path(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void expect_golden(const std::string& name, const std::string& text) {
  const char* update = std::getenv("KELVARI_UPDATE_GOLDEN");
  // Only the value "1" turns on rewriting. The early return then skips the comparison, so such a
  // run proves nothing about the text.
  if (update && std::string(update) == "1") {
    std::ofstream(golden_path(name), std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, read_golden(name)) << "golden file " << name;
}

std::string golden_text(const Dict& value) { return to_json(value, 2) + "\n"; }

Dict parse_golden(const std::string& name) {
  Dict out;
  EXPECT_TRUE(parse_json(read_golden(name), out)) << name;
  return out;
}

}  // namespace kelvari::savetest

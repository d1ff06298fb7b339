/*
 * Registers the test scripts, builds one content tree that all tests share, and wires fresh
 * services for each test. Species and trainers name their scripts by string, so those strings have
 * to match the ids registered here. SetUp hands doubles to the service registry and keeps plain
 * pointers to them; manager() then creates a RunManager on top, started() begins a run, and
 * monster() and fill_board() furnish it. Hooks that the abilities receive go into the one log
 * behind heard(), which SetUp empties.
 */
#include "game/run/test_run_manager_fixture.h"

#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/passive.h"

namespace kelvari::rmtest {

namespace {

// Creatures of different species write to the same log, so its order is the order in which hooks
// ran across the whole board. A pebbler whose previous level was 1 logs "pebbler:leveled_from_1".
class HearingAbility : public Ability {
 public:
  void on_bought(MonsterInstance& me, RunAccess&) override { heard().push_back(me.data->id + ":bought"); }
  void on_acquired(MonsterInstance& me, RunAccess&) override { heard().push_back(me.data->id + ":acquired"); }
  void on_leveled_up(MonsterInstance& me, RunAccess&, int previous) override {
    heard().push_back(me.data->id + ":leveled_from_" + std::to_string(previous));
  }
};

class EndlessAbility : public HearingAbility {
 public:
  bool has_unlimited_levels() override { return true; }
};

class TwoCopiesPassive : public Passive {
 public:
  // This is a reduction and not a target count: 1 off the three copies of an ordinary level-1
  // merge leaves two.
  int on_get_lv1_merge_copies_reduction(MonsterInstance&, RunAccess&) override { return 1; }
};

class EchoBuyPassive : public Passive {
 public:
  int on_get_on_bought_repeats() override { return 2; }
};

class PiggyPassive : public Passive {
 public:
  // Integer division drops the remainder: a base of 50 forecasts 5 gold, 44 forecasts 4.
  int get_predicted_round_gold(RunAccess& run) override { return run.get_round_end_interest_base() / 10; }
};

KELVARI_REGISTER_ABILITY(HearingAbility, "rmtest_hearing");
KELVARI_REGISTER_ABILITY(EndlessAbility, "rmtest_endless");
KELVARI_REGISTER_PASSIVE(TwoCopiesPassive, "rmtest_two_copies");
KELVARI_REGISTER_PASSIVE(EchoBuyPassive, "rmtest_echo_buy");
KELVARI_REGISTER_PASSIVE(PiggyPassive, "rmtest_piggy");

}  // namespace

std::vector<std::string>& heard() {
  static std::vector<std::string> log;
  return log;
}

size_t heard_count(const std::string& entry) {
  size_t n = 0;
  for (const std::string& e : heard()) n += e == entry;
  return n;
}

const testkit::ContentTree& world() {
  // Built on the first call and kept until the process ends, so tests read the same files and must
  // not change anything under its root.
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto tree = std::make_unique<testkit::ContentTree>();
    tree->put("game/sets/starter.json", testkit::ContentTree::set("starter"));
    tree->put("game/sets/other.json", testkit::ContentTree::set("other", 1));
    tree->put("game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
    struct S {
      std::string id;
      int tier;
      std::vector<std::string> sets;
      const char* ability;
    };
    std::vector<S> all = {
        {"pebbler", 1, {"starter"}, "rmtest_hearing"},  {"joltail", 1, {"starter"}, "rmtest_hearing"},
        {"emberpaw", 1, {"starter"}, "rmtest_hearing"}, {"oniclaw", 2, {}, "rmtest_hearing"},
        {"blobby", 2, {"starter"}, "rmtest_endless"},   {"mythy", 6, {"starter"}, "rmtest_hearing"},
    };
    // Ten distinct species, so a filled board holds no accidental merge. fill_board() counts up
    // from f1 and can therefore fill at most ten empty slots.
    for (int i = 1; i <= 10; ++i) all.push_back({"f" + std::to_string(i), 1, {"starter"}, "rmtest_hearing"});
    for (const S& s : all) {
      Dict d = testkit::ContentTree::species(s.id, s.tier, s.sets, {"fire"});
      d["ability_script"] = s.ability;
      d["cost"] = 3 * s.tier;
      // The grown form merges with its line and survives the merge.
      if (s.id == "oniclaw") {
        d["base_species"] = "emberpaw";
        d["merge_group"] = "emberpaw";
        d["merge_survivor_rank"] = 1;
      }
      tree->put("game/monsters/species_data/" + s.id + ".json", d);
    }
    for (const auto& [id, script] : std::vector<std::pair<std::string, std::string>>{{"tr_plain", ""},
                                                                                     {"tr_two", "rmtest_two_copies"},
                                                                                     {"tr_echo", "rmtest_echo_buy"},
                                                                                     {"tr_piggy", "rmtest_piggy"}}) {
      Dict d = testkit::ContentTree::trainer(id, {"starter"});
      // tr_plain gets no passive_script key at all, which makes it the trainer without a scripted
      // passive.
      if (!script.empty()) d["passive_script"] = script;
      tree->put("game/trainers/" + id + ".json", d);
    }
    return tree;
  }();
  return *built;
}

void RunManagerTest::SetUp() {
  heard().clear();
  // Scheduled work is cancelled before the services go, so that no task left waiting can run
  // against services that have been destroyed.
  Scheduler::main().cancel_all();
  services().reset();
  _db = &services().create<GameDatabase>(world().root());
  _bus = &services().create<SignalBus>();
  // The registry owns the double and returns it as its interface. The cast is valid because the
  // object was made on the spot, and the pointer holds only until the next services().reset().
  _user = static_cast<testkit::FakeUserServices*>(
      &services().provide<UserServices>(std::make_unique<testkit::FakeUserServices>()));
  _auth = static_cast<testkit::FakeAuthServices*>(
      &services().provide<AuthServices>(std::make_unique<testkit::FakeAuthServices>()));
  _settings = static_cast<testkit::FakeSettingsServices*>(
      &services().provide<SettingsServices>(std::make_unique<testkit::FakeSettingsServices>()));
  _cache = static_cast<testkit::FakeOpponentCache*>(
      &services().provide<OpponentBundles>(std::make_unique<testkit::FakeOpponentCache>()));
  _store = static_cast<testkit::FakeLocalSaveStore*>(
      &services().provide<LocalSaveStore>(std::make_unique<testkit::FakeLocalSaveStore>()));
}

void RunManagerTest::TearDown() {
  Scheduler::main().cancel_all();
  services().reset();
}

RunManager& RunManagerTest::manager(std::shared_ptr<const CuratedRunRules> curated) {
  RunManagerOptions options;
  options.build_kind = BuildKind::RELEASE;
  // The manager takes ownership of the provider, so the factory notes its address in _provider on
  // the way out. Until the factory has run, _provider does not point to this manager's provider.
  options.make_provider = [this](BuildKind kind) {
    auto p = std::make_unique<testkit::FakeDataProvider>();
    p->made_for = kind;
    _provider = p.get();
    return p;
  };
  options.curated_rules = std::move(curated);
  _rm = &services().create<RunManager>(std::move(options));
  return *_rm;
}

RunData& RunManagerTest::started(int games_played) {
  // A manager the test has already made is kept, along with its curated rules or offline state.
  // The profile must exist, and its game count is set before the run starts because zero games can
  // select the scripted first run.
  if (!_rm) manager();
  _user->summary->games_played = games_played;
  _rm->start_new_run(false, "starter");
  return *_rm->data();
}

MonsterRef RunManagerTest::monster(const std::string& species_id, int level) {
  SpeciesRef species = _db->get_species_by_id(species_id);
  EXPECT_TRUE(species) << species_id;
  MonsterRef m = MonsterInstance::create(species);
  if (level != 1) m->level_up(level);
  return m;
}

void RunManagerTest::fill_board() {
  RunData& run = *_rm->data();
  size_t next = 1;
  for (MonsterList* list : {&run.team, &run.bench})
    for (MonsterRef& slot : *list)
      if (!slot) slot = monster("f" + std::to_string(next++));
  // The slots were assigned directly instead of through the manager's own operations, so the
  // creatures' indices have to be brought up to date here.
  _rm->_update_monster_indices();
}

}  // namespace kelvari::rmtest

/*
 * Supplies the content and the recording doubles behind the gift and event tests. The
 * registrations bind small passive, ability and option classes to script ids, the content tree
 * names those ids in its trinkets, species and events, and SetUp() creates a database over that
 * tree's root. What the options and the outcome doubles do reaches a test through option_log(),
 * one list for the whole process that SetUp() empties. A test calls run() before hold(), because
 * hold() adds to the data of the run that is already live.
 */
#include "game/run/test_rewards_fixture.h"

#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/event_option.h"
#include "game/model/passive.h"

namespace kelvari::rwtest {

namespace {

class StealPassive : public Passive {
 public:
  bool on_get_trinket_steal() override { return true; }
};

class TakeAllPassive : public Passive {
 public:
  bool on_get_trinket_take_all(int) override { return true; }
};

// Asks to be used up once the gift it rode along with is claimed.
class CouponPassive : public Passive {
 public:
  void on_trinket_gift_generated(RunAccess& run) override { run.defer_consume_one_per_gift(source_id); }
};

// Notes how the run's battles end.
class OutcomePassive : public Passive {
 public:
  void on_battle_win(RunAccess&) override { option_log().push_back(source_id + ":battle_win"); }
  void on_battle_loss(RunAccess&) override { option_log().push_back(source_id + ":battle_loss"); }
};

class OutcomeAbility : public Ability {
 public:
  // Ability entries lead with the creature's species id, so a winning pebble logs
  // "pebble:victory", while the passive above leads with its own source_id.
  void on_victory(MonsterInstance& me, RunAccess&) override { option_log().push_back(me.data->id + ":victory"); }
  void on_defeat(MonsterInstance& me, RunAccess&) override { option_log().push_back(me.data->id + ":defeat"); }
  void on_post_battle(MonsterInstance& me, RunAccess&) override {
    option_log().push_back(me.data->id + ":post_battle");
  }
};

// These ids have to match the passive_script, ability_script and option_script strings written
// into the content below, since the strings are the sole link between the two.
KELVARI_REGISTER_PASSIVE(OutcomePassive, "rwtest_outcome");
KELVARI_REGISTER_ABILITY(OutcomeAbility, "rwtest_outcome_ability");
KELVARI_REGISTER_PASSIVE(StealPassive, "rwtest_steal");
KELVARI_REGISTER_PASSIVE(TakeAllPassive, "rwtest_take_all");
KELVARI_REGISTER_PASSIVE(CouponPassive, "rwtest_coupon");

std::string option_name(const Dict& settings) { return dict_str(settings, "name", "option"); }

// Adds gold and notes the creature it was aimed at.
class GoldOption : public EventOption {
 public:
  void apply(RunAccess& run, std::shared_ptr<MonsterInstance> target) override {
    // Settings without a gold entry add 0, so an option may be built for its log entry alone.
    run.gold += static_cast<int>(dict_int(_settings, "gold", 0));
    // A missing target, or one without species data, is logged as "none". Choosing pond_fairy's
    // first option with no creature adds 5 gold and logs "pond_fairy_gold:applied_to_none".
    option_log().push_back(option_name(_settings) + ":applied_to_" +
                           (target && target->data ? target->data->id : "none"));
  }
};

// Acts again at the next shop opening.
class LaterOption : public GoldOption {
 public:
  // Finishes without ever suspending. The class inherits apply(), so choosing this option also
  // pays its gold and logs the target; this hook adds a second entry at the shop.
  Task<void> on_shop_ready(RunAccess&) override {
    option_log().push_back(option_name(_settings) + ":shop_ready");
    co_return;
  }
};

KELVARI_REGISTER_EVENT_OPTION(GoldOption, "rwtest_gold");
KELVARI_REGISTER_EVENT_OPTION(LaterOption, "rwtest_later");

// An empty script leaves passive_script as the base helper made it, whereas is_unique is written
// in both cases, false included.
Dict trinket(const std::string& id, int tier, const std::vector<std::string>& sets, bool drawback = false,
             const std::string& script = "", bool unique = false) {
  Dict d = testkit::ContentTree::trinket(id, tier, sets, drawback);
  if (!script.empty()) d["passive_script"] = script;
  d["is_unique"] = unique;
  return d;
}

Dict option(const std::string& script, const std::string& name, int gold = 0) {
  return Dict{{"option_script", script}, {"settings", {{"name", name}, {"gold", gold}}}};
}

Dict event(const std::string& id, int tier, const std::vector<std::string>& sets) {
  Dict d = testkit::ContentTree::event(id, tier, sets);
  // Option names derive from the event id, so entries from different events stay apart: ev1a
  // yields ev1a_gold worth 5, ev1a_later worth 1 and ev1a_gone. The last one names a script that
  // has no registration above.
  d["options"] = Dict::array({option("rwtest_gold", id + "_gold", 5), option("rwtest_later", id + "_later", 1),
                              option("rwtest_not_registered", id + "_gone")});
  return d;
}

// The lambda runs on the first call and the tree then lives until the process ends. All tests read
// the same files, so a test that changed them would affect those that follow.
const testkit::ContentTree& rewards_world() {
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto tree = std::make_unique<testkit::ContentTree>();
    tree->put("game/sets/starter.json", testkit::ContentTree::set("starter"));
    tree->put("game/sets/other.json", testkit::ContentTree::set("other", 1));
    for (const auto& [id, tier] : std::vector<std::pair<std::string, int>>{{"pebble", 1}, {"crag", 2}}) {
      Dict species = testkit::ContentTree::species(id, tier, {"starter"});
      species["ability_script"] = "rwtest_outcome_ability";
      tree->put("game/monsters/species_data/" + id + ".json", species);
    }

    // Five tier-1 trinkets here have no drawback, so a gift of four can be filled even when the
    // two drawback ones below are limited to one.
    for (const char* id : {"t1a", "t1b", "t1c", "t1d", "t1e"})
      tree->put(std::string("game/trinkets/") + id + ".json", trinket(id, 1, {"starter"}));
    for (const char* id : {"x1", "x2"})
      tree->put(std::string("game/trinkets/") + id + ".json", trinket(id, 1, {"starter"}, true));
    for (const char* id : {"t2a", "t2b", "t2c", "t2d"})
      tree->put(std::string("game/trinkets/") + id + ".json", trinket(id, 2, {"starter"}));
    tree->put("game/trinkets/u2.json", trinket("u2", 2, {"starter"}, false, "", true));
    tree->put("game/trinkets/m6.json", trinket("m6", 6, {"starter"}));
    tree->put("game/trinkets/o1.json", trinket("o1", 1, {"other"}));
    // Passive carriers belong to no set, so no gift ever offers them.
    tree->put("game/trinkets/glove.json", trinket("glove", 3, {}, false, "rwtest_steal"));
    tree->put("game/trinkets/sack.json", trinket("sack", 3, {}, false, "rwtest_take_all"));
    tree->put("game/trinkets/coupon.json", trinket("coupon", 3, {}, false, "rwtest_coupon"));
    tree->put("game/trinkets/medal.json", trinket("medal", 3, {}, false, "rwtest_outcome"));

    const std::vector<std::tuple<std::string, int, std::vector<std::string>>> events = {
        {"dragons_nest", 1, {"starter"}}, {"pond_fairy", 2, {"starter"}},
        {"dragon_tamer", 3, {"starter"}}, {"genius_inventor", 3, {"starter"}},
        {"ev1a", 1, {"starter"}},         {"ev1b", 1, {"starter"}},
        {"ev1c", 1, {"starter"}},         {"ev2a", 2, {"starter"}},
        {"ev3a", 3, {"starter"}},         {"ev_other", 1, {"other"}},
        {"second_chance", 4, {}},
    };
    for (const auto& [id, tier, sets] : events) tree->put("game/events/data/" + id + ".json", event(id, tier, sets));
    return tree;
  }();
  return *built;
}

}  // namespace

// The list is created on first use, so a double may log at any time without depending on the order
// in which static objects are set up.
std::vector<std::string>& option_log() {
  static std::vector<std::string> log;
  return log;
}

// Keeps the order of the input and dereferences each entry, so the list must hold no null
// reference.
Ids ids_of(const std::vector<TrinketRef>& trinkets) {
  Ids out;
  for (const TrinketRef& t : trinkets) out.push_back(t->id);
  return out;
}

void RewardsTest::SetUp() {
  RunManagerTest::SetUp();
  // The log outlives a single test, so entries from the previous one would otherwise still be in
  // it.
  option_log().clear();
  _db = &services().create<GameDatabase>(rewards_world().root());
}

RunData& RewardsTest::run(int games_played) {
  RunData& live = started(games_played);
  // Dropping the old connection first keeps a second run() call in one test from recording each
  // gift twice. Entries already in announced stay there.
  _connections.clear();
  _connections += _rm->trinket_selection_requested.connect(
      [this](std::string type, std::vector<TrinketRef> options, std::string giver) {
        // Stores ids in place of the trinket references, so tests can compare plain strings and
        // the record keeps no trinket alive.
        announced.push_back({std::move(type), ids_of(options), std::move(giver)});
      });
  return live;
}

void RewardsTest::hold(const std::string& trinket_id) { _rm->data()->add_trinket(trinket_id, false); }

}  // namespace kelvari::rwtest

/*
 * Checks the pass that refreshes ongoing buffs, by running it over fake units whose abilities
 * write their hook calls into g_calls. The expected log has three stages: cleanup in list order,
 * then repeat counts, then updates sorted by priority. Because the log is shared by all tests
 * here, it has to be emptied before each run that is compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/model/ability.h"
#include "game/model/ongoing_pass.h"

using namespace kelvari;

namespace {

std::vector<std::string> g_calls;

// A participant of the pass with a name, flags and an ability of its own.
class FakeUnit : public OngoingUnit {
 public:
  FakeUnit(std::string unit_name, std::shared_ptr<Ability> unit_ability)
      : name(std::move(unit_name)), ability(std::move(unit_ability)) {}
  std::string name;
  std::shared_ptr<Ability> ability;
  bool dead = false;
  bool silenced = false;

  // No creature stands behind a fake unit, so the pass must get by with the unit's own interface.
  MonsterInstance* get_monster() override { return nullptr; }
  Ability* get_ability() const override { return ability.get(); }
  bool is_dead() const override { return dead; }
  bool is_silenced() const override { return silenced; }
  int get_team_id() const override { return 0; }
  int get_slot_index() const override { return 0; }
  int get_level() const override { return 1; }
  double get_stat(const StatKey&) const override { return 0; }
  bool has_type(std::string_view) const override { return false; }
  void add_ongoing_buff(const BuffSource&, const StatKey&, double) override {}
  void remove_ongoing_buffs_from_source(const BuffSource&) override {}
};

// The downcast is valid only because the tests hand nothing but FakeUnit objects to the pass.
std::string name_of(OngoingUnit& u) { return static_cast<FakeUnit&>(u).name; }

class CleanupOnly : public Ability {
 public:
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) override {
    g_calls.push_back("cleanup " + name_of(me));
  }
};

// Inherits the cleanup entry, so an active unit with this ability logs both a cleanup and an
// update.
class Aura : public CleanupOnly {
 public:
  explicit Aura(int priority = 0) : _priority(priority) {}
  int get_ongoing_priority() override { return _priority; }
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits&) override { g_calls.push_back("update " + name_of(me)); }

 private:
  int _priority;
};

// Makes every other unit's update run three times.
class Echo : public CleanupOnly {
 public:
  void on_compute_ongoing_repeats(OngoingUnit& me, const OngoingUnits& all, RepeatCounts& repeats) override {
    g_calls.push_back("repeats " + name_of(me));
    // The list may hold null entries, and the unit's own count stays as it was.
    for (OngoingUnit* u : all)
      if (u != nullptr && u != &me) repeats.set(u, 3);
  }
};

class OngoingPass : public ::testing::Test {
 protected:
  // Runs before each test, so the classes are added again to a registry that outlives the single
  // test.
  void SetUp() override {
    g_calls.clear();
    AbilityRegistry::instance().add_class<CleanupOnly>();
    AbilityRegistry::instance().add_class<Aura>();
    AbilityRegistry::instance().add_class<Echo>();
  }
};

}  // namespace

TEST_F(OngoingPass, PriorityFirstThenListOrder) {
  FakeUnit a("a", std::make_shared<Aura>(0)), b("b", std::make_shared<Aura>(5)), c("c", std::make_shared<Aura>(0));
  // The null entry must be skipped. Unit b goes first with priority 5; a and c tie at 0 and keep
  // their list order.
  utils::recalculate_ongoing_buffs({&a, nullptr, &b, &c});
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"cleanup a", "cleanup b", "cleanup c", "update b", "update a", "update c"}));
}

// Mixed priorities, many ties, and boards short and long (past the pass's
// inline room): updates run by priority, ties in list order.
TEST_F(OngoingPass, MixedPrioritiesRunHighestFirstAndTiesInListOrder) {
  for (const int size : {2, 7, 32, 33, 45}) {
    SCOPED_TRACE(size);
    // SetUp runs once per test, not once per size, so the log of the previous size is dropped
    // here.
    g_calls.clear();
    // Keeps the units alive while the pass works on the raw pointers in units.
    std::vector<std::unique_ptr<FakeUnit>> owned;
    OngoingUnits units;
    std::vector<std::pair<int, std::string>> expected;
    for (int i = 0; i < size; ++i) {
      // Indices 0 to 4 give -2, 0, 2, -1, 1, then the pattern repeats. With 7 units the updates
      // run u2, u4, u1, u6, u3, u0, u5.
      const int priority = (i * 7) % 5 - 2;  // -2 .. 2, out of order
      owned.push_back(std::make_unique<FakeUnit>("u" + std::to_string(i), std::make_shared<Aura>(priority)));
      units.push_back(owned.back().get());
      expected.emplace_back(priority, "update u" + std::to_string(i));
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    utils::recalculate_ongoing_buffs(units);
    std::vector<std::string> updates;
    for (const std::string& call : g_calls)
      if (call.rfind("update ", 0) == 0) updates.push_back(call);
    std::vector<std::string> wanted;
    for (const auto& e : expected) wanted.push_back(e.second);
    EXPECT_EQ(updates, wanted);
  }
}

TEST_F(OngoingPass, KnockedOutAndSilencedUnitsOnlyCleanUp) {
  FakeUnit dead("dead", std::make_shared<Echo>()), quiet("quiet", std::make_shared<Aura>()),
      live("live", std::make_shared<Aura>()), plain("plain", nullptr);
  dead.dead = true;
  quiet.silenced = true;
  utils::recalculate_ongoing_buffs({&dead, &quiet, &live, &plain});
  // The dead unit's Echo logs no repeats and live is updated just once, so no raised count took
  // effect. A unit without an ability logs nothing.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cleanup dead", "cleanup quiet", "cleanup live", "update live"}));
}

TEST_F(OngoingPass, RaisedCountsRepeatTheUpdate) {
  FakeUnit echo("echo", std::make_shared<Echo>()), aura("aura", std::make_shared<Aura>());
  // Echo stands after aura in the list, yet its counts are gathered before aura's update begins.
  // It logs no update because its class does not override that hook.
  utils::recalculate_ongoing_buffs({&aura, &echo});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cleanup aura", "cleanup echo", "repeats echo", "update aura",
                                               "update aura", "update aura"}));
}

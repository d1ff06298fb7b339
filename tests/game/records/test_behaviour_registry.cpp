/*
 * Registers small Ability subclasses under test script names and checks what the registry reports
 * of them: which hooks a class chain overrides, which objects it creates, and what replacing an
 * entry does. The tests work on the one registry behind instance(), so the fixture adds its
 * scripts before a test and removes them by name afterwards. Instances are also asked about their
 * own hooks, and those answers depend on their class having been registered first.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/model/ability.h"
#include "game/records/behaviour_registry.h"

namespace kelvari {
namespace {

// Three levels below the root: Mid adds a cast hook, Leaf a description and a
// presence hook, and LeafOfLeaf overrides nothing of its own.
class MidAbility : public Ability {
 public:
  void on_cast(BattleAccess&, BattleUnit&) override {}
  bool locks_cast_count() override { return true; }
};

class LeafAbility : public MidAbility {
 public:
  std::string get_description(const MonsterInstance&) override { return "leaf"; }
  void on_ongoing_update(OngoingUnit&, const OngoingUnits&) override {}
};

// Expected to report the same four hooks as LeafAbility, which shows that an inherited override
// counts as implemented.
class LeafOfLeafAbility : public LeafAbility {};

class PlainAbility : public Ability {};

class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = AbilityRegistry::instance();
    r.add<MidAbility>("test_mid");
    r.add<LeafAbility>("test_leaf");
    r.add<LeafOfLeafAbility>("test_leaf_of_leaf");
    r.add<PlainAbility>("test_plain");
  }
  void TearDown() override {
    for (const char* s : {"test_mid", "test_leaf", "test_leaf_of_leaf", "test_plain"})
      AbilityRegistry::instance().remove(s);
  }
};

TEST_F(RegistryFixture, OverriddenHooksFollowTheClassChain) {
  struct Case {
    const char* script;
    std::vector<std::string> hooks;
  };
  // The lists are compared position by position, so the hook names stand in alphabetical order. An
  // unknown script gives an empty list just as a class without overrides does, so emptiness alone
  // does not tell the two apart.
  const std::vector<Case> cases = {
      {"test_plain", {}},
      {"test_mid", {"locks_cast_count", "on_cast"}},
      {"test_leaf", {"get_description", "locks_cast_count", "on_cast", "on_ongoing_update"}},
      {"test_leaf_of_leaf", {"get_description", "locks_cast_count", "on_cast", "on_ongoing_update"}},
      {"no_such_script", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(AbilityRegistry::instance().get_implemented_method_names(c.script), c.hooks);
  }
  EXPECT_TRUE(AbilityRegistry::instance().script_implements("test_leaf", "on_cast"));
  EXPECT_FALSE(AbilityRegistry::instance().script_implements("test_mid", "get_description"));
  // A name that is no hook at all answers false, like a hook the class leaves alone.
  EXPECT_FALSE(AbilityRegistry::instance().script_implements("test_mid", "not_a_hook"));
}

TEST_F(RegistryFixture, FactoryMakesAFreshInstanceOfTheRegisteredClass) {
  auto a = AbilityRegistry::instance().create("test_leaf");
  auto b = AbilityRegistry::instance().create("test_leaf");
  ASSERT_TRUE(a && b);
  // Both objects are still held here, so different addresses do mean two separate instances.
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(dynamic_cast<LeafAbility*>(a.get()), nullptr);
  EXPECT_EQ(AbilityRegistry::instance().create(""), nullptr);
  EXPECT_EQ(AbilityRegistry::instance().create("no_such_script"), nullptr);
}

TEST_F(RegistryFixture, InstancesAnswerPresenceQueriesFromTheirClass) {
  auto leaf = AbilityRegistry::instance().create("test_leaf");
  auto mid = AbilityRegistry::instance().create("test_mid");
  EXPECT_TRUE(leaf->has_ongoing_update());
  EXPECT_FALSE(leaf->has_battle_start());
  EXPECT_FALSE(mid->has_ongoing_update());
  EXPECT_TRUE(mid->implements_hook("on_cast"));
  EXPECT_FALSE(mid->implements_hook("on_victory"));
}

TEST_F(RegistryFixture, UnregisteredClassImplementsNothingAndSaysSo) {
  class Stray : public Ability {
   public:
    void on_battle_start(BattleAccess&, BattleUnit&) override {}
  };
  LogCapture capture;
  Stray stray;
  EXPECT_FALSE(stray.has_battle_start());
  EXPECT_FALSE(stray.implements_hook("on_battle_start"));
  // Both queries above hit the unregistered class, yet one message is expected: the notice is not
  // repeated for each query.
  EXPECT_EQ(capture.count("is not registered"), 1u);
  AbilityRegistry::instance().add_class<Stray>();
  Stray registered;
  EXPECT_TRUE(registered.has_battle_start());
}

TEST_F(RegistryFixture, SecondRegistrationOfAScriptReplacesTheFirst) {
  LogCapture capture;
  AbilityRegistry::instance().add<PlainAbility>("test_mid");
  EXPECT_TRUE(capture.contains("registered twice"));
  // MidAbility would report two hooks here, so the empty list proves that PlainAbility took its
  // place.
  EXPECT_TRUE(AbilityRegistry::instance().get_implemented_method_names("test_mid").empty());
  // A replaced script must not be listed twice.
  EXPECT_EQ(AbilityRegistry::instance().scripts().size(), AbilityRegistry::instance().size());
}

}  // namespace
}  // namespace kelvari

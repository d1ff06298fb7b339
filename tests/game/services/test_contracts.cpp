/*
 * Pins down the defaults and the override detection of the item effect and event option base
 * classes, then the count of unlocked sets as the profile changes. Small behaviours are registered
 * under test names, built through the registries as content would build them, and asked what they
 * implement. The last test needs no registry: it puts a fake user service beside a temporary
 * content tree and compares counts.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/content_tree.h"
#include "game/database/game_database.h"
#include "game/model/event_option.h"
#include "game/model/item_effect.h"
#include "game/services/fake_services.h"

using namespace kelvari;
using testkit::ContentTree;

namespace {

class Coupon : public ItemEffect {
 public:
  bool execute(ItemContext& context) override { return !context.is_echo; }
  // Overriding this is what makes has_targeted_team_indices answer true; the indices themselves
  // aren't read by the tests here.
  std::vector<int> get_targeted_team_indices(RunAccess&) override { return {0, 7}; }
};
class Brew : public PotionEffect {};
class Gift : public EventOption {
 public:
  int get_player_hp_modifier() override { return dict_int32(_settings, "hp"); }
};
// Inherits the hp override from Gift and adds the shop hook, so the two classes differ only in
// whether they wait for the shop.
class LateGift : public Gift {
 public:
  Task<void> on_shop_ready(RunAccess&) override { co_return; }
};

class Contracts : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemEffectRegistry::instance().add<Coupon>("test_coupon");
    ItemEffectRegistry::instance().add<Brew>("test_brew");
    EventOptionRegistry::instance().add<Gift>("test_gift");
    EventOptionRegistry::instance().add<LateGift>("test_late_gift");
  }
  void TearDown() override {
    // The registries are singletons that outlive the test, so each name added in SetUp is taken
    // out again; otherwise it would still resolve in later tests of the same process.
    ItemEffectRegistry::instance().remove("test_coupon");
    ItemEffectRegistry::instance().remove("test_brew");
    EventOptionRegistry::instance().remove("test_gift");
    EventOptionRegistry::instance().remove("test_late_gift");
  }
};

}  // namespace

TEST_F(Contracts, ItemEffectDefaultsAndRecordQueries) {
  ItemData coupon;
  coupon.effect_script = "test_coupon";
  ItemData brew;
  brew.effect_script = "test_brew";
  // Has no effect script, so executing it reports false instead of failing.
  ItemData bare;
  ItemContext context;
  EXPECT_TRUE(coupon.execute_effect(context));
  context.is_echo = true;
  EXPECT_FALSE(coupon.execute_effect(context));
  EXPECT_FALSE(bare.execute_effect(context));
  const ShelfContents shelf = {std::monostate{}, ItemRef(std::make_shared<ItemData>())};
  EXPECT_TRUE(coupon.can_use_with_shelf(shelf));

  auto plain = make_behaviour<ItemEffect>("test_coupon");
  auto potion = make_behaviour<ItemEffect>("test_brew");
  EXPECT_EQ(plain->get_item_pool(), "shop");
  EXPECT_EQ(potion->get_item_pool(), "potion");
  EXPECT_TRUE(plain->has_targeted_team_indices());
  EXPECT_FALSE(potion->has_targeted_team_indices());
  ItemEffect base;
  EXPECT_FALSE(base.execute(context));
  EXPECT_FALSE(base.has_targeted_team_indices());  // the root itself was never registered
}

TEST_F(Contracts, EventOptionsKnowWhetherTheyWaitForTheShop) {
  auto gift = make_behaviour<EventOption>("test_gift");
  auto late = make_behaviour<EventOption>("test_late_gift");
  gift->configure(Dict{{"hp", 3}});
  EXPECT_EQ(gift->get_player_hp_modifier(), 3);
  // Never configured, so the missing "hp" key reads as 0.
  EXPECT_EQ(late->get_player_hp_modifier(), 0);
  EXPECT_FALSE(gift->implements_on_shop_ready());
  EXPECT_TRUE(late->implements_on_shop_ready());
  // The list holds the override inherited from Gift as well as the class's own.
  EXPECT_EQ(EventOptionRegistry::instance().get_implemented_method_names("test_late_gift"),
            (std::vector<std::string>{"get_player_hp_modifier", "on_shop_ready"}));
}

TEST(ServiceDoubles, UnlockedPickerSetsFollowTheProfile) {
  ContentTree tree;
  tree.put("game/sets/a.json", ContentTree::set("open", 0, false, 0));
  tree.put("game/sets/b.json", ContentTree::set("three", 1, false, 3));
  tree.put("game/sets/c.json", ContentTree::set("ten", 2, false, 10));
  // Asks for no wins, like the first set, yet it is left out: at 12 wins the count is 3, not 4.
  tree.put("game/sets/d.json", ContentTree::set("hidden", 3, true, 0));
  LogCapture quiet;
  const GameDatabase db(tree.root());
  testkit::FakeUserServices user;
  services().provide<UserServices>(std::make_unique<testkit::FakeUserServices>());
  // The registry owns the double, so the test gets it back by reference; the cast holds because
  // this very type was provided one line earlier.
  auto& provided = static_cast<testkit::FakeUserServices&>(services().get<UserServices>());
  struct Case {
    bool has_profile;
    int runs_won;
    int unlocked;
  };
  for (const Case& c : {Case{false, 0, 1}, Case{true, 0, 1}, Case{true, 3, 2}, Case{true, 12, 3}}) {
    provided.summary = c.has_profile ? std::optional<ProfileSummary>(ProfileSummary{}) : std::nullopt;
    provided.runs_won = c.runs_won;
    EXPECT_EQ(db.count_unlocked_picker_sets(), c.unlocked) << c.runs_won;
  }
  user.runs_won = 3;
  // The provided service still stands at 12 wins, which gave 3, so an answer of 2 shows that the
  // service passed in is the one asked.
  EXPECT_EQ(db.count_unlocked_picker_sets(&user), 2);
  ProfileSummary master;
  master.rank_tier = "master";
  EXPECT_TRUE(rank_is_master(master));
  EXPECT_FALSE(rank_is_master(std::nullopt));
}

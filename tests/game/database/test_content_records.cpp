/*
 * Exercises the content records on their own, with no database behind them. A record stores a
 * script id; a templated query looks that id up in BehaviourRegistry, asks the object built for
 * it, and gives a fixed answer when the record names no script. The fake roots take the place of
 * the real base classes, and the hook lists must follow them because they name them. RecordsTest
 * fills the registries and the translation table before each of its tests, so tests that need
 * scripts or translated names use that fixture.
 */
#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/records/badge_case_record.h"
#include "game/records/behaviour_registry.h"
#include "game/records/event_record.h"
#include "game/records/item_record.h"
#include "game/records/keyword_record.h"
#include "game/records/record_basics.h"
#include "game/records/set_record.h"
#include "game/records/species_record.h"
#include "game/records/trainer_record.h"
#include "game/records/trinket_record.h"
#include "game/records/type_record.h"

namespace kelvari::records_test {

struct FakeRun {
  std::string detail;
};

// Stand-ins for the passive and item-effect roots, with the queries records ask.
class FakePassiveRoot {
 public:
  virtual ~FakePassiveRoot() = default;
  virtual std::string get_description() { return "Description not set."; }
  virtual std::string get_run_detail(FakeRun&) { return ""; }
  virtual bool meets_requirements(FakeRun&) { return true; }
  virtual bool is_offerable_for_set(const std::string&) { return true; }
};

class FakeEffectRoot {
 public:
  virtual ~FakeEffectRoot() = default;
  virtual bool execute(BasicItemContext<int, FakeRun>&) { return false; }
  virtual bool can_appear_in_shop(FakeRun&) { return true; }
  virtual bool can_use_with_shelf(const std::vector<int>&) { return true; }
  virtual bool can_use_with_run(FakeRun&) { return true; }
  virtual bool can_be_brewed(FakeRun&) { return true; }
  virtual std::vector<double> get_targeted_team_indices(FakeRun&) { return {}; }
};

}  // namespace kelvari::records_test

#define FAKE_PASSIVE_HOOKS(X) X(get_description) X(get_run_detail) X(meets_requirements) X(is_offerable_for_set)
KELVARI_DECLARE_HOOKS(kelvari::records_test::FakePassiveRoot, FAKE_PASSIVE_HOOKS);
#define FAKE_EFFECT_HOOKS(X) X(execute) X(can_appear_in_shop) X(can_use_with_shelf) X(can_use_with_run)
KELVARI_DECLARE_HOOKS(kelvari::records_test::FakeEffectRoot, FAKE_EFFECT_HOOKS);

namespace kelvari::records_test {
namespace {

// Counts its instances so that tests see one fresh instance per query.
class CountingPassive : public FakePassiveRoot {
 public:
  static inline int made = 0;
  CountingPassive() { ++made; }
  // A new instance says "Gain 1 gold."; one kept for a second query would say "Gain 2 gold.", so
  // the text itself gives reuse away.
  std::string get_description() override { return "Gain " + std::to_string(++uses) + " gold."; }
  std::string get_run_detail(FakeRun& run) override { return run.detail; }
  bool meets_requirements(FakeRun& run) override { return run.detail != "no"; }
  bool is_offerable_for_set(const std::string& set_id) override { return set_id != "harune"; }
  int uses = 0;
};

// Its overrides answer differently from the root's defaults, so a query that missed the script
// would be noticed. can_use_with_run and can_be_brewed keep the root's true.
class PickyEffect : public FakeEffectRoot {
 public:
  bool execute(BasicItemContext<int, FakeRun>& context) override { return !context.is_echo; }
  bool can_appear_in_shop(FakeRun&) override { return false; }
  bool can_use_with_shelf(const std::vector<int>& shelf) override { return !shelf.empty(); }
  // 7.9 shows how a fractional index becomes an int: the query must give 7, cut off rather than
  // rounded to 8.
  std::vector<double> get_targeted_team_indices(FakeRun&) override { return {1.0, 7.9}; }
};

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BehaviourRegistry<FakePassiveRoot>::instance().add<CountingPassive>("counting_passive");
    BehaviourRegistry<FakeEffectRoot>::instance().add<PickyEffect>("picky_effect");
    // The counter is static and outlives a test. It is zeroed after the registrations, so an
    // instance made while adding would not count.
    CountingPassive::made = 0;
    Translation::instance().add_table(
        "en", Dict{{"keyword.unique", "Unique"}, {"type.fire", "Fire"}, {"keyword.burn", "Burn"}});
  }
};

TEST(StatBlocksTest, LevelsFallBackToLevelOne) {
  StatBlocks blocks;
  // Without a level 1 block there is nothing to fall back on and the result is null.
  EXPECT_EQ(blocks.get_stats_for_level(1), nullptr);
  blocks.stats_lv1 = MonsterStats{.damage = 1};
  blocks.stats_lv4 = MonsterStats{.damage = 4};
  struct Case {
    int level, damage;
  };
  // Levels 2 and 3 have no block of their own and take level 1. 9999 is held to level 4, while 0
  // and -3 are held to level 1.
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 4}, Case{9999, 4}, Case{0, 1}, Case{-3, 1}}) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(blocks.get_stats_for_level(c.level)->damage, c.damage);
  }
}

TEST(StatBlocksTest, StatBlockDictionaryForm) {
  // The double 7.0 becomes the whole number 7, the text under heal gives way to the default, and
  // the absent cast_ct reads as 1.
  const MonsterStats s = MonsterStats::from_dict(Dict{{"cooldown", 2.5}, {"damage", 7.0}, {"heal", "x"}});
  EXPECT_EQ(s, (MonsterStats{.cooldown = 2.5, .cast_ct = 1, .damage = 7}));
  EXPECT_EQ(MonsterStats::from_dict(s.to_dict()), s);
  AttackStyle style = AttackStyle::MELEE;
  EXPECT_TRUE(parse_attack_style("PROJECTILE", style));
  EXPECT_EQ(style, AttackStyle::PROJECTILE);
  EXPECT_FALSE(parse_attack_style("projectile", style));
  VfxElement element = VfxElement::NEUTRAL;
  EXPECT_TRUE(parse_vfx_element(vfx_element_name(VfxElement::ROCK), element));
  EXPECT_EQ(element, VfxElement::ROCK);
}

TEST_F(RecordsTest, SetMembership) {
  auto starter = std::make_shared<SetData>(SetData{.id = "starter"});
  MonsterSpeciesData none;
  MonsterSpeciesData member;
  member.sets = {starter};
  EventData event;
  event.sets = {nullptr, starter};
  // An empty id means no set filter, so even a record without sets matches.
  EXPECT_TRUE(none.is_in_set(""));
  EXPECT_FALSE(none.is_in_set("starter"));
  EXPECT_TRUE(member.is_in_set("starter"));
  EXPECT_FALSE(member.is_in_set("harune"));
  EXPECT_TRUE(event.is_in_set("starter"));
}

TEST_F(RecordsTest, ColouredNames) {
  MonsterType fire{.id = "fire", .name_key = "type.fire", .text_color = Color{1, 0, 0, 1}};
  Keyword burn{.id = "burn", .name_color = Color{1, 0, 0, 1}, .name_key = "keyword.burn"};
  EXPECT_EQ(fire.name_colored(), "[color=#ff0000]Fire[/color]");
  // A keyword's tag carries the bare hex digits, whereas a type's tag has a leading '#'. Alpha is
  // left out of both.
  EXPECT_EQ(burn.name_colored(), "[color=ff0000]Burn[/color]");
  EXPECT_EQ(burn.hex_color(), "ff0000");
}

TEST_F(RecordsTest, TrinketQueriesUseAFreshPassiveEachTime) {
  TrinketData trinket{.id = "coin", .passive_script = "counting_passive"};
  EXPECT_EQ(trinket.get_description<FakePassiveRoot>(), "Gain 1 gold.");
  EXPECT_EQ(trinket.get_description<FakePassiveRoot>(), "Gain 1 gold.");
  EXPECT_EQ(CountingPassive::made, 2);

  FakeRun run{"(3 so far)"};
  trinket.is_unique = true;
  EXPECT_EQ(trinket.get_description<FakePassiveRoot>(&run), "[color=#f1a73c]Unique[/color] Gain 1 gold. (3 so far)");
  // An empty run detail must not leave a trailing space after the passive's text.
  FakeRun quiet{""};
  EXPECT_EQ(trinket.get_description<FakePassiveRoot>(&quiet), "[color=#f1a73c]Unique[/color] Gain 1 gold.");

  EXPECT_TRUE(trinket.meets_requirements<FakePassiveRoot>(run));
  FakeRun refused{"no"};
  EXPECT_FALSE(trinket.meets_requirements<FakePassiveRoot>(refused));
  // With no script there is nobody to refuse: the run that the passive turned down is accepted,
  // and the description is empty.
  TrinketData bare{.id = "bare"};
  EXPECT_TRUE(bare.meets_requirements<FakePassiveRoot>(refused));
  EXPECT_EQ(bare.get_description<FakePassiveRoot>(), "");

  TrainerData trainer{.id = "chef", .passive_script = "counting_passive"};
  EXPECT_EQ(trainer.get_description<FakePassiveRoot>(), "Gain 1 gold.");
  EXPECT_FALSE(trainer.is_offerable_for_set<FakePassiveRoot>("harune"));
  EXPECT_TRUE(TrainerData{}.is_offerable_for_set<FakePassiveRoot>("harune"));
  EXPECT_EQ(trainer.mugshot_center, TrainerData::UNSET);
}

TEST_F(RecordsTest, ItemQueriesFollowTheEffectOrItsAbsence) {
  ItemData picky{.id = "picky", .effect_script = "picky_effect"};
  ItemData bare{.id = "bare"};
  FakeRun run;
  BasicItemContext<int, FakeRun> use{nullptr, &run, false};
  BasicItemContext<int, FakeRun> echo{nullptr, &run, true};
  const std::vector<int> empty_shelf;
  const std::vector<int> shelf = {1};
  EXPECT_TRUE(picky.execute_effect<FakeEffectRoot>(use));
  EXPECT_FALSE(picky.execute_effect<FakeEffectRoot>(echo));
  // Without an effect, execution reports false, while the permission queries below answer true.
  EXPECT_FALSE(bare.execute_effect<FakeEffectRoot>(use));
  EXPECT_FALSE(picky.can_appear_in_shop<FakeEffectRoot>(run));
  EXPECT_TRUE(bare.can_appear_in_shop<FakeEffectRoot>(run));
  // The run is accepted by the inherited default and the shelf is refused by the override, so
  // is_usable needs both to agree.
  EXPECT_FALSE(picky.is_usable<FakeEffectRoot>(run, empty_shelf));
  EXPECT_TRUE(picky.is_usable<FakeEffectRoot>(run, shelf));
  EXPECT_TRUE(bare.is_usable<FakeEffectRoot>(run, empty_shelf));
  EXPECT_TRUE(picky.can_be_brewed<FakeEffectRoot>(run));
  EXPECT_EQ(picky.get_targeted_team_indices<FakeEffectRoot>(run), (std::vector<int>{1, 7}));
  EXPECT_TRUE(bare.get_targeted_team_indices<FakeEffectRoot>(run).empty());
}

TEST(BadgeCaseTest, ClosedPreviewStrips) {
  BadgeCaseSkinData skin{.id = "case", .base_texture = "base.png", .lid_texture = "lid.png"};
  auto sizes = [](const AssetPath& path) -> std::optional<TextureSize> {
    if (path == "base.png") return TextureSize{64, 90};
    if (path == "lid.png") return TextureSize{300, 200};
    return std::nullopt;
  };
  auto preview = skin.build_closed_preview(sizes);
  ASSERT_TRUE(preview[0] && preview[1]);
  EXPECT_EQ(*preview[0], (TextureRegion{"base.png", 0, 0, 64, 90}));
  // The 64 by 90 base comes out whole. The 300 by 200 lid gives a 100 by 120 region at y = 200 -
  // 120 = 80, so it ends at the texture's bottom edge.
  EXPECT_EQ(*preview[1], (TextureRegion{"lid.png", 0, 80, 100, 120}));
  skin.base_texture = "";
  skin.lid_texture = "missing.png";
  preview = skin.build_closed_preview(sizes);
  EXPECT_FALSE(preview[0]);
  EXPECT_FALSE(preview[1]);
}

}  // namespace
}  // namespace kelvari::records_test

/*
 * Checks a creature from creation through levelling, merging, turning shiny, changing species and
 * copying, along with the prices that depend on those steps. State lives in three places that the
 * tests watch together: permanent buffs, ongoing buffs and the blackboard, a dictionary that also
 * holds discounts, granted types and armed charges. Species are shared objects, so tests that
 * change one after adding it also affect the creatures already made from it. The rules for what
 * survives a step, what is recomputed and in which order signals fire are what these tests hold
 * fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "monster_fixture.h"

namespace kelvari {
namespace {

using testkit::MonsterTest;

TEST_F(MonsterTest, SellValuesAndLevelFactors) {
  catalog.add_species("plain", "", 3);
  catalog.add_species("pairs", "test_unlimited", 3);
  struct Case {
    const char* species;
    int level;
    int64_t factor;
    int sell;
  };
  // The sell value is half of cost times level factor, with halves rounded up. At cost 3, level 2
  // of plain gives 3 * 3 / 2 = 4.5 and sells for 5, while level 2 of pairs gives 3 * 2 / 2 = 3.
  // The factor of plain stops growing at level 3, so level 4 sells for the same 9.
  const std::vector<Case> cases = {
      {"plain", 1, 1, 2}, {"plain", 2, 3, 5}, {"plain", 3, 6, 9}, {"plain", 4, 6, 9},
      {"pairs", 1, 1, 2}, {"pairs", 2, 2, 3}, {"pairs", 3, 4, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " level " + std::to_string(c.level));
    auto m = make(c.species);
    // level_up takes the level to reach, not the number of levels to add.
    m->level_up(c.level);
    EXPECT_EQ(m->level_cost_multiplier_for(c.level), c.factor);
    EXPECT_EQ(m->get_sell_value(), c.sell);
    EXPECT_EQ(m->get_base_sell_value(), c.sell);
  }
  auto pairs = make("pairs");
  // The factor doubles with each level, so level 5 gives 2 to the power 4. It is held at 2 to the
  // power 62, which still fits the signed 64-bit result, and level 0 counts like level 1.
  EXPECT_EQ(pairs->level_cost_multiplier_for(5, false), 16);
  EXPECT_EQ(pairs->level_cost_multiplier_for(9999, false), int64_t{1} << 62);
  EXPECT_EQ(pairs->level_cost_multiplier_for(0), 1);
  EXPECT_EQ(pairs->get_max_level(), MonsterInstance::UNCAPPED_MAX_LEVEL);
}

TEST_F(MonsterTest, DiscountsAndSellBonuses) {
  catalog.add_species("plain", "", 3);
  struct Case {
    const char* name;
    int discount;
    double bonus;
    int sell, base;
  };
  // A discount is taken from the price before halving, so 3 - 3 leaves nothing, and the bonus is
  // then added to the halved value. The base value leaves a gain out, as 4 against 2 shows, but a
  // large negative bonus brings it down to 0 as well.
  const std::vector<Case> cases = {
      {"discount cancels the half value", -3, 0, 0, 0},
      {"bonus on top of a cancelled value", -3, 2, 2, 0},
      {"negative bonus floors at zero", 0, -10, 0, 0},
      {"plain bonus", 0, 2, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = make("plain");
    if (c.discount) m->blackboard["purchase_discount"] = c.discount;
    if (c.bonus) m->add_permanent_buff(Stat::BONUS_SELL_VALUE, c.bonus);
    EXPECT_EQ(m->get_sell_value(), c.sell);
    EXPECT_EQ(m->get_base_sell_value(), c.base);
  }
  auto m = make("plain");
  m->level_up(2);
  // Works by writing a discount that cancels the whole price: cost 3 times the level 2 factor of 3
  // is 9, hence -9.
  m->zero_out_sell_value();
  EXPECT_EQ(m->blackboard["purchase_discount"], -9);
  EXPECT_EQ(m->get_sell_value(), 0);
}

TEST_F(MonsterTest, GoldCostNeverNegative) {
  catalog.add_species("plain", "", 3);
  auto m = make("plain");
  EXPECT_EQ(m->get_gold_cost(), 3);
  m->blackboard["shop_pending_discount"] = -1;
  EXPECT_EQ(m->get_gold_cost(), 2);
  // The price is now 3 - 1 - 5, which is below zero and is held at 0.
  m->add_ongoing_buff("coupon", Stat::COST, -5);
  EXPECT_EQ(m->get_gold_cost(), 0);
  m->level_up(3);
  // Drops the ongoing coupon but leaves the blackboard alone, so the pending discount still
  // counts: 3 - 1 = 2.
  m->reset_ongoing_modifiers();
  EXPECT_EQ(m->get_gold_cost(), 2);  // the level plays no part
}

TEST_F(MonsterTest, LevelUpRunsTheHookAndCarriesTheBattleRevert) {
  catalog.add_species("egg", "test_evolve");
  catalog.add_species("egg_evolved", "test_evolve");
  catalog.add_species("egg_evolved_evolved");
  // The counter is shared by all instances of the ability, so it has to start from zero here.
  testkit::TestEvolveAbility::calls = 0;
  auto m = make("egg");
  std::vector<int> levels;
  ConnectionSet c;
  c += m->level_changed.connect([&](int l) { levels.push_back(l); });
  m->blackboard["battle_level_revert"] = 1;
  m->level_up(2);
  // The stored revert amount grows by the levels gained, from 1 to 2, so that undoing it also
  // covers a level gained later.
  EXPECT_EQ(m->blackboard["battle_level_revert"], 2);
  EXPECT_EQ(m->data->id, "egg");
  m->level_up(3);
  // Evolution chains through every evolving species at once.
  EXPECT_EQ(m->data->id, "egg_evolved_evolved");
  EXPECT_EQ(m->ability_instance, nullptr);
  // Listeners hear one change per level_up call, even though the second call passes through two
  // evolutions.
  EXPECT_EQ(levels, (std::vector<int>{2, 3}));
  // One call at level 2, then two at level 3, from egg and from egg_evolved. The last species has
  // no ability to call.
  EXPECT_EQ(testkit::TestEvolveAbility::calls, 3);
  m->level_up(1);
  EXPECT_EQ(m->blackboard["battle_level_revert"], 3);  // lowering does not touch it
}

TEST_F(MonsterTest, MergeKeepsTheBetterPermanentValue) {
  catalog.add_species("plain");
  auto keep = make("plain");
  auto other = make("plain");
  keep->add_permanent_buff(Stat::DAMAGE, 6);
  other->add_permanent_buff(Stat::DAMAGE, 4);
  keep->add_permanent_buff(Stat::COOLDOWN, -0.2);
  other->add_permanent_buff(Stat::COOLDOWN, -0.5);
  other->add_permanent_buff(Stat::BONUS_SELL_VALUE, 3);
  other->add_permanent_buff(Stat::HEAL, -2);
  // Merging picks the better value per statistic and does not add them up. Damage keeps 6 over 4,
  // and cooldown takes -0.5 because a lower cooldown is better. The heal of -2 loses against
  // having no entry, so no entry is created.
  keep->combine_with(*other);
  EXPECT_EQ(keep->_permanent_buffs.get(Stat::DAMAGE), 6);
  EXPECT_EQ(keep->_permanent_buffs.get(Stat::COOLDOWN), -0.5);
  EXPECT_EQ(keep->_permanent_buffs.get(Stat::BONUS_SELL_VALUE), 3);
  EXPECT_FALSE(keep->_permanent_buffs.contains(Stat::HEAL));
  // The kept 6 on top of the species' own damage of 3.
  EXPECT_EQ(keep->get_stat(Stat::DAMAGE), 9);
}

TEST_F(MonsterTest, MergeRuleTable) {
  catalog.add_species("ruled", "test_merge_rules");
  struct Case {
    const char* key;
    // An empty optional means that the key is absent: it is not written on the way in, and it must
    // not exist after the merge.
    std::optional<int> mine, theirs, result;
  };
  // "hi" keeps the larger and "lo" the smaller value, and with either of them a side without the
  // key yields to the other. "same" survives only when both sides hold an equal value, so a
  // missing side erases it. A key without a rule stays as the keeper had it and is never taken
  // from the other creature.
  const std::vector<Case> cases = {
      {"hi", 3, 5, 5},
      {"hi", 5, 3, 5},
      {"hi", std::nullopt, 4, 4},
      {"hi", 4, std::nullopt, 4},
      {"lo", 3, 5, 3},
      {"lo", std::nullopt, 5, 5},
      {"same", 2, 2, 2},
      {"same", 2, 3, std::nullopt},
      {"same", 2, std::nullopt, std::nullopt},
      {"same", std::nullopt, 2, std::nullopt},
      {"unruled", 1, 9, 1},
      {"unruled", std::nullopt, 9, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + (c.mine ? std::to_string(*c.mine) : "-") + " " +
                 (c.theirs ? std::to_string(*c.theirs) : "-"));
    auto keep = make("ruled");
    auto other = make("ruled");
    if (c.mine) keep->blackboard[c.key] = *c.mine;
    if (c.theirs) other->blackboard[c.key] = *c.theirs;
    keep->combine_with(*other);
    if (c.result) {
      // Presence is checked first, since an absent key is a result of its own in this table.
      ASSERT_TRUE(keep->blackboard.contains(c.key));
      EXPECT_EQ(keep->blackboard[c.key], *c.result);
    } else {
      EXPECT_FALSE(keep->blackboard.contains(c.key));
    }
  }
}

TEST_F(MonsterTest, MergeCombinesDiscountsChargesAndTypes) {
  catalog.add_species("plain", "", 3, {"water"});
  auto keep = make("plain");
  auto other = make("plain");
  other->blackboard["purchase_discount"] = -2;
  keep->blackboard["shop_pending_discount"] = -1;
  other->blackboard["shop_pending_discount"] = -1;
  other->arm_pending_buy_buff("bug", "damage", 2);
  keep->arm_pending_buy_buff("bug", "damage", 1);
  other->arm_pending_buy_type("", "fire");
  other->add_extra_type("toxic");
  other->add_granted_type("grass");
  // The grant is still recorded in the blackboard, which is why the list of granted types and the
  // list of extra types differ after the merge.
  other->add_granted_type("water");  // native to the species: no extra type
  keep->combine_with(*other);
  EXPECT_EQ(keep->blackboard["purchase_discount"], -2);
  // Pending discounts add up, -1 and -1, and so do the armed damage charges below, 1 and 2.
  EXPECT_EQ(keep->blackboard["shop_pending_discount"], -2);
  EXPECT_EQ(keep->get_pending_buy_stat("bug", "damage"), 3);
  EXPECT_EQ(keep->get_pending_buy_charges()[""]["types"], Dict::array({"fire"}));
  EXPECT_EQ(keep->get_extra_types(), (std::vector<std::string>{"toxic", "grass"}));
  EXPECT_EQ(keep->blackboard["event_granted_types"], Dict::array({"grass", "water"}));
  // The most recent grant is reported, even though water gives this species no extra type.
  EXPECT_EQ(keep->get_granted_type_id(), "water");
}

TEST_F(MonsterTest, MergeAbsorbsShinyAndIdentities) {
  auto species = catalog.add_species("plain", "test_locked");
  // Has to be set before the shiny creature is made, and it names a different ability so that the
  // switch can be seen.
  species->shiny_data = ShinyData{};
  species->shiny_data->ability_script = "test_merge_rules";
  auto keep = make("plain");
  auto a = make("plain");
  auto b = make("plain");
  auto c = make("plain", true);
  a->combine_with(*b);
  a->combine_with(*c);
  const Ability* before = keep->ability_instance.get();
  keep->combine_with(*a);
  // Absorbing is transitive: keep takes over the ids that a had collected, after the id of a
  // itself and in the order they were merged.
  EXPECT_EQ(keep->absorbed_ids(), (std::vector<uint64_t>{a->instance_id(), b->instance_id(), c->instance_id()}));
  // Shininess came in through c, passed to a and then to keep, and each step also moves the
  // creature to the shiny ability.
  EXPECT_TRUE(keep->is_shiny);
  EXPECT_NE(keep->ability_instance.get(), before);
  EXPECT_NE(dynamic_cast<testkit::MergeRulesAbility*>(keep->ability_instance.get()), nullptr);
  // Null entries in the list are skipped. A creature's own id does not count as absorbed, as the
  // next check shows.
  EXPECT_TRUE(keep->absorbed_any_of({nullptr, c}));
  EXPECT_FALSE(keep->absorbed_any_of({nullptr, keep}));
}

// Identity comparisons (absorbed copies, the battle's board shape) rely on no
// two creatures sharing an id, also when threads make them side by side.
TEST_F(MonsterTest, InstanceIdsStayUniqueAcrossThreads) {
  const SpeciesRef species = catalog.add_species("plain_ids", "");
  constexpr int THREADS = 4;
  constexpr int PER_THREAD = 3000;  // several of a thread's id blocks
  // Sized before the threads start, so the outer vector never moves and each worker appends only
  // to its own list without a lock.
  std::vector<std::vector<uint64_t>> ids(THREADS);
  {
    // The inner scope makes the jthread destructors join here, so every list is complete before it
    // is read below.
    std::vector<std::jthread> workers;
    for (int t = 0; t < THREADS; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < PER_THREAD; ++i) ids[t].push_back(MonsterInstance::create(species)->instance_id());
      });
  }
  std::vector<uint64_t> all;
  for (const auto& list : ids) all.insert(all.end(), list.begin(), list.end());
  // One more id from the main thread, so that it is compared with the ids of the workers too.
  all.push_back(MonsterInstance::create(species)->instance_id());
  std::sort(all.begin(), all.end());
  // Sorting puts equal ids side by side, so one pass over neighbours finds a repeat among all
  // 12001.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
  // The smallest id is in front after sorting, so this shows that 0 is never handed out.
  EXPECT_NE(all.front(), 0u);
}

TEST_F(MonsterTest, ShinyNeedsShinyData) {
  auto species = catalog.add_species("plain", "test_locked");
  auto m = make("plain");
  // Without shiny data on the species the request is ignored and the flag stays false.
  m->set_shiny(true);
  EXPECT_FALSE(m->is_shiny);
  // The species is shared with the existing creature, so data added now is found by its next
  // set_shiny call.
  species->shiny_data = ShinyData{};
  species->shiny_data->stats_lv1 = MonsterStats{.cooldown = 4.0, .damage = 8};
  species->shiny_data->texture = "shiny.png";
  species->texture = "plain.png";
  m->set_shiny(true);
  EXPECT_TRUE(m->is_shiny);
  // The shiny form names no ability: it has none, with no fall-back.
  EXPECT_EQ(m->ability_instance, nullptr);
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 8);
  EXPECT_EQ(m->get_sprite_texture(), "shiny.png");
  // Going back restores the ability and the picture of the ordinary form.
  m->set_shiny(false);
  EXPECT_NE(m->ability_instance, nullptr);
  EXPECT_EQ(m->get_sprite_texture(), "plain.png");
}

TEST_F(MonsterTest, TypesGrantedPaintedAndWildcard) {
  catalog.add_species("fish", "", 3, {"water"});
  catalog.add_species("flame", "", 3, {"fire"});
  catalog.add_species("prism", "", 3, {"all"});
  auto m = make("fish");
  EXPECT_TRUE(m->has_type(""));
  EXPECT_FALSE(m->has_type("fire"));
  m->add_granted_type("fire");
  EXPECT_TRUE(m->has_type("fire"));
  // Fire is native to the new species, so it stops being an extra type. The grant stays on record
  // in the blackboard, which lets the change back to fish restore it.
  m->change_species(catalog.get_species_by_id("flame"));
  EXPECT_TRUE(m->get_extra_types().empty());
  EXPECT_EQ(m->blackboard["event_granted_types"], Dict::array({"fire"}));
  m->change_species(catalog.get_species_by_id("fish"));
  EXPECT_EQ(m->get_extra_types(), (std::vector<std::string>{"fire"}));
  ASSERT_EQ(m->get_types().size(), 2u);
  // Native types come first, then the extra ones.
  EXPECT_EQ(m->get_types()[1]->id, "fire");

  auto painted = make("fish");
  painted->add_extra_type("all");
  painted->add_extra_type("not_a_type");
  // The extra type "all" makes the creature count as painted and lets it match any type asked for.
  EXPECT_TRUE(painted->is_painted());
  EXPECT_TRUE(painted->has_type("fire"));
  EXPECT_EQ(painted->get_types().size(), 2u);  // unknown ids are skipped
  EXPECT_TRUE(make("prism")->has_type("grass"));

  std::map<std::string, bool> counted;
  // The wildcard is counted as the six types listed below, while the null pointer and the "null"
  // type add nothing.
  MonsterInstance::accumulate_counted_types({catalog.get_type_by_id("all"), nullptr, catalog.get_type_by_id("null")},
                                            counted);
  EXPECT_EQ(counted.size(), 6u);
  EXPECT_EQ(MonsterInstance::get_wildcard_type_ids(),
            (std::vector<std::string>{"water", "bug", "fire", "electric", "toxic", "grass"}));
}

TEST_F(MonsterTest, SpeciesChangeKeepsStateAndLowersTheLevel) {
  catalog.add_species("tower", "test_uncapped");
  catalog.add_species("plain");
  auto m = make("tower");
  // Level 9 is possible only under the uncapped ability. The target species stops at 4, so the
  // change has to lower the level.
  m->level_up(9);
  m->add_permanent_buff(Stat::DAMAGE, 2);
  m->blackboard["counter"] = 4;
  std::vector<std::string> order;
  ConnectionSet c;
  c += m->transform_started.connect([&] { order.push_back("transform"); });
  c += m->stats_changed.connect([&](double) { order.push_back("stats"); });
  // This signal is shared by all creatures, so the handler has to check which one it was told
  // about.
  c += MonsterInstance::species_changed_anywhere().connect([&](MonsterInstance* who) {
    EXPECT_EQ(who, m.get());
    order.push_back("hub");
  });
  m->change_species(catalog.get_species_by_id("plain"));
  // The order is part of the contract: the shared signal comes last, when the creature's own
  // listeners have already been told.
  EXPECT_EQ(order, (std::vector<std::string>{"transform", "stats", "stats", "hub"}));
  EXPECT_EQ(m->level, 4);
  EXPECT_EQ(m->_permanent_buffs.get(Stat::DAMAGE), 2);
  EXPECT_EQ(m->blackboard["counter"], 4);
}

TEST_F(MonsterTest, DuplicateDeepIsIndependent) {
  catalog.add_species("plain", "test_merge_rules");
  auto m = make("plain");
  m->level_up(3);
  m->add_permanent_buff(Stat::DAMAGE, 2);
  // Adding 0.1, 0.2 and 0.3 as doubles rounds differently depending on the order: left to right
  // gives 0.6000000000000001, from the other end 0.6. The totals are compared exactly below, so
  // the copy has to keep the order in which the buffs were given, including two from the same
  // source.
  m->add_ongoing_buff("aura", Stat::SHIELD, 0.1);
  m->add_ongoing_buff("aura2", Stat::SHIELD, 0.2);
  m->add_ongoing_buff("aura", Stat::SHIELD, 0.3);
  m->add_extra_type("fire");
  m->blackboard["nested"] = Dict{{"a", 1}};
  // Set to real positions so that the reset to -1 in the copy can be seen. The copy belongs to no
  // team until it is placed.
  m->team_id = 0;
  m->slot_index = 2;
  auto other = make("plain");
  m->combine_with(*other);

  auto copy = m->duplicate_deep();
  EXPECT_NE(copy->ability_instance, m->ability_instance);
  EXPECT_EQ(copy->level, 3);
  EXPECT_EQ(copy->serialize(), m->serialize());
  EXPECT_EQ(copy->get_stat(Stat::SHIELD), m->get_stat(Stat::SHIELD));
  EXPECT_EQ(copy->get_ongoing_total(Stat::SHIELD), m->get_ongoing_total(Stat::SHIELD));
  // The merge above gave m an absorbed id, but the copy is a new creature and starts without any.
  EXPECT_TRUE(copy->absorbed_ids().empty());
  EXPECT_EQ(copy->team_id, -1);
  EXPECT_EQ(copy->slot_index, -1);
  // Changing a nested value and a buff in the copy shows that neither is shared with the original.
  copy->blackboard["nested"]["a"] = 2;
  copy->add_permanent_buff(Stat::DAMAGE, 5);
  EXPECT_EQ(m->blackboard["nested"]["a"], 1);
  EXPECT_EQ(m->_permanent_buffs.get(Stat::DAMAGE), 2);
}

TEST_F(MonsterTest, ArmedBuyCharges) {
  catalog.add_species("plain");
  auto m = make("plain");
  EXPECT_TRUE(m->get_pending_buy_charges().empty());
  EXPECT_EQ(m->get_pending_buy_stat("bug", "damage"), 0);
  m->arm_pending_buy_buff("bug", "damage", 2);
  m->arm_pending_buy_buff("bug", "damage", 1.5);
  m->arm_pending_buy_type("bug", "fire");
  m->arm_pending_buy_type("bug", "fire");
  // Stat charges add up, 2 + 1.5, while arming the same type twice keeps a single entry.
  EXPECT_EQ(m->get_pending_buy_stat("bug", "damage"), 3.5);
  EXPECT_EQ(m->get_pending_buy_charges()["bug"]["types"], Dict::array({"fire"}));
  // The abort is expected only in builds where NDEBUG is not defined; in other builds the
  // statement simply runs.
  EXPECT_DEBUG_DEATH(m->arm_pending_buy_buff("bug", "mana", 1), "Unknown armed-charge stat key");
}

TEST_F(MonsterTest, KeywordsAndSprites) {
  auto k1 = std::make_shared<Keyword>(Keyword{.id = "knockout"});
  auto k2 = std::make_shared<Keyword>(Keyword{.id = "burn"});
  auto species = catalog.add_species("plain");
  // A null and a repeated entry, both of which must vanish from the result.
  species->added_keywords = {k1, nullptr, k1};
  species->shiny_data = ShinyData{};
  species->shiny_data->added_keywords = {k2, k1};
  species->texture = "plain.png";
  EXPECT_EQ(make("plain")->get_added_keywords(), (std::vector<KeywordRef>{k1}));
  // The species' own keywords come first, then those of the shiny form that are not in the list
  // yet.
  EXPECT_EQ(make("plain", true)->get_added_keywords(), (std::vector<KeywordRef>{k1, k2}));
  EXPECT_EQ(make("plain", true)->get_sprite_texture(), "plain.png");  // shiny data without a texture
  // A creature without a species is allowed and falls back to defaults, such as a cooldown of 5.
  auto nobody = MonsterInstance::create(nullptr);
  EXPECT_TRUE(nobody->get_added_keywords().empty());
  EXPECT_EQ(nobody->get_stat(Stat::COOLDOWN), 5.0);
}

}  // namespace
}  // namespace kelvari

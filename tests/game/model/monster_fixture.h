#pragma once
// A small content catalog and a handful of test ability classes for the
// creature tests. The classes are registered under "test_*" script names by
// monster_fixture.cpp.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/translation.h"
#include "game/model/ability.h"
#include "game/model/monster_catalog.h"
#include "game/model/monster_instance.h"

namespace kelvari::testkit {

class FakeCatalog : public MonsterCatalog {
 public:
  SpeciesRef get_species_by_id(std::string_view id) const override {
    auto it = species.find(std::string(id));
    return it == species.end() ? nullptr : it->second;
  }
  TypeRef get_type_by_id(std::string_view id) const override {
    for (const auto& t : types)
      if (t->id == id) return t;
    return nullptr;
  }
  std::vector<TypeRef> get_all_types() const override { return types; }
  KeywordRef get_keyword_by_id(std::string_view id) const override {
    for (const auto& k : keywords)
      if (k->id == id) return k;
    return nullptr;
  }

  KeywordRef add_keyword(const std::string& id, Color color = Color{}) {
    auto k = std::make_shared<Keyword>();
    k->id = id;
    k->name_key = "keyword." + id + ".name";
    k->name_color = color;
    keywords.push_back(k);
    return k;
  }

  TypeRef add_type(const std::string& id, Color color = Color{}) {
    auto t = std::make_shared<MonsterType>();
    t->id = id;
    t->name_key = "type." + id;
    t->text_color = color;
    types.push_back(t);
    return t;
  }

  // A species with one level-1 block (cooldown 5, the given damage), or the
  // blocks given.
  std::shared_ptr<MonsterSpeciesData> add_species(const std::string& id, const std::string& ability_script = "",
                                                  int cost = 3, std::vector<std::string> type_ids = {}) {
    auto s = std::make_shared<MonsterSpeciesData>();
    s->id = id;
    s->name_key = "species." + id;
    s->cost = cost;
    s->ability_script = ability_script;
    s->stats_lv1 = MonsterStats{.cooldown = 5.0, .cast_ct = 1, .damage = 3};
    for (const auto& t : type_ids) s->types.push_back(get_type_by_id(t));
    species[id] = s;
    return s;
  }

  std::map<std::string, SpeciesRef> species;
  std::vector<TypeRef> types;
  std::vector<KeywordRef> keywords;
};

// Installs a catalog with the six family types plus "all" and "null", English
// texts for the stat names, and clears the wildcard cache around each test.
class MonsterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"water", "bug", "fire", "electric", "toxic", "grass", "all", "null"}) catalog.add_type(t);
    MonsterInstance::reset_wildcard_type_cache();
    Translation::instance().add_table("en", Dict{{"monster.stat.damage", "Damage"},
                                                 {"monster.stat.cooldown_speed", "Cooldown Speed"},
                                                 {"monster.stat.sell_value", "Sell Value"},
                                                 {"monster.stat.cooldown", "Cooldown"},
                                                 {"monster.stat.cast_ct", "Multicast"},
                                                 {"keyword.unique", "Unique"}});
  }
  void TearDown() override { MonsterInstance::reset_wildcard_type_cache(); }

  MonsterRef make(const std::string& species_id, bool shiny = false) {
    return MonsterInstance::create(catalog.get_species_by_id(species_id), shiny);
  }

  FakeCatalog catalog;
  ScopedMonsterCatalog installed{&catalog};
};

// Abilities used by the tests.
class LockedCastAbility : public Ability {
 public:
  bool locks_cast_count() override { return true; }
};

class UnlimitedLevelsAbility : public Ability {
 public:
  bool has_unlimited_levels() override { return true; }
};

class UncappedOnlyAbility : public Ability {
 public:
  bool has_uncapped_levels() override { return true; }
  int get_overlevel_damage_per_level() override { return 2; }
  int get_overlevel_cast_ct_per_level() override { return 1; }
};

class MergeRulesAbility : public Ability {
 public:
  MergeRules get_merge_blackboard_rules() override {
    return {{"hi", MergeRule::KEEP_HIGHEST}, {"lo", MergeRule::KEEP_LOWEST}, {"same", MergeRule::KEEP_IF_UNANIMOUS}};
  }
};

// Evolves into the species whose id is the creature's species id + "_evolved",
// at level 3 or more, when the catalog has one. Counts every call.
class TestEvolveAbility : public Ability {
 public:
  static inline int calls = 0;
  TestEvolveAbility() { _evolve_family = true; }
  void on_level_up(MonsterInstance& monster) override;
};

}  // namespace kelvari::testkit

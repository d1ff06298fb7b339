/*
 * Builds the content records and flat textures the shop widget tests run on, and registers the
 * ability, passive and item-effect scripts that those records name by string. SetUp writes the
 * records and textures between begin_world() and start_world(""), then puts 10 gold into the run.
 * The helpers make a new creature or look an item up through _db, so the ids passed to them have
 * to match a record written in SetUp. lone_slot() and view() add their widget to the harness on
 * the first call and hand back the same one afterwards.
 */
#include "game/presentation/shop/shop_fixture.h"

#include "engine/render/texture.h"
#include "game/model/ability.h"
#include "game/model/item_effect.h"
#include "game/model/passive.h"
#include "game/run/run_manager.h"

namespace kelvari::shoptest {

using presentationtest::put_record;

namespace {

class EndlessAbility : public Ability {
 public:
  bool has_unlimited_levels() override { return true; }
};
KELVARI_REGISTER_ABILITY(EndlessAbility, "shoptest_endless");

class ProbeAbility : public Ability {
 public:
  // ProbeLog is static, so it holds the arguments of the latest query and keeps them from one test
  // to the next within a process.
  SynergyIndices get_synergy_team_indices(const MonsterInstance&, RunAccess&, const std::string& zone,
                                          int position) override {
    ProbeLog::zone = zone;
    ProbeLog::position = position;
    return {{0}, {6}};
  }
};
KELVARI_REGISTER_ABILITY(ProbeAbility, "shoptest_probe");

class CheaperMerge : public Passive {
 public:
  int on_get_lv1_merge_copies_reduction(MonsterInstance&, RunAccess&) override { return 1; }
};
KELVARI_REGISTER_PASSIVE(CheaperMerge, "shoptest_cheaper_merge");

class DudEffect : public ItemEffect {
 public:
  bool can_use_with_run(RunAccess&) override { return false; }
};
KELVARI_REGISTER_ITEM_EFFECT(DudEffect, "shoptest_dud");

// Species share the same four stat entries and differ in id, tier, texture and ability. Without an
// ability the ability_script key is left out altogether.
Dict species_record(const std::string& id, int tier, const std::string& ability = "") {
  Dict d{{"kind", "species"},
         {"id", id},
         {"name_key", "monster.name." + id},
         {"tier", tier},
         {"cost", 3},
         {"sets", {"starter"}},
         {"types", {"fire"}},
         {"texture", "shoptest/" + id + ".png"},
         {"stats", Dict::array({Dict{{"cooldown", 3.0}, {"damage", 4}}, Dict{{"cooldown", 3.0}, {"damage", 8}},
                                Dict{{"cooldown", 3.0}, {"damage", 12}}, Dict{{"cooldown", 3.0}, {"damage", 20}}})}};
  if (!ability.empty()) d["ability_script"] = ability;
  return d;
}

}  // namespace

std::string species_id(int i) { return "shopling_" + std::to_string(i); }

void ShopTest::SetUp() {
  const auto& root = begin_world();
  put_record(root, "game/monsters/type_data/fire.json",
             Dict{{"kind", "type"}, {"id", "fire"}, {"shop_bg_color", "#d0542c"}});
  std::vector<std::string> ids;
  for (int i = 0; i < SPECIES_COUNT; ++i) ids.push_back(species_id(i));
  ids.emplace_back(UNLIMITED);
  ids.emplace_back(PROBE);
  // The index sets both tier and colour. Indices 0 to 5 get tiers 1 to 6, then the tier wraps:
  // UNLIMITED at 6 is tier 1 and PROBE at 7 is tier 2.
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    put_record(root, "game/monsters/species_data/" + id + ".json",
               species_record(id, static_cast<int>(i % 6) + 1, id == UNLIMITED ? "shoptest_endless" : (id == PROBE ? "shoptest_probe" : "")));
    // The green channel runs 60, 90, 120 up to 240 at index 6; index 7 gives 270, which the cast
    // wraps to 14, still a shade no other species has.
    const uint8_t c = static_cast<uint8_t>(60 + 30 * i);
    TextureCache::instance().add("shoptest/" + id + ".png",
                                 Texture::from_image(Image(32, 32, Rgba8{230, c, 40, 255}), id));
  }
  put_record(root, std::string("game/items/") + GOOD_ITEM + ".json",
             Dict{{"kind", "item"}, {"id", GOOD_ITEM}, {"tier", 2}, {"cost", 4}, {"icon", "shoptest/item.png"}});
  put_record(root, std::string("game/items/") + REFUSING_ITEM + ".json",
             Dict{{"kind", "item"},
                  {"id", REFUSING_ITEM},
                  {"tier", 3},
                  {"cost", 4},
                  {"icon", "shoptest/item.png"},
                  {"effect_script", REFUSING_ITEM}});
  put_record(root, std::string("game/trinkets/") + CHEAPER_MERGE + ".json",
             Dict{{"kind", "trinket"}, {"id", CHEAPER_MERGE}, {"tier", 1}, {"sets", {"starter"}},
                  {"passive_script", CHEAPER_MERGE}});
  TextureCache::instance().add("shoptest/item.png", Texture::from_image(Image(32, 32, Rgba8{60, 200, 90, 255}), "item"));
  start_world("");
  give_gold(10);
}

MonsterRef ShopTest::monster(const std::string& species, int level) {
  MonsterRef m = MonsterInstance::create(_db->get_species_by_id(species));
  // An ASSERT cannot be used in a function that returns a value, so an unknown id is recorded as a
  // failure and the helper carries on.
  EXPECT_TRUE(m->data) << species;
  if (level != 1) m->level_up(level);
  return m;
}

ItemRef ShopTest::item(const std::string& id) {
  ItemRef i = _db->get_item_by_id(id);
  EXPECT_TRUE(i) << id;
  return i;
}

void ShopTest::give_gold(int gold) { _run->gold = gold; }

ShopSlotUI& ShopTest::lone_slot() {
  if (!_slot) {
    _slot = _h->root().add_child(std::make_unique<ShopSlotUI>("Slot"));
    _slot->slot_index = 0;
    _slot->set_position({100, 100});
    _h->step();
  }
  return *_slot;
}

ShopUI& ShopTest::view() {
  if (!_view) {
    _view = _h->root().add_child(std::make_unique<ShopUI>());
    _h->step();
  }
  return *_view;
}

ShelfContents ShopTest::sample_shelf() {
  // Each call makes new creatures. Places 0 to 3 hold tiers 1 to 4 and place 4 the item, which
  // tests rely on by index.
  return {monster(0), monster(1), monster(2), monster(3), item(GOOD_ITEM)};
}

}  // namespace kelvari::shoptest

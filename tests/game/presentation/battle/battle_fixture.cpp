/*
 * Builds a small made-up world for battle widget tests and hands out trainers and units from it.
 * SetUp puts JSON records under the root that begin_world returns, while the pictures they name go
 * straight into the shared texture cache as flat colours. The world is started once the records
 * are in place, and the helpers then look up content by id through the database. The ids and
 * texture paths in the records must therefore match those used by the helpers and by the cache.
 */
#include "game/presentation/battle/battle_fixture.h"

#include <cmath>

#include "engine/core/translation.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "game/presentation/board/board_services.h"

namespace kelvari::battletest {

using presentationtest::put_record;

namespace {

void picture(const std::string& path, int w, int h, Rgba8 colour) {
  TextureCache::instance().add(path, Texture::from_image(Image(w, h, colour), path));
}

// The extra entries are written last, so a key that is also in the base record takes the value
// from `extra`.
Dict trainer_record(const std::string& id, const std::string& sprite, Dict extra = Dict::object()) {
  Dict d{{"kind", "trainer"}, {"id", id}, {"sets", {"starter"}}, {"full_sprite", sprite}};
  for (const auto& [k, v] : extra.items()) d[k] = v;
  return d;
}

}  // namespace

void BattleWidgetTest::SetUp() {
  // The portrait cache is reached without an instance, so it outlives a single test; emptying it
  // first keeps faces cut for an earlier world out of this one.
  TrainerPortrait::clear_cache();
  const auto& root = begin_world();
  put_record(root, "game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
  for (int i = 0; i < 2; ++i) {
    const std::string id = "bw_species_" + std::to_string(i);
    put_record(root, "game/monsters/species_data/" + id + ".json",
               Dict{{"kind", "species"},
                    {"id", id},
                    {"tier", 1},
                    {"sets", {"starter"}},
                    {"types", {"fire"}},
                    {"texture", "bwtest/" + id + ".png"},
                    {"stats", Dict::array({Dict{{"cooldown", 4.0}, {"damage", 2}}})}});
    // Species 0 is red and species 1 blue, so a drawn icon tells which of the two it came from.
    picture("bwtest/" + id + ".png", 32, 32, i == 0 ? Rgba8{230, 60, 60, 255} : Rgba8{60, 90, 230, 255});
  }
  for (const char* status : {"burn", "poison", "shock"})
    put_record(root, std::string("game/monsters/keywords/") + status + ".json",
               Dict{{"kind", "keyword"},
                    {"id", status},
                    {"name_key", std::string("keyword.") + status + ".name"},
                    {"description_key", std::string("keyword.") + status + ".description"},
                    {"name_color", "#f07a2a"}});
  for (const char* skin : {"bw_case", "bw_lidless"}) {
    Dict d{{"kind", "badge_case"},
           {"id", skin},
           {"name_key", "case.name"},
           {"description_key", "case.hint"},
           {"base_texture", std::string("bwtest/") + skin + "_base.png"},
           {"display_order", std::string(skin) == "bw_case" ? 0 : 1},
           {"is_default", std::string(skin) == "bw_case"}};
    // Only bw_case gets the lid key; for bw_lidless the key is absent rather than empty.
    if (std::string(skin) == "bw_case") d["lid_texture"] = "bwtest/bw_case_lid.png";
    put_record(root, std::string("game/badge_cases/data/") + skin + ".json", d);
    picture(std::string("bwtest/") + skin + "_base.png", 160, 120, Rgba8{90, 90, 110, 255});
  }
  picture("bwtest/bw_case_lid.png", 480, 120, Rgba8{200, 170, 60, 255});
  put_record(root, "game/trainers/bw_plain.json", trainer_record(PLAIN, "bwtest/plain.png"));
  picture("bwtest/plain.png", 200, 150, Rgba8{120, 90, 60, 255});
  // With x at 190 in a picture 200 wide, a cut reaching more than 10 px to the right runs past the
  // edge.
  put_record(root, "game/trainers/bw_edge.json",
             trainer_record(EDGE, "bwtest/plain.png",
                            Dict{{"mugshot_center", Dict::array({190, 40})}, {"badge_center", Dict::array({190, 40})}}));
  put_record(root, "game/trainers/bw_narrow.json",
             trainer_record(NARROW, "bwtest/narrow.png",
                            Dict{{"mugshot_center", Dict::array({50, 40})}, {"badge_center", Dict::array({50, 40})}}));
  picture("bwtest/narrow.png", 100, 150, Rgba8{60, 120, 90, 255});
  // The two centres differ in y, 60 against 50, so a widget that reads the wrong one cuts a
  // different face.
  put_record(root, "game/trainers/bw_faced.json",
             trainer_record(FACED, "bwtest/plain.png",
                            Dict{{"mugshot_center", Dict::array({100, 60})}, {"badge_center", Dict::array({100, 50})}}));
  put_record(root, "game/trainers/bw_blank.json", trainer_record(BLANK, ""));
  start_world(FACED);
  Translation::instance().load();
}

TrainerRef BattleWidgetTest::trainer(const std::string& id) const { return _db->get_trainer_by_id(id); }

// `species` must be 0 or 1, the two suffixes SetUp gives its species records.
BattleUnitRef BattleWidgetTest::unit(int team, int slot, int species) {
  auto monster = MonsterInstance::create(_db->get_species_by_id("bw_species_" + std::to_string(species)), 1);
  return BattleUnit::create(monster, team, slot, false);
}

void BattleWidgetTest::run_for(double seconds) {
  // Rounding keeps a product just under a whole number from losing a frame; less than 1/120 s
  // gives no frame at all.
  const int frames = static_cast<int>(std::lround(seconds * 60.0));
  _h->step(frames, 1.0 / 60.0);
}

}  // namespace kelvari::battletest

/*
 * Builds the world the popup tests run in and gives them a few helpers to drive it. SetUp writes
 * type, species, trinket and trainer records under the root that begin_world returns, and puts
 * plain-coloured textures into the cache under paths the records name. It then starts the world
 * with the painter as trainer. The small ability and passive classes are tied to the records only
 * by their registered script names. After SetUp the helpers act on the running world: creatures
 * are built from its species, the input mode is changed with real input events, and flags go
 * straight into the profile.
 */
#include "game/presentation/popups/popups_fixture.h"

#include "engine/audio/audio_clip.h"
#include "engine/core/files.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "game/model/passive.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/services/fake_services.h"
#include "game/storage/fake_data_provider.h"

namespace kelvari::popuptest {

using presentationtest::put_record;

namespace {

// First step of the evolution line. The sprout's record names it, and a sprout previewed at level
// 3 comes out as GROWN through it.
class SproutEvolve : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return GROWN; }
};
// Refers on to the elder without evolving by level, so level 3 of the sprout stops at grown.
class GrownEvolve : public VictoryEvolveAbility {
 public:
  std::string _get_evolution_target_id() const override { return ELDER; }
};
// One fixed short text, shared by the trinkets and by trainers that name no passive of their own.
class TextPassive : public Passive {
 public:
  std::string get_description() override { return "Does a small thing."; }
};
// The painter's own passive text, three lines in the panel in English and more in some languages.
class WordyPassive : public Passive {
 public:
  std::string get_description() override { return tr("trainer.passive.painter"); }
};
// These strings have to match the ability_script and passive_script values in the records below,
// so a rename must be made in both places.
KELVARI_REGISTER_ABILITY(SproutEvolve, "popuptest_sprout_evolve");
KELVARI_REGISTER_PASSIVE(WordyPassive, "popuptest_wordy");
KELVARI_REGISTER_ABILITY(GrownEvolve, "popuptest_grown_evolve");
KELVARI_REGISTER_PASSIVE(TextPassive, "popuptest_text");

// Makes a species record with four stat rows whose damage is the base times 1, 2, 3 and 4. For the
// sprout, with base 2, the rows hold 2, 4, 6 and 8.
Dict species(const std::string& id, int tier, const std::string& ability, bool shiny, int damage) {
  Dict d{{"kind", "species"},
         {"id", id},
         {"name_key", id},
         {"tier", tier},
         {"sets", {"starter"}},
         {"types", {"fire"}},
         {"texture", "popuptest/" + id + ".png"},
         {"ability_script", ability},
         {"stats",
          Dict::array({Dict{{"cooldown", 4.0}, {"damage", damage}}, Dict{{"cooldown", 4.0}, {"damage", damage * 2}},
                       Dict{{"cooldown", 4.0}, {"damage", damage * 3}},
                       Dict{{"cooldown", 4.0}, {"damage", damage * 4}}})}};
  // The shiny form has one row only, with damage set 100 above the base. The sprout's 2 becomes
  // 102, which the preview test expects even at level 2.
  if (shiny)
    d["shiny_data"] = Dict{{"texture", "popuptest/" + id + "_shiny.png"},
                           {"stats", Dict::array({Dict{{"cooldown", 3.0}, {"damage", damage + 100}}})}};
  return d;
}

}  // namespace

// Records and textures are all in place before start_world is called at the end, so new content
// belongs above that call.
void PopupsTest::SetUp() {
  const fs::path& root = begin_world();
  put_record(root, "game/monsters/type_data/fire.json",
             Dict{{"kind", "type"}, {"id", "fire"}, {"name_key", "type.fire"}});
  put_record(root, "game/monsters/type_data/all.json", Dict{{"kind", "type"}, {"id", "all"}, {"name_key", "type.all"}});
  // Tests lean on these values: tiers 6 and 2 of PLAIN and SWIFT pick the rarity colours, and only
  // the sprout and SWIFT have a shiny form.
  const std::vector<Dict> records = {
      species(SPROUT, 1, "popuptest_sprout_evolve", true, 2), species(GROWN, 2, "popuptest_grown_evolve", false, 5),
      species(ELDER, 3, "", false, 9), species(PLAIN, 6, "", false, 3), species(SWIFT, 2, "", true, 4)};
  for (const Dict& r : records) {
    const std::string id = dict_str(r, "id");
    put_record(root, "game/monsters/species_data/" + id + ".json", r);
    // The cache key has to equal the texture path that species() wrote into the record.
    TextureCache::instance().add("popuptest/" + id + ".png",
                                 Texture::from_image(Image(32, 32, Rgba8{200, 120, 60, 255}), id));
  }
  for (const char* id : {"popuptest_a", "popuptest_b", "popuptest_c", "mysterious_mask"}) {
    put_record(root, std::string("game/trinkets/") + id + ".json",
               Dict{{"kind", "trinket"},
                    {"id", id},
                    {"name_key", id},
                    {"tier", 1},
                    {"sets", {"starter"}},
                    {"icon", std::string("popuptest/icon_") + id + ".png"},
                    {"passive_script", "popuptest_text"}});
    TextureCache::instance().add(std::string("popuptest/icon_") + id + ".png",
                                 Texture::from_image(Image(24, 24, Rgba8{240, 240, 240, 255}), id));
  }
  // Writes one trainer record. An empty name falls back to the id, so "gamer" gets
  // "trainer.gamer", and the passive defaults to the short fixed text.
  auto trainer = [&](const std::string& id, const std::string& label, const std::string& name = "",
                     const std::string& passive = "popuptest_text") {
    put_record(root, "game/trainers/" + id + ".json",
               Dict{{"kind", "trainer"},
                    {"id", id},
                    {"name_string", name.empty() ? "trainer." + id : name},
                    {"sets", {"starter"}},
                    {"full_sprite", "popuptest/trainer.png"},
                    {"mugshot_center", Dict::array({72, 40})},
                    {"passive_script", passive},
                    {"shop_button_label_key", label}});
  };
  // The painter as the game ships it: its name, button and passive texts.
  trainer(WORDY_PAINTER, "trainer.shop_button.painter", "trainer.name.painter", "popuptest_wordy");
  trainer("painter", "ui.trainer.painter.button");
  trainer("smuggler", "ui.trainer.smuggler.button");
  trainer("gamer", "ui.trainer.gamer.button");
  trainer("plain_trainer", "");
  TextureCache::instance().add("popuptest/trainer.png",
                               Texture::from_image(Image(144, 192, Rgba8{120, 90, 60, 255}), "trainer"));

  start_world("painter");
}

// Returns a creature at the wanted level without evolving it, so a sprout asked for at level 3 is
// still a sprout.
MonsterRef PopupsTest::monster(const std::string& id, int level, bool shiny) {
  MonsterRef m = MonsterInstance::create(_db->get_species_by_id(id), shiny);
  EXPECT_TRUE(m->data) << id;
  // Set directly: level_up would run the evolution.
  m->level = level;
  // The assignment above changes only the number, so the stats have to be worked out again for the
  // new level.
  m->_recalculate_all();
  return m;
}

// Changes the mode by sending input, then checks that the input manager followed. The pad press is
// a real one and may move focus, so a test that needs focus somewhere should place it afterwards.
// ASSERT_EQ leaves only this helper on failure; the calling test carries on.
void PopupsTest::use_controller(bool on) {
  if (on) {
    _h->press_pad(PadButton::DPAD_DOWN);
  } else {
    // Past the half second in which the pad keeps the mouse from taking over.
    _h->step(40);
    for (int i = 0; i < 8; ++i) _h->send(InputEvent::mouse_motion({300.0 + i * 20, 300}, {20, 0}));
    _h->step();
  }
  ASSERT_EQ(_h->input_manager().is_using_controller(), on);
}

// Adds to the flags already set and clears none, so tests that loop over cases empty the set
// themselves.
void PopupsTest::set_flags(std::initializer_list<const char*> flags) {
  for (const char* f : flags) _h->profile().tutorial_flags.insert(f);
}

}  // namespace kelvari::popuptest

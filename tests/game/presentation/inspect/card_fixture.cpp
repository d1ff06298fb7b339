/*
 * Builds a small game world for card tests and hands out creatures, items and a card from it.
 * SetUp writes JSON records into a content folder and puts matching textures into the cache, then
 * starts the world, and last adds the texts under the keys the records name. The script classes
 * are tied to the records only by their registered names, so both sides must agree. The helpers
 * read the database and screen harness that the base fixture provides, so they work only between
 * SetUp and TearDown.
 */
#include "card_fixture.h"

#include "engine/core/files.h"
#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "game/model/item_effect.h"
#include "game/model/passive.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari::cardtest {

using presentationtest::put_record;

namespace {

// Returns a fixed text without a translation lookup, so it reads the same in each language.
class PlainAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance&) override { return PLAIN_ABILITY_TEXT; }
};
// The evolve classes only name the next species, and the base class does the rest. Seed leads to
// sprout and sprout to tree, whose record has no ability, so the line ends there.
class SeedEvolve : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return SPROUT; }
};
class SproutEvolve : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return TREE; }
};
// Together with the next class this forms a circle, A to B to A, so code that follows evolutions
// must notice a species it has already seen or it would never finish.
class LoopAEvolve : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return LOOP_B; }
};
class LoopBEvolve : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return LOOP_A; }
};
// Looks the text up on each call, so a change of locale changes what a card shows for the same
// creature.
class WordyAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance&) override { return tr("cardtest.wordy.description"); }
};
class BerryEffect : public ItemEffect {
 public:
  std::string get_description() override { return BERRY_TEXT; }
};
class CharmPassive : public Passive {
 public:
  std::string get_description() override { return CHARM_TEXT; }
  std::string get_run_detail(RunAccess&) override { return CHARM_DETAIL; }
};
KELVARI_REGISTER_ABILITY(PlainAbility, "cardtest_plain");
KELVARI_REGISTER_ABILITY(SeedEvolve, "cardtest_seed_evolve");
KELVARI_REGISTER_ABILITY(SproutEvolve, "cardtest_sprout_evolve");
KELVARI_REGISTER_ABILITY(LoopAEvolve, "cardtest_loop_a_evolve");
KELVARI_REGISTER_ABILITY(LoopBEvolve, "cardtest_loop_b_evolve");
KELVARI_REGISTER_ABILITY(WordyAbility, "cardtest_wordy");
KELVARI_REGISTER_ITEM_EFFECT(BerryEffect, "cardtest_berry_effect");
KELVARI_REGISTER_PASSIVE(CharmPassive, "cardtest_charm_passive");

// Derives the name key and texture path from the id: cardling_seed gives cardtest.cardling_seed
// and cardtest/cardling_seed.png. SetUp has to supply a text and a cached texture under exactly
// these names. An empty ability string stands for a species without one.
Dict species(const std::string& id, int tier, const Dict& types, const std::string& ability, int cost = 5) {
  return Dict{
      {"kind", "species"},
      {"id", id},
      {"name_key", "cardtest." + id},
      {"tier", tier},
      {"cost", cost},
      {"sets", {"starter"}},
      {"types", types},
      {"texture", "cardtest/" + id + ".png"},
      {"ability_script", ability},
      {"stats", Dict::array({Dict{{"cooldown", 4.0}, {"damage", 5}}, Dict{{"cooldown", 4.0}, {"damage", 8}},
                             Dict{{"cooldown", 3.0}, {"damage", 12}}, Dict{{"cooldown", 3.0}, {"damage", 16}}})}};
}

}  // namespace

void CardTest::SetUp() {
  const fs::path& root = begin_world();
  for (const char* type : {"fire", "water", "all"})
    put_record(root, std::string("game/monsters/type_data/") + type + ".json",
               Dict{{"kind", "type"},
                    {"id", type},
                    {"name_key", std::string("cardtest.type.") + type},
                    {"bg_texture", std::string("art/types/") + type + "_bg.png"}});
  put_record(root, "game/monsters/keywords/sturdy.json",
             Dict{{"kind", "keyword"},
                  {"id", "sturdy"},
                  {"name_key", "cardtest.sturdy.name"},
                  {"description_key", "cardtest.sturdy.description"},
                  {"name_color", "#a0a0a0"}});
  // Its keys lack the cardtest prefix and are not in the table of own texts below, so their
  // wording has to come from the English file.
  put_record(root, "game/monsters/keywords/cooldown_speed.json",
             Dict{{"kind", "keyword"},
                  {"id", "cooldown_speed"},
                  {"name_key", "keyword.cooldown_speed.name"},
                  {"description_key", "keyword.cooldown_speed.description"},
                  {"name_color", "#79aed0"}});
  std::vector<Dict> records = {species(PLAIN, 2, {"fire"}, "cardtest_plain", PLAIN_COST),
                               species(PAINTED, 3, {"fire", "water", "all"}, "cardtest_plain"),
                               species(SILENT, 1, {"water"}, ""),
                               species(SEED, 1, {"fire"}, "cardtest_seed_evolve"),
                               species(SPROUT, 2, {"fire"}, "cardtest_sprout_evolve"),
                               species(TREE, 3, {"fire"}, ""),
                               species(LOOP_A, 2, {"water"}, "cardtest_loop_a_evolve"),
                               species(LOOP_B, 2, {"water"}, "cardtest_loop_b_evolve"),
                               species(WORDY, 4, {"fire", "water"}, "cardtest_wordy")};
  // Index 2 is SILENT. The number follows the order of the list above, so a record inserted before
  // it would give the keyword to another species.
  records[2]["added_keywords"] = Dict::array({"sturdy"});
  for (const Dict& r : records) {
    const std::string id = dict_str(r, "id");
    put_record(root, "game/monsters/species_data/" + id + ".json", r);
    // Cached under the path the record names, so a plain 32 by 32 image stands in and no picture
    // file has to be written.
    TextureCache::instance().add("cardtest/" + id + ".png",
                                 Texture::from_image(Image(32, 32, Rgba8{200, 140, 70, 255}), id));
  }
  put_record(root, std::string("game/items/") + BERRY + ".json",
             Dict{{"kind", "item"},
                  {"id", BERRY},
                  {"name_key", "cardtest.berry"},
                  {"tier", 1},
                  {"cost", 3},
                  {"icon", "cardtest/berry.png"},
                  {"effect_script", "cardtest_berry_effect"}});
  put_record(root, std::string("game/trinkets/") + CHARM + ".json",
             Dict{{"kind", "trinket"},
                  {"id", CHARM},
                  {"name_key", "cardtest.charm"},
                  {"tier", 3},
                  {"is_unique", true},
                  {"sets", {"starter"}},
                  {"icon", "cardtest/charm.png"},
                  {"passive_script", "cardtest_charm_passive"}});
  for (const char* icon : {"cardtest/berry.png", "cardtest/charm.png"})
    TextureCache::instance().add(icon, Texture::from_image(Image(24, 24, Rgba8{240, 240, 240, 255}), icon));
  // Comes after the records are written, so that they are in the folder when the world starts.
  start_world("");

  Dict english;
  // A failure here ends SetUp at once, before any table is added.
  ASSERT_TRUE(read_json_file(content_dir() / "translations" / "en.json", english));
  const Dict own{{"cardtest.cardling_plain", "Plainling"},
                 {"cardtest.cardling_painted", "Paintling"},
                 {"cardtest.cardling_silent", "Quietling"},
                 {"cardtest.cardling_seed", "Seedling"},
                 {"cardtest.cardling_sprout", "Sproutling"},
                 {"cardtest.cardling_tree", "Treeling"},
                 {"cardtest.cardling_loop_a", "Loopling A"},
                 {"cardtest.cardling_loop_b", "Loopling B"},
                 {"cardtest.berry", "Berry"},
                 {"cardtest.charm", "Charm"},
                 {"cardtest.sturdy.name", "Sturdy"},
                 {"cardtest.sturdy.description", "Hard to knock out."},
                 {"cardtest.type.fire", "Fire"},
                 {"cardtest.type.water", "Water"},
                 {"cardtest.type.all", "All"},
                 {"cardtest.cardling_wordy", "Wordling"},
                 {"cardtest.wordy.description",
                  "[color=#f1a73c]Battle Start[/color]: give every ally in the front row [color=#a47c41]+4 "
                  "Shield[/color]. [color=#f1a73c]On Cast[/color]: deal damage to the two enemies with the "
                  "lowest HP, then heal the ally behind it by half of the damage dealt. Each time an ally "
                  "is knocked out, gain [color=#ef426b]+3 Damage[/color] for the rest of the battle."}};
  // Laid over the English file, so on an equal key the text from this fixture wins.
  for (const auto& [key, text] : own.items()) english[key] = text;
  Translation::instance().add_table("en", english);
  Translation::instance().set_locale("en");
}

void CardTest::TearDown() {
  // The card is a child of the harness's root and not owned by this pointer, so it is only
  // forgotten here. The translation tables are shared by the whole process and are cleared so that
  // the next test does not inherit them.
  _card = nullptr;
  Translation::instance().clear();
  PresentationWorld::TearDown();
}

// An unknown id is reported with its name, but the check does not stop the function.
MonsterRef CardTest::creature(const std::string& id, int level) {
  MonsterRef m = MonsterInstance::create(_db->get_species_by_id(id));
  EXPECT_TRUE(m->data) << id;
  // Set directly: levelling up would run the evolution.
  m->level = level;
  // Setting the level does not update the stats by itself, so they are worked out again for the
  // new level.
  m->_recalculate_all();
  return m;
}

void CardTest::set_stats(const MonsterRef& m, std::initializer_list<std::pair<int, double>> stats) {
  for (const auto& [stat, value] : stats) {
    // The old buff is cleared and the stats recalculated first, so that the difference is taken
    // from the unbuffed value. With a base of 5 and a target of 12 the buff is 7. Without the
    // clearing, a second call for 12 would find 12 already there, store 0 and drop the stat back
    // to 5.
    m->_permanent_buffs.set(stat, 0.0);
    m->_recalculate_all();
    m->_permanent_buffs.set(stat, value - m->current_stats().get(stat));
  }
  // Applies the buff of the last pair, which the loop has only stored.
  m->_recalculate_all();
}

// Only adds tables and leaves the locale alone, so a test still has to switch to "de" or "ja".
// Apart from WORDY's name and description these tables hold nothing.
void CardTest::add_long_texts() {
  Translation::instance().add_table(
      "de", Dict{{"cardtest.cardling_wordy", "Wortling"},
                 {"cardtest.wordy.description",
                  "[color=#f1a73c]Kampfbeginn[/color]: Gib jedem Verbündeten in der vorderen Reihe "
                  "[color=#a47c41]+4 Schild[/color]. [color=#f1a73c]Beim Wirken[/color]: Füge den beiden "
                  "Gegnern mit den wenigsten Lebenspunkten Schaden zu und heile anschließend den Verbündeten "
                  "dahinter um die Hälfte des verursachten Schadens. Jedes Mal, wenn ein Verbündeter "
                  "kampfunfähig wird, erhält er für den Rest des Kampfes [color=#ef426b]+3 Schaden[/color]."}});
  Translation::instance().add_table(
      "ja", Dict{{"cardtest.cardling_wordy", "ことばリング"},
                 {"cardtest.wordy.description",
                  "[color=#f1a73c]バトル開始[/color]：前列のすべての味方に[color=#a47c41]シールド+4[/color]を与える。"
                  "[color=#f1a73c]発動時[/color]：HPが最も低い敵2体にダメージを与え、その後、与えたダメージの半分だけ"
                  "後ろの味方を回復する。味方が戦闘不能になるたびに、バトル終了まで[color=#ef426b]ダメージ+3[/color]"
                  "を得る。"}});
}

ItemRef CardTest::item(const std::string& id) const { return _db->get_item_by_id(id); }
TrinketRef CardTest::trinket(const std::string& id) const { return _db->get_trinket_by_id(id); }

void CardTest::use_controller(bool on) {
  if (on) {
    _h->press_pad(PadButton::DPAD_DOWN);
  } else {
    // Past the half second in which the pad keeps the mouse from taking over.
    _h->step(40);
    // The pointer moves from x 300 to 440 in steps of 20, each with a matching relative motion, so
    // that it reads as a real mouse movement.
    for (int i = 0; i < 8; ++i) _h->send(InputEvent::mouse_motion({300.0 + i * 20, 300}, {20, 0}));
    _h->step();
  }
  // A failed assertion leaves only this helper, and the calling test carries on.
  ASSERT_EQ(_h->input_manager().is_using_gamepad(), on);
}

// Made once per test and then reused, so each call returns the same card. The step gives the new
// card a first pass through the tree before the caller fills it.
DescriptionBox& CardTest::card() {
  if (!_card) {
    _card = _h->root().make_child<DescriptionBox>("Card");
    _card->set_position({200, 40});
    _h->step();
  }
  return *_card;
}

// The parsed text has the markup removed: [color=#a47c41]+4 Shield[/color] is compared as +4
// Shield.
std::string CardTest::shown(const RichTextLabel& label) { return label.get_parsed_text(); }

}  // namespace kelvari::cardtest

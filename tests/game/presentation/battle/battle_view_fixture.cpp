/*
 * Sets up a world of four test species and drives a real battle view over records that the tests
 * fill by hand. A test builds a record, passes it to view_on, emits the record's signals and then
 * reads what the effects manager shows or which animations a visual started. The view, the effects
 * pointer and the animation lists are shared by the helpers and last until TearDown, which takes
 * them down in a fixed order.
 */
#include "battle_view_fixture.h"

#include "engine/core/files.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "game/run/run_data.h"

namespace kelvari::presentationtest {

namespace {

Dict species(const std::string& id, const std::string& picture, const std::string& style,
             const std::string& projectile = "") {
  const Dict level{{"cooldown", 2.0}, {"damage", 20}};
  // Four equal levels, so a unit has the same cooldown and damage at each of them.
  const Dict stats = Dict::array({level, level, level, level});
  Dict d{{"kind", "species"},   {"id", id},       {"tier", 1},
         {"sets", {"starter"}}, {"types", {"fire"}}, {"stats", stats},
         {"attack_style", style}, {"element_visual", "FIRE"}, {"texture", "art/monsters/starter/" + picture + ".png"}};
  if (!projectile.empty()) d["override_projectile"] = projectile;
  d["shiny_data"] = Dict{{"stats", stats}, {"texture", "art/monsters/starter/" + picture + "_shiny.png"}};
  return d;
}

}  // namespace

void BattleViewTest::SetUp() {
  const std::filesystem::path& root = begin_world();
  Dict type;
  // The type record is copied from the shipped content; a failed read ends SetUp here, before the
  // world starts.
  ASSERT_TRUE(read_json_file(content_dir() / "game/monsters/type_data/fire.json", type));
  put_record(root, "game/monsters/type_data/fire.json", type);
  put_record(root, "game/monsters/species_data/bv_swinger.json", species(SWINGER, "cinderfly", "MELEE"));
  put_record(root, "game/monsters/species_data/bv_shooter.json", species(SHOOTER, "dribblet", "PROJECTILE"));
  put_record(root, "game/monsters/species_data/bv_scene_shooter.json",
             species(SCENE_SHOOTER, "dribblet", "PROJECTILE", "scenes/effects/blixie_buff_projectile.json"));
  put_record(root, "game/monsters/species_data/bv_stuck_shooter.json",
             species(STUCK_SHOOTER, "dribblet", "PROJECTILE", "scenes/effects/blixie_buff_impact.json"));
  start_world("");
  _fx = &effects::install_effects_manager(_h->tree());
  Dict table;
  ASSERT_TRUE(read_json_file(content_dir() / "translations" / "en.json", table));
  Dict own;
  ASSERT_TRUE(read_json_file(content_dir() / "translations" / "en" / "battle_view.json", own));
  table.update(own);
  Translation::instance().add_table("en", table);
  Translation::instance().set_locale("en");
}

void BattleViewTest::TearDown() {
  if (_view) _view->queue_free();
  // The step lets the queued free go through while the harness still exists. Only afterwards are
  // the lists in _played dropped, because the animation handlers hold raw pointers to them.
  _h->step();
  _view = nullptr;
  _played.clear();
  _records.clear();
  PresentationWorld::TearDown();
}

BattleUnitRef BattleViewTest::add_unit(BattleData& data, const std::string& id, int team, int slot) {
  auto unit = BattleUnit::create(MonsterInstance::create(_db->get_species_by_id(id)), team, slot, false);
  // An id without a species record shows up here, with the id in the message.
  EXPECT_TRUE(unit->source_monster->data) << id;
  data.battle_units.push_back(unit);
  return unit;
}

BattleDataRef BattleViewTest::record(const std::vector<std::string>& team0, const std::vector<std::string>& team1) {
  auto data = std::make_shared<BattleData>(RunData::create(), RunData::create());
  for (int team = 0; team < 2; ++team) {
    const auto& ids = team == 0 ? team0 : team1;
    // The index is the slot even when ids are skipped: {SWINGER, "", SHOOTER} fills slots 0 and 2.
    for (size_t slot = 0; slot < ids.size(); ++slot)
      if (!ids[slot].empty()) add_unit(*data, ids[slot], team, static_cast<int>(slot));
  }
  _records.push_back(data);
  return data;
}

BattleView& BattleViewTest::view_on(const BattleDataRef& data, BattleFieldSetup setup) {
  // A second call reuses the view and sets it up again with the new record.
  if (!_view) {
    _view = _h->root().add_child(BattleView::create());
    _h->step();
  }
  Task<> set_up = _view->setup_battle_field(data, setup);
  // The setup is a task that moves on with the frames; it gets at most four, so a stuck one fails
  // the check instead of hanging the test.
  for (int i = 0; i < 4 && !set_up.done(); ++i) _h->step();
  EXPECT_TRUE(set_up.done());
  _view->bind_to_data(data);
  wait(0.35);  // the pushed state lands
  return *_view;
}

void BattleViewTest::wait(double seconds) {
  // At least one frame runs, and its length is stretched to make the total exact: 0.35 s is 21
  // frames of 1/60 s, 0.02 s is one frame of 0.02 s.
  const int frames = std::max(1, static_cast<int>(std::lround(seconds * 60.0)));
  _h->step(frames, seconds / frames);
}

std::vector<effects::DamagePopupRenderer::Popup> BattleViewTest::numbers() const {
  return _fx->damage_renderer().active();
}
size_t BattleViewTest::heals() const { return _fx->heal_renderer().active().size(); }
size_t BattleViewTest::shields() const { return _fx->shield_renderer().active().size(); }
size_t BattleViewTest::flights() const { return _fx->projectile_renderer().active().size(); }
size_t BattleViewTest::hits() const { return _fx->hit_renderer().active().size(); }

// Recording begins with the first call for a visual, so call this before the event under test;
// later calls return the same list without connecting again.
std::vector<std::string>& BattleViewTest::played(MonsterVisual& visual) {
  for (auto& [v, list] : _played)
    if (v == &visual) return *list;
  // Each list lives on the heap, so the handler's pointer and the returned references stay valid
  // when _played grows and moves its entries.
  _played.emplace_back(&visual, std::make_unique<std::vector<std::string>>());
  std::vector<std::string>* list = _played.back().second.get();
  visual.anim_player().animation_started.connect([list](const std::string& name) { list->push_back(name); });
  return *list;
}

}  // namespace kelvari::presentationtest

/*
 * Builds the small world that the board tests run in and the helpers that fill it. SetUp writes
 * the content records and adds the textures first and calls start_world last. After that the
 * helpers change the shared run `_run` and drive the shared harness `_h`. The board and the
 * tooltip are made on first use and kept, so a test that changes the run after that has to refresh
 * the board itself.
 */
#include "game/presentation/board/board_fixture.h"

#include "engine/audio/audio_clip.h"
#include "engine/core/files.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/render/texture.h"
#include "game/model/passive.h"
#include "game/services/fake_services.h"
#include "game/storage/fake_data_provider.h"

namespace kelvari::boardtest {

using presentationtest::put_record;

namespace {

// Crown on the top middle place, crests on the right column, flags on the left.
class MarkerPassive : public Passive {
 public:
  Dict get_board_marker() override { return Dict::object(); }
};
class CrownPassive : public Passive {
 public:
  // With the crests on 0 and 3 and the flags on 2 and 5, the crown on 4 leaves place 1 as the one
  // without a marker.
  Dict get_board_marker() override { return {{"marker", "crown"}, {"slots", {4}}}; }
};
class CrestPassive : public Passive {
 public:
  Dict get_board_marker() override { return {{"marker", "crest"}, {"slots", {0, 3}}}; }
};
class FlagPassive : public Passive {
 public:
  Dict get_board_marker() override { return {{"marker", "flag"}, {"slots", {2, 5}}}; }
};
// Each name here must match the `passive_script` of a trinket record that SetUp writes, where the
// trinket's id serves as both.
KELVARI_REGISTER_PASSIVE(MarkerPassive, "boardtest_none");
KELVARI_REGISTER_PASSIVE(CrownPassive, "boardtest_crown");
KELVARI_REGISTER_PASSIVE(CrestPassive, "boardtest_crest");
KELVARI_REGISTER_PASSIVE(FlagPassive, "boardtest_flag");

}  // namespace

std::string species_id(int i) { return "boardling_" + std::to_string(i); }

// `i` must lie in 0 to SPECIES_COUNT - 1, as it indexes the table directly. The picture tests
// compare with these values exactly, so two species must not share a colour.
Rgba8 sprite_colour(int i) {
  static const Rgba8 colours[SPECIES_COUNT] = {{230, 40, 40, 255},  {40, 200, 60, 255},  {40, 80, 230, 255},
                                               {230, 210, 40, 255}, {200, 40, 210, 255}, {40, 210, 210, 255}};
  return colours[i];
}

std::string sprite_path(int i) { return "boardtest/sprite_" + std::to_string(i) + ".png"; }

void BoardTest::SetUp() {
  const fs::path& root = begin_world();
  put_record(root, "game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
  for (int i = 0; i < SPECIES_COUNT; ++i) {
    put_record(root, "game/monsters/species_data/" + species_id(i) + ".json",
               Dict{{"kind", "species"},
                    {"id", species_id(i)},
                    {"tier", 1},
                    {"sets", {"starter"}},
                    {"types", {"fire"}},
                    {"texture", sprite_path(i)},
                    {"stats", Dict::array({Dict{{"cooldown", 4.0}, {"damage", 2}}})}});
    // A flat picture per species, registered where the visual looks.
    TextureCache::instance().add(sprite_path(i), Texture::from_image(Image(32, 32, sprite_colour(i)), sprite_path(i)));
  }
  for (const char* id : {"boardtest_crown", "boardtest_crest", "boardtest_flag", "boardtest_none"})
    put_record(root, std::string("game/trinkets/") + id + ".json",
               Dict{{"kind", "trinket"}, {"id", id}, {"tier", 1}, {"sets", {"starter"}}, {"passive_script", id}});
  put_record(root, "game/trainers/boardtest_trainer.json",
             Dict{{"kind", "trainer"},
                  {"id", "boardtest_trainer"},
                  {"sets", {"starter"}},
                  {"full_sprite", "boardtest/trainer_full.png"},
                  {"mugshot_center", Dict::array({100, 30})}});
  TextureCache::instance().add("boardtest/trainer_full.png",
                               Texture::from_image(Image(160, 200, Rgba8{120, 90, 60, 255}), "trainer_full"));

  start_world("boardtest_trainer");
}

MonsterRef BoardTest::monster(int species, int level) {
  MonsterRef m = MonsterInstance::create(_db->get_species_by_id(species_id(species)));
  EXPECT_TRUE(m->data) << species;
  if (level != 1) m->level_up(level);
  return m;
}

// Sets only the places that `team` lists, at most six: {0, 1, -1, 3} fills 0, 1 and 3, empties 2
// and leaves 4 and 5 as they were.
void BoardTest::place_team(const std::vector<int>& team) {
  for (size_t i = 0; i < team.size() && i < 6; ++i) _run->team[i] = team[i] < 0 ? nullptr : monster(team[i]);
}

// One pad press switches to the controller. The way back sends eight mouse moves of 20 px, 160 px
// in all. The ASSERT ends just this helper, not the calling test.
void BoardTest::use_controller(bool on) {
  if (on) {
    _h->press_pad(PadButton::DPAD_DOWN);
  } else {
    for (int i = 0; i < 8; ++i) _h->send(InputEvent::mouse_motion({300.0 + i * 20, 300}, {20, 0}));
    _h->step();
  }
  ASSERT_EQ(_h->input_manager().is_using_controller(), on);
}

// The refresh runs on the first call only, so later changes to the run need their own.
MonsterTeamUI& BoardTest::board() {
  if (!_board) {
    _board = _h->root().add_child(std::make_unique<MonsterTeamUI>("Board"));
    _board->set_position({20, 20});
    _board->refresh();
    _h->step();
  }
  return *_board;
}

GameTooltip& BoardTest::tooltip() {
  if (!_tooltip) {
    _tooltip = _h->root().make_child<GameTooltip>();
    _h->step();
  }
  return *_tooltip;
}

}  // namespace kelvari::boardtest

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

namespace {

// Crown on the top middle place, crests on the right column, flags on the left.
class MarkerPassive : public Passive {
 public:
  Dict get_board_marker() override { return Dict::object(); }
};
class CrownPassive : public Passive {
 public:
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
KELVARI_REGISTER_PASSIVE(MarkerPassive, "boardtest_none");
KELVARI_REGISTER_PASSIVE(CrownPassive, "boardtest_crown");
KELVARI_REGISTER_PASSIVE(CrestPassive, "boardtest_crest");
KELVARI_REGISTER_PASSIVE(FlagPassive, "boardtest_flag");

void put(const fs::path& root, const std::string& relative, const Dict& value) {
  fs::create_directories((root / relative).parent_path());
  write_file_atomic(root / relative, to_json(value, 2));
}

}  // namespace

std::string species_id(int i) { return "boardling_" + std::to_string(i); }

Rgba8 sprite_colour(int i) {
  static const Rgba8 colours[SPECIES_COUNT] = {{230, 40, 40, 255},  {40, 200, 60, 255},  {40, 80, 230, 255},
                                               {230, 210, 40, 255}, {200, 40, 210, 255}, {40, 210, 210, 255}};
  return colours[i];
}

std::string sprite_path(int i) { return "boardtest/sprite_" + std::to_string(i) + ".png"; }

void BoardTest::SetUp() {
  Scheduler::main().cancel_all();
  services().reset();
  _content = std::make_unique<testkit::TempDir>();
  const fs::path& root = _content->path();
  for (const char* folder :
       {"game/monsters/species_data", "game/items", "game/sets", "game/trainers", "game/trinkets",
        "game/monsters/type_data", "game/events/data", "game/monsters/keywords", "game/badge_cases/data"})
    fs::create_directories(root / folder);
  put(root, "game/packs/species_packs.json", Dict{{"version", 1}, {"packs", Dict::array()}});
  put(root, "game/sets/starter.json",
      Dict{{"kind", "set"}, {"id", "starter"}, {"name_key", "set.starter.name"}, {"display_order", 0}});
  put(root, "game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
  for (int i = 0; i < SPECIES_COUNT; ++i) {
    put(root, "game/monsters/species_data/" + species_id(i) + ".json",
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
    put(root, std::string("game/trinkets/") + id + ".json",
        Dict{{"kind", "trinket"}, {"id", id}, {"tier", 1}, {"sets", {"starter"}}, {"passive_script", id}});
  put(root, "game/trainers/boardtest_trainer.json",
      Dict{{"kind", "trainer"},
           {"id", "boardtest_trainer"},
           {"sets", {"starter"}},
           {"full_sprite", "boardtest/trainer_full.png"},
           {"mugshot_center", Dict::array({100, 30})}});
  TextureCache::instance().add("boardtest/trainer_full.png",
                               Texture::from_image(Image(160, 200, Rgba8{120, 90, 60, 255}), "trainer_full"));

  _h = std::make_unique<testkit::ScreenHarness>();
  _db = &services().create<GameDatabase>(root);
  _bus = &services().create<SignalBus>();
  services().provide<AuthServices>(std::make_unique<testkit::FakeAuthServices>());
  services().provide<OpponentCache>(std::make_unique<testkit::FakeOpponentCache>());
  services().provide<LocalSaveStore>(std::make_unique<testkit::FakeLocalSaveStore>());
  _tips = &services().create<TooltipManager>();
  RunManagerOptions options;
  options.build_kind = BuildKind::RELEASE;
  options.make_provider = [](BuildKind) { return std::make_unique<testkit::FakeDataProvider>(); };
  _rm = &services().create<RunManager>(std::move(options));
  _run = RunData::create();
  _run->trainer_id = "boardtest_trainer";
  _run->team.assign(6, nullptr);
  _run->bench.assign(4, nullptr);
  _rm->set_data(_run);
}

void BoardTest::TearDown() {
  _h.reset();
  Scheduler::main().cancel_all();
  services().reset();
  _content.reset();
}

MonsterRef BoardTest::monster(int species, int level) {
  MonsterRef m = MonsterInstance::create(_db->get_species_by_id(species_id(species)));
  EXPECT_TRUE(m->data) << species;
  if (level != 1) m->level_up(level);
  return m;
}

void BoardTest::place_team(const std::vector<int>& team) {
  for (size_t i = 0; i < team.size() && i < 6; ++i) _run->team[i] = team[i] < 0 ? nullptr : monster(team[i]);
}

void BoardTest::set_touch(bool on) {
  // Touch mode is read from the program's arguments when settings start.
  SettingsOptions options;
  options.tree = &_h->tree();
  options.display = &_h->display();
  options.mixer = &_h->mixer();
  if (on) options.arguments = {"--touch"};
  services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options)));
  ASSERT_EQ(SettingsManager::find()->is_touch_mode(), on);
}

void BoardTest::use_controller(bool on) {
  if (on) {
    _h->press_pad(PadButton::DPAD_DOWN);
  } else {
    for (int i = 0; i < 8; ++i) _h->send(InputEvent::mouse_motion({300.0 + i * 20, 300}, {20, 0}));
    _h->step();
  }
  ASSERT_EQ(_h->input_manager().is_using_controller(), on);
}

std::shared_ptr<SoundEffect> BoardTest::sound() {
  auto sfx = std::make_shared<SoundEffect>();
  std::vector<float> silence(64, 0.0f);
  sfx->streams.push_back(AudioClip::from_mono(silence, 44100, "silence"));
  return sfx;
}

uint64_t BoardTest::sounds_queued() { return _h->audio().played_count() + static_cast<uint64_t>(_h->audio().queued()); }

MonsterTeamUI& BoardTest::board() {
  if (!_board) {
    _board = _h->root().add_child(std::make_unique<MonsterTeamUI>("Board"));
    _board->set_position({20, 20});
    _board->refresh();
    _h->step();
  }
  return *_board;
}

}  // namespace kelvari::boardtest

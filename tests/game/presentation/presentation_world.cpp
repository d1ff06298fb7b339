/*
 * Builds a small game world for presentation tests out of JSON records in a temporary folder, fake
 * services and an empty run. `begin_world` must come first: it makes the folder and returns its
 * path so that a test can add records. `start_world` then creates the screen harness and loads the
 * database from that folder, and `TearDown` takes it all apart again.
 */
#include "game/presentation/presentation_world.h"

#include "engine/audio/audio_clip.h"
#include "engine/core/files.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/services/fake_services.h"
#include "game/storage/fake_data_provider.h"

namespace kelvari::presentationtest {

namespace fs = std::filesystem;

// Creates the missing parent folders first, so a record can go anywhere below the root.
void put_record(const fs::path& root, const std::string& relative, const Dict& value) {
  fs::create_directories((root / relative).parent_path());
  write_file_atomic(root / relative, to_json(value, 2));
}

const fs::path& PresentationWorld::begin_world() {
  // Tasks left waiting are cancelled before the services they might use are dropped.
  Scheduler::main().cancel_all();
  services().reset();
  _content = std::make_unique<testkit::TempDir>();
  const fs::path& root = _content->path();
  for (const char* folder :
       {"game/monsters/species_data", "game/items", "game/sets", "game/trainers", "game/trinkets",
        "game/monsters/type_data", "game/events/data", "game/monsters/keywords", "game/badge_cases/data"})
    fs::create_directories(root / folder);
  put_record(root, "game/packs/species_packs.json", Dict{{"version", 1}, {"packs", Dict::array()}});
  put_record(root, "game/sets/starter.json",
             Dict{{"kind", "set"}, {"id", "starter"}, {"name_key", "set.starter.name"}, {"display_order", 0}});
  return root;
}

void PresentationWorld::start_world(const std::string& trainer_id) {
  _h = std::make_unique<testkit::ScreenHarness>();
  _db = &services().create<GameDatabase>(_content->path());
  _bus = &services().create<SignalBus>();
  services().provide<AuthServices>(std::make_unique<testkit::FakeAuthServices>());
  services().provide<OpponentBundles>(std::make_unique<testkit::FakeOpponentCache>());
  services().provide<LocalSaveStore>(std::make_unique<testkit::FakeLocalSaveStore>());
  _tips = &services().create<TooltipManager>();
  RunManagerOptions options;
  options.build_kind = BuildKind::RELEASE;
  options.make_provider = [](BuildKind) { return std::make_unique<testkit::FakeDataProvider>(); };
  _rm = &services().create<RunManager>(std::move(options));
  _run = RunData::create();
  _run->trainer_id = trainer_id;
  // A null entry is an empty slot: six in the team, four on the bench.
  _run->team.assign(6, nullptr);
  _run->bench.assign(4, nullptr);
  _rm->set_data(_run);
}

void PresentationWorld::TearDown() {
  // The screen goes first, while the services its nodes may use still exist; the content folder
  // goes last, after the database that was given its path.
  _h.reset();
  Scheduler::main().cancel_all();
  services().reset();
  _content.reset();
}

// Needs the harness, so call it after `start_world`.
void PresentationWorld::set_touch(bool on) {
  SettingsOptions options;
  options.tree = &_h->tree();
  options.display = &_h->display();
  options.mixer = &_h->mixer();
  if (on) options.arguments = {"--touch"};
  services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options)));
  ASSERT_EQ(SettingsManager::find()->is_touch_mode(), on);
}

std::shared_ptr<SoundEffect> PresentationWorld::sound() {
  auto sfx = std::make_shared<SoundEffect>();
  std::vector<float> silence(64, 0.0f);
  sfx->streams.push_back(AudioClip::from_mono(silence, 44100, "silence"));
  return sfx;
}

uint64_t PresentationWorld::sounds_queued() {
  // Adding both numbers counts a sound whether it is still waiting or already played.
  return _h->audio().played_count() + static_cast<uint64_t>(_h->audio().queued());
}

}  // namespace kelvari::presentationtest

/*
 * Builds the world that the title tests share: set records written to a temporary folder, a screen
 * harness, and the services that read from them. The order matters, as the records must be on disk
 * before the database is created from that folder, and the harness must exist before settings can
 * point at its tree, display and mixer. The final step lets the new services settle before a test
 * adds its panel.
 */
#include "title_fixture.h"

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/services/signal_bus.h"

namespace kelvari::testkit {

namespace {
void put(const fs::path& root, const std::string& relative, const Dict& value) {
  fs::create_directories((root / relative).parent_path());
  write_file_atomic(root / relative, to_json(value, 2));
}
Dict set_record(const std::string& id, int order, int wins, bool hidden) {
  // The banner scenes do not exist: the cards fall back to a picture per set.
  return Dict{{"kind", "set"},
              {"id", id},
              {"name_key", "set." + id + ".name"},
              {"display_order", order},
              {"unlock_wins", wins},
              {"hidden", hidden},
              {"banner_scene", "scenes/sets/" + id + "_test_banner.scene"}};
}
}  // namespace

TitleScreen::TitleScreen(bool touch_switch) {
  put(dir.path(), "game/sets/starter.json", set_record("starter", 0, 0, false));
  put(dir.path(), "game/sets/harune.json", set_record("harune", 1, 3, false));
  put(dir.path(), "game/sets/tide.json", set_record("tide", 2, 1, false));
  // Hidden but free of any win requirement, so only the hidden flag can keep it out of the picker.
  put(dir.path(), "game/sets/dev.json", set_record("dev", 99, 0, true));
  h = std::make_unique<ScreenHarness>();
  if (touch_switch) {
    SettingsOptions options;
    options.tree = &h->tree();
    options.display = &h->display();
    options.mixer = &h->mixer();
    options.arguments = {"--touch"};
    // Registers settings started with the touch argument in place of the usual ones, and before
    // any panel is created.
    services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options)));
    h->input().set_emulate_touch_from_mouse(true);
  }
  services().create<GameDatabase>(dir.path());
  // The hub is created only when none is registered yet, so an existing one and its connections
  // are kept.
  if (!SignalBus::find()) services().create<SignalBus>();
  Translation::instance().load();
  h->step();
}

TitleScreen::~TitleScreen() = default;

void TitleScreen::use_controller() {
  // A shoulder button moves no focus of ours.
  h->press_pad(PadButton::LEFT_SHOULDER);
}

void TitleScreen::use_pointer() {
  // The steps put time between earlier controller input and the motion. The motions then report
  // 240 units of travel in total while the position stays at (600, 350), which is where the
  // pointer ends up.
  h->step(60);
  for (int i = 0; i < 6; ++i) h->send(InputEvent::mouse_motion({600, 350}, {40, 0}));
}

}  // namespace kelvari::testkit

// Cost of the settings menu: re-texting and re-laying out every row after one
// change (what each arrow press pays), and the language picker's first
// opening, when its eleven names put CJK and Hangul glyphs into the atlas.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/settings/settings_menu.h"

namespace kelvari {
namespace {

// Each benchmark builds its own fixture, which registers the services, loads the translations and
// shows the menu in a private scene tree before timing starts. The timed loops then change the
// menu or its language picker and advance that tree by one 60 Hz frame. The services are
// process-wide, so the destructor takes them down again for the next benchmark.
struct MenuBench {
  SceneTree tree;
  Gui gui{tree};
  SettingsMenu* menu = nullptr;
  MenuBench() {
    services().provide<OsServices>(std::make_unique<FakeOsServices>());
    SettingsOptions o;
    o.path = std::filesystem::temp_directory_path() / "kelvari_bench_settings.cfg";
    // The manager receives a raw pointer to this tree, so the destructor body destroys it before
    // the tree member goes.
    o.tree = &tree;
    services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(o)));
    Translation::instance().load();
    menu = tree.root().make_child<SettingsMenu>();
    menu->play_show_animation();
    tree.advance_frame(1.0 / 60);
  }
  ~MenuBench() {
    // The menu leaves while both services still exist; they then go in reverse order of
    // registration.
    tree.root().remove_child(menu);
    services().destroy<SettingsServices>();
    services().destroy<OsServices>();
  }
};

void BM_SettingsUpdateUiTextAfterOneChange(benchmark::State& state) {
  MenuBench b;
  SettingsManager& s = *SettingsManager::find();
  bool on = false;
  for (auto _ : state) {
    // Flipping makes every pass a real change: true first, then false, and so on.
    on = !on;
    s.settings["game"]["hide_usernames"] = on;
    b.menu->update_ui_text();
    b.tree.advance_frame(1.0 / 60);
    benchmark::DoNotOptimize(b.menu->row(SettingsMenu::Row::HIDE_USERNAMES).value_label().text());
  }
}
BENCHMARK(BM_SettingsUpdateUiTextAfterOneChange);

void BM_LanguagePickerFirstOpening(benchmark::State& state) {
  MenuBench b;
  set_text_measurer(std::make_unique<FontMeasurer>());
  DrawList list;
  for (auto _ : state) {
    state.PauseTiming();
    b.menu->language_picker().close();
    // Without this untimed clearing, later passes would find the first pass's glyphs cached.
    GlyphAtlas::instance().clear();
    list = DrawList();
    state.ResumeTiming();
    b.menu->language_picker().play_show_animation();
    b.tree.advance_frame(1.0 / 60);
    SceneRenderer::draw(b.tree.root(), list, 0.0);
    benchmark::DoNotOptimize(list);
  }
  set_text_measurer(nullptr);
}
BENCHMARK(BM_LanguagePickerFirstOpening)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvari

// Cost of the patch notes panel: populating 150 lines over several versions
// (styled text, labels, layout) and one frame scrolled by the controller step,
// laid out and turned into a draw list.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/dict.h"
#include "engine/core/files.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/widgets/title/patch_notes_ui.h"

namespace kelvari {
namespace {

struct NotesBench {
  SceneTree tree;
  Gui gui{tree};
  PatchNotesUI* ui = nullptr;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kelvari_bench_patch_notes";
  NotesBench() {
    services().provide<OsServices>(std::make_unique<FakeOsServices>());
    Translation::instance().load();
    // Real glyph metrics, so wrapping and layout cost what they cost in the game.
    set_text_measurer(std::make_unique<FontMeasurer>());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Five versions of one release line, 30 lines each.
    for (int v = 0; v < 5; ++v) {
      std::string body;
      for (int i = 0; i < 30; ++i) {
        if (i % 10 == 0)
          body += "## Section " + std::to_string(i / 10) + "\n";
        else if (i % 3 == 0)
          body += "* A note about [tag] " + std::to_string(i) + " → faster\n";
        else
          body += "A line of changes number " + std::to_string(i) + " that wraps across the panel width.\n";
      }
      write_file_atomic(
          dir / ("v1_4_" + std::to_string(v) + ".json"),
          to_json(Dict{{"kind", "patch_notes"}, {"version", "1.4." + std::to_string(v)}, {"body_en", body}}, 2));
    }
    ui = tree.root().make_child<PatchNotesUI>();
    ui->notes_dir = dir;
    ui->play_show_animation();
    tree.advance_frame(1.0 / 60);
  }
  ~NotesBench() {
    tree.root().remove_child(ui);
    std::filesystem::remove_all(dir);
    set_text_measurer(nullptr);
    services().destroy<OsServices>();
  }
};

void BM_PatchNotesPopulate150Lines(benchmark::State& state) {
  NotesBench b;
  for (auto _ : state) {
    b.ui->populate();
    b.tree.advance_frame(1.0 / 60);
    benchmark::DoNotOptimize(b.ui->added_node_count());
  }
}
BENCHMARK(BM_PatchNotesPopulate150Lines)->Unit(benchmark::kMillisecond);

void BM_PatchNotesOneScrollFrame(benchmark::State& state) {
  NotesBench b;
  b.ui->populate();
  b.tree.advance_frame(1.0 / 60);
  bool down = true;
  for (auto _ : state) {
    const double at = b.ui->scroll().scroll_vertical();
    if (at > 2000) down = false;
    if (at <= 0) down = true;
    b.ui->scroll().set_scroll_vertical(at + (down ? PatchNotesUI::SCROLL_STEP : -PatchNotesUI::SCROLL_STEP));
    b.tree.advance_frame(1.0 / 60);
    DrawList list;
    SceneRenderer::draw(b.tree.root(), list, 0.0);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_PatchNotesOneScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari

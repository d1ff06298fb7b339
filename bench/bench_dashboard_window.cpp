// One frame of the dashboard's window over a tab of 5,000 report lines, in a
// GUI context without a screen (the drawing lists are built, not rasterised):
// the output pane lays out only the lines in view, so a frame costs about
// the same for 5,000 lines as for 50.

#include <benchmark/benchmark.h>

#include "dashboard/window.h"
#include "engine/core/numbers.h"

namespace {

using namespace kelvari;
using namespace kelvari::dashboard;

// A creature table of 20 rounds of `per_round` species: a "Monster Stats"
// report of about 20 * (per_round + 2) lines.
Dict many_lines_raw(int per_round) {
  Dict rows = Dict::array(), totals = Dict::array();
  for (int round = 1; round <= 20; ++round) {
    totals.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", 3}, {"round", round}, {"teams", 1000}});
    for (int s = 0; s < per_round; ++s)
      rows.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", 3}, {"round", round},
                          {"species_id", format("species_%03d", s)}, {"level", 1}, {"is_shiny", false},
                          {"plays", 10 + s}, {"wins", (10 + s) * (s % 7) / 7}});
  }
  return Dict{{"monsters", Dict{{"monsters", rows}, {"totals", totals}}}};
}

void BM_DashboardFrame(benchmark::State& state) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 720);
  apply_dashboard_style(ImGui::GetStyle());
  const DashboardFonts fonts = load_dashboard_fonts(io, 13.0f);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  {
    TableCatalog catalog;
    DashboardModel model(catalog);
    model.accept_raw(many_lines_raw(static_cast<int>(state.range(0))));
    HttpClient http;
    DashboardSession session(model, http, SessionOptions{});
    DashboardUi ui(model, session, fonts, 28);
    ui.show_charts = true;
    auto frame = [&] {
      io.DeltaTime = 1.0f / 60.0f;
      ImGui::NewFrame();
      ui.draw();
      ImGui::Render();
    };
    frame();
    for (auto _ : state) frame();
    state.counters["lines"] = static_cast<double>(model.output(Tab::MONSTERS).lines.size());
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_DashboardFrame)->Arg(248)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

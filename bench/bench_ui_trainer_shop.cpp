// The trainer pick and the shop screen as the game's own host runs them.
// Run under `xvfb-run -a` with LP_NUM_THREADS=1 for Mesa's software
// rasteriser on one thread, as the frame goal is set for it.
//
// BM_TrainerSelectFrame: the trainer pick of a new run (--screen
// trainer_select) with its three cards at rest, one whole frame per
// iteration at 640x360, drawn and finished by the rasteriser.
// BM_ShopFullBoardFrame: the shop with every team place filled (bought
// through the screen's own driver, as clicks buy), five offers and the HUD.
// BM_ShopEntryToFirstFrame: from the change to the shop screen to its first
// frame on the screen, on that full board.
// Each frame benchmark reports the median and 99th percentile.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/host.h"
#include "bench_window.h"
#include "engine/core/log.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/texture.h"
#include "engine/text/font_library.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/shop/shop_state.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/trainer_select/trainer_select_state.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"

namespace kelvari {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double FRAME = 1.0 / 60.0;

void forget_caches() {
  services().reset();
  Scheduler::main().reset();
  FontLibrary::instance().clear();
  TextureCache::instance().clear();
  GlyphAtlas::instance().clear();
}

int team_size(const RunData& run) {
  int n = 0;
  for (const MonsterRef& m : run.team) n += m ? 1 : 0;
  return n;
}

double frame_ms(Host& host) {
  const auto began = Clock::now();
  host.run_frame(FRAME);
  glFinish();
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// The game's host on a development start, for one benchmark, or a skip with
// the reason; the caches are forgotten before it opens and after it closes.
class HostOn {
 public:
  HostOn(benchmark::State& state, const std::string& screen) {
    if (!HostOptions::dev_switches) {
      state.SkipWithError("a build without development switches");
      return;
    }
    set_console_log_level(LogLevel::ERROR);
    forget_caches();
    _began = true;
    services().provide<OsServices>(std::make_unique<FakeOsServices>());
    std::string error;
    auto options = HostOptions::parse({"--hidden", "--size", "640x360", "--screen", screen, "--seed", "7"}, &error);
    if (!options) {
      state.SkipWithError(error.c_str());
      return;
    }
    options->no_audio_device = true;
    options->window.vsync = false;
    host = std::make_unique<Host>(std::move(*options));
    if (!host->start()) {
      host.reset();
      state.SkipWithError("no window (run under xvfb-run)");
    }
  }
  ~HostOn() {
    if (!_began) return;
    host.reset();
    forget_caches();
  }
  HostOn(const HostOn&) = delete;
  HostOn& operator=(const HostOn&) = delete;

  template <class S>
  S* screen() const {
    return host ? dynamic_cast<S*>(host->entry_scene()->current_state()) : nullptr;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) host->run_frame(FRAME);
  }
  // Frames until `done` holds, at most `limit`.
  template <class Done>
  bool until(Done&& done, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      host->run_frame(FRAME);
    }
    return done();
  }

  std::unique_ptr<Host> host;

 private:
  bool _began = false;
};

// The shop on a full board, entered and at rest; null (skipped) when it could not be set up.
ShopState* full_board_shop(HostOn& on, benchmark::State& state) {
  if (!on.host) return nullptr;
  if (!on.until([&] { return on.screen<ShopState>() && on.screen<ShopState>()->entered(); })) {
    state.SkipWithError("the shop screen did not open");
    return nullptr;
  }
  ShopState* shop = on.screen<ShopState>();
  RoundDriver& driver = *shop->driver();
  RunData& run = *driver.manager().data();
  for (int round = 0; round < 40 && team_size(run) < ShopUI::TEAM_SIZE; ++round) {
    run.gold = 999;
    for (int slot = 0; slot < ShopManager::TOTAL_SLOTS && team_size(run) < ShopUI::TEAM_SIZE; ++slot) {
      driver.buy(slot);
      on.frames(2);
    }
    driver.reroll();
    on.frames(20);  // past the reroll's lockout
  }
  run.gold = 40;
  driver.manager().save_full();
  on.frames(120);  // the purchases' pops and the merges are over
  state.counters["board"] = team_size(run);
  return shop;
}

void BM_TrainerSelectFrame(benchmark::State& state) {
  HostOn on(state, "trainer_select");
  if (!on.host) return;
  if (!on.until([&] { return on.screen<TrainerSelectState>() && on.screen<TrainerSelectState>()->cards_ready(); })) {
    state.SkipWithError("the cards did not come");
    return;
  }
  on.frames(60);
  std::vector<double> ms;
  ms.reserve(4096);
  for (auto _ : state) ms.push_back(frame_ms(*on.host));
  bench::report_frame_percentiles(state, ms);
}
BENCHMARK(BM_TrainerSelectFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShopFullBoardFrame(benchmark::State& state) {
  HostOn on(state, "shop");
  if (!full_board_shop(on, state)) return;
  std::vector<double> ms;
  ms.reserve(4096);
  for (auto _ : state) ms.push_back(frame_ms(*on.host));
  bench::report_frame_percentiles(state, ms);
}
BENCHMARK(BM_ShopFullBoardFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShopEntryToFirstFrame(benchmark::State& state) {
  HostOn on(state, "shop");
  if (!full_board_shop(on, state)) return;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto began = Clock::now();
    on.host->entry_scene()->change_to("shop");
    on.host->run_frame(FRAME);
    glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    state.PauseTiming();
    on.frames(90);  // the fade-in and the entering steps end before the next change
    state.ResumeTiming();
  }
  bench::report_frame_percentiles(state, ms);
}
BENCHMARK(BM_ShopEntryToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace
}  // namespace kelvari

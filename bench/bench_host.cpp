// The application host's frame with an empty screen (the floor every screen
// adds to), and the sound service draining a burst of effect requests, which
// must not allocate: it runs every frame, in the middle of battles.

#include <benchmark/benchmark.h>

#include "allocation_count.h"
#include "app/host.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/core/services.h"
#include "game/presentation/audio/audio_manager.h"

namespace {

void BM_HostFrameEmptyScreen(benchmark::State& state) {
  std::string error;
  auto options = kelvari::HostOptions::parse({"--hidden", "--size", "1280x720"}, &error);
  options->no_audio_device = true;
  options->window.vsync = false;
  options->entry_scene = false;
  kelvari::Host host(std::move(*options));
  if (!host.start()) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  for (auto _ : state) host.run_frame(1.0 / 60.0);
  kelvari::services().reset();
}
BENCHMARK(BM_HostFrameEmptyScreen)->Unit(benchmark::kMicrosecond);

// 40 requests a frame against 32 voices: 32 start, 8 are dropped.
void BM_AudioDrainBurst(benchmark::State& state) {
  kelvari::Mixer mixer;
  kelvari::AudioManager audio(mixer);
  auto sfx = std::make_shared<kelvari::SoundEffect>();
  sfx->streams = {kelvari::AudioClip::from_mono(std::vector<float>(480, 0.1f), 48000)};
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = kelvari::bench::thread_allocations();
    for (int i = 0; i < 40; ++i) audio.play(sfx);
    audio.update();
    allocations += kelvari::bench::thread_allocations() - before;
    state.PauseTiming();
    mixer.stop_all_voices();
    state.ResumeTiming();
  }
  state.counters["allocations_per_drain"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AudioDrainBurst);

}  // namespace

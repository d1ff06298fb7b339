// The mixer's cost per second of audio: voices with resampled pitch on an
// effect bus, plus music through the low-pass filter, rendered in device-sized
// pieces. The audio thread has to stay far below real time on a phone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/audio/ogg_vorbis.h"
#include "engine/core/files.h"

namespace {

constexpr int RATE = 48000;
constexpr int DEVICE_FRAMES = 512;

std::shared_ptr<const kelvari::AudioClip> tone(double hz, double seconds, int rate) {
  std::vector<float> mono(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = 0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return kelvari::AudioClip::from_mono(mono, rate);
}

void render_second(kelvari::Mixer& mixer, std::vector<float>& out) {
  for (int at = 0; at < RATE; at += DEVICE_FRAMES) mixer.render(out.data(), DEVICE_FRAMES);
}

// Arg: voices sounding at once. Each iteration renders one second of audio, so
// the time per iteration is the cost per second.
void BM_MixerSecondOfAudio(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  kelvari::Mixer mixer({RATE, voices});
  const int music = mixer.add_bus("Music");
  const int sfx = mixer.add_bus("SFX");
  auto filter = std::make_shared<kelvari::LowPassFilter>(1000.0f);
  mixer.add_bus_effect(music, filter);
  mixer.music().set_bus(music);
  mixer.music().play(std::make_shared<kelvari::ClipStream>(tone(220.0, 4.0, 44100)));
  std::vector<std::shared_ptr<const kelvari::AudioClip>> clips;
  for (int i = 0; i < voices; ++i) clips.push_back(tone(300.0 + 40.0 * i, 1.5, 22050));
  std::vector<float> out(2 * DEVICE_FRAMES);
  for (auto _ : state) {
    // Clips outlast the second, so every voice sounds all the way through.
    for (int i = 0; i < voices; ++i)
      mixer.start_voice(i, clips[static_cast<size_t>(i)],
                        {.bus = sfx, .volume_db = -6.0f, .pitch = std::pow(1.05946f, static_cast<float>(i % 5 - 2))});
    render_second(mixer, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * RATE);
}
BENCHMARK(BM_MixerSecondOfAudio)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// Decoding one second of Ogg Vorbis music while it streams (44.1 kHz stereo).
void BM_OggVorbisStreamSecond(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / "kelvari_bench_stream.ogg";
  std::vector<float> stereo(2 * 44100 * 4);
  for (size_t i = 0; i < stereo.size(); ++i)
    stereo[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.05));
  std::vector<uint8_t> bytes;
  kelvari::encode_ogg_vorbis(stereo, 2, 44100, 0.4f, bytes);
  kelvari::write_file_atomic(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  auto stream = kelvari::OggVorbisStream::from_file(path);
  kelvari::Mixer mixer({RATE, 0});
  mixer.music().play(stream);
  std::vector<float> out(2 * DEVICE_FRAMES);
  for (auto _ : state) {
    render_second(mixer, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * RATE);
  std::filesystem::remove(path);
}
BENCHMARK(BM_OggVorbisStreamSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

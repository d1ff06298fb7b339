// gen-sfx: synthesises the placeholder sound effects (short WAV files) and
// music loops (Ogg Vorbis) in content/audio/, so that screens and tests have
// sound before any is authored. The output is deterministic: running it again
// rewrites the same bytes.
//
//   kelvari_tools gen-sfx [--out DIR]     DIR defaults to content/audio

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/audio_file.h"
#include "engine/audio/ogg_vorbis.h"
#include "engine/core/files.h"
#include "engine/core/random.h"
#include "tool_command.h"

namespace kelvari::tools {

namespace {

constexpr int SFX_RATE = 22050;  // plenty for blips, and half the file size
constexpr int MUSIC_RATE = 22050;
constexpr float SFX_PEAK = 0.7f;

enum class Wave { SINE, SQUARE, TRIANGLE, SAW };

float wave_at(Wave wave, double phase) {
  const double p = phase - std::floor(phase);
  switch (wave) {
    case Wave::SINE:
      return static_cast<float>(std::sin(2.0 * std::numbers::pi * p));
    case Wave::SQUARE:
      return p < 0.5 ? 0.6f : -0.6f;  // squares are loud: keep them level with the rest
    case Wave::TRIANGLE:
      return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case Wave::SAW:
      return static_cast<float>(2.0 * p - 1.0) * 0.7f;
  }
  return 0.0f;
}

// A note: a wave gliding from `from_hz` to `to_hz` (exponentially, as the ear
// hears pitch) under an attack / exponential-decay envelope.
struct Tone {
  Wave wave = Wave::SINE;
  double from_hz = 440.0;
  double to_hz = 440.0;
  double start = 0.0;   // seconds
  double length = 0.1;  // seconds
  float amp = 0.5f;
  double attack = 0.003;  // seconds
  double decay = 8.0;     // envelope falls by e every 1/decay seconds
  double vibrato_hz = 0.0;
  double vibrato_depth = 0.0;  // in semitones
};

// Noise through a one-pole low-pass whose cut-off glides from `from_hz` to
// `to_hz` and back to `from_hz` when `swell` is set; the envelope rises and
// falls like a passing object when it is.
struct Noise {
  double start = 0.0;
  double length = 0.1;
  float amp = 0.5f;
  double from_hz = 2000.0;
  double to_hz = 2000.0;
  double decay = 20.0;
  bool swell = false;
};

class Synth {
 public:
  Synth(int rate, uint32_t seed) : _rate(rate), _rng(seed) {}

  void add(const Tone& t) {
    double phase = 0.0;
    const int first = frame(t.start);
    const int count = frame(t.length);
    grow(first + count);
    for (int i = 0; i < count; ++i) {
      const double time = static_cast<double>(i) / _rate;
      const double glide = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
      double hz = t.from_hz * std::pow(t.to_hz / t.from_hz, glide);
      if (t.vibrato_depth > 0.0)
        hz *= std::pow(2.0, t.vibrato_depth / 12.0 * std::sin(2.0 * std::numbers::pi * t.vibrato_hz * time));
      phase += hz / _rate;
      _out[static_cast<size_t>(first + i)] +=
          t.amp * envelope(time, t.length, t.attack, t.decay) * wave_at(t.wave, phase);
    }
  }

  void add(const Noise& n) {
    const int first = frame(n.start);
    const int count = frame(n.length);
    grow(first + count);
    float low = 0.0f;
    for (int i = 0; i < count; ++i) {
      const double time = static_cast<double>(i) / _rate;
      const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
      const double sweep = n.swell ? std::sin(std::numbers::pi * t) : t;
      const double hz = n.from_hz * std::pow(n.to_hz / n.from_hz, sweep);
      const auto k = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * hz / _rate));
      const auto white = static_cast<float>(_rng.randf_range(-1.0, 1.0));
      low += k * (white - low);
      const float env = n.swell ? static_cast<float>(std::pow(std::sin(std::numbers::pi * t), 2.0))
                                : envelope(time, n.length, 0.002, n.decay);
      _out[static_cast<size_t>(first + i)] += n.amp * env * low;
    }
  }

  // Scales the whole sound so that its loudest sample is `peak`.
  std::vector<float> normalised(float peak) const {
    float loudest = 0.0f;
    for (float s : _out) loudest = std::max(loudest, std::fabs(s));
    std::vector<float> result = _out;
    if (loudest > 0.0f)
      for (float& s : result) s *= peak / loudest;
    return result;
  }
  const std::vector<float>& samples() const { return _out; }
  void resize_seconds(double seconds) { _out.resize(static_cast<size_t>(frame(seconds)), 0.0f); }

 private:
  int frame(double seconds) const { return static_cast<int>(std::lround(seconds * _rate)); }
  void grow(int frames) {
    if (static_cast<int>(_out.size()) < frames) _out.resize(static_cast<size_t>(frames), 0.0f);
  }
  // A short attack, then an exponential decay, and a 5 ms release so that no
  // note ends on a click.
  float envelope(double time, double length, double attack, double decay) const {
    double env = time < attack ? time / attack : std::exp(-(time - attack) * decay);
    const double release = 0.005;
    if (time > length - release) env *= std::max(0.0, (length - time) / release);
    return static_cast<float>(env);
  }

  int _rate;
  Pcg32 _rng;
  std::vector<float> _out;
};

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct SfxRecipe {
  const char* name;
  std::function<void(Synth&)> build;
};

// Each recipe is the placeholder for a family of game sounds.
std::vector<SfxRecipe> sfx_recipes() {
  return {
      {"ui_hover",
       [](Synth& s) {
         s.add(Tone{Wave::SINE, 1400, 1500, 0, 0.04, 0.5f, 0.002, 60});
       }},
      {"ui_press",
       [](Synth& s) {
         s.add(Tone{Wave::SQUARE, 660, 520, 0, 0.07, 0.5f, 0.002, 35});
       }},
      {"ui_back",
       [](Synth& s) {
         s.add(Tone{Wave::SQUARE, 520, 360, 0, 0.08, 0.5f, 0.002, 30});
       }},
      {"ui_error",
       [](Synth& s) {
         s.add(Tone{Wave::SQUARE, 170, 160, 0, 0.08, 0.5f, 0.002, 5});
         s.add(Tone{Wave::SQUARE, 170, 150, 0.11, 0.1, 0.5f, 0.002, 5});
       }},
      {"coin",
       [](Synth& s) {
         s.add(Tone{Wave::SQUARE, 988, 988, 0, 0.07, 0.45f, 0.001, 4});
         s.add(Tone{Wave::SQUARE, 1319, 1319, 0.07, 0.22, 0.45f, 0.001, 12});
       }},
      {"hit",
       [](Synth& s) {
         s.add(Noise{0, 0.12, 0.6f, 3500, 800, 30});
         s.add(Tone{Wave::SINE, 170, 60, 0, 0.12, 0.7f, 0.001, 25});
       }},
      {"hit_heavy",
       [](Synth& s) {
         s.add(Noise{0, 0.25, 0.6f, 2000, 300, 14});
         s.add(Tone{Wave::SINE, 120, 40, 0, 0.25, 0.9f, 0.001, 12});
       }},
      {"whoosh",
       [](Synth& s) {
         s.add(Noise{0, 0.35, 0.9f, 300, 3200, 0, true});
       }},
      {"pickup",
       [](Synth& s) {
         s.add(Tone{Wave::TRIANGLE, 420, 880, 0, 0.09, 0.6f, 0.003, 10});
       }},
      {"drop",
       [](Synth& s) {
         s.add(Tone{Wave::TRIANGLE, 880, 400, 0, 0.1, 0.6f, 0.003, 10});
       }},
      {"reroll",
       [](Synth& s) {
         for (int i = 0; i < 3; ++i)
           s.add(Tone{Wave::SQUARE, 600.0 + 200 * i, 700.0 + 200 * i, 0.045 * i, 0.045, 0.4f, 0.001, 30});
       }},
      {"sell",
       [](Synth& s) {
         s.add(Tone{Wave::SQUARE, 1319, 1319, 0, 0.06, 0.45f, 0.001, 4});
         s.add(Tone{Wave::SQUARE, 988, 988, 0.06, 0.18, 0.45f, 0.001, 14});
       }},
      {"level_up",
       [](Synth& s) {
         const int notes[] = {72, 76, 79, 84};
         for (int i = 0; i < 4; ++i)
           s.add(Tone{Wave::SQUARE, note_hz(notes[i]), note_hz(notes[i]), 0.07 * i, i == 3 ? 0.25 : 0.08, 0.4f, 0.002,
                      i == 3 ? 8.0 : 4.0});
       }},
      {"heal",
       [](Synth& s) {
         s.add(Tone{Wave::SINE, 520, 1040, 0, 0.3, 0.6f, 0.02, 6, 9, 0.3});
       }},
      {"shield",
       [](Synth& s) {
         for (double hz : {660.0, 990.0, 1320.0})
           s.add(Tone{Wave::SINE, hz, hz * 1.01, 0, 0.3, 0.3f, 0.01, 7, 14, 0.2});
       }},
      {"trinket_gained",
       [](Synth& s) {
         const int notes[] = {76, 83, 88};
         for (int i = 0; i < 3; ++i)
           s.add(Tone{Wave::TRIANGLE, note_hz(notes[i]), note_hz(notes[i]), 0.05 * i, i == 2 ? 0.3 : 0.06, 0.5f, 0.002,
                      i == 2 ? 9.0 : 5.0, i == 2 ? 12.0 : 0.0, i == 2 ? 0.15 : 0.0});
       }},
      // The title's new run or continue: a rising chord as the screen fades.
      {"game_start",
       [](Synth& s) {
         const int notes[] = {60, 64, 67, 72};
         for (int i = 0; i < 4; ++i)
           s.add(Tone{Wave::TRIANGLE, note_hz(notes[i]), note_hz(notes[i]), 0.07 * i, i == 3 ? 0.6 : 0.2, 0.45f, 0.003,
                      i == 3 ? 4.0 : 8.0, i == 3 ? 6.0 : 0.0, i == 3 ? 0.1 : 0.0});
       }},
      {"battle_start",
       [](Synth& s) {
         s.add(Noise{0, 0.4, 0.5f, 200, 2500, 0, true});
         s.add(Tone{Wave::SAW, note_hz(55), note_hz(67), 0, 0.4, 0.5f, 0.2, 3});
       }},
      {"battle_end",
       [](Synth& s) {
         const int notes[] = {67, 64, 60};
         for (int i = 0; i < 3; ++i)
           s.add(Tone{Wave::TRIANGLE, note_hz(notes[i]), note_hz(notes[i]), 0.12 * i, i == 2 ? 0.4 : 0.14, 0.6f, 0.003,
                      5});
       }},
      // The run summary: one badge counted (its sound list raises the pitch
      // badge by badge), the tenth badge, the crowd at a won run, a button popping in.
      {"badge_count",
       [](Synth& s) {
         s.add(Tone{Wave::SQUARE, note_hz(76), note_hz(76), 0, 0.05, 0.4f, 0.001, 20});
         s.add(Tone{Wave::TRIANGLE, note_hz(88), note_hz(88), 0.03, 0.12, 0.35f, 0.002, 14});
       }},
      {"badge_final",
       [](Synth& s) {
         s.add(Noise{0, 0.2, 0.5f, 2500, 400, 16});
         s.add(Tone{Wave::SINE, 160, 55, 0, 0.3, 0.8f, 0.001, 9});
         for (int n : {72, 79, 84})
           s.add(Tone{Wave::TRIANGLE, note_hz(n), note_hz(n), 0.05, 0.5, 0.3f, 0.004, 5, 7, 0.12});
       }},
      {"crowd_applause",
       [](Synth& s) {
         // Many short claps at random, swelling and fading.
         for (int i = 0; i < 80; ++i) {
           const double at = 1.2 * i / 80.0;
           const float swell = static_cast<float>(0.25 + 0.35 * std::sin(std::numbers::pi * at / 1.2));
           s.add(Noise{at + 0.004 * (i % 5), 0.03, swell, 3000, 1800, 70});
         }
       }},
      {"button_pop",
       [](Synth& s) {
         s.add(Tone{Wave::SINE, 300, 900, 0, 0.06, 0.5f, 0.001, 30});
       }},
      {"victory_stinger",
       [](Synth& s) {
         const int notes[] = {60, 64, 67, 72};
         for (int i = 0; i < 4; ++i)
           s.add(Tone{Wave::SQUARE, note_hz(notes[i]), note_hz(notes[i]), 0.1 * i, 0.1, 0.35f, 0.002, 3});
         for (int n : {72, 76, 79})
           s.add(Tone{Wave::TRIANGLE, note_hz(n), note_hz(n), 0.4, 0.6, 0.35f, 0.01, 3, 6, 0.15});
       }},
      {"defeat_stinger",
       [](Synth& s) {
         const int notes[] = {67, 63, 60, 55};
         for (int i = 0; i < 4; ++i)
           s.add(Tone{Wave::TRIANGLE, note_hz(notes[i]), note_hz(notes[i]) * 0.98, 0.16 * i, i == 3 ? 0.5 : 0.17, 0.5f,
                      0.005, 3});
       }},
  };
}

// A four-bar loop: bass, pad chords and an arpeggio over `chords` (root
// notes, minor when negative offsets say so) at `bpm`. Every note ends inside
// the loop, so the file repeats without a seam.
struct MusicRecipe {
  const char* name;
  int bpm;
  std::vector<std::vector<int>> chords;  // one chord (MIDI notes) per bar
  Wave lead;
  int arpeggio_per_beat;
};

std::vector<float> build_music(const MusicRecipe& recipe, uint32_t seed) {
  Synth s(MUSIC_RATE, seed);
  const double beat = 60.0 / recipe.bpm;
  const double bar = 4 * beat;
  for (size_t b = 0; b < recipe.chords.size(); ++b) {
    const auto& chord = recipe.chords[b];
    const double at = static_cast<double>(b) * bar;
    for (int q = 0; q < 4; ++q) {
      const double hz = note_hz(chord[0] - 24);
      s.add(Tone{Wave::TRIANGLE, hz, hz, at + q * beat, beat * 0.9, 0.45f, 0.005, 3});
    }
    for (int n : chord) s.add(Tone{Wave::SINE, note_hz(n), note_hz(n), at, bar * 0.98, 0.12f, 0.15, 0.6, 5, 0.05});
    const int steps = 4 * recipe.arpeggio_per_beat;
    for (int i = 0; i < steps; ++i) {
      const double hz = note_hz(chord[static_cast<size_t>(i) % chord.size()] + 12);
      const double step = beat / recipe.arpeggio_per_beat;
      s.add(Tone{recipe.lead, hz, hz, at + i * step, step * 0.8, 0.12f, 0.003, 10});
    }
  }
  s.resize_seconds(bar * static_cast<double>(recipe.chords.size()));
  return s.normalised(0.6f);
}

std::vector<MusicRecipe> music_recipes() {
  return {
      {"menu_theme", 96, {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, Wave::TRIANGLE, 2},
      {"battle_theme", 140, {{52, 55, 59}, {52, 55, 59}, {48, 52, 55}, {50, 54, 57}}, Wave::SQUARE, 4},
      // The sets' shop loops: unhurried, for browsing the shelf.
      {"shop_starter", 108, {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, Wave::TRIANGLE, 2},
      {"shop_harune", 100, {{62, 65, 69}, {58, 62, 65}, {60, 64, 67}, {57, 61, 64}}, Wave::SINE, 2},
  };
}

bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (!write_file_atomic(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
    std::fprintf(stderr, "gen-sfx: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
  return true;
}

}  // namespace

KELVARI_TOOL_COMMAND(gen_sfx, "gen-sfx",
                     "write placeholder sound effects and music loops [--out DIR, default content/audio]") {
  fs::path out = content_path("audio");
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else {
      std::fprintf(stderr, "usage: kelvari_tools gen-sfx [--out DIR]\n");
      return 2;
    }
  }
  bool ok = true;
  for (const auto& recipe : sfx_recipes()) {
    Synth synth(SFX_RATE, fnv1a32(recipe.name));
    recipe.build(synth);
    const auto samples = synth.normalised(SFX_PEAK);
    ok &= write_bytes(out / "sfx" / (std::string(recipe.name) + ".wav"), encode_wav_pcm16(samples, 1, SFX_RATE));
  }
  for (const auto& recipe : music_recipes()) {
    std::vector<uint8_t> bytes;
    if (!encode_ogg_vorbis(build_music(recipe, fnv1a32(recipe.name)), 1, MUSIC_RATE, 0.0f, bytes)) {
      std::fprintf(stderr, "gen-sfx: the Vorbis encoder refused %s\n", recipe.name);
      ok = false;
      continue;
    }
    ok &= write_bytes(out / "music" / (std::string(recipe.name) + ".ogg"), bytes);
  }
  return ok ? 0 : 1;
}

}  // namespace kelvari::tools

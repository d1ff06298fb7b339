// Buses, effects and voices of the software mixer, measured on rendered buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/audio/audio_math.h"
#include "engine/audio/audio_test_util.h"
#include "engine/audio/mixer.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/scene/easing.h"  // a screen tweens and mixes in one file

namespace kelvari {
namespace {

using testkit::dc_clip;
using testkit::render;

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() {
    music = mixer.add_bus("Music");
    sfx = mixer.add_bus("SFX");
  }
  Mixer mixer{MixerConfig{48000, 8}};
  int music = -1;
  int sfx = -1;
};

TEST(AudioMath, DecibelsAndGainConvertBothWays) {
  EXPECT_FLOAT_EQ(db_to_gain(0.0f), 1.0f);
  EXPECT_NEAR(db_to_gain(-6.0206f), 0.5f, 1e-5);
  EXPECT_NEAR(gain_to_db(0.5f), -6.0206f, 1e-3);
  // A volume of 0 and a broken setting are silence, not NaN in the mix.
  EXPECT_EQ(db_to_gain(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(db_to_gain(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(gain_to_db(0.0f), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(gain_to_db(-1.0f), -std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(db_to_gain(1000.0f), db_to_gain(MAX_VOLUME_DB));
}

TEST_F(MixerTest, BusVolumeScalesItsSignalAndTheParentsToo) {
  struct Case {
    float sfx_db;
    float master_db;
    float gain;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 1.0f},
      {-6.0206f, 0.0f, 0.5f},
      {-20.0f, 0.0f, 0.1f},
      {-6.0206f, -6.0206f, 0.25f},
      {-std::numeric_limits<float>::infinity(), 0.0f, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sfx " << c.sfx_db << " dB, master " << c.master_db << " dB");
    mixer.stop_all_voices();
    mixer.set_bus_volume_db(sfx, c.sfx_db);
    mixer.set_bus_volume_db(Mixer::MASTER_BUS, c.master_db);
    ASSERT_GE(mixer.play(dc_clip(48000, 0.5f), {.bus = sfx}), 0);
    render(mixer, 512);  // let the volume ramp settle
    const auto out = render(mixer, 256);
    EXPECT_NEAR(testkit::left(out, 0), 0.5f * c.gain, 1e-5);
    EXPECT_NEAR(testkit::right(out, 255), 0.5f * c.gain, 1e-5);
  }
}

TEST_F(MixerTest, VolumeChangeRampsWithinOneBlockInsteadOfClicking) {
  mixer.play(dc_clip(48000, 0.5f), {.bus = sfx});
  render(mixer, 256);
  mixer.set_bus_volume_db(sfx, gain_to_db(0.5f));
  const auto out = render(mixer, 2 * Mixer::BLOCK_FRAMES);
  EXPECT_GT(testkit::left(out, 0), 0.25f);
  EXPECT_LT(testkit::left(out, 0), 0.5f);
  for (int i = 1; i < Mixer::BLOCK_FRAMES; ++i) EXPECT_LE(testkit::left(out, i), testkit::left(out, i - 1));
  EXPECT_NEAR(testkit::left(out, Mixer::BLOCK_FRAMES), 0.25f, 1e-5);
}

TEST_F(MixerTest, MuteSilencesABusButKeepsItsVolumeAndItsVoicesGoing) {
  mixer.set_bus_volume_db(sfx, -6.0206f);
  const int voice = mixer.play(dc_clip(2000, 0.5f), {.bus = sfx});
  const int music_voice = mixer.play(dc_clip(48000, 0.5f), {.bus = music});
  render(mixer, 512);
  mixer.set_bus_mute(sfx, true);
  render(mixer, 512);  // the fade to silence
  auto out = render(mixer, 256);
  EXPECT_TRUE(mixer.is_bus_mute(sfx));
  EXPECT_FLOAT_EQ(mixer.bus_volume_db(sfx), -6.0206f);
  EXPECT_NEAR(testkit::left(out, 0), 0.5f, 1e-5);  // only the music bus sounds
  EXPECT_TRUE(mixer.is_voice_playing(voice));

  mixer.set_bus_mute(sfx, false);
  render(mixer, 256);
  out = render(mixer, 256);
  EXPECT_NEAR(testkit::left(out, 0), 0.75f, 1e-5);
  // 1792 frames have passed: the 2000-frame voice ends 208 frames later,
  // muted or not.
  out = render(mixer, 256);
  EXPECT_NEAR(testkit::left(out, 207), 0.75f, 1e-5);
  EXPECT_NEAR(testkit::left(out, 208), 0.5f, 1e-5);
  EXPECT_FALSE(mixer.is_voice_playing(voice));
  EXPECT_TRUE(mixer.is_voice_playing(music_voice));
}

TEST_F(MixerTest, BusNamesAreUniqueAndSendsMustExist) {
  LogCapture capture;
  EXPECT_EQ(mixer.bus_index("Master"), Mixer::MASTER_BUS);
  EXPECT_EQ(mixer.bus_index("SFX"), sfx);
  EXPECT_EQ(mixer.bus_index("Voice"), -1);
  EXPECT_EQ(mixer.add_bus("SFX"), -1);
  EXPECT_EQ(mixer.add_bus("UI", "Nowhere"), -1);
  EXPECT_EQ(mixer.add_bus(""), -1);
  EXPECT_EQ(capture.count("Audio: bus"), 3u);
  const int ui = mixer.add_bus("UI", "SFX");
  EXPECT_EQ(mixer.bus_count(), 4);
  EXPECT_EQ(mixer.bus_name(ui), "UI");
  // Bad bus indices are ignored, not undefined behaviour.
  mixer.set_bus_volume_db(99, -10.0f);
  mixer.set_bus_mute(-1, true);
  EXPECT_FALSE(mixer.is_bus_mute(99));
  EXPECT_EQ(mixer.bus_effect(99, 0), nullptr);

  // UI -> SFX -> Master: both sends apply.
  mixer.set_bus_volume_db(sfx, -6.0206f);
  mixer.play(dc_clip(4800, 0.8f), {.bus = ui});
  render(mixer, 512);
  EXPECT_NEAR(testkit::left(render(mixer, 1), 0), 0.4f, 1e-5);
}

TEST(MixerLayout, BuildsBusesAndEffectsFromALayoutAndReportsBadEntries) {
  Mixer mixer;
  Dict layout;
  ASSERT_TRUE(parse_json(R"({"buses": [
      {"name": "Music", "volume_db": -3.0, "effects": [{"type": "low_pass", "cutoff_hz": 18000}]},
      {"name": "SFX", "send": "Master", "mute": true},
      {"name": "Echo", "send": "Nowhere"},
      {"name": "Voices", "send": "SFX", "effects": [{"type": "reverb"}]}
  ]})",
                         layout));
  LogCapture capture;
  EXPECT_FALSE(mixer.apply_layout(layout));
  EXPECT_TRUE(capture.contains("Audio: bus 'Echo' cannot send to unknown bus 'Nowhere'"));
  EXPECT_TRUE(capture.contains("Audio: bus 'Voices': unknown effect type 'reverb'"));
  const int music = mixer.bus_index("Music");
  ASSERT_GE(music, 0);
  EXPECT_FLOAT_EQ(mixer.bus_volume_db(music), -3.0f);
  ASSERT_NE(mixer.find_bus_effect<LowPassFilter>(music), nullptr);
  EXPECT_FLOAT_EQ(mixer.find_bus_effect<LowPassFilter>(music)->cutoff_hz(), 18000.0f);
  EXPECT_TRUE(mixer.is_bus_mute(mixer.bus_index("SFX")));
  EXPECT_EQ(mixer.bus_index("Echo"), -1);
  EXPECT_GE(mixer.bus_index("Voices"), 0);
  EXPECT_EQ(mixer.find_bus_effect<LowPassFilter>(mixer.bus_index("SFX")), nullptr);

  // Applying it again updates levels but does not stack a second filter.
  mixer.set_bus_volume_db(music, 0.0f);
  mixer.apply_layout(layout);
  EXPECT_FLOAT_EQ(mixer.bus_volume_db(music), -3.0f);
  EXPECT_EQ(mixer.bus_effect_count(music), 1);
  EXPECT_EQ(mixer.bus_count(), 4);
}

TEST(MixerLayout, TheShippedLayoutHasTheGamesBuses) {
  Mixer mixer;
  Dict layout;
  ASSERT_TRUE(read_json_file(content_path("audio/bus_layout.json"), layout));
  EXPECT_TRUE(mixer.apply_layout(layout));
  EXPECT_GE(mixer.bus_index("Music"), 0);
  EXPECT_GE(mixer.bus_index("SFX"), 0);
}

// A high tone through the music bus, with a low-pass filter at the given cut-off.
double filtered_level(float cutoff_hz, double tone_hz, bool change_after_start = false) {
  Mixer mixer;
  const int music = mixer.add_bus("Music");
  auto filter = std::make_shared<LowPassFilter>(change_after_start ? LowPassFilter::OPEN_CUTOFF_HZ : cutoff_hz);
  mixer.add_bus_effect(music, filter);
  mixer.play(testkit::sine_clip(tone_hz, 48000), {.bus = music});
  render(mixer, 4800);
  if (change_after_start) filter->set_cutoff_hz(cutoff_hz);
  render(mixer, 2400);  // past the filter's settling
  const auto out = render(mixer, 9600);
  return testkit::rms(out, 0, 0, 9600);
}

TEST(LowPassFilter, OpenItPassesEverythingMuffledItCutsHighs) {
  const double input = 0.5 / std::sqrt(2.0);
  EXPECT_NEAR(filtered_level(20500.0f, 8000.0), input, 0.02 * input);
  EXPECT_NEAR(filtered_level(20500.0f, 200.0), input, 0.02 * input);
  // Two octaves and more above a 1 kHz cut-off: at least 24 dB down.
  EXPECT_LT(filtered_level(1000.0f, 8000.0), 0.03 * input);
  EXPECT_LT(filtered_level(1000.0f, 4000.0), 0.08 * input);
  // Well below it the tone passes.
  EXPECT_NEAR(filtered_level(1000.0f, 200.0), input, 0.05 * input);
  // At the cut-off a Butterworth filter is 3 dB down.
  EXPECT_NEAR(filtered_level(1000.0f, 1000.0), input / std::sqrt(2.0), 0.05 * input);
}

TEST(LowPassFilter, ACutoffChangeTakesEffectWhilePlaying) {
  const double input = 0.5 / std::sqrt(2.0);
  EXPECT_LT(filtered_level(1000.0f, 8000.0, true), 0.03 * input);
  // Out-of-range cut-offs are clamped rather than making the filter unstable.
  for (float hz : {0.0f, -50.0f, 1e6f}) {
    const double level = filtered_level(hz, 200.0, true);
    EXPECT_TRUE(std::isfinite(level)) << hz;
    EXPECT_LE(level, input * 1.05) << hz;
  }
}

TEST(LowPassFilter, GlidesTheCutoffOverMixedTimeWithASineEaseOut) {
  LowPassFilter filter;
  std::vector<float> silence(2 * 4800, 0.0f);
  filter.glide_cutoff_hz(1000.0f, 0.1);  // 4800 frames at 48 kHz
  EXPECT_TRUE(filter.is_gliding());
  EXPECT_FLOAT_EQ(filter.cutoff_hz(), 20500.0f);  // nothing moves until audio is mixed
  filter.process(silence.data(), 2400, 48000);
  EXPECT_NEAR(filter.cutoff_hz(), 20500.0f - 19500.0f * std::sin(std::numbers::pi / 4), 1.0f);
  filter.process(silence.data(), 2400, 48000);
  EXPECT_FLOAT_EQ(filter.cutoff_hz(), 1000.0f);
  EXPECT_FALSE(filter.is_gliding());

  // A new glide starts from where the cut-off is and replaces the running one.
  filter.glide_cutoff_hz(20500.0f, 0.1, GlideCurve::LINEAR);
  filter.process(silence.data(), 1200, 48000);
  filter.glide_cutoff_hz(1000.0f, 0.1, GlideCurve::LINEAR);
  filter.process(silence.data(), 2400, 48000);
  EXPECT_NEAR(filter.cutoff_hz(), 5875.0f - 4875.0f * 0.5f, 1.0f);
  filter.stop_glide();
  const float held = filter.cutoff_hz();
  filter.process(silence.data(), 2400, 48000);
  EXPECT_FLOAT_EQ(filter.cutoff_hz(), held);

  // A set cut-off, or a glide of no length, wins at once.
  filter.glide_cutoff_hz(20500.0f, 1.0);
  filter.set_cutoff_hz(500.0f);
  EXPECT_FALSE(filter.is_gliding());
  filter.glide_cutoff_hz(3000.0f, 0.0);
  EXPECT_FLOAT_EQ(filter.cutoff_hz(), 3000.0f);
  EXPECT_FALSE(filter.is_gliding());
}

TEST(LowPassFilter, GlideCurvesLiveBesideTheTweenEasings) {
  // A screen that tweens a panel and muffles the music includes both headers.
  static_assert(!std::is_same_v<GlideCurve, Ease>);
  LowPassFilter filter;
  std::vector<float> silence(2 * 480, 0.0f);
  filter.glide_cutoff_hz(1000.0f, 0.02, GlideCurve::LINEAR);
  filter.process(silence.data(), 480, 48000);
  EXPECT_NEAR(filter.cutoff_hz(), 20500.0f - 19500.0f * ease_value(Trans::LINEAR, Ease::IN_OUT, 0.5), 1.0f);
}

TEST(MixerVoices, PitchChangesAVoicesLength) {
  struct Case {
    float pitch;
    int clip_rate;
    int frames;
  };
  // A 4800-frame clip at 48 kHz lasts 4800 output frames at pitch 1.
  const Case cases[] = {{1.0f, 48000, 4800}, {2.0f, 48000, 2400}, {0.5f, 48000, 9600},
                        {1.5f, 48000, 3200}, {1.0f, 24000, 9600}, {2.0f, 24000, 4800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " at " << c.clip_rate << " Hz");
    Mixer m{MixerConfig{48000, 2}};
    const int voice = m.play(dc_clip(4800, 0.5f, c.clip_rate), {.pitch = c.pitch});
    const auto out = render(m, 12000);
    EXPECT_EQ(testkit::sounding_frames(out), c.frames);
    EXPECT_EQ(testkit::last_sounding_frame(out), c.frames - 1);
    EXPECT_FALSE(m.is_voice_playing(voice));
  }
}

TEST_F(MixerTest, PitchRaisesTheTone) {
  // 1 kHz at pitch 2 crosses zero twice as often.
  auto crossings = [](const std::vector<float>& out) {
    int n = 0;
    for (size_t i = 2; i < out.size(); i += 2) n += (out[i - 2] < 0.0f) != (out[i] < 0.0f);
    return n;
  };
  mixer.play(testkit::sine_clip(1000.0, 48000), {.pitch = 2.0f});
  const int high = crossings(render(mixer, 4800));
  mixer.stop_all_voices();
  mixer.play(testkit::sine_clip(1000.0, 48000), {});
  const int normal = crossings(render(mixer, 4800));
  EXPECT_NEAR(normal, 200, 2);
  EXPECT_NEAR(high, 400, 2);
}

TEST_F(MixerTest, VoiceLimitRefusesPlaysBeyondThePool) {
  std::vector<int> voices;
  for (int i = 0; i < 10; ++i) voices.push_back(mixer.play(dc_clip(1000 + 100 * i, 0.01f), {.bus = sfx}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(voices[i], i);
  EXPECT_EQ(voices[8], -1);
  EXPECT_EQ(voices[9], -1);
  EXPECT_EQ(mixer.playing_voice_count(), 8);
  const auto out = render(mixer, 256);
  EXPECT_NEAR(testkit::left(out, 255), 0.08f, 1e-5);  // eight voices, not ten

  // Once voices end they can be played again; a stopped voice is free too.
  mixer.stop_voice(7);
  EXPECT_EQ(mixer.play(dc_clip(100, 0.01f), {}), 7);
  render(mixer, 1200);  // 1456 frames in: voices 5 and 6 are still going
  EXPECT_EQ(mixer.playing_voice_count(), 2);
  EXPECT_EQ(mixer.play(dc_clip(100, 0.01f), {}), 0);
  // A null clip or a bad voice index plays nothing.
  EXPECT_EQ(mixer.play(nullptr, {}), -1);
  EXPECT_FALSE(mixer.start_voice(8, dc_clip(100), {}));
  EXPECT_FALSE(mixer.start_voice(-1, dc_clip(100), {}));
}

TEST_F(MixerTest, FinishedVoicesAreReportedOnUpdateInTheOrderTheyEnded) {
  std::vector<int> finished;
  mixer.voice_finished.connect([&](int v) { finished.push_back(v); });
  mixer.play(dc_clip(900), {});   // voice 0 ends third
  mixer.play(dc_clip(300), {});   // voice 1 ends first
  mixer.play(dc_clip(600), {});   // voice 2 ends second
  mixer.play(dc_clip(5000), {});  // voice 3 still playing
  mixer.play(dc_clip(100), {});   // voice 4 is stopped: no report
  mixer.stop_voice(4);
  render(mixer, 1000, 100);
  EXPECT_TRUE(finished.empty());  // only update() reports, on the main thread
  mixer.update();
  EXPECT_EQ(finished, (std::vector<int>{1, 2, 0}));
  mixer.update();
  EXPECT_EQ(finished.size(), 3u);
  // Restarting a voice cuts what it played, with no report for the cut clip.
  mixer.start_voice(3, dc_clip(50), {});
  render(mixer, 100);
  mixer.update();
  EXPECT_EQ(finished, (std::vector<int>{1, 2, 0, 3}));
}

TEST_F(MixerTest, VoiceVolumeAndOutputClipping) {
  mixer.play(dc_clip(4800, 0.5f), {.volume_db = -6.0206f});
  EXPECT_NEAR(testkit::left(render(mixer, 1), 0), 0.25f, 1e-5);
  mixer.stop_all_voices();
  // Many loud voices clip at full scale rather than wrapping around.
  for (int i = 0; i < 8; ++i) mixer.play(dc_clip(4800, 0.9f), {});
  EXPECT_FLOAT_EQ(testkit::left(render(mixer, 1), 0), 1.0f);
}

}  // namespace
}  // namespace kelvari

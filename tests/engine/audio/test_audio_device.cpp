// The SDL output device on the dummy driver: no sound card needed.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_test_util.h"
#include "engine/core/log.h"

namespace kelvari {
namespace {

// Opens the SDL output device on a mixer and lets the device's own thread pull frames while the
// test thread plays, polls and closes. SDL_AUDIODRIVER is set before each open because it steers
// which driver that open gets. Two tests poll a voice against a five-second deadline, so a device
// that never pulls fails an expectation instead of hanging the run. The mixer is declared before
// the device, so it is destroyed after it.
TEST(AudioDevice, PlaysAMixerOnTheDummyDriver) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  Mixer mixer;
  AudioDevice device;
  LogCapture capture;
  ASSERT_TRUE(device.open(mixer, 256));
  EXPECT_TRUE(device.is_open());
  EXPECT_EQ(device.driver(), "dummy");
  EXPECT_TRUE(capture.contains("Audio: output on 'dummy' at 48000 Hz"));

  // The device pulls frames in real time, so a 20 ms clip ends shortly.
  const int voice = mixer.play(testkit::dc_clip(960), {});
  ASSERT_GE(voice, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mixer.is_voice_playing(voice) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(mixer.is_voice_playing(voice));

  device.close();
  EXPECT_FALSE(device.is_open());
  EXPECT_EQ(device.driver(), "");
  // A zero mask shows that close() also shut SDL's audio subsystem down, so a later open starts it
  // afresh and reads the driver setting again.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(AudioDevice, WithoutAUsableOutputItKeepsTimeOnTheDummyDriver) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  Mixer mixer;
  AudioDevice device;
  LogCapture capture;
  // Opening succeeds even though SDL has no such driver. The loss of sound shows only in the log,
  // and voices still run out because the fallback keeps pulling frames.
  ASSERT_TRUE(device.open(mixer));
  EXPECT_TRUE(capture.contains("Audio: no audio"));
  EXPECT_TRUE(capture.contains("Audio: playing silent"));
  EXPECT_EQ(device.driver(), "dummy");
  const int voice = mixer.play(testkit::dc_clip(480), {});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mixer.is_voice_playing(voice) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(mixer.is_voice_playing(voice));
  device.close();
  // The fallback does not stick: the next open asks for the configured driver again.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(device.open(mixer));
  EXPECT_EQ(device.driver(), "dummy");
}

// Every main-thread control while the device thread mixes: under the thread
// sanitizer this shows the shared state is guarded.
TEST(AudioDevice, MainThreadControlsWhileTheDeviceMixes) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Four voices for 200 plays: a play may find the pool full, so its result is ignored below.
  Mixer mixer{MixerConfig{48000, 4}};
  const int music = mixer.add_bus("Music");
  auto filter = std::make_shared<LowPassFilter>();
  mixer.add_bus_effect(music, filter);
  mixer.music().set_bus(music);
  auto a = std::make_shared<ClipStream>(testkit::sine_clip(220.0, 4800));
  auto b = std::make_shared<ClipStream>(testkit::sine_clip(330.0, 2400));
  b->set_loop(false);
  int finished = 0;
  // A plain int is enough here, since the signal fires inside update() on this thread and not on
  // the device's.
  mixer.voice_finished.connect([&](int) { ++finished; });
  AudioDevice device;
  ASSERT_TRUE(device.open(mixer, 128));
  for (int i = 0; i < 200; ++i) {
    // Length and pitch both grow: turn 0 lasts 64 / 0.5 = 128 output frames, turn 199 about 263 /
    // 2.49 = 106. Voices this short can end while the loop is still running.
    mixer.play(testkit::dc_clip(64 + i, 0.01f), {.bus = music, .pitch = 0.5f + 0.01f * static_cast<float>(i)});
    if (i % 3 == 0) {
      filter->glide_cutoff_hz(i % 2 ? 1000.0f : 20500.0f, 0.01);
    } else {
      // Reads a cut-off that a glide may be moving on the device thread, then sets it, which also
      // ends that glide.
      filter->set_cutoff_hz(filter->cutoff_hz() * 0.9f);
    }
    mixer.set_bus_volume_db(music, -0.05f * static_cast<float>(i));
    mixer.set_bus_mute(music, i % 7 == 0);
    // A turn sleeps about half a millisecond, so a 10 ms fade can still be running when the next
    // case replaces it.
    switch (i % 5) {
      case 0:
        mixer.music().play(a);
        break;
      case 1:
        mixer.music().crossfade_to(b, 0.01);
        break;
      case 2:
        mixer.music().fade_out(0.005);
        break;
      case 3:
        mixer.music().fade_to(-6.0f, 0.01, FadeCurve::LINEAR);
        break;
      default:
        mixer.music().stop();
        break;
    }
    mixer.update();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  device.close();
  // Collects voices that ended after the loop's last update(). How many finish depends on timing,
  // so the check asks only for more than none.
  mixer.update();
  EXPECT_GT(finished, 0);
}

}  // namespace
}  // namespace kelvari

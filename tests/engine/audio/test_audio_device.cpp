// The SDL output device on the dummy driver: no sound card needed.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_test_util.h"
#include "engine/core/log.h"

namespace kelvari {
namespace {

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
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(AudioDevice, WithoutAUsableOutputItKeepsTimeOnTheDummyDriver) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  Mixer mixer;
  AudioDevice device;
  LogCapture capture;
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

}  // namespace
}  // namespace kelvari

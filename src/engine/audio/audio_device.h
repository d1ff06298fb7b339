#pragma once
// Sends a Mixer to SDL's audio output. SDL converts to whatever the hardware
// wants. With SDL_AUDIODRIVER=dummy it runs on machines without a sound card,
// at real-time pace, which is what headless runs and tests use.

#include <cstdint>
#include <string>

#include "engine/audio/mixer.h"

namespace kelvari {

class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Opens the default output at the mixer's sample rate and starts it. When
  // there is no usable output it falls back to the dummy driver, so that the
  // mixer keeps time in silence; false (logged) only when even that fails.
  // The mixer must outlive the open device.
  bool open(Mixer& mixer, int buffer_frames = 512);
  void close();
  bool is_open() const { return _device != 0; }
  void set_paused(bool paused);
  // The SDL driver in use ("pulseaudio", "dummy", ...), empty when closed.
  std::string driver() const;

 private:
  bool open_with_current_driver(Mixer& mixer, int buffer_frames);
  static void callback(void* user, uint8_t* stream, int length);

  uint32_t _device = 0;
  Mixer* _mixer = nullptr;
  bool _subsystem = false;
};

}  // namespace kelvari

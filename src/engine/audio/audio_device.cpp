/*
 * Connects a Mixer to an SDL output device, whose audio thread pulls sound through the callback.
 * open tries the normal driver first and then the dummy one, using the same setup routine for
 * both. close undoes whatever part of that setup was reached, so it serves failed opens, reopening
 * and destruction alike.
 */
#include "engine/audio/audio_device.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/log.h"

namespace kelvari {

AudioDevice::~AudioDevice() { close(); }

bool AudioDevice::open_with_current_driver(Mixer& mixer, int buffer_frames) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_warning("Audio", std::string("no audio: ") + SDL_GetError());
    return false;
  }
  // Set before the device is opened, so that close also gives the subsystem back when opening
  // fails.
  _subsystem = true;
  SDL_AudioSpec want{};
  want.freq = mixer.sample_rate();
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(std::clamp(buffer_frames, 64, 8192));
  want.callback = &AudioDevice::callback;
  want.userdata = this;
  // Must be in place before the device starts, because the callback uses it without a null test.
  _mixer = &mixer;
  SDL_AudioSpec have{};
  // With no changes allowed, SDL converts for the hardware and the callback receives exactly the
  // format asked for.
  _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (_device == 0) {
    log_warning("Audio", std::string("cannot open the audio device: ") + SDL_GetError());
    // Shuts the subsystem down so that the next attempt can start it with another driver.
    close();
    return false;
  }
  log_info("Audio", "output on '" + driver() + "' at " + std::to_string(have.freq) + " Hz");
  // SDL opens devices paused, so this is what starts the callback.
  SDL_PauseAudioDevice(_device, 0);
  return true;
}

bool AudioDevice::open(Mixer& mixer, int buffer_frames) {
  close();
  if (open_with_current_driver(mixer, buffer_frames)) return true;
  // Without a sound card the game still has to keep time: voices must end
  // and music must move on, so the mixer runs on the silent dummy driver.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  const bool ok = open_with_current_driver(mixer, buffer_frames);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (ok) {
    log_warning("Audio", "playing silent");
  } else {
    log_error("Audio", "no audio output at all");
  }
  return ok;
}

// The device goes first: once it is closed no callback can run, and only then may the mixer
// pointer be cleared. A second call does nothing.
void AudioDevice::close() {
  if (_device != 0) {
    SDL_CloseAudioDevice(_device);  // waits for a running callback to return
    _device = 0;
  }
  if (_subsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _subsystem = false;
  }
  _mixer = nullptr;
}

void AudioDevice::set_paused(bool paused) {
  if (_device != 0) SDL_PauseAudioDevice(_device, paused ? 1 : 0);
}

std::string AudioDevice::driver() const {
  const char* name = _device != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

void AudioDevice::callback(void* user, uint8_t* stream, int length) {
  auto* self = static_cast<AudioDevice*>(user);
  // The length is in bytes and a stereo float frame takes 8, so 4096 bytes ask for 512 frames.
  self->_mixer->render(reinterpret_cast<float*>(stream), length / static_cast<int>(2 * sizeof(float)));
}

}  // namespace kelvari

/*
 * Turns WAV or Ogg Vorbis bytes into a shared, read-only AudioClip of stereo floats.
 * load_audio_clip reads the file and passes its bytes to decode_audio_clip, which picks the
 * decoder from the content. WAV data is converted here through SDL, and Ogg Vorbis goes to its own
 * decoder. Each failure handled here is logged and gives a null pointer, so callers have to test
 * the result.
 */
#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <cstring>
#include <limits>

#include "engine/audio/audio_file.h"
#include "engine/audio/ogg_vorbis.h"
#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {

constexpr int MAX_SAMPLE_RATE = 384000;

std::shared_ptr<const AudioClip> decode_wav(std::span<const uint8_t> bytes, const std::string& name) {
  // SDL takes the size as an int, so a larger buffer could not be described to it.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    log_error("Audio", "WAV '" + name + "' is too large");
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_AudioSpec spec{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // The 1 makes SDL close rw itself, also when loading fails, so it must not be closed again here.
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) {
    log_error("Audio", "cannot decode WAV '" + name + "': " + SDL_GetError());
    return nullptr;
  }
  std::shared_ptr<const AudioClip> clip;
  SDL_AudioCVT cvt;
  // The source rate is also the target rate, so only sample format and channel count change. A
  // result of 0 means no conversion is needed and counts as success; only a negative one is an
  // error.
  if (spec.freq > 0 && spec.freq <= MAX_SAMPLE_RATE &&
      SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 2, spec.freq) >= 0) {
    // SDL converts in place, so the buffer needs room for the largest stage. 1000 bytes of 16-bit
    // mono are 500 frames and become 4000 bytes of stereo floats.
    std::vector<uint8_t> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    std::memcpy(work.data(), buffer, length);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) == 0) {
      std::vector<float> stereo(static_cast<size_t>(cvt.len_cvt) / sizeof(float));
      std::memcpy(stereo.data(), work.data(), stereo.size() * sizeof(float));
      clip = std::make_shared<AudioClip>(std::move(stereo), spec.freq, name);
    }
  }
  // The loaded buffer belongs to SDL and is released whether or not the conversion worked.
  SDL_FreeWAV(buffer);
  if (!clip) log_error("Audio", "cannot convert WAV '" + name + "': " + SDL_GetError());
  return clip;
}

}  // namespace

// The fallback rate keeps duration_seconds from dividing by zero, and the even length keeps every
// frame a full left/right pair.
AudioClip::AudioClip(std::vector<float> stereo, int sample_rate, std::string name)
    : _samples(std::move(stereo)), _sample_rate(sample_rate > 0 ? sample_rate : 48000), _name(std::move(name)) {
  if (_samples.size() % 2 != 0) _samples.pop_back();
}

// Writes each sample to both sides, so the frame count equals the mono sample count.
std::shared_ptr<const AudioClip> AudioClip::from_mono(std::span<const float> mono, int sample_rate, std::string name) {
  std::vector<float> stereo(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  return std::make_shared<AudioClip>(std::move(stereo), sample_rate, std::move(name));
}

double AudioClip::duration_seconds() const { return static_cast<double>(frame_count()) / _sample_rate; }

std::shared_ptr<const AudioClip> decode_audio_clip(std::span<const uint8_t> bytes, const std::string& name) {
  switch (sniff_audio_format(bytes)) {
    case AudioFormat::WAV:
      return decode_wav(bytes, name);
    case AudioFormat::OGG_VORBIS:
      return decode_ogg_vorbis_clip(bytes, name);
    case AudioFormat::UNKNOWN:
      break;
  }
  log_error("Audio", "'" + name + "' is neither WAV nor Ogg Vorbis");
  return nullptr;
}

std::shared_ptr<const AudioClip> load_audio_clip(const std::filesystem::path& path) {
  const auto bytes = read_text_file(path, file_caps::MEDIA);
  if (!bytes) {
    log_error("Audio", "cannot read '" + path.string() + "'");
    return nullptr;
  }
  return decode_audio_clip({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, path.string());
}

}  // namespace kelvari

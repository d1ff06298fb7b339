#pragma once
// Small signal fixtures and measurements for the audio tests: clips of known
// shape, rendering a mixer straight into a buffer, and level measurements.

#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

namespace kelvari::testkit {

// A constant level: every rendered frame shows the gain applied to it.
inline std::shared_ptr<const AudioClip> dc_clip(int frames, float level = 0.5f, int rate = 48000) {
  return AudioClip::from_mono(std::vector<float>(static_cast<size_t>(frames), level), rate);
}

// Left and right at different constant levels, to tell two sources apart.
inline std::shared_ptr<const AudioClip> stereo_dc_clip(int frames, float left, float right, int rate = 48000) {
  std::vector<float> s(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    s[2 * i] = left;
    s[2 * i + 1] = right;
  }
  return std::make_shared<AudioClip>(std::move(s), rate);
}

inline std::vector<float> sine(double hz, int frames, float amplitude = 0.5f, int rate = 48000) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return s;
}

inline std::shared_ptr<const AudioClip> sine_clip(double hz, int frames, float amplitude = 0.5f, int rate = 48000) {
  return AudioClip::from_mono(sine(hz, frames, amplitude, rate), rate);
}

// Renders `frames` stereo frames in device-sized pieces.
inline std::vector<float> render(Mixer& mixer, int frames, int piece = 512) {
  std::vector<float> out(2 * static_cast<size_t>(frames));
  for (int at = 0; at < frames; at += piece) mixer.render(out.data() + 2 * at, std::min(piece, frames - at));
  return out;
}

inline float left(const std::vector<float>& stereo, int frame) { return stereo[2 * frame]; }
inline float right(const std::vector<float>& stereo, int frame) { return stereo[2 * frame + 1]; }

// Root mean square of one channel (0 left, 1 right) over frames [from, to).
inline double rms(const std::vector<float>& stereo, int channel, int from, int to) {
  double sum = 0.0;
  for (int i = from; i < to; ++i) sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
  return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

// Frames with any sound on either channel.
inline int sounding_frames(const std::vector<float>& stereo) {
  int n = 0;
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) n += (stereo[i] != 0.0f || stereo[i + 1] != 0.0f);
  return n;
}

// Index of the last frame with sound, -1 for none.
inline int last_sounding_frame(const std::vector<float>& stereo) {
  for (int i = static_cast<int>(stereo.size() / 2) - 1; i >= 0; --i)
    if (stereo[2 * i] != 0.0f || stereo[2 * i + 1] != 0.0f) return i;
  return -1;
}

}  // namespace kelvari::testkit

#pragma once
// A short sound held whole in memory, as interleaved stereo floats at its own
// sample rate. Voices resample it while they play, so a clip is never
// converted twice and one clip can sound at many pitches at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelvari {

class AudioClip {
 public:
  // `stereo` holds left/right pairs; an odd trailing sample is dropped.
  AudioClip(std::vector<float> stereo, int sample_rate, std::string name = {});

  static std::shared_ptr<const AudioClip> from_mono(std::span<const float> mono, int sample_rate,
                                                    std::string name = {});

  int sample_rate() const { return _sample_rate; }
  int64_t frame_count() const { return static_cast<int64_t>(_samples.size() / 2); }
  double duration_seconds() const;
  const float* frames() const { return _samples.data(); }  // interleaved L, R
  const std::string& name() const { return _name; }

 private:
  std::vector<float> _samples;
  int _sample_rate;
  std::string _name;
};

// Decodes a whole WAV or Ogg Vorbis file (told apart by their headers, not the
// file name). Logs "Audio: ..." and returns null when the file cannot be read
// or decoded.
std::shared_ptr<const AudioClip> load_audio_clip(const std::filesystem::path& path);
std::shared_ptr<const AudioClip> decode_audio_clip(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace kelvari

/*
 * Turns sound files and clips into streams, and hands out a separate reader for each playback.
 * load_audio_stream chooses the kind by file extension, ignoring case. Every open() starts a
 * reader with its own position: clip readers share one sample buffer, while Ogg readers each open
 * the file again.
 */
#include "engine/audio/audio_stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/audio/ogg_vorbis.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {

class ClipReader final : public StreamReader {
 public:
  explicit ClipReader(std::shared_ptr<const AudioClip> clip) : _clip(std::move(clip)) {}
  int sample_rate() const override { return _clip->sample_rate(); }
  int read(float* out, int frames) override {
    // Capped at what is left, so a read at the end copies nothing and returns 0. With 100 frames
    // left, a request for 256 returns 100.
    const int64_t n = std::min<int64_t>(frames, _clip->frame_count() - _pos);
    std::memcpy(out, _clip->frames() + 2 * _pos, static_cast<size_t>(n) * 2 * sizeof(float));
    _pos += n;
    return static_cast<int>(n);
  }
  bool rewind() override {
    _pos = 0;
    return true;
  }

 private:
  std::shared_ptr<const AudioClip> _clip;
  int64_t _pos = 0;
};

}  // namespace

// A null clip becomes an empty one at 48000 Hz, so _clip is never null and open and
// duration_seconds can use it unchecked.
ClipStream::ClipStream(std::shared_ptr<const AudioClip> clip)
    : AudioStream(clip ? clip->name() : std::string()),
      _clip(clip ? std::move(clip) : std::make_shared<AudioClip>(std::vector<float>{}, 48000)) {}

std::unique_ptr<StreamReader> ClipStream::open() const { return std::make_unique<ClipReader>(_clip); }

OggVorbisStream::OggVorbisStream(std::filesystem::path path, double duration)
    : AudioStream(path.string()), _path(std::move(path)), _duration(duration) {}

std::shared_ptr<OggVorbisStream> OggVorbisStream::from_file(const std::filesystem::path& path) {
  double duration = 0.0;
  if (!open_ogg_vorbis_file(path, &duration)) return nullptr;
  return std::shared_ptr<OggVorbisStream>(new OggVorbisStream(path, duration));
}

std::unique_ptr<StreamReader> OggVorbisStream::open() const { return open_ogg_vorbis_file(_path); }

std::shared_ptr<AudioStream> load_audio_stream(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".ogg" || ext == ".oga") return OggVorbisStream::from_file(path);
  auto clip = load_audio_clip(path);
  if (!clip) return nullptr;
  return std::make_shared<ClipStream>(std::move(clip));
}

}  // namespace kelvari

#pragma once
// Music and ambience: an asset that can be opened into a decoder any number
// of times. A clip stream plays a clip held in memory; an Ogg Vorbis stream
// decodes its file while it plays, so a long piece never sits whole in memory.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"

namespace kelvari {

// One playback's decoder. Used by one thread at a time.
class StreamReader {
 public:
  virtual ~StreamReader() = default;
  virtual int sample_rate() const = 0;
  // Writes up to `frames` interleaved stereo frames to `out`; fewer, down to
  // 0, only at the end of the stream.
  virtual int read(float* out, int frames) = 0;
  // Back to the first frame; false when the decoder cannot seek.
  virtual bool rewind() = 0;
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // A fresh decoder at the first frame; null (logged) when it cannot open.
  virtual std::unique_ptr<StreamReader> open() const = 0;
  virtual double duration_seconds() const = 0;

  // Music loops unless told otherwise; the player reads this when it starts.
  bool loop() const { return _loop; }
  void set_loop(bool loop) { _loop = loop; }
  const std::string& name() const { return _name; }

 protected:
  explicit AudioStream(std::string name) : _name(std::move(name)) {}

 private:
  std::string _name;
  bool _loop = true;
};

class ClipStream final : public AudioStream {
 public:
  explicit ClipStream(std::shared_ptr<const AudioClip> clip);
  std::unique_ptr<StreamReader> open() const override;
  double duration_seconds() const override { return _clip->duration_seconds(); }
  const std::shared_ptr<const AudioClip>& clip() const { return _clip; }

 private:
  std::shared_ptr<const AudioClip> _clip;
};

class OggVorbisStream final : public AudioStream {
 public:
  // Checks that the file opens as Ogg Vorbis; null (logged) when it does not.
  static std::shared_ptr<OggVorbisStream> from_file(const std::filesystem::path& path);
  std::unique_ptr<StreamReader> open() const override;
  double duration_seconds() const override { return _duration; }
  const std::filesystem::path& path() const { return _path; }

 private:
  OggVorbisStream(std::filesystem::path path, double duration);
  std::filesystem::path _path;
  double _duration;
};

// ".ogg" files stream from disk, anything else is decoded whole into a clip.
std::shared_ptr<AudioStream> load_audio_stream(const std::filesystem::path& path);

}  // namespace kelvari

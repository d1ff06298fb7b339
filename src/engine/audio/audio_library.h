#pragma once
// Loads each sound file once. The same path gives back the same clip or
// stream, so assets that name one file share it in memory and compare equal
// by pointer (the music player's "is this the current piece?"). A file that
// failed to load is remembered too, so a missing sound logs once, not on
// every play. Main thread only.

#include <filesystem>
#include <map>
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_stream.h"

namespace kelvari {

class AudioLibrary {
 public:
  // Relative paths are inside the packaged content folder.
  std::shared_ptr<const AudioClip> clip(const std::filesystem::path& path);
  std::shared_ptr<AudioStream> stream(const std::filesystem::path& path);
  void clear();
  size_t size() const { return _clips.size() + _streams.size(); }

 private:
  std::map<std::filesystem::path, std::shared_ptr<const AudioClip>> _clips;
  std::map<std::filesystem::path, std::shared_ptr<AudioStream>> _streams;
};

}  // namespace kelvari

/*
 * Keeps one clip or stream per resolved path and loads it on first request. Both lookups share the
 * same template and differ only in map and loader.
 */
#include "engine/audio/audio_library.h"

#include "engine/core/files.h"

namespace kelvari {

namespace {

std::filesystem::path resolve(const std::filesystem::path& path) {
  // Normalising lets "a/../b.ogg" and "b.ogg" share one entry. It works on the text alone and does
  // not follow links.
  return (path.is_relative() ? content_dir() / path : path).lexically_normal();
}

// Looks `path` up in `cache`, loading (and remembering, failure included) on a miss.
template <class Cache, class Load>
auto cached(Cache& cache, const std::filesystem::path& path, Load load) {
  const auto key = resolve(path);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, load(key)).first;
  return it->second;
}

}  // namespace

std::shared_ptr<const AudioClip> AudioLibrary::clip(const std::filesystem::path& path) {
  return cached(_clips, path, [](const std::filesystem::path& p) { return load_audio_clip(p); });
}

std::shared_ptr<AudioStream> AudioLibrary::stream(const std::filesystem::path& path) {
  return cached(_streams, path, [](const std::filesystem::path& p) { return load_audio_stream(p); });
}

// Forgets failures too, so those files are tried again. Holders keep their sounds, but a later
// request yields a different pointer.
void AudioLibrary::clear() {
  _clips.clear();
  _streams.clear();
}

}  // namespace kelvari

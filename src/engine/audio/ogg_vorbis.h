#pragma once
// Ogg Vorbis through libvorbisfile (decoding) and libvorbisenc (encoding, for
// the content tools and tests that need a compressed file).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_stream.h"

namespace kelvari {

// A decoder reading the file as it plays; null (logged) when it cannot open.
// `duration` receives the length in seconds when given.
std::unique_ptr<StreamReader> open_ogg_vorbis_file(const std::filesystem::path& path, double* duration = nullptr);

// Decodes a whole file image into a clip; null (logged) on failure.
std::shared_ptr<const AudioClip> decode_ogg_vorbis_clip(std::span<const uint8_t> bytes, const std::string& name);

// Interleaved samples in -1..1 to an Ogg Vorbis file image at the given
// variable-bitrate quality (-0.1 .. 1.0). False when the encoder refuses.
bool encode_ogg_vorbis(std::span<const float> samples, int channels, int sample_rate, float quality,
                       std::vector<uint8_t>& out);

}  // namespace kelvari

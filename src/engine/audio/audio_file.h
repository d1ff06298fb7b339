#pragma once
// Sound file formats: telling them apart, and writing the
// 16-bit PCM WAV files that the placeholder sound generator produces.

#include <cstdint>
#include <span>
#include <vector>

namespace kelvari {

enum class AudioFormat { UNKNOWN, WAV, OGG_VORBIS };

// By the file's first bytes ("RIFF....WAVE" or "OggS").
AudioFormat sniff_audio_format(std::span<const uint8_t> bytes);

// Interleaved samples in -1..1 (clipped) to a 16-bit PCM WAV file image.
std::vector<uint8_t> encode_wav_pcm16(std::span<const float> samples, int channels, int sample_rate);

}  // namespace kelvari

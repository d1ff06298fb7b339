/*
 * Recognises sound files by their leading bytes and builds 16-bit PCM WAV images in memory. The
 * encoder sizes the whole buffer first and then fills it strictly in order through ByteWriter.
 * That writer checks no bounds, so the fields and samples written must add up to the size
 * reserved.
 */
#include "engine/audio/audio_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvari {

namespace {

// Writes little-endian fields into a buffer sized in advance.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : _out(out) {}
  void u16(uint32_t v) {
    _out[_at++] = static_cast<uint8_t>(v & 0xff);
    _out[_at++] = static_cast<uint8_t>((v >> 8) & 0xff);
  }
  void u32(uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  }
  // Takes a four-letter literal; its closing zero is not written.
  void tag(const char (&t)[5]) {
    for (int i = 0; i < 4; ++i) _out[_at++] = static_cast<uint8_t>(t[i]);
  }

 private:
  std::vector<uint8_t>& _out;
  size_t _at = 0;
};

}  // namespace

AudioFormat sniff_audio_format(std::span<const uint8_t> bytes) {
  // Bytes 4 to 7 hold the RIFF size and are not compared.
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
    return AudioFormat::WAV;
  }
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return AudioFormat::OGG_VORBIS;
  return AudioFormat::UNKNOWN;
}

std::vector<uint8_t> encode_wav_pcm16(std::span<const float> samples, int channels, int sample_rate) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  // The header takes 44 bytes. One second of stereo at 48 kHz is 96000 samples, so 192000 data
  // bytes and a file of 192044.
  std::vector<uint8_t> out(44 + static_cast<size_t>(data_bytes));
  ByteWriter w(out);
  w.tag("RIFF");
  // RIFF counts what follows this field, which is the file less its first 8 bytes.
  w.u32(36 + data_bytes);
  w.tag("WAVE");
  w.tag("fmt ");
  w.u32(16);
  w.u16(1);  // PCM
  w.u16(static_cast<uint32_t>(channels));
  w.u32(static_cast<uint32_t>(sample_rate));
  w.u32(static_cast<uint32_t>(sample_rate * channels * 2));
  w.u16(static_cast<uint32_t>(channels * 2));
  w.u16(16);
  w.tag("data");
  w.u32(data_bytes);
  for (float s : samples) {
    // NaN becomes silence, since it has no integer value to round to. The range is symmetric: 1
    // gives 32767 and -1 gives -32767.
    const float clipped = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    w.u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(clipped * 32767.0f))));
  }
  return out;
}

}  // namespace kelvari

/*
 * Converts between Ogg Vorbis and float samples with libvorbis: a reader decodes a file while it
 * plays, a second path decodes bytes in memory into a whole clip, and an encoder goes the other
 * way. Both decoding paths go through read_stereo, which turns the data's channels into
 * interleaved stereo. OggVorbisReader and VorbisEncoder own their library state and release it in
 * their destructors; decode_ogg_vorbis_clip calls ov_clear itself.
 */
#include "engine/audio/ogg_vorbis.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"

namespace kelvari {

namespace {

// The right channel in Vorbis channel order: stereo and quad put it second,
// the layouts with a centre channel (3, 5, 6, 7, 8 channels) third.
int right_channel(int channels) {
  if (channels <= 1) return 0;
  if (channels == 2 || channels == 4) return 1;
  return 2;
}

// A file image being decoded from memory.
struct MemorySource {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

// Follows fread: only whole items are copied and counted. With 10 bytes left, asking for 5 items
// of 4 bytes copies 8 bytes and returns 2.
size_t memory_read(void* out, size_t size, size_t count, void* source) {
  auto* src = static_cast<MemorySource*>(source);
  if (size == 0) return 0;
  const size_t n = std::min(count, (src->bytes.size() - src->pos) / size);
  std::memcpy(out, src->bytes.data() + src->pos, n * size);
  src->pos += n * size;
  return n;
}

int memory_seek(void* source, ogg_int64_t offset, int whence) {
  auto* src = static_cast<MemorySource*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(src->pos);
  if (whence == SEEK_END) base = static_cast<ogg_int64_t>(src->bytes.size());
  const ogg_int64_t target = base + offset;
  // Refusing targets outside the data keeps pos within it; otherwise the subtraction in
  // memory_read would wrap around.
  if (target < 0 || target > static_cast<ogg_int64_t>(src->bytes.size())) return -1;
  src->pos = static_cast<size_t>(target);
  return 0;
}

long memory_tell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

// Pulls up to `frames` stereo frames out of an open file. 0 at the end; a hole
// in the data (OV_HOLE) is skipped, a broken stream ends it.
int read_stereo(OggVorbis_File& file, float* out, int frames) {
  int done = 0;
  // The library may return fewer frames than asked, so reading goes on until `out` is full. A
  // short count then means the end, as StreamReader::read promises.
  while (done < frames) {
    float** pcm = nullptr;
    int section = 0;
    const long got = ov_read_float(&file, &pcm, frames - done, &section);
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    // Asked again after each read, since a chained file can change its channel count between
    // sections. Mono feeds both sides; with six channels, 0 and 2 are kept and the rest dropped.
    const vorbis_info* info = ov_info(&file, section);
    const int channels = info ? info->channels : 1;
    const float* left = pcm[0];
    const float* right = pcm[right_channel(channels)];
    for (long i = 0; i < got; ++i) {
      out[2 * (done + i)] = left[i];
      out[2 * (done + i) + 1] = right[i];
    }
    done += static_cast<int>(got);
  }
  return done;
}

class OggVorbisReader final : public StreamReader {
 public:
  OggVorbisReader() = default;
  ~OggVorbisReader() override {
    // Only a file that opened may be cleared. _open is set before the rate is checked, so a file
    // refused for its rate is still closed.
    if (_open) ov_clear(&_file);
  }
  OggVorbisReader(const OggVorbisReader&) = delete;
  OggVorbisReader& operator=(const OggVorbisReader&) = delete;

  bool open(const std::filesystem::path& path) {
    if (ov_fopen(path.c_str(), &_file) != 0) return false;
    _open = true;
    const vorbis_info* info = ov_info(&_file, -1);
    _rate = info && info->rate > 0 ? static_cast<int>(info->rate) : 0;
    return _rate > 0;
  }

  // ov_time_total returns a negative code on failure, which becomes a length of 0.
  double duration() { return std::max(0.0, ov_time_total(&_file, -1)); }
  int sample_rate() const override { return _rate; }
  int read(float* out, int frames) override { return read_stereo(_file, out, frames); }
  bool rewind() override { return ov_pcm_seek(&_file, 0) == 0; }

 private:
  OggVorbis_File _file{};
  bool _open = false;
  int _rate = 0;
};

// RAII for the encoder's five pieces of state.
class VorbisEncoder {
 public:
  VorbisEncoder() {
    vorbis_info_init(&_info);
    vorbis_comment_init(&_comment);
  }
  // The stream, block and dsp state exist only if start got that far. The vorbis_info goes last
  // because the dsp state refers to it.
  ~VorbisEncoder() {
    if (_started) {
      ogg_stream_clear(&_stream);
      vorbis_block_clear(&_block);
      vorbis_dsp_clear(&_dsp);
    }
    vorbis_comment_clear(&_comment);
    vorbis_info_clear(&_info);
  }
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;

  bool start(int channels, int rate, float quality, std::vector<uint8_t>& out) {
    if (vorbis_encode_init_vbr(&_info, channels, rate, quality) != 0) return false;
    vorbis_comment_add_tag(&_comment, "ENCODER", "kelvari_tools");
    if (vorbis_analysis_init(&_dsp, &_info) != 0) return false;
    vorbis_block_init(&_dsp, &_block);
    ogg_stream_init(&_stream, 0x4b4d);  // a fixed serial keeps generated files reproducible
    _started = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&_dsp, &_comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&_stream, &header);
    ogg_stream_packetin(&_stream, &comments);
    ogg_stream_packetin(&_stream, &codebooks);
    // Flushing completes the header pages at once, as Ogg Vorbis requires the audio to begin on a
    // fresh page.
    ogg_page page;
    while (ogg_stream_flush(&_stream, &page) != 0) append(page, out);
    return true;
  }

  // `frames` == 0 marks the end of the input.
  void write(std::span<const float> samples, int channels, std::vector<uint8_t>& out) {
    const int frames = static_cast<int>(samples.size()) / channels;
    if (frames > 0) {
      float** buffer = vorbis_analysis_buffer(&_dsp, frames);
      for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
          const float s = samples[static_cast<size_t>(i * channels + c)];
          // NaN is tested apart because std::clamp lets it through.
          buffer[c][i] = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
        }
      }
    }
    vorbis_analysis_wrote(&_dsp, frames);
    drain(out);
  }

 private:
  static void append(const ogg_page& page, std::vector<uint8_t>& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }

  // Moves each ready block through analysis and bitrate management into packets, and packets into
  // pages. pageout yields a page once enough data has gathered; the closing flush forces out the
  // remainder, so after each write `out` holds all packets produced so far.
  void drain(std::vector<uint8_t>& out) {
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&_dsp, &_block) == 1) {
      vorbis_analysis(&_block, nullptr);
      vorbis_bitrate_addblock(&_block);
      while (vorbis_bitrate_flushpacket(&_dsp, &packet) == 1) {
        ogg_stream_packetin(&_stream, &packet);
        while (ogg_stream_pageout(&_stream, &page) != 0) append(page, out);
      }
    }
    while (ogg_stream_flush(&_stream, &page) != 0) append(page, out);
  }

  vorbis_info _info{};
  vorbis_comment _comment{};
  vorbis_dsp_state _dsp{};
  vorbis_block _block{};
  ogg_stream_state _stream{};
  bool _started = false;
};

}  // namespace

std::unique_ptr<StreamReader> open_ogg_vorbis_file(const std::filesystem::path& path, double* duration) {
  auto reader = std::make_unique<OggVorbisReader>();
  if (!reader->open(path)) {
    log_error("Audio", "cannot open Ogg Vorbis file '" + path.string() + "'");
    return nullptr;
  }
  if (duration) *duration = reader->duration();
  return reader;
}

std::shared_ptr<const AudioClip> decode_ogg_vorbis_clip(std::span<const uint8_t> bytes, const std::string& name) {
  MemorySource source{bytes};
  OggVorbis_File file{};
  // There is no close callback, because the bytes belong to the caller. `source` must outlive
  // `file`, which reads through it until ov_clear.
  const ov_callbacks callbacks{memory_read, memory_seek, nullptr, memory_tell};
  if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) {
    log_error("Audio", "cannot decode Ogg Vorbis '" + name + "'");
    return nullptr;
  }
  const vorbis_info* info = ov_info(&file, -1);
  // Copied now, as `info` points into state that ov_clear frees.
  const int rate = info ? static_cast<int>(info->rate) : 0;
  std::vector<float> stereo;
  const ogg_int64_t total = ov_pcm_total(&file, -1);
  // Only a hint that saves reallocations: a negative total is an error code, and the loop below
  // finds the end by itself.
  if (total > 0) stereo.reserve(static_cast<size_t>(total) * 2);
  std::vector<float> chunk(4096 * 2);
  while (true) {
    const int got = read_stereo(file, chunk.data(), 4096);
    if (got <= 0) break;
    stereo.insert(stereo.end(), chunk.begin(), chunk.begin() + 2 * got);
  }
  ov_clear(&file);
  if (rate <= 0) {
    log_error("Audio", "Ogg Vorbis '" + name + "' has no sample rate");
    return nullptr;
  }
  return std::make_shared<AudioClip>(std::move(stereo), rate, name);
}

bool encode_ogg_vorbis(std::span<const float> samples, int channels, int sample_rate, float quality,
                       std::vector<uint8_t>& out) {
  out.clear();
  if (channels < 1 || channels > 2 || sample_rate <= 0) return false;
  VorbisEncoder encoder;
  if (!encoder.start(channels, sample_rate, quality, out)) return false;
  constexpr size_t CHUNK_FRAMES = 4096;
  // Counted in samples, not frames, so that a full chunk ends on a frame boundary: 4096 for mono,
  // 8192 for stereo.
  const size_t step = CHUNK_FRAMES * static_cast<size_t>(channels);
  for (size_t at = 0; at < samples.size(); at += step) {
    encoder.write(samples.subspan(at, std::min(step, samples.size() - at)), channels, out);
  }
  // Without this empty write the encoder would hold back its last blocks and the stream would lack
  // its end mark.
  encoder.write({}, channels, out);
  return true;
}

}  // namespace kelvari

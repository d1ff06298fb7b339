// Reading and writing sound files: WAV and Ogg Vorbis into clips, and bad input.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_file.h"
#include "engine/audio/audio_library.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_test_util.h"
#include "engine/audio/ogg_vorbis.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

// Encodes generated signals, writes them to a temporary folder and loads them back as clips or
// streams, comparing length, rate and level with what went in. Damaged and missing files must give
// null and a log line, and the library tests use shipped content to show that loads and failures
// are cached. Encoders return bytes while the file writer takes text, so the helper here joins
// them, passing the length explicitly because sound data may contain zero bytes.
std::string as_text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(AudioFiles, WavRoundTripKeepsRateChannelsAndSamples) {
  testkit::TempDir dir;
  struct Case {
    int channels;
    int rate;
  };
  for (const Case c : {Case{1, 22050}, Case{2, 44100}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
    std::vector<float> samples;
    for (int i = 0; i < 500 * c.channels; ++i) samples.push_back(std::sin(static_cast<float>(i) * 0.37f) * 0.9f);
    samples.push_back(3.0f);  // clipped to full scale
    // Completes the last stereo frame: 1002 samples make 501 frames, the same count as the 501
    // mono samples.
    if (c.channels == 2) samples.push_back(-3.0f);
    const auto path = dir / ("clip" + std::to_string(c.channels) + ".wav");
    ASSERT_TRUE(write_file_atomic(path, as_text(encode_wav_pcm16(samples, c.channels, c.rate))));

    auto clip = load_audio_clip(path);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->sample_rate(), c.rate);
    ASSERT_EQ(clip->frame_count(), static_cast<int64_t>(samples.size()) / c.channels);
    // Leaves out the last frame, where samples still holds 3.0 but the file could store only full
    // scale.
    for (int64_t f = 0; f < clip->frame_count() - 1; ++f) {
      const float l = samples[static_cast<size_t>(f * c.channels)];
      // Clips hold two channels whatever the source. In mono this index equals the left one, so
      // both sides must match the same sample; in stereo frame 10 reads samples 20 and 21.
      const float r = samples[static_cast<size_t>(f * c.channels + c.channels - 1)];
      // The tolerance is about two steps of 16-bit PCM, 2 / 32768, which leaves room for rounding
      // in both directions.
      ASSERT_NEAR(clip->frames()[2 * f], l, 1.0f / 16000) << f;
      ASSERT_NEAR(clip->frames()[2 * f + 1], r, 1.0f / 16000) << f;
    }
    const int64_t last = clip->frame_count() - 1;
    EXPECT_NEAR(clip->frames()[2 * last], 1.0f, 1e-3);
    EXPECT_NEAR(clip->duration_seconds(), static_cast<double>(clip->frame_count()) / c.rate, 1e-9);
  }
}

TEST(AudioFiles, OggVorbisDecodesWholeIntoAClip) {
  const auto tone = testkit::sine(1000.0, 22050, 0.5f, 22050);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encode_ogg_vorbis(tone, 1, 22050, 0.3f, bytes));
  EXPECT_EQ(sniff_audio_format(bytes), AudioFormat::OGG_VORBIS);
  // The size of tone counts samples, not bytes, so the limit of 22050 is half of the 44100 bytes
  // that PCM would take.
  EXPECT_LT(bytes.size(), tone.size());  // compressed well below 16-bit PCM
  auto clip = decode_audio_clip(bytes, "tone.ogg");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->sample_rate(), 22050);
  EXPECT_EQ(clip->frame_count(), 22050);
  double sum = 0.0;
  // Sums the right channel, which a mono source must fill as well as the left.
  for (int64_t f = 0; f < clip->frame_count(); ++f)
    sum += double(clip->frames()[2 * f + 1]) * clip->frames()[2 * f + 1];
  // A sine of amplitude 0.5 has a root mean square of about 0.354. Vorbis is lossy, so the level
  // is compared rather than single samples.
  EXPECT_NEAR(std::sqrt(sum / 22050), 0.5 / std::sqrt(2.0), 0.02);
  // The encoder is deterministic, so regenerated content does not churn.
  std::vector<uint8_t> again;
  ASSERT_TRUE(encode_ogg_vorbis(tone, 1, 22050, 0.3f, again));
  EXPECT_EQ(again, bytes);
  // Three channels and a rate of zero are refused with false.
  EXPECT_FALSE(encode_ogg_vorbis(tone, 3, 22050, 0.3f, again));
  EXPECT_FALSE(encode_ogg_vorbis(tone, 1, 0, 0.3f, again));
}

TEST(AudioFiles, BadFilesAreLoggedAndGiveNothing) {
  testkit::TempDir dir;
  auto wav = encode_wav_pcm16(std::vector<float>(100, 0.1f), 1, 22050);
  struct Case {
    const char* name;
    std::string bytes;
    const char* log;
  };
  // The first two carry no known tag and fail at format detection, whatever their extension says.
  // The last two start like a real WAV or Ogg file, so they get past detection and fail in the
  // decoder, with a different message.
  const Case cases[] = {
      {"empty.wav", "", "is neither WAV nor Ogg Vorbis"},
      {"noise.wav", "this is not a sound file at all", "is neither WAV nor Ogg Vorbis"},
      {"header_only.wav", as_text(wav).substr(0, 20), "cannot decode WAV"},
      {"broken.ogg", "OggS and then nothing useful", "cannot decode Ogg Vorbis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps an earlier message from satisfying this one; the first
    // two cases expect the same text.
    LogCapture capture;
    ASSERT_TRUE(write_file_atomic(dir / c.name, c.bytes));
    EXPECT_EQ(load_audio_clip(dir / c.name), nullptr);
    EXPECT_TRUE(capture.contains(c.log));
  }
  LogCapture capture;
  EXPECT_EQ(load_audio_clip(dir / "missing.wav"), nullptr);
  EXPECT_TRUE(capture.contains("Audio: cannot read"));
  EXPECT_EQ(load_audio_stream(dir / "missing.ogg"), nullptr);
  // Uses the file left by the loop above: a broken stream is refused at load, not at its first
  // read.
  EXPECT_EQ(load_audio_stream(dir / "broken.ogg"), nullptr);
}

TEST(AudioFiles, StreamsLoadByKind) {
  testkit::TempDir dir;
  ASSERT_TRUE(
      write_file_atomic(dir / "jingle.wav", as_text(encode_wav_pcm16(std::vector<float>(2205, 0.2f), 1, 22050))));
  auto stream = load_audio_stream(dir / "jingle.wav");
  ASSERT_NE(stream, nullptr);
  // A WAV stream is backed by a decoded clip, and its duration follows from 2205 / 22050 = 0.1
  // seconds.
  EXPECT_NE(dynamic_cast<ClipStream*>(stream.get()), nullptr);
  EXPECT_NEAR(stream->duration_seconds(), 0.1, 1e-9);
  EXPECT_EQ(stream->name(), (dir / "jingle.wav").string());
  auto reader = stream->open();
  ASSERT_NE(reader, nullptr);
  // Reads count frames, and a frame is two floats even from a mono file, so 3000 frames need 6000
  // floats.
  std::vector<float> frames(2 * 3000);
  // The first read comes up short at the end of the sound and the next gives 0: the reader does
  // not wrap round by itself. After rewind() it delivers frames again.
  EXPECT_EQ(reader->read(frames.data(), 3000), 2205);
  EXPECT_EQ(reader->read(frames.data(), 3000), 0);
  EXPECT_TRUE(reader->rewind());
  EXPECT_EQ(reader->read(frames.data(), 1000), 1000);
}

TEST(AudioLibrary, LoadsEachFileOnceAndRemembersFailures) {
  AudioLibrary library;
  auto coin = library.clip("audio/sfx/coin.wav");
  ASSERT_NE(coin, nullptr);
  // The full path and the one with ".." must return the same object, so the cache treats different
  // spellings of a path as one file.
  EXPECT_EQ(library.clip(content_path("audio/sfx/coin.wav")), coin);
  EXPECT_EQ(library.clip("audio/sfx/../sfx/coin.wav"), coin);
  auto theme = library.stream("audio/music/menu_theme.ogg");
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(library.stream("audio/music/menu_theme.ogg"), theme);

  LogCapture capture;
  EXPECT_EQ(library.clip("audio/sfx/missing.wav"), nullptr);
  EXPECT_EQ(library.clip("audio/sfx/missing.wav"), nullptr);
  // Two requests but one log line: the second is answered from the remembered failure without
  // trying the file again.
  EXPECT_EQ(capture.count("missing.wav"), 1u);
  // The three entries are the coin clip, the theme stream and the missing clip, whose failure
  // takes an entry too.
  EXPECT_EQ(library.size(), 3u);
  library.clear();
  // The test still holds the old clip, so its address cannot be reused, and a different pointer
  // proves that the file was loaded again.
  EXPECT_NE(library.clip("audio/sfx/coin.wav"), coin);
}

}  // namespace
}  // namespace kelvari

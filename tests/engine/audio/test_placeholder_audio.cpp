// The generated placeholder sounds in content/audio load, are short, small and
// audible, and the music loops stream from their Ogg Vorbis files.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_test_util.h"
#include "engine/audio/mixer.h"
#include "engine/core/files.h"

namespace kelvari {
namespace {

TEST(PlaceholderAudio, EverySoundEffectIsAShortAudibleClip) {
  const auto files = list_files_sorted(content_path("audio/sfx"), ".wav");
  // The files come from a directory listing, so new effects are checked without editing the test.
  // The minimum count keeps an empty listing from passing with no checks made.
  ASSERT_GE(files.size(), 10u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    EXPECT_LT(fs::file_size(path), 64u * 1024u);
    auto clip = load_audio_clip(path);
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->duration_seconds(), 0.02);
    EXPECT_LT(clip->duration_seconds(), 1.5);
    float peak = 0.0f;
    // The samples are interleaved stereo, hence twice the frame count.
    for (int64_t i = 0; i < 2 * clip->frame_count(); ++i) peak = std::max(peak, std::fabs(clip->frames()[i]));
    EXPECT_GT(peak, 0.5f);
    EXPECT_LE(peak, 0.75f);
  }
}

TEST(PlaceholderAudio, MusicLoopsStreamAndKeepPlaying) {
  const auto files = list_files_sorted(content_path("audio/music"), ".ogg");
  ASSERT_GE(files.size(), 1u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    auto stream = load_audio_stream(path);
    ASSERT_NE(stream, nullptr);
    // Proves the loader chose the streaming Ogg Vorbis type rather than some other kind of stream.
    EXPECT_NE(dynamic_cast<OggVorbisStream*>(stream.get()), nullptr);
    EXPECT_GT(stream->duration_seconds(), 4.0);
    // A new mixer for each file keeps the previous loop out of the measured sound.
    Mixer mixer;
    mixer.music().play(stream);
    // Two seconds is less than the four just required of every file, so playback must still be
    // running whether or not the stream loops.
    const auto out = testkit::render(mixer, 48000 * 2);
    EXPECT_GT(testkit::rms(out, 0, 0, 48000 * 2), 0.02);
    EXPECT_TRUE(mixer.music().is_playing());
  }
}

}  // namespace
}  // namespace kelvari

// The music player: looping, fades, cross-fades and Ogg Vorbis streaming.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_math.h"
#include "engine/audio/audio_test_util.h"
#include "engine/audio/mixer.h"
#include "engine/audio/ogg_vorbis.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

using testkit::left;
using testkit::render;
using testkit::right;

// Sets looping explicitly on each stream, so the tests don't rely on what ClipStream starts with.
std::shared_ptr<ClipStream> clip_stream(std::shared_ptr<const AudioClip> clip, bool loop) {
  auto stream = std::make_shared<ClipStream>(std::move(clip));
  stream->set_loop(loop);
  return stream;
}

// A rising ramp: every frame of one pass has its own value.
std::shared_ptr<const AudioClip> ramp_clip(int frames) {
  // Frame i holds 0.1 + 0.5 * i / frames. With 1000 frames that runs from 0.1 to 0.5995, so no
  // frame is zero, the last one still counts as sounding, and a skipped or repeated frame changes
  // the value found at an index.
  std::vector<float> mono(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) mono[i] = 0.1f + 0.5f * static_cast<float>(i) / static_cast<float>(frames);
  return AudioClip::from_mono(mono, 48000);
}

// Gives each test its own mixer, with the music routed to a bus of its own and a counter on the
// finished signal. The handler captures this, which works because the mixer and the counter live
// in the same fixture object.
class MusicPlayerTest : public ::testing::Test {
 protected:
  MusicPlayerTest() {
    mixer.music().set_bus(mixer.add_bus("Music"));
    mixer.music().finished.connect([this] { ++finished; });
  }
  Mixer mixer;
  // Bound from mixer, so it has to be declared after it: members are initialised in declaration
  // order.
  MusicPlayer& music = mixer.music();
  int finished = 0;
};

TEST_F(MusicPlayerTest, ALoopingStreamRepeatsSeamlessly) {
  constexpr int LENGTH = 1000;
  auto stream = clip_stream(ramp_clip(LENGTH), true);
  ASSERT_TRUE(music.play(stream));
  const auto out = render(mixer, 3500);
  // 3500 frames are three and a half passes, so comparing frames 1000 apart crosses the wraps at
  // 1000, 2000 and 3000. A frame lost or doubled at a wrap would shift everything after it.
  for (int i = 0; i + LENGTH < 3500; ++i) ASSERT_FLOAT_EQ(left(out, i + LENGTH), left(out, i)) << i;
  EXPECT_FLOAT_EQ(left(out, 0), 0.1f);
  // The finished signal is delivered from update(), not from rendering, so a count of zero says
  // something only after this call.
  mixer.update();
  EXPECT_TRUE(music.is_playing());
  EXPECT_EQ(music.current(), stream);
  EXPECT_EQ(finished, 0);
}

TEST_F(MusicPlayerTest, AStreamThatDoesNotLoopEndsAndSaysSo) {
  ASSERT_TRUE(music.play(clip_stream(ramp_clip(1000), false)));
  const auto out = render(mixer, 3000);
  // A clip of 1000 frames sounds on frames 0 to 999; the remaining 2001 frames of the render must
  // be silent.
  EXPECT_EQ(testkit::last_sounding_frame(out), 999);
  EXPECT_FALSE(music.is_playing());
  EXPECT_EQ(music.current(), nullptr);
  // Rendering has already ended playback and cleared current(), yet the signal waits for update().
  // The second update() below shows that one ending is announced once.
  EXPECT_EQ(finished, 0);
  mixer.update();
  EXPECT_EQ(finished, 1);
  mixer.update();
  EXPECT_EQ(finished, 1);
}

TEST_F(MusicPlayerTest, AFadeOutReachesSilenceAtTheStatedTime) {
  // A constant signal makes the output equal to 0.5 times the gain, so each sample can be read as
  // the fade level. Looping keeps the stream from ending before the fade does.
  music.play(clip_stream(testkit::dc_clip(4800, 0.5f), true));
  render(mixer, 1000);
  music.fade_out(0.25);  // 12000 frames
  EXPECT_TRUE(music.is_fading());
  auto out = render(mixer, 6000);
  // Evenly in decibels: half-way is -40 dB.
  EXPECT_NEAR(music.volume_db(), -40.0f, 0.1f);
  // Half-way the gain is 0.01, so the sample is about 0.005. The loop below then requires a strict
  // fall on every frame, which rules out a gain that moves only once per block.
  EXPECT_NEAR(left(out, 5999), 0.5f * db_to_gain(-40.0f), 1e-4);
  for (int i = 1; i < 6000; ++i) ASSERT_LT(left(out, i), left(out, i - 1));
  out = render(mixer, 6000);
  // The last frame of the fade must still sound, though below 0.5 * db_to_gain(-79), about
  // 0.000056. Together the two bounds catch a fade that ends early and one that jumps to silence
  // from too high.
  EXPECT_GT(left(out, 5999), 0.0f);
  EXPECT_LT(left(out, 5999), 0.5f * db_to_gain(-79.0f));
  // From 0.25 s on, silence, and the player has stopped.
  EXPECT_FALSE(music.is_playing());
  EXPECT_EQ(testkit::sounding_frames(render(mixer, 2000)), 0);
  mixer.update();
  EXPECT_EQ(finished, 0);  // stopped by the fade, not ended
}

TEST_F(MusicPlayerTest, LinearAndInstantFades) {
  // Half gain on a 0.5 signal gives 0.25, the level from which the linear fade starts.
  music.play(clip_stream(testkit::dc_clip(4800, 0.5f), true), gain_to_db(0.5f));
  render(mixer, 512);
  EXPECT_NEAR(left(render(mixer, 1), 0), 0.25f, 1e-5);
  music.fade_to(0.0f, 0.1, FadeCurve::LINEAR);  // amplitude 0.5 -> 1 over 4800 frames
  const auto out = render(mixer, 4800);
  // Half-way the linear gain is 0.75, and 0.75 * 0.5 = 0.375. A fade even in decibels would be
  // near 0.354 here, well outside the tolerance.
  EXPECT_NEAR(left(out, 2400), 0.375f, 1e-3);
  EXPECT_NEAR(left(out, 4799), 0.5f, 1e-3);
  EXPECT_FALSE(music.is_fading());
  EXPECT_FLOAT_EQ(music.volume_db(), 0.0f);

  // A fade of zero length takes effect in the call itself: volume_db() is right before anything is
  // rendered.
  music.fade_to(-12.0f, 0.0);
  EXPECT_FLOAT_EQ(music.volume_db(), -12.0f);
  EXPECT_NEAR(left(render(mixer, 1), 0), 0.5f * db_to_gain(-12.0f), 1e-5);
  music.fade_to(-80.0f, 1.0);
  // 4800 frames cover only a tenth of the one-second fade, so cancel_fade() catches it under way
  // and the level must stay where it was.
  render(mixer, 4800);
  music.cancel_fade();
  const float held = music.volume_db();
  EXPECT_LT(held, -12.0f);
  render(mixer, 4800);
  EXPECT_FLOAT_EQ(music.volume_db(), held);
  music.fade_to(-80.0f, 1.0);
  music.set_volume_db(-6.0f);  // a set level ends the fade
  EXPECT_FALSE(music.is_fading());
  EXPECT_FLOAT_EQ(music.volume_db(), -6.0f);
  // With no duration the stop is immediate too, without a render in between.
  music.fade_out(0.0);
  EXPECT_FALSE(music.is_playing());
}

TEST_F(MusicPlayerTest, PlayingCutsAFadeAndStartsFromTheTop) {
  auto first = clip_stream(ramp_clip(48000), true);
  auto second = clip_stream(ramp_clip(48000), true);
  music.play(first);
  render(mixer, 1000);
  // The fade needs 24000 frames and only 1000 are rendered, so it is still running when the second
  // stream is played.
  music.fade_out(0.5);
  render(mixer, 1000);
  music.play(second);
  EXPECT_FALSE(music.is_fading());
  EXPECT_FLOAT_EQ(music.volume_db(), 0.0f);
  EXPECT_EQ(music.current(), second);
  EXPECT_FLOAT_EQ(left(render(mixer, 1), 0), 0.1f);
  // play() of the same stream starts it over too; deciding whether to is the caller's business.
  render(mixer, 1000);
  music.play(second, -6.0f);
  // Had the stream carried on, it would be at frame 1001 with a ramp value near 0.1104 instead of
  // 0.1, a difference the tolerance does not hide.
  EXPECT_NEAR(left(render(mixer, 1), 0), 0.1f * db_to_gain(-6.0f), 1e-5);
  music.stop();
  EXPECT_FALSE(music.is_playing());
  EXPECT_EQ(testkit::sounding_frames(render(mixer, 512)), 0);
}

TEST_F(MusicPlayerTest, CrossFadeHandsOverFromOnePieceToTheNext) {
  // The outgoing piece on the left channel, the incoming one on the right.
  auto outgoing = clip_stream(testkit::stereo_dc_clip(4800, 0.5f, 0.0f), true);
  // Each piece is silent on the other's channel, so left and right show the two gains separately.
  auto incoming = clip_stream(testkit::stereo_dc_clip(4800, 0.0f, 0.5f), true);
  music.play(outgoing);
  render(mixer, 512);
  ASSERT_TRUE(music.crossfade_to(incoming, 0.1));  // 4800 frames
  // The incoming piece is the current one from the start of the cross-fade, not from its end.
  EXPECT_EQ(music.current(), incoming);
  const auto out = render(mixer, 6000);
  EXPECT_NEAR(left(out, 2400), 0.25f, 1e-3);
  EXPECT_NEAR(right(out, 2400), 0.25f, 1e-3);
  // Both gains are 0.5 at the midpoint, giving 0.25 on each channel. The constant sum means the
  // two gains add up to one, so the hand-over is linear in amplitude.
  EXPECT_NEAR(left(out, 2400) + right(out, 2400), 0.5f, 1e-3);
  // Compared exactly: from frame 4800 on the outgoing piece must add nothing at all.
  EXPECT_EQ(left(out, 4800), 0.0f);
  EXPECT_NEAR(right(out, 4800), 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(music.volume_db(), 0.0f);
  mixer.update();
  // The outgoing piece was replaced, not played to its end, so it is not reported as finished.
  EXPECT_EQ(finished, 0);

  // With nothing playing a cross-fade is a fade in.
  music.stop();
  ASSERT_TRUE(music.crossfade_to(outgoing, 0.1));
  const auto in = render(mixer, 4800);
  EXPECT_NEAR(left(in, 2400), 0.25f, 1e-3);
  EXPECT_NEAR(left(in, 4799), 0.5f, 1e-3);
}

TEST_F(MusicPlayerTest, ASecondCrossFadeCutsThePieceStillFadingOut) {
  auto a = clip_stream(testkit::stereo_dc_clip(4800, 0.5f, 0.0f), true);
  auto b = clip_stream(testkit::stereo_dc_clip(4800, 0.0f, 0.5f), true);
  auto c = clip_stream(testkit::stereo_dc_clip(4800, 0.25f, 0.25f), true);
  music.play(a);
  music.crossfade_to(b, 0.1);
  // Stops half-way through the first cross-fade, with a and b both at half gain.
  render(mixer, 2400);
  music.crossfade_to(c, 0.1);
  const auto out = render(mixer, 4800);
  // a is gone at once; b fades from where it was (half) to nothing; c comes in.
  EXPECT_NEAR(left(out, 0), 0.0f, 1e-3);
  // b continues from 0.5 * 0.5 = 0.25 while c is still at zero gain. A restart of b at full level
  // would show 0.5 here.
  EXPECT_NEAR(right(out, 0), 0.25f, 1e-3);
  EXPECT_NEAR(left(out, 4799), 0.25f, 1e-3);
  // b has faded out by now, so the 0.25 on the right is c alone, matching its left channel.
  EXPECT_NEAR(right(out, 4799), 0.25f, 1e-3);
  EXPECT_EQ(music.current(), c);
}

TEST_F(MusicPlayerTest, RefusesStreamsThatCannotOpen) {
  // Has to exist before the failing calls, since it is what collects their log lines.
  LogCapture capture;
  EXPECT_FALSE(music.play(nullptr));
  EXPECT_FALSE(music.is_playing());
  EXPECT_FALSE(music.crossfade_to(nullptr, 1.0));
  EXPECT_EQ(OggVorbisStream::from_file("/nonexistent/theme.ogg"), nullptr);
  EXPECT_TRUE(capture.contains("Audio: cannot open Ogg Vorbis file '/nonexistent/theme.ogg'"));
}

// Encodes a tone into an Ogg Vorbis file, as authored music would arrive.
std::filesystem::path write_ogg(const testkit::TempDir& dir, const std::string& name, double hz, double seconds,
                                int rate) {
  const auto frames = static_cast<int>(seconds * rate);
  const auto mono = testkit::sine(hz, frames, 0.5f, rate);
  std::vector<float> stereo(2 * mono.size());
  // Samples are interleaved, left then right, so frame i fills slots 2i and 2i + 1 with the same
  // value.
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  std::vector<uint8_t> bytes;
  // EXPECT is used because ASSERT returns without a value and won't compile in a function that
  // returns a path.
  EXPECT_TRUE(encode_ogg_vorbis(stereo, 2, rate, 0.4f, bytes));
  const auto path = dir / name;
  EXPECT_TRUE(write_file_atomic(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
  return path;
}

TEST_F(MusicPlayerTest, StreamsOggVorbisAtAnotherSampleRate) {
  testkit::TempDir dir;
  auto stream = OggVorbisStream::from_file(write_ogg(dir, "theme.ogg", 440.0, 1.0, 44100));
  ASSERT_NE(stream, nullptr);
  EXPECT_NEAR(stream->duration_seconds(), 1.0, 1e-3);
  stream->set_loop(false);
  ASSERT_TRUE(music.play(stream));
  const auto out = render(mixer, 60000);
  // One second of 44.1 kHz audio lasts 48000 frames here.
  EXPECT_NEAR(testkit::last_sounding_frame(out), 48000, 50);
  // Measured from 0.1 s to 0.9 s, clear of the edges of the encoded tone. A sine of amplitude 0.5
  // has an RMS of about 0.354.
  EXPECT_NEAR(testkit::rms(out, 0, 4800, 43200), 0.5 / std::sqrt(2.0), 0.02);
  mixer.update();
  EXPECT_EQ(finished, 1);
}

TEST_F(MusicPlayerTest, LoopsAnOggVorbisStreamWithoutAGap) {
  testkit::TempDir dir;
  // 0.2 s at 48 kHz is 9600 frames, exactly 50 periods of 192 frames, so the tone meets itself in
  // phase at the loop. A length with a partial period would put a jump there.
  auto stream = load_audio_stream(write_ogg(dir, "loop.ogg", 250.0, 0.2, 48000));
  ASSERT_NE(stream, nullptr);
  // load_audio_stream() returns the stream with looping already on; the test never sets it, and
  // the five passes below depend on it.
  ASSERT_TRUE(stream->loop());
  music.play(stream);
  const auto out = render(mixer, 48000);  // five passes
  EXPECT_TRUE(music.is_playing());
  // A 250 Hz sine never stays near zero for long; a gap at the loop would.
  int quiet_run = 0;
  int longest = 0;
  for (int i = 0; i < 48000; ++i) {
    // Near a zero crossing the sine moves about 0.016 per frame, so it stays within 0.01 of zero
    // for only a frame or two. The limit of 10 leaves room for coding error but not for a gap.
    quiet_run = std::fabs(left(out, i)) < 0.01f ? quiet_run + 1 : 0;
    longest = std::max(longest, quiet_run);
  }
  EXPECT_LT(longest, 10);
  EXPECT_NEAR(testkit::rms(out, 1, 0, 48000), 0.5 / std::sqrt(2.0), 0.02);
}

}  // namespace
}  // namespace kelvari

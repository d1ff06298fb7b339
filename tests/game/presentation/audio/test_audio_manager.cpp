// The sound service on a mixer rendered straight into buffers (no sound card):
// the voice pool and its per-frame queue, the shared cooldown, music fades and
// the muffle, focus muting, and silent or empty effects.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_test_util.h"
#include "engine/audio/mixer.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari {
namespace {

using testkit::dc_clip;
using testkit::render;
using testkit::sine_clip;

float peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

// Time runs on two separate tracks here. The manager's clock is the now field and moves only when
// a test changes it, while fades and clips advance by the frames passed to render, 48000 to a
// second.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake is in place before the manager is created. The service container owns it, and os is
    // just a borrowed pointer for driving focus and platform.
    os = &static_cast<FakeOsServices&>(services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    AudioManagerOptions o;
    o.clock_ms = [this] { return now; };
    audio = &services().create<AudioManager>(mixer, std::move(o));
  }
  std::shared_ptr<SoundEffect> effect(double volume = 1.0, double cooldown = 0.0) {
    auto sfx = std::make_shared<SoundEffect>();
    sfx->streams = {dc_clip(48000, 0.5f)};  // a second long: voices stay busy
    sfx->volume_percent = volume;
    sfx->cooldown = cooldown;
    return sfx;
  }
  int busy() const { return mixer.playing_voice_count(); }

  Mixer mixer;
  FakeOsServices* os = nullptr;
  AudioManager* audio = nullptr;
  uint64_t now = 1000;
};

// play() only queues; update() hands the queue to the 32 voices. Of 40 requests, 32 sound and 8
// are counted as dropped.
TEST_F(AudioTest, BurstsBeyondTheFreeVoicesAreDroppedNotDelayed) {
  auto sfx = effect();
  for (int i = 0; i < 40; ++i) audio->play(sfx);
  audio->update();
  EXPECT_EQ(busy(), 32);
  EXPECT_EQ(audio->dropped_count(), 8u);
  audio->update();  // nothing was kept for later
  EXPECT_EQ(busy(), 32);
  EXPECT_EQ(audio->played_count(), 32u);
}

TEST_F(AudioTest, BusyVoicesLeaveTheRestForTheBurst) {
  auto sfx = effect();
  for (int i = 0; i < 5; ++i) audio->play(sfx);
  audio->update();
  // Five voices are still busy with the one-second clip, so 27 of these 40 requests find a free
  // voice.
  for (int i = 0; i < 40; ++i) audio->play(sfx);
  audio->update();
  EXPECT_EQ(busy(), 32);
  EXPECT_EQ(audio->played_count(), 32u);  // 5 + 27
  // Voices that finish go back to the pool.
  mixer.stop_all_voices();
  auto shorty = std::make_shared<SoundEffect>();
  shorty->streams = {dc_clip(64)};
  audio->play(shorty);
  audio->play(shorty);
  audio->play(shorty);  // the same asset three times takes three voices
  audio->update();
  EXPECT_EQ(busy(), 3);
  // The 64-frame clips end well inside these 512 frames, so after the mixer's update all voices
  // are free again.
  render(mixer, 512);
  mixer.update();
  EXPECT_EQ(busy(), 0);
  EXPECT_EQ(audio->free_voice_count(), 32);
}

TEST_F(AudioTest, CooldownIsSharedByEveryUserOfTheAsset) {
  // The cooldown is 250 ms. A second play after exactly 250 ms sounds again, so the limit itself
  // already counts as over.
  struct Case {
    uint64_t apart_ms;
    int sounds;
  } cases[] = {{100, 1}, {300, 2}, {250, 2}, {0, 1}};
  for (const auto& c : cases) {
    // A new asset for each case, so no cooldown carries over from the one before.
    auto sfx = effect(1.0, 0.25);
    // The service must own the asset for its own play() to reach the queue.
    const uint64_t before = audio->played_count();
    EXPECT_TRUE(sfx->play());
    audio->update();
    now += c.apart_ms;
    sfx->play();
    audio->update();
    EXPECT_EQ(audio->played_count() - before, static_cast<uint64_t>(c.sounds)) << c.apart_ms;
    mixer.stop_all_voices();
    mixer.update();
    now += 1000;
  }
  // The service's own play ignores the cooldown.
  auto sfx = effect(1.0, 10.0);
  const uint64_t before = audio->played_count();
  audio->play(sfx);
  audio->play(sfx);
  audio->update();
  EXPECT_EQ(audio->played_count() - before, 2u);
}

TEST_F(AudioTest, SilentAndEmptyEffects) {
  const int sfx_bus = mixer.bus_index("SFX");
  ASSERT_GE(sfx_bus, 0);
  // A negative volume is treated like zero and ends at the -80 dB floor. That is a factor of
  // 0.0001, so the 0.5 clip peaks near 0.00005, well below the limit checked here.
  for (double volume : {0.0, -0.5}) {
    auto silent = effect(volume);
    EXPECT_FLOAT_EQ(silent->volume_db(), -80.0f);
    audio->play(silent);
    audio->update();
    EXPECT_LT(peak(render(mixer, 2048)), 1e-3f) << volume;
    mixer.stop_all_voices();
    mixer.update();
  }
  // Without clips there is nothing to pick from: skipped, and the rest still sound.
  auto empty = std::make_shared<SoundEffect>();
  audio->play(empty);
  audio->play(effect());
  audio->play(empty);
  audio->update();
  EXPECT_EQ(busy(), 1);
  EXPECT_GT(peak(render(mixer, 512)), 0.1f);
}

// Pitch is a playback ratio of 2 to the power of semitones / 12, so two semitones up is about
// 1.1225 and two down about 0.891. With the default range the ratio is exactly 1. Volume is 20 *
// log10 of the fraction: 0.5 gives about -6.02 dB.
TEST(SoundEffectTest, PitchAndVolume) {
  SoundEffect sfx;
  Pcg32 rng(7);
  EXPECT_DOUBLE_EQ(sfx.pitch(rng), 1.0);
  sfx.semi_tone_from = -2;
  sfx.semi_tone_to = 2;
  for (int i = 0; i < 200; ++i) {
    const double p = sfx.pitch(rng);
    EXPECT_GE(p, 0.8909);
    EXPECT_LE(p, 1.1225);
  }
  sfx.volume_percent = 0.5;
  EXPECT_NEAR(sfx.volume_db(), -6.0206f, 1e-3);
  sfx.volume_percent = 1.0;
  EXPECT_FLOAT_EQ(sfx.volume_db(), 0.0f);
}

TEST_F(AudioTest, ShippedEffectAssetsLoadOnceAndHaveClips) {
  for (const char* name : {"ui_hover", "ui_press", "ui_tab", "ui_error"}) {
    const std::string path = std::string("audio/sfx/") + name + ".json";
    auto sfx = audio->sound_effect(path);
    ASSERT_TRUE(sfx) << path;
    EXPECT_FALSE(sfx->streams.empty()) << path;
    EXPECT_EQ(audio->sound_effect(path), sfx);  // shared, not loaded again
  }
  // A missing asset gives an empty pointer, which callers have to check before use.
  EXPECT_FALSE(audio->sound_effect("audio/sfx/no_such_effect.json"));
}

// ---- Music ----

class MusicTest : public AudioTest {
 protected:
  std::shared_ptr<const AudioStream> stream(float level = 0.5f) {
    return std::make_shared<ClipStream>(dc_clip(48000 * 4, level));
  }
  MusicPlayer& music() { return mixer.music(); }
};

// The new stream arrives 0.1 seconds into a 0.5 second fade. It must cancel that fade and reset
// the level, or it would go on fading out in place of the old one.
TEST_F(MusicTest, FadeOutThenANewStreamPlaysAtFullLevel) {
  auto a = stream(), b = stream();
  audio->play_music(a);
  audio->fade_out_music(0.5);
  render(mixer, 4800);
  audio->play_music(b);
  EXPECT_EQ(audio->current_music(), b);
  EXPECT_FALSE(music().is_fading());
  EXPECT_FLOAT_EQ(music().volume_db(), 0.0f);
}

// Asking for the stream that is already current does nothing, even during its fade-out. The fade
// runs to its end, playback stops and the current music is cleared, so a caller cannot rescue a
// fading track this way.
TEST_F(MusicTest, FadeOutThenTheSameStreamChangesNothing) {
  auto a = stream();
  audio->play_music(a);
  audio->fade_out_music(0.5);
  render(mixer, 4800);
  audio->play_music(a);
  EXPECT_TRUE(music().is_fading());
  render(mixer, 48000);
  mixer.update();
  EXPECT_FALSE(music().is_playing());
  EXPECT_EQ(audio->current_music(), nullptr);
}

TEST_F(MusicTest, FadeInRestartsAPlayingStreamFromSilenceEvenlyInDecibels) {
  auto a = stream();
  audio->play_music(a);
  render(mixer, 48000);
  audio->fade_in_music(a, 1.0);
  EXPECT_LE(music().volume_db(), -79.0f);
  // The fade is linear in decibels from -80 to 0, so the middle is -40 dB; a fade linear in
  // amplitude would be near -6 dB here.
  render(mixer, 24000);  // half way: half way in dB
  EXPECT_NEAR(music().volume_db(), -40.0f, 2.0f);
  // Together with the first half this makes 50000 frames, a little past the one-second fade.
  render(mixer, 26000);
  EXPECT_NEAR(music().volume_db(), 0.0f, 0.01f);
}

TEST_F(MusicTest, MuffleCutsHighsAndTheSecondCallReplacesTheFirst) {
  auto bright = std::make_shared<ClipStream>(sine_clip(8000, 48000 * 4, 0.5f));
  audio->play_music(bright);
  render(mixer, 4800);
  const float open = peak(render(mixer, 4800));
  audio->muffle_music(true, 0.3);
  // The 9600 frames rendered next are 0.2 seconds. Reaching 1000 Hz by then shows that this call
  // replaced the 0.3 second sweep, which would still be under way.
  audio->muffle_music(true);
  render(mixer, 9600);
  EXPECT_NEAR(audio->low_pass()->cutoff_hz(), 1000.0f, 1.0f);
  const float muffled = peak(render(mixer, 4800));
  // The tone is at 8000 Hz, far above the muffled cutoff, so its peak must fall below a tenth of
  // the open level.
  EXPECT_LT(muffled, open * 0.1f);
  audio->muffle_music(false);
  render(mixer, 9600);
  EXPECT_NEAR(audio->low_pass()->cutoff_hz(), 20500.0f, 1.0f);
  EXPECT_GT(peak(render(mixer, 4800)), open * 0.8f);
}

// ---- Focus ----

TEST_F(AudioTest, FocusMuting) {
  struct Case {
    const char* name;
    PlatformKind platform;
    bool background_audio;
    bool muted;
  } cases[] = {{"desktop, background audio", PlatformKind::DESKTOP, true, false},
               {"desktop, no background audio", PlatformKind::DESKTOP, false, true},
               {"mobile mutes whatever the setting", PlatformKind::ANDROID, true, true}};
  const int music = mixer.bus_index("Music"), sfx = mixer.bus_index("SFX");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os->kind = c.platform;
    // Fresh settings for each case, so a value changed in one cannot reach the next.
    auto& s = static_cast<SettingsManager&>(services().provide<SettingsServices>(std::make_unique<SettingsManager>()));
    s.settings["game"]["background_audio"] = c.background_audio;
    const float volume = mixer.bus_volume_db(music);
    // Platform and setting have to be in place before this call, because losing focus is when the
    // mute is decided.
    os->notify_focus(false);
    EXPECT_EQ(mixer.is_bus_mute(music), c.muted);
    EXPECT_EQ(mixer.is_bus_mute(sfx), c.muted);
    EXPECT_FLOAT_EQ(mixer.bus_volume_db(music), volume);  // muting leaves volumes alone
    s.settings["game"]["background_audio"] = true;
    os->notify_focus(true);
    EXPECT_FALSE(mixer.is_bus_mute(music));
    EXPECT_FALSE(mixer.is_bus_mute(sfx));
  }
}

// ---- Button sounds ----

TEST_F(AudioTest, ButtonAudioPlaysHoverOnlyOnEnabledButtons) {
  SceneTree tree;
  auto* button = tree.root().make_child<Button>();
  auto* sounds = button->make_child<ButtonAudio>();
  // The two effects have no cooldown, so an unchanged count below comes from the disabled button
  // and not from a repeat that arrived too soon.
  sounds->hover_sfx = effect();
  sounds->press_sfx = effect();
  button->mouse_entered.emit();
  audio->update();
  EXPECT_EQ(audio->played_count(), 1u);
  button->set_disabled(true);
  button->mouse_entered.emit();
  audio->update();
  EXPECT_EQ(audio->played_count(), 1u);
  button->set_disabled(false);
  // Activating the button plays the press sound without a hover, so the count rises by exactly
  // one.
  button->activate();
  audio->update();
  EXPECT_EQ(audio->played_count(), 2u);
  // Anywhere but under a button it warns and plays nothing.
  auto* stray = tree.root().make_child<ButtonAudio>();
  stray->hover_sfx = effect();
  audio->update();
  EXPECT_EQ(audio->played_count(), 2u);
}

}  // namespace
}  // namespace kelvari

#pragma once
// The sound service: one music stream with fades (even in decibels) and a
// low-pass "muffle" on the "Music" bus, and sound effects on a fixed pool of
// voices on the "SFX" bus, fed from a queue drained once per frame. A burst
// beyond the free voices is dropped, never delayed; playing allocates nothing.
// Both buses mute while the window is unfocused unless background audio is on.
//
// Sound effects are small JSON assets under content/audio/sfx/ (clips, volume,
// random pitch range, cooldown), loaded once and shared by everything that
// names them, so a cooldown holds for every user of the asset.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_library.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/dict.h"
#include "engine/core/random.h"
#include "engine/core/signal.h"
#include "engine/scene/node.h"

namespace kelvari {

class Mixer;
class LowPassFilter;
class SceneTree;
class AudioManager;

class SoundEffect : public std::enable_shared_from_this<SoundEffect> {
 public:
  static constexpr double SEMITONES_TO_PITCH_CONVERSION_UNIT = 1.05946;

  std::vector<std::shared_ptr<const AudioClip>> streams;
  double volume_percent = 0.5;
  double semi_tone_from = 0.0;
  double semi_tone_to = 0.0;
  double cooldown = 0.0;
  std::string name;

  // A random pitch from the semitone range (1.0 when both bounds are 0).
  double pitch(Pcg32& rng) const;
  // 20 log10 of the volume; 0 or less (or not a number) is silence.
  float volume_db() const;
  // Through the cooldown to the audio service; false when the cooldown held it back.
  bool play();

  // The asset's fields from JSON; clip paths are read through `library`.
  static std::shared_ptr<SoundEffect> from_dict(const Dict& d, AudioLibrary& library, std::string name = {});

 private:
  friend class AudioManager;
  bool _has_played = false;
  int64_t _last_accepted_ms = 0;
  bool _warned_empty = false;
};

struct AudioManagerOptions {
  SceneTree* tree = nullptr;  // the millisecond clock; null: the main scheduler's real time
  std::function<uint64_t()> clock_ms{};
  uint64_t pitch_seed = 0x5eed;
};

class AudioManager {
 public:
  static constexpr int AUDIO_STREAM_COUNT = 32;
  static constexpr float MUFFLED_CUTOFF_HZ = 1000.0f;
  static constexpr float OPEN_CUTOFF_HZ = 20500.0f;
  static constexpr float SILENT_DB = -80.0f;

  explicit AudioManager(Mixer& mixer, AudioManagerOptions options = {});
  ~AudioManager();
  AudioManager(const AudioManager&) = delete;
  AudioManager& operator=(const AudioManager&) = delete;

  static AudioManager* find();

  // ---- Effects ----
  void play(const std::shared_ptr<SoundEffect>& sfx);
  // Once a frame: the queued requests start on free voices, the rest are dropped.
  void update();
  int free_voice_count() const { return static_cast<int>(_free_voices.size()); }
  int queued() const { return static_cast<int>(_queue.size()); }
  // Effects started and dropped so far.
  uint64_t played_count() const { return _played; }
  uint64_t dropped_count() const { return _dropped; }
  // The asset at a content path ("audio/sfx/ui_press.json"), loaded once; null when it cannot be read.
  std::shared_ptr<SoundEffect> sound_effect(const std::string& path);

  // ---- Music ----
  void play_music(std::shared_ptr<const AudioStream> stream);
  void fade_in_music(std::shared_ptr<const AudioStream> stream, double duration = 1.0);
  void fade_out_music(double duration = 1.0);
  void stop_music();
  void muffle_music(bool enable, double duration = 0.1);
  std::shared_ptr<const AudioStream> current_music() const;
  LowPassFilter* low_pass() const { return _low_pass.get(); }

  // ---- Focus ----
  void on_focus_changed(bool focused);

  uint64_t now_ms() const;
  AudioLibrary& library() { return _library; }
  Mixer& mixer() { return _mixer; }

 private:
  Mixer& _mixer;
  AudioManagerOptions _options;
  int _music_bus = -1;
  int _sfx_bus = -1;
  std::shared_ptr<LowPassFilter> _low_pass;
  std::vector<int> _free_voices;
  std::array<bool, AUDIO_STREAM_COUNT> _busy{};
  std::vector<std::shared_ptr<SoundEffect>> _queue;
  AudioLibrary _library;
  std::map<std::string, std::shared_ptr<SoundEffect>> _assets;
  Pcg32 _rng;
  uint64_t _played = 0;
  uint64_t _dropped = 0;
  ConnectionSet _connections;
};

// Hover and press sounds of its parent button.
class ButtonAudio : public Node {
  KELVARI_NODE(ButtonAudio, Node)

 public:
  std::shared_ptr<SoundEffect> hover_sfx;
  std::shared_ptr<SoundEffect> press_sfx;

 protected:
  void on_enter_tree() override;

 private:
  ConnectionSet _button_connections;
};

// One effect that an animation track or a scene triggers; the asset's cooldown applies.
class SfxPlayer : public Node {
  KELVARI_NODE(SfxPlayer, Node)

 public:
  std::shared_ptr<SoundEffect> sfx;
  void play() {
    if (sfx) sfx->play();
  }
};
using SFXPlayer = SfxPlayer;

}  // namespace kelvari

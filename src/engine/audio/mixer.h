#pragma once
// The game's software mixer: named buses with volume, mute and effect chains,
// a fixed pool of one-shot voices with pitch, and a music player.
//
// `render` produces the output; the audio device calls it from its own
// thread, and tests call it directly to inspect a mixed buffer without any
// sound card. Every other member is for the main thread. A mutex guards the
// shared state; signals are only emitted from `update`, on the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/dict.h"
#include "engine/core/signal.h"

namespace kelvari {

struct MixerConfig {
  int sample_rate = 48000;
  int voice_count = 32;  // the voice limit: a play with every voice busy is refused
};

struct VoiceParams {
  int bus = 0;  // the master bus unless told otherwise
  float volume_db = 0.0f;
  float pitch = 1.0f;  // playback speed: 2.0 is an octave up and half as long
};

enum class FadeCurve {
  DECIBELS,  // the level moves evenly in dB: the ear hears an even fade
  LINEAR,    // the amplitude moves evenly: two of these make a cross-fade
};

class Mixer;

// One music stream at a time on one bus, with looping, fades and cross-fades.
// It has two decks so that the outgoing piece can fade out under the new one.
class MusicPlayer {
 public:
  void set_bus(int bus);
  int bus() const;

  // Starts `stream` from its first frame at `volume_db`, cutting whatever
  // played and any fade. False (and silence) when the stream cannot open.
  bool play(std::shared_ptr<const AudioStream> stream, float volume_db = 0.0f);
  void stop();
  // The current piece fades out while `stream` fades in from silence to
  // `volume_db`, both over `seconds`. With nothing playing it just fades in.
  bool crossfade_to(std::shared_ptr<const AudioStream> stream, double seconds, float volume_db = 0.0f);

  // Moves the current piece's level to `target_db` over `seconds` (at once
  // when 0 or less). A new fade replaces a running one.
  void fade_to(float target_db, double seconds, FadeCurve curve = FadeCurve::DECIBELS, bool stop_at_end = false);
  // To SILENCE_DB over `seconds`, then stopped.
  void fade_out(double seconds);
  void cancel_fade();  // the level stays where the fade had got to
  bool is_fading() const;

  void set_volume_db(float db);  // cancels a fade
  float volume_db() const;       // the current level, mid-fade included

  bool is_playing() const;
  std::shared_ptr<const AudioStream> current() const;  // null when stopped

  // A piece that does not loop reached its end (emitted by Mixer::update).
  Signal<> finished;

 private:
  friend class Mixer;
  struct Deck;
  explicit MusicPlayer(Mixer& mixer);
  ~MusicPlayer();
  Deck& primary();
  const Deck& primary() const;
  std::unique_ptr<Deck> open_deck(std::shared_ptr<const AudioStream> stream) const;
  void render(std::vector<float>& bus_buffer, int frames);

  Mixer& _mixer;
  int _bus = 0;
  std::unique_ptr<Deck> _decks[2];
  int _primary = 0;
  bool _finished_pending = false;
};

class Mixer {
 public:
  static constexpr int MASTER_BUS = 0;
  static constexpr int BLOCK_FRAMES = 256;

  explicit Mixer(MixerConfig config = {});
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int sample_rate() const { return _sample_rate; }

  // Buses. "Master" (index 0) always exists and is the output; every other bus
  // sends into one added before it. -1 (logged) when the name is taken or the
  // send bus is unknown.
  int add_bus(std::string name, std::string_view send = "Master");
  // Adds or updates buses from a layout dictionary:
  // {"buses": [{"name", "send", "volume_db", "mute", "effects": [{"type": "low_pass",
  // "cutoff_hz"}]}]}. Effects are only added to a bus whose chain is still
  // empty. False (logged) when an entry was refused.
  bool apply_layout(const Dict& layout);
  int bus_index(std::string_view name) const;  // -1 when absent
  int bus_count() const;
  std::string bus_name(int bus) const;

  void set_bus_volume_db(int bus, float db);
  float bus_volume_db(int bus) const;
  // A muted bus is silent; its volume, its voices and the music go on.
  void set_bus_mute(int bus, bool mute);
  bool is_bus_mute(int bus) const;

  void add_bus_effect(int bus, std::shared_ptr<AudioEffect> effect);
  int bus_effect_count(int bus) const;
  std::shared_ptr<AudioEffect> bus_effect(int bus, int index) const;
  // The first effect of type T in the bus's chain, or null.
  template <class T>
  std::shared_ptr<T> find_bus_effect(int bus) const {
    for (int i = 0; i < bus_effect_count(bus); ++i)
      if (auto e = std::dynamic_pointer_cast<T>(bus_effect(bus, i))) return e;
    return nullptr;
  }

  // Voices.
  int voice_count() const;
  // On the first idle voice; -1 when every voice is busy or the clip is null.
  int play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params);
  // On the given voice, cutting what it played. False for a bad index or clip.
  bool start_voice(int voice, std::shared_ptr<const AudioClip> clip, const VoiceParams& params);
  // Silences a voice at once; it is idle after, without a `voice_finished`.
  void stop_voice(int voice);
  void stop_all_voices();
  bool is_voice_playing(int voice) const;
  int playing_voice_count() const;
  // A voice played its clip to the end (emitted by `update`, in finishing order).
  Signal<int> voice_finished;

  MusicPlayer& music() { return _music; }
  const MusicPlayer& music() const { return _music; }

  // Mixes the next `frames` interleaved stereo frames into `out`, replacing
  // its contents. Allocates nothing.
  void render(float* out, int frames);
  // Main thread, once per frame: emits the ends that `render` saw.
  void update();

 private:
  friend class MusicPlayer;
  struct Bus;
  struct Voice;

  bool valid_bus(int bus) const { return bus >= 0 && bus < static_cast<int>(_buses.size()); }
  int bus_index_locked(std::string_view name) const;
  int add_bus_locked(std::string name, std::string_view send);
  void mix_voice(Voice& voice, int index, int frames);
  void mix_buses(float* out, int frames);

  int _sample_rate;
  mutable std::mutex _mutex;
  std::vector<std::unique_ptr<Bus>> _buses;
  std::vector<Voice> _voices;
  std::vector<int> _finished_voices;  // filled by render
  std::vector<int> _reported_voices;  // swapped out by update
  MusicPlayer _music;
};

}  // namespace kelvari

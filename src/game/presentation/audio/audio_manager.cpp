/*
 * Turns requests for sound effects into voices on the mixer and steers the one music player. A
 * request made through SoundEffect::play passes the asset's cooldown, waits in the manager's queue
 * and is started, skipped or dropped by the next update. The free list and the busy flags describe
 * the same voices and must change together: a voice is either free or busy. The update has to run
 * once a frame, from the tree's signal when a tree is given, otherwise from the owner.
 */
#include "game/presentation/audio/audio_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_effect.h"
#include "engine/audio/mixer.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/os/os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "AudioManager";
}  // namespace

// ---- SoundEffect ----

double SoundEffect::pitch(Pcg32& rng) const {
  // The bounds may come in either order, and equal bounds use no random number. Two semitones give
  // 1.05946 squared, about 1.12.
  const double lo = std::min(semi_tone_from, semi_tone_to), hi = std::max(semi_tone_from, semi_tone_to);
  const double semitones = lo == hi ? lo : rng.randf_range(lo, hi);
  return std::pow(SEMITONES_TO_PITCH_CONVERSION_UNIT, semitones);
}

// Half volume gives 20 log10(0.5), about -6 dB, and values above 1 count as 1, so an effect is
// never boosted.
float SoundEffect::volume_db() const {
  if (std::isnan(volume_percent) || volume_percent <= 0.0) return AudioManager::SILENT_DB;
  return static_cast<float>(20.0 * std::log10(std::min(volume_percent, 1.0)));
}

bool SoundEffect::play() {
  AudioManager* audio = AudioManager::find();
  if (!audio) return false;
  const int64_t now = static_cast<int64_t>(audio->now_ms());
  // The flag lets the first play through whatever the clock reads: with a cooldown of 0.25 a first
  // call at 100 ms would otherwise count as 100 ms after time 0 and be refused.
  if (_has_played && static_cast<double>(now - _last_accepted_ms) < cooldown * 1000.0) return false;
  _has_played = true;
  _last_accepted_ms = now;
  // Assets are shared (a cooldown holds for every user), so they live in shared pointers.
  if (auto self = weak_from_this().lock()) audio->play(self);
  // True means the cooldown let it through; the manager can still drop the request when its queue
  // is full or no voice is free.
  return true;
}

std::shared_ptr<SoundEffect> SoundEffect::from_dict(const Dict& d, AudioLibrary& library, std::string name) {
  auto sfx = std::make_shared<SoundEffect>();
  sfx->name = std::move(name);
  for (const Dict& entry : dict_array(d, "streams")) {
    const std::string path = to_str(entry);
    if (path.empty()) continue;
    if (auto clip = library.clip(path)) sfx->streams.push_back(std::move(clip));
  }
  sfx->volume_percent = std::clamp(dict_real(d, "volume_percent", 0.5), 0.0, 1.0);
  // Half-semitone steps from -10 to 10.
  auto semitone = [&](std::string_view key) {
    // Doubling before rounding keeps halves: 1.3 becomes 2.6, then 3, then 1.5.
    return std::round(std::clamp(dict_real(d, key, 0.0), -10.0, 10.0) * 2) / 2;
  };
  sfx->semi_tone_from = semitone("semi_tone_from");
  sfx->semi_tone_to = semitone("semi_tone_to");
  sfx->cooldown = std::max(0.0, dict_real(d, "cooldown", 0.0));
  return sfx;
}

// ---- AudioManager ----

AudioManager::AudioManager(Mixer& mixer, AudioManagerOptions options)
    : _mixer(mixer), _options(std::move(options)), _rng(_options.pitch_seed) {
  _music_bus = _mixer.bus_index("Music");
  if (_music_bus < 0) _music_bus = _mixer.add_bus("Music");
  _sfx_bus = _mixer.bus_index("SFX");
  if (_sfx_bus < 0) _sfx_bus = _mixer.add_bus("SFX");
  _mixer.music().set_bus(_music_bus);
  _low_pass = _mixer.find_bus_effect<LowPassFilter>(_music_bus);
  if (!_low_pass) {
    _low_pass = std::make_shared<LowPassFilter>(OPEN_CUTOFF_HZ);
    _mixer.add_bus_effect(_music_bus, _low_pass);
  }
  const int voices = std::min(AUDIO_STREAM_COUNT, _mixer.voice_count());
  // The capacities serve as limits later: play refuses requests at the queue's, and the voice
  // checks run up to the free list's, so a change to either reserve changes those limits too.
  _free_voices.reserve(static_cast<size_t>(voices));
  _queue.reserve(static_cast<size_t>(voices));
  for (int v = 0; v < voices; ++v) _free_voices.push_back(v);
  _connections += _mixer.voice_finished.connect([this](int voice) {
    // Ends of voices that this manager did not start, or has already taken back in update, are
    // ignored; otherwise a voice could stand in the free list twice.
    if (voice < 0 || voice >= static_cast<int>(_free_voices.capacity()) || !_busy[static_cast<size_t>(voice)]) return;
    _busy[static_cast<size_t>(voice)] = false;
    _free_voices.push_back(voice);
  });
  if (OsServices* os = services().find<OsServices>())
    _connections += os->focus_changed.connect([this](bool focused) { on_focus_changed(focused); });
  if (_options.tree) _connections += _options.tree->process_frame.connect([this] { update(); });
}

AudioManager::~AudioManager() = default;

AudioManager* AudioManager::find() { return services().find<AudioManager>(); }

uint64_t AudioManager::now_ms() const {
  if (_options.clock_ms) return _options.clock_ms();
  if (_options.tree) return _options.tree->ticks_msec();
  return static_cast<uint64_t>(Scheduler::main().time(Clock::REAL) * 1000.0);
}

void AudioManager::play(const std::shared_ptr<SoundEffect>& sfx) {
  if (!sfx) return;
  // More requests than voices can never all sound this frame: the extras are
  // dropped now, so the queue never grows (and never allocates).
  if (_queue.size() >= _queue.capacity()) {
    ++_dropped;
    return;
  }
  _queue.push_back(sfx);
}

void AudioManager::update() {
  // A voice stopped from outside (a scene stopping every sound) reports no end.
  if (!_queue.empty())
    for (int v = 0; v < static_cast<int>(_free_voices.capacity()); ++v)
      if (_busy[static_cast<size_t>(v)] && !_mixer.is_voice_playing(v)) {
        _busy[static_cast<size_t>(v)] = false;
        _free_voices.push_back(v);
      }
  // Counts the requests taken from the queue. With five queued and three free voices that all
  // start, it ends at 3 and the other 2 are added to the dropped count.
  size_t next = 0;
  for (; next < _queue.size() && !_free_voices.empty(); ++next) {
    SoundEffect& sfx = *_queue[next];
    if (sfx.streams.empty()) {
      if (!sfx._warned_empty) {
        sfx._warned_empty = true;
        log_warning(COMPONENT, "sound effect \"" + sfx.name + "\" has no clips; it is skipped");
      }
      continue;
    }
    const size_t pick = sfx.streams.size() == 1 ? 0 : _rng.next_u32() % static_cast<uint32_t>(sfx.streams.size());
    // Voices leave at the front and return at the back, so the one free longest is used first. It
    // leaves the list only after the mixer accepts it; a refused start keeps it for the next
    // request.
    const int voice = _free_voices.front();
    VoiceParams params;
    params.bus = _sfx_bus;
    params.volume_db = sfx.volume_db();
    params.pitch = static_cast<float>(sfx.pitch(_rng));
    if (_mixer.start_voice(voice, sfx.streams[pick], params)) {
      _free_voices.erase(_free_voices.begin());
      _busy[static_cast<size_t>(voice)] = true;
      ++_played;
    }
  }
  _dropped += _queue.size() - next;
  _queue.clear();
}

std::shared_ptr<SoundEffect> AudioManager::sound_effect(const std::string& path) {
  if (auto it = _assets.find(path); it != _assets.end()) return it->second;
  Dict d;
  std::shared_ptr<SoundEffect> sfx;
  if (read_json_file(content_path(path), d, COMPONENT)) sfx = SoundEffect::from_dict(d, _library, path);
  _assets.emplace(path, sfx);  // a failure is remembered too, so it is reported once
  return sfx;
}

void AudioManager::play_music(std::shared_ptr<const AudioStream> stream) {
  MusicPlayer& m = _mixer.music();
  if (stream && stream == m.current()) return;
  m.cancel_fade();
  if (!stream) {
    m.stop();
    return;
  }
  m.play(std::move(stream), 0.0f);
}

void AudioManager::fade_in_music(std::shared_ptr<const AudioStream> stream, double duration) {
  MusicPlayer& m = _mixer.music();
  // The old fade goes first so it cannot act on the new stream; with a null stream that is all
  // that happens and the current music is left in place.
  m.cancel_fade();
  if (!stream) return;
  m.play(std::move(stream), SILENT_DB);  // from the beginning, also when it was playing
  m.fade_to(0.0f, duration, FadeCurve::DECIBELS);
}

void AudioManager::fade_out_music(double duration) {
  MusicPlayer& m = _mixer.music();
  m.cancel_fade();
  m.fade_to(SILENT_DB, duration, FadeCurve::DECIBELS, true);
}

void AudioManager::stop_music() { _mixer.music().stop(); }

std::shared_ptr<const AudioStream> AudioManager::current_music() const { return _mixer.music().current(); }

void AudioManager::muffle_music(bool enable, double duration) {
  if (_low_pass)
    _low_pass->glide_cutoff_hz(enable ? MUFFLED_CUTOFF_HZ : OPEN_CUTOFF_HZ, duration, GlideCurve::SINE_OUT);
}

// The setting is read only when focus is lost; gaining focus unmutes both buses in every case, so
// a setting changed in between cannot leave them muted. Without a settings manager, sound goes on
// in the background except on mobile.
void AudioManager::on_focus_changed(bool focused) {
  if (!focused) {
    const SettingsManager* settings = SettingsManager::find();
    const OsServices* os = services().find<OsServices>();
    const bool background_audio = settings ? settings->is_background_audio_enabled() : !(os && os->is_mobile());
    if (background_audio) return;
  }
  if (_music_bus >= 0) _mixer.set_bus_mute(_music_bus, !focused);
  if (_sfx_bus >= 0) _mixer.set_bus_mute(_sfx_bus, !focused);
}

// ---- ButtonAudio and SfxPlayer ----

const NodeClass& ButtonAudio::static_class() {
  static const NodeClass cls = NodeClass::define<ButtonAudio>("ButtonAudio", [](NodeClass&) {});
  return cls;
}

void ButtonAudio::on_enter_tree() {
  // Entering the tree again, perhaps under another button, would otherwise add a second set of
  // handlers.
  _button_connections.clear();
  auto* button = dynamic_cast<BaseButton*>(parent());
  if (!button) {
    log_warning("ButtonAudio", "must be the child of a button; it plays nothing");
    return;
  }
  _button_connections += button->mouse_entered.connect([this, button] {
    AudioManager* audio = AudioManager::find();
    if (audio && hover_sfx && !button->disabled()) audio->play(hover_sfx);
  });
  _button_connections += button->pressed.connect([this] {
    AudioManager* audio = AudioManager::find();
    if (audio && press_sfx) audio->play(press_sfx);
  });
}

// Registered as SFXPlayer, unlike the C++ class name, with play callable by name.
const NodeClass& SfxPlayer::static_class() {
  static const NodeClass cls =
      NodeClass::define<SfxPlayer>("SFXPlayer", [](NodeClass& c) { c.method("play", &SfxPlayer::play); });
  return cls;
}

}  // namespace kelvari

/*
 * Sums the playing voices and the music into bus buffers, then folds the buses into one clamped
 * stereo output. render works in blocks of up to BLOCK_FRAMES: it clears the buffers, adds voices
 * and music, then runs mix_buses, and this order must hold. The setters change state under the
 * mutex that render holds throughout, so a change is heard from the next render call. Ended clips
 * travel the other way: render queues their indices and update emits them once the lock is
 * released.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_math.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {

constexpr float MIN_PITCH = 1.0f / 64.0f;
constexpr float MAX_PITCH = 64.0f;

// The result is positive and finite, so a voice moves forward: 0 and negative pitches become 1/64,
// infinity becomes 64. NaN is caught first because std::clamp would hand it back unchanged.
float sane_pitch(float pitch) {
  if (std::isnan(pitch)) return 1.0f;
  return std::clamp(pitch, MIN_PITCH, MAX_PITCH);
}

}  // namespace

struct Mixer::Bus {
  std::string name;
  int send = -1;  // -1 for the master bus
  float volume_db = 0.0f;
  bool mute = false;
  float applied_gain = 1.0f;  // ramped toward the target over one block
  std::vector<std::shared_ptr<AudioEffect>> effects;
  std::vector<float> buffer = std::vector<float>(2 * Mixer::BLOCK_FRAMES);

  float target_gain() const { return mute ? 0.0f : db_to_gain(volume_db); }
};

struct Mixer::Voice {
  std::shared_ptr<const AudioClip> clip;
  double pos = 0.0;
  double step = 1.0;
  float gain = 1.0f;
  int bus = 0;
  bool playing = false;
  bool finish_pending = false;  // in _finished_voices, not yet reported
};

// _music gets a reference to a mixer still under construction, which its constructor only stores.
// Both finish lists reserve one slot per voice here, so the push_back in mix_voice does not
// allocate while rendering.
Mixer::Mixer(MixerConfig config) : _sample_rate(config.sample_rate > 0 ? config.sample_rate : 48000), _music(*this) {
  _voices.resize(static_cast<size_t>(std::max(0, config.voice_count)));
  _finished_voices.reserve(_voices.size());
  _reported_voices.reserve(_voices.size());
  add_bus_locked("Master", "");
}

Mixer::~Mixer() = default;

// --- buses -----------------------------------------------------------------

int Mixer::bus_index_locked(std::string_view name) const {
  for (size_t i = 0; i < _buses.size(); ++i)
    if (_buses[i]->name == name) return static_cast<int>(i);
  return -1;
}

// Expects _mutex to be held, except in the constructor, where no other thread can see the mixer
// yet. The send is looked up among buses already present, so a parent's index is lower than its
// child's. mix_buses relies on that, and stored indices stay valid because buses are only
// appended.
int Mixer::add_bus_locked(std::string name, std::string_view send) {
  if (name.empty() || bus_index_locked(name) >= 0) {
    log_warning("Audio", "bus '" + name + "' cannot be added: the name is empty or taken");
    return -1;
  }
  const int send_index = _buses.empty() ? -1 : bus_index_locked(send);
  if (!_buses.empty() && send_index < 0) {
    log_warning("Audio", "bus '" + name + "' cannot send to unknown bus '" + std::string(send) + "'");
    return -1;
  }
  auto bus = std::make_unique<Bus>();
  bus->name = std::move(name);
  bus->send = send_index;
  _buses.push_back(std::move(bus));
  return static_cast<int>(_buses.size()) - 1;
}

int Mixer::add_bus(std::string name, std::string_view send) {
  std::lock_guard lock(_mutex);
  return add_bus_locked(std::move(name), send);
}

// Each call below takes the lock by itself, so a render may run between two entries. A missing
// volume or mute keeps the bus's present value, and `send` counts only when the bus is created. A
// bus must be listed after the one it sends to.
bool Mixer::apply_layout(const Dict& layout) {
  bool ok = true;
  const Dict entries = dict_array(layout, "buses");
  for (const Dict& entry : entries) {
    const std::string name = dict_str(entry, "name");
    int bus = bus_index(name);
    if (bus < 0) bus = add_bus(name, dict_str(entry, "send", "Master"));
    if (bus < 0) {
      ok = false;
      continue;
    }
    set_bus_volume_db(bus, static_cast<float>(dict_real(entry, "volume_db", bus_volume_db(bus))));
    set_bus_mute(bus, dict_bool(entry, "mute", is_bus_mute(bus)));
    // A chain is built once: applying the layout again must not stack filters.
    if (bus_effect_count(bus) > 0) continue;
    for (const Dict& effect : dict_array(entry, "effects")) {
      const std::string type = dict_str(effect, "type");
      if (type == "low_pass") {
        add_bus_effect(bus, std::make_shared<LowPassFilter>(
                                static_cast<float>(dict_real(effect, "cutoff_hz", LowPassFilter::OPEN_CUTOFF_HZ))));
      } else {
        log_warning("Audio", "bus '" + name + "': unknown effect type '" + type + "'");
        ok = false;
      }
    }
  }
  return ok;
}

int Mixer::bus_index(std::string_view name) const {
  std::lock_guard lock(_mutex);
  return bus_index_locked(name);
}

int Mixer::bus_count() const {
  std::lock_guard lock(_mutex);
  return static_cast<int>(_buses.size());
}

std::string Mixer::bus_name(int bus) const {
  std::lock_guard lock(_mutex);
  return valid_bus(bus) ? _buses[static_cast<size_t>(bus)]->name : std::string();
}

void Mixer::set_bus_volume_db(int bus, float db) {
  std::lock_guard lock(_mutex);
  if (valid_bus(bus)) _buses[static_cast<size_t>(bus)]->volume_db = db;
}

float Mixer::bus_volume_db(int bus) const {
  std::lock_guard lock(_mutex);
  return valid_bus(bus) ? _buses[static_cast<size_t>(bus)]->volume_db : 0.0f;
}

void Mixer::set_bus_mute(int bus, bool mute) {
  std::lock_guard lock(_mutex);
  if (valid_bus(bus)) _buses[static_cast<size_t>(bus)]->mute = mute;
}

bool Mixer::is_bus_mute(int bus) const {
  std::lock_guard lock(_mutex);
  return valid_bus(bus) && _buses[static_cast<size_t>(bus)]->mute;
}

void Mixer::add_bus_effect(int bus, std::shared_ptr<AudioEffect> effect) {
  if (!effect) return;
  effect->reset();
  std::lock_guard lock(_mutex);
  if (valid_bus(bus)) _buses[static_cast<size_t>(bus)]->effects.push_back(std::move(effect));
}

int Mixer::bus_effect_count(int bus) const {
  std::lock_guard lock(_mutex);
  return valid_bus(bus) ? static_cast<int>(_buses[static_cast<size_t>(bus)]->effects.size()) : 0;
}

std::shared_ptr<AudioEffect> Mixer::bus_effect(int bus, int index) const {
  std::lock_guard lock(_mutex);
  if (!valid_bus(bus)) return nullptr;
  const auto& effects = _buses[static_cast<size_t>(bus)]->effects;
  if (index < 0 || index >= static_cast<int>(effects.size())) return nullptr;
  return effects[static_cast<size_t>(index)];
}

// --- voices ----------------------------------------------------------------

int Mixer::voice_count() const { return static_cast<int>(_voices.size()); }

// The search and the start take the lock separately, as std::mutex is not recursive. With play
// called from the main thread only, a render in between can free voices but not occupy one, so the
// chosen voice is still idle.
int Mixer::play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) {
  if (!clip) return -1;
  int voice = -1;
  {
    std::lock_guard lock(_mutex);
    for (size_t i = 0; i < _voices.size() && voice < 0; ++i)
      if (!_voices[i].playing) voice = static_cast<int>(i);
  }
  if (voice < 0 || !start_voice(voice, std::move(clip), params)) return -1;
  return voice;
}

bool Mixer::start_voice(int voice, std::shared_ptr<const AudioClip> clip, const VoiceParams& params) {
  if (!clip || voice < 0 || voice >= voice_count()) return false;
  // Source frames per output frame: a 44100 Hz clip at pitch 2 on a 48000 Hz mixer gives 2 * 44100
  // / 48000 = 1.8375.
  const double step = sane_pitch(params.pitch) * static_cast<double>(clip->sample_rate()) / _sample_rate;
  // Must stay above the lock: locals are destroyed in reverse order, so a last reference frees its
  // samples after the unlock.
  std::shared_ptr<const AudioClip> previous;  // released outside the lock
  std::lock_guard lock(_mutex);
  Voice& v = _voices[static_cast<size_t>(voice)];
  previous = std::exchange(v.clip, std::move(clip));
  v.pos = 0.0;
  v.step = step;
  v.gain = db_to_gain(params.volume_db);
  // An unknown bus falls back to the master, so mix_voice can index _buses unchecked.
  v.bus = valid_bus(params.bus) ? params.bus : MASTER_BUS;
  v.playing = true;
  return true;
}

void Mixer::stop_voice(int voice) {
  std::lock_guard lock(_mutex);
  if (voice >= 0 && voice < static_cast<int>(_voices.size())) _voices[static_cast<size_t>(voice)].playing = false;
}

void Mixer::stop_all_voices() {
  std::lock_guard lock(_mutex);
  for (Voice& v : _voices) v.playing = false;
}

bool Mixer::is_voice_playing(int voice) const {
  std::lock_guard lock(_mutex);
  return voice >= 0 && voice < static_cast<int>(_voices.size()) && _voices[static_cast<size_t>(voice)].playing;
}

int Mixer::playing_voice_count() const {
  std::lock_guard lock(_mutex);
  return static_cast<int>(std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.playing; }));
}

// --- rendering -------------------------------------------------------------

void Mixer::mix_voice(Voice& voice, int index, int frames) {
  const float* src = voice.clip->frames();
  const int64_t length = voice.clip->frame_count();
  float* out = _buses[static_cast<size_t>(voice.bus)]->buffer.data();
  double pos = voice.pos;
  for (int i = 0; i < frames && pos < static_cast<double>(length); ++i) {
    // Linear interpolation: pos 10.25 yields three quarters of frame 10 plus one quarter of frame
    // 11. The last frame has no successor and blends with itself.
    const auto at = static_cast<int64_t>(pos);
    const auto frac = static_cast<float>(pos - static_cast<double>(at));
    const int64_t next = at + 1 < length ? at + 1 : at;
    const float left = src[2 * at] + (src[2 * next] - src[2 * at]) * frac;
    const float right = src[2 * at + 1] + (src[2 * next + 1] - src[2 * at + 1]) * frac;
    out[2 * i] += voice.gain * left;
    out[2 * i + 1] += voice.gain * right;
    pos += voice.step;
  }
  voice.pos = pos;
  // An empty clip gets here on its first block with nothing added. finish_pending holds a voice to
  // one entry until update clears it, which keeps the list within its reserved size.
  if (pos >= static_cast<double>(length)) {
    voice.playing = false;
    if (!voice.finish_pending && _finished_voices.size() < _finished_voices.capacity()) {
      voice.finish_pending = true;
      _finished_voices.push_back(index);
    }
  }
}

void Mixer::mix_buses(float* out, int frames) {
  // Children always come after the bus they send to, so walking backwards
  // finishes every bus before its parent takes it in.
  for (size_t b = _buses.size(); b-- > 0;) {
    Bus& bus = *_buses[b];
    float* data = bus.buffer.data();
    // Effects run before volume and mute, and on a muted bus too, so their state keeps up with the
    // signal.
    for (const auto& effect : bus.effects) effect->process(data, frames, _sample_rate);
    const float from = bus.applied_gain;
    const float to = bus.target_gain();
    // Ramping over the block avoids the click of a sudden jump. From 1 to 0 over 256 frames, the
    // first frame gets 255/256 and the last 0.
    const float slope = (to - from) / static_cast<float>(frames);
    float* dest = bus.send >= 0 ? _buses[static_cast<size_t>(bus.send)]->buffer.data() : out;
    for (int i = 0; i < frames; ++i) {
      const float gain = from + slope * static_cast<float>(i + 1);
      const float left = data[2 * i] * gain;
      const float right = data[2 * i + 1] * gain;
      // The master has index 0 and so comes last; it overwrites `out` instead of adding, and is
      // the only bus that clamps.
      if (bus.send >= 0) {
        dest[2 * i] += left;
        dest[2 * i + 1] += right;
      } else {
        dest[2 * i] = std::clamp(left, -1.0f, 1.0f);
        dest[2 * i + 1] = std::clamp(right, -1.0f, 1.0f);
      }
    }
    bus.applied_gain = to;
  }
}

void Mixer::render(float* out, int frames) {
  std::lock_guard lock(_mutex);
  while (frames > 0) {
    const int n = std::min(frames, BLOCK_FRAMES);
    for (auto& bus : _buses) std::fill_n(bus->buffer.begin(), 2 * n, 0.0f);
    for (size_t i = 0; i < _voices.size(); ++i)
      if (_voices[i].playing) mix_voice(_voices[i], static_cast<int>(i), n);
    // set_bus stores any index, so it is checked here; while it names no bus, the music does not
    // advance.
    if (valid_bus(_music._bus)) _music.render(_buses[static_cast<size_t>(_music._bus)]->buffer, n);
    mix_buses(out, n);
    out += 2 * n;
    frames -= n;
  }
}

void Mixer::update() {
  bool music_finished = false;
  {
    std::lock_guard lock(_mutex);
    // The swap gives render an empty list without allocating, as both vectors keep their reserved
    // storage. Emission waits until the lock is gone, because a handler may call back into the
    // mixer, for example play, which locks the same mutex.
    _reported_voices.swap(_finished_voices);
    for (int v : _reported_voices) _voices[static_cast<size_t>(v)].finish_pending = false;
    music_finished = std::exchange(_music._finished_pending, false);
  }
  for (int v : _reported_voices) voice_finished.emit(v);
  _reported_voices.clear();
  if (music_finished) _music.finished.emit();
}

}  // namespace kelvari

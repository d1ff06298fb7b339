/*
 * Plays music through up to two decks that decode, resample to the mixer's rate and apply a level
 * frame by frame. Main-thread calls install or change decks under the mixer's mutex;
 * MusicPlayer::render, called by Mixer::render with that mutex already held, advances them.
 * _primary names the deck the public calls act on, while the other slot holds a piece fading out
 * after a cross-fade. render merely marks a finished deck inactive, and its decoder stays until a
 * later play, stop or crossfade_to, or the destructor, drops it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio_math.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {

constexpr int DECK_BUFFER_FRAMES = 2048;

struct Fade {
  bool active = false;
  FadeCurve curve = FadeCurve::DECIBELS;
  float from_db = 0.0f;
  float to_db = 0.0f;
  int64_t total = 0;
  int64_t done = 0;
  bool stop_at_end = false;

  // Halfway from 0 dB to SILENCE_DB, a DECIBELS fade stands at -40 dB, while a LINEAR one has a
  // gain of 0.5, about -6 dB. A total of 0 counts as finished.
  float level_db_at(int64_t frame) const {
    const float t = total > 0 ? static_cast<float>(frame) / static_cast<float>(total) : 1.0f;
    if (curve == FadeCurve::DECIBELS) return from_db + (to_db - from_db) * t;
    return gain_to_db(gain_at(frame));
  }
  float gain_at(int64_t frame) const {
    const float t = total > 0 ? static_cast<float>(frame) / static_cast<float>(total) : 1.0f;
    if (curve == FadeCurve::DECIBELS) return db_to_gain(from_db + (to_db - from_db) * t);
    // Silence is a true zero here, so a linear fade-out ends without a step.
    const float from = from_db <= SILENCE_DB ? 0.0f : db_to_gain(from_db);
    const float to = to_db <= SILENCE_DB ? 0.0f : db_to_gain(to_db);
    return from + (to - from) * t;
  }
};

// Levels below silence (minus infinity after a volume of 0) would make the
// decibel interpolation meaningless.
float fade_floor(float db) { return std::isnan(db) || db < SILENCE_DB ? SILENCE_DB : db; }

}  // namespace

// One playing piece: its decoder, a small buffer of decoded frames that a
// linear resampler walks through, and its level.
struct MusicPlayer::Deck {
  std::shared_ptr<const AudioStream> stream;
  std::unique_ptr<StreamReader> reader;
  bool loop = true;
  bool active = false;
  double step = 1.0;  // source frames per output frame
  std::vector<float> buffer = std::vector<float>(2 * DECK_BUFFER_FRAMES);
  // Sized for one mixer block, so pull must not be asked for more than BLOCK_FRAMES; Mixer::render
  // keeps to that.
  std::vector<float> scratch = std::vector<float>(2 * Mixer::BLOCK_FRAMES);
  int count = 0;  // decoded frames in `buffer`
  // Where the resampler stands, in source frames from the start of `buffer`, not of the stream.
  double pos = 0.0;
  bool at_end = false;
  float volume_db = 0.0f;
  Fade fade;

  void refill() {
    const auto consumed = static_cast<int>(pos);
    if (consumed > 0) {
      std::memmove(buffer.data(), buffer.data() + 2 * consumed,
                   static_cast<size_t>(count - consumed) * 2 * sizeof(float));
      count -= consumed;
      pos -= consumed;
    }
    // Frames read after a rewind land right behind the old tail, so a loop has no gap and the
    // resampler blends the last frame into the first.
    int got = reader->read(buffer.data() + 2 * count, DECK_BUFFER_FRAMES - count);
    // An empty read after a rewind means an empty stream: end it rather than spin.
    if (got == 0 && loop && reader->rewind()) got = reader->read(buffer.data() + 2 * count, DECK_BUFFER_FRAMES - count);
    if (got == 0) at_end = true;
    count += got;
  }

  // Resamples up to `frames` frames into `scratch`; fewer only at the end.
  int pull(int frames) {
    for (int i = 0; i < frames; ++i) {
      auto at = static_cast<int>(pos);
      // Interpolation needs the frame after `at` as well. Once at_end is set, the last frame
      // stands in for its own successor.
      while (at + 1 >= count && !at_end) {
        refill();
        at = static_cast<int>(pos);
      }
      if (at >= count) return i;
      const int next = at + 1 < count ? at + 1 : at;
      const auto frac = static_cast<float>(pos - at);
      scratch[2 * i] = buffer[2 * at] + (buffer[2 * next] - buffer[2 * at]) * frac;
      scratch[2 * i + 1] = buffer[2 * at + 1] + (buffer[2 * next + 1] - buffer[2 * at + 1]) * frac;
      pos += step;
    }
    return frames;
  }

  // Adds `frames` frames at the deck's level into `out`; false once it stopped.
  bool mix_into(float* out, int frames) {
    const int got = pull(frames);
    float steady_gain = db_to_gain(volume_db);
    for (int i = 0; i < got; ++i) {
      float gain = steady_gain;
      bool stop = false;
      if (fade.active) {
        // Fades advance per output frame: 0.5 s at 48000 Hz is 24000 steps. The level is stored
        // along the way, so volume_db() can report it mid-fade and cancel_fade can leave it where
        // it is.
        gain = fade.gain_at(fade.done);
        volume_db = fade.level_db_at(fade.done);
        if (++fade.done >= fade.total) {
          fade.active = false;
          volume_db = fade.to_db;
          steady_gain = db_to_gain(volume_db);
          stop = fade.stop_at_end;
        }
      }
      out[2 * i] += gain * scratch[2 * i];
      out[2 * i + 1] += gain * scratch[2 * i + 1];
      if (stop) {
        active = false;
        return false;
      }
    }
    if (got < frames) active = false;
    return active;
  }
};

MusicPlayer::MusicPlayer(Mixer& mixer) : _mixer(mixer) {}
MusicPlayer::~MusicPlayer() = default;

// The caller holds the mutex and has checked that the slot is filled.
MusicPlayer::Deck& MusicPlayer::primary() { return *_decks[_primary]; }
const MusicPlayer::Deck& MusicPlayer::primary() const { return *_decks[_primary]; }

void MusicPlayer::set_bus(int bus) {
  std::lock_guard lock(_mixer._mutex);
  _bus = bus;
}

int MusicPlayer::bus() const {
  std::lock_guard lock(_mixer._mutex);
  return _bus;
}

// Runs before the lock is taken, since opening may read a file and would otherwise stall render.
// The loop flag is copied, so set_loop does not affect a piece already playing.
std::unique_ptr<MusicPlayer::Deck> MusicPlayer::open_deck(std::shared_ptr<const AudioStream> stream) const {
  if (!stream) return nullptr;
  auto reader = stream->open();
  if (!reader || reader->sample_rate() <= 0) return nullptr;
  auto deck = std::make_unique<Deck>();
  deck->step = static_cast<double>(reader->sample_rate()) / _mixer.sample_rate();
  deck->loop = stream->loop();
  deck->reader = std::move(reader);
  deck->stream = std::move(stream);
  deck->active = true;
  return deck;
}

// A stream that fails to open still clears both decks, unlike in crossfade_to, which then leaves
// the music alone.
bool MusicPlayer::play(std::shared_ptr<const AudioStream> stream, float volume_db) {
  auto deck = open_deck(std::move(stream));
  if (deck) deck->volume_db = volume_db;
  std::unique_ptr<Deck> old[2];  // closed outside the lock
  std::lock_guard lock(_mixer._mutex);
  old[0] = std::move(_decks[0]);
  old[1] = std::move(_decks[1]);
  _primary = 0;
  _decks[0] = std::move(deck);
  return _decks[0] != nullptr;
}

void MusicPlayer::stop() {
  // As in play, the old decks outlive the lock, so closing their decoders does not hold up render.
  std::unique_ptr<Deck> old[2];
  std::lock_guard lock(_mixer._mutex);
  old[0] = std::move(_decks[0]);
  old[1] = std::move(_decks[1]);
}

bool MusicPlayer::crossfade_to(std::shared_ptr<const AudioStream> stream, double seconds, float volume_db) {
  auto deck = open_deck(std::move(stream));
  if (!deck) return false;
  const int64_t total = std::max<int64_t>(0, std::llround(seconds * _mixer.sample_rate()));
  deck->volume_db = SILENCE_DB;
  deck->fade = Fade{total > 0, FadeCurve::LINEAR, SILENCE_DB, volume_db, total, 0, false};
  if (total == 0) deck->volume_db = volume_db;
  std::unique_ptr<Deck> old;
  std::lock_guard lock(_mixer._mutex);
  // The new piece takes the other slot and becomes primary, so later fades and volume changes
  // reach it and not the outgoing deck.
  const int incoming = 1 - _primary;
  old = std::move(_decks[incoming]);  // a piece still fading out from before is cut
  if (_decks[_primary] && _decks[_primary]->active && total > 0) {
    Deck& outgoing = *_decks[_primary];
    outgoing.fade = Fade{true, FadeCurve::LINEAR, fade_floor(outgoing.volume_db), SILENCE_DB, total, 0, true};
  } else {
    _decks[_primary].reset();
  }
  _decks[incoming] = std::move(deck);
  _primary = incoming;
  return true;
}

void MusicPlayer::fade_to(float target_db, double seconds, FadeCurve curve, bool stop_at_end) {
  std::lock_guard lock(_mixer._mutex);
  if (!_decks[_primary] || !_decks[_primary]->active) return;
  Deck& deck = primary();
  const int64_t total = std::llround(std::max(0.0, seconds) * _mixer.sample_rate());
  if (total <= 0) {
    deck.fade.active = false;
    deck.volume_db = target_db;
    if (stop_at_end) deck.active = false;
    return;
  }
  // A linear fade-in starts at gain 0, which reads as minus infinity, so a fade begun at that
  // point needs the floor to interpolate from a finite level.
  deck.fade = Fade{true, curve, fade_floor(deck.volume_db), fade_floor(target_db), total, 0, stop_at_end};
}

void MusicPlayer::fade_out(double seconds) { fade_to(SILENCE_DB, seconds, FadeCurve::DECIBELS, true); }

// Dropping the fade also drops its stop_at_end, so a cancelled fade-out plays on. The outgoing
// piece of a cross-fade keeps fading.
void MusicPlayer::cancel_fade() {
  std::lock_guard lock(_mixer._mutex);
  if (_decks[_primary]) _decks[_primary]->fade.active = false;
}

bool MusicPlayer::is_fading() const {
  std::lock_guard lock(_mixer._mutex);
  return _decks[_primary] && _decks[_primary]->active && _decks[_primary]->fade.active;
}

void MusicPlayer::set_volume_db(float db) {
  std::lock_guard lock(_mixer._mutex);
  if (!_decks[_primary]) return;
  _decks[_primary]->fade.active = false;
  _decks[_primary]->volume_db = db;
}

float MusicPlayer::volume_db() const {
  std::lock_guard lock(_mixer._mutex);
  return _decks[_primary] ? _decks[_primary]->volume_db : 0.0f;
}

bool MusicPlayer::is_playing() const {
  std::lock_guard lock(_mixer._mutex);
  return _decks[_primary] && _decks[_primary]->active;
}

std::shared_ptr<const AudioStream> MusicPlayer::current() const {
  std::lock_guard lock(_mixer._mutex);
  return _decks[_primary] && _decks[_primary]->active ? _decks[_primary]->stream : nullptr;
}

void MusicPlayer::render(std::vector<float>& bus_buffer, int frames) {
  for (int d = 0; d < 2; ++d) {
    Deck* deck = _decks[d].get();
    if (!deck || !deck->active) continue;
    // Read before mix_into, which clears fade.active when the fade completes. A piece told to fade
    // out and stop raises no `finished`, even if its data runs out first, and neither does the
    // outgoing deck.
    const bool fading_out = deck->fade.active && deck->fade.stop_at_end;
    if (!deck->mix_into(bus_buffer.data(), frames) && d == _primary && !fading_out) _finished_pending = true;
  }
}

}  // namespace kelvari

/*
 * Samples keyframe tracks and plays named animations on the nodes below a root node. Each frame
 * internal_process() calls advance(), which moves the position, writes the value tracks, then
 * calls the method keys the step passed, and ends in finish_current() when a non-looping animation
 * runs out. Setters, method calls, signal handlers and resumed coroutines can all call back into
 * the player or free it. For that reason start(), stop() and finish_current() raise _generation,
 * and running code compares it, together with a NodeRef to the player, before it goes on.
 */
#include "engine/scene/animation.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {

namespace {
constexpr double EPSILON = 1e-9;
}

// ---- Track and Animation ----

Value Track::sample(double time) const {
  if (keys.empty()) return {};
  // Times outside the keys hold the first or last value. These two returns also guarantee that the
  // search below finds a key on both sides, so `it - 1` and `it` are valid. Keys must be sorted by
  // time.
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // Last key at or before `time`.
  auto it = std::upper_bound(keys.begin(), keys.end(), time, [](double t, const Keyframe& k) { return t < k.time; });
  const Keyframe& a = *(it - 1);
  const Keyframe& b = *it;
  if (interpolation == Interpolation::NEAREST) return a.value;
  const double span = b.time - a.time;
  // Keys at 0.2 and 0.6 sampled at 0.3 give (0.3 - 0.2) / 0.4 = 0.25, which the earlier key's
  // transition then shapes.
  const double t = span > 0 ? (time - a.time) / span : 1.0;
  return interpolate_values(a.value, b.value, ease_value(a.trans, a.ease, t));
}

double Track::last_key_time() const {
  double last = 0.0;
  // Looks only at the last element of each list, so it relies on sorted keys. A track without keys
  // gives 0.
  if (!keys.empty()) last = std::max(last, keys.back().time);
  if (!method_keys.empty()) last = std::max(last, method_keys.back().time);
  return last;
}

void Track::sort_keys() {
  // The sort is stable, so keys with equal times keep the order in which they were added.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  std::stable_sort(method_keys.begin(), method_keys.end(),
                   [](const MethodKey& a, const MethodKey& b) { return a.time < b.time; });
}

Track& Animation::add_value_track(std::string path, std::string property, Interpolation interpolation) {
  Track t;
  t.type = TrackType::VALUE;
  t.path = std::move(path);
  t.property = std::move(property);
  t.interpolation = interpolation;
  tracks.push_back(std::move(t));
  // The reference points into the `tracks` vector: adding another track may move the elements and
  // leave it dangling, so finish filling one track before adding the next.
  return tracks.back();
}

Track& Animation::add_method_track(std::string path) {
  Track t;
  t.type = TrackType::METHOD;
  t.path = std::move(path);
  tracks.push_back(std::move(t));
  return tracks.back();
}

Track* Animation::find_track_by_path(std::string_view fragment) {
  // A plain substring test: "Arm" also matches a path ending in "Armor", and an empty fragment
  // matches the first track.
  for (auto& t : tracks)
    if (t.path.find(fragment) != std::string::npos) return &t;
  return nullptr;
}

// ---- AnimationPlayer ----

const NodeClass& AnimationPlayer::static_class() {
  static const NodeClass cls = NodeClass::define<AnimationPlayer>("AnimationPlayer", [](NodeClass& c) {
    c.property<AnimationPlayer>("autoplay", &AnimationPlayer::autoplay, &AnimationPlayer::set_autoplay);
    c.property<AnimationPlayer>("root_node", &AnimationPlayer::root_node, &AnimationPlayer::set_root_node);
    c.property<AnimationPlayer>("speed_scale", &AnimationPlayer::speed_scale, &AnimationPlayer::set_speed_scale);
    c.method("play", [](Node& n, const Dict& args) {
      // Called without arguments, this passes an empty name, which play() reads as the current
      // animation.
      static_cast<AnimationPlayer&>(n).play(args.empty() ? std::string() : to_str(args[0]));
    });
    c.method<AnimationPlayer>("stop", &AnimationPlayer::stop);
    c.signal<AnimationPlayer>("animation_started", &AnimationPlayer::animation_started);
    c.signal<AnimationPlayer>("animation_finished", &AnimationPlayer::animation_finished);
  });
  return cls;
}

AnimationPlayer::AnimationPlayer() = default;

AnimationPlayer::~AnimationPlayer() {
  // Waiting code must never hang on a player that is gone: it resumes at the
  // end of the frame (its own owner check still applies).
  auto waiters = std::move(_waiters);
  for (const PendingWait& w : waiters) {
    const Waiter waiter = w.waiter;
    // The lambda holds its own copy of the waiter and nothing of the player, because it runs after
    // the player is gone.
    _scheduler->call_deferred([waiter] { waiter.resume(); });
  }
}

void AnimationPlayer::add_animation(const std::string& name, std::shared_ptr<Animation> animation) {
  for (auto& [n, a] : _library)
    if (n == name) {
      // Replacing keeps the entry's place, so animation_names() keeps its order.
      a = std::move(animation);
      return;
    }
  _library.emplace_back(name, std::move(animation));
}

void AnimationPlayer::remove_animation(const std::string& name) {
  // Stopping first releases the waiters and resets playback while the entry still exists. It also
  // empties the queue.
  if (_playing && _current == name) stop();
  std::erase_if(_library, [&](const auto& entry) { return entry.first == name; });
}

bool AnimationPlayer::has_animation(std::string_view name) const { return animation(name) != nullptr; }

Animation* AnimationPlayer::animation(std::string_view name) const {
  for (const auto& [n, a] : _library)
    if (n == name) return a.get();
  return nullptr;
}

std::vector<std::string> AnimationPlayer::animation_names() const {
  std::vector<std::string> out;
  for (const auto& entry : _library) out.push_back(entry.first);
  return out;
}

double AnimationPlayer::current_length() const {
  const Animation* a = animation(_current);
  return a ? a->length : 0.0;
}

bool AnimationPlayer::play(std::string_view name, double speed, bool from_end) {
  // A copy, because `name` may be a view of _current, which start() overwrites.
  const std::string wanted(name.empty() ? std::string_view(_current) : name);
  if (!has_animation(wanted)) {
    log_warning("AnimationPlayer", "'" + this->name() + "' has no animation '" + wanted + "'");
    return false;
  }
  // Only the sign of the speed counts. Going from 1 to 2 continues at the new speed and ignores
  // `from_end`, while going from 1 to -1 starts over.
  const bool same_direction = (speed < 0) == (_speed < 0);
  if (_current == wanted && same_direction && (_playing || _paused)) {
    // Asking for what is playing (or paused) continues it.
    _speed = speed;
    _playing = true;
    _paused = false;
    return true;
  }
  start(wanted, speed, from_end);
  return true;
}

bool AnimationPlayer::play_from_start(std::string_view name) {
  // Unlike in play(), an empty name does not stand for the current animation here.
  const std::string wanted(name);
  if (!has_animation(wanted)) {
    log_warning("AnimationPlayer", "'" + this->name() + "' has no animation '" + wanted + "'");
    return false;
  }
  start(wanted, 1.0, false);
  return true;
}

void AnimationPlayer::start(const std::string& name, double speed, bool from_end) {
  const std::string old = _current;
  const bool was_playing = _playing;
  // Tells an advance() further up the call stack that its playback is over. All state is set
  // before the waiters and the signal run, since both may call back into the player. No values are
  // applied here; the first advance() does that.
  ++_generation;
  _current = name;
  _speed = speed;
  _position = from_end ? animation(name)->length : 0.0;
  _playing = true;
  _paused = false;
  _first_step = true;
  _started_frame = tree() ? tree()->frame() : 0;
  // Whoever waited for the animation it replaces is released.
  if (was_playing) wake_waiters(old);
  animation_started.emit(name);
}

void AnimationPlayer::queue(const std::string& name) {
  // A paused player counts as not playing, so the name goes to play() at once instead of into the
  // queue.
  if (!_playing) {
    play(name);
    return;
  }
  _queue.push_back(name);
}

void AnimationPlayer::stop() {
  const bool was_playing = _playing || _paused;
  ++_generation;
  _playing = false;
  _paused = false;
  _position = 0.0;
  _queue.clear();
  // Paused playback counts too, so its waiters are released as well. _current is kept, so play()
  // with an empty name starts the same animation again; animation_finished is not emitted.
  if (was_playing) wake_waiters(_current);
}

void AnimationPlayer::pause() {
  if (!_playing) return;
  // Waiters stay in the list, and the position is kept for a play() of the same name in the same
  // direction.
  _playing = false;
  _paused = true;
}

void AnimationPlayer::seek(double time, bool update) {
  const Animation* anim = animation(_current);
  if (!anim) return;
  _position = std::clamp(time, 0.0, anim->length);
  // A seek calls no method keys, neither those it jumps over nor one exactly at the new position.
  // Clearing the flag makes the next step leave out its starting point.
  _first_step = false;
  if (update) apply_values(*anim, _position);
}

bool AnimationPlayer::apply_reset() {
  const Animation* reset = animation("RESET");
  if (!reset) return false;
  // Writes the values directly, so the current animation, its position and the queue stay
  // untouched.
  apply_values(*reset, 0.0);
  return true;
}

Node* AnimationPlayer::root() const { return get_node(_root_node); }

void AnimationPlayer::apply_values(const Animation& anim, double time) {
  Node* base = root();
  if (!base) return;
  for (const Track& track : anim.tracks) {
    if (track.type != TrackType::VALUE || !track.enabled || track.keys.empty()) continue;
    Node* target = base->get_node(track.path);
    // A missing node is skipped silently, as this runs every frame; fire_methods() logs a warning
    // for the same case.
    if (!target) continue;
    target->set_property(track.property, track.sample(time));
  }
}

bool AnimationPlayer::fire_methods(const Animation& anim, double from, double to, bool include_from) {
  struct Due {
    double time;
    const Track* track;
    const MethodKey* key;
  };
  // Due keys are collected from all tracks first, so that calls run in playback order across
  // tracks; keys with equal times keep track order.
  std::vector<Due> due;
  const bool forward = to >= from;
  for (const Track& track : anim.tracks) {
    if (track.type != TrackType::METHOD || !track.enabled) continue;
    for (const MethodKey& key : track.method_keys) {
      const double t = key.time;
      const bool at_from = include_from && std::abs(t - from) <= EPSILON;
      // The range leaves out `from` and includes `to`, so a key on a step boundary fires once. A
      // key at 0.5 fires in the step from 0.4 to 0.5 and not in the one from 0.5 to 0.6. The start
      // of playback and a loop's wrap point need `include_from`, as no earlier step ended there.
      const bool inside =
          forward ? (t > from + EPSILON && t <= to + EPSILON) : (t < from - EPSILON && t >= to - EPSILON);
      if (at_from || inside) due.push_back({t, &track, &key});
    }
  }
  if (due.empty()) return true;
  std::stable_sort(due.begin(), due.end(),
                   [forward](const Due& a, const Due& b) { return forward ? a.time < b.time : a.time > b.time; });
  NodeRef<AnimationPlayer> self(this);
  const uint64_t generation = _generation;
  for (const Due& d : due) {
    Node* base = root();
    Node* target = base ? base->get_node(d.track->path) : nullptr;
    if (!target) {
      log_warning("AnimationPlayer",
                  "'" + name() + "': no node at '" + d.track->path + "' for method '" + d.key->method + "'");
    } else if (!target->call_method(d.key->method, d.key->args)) {
      log_warning("AnimationPlayer", "'" + target->name() + "' has no method '" + d.key->method + "'");
    }
    // A call may free the player or start, stop or replace the animation.
    if (!self || _generation != generation) return false;
  }
  return true;
}

void AnimationPlayer::advance(double delta) {
  if (!_playing) return;
  const Animation* anim = animation(_current);
  if (!anim) {
    stop();
    return;
  }
  const double length = anim->length;
  const double step = delta * _speed * _speed_scale;
  const double from = _position;
  const bool include_from = _first_step;
  _first_step = false;
  double to = from + step;
  const uint64_t generation = _generation;
  NodeRef<AnimationPlayer> self(this);

  // A looping animation of zero length takes the non-looping path below and ends, which also keeps
  // fmod() from dividing by zero.
  if (anim->loop && length > 0) {
    // Landing exactly on the end does not wrap yet; the next step does.
    if (to > length + EPSILON || to < -EPSILON) {
      // Fire up to the end, then wrap around as many times as the step covers.
      const bool forward = step >= 0;
      if (!fire_methods(*anim, from, forward ? length : 0.0, include_from)) return;
      // With length 2, going from 1.8 by 0.5 gives 2.3 and wraps to 0.3: keys after 1.8 up to 2
      // fire first, then those from 0 to 0.3. Backwards from 0.2 by 0.5 gives -0.3, which fmod()
      // leaves negative, so adding the length makes it 1.7.
      to = std::fmod(to, length);
      if (to < 0) to += length;
      _position = to;
      apply_values(*anim, to);
      // A property setter may have freed the player or switched the animation, so nothing of
      // either is touched before this check.
      if (!self || _generation != generation) return;
      fire_methods(*anim, forward ? 0.0 : length, to, true);
      return;
    }
    _position = to;
    apply_values(*anim, to);
    if (!self || _generation != generation) return;
    fire_methods(*anim, from, to, include_from);
    return;
  }

  const bool ends = step >= 0 ? to >= length - EPSILON : to <= EPSILON;
  // Clamped so that the last values written are those at the exact end: with length 1, a step from
  // 0.95 to 1.05 applies 1.
  if (ends) to = step >= 0 ? length : 0.0;
  _position = to;
  apply_values(*anim, to);
  if (!self || _generation != generation) return;
  if (!fire_methods(*anim, from, to, include_from)) return;
  if (ends) finish_current();
}

void AnimationPlayer::finish_current() {
  // A copy, because a handler of animation_finished may start something else and change _current.
  const std::string name = _current;
  const uint64_t generation = ++_generation;
  _playing = false;
  _paused = false;
  NodeRef<AnimationPlayer> self(this);
  animation_finished.emit(name);
  if (!self) return;
  wake_waiters(name);
  // If a handler or a resumed waiter started or stopped playback, that choice wins and the queue
  // is left as it stands.
  if (!self || _generation != generation || _queue.empty()) return;
  const std::string next = _queue.front();
  // Removed before the signal and play() run, so that a handler sees the queue without the entry
  // about to start.
  _queue.erase(_queue.begin());
  animation_changed.emit(name, next);
  if (self) play(next);
}

void AnimationPlayer::wake_waiters(const std::string& name) {
  std::vector<Waiter> wake;
  std::erase_if(_waiters, [&](const PendingWait& w) {
    if (w.name != name) return false;
    wake.push_back(w.waiter);
    return true;
  });
  // Resumed only after the list is settled: a coroutine may wait again, which adds to _waiters, or
  // free the player. From here on only the local vector is used.
  for (const Waiter& w : wake) w.resume();
}

AnimationPlayer::FinishAwaiter AnimationPlayer::wait_finished(std::string_view name) {
  FinishAwaiter a;
  a.player = this;
  a.name = std::string(name.empty() ? std::string_view(_current) : name);
  return a;
}

// A paused, stopped or missing animation counts as not playing, so the wait ends at once and
// await_suspend() is never reached with a null player.
bool AnimationPlayer::FinishAwaiter::await_ready() const noexcept { return !player || !player->is_playing(name); }

void AnimationPlayer::copy_state_to(Node& copy) const {
  auto& other = static_cast<AnimationPlayer&>(copy);
  // Each animation is cloned, so rewriting tracks on the copy leaves this player's own unchanged.
  for (const auto& [name, anim] : _library) other.add_animation(name, std::make_shared<Animation>(*anim));
}

// Kept as a member because the destructor needs a scheduler for the remaining waiters, when the
// tree may no longer be reachable.
void AnimationPlayer::on_enter_tree() { _scheduler = &tree()->scheduler(); }

void AnimationPlayer::on_ready() {
  if (!_autoplay.empty()) play(_autoplay);
}

void AnimationPlayer::internal_process(double delta) {
  // Started during this frame: playback begins with the next one, like a tween.
  if (_first_step && _started_frame == tree()->frame()) return;
  advance(delta);
}

}  // namespace kelvari

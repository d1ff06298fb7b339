#pragma once
// Animations and the animation player.
//
// An `Animation` is data: a length, a loop flag and tracks. A value track
// writes one property of one node (path relative to the player's root node)
// from keyframes; a method track calls a registered method of its node when
// playback passes a key. Tracks are plain data and may be read and rewritten
// at run time (key times scaled, keys inspected).
//
// The `AnimationPlayer` node plays its named animations: play (a request for
// the animation already playing lets it continue), play backwards, queue,
// stop, seek with immediate apply, and a "RESET" rest pose. It emits
// `animation_finished(name)` at the end of a non-looping animation. Code that
// waits for an animation is always resumed: at its end, or when it is
// stopped, replaced, missing, or when the player is destroyed.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/easing.h"
#include "engine/scene/node.h"
#include "engine/scene/value.h"

namespace kelvari {

enum class TrackType { VALUE, METHOD };
// Nearest holds each key's value until the next key; Linear blends, with the
// key's transition shaping the blend towards the next key.
enum class Interpolation { NEAREST, LINEAR };

struct Keyframe {
  double time = 0.0;
  Value value;
  // Shapes the blend from this key to the next one.
  Trans trans = Trans::LINEAR;
  Ease ease = Ease::IN_OUT;
};

struct MethodKey {
  double time = 0.0;
  std::string method;
  Dict args = Dict::array();
};

struct Track {
  TrackType type = TrackType::VALUE;
  std::string path;      // node, relative to the player's root ("." for the root itself)
  std::string property;  // value tracks only
  Interpolation interpolation = Interpolation::LINEAR;
  bool enabled = true;
  std::vector<Keyframe> keys;          // value tracks, sorted by time
  std::vector<MethodKey> method_keys;  // method tracks, sorted by time

  // The value at `time` (monostate for a track without keys).
  Value sample(double time) const;
  double last_key_time() const;
  void sort_keys();
};

class Animation {
 public:
  double length = 1.0;
  bool loop = false;
  std::vector<Track> tracks;
  Dict meta = Dict::object();

  Track& add_value_track(std::string path, std::string property, Interpolation interpolation = Interpolation::LINEAR);
  Track& add_method_track(std::string path);
  // First track whose node path contains `fragment`; null when none.
  Track* find_track_by_path(std::string_view fragment);
};

class AnimationPlayer : public Node {
  KELVARI_NODE(AnimationPlayer, Node)

 public:
  AnimationPlayer();
  ~AnimationPlayer() override;

  // ---- Library ----
  void add_animation(const std::string& name, std::shared_ptr<Animation> animation);
  void remove_animation(const std::string& name);
  bool has_animation(std::string_view name) const;
  Animation* animation(std::string_view name) const;
  std::vector<std::string> animation_names() const;

  // ---- Playback ----
  // Plays `name` (the current one when empty). Asking for the animation that
  // is playing in the same direction lets it continue; anything else starts
  // from the beginning (the end when backwards). False for a missing name.
  bool play(std::string_view name = {}, double speed = 1.0, bool from_end = false);
  bool play_backwards(std::string_view name = {}) { return play(name, -1.0, true); }
  // Restarts `name` even when it is playing.
  bool play_from_start(std::string_view name);
  // Plays `name` once the current animation ends (at once when nothing plays).
  void queue(const std::string& name);
  void clear_queue() { _queue.clear(); }
  // Stops and rewinds (values stay where they are).
  void stop();
  void pause();
  // Jumps to `time`; with `update` the value tracks are applied at once.
  void seek(double time, bool update = true);
  // Applies the "RESET" animation's first frame at once, when there is one.
  bool apply_reset();

  bool is_playing() const { return _playing; }
  bool is_playing(std::string_view name) const { return _playing && _current == name; }
  const std::string& current_animation() const { return _current; }
  double current_position() const { return _position; }
  double current_length() const;
  double speed_scale() const { return _speed_scale; }
  void set_speed_scale(double s) { _speed_scale = s; }
  const std::string& autoplay() const { return _autoplay; }
  void set_autoplay(const std::string& name) { _autoplay = name; }
  // The node that track paths start from (default "..": the player's parent).
  const std::string& root_node() const { return _root_node; }
  void set_root_node(const std::string& path) { _root_node = path; }

  // Advances playback by `delta` seconds (what the frame loop does each frame).
  void advance(double delta);

  Signal<std::string> animation_started;
  Signal<std::string> animation_finished;
  Signal<std::string, std::string> animation_changed;  // (old, new) when the queue moves on

  // ---- Awaiting ----
  struct FinishAwaiter : CheckedAwait {
    AnimationPlayer* player = nullptr;
    std::string name;
    bool await_ready() const noexcept;
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      remember(h);
      player->_waiters.push_back({name, Waiter::of(h)});
    }
    void await_resume() const { check_resume(); }
  };
  // Resumes when `name` (the current animation when empty) stops playing for
  // any reason; at once when it is not playing.
  FinishAwaiter wait_finished(std::string_view name = {});

 protected:
  void on_enter_tree() override;
  void on_ready() override;
  void copy_state_to(Node& copy) const override;
  void internal_process(double delta) override;
  bool has_internal_process() const override { return true; }

 private:
  struct PendingWait {
    std::string name;
    Waiter waiter;
  };
  void start(const std::string& name, double speed, bool from_end);
  void apply_values(const Animation& anim, double time);
  // False when a call stopped this playback (or freed the player).
  bool fire_methods(const Animation& anim, double from, double to, bool include_from);
  void finish_current();
  void wake_waiters(const std::string& name);
  Node* root() const;

  std::vector<std::pair<std::string, std::shared_ptr<Animation>>> _library;
  std::vector<std::string> _queue;
  std::vector<PendingWait> _waiters;
  std::string _current;
  std::string _autoplay;
  std::string _root_node = "..";
  double _position = 0.0;
  double _speed = 1.0;
  double _speed_scale = 1.0;
  Scheduler* _scheduler = &Scheduler::main();
  uint64_t _generation = 0;
  uint64_t _started_frame = 0;  // changes whenever playback starts, stops or ends
  bool _playing = false;
  bool _paused = false;
  bool _first_step = false;
};

}  // namespace kelvari

/*
 * Holds the waits, keyframe building and focus wiring that popup widgets build on.
 */
#include "game/presentation/widgets/ranked/widget_motion.h"

namespace kelvari {

Task<> wait_seconds(SceneTree& tree, double seconds) {
  if (seconds <= 0) co_return;
  // The coroutine keeps the timer in a local, so it stays alive while the wait is suspended.
  std::shared_ptr<SceneTimer> timer = tree.create_timer(seconds);
  co_await timer->timeout.next();
}

void add_key(Track& track, double time, Value value, Trans trans, Ease ease) {
  Keyframe key;
  key.time = time;
  key.value = std::move(value);
  key.trans = trans;
  key.ease = ease;
  track.keys.push_back(std::move(key));
  // Sorting after each insert lets callers add keys in any time order.
  track.sort_keys();
}

std::shared_ptr<Animation> make_animation(double length) {
  auto animation = std::make_shared<Animation>();
  animation->length = length;
  return animation;
}

Task<> play_and_wait(AnimationPlayer& player, const std::string& name) {
  // When nothing started, there is no finish to wait for.
  if (!player.play_from_start(name)) co_return;
  co_await player.wait_finished(name);
}

void focus_stays(Control& control) {
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) control.set_focus_neighbor(s, ".");
  control.set_focus_next(".");
  control.set_focus_previous(".");
}

void focus_to(Control& from, Side side, const Control& to) { from.set_focus_neighbor(side, from.path_to(&to)); }

}  // namespace kelvari

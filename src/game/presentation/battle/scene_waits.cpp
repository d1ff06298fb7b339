/*
 * Plays a named scene animation and turns whatever would keep a waiter waiting into an immediate
 * false with a warning. The coroutine rules out the hopeless cases first, then starts playback and
 * sleeps until the player reports on that name; the plain function starts an animation and returns
 * without waiting.
 */
#include "game/presentation/battle/scene_waits.h"

#include <memory>

#include "engine/core/log.h"

namespace kelvari {

namespace {

void warn(const std::string& who, const std::string& name, const char* why) {
  log_warning(who, "animation '" + name + "' " + why + "; going on without it.");
}

}  // namespace

// Both strings are taken by value because the coroutine frame must keep them across the wait.
Task<bool> play_to_end(AnimationPlayer* player, std::string name, std::string who) {
  if (player == nullptr) {
    warn(who, name, "has no animation player to play it");
    co_return false;
  }
  const Animation* animation = player->animation(name);
  if (animation == nullptr) {
    warn(who, name, "is missing");
    co_return false;
  }
  if (animation->loop) {
    warn(who, name, "loops and would never end");
    co_return false;
  }
  if (!player->is_inside_tree()) {
    warn(who, name, "cannot play off the screen");
    co_return false;
  }
  // Whether this very playback reached its end, told apart from a stop or a
  // replacement, which wake the wait too.
  auto ended = std::make_shared<bool>(false);
  // Connected before playback starts, so an end reported straight away still sets the flag that is
  // read after the wait.
  ScopedConnection watch = player->animation_finished.connect([ended, name](const std::string& finished) {
    if (finished == name) *ended = true;
  });
  player->play_from_start(name);
  co_await player->wait_finished(name);
  if (!*ended) {
    warn(who, name, "stopped before its end");
    co_return false;
  }
  co_return true;
}

bool play_named(AnimationPlayer* player, const std::string& name, const std::string& who) {
  if (player == nullptr || !player->has_animation(name)) {
    warn(who, name, player == nullptr ? "has no animation player to play it" : "is missing");
    return false;
  }
  return player->play_from_start(name);
}

}  // namespace kelvari

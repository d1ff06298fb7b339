#pragma once
// EventOption: one option of a between-round event, as the run sees it. An
// event record lists its options in order, each naming an option class by
// script name with the settings authored for it; the player picks one.

#include <memory>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/core/task.h"
#include "game/model/behaviour_registry.h"

namespace kelvari {

class MonsterInstance;
class RunData;

class EventOption {
 public:
  virtual ~EventOption() = default;

  // The record's settings for this option, given right after construction.
  virtual void configure(const Dict& settings) { _settings = settings; }
  const Dict& settings() const { return _settings; }

  // Applies the chosen option to the run; `target` is the creature the option
  // was aimed at, when it asks for one.
  virtual void apply(RunData& run_data, std::shared_ptr<MonsterInstance> target);
  // Added to the player's maximum health for the rest of the run once chosen.
  virtual int get_player_hp_modifier();
  // Runs once, at the first shop opening after the option was chosen; only
  // options whose class overrides it are queued for it.
  virtual Task<void> on_shop_ready(RunData& run_data);

  bool implements_on_shop_ready() const;

 protected:
  Dict _settings = Dict::object();
};

using EventOptionRegistry = BehaviourRegistry<EventOption>;

}  // namespace kelvari

#define KELVARI_EVENT_OPTION_HOOKS(X) \
  X(apply)                            \
  X(get_player_hp_modifier)           \
  X(on_shop_ready)

KELVARI_DECLARE_HOOKS(kelvari::EventOption, KELVARI_EVENT_OPTION_HOOKS);

#define KELVARI_REGISTER_EVENT_OPTION(Class, script) KELVARI_REGISTER_BEHAVIOUR(::kelvari::EventOption, Class, script)

#pragma once
// EventOption: one option of a between-round event, as the run and the event
// screen see it. An event record lists its options in order, each naming an
// option class by script name with the settings authored for it; the player
// picks one, possibly aimed at one of their creatures.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/task.h"
#include "game/records/behaviour_registry.h"
#include "game/records/trinket_record.h"

namespace kelvari {

class MonsterCatalog;
class MonsterInstance;
class RunAccess;

// What an option's card shows as a tooltip: a creature, a trinket or nothing.
using EventReference = std::variant<std::monostate, std::shared_ptr<MonsterInstance>, TrinketRef>;

class EventOption {
 public:
  virtual ~EventOption() = default;

  // The record's settings for this option, given right after construction.
  virtual void configure(const Dict& settings);
  const Dict& settings() const { return _settings; }

  // The card's texts: the flavour line, the reward and both together.
  std::string flavor_description() const;
  std::string effect_description() { return _get_reward_description(); }
  std::string description();

  virtual std::string _get_reward_description();
  // Whether the player picks one of their creatures before the option applies.
  virtual bool requires_target();
  // Whether the picked creature may receive the option.
  virtual bool is_valid_target(const MonsterInstance& monster);
  // What the card shows and can inspect; a creature reference is made fresh.
  virtual EventReference get_reference();

  // Applies the chosen option to the run; `target` is the creature the option
  // was aimed at, when it asks for one.
  virtual void apply(RunAccess& run_data, std::shared_ptr<MonsterInstance> target);
  // Added to the player's maximum health for the rest of the run once chosen.
  virtual int get_player_hp_modifier();
  // Runs once, at the first shop opening after the option was chosen; only
  // options answering implements_on_shop_ready are queued for it.
  virtual Task<void> on_shop_ready(RunAccess& run_data);

  // By default: whether the class overrides on_shop_ready. An option made of
  // parts answers for its parts.
  virtual bool implements_on_shop_ready() const;
  // True for an option whose shop-ready work drops its own queue entry, so
  // the entry goes with the same save as the work.
  virtual bool consumes_own_queue_entry() const { return false; }

  // Problems of the authored settings against the content (unknown ids,
  // values out of range), each one line; the content checker reports them.
  virtual void check_settings(const MonsterCatalog& db, std::vector<std::string>& problems) const;

  // Builds an option from a record's option entry: its class, then its
  // settings. nullptr when the class is unknown.
  static std::shared_ptr<EventOption> make(std::string_view script, const Dict& settings);

  std::string flavor_text_key{};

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

/*
 * Supplies the default behaviour of an event option and builds options by script name. make
 * constructs the class and then configures it, and the defaults suit an option that needs no
 * target and has no shop-ready work.
 */
#include "game/model/event_option.h"

#include "engine/core/log.h"
#include "engine/core/translation.h"

namespace kelvari {

void EventOption::configure(const Dict& settings) {
  // Settings that are not an object become an empty one, so later lookups always work on an
  // object.
  _settings = settings.is_object() ? settings : Dict::object();
  flavor_text_key = dict_str(_settings, "flavor_text_key");
}

std::string EventOption::flavor_description() const { return flavor_text_key.empty() ? "" : tr(flavor_text_key); }

std::string EventOption::description() { return flavor_description() + " (" + _get_reward_description() + ")"; }

std::string EventOption::_get_reward_description() { return ""; }

bool EventOption::requires_target() { return false; }

bool EventOption::is_valid_target(const MonsterInstance&) { return true; }

EventReference EventOption::get_reference() { return std::monostate{}; }

void EventOption::apply(RunAccess&, std::shared_ptr<MonsterInstance>) {
  // The default leaves the run unchanged and only logs, so an option with an effect must override
  // it.
  log_error("", "Event reward not implemented.");
}

int EventOption::get_player_hp_modifier() { return 0; }

Task<void> EventOption::on_shop_ready(RunAccess&) { co_return; }

bool EventOption::implements_on_shop_ready() const {
  // A class without registered hooks answers false here.
  const HookSet<EventOption>* hooks = EventOptionRegistry::instance().hooks_for(*this);
  return hooks && hooks->contains("on_shop_ready");
}

void EventOption::check_settings(const MonsterCatalog&, std::vector<std::string>&) const {}

std::shared_ptr<EventOption> EventOption::make(std::string_view script, const Dict& settings) {
  auto option = make_behaviour<EventOption>(script);
  // Configuring after construction lets the virtual call reach the derived class's override.
  if (option) option->configure(settings);
  return option;
}

}  // namespace kelvari

#include "game/model/event_option.h"

#include "engine/core/log.h"

namespace kelvari {

void EventOption::apply(RunData&, std::shared_ptr<MonsterInstance>) { log_info("", "Event reward not implemented."); }

int EventOption::get_player_hp_modifier() { return 0; }

Task<void> EventOption::on_shop_ready(RunData&) { co_return; }

bool EventOption::implements_on_shop_ready() const {
  const HookSet<EventOption>* hooks = EventOptionRegistry::instance().hooks_for(*this);
  return hooks && hooks->contains("on_shop_ready");
}

}  // namespace kelvari

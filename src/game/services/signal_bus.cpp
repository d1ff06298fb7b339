/*
 * Builds the signal hub, its registry lookups and the drag payloads.
 */
#include "game/services/signal_bus.h"

#include "engine/core/services.h"
#include "game/model/monster_instance.h"

namespace kelvari {

// Locking the weak pointer yields null for a monster no shared_ptr owns, so nothing is emitted for
// it; otherwise the held reference keeps the monster alive during the emit.
SignalBus::SignalBus()
    : _species_relay(MonsterInstance::species_changed_anywhere().connect([this](MonsterInstance* const& monster) {
        // Only creatures someone holds are worth announcing.
        if (MonsterRef held = monster ? monster->weak_from_this().lock() : nullptr) monster_transformed.emit(held);
      })) {}

SignalBus& SignalBus::get() { return services().get<SignalBus>(); }

SignalBus* SignalBus::find() { return services().find<SignalBus>(); }

// Handlers run during the emit, so the local context outlives their use of the pointer and holds
// their answer when read.
bool SignalBus::emit_battle_entered() {
  Dict context = {{"needs_wait", false}};
  battle_entered.emit(&context);
  return dict_bool(context, "needs_wait");
}

Dict monster_drag_payload(const std::string& zone, int index, int sell_value) {
  return {{"type", "monster"}, {"zone", zone}, {"index", index}, {"value", sell_value}};
}

Dict shop_purchase_drag_payload(int index, bool is_monster, int cost) {
  return {{"type", "shop_purchase"}, {"index", index}, {"is_monster", is_monster}, {"cost", cost}};
}

}  // namespace kelvari

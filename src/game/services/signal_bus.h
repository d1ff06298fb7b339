#pragma once
// SignalBus: the game-wide hub of notifications. Emitters and listeners meet
// here without knowing each other: drag and drop, the tutorial, screen feedback,
// the run manager, connection and session handling. It holds no logic; handlers
// run synchronously in connection order during the emit, and a task can await
// the next emission of any signal (`co_await bus.tutorial_sequence_finished.next()`).

#include <memory>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/signal.h"

namespace kelvari {

class MonsterInstance;
using MonsterRef = std::shared_ptr<MonsterInstance>;

class SignalBus {
 public:
  // Relays every creature's change of species as monster_transformed.
  SignalBus();
  SignalBus(const SignalBus&) = delete;
  SignalBus& operator=(const SignalBus&) = delete;

  // The one instance, created at start-up (`services().create<SignalBus>()`).
  static SignalBus& get();
  static SignalBus* find();

  // Drag payload: {"type": "monster", "zone", "index", "value"} for a creature on
  // a board slot, {"type": "shop_purchase", "index", "is_monster", "cost"} for a
  // shop offer.
  Signal<Dict> drag_started;
  Signal<> drag_ended;
  Signal<int> shop_purchase_requested;                  // shelf index
  Signal<int, std::string, int> shop_purchase_to_slot;  // shelf index, zone, slot
  Signal<std::string, int> purchase_drag_target;        // zone, index
  Signal<double> impact_requested;                      // intensity
  Signal<> shop_entered;
  Signal<> shop_rerolled;
  // The context starts as {"needs_wait": false}; a listener that needs the
  // battle to wait sets "needs_wait" to true through the pointer.
  Signal<Dict*> battle_entered;
  Signal<> tutorial_sequence_finished;
  Signal<> tutorial_sequence_started;
  Signal<> tutorial_interaction_started;
  Signal<> tutorial_interaction_finished;
  Signal<> shiny_spawned;
  Signal<> item_bought;
  Signal<MonsterRef> monster_bought;
  Signal<> inspect_popup_opened;
  Signal<> shop_intro_started;
  Signal<> shop_sequence_started;
  Signal<> shop_sequence_finished;
  Signal<MonsterRef> inspect_spotlight_requested;
  Signal<> copy_available;
  Signal<> set_select_opened;
  Signal<> monster_sold;
  Signal<> trinket_reward_opened;
  Signal<MonsterRef> monster_transformed;
  Signal<> connection_degraded;
  Signal<> connection_restored;
  Signal<> session_popup_dismissed;
  Signal<> session_conflict;
  Signal<> profile_save_failed;
  // A local run save did not reach the disk (full disk, read-only folder); the
  // previous save is kept.
  Signal<> local_save_failed;
  Signal<> profile_refresh_failed;
  Signal<> resume_verification_failed;

  // Emits `battle_entered` with a fresh context and answers whether a listener
  // asked the battle to wait for the tutorial.
  bool emit_battle_entered();

 private:
  ScopedConnection _species_relay;
};

// Drag payload builders, so every emitter writes the same keys.
Dict monster_drag_payload(const std::string& zone, int index, int sell_value);
Dict shop_purchase_drag_payload(int index, bool is_monster, int cost);

}  // namespace kelvari

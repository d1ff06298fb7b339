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

  // Each signal says who sends it and who hears it. Those marked "screen to
  // come" are sent or heard by screens not built yet (the shop, battle and
  // trinket reward screens, the tutorial, the entry scene); they stay so those
  // screens meet here rather than reach into each other.

  // --- Drag and drop (board slots and shop offers). ---
  // Drag payload: {"type": "monster", "zone", "index", "value"} for a creature on
  // a board slot, {"type": "shop_purchase", "index", "is_monster", "cost"} for a
  // shop offer.
  Signal<Dict> drag_started;
  Signal<> drag_ended;
  // An item offer dropped on the buy zone; the shop screen buys it (screen to come).
  Signal<int> shop_purchase_requested;                  // shelf index
  Signal<int, std::string, int> shop_purchase_to_slot;  // shelf index, zone, slot
  Signal<std::string, int> purchase_drag_target;        // zone, index
  Signal<double> impact_requested;                      // intensity

  // --- The shop. ---
  // The shop screen on entry, before the round starts, and once it has faded
  // in; the tutorial holds its lessons during the intro (screen to come).
  Signal<> shop_intro_started;
  Signal<> shop_entered;
  // The shop screen locks and unlocks its interactions for a scripted
  // sequence; the tutorial holds its queue meanwhile (screen to come).
  Signal<> shop_sequence_started;
  Signal<> shop_sequence_finished;
  Signal<> shop_rerolled;
  Signal<> shiny_spawned;
  Signal<> item_bought;
  Signal<MonsterRef> monster_bought;
  Signal<> monster_sold;
  // An offer slot shows the merge glimmer; the tutorial's merge lesson hears it (screen to come).
  Signal<> copy_available;
  // The trinket reward's cards are shown and selectable; the tutorial explains
  // the first reward (screen to come).
  Signal<> trinket_reward_opened;

  // --- The battle. ---
  // The context starts as {"needs_wait": false}; a listener that needs the
  // battle to wait sets "needs_wait" to true through the pointer. The battle
  // screen sends it after its intro, the tutorial hears it (screen to come).
  Signal<Dict*> battle_entered;

  // --- Inspecting and the tutorial. ---
  Signal<> inspect_popup_opened;
  // The tutorial picks the creature whose board slot its inspect lesson marks (screen to come).
  Signal<MonsterRef> inspect_spotlight_requested;
  // The tutorial brackets a sequence of its messages, and a step that lets the
  // player act; the shop and battle screens hold and release their input
  // (screen to come; the set picker already waits for the sequence's end).
  Signal<> tutorial_sequence_started;
  Signal<> tutorial_sequence_finished;
  Signal<> tutorial_interaction_started;
  Signal<> tutorial_interaction_finished;
  Signal<> set_select_opened;

  // --- Creatures. ---
  Signal<MonsterRef> monster_transformed;

  // --- Connection, session and saves. ---
  Signal<> connection_degraded;
  Signal<> connection_restored;
  // The entry scene's recovery or connection popup was dismissed; the shop
  // screen unlocks itself (screen to come).
  Signal<> session_popup_dismissed;
  Signal<> session_conflict;
  Signal<> profile_save_failed;
  // A local run save did not reach the disk (full disk, read-only folder); the
  // previous save is kept.
  Signal<> local_save_failed;
  Signal<> profile_refresh_failed;
  // The title could not verify the run it was asked to resume; the entry
  // scene shows its cannot-connect popup (screen to come).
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

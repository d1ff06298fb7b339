/*
 * Exercises the signal hub through its service registration: plain handlers, listeners that write
 * an answer into the payload, coroutines waiting for an emission, and the relay of species
 * changes. Each test that needs a hub creates its own, so handlers from one test aren't heard in
 * the next. Emission is synchronous, which is why results are checked on the line right after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/task.h"
#include "game/database/content_tree.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/services/signal_bus.h"

using namespace kelvari;

TEST(SignalBus, HandlersRunInConnectionOrderDuringTheEmit) {
  auto& bus = services().create<SignalBus>();
  EXPECT_EQ(&SignalBus::get(), &bus);
  std::vector<std::string> heard;
  bus.shop_purchase_to_slot.connect([&](int index, const std::string& zone, int slot) {
    heard.push_back("first " + std::to_string(index) + zone + std::to_string(slot));
  });
  bus.shop_purchase_to_slot.connect([&](int, const std::string&, int) { heard.push_back("second"); });
  bus.shop_purchase_to_slot.emit(2, "team", 4);
  EXPECT_EQ(heard, (std::vector<std::string>{"first 2team4", "second"}));
  bus.monster_sold.emit();  // nobody listens: nothing happens
}

TEST(SignalBus, BattleEntryWaitsOnlyWhenAListenerAsks) {
  auto& bus = services().create<SignalBus>();
  EXPECT_FALSE(bus.emit_battle_entered());
  // A listener answers by writing into the Dict it is handed, since the signal itself returns
  // nothing. After the disconnect the reply is false again, so a request to wait doesn't carry
  // over to the next emission.
  auto c = bus.battle_entered.connect([](Dict* context) { (*context)["needs_wait"] = true; });
  EXPECT_TRUE(bus.emit_battle_entered());
  c.disconnect();
  EXPECT_FALSE(bus.emit_battle_entered());
}

namespace {
// Both parameters are references kept in the coroutine frame, so the hub and the counter must
// outlive the task.
Task<void> wait_for_tutorial(SignalBus& bus, int& stage) {
  stage = 1;
  co_await bus.tutorial_sequence_finished.next();
  stage = 2;
}
}  // namespace

TEST(SignalBus, ATaskResumesAtTheNextEmission) {
  auto& bus = services().create<SignalBus>();
  int stage = 0;
  // The body runs at once up to its first co_await, hence stage 1 before anything is emitted.
  Task<void> task = wait_for_tutorial(bus, stage);
  EXPECT_EQ(stage, 1);
  bus.tutorial_sequence_started.emit();
  // Another signal of the same hub doesn't wake the task.
  EXPECT_EQ(stage, 1);
  bus.tutorial_sequence_finished.emit();
  EXPECT_EQ(stage, 2);
}

TEST(SignalBus, DragPayloadsCarryTheirKeys) {
  // The whole JSON text is compared, so the order of the keys counts as well as their values.
  EXPECT_EQ(to_json(monster_drag_payload("team", 3, 5)), R"({"type":"monster","zone":"team","index":3,"value":5})");
  EXPECT_EQ(to_json(shop_purchase_drag_payload(1, true, 3)),
            R"({"type":"shop_purchase","index":1,"is_monster":true,"cost":3})");
}

TEST(SignalBus, RelaysChangesOfSpecies) {
  testkit::ContentTree tree;
  tree.put("game/monsters/species_data/a.json", testkit::ContentTree::species("ant", 1, {}));
  tree.put("game/monsters/species_data/b.json", testkit::ContentTree::species("bee", 1, {}));
  LogCapture quiet;
  const GameDatabase db(tree.root());
  auto& bus = services().create<SignalBus>();
  std::vector<MonsterRef> heard;
  bus.monster_transformed.connect([&](const MonsterRef& m) { heard.push_back(m); });
  auto ant = MonsterInstance::create(db.get_species_by_id("ant"));
  ant->change_species(db.get_species_by_id("bee"));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], ant);
  // Changing species must also work when no hub exists, so the hub is removed while the creature
  // lives on; the count stays at 1.
  services().destroy<SignalBus>();
  ant->change_species(db.get_species_by_id("ant"));  // no hub: nobody is called
  EXPECT_EQ(heard.size(), 1u);
}

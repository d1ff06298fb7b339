#pragma once
// Trinket tests run on the shipped content: a live run of the starter set
// through the run manager, a shop on it, and helpers to hold trinkets, place
// creatures on the board and the shelf, and fight a committed battle.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/run/run_keys.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/test_run_manager_fixture.h"
#include "game/shop/shop_manager.h"

namespace kelvari::trinkettest {

using Board = std::vector<std::pair<std::string, int>>;  // species id ("" for an empty slot), level

class TrinketPlay : public rmtest::RunManagerTest {
 protected:
  void SetUp() override {
    RunManagerTest::SetUp();
    _db = &services().create<GameDatabase>();
    Translation::instance().load();
    MonsterInstance::reset_wildcard_type_cache();
    started();
    run().gold = 100;
    open_shop();
  }
  void TearDown() override {
    _shop.reset();
    RunManagerTest::TearDown();
    _rm = nullptr;
  }

  RunData& run() { return *_rm->data(); }
  ShopManager& shop() { return *_shop; }
  void frames(double seconds = 0.5) { Scheduler::main().run_for(seconds, 10); }

  // A fresh shop on the live run, its shop-ready hooks run, as the shop screen opens it.
  void open_shop() {
    _shop = std::make_unique<ShopManager>(_rm->data());
    _shop->setup(run().seeds().current_seed);
    Task<void> ready = run().notify_shop_ready();
    frames();
  }
  void set_board(const Board& board) {
    for (MonsterRef& m : run().team) m = nullptr;
    for (MonsterRef& m : run().bench) m = nullptr;
    for (size_t i = 0; i < board.size(); ++i)
      if (!board[i].first.empty()) run().team[i] = monster(board[i].first, board[i].second);
    _rm->_update_monster_indices();
    run()._refresh_all_ongoing_passives();
  }
  // Replaces the creature slots of the shelf with these species and prepares them.
  void set_shelf(const std::vector<std::string>& species_ids) {
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) {
      const size_t slot = static_cast<size_t>(i);
      if (slot < species_ids.size())
        _shop->current_shop_items[slot] = monster(species_ids[slot]);
      else
        _shop->current_shop_items[slot] = std::monostate{};
    }
    run().shop_content = _shop->current_shop_items;
    run()._refresh_all_ongoing_passives();
  }
  MonsterRef shelf_at(int slot) {
    const auto* m = std::get_if<MonsterRef>(&_shop->current_shop_items[static_cast<size_t>(slot)]);
    return m ? *m : nullptr;
  }
  // Grants as a named grant (an event's or an item's), or as a gift.
  void give(const std::string& id, int copies = 1, bool from_gift = false) {
    for (int i = 0; i < copies; ++i) run().add_trinket(id, true, from_gift, from_gift);
  }
  int held(const std::string& id) const {
    const auto& ids = _rm->data()->trinkets().held;
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
  }
  RunRef battle_copy() { return run().duplicate_deep(RunData::CopyMode::BATTLE); }
  // Commits a battle fought on a copy, watches it and opens the next shop.
  void commit(bool won) {
    const RunRef copy = battle_copy();
    _rm->commit_battle(copy, {.won = won});
    _rm->finish_watched_battle();
  }
  void next_round() {
    run().pending_round_start = true;
    _rm->start_round_logic();
    open_shop();
  }

  std::unique_ptr<ShopManager> _shop;
};

}  // namespace kelvari::trinkettest

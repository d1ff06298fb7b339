#pragma once
// Helpers the items with behaviour of their own share: the run an execution
// acts on and the run manager's board operations when that run is live.

#include "game/model/item_effect.h"

namespace kelvari {

class RunManager;

namespace item_kit {

// The context's run, else the live run; nullptr without either.
RunAccess* run_of(const ItemContext& context);
// The run manager when `run` is its live run (board changes then go through it,
// so displays, merges and saves follow), else nullptr.
RunManager* manager_of(const RunAccess* run);
// Raises a creature one level, through the run manager when the run is live.
void level_up_once(RunAccess* run, const std::shared_ptr<MonsterInstance>& monster);
// Adds a creature to the board, through the run manager when the run is live.
void add_to_board(RunAccess* run, const std::shared_ptr<MonsterInstance>& monster, bool is_purchase);

}  // namespace item_kit
}  // namespace kelvari

#pragma once
// What a shelf slot holds, and what an item use is given. The run keeps its
// shelf in this form and item effects read it, so it sits below both.

#include <memory>
#include <variant>
#include <vector>

#include "game/records/item_record.h"

namespace kelvari {

class MonsterInstance;
class RunAccess;
class ShopAccess;

// What an item use is given: {"shop", "run_data", "is_echo"}.
using ItemContext = BasicItemContext<ShopAccess, RunAccess>;

// One shelf slot's content: nothing, a creature offer or an item offer.
using ShelfContent = std::variant<std::monostate, std::shared_ptr<MonsterInstance>, ItemRef>;
using ShelfContents = std::vector<ShelfContent>;

}  // namespace kelvari

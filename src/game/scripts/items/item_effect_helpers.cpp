// The ItemEffect helpers that look into a run: they live with the item
// scripts, above the run, so the model's base class stays below it.
#include <algorithm>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/model/item_effect.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/model/stat.h"

namespace kelvari {

// Gives item effects their view of a run: which creatures are owned, where they stand, which
// random generator to draw from, and how a buff or a berry is applied. _owned does the searching,
// and _owns_any and _indices_of reduce its result to a yes or no or to board positions. A null run
// counts as owning nothing.
std::vector<ItemEffect::Owned> ItemEffect::_owned(const RunAccess* run_data, const MonsterTest& test) {
  std::vector<Owned> out;
  if (!run_data) return out;
  const int team_size = static_cast<int>(run_data->team.size());
  // Indices cover team and bench as one sequence, and empty slots still take up a number: with six
  // team slots, bench slot 2 becomes 8.
  auto collect = [&](const MonsterList& list, int offset) {
    for (size_t i = 0; i < list.size(); ++i) {
      const MonsterRef& m = list[i];
      // An empty test lets each creature through and must not be called, so it is checked first.
      if (m && m->data && (!test || test(*m))) out.push_back({offset + static_cast<int>(i), m});
    }
  };
  collect(run_data->team, 0);
  collect(run_data->bench, team_size);
  return out;
}

bool ItemEffect::_owns_any(const RunAccess* run_data, const MonsterTest& test) {
  return !_owned(run_data, test).empty();
}

std::vector<int> ItemEffect::_indices_of(const std::vector<Owned>& owned) {
  std::vector<int> out;
  out.reserve(owned.size());
  for (const Owned& o : owned) out.push_back(o.index);
  return out;
}

bool ItemEffect::_shelf_has_monster(const ShelfContents& shop_items) {
  // An emptied slot holds no MonsterRef and a null one holds no creature; neither counts.
  return std::any_of(shop_items.begin(), shop_items.end(), [](const ShelfContent& c) {
    const auto* m = std::get_if<MonsterRef>(&c);
    return m && *m;
  });
}

Pcg32 ItemEffect::_get_item_rng(const ItemContext& context) {
  RunAccess* run = context.run_data;
  if (!run) {
    const LiveRunSource* source = services().find<LiveRunSource>();
    // The live run is the run manager's own mutable record; the source only
    // hands it out read-only because most callers just look.
    run = source ? const_cast<RunAccess*>(source->live_run()) : nullptr;
  }
  // Randomness comes from the run when there is one, the context's before the live one.
  if (run) return run->next_run_rng();
  Pcg32 fresh;
  // Two 32-bit draws form one 64-bit seed; the cast comes before the shift, as shifting a 32-bit
  // value by 32 is undefined.
  fresh.seed((static_cast<uint64_t>(unseeded_rng().next_u32()) << 32) | unseeded_rng().next_u32());
  return fresh;
}

void ItemEffect::_buff_with_icon(MonsterInstance& monster, const AssetPath& icon, const StatKey& stat, double amount) {
  // An empty icon path skips the notification but not the buff.
  if (!icon.empty()) monster.notify_item_used(icon);
  monster.add_permanent_buff(stat, amount);
}

std::string ItemEffect::_item_limit_up_text(int amount) {
  return tr("item.effect.item_limit_up", Dict{{"amount", amount}});
}

// --- Berries. ---

std::string BerryEffect::get_description() {
  return tr("item.effect.target_buff", Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(buff_stat, buff_amount)}}) +
         " " + _item_limit_up_text(1);
}

bool BerryEffect::execute(ItemContext& context) {
  RunAccess* run = context.run_data;
  if (!run) return true;
  if (!run->team.empty() && run->team[0] && run->team[0]->data)
    _buff_with_icon(*run->team[0], item_small_texture, buff_stat, buff_amount);
  _refund_item_use(*run);
  return true;
}

// Matches execute, which buffs the creature in the first team slot.
std::vector<int> BerryEffect::get_targeted_team_indices(RunAccess&) { return {0}; }

}  // namespace kelvari

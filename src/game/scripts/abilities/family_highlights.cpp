#include "game/scripts/abilities/family_highlights.h"

#include <algorithm>
#include <vector>

#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"

namespace kelvari {

namespace {

constexpr int TEAM = RunAccess::TEAM_SIZE;
static_assert(HIGHLIGHT_BOARD_SIZE == RunAccess::TEAM_SIZE + RunAccess::BENCH_SIZE);

bool in_list(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Calls f(index, creature) for each occupied board entry of the type that the
// hovered creature does not itself occupy.
template <class F>
void for_each_considered(const RunAccess& run, std::string_view my_zone, int my_slot_index, std::string_view type_id,
                         F&& f) {
  for (int i = 0; i < HIGHLIGHT_BOARD_SIZE; ++i) {
    const MonsterInstance* m = board_entry(run, i);
    if (!m || (i == my_slot_index && my_zone != "shop")) continue;
    if (!m->has_type(type_id)) continue;
    f(i, *m);
  }
}

}  // namespace

const MonsterInstance* board_entry(const RunAccess& run, int index) {
  if (index < 0) return nullptr;
  const auto at = static_cast<size_t>(index);
  if (index < TEAM) return at < run.team.size() ? run.team[at].get() : nullptr;
  const size_t bench_at = at - TEAM;
  return bench_at < run.bench.size() ? run.bench[bench_at].get() : nullptr;
}

SynergyIndices synergy_in_direction(const RunAccess& run_data, std::string_view my_zone, int my_slot_index,
                                    TargetDir dir) {
  SynergyIndices out;
  if (my_zone != "team") return out;
  for (int index : direction_indices(my_slot_index, dir))
    if (utils::is_team_slot(index) && index != my_slot_index && board_entry(run_data, index)) out.hard.push_back(index);
  return out;
}

SynergyIndices synergy_typed_neighbours(const MonsterInstance& me, const RunAccess& run_data, std::string_view my_zone,
                                        int my_slot_index, std::string_view type_id, bool include_self) {
  SynergyIndices out;
  const bool me_on_team = my_zone == "team";
  const bool global = has_global_targeting(me);
  auto add_self = [&] {
    if (me_on_team) out.hard.push_back(my_slot_index);
    if (my_zone == "bench") out.soft.push_back(my_slot_index);
  };
  bool self_added = !include_self || (my_zone != "team" && my_zone != "bench");
  for_each_considered(run_data, my_zone, my_slot_index, type_id, [&](int i, const MonsterInstance&) {
    if (!self_added && my_slot_index < i) {
      add_self();
      self_added = true;
    }
    const bool hard = me_on_team && i < TEAM && (global || utils::is_adjacent(my_slot_index, i));
    (hard ? out.hard : out.soft).push_back(i);
  });
  if (!self_added) add_self();
  return out;
}

SynergyIndices synergy_typed_in_direction(const RunAccess& run_data, std::string_view my_zone, int my_slot_index,
                                          std::string_view type_id, TargetDir dir) {
  SynergyIndices out;
  const std::vector<int> in_range = direction_indices(my_slot_index, dir);
  for_each_considered(run_data, my_zone, my_slot_index, type_id, [&](int i, const MonsterInstance&) {
    if (my_zone == "team" && i < TEAM && in_list(in_range, i))
      out.hard.push_back(i);
    else if (!type_id.empty())
      out.soft.push_back(i);
  });
  return out;
}

SynergyIndices synergy_typed_team(const RunAccess& run_data, std::string_view my_zone, int my_slot_index,
                                  std::string_view type_id) {
  SynergyIndices out;
  for_each_considered(run_data, my_zone, my_slot_index, type_id, [&](int i, const MonsterInstance&) {
    (my_zone == "team" && i < TEAM ? out.hard : out.soft).push_back(i);
  });
  return out;
}

}  // namespace kelvari

// The start phase: passive steps per side (copies of one trinket act as one
// step), then the units' battle-start actions by start priority, side and
// slot, each with its repeats, and steps injected by content in between. The
// watched run records each step into a StartBeat for the presentation.

#include <algorithm>
#include <deque>

#include "game/battle/battle_hooks.h"
#include "game/battle/battle_internal.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"
#include "game/run/run_keys.h"
#include "game/run/run_trinkets.h"

namespace kelvari {

namespace {

// Passives grouped by "kind:id" in the order of their first member; a passive
// without a source id always stands alone.
std::vector<std::vector<PassiveRef>> group_passives(const std::vector<PassiveRef>& passives) {
  // `groups` and `keys` run in parallel: a key belongs to the group at the same index, so a push
  // to one needs a push to the other. Trinkets a, b, a come out as two groups, {a, a} and {b}.
  std::vector<std::vector<PassiveRef>> groups;
  std::vector<std::string> keys;
  for (const PassiveRef& p : passives) {
    if (!p) continue;
    if (!p->source_id.empty()) {
      const std::string key = p->source_kind + ":" + p->source_id;
      auto it = std::find(keys.begin(), keys.end(), key);
      if (it != keys.end()) {
        groups[static_cast<size_t>(it - keys.begin())].push_back(p);
        continue;
      }
      keys.push_back(key);
    } else {
      keys.emplace_back();  // never matched: the empty id is not a key
    }
    groups.push_back({p});
  }
  return groups;
}

// Passives and the one-time bonus may ask for many repeats; a unit never takes
// more than a bounded number of start steps, so the start phase always ends.
int start_steps(const RunData& run, bool include_one_time) {
  // The sum starts from an int64_t, so the counts are added in 64 bits before the clamp narrows
  // them to int. The upper bound leaves room for the unit's own step plus MAX_START_REPEATS from
  // each of the two counts.
  const int64_t steps = int64_t{1} + run.get_start_of_battle_repeats() +
                        (include_one_time ? run.get_one_time_start_of_battle_repeats() : 0);
  return static_cast<int>(std::clamp<int64_t>(steps, 0, 1 + 2 * run_keys::MAX_START_REPEATS));
}

}  // namespace

void BattleSimulation::resolve_start_phase() {
  begin_start_phase(false);
  while (next_start_step()) {
  }
  finish_start_phase();
}

// Initialisation and the first buff refresh come before the new cursor is made, so a start ability
// requested from on_battle_initialized is not queued on it.
void BattleSimulation::begin_start_phase(bool record) {
  battle_hooks::dispatch_all(data->battle_units,
                             [&](BattleUnit& unit, Ability& ability) { ability.on_battle_initialized(*this, unit); });
  refresh_battle_buffs();
  _start_iter = std::make_unique<StartCursor>();
  _start_iter->record = record;
}

// Performs one step per call and returns its beat, or null once the phase is over or none is
// running. The order is side 0's passives, side 1's passives, then the units; `continue` re-reads
// the cursor after a change of side or phase.
StartBeatRef BattleSimulation::next_start_step() {
  while (_start_iter) {
    StartCursor& c = *_start_iter;
    if (c.phase == StartCursor::Phase::PASSIVES) {
      RunData& run = run_of(c.team);
      // A side's groups are built when its turn comes, so side 1's list is read after side 0's
      // passives have acted. The held trinkets are noted at the same moment, for the comparison at
      // the side's end.
      if (!c.groups_built) {
        c.groups = group_passives(run._passives_on_battle_start);
        c.group_pos = 0;
        c.trinkets_at_build = run.trinkets().held;
        c.groups_built = true;
      }
      if (c.group_pos < c.groups.size()) {
        // The group is copied and the position moved on before any passive runs, so the step does
        // not lean on the cursor's storage while content code is at work.
        const std::vector<PassiveRef> group = c.groups[c.group_pos++];
        return passive_step(c.team, group);
      }
      if (run.trinkets().held != c.trinkets_at_build)
        team_trinkets_updated.emit(c.team, run.trinkets().held, run.trinkets().used);
      if (c.team == 0) {
        c.team = 1;
        c.groups_built = false;
        continue;
      }
      refresh_battle_buffs();
      StartCursor& cur = *_start_iter;  // the refresh may not end the phase, but re-read anyway
      for (const BattleUnitRef& u : data->battle_units)
        if (u->ability_instance) cur.triggers.push_back(u);
      // A higher priority goes first whatever the side: priority 5 on side 1 acts before priority
      // 0 on side 0. Equal priorities go by side, then by lower slot.
      std::stable_sort(cur.triggers.begin(), cur.triggers.end(), [](const BattleUnitRef& a, const BattleUnitRef& b) {
        const int pa = a->get_start_priority();
        const int pb = b->get_start_priority();
        if (pa != pb) return pa > pb;
        if (a->team_id != b->team_id) return a->team_id < b->team_id;
        return a->slot_index < b->slot_index;
      });
      cur.phase = StartCursor::Phase::ABILITIES;
      continue;
    }
    if (c.phase == StartCursor::Phase::ABILITIES) {
      // Injected steps come before the current unit's remaining repeats. If A has two steps and
      // the first one injects B, the order is A, B, A.
      if (!c.injected.empty()) {
        auto [unit, repeat] = c.injected.front();
        c.injected.pop_front();
        return unit_step(unit, repeat);
      }
      if (c.steps_left <= 0) {
        c.current = nullptr;
        while (c.trigger_pos < c.triggers.size()) {
          const BattleUnitRef& u = c.triggers[c.trigger_pos++];
          // This is asked when the unit's turn comes, not when the list is sorted, so a unit
          // killed or silenced by an earlier step is passed over without a beat.
          if (u->is_dead() || u->is_silenced() || !u->ability_instance || !u->ability_instance->has_battle_start())
            continue;
          c.current = u;
          break;
        }
        if (!c.current) {
          c.phase = StartCursor::Phase::DONE;
          return nullptr;
        }
        c.steps_left = start_steps(run_of(c.current->team_id), true);
        c.next_repeat = 0;
      }
      --c.steps_left;
      const BattleUnitRef unit = c.current;
      return unit_step(unit, c.next_repeat++);
    }
    return nullptr;
  }
  return nullptr;
}

void BattleSimulation::finish_start_phase() {
  // The cursor goes first, so a start ability requested from here on is no longer queued. The
  // health snapshot follows the buff refresh because it has to see the refreshed units.
  _start_iter.reset();
  _capture.reset();
  _refresh_battle_ability_buffs();
  data->resnapshot_health(*_p1_run_data, *_p2_run_data);
  _flush_effects();
}

StartBeatRef BattleSimulation::passive_step(int team, const std::vector<PassiveRef>& group) {
  auto beat = std::make_shared<StartBeat>();
  const Passive& first = *group.front();
  // A passive without a kind counts as a trinket, which also sends it through the icon lookup
  // below.
  beat->source_kind = first.source_kind.empty() ? std::string(Passive::SOURCE_TRINKET) : first.source_kind;
  beat->source_id = first.source_id;
  beat->team_id = team;
  beat->copy_count = static_cast<int>(group.size());
  const bool record = _start_iter && _start_iter->record;
  if (record) begin_recording(*beat);
  RunData& run = run_of(team);
  for (const PassiveRef& p : group) p->on_battle_start(run, *this);
  if (record) end_recording(*beat);
  if (beat->source_kind == Passive::SOURCE_TRINKET)
    if (const GameDatabase* db = GameDatabase::find())
      if (TrinketRef t = db->get_trinket_by_id(beat->source_id)) beat->source_texture = t->icon;
  return beat;
}

StartBeatRef BattleSimulation::unit_step(const BattleUnitRef& unit, int repeat_index) {
  auto beat = std::make_shared<StartBeat>();
  beat->source_kind = "unit";
  beat->source_unit = unit;
  beat->team_id = unit->team_id;
  beat->repeat_index = repeat_index;
  beat->source_id = unit->data() ? unit->data()->id : "";
  const bool record = _start_iter && _start_iter->record;
  if (record) begin_recording(*beat);
  // The local shared_ptr keeps the ability alive even if its own action replaces the unit's
  // ability. Without a start action the beat is still returned, since null would end the phase.
  if (const std::shared_ptr<Ability> ability = unit->ability_instance; ability && ability->has_battle_start()) {
    beat->force_visible = ability->always_shows_start_cast();
    ability->on_battle_start(*this, *unit);
  }
  if (record) end_recording(*beat);
  return beat;
}

void BattleSimulation::run_battle_start_action(BattleUnit& unit, int times) {
  for (int i = 0; i < times; ++i)
    if (const std::shared_ptr<Ability> ability = unit.ability_instance; ability && ability->has_battle_start())
      ability->on_battle_start(*this, unit);
}

void BattleSimulation::execute_unit_start_ability(BattleUnit& unit, bool include_one_time_repeats) {
  if (!unit.ability_instance) return;
  const int n = start_steps(run_of(unit.team_id), include_one_time_repeats);
  // While the phase runs, the repeats are only queued, and next_start_step plays each one as a
  // step of its own.
  if (_start_iter) {
    for (int i = 0; i < n; ++i) _start_iter->injected.emplace_back(unit.shared_from_this(), i);
    return;
  }
  // Outside the phase all repeats share one beat, which is emitted only if it shows something.
  // With a capture already open, no second one is started and the actions simply run.
  if (record_relay_beats && !_capture) {
    auto beat = std::make_shared<StartBeat>();
    beat->source_kind = "unit";
    beat->source_unit = unit.shared_from_this();
    beat->team_id = unit.team_id;
    beat->source_id = unit.data() ? unit.data()->id : "";
    beat->force_visible = unit.ability_instance->always_shows_start_cast();
    begin_recording(*beat);
    run_battle_start_action(unit, n);
    end_recording(*beat);
    if (beat->is_visible()) start_relay_beat.emit(beat);
    return;
  }
  run_battle_start_action(unit, n);
}

}  // namespace kelvari

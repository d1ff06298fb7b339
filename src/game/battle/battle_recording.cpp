// Recording a start step for the presentation: a snapshot of every unit before
// the step, a few listeners during it, and a comparison afterwards. It only
// reads: no batch is opened and nothing is recalculated, so a recorded run and
// an unrecorded one stay identical.

#include <algorithm>

#include "game/battle/battle_internal.h"
#include "game/battle/battle_simulation.h"
#include "game/run/run_data.h"
#include "game/run/run_trinkets.h"

namespace kelvari {

namespace {

// The first three parts show whether something acted on the stat; the final value shows which way
// it went.
battle::StatTuple read_tuple(const BattleUnit& unit, const StatKey& key) {
  return {unit.source_monster->get_base_permanent_stat(key), unit.get_modifier_total(key),
          unit.get_base_stat_override(key), unit.get_stat(key)};
}

std::string species_id_of(const BattleUnit& unit) { return unit.data() ? unit.data()->id : ""; }

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Must run before the step changes anything, since the comparison knows only what is stored here.
// The listeners reach the snapshot through _capture, so it has to stay set while they are
// connected.
void BattleSimulation::begin_recording(StartBeat& beat) {
  _capture = std::make_unique<Capture>();
  Capture& c = *_capture;
  c.team = beat.team_id;
  const RunData& run = run_of(beat.team_id);
  c.trinkets = run.trinkets().held;
  c.used_trinkets = run.trinkets().used;
  c.units.reserve(data->battle_units.size());
  for (const BattleUnitRef& u : data->battle_units) {
    battle::UnitSnapshot s;
    s.unit = u;
    s.dead = u->is_dead();
    s.silenced = u->is_silenced();
    s.level = u->level();
    s.species_id = species_id_of(*u);
    // Keys are gathered first and read in a second loop, so no stat getter runs while
    // current_stats is being walked.
    for (const auto& [key, value] : u->source_monster->current_stats()) s.stats.emplace_back(key, battle::StatTuple{});
    for (auto& [key, tuple] : s.stats) tuple = read_tuple(*u, key);
    c.units.push_back(std::move(s));
  }
  // Indexes, not pointers: the snapshot list is not resized while recording.
  for (size_t i = 0; i < c.units.size(); ++i) {
    BattleUnit& u = *c.units[i].unit;
    // Remembers each stat once, however often it is buffed, so that a buff which leaves the
    // numbers unchanged can still be shown.
    c.links += u.buff_applied.connect([this, i](const StatKey& stat, double) {
      auto& heard = _capture->units[i].buffs_heard;
      if (!contains(heard, stat)) heard.push_back(stat);
    });
    c.links += u.source_monster->level_changed.connect([this, i](int) { _capture->units[i].level_heard = true; });
    c.links += u.source_monster->transform_started.connect([this, i] { _capture->units[i].transform_heard = true; });
  }
  // Units that join during the step have no snapshot, so they are reported as spawned and get no
  // target of their own.
  c.links += data->unit_spawned.connect([this](const BattleUnitRef& u) { _capture->spawned.push_back(u); });
  c.links += trinket_granted.connect([this](int, int, const std::string& id) { _capture->granted.push_back(id); });
}

// Does nothing unless a recording is open. Units on both sides are compared, but the bag check
// covers only the beat's own team.
void BattleSimulation::end_recording(StartBeat& beat) {
  if (!_capture) return;
  std::unique_ptr<Capture> capture = std::move(_capture);
  // The listeners use _capture, which is null after the move, so they are disconnected before
  // anything else happens.
  capture->links.clear();

  for (const battle::UnitSnapshot& s : capture->units) {
    const BattleUnit& u = *s.unit;
    StartBeatTarget target;
    // The first sign set wins. Knockout and silence are checked earlier and set -1, so a unit that
    // is silenced and also levels up stays negative.
    auto add_kind = [&](const char* kind, int sign) {
      target.kinds.emplace_back(kind);
      if (target.sign == 0) target.sign = sign;
    };
    if (u.is_dead() && !s.dead) {
      target.kinds.emplace_back("knockout");
      target.sign = -1;
    }
    if (u.is_silenced() && !s.silenced) {
      target.kinds.emplace_back("silence");
      target.sign = -1;
    }
    // The heard flags catch changes that the end state hides, such as a transform that ends on the
    // same species id.
    const bool levelled = u.level() > s.level || s.level_heard;
    const bool transformed = species_id_of(u) != s.species_id || s.transform_heard;
    if (levelled) add_kind("levelup", +1);
    if (transformed) add_kind("transform", +1);

    // A target never carries "stat" beside "levelup" or "transform"; the stat comparison is left
    // out for those units.
    if (!levelled && !transformed) {
      std::vector<std::pair<StatKey, battle::StatTuple>> keys = s.stats;
      for (const auto& stat : u.source_monster->current_stats()) {
        // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
        const StatKey& key = stat.first;
        const bool known = std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
        // A stat that first appeared during the step is compared with zeros, so one that now reads
        // 5 counts as raised by 5.
        if (!known) keys.emplace_back(key, battle::StatTuple{});
      }
      std::vector<StatKey> raised;
      std::vector<StatKey> lowered;
      for (const auto& [key, before] : keys) {
        const battle::StatTuple now = read_tuple(u, key);
        const bool heard = contains(s.buffs_heard, key);
        // A final value that moved without a buff heard or a change in base, modifiers or override
        // is not reported.
        const bool matters = heard || now.base_permanent != before.base_permanent ||
                             now.modifier_total != before.modifier_total || now.override_value != before.override_value;
        if (!matters) continue;
        double delta = now.final_value - before.final_value;
        // A shorter cooldown is an improvement, so its sign is flipped: 5 seconds down to 4 gives
        // +1 and lands in the raised list.
        if (key == Stat::COOLDOWN) delta = -delta;
        // A buff that was heard but moved nothing still counts as raised.
        if (delta > 0 || (delta == 0 && heard))
          raised.push_back(key);
        else if (delta < 0)
          lowered.push_back(key);
      }
      if (!raised.empty() || !lowered.empty()) {
        // When some stats rose and others fell, the rise sets the sign. The list follows the
        // target's final sign, so a unit already marked negative by a knockout or silence lists
        // its lowered stats.
        add_kind("stat", raised.empty() ? -1 : +1);
        target.stats = target.sign > 0 ? raised : lowered;
      }
    }
    if (target.kinds.empty()) continue;
    target.unit = s.unit;
    // One negative target is enough to turn the whole beat's animation into an attack.
    if (target.sign < 0) beat.cast_anim = "attack";
    beat.targets.push_back(std::move(target));
  }

  beat.spawned_units = std::move(capture->spawned);
  beat.granted_trinket_ids = std::move(capture->granted);
  const RunData& run = run_of(capture->team);
  // Compares the contents of both lists, so a trinket that moves from held to used counts even
  // when nothing was gained.
  beat.bag_changed = run.trinkets().held != capture->trinkets || run.trinkets().used != capture->used_trinkets;
}

}  // namespace kelvari

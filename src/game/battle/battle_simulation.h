#pragma once
// BattleSimulation: the deterministic battle engine. Given the run records of
// the two sides (team 0, the player, first) it builds a BattleData with one
// unit per occupied team slot, runs the start phase (battle-start effects of
// trinkets, trainers and creature abilities), then advances the fight in
// fixed ticks until one pool is empty. Abilities and passives change the fight
// through its services.
//
// Every battle is simulated twice on copies of the same boards with the same
// seed: the committed run (start phase in one call, then ticks back to back)
// and the watched run (stepwise start phase with recording, then ticks in
// real time). They must agree exactly, so:
//   - the only randomness is `rng`, seeded from team 0's current_seed; content
//     draws raw u32 values modulo the candidate count;
//   - every time, timer and amount is a plain double, accumulated exactly as
//     the tick does it (time += delta, timer -= delta);
//   - recording only reads: it opens no batch and causes no recalculation.
//
// Content sees the simulation as a BattleAccess (game/model/battle_access.h).
// Abilities may keep a std::weak_ptr to it (weak_from_this()); the committed
// creatures and their abilities live on in the run after the battle.

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/signal.h"
#include "game/battle/battle_data.h"
#include "game/battle/start_beat.h"
#include "game/model/battle_access.h"
#include "game/model/battle_unit.h"
#include "game/model/ongoing_reads.h"
#include "game/model/passive.h"
#include "game/run/run_data.h"

namespace kelvari {

enum class DamageKind { DIRECT, BURN, POISON, SHOCK, SUDDEN_DEATH };
// "" for a direct hit, else "burn", "poison", "shock" or "sudden_death".
std::string_view damage_kind_name(DamageKind kind);
// The kind of a name; a direct hit for any name that is no status.
DamageKind parse_damage_kind(std::string_view name);

class BattleSimulation final : public BattleAccess {
 public:
  // The fixed step, computed once so every run adds the very same value.
  static constexpr double TICK_DELTA = 1.0 / 30.0;
  static constexpr double SUDDEN_DEATH_TIME = 30.0;
  static constexpr double SUDDEN_DEATH_INTERVAL = 0.5;
  static constexpr double SUDDEN_DEATH_BASE_DMG = 8.0;
  static constexpr double SUDDEN_DEATH_DOUBLING_PERIOD = 3.0;
  static constexpr double SUDDEN_DEATH_COUNTDOWN = 5.0;
  static constexpr double MULTICAST_DELAY = 0.1;
  static constexpr double COOLDOWN_EPSILON = 0.000001;
  static constexpr double BURN_INTERVAL = 0.5;
  static constexpr double POISON_INTERVAL = 1.0;
  static constexpr double SHIELD_STATUS_DAMAGE_REDUCTION = 0.15;
  // The battle screen stops a committed run after this many ticks.
  static constexpr int MAX_TICKS = 100000;

  BattleSimulation();
  static std::shared_ptr<BattleSimulation> create() { return std::make_shared<BattleSimulation>(); }
  BattleSimulation(const BattleSimulation&) = delete;
  BattleSimulation& operator=(const BattleSimulation&) = delete;
  ~BattleSimulation() override;

  // --- Fields content reads directly. ---
  BattleDataRef data;
  Pcg32 rng;
  std::shared_ptr<RunData> _p1_run_data;
  std::shared_ptr<RunData> _p2_run_data;
  // Set on the watched run: battle-start re-runs outside the start phase are
  // recorded and announced as beats.
  bool record_relay_beats = false;
  // Units pass their creature's stats_changed, buff_applied and
  // transform_started on to their own signals, for views and recording.
  // Clear it before initialize when nothing will listen to the units (batch
  // runs): each link costs allocations per unit, and every emission through
  // one copies reference counts, which are atomic once threads exist.
  bool forward_creature_signals = true;

  // --- Signals. ---
  Signal<int, std::string> status_tick;                                                   // team, "burn" or "poison"
  Signal<int, std::vector<std::string>, std::vector<std::string>> team_trinkets_updated;  // team, ids, used ids
  Signal<int, int, std::string> trinket_granted;  // team, source slot, trinket id
  Signal<StartBeatRef> start_relay_beat;
  Signal<BattleUnitRef, BattleUnitRef> knockout_trail_requested;  // source, target

  // --- Set-up and start phase. ---
  void initialize(std::shared_ptr<RunData> run_data0, std::shared_ptr<RunData> run_data1);
  void resolve_start_phase();
  void begin_start_phase(bool record = false);
  // The next start step's beat, or nullptr once the phase is done.
  StartBeatRef next_start_step();
  void finish_start_phase();
  bool is_start_phase_running() const { return _start_iter != nullptr; }
  void execute_unit_start_ability(BattleUnit& unit, bool include_one_time_repeats = true) override;

  // --- Ticks, casts and effects. ---
  void update(double delta);
  // The committed run: ticks of TICK_DELTA until the battle is over or
  // `max_ticks` have run; answers the ticks run.
  int run_to_end(int max_ticks = MAX_TICKS);
  void trigger_cast_sequence(BattleUnit& unit) override;
  void queue_cast_sequence(BattleUnit& unit, int count) override;
  void schedule_forced_cast(BattleUnit& unit, double delay) override;
  void schedule_callback(std::function<void()> action, double delay) override;
  void apply_damage(int source_team, int target_team, double amount, DamageKind kind = DamageKind::DIRECT);
  // The kind by name: "" for a direct hit, "burn", "poison", "shock" or "sudden_death".
  void apply_damage(int source_team, int target_team, double amount, std::string_view kind);
  double apply_heal(int team_id, double amount);
  double apply_shield(int team_id, double amount);
  void add_status(int team_id, StatusType type, double amount) override;
  void add_status(int team_id, std::string_view type, double amount);
  int get_pending_cleanse(int team_id, StatusType type) const override;
  int get_pending_cleanse(int team_id, std::string_view type) const;
  void grow_health_pool(int team_id, double amount) override;
  void refresh_battle_buffs() override;
  void _refresh_battle_ability_buffs();
  void _flush_effects();

  // --- Knockouts, revives, spawns and grants. ---
  void silence_unit(BattleUnit& target) override;
  bool handle_unit_death(BattleUnit& target, BattleUnit* trail_source = nullptr) override;
  void revive_unit(BattleUnit& target) override;
  BattleUnitRef spawn_unit(int team_id, int slot_index, MonsterRef monster, bool persistent = true) override;
  void add_trinkets_to_team(int team_id, const std::vector<std::string>& trinket_ids,
                            BattleUnit* source_unit = nullptr) override;
  void add_trinket_to_team(int team_id, const std::string& trinket_id, BattleUnit* source_unit = nullptr);
  void announce_trinkets_gained(int team_id, int gained, const std::vector<std::string>& floater_ids,
                                BattleUnit* source_unit = nullptr) override;
  void fire_projectile(const BattleUnitRef& source, const BattleUnitRef& target, const std::string& projectile,
                       const std::string& impact) override;
  BattleUnitRef get_unit(int team_id, int slot_index) const override;

  // --- Queries. ---
  // The run record of a side (team 0: the player's).
  RunData& run_of(int team_id) const override { return team_id == 0 ? *_p1_run_data : *_p2_run_data; }
  bool is_set_up() const override { return data != nullptr; }
  bool is_over() const override { return data && data->battle_over; }
  double time_elapsed() const override { return data ? data->time_elapsed : 0.0; }
  const std::vector<BattleUnitRef>& units() const override;
  Pcg32& random() override { return rng; }
  // Content's reads are noted, so the buff refresh knows which stacks its pass read.
  int get_status(int team_id, StatusType type) const override {
    if (team_id == 0 || team_id == 1) _statuses_read |= 1u << status_bit(team_id, type);
    return data ? data->get_status(team_id, type) : 0;
  }
  double team_damage_dealt(int team_id) const override;
  int queued_casts_of(const BattleUnit& unit) const override;
  // The winner once the battle is over, else -1.
  int winner() const { return _winner; }
  // The "gold" rewards of the side's units summed and cut to a whole number:
  // what the battle screen pays into the player's run after the committed
  // battle, won or lost. Rewards of other kinds are not gold.
  int earned_gold(int team_id) const;
  bool full_refresh_owed() const { return _buffs_dirty; }
  bool ability_refresh_owed() const { return _abilities_dirty; }
  const std::vector<std::pair<BattleUnitRef, double>>& pending_triggers() const { return _pending_triggers; }
  size_t pending_callback_count() const { return _delayed_callbacks.size(); }

 private:
  struct DamageEntry {
    int source = -1;
    int target = 0;
    double amount = 0.0;
    DamageKind kind = DamageKind::DIRECT;
  };
  struct StatusChange {
    int team = 0;
    StatusType type = StatusType::BURN;
    int amount = 0;
  };
  struct StartCursor;
  struct Capture;

  void execute_single_cast(BattleUnit& unit, bool late = false);
  void run_cast_queue(double delta);
  void resolve_damage(const DamageEntry& entry);
  void queue_sudden_death_hit();
  void burn_tick();
  void poison_tick();
  void check_winner();
  void run_units_pass(double delta);
  template <class Entry, class Fire>
  void run_timers(std::vector<Entry>& list, double delta, Fire&& fire);
  CastEntry* first_entry_of(const BattleUnit& unit) const;

  StartBeatRef passive_step(int team, const std::vector<PassiveRef>& group);
  StartBeatRef unit_step(const BattleUnitRef& unit, int repeat_index);
  void begin_recording(StartBeat& beat);
  void end_recording(StartBeat& beat);
  void run_battle_start_action(BattleUnit& unit, int times);

  std::vector<std::pair<BattleUnitRef, double>> _pending_triggers;
  std::vector<std::pair<std::function<void()>, double>> _delayed_callbacks;
  std::vector<std::pair<int, double>> _fx_shields;
  std::vector<DamageEntry> _fx_damage;
  std::vector<StatusChange> _fx_status;
  std::vector<std::pair<int, double>> _fx_heals;
  // Storage the effect queues hand back after a flush (see _flush_effects).
  struct FlushSpares {
    std::vector<std::pair<int, double>> shields;
    std::vector<DamageEntry> damage;
    std::vector<StatusChange> status;
    std::vector<StatusChange> sums;
    std::vector<std::pair<int, double>> heals;
  };
  FlushSpares _flush_spares;
  EffectsSummary _summary_spare;
  double _sudden_death_tick_timer = 0.0;
  int _last_countdown_second = -1;
  bool _buffs_dirty = false;
  bool _abilities_dirty = false;
  int _winner = -1;

  // Reused storage of the tick, so a tick allocates nothing of its own.
  std::vector<CastEntry*> _queue_pass;
  std::vector<BattleUnit*> _late_casts;
  OngoingUnits _ongoing_scratch;
  std::vector<MonsterInstance*> _batch_spare;
  bool _refreshing = false;

  // What the last ongoing refresh read, unit by unit (see ongoing_reads.h):
  // while every ability's pass reads only the board's shape and that shape and
  // the ongoing buffs are as the refresh left them, a rerun would re-add the
  // same buffs in the same order, and the tick skips it. Passes that read
  // statistics also need the statuses as they were and, for every unit whose
  // statistics the pass read, the inputs those were built from.
  struct ShapeEntry {
    const BattleUnit* unit = nullptr;
    const Ability* ability = nullptr;
    const std::type_info* ability_class = nullptr;
    const MonsterInstance* creature = nullptr;
    uint64_t creature_id = 0;
    const void* species = nullptr;
    uint64_t ongoing_edits = 0;
    int level = 0;
    int team = 0;
    int slot = 0;
    bool dead = false;
    bool silenced = false;
    bool stats_read = false;
    uint64_t stat_inputs = 0;
    uint64_t modifier_edits = 0;
    bool operator==(const ShapeEntry&) const = default;
  };
  // The status stacks by status_bit, whether the battle was over, and which
  // stacks the pass read.
  struct StatusEntry {
    std::array<int, 6> stacks{};
    bool over = false;
    uint32_t read = 0;
  };
  static int status_bit(int team, StatusType type) { return team * 3 + static_cast<int>(type); }
  static ShapeEntry shape_of(const BattleUnit& unit);
  StatusEntry statuses_now() const;
  bool statuses_still(const StatusEntry& e) const;
  void note_refreshed_shape();
  bool ability_refresh_would_change_nothing() const;
  // Opens a refresh; the outermost one forgets whose statistics were read.
  void enter_refresh();
  std::vector<ShapeEntry> _refreshed_shape;
  StatusEntry _refreshed_statuses;
  // The widest reads of the passes the last refresh ran.
  OngoingReads _refreshed_reads = OngoingReads::EVERYTHING;
  int _refresh_depth = 0;
  mutable uint32_t _statuses_read = 0;

  std::unique_ptr<StartCursor> _start_iter;
  std::unique_ptr<Capture> _capture;
};

using BattleSimulationRef = std::shared_ptr<BattleSimulation>;

}  // namespace kelvari

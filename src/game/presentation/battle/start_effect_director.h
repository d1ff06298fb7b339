#pragma once
// StartEffectDirector: tells the start of a watched battle beat by beat. The
// watched simulation runs its start phase one step at a time; for each step
// the director shows who acted (the caster's animation, or a pop-up of the
// trinket's icon or the trainer's face above that side), flies a trail to
// every creature the step harmed (red, first, slower) or helped (white with a
// blue tail), and lets each creature's changes, knockout and debuff words
// show only when its trail arrives. During the battle it replays battle-start
// abilities that run again (relay beats) and draws a trail for each knockout
// one creature causes another.
//
// Every wait is a timer under the director and every sequence is bound to the
// director's current life: pausing the director (its process mode) freezes
// the timers, the pop-ups, its trails and the trinket floaters; `reset` and
// `cancel` end the life, so a sequence waiting on one of its timers unwinds as
// cancelled instead of staying suspended for good. A cancelled start phase
// never finishes the simulation's phase: the task awaiting it is cancelled too.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "engine/scene/canvas_item.h"
#include "game/battle/start_beat.h"

namespace kelvari {

class BattleSimulation;
class BattleView;
class MonsterVisual;
class SoundEffect;
class Timer;

class StartEffectDirector : public Node2D {
  KELVARI_NODE(StartEffectDirector, Node2D)

 public:
  // Positions are in the field's space: the director sits at the field's
  // centre, x = 0 between the sides, side 0 (the player) on the left.
  static constexpr Vec2 POP_POS{104.0, -124.0};  // side 1; side 0 mirrors x
  static constexpr int POP_Z = 50;
  static constexpr double POP_GROW = 0.15;
  static constexpr double POP_DRIFT = 0.6;
  static constexpr double POP_DRIFT_PX = 16.0;
  static constexpr double POP_ICON_PX = 32.0;
  static constexpr Vec2 POP_BADGE_INSET{-10.0, -14.0};
  static constexpr double TRAIL_TIME = 0.35;
  static constexpr double HARM_TRAIL_TIME = 0.6;
  static constexpr double TRAIL_STAGGER = 0.05;
  static constexpr double TRAIL_ARC_MIN = 10.0;
  static constexpr double TRAIL_ARC_MAX = 25.0;
  static constexpr double TRAIL_SAFETY = 1.5;
  static constexpr double CAST_LAUNCH_OFFSET = 0.12;
  static constexpr Vec2 TARGET_OFFSET{0.0, -12.0};
  static constexpr double GRANT_FLOATER_STAGGER = 0.2;
  static constexpr double SPAWN_POP_STAGGER = 0.1;
  static constexpr double CAST_ONLY_TAIL = 0.15;
  static constexpr double END_PAUSE = 0.5;
  static constexpr Color POP_LABEL_COLOUR{0.906, 0.906, 0.906, 1.0};
  static constexpr const char* BUFF_TRAIL = "start_buff";
  static constexpr const char* HARM_TRAIL = "start_harm";
  static constexpr const char* GAIN_SFX = "audio/sfx/trinket_gained.json";

  StartEffectDirector();
  ~StartEffectDirector() override;

  // Plays the whole start phase of `sim` on `view` (beginning the phase unless
  // the simulation already has). Cancelled by `cancel`: the task then ends as
  // cancelled without finishing the phase.
  Task<> play_start_phase(std::shared_ptr<BattleSimulation> sim, BattleView* view);
  // One beat of the start phase, on the view (the parent unless a start phase
  // named one); the phase holds every visual before it and releases after it.
  Task<> play_beat(StartBeatRef beat);
  // Stops a start phase and lets every held visual go.
  void cancel();
  // Drops trails, pop-ups and every pending wait.
  void reset();
  // Freezes or resumes the director, its trails and the trinket floaters.
  void set_paused(bool paused);
  // A battle-start ability run again during the battle.
  void play_relay_beat(const StartBeatRef& beat);
  // A harm trail to a creature another one knocked out.
  void play_knockout_trail(const BattleUnitRef& source, const BattleUnitRef& target);
  // Follows the simulation's relay beats and knockout trails while it lives.
  void connect_simulation(BattleSimulation& sim);

  // The scale of a pop-up's icon for a texture of that height.
  static double pop_icon_scale(double texture_height);
  // The pop-up position of a side, in the director's space.
  static Vec2 pop_position(int team_id);
  // The length of a beat's tail when it flies no trails.
  static double beat_tail(const StartBeat& beat);

  bool is_running() const { return _running; }
  bool is_paused() const { return _paused; }
  int pending_trails() const { return _pending_trails; }
  size_t pop_count() const;
  const std::vector<NodeRef<Node2D>>& pops() const { return _pops; }
  size_t owned_wait_count() const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  struct Target {
    StartBeatTarget record;
    bool released = false;
  };
  using TargetRef = std::shared_ptr<Target>;

  Task<> run_relay_beat(StartBeatRef beat);
  // A wait of `seconds` of the director's own time.
  Task<> wait(double seconds);
  void hold_all();
  void release_all();
  void release_target(const TargetRef& target);
  void fire_trail(Vec2 origin, const TargetRef& target, bool counted);
  void show_pop(const std::string& texture, Vec2 position, int copy_count);
  // The world origin of a beat's trails: its caster's visual, else its side's pop-up.
  Vec2 origin_of(const BattleUnitRef& unit, int team_id) const;
  MonsterVisual* visual_of(const BattleUnitRef& unit) const;
  BattleView* view() const;
  // The pop-up picture of a beat: the trinket's icon, or the trainer's face.
  static std::string beat_texture(const StartBeat& beat);

  std::shared_ptr<SoundEffect> _gain_sfx;
  NodeRef<BattleView> _view;
  bool _running = false;
  bool _paused = false;
  int _pending_trails = 0;
  std::vector<NodeRef<Node2D>> _pops;
  std::vector<NodeRef<Timer>> _timers;
  // Renewed by every reset: what waited under the old life unwinds.
  Lifetime _phase_life;
  ConnectionSet _sim_connections;
  // The current beat's counted trails have all landed, or its safety ran out.
  Signal<> _trails_settled;
  ScopedConnection _pause_connection;
};

}  // namespace kelvari

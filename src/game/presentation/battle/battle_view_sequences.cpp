// The opening and closing of a watched battle: trainer badges, the trainers'
// introduction, both teams entering one by one, and the end: the slow-motion
// knockout, the badge earned or the lives lost, the end-screen buttons and the
// choice between going on and watching again. However the end is left
// (finished, abandoned, or the view freed during the slow motion) the game
// runs at time scale 1 again with its music unmuffled.

#include <algorithm>

#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/battle/scene_waits.h"
#include "game/presentation/battle/trainer_badge.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/profile/display_name.h"
#include "game/records/glossary.h"

namespace kelvari {

// ---- Trainer badges ----

void BattleView::setup_trainer_badges(const TrainerRef& player_trainer, const TrainerRef& enemy_trainer) {
  _trainer_badges[0]->refresh(player_trainer, false);
  _trainer_badges[1]->refresh(enemy_trainer, true);
  // Kept hidden until show_trainer_badges slides them in during the creatures' entrance.
  for (BattleTrainerBadge* badge : _trainer_badges) badge->hide();
}

void BattleView::show_trainer_badges() {
  for (BattleTrainerBadge* badge : _trainer_badges) {
    badge->show();
    badge->slide_in();
  }
}

// ---- Intro ----

Task<> BattleView::play_battle_start_sequence(TrainerRef player_trainer, TrainerRef enemy_trainer,
                                              std::string p1_name, std::string p2_name) {
  // Ties the sequence to the view's lifetime before any wait, since each step after a wait touches
  // the view's members.
  co_await owned_by(lifetime());
  // A missing trainer leaves the portrait's current texture in place.
  if (player_trainer) _player_trainer->set_texture(player_trainer->full_sprite);
  if (enemy_trainer) _enemy_trainer->set_texture(enemy_trainer->full_sprite);
  // The opponent's name was typed by another player: cleaned, and shown as plain text.
  _player_name->set_text(clean_display_name(p1_name));
  _enemy_name->set_text(clean_display_name(p2_name));
  // The trainers' introduction has to end before play_monster_intro_sequence hides the creatures
  // and starts the transition.
  co_await play_to_end(_intro_player, "intro", "BattleView");
  co_await play_monster_intro_sequence();
}

// Reads the time from the animation, so the badges follow if the HUD slide is retimed: the last
// key of the first track whose path names the container. It gives 0 when the animation or such a
// track is missing.
double BattleView::top_hud_slide_end() const {
  const Animation* anim = _transition_player->animation("transition_in");
  if (!anim) return 0.0;
  for (const Track& track : anim->tracks)
    if (track.path.find("TopHUDContainer") != std::string::npos) return track.last_key_time();
  return 0.0;
}

// Predicts how long a team's tween in play_monster_intro_sequence runs, so the two formulas must
// change together. Empty slots do not count, and a team without creatures takes 0.
double BattleView::team_entrance_length(int team) const {
  int count = 0;
  double last_length = 0.0;
  for (const auto& ref : _visual_grid[static_cast<size_t>(team)])
    if (MonsterVisual* v = ref.get()) {
      ++count;
      last_length = v->get_entrance_length();
    }
  if (count == 0) return 0.0;
  // Each creature adds one stagger, and the last adds whatever its entrance and padding need
  // beyond its own. With a stagger of 0.2, three creatures and 0.5 for the last entrance with
  // padding, that is 0.4 + 0.2 + 0.3 = 0.9.
  return (count - 1) * ENTRANCE_STAGGER + ENTRANCE_STAGGER +
         std::max(0.0, last_length + ENTRANCE_TAIL_PAD - ENTRANCE_STAGGER);
}

Task<> BattleView::play_monster_intro_sequence() {
  co_await owned_by(lifetime());
  // Done before the transition starts, so no creature is seen ahead of its own entrance.
  for (MonsterVisual* visual : all_visuals()) visual->hide();
  _transition_player->play_from_start("transition_in");
  const double badges_at = top_hud_slide_end() + BADGE_ENTRY_DELAY;
  if (SceneTree* t = tree()) {
    // Runs beside the sequence instead of being awaited, so the creatures start after their half
    // second whenever the badges come in.
    auto timer = t->create_timer(badges_at);
    hold_connection(timer->timeout.connect([this] { show_trainer_badges(); }));
  }
  co_await wait_seconds(0.5);
  // One tween per team lets both sides enter at the same time while creatures within a team follow
  // one another.
  std::array<std::shared_ptr<Tween>, 2> entrances{};
  for (int team = 0; team < 2; ++team) {
    std::shared_ptr<Tween> tween;
    double last_length = 0.0;
    for (const auto& ref : _visual_grid[static_cast<size_t>(team)]) {
      MonsterVisual* visual = ref.get();
      if (!visual) continue;
      // Created at the first creature found, so an empty team leaves a null tween that the waiting
      // loop skips.
      if (!tween) tween = create_tween();
      // Captures the reference, not the pointer: the step runs later, and the creature may be gone
      // by then.
      tween->tween_callback([ref] {
        if (MonsterVisual* v = ref.get()) v->play_entrance_animation();
      });
      tween->tween_interval(ENTRANCE_STAGGER);
      last_length = visual->get_entrance_length();
    }
    // The last stagger already covers part of the final entrance, so only the rest is added, and
    // never a negative time.
    if (tween) tween->tween_interval(std::max(0.0, last_length + ENTRANCE_TAIL_PAD - ENTRANCE_STAGGER));
    entrances[static_cast<size_t>(team)] = tween;
  }
  // Waiting for them in turn takes as long as the longer one. The second may have finished during
  // the first wait, hence the validity test.
  for (const auto& tween : entrances)
    if (tween && tween->is_valid()) co_await tween->wait();
  for (MonsterVisual* visual : all_visuals()) visual->set_cd_bar_visible(true);
  restore_fast_forward();
  // Set last: until now handle_input ignores controller navigation, so no creature can be focused
  // while it is still entering.
  _nav_active = true;
}

// ---- End ----

void BattleView::restore_after_end() {
  // The flag makes this run once per ending, so the explicit call and the one from the Restore
  // guard do not reset things twice.
  if (!_end_guard_armed) return;
  _end_guard_armed = false;
  // The view may already have left its tree when this runs, and the time scale belongs to the
  // tree, so the current one stands in.
  SceneTree* t = tree() ? tree() : SceneTree::current();
  if (t) t->set_time_scale(1.0);
  if (AudioManager* audio = AudioManager::find()) audio->muffle_music(false);
}

void BattleView::on_end_button(bool wants_replay) {
  // Accepts one choice per end screen: presses before the buttons are ready, or after the first
  // choice, are ignored.
  if (!_awaiting_choice) return;
  _awaiting_choice = false;
  _choice_made = true;
  if (const InputManager* input = InputManager::find(); input && input->is_using_controller()) {
    _nav_active = false;
    set_battle_focus(nullptr);
  }
  // Stored before _choice_signal is emitted, because the waiting sequence reads it as soon as it
  // resumes.
  _choice_replay = wants_replay;
  endscreen_action_selected.emit(wants_replay);
  _choice_signal.emit();
}

// Returns one inset for both badges, the largest of three needs and never below 0: the player's
// badge must clear the hide button plus a gap, and reach the speech box's left edge; the enemy's
// right edge must come in to the box's right edge. With the box from 80 to 560, a player badge at
// 10 and an enemy badge ending at 630, the last two both ask for 70.
double BattleView::endscreen_badge_inset() const {
  const Rect2 hide = _hide->rect();
  const Rect2 speech = _dialogue->rect();
  const Vec2 player_rest = _trainer_badges[0]->position();
  const Rect2 enemy = _trainer_badges[1]->rect();
  double inset = hide.position.x + hide.size.x + ENDSCREEN_BADGE_GAP - player_rest.x;
  inset = std::max(inset, speech.position.x - player_rest.x);
  inset = std::max(inset, (enemy.position.x + enemy.size.x) - (speech.position.x + speech.size.x));
  return std::max(0.0, inset);
}

// Runs the whole ending and returns true if the player wants to watch again. It suspends at each
// wait and finally on the player's choice, which on_end_button delivers.
Task<bool> BattleView::play_battle_end_sequence(BattleEndContext context) {
  co_await owned_by(lifetime());
  AudioManager* audio = AudioManager::find();
  if (auto* anim = battle_animation(*_dialogue); anim && anim->has_animation("hide")) anim->play_from_start("hide");
  _dialogue->hide();
  for (TrinketBagUI* bag : _bags) bag->close();
  _ff_button->hide();
  _pause_button->hide();
  _play_controls_label->hide();
  // Places the trainer badges beneath whichever end widget lies lowest, so they cannot cover any
  // of the three.
  const int lowest = std::min({_badge_case->z_index(), _badge_counter->z_index(), _life_counter->z_index()});
  for (BattleTrainerBadge* badge : _trainer_badges) {
    badge->set_z_below(lowest);
    badge->set_hoverable(false);
  }
  // Armed before the time scale changes, so leaving at any later wait still finds something to
  // restore.
  _end_guard_armed = true;
  // A sequence given up on unwinds through here: the slow motion and the muffle end with it.
  struct Restore {
    // A reference that can come back empty, since the view itself may be gone when the destructor
    // runs.
    NodeRef<BattleView> view;
    ~Restore() {
      if (BattleView* v = view.get()) v->restore_after_end();
    }
  } restore{NodeRef<BattleView>(this)};
  if (audio) audio->muffle_music(false);
  _sandstorm->stop();
  for (MonsterVisual* visual : all_visuals()) {
    visual->set_cd_bar_visible(false);
    visual->set_shock_particles_emitting(false);
  }
  // The losing side falls: team 1 on a victory, team 0 on a defeat.
  for (MonsterVisual* visual : visible_visuals(context.is_victory ? 1 : 0)) visual->play_death_animation();

  _impact_player->play_from_start("impact");
  if (SceneTree* t = tree()) t->set_time_scale(SLOW_MOTION_SCALE);
  if (audio) {
    if (battle_end_sfx) audio->play(battle_end_sfx);
    audio->stop_music();
  }
  const Vec2 home{320, 180};
  // Pushes the camera toward the losing side and slightly up: on a victory the target is {350,
  // 170} plus the world offset, on a defeat {290, 170}.
  const Vec2 punch = Vec2{context.is_victory ? 30.0 : -30.0, -10.0} + _world_offset;
  {
    auto tween = create_tween();
    tween->set_parallel(true);
    tween->set_trans(Trans::CUBIC).set_ease(Ease::OUT);
    tween->tween_property(_camera, "zoom", Vec2{1.2 * _world_zoom, 1.2 * _world_zoom}, 0.2);
    tween->tween_property(_camera, "position", home + punch, 0.2);
  }
  // Measured on the real clock, since the slowed game time would stretch the wait itself.
  co_await wait_seconds(SLOW_MOTION_REAL_SECONDS, TimerOptions{Clock::REAL, true});
  if (SceneTree* t = tree()) t->set_time_scale(1.0);
  {
    auto tween = create_tween();
    tween->set_parallel(true);
    tween->set_trans(Trans::SINE).set_ease(Ease::OUT);
    tween->tween_property(_camera, "zoom", Vec2{_world_zoom, _world_zoom}, 0.5);
    tween->tween_property(_camera, "position", home + _world_offset, 0.5);
    // The camera must be back at its resting zoom and position before the result is shown over it.
    co_await tween->wait();
  }
  co_await wait_seconds(1.0);

  std::string message;
  if (context.is_victory) {
    Control* widget = context.is_endless ? static_cast<Control*>(_badge_counter) : static_cast<Control*>(_badge_case);
    // From here toggle_endscreen has a panel to hide and show.
    _active_endscreen_ui = widget;
    if (audio && win_stinger) audio->play_music(win_stinger);
    widget->show();
    // The win count in the context does not yet include this battle: with 4 wins before it, the
    // animation is played for 5.
    if (context.is_endless)
      _badge_counter->play_animation(context.current_wins + 1);
    else
      _badge_case->play_animation(context.current_wins + 1);
    // The signal is picked outside the co_await: a conditional's temporary awaiter is not kept safely there.
    Signal<>& shown = context.is_endless ? _badge_counter->animation_finished : _badge_case->animation_finished;
    co_await shown.next();
    co_await wait_seconds(0.5);
    message = tr("dialogue.battle_won") + "\n" +
              tr("dialogue.earned_badge", Dict{{"badge", Glossary::get_term(Term::BADGE)}});
  } else {
    _active_endscreen_ui = _life_counter;
    _life_counter->show();
    co_await _life_counter->play_lose_lives_animation(context.current_lives, context.lives_to_lose);
    message = tr("dialogue.battle_lost") + "\n" +
              tr("dialogue.lose_lives", Dict{{"life_loss", Glossary::get_lives_count_text(context.lives_to_lose)}});
  }
  // Measured and placed after the text is built, so the longer messages still fit above the
  // screen's bottom edge.
  show_speech(message, false);

  // An earlier end screen may have been left hidden, with the label still offering to show it.
  if (auto* label = _hide->get_node_as<Label>("Label")) label->set_text("ui.hide.button");
  {
    auto tween = create_tween();
    tween->set_parallel(true);
    for (Button* b : {_confirm, _hide, _replay, _stats}) {
      // Made transparent before being shown, so no button flashes at full strength ahead of its
      // fade.
      b->set_modulate({1, 1, 1, 0});
      b->show();
      tween->tween_property(b, "modulate", Color{1, 1, 1, 1}, 0.2);
    }
  }
  const double inset = endscreen_badge_inset();
  for (BattleTrainerBadge* badge : _trainer_badges) badge->move_in(inset);
  // A controller player lands on the way on.
  if (const InputManager* input = InputManager::find(); input && input->is_using_controller()) _confirm->grab_focus();

  // Cleared before choices are accepted, so an answer from an earlier ending cannot end the wait
  // below.
  _choice_made = false;
  _awaiting_choice = true;
  while (!_choice_made) co_await _choice_signal.next();
  const bool wants_replay = _choice_replay;

  for (Button* b : {_confirm, _hide, _replay, _stats}) {
    b->hide();
    b->set_modulate({1, 1, 1, 0});
  }
  // A replay needs the board clear. When going on, the message and the result stay up while the
  // transition covers them.
  if (wants_replay) {
    _dialogue->hide();
    if (_active_endscreen_ui) _active_endscreen_ui->hide();
  }
  if (audio) audio->fade_out_music(1.0);
  // Called here so the transition out already runs at normal speed; it disarms the guard, whose
  // own call then does nothing.
  restore_after_end();
  co_await play_to_end(_transition_player, "transition_out", "BattleView");
  co_return wants_replay;
}

}  // namespace kelvari

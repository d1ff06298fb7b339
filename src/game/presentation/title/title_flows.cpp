// The title's roads into play: the sign-in panel, continuing the saved run,
// a new run with its set choice and overwrite warning, and log-out.

#include <chrono>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/entry/entry_scene.h"
#include "game/presentation/title/title_state.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/run/run_data.h"
#include "game/services/pending_writes.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "TitleState";
// How far below its authored middle place the overwrite question goes.
constexpr double OVERWRITE_QUESTION_DROP = 110.0;

const char* yes_no(bool v) { return v ? "true" : "false"; }

// Milliseconds of the real clock, for the flows' log lines.
class Stopwatch {
 public:
  // The steady clock does not jump when the system time is set, so the measured waits cannot come
  // out negative.
  Stopwatch() : _start(std::chrono::steady_clock::now()) {}
  int64_t ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - _start).count();
  }

 private:
  std::chrono::steady_clock::time_point _start;
};

}  // namespace

// Locks the whole menu while a flow runs. A flow that ends back on the menu must unlock it, here
// or through restore_title_menu().
void TitleState::set_menu_buttons_disabled(bool disabled) {
  for (Button* b : _buttons) b->set_disabled(disabled);
  _hamburger_button->set_disabled(disabled);
  _leaderboard_button->set_disabled(disabled);
}

// ---- Sign-in ----

Button* TitleState::first_provider_button() {
  // Returns null when every provider is hidden or disabled, so callers enable the buttons before
  // they ask for one to focus.
  for (Button* b : _providers)
    if (b->visible() && !b->disabled()) return b;
  return nullptr;
}

void TitleState::set_provider_buttons_disabled(bool disabled) {
  for (Button* b : _providers) b->set_disabled(disabled);
}

void TitleState::show_sign_in_panel() {
  _login_status->set_text("");
  set_provider_buttons_disabled(false);
  _sign_in_panel->set_visible(true);
  if (controller_in_use())
    if (Button* b = first_provider_button()) b->grab_focus();
}

// Runs one sign-in attempt. A second press is taken while the browser is awaited: it cancels the
// older attempt and takes its place. The generation tells the attempts apart, so that only the
// latest one reports a failure.
Task<> TitleState::press_provider(SignInProvider provider) {
  // Each coroutine here first ties itself to this state's lifetime, because it goes on touching
  // members after its waits.
  co_await owned_by(lifetime());
  EntrySession* session = entry_session();
  SceneTree* t = tree();
  if (!session || !t) co_return;
  // A ticket sign-in cannot be given up; a browser that has not come back can.
  if (_login_running && !session->is_login_awaiting_browser()) co_return;
  // If the first press holds 1 and a second takes 2, the first sees the mismatch once its login
  // fails and leaves the status text and the buttons to the second.
  const uint64_t generation = ++_login_generation;
  set_provider_buttons_disabled(true);
  _login_status->set_text("ui.login.signing_in");
  // The older press clears _login_running once its login returns. Waiting for that keeps two
  // logins from overlapping. The check afterwards gives up if a still newer press came, or if the
  // older login succeeded after all and closed the panel.
  if (_login_running) {
    session->cancel_login();
    while (_login_running) co_await next_frame(&t->scheduler());
    if (generation != _login_generation || !_sign_in_panel->visible()) co_return;
  }
  _login_running = true;
  // Detached, since it has to run alongside the login awaited next.
  watch_login_wait(generation).detach();
  const bool signed_in = co_await session->login_with(provider);
  // Cleared before any generation check, because a newer press may be waiting on this flag.
  _login_running = false;
  // Success is tested before the generation, so a login that went through counts even when a later
  // press tried to cancel it.
  if (signed_in) {
    // Ends the watcher and silences any older press still unwinding.
    ++_login_generation;
    _sign_in_panel->set_visible(false);
    _needs_login = false;
    start_startup_checks();
    co_await reveal_after_checks(_checks_generation);
    co_return;
  }
  // An outdated attempt ends silently; the newer press now owns the status line and the buttons.
  if (generation != _login_generation) co_return;
  _login_status->set_text("ui.login.failed");
  set_provider_buttons_disabled(false);
}

// Polls once a frame and opens the provider buttons for another try when the browser wait has
// lasted the grace time. It ends when the login ends or a newer press raises the generation, and
// leaves the final button state to press_provider().
Task<> TitleState::watch_login_wait(uint64_t generation) {
  co_await owned_by(lifetime());
  EntrySession* session = entry_session();
  SceneTree* t = tree();
  if (!session || !t) co_return;
  bool window_open = false;
  bool waiting_seen = false;
  uint64_t wait_began = 0;
  while (_login_running && generation == _login_generation) {
    const bool waiting = session->is_login_awaiting_browser();
    // The clock starts when waiting begins and starts over if waiting stops and resumes. A wait
    // begun at tick 5000 opens the buttons on the first frame whose tick is at least 5000 plus the
    // grace.
    if (waiting && !waiting_seen) wait_began = t->ticks_msec();
    waiting_seen = waiting;
    const bool open = waiting && t->ticks_msec() - wait_began >= static_cast<uint64_t>(LOGIN_RETAP_GRACE_MSEC);
    // Acts on the change alone; otherwise the focus would be grabbed again on every frame and the
    // player could not move it.
    if (open != window_open) {
      window_open = open;
      set_provider_buttons_disabled(!open);
      _login_status->set_text(open ? "ui.login.waiting" : "ui.login.signing_in");
      if (open && controller_in_use())
        if (Button* b = first_provider_button()) b->grab_focus();
    }
    co_await next_frame(&t->scheduler());
  }
}

// ---- The menu ----

void TitleState::hide_menu(bool with_sidebars) {
  // The side bars leave only on request. A caller that asks for it also sets _sidebars_hidden,
  // from which restore_title_menu() knows to bring them back.
  _menu->set_visible(false);
  if (!with_sidebars) return;
  // The layout's clip takes the side bars out too.
  if (AnimationPlayer* p = player(); p && p->has_animation(MENU_HIDE)) {
    p->play_from_start(MENU_HIDE);
  } else {
    _bar_left->set_visible(false);
    _bar_right->set_visible(false);
  }
}

// The way back for every flow that hid the menu. The bars are made visible before the clip plays,
// because hide_menu() may have hidden them directly when it had no clip.
void TitleState::restore_title_menu() {
  set_menu_buttons_disabled(false);
  _menu->set_visible(true);
  if (_sidebars_hidden) {
    _bar_left->set_visible(true);
    _bar_right->set_visible(true);
    if (AnimationPlayer* p = player(); p && p->has_animation(MENU_SHOW)) p->play_from_start(MENU_SHOW);
  }
  _sidebars_hidden = false;
  focus_first_main_button_for_controller();
}

// Fades the music and the whole screen together. The real clock sets the pace, so slow frames skip
// steps instead of stretching the fade. The last pass writes alpha 0 before leaving the loop, so a
// caller whose next step fails must set the modulate back to white.
Task<> TitleState::fade_out() {
  co_await owned_by(lifetime());
  if (AudioManager* audio = AudioManager::find()) audio->fade_out_music(MUSIC_FADE_OUT_SEC);
  SceneTree* t = tree();
  if (!t) co_return;
  Scheduler& s = t->scheduler();
  const double began = s.time(Clock::REAL);
  for (;;) {
    const double k = std::min(1.0, (s.time(Clock::REAL) - began) / FADE_OUT_SEC);
    set_modulate({1, 1, 1, 1.0 - k});
    if (k >= 1.0) break;
    co_await next_frame(&s);
  }
}

// ---- Continue ----

Task<> TitleState::press_continue() {
  // Looks for the best save and shows its card. The peek answers first and the settle goes on in
  // the background; its result is awaited only when the peek found nothing.
  co_await owned_by(lifetime());
  EntryRuns* runs = entry_runs();
  if (!runs || _flow_running) co_return;
  _flow_running = true;
  set_menu_buttons_disabled(true);
  RunRef run = co_await runs->peek_best_save();
  runs->settle_title_session_in_background(run, "");
  // The settle may have gone offline and found the save on this device.
  if (!run) run = co_await runs->await_title_settle();
  // Released before the card shows, since confirm_saved_run() and cancel_saved_run() both refuse
  // to act while a flow runs.
  _flow_running = false;
  if (!run) {
    log_info(COMPONENT, "Continue: run disappeared since startup — hiding the button.");
    menu_button(MenuButton::CONTINUE).set_visible(false);
    set_menu_buttons_disabled(false);
    focus_first_main_button_for_controller();
    co_return;
  }
  _pending_save_data = run;
  _save_info->populate(*run);
  hide_menu(false);
  _save_info->show_popup(true);
  _save_info->confirm_button().set_disabled(false);
  _save_info->cancel_button().set_disabled(false);
  if (controller_in_use()) _save_info->confirm_button().grab_focus();
}

// Takes up the run on the card: wait for the settle, refresh the profile if online, verify the
// run, fade, then hand it over. Failures before the fade give the card back; a failure after it
// returns to the menu.
Task<> TitleState::confirm_saved_run() {
  co_await owned_by(lifetime());
  EntryRuns* runs = entry_runs();
  EntryProfile* profile = entry_profile();
  if (!runs || !_pending_save_data || _flow_running) co_return;
  // A second press while this one waits would take the run up twice.
  _flow_running = true;
  _save_info->confirm_button().set_disabled(true);
  _save_info->cancel_button().set_disabled(true);
  // Undoes the lock on the card, so the player can try again or cancel. The pending run is kept
  // for that.
  auto give_back = [this] {
    _flow_running = false;
    _save_info->confirm_button().set_disabled(false);
    _save_info->cancel_button().set_disabled(false);
  };
  // The settle may return another copy of the run, which then replaces the one first peeked; a
  // null result keeps the earlier one.
  if (RunRef settled = co_await runs->await_title_settle()) _pending_save_data = settled;
  // The entry scene shows the cannot-connect popup over the card for a failed re-read.
  if (runs->session_online() && profile && !co_await profile->refresh_profile_for_claim()) {
    give_back();
    co_return;
  }
  if (!co_await runs->verify_resume(_pending_save_data)) {
    if (SignalBus* bus = SignalBus::find()) bus->resume_verification_failed.emit();
    give_back();
    co_return;
  }
  _save_info->hide_popup();
  co_await fade_out();
  // Empties the member while the local reference keeps the run alive for the steps below.
  const RunRef run = std::exchange(_pending_save_data, nullptr);
  // The round driver takes the run up where it was left: its battle, the
  // trainer pick, a reward, an event, else the shop.
  const Dict opponent = run->pending_battle_opponent;
  // Returns the screen to open, or an empty name when the run was not taken up. The opponent is
  // read before this call, while the run is still as it was saved.
  const std::string screen = runs->continue_saved_run(run);
  if (screen.empty()) {
    log_warning(COMPONENT, "the saved run could not be taken up; back to the menu");
    // The card is already gone and the screen is transparent, so the fade is undone before the
    // menu returns.
    set_modulate({1, 1, 1, 1});
    _flow_running = false;
    restore_title_menu();
    co_return;
  }
  // On this path _flow_running stays set, so further presses are refused while the transition
  // runs. Only the battle screen is handed data.
  request_transition(screen,
                     screen == "battle" ? Dict{{"opponent_data", opponent}, {"is_resume", true}} : Dict::object());
}

// Ignored while confirm_saved_run() is at work, because that flow still reads the pending run
// after its waits.
void TitleState::cancel_saved_run() {
  if (_flow_running) return;
  _save_info->hide_popup();
  _pending_save_data = nullptr;
  restore_title_menu();
}

// ---- New run ----

void TitleState::press_new_run() {
  // With ranked play unlocked the player first picks a set; otherwise a casual run begins at once
  // with the fallback set. The buttons are locked before either road is taken.
  EntryProfile* profile = entry_profile();
  if (_flow_running) return;
  set_menu_buttons_disabled(true);
  if (profile && profile->is_ranked_unlocked()) {
    _sidebars_hidden = true;
    hide_menu(true);
    _set_select->open();
    return;
  }
  begin_new_run(false, SetSelectPopup::FALLBACK_SET_ID).detach();
}

// Finds out whether a saved run would be lost, then asks or starts. The set id is taken by value,
// because the coroutine outlives the call that started it.
Task<> TitleState::begin_new_run(bool ranked, std::string set_id) {
  co_await owned_by(lifetime());
  EntryRuns* runs = entry_runs();
  if (!runs || _flow_running) co_return;
  _flow_running = true;
  set_menu_buttons_disabled(true);
  // Stored in members because the start may come much later, from confirm_overwrite(), which
  // receives no arguments.
  _pending_new_run_ranked = ranked;
  _pending_new_run_set_id = set_id;
  const Stopwatch peek_time;
  RunRef saved = co_await runs->peek_best_save();
  runs->settle_title_session_in_background(saved, set_id);
  log_info(COMPONENT,
           "new run: peek " + std::to_string(peek_time.ms()) + " ms (online=" + yes_no(runs->session_online()) + ")");
  if (!saved) saved = co_await runs->await_title_settle();
  if (saved) {
    _pending_overwrite_save = saved;
    co_await show_overwrite_warning();
    // Released once the question stands, or its buttons would do nothing. Without a save the flag
    // stays set through start_run().
    _flow_running = false;
    co_return;
  }
  co_await start_run();
}

Task<> TitleState::show_overwrite_warning() {
  co_await owned_by(lifetime());
  const RunRef& saved = _pending_overwrite_save;
  _save_info->populate(*saved);
  // A ranked run already in endless mode gets the casual wording.
  const bool costs_rank = saved->is_ranked && !saved->is_endless_mode;
  _overwrite->set_message(costs_rank ? "ui.overwrite_ranked_confirmation" : "ui.overwrite_casual_confirmation");
  // Low on the screen, so the card fits above it.
  _overwrite->set_offset(SIDE_TOP, _overwrite->offset(SIDE_TOP) + OVERWRITE_QUESTION_DROP);
  _overwrite->set_offset(SIDE_BOTTOM, _overwrite->offset(SIDE_BOTTOM) + OVERWRITE_QUESTION_DROP);
  _overwrite->confirm_button().set_disabled(false);
  _overwrite->cancel_button().set_disabled(false);
  hide_menu(false);
  // Awaited before the card is shown, because the card's place is worked out from the question's
  // final position.
  co_await _overwrite->keep_on_screen();
  // The card sits above the question, its buttons left to the question.
  _save_info->show_popup(false, _overwrite->position().y - OVERWRITE_POPUP_GAP);
  _overwrite->show_popup();
  if (controller_in_use()) _overwrite->confirm_button().grab_focus();
}

// Gives up the saved run and starts the new one. The order matters: the settle finishes first,
// then the rank change is played, then the abandonment is noted, and only then does start_run()
// claim the profile.
Task<> TitleState::confirm_overwrite() {
  co_await owned_by(lifetime());
  EntryRuns* runs = entry_runs();
  EntryProfile* profile = entry_profile();
  if (!runs || !_pending_overwrite_save || _flow_running) co_return;
  // A second press while the settle or the claim runs would start two runs.
  _flow_running = true;
  _overwrite->confirm_button().set_disabled(true);
  _overwrite->cancel_button().set_disabled(true);
  _overwrite->hide_popup().detach();
  _save_info->hide_popup();
  const Stopwatch settle_time;
  // The result is dropped on purpose: the run given up is the one the player was asked about, and
  // only the end of the settle matters here.
  co_await runs->await_title_settle();
  log_info(COMPONENT, "new run: settle waited " + std::to_string(settle_time.ms()) +
                          " ms (online=" + yes_no(runs->session_online()) + ")");
  // Clears the pending save but keeps the run alive for the rank change and the journal entry.
  const RunRef abandoned = std::exchange(_pending_overwrite_save, nullptr);
  if (abandoned->is_ranked) co_await play_abandoned_rank_change(abandoned);
  // Journaled, so the run begun online is settled as abandoned once back online.
  if (!abandoned->offline_origin && !runs->session_online() && profile)
    profile->note_run_abandoned_offline(abandoned->run_id);
  co_await start_run();
}

// Refused once confirm_overwrite() has begun, since that flow still needs the pending save. The
// hiding is detached because this is no coroutine and cannot wait.
void TitleState::cancel_overwrite() {
  if (_flow_running) return;
  _overwrite->hide_popup().detach();
  _save_info->hide_popup();
  _pending_overwrite_save = nullptr;
  restore_title_menu();
}

// Applies the cost of the abandoned run to the profile and shows it. Each part is awaited, so
// start_run() does not begin until the player has seen them all. An empty change means there is
// nothing to show.
Task<> TitleState::play_abandoned_rank_change(RunRef run) {
  co_await owned_by(lifetime());
  EntryProfile* profile = entry_profile();
  EntryRuns* runs = entry_runs();
  if (!profile) co_return;
  const Dict change = profile->apply_abandoned_ranked_run(run);
  if (!change.is_object() || change.empty()) co_return;
  // The master rank is fetched before the popup plays, and only when online.
  if (dict_str(change, "new_tier") == "master" && runs && runs->session_online())
    co_await profile->refresh_master_rank();
  _rank_change->set_visible(true);
  co_await _rank_change->play(change);
  _rank_change->set_visible(false);
  co_await draw_rank_icon();
  co_await play_announcements(_checks_generation);
  // Read after the announcements, so the dot and the menu mark reflect the state they leave
  // behind.
  const bool unseen = profile->has_unseen_badge_cases();
  notification_dot().set_visible(unseen);
  hamburger_menu().set_collection_notification(unseen);
}

// Claims the profile, fades out and starts the run. Both callers arrive with _flow_running set,
// and each failure clears it before going back to the menu; on success it stays set through the
// transition.
Task<> TitleState::start_run() {
  co_await owned_by(lifetime());
  EntryRuns* runs = entry_runs();
  EntryProfile* profile = entry_profile();
  // Copied before the waits, so the run starts with the values it was claimed for.
  const std::string set_id = _pending_new_run_set_id;
  const bool ranked = _pending_new_run_ranked;
  // Without a profile there is nothing to claim, and the start goes ahead.
  bool claimed = true;
  if (profile) claimed = co_await profile->claim_profile_for_new_run(set_id);
  if (!claimed) {
    // The entry scene shows the cannot-connect popup for the refusal.
    _flow_running = false;
    restore_title_menu();
    co_return;
  }
  if (AudioManager* audio = AudioManager::find())
    if (auto sfx = audio->sound_effect(GAME_START_SFX)) audio->play(sfx);
  co_await fade_out();
  // Comes after the fade, so unlike a refused claim this failure must also restore the modulate.
  if (!runs || !runs->start_new_run(ranked, set_id)) {
    log_warning(COMPONENT, "the new run did not start; back to the menu");
    set_modulate({1, 1, 1, 1});
    _flow_running = false;
    restore_title_menu();
    co_return;
  }
  request_transition("trainer_select");
}

// ---- Log-out ----

void TitleState::ask_log_out() {
  // The menu stays in view behind the question but disabled, so cancel_log_out() has only to
  // enable it again.
  _hamburger->close_silent();
  set_main_buttons_focusable(true);
  set_menu_buttons_disabled(true);
  _log_out->set_message("ui.log_out_confirmation");
  _log_out->confirm_button().set_disabled(false);
  _log_out->cancel_button().set_disabled(false);
  _log_out->show_popup();
  if (controller_in_use()) _log_out->confirm_button().grab_focus();
}

void TitleState::cancel_log_out() {
  if (_flow_running) return;
  _log_out->hide_popup().detach();
  set_menu_buttons_disabled(false);
  focus_first_main_button_for_controller();
}

// Writes out what is pending, ends the session and rebuilds the screens, in that order: once
// logout() has run, the pending writes would have lost their session.
Task<> TitleState::log_out() {
  co_await owned_by(lifetime());
  if (_flow_running) co_return;
  _flow_running = true;
  _log_out->confirm_button().set_disabled(true);
  _log_out->cancel_button().set_disabled(true);
  // A name just entered or a settlement on its way goes with the session it belongs to.
  if (PendingWrites* writes = services().find<PendingWrites>()) co_await writes->flush();
  if (EntrySession* session = entry_session()) session->logout();
  // Every screen and popup anew; the single instances stay.
  for (Node* n = parent(); n; n = n->parent())
    if (auto* scene = dynamic_cast<EntryScene*>(n)) {
      // Climbs to the nearest EntryScene and returns right after the reload, which replaces this
      // screen too, so no member may be touched past this point.
      scene->reload();
      co_return;
    }
}

}  // namespace kelvari

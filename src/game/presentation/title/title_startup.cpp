// The title's start-up checks, their blocks and retry, the reveal after them
// with its watchdog, the display-name prompt and the start-up announcements.

#include "engine/core/log.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/entry/connection_loss_layer.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/title/title_state.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/name_entry_prompt.h"
#include "game/run/data_provider.h"
#include "game/run/run_data.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "TitleState";

// The blanks are compared by value, so a byte of 0x80 or more, as in a multi-byte UTF-8 character,
// is never taken for one.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A server's text: blanks off both ends, at most `max_chars` characters (never
// cutting one in two).
std::string server_text(const std::string& text, size_t max_chars) {
  // b and e become the trimmed range. For text made only of blanks they meet, the result is empty,
  // and the maintenance branch uses the game's own message.
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  size_t end = b, chars = 0;
  while (end < e && chars < max_chars) {
    const auto lead = static_cast<unsigned char>(text[end]);
    // The lead byte gives the length of a UTF-8 character: 0xC3 shifted right by 5 is 0x6, so "é"
    // takes 2 bytes and counts as one character. With max_chars 2, "añb" gives "añ", which is 3
    // bytes. A byte that fits no pattern counts as a character of its own.
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
    // A sequence cut short at the end of the text is held to the bytes that are there, so end
    // never passes e.
    if (end + len > e) len = e - end;
    end += len;
    ++chars;
  }
  return text.substr(b, end - b);
}

const char* yes_no(bool v) { return v ? "true" : "false"; }

}  // namespace

// A second call does nothing until retry resets the flag. Each new round raises the generation, by
// which coroutines of an earlier round notice that they are out of date.
void TitleState::start_startup_checks() {
  if (_startup_checks_started) return;
  _startup_checks_started = true;
  run_startup_checks(++_checks_generation).detach();
}

// A title that is not empty is what marks the start as blocked, so a caller must not pass an empty
// one. The update and recovery flags are not touched here; callers set them after this call.
void TitleState::block(std::string title, std::string message, bool server_text_body) {
  _block_reason_title = std::move(title);
  _block_reason_message = std::move(message);
  _block_message_is_server_text = server_text_body;
}

void TitleState::block(MessageKeys keys) { block(keys.title, keys.body); }

void TitleState::clear_block() {
  _block_reason_title.clear();
  _block_reason_message.clear();
  _block_message_is_server_text = false;
  _block_is_update_required = false;
  _block_is_session_recovery = false;
}

// Runs in a fixed order: probe, profile read, choice of a block, session, save, menu. After an
// awaited result that later steps depend on, superseded() is asked again, because a retry may have
// begun a newer round in the meantime.
Task<> TitleState::run_startup_checks(uint64_t generation) {
  co_await owned_by(lifetime());
  EntryRuns* runs = entry_runs();
  EntryProfile* profile = entry_profile();
  EntrySession* session = entry_session();
  SceneTree* t = tree();
  auto now_ms = [t] { return t ? static_cast<int64_t>(t->ticks_msec()) : 0; };
  // A retry started the checks afresh: this start's findings are no one's.
  auto superseded = [this, generation] { return generation != _checks_generation; };

  // With boot already found unreachable, probe_ok stays false and the code goes straight to the
  // offline attempt instead of waiting for a second probe.
  const bool boot_unreachable = runs && runs->take_boot_unreachable();
  bool probe_ok = false;
  bool profile_loaded = false;
  Dict probe = Dict::object();
  if (!boot_unreachable) {
    DataProvider* provider = runs ? runs->data_provider() : nullptr;
    const int64_t probe_start = now_ms();
    if (provider)
      probe = co_await provider->check_connectivity();
    else
      probe["ok"] = true;
    if (superseded()) co_return;
    // An answer without "ok" counts as reachable, and so does having no provider at all.
    probe_ok = dict_bool(probe, "ok", true);
    const int64_t probe_ms = now_ms() - probe_start;
    const int64_t read_start = now_ms();
    if (probe_ok && profile) {
      profile_loaded = co_await profile->initialize_user();
      if (superseded()) co_return;
    }
    log_info(COMPONENT, "startup checks: probe " + std::to_string(probe_ms) + " ms (ok=" + yes_no(probe_ok) +
                            "), profile read " + std::to_string(now_ms() - read_start) +
                            " ms (ok=" + yes_no(profile_loaded) + ")");
  } else {
    log_info(COMPONENT, "startup checks: boot race found nothing reachable; probe and profile read skipped");
  }

  // The block, first match wins.
  if (!probe_ok) {
    // Being unreachable is not yet a block: if an offline session begins, the title stays empty
    // and the menu is prepared for offline play.
    if (!runs || !runs->begin_offline_session(runs->offline_set_id())) block(messages::CANNOT_CONNECT);
  } else if (dict_bool(probe, "maintenance", false)) {
    const std::string message = server_text(dict_str(probe, "message"), SERVER_MESSAGE_MAX_CHARS);
    if (message.empty())
      block("ui.maintenance.title", "ui.maintenance.default_body");
    else
      block(tr("ui.maintenance.title"), message, true);
  } else if (dict_bool(probe, "update_required", false)) {
    block("ui.update_required.title", "ui.update_required.body");
    _block_is_update_required = true;
  } else if (!profile_loaded) {
    // One more read of the profile before giving up, since the probe has just shown that the
    // server answers.
    if (profile) profile_loaded = co_await profile->initialize_user();
    if (superseded()) co_return;
    if (!profile_loaded) block(messages::CANNOT_CONNECT);
  }
  const bool blocked = !_block_reason_title.empty();
  const bool recovery = session && session->is_recovery_needed();

  // A retry after an earlier offline fallback goes back online.
  if (!blocked && profile_loaded && probe_ok && runs && !runs->session_online() && !recovery)
    runs->begin_online_session();

  if (!blocked) {
    // Detached, so that a slow rank lookup does not hold up the save or the menu.
    draw_rank_icon().detach();
    RunRef save;
    if (runs) save = co_await runs->peek_best_save();
    if (superseded()) co_return;
    prepare_menu_for(save);
  } else {
    // Cleared before update_leaderboard_button, which reads this flag to decide whether the button
    // shows.
    _rank_icon_shown = false;
    rank_icon().set_visible(false);
    update_leaderboard_button();
  }

  // Recovery blocks only if the offline session without sign-in cannot begin either. The flag set
  // below lets enter's session_recovered listener retry without a press.
  if (!blocked && runs && runs->session_online() && recovery && session &&
      !runs->begin_unauthenticated_offline_session()) {
    block(session_recovery_message(*session));
    _block_is_session_recovery = true;
  }
  // Set last, because reveal_after_checks reads the block and the prepared menu as soon as it sees
  // this. A superseded round returns earlier and leaves the flag to its successor.
  _startup_checks_done = true;
}

// Turns the save, which may be null, and the profile into what the menu shows. It sets visibility
// only; the menu itself is brought in later by reveal_menu.
void TitleState::prepare_menu_for(const RunRef& save) {
  EntryRuns* runs = entry_runs();
  EntryProfile* profile = entry_profile();
  EntrySession* session = entry_session();
  const std::optional<ProfileSummary> p = profile ? profile->profile() : std::nullopt;
  const int mmr = p ? p->ranked_mmr : 1000;
  _saved_run = save;
  menu_button(MenuButton::CONTINUE).set_visible(save != nullptr);
  // The set comes from the save, else from the last one chosen, else it is "starter" when there is
  // no run service to ask.
  _boot_set = save ? save->active_set_id : (runs ? runs->last_set_id_pref() : std::string("starter"));
  if (runs) {
    // Fresh boards for the sets the player may pick; the downloads run in the background.
    if (runs->session_online() || (session && session->is_recovery_needed())) {
      runs->refresh_boot_bundles(_boot_set, mmr);
      if (save && save->is_endless_mode) runs->refresh_opponent_bundles(save);
    }
    if (save)
      runs->warm_opponent_cache(save);
    else if (p)
      runs->warm_fight_bundles(_boot_set, mmr);
  }
  // The lock works twice: the button is hidden here, and set_main_buttons_focusable keeps focus
  // off it.
  _curated_run_locked = save && save->is_curated_run;
  menu_button(MenuButton::NEW_RUN).set_visible(!_curated_run_locked);
  // Hidden at 0 games played and shown from 1. open_pending_deep_link relies on this too and opens
  // no trainer while the button is hidden.
  menu_button(MenuButton::DEX).set_visible(p && p->games_played > 0);
  const bool unseen = profile && profile->has_unseen_badge_cases();
  notification_dot().set_visible(unseen);
  hamburger_menu().set_collection_notification(unseen);
  hamburger_menu().set_match_history_visible(profile && profile->has_match_history());
}

Task<> TitleState::reveal_after_checks(uint64_t generation) {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (!t) co_return;
  Scheduler& s = t->scheduler();
  const double began = s.time(Clock::REAL);
  // Waits frame by frame for the checks, up to the limit. The small allowance makes a time that
  // rounding left a hair under the limit count as reached.
  while (!_startup_checks_done && s.time(Clock::REAL) - began < STARTUP_CHECKS_WATCHDOG_SEC - 1e-9)
    co_await next_frame(&s);
  if (generation != _checks_generation) co_return;
  // There are two ways into the popup: the checks named a block, or they ran out of time. In the
  // second case a reason that is already set is kept.
  if (!_block_reason_title.empty() || !_startup_checks_done) {
    if (!_startup_checks_done) {
      log_warning(COMPONENT, "startup checks didn't finish within " + std::to_string(int(STARTUP_CHECKS_WATCHDOG_SEC)) +
                                 "s — blocking with a retry.");
      if (_block_reason_title.empty()) block(messages::CANNOT_CONNECT);
    }
    show_block_popup();
    co_return;
  }
  // The prompt, the announcements and the wait for input follow one another, and the generation is
  // tested after each await so that an outdated round cannot bring in the title beside a newer
  // one.
  if (!co_await run_display_name_prompt(generation)) co_return;
  if (generation != _checks_generation) co_return;
  co_await play_announcements(generation);
  if (generation != _checks_generation) co_return;
  start_waiting_for_input();
}

void TitleState::show_block_popup() {
  const auto source =
      _block_message_is_server_text ? BlockingPopup::TextSource::OUTSIDE : BlockingPopup::TextSource::GAME;
  // Trying again cannot cure an outdated game, so that block is shown without a retry.
  const bool can_retry = !_block_is_update_required;
  _popup->show_message(_block_reason_title, _block_reason_message, can_retry, "ui.retry.label", true, source);
}

// The old block has to go first, since the checks take any title left behind for a block of their
// own. The checks must also start before the reveal, because starting them raises the generation
// that the reveal is given.
void TitleState::retry() {
  _popup->set_visible(false);
  clear_block();
  _startup_checks_started = false;
  _startup_checks_done = false;
  start_startup_checks();
  reveal_after_checks(_checks_generation).detach();
}

// Returns true when start-up may go on. False means that a newer round has taken over or that the
// block popup is already up, so the caller simply stops.
Task<bool> TitleState::run_display_name_prompt(uint64_t generation) {
  co_await owned_by(lifetime());
  EntryProfile* profile = entry_profile();
  if (!profile || !profile->needs_display_name()) co_return true;
  const std::string name = co_await _name_prompt->prompt();
  if (generation != _checks_generation) co_return false;
  profile->set_display_name(name);
  EntryRuns* runs = entry_runs();
  DataProvider* provider = runs ? runs->data_provider() : nullptr;
  // Without a provider the name counts as stored.
  if (!provider) co_return true;
  bool failed = false;
  ScopedConnection heard;
  // Connected before the wait, so a failure reported during the flush is caught. heard is declared
  // after failed and so is destroyed first; the handler cannot outlive the variable it refers to.
  if (SignalBus* bus = SignalBus::find()) heard = bus->profile_save_failed.connect([&failed] { failed = true; });
  co_await provider->wait_for_profile_flush();
  if (generation != _checks_generation) co_return false;
  if (!failed) co_return true;
  block(messages::SAVE_FAILED);
  show_block_popup();
  co_return false;
}

Task<> TitleState::play_announcements(uint64_t generation) {
  co_await owned_by(lifetime());
  EntryProfile* profile = entry_profile();
  if (!profile) co_return;
  bool played = false;
  const Dict recap = profile->take_season_recap();
  if (recap.is_object() && !recap.empty()) {
    co_await _season_recap->play(recap);
    played = true;
  }
  if (generation != _checks_generation) co_return;
  // Taken only after the recap has ended and the round is still current, so an outdated round
  // leaves these announcements for the next one.
  const std::vector<std::string> skins = profile->take_badge_case_announcements();
  if (!skins.empty()) {
    co_await _badge_popup->play_ids(skins);
    played = true;
  }
  // The popups may have moved the pad's focus away. The call does nothing while the menu has not
  // been shown.
  if (played) focus_first_main_button_for_controller();
}

}  // namespace kelvari

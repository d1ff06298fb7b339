#include "game/presentation/shop/shop_state.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/scene/node_class.h"
#include "game/database/game_database.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/shop/shop_harness.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/tutorial/tutorial_manager.h"
#include "game/presentation/widgets/box_reveal/box_reveal_popup.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "ShopState";

std::vector<std::string> ids_in(const Dict& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Dict& v : list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// The trainers of the live run's pending mask pick; empty when none is pending.
std::vector<std::string> pending_mask_options() {
  RunManager* m = RunManager::find();
  const RunRef live = m ? m->data() : nullptr;
  if (!live || !dict_has(live->trinkets().pending_mask_selection, "options")) return {};
  return ids_in(dict_array(live->trinkets().pending_mask_selection, "options"));
}
}  // namespace

const NodeClass& ShopState::static_class() {
  static const NodeClass cls = NodeClass::define<ShopState>("ShopState", [](NodeClass& c) {
    c.property<ShopState>(
        "music", [](const ShopState& s) { return s.music; },
        [](ShopState& s, const std::string& path) { s.music = path; });
    c.property<ShopState>(
        "opponent_found_sfx", [](const ShopState& s) { return s.opponent_found_sfx; },
        [](ShopState& s, const std::string& path) { s.opponent_found_sfx = path; });
  });
  return cls;
}

ShopState::ShopState() {
  set_name("ShopState");
  set_mouse_filter(MouseFilter::IGNORE);
}

ShopState::~ShopState() {
  // The harness listens to the view and the driver: it goes first.
  _harness.reset();
  // The view outlives the driver by a moment (children go last).
  if (_view) _view->reward_panel().set_driver(nullptr);
}

void ShopState::enter(const Dict&) {
  _view = add_child(std::make_unique<ShopUI>());
  TutorialManager::add_to_screen(*this);
  RunManager* manager = RunManager::find();
  if (!manager || !manager->data()) {
    log_warning(COMPONENT, "no run to shop in; the shop stays empty");
    return;
  }
  RoundDriverOptions options;
  // The game's frames run the rules' waits; the screen awaits the driver's.
  options.pump = false;
  _driver = std::make_unique<RoundDriver>(*manager, options);
  _driver->resume();
  // The harness wires the view's actions to the driver, and what the driver,
  // the run manager and the open shop report back to the view.
  _harness = std::make_unique<ShopHarness>(*_view, *_driver);
  NodeRef<ShopState> self(this);
  _connections += _view->battle_requested.connect([self] {
    if (self) self->request_battle();
  });
  _connections += _view->cancel_requested.connect([self] {
    if (self) self->cancel_search();
  });
  _connections += _view->quit_requested.connect([self] {
    if (self) self->request_quit();
  });
  _connections += manager->mask_trainer_selection_requested.connect([self](const std::vector<std::string>& ids) {
    if (self) self->request_mask_pick(ids);
  });
  _connections += manager->trinket_selection_requested.connect(
      [self](const std::string& type, const std::vector<TrinketRef>& offered, const std::string& giver) {
        if (!self) return;
        std::vector<std::string> ids;
        for (const TrinketRef& t : offered)
          if (t) ids.push_back(t->id);
        self->show_reward(type, std::move(ids), giver);
      });
  // The reward view claims the player's pick through the shop's driver.
  _view->reward_panel().set_driver(_driver.get());
  _connections += _view->trinket_reward_sequences_finished.connect([self] {
    if (!self || !self->_mask_pick_deferred) return;
    self->_mask_pick_deferred = false;
    self->open_pending_mask_pick();
  });
  if (EntrySession* session = entry_session()) {
    _connections += session->session_recovery_needed.connect([self] {
      if (self) self->on_recovery_needed();
    });
    _connections += session->session_recovered.connect([self] {
      if (self) self->on_recovered();
    });
  }
  if (SignalBus* bus = SignalBus::find())
    _connections += bus->session_popup_dismissed.connect([self] {
      if (self) self->on_recovered();
    });
  enter_steps().detach();
}

void ShopState::exit() {
  _leaving = true;
  ++_generation;
}

Task<> ShopState::enter_steps() {
  co_await owned_by(lifetime());
  if (SignalBus* bus = SignalBus::find()) bus->shop_intro_started.emit();
  // The round begins (once: a re-entry finds no round start pending) and the
  // shelf is set up; the view hears the shelf's first reports through the harness.
  if (const DriverResult begun = _driver->begin_shop(); !begun.ok()) {
    log_warning(COMPONENT, "the shop did not open: " + begun.reason);
    co_return;
  }
  _harness->show_shop();
  play_music();
  co_await _view->play_fade_in();
  if (SignalBus* bus = SignalBus::find()) bus->shop_entered.emit();
  co_await play_box_reveals();
  // The shop-ready hooks, the merges they allow, and the save.
  if (const DriverResult made_ready = co_await _driver->ready_shop_async(); !made_ready.ok())
    log_warning(COMPONENT, "the shop-ready step was refused: " + made_ready.reason);
  _entered = true;
  if (const std::vector<std::string> pending = pending_mask_options(); !pending.empty()) request_mask_pick(pending);
  if (recovery_needed()) reannounce_recovery();
}

void ShopState::suppress_ring() {
  _ring_suppressed = true;
  _view->suppress_focus_ring_for_modal();
}

void ShopState::release(std::string_view owner) {
  _view->unlock_interactions(owner);
  if (_ring_suppressed && !_view->is_interaction_locked()) {
    _ring_suppressed = false;
    _view->restore_focus_ring_after_modal();
  }
}

Task<> ShopState::play_box_reveals() {
  co_await owned_by(lifetime());
  RunManager* m = RunManager::find();
  const RunRef live = m ? m->data() : nullptr;
  if (!live || !live->has_pending_box_reveals()) co_return;
  // Out of the run and the save before they play: an interrupted reveal is not shown again.
  Dict reveals = live->take_pending_box_reveals();
  m->save_full();
  std::unique_ptr<BoxRevealPopup> made = BoxRevealPopup::create();
  if (!made) made = std::make_unique<BoxRevealPopup>();
  _box_popup = add_child(std::move(made));
  _view->lock_interactions(BOX_REVEAL_LOCK);
  suppress_ring();
  NodeRef<BoxRevealPopup> popup(_box_popup);
  co_await _box_popup->play(std::move(reveals));
  if (popup) popup->queue_free();
  _box_popup = nullptr;
  // The recovery prompt keeps its own lock: the shop stays locked while it is up.
  release(BOX_REVEAL_LOCK);
}

// ---- Rewards earned in the shop ----

void ShopState::show_reward(const std::string& reward_type, std::vector<std::string> options,
                            const std::string& giver) {
  if (_leaving || !_view) return;
  // A claim may announce the next reward at once: the view queues it behind the one it shows.
  _view->play_trinket_reward_sequence(reward_type, std::move(options), giver).detach();
}

// ---- The mask trainer pick ----

void ShopState::request_mask_pick(const std::vector<std::string>& options) {
  if (_mask_popup || _leaving) return;
  if (_view->is_trinket_reward_sequence_running()) {
    // One deferred pick however often it is asked for; it reads the run again when the rewards end.
    _mask_pick_deferred = true;
    return;
  }
  open_mask_pick(options);
}

void ShopState::open_pending_mask_pick() {
  // Still pending after the rewards: the pick opens now.
  if (const std::vector<std::string> pending = pending_mask_options(); !pending.empty()) request_mask_pick(pending);
}

void ShopState::open_mask_pick(const std::vector<std::string>& options) {
  const GameDatabase* db = GameDatabase::find();
  std::vector<TrainerRef> trainers;
  for (const std::string& id : options)
    if (TrainerRef t = db ? db->get_trainer_by_id(id) : nullptr) trainers.push_back(t);
  if (trainers.empty()) {
    log_warning(COMPONENT, "the mask offers no trainer the content knows; no pick opens");
    return;
  }
  _mask_popup = add_child(std::make_unique<TrainerChoicePopup>(static_cast<int>(trainers.size())));
  _view->lock_interactions(MASK_PICK_LOCK);
  suppress_ring();
  NodeRef<ShopState> self(this);
  _mask_popup->ui_visibility_toggled.connect([self](bool shown) {
    if (!self) return;
    // Hidden, the popup lets the player look at the shop behind it.
    if (shown)
      self->suppress_ring();
    else
      self->_view->peek_shop_behind_modal();
  });
  _mask_popup->trainer_chosen.connect([self](const std::string& trainer_id) {
    if (self) self->on_mask_chosen(trainer_id);
  });
  _mask_popup->open(std::move(trainers)).detach();
}

void ShopState::on_mask_chosen(const std::string& trainer_id) {
  // The popup frees itself once it has told us.
  _mask_popup = nullptr;
  const std::vector<std::string> offered = _driver->mask_options();
  const auto at = std::find(offered.begin(), offered.end(), trainer_id);
  // Through the driver: the passive joins the run, which is saved, and may ask for another pick at once.
  if (at != offered.end()) _driver->choose_mask(static_cast<int>(at - offered.begin()));
  if (const RunRef live = _driver->manager().data()) {
    _view->update_free_rerolls(live->get_free_rerolls_available());
    _view->update_gold(live->gold);
  }
  if (_mask_popup) return;  // the next pick holds the shop
  release(MASK_PICK_LOCK);
  open_pending_mask_pick();
}

// ---- The opponent search ----

bool ShopState::session_online() const {
  const EntryRuns* runs = entry_runs();
  return runs ? runs->session_online() : _driver && _driver->manager().session_online();
}

bool ShopState::recovery_needed() const {
  const EntrySession* session = entry_session();
  return session && session->is_recovery_needed();
}

void ShopState::reannounce_recovery() {
  if (EntrySession* session = entry_session()) session->reannounce_recovery();
}

void ShopState::request_battle() {
  if (_leaving || !_entered || !_driver) return;
  if (session_online() && recovery_needed()) {
    reannounce_recovery();
    return;
  }
  search(++_generation).detach();
}

Task<> ShopState::search(int generation) {
  co_await owned_by(lifetime());
  _searching = true;
  _view->lock_interactions(SEARCH_LOCK);
  _view->show_searching_popup();
  co_await wait_seconds(SEARCH_CANCEL_WINDOW);
  if (!current(generation)) co_return;
  _view->hide_search_cancel();
  if (const DriverResult r = _driver->start_search(); !r.ok()) {
    ++_generation;
    _searching = false;
    _view->hide_searching_popup();
    _view->show_error(r.reason);
    release(SEARCH_LOCK);
    co_return;
  }
  for (;;) {
    const DriverResult drew = co_await _driver->draw_opponent_async();
    if (!current(generation)) co_return;
    if (drew.ok()) break;
    if (drew.reason != RoundDriver::NO_OPPONENT) {
      // A session conflict (the entry scene tells the player) or a refusal:
      // no battle, and the shop is usable again.
      if (drew.reason != RoundDriver::SESSION_CONFLICT)
        log_warning(COMPONENT, "the search was refused: " + drew.reason);
      ++_generation;
      _searching = false;
      _view->hide_searching_popup();
      release(SEARCH_LOCK);
      co_return;
    }
    if (session_online() && recovery_needed()) {
      // No battle until the player signs in again: the recovery prompt's own
      // lock is taken before the search lets go of the shop.
      ++_generation;
      _searching = false;
      _view->hide_searching_popup();
      reannounce_recovery();
      release(SEARCH_LOCK);
      co_return;
    }
    _view->show_search_retrying();
    co_await wait_seconds(SEARCH_RETRY_DELAY);
    if (!current(generation)) co_return;
    _view->show_searching_popup();
    _view->hide_search_cancel();
  }
  const RunRef opponent = _driver->drawn_opponent();
  _view->show_opponent_found_popup();
  if (AudioManager* audio = AudioManager::find()) {
    audio->play(audio->sound_effect(opponent_found_sfx));
    audio->fade_out_music(MUSIC_FADE_SECONDS);
  }
  co_await wait_seconds(FOUND_HOLD_SECONDS);
  if (!current(generation)) co_return;
  if (AudioManager* audio = AudioManager::find(); audio && !battle_themes.empty()) {
    const std::string& theme = battle_themes[unseeded_rng().next_u32() % battle_themes.size()];
    if (auto stream = audio->library().stream(theme)) audio->play_music(stream);
  }
  co_await _view->play_battle_transition();
  if (!current(generation)) co_return;
  _leaving = true;
  // The round's end and the battle's entry: the opponent is stored and saved,
  // so the battle screen (or a restart) fights this very board.
  const Dict opponent_data = opponent ? opponent->to_dictionary() : Dict::object();
  if (const DriverResult entered = _driver->begin_battle(false); !entered.ok())
    log_warning(COMPONENT, "the battle was not entered: " + entered.reason);
  request_transition("battle", Dict{{"opponent_data", opponent_data}});
}

void ShopState::cancel_search() {
  if (!_searching) return;
  ++_generation;
  _searching = false;
  _view->hide_searching_popup();
  release(SEARCH_LOCK);
  // Under the recovery prompt the battle button stays off anyway.
  if (!_recovery_modal) _view->arm_battle_requeue_lockout();
}

// ---- Quitting ----

void ShopState::request_quit() {
  if (_leaving) return;
  quit().detach();
}

Task<> ShopState::quit() {
  co_await owned_by(lifetime());
  _leaving = true;
  ++_generation;
  if (RunManager* m = RunManager::find()) m->save_full();
  co_await _view->play_fade_out();
  request_transition("title", Dict{{"logged_in", true}});
}

// ---- The sign-in recovery prompt ----

void ShopState::on_recovery_needed() {
  if (_recovery_modal || !session_online()) return;
  _recovery_modal = true;
  _view->lock_interactions(RECOVERY_LOCK);
  suppress_ring();
}

void ShopState::on_recovered() {
  if (!_recovery_modal) return;
  _recovery_modal = false;
  // A box reveal or mask pick still open keeps its own lock until it closes.
  release(RECOVERY_LOCK);
}

// ---- Music ----

void ShopState::play_music() {
  AudioManager* audio = AudioManager::find();
  if (!audio) return;
  std::string track = music;
  const RunRef live = _driver ? _driver->manager().data() : nullptr;
  if (const GameDatabase* db = GameDatabase::find(); db && live)
    if (const auto set = db->get_set_by_id(live->active_set_id); set && !set->shop_music.empty())
      track = set->shop_music;
  // A set whose track cannot be opened still gets the screen's music.
  for (const std::string& candidate : {track, music}) {
    if (candidate.empty()) continue;
    if (auto stream = audio->library().stream(candidate)) {
      audio->play_music(stream);
      return;
    }
  }
}

}  // namespace kelvari

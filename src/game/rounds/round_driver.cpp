/*
 * Drives a run from trainer pick to summary, for screens and for automatic play alike. `step`
 * derives the current state from the manager's run and a few members here, and each action first
 * checks it, then changes the run through the manager or the shop, lets the rules `settle` and
 * reports through `finish`. Helpers ending in `_step` do not report, so a combined action counts
 * once. The battle is fought on copies, and the live run takes the outcome only in
 * `commit_battle`; `finish_battle` must follow before the next step shows.
 */
#include "game/rounds/round_driver.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "game/database/game_database.h"
#include "game/rounds/opponent_nerf.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/services/user_services.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "RoundDriver";
// The team place whose creature an armed magic lasso copies.

bool has_entries(const Dict& d) { return d.is_object() && !d.empty(); }

// Reads stored data leniently: anything but an array gives an empty list, and entries that are not
// strings are skipped.
std::vector<std::string> id_list(const Dict& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Dict& v : list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

DriverResult refused(std::string_view why) { return DriverResult::refused(why); }

// A negative index is caught before the cast, which would wrap it to a large number.
bool in_range(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// Null entries are dropped, so the result can be shorter than the input.
std::vector<std::string> ids_of(const std::vector<TrainerRef>& trainers) {
  std::vector<std::string> ids;
  for (const TrainerRef& t : trainers)
    if (t) ids.push_back(t->id);
  return ids;
}

// The ids that name a trainer, in their order.
std::vector<std::string> known_trainers(const GameDatabase& db, const std::vector<std::string>& ids) {
  std::vector<std::string> known;
  for (const std::string& id : ids)
    if (db.get_trainer_by_id(id)) known.push_back(id);
  return known;
}

}  // namespace

std::string_view driver_step_name(DriverStep step) {
  switch (step) {
    case DriverStep::NO_RUN:
      return "no_run";
    case DriverStep::TRAINER_SELECT:
      return "trainer_select";
    case DriverStep::SHOP:
      return "shop";
    case DriverStep::MASK_SELECT:
      return "mask_select";
    case DriverStep::TRINKET_SELECT:
      return "trinket_select";
    case DriverStep::BATTLE:
      return "battle";
    case DriverStep::BATTLE_OVER:
      return "battle_over";
    case DriverStep::EVENT:
      return "event";
    case DriverStep::RUN_SUMMARY:
      return "run_summary";
  }
  // Reached only by a value outside the enumeration, since each named step returns above.
  return "no_run";
}

RoundDriver::RoundDriver(RunManager& manager, RoundDriverOptions options)
    : _manager(manager), _options(std::move(options)) {}

RoundDriver::~RoundDriver() = default;

bool RoundDriver::trainers_to_offer() {
  // Content without trainers plays on without one.
  const GameDatabase* db = GameDatabase::find();
  return db && !db->get_all_trainers().empty();
}

// The finished run comes first: at the summary the manager may hold no run any more, while the
// caller still needs the final board.
RunRef RoundDriver::run() const { return _finished ? _finished : _manager.data(); }

// Nothing stores the step; it is worked out from the state on each call, and the order of the
// tests is the priority. A battle just decided comes before the summary, because `commit_battle`
// may set `_finished` while the result is still to be shown. Open picks come before the shop,
// which is what is left when nothing waits.
DriverStep RoundDriver::step() const {
  if (_battle_over) return DriverStep::BATTLE_OVER;
  if (_finished) return DriverStep::RUN_SUMMARY;
  const RunRef& live = _manager.data();
  if (!live) return DriverStep::NO_RUN;
  // A stored opponent without a `_battle` is a fight entered before a restart; `begin_battle`
  // builds it again.
  if (_battle || has_entries(live->pending_battle_opponent)) return DriverStep::BATTLE;
  if (live->trainer_id.empty() && trainers_to_offer()) return DriverStep::TRAINER_SELECT;
  if (_manager.has_pending_reward()) return DriverStep::TRINKET_SELECT;
  if (has_entries(live->trinkets().pending_mask_selection)) return DriverStep::MASK_SELECT;
  if (!live->pending_event_id.empty()) return DriverStep::EVENT;
  return DriverStep::SHOP;
}

// The common exit of the actions. The counters are updated before the hook runs, so the hook sees
// this action already counted.
DriverResult RoundDriver::finish(std::string_view action, DriverResult result) {
  ++_counters.actions;
  if (!result.ok()) ++_counters.refusals;
  if (result.ok() && (action == "buy" || action == "buy_to")) ++_counters.purchases;
  if (result.ok() && action == "begin_battle") ++_counters.battles;
  if (_options.after_action) _options.after_action(action, result);
  return result;
}

// --- Waiting on the rules. ---

void RoundDriver::pump_until(const std::function<bool()>& done) {
  // A screen's own frames do the waiting (the *_async operations).
  if (!_options.pump) return;
  // The condition is tested before each frame, so one that already holds costs no frame. Each
  // frame advances the scheduler by a fixed time; without `real_time` nothing sleeps, and long
  // timers pass as fast as the machine can run them.
  Scheduler& s = Scheduler::main();
  int frame = 0;
  for (; frame < _options.max_wait_frames && !done(); ++frame) {
    // A frame callback replaces both the sleep and the scheduler's advance, so it has to move time
    // itself.
    if (_options.frame) {
      _options.frame();
      continue;
    }
    if (_options.real_time) std::this_thread::sleep_for(std::chrono::duration<double>(_options.frame_seconds));
    s.advance_frame(_options.frame_seconds);
  }
  _counters.frames += frame;
  if (frame >= _options.max_wait_frames) ++_counters.waits_cut_short;
}

// Run after an action so that its timers and shop lockouts are over before the caller acts again.
// Without it, a purchase right after another could meet the lockout.
void RoundDriver::settle() {
  if (!_options.pump) return;
  Scheduler& s = Scheduler::main();
  // The ledger's flush timer runs for seconds and waits on nothing of ours.
  auto quiet = [&] {
    // One timer is allowed to remain when it is the ledger's own; otherwise each wait would last
    // until that flush.
    const size_t own = _manager.ledger_flush_pending() ? 1 : 0;
    const bool locked = _shop && (_shop->_purchase_locked || _shop->_reroll_locked);
    return s.pending_timers() <= own && !locked;
  };
  // Deferred saves and next-frame effects run at the end of a frame.
  s.advance_frame(0.0);
  pump_until(quiet);
}

// --- Starting and resuming. ---

DriverResult RoundDriver::start_run(const RunStart& start) {
  const DriverStep now = step();
  if (now != DriverStep::NO_RUN && now != DriverStep::RUN_SUMMARY) return finish("start_run", refused(WRONG_STEP));
  const GameDatabase* db = GameDatabase::find();
  // The trainer is checked before anything changes, so a bad id leaves the old state and a summary
  // still on screen untouched.
  if (!start.trainer_id.empty() && (!db || !db->get_trainer_by_id(start.trainer_id)))
    return finish("start_run", refused(BAD_INDEX));
  // The old shop and the finished run are dropped first, as `step` would otherwise go on reporting
  // the summary for the new run.
  close_shop();
  _finished.reset();
  _battle_over = false;
  _manager.start_new_run(start.is_ranked, start.set_id);
  if (!start.trainer_id.empty()) {
    RunData& run = *_manager.data();
    run.equip_trainer(start.trainer_id);
    _manager.save_full();
    // A trainer named by the caller is logged as an offer of one.
    _manager.log_trainer_choices({start.trainer_id}, start.trainer_id);
  }
  // A run without a named trainer gets its offer at once, reported as an action of its own before
  // `start_run` is.
  if (step() == DriverStep::TRAINER_SELECT) offer_trainers();
  settle();
  return finish("start_run", DriverResult::done());
}

// Drops what belongs to this driver and leaves the manager's run alone, whose stored state then
// decides the step. A stored opponent gives the battle step, and a missing trainer offer is made
// here.
DriverStep RoundDriver::resume() {
  close_shop();
  _battle.reset();
  _ghost.reset();
  _watch_sides[0].reset();
  _watch_sides[1].reset();
  _battle_over = false;
  _finished.reset();
  if (step() == DriverStep::TRAINER_SELECT) offer_trainers();
  return step();
}

// --- Trainer pick. ---

const std::vector<std::string>& RoundDriver::scripted_trainer_offer(int offers_shown) {
  static const std::vector<std::vector<std::string>> offers = {
      {"redhead", "swim_coach", "bug_catcher"},
      {"youngster_f", "youngster_m", "musician"},
      {"monster_ranger", "lady", "pyromaniac"},
      {"egg_breeder", "chemist", "masked_man"},
      {"treasure_hunter", "gamer", "mad_scientist"},
  };
  // The function returns a reference, so the empty answer needs a list that outlives the call.
  static const std::vector<std::string> none;
  return in_range(offers_shown, offers.size()) ? offers[static_cast<size_t>(offers_shown)] : none;
}

// Ids the content does not know are left out, so an index given to `choose_trainer` counts in this
// filtered list and not in the stored one.
std::vector<std::string> RoundDriver::trainer_options() const {
  if (step() != DriverStep::TRAINER_SELECT) return {};
  const GameDatabase* db = GameDatabase::find();
  if (!db) return {};
  return known_trainers(*db, id_list(_manager.data()->pending_trainer_options));
}

std::vector<std::string> RoundDriver::make_trainer_offer() const {
  const GameDatabase* db = GameDatabase::find();
  if (!db) return {};
  RunData& run = *_manager.data();
  const UserServices* users = registered_users();
  const bool has_profile = users && users->profile().has_value();
  // Without a profile the count stays 0, so the first fixed group is offered.
  const int shown = has_profile ? users->trainer_offers_shown() : 0;
  if (shown < SCRIPTED_OFFER_COUNT) {
    std::vector<std::string> scripted = known_trainers(*db, scripted_trainer_offer(std::max(0, shown)));
    // Content that lost every fixed trainer draws instead.
    if (!scripted.empty()) return scripted;
  }
  // From here on the offer is drawn from the run's own generator, so each call below moves that
  // generator on.
  Pcg32 rng = run.next_run_rng();
  const std::string& set = run.active_set_id;
  const std::vector<std::string> excluded =
      has_profile ? users->get_recent_trainer_offers(run.is_ranked) : std::vector<std::string>{};
  // Asking for as many trainers as there are gives the pool in random order. The first one the
  // player has not seen leads the offer, and the rest are drawn with that one and the recent
  // offers excluded.
  const int pool = static_cast<int>(db->get_all_trainers().size());
  std::vector<std::string> offer;
  for (const TrainerRef& t : db->get_random_trainers(pool, excluded, set, &rng)) {
    if (has_profile && users->has_seen_trainer(t->id)) continue;
    std::vector<std::string> rest = excluded;
    rest.push_back(t->id);
    offer.push_back(t->id);
    for (const std::string& id : ids_of(db->get_random_trainers(TRAINER_CHOICES - 1, rest, set, &rng)))
      offer.push_back(id);
    // One unseen trainer is enough. If all were seen, the loop ends with an empty offer and the
    // draws below fill it.
    break;
  }
  // A short offer is drawn again in two stages: first without an unseen trainer but still avoiding
  // recent ones, then with nothing excluded. Small content may still give fewer than the wanted
  // number.
  if (static_cast<int>(offer.size()) < TRAINER_CHOICES)
    offer = ids_of(db->get_random_trainers(TRAINER_CHOICES, excluded, set, &rng));
  if (static_cast<int>(offer.size()) < TRAINER_CHOICES)
    offer = ids_of(db->get_random_trainers(TRAINER_CHOICES, {}, set, &rng));
  return offer;
}

DriverResult RoundDriver::offer_trainers() {
  if (step() != DriverStep::TRAINER_SELECT) return finish("offer_trainers", refused(WRONG_STEP));
  // Made once and kept in the save, so a restart offers the same trainers.
  if (!trainer_options().empty()) return finish("offer_trainers", DriverResult::done());
  RunData& run = *_manager.data();
  // Stored ids at this point mean that none of them is known, since a known one would have
  // returned above.
  if (!id_list(run.pending_trainer_options).empty())
    log_warning(COMPONENT, "the stored trainer offer names no trainer the content knows; a new one is made");
  const std::vector<std::string> offer = make_trainer_offer();
  if (offer.empty()) return finish("offer_trainers", refused(NO_TRAINERS));
  UserServices* users = registered_users();
  const bool has_profile = users && users->profile().has_value();
  // Remembered with the profile save that counts it, after the run holds it.
  if (has_profile) users->record_trainer_offer(run.is_ranked, offer, false);
  // The offer is saved with the run before the profile counts it as shown, so the count does not
  // run ahead of an offer the run has not kept.
  run.pending_trainer_options = Dict::array();
  for (const std::string& id : offer) run.pending_trainer_options.push_back(id);
  _manager.save_full();
  if (has_profile) users->advance_trainer_offers_shown();
  settle();
  return finish("offer_trainers", DriverResult::done());
}

DriverResult RoundDriver::choose_trainer(int index) {
  if (step() != DriverStep::TRAINER_SELECT) return finish("choose_trainer", refused(WRONG_STEP));
  // A copy, because the stored options are cleared below while the log still needs the whole
  // offer.
  const std::vector<std::string> offered = trainer_options();
  if (!in_range(index, offered.size())) return finish("choose_trainer", refused(BAD_INDEX));
  RunData& run = *_manager.data();
  const std::string picked = offered[static_cast<size_t>(index)];
  run.pending_trainer_options = Dict::array();
  run.equip_trainer(picked);
  _manager.save_full();
  _manager.log_trainer_choices(offered, picked);
  settle();
  return finish("choose_trainer", DriverResult::done());
}

// --- The shop. ---

void RoundDriver::close_shop() {
  // The relays go before the shop whose signals they listen to. The search and the drawn opponent
  // belong to this shop turn and are forgotten with it.
  _shop_relays.clear();
  _shop.reset();
  _shop_run.reset();
  _shop_ready = false;
  _searching = false;
  _drawn.reset();
}

// Can be called again without effect while the shop belongs to the live run; a shop left from
// another run is closed and replaced.
DriverResult RoundDriver::begin_shop_step() {
  if (step() != DriverStep::SHOP) return refused(WRONG_STEP);
  if (_shop && _shop_run == _manager.data()) return DriverResult::done();
  close_shop();
  _manager.start_round_logic();
  // Read only after the round logic has run, so that the shop is built on the run as it stands
  // then, if there still is one.
  const RunRef live = _manager.data();
  if (!live) return refused(WRONG_STEP);
  _shop = std::make_unique<ShopManager>(live);
  _shop_run = live;
  // Connected before the set-up, whose first reports a screen needs too.
  _shop_relays += _shop->shop_updated.connect([this](const ShelfContents& s, bool a) { shop_updated.emit(s, a); });
  _shop_relays += _shop->reroll_cost_updated.connect([this](int c) { reroll_cost_updated.emit(c); });
  _shop_relays += _shop->freeze_state_changed.connect([this](bool f) { freeze_state_changed.emit(f); });
  _shop_relays += _shop->error_message.connect([this](const std::string& m) { error_message.emit(m); });
  _shop_relays += _shop->item_bought.connect([this](int i) { item_bought.emit(i); });
  _shop->setup(live->seeds().current_seed);
  return DriverResult::done();
}

DriverResult RoundDriver::begin_shop() { return finish("begin_shop", begin_shop_step()); }

// Shared by the blocking and the awaiting way to make the shop ready, so both refuse in the same
// cases.
DriverResult RoundDriver::ready_shop_check() const {
  if (step() != DriverStep::SHOP || !_shop || _shop_run != _manager.data()) return refused(WRONG_STEP);
  return DriverResult::done();
}

DriverResult RoundDriver::ready_shop_done(const Task<void>& ready) {
  // The hooks may have asked for a pick (the step moves on); only a run that
  // went away while they ran leaves nothing to make ready.
  if (!_shop || _shop_run != _manager.data()) return refused(WRONG_STEP);
  if (!ready.done()) log_warning(COMPONENT, "shop-ready hooks did not finish; the shop opens anyway.");
  // Merges are settled before the save, so the stored team is the one the player sees when the
  // shop opens.
  _manager.reconcile_team_merges();
  _manager.save_full();
  _shop_ready = true;
  settle();
  return DriverResult::done();
}

// A shop that is already ready returns at once, which keeps the hooks from running twice in one
// turn.
DriverResult RoundDriver::ready_shop_step() {
  if (const DriverResult ok = ready_shop_check(); !ok.ok() || _shop_ready) return ok;
  Task<void> ready = _manager.data()->notify_shop_ready();
  // The wait is limited in frames; `ready_shop_done` warns about unfinished hooks and opens the
  // shop anyway.
  pump_until([&] { return ready.done(); });
  return ready_shop_done(ready);
}

Task<DriverResult> RoundDriver::ready_shop_async() {
  // Ties the coroutine to the driver's lifetime. The weak handle below lets the catch tell a
  // driver that is gone from a run that is gone.
  co_await owned_by(_life);
  const std::weak_ptr<const void> alive = _life.weak();
  DriverResult result = ready_shop_check();
  // The hooks are awaited only when the shop is not ready yet; otherwise the result of the check
  // is reported as it is.
  if (result.ok() && !_shop_ready) {
    Task<void> ready = _manager.data()->notify_shop_ready();
    try {
      co_await ready;
    } catch (const TaskCancelled&) {
      // The hooks stopped because their run went away; the check after says so.
      if (alive.expired()) throw;
    }
    result = ready_shop_done(ready);
  }
  co_return finish("ready_shop", result);
}

DriverResult RoundDriver::ready_shop() { return finish("ready_shop", ready_shop_step()); }

// Both halves run unreported, so this counts as one action, and a failure in the first half skips
// the second.
DriverResult RoundDriver::open_shop() {
  DriverResult opened = begin_shop_step();
  if (opened.ok()) opened = ready_shop_step();
  return finish("open_shop", opened);
}

// Points into the run's own list, so the result is valid only as long as that run is. Null stands
// for an unknown zone.
MonsterList* RoundDriver::zone_of(RunData& run, const std::string& zone) {
  if (zone == "team") return &run.team;
  if (zone == "bench") return &run.bench;
  if (zone == "overflow") return &run.overflow;
  return nullptr;
}

// Needs a live run. False covers an unknown zone, a bad index and, if asked for, an empty place;
// callers that report these apart call it in stages.
bool RoundDriver::place_valid(const std::string& zone, int index, bool must_be_occupied) const {
  MonsterList* list = zone_of(*_manager.data(), zone);
  if (!list || !in_range(index, list->size())) return false;
  return !must_be_occupied || (*list)[static_cast<size_t>(index)] != nullptr;
}

// A shop action may go ahead only with the shop open on the live run and no
// pick waiting over it.
#define KELVARI_SHOP_GATE(action)                                             \
  do {                                                                        \
    if (step() != DriverStep::SHOP || !_shop || _shop_run != _manager.data()) \
      return finish(action, refused(WRONG_STEP));                             \
  } while (false)

DriverResult RoundDriver::purchase(int slot, const std::string& zone, int index) {
  // The overflow is measured before and after. Growth from 0 to 1, say, means the creature was
  // bought but found no place, which is a success with a warning and not a refusal.
  const size_t waiting = _manager.data()->overflow.size();
  const ShopOutcome outcome = _shop->handle_slot_purchase_to(slot, zone, index);
  settle();
  if (!outcome.ok()) return refused(outcome.error_key);
  DriverResult result;
  const RunRef live = _manager.data();
  if (live && live->overflow.size() > waiting) result.warning = ShopManager::BOARD_FULL_KEY;
  return result;
}

DriverResult RoundDriver::buy(int slot) {
  KELVARI_SHOP_GATE("buy");
  if (!in_range(slot, ShopManager::TOTAL_SLOTS)) return finish("buy", refused(BAD_INDEX));
  // The empty zone and -1 name no particular place.
  return finish("buy", purchase(slot, "", -1));
}

DriverResult RoundDriver::buy_to(int slot, const std::string& zone, int index) {
  KELVARI_SHOP_GATE("buy_to");
  if (!in_range(slot, ShopManager::TOTAL_SLOTS)) return finish("buy_to", refused(BAD_INDEX));
  // The overflow is a known zone for `zone_of`, so it has to be ruled out as a target by name.
  if (zone != "team" && zone != "bench") return finish("buy_to", refused(BAD_ZONE));
  if (!place_valid(zone, index, false)) return finish("buy_to", refused(BAD_INDEX));
  return finish("buy_to", purchase(slot, zone, index));
}

DriverResult RoundDriver::sell(const std::string& zone, int index) {
  KELVARI_SHOP_GATE("sell");
  // The zone is checked first because `place_valid` also answers false for an unknown one, which
  // would be reported as a bad index.
  if (!zone_of(*_manager.data(), zone)) return finish("sell", refused(BAD_ZONE));
  if (!place_valid(zone, index, false)) return finish("sell", refused(BAD_INDEX));
  if (!place_valid(zone, index, true)) return finish("sell", refused(EMPTY_PLACE));
  // A sale shares the purchase lockout; a creature waiting in the overflow
  // does not block it (selling is how room is made).
  if (_shop->_purchase_locked) return finish("sell", refused(ShopManager::SHOP_LOCKED_KEY));
  _manager.sell_unit(zone, index);
  // Armed by hand, since the sale goes through the manager and not through the shop.
  _shop->_arm_purchase_lockout();
  settle();
  return finish("sell", DriverResult::done());
}

DriverResult RoundDriver::reroll() {
  KELVARI_SHOP_GATE("reroll");
  const ShopOutcome outcome = _shop->reroll_shop();
  settle();
  // The shop's own error key becomes the reason, so the caller can show it.
  return finish("reroll", outcome.ok() ? DriverResult::done() : refused(outcome.error_key));
}

DriverResult RoundDriver::toggle_freeze() {
  KELVARI_SHOP_GATE("toggle_freeze");
  _shop->toggle_shop_freeze();
  settle();
  return finish("toggle_freeze", DriverResult::done());
}

DriverResult RoundDriver::swap(const std::string& from_zone, int from_index, const std::string& to_zone, int to_index) {
  KELVARI_SHOP_GATE("swap");
  RunData& live = *_manager.data();
  if (!zone_of(live, from_zone) || !zone_of(live, to_zone)) return finish("swap", refused(BAD_ZONE));
  // The overflow only empties: nothing is moved into it.
  if (to_zone == "overflow") return finish("swap", refused(BAD_ZONE));
  if (!place_valid(from_zone, from_index, false) || !place_valid(to_zone, to_index, false))
    return finish("swap", refused(BAD_INDEX));
  // Only the source must hold a creature; moving onto an empty place is a plain move.
  if (!place_valid(from_zone, from_index, true)) return finish("swap", refused(EMPTY_PLACE));
  // A creature dropped on its own place succeeds without touching the run.
  if (from_zone == to_zone && from_index == to_index) return finish("swap", DriverResult::done());
  // A waiting creature needs a free place: an exchange would put the other one into the overflow.
  // Between team and bench an exchange is allowed.
  if (from_zone == "overflow" && place_valid(to_zone, to_index, true))
    return finish("swap", refused(RoundDriver::PLACE_TAKEN));
  _manager.swap_units(from_zone, from_index, to_zone, to_index);
  settle();
  return finish("swap", DriverResult::done());
}

DriverResult RoundDriver::place(int overflow_index, const std::string& zone, int index) {
  // Checked and reported as a `swap`, so the hook sees that name.
  return swap("overflow", overflow_index, zone, index);
}

#undef KELVARI_SHOP_GATE

// --- Picks. ---

std::vector<std::string> RoundDriver::mask_options() const {
  if (step() != DriverStep::MASK_SELECT) return {};
  return id_list(dict_array(_manager.data()->trinkets().pending_mask_selection, "options"));
}

DriverResult RoundDriver::choose_mask(int index) {
  if (step() != DriverStep::MASK_SELECT) return finish("choose_mask", refused(WRONG_STEP));
  // Read again at the moment of choosing, so the index is tested against what the run offers now.
  const std::vector<std::string> offered = mask_options();
  if (!in_range(index, offered.size())) return finish("choose_mask", refused(BAD_INDEX));
  _manager.data()->confirm_mask_trainer(offered[static_cast<size_t>(index)]);
  _manager.save_game();
  settle();
  return finish("choose_mask", DriverResult::done());
}

// Lists only trinkets the content knows. An empty list at this step is the case
// `drop_unknown_reward` is for.
std::vector<std::string> RoundDriver::trinket_options() const {
  if (step() != DriverStep::TRINKET_SELECT) return {};
  const GameDatabase* db = GameDatabase::find();
  std::vector<std::string> known;
  for (std::string& id : id_list(dict_array(_manager.data()->pending_reward, "options")))
    if (db && db->get_trinket_by_id(id)) known.push_back(std::move(id));
  return known;
}

bool RoundDriver::trinket_take_all_offered() const {
  if (step() != DriverStep::TRINKET_SELECT) return false;
  // The flag alone is not enough: if only one of three offered trinkets is still known, taking all
  // is not offered.
  return dict_bool(_manager.data()->pending_reward, "take_all", false) && trinket_options().size() > 1;
}

DriverResult RoundDriver::choose_trinket(int index, bool take_all) {
  if (step() != DriverStep::TRINKET_SELECT) return finish("choose_trinket", refused(WRONG_STEP));
  const std::vector<std::string> offered = trinket_options();
  const bool picked = in_range(index, offered.size());
  // Taking all accepts -1 for no favourite, or a valid index; any other index is refused instead
  // of being ignored.
  if (take_all) {
    if (!trinket_take_all_offered()) return finish("choose_trinket", refused(NO_TAKE_ALL));
    if (!picked && index != -1) return finish("choose_trinket", refused(BAD_INDEX));
  } else if (!picked) {
    return finish("choose_trinket", refused(BAD_INDEX));
  }
  const std::string id = picked ? offered[static_cast<size_t>(index)] : std::string();
  _stolen = _manager.confirm_trinket_selection(id, take_all);
  settle();
  return finish("choose_trinket", DriverResult::done());
}

DriverResult RoundDriver::drop_unknown_reward() {
  if (step() != DriverStep::TRINKET_SELECT) return finish("drop_unknown_reward", refused(WRONG_STEP));
  // A reward with at least one known trinket can still be claimed, so it may not be dropped.
  if (!trinket_options().empty()) return finish("drop_unknown_reward", refused(REWARD_KNOWN));
  RunData& run = *_manager.data();
  log_warning(COMPONENT, "the pending reward offers no trinket the content knows (" +
                             to_json(dict_array(run.pending_reward, "options")) + "); it is dropped.");
  // The next queued reward moves up in the same step, so dropping one does not lose those behind
  // it.
  run.pending_reward = RunManager::take_queued_reward(run);
  _manager.save_game();
  // A queued reward that took its place is announced as a claim would.
  if (_manager.has_pending_reward()) _manager.resume_pending_rewards();
  settle();
  return finish("drop_unknown_reward", DriverResult::done());
}

// --- The battle. ---

DriverResult RoundDriver::start_search_step() {
  // The shop must be ready and belong to the live run, so a fight cannot start before the
  // shop-ready hooks had their turn.
  if (step() != DriverStep::SHOP || !shop_ready() || _shop_run != _manager.data()) return refused(WRONG_STEP);
  // The battle button stays off while creatures wait for a place.
  if (!_manager.data()->overflow.empty()) return refused(OVERFLOW_WAITING);
  // An opponent from an earlier search is forgotten. `_searching` is set last, and no draw is
  // accepted without it.
  _drawn.reset();
  _manager.request_match_salt();
  _manager.save_full();
  _searching = true;
  return DriverResult::done();
}

DriverResult RoundDriver::start_search() { return finish("start_search", start_search_step()); }

DriverResult RoundDriver::draw_check() const {
  if (step() != DriverStep::SHOP || !_searching || _shop_run != _manager.data()) return refused(WRONG_STEP);
  return DriverResult::done();
}

DriverResult RoundDriver::draw_done(const RunRef& live, RunRef drawn) {
  // The run was noted before the wait; if another one is live now, the opponent was drawn for the
  // wrong run and is not kept.
  if (_manager.data() != live) return refused(WRONG_STEP);
  if (_manager.has_session_conflict()) {
    _drawn.reset();
    return refused(SESSION_CONFLICT);
  }
  _drawn = std::move(drawn);
  // An empty draw leaves `_searching` on, so the caller may draw again without a new search.
  return _drawn ? DriverResult::done() : refused(NO_OPPONENT);
}

DriverResult RoundDriver::draw_opponent_step() {
  if (const DriverResult ok = draw_check(); !ok.ok()) return ok;
  const RunRef live = _manager.data();
  Task<RunRef> search = _manager.get_opponent_for_current_round();
  pump_until([&] { return search.done(); });
  // A search cut short by the frame limit has no result and counts as having found nobody.
  return draw_done(live, search.has_result() ? search.result() : nullptr);
}

Task<DriverResult> RoundDriver::draw_opponent_async() {
  co_await owned_by(_life);
  const std::weak_ptr<const void> alive = _life.weak();
  DriverResult result = draw_check();
  if (result.ok()) {
    // Held across the wait, so that `draw_done` can tell whether the run changed meanwhile.
    const RunRef live = _manager.data();
    Task<RunRef> search = _manager.get_opponent_for_current_round();
    RunRef drawn;
    try {
      drawn = co_await search;
    } catch (const TaskCancelled&) {
      // A search whose run went away found nobody.
      if (alive.expired()) throw;
    }
    result = draw_done(live, std::move(drawn));
  }
  co_return finish("draw_opponent", result);
}

DriverResult RoundDriver::draw_opponent() { return finish("draw_opponent", draw_opponent_step()); }

DriverResult RoundDriver::begin_battle(bool all_at_once) {
  // Two ways lead into a battle: from a stored opponent after a restart, or from the shop. A
  // battle already running is refused.
  const DriverStep now = step();
  if (now == DriverStep::BATTLE && !_battle) {
    // A battle entered before a restart: the same board again.
    const RunRef live = _manager.data();
    RunRef opponent = RunData::from_dictionary(live->pending_battle_opponent);
    if (!opponent) return finish("begin_battle", refused(NO_OPPONENT));
    // The board comes from stored data, so its active passives are built again before the fight.
    opponent->_rebuild_active_passives();
    if (DriverResult entered = enter_battle(opponent, true); !entered.ok()) return finish("begin_battle", entered);
  } else if (now == DriverStep::SHOP) {
    if (!_shop || _shop_run != _manager.data()) return finish("begin_battle", refused(WRONG_STEP));
    // A caller that skipped the search gets one here, with a limited number of draws. Finding
    // nobody leads to another draw, while any other refusal ends the attempt.
    if (!_drawn) {
      if (DriverResult searched = start_search_step(); !searched.ok()) return finish("begin_battle", searched);
      for (int draw = 0; draw < _options.max_opponent_draws && !_drawn; ++draw) {
        const DriverResult drew = draw_opponent_step();
        if (!drew.ok() && drew.reason != NO_OPPONENT) return finish("begin_battle", drew);
      }
      if (!_drawn) return finish("begin_battle", refused(NO_OPPONENT));
    }
    // Keeps the opponent alive, because `enter_battle` closes the shop and that clears `_drawn`.
    const RunRef opponent = _drawn;
    _manager.end_round_logic();
    if (DriverResult entered = enter_battle(opponent, false); !entered.ok()) return finish("begin_battle", entered);
  } else {
    return finish("begin_battle", refused(WRONG_STEP));
  }
  // The battle is fought to its end within this call; `commit_battle` clears `_battle` and so ends
  // the loop.
  if (all_at_once) {
    while (_battle) advance_battle(BattleSimulation::MAX_TICKS);
  }
  return finish("begin_battle", DriverResult::done());
}

DriverResult RoundDriver::enter_battle(RunRef opponent, bool is_resume) {
  const RunRef live = _manager.data();
  close_shop();
  if (!is_resume) {
    // Weakened once, before it is stored: a resumed battle fights the stored board as it is.
    if (!live->is_endless_mode) OpponentNerf::nerf(*opponent, live.get());
    // From here `step` reports a battle even after a restart, because the stored opponent is saved
    // with the run. Saving earlier would store a board that is not weakened yet.
    live->pending_battle_opponent = opponent->to_opponent_dictionary();
    live->note_battle_entered(*opponent);
    live->searched_opponent = Dict::object();
    live->searched_opponent_for.clear();
    _manager.save_full();
  }
  // The lasso copies the opponent's creature before any copy of the run is taken.
  _lasso_copy.reset();
  // Cleared first, so a copy noted when the battle was entered before does not remain when it is
  // resumed.
  live->blackboard.erase(std::string(RunData::DEFERRED_LASSO_KEY));
  if (dict_bool(live->blackboard, RunData::MAGIC_LASSO_ARMED_KEY, false)) {
    MonsterRef target = opponent->lasso_target();
    if (target) {
      _lasso_copy = target->duplicate_deep();
      // Written to the live run before the copy below is taken, so the fighting copy carries it
      // too.
      live->blackboard[std::string(RunData::DEFERRED_LASSO_KEY)] = _lasso_copy->serialize();
    }
  }
  // The battle changes only this copy and the enemy's, so the live run keeps its state from before
  // the fight until the result is committed.
  _ghost = live->duplicate_deep(RunData::CopyMode::BATTLE);
  const RunRef enemy = opponent->duplicate_deep(RunData::CopyMode::BATTLE);
  // Taken before the committed battle touches its sides.
  _watch_sides[0] = _ghost->duplicate_deep(RunData::CopyMode::BATTLE);
  _watch_sides[1] = enemy->duplicate_deep(RunData::CopyMode::BATTLE);
  _battle = BattleSimulation::create();
  _battle->initialize(_ghost, enemy);
  _battle->resolve_start_phase();
  _report = BattleReport{};
  _report.opponent_name = opponent->display_name;
  _report.round = live->current_round;
  return DriverResult::done();
}

// True means the battle is over and committed. `_battle` is then gone, and with it the data `d`
// refers to, so nothing may read them after `commit_battle`.
bool RoundDriver::run_ticks(int ticks) {
  const BattleData& d = *_battle->data;
  // The limit counts all ticks of the battle through the report, not just those of this call.
  for (int i = 0; i < ticks && !d.battle_over && _report.ticks < BattleSimulation::MAX_TICKS; ++i) {
    _battle->update(BattleSimulation::TICK_DELTA);
    ++_report.ticks;
  }
  if (!d.battle_over && _report.ticks < BattleSimulation::MAX_TICKS) return false;
  commit_battle();
  return true;
}

DriverResult RoundDriver::advance_battle(int ticks) {
  if (!_battle) return finish("advance_battle", refused(WRONG_STEP));
  run_ticks(ticks);
  // Success is returned directly: advancing frame by frame would otherwise flood the action
  // counter and the hook.
  return DriverResult::done();
}

DriverResult RoundDriver::advance_battle_for(double budget_seconds) {
  if (!_battle) return finish("advance_battle_for", refused(WRONG_STEP));
  const auto now = [this] {
    if (_options.clock) return _options.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  // A negative budget counts as 0, and even then one batch of ticks runs, so each call makes
  // progress.
  const double until = now() + std::max(0.0, budget_seconds);
  // The clock is read once per batch to keep its cost low. The budget can therefore be overrun by
  // up to one batch.
  while (!run_ticks(TICKS_PER_CLOCK_READ) && now() < until) {
  }
  return DriverResult::done();
}

void RoundDriver::commit_battle() {
  const BattleData& d = *_battle->data;
  // A double knockout is the player's win; the tick cap is nobody's.
  const bool won = d.player_health[1] <= 0.0;
  // The report is filled before the simulation is released, since the caller reads it only
  // afterwards.
  _report.won = won;
  _report.over = d.battle_over;
  _report.seconds = d.time_elapsed;
  _report.health[0] = d.player_health[0];
  _report.health[1] = d.player_health[1];
  _report.earned_gold = _battle->earned_gold(0);
  _manager.upload_current_team(won, Dict{{"power_level", d.power_level_for_team(0)},
                                         {"opponent_power_level", d.power_level_for_team(1)},
                                         {"battle_duration", d.time_elapsed}});
  RunManager::BattleCommit commit;
  commit.won = won;
  commit.team_damage = d.team_damage_dealt[0];
  commit.earned_gold = _report.earned_gold;
  // A plain pointer, which is why `_battle` is reset only after the manager has taken the commit.
  commit.simulation = _battle.get();
  // The flag is read from the copy that fought, so a lasso no longer armed there gives no
  // creature.
  if (dict_bool(_ghost->blackboard, RunData::MAGIC_LASSO_ARMED_KEY, false)) commit.lasso_copy = _lasso_copy;
  const RunRef ghost = _ghost;
  _report.next_screen = _manager.commit_battle(ghost, commit);
  // The copy that fought becomes the finished run, so the summary can show the final team. `step`
  // still answers battle over until `finish_battle`.
  if (_report.next_screen == RunManager::SCREEN_RUN_SUMMARY) _finished = ghost;
  _battle.reset();
  _ghost.reset();
  _lasso_copy.reset();
  // Set before settling, so anything that asks for the step during the wait sees the decided
  // battle.
  _battle_over = true;
  settle();
}

DriverResult RoundDriver::finish_battle() {
  if (step() != DriverStep::BATTLE_OVER) return finish("finish_battle", refused(WRONG_STEP));
  // Set aside and cleared first: the manager's answer decides whether there is a summary, and only
  // then is the run put back.
  const RunRef finished = _finished;
  _finished.reset();
  _battle_over = false;
  _watch_sides[0].reset();
  _watch_sides[1].reset();
  const std::string next = _manager.finish_watched_battle();
  // If no finished copy was kept, the manager's own run is shown.
  if (next == RunManager::SCREEN_RUN_SUMMARY) _finished = finished ? finished : _manager.data();
  settle();
  return finish("finish_battle", DriverResult::done());
}

// --- The watched battle. ---

BattleSimulationRef RoundDriver::make_watched_battle() const {
  // There is something to watch from the moment a battle is entered until `finish_battle` or
  // `resume` drops the boards.
  if (!_watch_sides[0] || !_watch_sides[1]) return nullptr;
  auto watched = BattleSimulation::create();
  watched->record_relay_beats = true;
  // Copies again, so a replay starts from the boards as they were entered.
  watched->initialize(_watch_sides[0]->duplicate_deep(RunData::CopyMode::BATTLE),
                      _watch_sides[1]->duplicate_deep(RunData::CopyMode::BATTLE));
  // The start phase is only begun here, while the committed battle resolves it in one go.
  watched->begin_start_phase(true);
  return watched;
}

// --- Events. ---

EventRef RoundDriver::event() const {
  if (step() != DriverStep::EVENT) return nullptr;
  const GameDatabase* db = GameDatabase::find();
  // Null during an event step means that the content no longer knows the event; `choose_event`
  // then accepts any index.
  return db ? db->get_event_by_id(_manager.data()->pending_event_id) : nullptr;
}

DriverResult RoundDriver::choose_event(int index, const std::string& target_zone, int target_index) {
  if (step() != DriverStep::EVENT) return finish("choose_event", refused(WRONG_STEP));
  const EventRef ev = event();
  // An event whose content is gone can only be dismissed (any index drops it).
  if (ev && !in_range(index, ev->options.size())) return finish("choose_event", refused(BAD_INDEX));
  MonsterRef target;
  // An empty zone means no target, and the null reference is passed on. A named zone must be team
  // or bench and hold a creature at the index.
  if (!target_zone.empty()) {
    if (target_zone != "team" && target_zone != "bench") return finish("choose_event", refused(BAD_ZONE));
    if (!place_valid(target_zone, target_index, true)) return finish("choose_event", refused(BAD_INDEX));
    target = (*zone_of(*_manager.data(), target_zone))[static_cast<size_t>(target_index)];
  }
  _manager.resolve_event_choice(index, target);
  settle();
  return finish("choose_event", DriverResult::done());
}

// --- Run summary. ---

DriverResult RoundDriver::take_finished(RunRef finished) {
  // A run can be shown as finished only while no other is live and no summary is open, so neither
  // is overwritten.
  if (!finished || _manager.data() || _finished) return finish("take_finished", refused(WRONG_STEP));
  close_shop();
  _finished = std::move(finished);
  return finish("take_finished", DriverResult::done());
}

DriverResult RoundDriver::continue_endless() {
  if (step() != DriverStep::RUN_SUMMARY) return finish("continue_endless", refused(WRONG_STEP));
  const RunRef finished = _finished;
  // Endless mode follows a won run only: lives left, the win target reached and not endless
  // already.
  if (finished->is_endless_mode || finished->vitals().lives <= 0 || finished->current_wins < RunManager::WIN_TARGET)
    return finish("continue_endless", refused(NOT_WON));
  // Cleared first, because `run` and `step` put the finished run before the one that now goes on.
  _finished.reset();
  _manager.continue_in_endless_mode(finished);
  settle();
  return finish("continue_endless", DriverResult::done());
}

DriverResult RoundDriver::close_summary() {
  if (step() != DriverStep::RUN_SUMMARY) return finish("close_summary", refused(WRONG_STEP));
  _finished.reset();
  // The manager may still hold the run behind the summary; ending it here lets `step` report that
  // there is no run.
  if (_manager.data()) _manager.end_run();
  return finish("close_summary", DriverResult::done());
}

}  // namespace kelvari

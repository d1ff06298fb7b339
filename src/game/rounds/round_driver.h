#pragma once
// RoundDriver: the one way to play a run, in the order the screens do it. It
// owns the call order over RunManager, the shop of the round and the battle:
// the round start and the shop-ready hooks, a fresh ShopManager for every
// promoted run (a shop over a run that is no longer live refuses everything),
// the opponent search and the battle's entry, commit and watch, then the step
// the rules choose next (event, trinket choice, mask pick, shop, run summary).
//
// Every operation answers at once with a value: done, or refused with the
// reason, and a refused operation changes nothing. The waits the rules take
// (merge cascades, lockouts, shop-ready hooks, the opponent draw) are pumped
// through the main scheduler in simulated frames, so a headless caller never
// sleeps. The screens, tests, bots and tools call this and nothing else.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/battle/battle_simulation.h"
#include "game/model/shelf.h"
#include "game/records/event_record.h"
#include "game/run/run_data.h"

namespace kelvari {

class RunManager;
class ShopManager;

// Where the run stands. Derived from the live run, so a restart lands on the
// step the run was on.
enum class DriverStep {
  NO_RUN,
  TRAINER_SELECT,
  SHOP,
  MASK_SELECT,
  TRINKET_SELECT,
  BATTLE,       // entered (or resumed) and not yet committed
  BATTLE_OVER,  // committed; the player is watching it
  EVENT,
  RUN_SUMMARY,
};
std::string_view driver_step_name(DriverStep step);

// What an operation did: empty when it went through, else why not (a
// translation key of the shop's refusals, or one of the driver's own below).
// A done operation may still carry a warning: a creature bought onto a full
// board waits in the overflow, and the battle stays off until it has a place.
struct DriverResult {
  std::string reason;
  std::string warning;
  bool ok() const { return reason.empty(); }
  static DriverResult done() { return {}; }
  static DriverResult refused(std::string_view why) {
    DriverResult r;
    r.reason = why;
    return r;
  }
};

struct RunStart {
  std::string set_id = "starter";
  std::string trainer_id;  // chosen at once when set; else the trainer pick follows
  bool is_ranked = false;
};

struct BattleReport {
  bool won = false;
  bool over = false;  // false when the tick cap ended it
  int ticks = 0;
  double seconds = 0.0;
  double health[2] = {0.0, 0.0};
  int earned_gold = 0;
  std::string opponent_name;
  int round = 0;
  // The screen the rules chose after the commit ("shop", "event", "run_summary").
  std::string next_screen;
};

// Counts of what the driver was asked, for summaries and benchmarks.
struct DriverCounters {
  int actions = 0;
  int refusals = 0;
  int purchases = 0;
  int battles = 0;
  int64_t frames = 0;       // simulated frames pumped while waiting on the rules
  int waits_cut_short = 0;  // waits that ran into max_wait_frames
};

struct RoundDriverOptions {
  // One simulated frame while the driver waits on the rules.
  double frame_seconds = 1.0 / 30.0;
  // Frames a single wait may take before the driver gives up on it.
  int max_wait_frames = 2000;
  // Draws of the opponent search before begin_battle gives up.
  int max_opponent_draws = 3;
  // Waits keep to the wall clock: a frame is pumped only once its time has
  // passed, so the answers of a real server arrive within the time limits the
  // rules give them (play against a server). Off, waits run as fast as they can.
  bool real_time = false;
  // Lets one frame pass while the driver waits, for a caller that runs its own
  // clock (a test whose server and time limits follow it); unset, the main
  // scheduler advances by frame_seconds as above.
  std::function<void()> frame{};
  // Off for a screen: the game's own frames run the deferred work, the
  // lockouts and the waits, so the driver never runs frames of the scheduler
  // inside one. A screen awaits the *_async operations instead; the plain
  // ones then take only what is ready at once.
  bool pump = true;
  // Seconds on a clock that never runs back, read by advance_battle_for to
  // keep to its budget; unset, the steady wall clock. Tests jump it.
  std::function<double()> clock{};
  // Called after every operation the driver performs for its caller, with the
  // operation's name and result: the tool's invariant checks hook in here.
  std::function<void(std::string_view action, const DriverResult& result)> after_action{};
};

class RoundDriver {
 public:
  // The driver's own refusals.
  static constexpr std::string_view WRONG_STEP = "driver.wrong_step";
  static constexpr std::string_view BAD_INDEX = "driver.bad_index";
  static constexpr std::string_view BAD_ZONE = "driver.bad_zone";
  static constexpr std::string_view EMPTY_PLACE = "driver.empty_place";
  static constexpr std::string_view PLACE_TAKEN = "driver.place_taken";
  static constexpr std::string_view OVERFLOW_WAITING = "driver.overflow_waiting";
  static constexpr std::string_view NO_OPPONENT = "driver.no_opponent";
  static constexpr std::string_view NOT_WON = "driver.not_won";
  static constexpr std::string_view SESSION_CONFLICT = "driver.session_conflict";
  static constexpr std::string_view NO_TRAINERS = "driver.no_trainers";
  static constexpr std::string_view NO_TAKE_ALL = "driver.no_take_all";
  static constexpr std::string_view REWARD_KNOWN = "driver.reward_known";
  static constexpr int TRAINER_CHOICES = 3;
  // A player's first offers, by the number of offers shown before; later
  // offers are drawn.
  static constexpr int SCRIPTED_OFFER_COUNT = 5;
  static const std::vector<std::string>& scripted_trainer_offer(int offers_shown);

  explicit RoundDriver(RunManager& manager, RoundDriverOptions options = {});
  ~RoundDriver();
  RoundDriver(const RoundDriver&) = delete;
  RoundDriver& operator=(const RoundDriver&) = delete;

  DriverStep step() const;
  const DriverCounters& counters() const { return _counters; }
  RunManager& manager() { return _manager; }
  // The live run, or the finished one on the run summary.
  RunRef run() const;

  // --- Starting and resuming. ---
  DriverResult start_run(const RunStart& start);
  // Takes up the live run where it stands (after commit_loaded_run): a battle
  // that was entered is fought again against the same board.
  DriverStep resume();

  // --- Trainer pick of a new run. ---
  // The offer on the table: the stored one, else a new one made and stored.
  // A new offer is the player's next fixed offer while there is one, else
  // drawn from the set's trainers with those of the mode's last offers left
  // out and a trainer the player never met first (the rules drop the
  // exclusions when too few are left); it is remembered in the profile,
  // stored in the run and saved, and the profile counts it. A stored offer
  // keeps its order and is not counted again; ids that name no trainer are
  // skipped, and with none left a new offer is made. Refused (NO_TRAINERS)
  // when not one trainer can be offered. Called by start_run and resume; the
  // trainer screen calls it when its cards are due.
  DriverResult offer_trainers();
  // The trainers of the stored offer that the content knows, in card order.
  std::vector<std::string> trainer_options() const;
  // Equips the trainer of card `index`, saves, and only then logs the choice:
  // a crash in between neither offers the trainers again nor logs twice.
  DriverResult choose_trainer(int index);

  // --- The shop. ---
  // Begins the due round and sets up the shelf (a round whose start is no
  // longer pending is not begun again). Beginning an open shop changes nothing.
  DriverResult begin_shop();
  // After begin_shop: awaits the shop-ready hooks and the merges they allow,
  // and saves. The screen plays its fade-in and box reveals in between.
  DriverResult ready_shop();
  // As ready_shop, for a screen: the shop-ready hooks are awaited in the game's frames.
  Task<DriverResult> ready_shop_async();
  // begin_shop then ready_shop.
  DriverResult open_shop();
  bool shop_open() const { return _shop != nullptr; }
  bool shop_ready() const { return _shop != nullptr && _shop_ready; }
  // The open shop (its shelf and prices), or null.
  const ShopManager* shop() const { return _shop.get(); }
  // Buys shelf slot `slot`: a creature to the first free place (or a merge, or
  // the overflow), an item used at once.
  DriverResult buy(int slot);
  // As buy, with a creature going to `zone` ("team" or "bench") place `index`.
  DriverResult buy_to(int slot, const std::string& zone, int index);
  DriverResult sell(const std::string& zone, int index);
  DriverResult reroll();
  DriverResult toggle_freeze();
  // Moves a creature between places of "team", "bench" and "overflow"
  // (swapping with the occupant); placing an overflow creature is a swap too.
  DriverResult swap(const std::string& from_zone, int from_index, const std::string& to_zone, int to_index);
  DriverResult place(int overflow_index, const std::string& zone, int index);

  // --- Picks that interrupt the shop or follow a battle. ---
  std::vector<std::string> mask_options() const;
  DriverResult choose_mask(int index);
  // The trinkets of the pending reward that the content knows, in card
  // order: an id the content no longer has gets no card and no index.
  std::vector<std::string> trinket_options() const;
  // Whether the player may take every option at once: the run's flag on the
  // reward and two or more options.
  bool trinket_take_all_offered() const;
  // Claims the trinket of card `index`; with `take_all` (refused, NO_TAKE_ALL,
  // where not offered) every option instead, `index` then only naming the one
  // granted first (-1 for none). The run grants, clears the reward and saves
  // before this returns, so a screen commits before any animation.
  DriverResult choose_trinket(int index, bool take_all = false);
  // The trinket a steal rule added to the last single claim, or "".
  const std::string& stolen_trinket() const { return _stolen; }
  // Clears a pending reward none of whose options the content knows (the
  // next queued reward, if any, takes its place) and saves: such a reward
  // offers nothing to pick and would hold the run at the pick for ever.
  // Refused (REWARD_KNOWN) while any option is known.
  DriverResult drop_unknown_reward();

  // --- The battle. ---
  // The search of the round's opponent, from the ready shop: the match salt
  // and a save (refused while creatures wait in the overflow).
  DriverResult start_search();
  // One draw of the round's opponent (after start_search): refused with
  // NO_OPPONENT when none came, so the caller may wait and draw again, and
  // with SESSION_CONFLICT when another device took the session over. The
  // same run and round always draw the same board.
  DriverResult draw_opponent();
  // As draw_opponent, for a screen: the draw is awaited in the game's frames.
  Task<DriverResult> draw_opponent_async();
  // The opponent the last draw found, or null.
  const RunRef& drawn_opponent() const { return _drawn; }
  // From the shop: the round end and the battle entry against the drawn
  // opponent (without one, the search and up to max_opponent_draws draws
  // first); from a resumed battle: the entry against the stored board. With
  // `all_at_once` the committed battle is then run to its end and committed;
  // otherwise advance_battle runs it in slices.
  DriverResult begin_battle(bool all_at_once = true);
  // Runs up to `ticks` ticks of the battle under way; commits it once over.
  DriverResult advance_battle(int ticks);
  // Runs ticks of the battle under way until `budget_seconds` of wall time
  // are used (at least a few ticks, so every frame moves it on); commits it
  // once over. Where the slices fall never changes the outcome.
  DriverResult advance_battle_for(double budget_seconds);
  static constexpr int TICKS_PER_CLOCK_READ = 4;
  // The committed battle under way, for tests and tools that read it tick by
  // tick; null outside BATTLE.
  const BattleSimulation* committed_battle() const { return _battle.get(); }
  // The committed battle's outcome (valid from BATTLE_OVER on; its tick count
  // runs along while the battle is under way).
  const BattleReport& battle_result() const { return _report; }
  // The player has watched it: the post-battle hooks, then the next step.
  DriverResult finish_battle();

  // --- The watched battle. ---
  // A fresh simulation of the battle entered last, for the screen to show: it
  // fights copies of the very boards the committed battle took at entry, with
  // the same seed, so it plays out tick for tick as the committed one did.
  // Its start phase is begun with recording (step it with next_start_step)
  // and relay beats are announced. Each call gives a new one (a replay), from
  // entry until finish_battle; null when no battle was entered.
  BattleSimulationRef make_watched_battle() const;

  // --- Events. ---
  EventRef event() const;
  // Option `index` of the pending event, aimed at the board creature at
  // `zone`/`index` when the option wants one ("" for none).
  DriverResult choose_event(int index, const std::string& target_zone = "", int target_index = -1);

  // --- Run summary. ---
  // Takes up a finished run the summary was handed (as its saved form), for
  // a driver made after the battle's: refused while a run is live.
  DriverResult take_finished(RunRef finished);
  // Goes on in endless mode after a run that reached its win target.
  DriverResult continue_endless();
  // Leaves the summary: no run afterwards.
  DriverResult close_summary();

  // Pumps the scheduler until the rules' waits are over (or the cap is hit).
  void settle();

  // --- What the open shop reports, relayed. The driver makes a new shop for
  // every promoted run and hands it out read-only, so a screen listens here
  // once and hears whichever shop is open. ---
  Signal<ShelfContents, bool> shop_updated;  // shelf, animate
  Signal<int> reroll_cost_updated;
  Signal<bool> freeze_state_changed;
  Signal<std::string> error_message;
  Signal<int> item_bought;  // slot index

 private:
  DriverResult finish(std::string_view action, DriverResult result);
  static MonsterList* zone_of(RunData& run, const std::string& zone);
  bool place_valid(const std::string& zone, int index, bool must_be_occupied) const;
  // Drops the shop: a promoted run needs a new one.
  void close_shop();
  static bool trainers_to_offer();
  // A new offer for the live run under the profile's offer rules (empty when
  // nothing can be offered).
  std::vector<std::string> make_trainer_offer() const;
  // The operations without their report, for the ones that combine them.
  DriverResult begin_shop_step();
  DriverResult ready_shop_step();
  DriverResult start_search_step();
  DriverResult draw_opponent_step();
  // The checks before and the work after each wait of the shop-ready step and the draw.
  DriverResult ready_shop_check() const;
  DriverResult ready_shop_done(const Task<void>& ready);
  DriverResult draw_check() const;
  DriverResult draw_done(const RunRef& live, RunRef drawn);
  void pump_until(const std::function<bool()>& done);
  DriverResult enter_battle(RunRef opponent, bool is_resume);
  void commit_battle();
  // Up to `ticks` ticks; true once the battle is over and committed.
  bool run_ticks(int ticks);
  DriverResult purchase(int slot, const std::string& zone, int index);

  RunManager& _manager;
  RoundDriverOptions _options;
  std::unique_ptr<ShopManager> _shop;
  RunRef _shop_run;  // the run the open shop serves
  bool _shop_ready = false;
  bool _searching = false;  // the round's search was started
  RunRef _drawn;            // the opponent the search drew
  // The *_async operations stop at their next wait once the driver is gone.
  Lifetime _life;
  ConnectionSet _shop_relays;  // dropped with the shop they listen to

  // The battle under way: its committed simulation and the ghost copy it plays on.
  BattleSimulationRef _battle;
  RunRef _ghost;
  // Untouched copies of both sides as the battle was entered, for the watched battle.
  RunRef _watch_sides[2];
  MonsterRef _lasso_copy;
  bool _battle_over = false;  // committed, not yet watched
  BattleReport _report;
  RunRef _finished;     // the finished run the summary shows
  std::string _stolen;  // the last claim's stolen trinket
  DriverCounters _counters;
};

}  // namespace kelvari

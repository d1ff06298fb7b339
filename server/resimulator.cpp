/*
 * Replays battles on the server with the game's own rules, and reads from stored run evidence how
 * a battle ended. Resimulator feeds jobs through one bounded queue to a single worker thread,
 * which makes sure the rules content is registered before running each. Results come back through
 * a future or a callback; a plain task reports nothing.
 */
#include "server/resimulator.h"

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/battle/battle_data.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"
#include "server/ledger_check.h"

namespace kelvari::server {

namespace {

constexpr std::string_view LOG = "Server";
// The team place whose creature an armed magic lasso copies, as the game picks it.

std::mutex& registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// The lock covers both the check and the registration, so two threads cannot each load the
// content. When no species load, nothing is registered and a later call tries again.
bool register_rules_content(const std::filesystem::path& root) {
  std::lock_guard lock(registry_mutex());
  if (GameDatabase::find()) return true;
  auto content = std::make_unique<GameDatabase>(root);
  if (content->get_all_species().empty()) return false;
  services().provide<GameDatabase>(std::move(content));
  return true;
}

BattleReplay replay_battle(const Dict& run_dict, const Dict& opponent_dict) {
  if (!run_dict.is_object() || !opponent_dict.is_object() || opponent_dict.empty()) return BattleReplay{};
  RunRef run = RunData::from_dictionary(run_dict);
  RunRef opponent = RunData::from_dictionary(opponent_dict);
  if (!run || !opponent) return BattleReplay{};
  opponent->_rebuild_active_passives();
  return replay_battle(run, opponent);
}

// Writes to `run` itself (pending opponent, passives, lasso entry) before copying it, so callers
// should not pass a run they need unchanged.
BattleReplay replay_battle(const RunRef& run, const RunRef& opponent) {
  BattleReplay out;
  if (!run || !opponent) return out;
  run->pending_battle_opponent = opponent->to_opponent_dictionary();
  run->_rebuild_active_passives();
  // An armed lasso copies the opponent's creature before the battle copies are taken.
  run->blackboard.erase(std::string(RunData::DEFERRED_LASSO_KEY));
  if (dict_bool(run->blackboard, RunData::MAGIC_LASSO_ARMED_KEY, false)) {
    MonsterRef target = opponent->lasso_target();
    if (target) run->blackboard[std::string(RunData::DEFERRED_LASSO_KEY)] = target->duplicate_deep()->serialize();
  }
  const RunRef ghost = run->duplicate_deep(RunData::CopyMode::BATTLE);
  const RunRef enemy = opponent->duplicate_deep(RunData::CopyMode::BATTLE);
  auto battle = BattleSimulation::create();
  battle->initialize(ghost, enemy);
  battle->resolve_start_phase();
  const BattleData& d = *battle->data;
  // The tick cap ends a battle that never finishes; `over` then stays false while `ran` is true.
  while (!d.battle_over && out.ticks < BattleSimulation::MAX_TICKS) {
    battle->update(BattleSimulation::TICK_DELTA);
    ++out.ticks;
  }
  out.ran = true;
  out.over = d.battle_over;
  out.won = d.player_health[1] <= 0.0;
  return out;
}

std::optional<bool> ledger_outcome(RecordStore& store, const Schema& schema, const std::string& user_id,
                                   const std::string& run_id, int64_t round, int64_t wins_before) {
  RunEvidence evidence;
  if (read_run_evidence(store, schema, user_id, run_id, evidence) != StoreStatus::OK) return std::nullopt;
  return ledger_outcome(evidence, round, wins_before);
}

// With round 3 and wins_before 2, a snapshot of round 4 holding 3 wins gives true, and one holding
// 2 gives false. Snapshots of round 3 or earlier are passed over. Nothing is answered when no
// later round is recorded.
std::optional<bool> ledger_outcome(const RunEvidence& evidence, int64_t round, int64_t wins_before) {
  // The first snapshot of a later round carries the wins the battle left.
  for (const Dict& snapshot : evidence.snapshots) {
    if (!dict_get(snapshot, "_round") || !dict_get(snapshot, "_wins")) continue;
    if (dict_int(snapshot, "_round") > round) return dict_int(snapshot, "_wins") > wins_before;
  }
  if (dict_get(evidence.last, "round") && dict_get(evidence.last, "wins") && dict_int(evidence.last, "round") > round)
    return dict_int(evidence.last, "wins") > wins_before;
  return std::nullopt;
}

// A limit of 0 becomes 1, as otherwise every job would be refused.
Resimulator::Resimulator(std::filesystem::path content_root, size_t queue_limit)
    : _content_root(std::move(content_root)), _queue_limit(queue_limit == 0 ? 1 : queue_limit) {
  _worker = std::thread([this] { work(); });
}

Resimulator::~Resimulator() {
  {
    // Set under the mutex so that the worker cannot miss it between testing its condition and
    // going to sleep. Jobs already queued are still run before join returns.
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  _worker.join();
}

bool Resimulator::enqueue(Job job) {
  {
    std::lock_guard lock(_mutex);
    if (_stopping || _queue.size() >= _queue_limit) {
      log_warning(LOG, "battle replay dropped: the replay queue is full");
      return false;
    }
    _queue.push_back(std::move(job));
  }
  _wake.notify_one();
  return true;
}

std::optional<std::future<BattleReplay>> Resimulator::submit(Dict run, Dict opponent) {
  Job job{std::move(run), std::move(opponent), {}};
  // The future has to be taken before the job, and the promise in it, is moved into the queue.
  std::future<BattleReplay> result = job.done.get_future();
  if (!enqueue(std::move(job))) return std::nullopt;
  return result;
}

// `then` runs on the worker thread, so a slow one delays every job behind it.
bool Resimulator::submit_then(Dict run, Dict opponent, std::function<void(const BattleReplay&)> then) {
  return enqueue(Job{std::move(run), std::move(opponent), {}, std::move(then)});
}

bool Resimulator::submit_task(std::function<void()> task) {
  Job job;
  job.task = std::move(task);
  return enqueue(std::move(job));
}

void Resimulator::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
      // An empty queue after the wait means the worker is stopping.
      if (_queue.empty()) return;
      // Taken out under the lock but run after it is released, so enqueue never waits for a
      // battle.
      job = std::move(_queue.front());
      _queue.pop_front();
    }
    if (job.task) {
      try {
        if (register_rules_content(_content_root)) job.task();
      } catch (const std::exception& e) {
        log_error(LOG, std::string("battle replay failed: ") + e.what());
      }
      continue;
    }
    // Stays a default result if the content is not available or the replay throws, so the promise
    // is always fulfilled and nobody waits forever on the future.
    BattleReplay result;
    try {
      // The registry can lose the content (a test resetting it): bring it back here, where the rules run.
      if (register_rules_content(_content_root)) result = replay_battle(job.run, job.opponent);
    } catch (const std::exception& e) {
      log_error(LOG, std::string("battle replay failed: ") + e.what());
    }
    job.done.set_value(result);
    if (!job.then) continue;
    // Caught separately, because an exception leaving the thread function would end the whole
    // process.
    try {
      job.then(result);
    } catch (const std::exception& e) {
      log_error(LOG, std::string("battle replay follow-up failed: ") + e.what());
    }
  }
}

}  // namespace kelvari::server

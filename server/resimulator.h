#pragma once
// Replays of recorded battles with the game's own rules, on one worker thread
// of their own: the battle code keeps process-wide state (the content in the
// service registry, the rules' caches), so no two replays run at once and no
// request thread ever runs a battle. Jobs wait in a bounded queue; a full
// queue drops the job and says so in the log.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/dict.h"
#include "server/ledger_check.h"
#include "server/record_store.h"
#include "server/schema.h"

namespace kelvari {
class RunData;
}

namespace kelvari::server {

using RunRef = std::shared_ptr<RunData>;

inline constexpr const char* DISPUTED_BATTLE = "disputed_battle";

// Makes the content under `root` the one the battle rules find, unless the
// process already holds one. Returns false when the folder loads no species.
bool register_rules_content(const std::filesystem::path& root);

// One battle as the game fought it: the player's run as saved when the battle
// was entered (without the opponent), and the opponent's board.
struct BattleReplay {
  bool ran = false;  // false when the input could not be read as a battle
  bool won = false;  // the player's win; a double knockout counts as one
  bool over = false;
  int ticks = 0;
};

// Runs the battle as the game builds it. Call on the replay thread only.
BattleReplay replay_battle(const Dict& run, const Dict& opponent);
// The same from the two sides as built (the run's copy is changed: the
// opponent and the lasso's catch are put on it as the game puts them).
BattleReplay replay_battle(const RunRef& run, const RunRef& opponent);

// What the ledger says of the battle of `round`: true for a win, false for a
// loss, nothing when no snapshot after the battle shows the result.
std::optional<bool> ledger_outcome(RecordStore& store, const Schema& schema, const std::string& user_id,
                                   const std::string& run_id, int64_t round, int64_t wins_before);
// The same, from the run's evidence already read.
std::optional<bool> ledger_outcome(const RunEvidence& evidence, int64_t round, int64_t wins_before);

class Resimulator {
 public:
  static constexpr size_t DEFAULT_QUEUE = 64;

  Resimulator(std::filesystem::path content_root, size_t queue_limit = DEFAULT_QUEUE);
  ~Resimulator();
  Resimulator(const Resimulator&) = delete;
  Resimulator& operator=(const Resimulator&) = delete;

  // Queues a replay; nothing (and a log line) when the queue is full.
  std::optional<std::future<BattleReplay>> submit(Dict run, Dict opponent);
  // Queues a replay that nobody waits for: `then` gets its result on the
  // replay thread. False (and a log line) when the queue is full.
  bool submit_then(Dict run, Dict opponent, std::function<void(const BattleReplay&)> then);
  // Queues work that runs the battle rules itself (with the content in
  // place); it must not throw past its own end. False when the queue is full.
  bool submit_task(std::function<void()> task);

 private:
  struct Job {
    Dict run;
    Dict opponent;
    std::promise<BattleReplay> done;
    std::function<void(const BattleReplay&)> then{};
    std::function<void()> task{};
  };
  bool enqueue(Job job);
  void work();

  std::filesystem::path _content_root;
  size_t _queue_limit;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Job> _queue;
  bool _stopping = false;
  std::thread _worker;
};

}  // namespace kelvari::server

#pragma once
// Policies that play whole runs through the RoundDriver without a player: the
// play tool, the whole-run tests, the benchmarks and bots share them.
//   random  every choice drawn from the seeded generator, refusals included;
//   greedy  buys the best creature it can afford (copies of its own first,
//           for the merge), sells its weakest to make room for a better one,
//           and rerolls a little when nothing fits.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/random.h"
#include "game/rounds/round_driver.h"

namespace kelvari {

class PlayPolicy {
 public:
  explicit PlayPolicy(uint64_t seed) : rng(seed) {}
  virtual ~PlayPolicy() = default;
  // One shop turn: the actions before the battle. The driver's overflow
  // must be empty when it returns, or the battle is refused.
  virtual void play_shop(RoundDriver& driver) = 0;
  virtual int pick(RoundDriver& driver, DriverStep step, int options);

  Pcg32 rng;
};

// "random" or "greedy"; null for another name.
std::unique_ptr<PlayPolicy> make_play_policy(std::string_view name, uint64_t seed);

// What one run did.
struct RunTally {
  int rounds = 0;
  int wins = 0;
  int losses = 0;
  int purchases = 0;
  int refusals = 0;
  int merges = 0;
  int gifts = 0;
  int events = 0;
  int steps = 0;
  bool reached_summary = false;
  bool endless = false;
};

struct PlayRunOptions {
  RunStart start{};
  // Goes on in endless mode when the run reaches its win target.
  bool continue_endless = false;
  // A guard against a run that never ends.
  int max_steps = 20000;
  // Called before each step; answering false stops the run there.
  std::function<bool(RoundDriver&, int step_no)> before_step{};
};

// Plays one run from its start to its summary (closing it).
RunTally play_whole_run(RoundDriver& driver, PlayPolicy& policy, const PlayRunOptions& options);
// Plays the run the driver stands in (after a start or a resume) by one step.
// False once there is no run.
bool play_one_step(RoundDriver& driver, PlayPolicy& policy, RunTally& tally, bool continue_endless);

}  // namespace kelvari

// kelvari_tools play [--runs N] [--policy random|greedy] [--seed S] [--set ID] [--trainer ID]
//                    [--endless] [--trinkets] [--species] [--pool N] [--each-trainer]
//                    [--expect-won LO-HI] [--content DIR] [--server URL] [--verbose]
//
// Plays N whole runs headless with the shipped content, each choice made by
// the policy, offline against boards built from the content, or with
// --server against our server at URL: signed in on an anonymous account of
// its own, the runs save, upload their boards, draw their opponents and settle
// through the cloud provider, with the waits kept to the wall clock. After every
// action the run's invariants are checked; the first violation stops the
// tool (exit 1) with the seed and step that reproduce it. Run k plays with
// seed S + k, so `--runs 1 --seed <S + k>` replays it alone. --trinkets adds,
// per trinket, the runs that held it and their share of battles won;
// --species the same per species, for the runs that fielded it on the team.
//
// Offline, --pool N first plays N runs (the random and the greedy policy in
// turn, seeds of their own) and keeps every board they took into a battle;
// the measured runs then meet those boards, round by round, as players meet
// a server's pool of played boards (a round the pool lacks gets a built
// board). --each-trainer gives run k the k-th of the set's trainers in turn.
// The report gives the share of battles won per trainer, and marks a
// trainer more than 10 points from the share of all runs. --expect-won LO-HI
// makes a share of battles won outside LO% to HI% fail the tool (exit 1).

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/core/task.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#ifndef __EMSCRIPTEN__
#include "game/online/backend_endpoint.h"
#include "game/online/pocketbase_provider.h"
#endif
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_invariants.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/services/user_services.h"
#include "game/storage/headless_services.h"
#include "tool_command.h"

namespace {

using namespace kelvari;

int usage() {
  std::fprintf(stderr,
               "usage: kelvari_tools play [--runs N] [--policy random|greedy] [--seed S] [--set ID] [--trainer ID]\n"
               "                          [--endless] [--trinkets] [--species] [--pool N] [--each-trainer]\n"
               "                          [--expect-won LO-HI] [--content DIR] [--server URL] [--verbose]\n");
  return 2;
}

bool parse_whole(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= lo && out <= hi;
}

// The runs that held a trinket at some point, and their battles.
struct TrinketShare {
  int runs = 0;
  int wins = 0;
  int rounds = 0;
};

// The tool's player: signed in, neither through a browser nor through Steam,
// so the cloud provider signs in on the anonymous account of this install.
class ToolSession : public AuthServices {
 public:
  explicit ToolSession(std::string user_id) : _user_id(std::move(user_id)) {}
  bool is_recovery_needed() const override { return false; }
  bool is_logged_in() const override { return true; }
  std::string get_user_id() const override { return _user_id; }

 private:
  std::string _user_id;
};

bool is_server_url(const std::string& url) {
  return (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) && url.size() > 8 &&
         url.find_first_of(" \t\r\n") == std::string::npos;
}

// Pumps the game's frames in real time until `task` ends or a minute passed.
void wait_in_real_time(Task<void> task) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::seconds(60);
  auto last = Clock::now();
  while (!task.done() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto now = Clock::now();
    Scheduler::main().advance_frame(std::chrono::duration<double>(now - last).count());
    last = now;
  }
}

struct Violation {
  int run = 0;
  int64_t seed = 0;
  int step = 0;
  std::string action;
  std::string what;
};

}  // namespace

KELVARI_TOOL_COMMAND(play, "play",
                     "play whole runs headless: play [--runs N] [--policy random|greedy] [--seed S] [--set ID] "
                     "[--trainer ID] [--endless] [--trinkets] [--species] [--pool N] [--each-trainer] [--expect-won LO-HI] "
                     "[--server URL]") {
  int64_t runs = 10;
  int64_t seed = 1;
  std::string policy_name = "random";
  RunStart start;
  bool endless = false;
  bool verbose = false;
  bool trinket_shares = false;
  bool species_shares = false;
  int64_t pool_runs = 0;
  bool each_trainer = false;
  std::optional<std::pair<int64_t, int64_t>> expect_won;
  HeadlessGameOptions game_options;
  std::string server_url;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--runs" && has_value) {
      if (!parse_whole(args[++i], 1, 1000000, runs)) return usage();
    } else if (a == "--seed" && has_value) {
      if (!parse_whole(args[++i], 0, INT64_MAX / 2, seed)) return usage();
    } else if (a == "--policy" && has_value) {
      policy_name = args[++i];
    } else if (a == "--set" && has_value) {
      start.set_id = args[++i];
    } else if (a == "--trainer" && has_value) {
      start.trainer_id = args[++i];
    } else if (a == "--content" && has_value) {
      game_options.content_root = args[++i];
    } else if (a == "--server" && has_value) {
      server_url = args[++i];
      while (!server_url.empty() && server_url.back() == '/') server_url.pop_back();
      if (!is_server_url(server_url)) {
        std::fprintf(stderr, "play: --server wants an http:// or https:// address\n");
        return 2;
      }
    } else if (a == "--endless") {
      endless = true;
    } else if (a == "--trinkets") {
      trinket_shares = true;
    } else if (a == "--species") {
      species_shares = true;
    } else if (a == "--pool" && has_value) {
      if (!parse_whole(args[++i], 0, 1000000, pool_runs)) return usage();
    } else if (a == "--each-trainer") {
      each_trainer = true;
    } else if (a == "--expect-won" && has_value) {
      const std::string& range = args[++i];
      const size_t dash = range.find('-');
      int64_t lo = 0;
      int64_t hi = 0;
      if (dash == std::string::npos || !parse_whole(range.substr(0, dash), 0, 100, lo) ||
          !parse_whole(range.substr(dash + 1), lo, 100, hi))
        return usage();
      expect_won = std::pair{lo, hi};
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      return usage();
    }
  }
  if (!make_play_policy(policy_name, 0)) {
    std::fprintf(stderr, "play: unknown policy '%s' (random or greedy)\n", policy_name.c_str());
    return 2;
  }
  if (pool_runs > 0 && !server_url.empty()) {
    std::fprintf(stderr, "play: --pool plays offline; a server keeps its own pool\n");
    return 2;
  }
  if (each_trainer && !start.trainer_id.empty()) {
    std::fprintf(stderr, "play: --each-trainer and --trainer choose the trainer both\n");
    return 2;
  }

  set_console_log_level(verbose ? LogLevel::INFO : LogLevel::ERROR);
  // Against a server every address of the game leads to it, and the provider
  // lives as long as the game's run manager does.
  ToolSession session("play_tool_" + std::to_string(seed));
  if (!server_url.empty()) {
#ifdef __EMSCRIPTEN__
    // The web build has no cloud code yet: it plays offline only, and says so.
    std::fprintf(stderr, "play: --server needs the native tool; the web build plays offline\n");
    return 2;
#else
    online::BackendEndpoint::use_only(server_url);
    game_options.session_online = true;
    game_options.make_provider = [&session]() -> std::unique_ptr<DataProvider> {
      online::PocketbaseSettings settings;
      settings.auth = &session;
      return std::make_unique<online::PocketbaseProvider>(settings);
    };
#endif
  }
  HeadlessGame game(game_options);
  if (!game.content_loaded()) {
    std::fprintf(stderr, "play: no content in %s\n", game_options.content_root.string().c_str());
    return 2;
  }
  const GameDatabase& db = GameDatabase::get();
  if (!db.get_set_by_id(start.set_id)) {
    std::fprintf(stderr, "play: unknown set '%s'\n", start.set_id.c_str());
    return 2;
  }
  if (!start.trainer_id.empty() && !db.get_trainer_by_id(start.trainer_id)) {
    std::fprintf(stderr, "play: unknown trainer '%s'\n", start.trainer_id.c_str());
    return 2;
  }
  std::vector<std::string> rotation;
  if (each_trainer) {
    for (const TrainerRef& t : db.get_random_trainers(INT_MAX, {}, start.set_id)) rotation.push_back(t->id);
    std::sort(rotation.begin(), rotation.end());
  }

  std::optional<Violation> violation;
  int run_no = 0;
  int64_t run_seed = seed;
  int step_no = 0;
  RoundDriverOptions driver_options;
  driver_options.real_time = !server_url.empty();
  RoundDriver* driver_ptr = nullptr;
  bool recording_pool = false;
  std::vector<RunRef> pooled;
  // Every action, its refusal and the team after it, folded in order: two
  // builds (two compilers) that play the same seeds must print the same value.
  uint64_t digest = 14695981039346656037ULL;
  const auto fold = [&digest](std::string_view text) {
    for (const unsigned char c : text) digest = (digest ^ c) * 1099511628211ULL;
    digest = (digest ^ 0xffu) * 1099511628211ULL;
  };
  driver_options.after_action = [&](std::string_view action, const DriverResult& result) {
    if (violation || !driver_ptr) return;
    const RunRef run = driver_ptr->run();
    fold(action);
    fold(result.reason);
    if (!run) return;
    for (const MonsterRef& m : run->team) fold(m && m->data ? m->data->id + ":" + std::to_string(m->level) : "-");
    const std::vector<std::string> broken = check_run_invariants(*run);
    if (!broken.empty()) violation = Violation{run_no, run_seed, step_no, std::string(action), broken.front()};
    if (recording_pool && action == "begin_battle" && result.ok()) pooled.push_back(run->duplicate_deep());
  };
  RoundDriver driver(game.manager(), driver_options);
  driver_ptr = &driver;

  // The pool: runs of both policies, on seeds far from the measured ones.
  constexpr int64_t POOL_SEED_OFFSET = 1000000000;
  if (pool_runs > 0) {
    recording_pool = true;
    for (int64_t k = 0; k < pool_runs && !violation; ++k) {
      run_seed = seed + POOL_SEED_OFFSET + k;
      unseeded_rng().seed(static_cast<uint64_t>(run_seed));
      const auto pool_policy = make_play_policy(k % 2 == 0 ? "random" : "greedy", static_cast<uint64_t>(run_seed));
      PlayRunOptions options;
      options.start = start;
      options.before_step = [&](RoundDriver&, int n) {
        step_no = n;
        return !violation;
      };
      play_whole_run(driver, *pool_policy, options);
    }
    recording_pool = false;
    // The pool opens once its runs are over: they met the built boards, as
    // the first players of a season meet the server's bots.
    for (const RunRef& board : pooled) game.opponents().add_pool_board(*board);
  }
  std::map<std::string, TrinketShare> trainer_shares;

  RunTally total;
  int summaries = 0;
  int endless_runs = 0;
  double seconds = 0.0;
  std::map<std::string, TrinketShare> shares;
  std::map<std::string, TrinketShare> fielded_shares;
  for (run_no = 0; run_no < runs && !violation; ++run_no) {
    run_seed = seed + run_no;
    unseeded_rng().seed(static_cast<uint64_t>(run_seed));
    const auto policy = make_play_policy(policy_name, static_cast<uint64_t>(run_seed));
    PlayRunOptions options;
    options.start = start;
    if (!rotation.empty()) options.start.trainer_id = rotation[static_cast<size_t>(run_no) % rotation.size()];
    options.continue_endless = endless;
    std::string trainer;
    std::set<std::string> held;
    std::set<std::string> fielded;
    options.before_step = [&](RoundDriver& d, int n) {
      step_no = n;
      if (const RunRef r = d.run()) {
        if (!r->trainer_id.empty()) trainer = r->trainer_id;
        held.insert(r->trinkets().ever_held.begin(), r->trinkets().ever_held.end());
        for (const MonsterRef& m : r->team)
          if (m && m->data) fielded.insert(m->data->id);
      }
      return !violation;
    };
    const auto began = std::chrono::steady_clock::now();
    const RunTally t = play_whole_run(driver, *policy, options);
    // A run's last writes (its save clear, ledger and settlement) land before the next run starts.
    if (!server_url.empty()) wait_in_real_time(game.manager().wait_for_cloud_flush());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!violation && !t.reached_summary)
      violation = Violation{run_no, run_seed, t.steps, "play", "the run did not reach its summary"};
    total.rounds += t.rounds;
    total.wins += t.wins;
    total.losses += t.losses;
    total.purchases += t.purchases;
    total.refusals += t.refusals;
    total.merges += t.merges;
    total.gifts += t.gifts;
    total.events += t.events;
    for (auto [ids, into] : {std::pair{&held, &shares}, std::pair{&fielded, &fielded_shares}})
      for (const std::string& id : *ids) {
        TrinketShare& share = (*into)[id];
        ++share.runs;
        share.wins += t.wins;
        share.rounds += t.rounds;
      }
    if (!trainer.empty()) {
      TrinketShare& share = trainer_shares[trainer];
      ++share.runs;
      share.wins += t.wins;
      share.rounds += t.rounds;
    }
    summaries += t.reached_summary;
    endless_runs += t.endless;
    if (verbose)
      std::printf("run %d (seed %lld): %d rounds, %d wins, %d losses%s\n", run_no, static_cast<long long>(run_seed),
                  t.rounds, t.wins, t.losses, t.endless ? ", endless" : "");
  }

  const int played = run_no;
  std::printf("play: %d run%s, policy %s, seed %lld, set %s%s%s\n", played, played == 1 ? "" : "s", policy_name.c_str(),
              static_cast<long long>(seed), start.set_id.c_str(), server_url.empty() ? ", offline" : ", against ",
              server_url.c_str());
  std::printf("  rounds %d, wins %d, losses %d, finished %d, endless %d\n", total.rounds, total.wins, total.losses,
              summaries, endless_runs);
  std::printf("  purchases %d, merges %d, gifts %d, events %d, refusals %d\n", total.purchases, total.merges,
              total.gifts, total.events, total.refusals);
  std::printf("  simulated frames %lld, waits cut short %d\n", static_cast<long long>(driver.counters().frames),
              driver.counters().waits_cut_short);
  std::printf("  replay digest 0x%016llx\n", static_cast<unsigned long long>(digest));
  std::printf("  %.2f ms per run, %.1f runs per second\n", played > 0 ? 1000.0 * seconds / played : 0.0,
              seconds > 0 ? played / seconds : 0.0);
  const double overall = total.rounds > 0 ? 100.0 * total.wins / total.rounds : 0.0;
  auto print_shares = [&](const char* what, const std::map<std::string, TrinketShare>& table) {
    std::printf("  %s, battles won by those runs; all runs %.1f%%):\n", what, overall);
    for (const auto& [id, share] : table)
      std::printf("    %-20s %4d runs  %5.1f%% won\n", id.c_str(), share.runs,
                  share.rounds > 0 ? 100.0 * share.wins / share.rounds : 0.0);
  };
  if (pool_runs > 0)
    std::printf("  against a pool of %d boards from %lld played runs (%d draws from it, %d rounds it lacked)\n",
                static_cast<int>(pooled.size()), static_cast<long long>(pool_runs), game.opponents().pool_draws,
                game.opponents().pool_misses);
  std::printf("  battles won %.1f%%\n", overall);
  std::printf("  trainers (battles won by their runs; marked: more than 10 points from all runs):\n");
  int off_trainers = 0;
  for (const auto& [id, share] : trainer_shares) {
    const double won = share.rounds > 0 ? 100.0 * share.wins / share.rounds : 0.0;
    const bool off = std::abs(won - overall) > 10.0;
    off_trainers += off;
    std::printf("    %-20s %4d runs %5d battles  %5.1f%% won%s\n", id.c_str(), share.runs, share.rounds, won,
                off ? "  OFF" : "");
  }
  std::printf("  trainers off the mean: %d\n", off_trainers);
  if (trinket_shares) print_shares("trinkets (runs holding it", shares);
  if (species_shares) print_shares("species (runs fielding it on the team", fielded_shares);
  if (violation) {
    std::printf("play: VIOLATION in run %d at step %d after '%s': %s\n", violation->run, violation->step,
                violation->action.c_str(), violation->what.c_str());
    std::printf("  reproduce: kelvari_tools play --runs 1 --seed %lld --policy %s --set %s%s%s%s%s%s\n",
                static_cast<long long>(violation->seed), policy_name.c_str(), start.set_id.c_str(),
                start.trainer_id.empty() ? "" : " --trainer ", start.trainer_id.c_str(), endless ? " --endless" : "",
                server_url.empty() ? "" : " --server ", server_url.c_str());
    return 1;
  }
  std::printf("play: 0 violations\n");
  if (expect_won && (overall < static_cast<double>(expect_won->first) ||
                     overall > static_cast<double>(expect_won->second))) {
    std::printf("play: battles won %.1f%%, outside the expected %lld%% to %lld%%\n", overall,
                static_cast<long long>(expect_won->first), static_cast<long long>(expect_won->second));
    return 1;
  }
  return 0;
}

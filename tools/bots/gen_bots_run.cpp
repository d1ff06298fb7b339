/*
 * Carries one generation from its seed to an exit code. The boards are all built in memory before
 * any file is written or request sent, then go either to the dry run's file or through sign-in,
 * optional clearing and upload. The network steps are coroutines, which this synchronous run
 * drives to their end through Pump. Both branches count into one summary, and the exit code is 0
 * only when that summary shows every built board stored.
 */
#include "bots/gen_bots_run.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <random>

#include "dashboard/admin_sign_in.h"
#include "engine/core/numbers.h"
#include "engine/core/scheduler.h"
#include "game/online/backend_endpoint.h"

namespace kelvari::tools::bots {

namespace {

// Pumps the client and the frames until `done` holds.
void pump_until(HttpClient& http, const std::function<void()>& frame, const std::function<bool()>& done) {
  auto last = std::chrono::steady_clock::now();
  while (!done()) {
    // A caller's frame replaces the whole wait below, so it must itself drive the client and the
    // scheduler; otherwise `done` may never hold.
    if (frame) {
      frame();
      continue;
    }
    http.wait(0.005);
    const auto now = std::chrono::steady_clock::now();
    // The real time elapsed is passed on, so a retry pause of 0.5 seconds lasts about half a
    // second however often the loop turns.
    Scheduler::main().advance_frame(std::chrono::duration<double>(now - last).count());
    last = now;
  }
}

struct Pump {
  HttpClient& http;
  const std::function<void()>& frame;
  template <class T>
  T operator()(Task<T> task) const {
    pump_until(http, frame, [&] { return task.done(); });
    return std::move(task).result();
  }
  void operator()(Task<void> task) const {
    pump_until(http, frame, [&] { return task.done(); });
  }
};

uint64_t entropy_seed() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) | device();
}

// One string carries both outcomes: a leading newline marks an error text, anything else is the
// token. The caller tests for the newline and strips it before printing.
Task<std::string> sign_in(HttpClient& http, HttpRequest request) {
  const HttpResponse response = co_await http.start(std::move(request));
  std::string error;
  std::string token = dashboard::admin_token_of(response, error);
  co_return token.empty() ? "\n" + error : token;
}

}  // namespace

GenBotsOutcome run_gen_bots(const GameDatabase& db, GenBotsOptions options) {
  GenBotsOutcome outcome;
  auto out = [&](const std::string& line) {
    if (options.out) options.out(line);
  };
  auto err = [&](const std::string& line) {
    if (options.err) options.err(line);
  };
  auto stop = [&](const std::string& line) {
    err(line);
    outcome.exit_code = 1;
    return outcome;
  };

  // Tests whether a seed was given, not its value, so a seed of 0 is used as it stands.
  outcome.seed = options.seed ? *options.seed : entropy_seed();
  out(format("Seed: %llu (repeat this generation with --seed %llu)", static_cast<unsigned long long>(outcome.seed),
             static_cast<unsigned long long>(outcome.seed)));
  out("--- STARTING BOT GENERATION ---");

  GenerationOptions generation;
  generation.first_round = options.first_round;
  generation.last_round = options.last_round;
  generation.per_round = options.per_round;
  generation.seed = outcome.seed;
  generation.unix_seconds = options.unix_seconds >= 0 ? options.unix_seconds : static_cast<int64_t>(std::time(nullptr));
  int announced = 0;
  const std::vector<GeneratedBot> bots = generate_bots(db, generation, [&](const GeneratedBot& bot) {
    // Boards arrive round by round, so a change of round calls for a new line: rounds 1 and 2 with
    // 3 boards each make six calls and two lines.
    if (bot.round != announced)
      out(format("Generating %d bots for Round %d...", options.per_round, bot.round));
    announced = bot.round;
  });
  GenerationSummary& summary = outcome.summary;
  count_built(bots, summary);

  if (!options.dry_run.empty()) {
    if (!write_pool_file(options.dry_run, bots)) {
      summary.fail("could not write " + options.dry_run.string());
    } else {
      for (const GeneratedBot& bot : bots) {
        // count_built has already counted this board as failed; failing it again here would count
        // it twice.
        if (!bot.check_error.empty()) continue;
        if (bot.bot.run->should_upload_to_matchmaking())
          ++summary.stored;
        else
          summary.fail("the board may not join the pool");
      }
    }
  } else {
    std::unique_ptr<HttpClient> own_http;
    if (!options.http) own_http = std::make_unique<HttpClient>(HttpClientSettings::from_environment());
    HttpClient& http = options.http ? *options.http : *own_http;
    const Pump finish{http, options.frame};
    std::string base = options.server.empty() ? online::BackendEndpoint::base_url() : options.server;
    while (!base.empty() && base.back() == '/') base.pop_back();

    if (const std::string missing =
            dashboard::missing_credentials_message(options.credentials_path, options.plain_credentials_path);
        !missing.empty())
      return stop(missing);
    const std::optional<std::string> passphrase = options.ask_passphrase ? options.ask_passphrase() : std::nullopt;
    if (!passphrase) return stop("No pass phrase given; nothing was sent.");
    dashboard::Credentials credentials;
    const dashboard::CredentialsRead read = dashboard::read_credentials(options.credentials_path, *passphrase, credentials);
    if (read != dashboard::CredentialsRead::OK)
      return stop(dashboard::credentials_read_message(read, options.credentials_path));
    // The address is vetted before the request that carries the credentials is built.
    if (!dashboard::sign_in_allowed(base)) return stop(dashboard::plain_http_message(base));
    HttpRequest request = dashboard::admin_sign_in_request(base, credentials);
    request.timeout_sec = options.request_timeout_sec;
    const std::string token = finish(sign_in(http, std::move(request)));
    if (token.starts_with("\n")) return stop(token.substr(1) + " Nothing was uploaded.");

    // The provider is given pointers to the client and to this session, so both are declared
    // before it and outlive it.
    AdminSession admin(token);
    online::BackendEndpoint::use_only(base);
    online::PocketbaseSettings settings;
    settings.http = &http;
    settings.auth = &admin;
    online::PocketbaseProvider provider(settings);

    if (options.clear) {
      out("Clearing earlier bots...");
      const online::PocketbaseProvider::BotClearCount cleared = finish(provider.clear_bot_teams_counted());
      summary.cleared = cleared.deleted;
      out(format("Cleared %d earlier bots.", cleared.deleted));
      // A partial clear ends the run here, so this run adds no new boards beside leftovers it
      // failed to delete.
      if (!cleared.complete || cleared.failed > 0)
        return stop(format("Clearing the earlier bots did not finish (%d deletes failed%s); nothing was uploaded.",
                           cleared.failed, cleared.complete ? "" : ", a page could not be read"));
    }
    finish(upload_bots(provider, bots, options.upload, summary));
  }

  if (!summary.short_bots.empty()) {
    std::string names;
    for (const std::string& id : summary.short_bots) names += (names.empty() ? "" : ", ") + id;
    // A warning only: a short board may still be stored, and this leaves the exit code alone.
    err(format("%d bots ran out of draws before their gold: %s", static_cast<int>(summary.short_bots.size()),
               names.c_str()));
  }
  out(summary.line(options.dry_run.empty() ? "uploaded" : "written"));
  if (summary.all_stored()) {
    out("--- GENERATION COMPLETE ---");
  } else {
    // With 10 built and 8 stored this reports 2 of 10, whether those two were refused or failed.
    err(format("--- GENERATION INCOMPLETE: %d of %d boards were not stored ---", summary.built - summary.stored,
               summary.built));
    outcome.exit_code = 1;
  }
  return outcome;
}

}  // namespace kelvari::tools::bots

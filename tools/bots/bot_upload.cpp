/*
 * Sends checked boards to the server and tallies what became of them. Several workers draw from
 * one shared queue, so a slow board holds up only its own worker. A worker takes a board, sends it
 * and sorts the answer into stored, refused or failed, pausing for another try only when a later
 * answer may differ. Boards whose check failed are tallied by count_built, since the workers pass
 * over them without counting.
 */
#include "bots/bot_upload.h"

#include <memory>

#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/scheduler.h"
#include "game/online/retry_backoff.h"

namespace kelvari::tools::bots {

namespace {

constexpr std::string_view LOG = "BotGen";

std::string reasons(const std::map<std::string, int>& counts) {
  std::string out;
  for (const auto& [reason, count] : counts) {
    if (!out.empty()) out += "; ";
    out += format("%d: %s", count, reason.c_str());
  }
  return out;
}

// With status 400, a body whose message is "bad team" gives "code 400: bad team", and an
// unreadable body gives "code 400". Equal texts share one entry in the summary's counts.
std::string server_message(const std::string& body, int status) {
  Dict parsed;
  std::string message;
  if (read_json_bounded(body, parsed, JsonLimits::server_body()) && parsed.is_object())
    message = dict_str(parsed, "message");
  return message.empty() ? format("code %d", status) : format("code %d: %s", status, message.c_str());
}

// Asked only once a 2xx success has been ruled out. No answer, 429 and 503 are worth another try;
// 400 and 403 are final.
bool worth_retrying(const online::PocketbaseProvider::UploadAnswer& answer) {
  if (answer.result != HttpResult::SUCCESS) return true;
  return answer.status == 429 || answer.status >= 500;
}

struct Queue {
  const std::vector<GeneratedBot>* bots;
  size_t next = 0;
};

Task<void> upload_worker(online::PocketbaseProvider& provider, std::shared_ptr<Queue> queue, UploadOptions options,
                         GenerationSummary& summary) {
  online::RetryBackoff backoff(options.first_pause_sec, options.pause_ceiling_sec);
  while (queue->next < queue->bots->size()) {
    // No co_await lies between the bounds check and this increment, so workers resumed on one
    // thread cannot take the same board.
    const GeneratedBot& bot = (*queue->bots)[queue->next++];
    if (!bot.check_error.empty()) continue;
    backoff.reset();
    for (int attempt = 1;; ++attempt) {
      const online::PocketbaseProvider::UploadAnswer answer =
          co_await provider.upload_team_answered(*bot.bot.run, false, bot.user_id, BOT_MMR);
      if (!answer.sent) {
        summary.fail("not sent: no administrator session or nothing to upload");
        break;
      }
      if (answer.result == HttpResult::SUCCESS && answer.status >= 200 && answer.status < 300) {
        ++summary.stored;
        break;
      }
      if (!worth_retrying(answer)) {
        // A refusal is the server's word: sending it again, or as a player, would not change it.
        summary.refuse(server_message(answer.body, answer.status));
        break;
      }
      // Tested after the send, so 5 attempts mean at most five sends with four pauses between
      // them, and 0 still sends once.
      if (attempt >= options.attempts) {
        summary.fail(answer.result == HttpResult::SUCCESS ? server_message(answer.body, answer.status)
                                                          : "no answer from the server");
        break;
      }
      co_await wait_seconds(backoff.next_seconds(), {}, options.scheduler);
    }
  }
}

}  // namespace

std::string GenerationSummary::line(const char* stored_word) const {
  std::string out = format("%d boards built, %d %s, %d refused", built, stored, stored_word, refused);
  if (!refusals.empty()) out += " (" + reasons(refusals) + ")";
  out += format(", %d failed", failed);
  if (!failures.empty()) out += " (" + reasons(failures) + ")";
  return out;
}

void count_built(const std::vector<GeneratedBot>& bots, GenerationSummary& summary) {
  for (const GeneratedBot& bot : bots) {
    ++summary.built;
    if (bot.bot.short_of_draws) summary.short_bots.push_back(bot.user_id);
    if (!bot.check_error.empty()) summary.fail("check failed: " + bot.check_error);
  }
}

Task<void> upload_bots(online::PocketbaseProvider& provider, const std::vector<GeneratedBot>& bots,
                       UploadOptions options, GenerationSummary& summary) {
  auto queue = std::make_shared<Queue>(Queue{&bots});
  std::vector<Task<void>> workers;
  for (int w = 0; w < std::max(1, options.max_in_flight); ++w)
    workers.push_back(upload_worker(provider, queue, options, summary));
  // The workers hold references to the provider, the boards and the summary, so they must all
  // finish before this returns.
  for (Task<void>& worker : workers) co_await std::move(worker);
  log_info(LOG, summary.line());
}

}  // namespace kelvari::tools::bots

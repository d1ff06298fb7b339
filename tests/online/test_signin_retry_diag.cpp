// The sign-in request retry and the sign-in trails, against our server
// behind the bench's proxies, on the simulated clock.

#include <regex>

#include "engine/core/files.h"
#include "game/online/auth_request_retry.h"
#include "online/auth_fixture.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

// Sends one request through the retry and reads its course back from the log. The attempt times
// come from the logged text, so the wording of that line is part of what these tests rely on.
class Retry : public AuthTest {
 protected:
  // The host stands for the owner of the request: a test that lets go of it expects the retry to
  // end. An empty stop means that the flow has no way to cancel.
  Task<RetryAnswer> send(std::shared_ptr<int> host, double timeout = 20.0, std::function<bool()> stop = {}) {
    RetryClient client{&http, host, timeout, nullptr};
    return AuthRequestRetry::request(client, url() + "/api/steam/openid-verify", {"Content-Type: application/json"},
                                     HttpMethod::POST, "{}", "SteamLogin", std::move(stop));
  }
  // The "ms in" of every attempt that got no answer.
  static std::vector<long> attempt_times(const LogCapture& log) {
    std::vector<long> out;
    // The only group captures the milliseconds. The result may be negative, and the total of 7 is
    // part of the pattern, so another number of attempts would leave the list empty and fail the
    // size checks.
    const std::regex pattern(
        R"(SteamLogin: attempt \d+ of 7 got no response \(result -?\d+, start err \d+, (\d+) ms in\))");
    for (const LogLine& line : log.lines()) {
      std::smatch m;
      if (std::regex_search(line.text, m, pattern)) out.push_back(std::stol(m[1]));
    }
    return out;
  }
};

TEST_F(Retry, RefusedConnectionsGetSevenAttemptsOnTheSchedule) {
  backend.primary().set_refusing(true);
  LogCapture log;
  auto host = std::make_shared<int>(0);
  const RetryAnswer answer = finish(send(host));
  EXPECT_EQ(answer.status, 0);
  // Each line is written as its attempt ends; a refusal takes a few frames to
  // come back, so the pauses between the ends are what must follow the table.
  const std::vector<long> times = attempt_times(log);
  // The size is asserted, not just expected, because the loop below indexes all seven entries.
  ASSERT_EQ(times.size(), 7u);
  EXPECT_LT(times[0], 1000);
  for (size_t i = 1; i < 7; ++i) {
    const double gap = static_cast<double>(times[i] - times[i - 1]);
    // Seven ends leave six gaps, so the gap before times[i] belongs to entry i - 1. For a pause of
    // 1 s the gap must lie between 980 and 1250 ms: a little slack below for rounding, more above
    // for the frames the refusal takes.
    const double pause = AuthRequestRetry::BACKOFF_SEC[i - 1] * 1000.0;
    EXPECT_GE(gap, pause - 20.0) << "attempt " << i + 1;
    EXPECT_LE(gap, pause + 250.0) << "attempt " << i + 1;
  }
}

TEST_F(Retry, AnyStatusIsAnsweredAtOnce) {
  for (int status : {500, 401}) {
    SCOPED_TRACE(status);
    // A rule with the count -1 does not run out, so the 500 of the first pass has to be removed
    // before the 401 is set.
    backend.primary().clear_rules();
    backend.primary().add_rule({"POST", "/api/steam/openid-verify", Fault::FORCE_STATUS, -1, status});
    SigninDiag::begin("steam");
    LogCapture log;
    // Request counts add up over both passes, so only the difference belongs to this one.
    const int before = requests("POST", "/api/steam/openid-verify");
    const RetryAnswer answer = finish(send(std::make_shared<int>(0)));
    EXPECT_EQ(answer.status, status);
    EXPECT_EQ(requests("POST", "/api/steam/openid-verify") - before, 1);
    // That line is written for an answer that follows silence. Here the first attempt is answered,
    // so neither the log nor the trail gets an entry, even though the status is an error.
    EXPECT_FALSE(log.contains("reached the server"));
    EXPECT_TRUE(dict_array(SigninDiag::trails().back(), "e").empty()) << "nothing noted for a first answer";
    SigninDiag::finish(false);
  }
}

TEST_F(Retry, SilentServerWithTheFlowsLimitGetsOneAttempt) {
  backend.primary().add_rule({"POST", "/api/steam/openid-verify", Fault::SILENT});
  const double start = now();
  // The one attempt uses up the whole 20 s. Refused connections under the same limit come back
  // quickly and get all seven attempts.
  const RetryAnswer answer = finish(send(std::make_shared<int>(0), 20.0));
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(requests("POST", "/api/steam/openid-verify"), 1);
  EXPECT_NEAR(now() - start, 20.0, 0.2);
}

TEST_F(Retry, ReachingTheServerAfterSilenceIsNoted) {
  // The first rule is spent after two requests, so the third post falls through to the 401 below.
  backend.primary().add_rule({"POST", "/api/steam/openid-verify", Fault::DROP, 2});
  backend.primary().add_rule({"POST", "/api/steam/openid-verify", Fault::FORCE_STATUS, -1, 401});
  SigninDiag::begin("steam");
  LogCapture log;
  const RetryAnswer answer = finish(send(std::make_shared<int>(0)));
  EXPECT_EQ(answer.status, 401);
  EXPECT_TRUE(log.contains("SteamLogin: attempt 3 reached the server (HTTP 401)."));
  const Dict events = dict_array(SigninDiag::trails().back(), "e");
  // Two silent attempts and the one that got through make three events. The "r" of the last is the
  // attempt number 3, not the status 401.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(dict_str(events[0], "s"), "noresp");
  EXPECT_EQ(dict_str(events[2], "s"), "reached");
  EXPECT_EQ(dict_int(events[2], "r"), 3);
}

TEST_F(Retry, CancelAndReleaseEndTheRetryDuringABackOff) {
  backend.primary().set_refusing(true);
  {
    SCOPED_TRACE("cancelled");
    // The task reads this flag through a reference, so it is declared first and outlives the task.
    bool cancelled = false;
    LogCapture log;
    auto host = std::make_shared<int>(0);
    Task<RetryAnswer> task = send(host, 20.0, [&] { return cancelled; });
    // The second attempt just ended: its pause of 1 s follows.
    ASSERT_TRUE(pump_until([&] { return attempt_times(log).size() == 2; }, 5.0));
    // Set during the pause, so the stop has to be noticed before attempt 3 goes out: the number of
    // attempts stays at two and the log names the third as the one not made.
    cancelled = true;
    const RetryAnswer answer = finish(std::move(task));
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(attempt_times(log).size(), 2u);
    EXPECT_TRUE(log.contains("SteamLogin: stopped before attempt 3 (the flow was cancelled)."));
  }
  {
    SCOPED_TRACE("released");
    auto host = std::make_shared<int>(0);
    LogCapture log;
    Task<RetryAnswer> task = send(host);
    ASSERT_TRUE(pump_until([&] { return attempt_times(log).size() == 2; }, 5.0));
    // This was the test's handle on the owner. The flow has no stop function here, so letting go
    // of the host is what ends the retry.
    host.reset();
    finish(std::move(task));
    EXPECT_EQ(attempt_times(log).size(), 2u);
  }
}

// --- Trails ---

class Trails : public AuthTest {
 protected:
  // Reads the trails from the disk and not from memory, as a new start of the game would find
  // them. A missing or unreadable file gives a default Dict, which callers tell from a real list
  // by its size or by is_array().
  Dict file_trails() {
    Dict out;
    const auto text = read_text_file(SigninDiag::file());
    if (!text || !parse_json(*text, out)) return Dict();
    return out;
  }
  // As at the next start of the game.
  void restart() {
    SigninDiagSettings settings;
    // The folder is the same as before, so configure() finds the file that the earlier run left
    // behind.
    settings.folder = dir.path();
    settings.http = &http;
    settings.os = os;
    settings.game_version = "1.4.0";
    SigninDiag::configure(settings);
  }
  Task<void> flush() { return SigninDiag::flush(host); }
  // A member, so the owner lives through every flush of a test and none ends early for want of it.
  std::shared_ptr<int> host = std::make_shared<int>(0);
};

TEST_F(Trails, TrailOfAKilledSignInIsSentAsDiedAtTheNextStart) {
  SigninDiag::begin("google");
  // No finish() follows. The restart finds a trail without an outcome, and that is what turns into
  // "died".
  SigninDiag::note("browser_loopback");
  restart();
  // The first flush cannot deliver, so the trail must stay in the file with its outcome filled in,
  // ready for the second flush.
  backend.primary().set_refusing(true);
  finish(flush());
  Dict held = file_trails();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(dict_str(held[0], "o"), "died");
  EXPECT_FALSE(SigninDiag::sending());

  backend.primary().set_refusing(false);
  finish(flush());
  EXPECT_FALSE(std::filesystem::exists(SigninDiag::file())) << "sent trails leave, and the file with them";
  const Dict reports = backend.rows("signin_reports");
  ASSERT_EQ(reports.size(), 1u);
  const Dict report = dict_object(reports[0], "report");
  EXPECT_EQ(dict_str(report, "os"), "TestOS");
  EXPECT_EQ(dict_str(report, "ver"), "1.4.0");
  ASSERT_EQ(dict_array(report, "trails").size(), 1u);
  EXPECT_EQ(dict_str(dict_array(report, "trails")[0], "o"), "died");
}

TEST_F(Trails, LimitsOfTrailsEventsAndResumes) {
  for (int i = 0; i < 5; ++i) {
    // The clock moves on a second for each trail, so the five do not share a start time.
    os->now += 1.0;
    // Only the oldest trail is marked "apple", so four remaining "google" trails show which one
    // was dropped.
    SigninDiag::begin(i == 0 ? "apple" : "google");
    SigninDiag::finish(true);
  }
  Dict held = file_trails();
  ASSERT_EQ(held.size(), 4u) << "a fifth trail drops the oldest";
  for (const Dict& t : held) EXPECT_EQ(dict_str(t, "p"), "google");

  SigninDiag::begin("steam");
  // A trail holds 16 events. n1 to n15 fill the indexes 0 to 14; n16 takes the last place, n17
  // replaces it, and the resumes then replace that in turn.
  for (int i = 1; i <= 17; ++i) SigninDiag::note("n" + std::to_string(i), i);
  for (int i = 0; i < 4; ++i) SigninDiag::note_resume(40000);
  const Dict events = dict_array(file_trails().back(), "e");
  ASSERT_EQ(events.size(), 16u);
  EXPECT_EQ(dict_str(events[14], "s"), "n15");
  EXPECT_EQ(dict_str(events[15], "s"), "resume") << "each later note replaces the last";
  SigninDiag::finish(false);
  SigninDiag::begin("steam");
  // Resumes have a limit of their own. 1000, 1001 and 1002 are kept and 1003 is left out, so
  // unlike a full trail the last entry is not overwritten.
  for (int i = 0; i < 4; ++i) SigninDiag::note_resume(1000 + i);
  const Dict resumes = dict_array(file_trails().back(), "e");
  ASSERT_EQ(resumes.size(), 3u) << "a fourth resume is not recorded";
  EXPECT_EQ(dict_int(resumes[2], "r"), 1002);
}

TEST_F(Trails, OldAndFutureTrailsAreDroppedUnsent) {
  // The clock counts seconds while trail ids are times in milliseconds.
  const int64_t now_ms = static_cast<int64_t>(os->now * 1000);
  // Each entry has its own reason to go: eight days old, a minute in the future, and a second old
  // but with events that are no list. The age of the third is fine, so only its form can rule it
  // out.
  const Dict trails = Dict::array({
      Dict{{"id", now_ms - (8LL * 24 * 3600 * 1000)}, {"p", "google"}, {"e", Dict::array()}, {"o", "fail"}, {"ms", 5}},
      Dict{{"id", now_ms + 60000}, {"p", "google"}, {"e", Dict::array()}, {"o", "ok"}, {"ms", 5}},
      Dict{{"id", now_ms - 1000}, {"p", "apple"}, {"e", "not a list"}},
  });
  ASSERT_TRUE(write_file_atomic(SigninDiag::file(), to_json(trails)));
  finish(flush());
  EXPECT_EQ(requests("POST", DIAG_PATH), 0);
  EXPECT_FALSE(std::filesystem::exists(SigninDiag::file()));
}

TEST_F(Trails, AnyStatusCountsAsDelivered) {
  // The server answers with a failure, yet one post is enough: the finished trail leaves the file
  // and is not sent again.
  backend.primary().add_rule({"POST", DIAG_PATH, Fault::FORCE_STATUS, -1, 500});
  SigninDiag::begin("google");
  SigninDiag::finish(false);
  SigninDiag::begin("apple");  // still running: kept, not sent
  finish(flush());
  EXPECT_EQ(requests("POST", DIAG_PATH), 1);
  const Dict held = file_trails();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(dict_str(held[0], "p"), "apple");
}

TEST_F(Trails, UnansweredReportIsPostedThreeTimesThenKept) {
  backend.primary().add_rule({"POST", DIAG_PATH, Fault::DROP});
  SigninDiag::begin("google");
  SigninDiag::finish(true);
  const double start = now();
  finish(flush());
  // Three posts have two pauses between them, 2 + 6 = 8 s, and none after the last. Without any
  // answer the trail stays for a later flush.
  EXPECT_EQ(requests("POST", DIAG_PATH), 3);
  EXPECT_GE(now() - start, 8.0) << "pauses of 2 s and 6 s";
  // The three dropped requests are real work at the wall clock's pace, which a
  // loaded machine stretches past a second; pauses of 3 s and 9 s would still show.
  EXPECT_LT(now() - start, 11.0);
  EXPECT_EQ(file_trails().size(), 1u);
}

TEST_F(Trails, NoFileNoRequest) {
  // A flush with nothing to send must not create the file either.
  finish(flush());
  EXPECT_EQ(requests("POST", DIAG_PATH), 0);
  EXPECT_FALSE(std::filesystem::exists(SigninDiag::file()));
}

TEST_F(Trails, KillMidWriteLeavesTheLastWholeFile) {
  SigninDiag::begin("google");
  SigninDiag::note("browser");
  // The write of the next note fails part-way. The file must still hold the state before it, with
  // "browser" as its one event.
  set_atomic_write_fault_for_tests(true);
  SigninDiag::note("deeplink");
  // The switch is a free function outside the fixture, so it has to be turned off again or later
  // writes would fail too.
  set_atomic_write_fault_for_tests(false);
  const Dict held = file_trails();
  ASSERT_TRUE(held.is_array()) << "the file still reads";
  EXPECT_EQ(dict_array(held[0], "e").size(), 1u);
}

TEST_F(Trails, BrowserSignInIsTracedAndSentAfterwards) {
  start_auth();
  flow_answer = Dict{{"ok", true}, {"token", "t"}, {"user_id", "google:5"}};
  EXPECT_TRUE(finish(auth->login_with(AuthProvider::GOOGLE)));
  // The report goes out after the sign-in has returned. Waiting for sending() to end as well lets
  // the flush finish its work on the file before the test goes on.
  EXPECT_TRUE(pump_until([&] { return requests("POST", DIAG_PATH) == 1 && !SigninDiag::sending(); }, 5.0));
  const Dict reports = backend.rows("signin_reports");
  ASSERT_EQ(reports.size(), 1u);
  const Dict trail = dict_array(dict_object(reports[0], "report"), "trails")[0];
  EXPECT_EQ(dict_str(trail, "p"), "google");
  EXPECT_EQ(dict_str(trail, "o"), "ok");

  // A Steam sign-in through the running client is not traced.
  with_client();
  start_auth();
  EXPECT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
  // The file is gone for two reasons together: the Google trail was delivered, and the Steam
  // sign-in wrote none.
  EXPECT_FALSE(std::filesystem::exists(SigninDiag::file()));
}

}  // namespace

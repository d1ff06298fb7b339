/*
 * Keeps a short list of sign-in trails in one process-wide state and mirrors it to a JSON file.
 * `begin` opens a trail, `note` and `note_resume` add events to it, and `finish` writes its
 * outcome; each change is saved at once, so the file shows how far a sign-in got. `flush` later
 * posts the trails that have an outcome and deletes them once the backend has answered. A trail
 * found without an outcome that is not the active one is closed as "died", which is how a sign-in
 * cut off by the end of the process gets reported.
 */
#include "game/online/signin_diag.h"

#include <algorithm>
#include <cmath>

#include "engine/core/files.h"
#include "game/online/backend_endpoint.h"
#include "game/online/timed_request.h"

namespace kelvari::online {

namespace {

// `active_id` names the running trail by its "id"; 0 means that none runs. The trail is looked up
// by id each time because erasing from `trails` shifts the entries.
struct DiagState {
  SigninDiagSettings settings{};
  Dict trails = Dict::array();
  bool loaded = false;
  int64_t active_id = 0;
  double started_at = 0.0;  // real clock seconds
  int resume_notes = 0;
  bool sending = false;
};

DiagState& state() {
  static DiagState s;
  return s;
}

Scheduler& clock() {
  Scheduler* s = state().settings.scheduler;
  return s ? *s : Scheduler::main();
}
OsServices& os() { return state().settings.os ? *state().settings.os : os_services(); }
HttpClient& http() { return state().settings.http ? *state().settings.http : http_client(); }

int64_t unix_ms() { return static_cast<int64_t>(std::floor(os().unix_time() * 1000.0)); }
// Timed from `started_at` on the scheduler's real clock, whereas trail ids come from the OS's unix
// time.
int64_t elapsed_ms() {
  return static_cast<int64_t>(std::llround((clock().time(Clock::REAL) - state().started_at) * 1000.0));
}

// An empty list is stored as no file at all, which `flush` uses as its quick test for nothing to
// send.
void save() {
  DiagState& s = state();
  const std::filesystem::path path = SigninDiag::file();
  if (s.trails.empty()) {
    remove_file(path);
    return;
  }
  // Through a temporary file: a kill mid-write leaves the old list whole.
  write_file_atomic(path, to_json(s.trails));
}

void load() {
  DiagState& s = state();
  if (s.loaded) return;
  // Set before reading, so a missing or unreadable file is not tried again and simply leaves an
  // empty list.
  s.loaded = true;
  s.trails = Dict::array();
  const auto text = read_text_file(SigninDiag::file(), file_caps::SAVE);
  if (!text) return;
  Dict parsed;
  if (!parse_json(*text, parsed) || !parsed.is_array()) return;
  for (const Dict& trail : parsed) {
    // Entries without an event array are dropped here one by one; the rest of the file is still
    // used.
    const Dict* events = trail.is_object() ? dict_get(trail, "e") : nullptr;
    if (events && events->is_array()) s.trails.push_back(trail);
  }
}

void close_orphans() {
  DiagState& s = state();
  bool changed = false;
  for (Dict& trail : s.trails) {
    if (dict_has(trail, "o") || dict_int(trail, "id") == s.active_id) continue;
    trail["o"] = "died";
    changed = true;
  }
  if (changed) save();
}

Dict* active_trail() {
  DiagState& s = state();
  if (s.active_id == 0) return nullptr;
  for (Dict& trail : s.trails)
    if (dict_int(trail, "id") == s.active_id) return &trail;
  return nullptr;
}

// Marks the report as under way for as long as the flush runs, however it ends.
struct SendingMark {
  SendingMark() { state().sending = true; }
  ~SendingMark() { state().sending = false; }
};

}  // namespace

void SigninDiag::configure(SigninDiagSettings settings) {
  // With `loaded` false again, the next `begin` or `flush` reads the file from the newly set
  // folder.
  state() = DiagState{};
  state().settings = std::move(settings);
}

std::filesystem::path SigninDiag::file() {
  const auto& folder = state().settings.folder;
  return (folder.empty() ? user_data_dir() : folder) / PATH;
}

bool SigninDiag::active() { return active_trail() != nullptr; }
bool SigninDiag::sending() { return state().sending; }
const Dict& SigninDiag::trails() { return state().trails; }

void SigninDiag::begin(const std::string& provider) {
  DiagState& s = state();
  load();
  // Cleared before closing orphans, so a trail that was still running when a new sign-in starts is
  // closed as "died" too.
  s.active_id = 0;
  close_orphans();
  int64_t id = unix_ms();
  // Ids must be unique and rising even if the clock stepped back or two trails start in the same
  // millisecond: with a stored id of 1005 and a clock at 1000, the new id is 1006.
  for (const Dict& trail : s.trails) id = std::max(id, dict_int(trail, "id") + 1);
  s.active_id = id;
  s.started_at = clock().time(Clock::REAL);
  s.resume_notes = 0;
  s.trails.push_back(Dict{{"id", id}, {"p", provider}, {"e", Dict::array()}});
  while (s.trails.size() > MAX_TRAILS) s.trails.erase(s.trails.begin());
  save();
}

void SigninDiag::note(const std::string& stage, int64_t code) {
  Dict* trail = active_trail();
  if (!trail) return;
  Dict& events = (*trail)["e"];
  if (!events.is_array()) events = Dict::array();
  Dict event{{"s", stage}, {"r", code}, {"t", elapsed_ms()}};
  // A full trail keeps its first 15 events and overwrites the last slot, so the start of the
  // sign-in and its latest stage both survive.
  if (events.size() >= MAX_EVENTS)
    events.back() = std::move(event);
  else
    events.push_back(std::move(event));
  save();
}

void SigninDiag::note_resume(int64_t gap_msec) {
  DiagState& s = state();
  // At most three resumes per trail, since `begin` resets the count; they cannot crowd the stages
  // out of the 16 slots.
  if (s.resume_notes >= MAX_RESUME_NOTES) return;
  ++s.resume_notes;
  note("resume", gap_msec);
}

void SigninDiag::finish(bool ok) {
  Dict* trail = active_trail();
  DiagState& s = state();
  if (!trail) {
    s.active_id = 0;
    return;
  }
  (*trail)["o"] = ok ? "ok" : "fail";
  (*trail)["ms"] = elapsed_ms();
  s.active_id = 0;
  save();
}

Task<void> SigninDiag::flush(std::weak_ptr<const void> host) {
  DiagState& s = state();
  if (s.sending) co_return;
  std::error_code ec;
  if (!std::filesystem::exists(file(), ec)) co_return;
  load();
  close_orphans();

  const int64_t now = unix_ms();
  Dict kept = Dict::array();
  Dict report = Dict::array();
  std::vector<int64_t> sent_ids;
  for (const Dict& trail : s.trails) {
    const int64_t age_ms = now - dict_int(trail, "id");
    const bool finished = dict_has(trail, "o");
    // The id doubles as the start time. Finished trails older than seven days, or dated in the
    // future after a clock change, are dropped unsent; the running trail is kept whatever its age.
    if (finished && (age_ms < 0 || age_ms > MAX_AGE_SEC * 1000)) continue;
    kept.push_back(trail);
    if (!finished) continue;
    Dict copy = trail;
    // Only the copy gets "age", in whole seconds (2500 ms gives 2); the stored trail stays as it
    // was.
    copy["age"] = age_ms / 1000;
    report.push_back(std::move(copy));
    sent_ids.push_back(dict_int(trail, "id"));
  }
  const bool dropped = kept.size() != s.trails.size();
  s.trails = std::move(kept);
  if (report.empty()) {
    if (dropped) save();
    co_return;
  }
  if (dropped) save();
  if (host.expired()) co_return;

  // Nothing suspends between the test of `sending` at the top and this mark, so another flush on
  // the same thread cannot start in between.
  const SendingMark mark;
  const std::string body = to_json(Dict{{"v", 1},
                                        {"os", os().os_name()},
                                        {"osv", os().os_version()},
                                        {"model", os().device_model()},
                                        {"ver", s.settings.game_version},
                                        {"trails", std::move(report)}});
  bool answered = false;
  for (int post = 0; post < 3 && !answered; ++post) {
    if (post > 0) {
      // Pauses 2 s before the second post and 6 s before the third. The body was built once, so
      // each try sends the same text.
      co_await wait_seconds(SEND_BACKOFF_SEC[post - 1], {Clock::REAL, true}, s.settings.scheduler);
      if (host.expired()) break;
    }
    HttpRequest request;
    request.method = HttpMethod::POST;
    request.url = BackendEndpoint::base_url() + ENDPOINT;
    request.headers = {"Content-Type: application/json"};
    request.body = body;
    request.timeout_sec = SEND_TIMEOUT_SEC;
    const TimedAnswer answer = co_await send_timed(http(), std::move(request), s.settings.scheduler, host);
    // Any status, an error one too, means the report arrived.
    answered = answer.started && answer.status != 0;
    if (host.expired()) break;
  }
  if (!answered) co_return;
  // Trails may have been added or dropped while the request was awaited, so the sent ones are
  // removed by id, not by position; a trail begun meanwhile stays for the next flush.
  Dict& trails = state().trails;
  for (auto it = trails.begin(); it != trails.end();) {
    const int64_t id = dict_int(*it, "id");
    if (std::find(sent_ids.begin(), sent_ids.end(), id) != sent_ids.end())
      it = trails.erase(it);
    else
      ++it;
  }
  save();
}

}  // namespace kelvari::online

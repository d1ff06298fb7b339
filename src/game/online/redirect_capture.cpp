/*
 * Opens a sign-in page in the system browser and waits, frame by frame, for the redirect that ends
 * it. capture() picks the road by platform: claiming from the backend on iOS, app links with
 * claiming as a second source on Android, and a loopback port in the remaining cases. The roads
 * are coroutines that raise the flow's awaiting_redirect flag while they wait, and test for
 * cancellation on each pass of the wait. Their query texts all go through parse_query, so a caller
 * sees the same decoded fields whichever road brought them.
 */
#include "game/online/redirect_capture.h"

#include <cmath>
#include <optional>
#include <utility>

#include "engine/core/crypto/secure_random.h"
#include "engine/core/log.h"
#include "engine/core/net/loopback_listener.h"
#include "engine/core/net/url.h"
#include "game/online/backend_endpoint.h"
#include "game/online/server_body.h"
#include "game/online/signin_diag.h"
#include "game/online/timed_request.h"

namespace kelvari::online {

namespace {

constexpr const char* COMPONENT = "RedirectCapture";

Scheduler& clock_of(const CaptureContext& c) { return c.scheduler ? *c.scheduler : Scheduler::main(); }
OsServices& os_of(const CaptureContext& c) { return c.os ? *c.os : os_services(); }
// The clock counts seconds, so 12.3456 s is scaled to 12345.6 and rounded to 12346 ms.
int64_t now_ms(const CaptureContext& c) {
  return static_cast<int64_t>(std::llround(clock_of(c).time(Clock::REAL) * 1000.0));
}
// The host is a plain pointer, so the flow's lifetime must be tested before it is read. A
// default-built context counts as cancelled, because an empty weak_ptr reports itself expired.
bool cancelled(const CaptureContext& c) { return c.life.expired() || !c.host || c.host->cancelled; }
void set_awaiting(const CaptureContext& c, bool on) {
  // The flow may be destroyed while a road is suspended; the flag is then left alone instead of
  // being written through a dangling pointer.
  if (!c.life.expired() && c.host) c.host->awaiting_redirect = on;
}

// The loopback redirect: a request on the capture's own path that carries a
// sign-in result or a provider's refusal ("error"), which the player must not
// wait five minutes for.
bool ends_loopback_wait(const LoopbackRequest& request, const std::string& path) {
  // The path must match exactly and a query must be present, so a browser's side requests, such as
  // one for a favicon, don't end the wait.
  if (request.path != path || !request.has_query) return false;
  const QueryFields q = RedirectCapture::parse_query(request.query);
  return RedirectCapture::is_sign_in_result(q) || q.contains("error");
}

// The port has to be open before the sign-in address can be built, since the redirect contains it.
// Failing to open the port or to build the address returns a result with received false, and no
// browser is opened.
Task<CaptureResult> loopback_road(CaptureContext context, std::function<std::string(const std::string&)> build_url) {
  CaptureResult out;
  LoopbackListenerSettings settings;
  settings.page_html = RedirectCapture::done_page();
  // The setting is in seconds: 5000 ms becomes 5.0.
  settings.read_timeout_sec = static_cast<double>(RedirectCapture::READ_TIMEOUT_MSEC) / 1000.0;
  settings.scheduler = context.scheduler;
  auto listener = std::make_unique<LoopbackListener>(settings);
  if (!listener->listen()) {
    log_warning(COMPONENT, "couldn't open a loopback port.");
    SigninDiag::note("loopback_port");
    co_return out;
  }
  // A path only this capture knows: a program that finds the port cannot
  // hand the game an assertion of its own account.
  const std::string path = "/" + random_hex(16);
  const std::string redirect = listener->url() + path;
  const std::string sign_in_url = build_url(redirect);
  if (sign_in_url.empty()) {
    listener->close();
    SigninDiag::note("no_url");
    co_return out;
  }
  os_of(context).open_url(sign_in_url);
  SigninDiag::note("browser_loopback");

  // Set before the wait begins, so a timeout or a cancel on this road comes back as received with
  // an empty query. The claim and app-link roads leave received false in those cases.
  out.received = true;
  out.redirect_url = redirect;
  set_awaiting(context, true);
  int64_t deadline = now_ms(context) + RedirectCapture::REDIRECT_TIMEOUT_MSEC;
  int64_t last_frame = now_ms(context);
  bool done = false;
  while (!done) {
    // Tested at the top of each pass because the flow can end during the frame wait below.
    if (cancelled(context)) break;
    listener->poll();
    // Drains the queue within one frame; requests that don't end the wait are dropped, and the
    // first that does leaves any later ones unread.
    while (auto request = listener->take_request()) {
      if (ends_loopback_wait(*request, path)) {
        out.query = RedirectCapture::parse_query(request->query);
        done = true;
        break;
      }
    }
    if (done) break;
    co_await next_frame(context.scheduler);
    const int64_t now = now_ms(context);
    // A gap of a second or more between frames is taken as a suspension and doesn't use up the
    // player's time: after a 40 s pause the deadline lies 40 s later. Shorter gaps count as
    // waiting.
    if (now - last_frame >= RedirectCapture::RESUME_GAP_MSEC) deadline += now - last_frame;
    last_frame = now;
    if (now >= deadline) break;
  }
  // The page of the last request still goes out before the port closes.
  for (int i = 0; i < 3 && done; ++i) {
    listener->poll();
    co_await next_frame(context.scheduler);
  }
  // A timeout or cancel comes straight here, since the extra polls above run only when a result
  // was taken.
  listener->close();
  set_awaiting(context, false);
  co_return out;
}

// Polls the claim route until it answers a query, the deadline passes or the
// flow is cancelled; the deadline moves by any suspension of the game.
struct ClaimState {
  // Raised by the waiter before it starts a request and lowered by poll_claim when the answer is
  // in, which keeps each wait to one open request at a time.
  bool in_flight = false;
  // Stays empty until a claim succeeds; the first non-empty value ends the wait.
  QueryFields claimed;
};
using Shared = ClaimState;

// Runs detached from the waiter, so it takes its texts by value and shares ownership of the state:
// a request that outlives the wait still has somewhere valid to write.
Task<void> poll_claim(CaptureContext context, std::string base_url, std::string claim_key,
                      std::shared_ptr<ClaimState> state) {
  QueryFields q = co_await RedirectCapture::claim_stashed_redirect(context, base_url, claim_key);
  // Lowered for an empty answer too, otherwise one failed claim would stop the polling for good.
  state->in_flight = false;
  if (!q.empty() && state->claimed.empty()) state->claimed = std::move(q);
}

// Waits until a claim answers, link_came reports true, the deadline passes or the flow is
// cancelled. The last three can all return empty fields, so the caller has to find out which of
// them it was.
Task<QueryFields> wait_for_claim(CaptureContext context, std::string claim_key, std::string base_url,
                                 std::function<bool()> link_came) {
  auto shared = std::make_shared<Shared>();
  set_awaiting(context, true);
  int64_t deadline = now_ms(context) + RedirectCapture::REDIRECT_TIMEOUT_MSEC;
  int64_t next_poll = now_ms(context) + RedirectCapture::CLAIM_POLL_INTERVAL_MSEC;
  int64_t last_frame = now_ms(context);
  int hold_frames = 0;
  // link_came may be an empty std::function, and calling that would throw, so it is tested first.
  while (shared->claimed.empty() && now_ms(context) < deadline && !(link_came && link_came())) {
    if (cancelled(context)) break;
    co_await next_frame(context.scheduler);
    const int64_t now = now_ms(context);
    const int64_t gap = now - last_frame;
    last_frame = now;
    // After a suspension the deadline moves by the whole gap and a poll becomes due at once, but
    // the hold delays it. With a hold of 3, the next three frames only count down and the fourth
    // may send the request. Another long gap during the countdown starts it afresh.
    if (gap >= RedirectCapture::RESUME_GAP_MSEC) {
      SigninDiag::note_resume(gap);
      deadline += gap;
      next_poll = now;
      hold_frames = RedirectCapture::CLAIM_RESUME_SETTLE_FRAMES;
      continue;
    }
    if (hold_frames > 0) {
      --hold_frames;
      continue;
    }
    // Without a claim key nothing is ever requested, and the loop waits for the link alone.
    if (claim_key.empty() || shared->in_flight || now < next_poll) continue;
    // The interval runs from the start of a request, not its end. One that takes 5 s has used up
    // the 2 s interval, so the next can start on the first frame that finds in_flight lowered.
    next_poll = now + RedirectCapture::CLAIM_POLL_INTERVAL_MSEC;
    shared->in_flight = true;
    // Awaiting the request here would stop the loop from noticing a link, a cancel or a suspension
    // until the answer came.
    poll_claim(context, base_url, claim_key, shared).detach();
  }
  set_awaiting(context, false);
  // Returned as a copy because a detached request may still hold the shared state; whatever it
  // writes after this is not read.
  co_return shared->claimed;
}

Task<CaptureResult> claim_road(CaptureContext context, std::function<std::string(const std::string&)> build_url,
                               std::string redirect, std::string claim_key) {
  CaptureResult out;
  const std::string sign_in_url = build_url(redirect);
  if (sign_in_url.empty()) {
    SigninDiag::note("no_url");
    co_return out;
  }
  os_of(context).open_url(sign_in_url);
  SigninDiag::note("browser_claim");
  const std::string base_url = BackendEndpoint::base_url();
  // Left empty: no app link can end this wait, only a claim, the deadline or a cancel.
  std::function<bool()> no_link;
  QueryFields claimed = co_await wait_for_claim(context, claim_key, base_url, no_link);
  if (!claimed.empty()) {
    log_info(COMPONENT, "the result was claimed from the server.");
    out.received = true;
    out.redirect_url = redirect;
    out.query = std::move(claimed);
    out.from_claim = true;
    co_return out;
  }
  // Empty fields don't tell a cancel from a timeout, so the flow itself is asked.
  if (cancelled(context)) {
    log_info(COMPONENT, "wait cancelled.");
    SigninDiag::note("cancel");
  } else {
    log_warning(COMPONENT, "timed out waiting for the sign-in result.");
    SigninDiag::note("wait_timeout");
  }
  co_return out;
}

// Cuts at the first question mark and drops it; a link without one is all path, with an empty
// query.
std::pair<std::string, std::string> split_link(const std::string& link) {
  const size_t q = link.find('?');
  if (q == std::string::npos) return {link, ""};
  return {link.substr(0, q), link.substr(q + 1)};
}

// The link that launched the game, consumed whether or not it is this sign-in's.
std::optional<QueryFields> take_launch_link(DeepLinkListener& listener, const std::string& redirect) {
  if (!listener.offers_launch_link()) return std::nullopt;
  const std::string link = listener.launch_link();
  if (link.empty()) return std::nullopt;
  listener.consume_launch_link();
  auto [path, query_text] = split_link(link);
  QueryFields query = RedirectCapture::parse_query(query_text);
  if (!RedirectCapture::is_sign_in_result(query) || !path.starts_with(redirect)) {
    // The message names the path alone, because the query may hold a sign-in code.
    log_info(COMPONENT, "ignoring a launch-intent link that isn't this sign-in (" + path + ").");
    return std::nullopt;
  }
  log_info(COMPONENT, "finishing a sign-in that arrived on the launch intent (the game was restarted to receive it).");
  return query;
}

// Listens first, then looks for a result that is already there, and only then opens the browser.
// From that point the app link and the backend claim race each other within a single wait.
Task<CaptureResult> applink_road(CaptureContext context, std::function<std::string(const std::string&)> build_url,
                                 std::string redirect, std::string claim_key,
                                 std::unique_ptr<DeepLinkListener> listener) {
  CaptureResult out;
  co_await next_frame(context.scheduler);
  struct Arrived {
    bool came = false;
    DeepLink link;
  };
  // Shared by the signal handler, the wait's predicate and this coroutine, which all need to see
  // the same record.
  auto arrived = std::make_shared<Arrived>();
  // Connected before start(), so that a link delivered as soon as the listener starts finds its
  // handler. Only the first link is kept.
  ScopedConnection on_link = listener->deeplink_received.connect([arrived](const DeepLink& link) {
    log_info(COMPONENT, "deeplink_received fired.");
    if (arrived->came) return;
    arrived->came = true;
    arrived->link = link;
  });
  listener->start();
  if (listener->offers_domain_check()) {
    const size_t from = redirect.find("://");
    const size_t start = from == std::string::npos ? 0 : from + 3;
    // The host begins after the scheme's separator and ends at the next slash. With no slash, npos
    // - start is still a huge count, which substr clamps to the end of the text.
    const std::string host = redirect.substr(start, redirect.find('/', start) - start);
    // Recorded for diagnosis only; the road goes on the same way for either answer.
    const bool verified = listener->is_domain_verified(host);
    SigninDiag::note("verified", verified ? 1 : 0);
    log_info(COMPONENT, "App Link '" + host + "' verified on this device: " + (verified ? "true" : "false") +
                            " (unverified still returns via the /applink bounce page).");
  }
  // Checked before the browser opens: a restarted game may already hold its answer, and the player
  // then needn't sign in twice.
  if (std::optional<QueryFields> launched = take_launch_link(*listener, redirect)) {
    SigninDiag::note("launch_intent", static_cast<int64_t>(launched->size()));
    out.received = true;
    out.redirect_url = redirect;
    out.query = std::move(*launched);
    out.from_launch_intent = true;
    co_return out;
  }
  const std::string sign_in_url = build_url(redirect);
  if (sign_in_url.empty()) {
    SigninDiag::note("no_url");
    co_return out;
  }
  os_of(context).open_url(sign_in_url);
  SigninDiag::note("browser");
  log_info(COMPONENT, "browser opened for " + redirect + "; waiting for the App Link.");
  const std::string base_url = BackendEndpoint::base_url();
  std::function<bool()> link_came = [arrived] { return arrived->came; };
  QueryFields claimed = co_await wait_for_claim(context, claim_key, base_url, link_came);
  // The signal is a member of the listener, so the handler is disconnected before the listener is
  // destroyed.
  on_link.disconnect();
  listener.reset();
  // The app link takes precedence: a claimed result is used only when no link came.
  if (!arrived->came && !claimed.empty()) {
    log_info(COMPONENT, "the result was claimed from the server; the App Link never arrived.");
    out.received = true;
    out.redirect_url = redirect;
    out.query = std::move(claimed);
    out.from_claim = true;
    co_return out;
  }
  if (!arrived->came) {
    if (cancelled(context)) {
      log_info(COMPONENT, "wait cancelled.");
      SigninDiag::note("cancel");
    } else {
      log_warning(COMPONENT, "timed out waiting for the App Link redirect.");
      SigninDiag::note("wait_timeout");
    }
    co_return out;
  }
  log_info(COMPONENT, "App Link received; handing the result to the provider.");
  SigninDiag::note("deeplink");
  std::string text = arrived->link.query;
  // The plug-in may hand over just the whole link, so the query is cut out of that instead.
  if (text.empty()) text = split_link(arrived->link.link).second;
  out.received = true;
  out.redirect_url = redirect;
  out.query = RedirectCapture::parse_query(text);
  // The result still counts as received; the note marks a link that came without any fields.
  if (out.query.empty()) SigninDiag::note("query_empty");
  co_return out;
}

}  // namespace

std::string RedirectCapture::pending_launch_intent_sign_in(const DeepLinkPlugin* source) {
  // Both a missing plug-in and one that can't peek read as no pending sign-in.
  if (!source || !source->offers_launch_link_peek()) return "";
  const auto [path, query] = split_link(source->peek_launch_link());
  return is_sign_in_result(parse_query(query)) ? path : "";
}

QueryFields RedirectCapture::parse_query(std::string_view text) {
  QueryFields out;
  if (text.starts_with('?')) text.remove_prefix(1);
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    // Without a further ampersand the rest becomes empty, which ends the loop after this piece.
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (piece.empty()) continue;
    // Pieces are split before they are decoded, and only at the first equals sign. So "a=1%262"
    // gives a the value "1&2", and "k=v=w" gives k the value "v=w".
    const size_t eq = piece.find('=');
    std::string key = url_decode(piece.substr(0, eq), true);
    if (key.empty()) continue;
    out[std::move(key)] = eq == std::string_view::npos ? std::string{} : url_decode(piece.substr(eq + 1), true);
  }
  return out;
}

bool RedirectCapture::is_sign_in_result(const QueryFields& query) {
  // "code" is the field of an OAuth code redirect and "openid.mode" that of an OpenID 2.0 answer.
  // Only their presence is tested, so an OpenID answer that reports a cancel counts as a result as
  // well.
  return query.contains("code") || query.contains("openid.mode");
}

std::string RedirectCapture::done_page() {
  return std::string(
             "<!doctype html><html><head><meta charset=\"utf-8\"><title>Kelvari Marquell</title></head>"
             "<body style=\"font-family:sans-serif;display:flex;align-items:center;justify-content:center;"
             "height:90vh;margin:0\"><p>") +
         DONE_TEXT + "</p></body></html>";
}

bool RedirectCapture::uses_claim_return(const OsServices& os) { return os.is_mobile(); }

Task<CaptureResult> RedirectCapture::capture(CaptureContext context,
                                             std::function<std::string(const std::string&)> build_url,
                                             std::string applink_redirect, std::string claim_key) {
  const PlatformKind platform = os_of(context).platform();
  // Claiming is the only source on this road, so it needs the key as well as the redirect; if
  // either is missing, iOS drops through to loopback.
  if (platform == PlatformKind::IOS && !applink_redirect.empty() && !claim_key.empty()) {
    CaptureResult claimed = co_await claim_road(context, build_url, applink_redirect, claim_key);
    co_return claimed;
  }
  // The claim key is optional here, since the app link can finish the sign-in without it. A
  // missing plug-in or a null listener falls through to loopback.
  if (platform == PlatformKind::ANDROID && !applink_redirect.empty()) {
    std::unique_ptr<DeepLinkListener> listener = context.deeplink ? context.deeplink->make_listener() : nullptr;
    if (listener) {
      CaptureResult linked =
          co_await applink_road(context, build_url, applink_redirect, claim_key, std::move(listener));
      co_return linked;
    }
    log_warning(COMPONENT, "Deeplink plugin unavailable — falling back to loopback.");
    SigninDiag::note("plugin_missing");
  }
  CaptureResult looped = co_await loopback_road(context, build_url);
  co_return looped;
}

// Each failure, whether a bad status, an unreadable body or no stashed query, returns empty
// fields, which the poller treats as "not yet" and asks again.
Task<QueryFields> RedirectCapture::claim_stashed_redirect(CaptureContext context, std::string base_url,
                                                          std::string claim_key) {
  if (base_url.empty() || claim_key.empty()) co_return QueryFields{};
  HttpClient& http = context.http ? *context.http : http_client();
  HttpRequest request;
  request.method = HttpMethod::GET;
  request.url = base_url + CLAIM_ENDPOINT + "?k=" + url_encode(claim_key);
  request.timeout_sec = CLAIM_REQUEST_TIMEOUT_SEC;
  TimedAnswer answer = co_await send_timed(http, std::move(request), context.scheduler, context.life);
  if (!answer.started || answer.status != 200) co_return QueryFields{};
  Dict body;
  if (!read_server_body(answer.body, body) || !body.is_object()) co_return QueryFields{};
  const std::string q = dict_str(body, "q");
  if (q.empty()) co_return QueryFields{};
  // Notes the length of the query text, never the text itself.
  SigninDiag::note("claimed", static_cast<int64_t>(q.size()));
  co_return parse_query(q);
}

Dict to_dict(const QueryFields& fields) {
  Dict out = Dict::object();
  // Values stay strings, and an empty map still gives an object.
  for (const auto& [key, value] : fields) out[key] = value;
  return out;
}

}  // namespace kelvari::online

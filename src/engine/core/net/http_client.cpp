/*
 * Runs HTTP requests on one curl multi handle, driven from the frame loop without blocking.
 * HttpClient::start() checks a request, configures an easy handle, puts the shared state in the
 * core's `active` list and wakes the pump, whose tick calls HttpClientCore::poll(). Curl's
 * callbacks fill the state; every ending of a started transfer goes through finish(), which frees
 * the handle and moves the state to `ended`. Waiting coroutines resume only afterwards, from
 * poll() or shutdown(), because they may start, cancel or destroy anything, the client included.
 * An HttpTransfer is the caller's hold on that state, and dropping it cancels the request.
 */
#include "engine/core/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "engine/core/net/frame_pump.h"
#include "engine/core/services.h"

namespace kelvari {

using Steady = std::chrono::steady_clock;

namespace detail {

// Seconds on the client's clock: the one its settings give, else the steady clock.
struct ClientClock {
  std::function<double()> read;
  double now() const {
    if (read) return read();
    return std::chrono::duration<double>(Steady::now().time_since_epoch()).count();
  }
};

// Shared by the caller's HttpTransfer, its awaiters and, until the end is handled, the core's
// lists. Curl holds raw pointers into it (the error buffer, the request body, the callbacks' user
// data), so it must stay at one address while `easy` exists.
struct HttpTransferState {
  HttpRequest request;
  HttpResponse response;
  HttpStartError start_error = HttpStartError::NONE;
  // Weak, since the core's lists own the states: a strong pointer here would make a cycle.
  std::weak_ptr<HttpClientCore> core;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  // This transfer's own reference, so that replacing the client's share cannot free the one its
  // handle uses.
  std::shared_ptr<CURLSH> dns;
  // Set only once curl has accepted the transfer. A request refused by start() is `finished`
  // without ever being `started`.
  bool started = false;
  bool finished = false;
  bool connected = false;
  bool got_bytes = false;
  // Tells our own refusal in on_body() from other write errors, so that poll() can name the limit.
  bool over_size = false;
  bool detached = false;
  // Counted apart from the body, which finish() clears on failure; the count stays readable
  // afterwards.
  int64_t body_bytes = 0;
  std::shared_ptr<const ClientClock> clock;
  double start_time = 0;
  double last_progress = 0;
  std::vector<Waiter> waiters;
  char error_buffer[CURL_ERROR_SIZE] = {};

  ~HttpTransferState() { release_curl(); }
  // The easy handle goes before the share handle it uses.
  void release_curl() {
    // Each pointer is cleared once freed, because finish() or a refused start runs this and the
    // destructor runs it again. The header list goes after the handle, which refers to it without
    // a copy.
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    if (header_list) curl_slist_free_all(header_list);
    header_list = nullptr;
    dns.reset();
  }
};

struct HttpClientCore : std::enable_shared_from_this<HttpClientCore> {
  HttpClientSettings settings;
  std::shared_ptr<const ClientClock> clock;
  CURLM* multi = nullptr;
  std::shared_ptr<CURLSH> dns;
  std::vector<std::shared_ptr<HttpTransferState>> active;
  std::vector<std::shared_ptr<HttpTransferState>> ended;  // waiters still to resume
  std::unique_ptr<FramePump> pump;
  bool closing = false;

  // `ended` counts too: a transfer cancelled when nothing else is active still needs one more poll
  // to resume its waiters.
  bool has_work() const { return !active.empty() || !ended.empty(); }
  void finish(const std::shared_ptr<HttpTransferState>& st, HttpResult result, int status, std::string error);
  void poll();
  void shutdown();
  static void resume_all(std::vector<std::shared_ptr<HttpTransferState>> states);
};

}  // namespace detail

using detail::HttpClientCore;
using detail::HttpTransferState;

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// No lock functions are set, so all handles using this share must stay on one thread. On failure
// it is null, and configure() then leaves the option out.
std::shared_ptr<CURLSH> make_dns_share() {
  CURLSH* share = curl_share_init();
  if (!share) return nullptr;
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return std::shared_ptr<CURLSH>(share, [](CURLSH* s) { curl_share_cleanup(s); });
}

// Cuts fractions of a millisecond off. The limits in poll() compare with `>`, so a limit of 2 s
// (2000 ms) still holds at 2000.9 ms and is passed at 2001 ms.
int64_t ms_between(double from, double to) { return static_cast<int64_t>((to - from) * 1000.0); }

bool iequals(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal is given no end for `b`. The casts matter too:
  // std::tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<HttpTransferState*>(user);
  const size_t n = size * count;
  // A body of exactly the limit passes. A chunk that would cross it is refused whole, so the
  // stored body never grows past `max_body_bytes`.
  if (st->response.body.size() + n > st->request.max_body_bytes) {
    st->over_size = true;
    return 0;  // makes curl end the transfer with a write error
  }
  st->response.body.append(data, n);
  st->body_bytes += static_cast<int64_t>(n);
  st->got_bytes = true;
  st->last_progress = st->clock->now();
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<HttpTransferState*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  // Headers count as an answer: from here on poll() applies the stall limit instead of the
  // first-byte limit.
  st->got_bytes = true;
  st->last_progress = st->clock->now();
  // Every answer (a redirect, "100 Continue") starts with its status line; keep
  // only the headers of the last one.
  if (line.starts_with("HTTP/")) {
    st->response.headers.clear();
    return n;
  }
  line = trim(line);
  // The blank line that closes a header block is not stored.
  if (line.empty()) return n;
  // The announced length sizes a small body once instead of growing it chunk
  // by chunk; it is outside input, so it reserves no more than a megabyte.
  constexpr std::string_view LENGTH = "content-length:";
  constexpr size_t MAX_RESERVE = size_t{1} << 20;
  // An answer to HEAD may announce a length but carries no body, so nothing is reserved for it.
  if (st->request.method != HttpMethod::HEAD && st->response.body.empty() && line.size() > LENGTH.size() &&
      iequals(line.substr(0, LENGTH.size()), LENGTH)) {
    const std::string_view digits = trim(line.substr(LENGTH.size()));
    size_t length = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // The whole value must be a number: "120" reserves 120 bytes, while "120, 120" reserves none
    // and the body simply grows as it arrives.
    if (ec == std::errc() && end == digits.data() + digits.size())
      st->response.body.reserve(std::min({length, st->request.max_body_bytes, MAX_RESERVE}));
  }
  st->response.headers.emplace_back(line);
  return n;
}

// Curl calls this once the connection is ready and before it sends the request. It ends the
// connect limit in poll() and moves phase() to CONNECTED.
int on_connected(void* user, char*, char*, int, int) {
  static_cast<HttpTransferState*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

HttpResult map_curl_result(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpResult::SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpResult::CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpResult::TIMED_OUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return HttpResult::CONNECTION_ERROR;
    // Codes without a kind of their own, such as too many redirects, end here; the error text
    // still tells them apart.
    default:
      return HttpResult::OTHER;
  }
}

const char* method_name(HttpMethod m) {
  switch (m) {
    case HttpMethod::GET:
      return "GET";
    case HttpMethod::POST:
      return "POST";
    case HttpMethod::PUT:
      return "PUT";
    case HttpMethod::PATCH:
      return "PATCH";
    case HttpMethod::DELETE_METHOD:
      return "DELETE";
    case HttpMethod::HEAD:
      return "HEAD";
  }
  return "GET";
}

// Rounds to the nearest millisecond: 1.5 s gives 1500. Zero or less gives 0, which
// CURLOPT_TIMEOUT_MS takes as no limit.
long to_ms(double seconds) { return seconds > 0 ? static_cast<long>(seconds * 1000.0 + 0.5) : 0L; }

// Only http and https, with a host: anything else never reaches curl.
HttpStartError check_url(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return HttpStartError::SETUP_FAILED;
  HttpStartError verdict = HttpStartError::NONE;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    verdict = HttpStartError::BAD_URL;
  } else if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
             !(iequals(scheme, "http") || iequals(scheme, "https"))) {
    verdict = HttpStartError::BAD_SCHEME;
  } else if (curl_url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK || !*host) {
    verdict = HttpStartError::BAD_URL;
  }
  // Both may still be null here, depending on which test failed; curl_free accepts that.
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  return verdict;
}

const char* start_error_text(HttpStartError e) {
  switch (e) {
    case HttpStartError::NONE:
      return "";
    case HttpStartError::BAD_URL:
      return "malformed URL";
    case HttpStartError::BAD_SCHEME:
      return "only http and https URLs are allowed";
    case HttpStartError::BAD_HEADER:
      return "a header holds a line break";
    case HttpStartError::CLIENT_GONE:
      return "the HTTP client is shutting down";
    case HttpStartError::SETUP_FAILED:
      return "could not set up the transfer";
  }
  return "";
}

// Sets every option of one transfer from its request and the client's settings. Curl copies most
// strings but not the body, the header list or the error buffer, which is why those live in `st`.
// False means that some option was refused, and start() then gives the transfer up.
bool configure(HttpTransferState& st, const HttpClientSettings& settings, CURLSH* dns) {
  CURL* e = st.easy;
  const HttpRequest& r = st.request;
  bool ok = true;
  // After the first failure the remaining options are skipped and `ok` stays false, so one check
  // at the end is enough.
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK; };
  set(CURLOPT_URL, r.url.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(&st));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_ERRORBUFFER, st.error_buffer);
  // Larger reads than curl's 16 KiB: a bundle range arrives in two calls, not eight.
  set(CURLOPT_BUFFERSIZE, 65536L);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&st));
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&st));
  set(CURLOPT_PREREQFUNCTION, &on_connected);
  set(CURLOPT_PREREQDATA, static_cast<void*>(&st));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) set(CURLOPT_CAINFO, settings.ca_file.c_str());
  if (!settings.user_agent.empty()) set(CURLOPT_USERAGENT, settings.user_agent.c_str());
  if (dns) set(CURLOPT_SHARE, dns);
  set(CURLOPT_TIMEOUT_MS, to_ms(r.timeout_sec));
  // Left unset, curl's default connect limit applies.
  if (r.connect_timeout_sec > 0) set(CURLOPT_CONNECTTIMEOUT_MS, to_ms(r.connect_timeout_sec));
  set(CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(r.max_redirects));
  if (r.decode_content) {
    set(CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode
  } else {
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }

  switch (r.method) {
    case HttpMethod::GET:
      set(CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::HEAD:
      set(CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::POST:
      set(CURLOPT_POST, 1L);
      break;
    // These go out under their own method word; for those with a body, CURLOPT_POSTFIELDS below
    // supplies it and the custom word replaces POST.
    case HttpMethod::PUT:
    case HttpMethod::PATCH:
    case HttpMethod::DELETE_METHOD:
      set(CURLOPT_CUSTOMREQUEST, method_name(r.method));
      break;
  }
  // POST, PUT and PATCH send a body even when it is empty, with length 0; DELETE sends one only
  // when there is something in it.
  const bool sends_body = r.method == HttpMethod::POST || r.method == HttpMethod::PUT ||
                          r.method == HttpMethod::PATCH || (r.method == HttpMethod::DELETE_METHOD && !r.body.empty());
  // The size is given explicitly, so a body may contain zero bytes.
  if (sends_body) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    set(CURLOPT_POSTFIELDS, r.body.c_str());
  }

  bool has_expect = false;
  for (const auto& h : r.headers) {
    const auto colon = h.find(':');
    if (colon != std::string::npos && iequals(trim(std::string_view(h).substr(0, colon)), "Expect")) has_expect = true;
    st.header_list = curl_slist_append(st.header_list, h.c_str());
  }
  // curl would otherwise hold larger bodies back for a "100 Continue".
  if (!has_expect) st.header_list = curl_slist_append(st.header_list, "Expect:");
  if (st.header_list) set(CURLOPT_HTTPHEADER, st.header_list);
  return ok;
}

}  // namespace

const char* http_result_name(HttpResult result) {
  switch (result) {
    case HttpResult::SUCCESS:
      return "success";
    case HttpResult::CANNOT_CONNECT:
      return "cannot connect";
    case HttpResult::CONNECTION_ERROR:
      return "connection error";
    case HttpResult::TIMED_OUT:
      return "timed out";
    case HttpResult::STALLED:
      return "stalled";
    case HttpResult::CANCELLED:
      return "cancelled";
    case HttpResult::OTHER:
      return "failed";
  }
  return "failed";
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  // The first matching line wins when a header repeats. Names compare without case and values come
  // back trimmed: "Content-Type: text/html" answers "text/html" for "content-type".
  for (const auto& line : headers) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view view(line);
    if (iequals(trim(view.substr(0, colon)), name)) return std::string(trim(view.substr(colon + 1)));
  }
  return std::nullopt;
}

// ---- core ----

void HttpClientCore::finish(const std::shared_ptr<HttpTransferState>& st, HttpResult result, int status,
                            std::string error) {
  // The first outcome stands: a cancel that follows success changes nothing.
  if (st->finished) return;
  st->finished = true;
  // Curl wants a handle out of the multi before it is cleaned up, so this comes before
  // release_curl().
  if (st->easy && multi) curl_multi_remove_handle(multi, st->easy);
  st->release_curl();
  st->response.result = result;
  // A failed transfer shows neither a status nor a partial answer: status is 0 and the headers and
  // body are emptied. SUCCESS means only that a whole answer came, so a 404 is a success with
  // status 404.
  st->response.status = result == HttpResult::SUCCESS ? status : 0;
  st->response.error = std::move(error);
  if (result != HttpResult::SUCCESS) {
    st->response.headers.clear();
    st->response.body.clear();
  }
  // `st` must not refer to an element of `active`, because this erase would change it underneath;
  // callers pass a copy or their own pointer. The entry is queued in `ended` rather than resumed
  // here, so no foreign code runs while poll() walks its lists.
  std::erase(active, st);
  ended.push_back(st);
}

void HttpClientCore::resume_all(std::vector<std::shared_ptr<HttpTransferState>> states) {
  // Only locals from here on: a waiter may destroy the client.
  for (const auto& st : states) {
    // The list is moved out first, so a coroutine that awaits again or drops its awaiter does not
    // change the vector being walked.
    auto waiters = std::move(st->waiters);
    st->waiters.clear();
    for (const Waiter& w : waiters) w.resume();
  }
}

void HttpClientCore::poll() {
  if (!multi) return;
  // A resumed waiter may destroy the client, and with it the last other reference to this core.
  auto keep = shared_from_this();
  int running = 0;
  curl_multi_perform(multi, &running);

  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* user = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &user);
    // The private pointer is only compared, not followed, until it is found among the active
    // states.
    auto it = std::find_if(active.begin(), active.end(), [&](const auto& s) { return s.get() == user; });
    if (it == active.end()) continue;
    const std::shared_ptr<HttpTransferState> st = *it;
    // Result and status are read before finish(), which removes the handle and makes `msg`
    // invalid.
    const CURLcode code = msg->data.result;
    long status = 0;
    curl_easy_getinfo(st->easy, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK) {
      finish(st, HttpResult::SUCCESS, static_cast<int>(status), "");
    } else if (st->over_size) {
      finish(st, HttpResult::OTHER, 0, "answer body over " + std::to_string(st->request.max_body_bytes) + " bytes");
    } else {
      std::string why = st->error_buffer[0] ? st->error_buffer : curl_easy_strerror(code);
      finish(st, map_curl_result(code), 0, std::move(why));
    }
  }

  // Read after curl has run, so bytes that arrived in this very poll count as progress before the
  // limits are checked.
  const double now = clock->now();
  // A copy, since finish() erases from `active` during the loop.
  const auto snapshot = active;
  for (const auto& st : snapshot) {
    const HttpRequest& r = st->request;
    // Under a clock of the caller's, its limits are kept on that clock too;
    // curl's own, on the wall clock, stay behind them as a backstop.
    const bool own_clock = static_cast<bool>(settings.clock);
    if (own_clock && r.timeout_sec > 0 && ms_between(st->start_time, now) > to_ms(r.timeout_sec)) {
      finish(st, HttpResult::TIMED_OUT, 0, "no whole answer within " + std::to_string(to_ms(r.timeout_sec)) + " ms");
    } else if (own_clock && !st->connected && r.connect_timeout_sec > 0 &&
               ms_between(st->start_time, now) > to_ms(r.connect_timeout_sec)) {
      finish(st, HttpResult::TIMED_OUT, 0,
             "no connection within " + std::to_string(to_ms(r.connect_timeout_sec)) + " ms");
    } else if (!st->got_bytes && r.first_byte_timeout_sec > 0 &&
        ms_between(st->start_time, now) > to_ms(r.first_byte_timeout_sec)) {
      finish(st, HttpResult::STALLED, 0, "no answer within " + std::to_string(to_ms(r.first_byte_timeout_sec)) + " ms");
    } else if (st->got_bytes && r.stall_timeout_sec > 0 &&
               ms_between(st->last_progress, now) > to_ms(r.stall_timeout_sec)) {
      finish(st, HttpResult::STALLED, 0, "no data for " + std::to_string(to_ms(r.stall_timeout_sec)) + " ms");
    }
  }

  // `ended` is emptied before anyone resumes, so a transfer cancelled by a waiter lands in a fresh
  // list, handled by the next poll.
  resume_all(std::exchange(ended, {}));
}

void HttpClientCore::shutdown() {
  // Set before any waiter runs: a coroutine that answers the cancellation with a new request gets
  // CLIENT_GONE.
  closing = true;
  // Every handle must leave the multi before the cleanup below. The loop walks a copy because
  // finish() shrinks `active`.
  for (const auto& st : std::vector(active)) finish(st, HttpResult::CANCELLED, 0, "the HTTP client was closed");
  if (multi) curl_multi_cleanup(multi);
  multi = nullptr;
  // The pump goes before the waiters resume, hence the null check in HttpTransfer::cancel(). They
  // resume right here, inside the client's destructor, as no later frame will do it.
  pump.reset();
  resume_all(std::exchange(ended, {}));
}

// ---- client ----

HttpClientSettings HttpClientSettings::from_environment() {
  HttpClientSettings s;
  if (const char* ca = std::getenv("KELVARI_CA_FILE")) s.ca_file = ca;
  return s;
}

HttpClient& http_client() {
  // A client already registered with the services is used as it is; the environment matters only
  // when this call creates one.
  if (auto* client = services().find<HttpClient>()) return *client;
  return services().create<HttpClient>(HttpClientSettings::from_environment());
}

HttpClient::HttpClient(HttpClientSettings settings) : _core(std::make_shared<HttpClientCore>()) {
  global_init();
  _core->settings = std::move(settings);
  _core->clock = std::make_shared<const detail::ClientClock>(detail::ClientClock{_core->settings.clock});
  _core->multi = curl_multi_init();
  _core->dns = make_dns_share();
  // The pump belongs to the core, so a shared pointer captured in its tick would keep the core
  // alive for good.
  HttpClientCore* raw = _core.get();
  _core->pump = std::make_unique<FramePump>(
      [raw] {
        // Held past poll(), whose waiters may destroy the client, so that has_work() can still be
        // asked.
        auto keep = raw->shared_from_this();
        keep->poll();
        return keep->has_work();
      },
      _core->settings.scheduler);
}

HttpClient::~HttpClient() { _core->shutdown(); }

// Always returns a transfer. A refused request comes back already finished, with CANNOT_CONNECT
// and the reason in start_error(), so awaiting it answers at once.
HttpTransfer HttpClient::start(HttpRequest request) {
  auto st = std::make_shared<HttpTransferState>();
  st->request = std::move(request);
  st->core = _core;
  st->clock = _core->clock;
  st->start_time = st->clock->now();
  st->last_progress = st->start_time;

  HttpStartError error = _core->closing || !_core->multi ? HttpStartError::CLIENT_GONE : check_url(st->request.url);
  // A line break in a header would let outside text add headers of its own.
  for (const auto& h : st->request.headers)
    if (error == HttpStartError::NONE && h.find_first_of("\r\n") != std::string::npos)
      error = HttpStartError::BAD_HEADER;
  if (error == HttpStartError::NONE) {
    st->easy = curl_easy_init();
    st->dns = _core->dns;
    if (!st->easy || !configure(*st, _core->settings, st->dns.get()) ||
        curl_multi_add_handle(_core->multi, st->easy) != CURLM_OK)
      error = HttpStartError::SETUP_FAILED;
  }
  if (error != HttpStartError::NONE) {
    // The handle may be half configured but is not in the multi, so it can be freed directly.
    st->release_curl();
    st->start_error = error;
    st->finished = true;
    st->response.result = HttpResult::CANNOT_CONNECT;
    st->response.error = start_error_text(error);
    return HttpTransfer(st);
  }
  st->started = true;
  // From here the core owns the state too, which lets a detached transfer run on.
  _core->active.push_back(st);
  _core->pump->wake();
  return HttpTransfer(st);
}

Task<HttpResponse> HttpClient::fetch(HttpRequest request) {
  // The transfer lives in the coroutine's frame, so destroying a suspended fetch cancels its
  // request.
  HttpTransfer transfer = start(std::move(request));  // `this` is not touched after this line
  co_return co_await std::move(transfer);
}

void HttpClient::poll() { _core->poll(); }

// Only sleeps until a socket is ready or the time is up; poll() must follow to move the transfers
// on.
void HttpClient::wait(double max_sec) {
  if (!_core->multi || max_sec <= 0) return;
  // Capped at 60 s and, through the max below, at least 1 ms: 0.0002 s would otherwise round to 0
  // and not wait.
  const int ms = static_cast<int>(std::min(max_sec, 60.0) * 1000.0 + 0.5);
  curl_multi_poll(_core->multi, nullptr, 0, std::max(ms, 1), nullptr);
}

void HttpClient::clear_dns_cache() {
  // Running transfers keep the old cache until they end.
  _core->dns = make_dns_share();
}

size_t HttpClient::active_transfers() const { return _core->active.size(); }

const HttpClientSettings& HttpClient::settings() const { return _core->settings; }

// ---- transfer ----

HttpTransfer& HttpTransfer::operator=(HttpTransfer&& other) noexcept {
  // Without this test a self-assignment would cancel its own request.
  if (this != &other) {
    cancel();
    _state = std::move(other._state);
  }
  return *this;
}

HttpTransfer::~HttpTransfer() { cancel(); }

bool HttpTransfer::busy() const { return _state && _state->started && !_state->finished; }
bool HttpTransfer::done() const { return _state && _state->finished; }
HttpStartError HttpTransfer::start_error() const { return _state ? _state->start_error : HttpStartError::NONE; }

HttpPhase HttpTransfer::phase() const {
  if (!_state || !_state->started) return HttpPhase::IDLE;
  if (_state->finished) return HttpPhase::DONE;
  if (_state->connected) return HttpPhase::CONNECTED;
  // Curl reports 0 microseconds until the name is resolved, which separates RESOLVING from
  // CONNECTING.
  curl_off_t resolved_us = 0;
  if (_state->easy) curl_easy_getinfo(_state->easy, CURLINFO_NAMELOOKUP_TIME_T, &resolved_us);
  return resolved_us > 0 ? HttpPhase::CONNECTING : HttpPhase::RESOLVING;
}

int64_t HttpTransfer::bytes_received() const { return _state ? _state->body_bytes : 0; }

int64_t HttpTransfer::elapsed_ms() const {
  return _state && _state->started ? ms_between(_state->start_time, _state->clock->now()) : 0;
}

int64_t HttpTransfer::ms_since_progress() const {
  return _state && _state->started ? ms_between(_state->last_progress, _state->clock->now()) : 0;
}

const HttpResponse& HttpTransfer::response() const {
  // One constant answer stands in for an empty or unfinished transfer, so the returned reference
  // is valid in every case.
  static const HttpResponse none{HttpResult::OTHER, 0, {}, {}, "no answer yet"};
  return _state && _state->finished ? _state->response : none;
}

HttpResponse HttpTransfer::take_response() {
  if (!_state || !_state->finished) return response();
  // Moves the answer out, so a later response() no longer has its contents.
  return std::move(_state->response);
}

void HttpTransfer::cancel() {
  if (!_state || _state->finished) return;
  // A null lock needs no work, as shutdown() has already finished every active transfer. Waiters
  // do not resume inside this call: the wake brings a poll on a coming frame that does it.
  if (auto core = _state->core.lock()) {
    core->finish(_state, HttpResult::CANCELLED, 0, "cancelled");
    if (core->pump) core->pump->wake();
  }
}

void HttpTransfer::detach() {
  if (_state) _state->detached = true;
  // The core's `active` list still holds the state, so the transfer runs to its end, and the
  // destructor finds nothing to cancel.
  _state.reset();
}

HttpTransfer::Awaiter::~Awaiter() {
  // A frame destroyed while suspended must not be resumed later.
  if (state && self) std::erase_if(state->waiters, [this](const Waiter& w) { return w.handle == self; });
}

bool HttpTransfer::Awaiter::await_ready() const noexcept { return !state || state->finished; }

void HttpTransfer::Awaiter::add_waiter(Waiter w) { state->waiters.push_back(w); }

HttpResponse HttpTransfer::Awaiter::await_resume() {
  // The waiter's entry has already been taken off the list, so the destructor has nothing left to
  // remove.
  self = {};
  check_resume();
  if (!state) return HttpResponse{HttpResult::OTHER, 0, {}, {}, "no request"};
  // With `take` the answer is moved out of the shared state; otherwise it is copied and stays
  // readable through the transfer.
  return take ? std::move(state->response) : state->response;
}

}  // namespace kelvari

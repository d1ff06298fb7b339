/*
 * Passes links from a second launch of the game to the one already running, over a loopback HTTP
 * request. The running game listens on a port, writes that port and a random token to the handoff
 * file, and reports the links of requests whose path carries the token. The second launch calls
 * `hand_off`, which reads the file, sends its link and learns from the answer whether the game
 * took it. A link in the game's own arguments takes a separate way, through `launch_link`.
 */
#include "game/presentation/deep_link/desktop_deep_links.h"

#include <chrono>
#include <system_error>

#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/net/http_client.h"
#include "engine/core/net/loopback_listener.h"
#include "engine/core/net/url.h"
#include "game/presentation/deep_link/deep_link_router.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "DeepLinks";
constexpr size_t TOKEN_BYTES = 16;
constexpr size_t HANDOFF_FILE_MAX_BYTES = 4096;

// Looks at the scheme alone, in either letter case; whether the rest is a valid link is left to
// `DeepLinkRouter::parse`.
bool has_scheme(std::string_view text) {
  const std::string prefix = std::string(DeepLinkRouter::SCHEME) + ":";
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_token(std::string_view text) {
  // Two hex digits a byte: 16 bytes make 32 characters.
  if (text.size() != TOKEN_BYTES * 2) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Compares every byte whatever the first difference, so the answer's timing
// tells a guesser nothing about how much of the token was right.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The value of `key` in a query ("a=1&url=..."), decoded; "" when absent.
std::string query_value(std::string_view query, std::string_view key) {
  size_t start = 0;
  while (start <= query.size()) {
    const size_t amp = query.find('&', start);
    const std::string_view field = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
    const size_t eq = field.find('=');
    // Decoded after the split, so an encoded "&" inside the link doesn't end its value. The first
    // field with the key wins, and a field without "=" is skipped.
    if (eq != std::string_view::npos && field.substr(0, eq) == key) return url_decode(field.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return "";
}

}  // namespace

// `_launch` reads `_options`, since `options` has been moved from by then; `_options` must
// therefore stay declared before `_launch`.
DesktopDeepLinks::DesktopDeepLinks(DesktopDeepLinkOptions options)
    : _options(std::move(options)), _launch(launch_argument(_options.arguments)) {}

DesktopDeepLinks::~DesktopDeepLinks() {
  // The serving task unwinds rather than resume into a receiver that is gone.
  _alive.reset();
  if (!_listener) return;
  _listener->close();
  // Only our own file: a newer game may have written its port since.
  Dict held;
  const fs::path file = _options.folder / HANDOFF_FILE;
  JsonLimits limits;
  limits.max_bytes = HANDOFF_FILE_MAX_BYTES;
  if (read_json_file(file, held, COMPONENT, limits) && dict_str(held, "token") == _token) remove_file(file);
}

std::string DesktopDeepLinks::launch_argument(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments)
    if (has_scheme(a)) return a;
  return "";
}

ReportedLink DesktopDeepLinks::launch_link() const {
  return _launch.empty() ? ReportedLink::none() : ReportedLink::of_text(_launch);
}

uint16_t DesktopDeepLinks::port() const { return _listener ? _listener->port() : 0; }

// Returns true even when no listener could be set up, because the router gives up on the launch
// link too when this is false. `_listener` then stays null, `port` gives 0 and `start` does
// nothing.
bool DesktopDeepLinks::create_receiver() {
  if (_listener) return true;
  if (!crypto_ready()) {
    log_warning(COMPONENT, "no secure random source; a second launch cannot hand links over");
    return true;  // the launch link still opens
  }
  LoopbackListenerSettings settings;
  settings.page_html = RECEIVED_PAGE;
  settings.max_request_bytes = MAX_REQUEST_BYTES;
  settings.read_timeout_sec = 2.0;
  auto listener = std::make_unique<LoopbackListener>(settings);
  if (!listener->listen()) {
    log_warning(COMPONENT, "cannot listen for links from a second launch: " + listener->error());
    return true;
  }
  _token = random_hex(TOKEN_BYTES);
  const fs::path file = _options.folder / HANDOFF_FILE;
  std::error_code ec;
  fs::create_directories(_options.folder, ec);
  if (!write_json_file_atomic(file, Dict{{"port", static_cast<int64_t>(listener->port())}, {"token", _token}})) {
    log_warning(COMPONENT, "cannot write " + file.string() + "; a second launch cannot hand links over");
    return true;
  }
  // Only the player may read the token.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  // Kept only once the file is written: without it no second launch could learn the port, and the
  // local listener is dropped on the early return.
  _listener = std::move(listener);
  return true;
}

void DesktopDeepLinks::start() {
  if (_serving || !_listener) return;
  _serving = true;
  serve().detach();
}

Task<> DesktopDeepLinks::serve() {
  co_await owned_by(std::weak_ptr<const void>(_alive));
  const std::string path = "/" + _token;
  while (_listener && _listener->listening()) {
    std::optional<LoopbackRequest> request = co_await _listener->next_request();
    if (!request) break;
    // A request without a request line is skipped, and the loop goes on serving.
    if (request->request_line.empty()) continue;
    if (!same_secret(request->path, path)) {
      log_warning(COMPONENT, "a request without the game's token; its link is dropped");
      continue;
    }
    // A missing "url" is reported as an empty text, which is also what `hand_off` sends for a link
    // that is too long.
    link_reported.emit(ReportedLink::of_text(query_value(request->query, "url")));
  }
}

// Blocks until the running game answers or the time is up. False means that no game confirmed the
// link, so the caller can't count on it having arrived.
bool DesktopDeepLinks::hand_off(const std::string& link, const fs::path& folder, double timeout_sec,
                                const std::function<void()>& between) {
  Dict held;
  JsonLimits limits;
  limits.max_bytes = HANDOFF_FILE_MAX_BYTES;
  const fs::path file = folder / HANDOFF_FILE;
  if (!fs::exists(file) || !read_json_file(file, held, COMPONENT, limits)) return false;
  // Kept in 64 bits until the range check; cut to 16 bits first, 70000 would pass as port 4464.
  const int64_t port = dict_int(held, "port");
  const std::string token = dict_str(held, "token");
  if (port < 1 || port > 65535 || !is_token(token)) return false;
  // A link the game would refuse anyway goes over empty: the game still shows
  // itself, and no second game starts for it.
  const std::string sent = link.size() > DeepLinkRouter::MAX_LINK_BYTES ? std::string() : link;
  HttpClientSettings settings;
  HttpClient client(settings);
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/" + token + "?url=" + url_encode(sent);
  request.timeout_sec = timeout_sec;
  request.connect_timeout_sec = timeout_sec;
  request.max_body_bytes = 1024;
  HttpTransfer transfer = client.start(std::move(request));
  // Half a second beyond the request's own timeout, so that one normally ends the transfer first;
  // with 2 seconds the loop stops at 2.5 at the latest, unless `between` holds it up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_sec + 0.5);
  while (!transfer.done() && std::chrono::steady_clock::now() < deadline) {
    client.poll();
    // With `between` given there is no wait here, so the callback sets the pace of the polling.
    if (between)
      between();
    else
      client.wait(0.02);
  }
  if (!transfer.done()) return false;
  const HttpResponse& answer = transfer.response();
  // The file can outlive a game that ended without its destructor, and another program may hold
  // the port by then; the body has to match our page as well. That page must fit in
  // `max_body_bytes`.
  return answer.ok() && answer.body == RECEIVED_PAGE;
}

}  // namespace kelvari

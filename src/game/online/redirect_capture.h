#pragma once
// Brings the final redirect of a browser sign-in back into the game. On a
// desktop a listener on 127.0.0.1 (a port the system chooses, a random path)
// takes the browser's one request that carries a sign-in result; on iOS the
// game claims the redirect from our backend, which the app-link page stashed.
// Only a request on the capture's own random path counts: any other local
// program that guesses the port gets the page and is ignored. The listener is
// closed as soon as the capture ends. Queries, codes and assertions never
// reach the log.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/core/net/http_client.h"
#include "engine/core/os/os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/online/auth_manager.h"

namespace kelvari::online {

using QueryFields = std::map<std::string, std::string>;

// One app link as the deep-link plug-in hands it over.
struct DeepLink {
  std::string query;  // may be "" when only the whole link is known
  std::string link;   // the whole address
};

// The deep-link plug-in's listener: delivers app links once started, and may
// offer the link that launched the game and a check of the app link's host.
class DeepLinkListener {
 public:
  virtual ~DeepLinkListener() = default;
  virtual void start() = 0;
  virtual bool offers_domain_check() const { return false; }
  virtual bool is_domain_verified(const std::string& host) const { return (void)host, false; }
  virtual bool offers_launch_link() const { return false; }
  virtual std::string launch_link() const { return ""; }
  virtual void consume_launch_link() {}
  Signal<DeepLink> deeplink_received;
};

// The plug-in's process-wide instance.
class DeepLinkPlugin {
 public:
  virtual ~DeepLinkPlugin() = default;
  virtual std::unique_ptr<DeepLinkListener> make_listener() = 0;
  virtual bool offers_launch_link_peek() const { return false; }
  virtual std::string peek_launch_link() const { return ""; }  // never consumes it
};

// What a capture runs with: the flow object (its `cancelled` and
// `awaiting_redirect`), the flow's lifetime, and the services it uses.
struct CaptureContext {
  LoginFlow* host = nullptr;
  std::weak_ptr<const void> life{};
  OsServices* os = nullptr;            // nullptr: the registry's; its platform picks the road
  HttpClient* http = nullptr;          // nullptr: the process-wide client (claim requests)
  Scheduler* scheduler = nullptr;      // whose real clock times the waits
  DeepLinkPlugin* deeplink = nullptr;  // nullptr: this build has no deep-link plug-in
};

struct CaptureResult {
  bool received = false;  // false: the capture answered nothing at all
  std::string redirect_url;
  QueryFields query;
  bool from_claim = false;
  bool from_launch_intent = false;
};

class RedirectCapture {
 public:
  static constexpr int64_t REDIRECT_TIMEOUT_MSEC = 300000;
  static constexpr int64_t READ_TIMEOUT_MSEC = 5000;
  static constexpr int64_t RESUME_GAP_MSEC = 1000;
  static constexpr int64_t CLAIM_POLL_INTERVAL_MSEC = 2000;
  static constexpr double CLAIM_REQUEST_TIMEOUT_SEC = 8.0;
  static constexpr int CLAIM_RESUME_SETTLE_FRAMES = 3;
  static constexpr const char* CLAIM_ENDPOINT = "/api/auth/applink-claim";
  static constexpr const char* DONE_TEXT = "Sign-in received. You can return to Kelvari Marquell.";

  RedirectCapture() = delete;

  // Opens the sign-in page that `build_url` makes for the chosen redirect
  // address ("" when it cannot make one) and waits for its redirect.
  static Task<CaptureResult> capture(CaptureContext context, std::function<std::string(const std::string&)> build_url,
                                     std::string applink_redirect = "", std::string claim_key = "");
  static bool uses_claim_return(const OsServices& os);
  static Task<QueryFields> claim_stashed_redirect(CaptureContext context, std::string base_url, std::string claim_key);

  // A query text ("?a=1&b") as fields: "+" reads as a space, the last of a
  // twice-given key wins, a bare key is "", an empty key is dropped.
  static QueryFields parse_query(std::string_view text);
  static bool is_sign_in_result(const QueryFields& query);
  // The path of the launch link when it carries a sign-in result, else "";
  // the link stays where it is.
  static std::string pending_launch_intent_sign_in(const DeepLinkPlugin* source);
  static std::string done_page();
};

Dict to_dict(const QueryFields& fields);

}  // namespace kelvari::online

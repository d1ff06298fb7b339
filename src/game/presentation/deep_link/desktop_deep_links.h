#pragma once
// App links on the desktop. The operating system's URL handler starts the
// game with the link as an argument ("kelvari kelvari://dex/trainer/chef"):
// that is the launch link. One game at a time: the running game listens on
// the loopback address and leaves its port and a fresh token in the user data
// folder; a second launch with a link hands it over there and exits, so the
// link opens in the game already on screen.
//
// The token is the only thing that makes a request the game's: any local
// program can find the port, none but the player's own (who can read their
// data folder) can know the token. A request without it is answered like
// every other and its link dropped unread; a link with it is still outside
// input, checked by the router like any other.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "game/services/deep_link_plugin.h"

namespace kelvari {

class LoopbackListener;

struct DesktopDeepLinkOptions {
  // The command line without the program name; its first app link is the launch link.
  std::vector<std::string> arguments{};
  // Where the hand-off file goes (the user data folder).
  std::filesystem::path folder{};
};

class DesktopDeepLinks : public DeepLinkPlugin {
 public:
  static constexpr const char* HANDOFF_FILE = "deep_link_instance.json";
  // What the running game answers, so a second launch knows the game took the link.
  static constexpr const char* RECEIVED_PAGE = "kelvari: link received";
  // Longest request the game reads from the loopback port: a link of ours is far shorter.
  static constexpr size_t MAX_REQUEST_BYTES = 2048;
  static constexpr double HANDOFF_TIMEOUT_SEC = 2.0;

  explicit DesktopDeepLinks(DesktopDeepLinkOptions options);
  ~DesktopDeepLinks() override;

  // The first argument of the app-link scheme (any case), or "".
  static std::string launch_argument(const std::vector<std::string>& arguments);
  // A second launch: hands `link` to the game running for `folder` and answers
  // true once that game took it; false when none runs (or it does not answer
  // within `timeout_sec`). Blocks; `between` runs while it waits (tests pump
  // the receiving side's frames there).
  static bool hand_off(const std::string& link, const std::filesystem::path& folder,
                       double timeout_sec = HANDOFF_TIMEOUT_SEC, const std::function<void()>& between = {});

  // Opens the loopback port and writes the hand-off file; false when the port cannot open.
  bool create_receiver() override;
  void start() override;
  bool can_report_launch_link() const override { return true; }
  ReportedLink launch_link() const override;
  void forget_launch_link() override { _launch.clear(); }

  uint16_t port() const;
  const std::string& token() const { return _token; }

 private:
  Task<> serve();

  DesktopDeepLinkOptions _options;
  std::string _launch;
  std::string _token;
  std::unique_ptr<LoopbackListener> _listener;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _serving = false;
};

}  // namespace kelvari

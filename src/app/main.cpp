// The game's entry point: reads the command line, hands an app link to the
// game already running (and exits) or starts the host and runs its frame loop
// until the player quits (or, with --frames N, for N frames).

#include <string>
#include <vector>

#include "app/host.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/presentation/deep_link/desktop_deep_links.h"

int main(int argc, char** argv) {
  using namespace kelvari;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  std::optional<HostOptions> options = HostOptions::parse(args, &error);
  if (!options) {
    log_error("Kelvari", error);
    return 2;
  }
  // Opened by a link while the game already runs: the running game shows it.
  if (const std::string link = DesktopDeepLinks::launch_argument(args);
      !link.empty() && DesktopDeepLinks::hand_off(link, user_data_dir())) {
    log_info("Kelvari", "the game already running took the link");
    return 0;
  }
  Host host(std::move(*options));
  if (!host.start()) return 1;
  return host.run();
}

// The game's entry point: reads the command line, starts the host and runs its
// frame loop until the player quits (or, with --frames N, for N frames).

#include <string>
#include <vector>

#include "app/host.h"
#include "engine/core/log.h"

int main(int argc, char** argv) {
  using namespace kelvari;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  std::optional<HostOptions> options = HostOptions::parse(args, &error);
  if (!options) {
    log_error("Kelvari", error);
    return 2;
  }
  Host host(std::move(*options));
  if (!host.start()) return 1;
  return host.run();
}

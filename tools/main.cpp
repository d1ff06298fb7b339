// kelvari_tools: developer commands, one subcommand each.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/translation.h"
#include "tool_command.h"

namespace kelvari::tools {

namespace {
std::vector<CommandInfo>& registry() {
  // Built on first call, so commands registering during static initialisation find a list whatever
  // order their files run in.
  static std::vector<CommandInfo> list;
  return list;
}
}  // namespace

// The result is constant: it gives the macro a value to initialise a static with, which is what
// runs the registration before main.
bool register_command(const CommandInfo& info) {
  registry().push_back(info);
  return true;
}

// Sorts the shared list in place on each call, so registration order never shows.
const std::vector<CommandInfo>& commands() {
  auto& list = registry();
  std::sort(list.begin(), list.end(),
            [](const CommandInfo& a, const CommandInfo& b) { return std::strcmp(a.name, b.name) < 0; });
  return list;
}

}  // namespace kelvari::tools

namespace {
void usage() {
  std::printf("usage: kelvari_tools <command> [arguments]\n\ncommands:\n");
  for (const auto& c : kelvari::tools::commands()) std::printf("  %-16s %s\n", c.name, c.help);
}
}  // namespace

KELVARI_TOOL_COMMAND(version, "version", "print the build's version") {
  std::printf("kelvari_tools 0.1.0\n");
  return 0;
}

int main(int argc, char** argv) {
  // Tested before the registry, so these two words never reach a command. Asking for help exits 0,
  // a missing command 2.
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    usage();
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : kelvari::tools::commands()) {
    if (std::strcmp(c.name, argv[1]) == 0) {
      // Skips the program and command names: `kelvari_tools battle a b` passes {a, b}.
      kelvari::tools::Args args(argv + 2, argv + argc);
      return c.fn(args);
    }
  }
  std::fprintf(stderr, "kelvari_tools: unknown command '%s'\n", argv[1]);
  usage();
  return 2;
}

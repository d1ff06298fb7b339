#pragma once
// Subcommands of kelvari_tools register themselves: one file per command,
//   KELVARI_TOOL_COMMAND(battle, "simulate a battle between two boards") { ... }
// The body receives the arguments after the command name and returns the exit code.

#include <string>
#include <vector>

namespace kelvari::tools {

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args&);

struct CommandInfo {
  const char* name;
  const char* help;
  CommandFn fn;
};

bool register_command(const CommandInfo& info);
const std::vector<CommandInfo>& commands();

}  // namespace kelvari::tools

#define KELVARI_TOOL_COMMAND(ident, name_text, help_text)                                \
  static int kelvari_tool_##ident(const ::kelvari::tools::Args& args);                   \
  [[maybe_unused]] static const bool kelvari_tool_registered_##ident =                   \
      ::kelvari::tools::register_command({name_text, help_text, &kelvari_tool_##ident}); \
  static int kelvari_tool_##ident([[maybe_unused]] const ::kelvari::tools::Args& args)

#pragma once
// A line typed at the terminal, for the developer tools that ask for a pass
// phrase or an address: masked lines are not echoed. Without a terminal the
// line is read from the standard input as it comes.

#include <optional>
#include <string>

namespace kelvari::dashboard {

// Nothing at the end of the input.
std::optional<std::string> ask_line(const char* prompt, bool masked);

}  // namespace kelvari::dashboard

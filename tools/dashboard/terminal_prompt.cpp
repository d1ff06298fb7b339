/*
 * Writes the prompt to stderr, leaving standard output untouched, then reads one line from
 * standard input, with echo off only when the line is masked and the input is a terminal.
 */
#include "dashboard/terminal_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace kelvari::dashboard {

std::optional<std::string> ask_line(const char* prompt, bool masked) {
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  termios saved{};
  const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (masked && tty) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (masked && tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The typed Enter was not echoed either, so the cursor is moved on here.
    std::fprintf(stderr, "\n");
  }
  if (!read) return std::nullopt;
  return line;
}

}  // namespace kelvari::dashboard

/*
 * Lines from the level helpers end in log_line(), which builds the text, then under one mutex
 * hands it to the current LogCapture and perhaps the console. Captures form a stack linked by
 * `_outer`, with `g_capture` on top, so they must be destroyed in the reverse order of their
 * creation.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace kelvari {
namespace {
std::mutex g_log_mutex;
LogCapture* g_capture = nullptr;
LogLevel g_console_level = LogLevel::INFO;
}  // namespace

void set_console_log_level(LogLevel minimum) { g_console_level = minimum; }

void log_line(LogLevel level, std::string_view component, std::string_view message) {
  std::string text;
  text.reserve(component.size() + message.size() + 2);
  text.append(component);
  if (!component.empty()) text.append(": ");
  text.append(message);

  std::lock_guard lock(g_log_mutex);
  bool echo = true;
  if (g_capture) {
    // Only the innermost capture records; an outer one gets nothing logged while this one lives.
    g_capture->_lines.push_back({level, text});
    echo = g_capture->_echo;
  }
  if (!echo || level < g_console_level) return;
  // Indexed by the enum's value, so the order must follow LogLevel: ERROR is 2 and picks "ERROR:
  // ".
  static constexpr const char* PREFIX[] = {"", "WARNING: ", "ERROR: "};
  std::FILE* out = level == LogLevel::INFO ? stdout : stderr;
  std::fprintf(out, "%s%s\n", PREFIX[static_cast<int>(level)], text.c_str());
  std::fflush(out);
}

LogCapture::LogCapture(bool echo) : _echo(echo) {
  std::lock_guard lock(g_log_mutex);
  _outer = g_capture;
  g_capture = this;
}

LogCapture::~LogCapture() {
  std::lock_guard lock(g_log_mutex);
  g_capture = _outer;
}

std::vector<std::string> LogCapture::texts(LogLevel level) const {
  std::vector<std::string> out;
  for (const auto& l : _lines)
    if (l.level == level) out.push_back(l.text);
  return out;
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

size_t LogCapture::count(std::string_view text) const {
  size_t n = 0;
  for (const auto& l : _lines)
    if (l.text.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace kelvari

#pragma once
// One logger for the whole program. Lines read "Component: message"; tests
// install a capture to assert on exact lines.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari {

enum class LogLevel { INFO, WARNING, ERROR };

struct LogLine {
  LogLevel level;
  std::string text;  // the whole line, "Component: message"
};

void log_line(LogLevel level, std::string_view component, std::string_view message);
inline void log_info(std::string_view component, std::string_view message) {
  log_line(LogLevel::INFO, component, message);
}
inline void log_warning(std::string_view component, std::string_view message) {
  log_line(LogLevel::WARNING, component, message);
}
inline void log_error(std::string_view component, std::string_view message) {
  log_line(LogLevel::ERROR, component, message);
}

// Lines below this level are not written to the console (captures see all).
void set_console_log_level(LogLevel minimum);

// While alive, records every line (and, unless `echo`, keeps them off the console).
// Captures nest; the innermost one decides about echoing.
class LogCapture {
 public:
  explicit LogCapture(bool echo = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return _lines; }
  std::vector<std::string> texts(LogLevel level) const;
  bool contains(std::string_view text) const;  // any line holding `text`
  size_t count(std::string_view text) const;   // lines holding `text`
  void clear() { _lines.clear(); }

 private:
  friend void log_line(LogLevel, std::string_view, std::string_view);
  std::vector<LogLine> _lines;
  bool _echo;
  LogCapture* _outer;
};

}  // namespace kelvari

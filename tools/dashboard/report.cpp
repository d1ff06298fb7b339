/*
 * Converts between marked-up text and styled spans. The parser walks the text once and gathers
 * characters until a newline or a style tag closes the run, so a span has one colour and one
 * weight throughout. The way back to markup escapes the span text, so a literal bracket survives a
 * round trip.
 */
#include "dashboard/report.h"

#include <array>
#include <utility>

namespace kelvari::dashboard {

namespace {

constexpr std::array<std::pair<Colour, std::string_view>, 6> COLOUR_NAMES = {{
    {Colour::RED, "red"},
    {Colour::GREEN, "green"},
    {Colour::YELLOW, "yellow"},
    {Colour::GRAY, "gray"},
    {Colour::WHITE, "white"},
    {Colour::LIME, "lime"},
}};

bool colour_of(std::string_view name, Colour& out) {
  for (const auto& [colour, text] : COLOUR_NAMES)
    if (text == name) {
      out = colour;
      return true;
    }
  return false;
}

}  // namespace

const char* colour_name(Colour colour) {
  // data() can serve as a C string here because each view covers a whole literal, terminator
  // included.
  for (const auto& [c, text] : COLOUR_NAMES)
    if (c == colour) return text.data();
  return "";
}

std::string Line::plain() const {
  std::string out;
  for (const Span& span : spans) out += span.text;
  return out;
}

std::string Report::markup() const {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    for (const Span& span : lines[i].spans) {
      if (span.bold) out += "[b]";
      if (span.colour != Colour::DEFAULT) out += std::string("[color=") + colour_name(span.colour) + "]";
      out += escape_markup(span.text);
      if (span.colour != Colour::DEFAULT) out += "[/color]";
      if (span.bold) out += "[/b]";
    }
  }
  return out;
}

std::string Report::plain() const {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i].plain();
  }
  return out;
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '[')
      out += "[lb]";
    else
      out += c;
  }
  return out;
}

Report parse_markup(std::string_view text) {
  Report report;
  // The first line exists before any text is read, so parsing "" gives one line without spans.
  report.lines.emplace_back();
  std::vector<Colour> colours;
  int bold = 0;
  std::string pending;
  // Must run before the colour stack or the bold count changes, as the gathered text belongs to
  // the style in force until then.
  auto flush = [&] {
    if (pending.empty()) return;
    report.lines.back().spans.push_back(
        Span{std::move(pending), colours.empty() ? Colour::DEFAULT : colours.back(), bold > 0});
    pending.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      flush();
      report.lines.emplace_back();
      ++i;
      continue;
    }
    if (c == '[') {
      const size_t close = text.find(']', i);
      if (close != std::string_view::npos) {
        const std::string_view tag = text.substr(i + 1, close - i - 1);
        Colour colour;
        bool known = true;
        if (tag == "lb") {
          pending += '[';
        } else if (tag == "b") {
          flush();
          ++bold;
        } else if (tag == "/b") {
          flush();
          if (bold > 0) --bold;
        } else if (tag == "/color") {
          flush();
          if (!colours.empty()) colours.pop_back();
        } else if (tag.starts_with("color=") && colour_of(tag.substr(6), colour)) {
          flush();
          colours.push_back(colour);
        } else {
          // Just the "[" becomes text and the scan resumes right after it: in "[x[b]" the tag
          // "x[b" is unknown, yet the "[b]" inside it is still found.
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    pending += c;
    ++i;
  }
  flush();
  return report;
}

}  // namespace kelvari::dashboard

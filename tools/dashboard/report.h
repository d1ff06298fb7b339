#pragma once
// A tab's report: lines of styled spans (a colour name, bold). Reports are
// written as marked-up text ("[color=red]...[/color]", "[b]...[/b]") and
// parsed into spans once; every id that came from the server passes through
// `escape_markup` first, so a crafted id stays plain text and cannot forge
// the report's colours.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari::dashboard {

enum class Colour : uint8_t { DEFAULT, RED, GREEN, YELLOW, GRAY, WHITE, LIME };

const char* colour_name(Colour colour);  // "red", ...; "" for DEFAULT

struct Span {
  std::string text;
  Colour colour = Colour::DEFAULT;
  bool bold = false;
  bool operator==(const Span&) const = default;
};

struct Line {
  std::vector<Span> spans;
  std::string plain() const;
};

struct Report {
  std::vector<Line> lines;

  // Back to marked-up text, with a literal "[" written "[lb]": the form the
  // golden tests compare.
  std::string markup() const;
  // The text alone, for the command line and copying.
  std::string plain() const;
  bool empty() const { return lines.empty(); }
};

// "[" becomes "[lb]", which the parser reads back as a plain "[".
std::string escape_markup(std::string_view text);

// Parses marked-up text. Only the tags above (and "[lb]") are markup; any
// other bracket is text. Unbalanced closing tags are ignored.
Report parse_markup(std::string_view text);

}  // namespace kelvari::dashboard

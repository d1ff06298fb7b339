/*
 * Splits bracket markup into runs of plain text that each carry one style, in a single pass over
 * the bytes. RichText::parse gathers text until a tag takes effect, then hands it to append under
 * the style in force until then. split_tag cuts a tag's body into pieces and apply_tag turns them
 * into style changes. The open tags form a stack, from which style_of rebuilds the style when one
 * closes. A tag that cannot be applied goes back into the text as written.
 */
#include "engine/text/rich_text.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "engine/core/strings.h"
#include "engine/text/utf8.h"

namespace kelvari {

namespace {

struct NamedColor {
  std::string_view name;
  // Packed as 0xRRGGBB without alpha; parse_markup_color shifts the bytes out and makes the colour
  // opaque.
  uint32_t rgb;
};

// The names the developer dashboard and hand-written texts use.
constexpr std::array<NamedColor, 16> NAMED_COLORS{{
    {"white", 0xFFFFFF},
    {"black", 0x000000},
    {"red", 0xFF0000},
    {"green", 0x00FF00},
    {"blue", 0x0000FF},
    {"yellow", 0xFFFF00},
    {"gray", 0x808080},
    {"grey", 0x808080},
    {"lime", 0x32CD32},
    {"orange", 0xFFA500},
    {"purple", 0x800080},
    {"cyan", 0x00FFFF},
    {"magenta", 0xFF00FF},
    {"pink", 0xFFC0CB},
    {"aqua", 0x00FFFF},
    {"silver", 0xC0C0C0},
}};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<float> parse_real(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  // strtof needs a terminated string, which a view does not promise, hence the copy.
  std::string copy(s);
  char* end = nullptr;
  const float value = std::strtof(copy.c_str(), &end);
  // The whole text has to be a number: "5px" stops at "p" and gives nothing.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

std::optional<int> parse_int(std::string_view s) {
  s = trim(s);
  int value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Overflow and empty input come back as an error code, and trailing characters leave ptr short
  // of the end; all of them give nothing.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// One tag between brackets: its name, an optional "=value" and key=value options.
struct Tag {
  bool closing = false;
  // The views point into the body given to split_tag, so a Tag must not outlive that text.
  std::string_view name;
  std::string_view value;
  std::vector<std::pair<std::string_view, std::string_view>> options;
};

// Cuts by position only and never fails: "wave amp=30 freq=4" gives the name "wave" and two
// options, "color=#ff0000" the name "color" and a value, "/b" a closing "b".
Tag split_tag(std::string_view body) {
  Tag tag;
  if (!body.empty() && body.front() == '/') {
    tag.closing = true;
    body.remove_prefix(1);
  }
  size_t name_end = 0;
  while (name_end < body.size() && body[name_end] != ' ' && body[name_end] != '=' && body[name_end] != ',') ++name_end;
  tag.name = body.substr(0, name_end);
  std::string_view rest = body.substr(name_end);
  if (!rest.empty() && rest.front() == '=') {
    rest.remove_prefix(1);
    size_t end = rest.find_first_of(" ,");
    tag.value = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  while (!rest.empty()) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == ',')) rest.remove_prefix(1);
    if (rest.empty()) break;
    size_t end = rest.find_first_of(" ,");
    std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      // A bare word is kept with an empty value, which parse_real later rejects, so the effect
      // keeps its default.
      tag.options.emplace_back(item, std::string_view{});
    } else {
      tag.options.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
  }
  return tag;
}

// The first option with the key decides, even when its value is not a number; later duplicates are
// not looked at.
std::optional<float> option_real(const Tag& tag, std::string_view key) {
  for (const auto& [k, v] : tag.options)
    if (k == key) return parse_real(v);
  return std::nullopt;
}

// Applies an opening tag to a style; false when the tag is not markup we know.
bool apply_tag(const Tag& tag, TextStyle& style) {
  if (tag.name == "b") {
    style.bold = true;
  } else if (tag.name == "center") {
    style.align = TextAlign::CENTER;
  } else if (tag.name == "right") {
    style.align = TextAlign::RIGHT;
  } else if (tag.name == "color") {
    auto color = parse_markup_color(tag.value);
    if (!color) return false;
    style.color = *color;
  } else if (tag.name == "font_size") {
    auto size = parse_int(tag.value);
    // Refusing the size here makes parse leave the whole tag in the text.
    if (!size || *size <= 0) return false;
    style.font_size = *size;
  } else if (tag.name == "wave") {
    // Starts from the defaults, not from an outer wave: a nested [wave amp=5] gets the default
    // frequency, whatever the outer tag set.
    WaveEffect wave;
    if (auto v = option_real(tag, "amp")) wave.amplitude = *v;
    if (auto v = option_real(tag, "freq")) wave.frequency = *v;
    style.wave = wave;
  } else if (tag.name == "rainbow") {
    RainbowEffect rainbow;
    if (auto v = option_real(tag, "freq")) rainbow.frequency = *v;
    if (auto v = option_real(tag, "sat")) rainbow.saturation = *v;
    if (auto v = option_real(tag, "val")) rainbow.value = *v;
    style.rainbow = rainbow;
  } else {
    return false;
  }
  return true;
}

struct OpenTag {
  // Owned copies, matched against the name in a closing tag.
  std::string name;
  std::string body;  // kept to rebuild the style when a tag closes out of order
};

TextStyle style_of(const std::vector<OpenTag>& open) {
  TextStyle style;
  // Replays the tags in opening order, so the innermost one wins. The result can be ignored
  // because parse pushes a body only after apply_tag has accepted it.
  for (const auto& tag : open) apply_tag(split_tag(tag.body), style);
  return style;
}

}  // namespace

std::optional<Rgba8> parse_markup_color(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  for (const auto& named : NAMED_COLORS) {
    // Names match in lower case only and without "#"; anything else has to pass as hex digits.
    if (named.name == text) {
      return Rgba8{static_cast<uint8_t>(named.rgb >> 16), static_cast<uint8_t>(named.rgb >> 8),
                   static_cast<uint8_t>(named.rgb), 255};
    }
  }
  std::string_view hex = text.front() == '#' ? text.substr(1) : text;
  // Checking all digits first means the lambdas below never compute with the -1 of hex_digit.
  for (char c : hex)
    if (hex_digit(c) < 0) return std::nullopt;
  auto pair = [&](size_t i) { return static_cast<uint8_t>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1])); };
  // Times 17 doubles the digit: "8" becomes 136, which is 0x88, and "f" becomes 255.
  auto single = [&](size_t i) { return static_cast<uint8_t>(hex_digit(hex[i]) * 17); };
  switch (hex.size()) {
    case 3:
      return Rgba8{single(0), single(1), single(2), 255};
    case 6:
      return Rgba8{pair(0), pair(2), pair(4), 255};
    case 8:
      return Rgba8{pair(0), pair(2), pair(4), pair(6)};
    default:
      return std::nullopt;
  }
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A closing bracket needs no escape, since parse takes one outside a tag as text: "a[b]"
    // becomes "a[lb]b]" and parses back to "a[b]".
    if (c == '[')
      out += "[lb]";
    else
      out.push_back(c);
  }
  return out;
}

void RichText::append(std::u32string_view text, const TextStyle& style) {
  if (text.empty()) return;
  _total += static_cast<int>(text.size());
  // Merging equal neighbours keeps tags without effect from cutting the text: "a[b][/b]c" ends up
  // as one span "ac".
  if (!_spans.empty() && _spans.back().style == style) {
    _spans.back().text += text;
    return;
  }
  _spans.push_back(RichSpan{std::u32string(text), style});
}

RichText RichText::parse(std::string_view markup) {
  RichText result;
  std::vector<OpenTag> open;
  TextStyle style;
  std::string pending;  // UTF-8 text gathered since the last tag

  // Uses the style in force, so it has to run before style changes. Text is cut only at brackets,
  // which are ASCII, so no multi-byte character is split between two calls.
  auto flush = [&] {
    result.append(utf8_decode(pending), style);
    pending.clear();
  };

  size_t i = 0;
  while (i < markup.size()) {
    const char c = markup[i];
    if (c != '[') {
      pending.push_back(c);
      ++i;
      continue;
    }
    const size_t close = markup.find(']', i + 1);
    // A nested opening bracket means this one cannot start a tag.
    const size_t next_open = markup.find('[', i + 1);
    // Only this bracket becomes text, and scanning goes on right after it: in "[x[b]" the "[x" is
    // literal and [b] still opens.
    if (close == std::string_view::npos || (next_open != std::string_view::npos && next_open < close)) {
      pending.push_back(c);
      ++i;
      continue;
    }
    const std::string_view body = markup.substr(i + 1, close - i - 1);
    const std::string_view whole = markup.substr(i, close - i + 1);
    i = close + 1;

    if (body == "lb") {
      pending.push_back('[');
      continue;
    }
    if (body == "rb") {
      pending.push_back(']');
      continue;
    }
    const Tag tag = split_tag(body);
    if (tag.closing) {
      // Searches from the innermost tag outward; k ends one past the match, or at 0 when none is
      // open.
      size_t k = open.size();
      while (k > 0 && open[k - 1].name != tag.name) --k;
      if (k == 0) {
        pending.append(whole);
        continue;
      }
      flush();
      // Removes just the matching tag, so overlapping tags work: in "[b][color=red]x[/b]y[/color]"
      // the "y" is still red but no longer bold.
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(k - 1));
      style = style_of(open);
      continue;
    }
    // Tried on a copy, because the pending text must still be flushed under the old style once the
    // tag is accepted.
    TextStyle next = style;
    if (tag.name.empty() || !apply_tag(tag, next)) {
      pending.append(whole);
      continue;
    }
    flush();
    open.push_back(OpenTag{std::string(tag.name), std::string(body)});
    style = next;
  }
  // Writes the text after the last tag; tags left open simply last to the end.
  flush();
  return result;
}

std::u32string RichText::parsed_text() const {
  std::u32string out;
  out.reserve(static_cast<size_t>(_total));
  for (const auto& span : _spans) out += span.text;
  return out;
}

std::string RichText::parsed_text_utf8() const { return utf8_encode(parsed_text()); }

}  // namespace kelvari

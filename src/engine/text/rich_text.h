#pragma once
// Inline markup of the game's texts: colours, bold, centring, font sizes and the
// animated wave and rainbow effects, parsed into styled spans of plain text.
//
// Tags: [color=#rrggbb] / [color=rrggbb] / [color=name], [b], [center], [font_size=N],
// [wave amp=A freq=F], [rainbow freq=F sat=S val=V] (arguments separated by blanks or
// commas), each closed by [/tag]. [lb] and [rb] stand for literal brackets. A tag the
// parser does not know, or a closing tag with nothing open to close, stays as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/text/text_layout.h"

namespace kelvari {

struct WaveEffect {
  float amplitude = 20.0f;  // pixels of vertical travel at font size 16, scaled with the size
  float frequency = 5.0f;
  bool operator==(const WaveEffect&) const = default;
};

struct RainbowEffect {
  float frequency = 1.0f;
  float saturation = 0.8f;
  float value = 0.8f;
  bool operator==(const RainbowEffect&) const = default;
};

// The style in force for one run of characters. Unset fields fall back to the label's own.
struct TextStyle {
  std::optional<Rgba8> color;
  std::optional<int> font_size;
  bool bold = false;
  TextAlign align = TextAlign::LEFT;
  std::optional<WaveEffect> wave;
  std::optional<RainbowEffect> rainbow;

  bool operator==(const TextStyle&) const = default;
};

struct RichSpan {
  std::u32string text;
  TextStyle style;
};

// Parsed markup: styled spans whose texts, joined, are the parsed text.
class RichText {
 public:
  static RichText parse(std::string_view markup);

  const std::vector<RichSpan>& spans() const { return _spans; }
  // The text without its markup, escapes resolved.
  std::u32string parsed_text() const;
  std::string parsed_text_utf8() const;
  // Characters a typewriter can reveal: every code point of the parsed text.
  int total_characters() const { return _total; }

 private:
  void append(std::u32string_view text, const TextStyle& style);

  std::vector<RichSpan> _spans;
  int _total = 0;
};

// Makes outside text (player names, server notices) safe to put inside markup:
// every opening bracket becomes [lb], so the text can never open a tag.
std::string escape_markup(std::string_view text);

// Parses "#rrggbb", "rrggbb", "#rgb", "#rrggbbaa" or a colour name; nothing on failure.
std::optional<Rgba8> parse_markup_color(std::string_view text);

}  // namespace kelvari

#include "engine/text/line_break.h"

#include <linebreak.h>

#include <mutex>
#include <string>

namespace kelvari {

namespace {

// Small kana, the long-vowel mark and the iteration marks stay with the
// character before them (the strict Japanese rule); the rules' default would
// let a line begin with "ょ" or "ー".
bool never_begins_a_line(char32_t c) {
  switch (c) {
    case U'ぁ': case U'ぃ': case U'ぅ': case U'ぇ': case U'ぉ': case U'っ': case U'ゃ': case U'ゅ': case U'ょ':
    case U'ゎ': case U'ゕ': case U'ゖ': case U'ァ': case U'ィ': case U'ゥ': case U'ェ': case U'ォ': case U'ッ':
    case U'ャ': case U'ュ': case U'ョ': case U'ヮ': case U'ヵ': case U'ヶ': case U'ー': case U'ゝ': case U'ゞ':
    case U'ヽ': case U'ヾ': case U'々': case U'〻':
      return true;
    default:
      return (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF67 && c <= 0xFF70);  // small katakana, half-width ones
  }
}

}  // namespace

std::vector<bool> line_break_opportunities(std::u32string_view text) {
  static std::once_flag ready;
  std::call_once(ready, [] { init_linebreak(); });
  std::vector<bool> out(text.size(), false);
  if (text.size() < 2) return out;
  std::vector<char> after(text.size());
  // The rules look at whole paragraphs: a line feed inside is a hard break, which the
  // callers split at themselves.
  set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(text.data()), text.size(), nullptr, after.data());
  for (size_t i = 1; i < text.size(); ++i)
    out[i] = after[i - 1] == LINEBREAK_MUSTBREAK ||
             (after[i - 1] == LINEBREAK_ALLOWBREAK && !never_begins_a_line(text[i]));
  return out;
}

}  // namespace kelvari

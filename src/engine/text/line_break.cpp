#include "engine/text/line_break.h"

#include <linebreak.h>

#include <mutex>
#include <string>

namespace kelvari {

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
    out[i] = after[i - 1] == LINEBREAK_ALLOWBREAK || after[i - 1] == LINEBREAK_MUSTBREAK;
  return out;
}

}  // namespace kelvari

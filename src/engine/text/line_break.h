#pragma once
// Where a line may end, by the Unicode line breaking rules (libunibreak): after
// blanks and hyphens, between ideographs and Hangul syllables, never before closing
// punctuation such as "。" or a small kana such as "ょ", never after an opening
// one such as "「". Headless.

#include <string_view>
#include <vector>

namespace kelvari {

// One flag per character: true when a line may begin at it (the first character
// never counts). Blanks never take a break before them; the break falls after the
// blank, so callers drop the blanks at the end of a broken line.
std::vector<bool> line_break_opportunities(std::u32string_view text);

}  // namespace kelvari

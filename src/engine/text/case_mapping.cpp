/*
 * Maps UTF-8 text to upper case or to its folded form by decoding one code point at a time,
 * finding it by binary search in the included tables and encoding the result again. ASCII is
 * mapped by arithmetic without a table lookup. Both string conversions rely on `next_code_point`
 * advancing the index on every path, broken input included, for their loops to end.
 */
#include "engine/text/case_mapping.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/text/utf8.h"

namespace kelvari {

namespace {

// Places of `mapped` that are not used hold 0, so a non-zero second place marks a multi-letter
// upper case.
struct CaseEntry {
  uint32_t code_point;
  uint32_t mapped[3];
};
struct FoldEntry {
  uint32_t code_point;
  uint32_t folded;
};

#include "engine/text/case_tables.inc"

// The binary search needs UPPER_TABLE in ascending order of `code_point`. Null means there is no
// entry, and callers then keep the character.
const CaseEntry* find_upper(char32_t c) {
  const auto* end = std::end(UPPER_TABLE);
  const auto* it = std::lower_bound(std::begin(UPPER_TABLE), end, static_cast<uint32_t>(c),
                                    [](const CaseEntry& e, uint32_t v) { return e.code_point < v; });
  return it != end && it->code_point == c ? it : nullptr;
}

// Decodes one code point at `i` (advancing it); broken bytes give U+FFFD, as utf8_decode does.
char32_t next_code_point(std::string_view s, size_t& i) {
  // The caller must ensure that i < s.size().
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // An error skips one byte only, so decoding resumes at the very next one: a cut-off E2 82 at the
  // end gives two U+FFFD.
  if (i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // For C3 A9, 0x03 shifted left by six and joined with 0x29 gives 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t MIN_FOR_LEN[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values past U+10FFFF. C0 80 decodes to 0, below the
  // two-byte minimum of 0x80.
  if (cp < MIN_FOR_LEN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(len);
  return cp;
}

}  // namespace

char32_t to_upper(char32_t code_point) {
  if (code_point < 0x80) return code_point >= 'a' && code_point <= 'z' ? code_point - 32 : code_point;
  const CaseEntry* e = find_upper(code_point);
  return e && e->mapped[1] == 0 ? e->mapped[0] : code_point;
}

char32_t case_fold(char32_t code_point) {
  if (code_point < 0x80) return code_point >= 'A' && code_point <= 'Z' ? code_point + 32 : code_point;
  const auto* end = std::end(FOLD_TABLE);
  const auto* it = std::lower_bound(std::begin(FOLD_TABLE), end, static_cast<uint32_t>(code_point),
                                    [](const FoldEntry& e, uint32_t v) { return e.code_point < v; });
  return it != end && it->code_point == code_point ? it->folded : code_point;
}

// `utf8` must not view `out`, which is cleared before the reading starts.
void utf8_to_upper(std::string_view utf8, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : static_cast<char>(b));
      ++i;
      continue;
    }
    const char32_t cp = next_code_point(utf8, i);
    if (const CaseEntry* e = find_upper(cp)) {
      for (uint32_t m : e->mapped)
        if (m != 0) utf8_append(out, m);
    } else {
      utf8_append(out, cp);
    }
  }
}

std::string utf8_to_upper(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  utf8_to_upper(utf8, out);
  return out;
}

std::string utf8_case_fold(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) utf8_append(out, case_fold(next_code_point(utf8, i)));
  return out;
}

}  // namespace kelvari

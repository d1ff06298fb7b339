#pragma once
// Case by Unicode rules on UTF-8 text. Byte-wise `toupper` leaves every letter
// beyond ASCII alone (or, with a locale, breaks multi-byte sequences); these
// map whole code points, with the unconditional multi-letter upper cases
// ("größe" becomes "GRÖSSE"). Language-specific rules (Turkish dotted i,
// Lithuanian accents) are left out: the game's texts are upper-cased the same
// in every language.

#include <string>
#include <string_view>

namespace kelvari {

// The upper case of one code point when it maps to exactly one (U+00DF, whose
// upper case is two letters, maps to itself here).
char32_t to_upper(char32_t code_point);
// Simple case folding of one code point: the form that compares equal without
// regard to case ("Σ", "σ" and "ς" all fold to "σ").
char32_t case_fold(char32_t code_point);

// The text in upper case, multi-letter upper cases included.
std::string utf8_to_upper(std::string_view utf8);
// Writes the upper case into `out` (cleared first), reusing its storage.
void utf8_to_upper(std::string_view utf8, std::string& out);
// The text with every code point folded (simple folding: lengths in code points stay).
std::string utf8_case_fold(std::string_view utf8);

}  // namespace kelvari

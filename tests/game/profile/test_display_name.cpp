// The one rule for display names, as the game and the server apply it.

#include <gtest/gtest.h>

#include <string>

#include "game/profile/display_name.h"

namespace kelvari {
namespace {

// Feeds raw names to clean_display_name and compares the exact bytes that come back. The table
// pairs characters that must go with near neighbours that must stay, so a filter that looks only
// at the first bytes of a sequence fails. Three steps show in the results: controls are removed,
// outer spaces are trimmed, and the rest is cut to 24 code points.
TEST(DisplayName, CleansControlsDirectionTricksAndLength) {
  struct Case {
    const char* why;
    std::string in;
    std::string out;
  };
  const std::string rlo = "\xE2\x80\xAE";  // right-to-left override
  const std::string pdf = "\xE2\x80\xAC";
  const std::string rli = "\xE2\x81\xA7";  // right-to-left isolate
  const std::string pdi = "\xE2\x81\xA9";
  const std::string rlm = "\xE2\x80\x8F";
  const std::string alm = "\xD8\x9C";
  // Removal comes before the cut: one override plus 24 letters is 25 code points, yet all 24
  // letters stay. With 23 letters and two accented ones the cut keeps the first accented letter
  // whole, giving 25 bytes, so the limit counts characters and not bytes. The literal in the
  // controls row is split because the letter e after \x7f would be read as another hex digit.
  const Case cases[] = {
      {"plain", "Wren", "Wren"},
      {"spaces trimmed", "  Wren  ", "Wren"},
      {"C0, DEL and C1 controls", "W\x01r\x7f" "e\xC2\x85n\n", "Wren"},
      {"an override turning the name around", "Wren" + rlo + "nimda" + pdf, "Wrennimda"},
      {"isolates and marks", rli + "Wren" + pdi + rlm + alm, "Wren"},
      {"only direction controls", rlo + " " + rli, ""},
      {"letters sharing a lead byte stay", "\xE2\x80\x94Wren\xE2\x81\xB0", "\xE2\x80\x94Wren\xE2\x81\xB0"},
      {"Arabic letters stay", "\xD8\xA8\xD8\xA7", "\xD8\xA8\xD8\xA7"},
      {"24 code points, never a split character", std::string(30, 'a'), std::string(24, 'a')},
      {"cut by characters", std::string(23, 'a') + "\xC3\xA9\xC3\xA9", std::string(23, 'a') + "\xC3\xA9"},
      {"controls do not count toward the length", rlo + std::string(24, 'b'), std::string(24, 'b')},
      {"a truncated sequence at the end is kept as it was", "Wren\xE2\x80", "Wren\xE2\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_display_name(c.in), c.out) << c.why;
  }
}

}  // namespace
}  // namespace kelvari

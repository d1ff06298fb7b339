/*
 * Puts the focus on each move's start, sends one pad or key press and checks where it lands; a
 * failed move does not stop the rest.
 */
#include "game/presentation/focus_moves.h"

#include <gtest/gtest.h>

#include "engine/ui/gui.h"

namespace kelvari::presentationtest {

void expect_focus_moves(testkit::ScreenHarness& h, const std::vector<FocusMove>& moves) {
  for (bool pad : {true, false})
    for (const FocusMove& m : moves) {
      m.from->grab_focus();
      if (pad)
        h.press_pad(m.pad);
      else
        h.press_key(m.key);
      EXPECT_EQ(h.gui().focus_owner(), m.to) << (pad ? "pad " : "key ") << m.from->name();
    }
}

}  // namespace kelvari::presentationtest

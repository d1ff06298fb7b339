#pragma once
// Walks focus by single presses: each move once by pad and once by keyboard.

#include <cstdint>
#include <vector>

#include "engine/ui/control.h"
#include "support/screens/screen_kit.h"

namespace kelvari::presentationtest {

struct FocusMove {
  PadButton pad;
  int32_t key;
  Control* from;
  Control* to;
};

// All moves by pad, then all by keyboard: focus on `from`, one press, and the focus must be on `to`.
void expect_focus_moves(testkit::ScreenHarness& h, const std::vector<FocusMove>& moves);

}  // namespace kelvari::presentationtest

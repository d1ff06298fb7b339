#pragma once
// Where a pad moves focus on the run summary: the main buttons in a row, the
// team slots and the trinket icons each in a grid, and the ways between them.
// Worked out on plain lists so the tables can be checked without a screen.

#include <map>
#include <vector>

namespace kelvari {

class Control;

struct FocusLinks {
  Control* left = nullptr;
  Control* right = nullptr;
  Control* up = nullptr;
  Control* down = nullptr;
};

struct SummaryFocusLayout {
  // The visible main buttons, in the order screenshot, endless, new run, continue.
  std::vector<Control*> buttons;
  // Every team slot widget in layout order, and whether each shows a creature.
  std::vector<Control*> slots;
  std::vector<bool> occupied;
  int slot_columns = 1;
  std::vector<Control*> trinkets;
  int trinket_columns = 1;
  // The new run button when it shows, else the first main button.
  Control* default_button = nullptr;
};

// The four neighbours of every main button, occupied team slot and trinket icon.
// Empty slots take no focus and are never a neighbour: left and right pass
// over them, and up or down onto one goes on as if that row had none.
std::map<Control*, FocusLinks> summary_focus_links(const SummaryFocusLayout& layout);

}  // namespace kelvari

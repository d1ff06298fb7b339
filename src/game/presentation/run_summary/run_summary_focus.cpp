/*
 * Builds the focus table of the run summary from three plain lists: trinkets and slots lead down
 * towards the buttons, and the buttons lead back up. The slots that can take focus are collected
 * first, since the other two groups link to the last of them. A direction that leads nowhere
 * points back at the control itself, so with no null among the buttons and trinkets every link can
 * be dereferenced.
 */
#include "game/presentation/run_summary/run_summary_focus.h"

#include <algorithm>

namespace kelvari {

namespace {

// The previous and next member of a row of controls, itself at the ends.
void link_row(const std::vector<Control*>& row, size_t i, FocusLinks& links) {
  links.left = i > 0 ? row[i - 1] : row[i];
  links.right = i + 1 < row.size() ? row[i + 1] : row[i];
}

}  // namespace

std::map<Control*, FocusLinks> summary_focus_links(const SummaryFocusLayout& layout) {
  std::map<Control*, FocusLinks> links;
  // At least one column is assumed: zero would divide by zero below and keep the downward search
  // from ever advancing.
  const int slot_cols = std::max(1, layout.slot_columns);
  const int trinket_cols = std::max(1, layout.trinket_columns);
  const auto occupied = [&](size_t i) {
    // A slot without an entry in the shorter occupied list counts as empty, as does a null slot.
    return i < layout.slots.size() && i < layout.occupied.size() && layout.occupied[i] && layout.slots[i];
  };
  std::vector<size_t> filled;
  for (size_t i = 0; i < layout.slots.size(); ++i)
    if (occupied(i)) filled.push_back(i);
  Control* last_slot = filled.empty() ? nullptr : layout.slots[filled.back()];
  Control* first_trinket = layout.trinkets.empty() ? nullptr : layout.trinkets.front();
  Control* last_trinket = layout.trinkets.empty() ? nullptr : layout.trinkets.back();
  Control* fallback_button =
      layout.default_button ? layout.default_button : (layout.buttons.empty() ? nullptr : layout.buttons.front());

  for (size_t i = 0; i < layout.buttons.size(); ++i) {
    FocusLinks& l = links[layout.buttons[i]];
    link_row(layout.buttons, i, l);
    l.up = last_trinket ? last_trinket : (last_slot ? last_slot : layout.buttons[i]);
    l.down = layout.buttons[i];
  }

  for (size_t k = 0; k < filled.size(); ++k) {
    const size_t i = filled[k];
    Control* self = layout.slots[i];
    FocusLinks& l = links[self];
    // The row is the occupied slots alone and runs on across grid rows: with slots 2 and 3 filled
    // in three columns, right from 2 goes to 3 on the next row.
    link_row(std::vector<Control*>{k > 0 ? layout.slots[filled[k - 1]] : self, self,
                                   k + 1 < filled.size() ? layout.slots[filled[k + 1]] : self},
             1, l);
    const size_t col = i % static_cast<size_t>(slot_cols);
    const size_t row = i / static_cast<size_t>(slot_cols);
    // Up: the nearest occupied slot of the same column in a row above.
    l.up = self;
    // The unsigned index is tested before it is lowered: from row 2 this visits rows 1 and 0, and
    // from row 0 none.
    for (size_t r = row; r-- > 0;)
      if (const size_t j = r * static_cast<size_t>(slot_cols) + col; occupied(j)) {
        l.up = layout.slots[j];
        break;
      }
    // Down: the same, below; past the last row the trinkets, then the buttons.
    l.down = nullptr;
    for (size_t j = i + static_cast<size_t>(slot_cols); j < layout.slots.size(); j += static_cast<size_t>(slot_cols))
      if (occupied(j)) {
        l.down = layout.slots[j];
        break;
      }
    if (!l.down) l.down = first_trinket ? first_trinket : (fallback_button ? fallback_button : self);
  }

  for (size_t i = 0; i < layout.trinkets.size(); ++i) {
    Control* self = layout.trinkets[i];
    FocusLinks& l = links[self];
    link_row(layout.trinkets, i, l);
    const size_t cols = static_cast<size_t>(trinket_cols);
    l.up = i >= cols ? layout.trinkets[i - cols] : (last_slot ? last_slot : self);
    // With 8 trinkets in 3 columns, index 4 goes down to 7, while index 5 has nothing at 8 and
    // goes to the button.
    l.down = i + cols < layout.trinkets.size() ? layout.trinkets[i + cols] : (fallback_button ? fallback_button : self);
  }
  return links;
}

}  // namespace kelvari

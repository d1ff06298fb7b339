#pragma once
// RunTrinkets: the trinkets of one run as lists. The bag (held, then used
// up), the trainer picked for each mask held, the mask pick under way, every
// trinket the run ever held and how many it gained. A plain value: RunData
// holds one and adds what needs the passives or the content database (tiers,
// uniqueness, the mask's trainer draw). It has a header of its own so that a
// change to the bag rebuilds only what reads it.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari {

class RunTrinkets {
 public:
  // Saved as "trinket_ids", "used_trinket_ids" and "mask_trainer_choices".
  std::vector<std::string> held;
  std::vector<std::string> used;
  std::vector<std::string> mask_choices;
  Dict pending_mask_selection = Dict::object();  // {} or {"options": [trainer ids]}
  std::vector<std::string> ever_held;
  int gained_total = 0;

  // Copies of `id` in the bag.
  int copies(std::string_view id) const;
  // Remembers `id` among the trinkets ever held (once).
  void note_held_once(const std::string& id);
  // A trinket arrives in the bag.
  void put_in_bag(const std::string& id);
  // Takes the first copy of `id` out of the bag; false when none is held.
  bool take_out(std::string_view id);
  // Takes the first used copy of `id` away; false when none was used.
  bool take_out_used(std::string_view id);
  // Moves the first copy of `id` from the bag to the used ones; false when none is held.
  bool use_up(std::string_view id);

  // Held trinkets of tier `tier`, by `tier_of`; kept until the bag changes
  // through these methods or forget_tier_counts() (the lists are open fields,
  // so whoever writes them directly calls it).
  int count_of_tier(int tier, const std::function<int(std::string_view)>& tier_of) const;
  void forget_tier_counts() const { _tier_counts.clear(); }

  // The lists alike; the tier counts are a cache and do not count.
  bool operator==(const RunTrinkets& other) const;

 private:
  mutable std::map<int, int> _tier_counts;
};

}  // namespace kelvari

#pragma once
// RunAccess: what the behaviour bases of the model read from or do to the run
// they act on. The run (RunData) implements it, so the model never needs a
// header of the run tier; the hooks themselves only pass RunData along by
// reference.

namespace kelvari {

class RunAccess {
 public:
  virtual ~RunAccess() = default;

  // The round a choice made now first acts in: the current round, or the next
  // one while a round start is pending.
  virtual int resolution_round() const = 0;
  // Gives back one item use counted against this round's item budget (never
  // below none used).
  virtual void refund_item_use() = 0;
};

}  // namespace kelvari

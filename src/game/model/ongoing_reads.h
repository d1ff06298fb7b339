#pragma once
// What an ability class's ongoing pass reads. A battle reruns the ongoing pass
// after every tick with a cast; a pass that reads nothing but the board's shape
// gives the very same buffs until that shape changes, so the battle may skip
// the rerun. The board's shape is: which units take part, each one's side,
// slot, creature, species, level and ability object, and whether it is knocked
// out or silenced.
//
// A class that declares BOARD_SHAPE promises that its ongoing hooks (cleanup,
// repeat counts, priority, update) read nothing else (no statistics, statuses,
// types, health, time or generator) and change nothing but the ongoing buffs
// they grant. A class that declares STATISTICS may also read any unit's
// statistics through the ongoing interface (OngoingUnit::get_stat), the
// status stacks of either side through the battle (BattleAccess::get_status)
// and whether the battle is over; the battle then reruns the pass when a
// stack the last pass read, the battle's end or the inputs of a statistic the
// last pass read (the unit's modifiers and overrides, its creature's level
// block and permanent buffs) changed. Classes that declare nothing read
// everything.

#include <typeinfo>

namespace kelvari {

class Ability;

// From the narrowest to the widest: a board's passes read what the widest says.
enum class OngoingReads { BOARD_SHAPE, STATISTICS, EVERYTHING };

// Called once per class at start-up (KELVARI_ONGOING_READS_BOARD_SHAPE); the
// table is only read once battles run, so threads may share it.
bool declare_ongoing_reads(const std::type_info& ability_class, OngoingReads reads);
OngoingReads declared_ongoing_reads(const Ability& ability);

}  // namespace kelvari

#define KELVARI_ONGOING_READS_BOARD_SHAPE(Class)                     \
  [[maybe_unused]] static const bool kelvari_ongoing_reads_##Class = \
      ::kelvari::declare_ongoing_reads(typeid(Class), ::kelvari::OngoingReads::BOARD_SHAPE)

#define KELVARI_ONGOING_READS_STATISTICS(Class)                      \
  [[maybe_unused]] static const bool kelvari_ongoing_reads_##Class = \
      ::kelvari::declare_ongoing_reads(typeid(Class), ::kelvari::OngoingReads::STATISTICS)

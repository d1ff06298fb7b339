#pragma once
// The rules a live run keeps after every player action, whatever was done:
// gold never negative, the board within its places, nobody waiting in the
// overflow while a place is free, lives and wins within bounds, and a save
// that reads back to the very same save. The play tool and the whole-run
// tests check them after each step.

#include <string>
#include <vector>

#include "game/run/run_data.h"

namespace kelvari {

// The save form of the run for comparisons: the time of the save left out and
// the defaults the reader fills in already filled in.
Dict comparable_save(const RunData& run);

// One line per broken rule; empty when the run keeps them all.
std::vector<std::string> check_run_invariants(const RunData& run);

}  // namespace kelvari

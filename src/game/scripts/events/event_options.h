#pragma once
// The option kinds of between-round events. Each reads its authored settings
// in configure; the rules several kinds share (which species may be handed
// out, the draw tailored to the team's types) are public for the potions.

#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "game/model/event_option.h"
#include "game/records/species_record.h"

namespace kelvari {

namespace event_rules {

// The species that may be handed out: those not excluded from grants, or all
// of them when that would leave none.
std::vector<SpeciesRef> strip_ungrantable(const std::vector<SpeciesRef>& candidates);

// A species of `candidates` suited to the team's types: with two or more
// distinct team types a target type is drawn (weighted by count from three
// types on) and a candidate of that type is taken; otherwise, or without
// a match, any candidate.
SpeciesRef pick_tailored_species(const std::vector<SpeciesRef>& candidates, const RunAccess& run, Pcg32& rng);

// Index into `weights` drawn by weight (the first when all weigh nothing).
size_t _pick_weighted_type(const std::vector<int>& weights, Pcg32& rng);

// Species each set lends to the others' foreign-creature events, in order.
struct SetExport {
  std::string_view set_id;
  std::vector<std::string_view> species_ids;
};
const std::vector<SetExport>& set_exports();

inline constexpr std::array<std::string_view, 1> EXTRA_POOL_IDS = {"wishwash"};

}  // namespace event_rules

}  // namespace kelvari

#pragma once
// Abilities of the evolving family name the species they become. The database
// reads that target to know the lowest level at which the evolved form can
// exist; the family's base class implements this interface.

#include <string>

namespace kelvari {

class EvolutionSource {
 public:
  virtual ~EvolutionSource() = default;
  // The id of the species this ability evolves into; "" for none.
  virtual std::string evolution_target_id() const = 0;
};

}  // namespace kelvari

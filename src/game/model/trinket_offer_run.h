#pragma once
// TrinketOfferRun: what the content database's trinket draws need of the run
// they offer to. The run record implements it; content hands it on from the
// run it was given.

#include <string>

#include "game/records/trinket_record.h"

namespace kelvari {

class TrinketOfferRun {
 public:
  virtual ~TrinketOfferRun() = default;
  virtual std::string active_set_id() const = 0;
  virtual int offering_gift_tier() const = 0;
  virtual void set_offering_gift_tier(int tier) = 0;
  // The trinket's passive's answer for this run (true without a passive class).
  virtual bool meets_requirements(const TrinketData& trinket) = 0;
  // Whether the run's current gift steals (at most one drawback trinket offered).
  virtual bool is_steal_gift() = 0;
};

}  // namespace kelvari

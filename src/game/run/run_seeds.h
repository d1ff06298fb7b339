#pragma once
// RunSeeds: the seed of one run and the backend's salts that steer it. The
// round salt, when it is held for the round, decides the next seed; the match
// salt joins the picks of the round it is held for. A plain value: RunData
// holds one and tells it which run and round it serves. It has a header of its
// own so that a change to the seeding rebuilds only what reads it.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/random.h"

namespace kelvari {

class RunSeeds {
 public:
  static constexpr bool ROUND_SALT_ENABLED = true;
  static constexpr bool MATCH_SALT_ENABLED = true;
  static constexpr int64_t UNSALTED_SEED_STEP = 69;

  // The run and round the seeds serve; an offline run takes no salt.
  struct Scope {
    std::string_view run_id;
    int round = 1;
    bool offline = false;
  };

  // "<run id>:<round>": what a salt and a match request are held for.
  static std::string round_key(std::string_view run_id, int64_t round);

  int64_t current_seed = 0;
  std::string match_salt_for;
  std::string match_salt;
  std::string match_salt_used;
  std::string round_salt_for;
  std::string round_salt;

  // Moves the seed on at the start of the scope's round: from the round salt
  // when one is held for it (true), else by a fixed step (false).
  bool advance(const Scope& scope);
  // The run's generator number `sequence`.
  Pcg32 run_rng(int64_t sequence) const;
  // The generator of the picks tagged `tag` in round `round_num`.
  Pcg32 pick_rng(const Scope& scope, int round_num, std::string_view tag) const;

  // Takes a round salt held for a later round of this run; false when it is
  // refused or already held.
  bool adopt_round_salt(const Scope& scope, const std::string& salt_for, const std::string& salt);
  // Takes the match salt of the scope's round once; false when it is refused
  // or one is held already.
  bool adopt_match_salt(const Scope& scope, const std::string& salt_for, const std::string& salt);
  bool has_match_salt(const Scope& scope) const;

  bool operator==(const RunSeeds&) const = default;
};

}  // namespace kelvari

#pragma once
// OpponentNames: display names for opponents that have no player name (the
// authored opponents of the scripted first run, copies of the player's own
// board). A seeded shuffle keeps a run's names the same across a resume.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvari {

class OpponentNames {
 public:
  static constexpr std::array<std::string_view, 10> POOL = {"Mirela", "Tobin", "Saskia", "Orrin",  "Juniper",
                                                            "Kaito",  "Wren",  "Dario",  "Linnea", "Bram"};

  OpponentNames() = delete;

  // The pool without `exclude` (the whole pool when that would leave nothing),
  // shuffled by a generator seeded with `seed_value`.
  static std::vector<std::string> shuffled_for_seed(int64_t seed_value, std::string_view exclude = "");
  // The shuffled list's entry at `index`, wrapping both ways (-1 is the last).
  static std::string pick(int64_t seed_value, int64_t index, std::string_view exclude = "");
  // Any name other than `exclude`, from the unseeded generator.
  static std::string random(std::string_view exclude = "");

 private:
  static std::vector<std::string> pool_without(std::string_view exclude);
};

}  // namespace kelvari

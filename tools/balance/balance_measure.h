#pragma once
// The balance measure of one shop tier's species, for the balance command and
// its tests. Two forms:
//   mixed   boards a player would build at the shop rank that offers the tier
//           most: each creature's tier drawn by that rank's odds (the tier and
//           the tiers below), at least one of the measured tier on every
//           board, the species drawn among the base species of its tier, each
//           creature at a level of its own, in the round a player meets that
//           rank. Both sides of a pair have the same
//           size and fight from either side. A species' share is taken over the
//           battles it sits on one side of (a creature on both sides tells
//           nothing of it), and per level of its first copy.
//   mirror  like-for-like: a board of copies of one species against the same
//           board of another, for every pair, size, level and seed.
// A draw (both pools emptied at once, or no end) counts half to each side.
// Each species of the tier is also replayed, over a sample of the battles it
// sat in, without its ability: an ability that never changed a result never
// fired.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari {
class GameDatabase;
}

namespace kelvari::tools {

struct BalanceOptions {
  int tier = 1;
  std::string set_id = "starter";
  bool mirror = false;
  std::vector<int> counts{};  // team sizes; empty: the form's default
  std::vector<int> levels{};  // creature levels; empty: 1, 2 and 3
  int boards = 600;           // mixed: board pairs
  int seeds = 2;              // mirror: seeds per pair and format
  int64_t seed = 1;
  int rank = 0;     // mixed: the shop rank whose odds fill boards; 0: the rank that offers the tier most
  int replays = 12;  // battles per species replayed without its ability
  // Mixed: the run both sides stand in. A player meets a shop rank about as
  // many rounds in (their battles then last as long as played ones), having
  // won about half of them: round 0 is the rank's round, wins -1 half of it.
  // Trinkets, the same for both sides, weigh on the species that read them.
  int round = 0;
  int wins = -1;
  int trinkets = 0;
};

// Points won over battles played; a draw is half a point.
struct Share {
  double points = 0.0;
  int games = 0;

  void add(double p) {
    points += p;
    ++games;
  }
  double value() const { return games > 0 ? points / games : 0.0; }
  // The Wilson score interval at 95%: honest near 0 and 1 and for few games.
  double low() const;
  double high() const;
};

struct SpeciesBalance {
  std::string id;
  Share overall{};
  std::vector<Share> per_format{};  // by BalanceReport::formats
  bool has_ability = false;
  bool acts_in_battle = false;  // its ability has a hook a battle calls
  int replayed = 0;             // battles replayed without its ability
  int changed = 0;              // of those, the ones whose result changed
};

struct BalanceReport {
  struct Format {
    int count = 0;  // 0: boards of mixed sizes
    int level = 0;
  };
  std::vector<Format> formats{};  // mirror: every count and level; mixed: one per creature level
  int rank = 0;                   // mixed: the shop rank used
  int round = 0;                  // mixed: the round and wins of every board
  int wins = 0;
  Dict tier_weights = Dict::object();     // mixed: the odds of the tiers on a board
  std::vector<SpeciesBalance> species{};  // the measured tier's base species, by id
  // matchup[a][b]: a's results in battles with a on one side and b on the other only.
  std::map<std::string, std::map<std::string, Share>> matchup{};
  int battles = 0;
  int unfinished = 0;
  double seconds = 0.0;  // of all battles together

  const SpeciesBalance* find(const std::string& id) const;
};

// Empty `species` when the tier holds fewer than two base species in the set.
BalanceReport measure_balance(const GameDatabase& db, const BalanceOptions& options);

// The shop rank whose odds offer `tier` most (mythicals: the highest rank).
int rank_offering_most(int tier);

}  // namespace kelvari::tools

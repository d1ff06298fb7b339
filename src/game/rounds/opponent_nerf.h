#pragma once
// Weakens a drawn opponent board before the battle, so boards uploaded by
// stronger players stay beatable at the low ranks and in the scripted first
// run. Every draw comes from the live run's pick generator, so the same run,
// round and opponent are always weakened alike, and a resumed battle (which
// fights the stored, already weakened board) is never weakened twice.

#include <string_view>

namespace kelvari {

class RunData;
class MonsterInstance;
class Pcg32;

struct OpponentNerf {
  static constexpr int CURATED_NERF_FULL_WINS = 4;
  static constexpr int CURATED_NERF_ZERO_WINS = 9;
  // The share of each permanent buff taken away at full strength.
  static constexpr double BUFF_TRIM = 0.3;
  // A damage buff of at least this much never drops below it.
  static constexpr double DAMAGE_FLOOR = 5.0;
  static constexpr std::string_view BANNED_SPECIES = "basilord";
  static constexpr double BANNED_SPECIES_CHANCE = 0.6;
  static constexpr std::string_view BANNED_TRINKET = "alarm_clock";
  static constexpr std::string_view IMMUNE_TRINKET = "link_cable";
  static constexpr double TRINKET_LOSS_CHANCE = 0.6;
  static constexpr std::string_view TWINS_TRAINER_ID = "twins";

  // Full up to 4 wins of the scripted first run, none from 9, linear between.
  static double curated_nerf_scale(int wins);
  // The strength from 0 (none) to 1 (full) for a battle of `live` (none: 1),
  // with `rank_tier` the player's tier for ranked runs.
  static double scale_for(const RunData* live, std::string_view rank_tier);
  // Weakens `opponent` in place at strength `t`; draws from `live`'s pick
  // generator for its current round (an unseeded one without a live run).
  static void apply(RunData& opponent, const RunData* live, double t);
  // The same with the draws taken from `rng`, in their fixed order.
  static void apply(RunData& opponent, Pcg32& rng, double t);
  // `apply` at the strength of `live`, with the signed-in player's tier.
  static void nerf(RunData& opponent, const RunData* live);

  // Whether lowering `monster` by one level would make it one of a set of
  // copies on `opponent`'s team that would have merged on a real board.
  static bool lowering_completes_merge(RunData& opponent, const MonsterInstance& monster);
};

}  // namespace kelvari

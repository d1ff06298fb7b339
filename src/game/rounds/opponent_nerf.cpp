/*
 * Trims an opponent's buffs, levels and trinkets in place by a strength t between 0 and 1. `nerf`
 * asks `scale_for` for t, the seeded `apply` picks the generator, and the other `apply` does the
 * work in a fixed order: buffs, species, levels, trinkets. The order matters twice: every stage
 * draws from the same generator, and a creature removed early no longer counts as a merge partner
 * when levels are lowered.
 */
#include "game/rounds/opponent_nerf.h"

#include <cmath>
#include <optional>
#include <string>

#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/model/stat.h"
#include "game/profile/rank_system.h"
#include "game/run/curated_run.h"
#include "game/run/run_data.h"
#include "game/run/run_trinkets.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

// Percentages are scaled as they are; whole-number stats round up, so a small
// buff never vanishes to 0.
bool is_percentage(const StatKey& stat) { return Stat::is_percent_bonus(stat) || stat == Stat::STAT_GAIN_MULTIPLIER; }

// Only what helps the creature is trimmed: scaling a harmful entry towards 0
// would strengthen the weakened board, and a cooldown entry (which slows the
// creature down) would be rounded up to whole seconds.
void trim_buffs(MonsterInstance& monster, double keep) {
  // At full strength keep is 0.7: a 0.5 percentage buff becomes 0.35, and a whole-number buff of 4
  // becomes ceil(2.8) = 3. A damage buff of 5 would become 4, so the floor holds it at 5; one of 3
  // is under the floor and only rounds, to 3.
  monster._permanent_buffs.transform_values([keep](const StatKey& stat, double amount) {
    if (amount <= 0.0 || stat == Stat::COOLDOWN) return amount;
    if (is_percentage(stat)) return amount * keep;
    double trimmed = std::ceil(amount * keep);
    if (stat == Stat::DAMAGE && amount >= OpponentNerf::DAMAGE_FLOOR)
      trimmed = std::max(trimmed, OpponentNerf::DAMAGE_FLOOR);
    return trimmed;
  });
  monster._recalculate_all();
}

// Either source counts: the opponent's own trainer or a trainer taken through a mask.
bool has_twins(const RunData& opponent) {
  if (opponent.trainer_id == OpponentNerf::TWINS_TRAINER_ID) return true;
  for (const std::string& choice : opponent.trinkets().mask_choices)
    if (choice == OpponentNerf::TWINS_TRAINER_ID) return true;
  return false;
}

// Removes, with chance `chance` each, the entries of `list` other than the
// immune trinket, scanning from the last position to the first.
template <class Remove>
void lose_trinkets(Pcg32& rng, const std::vector<std::string>& list, double chance, Remove remove) {
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size()) continue;  // an earlier removal shortened the list
    // Copied, because `remove` changes the list this entry lives in.
    const std::string id = list[i];
    if (id == OpponentNerf::IMMUNE_TRINKET) continue;
    if (rng.randf() < chance) remove(id);
  }
}

}  // namespace

double OpponentNerf::curated_nerf_scale(int wins) {
  // With 4 and 9 as the ends, 5 wins give 4/5 = 0.8 and 8 wins give 0.2. The casts below keep the
  // division from truncating to 0.
  if (wins <= CURATED_NERF_FULL_WINS) return 1.0;
  if (wins >= CURATED_NERF_ZERO_WINS) return 0.0;
  return static_cast<double>(CURATED_NERF_ZERO_WINS - wins) /
         static_cast<double>(CURATED_NERF_ZERO_WINS - CURATED_NERF_FULL_WINS);
}

double OpponentNerf::scale_for(const RunData* live, std::string_view rank_tier) {
  if (!live) return 1.0;
  // The scripted run is tested before the ranked flag, so its win count decides and not the tier.
  // A round with an authored enemy is left at full strength.
  if (CuratedRun::is_active(live))
    return CuratedRun::has_authored_enemy(live, live->current_round) ? 0.0 : curated_nerf_scale(live->current_wins);
  if (!live->is_ranked) return 1.0;
  return RankSystem::nerf_scale_for_tier(rank_tier);
}

bool OpponentNerf::lowering_completes_merge(RunData& opponent, const MonsterInstance& monster) {
  const int new_level = monster.level - 1;
  const GameDatabase* db = GameDatabase::find();
  // Without content no merge group can be compared, so the lowering is not held back.
  if (!db || !monster.data) return false;
  const std::string group = db->get_merge_group_id(monster.data->id);
  MonsterList group_members;
  for (const MonsterRef& other : opponent.team) {
    if (!other || other.get() == &monster || other->level != new_level || !other->data) continue;
    if (db->get_merge_group_id(other->data->id) == group) group_members.push_back(other);
  }
  const bool unlimited = monster.ability_instance && monster.ability_instance->has_unlimited_levels();
  int needed = 0;
  if (unlimited) {
    needed = 2;
  } else if (new_level == 1) {
    // The rule for level 1 copies is asked with the creature itself in the set, as if it were
    // already lowered.
    MonsterList with_self = group_members;
    for (const MonsterRef& m : opponent.team)
      if (m.get() == &monster) with_self.push_back(m);
    needed = opponent.get_lv1_merge_requirement(with_self);
  } else if (new_level == 2) {
    needed = 2;
  } else {
    return false;
  }
  // The added 1 is the creature itself: one other level 2 copy makes 1 + 1 >= 2, so a level 3
  // creature must stay as it is.
  return static_cast<int>(group_members.size()) + 1 >= needed;
}

void OpponentNerf::apply(RunData& opponent, const RunData* live, double t) {
  // Held here so that the generator outlives the call that draws from it.
  std::optional<Pcg32> seeded;
  if (live) seeded = live->pick_rng(live->current_round, "nerf");
  apply(opponent, seeded ? *seeded : unseeded_rng(), t);
}

void OpponentNerf::apply(RunData& opponent, Pcg32& rng, double t) {
  const double keep = 1.0 - BUFF_TRIM * t;
  if (keep < 1.0)
    for (const MonsterRef& m : opponent.team)
      if (m) trim_buffs(*m, keep);

  // The draw comes last in the condition, so only a banned creature uses one up. Moving it forward
  // would shift every later draw of the round.
  for (MonsterRef& m : opponent.team)
    if (m && m->data && m->data->id == BANNED_SPECIES && rng.randf() < BANNED_SPECIES_CHANCE * t) m.reset();

  const bool twins = has_twins(opponent);
  const GameDatabase* db = GameDatabase::find();
  bool lowered = false;
  MonsterList candidates;
  for (const MonsterRef& m : opponent.team) {
    if (!m) continue;
    // Each creature of level 4 or more is rolled on its own, so several can drop in one pass.
    if (m->level >= 4 && !lowering_completes_merge(opponent, *m) && rng.randf() < t) {
      m->level -= 1;
      lowered = true;
    }
    const int minimum = db && m->data ? db->get_minimum_level(m->data->id) : 1;
    // Left out are species that start above level 1 and, for the twins, level 3 creatures.
    if (m->level >= 2 && minimum <= 1 && !lowering_completes_merge(opponent, *m) && !(m->level == 3 && twins))
      candidates.push_back(m);
  }
  // At most one lower creature drops, and only when no high one did.
  if (!candidates.empty() && !lowered && rng.randf() < t) {
    const MonsterRef& pick = candidates[rng.next_u32() % static_cast<uint32_t>(candidates.size())];
    pick->level -= 1;
  }

  // The banned trinket goes without a draw at any strength above 0. The size is checked again each
  // time because a removal shortens the list.
  if (t > 0) {
    for (size_t i = opponent.trinkets().held.size(); i-- > 0;)
      if (i < opponent.trinkets().held.size() && opponent.trinkets().held[i] == BANNED_TRINKET)
        opponent.remove_trinket(std::string(BANNED_TRINKET));
    for (size_t i = opponent.trinkets().used.size(); i-- > 0;)
      if (i < opponent.trinkets().used.size() && opponent.trinkets().used[i] == BANNED_TRINKET)
        opponent.remove_used_trinket(std::string(BANNED_TRINKET));
  }
  const double loss = TRINKET_LOSS_CHANCE * t;
  lose_trinkets(rng, opponent.trinkets().held, loss, [&](const std::string& id) { opponent.remove_trinket(id); });
  lose_trinkets(rng, opponent.trinkets().used, loss, [&](const std::string& id) { opponent.remove_used_trinket(id); });
}

void OpponentNerf::nerf(RunData& opponent, const RunData* live) {
  const std::optional<ProfileSummary> profile = registered_profile();
  apply(opponent, live, scale_for(live, profile ? profile->rank_tier : ""));
}

}  // namespace kelvari

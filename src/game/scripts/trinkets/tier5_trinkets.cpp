// The tier-5 trinkets.

#include <array>
#include <cmath>

#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/battle_access.h"
#include "game/model/battle_unit.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/trinkets/common_passives.h"
#include "game/shop/shop_manager.h"

namespace kelvari {
namespace {

using namespace trinket_kit;

// Provides passives that scale damage and other outputs, raise young creatures, and turn defeats
// into trinkets. Simple ones fill in fields of a shared base. FancySword and GiantClub put ongoing
// buffs on the board at equip, reuse the same per-creature hook for single creatures, and remove
// the buffs by source in cleanup. CandyJar changes creatures for good and then brings the running
// battle into line, while Metronome touches battle units only. The table below lists the six
// multipliers GiantClub raises together.
constexpr std::array<int, 6> OUTPUT_MULTIPLIERS = {Stat::DAMAGE_MULTIPLIER, Stat::SHIELD_MULTIPLIER,
                                                   Stat::SHOCK_MULTIPLIER,  Stat::HEAL_MULTIPLIER,
                                                   Stat::POISON_MULTIPLIER, Stat::BURN_MULTIPLIER};

// Turns a gain into text: 0.7 becomes +70%. Rounding guards against products that land just under
// a whole number, and the plus sign is fixed, so it suits gains only.
std::string plain_percent(double fraction) {
  return "+" + std::to_string(static_cast<long long>(std::lround(fraction * 100.0))) + "%";
}

class Barbell : public HPBuffPassive {
 public:
  Barbell() { hp_bonus = 5000; }
};

// Young creatures of the low tiers grow up at battle start, for good.
class CandyJar : public Passive {
 public:
  static constexpr int MAX_TIER = 2;
  // Both the limit and the destination: only creatures below level 3 qualify, and they go straight
  // to 3, whether they start at 1 or 2.
  static constexpr int TARGET_LEVEL = 3;

  std::string get_description() override {
    return trigger(Term::BATTLE_START) +
           tr("trinket.passive.candy_jar", Dict{{"common", Glossary::get_rarity_text(1)},
                                                {"uncommon", Glossary::get_rarity_text(2)},
                                                {"level", TARGET_LEVEL}});
  }
  // Two routes make the trinket worth offering: a creature on the board that would grow now, or
  // shop odds that can still bring a low-tier one.
  bool meets_requirements(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data))
      if (grows(*m)) return true;
    Dict weights = ShopManager::_base_tier_weights(static_cast<int>(run_data.shop_rank));
    // The base odds are adjusted before they are judged. If both low tiers end up at zero, as
    // VipPass leaves them, and nothing on the board qualifies, the answer is false.
    run_data.apply_shop_weight_modifiers(weights, true);
    for (int tier = 1; tier <= MAX_TIER; ++tier) {
      const std::string key = ShopManager::tier_key(tier);
      if (weights.contains(key) && weights[key].is_number() && weights[key].get<double>() > 0.0) return true;
    }
    return false;
  }
  void on_battle_start(RunAccess& run_data, BattleAccess& sim) override {
    for (const MonsterRef& m : team_row(run_data)) {
      if (!grows(*m)) continue;
      // The id is copied because levelling up may swap the creature's data; a reference into the
      // old data could not be relied on for the comparison below.
      const std::string before = m->data->id;
      m->level_up(TARGET_LEVEL);
      run_data.notify_monster_level_up(*m, false);
      // Only a creature whose id changed needs its battle ability resynced, and only if the battle
      // is set up. The level gained above stands either way.
      if (!m->data || m->data->id == before || !sim.is_set_up()) continue;
      // Battle units are separate from the run's creatures, so the matching ones are found through
      // source_monster.
      for (const BattleUnitRef& unit : sim.units())
        if (unit && unit->source_monster == m) resync_transformed_ability(sim, *unit);
    }
  }

 private:
  // A tier 2 creature at level 2 qualifies; one at level 3, or of tier 3, does not. Missing data
  // counts as not growing.
  static bool grows(const MonsterInstance& m) { return m.data && m.data->tier <= MAX_TIER && m.level < TARGET_LEVEL; }
};

// Every held trinket sharpens the whole board a little.
class FancySword : public Passive {
 public:
  static constexpr double PER_TRINKET = 0.03;

  std::string get_description() override {
    return tr("trinket.passive.trinket_scaling_buff",
              Dict{{"stat_mod", multiplier_mod_text(Stat::DAMAGE_MULTIPLIER, PER_TRINKET)},
                   {"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  std::string get_run_detail(RunAccess& run_data) override {
    const double amount = total(run_data);
    if (amount <= 0.0) return "";
    return tr("ability.current_power", Dict{{"power", percent_text(amount, Stat::DAMAGE)}});
  }
  Task<void> on_equip(RunAccess& run_data) override {
    apply_to_board(run_data);
    co_return;
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    const double amount = total(run_data);
    // The amount is computed anew on each call and recorded under this passive, so cleanup can
    // find it again.
    if (amount > 0.0) monster.add_ongoing_buff(this, Stat::DAMAGE_MULTIPLIER, amount);
  }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
  void on_trinket_gained(const std::string&, RunAccess& run_data, bool, bool) override {
    // The old buffs were sized for the previous trinket count, so they are removed before the new
    // amount goes on. Without this step the earlier bonus could remain beside the new one.
    cleanup(run_data);
    apply_to_board(run_data);
  }

 private:
  // Every held trinket counts, whatever its tier: five give 0.03 * 5 = 0.15, that is 15% more
  // damage.
  static double total(const RunAccess& run_data) {
    return PER_TRINKET * static_cast<double>(run_data.held_trinkets().size());
  }
  void apply_to_board(RunAccess& run_data) {
    for (const MonsterRef& m : board(run_data)) apply_ongoing_modifiers(*m, run_data);
  }
};

// Slow casters hit much harder with everything they output; asked after every
// other ongoing passive, so it sees the final cooldown.
class GiantClub : public Passive {
 public:
  // The bound is inclusive: a cooldown of exactly 5.0 qualifies, 4.9 does not.
  static constexpr double THRESHOLD = 5.0;
  static constexpr double AMOUNT = 0.7;

  std::string get_description() override {
    return tr("trinket.passive.giant_club", Dict{{"percent", plain_percent(AMOUNT)},
                                                 {"seconds", static_cast<int>(THRESHOLD)},
                                                 {"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN)},
                                                 {"multicast", Stat::get_colored_stat_name(Stat::CAST_CT)}});
  }
  // Judged on the cooldowns the board has now, so one slow creature is enough for the offer.
  bool meets_requirements(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data))
      if (slow(*m)) return true;
    return false;
  }
  Task<void> on_equip(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) apply_ongoing_modifiers(*m, run_data);
    co_return;
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    if (!slow(monster)) return;
    // One buff per multiplier, all with this passive as source, so a single removal by source in
    // cleanup covers all six.
    for (int stat : OUTPUT_MULTIPLIERS) monster.add_ongoing_buff(this, stat, AMOUNT);
  }
  bool reads_final_cooldown() override { return true; }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }

 private:
  static bool slow(const MonsterInstance& monster) { return monster.get_stat(Stat::COOLDOWN) >= THRESHOLD; }
};

class GoldIncense : public IncensePassive {
 public:
  GoldIncense() {
    trinket_id = "gold_incense";
    rarity_tier = 5;
    shops_per_copy = 5;
  }
};

class Metronome : public Passive {
 public:
  static constexpr double DAMAGE = 10.0;

  std::string get_description() override {
    return tr("trinket.passive.buff_on_cast",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, DAMAGE)}});
  }
  void on_monster_cast(BattleUnit& caster, RunAccess& run_data, BattleAccess& sim) override {
    // The side is found by comparing addresses of the run objects, then matched against the
    // caster, so casts by the other team give nothing.
    const int team = &sim.run_of(0) == &run_data ? 0 : 1;
    // Each cast adds another 10 to the caster alone, so three casts make 30. The modifier goes on
    // the battle unit, not on the creature in the run.
    if (caster.team_id == team) caster.add_modifier(Stat::DAMAGE, DAMAGE, &caster);
  }
};

class MightyBell : public ShopBuffPassive {
 public:
  // ShopBuffPassive does the work. The amount is flat damage rather than a fraction, because the
  // stat is DAMAGE and not DAMAGE_MULTIPLIER.
  MightyBell() {
    buff_stat = Stat::DAMAGE;
    buff_amount = 300.0;
  }
};

// Every defeat the run survives opens it for a legendary trinket; the chest stays.
class MysteriousChest : public Passive {
 public:
  static constexpr int TIER = 5;
  std::string trinket_id = "mysterious_chest";

  std::string get_description() override {
    return trigger(Term::DEFEAT) +
           tr("trinket.passive.gain_trinket",
              Dict{{"rarity", Glossary::get_rarity_text(TIER)}, {"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  // Not offered when the next loss would end the run, since the chest pays out only on a defeat
  // that is survived.
  bool meets_requirements(RunAccess& run_data) override { return !run_data.next_loss_ends_run(); }
  void on_battle_loss(RunAccess& run_data) override {
    if (defeat_ends_run(run_data)) return;
    const GameDatabase* db = GameDatabase::find();
    if (!db) return;
    // The candidates are drawn from one tier and narrowed by the run's own trinket offer, which is
    // passed along.
    const std::vector<TrinketRef> pool = db->get_battle_grantable_trinkets(TIER, &run_data.trinket_offer());
    // Has to come before the draw, because a remainder by a pool size of zero is undefined.
    if (pool.empty()) return;
    Pcg32 rng = run_data.next_run_rng();
    // The remainder maps the random number onto an index: with 7 candidates, a draw of 23 picks
    // index 2. The id is copied so that it outlives the pool entry.
    const std::string granted = pool[rng.randi() % pool.size()]->id;
    const std::string own_id = trinket_id;  // the grant rebuilds the passives
    run_data.add_trinket_post_battle(granted);
    // Runs after the grant and uses only local copies and the run, because this object may already
    // have been replaced by then.
    run_data.record_box_reveal(own_id, granted);
  }
};

class WingedCrown : public BuffTopMiddlePassive {
 public:
  // The base class picks the slot; these fields give it one extra cast.
  WingedCrown() {
    buff_stat = Stat::CAST_CT;
    buff_amount = 1;
  }
};

class ZenithStone : public Passive {
 public:
  static constexpr double AMOUNT = 0.8;

  std::string get_description() override {
    return tr("trinket.passive.zenith_stone",
              Dict{{"percent", plain_percent(AMOUNT)}, {"multicast", Stat::get_colored_stat_name(Stat::CAST_CT)}});
  }
  // Applies to each creature it is called for, with no condition. It raises the multiplier on stat
  // gains rather than any output directly.
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    monster.add_ongoing_buff(this, Stat::STAT_GAIN_MULTIPLIER, AMOUNT);
  }
};

}  // namespace

// Each key is the trinket's id followed by _passive, as the ids set in GoldIncense and
// MysteriousChest show. Keep to that pattern when adding a class.
KELVARI_REGISTER_PASSIVE(Barbell, "barbell_passive");
KELVARI_REGISTER_PASSIVE(CandyJar, "candy_jar_passive");
KELVARI_REGISTER_PASSIVE(FancySword, "fancy_sword_passive");
KELVARI_REGISTER_PASSIVE(GiantClub, "giant_club_passive");
KELVARI_REGISTER_PASSIVE(GoldIncense, "gold_incense_passive");
KELVARI_REGISTER_PASSIVE(Metronome, "metronome_passive");
KELVARI_REGISTER_PASSIVE(MightyBell, "mighty_bell_passive");
KELVARI_REGISTER_PASSIVE(MysteriousChest, "mysterious_chest_passive");
KELVARI_REGISTER_PASSIVE(WingedCrown, "winged_crown_passive");
KELVARI_REGISTER_PASSIVE(ZenithStone, "zenith_stone_passive");

}  // namespace kelvari

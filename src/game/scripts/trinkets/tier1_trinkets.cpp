// The tier-1 trinkets with behaviour of their own.

#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/battle_access.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/run_keys.h"
#include "game/scripts/trinkets/common_passives.h"
#include "game/shop/shop_manager.h"

namespace kelvari {
namespace {

using namespace trinket_kit;

std::string key_of(std::string_view key) { return std::string(key); }

// The first tier-1 creature bought each round costs nothing.
class BargainBin : public Passive {
 public:
  static constexpr int TIER = 1;

  std::string get_description() override {
    return tr("trinket.passive.free_first_rarity", Dict{{"rarity", Glossary::get_rarity_text(TIER)}});
  }
  // An absent key reads as not used, so erasing it makes the free buy available again.
  void on_round_start(RunAccess& run_data) override { run_data.blackboard.erase(key_of(run_keys::BARGAIN_BIN_USED)); }
  // Takes the creature's whole base cost off, so one that costs 3 gets -3. The discount is an
  // ongoing buff with this as its source, so that clear_discounts can lift it again. Once the
  // round's free buy is used, new spawns keep their price.
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess& run_data) override {
    if (used(run_data) || !monster.data || monster.data->tier != TIER) return;
    monster.add_ongoing_buff(this, Stat::COST, -static_cast<double>(monster.data->cost));
  }
  bool is_free_first_buy_charge() override { return true; }
  int free_charge_priority() override { return 0; }
  // Decides whether this buy spends the round's charge. A buy that was free for another reason, or
  // whose charge another passive claimed, leaves the charge and the discounts alone, and so does a
  // creature of another tier while the charge is unused.
  void on_monster_bought(MonsterInstance& monster, RunAccess& run_data) override {
    if (run_data.is_current_buy_free() || run_data.is_current_buy_already_free() ||
        run_data.is_current_buy_charge_claimed_by_other(*this))
      return;
    // The flag may have been set through another copy. This copy's discounts carry its own source,
    // so it still has to remove them itself.
    if (used(run_data)) {
      clear_discounts(run_data);
    } else if (monster.data && monster.data->tier == TIER) {
      run_data.blackboard[key_of(run_keys::BARGAIN_BIN_USED)] = true;
      clear_discounts(run_data);
    }
  }

 private:
  static bool used(const RunAccess& run_data) { return dict_bool(run_data.blackboard, run_keys::BARGAIN_BIN_USED); }
  void clear_discounts(RunAccess& run_data) {
    for (const MonsterRef& m : shelf(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
};

class BoxingGlove : public Passive {
 public:
  static constexpr double DAMAGE = 5.0;

  std::string get_description() override {
    return trigger(Term::VICTORY) + tr("trinket.passive.buff_team_on_victory",
                                       Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, DAMAGE)}});
  }
  // Bench creatures get nothing. The buff is permanent and adds up: a creature in the row for
  // three wins has 15 more damage from one copy.
  void on_battle_win(RunAccess& run_data) override {
    for (const MonsterRef& m : team_row(run_data)) m->add_permanent_buff(Stat::DAMAGE, DAMAGE);
  }
};

// Each round, once per copy, a random owned creature sells for more.
class GoldBracelet : public Passive {
 public:
  static constexpr double SELL_VALUE = 8.0;

  std::string get_description() override {
    return tr("trinket.passive.random_buff_each_day",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::BONUS_SELL_VALUE, SELL_VALUE)}});
  }
  // Sets up the round for on_shop_ready: no activations yet, and one allowed for each bracelet
  // held now. A bracelet gained later in the round does not raise that number.
  void on_round_start(RunAccess& run_data) override {
    Dict& bb = run_data.blackboard;
    bb[key_of(run_keys::GOLD_BRACELET_ACTIVATIONS)] = 0;
    bb[key_of(run_keys::GOLD_BRACELET_ARMED_ROUND)] = run_data.current_round;
    bb[key_of(run_keys::GOLD_BRACELET_ARMED_COPIES)] = held_copies(run_data, "gold_bracelet");
  }
  // Each call that gets through spends one activation. With two armed copies the count goes 0, 1,
  // 2 and a third call does nothing, even if the shop becomes ready several times in the round. A
  // stored round other than the current one means the counts are stale.
  Task<void> on_shop_ready(RunAccess& run_data) override {
    Dict& bb = run_data.blackboard;
    const int activations = dict_int32(bb, run_keys::GOLD_BRACELET_ACTIVATIONS, 0);
    if (dict_int32(bb, run_keys::GOLD_BRACELET_ARMED_ROUND, -1) != run_data.current_round ||
        activations >= dict_int32(bb, run_keys::GOLD_BRACELET_ARMED_COPIES, 0))
      co_return;
    const MonsterList owned = board(run_data);
    // Returning here, before the count goes up, keeps the activation for a later call in the same
    // round, and keeps the modulo below from dividing by zero.
    if (owned.empty()) co_return;
    bb[key_of(run_keys::GOLD_BRACELET_ACTIVATIONS)] = activations + 1;
    Pcg32 rng = run_data.next_run_rng();
    owned[rng.randi() % owned.size()]->add_permanent_buff(Stat::BONUS_SELL_VALUE, SELL_VALUE);
  }
};

class GoldTrophy : public Passive {
 public:
  static constexpr int GOLD = 8;

  std::string get_description() override {
    return trigger(Term::VICTORY) +
           tr("trinket.passive.gold_on_victory", Dict{{"gold_gain", Glossary::gold_text(GOLD)}});
  }
  void on_battle_win(RunAccess& run_data) override { add_gold(run_data, GOLD); }
};

class Junk : public Passive {
 public:
  std::string get_description() override { return tr("trinket.passive.junk"); }
};

// Armed by defeats; opens at the next round start into a trinket of the best
// tier the shop shows.
class LockedBox : public Passive {
 public:
  std::string get_description() override {
    return tr("trinket.passive.locked_box", Dict{{"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  // The box needs a defeat that the run survives, so it is not offered when the next loss is the
  // last. It also stays out when the profile has no games played or there is no profile, as both
  // count as 0.
  bool meets_requirements(RunAccess& run_data) override { return !run_data.next_loss_ends_run() && games_played() > 0; }
  void on_battle_loss(RunAccess& run_data) override {
    if (defeat_ends_run(run_data)) return;
    // A count and not a flag, because each box adds its own. Two boxes and one defeat give 2; at
    // the next round start the first box takes it to 1, the second clears it, and each goes on to
    // open.
    run_data.blackboard[key_of(run_keys::LOCKED_BOX_ARMED)] =
        dict_int32(run_data.blackboard, run_keys::LOCKED_BOX_ARMED, 0) + 1;
  }
  void on_round_start(RunAccess& run_data) override {
    const int armed = dict_int32(run_data.blackboard, run_keys::LOCKED_BOX_ARMED, 0);
    if (armed <= 0) return;
    if (armed == 1)
      run_data.blackboard.erase(key_of(run_keys::LOCKED_BOX_ARMED));
    else
      run_data.blackboard[key_of(run_keys::LOCKED_BOX_ARMED)] = armed - 1;
    const GameDatabase* db = GameDatabase::find();
    // The arming was taken off above, so it is gone even when no database or no eligible trinket
    // is found; the box itself stays unspent in that case.
    if (!db) return;
    // Null entries are skipped, and so is the box's own id, so that a box never opens into another
    // box.
    std::vector<std::string> pool;
    for (const TrinketRef& t :
         db->get_battle_grantable_trinkets(ShopManager::get_highest_shown_tier(run_data), &run_data.trinket_offer()))
      if (t && t->id != "locked_box") pool.push_back(t->id);
    if (pool.empty()) return;
    Pcg32 rng = run_data.next_run_rng();
    const std::string granted = pool[rng.randi() % pool.size()];
    run_data.mark_trinket_used("locked_box");
    run_data.add_trinket(granted);
    run_data.record_box_reveal("locked_box", granted);
  }
};

class PlainLure : public Passive {
 public:
  static constexpr int WEIGHT = 20;

  std::string get_description() override {
    return tr("trinket.passive.plain_lure", Dict{{"rarity", Glossary::get_rarity_text(1)}});
  }
  bool meets_requirements(RunAccess& run_data) override { return lure_offerable(run_data); }
  // The pass is looked up on every calculation, since one may be gained after the lure was
  // offered.
  void on_calculate_shop_weights(Dict& weights, RunAccess& run_data, bool) override {
    if (!holds(run_data, "vip_pass")) add_tier_weight(weights, 1, WEIGHT);
  }
};

class PowerPouch : public Passive {
 public:
  static constexpr double DAMAGE = 2;

  std::string get_description() override {
    return tr("trinket.passive.buff_on_item_buy",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, DAMAGE)}});
  }
  void on_item_bought(const ItemData&, RunAccess& run_data, ItemContext&) override {
    for (const MonsterRef& m : board(run_data)) m->add_permanent_buff(Stat::DAMAGE, DAMAGE, 0.0);
  }
};

class QuickFlag : public Passive {
 public:
  static constexpr double COOLDOWN_SPEED = 0.04;
  // on_equip, apply_ongoing_modifiers and the board marker all read these two, so the buffed and
  // the marked slots stay the same.
  static constexpr std::array<int, 2> SLOTS = {2, 5};

  std::string get_description() override {
    return tr("trinket.passive.cdr_left_column", Dict{{"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN_SPEED)},
                                                      {"percent", percent_text(COOLDOWN_SPEED, Stat::COOLDOWN_SPEED)}});
  }
  Task<void> on_equip(RunAccess& run_data) override {
    for (int slot : SLOTS)
      if (MonsterRef m = at_team_slot(run_data, slot)) m->add_ongoing_buff(this, Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
    co_return;
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    // A creature outside the team row gives -1, which matches neither slot.
    const int slot = team_slot_of(run_data, monster);
    if (slot == SLOTS[0] || slot == SLOTS[1]) monster.add_ongoing_buff(this, Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
  }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : team_row(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
  Dict get_board_marker() override { return Dict{{"marker", "flag"}, {"slots", Dict::array({SLOTS[0], SLOTS[1]})}}; }
};

class SpeedWhistle : public Passive {
 public:
  std::string trinket_id = "speed_whistle";
  static constexpr double COOLDOWN_SPEED = 0.12;

  std::string get_description() override {
    return tr("trinket.passive.buff_next_buy",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::COOLDOWN_SPEED, COOLDOWN_SPEED)}});
  }
  void on_monster_bought(MonsterInstance& monster, RunAccess& run_data) override {
    monster.add_permanent_buff(Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
    const std::string id = trinket_id;  // spending tears this instance down
    run_data.mark_trinket_used(id);
  }
};

// The pick follows the battle's seed, so the committed and the watched battle agree.
class TempoCharm : public Passive {
 public:
  static constexpr double COOLDOWN_SPEED = 0.04;

  std::string get_description() override {
    return trigger(Term::BATTLE_START) +
           tr("trinket.passive.battle_start_random_buff",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::COOLDOWN_SPEED, COOLDOWN_SPEED)}});
  }
  void on_battle_start(RunAccess& run_data, BattleAccess& sim) override {
    const MonsterList candidates = team_row(run_data);
    // An empty row returns before the draw, which also keeps the modulo from dividing by zero.
    if (candidates.empty()) return;
    candidates[sim.random().randi() % candidates.size()]->add_permanent_buff(Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
  }
};

class TreasureMap : public Passive {
 public:
  std::string trinket_id = "treasure_map";
  int tier_bonus = 1;

  std::string get_description() override {
    return tr("trinket.passive.treasure_map", Dict{{"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  bool stacks_within_one_gift() override { return false; }
  int on_get_trinket_tier_bonus() override { return tier_bonus; }
  bool meets_requirements(RunAccess& run_data) override { return run_data.get_next_trinket_copy_total(0) <= 1; }
  // The tier bonus is meant for one gift: it is reported while the map is held, and the map is
  // spent once a gift has been generated. The id is copied first for the same reason as in
  // SpeedWhistle.
  void on_trinket_gift_generated(RunAccess& run_data) override {
    const std::string id = trinket_id;
    run_data.mark_trinket_used(id);
  }
};

}  // namespace

// The classes above have internal linkage, so other source files cannot name them; these entries
// tie each one to a string id.
KELVARI_REGISTER_PASSIVE(BargainBin, "bargain_bin_passive");
KELVARI_REGISTER_PASSIVE(BoxingGlove, "boxing_glove_passive");
KELVARI_REGISTER_PASSIVE(GoldBracelet, "gold_bracelet_passive");
KELVARI_REGISTER_PASSIVE(GoldTrophy, "gold_trophy_passive");
KELVARI_REGISTER_PASSIVE(Junk, "junk_passive");
KELVARI_REGISTER_PASSIVE(LockedBox, "locked_box_passive");
KELVARI_REGISTER_PASSIVE(PlainLure, "plain_lure_passive");
KELVARI_REGISTER_PASSIVE(PowerPouch, "power_pouch_passive");
KELVARI_REGISTER_PASSIVE(QuickFlag, "quick_flag_passive");
KELVARI_REGISTER_PASSIVE(SpeedWhistle, "speed_whistle_passive");
KELVARI_REGISTER_PASSIVE(TempoCharm, "tempo_charm_passive");
KELVARI_REGISTER_PASSIVE(TreasureMap, "treasure_map_passive");

}  // namespace kelvari

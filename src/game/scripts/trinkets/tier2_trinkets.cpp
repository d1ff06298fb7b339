// The tier-2 trinkets with behaviour of their own.

#include <array>

#include "engine/core/translation.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/run_keys.h"
#include "game/scripts/trinkets/common_passives.h"

namespace kelvari {
namespace {

using namespace trinket_kit;

std::string key_of(std::string_view key) { return std::string(key); }

class BugNet : public Passive {
 public:
  // Negative because it is added to the cost; the description turns the sign round and shows 3.
  static constexpr double COST_CHANGE = -3.0;
  std::string type_id = "bug";

  std::string get_description() override {
    return tr("trinket.passive.typed_discount",
              Dict{{"type", type_text(type_id)}, {"amount", Glossary::gold_text(static_cast<int>(-COST_CHANGE))}});
  }
  bool meets_requirements(RunAccess& run_data) override { return owns_type(run_data, type_id); }
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess&) override {
    if (monster.has_type(type_id)) monster.add_ongoing_buff(this, Stat::COST, COST_CHANGE);
  }
};

// A permanent battle-start buff on the creatures of two team slots.
class SlotPairPassive : public Passive {
 public:
  StatKey buff_stat = Stat::DAMAGE;
  double buff_amount = 0.0;
  // Indexes of the two team slots. on_battle_start and the board marker both read them, while
  // text_key stands for a text about one column, so a subclass that changes the slots has to
  // change the text as well.
  std::array<int, 2> slots = {0, 3};
  std::string marker = "crest";
  std::string text_key = "trinket.passive.battle_start_buff_right_column";

  std::string get_description() override {
    // Multipliers hold fractions: 0.1 has to be shown as +10% with the base statistic's name,
    // while a flat amount such as 12 goes through the ordinary text.
    const std::string stat_mod = Stat::is_output_multiplier(buff_stat)
                                     ? multiplier_mod_text(buff_stat, buff_amount)
                                     : Stat::get_formatted_stat_mod_text(buff_stat, buff_amount);
    return trigger(Term::BATTLE_START) + tr(text_key, Dict{{"stat_mod", stat_mod}});
  }
  // Looks the slots up when the battle starts, so the buff goes to whoever stands there then; an
  // empty slot gives nullptr and is skipped. Being permanent, the buff belongs to the creature and
  // not to the slot.
  void on_battle_start(RunAccess& run_data, BattleAccess&) override {
    for (int slot : slots)
      if (MonsterRef m = at_team_slot(run_data, slot)) m->add_permanent_buff(buff_stat, buff_amount);
  }
  Dict get_board_marker() override { return Dict{{"marker", marker}, {"slots", Dict::array({slots[0], slots[1]})}}; }
};

class Crest : public SlotPairPassive {
 public:
  // Only decides whether the crest is offered. on_battle_start does not look at it, so a creature
  // of any type in the two slots is buffed.
  std::string type_id;

  Crest(StatKey stat, const char* type) : type_id(type) {
    buff_stat = std::move(stat);
    buff_amount = 0.1;
  }
  bool meets_requirements(RunAccess& run_data) override { return owns_type(run_data, type_id); }
};

class EarthCrest : public Crest {
 public:
  EarthCrest() : Crest(Stat::SHIELD_MULTIPLIER, "rock") {}
};

class SeaCrest : public Crest {
 public:
  SeaCrest() : Crest(Stat::HEAL_MULTIPLIER, "water") {}
};

class RallyFlag : public SlotPairPassive {
 public:
  RallyFlag() {
    buff_stat = Stat::DAMAGE;
    buff_amount = 12.0;
    // Slots, marker and text change together, as the base's defaults describe the other column.
    slots = {2, 5};
    marker = "flag";
    text_key = "trinket.passive.battle_start_buff_left_column";
  }
};

class EchoCharm : public Passive {
 public:
  std::string get_description() override {
    return tr("trinket.passive.echo_charm", Dict{{"bought", Glossary::get_term(Term::BOUGHT)}});
  }
  int on_get_on_bought_repeats() override { return 1; }
};

class GreedyGloves : public Passive {
 public:
  std::string trinket_id = "greedy_gloves";

  std::string get_description() override {
    return tr("trinket.passive.greedy_gloves", Dict{{"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  bool on_get_trinket_take_all(int) override { return true; }
  // Held back when the gift being offered is already a take-all one, where the gloves would add
  // nothing.
  bool meets_requirements(RunAccess& run_data) override {
    return !run_data.is_take_all_gift(run_data.offering_gift_tier());
  }
  void on_trinket_gift_generated(RunAccess& run_data) override { run_data.defer_consume_one_per_gift(trinket_id); }
};

// The rank rises once per copy ever held: the applied count never falls, so
// rebuilds, battle copies and a license that leaves change nothing.
class MarketLicense : public Passive {
 public:
  std::string trinket_id = "market_license";
  int rank_bonus = 1;

  std::string get_description() override { return tr("trinket.passive.shop_rank_up", Dict{{"amount", rank_bonus}}); }
  // Raises the rank only by the copies not yet counted. With two licenses and a count of 0, the
  // first on_equip adds 1 * (2 - 0) = 2 and stores 2; the second finds nothing left to add.
  // Equipping again changes nothing for the same reason.
  Task<void> on_equip(RunAccess& run_data) override {
    const int copies = held_copies(run_data, trinket_id);
    const int applied = dict_int32(run_data.blackboard, run_keys::MARKET_LICENSE_APPLIED_COUNT, 0);
    if (copies > applied) {
      run_data.shop_rank += rank_bonus * (copies - applied);
      run_data.blackboard[key_of(run_keys::MARKET_LICENSE_APPLIED_COUNT)] = copies;
    }
    co_return;
  }
};

// One more shop item a round per card; a card gained mid-round counts at once.
class MembershipCard : public Passive {
 public:
  std::string trinket_id = "membership_card";
  int item_bonus = 1;

  std::string get_description() override {
    return tr_count("trinket.passive.membership_card", item_bonus,
                    Dict{{"count", Glossary::colored(Glossary::COLOR_ITEM, std::to_string(item_bonus))},
                         {"item", Glossary::get_term(Term::ITEM)},
                         {"items", Glossary::get_term(Term::ITEMS)}});
  }
  void on_round_start(RunAccess& run_data) override { apply(run_data); }
  Task<void> on_equip(RunAccess& run_data) override {
    apply(run_data);
    co_return;
  }

 private:
  // Adds only the cards not yet counted this round, so calls from both hooks and from several
  // cards count each card once. With two cards at round start a limit of 1 becomes 1 + 1 * (2 - 0)
  // = 3; a third card gained mid-round makes it 3 + 1 * (3 - 2) = 4.
  void apply(RunAccess& run_data) const {
    Dict& bb = run_data.blackboard;
    const int copies = held_copies(run_data, trinket_id);
    // A count stored in an earlier round is read as 0, so all held cards are added again in the
    // new one.
    const bool this_round = dict_int32(bb, run_keys::MEMBERSHIP_CARD_APPLIED_ROUND, -1) == run_data.current_round;
    const int applied = this_round ? dict_int32(bb, run_keys::MEMBERSHIP_CARD_APPLIED_COUNT, 0) : 0;
    if (copies <= applied) return;
    bb[key_of(run_keys::MAX_ITEMS_PER_ROUND)] =
        dict_int32(bb, run_keys::MAX_ITEMS_PER_ROUND, 1) + item_bonus * (copies - applied);
    bb[key_of(run_keys::MEMBERSHIP_CARD_APPLIED_ROUND)] = run_data.current_round;
    bb[key_of(run_keys::MEMBERSHIP_CARD_APPLIED_COUNT)] = copies;
  }
};

// Interest on the gold held when the battle starts.
class PiggyBank : public Passive {
 public:
  int interest = 1;
  int threshold = 10;

  std::string get_description() override {
    return tr("trinket.passive.interest",
              Dict{{"interest", Glossary::gold_text(interest)}, {"threshold", Glossary::gold_text(threshold)}});
  }
  // Pays on the amount the run gives as the interest base, not on run_data.gold, which the
  // battle's own rewards may have changed by now.
  void on_round_end(RunAccess& run_data) override {
    const int gain = payout(run_data.get_round_end_interest_base());
    if (gain > 0) add_gold(run_data, gain);
  }
  // The preview and the detail read the gold held now: what the round's end
  // pays when nothing changes before the battle.
  int get_predicted_round_gold(RunAccess& run_data) override { return payout(run_data.gold); }
  std::string get_run_detail(RunAccess& run_data) override {
    const int gain = payout(run_data.gold);
    if (gain <= 0) return "";
    return tr("ability.current_power", Dict{{"power", Glossary::gold_text(gain)}});
  }

 private:
  // Only full steps pay, because the integer division comes before the multiplication: 27 gold
  // gives 27 / 10 = 2, times 1 is 2, and 9 gold gives 0. Zero or negative gold pays nothing.
  // threshold must not be 0.
  int payout(int gold) const { return gold > 0 ? gold / threshold * interest : 0; }
};

// Every copy acts on the round's first purchase and none on later ones.
class PowerBand : public Passive {
 public:
  static constexpr double DAMAGE = 20.0;

  std::string get_description() override {
    return tr("trinket.passive.buff_first_buy",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, DAMAGE)}});
  }
  void on_round_start(RunAccess& run_data) override {
    run_data.blackboard[key_of(run_keys::POWER_BAND_ACTIVATIONS)] = 0;
  }
  // The copies share the activation count through the blackboard. With two bands, the first
  // purchase runs this twice, the count goes from 0 to 1 to 2, and the creature gets 2 * 20 = 40
  // damage; on the next purchase used is no longer below copies and both return.
  void on_monster_bought(MonsterInstance& monster, RunAccess& run_data) override {
    const int copies = held_copies(run_data, "power_band");
    const int used = dict_int32(run_data.blackboard, run_keys::POWER_BAND_ACTIVATIONS, 0);
    if (used >= copies) return;
    monster.add_permanent_buff(Stat::DAMAGE, DAMAGE);
    run_data.blackboard[key_of(run_keys::POWER_BAND_ACTIVATIONS)] = used + 1;
  }
};

// Rewards slow casters; asked after every other ongoing passive, so it sees
// the final cooldown.
class SmallClub : public Passive {
 public:
  static constexpr double THRESHOLD = 5.0;
  static constexpr double DAMAGE_MULT = 0.2;

  std::string get_description() override {
    return tr("trinket.passive.small_club", Dict{{"percent", percent_text(DAMAGE_MULT, Stat::DAMAGE)},
                                                 {"damage", Stat::get_colored_stat_name(Stat::DAMAGE)},
                                                 {"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN)},
                                                 {"seconds", static_cast<int>(THRESHOLD)}});
  }
  // Offered only when at least one creature on team or bench is slow enough to gain from it.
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
    if (slow(monster)) monster.add_ongoing_buff(this, Stat::DAMAGE_MULTIPLIER, DAMAGE_MULT);
  }
  // Without this the test in slow() could run before another passive has changed the cooldown, and
  // judge the creature by a value that does not last.
  bool reads_final_cooldown() override { return true; }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }

 private:
  // The limit itself counts as slow: a cooldown of 5.0 qualifies, 4.9 does not.
  static bool slow(const MonsterInstance& monster) { return monster.get_stat(Stat::COOLDOWN) >= THRESHOLD; }
};

class SweetLure : public Passive {
 public:
  std::string get_description() override {
    return tr("trinket.passive.sweet_lure",
              Dict{{"rarity1", Glossary::get_rarity_text(1)}, {"rarity2", Glossary::get_rarity_text(2)}});
  }
  bool meets_requirements(RunAccess& run_data) override { return lure_offerable(run_data); }
  void on_calculate_shop_weights(Dict& weights, RunAccess& run_data, bool) override {
    // A held pass switches the lure off here as well, for a pass gained after the offer.
    if (holds(run_data, "vip_pass")) return;
    add_tier_weight(weights, 1, 10);
    add_tier_weight(weights, 2, 15);
  }
};

}  // namespace

// Crest and SlotPairPassive have no entry, as they only serve as bases.
KELVARI_REGISTER_PASSIVE(BugNet, "bug_net_passive");
KELVARI_REGISTER_PASSIVE(EarthCrest, "earth_crest_passive");
KELVARI_REGISTER_PASSIVE(EchoCharm, "echo_charm_passive");
KELVARI_REGISTER_PASSIVE(GreedyGloves, "greedy_gloves_passive");
KELVARI_REGISTER_PASSIVE(MarketLicense, "market_license_passive");
KELVARI_REGISTER_PASSIVE(MembershipCard, "membership_card_passive");
KELVARI_REGISTER_PASSIVE(PiggyBank, "piggy_bank_passive");
KELVARI_REGISTER_PASSIVE(PowerBand, "power_band_passive");
KELVARI_REGISTER_PASSIVE(RallyFlag, "rally_flag_passive");
KELVARI_REGISTER_PASSIVE(SeaCrest, "sea_crest_passive");
KELVARI_REGISTER_PASSIVE(SmallClub, "small_club_passive");
KELVARI_REGISTER_PASSIVE(SweetLure, "sweet_lure_passive");

}  // namespace kelvari

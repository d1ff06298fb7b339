/*
 * Stubs the whole run interface so that model code can be called without game state. Queries
 * return fixed values and mutators have empty bodies, so a setter is never reflected by its
 * getter. Methods that adjust a base value hand it back unchanged instead of returning zero. The
 * private members exist only to back the methods that return references.
 */
#pragma once
// QuietRun: a run for tests of the model's behaviour bases, which may not
// build a run record of the run tier. It holds RunAccess's plain fields and
// answers every operation neutrally: nothing held, nothing owned, nothing
// heard; calls that would change the run change nothing.

#include <string>
#include <string_view>
#include <vector>

#include "game/model/run_access.h"

namespace kelvari::testkit {

class QuietRun : public RunAccess {
 public:
  // False even for a creature the test has just made, so code that depends on ownership takes its
  // not-owned path.
  bool owns_monster(const MonsterInstance*) const override { return false; }
  bool has_monster_on_board(const MonsterInstance*) const override { return false; }
  MonsterList shelf_monsters() const override { return {}; }
  std::vector<std::string> get_maxed_species_ids() const override { return {}; }
  void record_monster_owned(const MonsterInstance&) override {}
  std::vector<SpeciesRef> get_species_roster() const override { return {}; }
  std::vector<SpeciesRef> get_species_pool(int) const override { return {}; }
  bool add_species_to_roster(const std::string&) override { return false; }
  // Null whatever the tier or exclusions, so code under test that draws a species meets the
  // nothing-found case.
  SpeciesRef get_random_species(int, const std::vector<std::string>&) const override { return nullptr; }
  bool is_species_smuggled(std::string_view) const override { return false; }
  void apply_species_paint(MonsterInstance*) override {}
  int64_t player_hp() const override { return 0; }
  int lives() const override { return 0; }
  int lives_lost() const override { return 0; }
  bool has_used_second_chance() const override { return false; }
  bool next_loss_ends_run() const override { return false; }
  // Discarded: after set_lives(3), lives() still returns 0, and next_loss_ends_run() stays false
  // regardless.
  void set_lives(int) override {}
  void count_lives_lost(int) override {}
  int64_t current_seed() const override { return 0; }
  // Builds a new generator with the same seed on every call, so successive calls yield identical
  // sequences and tests stay repeatable.
  Pcg32 next_run_rng() override { return Pcg32(0); }
  int get_round_end_interest_base() const override { return 0; }
  // Returns a reference, so the empty list has to be a member; a temporary would dangle.
  // mask_choices shares the same list.
  const std::vector<std::string>& held_trinkets() const override { return _none; }
  const std::vector<std::string>& mask_choices() const override { return _none; }
  int trinkets_gained_total() const override { return 0; }
  void add_trinket(const std::string&, bool, bool, bool) override {}
  void mark_trinket_used(const std::string&) override {}
  int count_trinkets_of_tier(int) const override { return 0; }
  std::vector<std::string> get_unique_trinket_exclusions() const override { return {}; }
  bool is_trinket_duplicable(const std::string&) const override { return false; }
  int get_next_trinket_copy_total(int, bool) const override { return 0; }
  // Passes the base through, as a run without modifiers would: tier 2 in gives tier 2 out. The
  // choice count and the shop item tier do likewise.
  int get_gift_trinket_tier(int base_tier) const override { return base_tier; }
  int get_gift_choice_count(int base_count) const override { return base_count; }
  bool is_take_all_gift(int) const override { return false; }
  bool is_steal_gift() const override { return false; }
  int offering_gift_tier() const override { return 0; }
  void notify_trinket_gift_generated() override {}
  // Declines to defer, which agrees with the consume queue below always being empty.
  bool defer_consume_one_per_gift(const std::string&) override { return false; }
  std::vector<std::string> take_gift_consume_queue() override { return {}; }
  void record_box_reveal(const std::string&, const std::string&) override {}
  void record_box_gold_reveal(const std::string&, int) override {}
  // Hands out the same object on each call, valid as long as this run lives.
  TrinketOfferRun& trinket_offer() override { return _offer; }
  void notify_monster_added(MonsterInstance&) override {}
  void notify_monster_level_up(MonsterInstance&, bool) override {}
  bool notify_monster_battle_level_up(MonsterInstance&) override { return false; }
  void notify_shop_rerolled(const MonsterList&) override {}
  void echo_item_use(const ItemData&, ItemContext) override {}
  // Leaves the caller's weights exactly as they were passed in.
  void apply_shop_weight_modifiers(Dict&, bool) override {}
  int get_shop_item_tier(int base_tier) const override { return base_tier; }
  int get_shop_item_budget() const override { return 0; }
  bool is_rigged_shop_pending() const override { return false; }
  int get_on_bought_repeats() const override { return 0; }
  void add_shop_type_perm_buff(const std::string&, const std::string&, double) override {}
  void add_shop_instance_perm_buff(MonsterInstance&, const std::string&, double) override {}
  std::string get_active_incense_id() const override { return ""; }
  int get_incense_shops_left() const override { return 0; }
  // Arming doesn't stick: get_incense_shops_left() remains 0 whatever count is given.
  void arm_incense(const std::string&, int) override {}
  void arm_arcade_coins(int) override {}
  void refund_item_use() override {}
  // Likewise forgotten, so is_current_buy_free() still answers false afterwards.
  void mark_next_buy_free() override {}
  bool is_current_buy_free() const override { return false; }
  bool is_current_buy_already_free() const override { return false; }
  bool is_current_buy_charge_claimed_by_other(const Passive&) const override { return false; }
  bool is_mask_equip_in_progress() const override { return false; }

 private:
  // Offer counterpart of the run stub, reached by callers only through the TrinketOfferRun
  // reference.
  class QuietOffer : public TrinketOfferRun {
   public:
    std::string active_set_id() const override { return ""; }
    int offering_gift_tier() const override { return 0; }
    void set_offering_gift_tier(int) override {}
    // The one query here that answers true, so requirements never rule out a trinket in these
    // tests.
    bool meets_requirements(const TrinketData&) override { return true; }
    bool is_steal_gift() override { return false; }
  };
  // Must stay empty, since both list getters expose it.
  std::vector<std::string> _none;
  QuietOffer _offer;
};

}  // namespace kelvari::testkit

#pragma once
// The shared trinket passives. Most trinkets are one of these with other
// numbers: a trinket class sets the public fields in its constructor and, at
// most, replaces the description or adds one hook. A base keeps nothing but
// those fields; whatever must last lives in the run (held list, blackboard).

#include <string>
#include <vector>

#include "game/model/monster_instance.h"
#include "game/model/passive.h"
#include "game/model/stat.h"

namespace kelvari {

class RunManager;

namespace trinket_kit {

// How many copies of a trinket id the run holds.
int held_copies(const RunAccess& run_data, std::string_view trinket_id);
bool holds(const RunAccess& run_data, std::string_view trinket_id);
// The creatures of the team row, in slot order (empty slots skipped).
MonsterList team_row(const RunAccess& run_data);
// Team then bench creatures (empty slots skipped).
MonsterList board(const RunAccess& run_data);
// The creatures on the shop shelf.
MonsterList shelf(const RunAccess& run_data);
// The team slot the creature stands in, or -1.
int team_slot_of(const RunAccess& run_data, const MonsterInstance& monster);
// The creature of a team slot, or nullptr (empty or past the row).
MonsterRef at_team_slot(const RunAccess& run_data, int slot);
bool owns_type(const RunAccess& run_data, std::string_view type_id);
// Gold for the run: through the run manager when the run is the live one, so
// the gold display follows; straight into the record otherwise.
void add_gold(RunAccess& run_data, int amount);
// At a defeat: true when it ends the run (no lives and the second chance spent).
bool defeat_ends_run(const RunAccess& run_data);
// The trigger label (battle start, victory, defeat) that leads a description.
std::string trigger(int term_id);
// "+N%" for a fraction, in the colour of `colour_stat` (no colour when it has none).
std::string percent_text(double fraction, const StatKey& colour_stat);
// "+N% Name" of a multiplier's base statistic, in that statistic's colour.
std::string multiplier_mod_text(const StatKey& multiplier, double fraction);
// The coloured name of a type record, or the id when the type is unknown.
std::string type_text(std::string_view type_id);
// Adds to the weight of one tier, creating the entry when it is absent.
void add_tier_weight(Dict& weights, int tier, int amount);
// Lures stay out of runs that hold a VIP pass or play the gentleman.
bool lure_offerable(const RunAccess& run_data);
// The profile's games played (0 without a profile).
int games_played();

}  // namespace trinket_kit

// A buff on the creature in the top middle team slot.
class BuffTopMiddlePassive : public Passive {
 public:
  static constexpr int SLOT = 4;
  StatKey buff_stat = Stat::DAMAGE;
  double buff_amount = 30;

  std::string get_description() override;
  Task<void> on_equip(RunAccess& run_data) override;
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override;
  void cleanup(RunAccess& run_data) override;
  Dict get_board_marker() override;
};

// A buff on every creature (of one type, when a type is set) of team, bench and shelf.
class BuffTeamPassive : public Passive {
 public:
  double buff_amount = 5.0;
  StatKey buff_stat = Stat::DAMAGE;
  std::string target_type_id;

  std::string get_description() override;
  bool meets_requirements(RunAccess& run_data) override;
  Task<void> on_equip(RunAccess& run_data) override;
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override;
  void cleanup(RunAccess& run_data) override;

 protected:
  bool applies_to(const MonsterInstance& monster) const;
};

// Permanent cooldown speed on every creature the shop spawns.
class CDRShopPassive : public Passive {
 public:
  double cooldown_speed = 0.4;

  std::string get_description() override;
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess& run_data) override;
};

// Copies of the next gifted trinket; spends itself doing so.
class Duplicator : public Passive {
 public:
  std::string trinket_id = "duplicator";
  int copy_ct = 1;

  std::string get_description() override;
  int on_get_trinket_copy_count(int tier) override;
  bool meets_requirements(RunAccess& run_data) override;
  void on_trinket_gained(const std::string& new_trinket_id, RunAccess& run_data, bool from_gift,
                         bool is_player_grant) override;
};

// Gold at every round start.
class GoldGenPassive : public Passive {
 public:
  int gold_gain = 3;

  std::string get_description() override;
  int get_predicted_round_gold(RunAccess& run_data) override;
  void on_round_start(RunAccess& run_data) override;
};

class HPBuffPassive : public Passive {
 public:
  int hp_bonus = 50;

  std::string get_description() override;
  int on_get_player_hp_modifier() override;
};

class HPPercentBuffPassive : public Passive {
 public:
  double hp_percent = 0.3;

  std::string get_description() override;
  double on_get_player_hp_percent_modifier() override;
};

// Locks the shop's creature rolls to one tier for a block of full rolls per copy.
class IncensePassive : public Passive {
 public:
  std::string trinket_id;
  int rarity_tier = 3;
  int shops_per_copy = 5;

  std::string get_description() override;
  bool meets_requirements(RunAccess& run_data) override;
  Task<void> on_equip(RunAccess& run_data) override;
  bool is_shop_weight_lock() override;
  void on_calculate_shop_weights(Dict& weights, RunAccess& run_data, bool for_display) override;
};

// A flat permanent buff on every creature the shop spawns.
class ShopBuffPassive : public Passive {
 public:
  StatKey buff_stat = Stat::DAMAGE;
  double buff_amount = 100.0;

  std::string get_description() override;
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess& run_data) override;
};

// A permanent output multiplier on every creature the shop spawns.
class ShopMultBuffPassive : public Passive {
 public:
  StatKey buff_stat = Stat::HEAL_MULTIPLIER;
  double buff_percent = 0.1;

  std::string get_description() override;
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess& run_data) override;
};

// A permanent buff on spawned creatures of one type, and on a bought creature
// that gains the type from a buy charge.
class TypedShopBuffPassive : public Passive {
 public:
  StatKey buff_stat = Stat::DAMAGE;
  double buff_amount = 5.0;
  std::string target_type_id;

  std::string get_description() override;
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess& run_data) override;
  void on_monster_gained_type(MonsterInstance& monster, const std::string& type_id, RunAccess& run_data) override;
};

}  // namespace kelvari

#pragma once
// ShopManager: the shelf of one round. Five offers (four creature slots and an
// item slot), the tier odds by shop rank, shelf prices, and the seeded stream
// every roll draws from. The stream is reseeded from the run seed and a
// run-wide counter kept on the run blackboard, so a reloaded run replays the
// same shelves draw for draw. Item effects see it as a ShopAccess
// (game/model/shop_access.h); trinkets and abilities read its odds.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "game/model/item_effect.h"
#include "game/model/monster_instance.h"
#include "game/model/shop_access.h"
#include "game/run/run_data.h"

namespace kelvari {

class RunManager;

// What a player action tells the screen: empty when it went through, else a
// translation key of the message to show. A fizzled item is the one refusal
// that still counts as bought (its gold and use stay spent).
struct ShopOutcome {
  std::string error_key;
  bool ok() const { return error_key.empty(); }
};

class ShopManager final : public ShopAccess {
 public:
  // Refusals the shop announces through error_message.
  static constexpr std::string_view NOT_ENOUGH_GOLD_KEY = "error.shop.not_enough_gold";
  static constexpr std::string_view NOTHING_TO_USE_KEY = "error.shop.nothing_to_use";
  static constexpr std::string_view EFFECT_FIZZLED_KEY = "error.shop.effect_fizzled";
  // Refusals it only returns: the screen shows them where it wants to (a held
  // button repeats clicks, so they are not announced).
  static constexpr std::string_view BOARD_FULL_KEY = "error.shop.board_full";
  static constexpr std::string_view SHOP_LOCKED_KEY = "error.shop.locked";
  static constexpr std::string_view EMPTY_SLOT_KEY = "error.shop.empty_slot";
  static constexpr std::string_view MYSTIC_INCENSE_ID = "mystic_incense";
  static constexpr int REROLL_COST = 3;
  static constexpr double SHINY_CHANCE = 1.0 / 200.0;
  static constexpr int MYTHICAL_TIER = 6;
  static constexpr int MAX_MEANINGFUL_RANK = 14;
  static constexpr double REROLL_LOCKOUT_SEC = 0.3;
  static constexpr double PURCHASE_LOCKOUT_SEC = 0.2;
  static constexpr std::string_view MAX_RANK_LABEL_KEY = "ui.shop_rank.max";

  static constexpr std::string_view SHOP_ROLL_SEQ_KEY = run_keys::SHOP_ROLL_SEQ;
  static constexpr std::string_view LAST_SHOP_ITEMS_KEY = run_keys::LAST_SHOP_ITEM_IDS;
  static constexpr std::string_view POTION_CHARGES_KEY = run_keys::WITCH_POTION_CHARGES;
  static constexpr std::string_view LAST_POTION_KEY = run_keys::WITCH_LAST_POTION;
  static constexpr std::string_view BERRY_CHARGES_KEY = run_keys::BERROON_BERRY_CHARGES;
  static constexpr std::string_view RIG_SPENT_KEY = run_keys::SHOP_RIG_SPENT_THIS_ROUND;

  // The shop of `run_data` (the live run while the shop screen is open).
  explicit ShopManager(std::shared_ptr<RunData> run_data);
  ShopManager(const ShopManager&) = delete;
  ShopManager& operator=(const ShopManager&) = delete;
  // Drops pending lockout timers; deferred saves and next-frame effects check
  // that the shop still exists.
  ~ShopManager() override;

  // --- Signals. ---
  Signal<ShelfContents, bool> shop_updated;  // shelf, animate
  Signal<int> reroll_cost_updated;
  Signal<bool> freeze_state_changed;
  Signal<std::string> error_message;  // the translated text of a refusal
  Signal<int> item_bought;            // slot index, creature or item

  // --- Odds (class-wide). Weights are tier (decimal text) -> whole number. ---
  static Dict _base_tier_weights(int rank);
  static Dict get_tier_weights(int rank, bool for_display = false);
  static int get_highest_base_tier(int rank);
  static int get_highest_shown_tier(RunAccess& run_data);
  static bool is_rigging_this_roll(const RunAccess& run_data);
  static int get_item_uses_left(RunAccess& run_data, const ShelfContent& item_slot_content);
  static std::string tier_key(int tier) { return std::to_string(tier); }

  // --- Set-up and the full roll. ---
  void setup(int64_t seed_val);
  void _reroll_internal(bool animate);

  // --- Rolling operations. Callers that change the shelf emit shop_updated. ---
  void advance_shop_rng() override;
  int pick_weighted_tier(const Dict& weights) override;
  void rebuild_spawn_pool() override;
  SpeciesRef _get_random_species_from_pool(int tier);
  void roll_monster_slot(int index, const Dict& tier_weights) override;
  bool _item_slot_rolls_item();
  void _roll_item_slot(int index, const Dict& tier_weights);
  bool _try_roll_potion_slot(int index, const Dict& tier_weights);
  bool _try_roll_berry_slot(int index);
  ItemRef price_shop_item(const ItemRef& item) override;
  void prepare_shelf_monster(MonsterInstance& mon) override;

  // --- Player actions. Refusals come back as translation keys; only those a
  // player must be told about (gold, nothing to use, a fizzle) are also
  // announced through error_message. A locked shop, a blocked board or an
  // empty slot change nothing and stay silent. ---
  // Buys slot `index`: a creature goes to the first free board place (or merges,
  // or waits in the overflow), an item is used at once.
  ShopOutcome handle_slot_click(int index);
  // As handle_slot_click, with a creature going to `zone` ("team" or "bench")
  // slot `slot` when that place is free.
  ShopOutcome handle_slot_purchase_to(int index, const std::string& zone, int slot);
  ShopOutcome reroll_shop();
  void toggle_shop_freeze();
  void clear_shop_freeze() override;
  // Raises the run's shop rank; the shelf keeps its offers, the next roll uses the new odds.
  void upgrade_shop_rank(int amount = 1) override;

  // --- Purchase steps. ---
  // Empty when purchases may go ahead, else why not.
  std::string _is_purchase_blocked() const;
  ShopOutcome _try_buy_monster(int index, const MonsterRef& monster, const std::string& preferred_zone = "",
                               int preferred_index = -1);
  ShopOutcome _try_buy_item(int index, const ItemRef& item);
  void _complete_purchase(int index, int cost);

  // --- Banked mythicals: queued species placed on the shelf. After a full roll
  // (force_first_slot) they replace creature offers below the mythical tier;
  // into a frozen shelf they only fill empty slots. ---
  void _try_place_banked_mythical(bool force_first_slot);
  int _find_mythical_slot(bool force_first_slot) const;

  // --- Reactions to the run. ---
  void _on_passives_updated();
  void _on_team_updated();

  // Runs `action` on the next frame while this shop and its live run last;
  // item effects change the shelf through it, after the shop's own refill.
  void on_next_frame(std::function<void(ShopAccess&)> action) override;

  // --- Lockouts and saves. ---
  void _arm_reroll_lockout();
  void _arm_purchase_lockout();
  // Stores the shelf on the run and queues one save for the end of the frame.
  void request_auto_save() override;

  int reroll_cost() const;
  RunData& run_data() override { return *_run; }
  ShelfContents& shelf() override { return current_shop_items; }
  const ShelfContents& shelf() const override { return current_shop_items; }
  void announce_shelf(bool animate) override { shop_updated.emit(current_shop_items, animate); }
  void report_error(const std::string& text) override { error_message.emit(text); }
  Pcg32& shelf_rng() override { return rng; }
  std::map<int, std::vector<SpeciesRef>>& spawn_pool() override { return _spawn_pool; }

  // --- State. ---
  ShelfContents current_shop_items = ShelfContents(TOTAL_SLOTS);
  Pcg32 rng;
  bool is_shop_frozen = false;
  std::map<int, std::vector<SpeciesRef>> _spawn_pool;
  static inline bool _rolling_full_shelf = false;
  bool _reroll_locked = false;
  bool _purchase_locked = false;

 private:
  // Rolls the item slot or, when the item slot offers no item, a creature.
  void roll_last_slot(const Dict& tier_weights);
  void connect_run_signals();
  // Takes gold through the run manager when it holds this run, so the gold label follows.
  void pay(int amount);
  // The run manager when it holds this run.
  RunManager* manager() const;

  // Sets `flag` for `seconds`; arming again while it is set starts the wait
  // over, so a sale right after a purchase still locks for the full time.
  void arm_lockout(bool& flag, TimerId& timer, double seconds);

  std::shared_ptr<RunData> _run;
  ConnectionSet _connections;
  // Shared with deferred saves and next-frame effects, which check it first.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  TimerId _reroll_lock_timer = 0;
  TimerId _purchase_lock_timer = 0;
};

}  // namespace kelvari

#pragma once
// Every key of the run blackboard, and the creature blackboard keys the run
// record defines. The blackboard is saved with the run, so these texts are a
// save format: never rename one. Every reader supplies a default, because
// every key is optional.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvari::run_keys {

// --- Bounds of the whole numbers kept under these keys, read with dict_int_in. ---
// A board or an edited save may carry any number; these keep the loops and the
// counters they drive finite and free of overflow, far above any played run.
inline constexpr int64_t MAX_START_REPEATS = 64;           // extra start-of-battle steps of one unit
inline constexpr int64_t MAX_COUNTER = 1000000000;         // pending and banked counters, uses, charges
inline constexpr int64_t MAX_SEQUENCE = int64_t{1} << 53;  // sequence numbers: actions, reseeds, draws

// --- Kept by the run record. ---
inline constexpr std::string_view ROSTER_EXPLICIT_SPECIES = "roster_explicit_species";
inline constexpr std::string_view ROSTER_ADDED_SPECIES = "roster_added_species";
inline constexpr std::string_view RUN_RNG_SEQ = "run_rng_seq";
inline constexpr std::string_view INCENSE_ACTIVE_ID = "incense_active_id";
inline constexpr std::string_view INCENSE_BLOCK_SIZE = "incense_block_size";
inline constexpr std::string_view INCENSE_ROLLS_IN_BLOCK = "incense_rolls_in_block";
inline constexpr std::string_view ARCADE_COINS_BANK_SIZE = "arcade_coins_bank_size";
inline constexpr std::string_view ARCADE_COINS_REROLLS_SPENT = "arcade_coins_rerolls_spent";
inline constexpr std::string_view PENDING_BOX_REVEALS = "pending_box_reveals";
inline constexpr std::string_view PAINTED_SPECIES = "painted_species";
inline constexpr std::string_view SMUGGLED_PACKS = "smuggled_packs";
inline constexpr std::string_view SHOP_TYPE_PERM_BUFFS = "shop_type_perm_buffs";
inline constexpr std::string_view MYTHICAL_ITEMS_USED = "mythical_items_used";
inline constexpr std::string_view PENDING_MAGIC_LASSO = "pending_magic_lasso";
inline constexpr std::string_view DEFERRED_MAGIC_LASSO = "deferred_magic_lasso";
inline constexpr std::string_view BONUS_START_OF_BATTLE_REPEATS = "bonus_start_of_battle_repeats";
inline constexpr std::string_view MAX_ITEMS_PER_ROUND = "max_items_per_round";
inline constexpr std::string_view FATE_POTION_ROUND = "fate_potion_round";
// Gifts generated while another was pending, oldest first, each in the form of
// the pending reward; the next one becomes pending when the pending one is claimed.
inline constexpr std::string_view QUEUED_REWARDS = "queued_rewards";
inline constexpr size_t MAX_QUEUED_REWARDS = 32;

// --- Kept by the run manager and the shop. ---
inline constexpr std::string_view ROUND_ACTION_SEQ = "round_action_seq";
inline constexpr std::string_view ITEMS_BOUGHT_THIS_ROUND = "items_bought_this_round";
inline constexpr std::string_view SPAWNED_UNIQUE_ITEMS = "spawned_unique_items";
inline constexpr std::string_view REFILL_FROZEN_SHOP = "refill_frozen_shop";
inline constexpr std::string_view LAST_SHOP_ITEM_IDS = "last_shop_item_ids";
inline constexpr std::string_view SHOP_ROLL_SEQ = "shop_roll_seq";
inline constexpr std::string_view SHOP_RIG_SPENT_THIS_ROUND = "shop_rig_spent_this_round";
inline constexpr std::string_view BERROON_BERRY_CHARGES = "berroon_berry_charges";
inline constexpr std::string_view WITCH_POTION_CHARGES = "witch_potion_charges";
inline constexpr std::string_view WITCH_LAST_POTION = "witch_last_potion";
inline constexpr std::string_view CURATED_REROLL_SERVED_ROUND = "curated_reroll_served_round";
inline constexpr std::string_view MYSTIC_INCENSE_SPECIES_QUEUE = "mystic_incense_species_queue";

// --- Kept by creature abilities, items, potions, trinkets and trainers. ---
inline constexpr std::string_view BERROON_PENDING_BERRIES = "berroon_pending_berries";
inline constexpr std::string_view PENDING_WIN_BONUS = "pending_win_bonus";
inline constexpr std::string_view GLIMMER_POTION_ROUND = "glimmer_potion_round";
inline constexpr std::string_view PORTAL_POTION_ROUND = "portal_potion_round";
inline constexpr std::string_view POTION_PACK_ROUND = "potion_pack_round";
inline constexpr std::string_view EGG_BREEDER_GIVEN = "egg_breeder_given";
inline constexpr std::string_view MYSTERIOUS_TRAINER_GIVEN = "mysterious_trainer_given";
inline constexpr std::string_view TRAINER_SHOP_RANK_GIVEN = "trainer_shop_rank_given";
inline constexpr std::string_view GENTLEMAN_VIP_PASS_GRANTED = "gentleman_vip_pass_granted";
inline constexpr std::string_view MAD_SCIENTIST_TRANSFORMED = "mad_scientist_transformed";
inline constexpr std::string_view SWIM_COACH_MASK_GRANTED = "swim_coach_mask_granted";
inline constexpr std::string_view WITCH_MASK_ARMED = "witch_mask_armed";
inline constexpr std::string_view YOUNGSTER_MASKED_REROLLS_GIVEN = "youngster_masked_rerolls_given";
inline constexpr std::string_view GAMER_MYTHICAL_SPECIES = "gamer_mythical_species";
inline constexpr std::string_view GAMER_MYTHICAL_PENDING = "gamer_mythical_pending";
inline constexpr std::string_view GAMER_MYTHICAL_GRANTED = "gamer_mythical_granted";
inline constexpr std::string_view RANGER_BASE_ROUND = "ranger_base_round";
inline constexpr std::string_view RANGER_MONSTER_ID = "ranger_monster_id";
inline constexpr std::string_view RANGER_GRANT_PENDING = "ranger_grant_pending";
inline constexpr std::string_view SWIM_COACH_GRANT_PENDING = "swim_coach_grant_pending";
inline constexpr std::string_view MASKED_MAN_LAST_GRANT_ROUND = "masked_man_last_grant_round";
inline constexpr std::string_view TOXIC_PASSIVE_BONUS_COUNT = "toxic_passive_bonus_count";
inline constexpr std::string_view BARGAIN_BIN_USED = "bargain_bin_used";
inline constexpr std::string_view BUG_CATCHER_USED = "bug_catcher_used";
inline constexpr std::string_view GOLD_BRACELET_ACTIVATIONS = "gold_bracelet_activations";
inline constexpr std::string_view GOLD_BRACELET_ARMED_ROUND = "gold_bracelet_armed_round";
inline constexpr std::string_view GOLD_BRACELET_ARMED_COPIES = "gold_bracelet_armed_copies";
inline constexpr std::string_view POWER_BAND_ACTIVATIONS = "power_band_activations";
inline constexpr std::string_view LOCKED_BOX_ARMED = "locked_box_armed";
inline constexpr std::string_view MARKET_LICENSE_APPLIED_COUNT = "market_license_applied_count";
inline constexpr std::string_view MEMBERSHIP_CARD_APPLIED_COUNT = "membership_card_applied_count";
inline constexpr std::string_view MEMBERSHIP_CARD_APPLIED_ROUND = "membership_card_applied_round";

// --- Creature blackboard keys defined by the run record. ---
inline constexpr std::string_view SHOP_INSTANCE_PERM_BUFFS = "shop_instance_perm_buffs";
inline constexpr std::string_view BATTLE_TRANSFORM_REVERT_ID = "battle_transform_revert_id";
inline constexpr std::string_view BATTLE_TRANSFORM_IS_EVOLUTION = "battle_transform_is_evolution";
inline constexpr std::string_view BATTLE_LEVEL_REVERT = "battle_level_revert";
// Kept by the faebloom ability; the run record keeps it in step with the run's tally.
inline constexpr std::string_view FAEBLOOM_MYTHICAL_USED = "faebloom_mythical_used";

}  // namespace kelvari::run_keys

#pragma once
// Limits of the run save reader. The reader rebuilds our own saves (which the
// player can edit on disk) and the opponent boards that other players upload,
// so it bounds everything it keeps before any of it reaches the shop or a
// battle: list lengths, text lengths, nesting and size of the dictionaries it
// stores, and the range of every whole number. Creatures bound their own
// levels, buffs and blackboards when they are read.
//
// The bounds sit far above anything a played run reaches; raising one later is
// a format change to make on purpose (docs/run-save-schema.md lists them).

#include <cstddef>
#include <cstdint>

#include "engine/core/dict_limits.h"
#include "game/model/ability.h"

namespace kelvari::run_save_limits {

inline constexpr size_t OVERFLOW_SLOTS = 16;
inline constexpr size_t SHELF_SLOTS = 5;
// Held, and used, each: a level-4 gachapod alone brings 24 trinkets per trigger,
// and the committed battle keeps them all.
inline constexpr size_t TRINKETS = 4096;
inline constexpr size_t MASK_CHOICES = 16;
inline constexpr size_t EVER_HELD_TRINKETS = 256;
inline constexpr size_t EVER_OWNED_SPECIES = 512;
inline constexpr size_t QUEUED_IDS = 32;  // curated shelves, trainer options
inline constexpr size_t FACED_USERS = 512;
inline constexpr size_t FACED_MMRS = 256;
inline constexpr size_t EVENT_ENTRIES = 128;  // history, and options waiting for the shop

inline constexpr size_t ID_TEXT = 64;
inline constexpr size_t NAME_TEXT = 128;
inline constexpr size_t KEY_TEXT = 256;  // salts, match keys, run ids

// Rounds, wins and the shop rank: 25 times the endless finale, and low enough
// that the health formula stays within whole numbers.
inline constexpr int64_t MAX_ROUND = 1000;
inline constexpr int64_t MAX_LIVES = 1000;
inline constexpr int64_t MAX_AMOUNT = 1000000000;      // gold, rerolls, counters held as int
inline constexpr int64_t MAX_WIDE = int64_t{1} << 53;  // seeds, sequence numbers, times, damage

// Stored dictionaries: small ones (rewards, item state, mask picks, slate
// targets), opponent boards, the ranked slate (up to 16 boards), the run
// blackboard and the offline trail.
inline constexpr DictLimits SMALL_DICT{8, 4096, KEY_TEXT};
inline constexpr DictLimits OPPONENT_DICT{24, 65536, 4096};
inline constexpr DictLimits SLATE_DICT{24, 16 * 65536, 4096};
inline constexpr DictLimits BLACKBOARD_DICT{16, 16384, 4096};
inline constexpr DictLimits OFFLINE_TRAIL_DICT{8, 524288, 4096};
inline constexpr DictLimits BATTLE_TRAIL_DICT{24, 524288, 4096};

}  // namespace kelvari::run_save_limits

namespace kelvari {

// Each creature's saved form in slot order, an empty slot as {}, padded with
// empty slots to at least `slots` entries (team and bench always have 6 and 4).
Dict board_slots(const MonsterList& list, size_t slots);

}  // namespace kelvari

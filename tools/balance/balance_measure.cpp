/*
 * Estimates how strong the base species of one tier are by playing many simulated battles and
 * tallying the points each species takes. `Measure::run` first builds the species list and its
 * index, then hands over to the mixed or the mirror form, which sets the formats and makes boards
 * as dictionaries. Both forms feed `play`, which runs a battle, books shares and matchups, and
 * offers the battle to a bounded sample per species. Once the last battle is played, the samples
 * are fought again without the species' ability. Index and formats must stand before the first
 * `play`, since the tallies are addressed through them.
 */
#include "balance/balance_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "balance/board_battle.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/monster_instance.h"
#include "game/shop/shop_manager.h"

namespace kelvari::tools {

namespace {

// Standard normal quantile of a two-sided 95% interval; `wilson` scales its margin by it.
constexpr double Z95 = 1.959963984540054;

// The hooks a battle calls on a creature's ability; an ability with none of
// them acts only between battles (in the shop, on a merge, after a win).
constexpr std::string_view BATTLE_HOOKS[] = {
    "on_battle_initialized", "on_battle_trinket_gained", "on_cast",
    "on_monster_triggered",  "on_monster_casted",        "on_team_shielded",
    "on_battle_update",      "on_knocked_out",           "on_ally_knocked_out",
    "on_any_knocked_out",    "on_battle_start",          "on_ongoing_update",
    "on_ongoing_cleanup",    "on_compute_ongoing_repeats", "on_level_up",
    "locks_cast_count",
};

// Keeps species that are their own base form. Sorting makes the order independent of the pool's,
// so a random index picks the same species on every run and the report comes out by id.
std::vector<std::string> base_species_of(const GameDatabase& db, int tier, const std::string& set_id) {
  std::vector<std::string> ids;
  for (const SpeciesRef& s : db.get_species_pool_by_tier(tier, set_id))
    if (db.get_base_species_id(s->id) == s->id) ids.push_back(s->id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

struct Creature {
  std::string id;
  int level = 1;
};

// Only team and seed are set here; `read_board` fills the rest with defaults unless the caller
// adds more keys, as the mixed form does.
Dict board_of(const std::vector<Creature>& creatures, int64_t seed) {
  Dict team = Dict::array();
  for (const Creature& c : creatures) team.push_back(Dict{{"species_id", c.id}, {"level", c.level}});
  return Dict{{"team", std::move(team)}, {"seed", seed}};
}


// Side 0's points: a win 1, a loss 0; one sudden-death hit may empty both
// pools at once, and a battle without an end is no one's.
double side0_points(const BoardBattleResult& r) {
  // Health is checked before the winner, so a battle that ends with both pools at 0 scores 0.5
  // whatever winner it names.
  const bool drawn = !r.over || (r.health[0] <= 0 && r.health[1] <= 0);
  return drawn ? 0.5 : r.winner == 0 ? 1.0 : 0.0;
}

// Compares the health values exactly, so a difference of one tick or a sliver of health already
// counts as a change.
bool same_result(const BoardBattleResult& a, const BoardBattleResult& b) {
  return a.over == b.over && a.winner == b.winner && a.ticks == b.ticks && a.health[0] == b.health[0] &&
         a.health[1] == b.health[1];
}

// One battle as it was played, to be played again without an ability.
struct Played {
  // Kept in saved form, not as runs, so that every replay reads fresh creatures with nothing left
  // over from the first battle.
  Dict boards[2];
  BoardBattleResult result;
};

// Good for one `run` only, which moves the report out. The database and options are held by
// reference and must outlive it.
class Measure {
 public:
  Measure(const GameDatabase& db, const BalanceOptions& options) : _db(db), _options(options) {}

  BalanceReport run() {
    const std::vector<std::string> ids = base_species_of(_db, _options.tier, _options.set_id);
    // A species needs a rival to be measured against; with fewer than two the report stays empty.
    if (ids.size() < 2) return {};
    for (const std::string& id : ids) {
      SpeciesBalance s;
      s.id = id;
      const SpeciesRef record = _db.get_species_by_id(id);
      s.has_ability = record && !record->ability_script.empty();
      if (s.has_ability) {
        // This instance never fights; it exists so that its ability can be asked which hooks it
        // implements.
        const MonsterRef probe = MonsterInstance::create(record);
        if (const Ability* ability = probe->ability_instance.get())
          s.acts_in_battle = std::any_of(std::begin(BATTLE_HOOKS), std::end(BATTLE_HOOKS),
                                         [&](std::string_view hook) { return ability->implements_hook(hook); });
      }
      // Read before the push, so the size is the position the new entry is about to take.
      _index[id] = _report.species.size();
      _report.species.push_back(std::move(s));
    }
    if (_options.mirror)
      play_mirror(ids);
    else
      play_mixed();
    // Has to wait for the last battle, because until then any kept sample may still be replaced.
    replay_without_abilities();
    return std::move(_report);
  }

 private:
  // Gives each species one share per format, so it must run after the species are listed and
  // before the first battle is booked.
  void set_formats(std::vector<BalanceReport::Format> formats) {
    _report.formats = std::move(formats);
    for (SpeciesBalance& s : _report.species) s.per_format.resize(_report.formats.size());
  }

  // --- Mixed boards. ---

  void play_mixed() {
    const std::vector<int> counts = _options.counts.empty() ? std::vector<int>{3, 4, 5, 6} : _options.counts;
    const std::vector<int> levels = _options.levels.empty() ? std::vector<int>{1, 2, 3} : _options.levels;
    std::vector<BalanceReport::Format> formats;
    for (int level : levels) formats.push_back({0, level});
    set_formats(std::move(formats));
    _report.rank = _options.rank > 0 ? _options.rank : rank_offering_most(_options.tier);
    // The shop's odds at that rank, of the tiers up to the measured one.
    std::map<int, std::vector<std::string>> pools;
    std::vector<std::pair<int, double>> weights;
    double total = 0.0;
    const Dict odds = ShopManager::get_tier_weights(_report.rank);
    for (const auto& [key, value] : odds.items()) {
      // A key that is no number turns into 0 and is dropped by the range check.
      const int tier = std::atoi(key.c_str());
      if (tier < 1 || tier > _options.tier || !value.is_number() || value.get<double>() <= 0) continue;
      pools[tier] = base_species_of(_db, tier, _options.set_id);
      if (pools[tier].empty()) continue;
      weights.emplace_back(tier, value.get<double>());
      // Sums the accepted tiers only, which rescales the odds to them: with weights 50, 30 and 20
      // and tier 2 measured, the total is 80 and tier 1 comes up in 50 of 80 draws.
      total += value.get<double>();
      _report.tier_weights[key] = value;
    }
    // Filled even when the rank's odds leave this tier out, because every board needs a creature
    // from it. `run` has made sure it is not empty.
    pools[_options.tier] = base_species_of(_db, _options.tier, _options.set_id);
    // Trinkets of the set from the tiers the rank offers.
    std::vector<std::string> trinkets;
    for (int tier = 1; tier <= ShopManager::get_highest_base_tier(_report.rank); ++tier)
      for (const TrinketRef& t : _db.get_all_valid_trinkets_by_tier(tier, _options.set_id)) trinkets.push_back(t->id);
    // Capped at the number of trinkets there are, so drawing without replacement cannot run out of
    // them.
    const int trinket_count = std::clamp(_options.trinkets, 0, static_cast<int>(trinkets.size()));
    _report.round = _options.round > 0 ? _options.round : _report.rank;
    // Zero wins is a valid request, so only a negative value selects the default; round 7 then
    // gives 3 wins.
    _report.wins = _options.wins >= 0 ? _options.wins : _report.round / 2;
    // All board draws come from this generator in loop order. The same seed repeats the same
    // boards, and an added or moved draw shifts everything after it.
    Pcg32 rng(static_cast<uint64_t>(_options.seed));
    // Walks the weights, taking each off the roll: with 50 and 30, a roll of 60 passes the first,
    // leaves 10 and lands in the second. The return after the loop catches a roll left over by
    // rounding.
    auto draw_tier = [&]() {
      double roll = rng.randf() * total;
      for (const auto& [tier, weight] : weights) {
        if (roll < weight) return tier;
        roll -= weight;
      }
      return _options.tier;
    };
    // The pool must not be empty, as its size is the divisor; tiers with empty pools never enter
    // `weights`.
    auto draw_from = [&](const std::vector<std::string>& pool) { return pool[rng.next_u32() % pool.size()]; };
    for (int pair = 0; pair < _options.boards; ++pair) {
      // Drawn once per pair, so both sides have the same size.
      const int count = counts[rng.next_u32() % counts.size()];
      std::vector<Creature> sides[2];
      for (auto& side : sides) {
        // At least one of the measured tier, in a place of its own draw; each
        // creature at a level of its own, as boards grow unevenly.
        const int measured_at = static_cast<int>(rng.next_u32() % static_cast<uint32_t>(count));
        for (int slot = 0; slot < count; ++slot) {
          // The measured slot takes its tier without a roll. The other slots may still draw the
          // measured tier by the odds.
          const std::string id = draw_from(pools[slot == measured_at || weights.empty() ? _options.tier : draw_tier()]);
          side.push_back({id, levels[rng.next_u32() % levels.size()]});
        }
      }
      const int64_t seed = static_cast<int64_t>(rng.next_u32());
      // Both sides hold the same trinkets, so that they weigh on the species
      // that read them and not on which side drew better ones.
      std::vector<std::string> left = trinkets;
      Dict held = Dict::array();
      for (int t = 0; t < trinket_count; ++t) {
        // Each trinket drawn is removed from the list, so a side holds no list entry twice.
        const size_t at = rng.next_u32() % left.size();
        held.push_back(left[at]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
      }
      Dict boards[2] = {board_of(sides[0], seed), board_of(sides[1], seed + 1)};
      for (Dict& board : boards) {
        board["set_id"] = _options.set_id;
        board["round"] = _report.round;
        board["wins"] = _report.wins;
        board["trinket_ids"] = held;
      }
      // Every pair is fought twice with the sides swapped, so an advantage of standing on side 0
      // falls to both boards. 600 pairs therefore make 1200 battles.
      for (int first = 0; first < 2; ++first) play(Played{{boards[first], boards[1 - first]}, {}});
    }
  }

  // --- Like-for-like boards. ---

  void play_mirror(const std::vector<std::string>& ids) {
    const std::vector<int> counts = _options.counts.empty() ? std::vector<int>{1, 2, 3, 4, 5, 6} : _options.counts;
    const std::vector<int> levels = _options.levels.empty() ? std::vector<int>{1, 2, 3} : _options.levels;
    std::vector<BalanceReport::Format> formats;
    for (int level : levels)
      for (int count : counts) formats.push_back({count, level});
    set_formats(std::move(formats));
    for (size_t fi = 0; fi < _report.formats.size(); ++fi) {
      const auto& f = _report.formats[fi];
      for (const std::string& a : ids)
        for (const std::string& b : ids) {
          // The loops run over ordered pairs, so a against b and b against a both occur and each
          // species fights from either side. Ten species in 18 formats with 2 seeds make 90 * 18 *
          // 2 = 3240 battles.
          if (a == b) continue;
          for (int s = 1; s <= _options.seeds; ++s) {
            // Every pair and format meets the same seeds. With a base seed of 1 they are 1000003
            // and 2000006; the wide step keeps them clear of the `seed + 1` given to the other
            // side.
            const int64_t seed = 1000003LL * s + _options.seed - 1;
            const auto copies = [&](const std::string& id) {
              return std::vector<Creature>(static_cast<size_t>(f.count), Creature{id, f.level});
            };
            play(Played{{board_of(copies(a), seed), board_of(copies(b), seed + 1)}, {}}, fi);
          }
        }
    }
  }

  // --- Tallies. ---

  // The measured species on a board: base species of the tier, once each.
  std::vector<size_t> measured_on(const Dict& board) const {
    // Holds positions in `_report.species`. Creatures of other tiers are not in the index and drop
    // out here.
    std::vector<size_t> out;
    for (const Dict& c : dict_array(board, "team")) {
      const auto it = _index.find(dict_str(c, "species_id"));
      if (it != _index.end() && std::find(out.begin(), out.end(), it->second) == out.end()) out.push_back(it->second);
    }
    return out;
  }

  // Mixed boards: the format of a species is the level of its first copy.
  size_t format_on(const Dict& board, const std::string& id) const {
    // With levels 1 and 3, a first copy at level 3 gives format 1. Mixed boards draw their levels
    // from the list the formats were built from, so a match is found.
    for (const Dict& c : dict_array(board, "team"))
      if (dict_str(c, "species_id") == id)
        for (size_t f = 0; f < _report.formats.size(); ++f)
          if (_report.formats[f].level == dict_int(c, "level")) return f;
    return 0;
  }

  // `format`: the format of the whole battle; none for mixed boards.
  void play(Played battle, std::optional<size_t> format = std::nullopt) {
    battle.result = play_board_battle(read_board(battle.boards[0]), read_board(battle.boards[1]));
    ++_report.battles;
    _report.seconds += battle.result.seconds;
    if (!battle.result.over) ++_report.unfinished;
    const double p0 = side0_points(battle.result);
    const std::vector<size_t> on[2] = {measured_on(battle.boards[0]), measured_on(battle.boards[1])};
    auto only_on = [&](int side, size_t s) {
      return std::find(on[1 - side].begin(), on[1 - side].end(), s) == on[1 - side].end();
    };
    for (int side = 0; side < 2; ++side) {
      // The two sides share one point, so a draw gives 0.5 to each.
      const double p = side == 0 ? p0 : 1.0 - p0;
      for (size_t s : on[side]) {
        SpeciesBalance& species = _report.species[s];
        // Comes before the one-side check: a battle with the species on both sides says nothing of
        // its share, but its ability can still change the result.
        keep(s, battle);
        if (!only_on(side, s)) continue;
        species.overall.add(p);
        species.per_format[format ? *format : format_on(battle.boards[side], species.id)].add(p);
        for (size_t o : on[1 - side])
          if (o != s && only_on(1 - side, o)) _report.matchup[species.id][_report.species[o].id].add(p);
      }
    }
  }

  // A sample of the battles a species sat in, spread over the whole measure
  // (a reservoir), so that it holds every size and level.
  void keep(size_t s, const Played& battle) {
    std::vector<Played>& kept = _kept[s];
    // Counts the current battle too, so the draw below gives it a chance of about room / seen:
    // with 12 places, the 48th battle enters in one case of four.
    const size_t seen = ++_seen[s];
    const size_t room = static_cast<size_t>(std::max(0, _options.replays));
    if (kept.size() < room) {
      kept.push_back(battle);
    } else if (room > 0) {
      const size_t j = _sample_rng.next_u32() % seen;
      if (j < room) kept[j] = battle;
    }
  }

  // Strips the ability from every creature of the species on both sides, then compares with the
  // stored result. These battles do not enter the shares or the battle count.
  void replay_without_abilities() {
    for (size_t s = 0; s < _report.species.size(); ++s) {
      SpeciesBalance& species = _report.species[s];
      if (!species.has_ability) continue;
      for (const Played& battle : _kept[s]) {
        // Read anew for each replay, as the abilities are removed from these runs for good.
        RunRef sides[2] = {read_board(battle.boards[0]), read_board(battle.boards[1])};
        for (const RunRef& side : sides)
          for (const MonsterRef& m : side->team)
            if (m && m->data && _db.get_base_species_id(m->data->id) == species.id) m->ability_instance.reset();
        ++species.replayed;
        if (!same_result(play_board_battle(sides[0], sides[1]), battle.result)) ++species.changed;
      }
    }
  }

  const GameDatabase& _db;
  const BalanceOptions& _options;
  BalanceReport _report;
  // Species id to position in `_report.species`; `_kept` and `_seen` are keyed by that position.
  std::map<std::string, size_t> _index;
  std::map<size_t, std::vector<Played>> _kept;
  std::map<size_t, size_t> _seen;
  // Separate from the board generator, so changing `replays` leaves the boards as they are.
  Pcg32 _sample_rng{0x5eed};
};

// One end of the interval, the lower for sign -1 and the upper for 1. It divides by the games, so
// there must be at least one. 60 points in 100 games give about 0.502 to 0.691.
double wilson(const Share& s, double sign) {
  const double n = s.games;
  const double p = s.value();
  const double z2 = Z95 * Z95;
  return (p + z2 / (2 * n) + sign * Z95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n))) / (1 + z2 / n);
}

}  // namespace

// Without games the interval is the whole range from 0 to 1; the clamps only take off rounding
// errors at the ends.
double Share::low() const { return games > 0 ? std::max(0.0, wilson(*this, -1.0)) : 0.0; }

double Share::high() const { return games > 0 ? std::min(1.0, wilson(*this, 1.0)) : 1.0; }

// The pointer leads into `species` and holds only as long as that vector is neither changed nor
// destroyed.
const SpeciesBalance* BalanceReport::find(const std::string& id) const {
  for (const SpeciesBalance& s : species)
    if (s.id == id) return &s;
  return nullptr;
}

// Compares shares, not raw weights, so ranks with different totals can be ranked: 30 of 100 beats
// 40 of 200. A tie keeps the lower rank, and a tier that no rank offers gets the highest.
int rank_offering_most(int tier) {
  int best_rank = ShopManager::MAX_MEANINGFUL_RANK;
  double best = 0.0;
  for (int rank = 1; rank <= ShopManager::MAX_MEANINGFUL_RANK; ++rank) {
    double total = 0.0;
    double mine = 0.0;
    const Dict odds = ShopManager::get_tier_weights(rank);
    for (const auto& [key, value] : odds.items()) {
      if (!value.is_number()) continue;
      total += value.get<double>();
      if (std::atoi(key.c_str()) == tier) mine = value.get<double>();
    }
    if (total > 0 && mine / total > best) {
      best = mine / total;
      best_rank = rank;
    }
  }
  return best_rank;
}

BalanceReport measure_balance(const GameDatabase& db, const BalanceOptions& options) {
  return Measure(db, options).run();
}

}  // namespace kelvari::tools

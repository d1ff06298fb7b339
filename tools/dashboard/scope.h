#pragma once
// The scope of the figures: a game mode and a set of MMR brackets. The server
// splits every row by "mode" and "mmr_bucket"; the dashboard merges the rows
// of one scope into tables on its own side, so switching costs no request.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari::dashboard {

// The dashboard's brackets, not matchmaking's: 0 below 1000, one per 400
// from there, 6 from 3000; a row without one is bracket -1.
inline constexpr std::array<int64_t, 6> RANKED_BRACKET_BOUNDARIES = {1000, 1400, 1800, 2200, 2600, 3000};
int64_t bracket_of_mmr(int64_t mmr);

struct ScopePreset {
  const char* label;
  const char* mode;              // "" any mode
  std::vector<int64_t> brackets;  // empty: any bracket
};

const std::vector<ScopePreset>& scope_presets();
inline constexpr int BALANCE_SCOPE_INDEX = 0;
inline constexpr int CASUAL_SCOPE_INDEX = 8;
// An index outside the list is the balance preset.
const ScopePreset& scope_preset(int index);

bool row_in_scope(const Dict& row, const ScopePreset& scope);

// Readers of the server's rows: counts as whole numbers (a real cut to its
// whole part, a missing one 0), power as reals, a missing bracket -1.
int64_t read_count(const Dict& row, std::string_view key);
double read_real(const Dict& row, std::string_view key);

// Entries keyed by id in the order their first row arrived, so sorts that
// leave ties alone show them as the server sent them.
template <class T>
class OrderedTable {
 public:
  T& at(const std::string& id) {
    auto [hit, fresh] = _index.try_emplace(id, _entries.size());
    if (fresh) _entries.emplace_back(id, T{});
    return _entries[hit->second].second;
  }
  const T* find(const std::string& id) const {
    auto hit = _index.find(id);
    return hit == _index.end() ? nullptr : &_entries[hit->second].second;
  }
  const std::vector<std::pair<std::string, T>>& entries() const { return _entries; }
  size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }

 private:
  std::vector<std::pair<std::string, T>> _entries;
  std::unordered_map<std::string, size_t> _index;
};

struct MonsterEntry {
  std::string species_id;
  int64_t level = 0;
  bool shiny = false;
  int64_t plays = 0;
  int64_t wins = 0;
};

struct PowerCohort {
  int64_t teams = 0;
  double median = 0;
  double mean = 0;
};

struct PowerSpecies {
  int64_t boards = 0;
  int64_t wins = 0;
  double median = 0;
  double mean = 0;
};

struct TrainerFigures {
  int64_t runs = 0, total_wins = 0, offered = 0, picked = 0, wins10 = 0;
};

struct RunFigures {
  int64_t appearances = 0, total_wins = 0, wins10 = 0;
};

struct OptionFigures {
  int64_t picks = 0, total_wins = 0, wins10 = 0;
};

struct EventFigures {
  int64_t appearances = 0, total_wins = 0, wins10 = 0;
  std::map<int64_t, OptionFigures> options;  // by choice index
};

struct RunTable {
  int64_t total_runs = 0;
  OrderedTable<RunFigures> entries;
};

// The seven scoped tables.
struct ScopedTables {
  std::map<int64_t, std::vector<MonsterEntry>> monsters;  // by round
  std::map<int64_t, int64_t> board_totals;                // by round
  std::map<int64_t, PowerCohort> power_cohorts;           // by round
  std::map<int64_t, OrderedTable<PowerSpecies>> power_species;
  OrderedTable<TrainerFigures> trainers;
  RunTable trinkets;
  RunTable monster_runs;
  OrderedTable<EventFigures> events;

  size_t monster_entry_count() const;
  int64_t board_total() const;
};

// Rebuilds every table from the six raw aggregates ("monsters", "trainers",
// "trinkets", "events", "monster_runs", "power").
ScopedTables build_scoped_tables(const Dict& raw, const ScopePreset& scope);

}  // namespace kelvari::dashboard

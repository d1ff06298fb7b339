#pragma once
// The nine tabs' reports, as marked-up text (dashboard/report.h), from the
// scoped tables, the tab's own filters and the content database. Every figure
// is recomputed on each call; numbers are written with the "C" numbers.

#include <array>
#include <string>
#include <string_view>

#include "dashboard/catalog.h"
#include "dashboard/scope.h"
#include "engine/core/dict.h"

namespace kelvari::dashboard {

enum class Tab { MONSTERS, TRAINERS, TRINKETS, EVENTS, MONSTER_RUNS, SETS, POWER, COMBOS, OUTLIERS };
inline constexpr size_t TAB_COUNT = 9;
inline constexpr std::array<const char*, TAB_COUNT> TAB_TITLES = {
    "Monster Stats", "Trainer Stats", "Trinket Stats", "Event Stats", "Monster Runs",
    "Set Stats",     "Power",         "Combos",        "Outliers"};
// The command line's names of the tabs, in the same order.
inline constexpr std::array<const char*, TAB_COUNT> TAB_NAMES = {
    "monsters", "trainers", "trinkets", "events", "monster_runs", "sets", "power", "combos", "outliers"};
// A tab by its command-line name or its title (case ignored); false when none.
bool tab_by_name(std::string_view name, Tab& out);

// Every control of every tab, with the defaults the window starts with.
struct Filters {
  int scope = BALANCE_SCOPE_INDEX;
  // "Monster Stats"; `set` also filters "Power" and "Outliers".
  int round = 0, level = 0, tier = 0, sort = 0;
  std::string search;
  bool shiny = false;
  std::string set;
  int trainer_sort = 0;
  int trinket_sort = 0, trinket_tier = 0;
  int event_sort = 0;
  int run_sort = 0, run_tier = 0;
  std::string run_search, run_set;
  int power_min_boards = 10, power_sort = 0;
  int combo_kind = 0, combo_min_count = 25;
  int outlier_selection = 0, outlier_kind = 0;
  double outlier_k = 1.3, outlier_max_sec = 3.0;
  int outlier_min_cohort = 20, outlier_limit = 200;
};

inline constexpr int SET_STATS_MIN_PLAYS = 20;
inline constexpr int MIN_SPECIES_PLAYS = 5;
inline constexpr size_t OUTLIER_TALLY_LINES = 25;
inline constexpr std::array<const char*, 6> OUTLIER_KINDS = {"species",        "trainer",      "trinket",
                                                             "pair_species", "pair_trainer", "pair_trinket"};
inline constexpr std::string_view OUTLIER_KEY_SEP = "|";

const char* pick_colour(double rate);
const char* wins_colour(double wins);
const char* ten_win_colour(double rate);

// The inverse-Simpson note of a round: "%d boards" (or slots), then the
// effective number of equally played species.
std::string diversity_note(const std::vector<int64_t>& plays_per_species, int64_t plays, int64_t boards);

// The grouping keys of one board's team content.
std::vector<std::pair<std::string, std::string>> outlier_keys(std::string_view kind, const Dict& team);

struct TabInput {
  const ScopedTables& tables;
  const Filters& filters;
  const Catalog& catalog;
  const Dict& raw;  // the six raw aggregates; empty before any data
  bool has_data = false;
};

std::string monster_stats_text(const TabInput& in);
std::string trainer_stats_text(const TabInput& in);
std::string trinket_stats_text(const TabInput& in);
std::string event_stats_text(const TabInput& in);
std::string monster_runs_text(const TabInput& in);
std::string set_stats_text(const TabInput& in);
std::string power_text(const TabInput& in);
// The held responses' reports.
std::string combos_text(const TabInput& in, const Dict& combos);
std::string outliers_text(const TabInput& in, const Dict& outliers);

// Texts shared with the fetches.
inline constexpr std::string_view CASUAL_NOTE = "No casual statistics rows: the server keeps ranked boards only.";
inline constexpr std::string_view FETCHING_TEXT = "[color=gray]Fetching...[/color]";
inline constexpr std::string_view SHAPE_TEXT = "[color=red]Unexpected response shape.[/color]";
std::string power_initial_text();
std::string combos_initial_text();
std::string outliers_initial_text();
std::string outliers_failed_text();

}  // namespace kelvari::dashboard

#pragma once
// The dashboard without its window: the raw aggregates of the last fetch or
// cache load, the scoped tables, the held combo and outlier responses, every
// tab's report and the status line. The window and the command line drive it;
// tests drive it alone.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "dashboard/catalog.h"
#include "dashboard/report.h"
#include "dashboard/scope.h"
#include "dashboard/tabs.h"
#include "engine/core/dict.h"

namespace kelvari::dashboard {

inline constexpr int CACHE_FORMAT = 3;
inline constexpr const char* CACHE_FILE_NAME = "pocketbase_stats_cache.json";
// The six aggregates of the main fetch: their key in the raw data and their route.
struct AggregateRoute {
  const char* key;
  const char* route;
};
inline constexpr std::array<AggregateRoute, 6> MAIN_AGGREGATES = {{
    {"monsters", "monster_stats"},
    {"trainers", "trainer_stats"},
    {"trinkets", "trinket_stats"},
    {"events", "event_stats"},
    {"monster_runs", "monster_run_stats"},
    {"power", "power_stats"},
}};
// "/api/dashboard/<route>?version=<v>"
std::string aggregate_path(const char* route, int64_t version);
std::string combo_path(int64_t version, const Filters& filters);
std::string outlier_path(int64_t version, const Filters& filters);
const char* combo_kind_name(int index);  // the nearest end for an index outside the list

class DashboardModel {
 public:
  explicit DashboardModel(const Catalog& catalog);

  Filters filters;

  const Catalog& catalog() const { return _catalog; }
  bool has_data() const { return !_raw.empty(); }
  const Dict& raw() const { return _raw; }
  const ScopedTables& tables() const { return _tables; }
  const Report& output(Tab tab) const { return _outputs[static_cast<size_t>(tab)]; }
  const std::string& output_markup(Tab tab) const { return _markup[static_cast<size_t>(tab)]; }
  const std::string& status() const { return _status; }
  void set_status(std::string markup) { _status = std::move(markup); }
  // Counts every redraw of a tab, so the window knows what to lay out again.
  uint64_t revision(Tab tab) const { return _revisions[static_cast<size_t>(tab)]; }

  // Replaces the raw data, applies the scope and redraws all nine tabs.
  void accept_raw(Dict raw);
  // Rebuilds the scoped tables and redraws every tab; nothing without data.
  void apply_scope();
  void redraw(Tab tab);
  std::string scope_summary() const;

  // Handlers of the controls.
  void on_scope_changed(int index);
  // The "Monster Stats" set also filters "Power" and "Outliers": all three redraw.
  void on_set_filter_changed(const std::string& set_id);
  void on_outlier_selection_changed(int index);
  void note_version_changed(bool fetching);

  // The held responses of the two fetches of their own.
  bool has_combos() const { return _combos.has_value(); }
  bool has_outliers() const { return _outliers.has_value(); }
  void accept_combos(Dict response);
  void accept_outliers(Dict response);
  void show(Tab tab, std::string markup);

  // The cache file: format 3, the version, the raw data, tab-indented.
  Dict cache_object(int64_t version) const;
  // False (and why in `error`) when the file could not be written.
  static bool write_cache(const std::filesystem::path& path, const Dict& cache, std::string* error = nullptr);
  // Loads the cache and sets the status line; the data stays when it fails.
  bool load_cache(const std::filesystem::path& path);

 private:
  void set_output(Tab tab, std::string markup);

  const Catalog& _catalog;
  Dict _raw = Dict::object();
  ScopedTables _tables;
  std::optional<Dict> _combos, _outliers;
  std::array<Report, TAB_COUNT> _outputs;
  std::array<std::string, TAB_COUNT> _markup;
  std::array<uint64_t, TAB_COUNT> _revisions{};
  std::string _status;
};

}  // namespace kelvari::dashboard

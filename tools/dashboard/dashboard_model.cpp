/*
 * Holds the fetched aggregates and turns them into one report per tab. New data enters through
 * accept_raw, which stores it and calls apply_scope; that rebuilds the scoped tables and redraws
 * the tabs through set_output. Combos and outliers arrive as separate responses and are held until
 * replaced or dropped. The filters are a public field, so writing them directly redraws nothing:
 * the handlers, or a call to redraw, must follow.
 */
#include "dashboard/dashboard_model.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "engine/core/files.h"
#include "engine/core/json_reader.h"
#include "engine/core/numbers.h"
#include "engine/core/ranged_read.h"

namespace kelvari::dashboard {

std::string aggregate_path(const char* route, int64_t version) {
  return format("/api/dashboard/%s?version=%lld", route, static_cast<long long>(version));
}

const char* combo_kind_name(int index) {
  static const char* const kinds[] = {"species", "trainer", "trinket"};
  // The clamp keeps an index from outside the list within the array: -1 gives "species", 7 gives
  // "trinket".
  return kinds[std::clamp(index, 0, 2)];
}

std::string combo_path(int64_t version, const Filters& f) {
  return format("/api/dashboard/combo_stats?version=%lld&kind=%s&min_count=%d", static_cast<long long>(version),
                combo_kind_name(f.combo_kind), f.combo_min_count);
}

// The route takes whole numbers, so the factor goes out in hundredths and the time in
// milliseconds: an outlier_k of 1.5 becomes k_pct=150 and 2.5 seconds become max_ms=2500.
std::string outlier_path(int64_t version, const Filters& f) {
  return format("/api/dashboard/outlier_stats?version=%lld&selection=%s&k_pct=%lld&max_ms=%lld&min_cohort=%d&limit=%d",
                static_cast<long long>(version), f.outlier_selection == 1 ? "fast_win" : "ratio",
                static_cast<long long>(round_to_int(f.outlier_k * 100.0)),
                static_cast<long long>(round_to_int(f.outlier_max_sec * 1000.0)), f.outlier_min_cohort,
                f.outlier_limit);
}

// Only a reference to the catalog is kept, so the catalog must outlive the model.
DashboardModel::DashboardModel(const Catalog& catalog) : _catalog(catalog) {
  set_output(Tab::POWER, power_initial_text());
  set_output(Tab::COMBOS, combos_initial_text());
  set_output(Tab::OUTLIERS, outliers_initial_text());
}

void DashboardModel::set_output(Tab tab, std::string markup) {
  const size_t i = static_cast<size_t>(tab);
  // The markup must be parsed before it is moved from. The revision rises even when the text is
  // the same.
  _outputs[i] = parse_markup(markup);
  _markup[i] = std::move(markup);
  ++_revisions[i];
}

void DashboardModel::show(Tab tab, std::string markup) { set_output(tab, std::move(markup)); }

void DashboardModel::accept_raw(Dict raw) {
  _raw = std::move(raw);
  // has_data() only asks whether _raw is empty, and a number or a filled array is not. Replacing
  // such a value with an empty object keeps it from passing for data.
  if (!_raw.is_object()) _raw = Dict::object();
  apply_scope();
}

void DashboardModel::apply_scope() {
  if (_raw.empty()) return;
  _tables = build_scoped_tables(_raw, scope_preset(filters.scope));
  for (size_t i = 0; i < TAB_COUNT; ++i) redraw(static_cast<Tab>(i));
}

void DashboardModel::redraw(Tab tab) {
  const TabInput in{_tables, filters, _catalog, _raw, has_data()};
  switch (tab) {
    case Tab::MONSTERS: set_output(tab, monster_stats_text(in)); break;
    case Tab::TRAINERS: set_output(tab, trainer_stats_text(in)); break;
    case Tab::TRINKETS: set_output(tab, trinket_stats_text(in)); break;
    case Tab::EVENTS: set_output(tab, event_stats_text(in)); break;
    case Tab::MONSTER_RUNS: set_output(tab, monster_runs_text(in)); break;
    // Sets, combos and outliers are redrawn only when there is something to draw from; otherwise
    // the text they already show, such as the initial hint, stays.
    case Tab::SETS:
      if (has_data()) set_output(tab, set_stats_text(in));
      break;
    case Tab::POWER: set_output(tab, power_text(in)); break;
    case Tab::COMBOS:
      if (_combos) set_output(tab, combos_text(in, *_combos));
      break;
    case Tab::OUTLIERS:
      if (_outliers) set_output(tab, outliers_text(in, *_outliers));
      break;
  }
}

std::string DashboardModel::scope_summary() const {
  return format("%s — %lld boards, %lld monster rows, %lld trainers, %lld trinkets, %lld events.",
                scope_preset(filters.scope).label, static_cast<long long>(_tables.board_total()),
                static_cast<long long>(_tables.monster_entry_count()), static_cast<long long>(_tables.trainers.size()),
                static_cast<long long>(_tables.trinkets.entries.size()),
                static_cast<long long>(_tables.events.size()));
}

void DashboardModel::on_scope_changed(int index) {
  // The choice is stored even without data, so the next accept_raw applies it.
  filters.scope = index;
  if (_raw.empty()) return;
  apply_scope();
  _status = "Scope: " + scope_summary();
}

void DashboardModel::on_set_filter_changed(const std::string& set_id) {
  filters.set = set_id;
  redraw(Tab::MONSTERS);
  redraw(Tab::POWER);
  redraw(Tab::OUTLIERS);
}

void DashboardModel::on_outlier_selection_changed(int index) {
  filters.outlier_selection = index;
  if (!_outliers) return;
  const char* wanted = index == 1 ? "fast_win" : "ratio";
  // The held response names the selection it was made for, with "ratio" assumed when it names
  // none. Going to another selection and back without a fetch therefore finds no response any
  // more.
  if (dict_str(*_outliers, "selection", "ratio") == wanted) {
    redraw(Tab::OUTLIERS);
    return;
  }
  // Without the reset, the next scope or set change would redraw the old selection's rows over
  // this hint.
  _outliers.reset();
  set_output(Tab::OUTLIERS, "[color=gray]Selection changed — press \"Fetch outliers\".[/color]");
}

void DashboardModel::note_version_changed(bool fetching) {
  // While a fetch runs, the status line is left alone.
  if (!fetching) _status = "Version changed — press Fetch to apply.";
}

void DashboardModel::accept_combos(Dict response) {
  _combos = std::move(response);
  redraw(Tab::COMBOS);
}

void DashboardModel::accept_outliers(Dict response) {
  _outliers = std::move(response);
  redraw(Tab::OUTLIERS);
}

Dict DashboardModel::cache_object(int64_t version) const {
  return Dict{{"format", CACHE_FORMAT}, {"version", version}, {"raw", _raw}};
}

bool DashboardModel::write_cache(const std::filesystem::path& path, const Dict& cache, std::string* error) {
  // With the replace handler, invalid UTF-8 in the data becomes a replacement character; the
  // default handler would throw.
  const std::string text = cache.dump(1, '\t', false, Dict::error_handler_t::replace) + "\n";
  if (write_file_atomic(path, text)) return true;
  if (error) {
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(path.parent_path(), ec);
    *error = folder ? "could not write " + path.string() : "no folder " + path.parent_path().string();
  }
  return false;
}

// The current data is replaced only after the file was read, parsed and found to carry the
// expected format, so each failure changes nothing but the status line.
bool DashboardModel::load_cache(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    _status = "[color=red]No cache file found! Fetch from web first.[/color]";
    return false;
  }
  const std::optional<std::string> text = read_text_file(path);
  Dict cache;
  if (!text) {
    // The status is parsed as markup, so a bracket in the path has to be escaped.
    _status = "[color=red]The cache file " + escape_markup(path.string()) + " could not be read.[/color]";
    return false;
  }
  const bool parsed = read_json_bounded(*text, cache, JsonLimits{}) && cache.is_object();
  const Dict* raw = parsed ? dict_get(cache, "raw") : nullptr;
  if (!raw || !raw->is_object() || ranged_whole(dict_get(cache, "format"), 0) != CACHE_FORMAT) {
    _status = "Cache format is outdated. Click Fetch to refresh.";
    return false;
  }
  const int64_t version = ranged_whole(dict_get(cache, "version"), 0);
  accept_raw(std::move(cache["raw"]));
  // The summary counts the scoped tables, so it has to be built after accept_raw has refilled
  // them.
  _status = format("Loaded v%lld from local cache: %s", static_cast<long long>(version), scope_summary().c_str());
  return true;
}

}  // namespace kelvari::dashboard

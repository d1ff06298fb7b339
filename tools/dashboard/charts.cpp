/*
 * Turns the model's scoped tables into the chart of one tab. chart_for picks a builder; the
 * builders start from new_chart, turn counts into percentages through share and give each mark its
 * colour and hover text. Bar charts end in sort_and_cap, while the scatter and the line keep their
 * marks uncapped and in table order. Nothing is held between calls and the model is only read, so
 * a changed filter shows once chart_for is called again.
 */
#include "dashboard/charts.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/numbers.h"

namespace kelvari::dashboard {

namespace {

// A zero whole gives 0 instead of NaN. A NaN among the marks would break the strict ordering that
// the sort in sort_and_cap relies on.
double share(double part, double whole) { return whole == 0 ? 0.0 : part / whole; }

// A value equal to the reference counts as green: 50.0 against 50 is GREEN, 49.9 is RED.
Colour side_of(double value, double reference) { return value >= reference ? Colour::GREEN : Colour::RED; }

// even_line draws the reference at 50, the break-even point of a percentage. The y range keeps its
// 0 to 100 default, so a builder whose values are not percentages must set y_max itself.
Chart new_chart(Chart::Kind kind, const char* title, const char* y_label, bool even_line) {
  Chart chart;
  chart.kind = kind;
  chart.title = title;
  chart.y_label = y_label;
  chart.has_reference = even_line;
  chart.reference = even_line ? 50 : 0;
  return chart;
}

// The sort has to come before the cut, so that the lowest bars are the ones dropped: of 55 marks
// the best 40 stay. Being stable, it leaves bars of equal height in the order the builder added
// them.
void sort_and_cap(Chart& chart) {
  std::stable_sort(chart.marks.begin(), chart.marks.end(),
                   [](const ChartMark& a, const ChartMark& b) { return a.y > b.y; });
  if (chart.marks.size() > CHART_MAX_BARS) chart.marks.resize(CHART_MAX_BARS);
}

// Average wins as a share of the ten a run is after: 50% is five wins, the
// line the wins band turns green at.
Chart win_share_bars(const char* title, const std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>>& rows) {
  Chart chart = new_chart(Chart::Kind::BARS, title, "average wins, % of 10", true);
  for (const auto& [id, figures] : rows) {
    // The pair is {wins, runs} here, whereas monster_bars and set_bars keep {plays, wins}; both
    // halves are int64_t, so the compiler would not notice a swap.
    const auto [wins, runs] = figures;
    const double avg = share(static_cast<double>(wins), static_cast<double>(runs));
    // Average wins out of ten, times 100, is the average times 10: 126 wins over 30 runs average
    // 4.2, drawn at 42 and therefore red.
    const double y = avg * 10.0;
    chart.marks.push_back(ChartMark{id, 0, y, 0, 0, side_of(y, 50),
                                    format("%s: %.1f average wins over %lld runs", id.c_str(), avg,
                                           static_cast<long long>(runs))});
  }
  sort_and_cap(chart);
  return chart;
}

// Sums the entries that pass the filters per species, across rounds, and only then divides. A
// species with 10 of 20 in one round and 60 of 80 in another gets 70%, not the 62.5% that
// averaging the two rates would give.
Chart monster_bars(const DashboardModel& m) {
  Chart chart =
      new_chart(Chart::Kind::BARS, "Battle win rate per creature (all rounds, the tab's filters)", "win rate %", true);
  const Filters& f = m.filters;
  OrderedTable<std::pair<int64_t, int64_t>> per;
  for (const auto& [round, entries] : m.tables().monsters) {
    // A round filter of 0 or below takes in each round.
    if (f.round > 0 && round != f.round) continue;
    for (const MonsterEntry& e : entries) {
      // Level and tier are switched off by 0, but shiny has no such value: shiny and plain entries
      // are never summed together.
      if (e.shiny != f.shiny || (f.level != 0 && e.level != f.level)) continue;
      if (f.tier != 0 && m.catalog().species_tier(e.species_id) != f.tier) continue;
      if (!m.catalog().species_in_set(e.species_id, f.set)) continue;
      // The reference matters: a copy would take the sums and leave the table's pair unchanged.
      auto& [plays, wins] = per.at(e.species_id);
      plays = saturating_add(plays, e.plays);
      wins = saturating_add(wins, e.wins);
    }
  }
  for (const auto& [id, figures] : per.entries()) {
    const auto [plays, wins] = figures;
    // The minimum is tested on the filtered sum, so narrowing the filters can remove a species
    // from the chart.
    if (plays < MIN_SPECIES_PLAYS) continue;
    const double rate = share(static_cast<double>(wins), static_cast<double>(plays)) * 100.0;
    chart.marks.push_back(ChartMark{id, 0, rate, 0, 0, side_of(rate, 50),
                                    format("%s: WR %.1f%% over %lld slots", id.c_str(), rate,
                                           static_cast<long long>(plays))});
  }
  sort_and_cap(chart);
  return chart;
}

// Places each creature by how often it appears and how well those runs end. With 200 runs in
// total, 30 appearances and 120 wins, x is 15% and y is 4.0 average wins times 10, so 40 and red.
// The creature set comes from run_set, a filter apart from the one monster_bars uses.
Chart run_scatter(const DashboardModel& m) {
  Chart chart = new_chart(Chart::Kind::SCATTER, "Appearance rate against win share per creature",
                          "average wins, % of 10", true);
  chart.x_label = "appearance rate %";
  const RunTable& t = m.tables().monster_runs;
  for (const auto& [id, f] : t.entries.entries()) {
    if (!m.catalog().species_in_set(id, m.filters.run_set)) continue;
    const double x = share(static_cast<double>(f.appearances), static_cast<double>(t.total_runs)) * 100.0;
    const double avg = share(static_cast<double>(f.total_wins), static_cast<double>(f.appearances));
    chart.marks.push_back(ChartMark{id, x, avg * 10.0, 0, 0, side_of(avg * 10.0, 50),
                                    format("%s: in %.1f%% of runs, %.1f average wins, %lld of %lld won", id.c_str(),
                                           x, avg, static_cast<long long>(f.wins10),
                                           static_cast<long long>(f.appearances))});
  }
  chart.y_max = 100;
  return chart;
}

Chart power_line(const DashboardModel& m) {
  Chart chart = new_chart(Chart::Kind::LINE, "Board power by round: the cohort median within the listed species' medians",
                          "power", false);
  chart.x_label = "round";
  const ScopedTables& t = m.tables();
  // Starting at 1 keeps the y axis from collapsing to zero height when no round adds a mark.
  double top = 1;
  for (const auto& [round, cohort] : t.power_cohorts) {
    if (cohort.median <= 0) continue;
    // The band starts at the cohort median and can only widen, so it always encloses the line.
    // With a median of 120, species medians of 90 and 150 give 90 to 150, while 130 and 150 give
    // 120 to 150.
    double low = cohort.median, high = cohort.median;
    // A round without species figures still gets its mark, with low and high both on the median.
    if (auto s = t.power_species.find(round); s != t.power_species.end())
      for (const auto& [id, p] : s->second.entries())
        if (p.boards >= m.filters.power_min_boards && m.catalog().species_in_set(id, m.filters.set)) {
          low = std::min(low, p.median);
          high = std::max(high, p.median);
        }
    top = std::max(top, high);
    chart.marks.push_back(ChartMark{format("R%lld", static_cast<long long>(round)), static_cast<double>(round),
                                    cohort.median, low, high, Colour::YELLOW,
                                    format("round %lld: %lld boards, cohort median %.1f, species medians %.1f to %.1f",
                                           static_cast<long long>(round), static_cast<long long>(cohort.teams),
                                           cohort.median, low, high)});
  }
  // Leaves a tenth of headroom above the tallest band: a top of 150 gives an axis up to 165.
  chart.y_max = top * 1.1;
  return chart;
}

// Credits plays and wins to the set a species is exclusive to and skips species without one. The
// model's filters are not consulted here.
Chart set_bars(const DashboardModel& m) {
  Chart chart = new_chart(Chart::Kind::BARS, "Battle win rate per set, against the pooled rate", "win rate %", false);
  std::unordered_map<std::string, std::pair<int64_t, int64_t>> per;
  int64_t plays = 0, wins = 0;
  for (const auto& [round, entries] : m.tables().monsters)
    for (const MonsterEntry& e : entries) {
      const std::string owner = m.catalog().exclusive_set(e.species_id);
      if (owner.empty()) continue;
      auto& [p, w] = per[owner];
      p += e.plays;
      w += e.wins;
      plays += e.plays;
      wins += e.wins;
    }
  chart.has_reference = plays > 0;
  // The reference is the pooled rate, weighted by plays: sets with 60 of 100 and 80 of 200 pool to
  // 140 of 300, about 46.7%, so the first is green at 60% and the second red at 40%.
  chart.reference = share(static_cast<double>(wins), static_cast<double>(plays)) * 100.0;
  // Walking the catalog instead of the hash map gives tied bars a defined order. A set below the
  // minimum gets no bar, yet its plays still count in the pooled reference.
  for (const SetInfo& set : m.catalog().sets()) {
    auto hit = per.find(set.id);
    if (hit == per.end() || hit->second.first < SET_STATS_MIN_PLAYS) continue;
    const double rate = share(static_cast<double>(hit->second.second), static_cast<double>(hit->second.first)) * 100.0;
    chart.marks.push_back(ChartMark{set.id, 0, rate, 0, 0, side_of(rate, chart.reference),
                                    format("%s: %.1f%% over %lld slots", set.id.c_str(), rate,
                                           static_cast<long long>(hit->second.first))});
  }
  sort_and_cap(chart);
  return chart;
}

}  // namespace

// A default Chart, with kind NONE, is the answer for a tab without a figure or a model without
// data; callers must check for it before drawing.
Chart chart_for(const DashboardModel& m, Tab tab) {
  if (!m.has_data()) return {};
  const ScopedTables& t = m.tables();
  switch (tab) {
    case Tab::MONSTERS: return monster_bars(m);
    case Tab::TRAINERS: {
      std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> rows;
      for (const auto& [id, f] : t.trainers.entries()) rows.push_back({id, {f.total_wins, f.runs}});
      return win_share_bars("Win share per trainer", rows);
    }
    case Tab::TRINKETS: {
      std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> rows;
      // A tier filter of 0 or below lets each trinket through.
      for (const auto& [id, f] : t.trinkets.entries.entries())
        if (m.filters.trinket_tier <= 0 || m.catalog().trinket_tier(id) == m.filters.trinket_tier)
          rows.push_back({id, {f.total_wins, f.appearances}});
      return win_share_bars("Win share per trinket", rows);
    }
    case Tab::EVENTS: {
      std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> rows;
      for (const auto& [id, f] : t.events.entries()) rows.push_back({id, {f.total_wins, f.appearances}});
      return win_share_bars("Win share of the runs that met each event", rows);
    }
    case Tab::MONSTER_RUNS: return run_scatter(m);
    case Tab::SETS: return set_bars(m);
    case Tab::POWER: return power_line(m);
    case Tab::COMBOS:
    case Tab::OUTLIERS: return {};
  }
  return {};
}

}  // namespace kelvari::dashboard

/*
 * Turns the scoped tables and the two separately fetched answers into the marked-up text of the
 * tabs. A tab first returns a short note if it has nothing to show, then filters its entries into
 * rows of computed figures, sorts them stably and formats them. The rows hold pointers to ids and
 * figures inside the tables, so those must stay unchanged while the text is built. The combos and
 * outliers tabs apply the scope to raw rows themselves, while the others start from tables already
 * merged. Ids from the server are escaped before they join the markup.
 */
#include "dashboard/tabs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "dashboard/report.h"
#include "engine/core/numbers.h"
#include "engine/core/ranged_read.h"

namespace kelvari::dashboard {

namespace {

// A zero whole gives 0 rather than a NaN or an infinity, so callers may pass empty denominators.
double share(double part, double whole) { return whole == 0 ? 0.0 : part / whole; }
double percent(double part, double whole) { return share(part, whole) * 100.0; }
// Converts before dividing, since integer division would turn 3 of 4 into 0 instead of 75.
double percent(int64_t part, int64_t whole) {
  return percent(static_cast<double>(part), static_cast<double>(whole));
}
// `%lld` expects a long long, while int64_t is a plain long on some platforms.
long long ll(int64_t v) { return static_cast<long long>(v); }

std::string lower(std::string_view text) {
  std::string out(text);
  // The detour through unsigned char matters: std::tolower is undefined for the negative values
  // that bytes outside ASCII can have in a signed char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
// An id from the server, ready for marked-up text.
std::string id_text(std::string_view id) { return escape_markup(id); }
// Upper-casing has to come first. Done after escaping it would turn "[lb]" into "[LB]", which the
// parser does not know and would show as it stands.
std::string upper_id(std::string_view id) { return escape_markup(upper(id)); }

// Pads to `width` before escaping, so the column stays as wide as the id.
std::string padded_id(std::string_view id, size_t width) {
  std::string out(id);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return escape_markup(out);
}

template <class Row, class Key>
void sort_descending(std::vector<Row>& rows, Key key) {
  // Stable, so rows with equal figures keep the order in which the server sent them.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) > key(b); });
}

// Sorts descending by the figure the sort list's index names; an index
// outside the list sorts by its first figure.
template <class Row>
void sort_by_index(std::vector<Row>& rows, int index, std::initializer_list<double Row::*> figures) {
  const size_t i = index < 0 || static_cast<size_t>(index) >= figures.size() ? 0 : static_cast<size_t>(index);
  // `figures` lists members of Row in the order of the tab's sort choices: with presence, WAE and
  // slots, index 1 sorts by WAE. The two orders must be changed together.
  const double Row::*figure = *(figures.begin() + i);
  sort_descending(rows, [figure](const Row& r) { return r.*figure; });
}

std::string no_data(const char* what) {
  return format("[color=gray]No %s data available for this version.[/color]", what);
}

// The two lines "Trinket Stats" and "Monster Runs" share under each id.
std::string appearance_lines(const std::string& id, double rate, int64_t appearances, double wins) {
  return format("[b]%s[/b]\n", upper_id(id).c_str()) +
         format("Appearance Rate: [color=%s]%.1f%%[/color] (In %lld runs)\n", pick_colour(rate), rate,
                ll(appearances)) +
         format("Average Wins: [color=%s]%.1f[/color]\n", wins_colour(wins), wins);
}

bool casual_scope(const Filters& f) { return std::string_view(scope_preset(f.scope).mode) == "casual"; }
std::string casual_text() { return "[color=gray]" + std::string(CASUAL_NOTE) + "[/color]"; }

const char* sign_colour(double delta) { return delta >= 0 ? "green" : "red"; }


}  // namespace

// Accepts a tab's short name or its title in any letter case. Only the input and the titles are
// lowered, so the entries of TAB_NAMES have to be lower case to match. The position found becomes
// the Tab value, so both name lists must follow the order of the enum. `out` is left alone when
// nothing matches.
bool tab_by_name(std::string_view name, Tab& out) {
  const std::string wanted = lower(name);
  for (size_t i = 0; i < TAB_COUNT; ++i)
    if (wanted == TAB_NAMES[i] || wanted == lower(TAB_TITLES[i])) {
      out = static_cast<Tab>(i);
      return true;
    }
  return false;
}

// The lower bounds belong to the better band here and in the next two functions: 33.3 is green,
// 15.0 is white and 14.9 is red.
const char* pick_colour(double rate) { return rate >= 33.3 ? "green" : rate >= 15.0 ? "white" : "red"; }
const char* wins_colour(double wins) { return wins >= 5.0 ? "green" : wins >= 3.0 ? "white" : "red"; }
const char* ten_win_colour(double rate) { return rate >= 20.0 ? "green" : rate >= 5.0 ? "white" : "red"; }

// Adds an effective species count, the inverse of the sum of squared shares. Two species with 50
// plays each give 1 / (0.25 + 0.25) = 2.0, while 90 and 10 give 1 / 0.82, printed as 1.2. One
// dominant species thus pulls the number towards 1 however many others appear. Without a board
// total the note counts slots instead.
std::string diversity_note(const std::vector<int64_t>& plays_per_species, int64_t plays, int64_t boards) {
  std::string note = boards > 0 ? format("%lld boards", ll(boards)) : format("%lld slots", ll(plays));
  if (plays <= 0 || plays_per_species.empty()) return note;
  double sum = 0;
  for (int64_t p : plays_per_species) {
    const double s = static_cast<double>(p) / static_cast<double>(plays);
    sum += s * s;
  }
  if (sum <= 0) return note;
  return format("%s, %.1f effective of %d species", note.c_str(), 1.0 / sum,
                static_cast<int>(plays_per_species.size()));
}

// ---------------------------------------------------------------- Monster Stats

std::string monster_stats_text(const TabInput& in) {
  const ScopedTables& t = in.tables;
  const Filters& f = in.filters;
  // The casual note needs data to be present; before the first fetch the "no data" text below is
  // the answer instead.
  if (casual_scope(f) && in.has_data) return casual_text();
  if (t.monsters.empty()) return no_data("monster");
  const std::string query = lower(f.search);
  struct Row {
    const std::string* id;
    int64_t plays = 0, wins = 0;
    double rate = 0, wae = 0, presence = 0, slots = 0;
  };
  std::string out;
  bool any = false;
  for (const auto& [round, entries] : t.monsters) {
    if (f.round > 0 && round != f.round) continue;
    int64_t plays = 0, wins = 0;
    OrderedTable<int64_t> per_species;
    // This pass runs before any filter, so the baseline win rate and the diversity note describe
    // the whole round and do not move when the user searches or picks a tier.
    for (const MonsterEntry& e : entries) {
      plays = saturating_add(plays, e.plays);
      wins = saturating_add(wins, e.wins);
      int64_t& p = per_species.at(e.species_id);
      p = saturating_add(p, e.plays);
    }
    if (plays == 0) continue;
    const double baseline = percent(wins, plays);
    auto total = t.board_totals.find(round);
    // A round without a totals row has 0 boards; its presence is then printed as n/a and the
    // diversity note falls back to slots.
    const int64_t boards = total == t.board_totals.end() ? 0 : total->second;

    // Merges the entries that pass by species, so with no level chosen the levels of one species
    // become a single row.
    OrderedTable<Row> passing;
    for (const MonsterEntry& e : entries) {
      // An exact match rather than an added option: with the filter on, only shiny entries remain,
      // and with it off, only the others.
      if (e.shiny != f.shiny) continue;
      if (f.level != 0 && e.level != f.level) continue;
      if (!query.empty() && lower(e.species_id).find(query) == std::string::npos) continue;
      if (f.tier != 0 && in.catalog.species_tier(e.species_id) != f.tier) continue;
      if (!in.catalog.species_in_set(e.species_id, f.set)) continue;
      Row& row = passing.at(e.species_id);
      row.plays = saturating_add(row.plays, e.plays);
      row.wins = saturating_add(row.wins, e.wins);
    }
    std::vector<Row> rows;
    for (const auto& [id, row] : passing.entries()) {
      // Tested after the merge, so several levels that are each too thin can still pass together.
      if (row.plays < MIN_SPECIES_PLAYS) continue;
      // The table hands out read-only entries, so the figures are filled in on a copy. Its id
      // points into `passing`, which lives until the end of this round's turn, as `rows` does.
      Row r = row;
      r.id = &id;
      r.rate = percent(r.wins, r.plays);
      // A difference in percentage points: a species winning 55% in a round that averages 50% gets
      // +5.0.
      r.wae = r.rate - baseline;
      r.presence = boards > 0 ? percent(r.plays, boards) : 0.0;
      // A copy of the play count as a double, because the sort list takes only members of that
      // type.
      r.slots = static_cast<double>(r.plays);
      rows.push_back(r);
    }
    // Leaves out the heading too, so a filter that matches in one round does not print empty
    // sections for the others.
    if (rows.empty()) continue;
    sort_by_index(rows, f.sort, {&Row::presence, &Row::wae, &Row::slots});
    std::vector<int64_t> species_plays;
    for (const auto& [id, p] : per_species.entries()) species_plays.push_back(p);
    out += format("\n[b][color=yellow]--- ROUND %lld ---[/color][/b] [color=gray](%s, avg win %.1f%%)[/color]\n",
                  ll(round), diversity_note(species_plays, plays, boards).c_str(), baseline);
    for (const Row& r : rows) {
      const std::string lead = boards > 0 ? format("%5.1f%%", r.presence) : std::string("  n/a");
      out += format("%s | %s [color=gray](n=%lld, WR %.1f%%, WAE [/color][color=%s]%+.1f[/color][color=gray])[/color]\n",
                    lead.c_str(), id_text(*r.id).c_str(), ll(r.plays), r.rate, sign_colour(r.wae), r.wae);
    }
    any = true;
  }
  if (!any) return "[color=gray]No matches found for the current filters.[/color]";
  return out;
}

// ---------------------------------------------------------------- Trainer Stats

std::string trainer_stats_text(const TabInput& in) {
  const auto& trainers = in.tables.trainers;
  if (trainers.empty()) return no_data("trainer");
  struct Row {
    const std::string* id;
    const TrainerFigures* f;
    double pick, wins, ten;
  };
  std::vector<Row> rows;
  // The pick rate is measured against offers, the other two figures against runs. A trainer
  // offered 200 times and picked 50 has 25.0%; 420 wins over 100 runs average 4.2.
  for (const auto& [id, f] : trainers.entries())
    rows.push_back(Row{&id, &f, percent(f.picked, f.offered),
                       share(static_cast<double>(f.total_wins), static_cast<double>(f.runs)),
                       percent(f.wins10, f.runs)});
  sort_by_index(rows, in.filters.trainer_sort, {&Row::pick, &Row::wins, &Row::ten});
  std::string out = "\n";
  for (const Row& r : rows) {
    out += format("[b]%s[/b]\n", upper_id(*r.id).c_str());
    out += format("Pick Rate: [color=%s]%.1f%%[/color] (Offered %lld times)\n", pick_colour(r.pick), r.pick,
                  ll(r.f->offered));
    out += format("Average Wins: [color=%s]%.1f[/color] (Played %lld runs)\n", wins_colour(r.wins), r.wins,
                  ll(r.f->runs));
    out += format("10-Win Rate: [color=%s]%.1f%%[/color] (%lld of %lld runs)\n\n", ten_win_colour(r.ten), r.ten,
                  ll(r.f->wins10), ll(r.f->runs));
  }
  return out;
}

// ---------------------------------------------------------------- Trinket Stats

std::string trinket_stats_text(const TabInput& in) {
  const RunTable& table = in.tables.trinkets;
  if (table.entries.empty()) return no_data("trinket");
  struct Row {
    const std::string* id;
    const RunFigures* f;
    double rate, wins;
  };
  std::vector<Row> rows;
  for (const auto& [id, f] : table.entries.entries()) {
    // Narrows the rows but not `total_runs`, so a trinket's appearance rate is the same under any
    // tier filter. If no trinket passes, the text is just the line with the sampled runs.
    if (in.filters.trinket_tier > 0 && in.catalog.trinket_tier(id) != in.filters.trinket_tier) continue;
    // The rate is taken over all sampled runs, the wins over the runs the trinket appeared in. For
    // 30 appearances in 200 runs with 120 wins, that is 15.0% and 4.0.
    rows.push_back(Row{&id, &f, percent(f.appearances, table.total_runs),
                       share(static_cast<double>(f.total_wins), static_cast<double>(f.appearances))});
  }
  sort_by_index(rows, in.filters.trinket_sort, {&Row::rate, &Row::wins});
  std::string out = format("\n[color=gray]Total runs sampled: %lld[/color]\n\n", ll(table.total_runs));
  for (const Row& r : rows) out += appearance_lines(*r.id, r.rate, r.f->appearances, r.wins) + "\n";
  return out;
}

// ---------------------------------------------------------------- Event Stats

std::string event_stats_text(const TabInput& in) {
  const auto& events = in.tables.events;
  if (events.empty()) return no_data("event");
  struct Row {
    const std::string* id;
    const EventFigures* f;
    double wins, ten, appearances;
  };
  std::vector<Row> rows;
  // Appearances are kept a second time as a double so that they can serve as a sort figure. An
  // event known only from its options has 0 appearances, and share() turns its averages into 0.
  for (const auto& [id, f] : events.entries())
    rows.push_back(Row{&id, &f, share(static_cast<double>(f.total_wins), static_cast<double>(f.appearances)),
                       percent(f.wins10, f.appearances), static_cast<double>(f.appearances)});
  sort_by_index(rows, in.filters.event_sort, {&Row::wins, &Row::ten, &Row::appearances});
  std::string out;
  for (const Row& r : rows) {
    out += format("[b]%s[/b] [color=gray](%lld appearances)[/color]\n", upper_id(*r.id).c_str(),
                  ll(r.f->appearances));
    out += format("  Overall — Avg Wins: [color=%s]%.1f[/color]  |  10-Win Rate: [color=%s]%.1f%%[/color]\n",
                  wins_colour(r.wins), r.wins, ten_win_colour(r.ten), r.ten);
    for (const auto& [index, o] : r.f->options) {
      // The pick rate is measured against the event's appearances, but the two figures after it
      // against the option's own picks. With 40 appearances, 10 picks and 2 ten-win runs, that
      // gives a 25.0% pick rate and a 20.0% ten-win rate.
      const double pick = percent(o.picks, r.f->appearances);
      const double wins = share(static_cast<double>(o.total_wins), static_cast<double>(o.picks));
      const double ten = percent(o.wins10, o.picks);
      out += format(
          "    Option %lld: Pick [color=%s]%.1f%%[/color] (%lld) | Avg Wins [color=%s]%.1f[/color] | 10-Win "
          "[color=%s]%.1f%%[/color]\n",
          ll(index), pick_colour(pick), pick, ll(o.picks), wins_colour(wins), wins, ten_win_colour(ten), ten);
    }
    out += "\n";
  }
  return out;
}

// ---------------------------------------------------------------- Monster Runs

std::string monster_runs_text(const TabInput& in) {
  const RunTable& table = in.tables.monster_runs;
  if (table.entries.empty()) return no_data("monster run");
  std::map<int, std::pair<int64_t, int64_t>> tiers;  // tier -> (wins10, appearances), before any filter
  // Pools counts rather than averaging rates, so common species weigh more in their tier's
  // baseline. One with 10 ten-win runs in 100 and another with 50 in 300 give 60 / 400 = 15.0%.
  for (const auto& [id, f] : table.entries.entries()) {
    auto& [ten, apps] = tiers[in.catalog.species_tier(id)];
    ten = saturating_add(ten, f.wins10);
    apps = saturating_add(apps, f.appearances);
  }
  const Filters& fl = in.filters;
  const std::string query = lower(fl.run_search);
  struct Row {
    const std::string* id;
    const RunFigures* f;
    int tier;
    double rate, wins, run_win, baseline, wae;
  };
  std::vector<Row> rows;
  for (const auto& [id, f] : table.entries.entries()) {
    const int tier = in.catalog.species_tier(id);
    if (fl.run_tier > 0 && tier != fl.run_tier) continue;
    if (!query.empty() && lower(id).find(query) == std::string::npos) continue;
    if (!in.catalog.species_in_set(id, fl.run_set)) continue;
    // The first loop visited the same entries, so the tier is already in the map and this lookup
    // inserts nothing.
    const auto& [ten, apps] = tiers[tier];
    // The last field starts at 0 because it depends on two of the others; the next statement fills
    // it in. A run-win rate of 18% against a tier baseline of 15% becomes +3.0.
    Row r{&id, &f, tier, percent(f.appearances, table.total_runs),
          share(static_cast<double>(f.total_wins), static_cast<double>(f.appearances)),
          percent(f.wins10, f.appearances), percent(ten, apps), 0};
    r.wae = r.run_win - r.baseline;
    rows.push_back(r);
  }
  if (rows.empty()) return "[color=gray]No matches found for the current filters.[/color]";
  // Four figures, matching the choices of this tab's own sort list; an index beyond them falls
  // back to the appearance rate.
  sort_by_index(rows, fl.run_sort, {&Row::rate, &Row::wins, &Row::run_win, &Row::wae});
  std::string out = format("\n[color=gray]Total runs sampled: %lld[/color]\n\n", ll(table.total_runs));
  for (const Row& r : rows) {
    out += appearance_lines(*r.id, r.rate, r.f->appearances, r.wins);
    out += format("Run-Win Rate: [color=%s]%.1f%%[/color] (%lld of %lld runs)\n", ten_win_colour(r.run_win),
                  r.run_win, ll(r.f->wins10), ll(r.f->appearances));
    out += format("WAE: [color=%s]%+.1f[/color] [color=gray](vs T%d run-win %.1f%%)[/color]\n\n", sign_colour(r.wae),
                  r.wae, r.tier, r.baseline);
  }
  return out;
}

// ---------------------------------------------------------------- Set Stats

namespace {

std::string set_stat_line(const std::string& set_id, int64_t plays, int64_t wins, double pooled) {
  // A thin set shows its slot count but no rate. Its plays and wins are still part of the pooled
  // rate that the other sets are compared with.
  if (plays < SET_STATS_MIN_PLAYS)
    return format("  %s [color=gray]— (%lld slots, below threshold)[/color]\n", padded_id(set_id, 12).c_str(),
                  ll(plays));
  const double rate = percent(wins, plays);
  // In percentage points: 52.0% in a pool of 50.0% prints +2.0.
  const double delta = rate - pooled;
  return format("  %s [b]%.1f%%[/b] [color=gray](%lld slots)[/color]  [color=%s]%+.1f[/color]\n",
                padded_id(set_id, 12).c_str(), rate, ll(plays), sign_colour(delta), delta);
}

}  // namespace

// Credits a monster's plays to the set that the catalog names as its exclusive owner, both overall
// and per round. Everything else is summed as unattributed, so that the text can say how much of
// the data the table covers.
std::string set_stats_text(const TabInput& in) {
  if (casual_scope(in.filters) && in.has_data) return casual_text();
  if (in.tables.monsters.empty()) return no_data("monster");
  const std::vector<SetInfo> sets = in.catalog.sets();
  if (sets.empty()) return "[color=gray]No sets in the database.[/color]";
  // Maps a set id to its position in `sets`. The figure vectors below use the same positions,
  // which is what lets the printing loops walk ids and figures by one index.
  std::unordered_map<std::string, size_t> set_index;
  for (size_t i = 0; i < sets.size(); ++i) set_index.emplace(sets[i].id, i);
  struct Figures {
    int64_t plays = 0, wins = 0;
  };
  std::vector<Figures> overall(sets.size());
  std::map<int64_t, std::vector<Figures>> by_round;
  int64_t unattributed = 0;
  for (const auto& [round, entries] : in.tables.monsters)
    for (const MonsterEntry& e : entries) {
      const std::string owner = in.catalog.exclusive_set(e.species_id);
      // An empty owner skips the lookup. An owner that is not among the listed sets ends up in the
      // same place, as unattributed.
      auto hit = owner.empty() ? set_index.end() : set_index.find(owner);
      if (hit == set_index.end()) {
        unattributed = saturating_add(unattributed, e.plays);
        continue;
      }
      auto& round_figures = by_round[round];
      // The map creates an empty vector when a round is first seen, so it is sized here once, with
      // one slot per set. Rounds without any attributed entry never get a section.
      if (round_figures.empty()) round_figures.resize(sets.size());
      // Adds the same entry to both tables, so the overall figures are the sum of the rounds
      // unless a count saturates.
      for (Figures* f : {&overall[hit->second], &round_figures[hit->second]}) {
        f->plays = saturating_add(f->plays, e.plays);
        f->wins = saturating_add(f->wins, e.wins);
      }
    }
  std::string out =
      "[color=gray]Battle win rate per set, weighted by board slot (see docs/balance-dashboard.md). Global Mode / "
      "MMR scope applies.[/color]\n\n";
  int64_t plays = 0, wins = 0;
  for (const Figures& f : overall) {
    plays = saturating_add(plays, f.plays);
    wins = saturating_add(wins, f.wins);
  }
  // Reached when no species has an exclusive owner or the owned ones have no plays; the tables
  // would otherwise consist of empty sets alone.
  if (plays == 0) return out + "[color=gray]No board slots could be attributed to a set.[/color]";
  const double pooled = percent(wins, plays);
  out += format("[b][color=yellow]--- OVERALL ---[/color][/b] [color=gray](all rounds, pooled %.1f%%)[/color]\n",
                pooled);
  for (size_t i = 0; i < sets.size(); ++i) out += set_stat_line(sets[i].id, overall[i].plays, overall[i].wins, pooled);
  // The share covers both kinds of slot: 800 attributed and 200 not gives 80.0% of 1000.
  const int64_t all = saturating_add(plays, unattributed);
  out += format("[color=gray]%lld of %lld slots attributed (%.1f%%) — the rest are shared or setless species.[/color]\n",
                ll(plays), ll(all), percent(plays, all));
  for (const auto& [round, figures] : by_round) {
    int64_t rp = 0, rw = 0;
    for (const Figures& f : figures) {
      rp = saturating_add(rp, f.plays);
      rw = saturating_add(rw, f.wins);
    }
    // A round can hold attributed entries whose plays are all 0, and it is skipped as there is
    // nothing to pool.
    if (rp <= 0) continue;
    const double round_pooled = percent(rw, rp);
    out += format("\n[b][color=yellow]--- ROUND %lld ---[/color][/b] [color=gray](pooled %.1f%%)[/color]\n", ll(round),
                  round_pooled);
    // Compared with the pooled rate of this round, not the overall one, so a set's difference here
    // can have another sign than in the overall section.
    for (size_t i = 0; i < sets.size(); ++i) out += set_stat_line(sets[i].id, figures[i].plays, figures[i].wins, round_pooled);
  }
  return out;
}

// ---------------------------------------------------------------- Power

std::string power_initial_text() { return "[color=gray]Press Fetch.[/color]"; }

// The order of the checks picks the right explanation: nothing fetched yet, then the route did not
// answer, then a casual scope, then a scope without measured boards. A missing route is therefore
// reported in any scope.
std::string power_text(const TabInput& in) {
  if (!in.has_data) return power_initial_text();
  const Dict* power = dict_get(in.raw, "power");
  // An empty object counts as no answer because fetch_main stores one when the power request
  // fails.
  if (!power || !power->is_object() || power->empty())
    return "[color=gray]The power_stats route did not answer.[/color]\n\n[color=gray]It came after the other five, "
           "so a server built before it answers 404 here: update kelvari_server (docs/balance-dashboard.md). The rest "
           "of the dashboard is unaffected and the numbers on the other tabs are real.[/color]";
  if (casual_scope(in.filters)) return casual_text();
  const ScopedTables& t = in.tables;
  if (t.power_cohorts.empty())
    return "[color=gray]No measured boards in this scope.[/color]\n\n[color=gray]A board's power is measured by the "
           "game when it uploads the board's statistics row; rows without a measurement store 0 and the server "
           "leaves them out. An empty tab on a version you expect data for means no measured board of it has "
           "reached the server yet, not that nothing is strong (docs/balance-dashboard.md).[/color]";
  const Filters& f = in.filters;
  std::string out = format(
      "[color=gray]Median power of the boards a species was on, vs the median of every board in the same round. "
      "Scope: %s. Read this beside Presence on the Monster Stats tab; docs/balance-dashboard.md says what each "
      "quadrant means.[/color]\n",
      scope_preset(f.scope).label);
  struct Row {
    const std::string* id;
    const PowerSpecies* s;
    double delta, rate;
  };
  for (const auto& [round, cohort] : t.power_cohorts) {
    const double m = cohort.median;
    // The median is the divisor of the comparison below, so a round without a positive one cannot
    // be shown.
    if (m <= 0) continue;
    auto species = t.power_species.find(round);
    if (species == t.power_species.end()) continue;
    std::vector<Row> rows;
    for (const auto& [id, s] : species->second.entries()) {
      if (s.boards < f.power_min_boards || !in.catalog.species_in_set(id, f.set)) continue;
      // The distance from the cohort in percent: a species median of 120 against a cohort median
      // of 100 is +20.0, and one of 90 is -10.0.
      rows.push_back(Row{&id, &s, (s.median / m - 1.0) * 100.0, percent(s.wins, s.boards)});
    }
    if (rows.empty()) continue;
    // Choice 1 sorts by the number of boards; any other value sorts by the difference.
    if (f.power_sort == 1)
      sort_descending(rows, [](const Row& r) { return static_cast<double>(r.s->boards); });
    else
      sort_descending(rows, [](const Row& r) { return r.delta; });
    out += format("\n[b][color=yellow]--- ROUND %lld ---[/color][/b] [color=gray](%lld boards, cohort median %.1f)[/color]\n",
                  ll(round), ll(cohort.teams), m);
    for (const Row& r : rows)
      out += format("[color=%s]%+6.1f%%[/color] | %s [color=gray](n=%lld, median %.1f, mean %.1f, WR %.1f%%)[/color]\n",
                    sign_colour(r.delta), r.delta, id_text(*r.id).c_str(), ll(r.s->boards), r.s->median, r.s->mean,
                    r.rate);
  }
  return out;
}

// ---------------------------------------------------------------- Combos

std::string combos_initial_text() {
  return "[color=gray]Press \"Fetch combos\": this tab is not part of the main fetch. See "
         "docs/balance-dashboard.md.[/color]";
}

namespace {
const char* const COMBO_BAND_NAMES[] = {"EARLY (rounds 1-6)", "MID (rounds 7-12)", "LATE (rounds 13+)"};
}

// Works on the fetched answer directly: it sums the totals into bands, sums the pairs by band and
// pair, then compares each pair's mean power with its band's. A missing list is treated as empty,
// whereas a list of the wrong type yields the shape message.
std::string combos_text(const TabInput& in, const Dict& combos) {
  const Dict* pairs_value = dict_get(combos, "pairs");
  const Dict* totals_value = dict_get(combos, "totals");
  // `pairs` and `totals` may refer to this value, so it has to live as long as they do.
  const Dict empty = Dict::array();
  const Dict& pairs = pairs_value ? *pairs_value : empty;
  const Dict& totals = totals_value ? *totals_value : empty;
  if (!combos.is_object() || !pairs.is_array() || !totals.is_array()) return std::string(SHAPE_TEXT);
  if (casual_scope(in.filters)) return casual_text();
  const ScopePreset& scope = scope_preset(in.filters.scope);
  struct Band {
    int64_t boards = 0;
    double power = 0;
  };
  struct Pair {
    int64_t boards = 0, wins = 0;
    double power = 0;
  };
  std::map<int64_t, Band> bands;
  for (const Dict& row : totals) {
    if (!row_in_scope(row, scope)) continue;
    const int64_t teams = read_count(row, "teams");
    if (teams <= 0) continue;
    Band& b = bands[read_count(row, "band")];
    b.boards = saturating_add(b.boards, teams);
    // A sum weighted by teams, since rows of several brackets meet in one band. It becomes a mean
    // only when it is divided by the boards further down.
    b.power += read_real(row, "avg_power") * static_cast<double>(teams);
  }
  std::map<int64_t, OrderedTable<Pair>> band_pairs;
  std::map<std::string, std::pair<std::string, std::string>> labels;
  for (const Dict& row : pairs) {
    if (!row_in_scope(row, scope)) continue;
    const int64_t boards = read_count(row, "boards");
    if (boards <= 0) continue;
    const std::string a = dict_str(row, "id_a"), b = dict_str(row, "id_b");
    // The joined key identifies the pair inside the table. `labels` keeps the two halves beside
    // it, so the key never has to be split again for printing.
    const std::string key = a + '\x1f' + b;
    labels.try_emplace(key, a, b);
    Pair& p = band_pairs[read_count(row, "band")].at(key);
    p.boards = saturating_add(p.boards, boards);
    p.wins = saturating_add(p.wins, read_count(row, "wins"));
    p.power += read_real(row, "avg_power") * static_cast<double>(boards);
  }
  std::string out = format(
      "[color=gray]Pairs (%s) whose boards measure above their band's average, scope %s, min %lld boards per pair. A "
      "pair high here whose halves are unremarkable on the Power tab is the combo case this exists to find.[/color]\n",
      id_text(dict_str(combos, "kind", "species")).c_str(), scope.label, ll(read_count(combos, "min_count")));
  if (bands.empty())
    return out + "\n[color=gray]No measured boards in this scope: the Power tab says why that is expected.[/color]";
  struct Row {
    const std::string* key;
    const Pair* p;
    double mean, delta, rate;
  };
  for (const auto& [band, table] : band_pairs) {
    auto totals_hit = bands.find(band);
    // Pairs in a band without totals have no mean to be compared with and are left out.
    if (totals_hit == bands.end()) continue;
    const double cohort_mean = share(totals_hit->second.power, static_cast<double>(totals_hit->second.boards));
    if (cohort_mean <= 0) continue;
    std::vector<Row> rows;
    for (const auto& [key, p] : table.entries()) {
      const double mean = share(p.power, static_cast<double>(p.boards));
      // With a band mean of 175, a pair whose boards average 210 is at 210 / 175 - 1, printed as
      // +20.0%.
      rows.push_back(Row{&key, &p, mean, (mean / cohort_mean - 1.0) * 100.0, percent(p.wins, p.boards)});
    }
    sort_descending(rows, [](const Row& r) { return r.delta; });
    // Bands 0 to 2 index the name list; any other number is printed as it came.
    const std::string name = band >= 0 && band <= 2 ? COMBO_BAND_NAMES[band] : format("BAND %lld", ll(band));
    out += format("\n[b][color=yellow]--- %s ---[/color][/b] [color=gray](%lld boards, cohort mean %.1f)[/color]\n",
                  name.c_str(), ll(totals_hit->second.boards), cohort_mean);
    for (const Row& r : rows) {
      // Each key in the tables was entered in `labels` in the same pass, so the lookup finds it.
      const auto& [a, b] = labels[*r.key];
      out += format("[color=%s]%+6.1f%%[/color] | %s + %s [color=gray](n=%lld, mean %.1f, WR %.1f%%)[/color]\n",
                    sign_colour(r.delta), r.delta, id_text(a).c_str(), id_text(b).c_str(), ll(r.p->boards), r.mean,
                    r.rate);
    }
  }
  return out;
}

// ---------------------------------------------------------------- Outliers

std::string outliers_initial_text() {
  return "[color=gray]Press \"Fetch outliers\": this tab is not part of the main fetch. See "
         "docs/balance-dashboard.md.[/color]";
}

std::string outliers_failed_text() {
  return "[color=red]Fetch failed.[/color]\n\n[color=gray]A 404 here means the server was built before this route: "
         "update kelvari_server. Every other tab is unaffected.[/color]";
}

// Lists what one board contributes to the tally, as pairs whose second half is empty for the
// single kinds. Species and trinkets are taken once however many slots repeat them, so the tally
// counts boards and not slots. An unknown kind, or a board lacking the needed part, gives an empty
// list.
std::vector<std::pair<std::string, std::string>> outlier_keys(std::string_view kind, const Dict& team) {
  std::vector<std::string> species, trinkets;
  auto add_unique = [](std::vector<std::string>& list, std::string id) {
    if (!id.empty() && std::find(list.begin(), list.end(), id) == list.end()) list.push_back(std::move(id));
  };
  const Dict* board = dict_get(team, "board");
  if (board && board->is_array())
    for (const Dict& slot : *board) add_unique(species, dict_str(slot, "species_id"));
  const Dict* trinket_ids = dict_get(team, "trinket_ids");
  if (trinket_ids && trinket_ids->is_array())
    for (const Dict& id : *trinket_ids) add_unique(trinkets, to_str(id));
  const std::string trainer = dict_str(team, "trainer_id");
  std::vector<std::pair<std::string, std::string>> keys;
  if (kind == "species") {
    for (const std::string& s : species) keys.emplace_back(s, "");
  } else if (kind == "trainer") {
    if (!trainer.empty()) keys.emplace_back(trainer, "");
  } else if (kind == "trinket") {
    for (const std::string& t : trinkets) keys.emplace_back(t, "");
  } else if (kind == "pair_species") {
    // Each pair of distinct species is formed once and put in alphabetical order, so "owl" before
    // "fox" on one board and after it on another give the same key. Five species make ten pairs.
    for (size_t i = 0; i < species.size(); ++i)
      for (size_t j = i + 1; j < species.size(); ++j)
        keys.emplace_back(std::min(species[i], species[j]), std::max(species[i], species[j]));
  } else if (kind == "pair_trainer") {
    if (!trainer.empty())
      for (const std::string& s : species) keys.emplace_back(s, trainer);
  } else if (kind == "pair_trinket") {
    for (const std::string& s : species)
      for (const std::string& t : trinkets) keys.emplace_back(s, t);
  }
  return keys;
}

namespace {

// The type test comes first because the other two read fields of the row. An empty `set` accepts
// every set.
bool record_in_outlier_scope(const Dict& row, const ScopePreset& scope, const std::string& set) {
  return row.is_object() && row_in_scope(row, scope) && (set.empty() || dict_str(row, "set_id") == set);
}

}  // namespace

// Builds the text from top to bottom: the heading, the verdict, the cohorts, the tally of what the
// boards share, and the boards themselves. `fast` switches wording, columns and board order
// between the two selections. The early returns keep the heading, so the reader sees which
// selection an empty result belongs to.
std::string outliers_text(const TabInput& in, const Dict& held) {
  const Dict* boards_value = dict_get(held, "boards");
  const Dict* cohorts_value = dict_get(held, "cohorts");
  const Dict empty = Dict::array();
  const Dict& boards_all = boards_value ? *boards_value : empty;
  const Dict& cohorts_all = cohorts_value ? *cohorts_value : empty;
  if (!held.is_object() || !boards_all.is_array() || !cohorts_all.is_array()) return std::string(SHAPE_TEXT);
  const bool fast = dict_str(held, "selection", "ratio") == "fast_win";
  const double k = static_cast<double>(ranged_whole(dict_get(held, "k_pct"), 130)) / 100.0;
  const double t = static_cast<double>(ranged_whole(dict_get(held, "max_ms"), 3000)) / 1000.0;
  const int64_t g = ranged_whole(dict_get(held, "gate_min_samples"), 100);
  const int64_t last_round = ranged_whole(dict_get(held, "gate_fast_win_max_round"), 9);
  const int64_t measured = read_count(held, "measured");
  const int64_t server_ms = read_count(dict_object(held, "timing"), "total_ms");
  const ScopePreset& scope = scope_preset(in.filters.scope);

  // Pointers into `held`, so the sorts below rearrange these lists and leave the answer itself
  // untouched.
  std::vector<const Dict*> boards, cohorts;
  for (const Dict& row : boards_all)
    if (record_in_outlier_scope(row, scope, in.filters.set)) boards.push_back(&row);
  int64_t judged = 0, over = 0;
  for (const Dict& row : cohorts_all)
    if (record_in_outlier_scope(row, scope, in.filters.set)) {
      cohorts.push_back(&row);
      // Summed over the cohorts in scope, so both numbers follow the scope and set filters, while
      // `measured` is a single figure for the whole answer.
      judged = saturating_add(judged, read_count(row, "n"));
      over = saturating_add(over, read_count(row, "over_boards"));
    }

  std::string out;
  if (fast)
    out += format("[b]Fast wins — won inside %.1fs[/b]\n", t) +
           format("[color=gray]The server reports a fast-win rule for boards at R%lld and below (2.0s), opened up "
                  "here. A board's power divides by max(2.0, duration), so these boards read LOWER than they are "
                  "and the ratio view can miss them: this is where the most extreme boards show up.  (server %lld "
                  "ms)[/color]\n\n",
                  ll(last_round), ll(server_ms));
  else
    out += format("[b]Outlier boards — at or above %.2fx their cohort median[/b]\n", k) +
           format("[color=gray]Threshold 1.3 by default. Cohort = mode + round + MMR bracket + set, pooled across "
                  "versions.  (server %lld ms)[/color]\n\n",
                  ll(server_ms));
  if (casual_scope(in.filters)) return out + casual_text();
  // Nothing measured in the whole answer is told apart from the next case, where boards were
  // measured but no cohort fits this scope.
  if (measured == 0)
    return out +
           "[color=yellow]No measured boards at all.[/color]\n\n[color=gray]The server keeps statistics rows only "
           "for human, ranked, non-endless boards at MMR 1000 or more, and only rows whose board power was "
           "measured count here; the rest store 0 and are left out. It means \"nothing measured yet\", not "
           "\"nothing is strong\" (docs/balance-dashboard.md).[/color]";
  if (cohorts.empty()) {
    if (fast)
      return out + format("[color=yellow]%lld measured board(s), but none of them is a win with a recorded duration "
                          "in this scope.[/color]\n\n[color=gray]A measured row can still lack its battle's "
                          "duration. Losses are excluded on purpose: a fast LOSS says nothing about the loser's "
                          "board.[/color]",
                          ll(measured));
    return out + format("[color=yellow]%lld measured board(s), but no cohort reached the minimum sample count in this "
                        "scope.[/color]\n\n[color=gray]A cohort is one (round, bracket, set), pooled across versions. "
                        "Until several dozen boards land in the same one there is no median worth comparing against: "
                        "lower \"Min cohort\" to look anyway, but treat what comes back as anecdote. The Fast wins "
                        "selection needs no cohort at all and is readable now.[/color]",
                        ll(measured));
  }
  if (over == 0) {
    if (fast)
      out += format("[color=lime][b]No fast wins.[/b][/color]  %lld measured board(s), %lld timed win(s), and none "
                    "inside %.1fs.\n[color=gray]This is the healthy reading. Each cohort's fastest win is listed below "
                    "so the margin is visible rather than implied.[/color]\n\n",
                    ll(measured), ll(judged), t);
    else
      out += format("[color=lime][b]No outliers.[/b][/color]  %lld measured board(s), %lld in cohorts thick enough to "
                    "judge, and none reached %.2fx its median.\n[color=gray]This is the healthy reading. Each cohort's "
                    "strongest board is listed below with its ratio, so the margin is visible rather than "
                    "implied.[/color]\n\n",
                    ll(measured), ll(judged), k);
  } else {
    // The lower limit of 1 keeps the division defined when the cohorts report no judged boards.
    // With 3 of 240 the result is 1.25%.
    const double pct = 100.0 * static_cast<double>(over) / static_cast<double>(std::max<int64_t>(judged, 1));
    if (fast)
      out += format("[color=red][b]%lld win(s) inside %.1fs[/b][/color] of %lld timed win(s) (%.2f%%), from %lld "
                    "measured.\n\n",
                    ll(over), t, ll(judged), pct, ll(measured));
    else
      out += format("[color=red][b]%lld outlier board(s)[/b][/color] of %lld judged (%.2f%%), from %lld measured.\n\n",
                    ll(over), ll(judged), pct, ll(measured));
  }
  if (dict_bool(held, "truncated"))
    out += "[color=yellow]Board list capped: the cohort counts below are still complete.[/color]\n\n";
  if (const int64_t unparsed = read_count(held, "unparsed"); unparsed > 0)
    out += format("[color=yellow]%lld board payload(s) could not be parsed: counted above, but contributing nothing "
                  "to the tally below.[/color]\n\n",
                  ll(unparsed));

  out += fast ? format("[b]Cohorts[/b]  [color=gray](inside %.1fs / timed wins · fastest · peak power)[/color]\n", t)
              : std::string("[b]Cohorts[/b]  [color=gray](over / n · median · strongest board · can the gate "
                            "act?)[/color]\n");
  // Cohorts with the most boards over the line come first, then lower rounds before higher ones.
  // Full ties keep the server's order.
  std::stable_sort(cohorts.begin(), cohorts.end(), [](const Dict* a, const Dict* b) {
    const int64_t oa = read_count(*a, "over_boards"), ob = read_count(*b, "over_boards");
    if (oa != ob) return oa > ob;
    return read_count(*a, "round") < read_count(*b, "round");
  });
  for (const Dict* c : cohorts) {
    // Cohorts with nothing over the line stay in the list, in gray, so their margin can be read.
    const int64_t cover = read_count(*c, "over_boards");
    const char* colour = cover > 0 ? "red" : "gray";
    const std::string mode = id_text(dict_str(*c, "mode"));
    const int64_t bracket = ranged_whole(dict_get(*c, "mmr_bucket"), -1);
    const bool ready = dict_bool(*c, "gate_ready");
    if (fast) {
      out += format("  [color=%s]%2lld/%-4lld[/color]  R%-2lld  %s  bracket %lld  fastest %.1fs  peak power %.0f", colour,
                    ll(cover), ll(read_count(*c, "n")), ll(read_count(*c, "round")), mode.c_str(), ll(bracket),
                    read_real(*c, "fastest_sec"), read_real(*c, "max_power"));
      // The note appears only where boards were found and the cohort is not marked ready, and it
      // names the last round taken from the answer.
      if (cover > 0 && !ready)
        out += format("  [color=yellow]past the fast-win rule (R>%lld): the gate's ramp would judge it[/color]",
                      ll(last_round));
    } else {
      const double median = read_real(*c, "median_power"), peak = read_real(*c, "max_power");
      // The factor in brackets is peak over median, so 300 against 200 reads x1.50; a median of 0
      // prints x0.00 instead of dividing.
      out += format("  [color=%s]%2lld/%-4lld[/color]  R%-2lld  %s  bracket %lld  median %.0f  peak %.0f (x%.2f)", colour,
                    ll(cover), ll(read_count(*c, "n")), ll(read_count(*c, "round")), mode.c_str(), ll(bracket), median,
                    peak, median > 0 ? peak / median : 0.0);
      // Shows the samples held against the number needed, for example 40/100.
      if (!ready) out += format("  [color=yellow]gate blind (%lld/%lld)[/color]", ll(read_count(*c, "n")), ll(g));
    }
    out += "\n";
  }
  out += "\n";
  // Cohorts may be present without a listed board, in which case the tally and the list below have
  // no content.
  if (boards.empty()) return out;

  // Clamped before it is used as an index into OUTLIER_KINDS, so a stray filter value picks the
  // nearest kind.
  const size_t kind_index = static_cast<size_t>(std::clamp(in.filters.outlier_kind, 0, 5));
  struct Tally {
    int64_t count = 0, won = 0;
    std::string label;
  };
  OrderedTable<Tally> tally;
  for (const Dict* b : boards) {
    const Dict* team = dict_get(*b, "team_data");
    // A board without readable team data adds nothing to the tally, yet it still counts in the
    // number of boards by which the shares are divided.
    if (!team || !team->is_object()) continue;
    const bool won = dict_bool(*b, "won");
    for (auto& [first, second] : outlier_keys(OUTLIER_KINDS[kind_index], *team)) {
      Tally& entry = tally.at(first + std::string(OUTLIER_KEY_SEP) + second);
      // The label is set on the first sighting only. The table key keeps its separator even for
      // single kinds, so it is not fit for printing itself.
      if (entry.count == 0) entry.label = second.empty() ? first : first + " + " + second;
      ++entry.count;
      if (won) ++entry.won;
    }
  }
  out += format("[b]What is on those boards[/b]  [color=gray](share of the %lld listed)[/color]\n",
                ll(static_cast<int64_t>(boards.size())));
  if (tally.empty()) {
    out += "  [color=gray]nothing of this kind recorded on them[/color]\n";
  } else {
    std::vector<const Tally*> keys;
    // Points into the tally's entries, which is sound only because nothing is added to the tally
    // after this.
    for (const auto& [key, entry] : tally.entries()) keys.push_back(&entry);
    sort_descending(keys, [](const Tally* e) { return e->count; });
    for (size_t i = 0; i < keys.size() && i < OUTLIER_TALLY_LINES; ++i) {
      const double s = percent(keys[i]->count, static_cast<int64_t>(boards.size()));
      // The share is compared as it is printed, so a line that reads 80.0% is red.
      const double shown = std::round(s * 10.0) / 10.0;
      // With the rounding above, 79.96 counts as 80.0 and is red, whereas 79.94 counts as 79.9 and
      // is yellow.
      const char* colour = shown >= 80.0 ? "red" : shown >= 50.0 ? "yellow" : "gray";
      out += format("  [color=%s]%3lld  %5.1f%%[/color]  %s  [color=gray](%lld won)[/color]\n", colour,
                    ll(keys[i]->count), s, id_text(keys[i]->label).c_str(), ll(keys[i]->won));
    }
    // Tells how many keys the line limit cut off, so a shortened tally is not mistaken for a
    // complete one.
    if (keys.size() > OUTLIER_TALLY_LINES)
      out += format("  [color=gray]... %lld more[/color]\n", ll(static_cast<int64_t>(keys.size() - OUTLIER_TALLY_LINES)));
  }
  out += "\n";

  if (fast) {
    out += "[b]The boards[/b]  [color=gray](fastest first)[/color]\n";
    // Sorts shortest duration first here and largest ratio first in the other branch, which puts
    // the most extreme board on top in both.
    std::stable_sort(boards.begin(), boards.end(),
                     [](const Dict* a, const Dict* b) { return read_real(*a, "duration") < read_real(*b, "duration"); });
  } else {
    out += "[b]The boards[/b]  [color=gray](worst ratio first)[/color]\n";
    std::stable_sort(boards.begin(), boards.end(),
                     [](const Dict* a, const Dict* b) { return read_real(*a, "ratio") > read_real(*b, "ratio"); });
  }
  for (const Dict* b : boards) {
    const char* tag = dict_bool(*b, "won") ? "[color=lime]won[/color]" : "[color=gray]lost[/color]";
    const double duration = read_real(*b, "duration");
    const std::string mode = id_text(dict_str(*b, "mode"));
    const int64_t bracket = ranged_whole(dict_get(*b, "mmr_bucket"), -1);
    if (fast) {
      // Red up to and including 2.0 seconds, yellow for the slower wins that a wider time limit
      // lets in.
      out += format("  [color=%s]%.1fs[/color]  R%-2lld  power %.0f  %s  bracket %lld  %s\n",
                    duration <= 2.0 ? "red" : "yellow", duration, ll(read_count(*b, "round")), read_real(*b, "power"),
                    mode.c_str(), ll(bracket), tag);
    } else {
      // The ratio is taken from the row as the server sent it, not computed from the power and
      // median printed beside it.
      const double ratio = read_real(*b, "ratio");
      out += format("  [color=%s]x%.2f[/color]  R%-2lld  %.0f vs %.0f  %s  bracket %lld  %s  %.1fs\n",
                    ratio >= 2.0 ? "red" : "yellow", ratio, ll(read_count(*b, "round")), read_real(*b, "power"),
                    read_real(*b, "median"), mode.c_str(), ll(bracket), tag, duration);
    }
    const Dict* team = dict_get(*b, "team_data");
    // The question mark stays when the team is missing or its trainer id is not a string.
    std::string trainer = "?";
    std::string species;
    std::vector<std::string> trinkets;
    if (team && team->is_object()) {
      if (const Dict* tr = dict_get(*team, "trainer_id"); tr && tr->is_string()) trainer = tr->get<std::string>();
      const Dict* slots = dict_get(*team, "board");
      if (slots && slots->is_array()) {
        bool first = true;
        // Unlike the tally, this names each slot in board order: two slots of "fox" print it
        // twice, and a slot without a species leaves an empty place between commas.
        for (const Dict& slot : *slots) {
          if (!first) species += ", ";
          first = false;
          species += dict_str(slot, "species_id");
        }
      }
      const Dict* ids = dict_get(*team, "trinket_ids");
      if (ids && ids->is_array())
        for (const Dict& id : *ids) trinkets.push_back(to_str(id));
    }
    // Escaping the joined list in one go works because the separators contain no bracket.
    out += format("        [color=gray]%s[/color]  |  %s\n", id_text(trainer).c_str(), id_text(species).c_str());
    if (!trinkets.empty()) {
      std::string joined;
      for (size_t i = 0; i < trinkets.size(); ++i) joined += (i ? ", " : "") + trinkets[i];
      out += format("        [color=gray]trinkets:[/color] %s\n", id_text(joined).c_str());
    }
  }
  return out;
}

}  // namespace kelvari::dashboard

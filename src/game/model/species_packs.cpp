/*
 * Turns a parsed table into immutable species packs and later draws a few of them. parse() checks
 * the root, the version and the "packs" array, then passes each row through row_problem() and
 * hands only rows without a problem to make_pack(). pick_packs() shuffles its candidates, asks
 * ExactSearch for combinations that hit the wanted tier histogram, and fills greedily when there
 * are none. Both ways keep a set of taken species ids, so that no species is drawn twice.
 */
#include "game/model/species_packs.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "SpeciesPacks";

// Ids, sets and species are read as text whatever their JSON kind.
std::string as_text(const Dict* value) {
  // Absent and null both give "", which row_problem() reports as a missing id or set. Strings are
  // returned raw because to_json() would add quotes. An id of 12 becomes "12" and passes as a pack
  // id.
  if (value == nullptr || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  return to_json(*value);
}

bool declares(const PackSpeciesFacts& facts, const std::string& set_id) {
  return std::find(facts.set_ids.begin(), facts.set_ids.end(), set_id) != facts.set_ids.end();
}

// Places of one tier still open, never negative: wanting 3 with 1 running gives 2, wanting 1 with
// 2 running gives 0.
int missing(const std::map<int, int>& target, const std::map<int, int>& running, int tier) {
  const auto t = target.find(tier);
  const auto r = running.find(tier);
  const int want = t == target.end() ? 0 : t->second;
  const int have = r == running.end() ? 0 : r->second;
  return std::max(want - have, 0);
}

// Histograms are equal when every tier of either side has the same count
// (an absent tier counts as 0).
bool same_histogram(const std::map<int, int>& a, const std::map<int, int>& b) {
  auto count_of = [](const std::map<int, int>& m, int tier) {
    const auto it = m.find(tier);
    return it == m.end() ? 0 : it->second;
  };
  for (const auto& [tier, n] : a)
    if (count_of(b, tier) != n) return false;
  for (const auto& [tier, n] : b)
    if (count_of(a, tier) != n) return false;
  return true;
}

bool shares_species(const SpeciesPack& pack, const std::set<std::string>& taken) {
  return std::any_of(pack.species_ids.begin(), pack.species_ids.end(),
                     [&](const std::string& s) { return taken.count(s) != 0; });
}

// Depth-first enumeration of the combinations whose histogram equals the target.
class ExactSearch {
 public:
  // The order and the target are held by reference and must outlive the search; the taken set is a
  // copy, since walk() edits it.
  ExactSearch(const std::vector<SpeciesPackPtr>& order, int count, const std::map<int, int>& target,
              std::set<std::string> taken)
      : _order(order), _count(count), _target(target), _taken(std::move(taken)) {}

  std::vector<std::vector<SpeciesPackPtr>> run() {
    walk(0);
    return std::move(_found);
  }

 private:
  void walk(size_t start) {
    if (static_cast<int>(_chosen.size()) == _count) {
      if (same_histogram(_histogram, _target)) _found.push_back(_chosen);
      return;
    }
    // Stops once too few packs remain to reach the count. With 10 packs, a count of 3 and 1
    // chosen, 2 are needed, so the last i tried is 8. Recursing from i + 1 keeps the indices
    // rising, so no combination comes up again in another order.
    const size_t still_needed = static_cast<size_t>(_count) - _chosen.size();
    for (size_t i = start; i + still_needed <= _order.size(); ++i) {
      const SpeciesPack& pack = *_order[i];
      if (shares_species(pack, _taken) || overshoots(pack)) continue;
      for (const auto& s : pack.species_ids) _taken.insert(s);
      for (const auto& [tier, n] : pack.tier_counts) _histogram[tier] += n;
      _chosen.push_back(_order[i]);
      walk(i + 1);
      // Undo in full before trying the next pack. Erasing these species is right only because
      // shares_species() showed that none of them was taken before. Histogram entries may stay
      // behind at 0, which same_histogram() treats like absent ones.
      _chosen.pop_back();
      for (const auto& [tier, n] : pack.tier_counts) _histogram[tier] -= n;
      for (const auto& s : pack.species_ids) _taken.erase(s);
    }
  }

  // Tier counts only grow deeper in the walk, so passing the target can't be made good and the
  // branch can be cut. With a target of 3 for tier 2 and 2 chosen, a pack with 2 more makes 4 and
  // is skipped.
  bool overshoots(const SpeciesPack& pack) const {
    for (const auto& [tier, n] : pack.tier_counts) {
      const auto t = _target.find(tier);
      const auto h = _histogram.find(tier);
      const int want = t == _target.end() ? 0 : t->second;
      const int have = h == _histogram.end() ? 0 : h->second;
      if (have + n > want) return true;
    }
    return false;
  }

  const std::vector<SpeciesPackPtr>& _order;
  const int _count;
  const std::map<int, int>& _target;
  std::set<std::string> _taken;
  std::map<int, int> _histogram;
  std::vector<SpeciesPackPtr> _chosen;
  std::vector<std::vector<SpeciesPackPtr>> _found;
};

}  // namespace

bool SpeciesPacks::is_valid_pack_id(std::string_view pack_id) {
  if (pack_id.empty()) return false;
  return std::all_of(pack_id.begin(), pack_id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::string SpeciesPacks::row_problem(const Dict& row, const std::set<std::string>& seen_ids,
                                      const PackSpeciesLookup& species) {
  // The id is settled first because the later messages quote it. Without a lookup function the
  // first listed species is reported as unknown, so no row passes.
  if (!row.is_object()) return "a pack row that is not an object";
  const std::string id = as_text(dict_get(row, "id"));
  if (id.empty()) return "a pack with no id";
  if (!is_valid_pack_id(id)) return format("'%s': a pack id is lowercase snake_case (a-z, 0-9, _)", id.c_str());
  if (seen_ids.count(id) != 0) return format("duplicate pack id '%s'", id.c_str());
  const std::string set_id = as_text(dict_get(row, "set"));
  if (set_id.empty()) return format("'%s': no set", id.c_str());
  const Dict* list = dict_get(row, "species");
  if (list == nullptr || !list->is_array() || list->size() != static_cast<size_t>(PACK_SIZE))
    return format("'%s': a pack holds exactly %d species", id.c_str(), PACK_SIZE);
  std::set<std::string> in_row;
  for (const Dict& entry : *list) {
    const std::string sid = as_text(&entry);
    if (!in_row.insert(sid).second) return format("'%s': '%s' is listed twice", id.c_str(), sid.c_str());
    const std::optional<PackSpeciesFacts> facts = species ? species(sid) : std::nullopt;
    if (!facts) return format("'%s': unknown species '%s'", id.c_str(), sid.c_str());
    if (facts->set_ids.empty()) return format("'%s': '%s' is a setless evolved/shiny form", id.c_str(), sid.c_str());
    if (!declares(*facts, set_id))
      return format("'%s': '%s' does not declare set '%s'", id.c_str(), sid.c_str(), set_id.c_str());
    if (facts->tier > MAX_TIER)
      return format("'%s': '%s' is tier %d (mythicals can't be shopped)", id.c_str(), sid.c_str(), facts->tier);
  }
  return "";
}

SpeciesPackPtr SpeciesPacks::make_pack(const Dict& row, const PackSpeciesLookup& species) {
  // Repeats no check and relies on row_problem() having passed the row. Species of tiers 2, 2 and
  // 3 give tier_counts {2: 2, 3: 1}.
  auto pack = std::make_shared<SpeciesPack>();
  pack->id = as_text(dict_get(row, "id"));
  pack->set_id = as_text(dict_get(row, "set"));
  pack->note = as_text(dict_get(row, "note"));
  for (const Dict& entry : dict_array(row, "species")) {
    pack->species_ids.push_back(as_text(&entry));
    const std::optional<PackSpeciesFacts> facts = species ? species(pack->species_ids.back()) : std::nullopt;
    if (facts) pack->tier_counts[facts->tier] += 1;
  }
  return pack;
}

std::vector<SpeciesPackPtr> SpeciesPacks::parse(const Dict& root, const PackSpeciesLookup& species,
                                                std::vector<std::string>* problems) {
  auto warn = [problems](const std::string& message) {
    log_warning(COMPONENT, message);
    if (problems != nullptr) problems->push_back(std::string(COMPONENT) + ": " + message);
  };
  if (!root.is_object()) {
    warn("the table root is not an object; no packs loaded.");
    return {};
  }
  const Dict* version = dict_get(root, "version");
  const int64_t found_version = version == nullptr ? -1 : to_int(*version, -1);
  if (found_version != SCHEMA_VERSION) {
    const std::string shown = version == nullptr ? "-1" : as_text(version);
    warn(format("unsupported table version %s (want %d); no packs loaded.", shown.c_str(), SCHEMA_VERSION));
    return {};
  }
  const Dict* rows = dict_get(root, "packs");
  if (rows != nullptr && !rows->is_array()) {
    warn("\"packs\" is not an array; no packs loaded.");
    return {};
  }
  std::vector<SpeciesPackPtr> packs;
  // A table without "packs" counts as an empty one, so nothing is logged.
  if (rows == nullptr) return packs;
  std::set<std::string> seen;
  for (const Dict& row : *rows) {
    const std::string problem = row_problem(row, seen, species);
    if (!problem.empty()) {
      warn(format("dropping %s.", problem.c_str()));
      continue;
    }
    packs.push_back(make_pack(row, species));
    // Only accepted ids are remembered: a dropped row doesn't reserve its id, and a later good row
    // may still use it.
    seen.insert(packs.back()->id);
  }
  return packs;
}

std::vector<SpeciesPackPtr> SpeciesPacks::pick_packs(const std::vector<SpeciesPackPtr>& candidates, int count,
                                                     Pcg32* rng, const std::vector<std::string>& taken_species,
                                                     const std::map<int, int>& target_tiers) {
  Pcg32& draw = rng != nullptr ? *rng : unseeded_rng();
  std::vector<SpeciesPackPtr> order;
  // Null candidates are left out here because everything below dereferences the pointers.
  for (const auto& c : candidates)
    if (c) order.push_back(c);
  draw.shuffle(order);
  std::set<std::string> taken(taken_species.begin(), taken_species.end());
  count = std::max(count, 0);

  // Without target tiers and with a count above 0, a pack with any tier count overshoots, so the
  // greedy part below decides.
  auto exact = ExactSearch(order, count, target_tiers, taken).run();
  if (!exact.empty()) return exact[draw.next_u32() % static_cast<uint32_t>(exact.size())];

  std::vector<SpeciesPackPtr> picked;
  std::vector<bool> used(order.size(), false);
  std::map<int, int> running;
  while (static_cast<int>(picked.size()) < count) {
    int best = -1;
    // Starting at -1 lets a pack that scores 0 still win, so picking goes on when no wanted place
    // is left. The strict comparison keeps the first of equals, which the shuffle has made a
    // random one.
    int best_score = -1;
    for (size_t i = 0; i < order.size(); ++i) {
      if (used[i] || shares_species(*order[i], taken)) continue;
      int score = 0;
      // Surplus species earn nothing: with 1 place missing in tier 1 and 4 in tier 2, a pack of
      // two tier 1 and one tier 2 scores 1 + 1 = 2.
      for (const auto& [tier, n] : order[i]->tier_counts) score += std::min(missing(target_tiers, running, tier), n);
      if (score > best_score) {
        best = static_cast<int>(i);
        best_score = score;
      }
    }
    // Each pack left is used or shares a species, so fewer than count are returned.
    if (best < 0) break;
    used[static_cast<size_t>(best)] = true;
    picked.push_back(order[static_cast<size_t>(best)]);
    for (const auto& s : picked.back()->species_ids) taken.insert(s);
    for (const auto& [tier, n] : picked.back()->tier_counts) running[tier] += n;
  }
  return picked;
}

}  // namespace kelvari

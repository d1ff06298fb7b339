#pragma once
// Species packs: fixed groups of three species of one set that content offers to
// runs of other sets (the smuggling trainer, the portal potion). The table is
// validated row by row; the picker chooses packs without shared species whose
// tiers match a wanted histogram, exactly when it can, greedily otherwise.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/random.h"

namespace kelvari {

struct SpeciesPack {
  std::string id;
  std::string set_id;
  std::vector<std::string> species_ids;  // table order
  std::string note;
  std::map<int, int> tier_counts;  // tier -> how many of the pack's species have it
};
using SpeciesPackPtr = std::shared_ptr<const SpeciesPack>;

// What validation needs to know of one species; the database answers it.
struct PackSpeciesFacts {
  int tier = 1;
  std::vector<std::string> set_ids;
};
using PackSpeciesLookup = std::function<std::optional<PackSpeciesFacts>(const std::string& species_id)>;

class SpeciesPacks {
 public:
  static constexpr int SCHEMA_VERSION = 1;
  static constexpr int PACK_SIZE = 3;
  static constexpr int MAX_TIER = 5;

  // The valid packs of a parsed table, in table order; empty when the table as a
  // whole is rejected. Every dropped row is logged with its problem; the
  // logged texts are also appended to `problems` when given.
  static std::vector<SpeciesPackPtr> parse(const Dict& root, const PackSpeciesLookup& species,
                                           std::vector<std::string>* problems = nullptr);

  static bool is_valid_pack_id(std::string_view pack_id);
  // The first problem of a row, or "" for a good row. `seen_ids` holds the ids
  // of the rows accepted so far.
  static std::string row_problem(const Dict& row, const std::set<std::string>& seen_ids,
                                 const PackSpeciesLookup& species);
  // Builds a pack from a good row, counting tiers from the species records.
  static SpeciesPackPtr make_pack(const Dict& row, const PackSpeciesLookup& species);

  // Up to `count` packs of `candidates` without shared or taken species. A
  // combination whose tier histogram equals `target_tiers` exactly is preferred;
  // otherwise packs are taken greedily by how many missing tier places they
  // fill. `rng` may be null (the unseeded generator is used then).
  static std::vector<SpeciesPackPtr> pick_packs(const std::vector<SpeciesPackPtr>& candidates, int count, Pcg32* rng,
                                                const std::vector<std::string>& taken_species = {},
                                                const std::map<int, int>& target_tiers = {});
};

}  // namespace kelvari

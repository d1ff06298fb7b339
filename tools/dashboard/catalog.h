#pragma once
// What the dashboard needs of the content database: the sets in their order,
// which sets a species belongs to, its base form and tier, a trinket's tier.
// The tool answers from the game's own database; tests hand a few records.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvari {
class GameDatabase;
}

namespace kelvari::dashboard {

struct SetInfo {
  std::string id;
  int display_order = 0;
  bool hidden = false;
};

struct SpeciesInfo {
  std::vector<std::string> sets;
  std::string base_id;  // the unevolved form; the id itself for a base form
  int tier = 0;
};

class Catalog {
 public:
  virtual ~Catalog() = default;
  // In set order: display order, then id.
  virtual std::vector<SetInfo> sets() const = 0;
  virtual std::optional<SpeciesInfo> species(std::string_view id) const = 0;
  // 0 when the database does not know the trinket.
  virtual int trinket_tier(std::string_view id) const = 0;

  int species_tier(std::string_view id) const;
  // The one set that owns the species (through its base form when the form
  // itself has none); "" for none or several.
  std::string exclusive_set(std::string_view id) const;
  // Every species is in the set ""; else the form's own sets, then its base's.
  bool species_in_set(std::string_view id, std::string_view set_id) const;

 private:
  mutable std::unordered_map<std::string, std::string> _exclusive;
};

// Sorts sets into the dashboard's order.
void sort_sets(std::vector<SetInfo>& sets);

// The items of a set drop-down, (text, value): "All Sets" with "" first, then
// every set in set order, a hidden one marked " (hidden)".
std::vector<std::pair<std::string, std::string>> set_choices(const Catalog& catalog);

// A catalog of records handed in, for tests and fixtures.
class TableCatalog final : public Catalog {
 public:
  std::vector<SetInfo> set_list;
  std::map<std::string, SpeciesInfo, std::less<>> species_table;
  std::map<std::string, int, std::less<>> trinket_tiers;

  std::vector<SetInfo> sets() const override;
  std::optional<SpeciesInfo> species(std::string_view id) const override;
  int trinket_tier(std::string_view id) const override;
};

// The game's content database.
std::unique_ptr<Catalog> database_catalog(const GameDatabase& db);

}  // namespace kelvari::dashboard

#pragma once
// The lookups a creature needs of the loaded content: species, types and
// keywords by id and the list of types. The game database implements it and installs itself
// as the current catalog; tests install a small one of their own.

#include <string_view>
#include <vector>

#include "game/records/keyword_record.h"
#include "game/records/species_record.h"
#include "game/records/trinket_record.h"
#include "game/records/type_record.h"

namespace kelvari {

class MonsterCatalog {
 public:
  virtual ~MonsterCatalog() = default;

  // nullptr when no record has that id.
  virtual SpeciesRef get_species_by_id(std::string_view id) const = 0;
  virtual TypeRef get_type_by_id(std::string_view id) const = 0;
  // Every type record, in load order (the special "all" and "null" included).
  virtual std::vector<TypeRef> get_all_types() const = 0;
  // Descriptions colour keyword names; a catalog without keywords answers nullptr.
  virtual KeywordRef get_keyword_by_id(std::string_view) const { return nullptr; }
  // Event options check the trinkets they name; a catalog without trinkets answers nullptr.
  virtual TrinketRef get_trinket_by_id(std::string_view) const { return nullptr; }

  // The installed catalog, or nullptr before the content is loaded.
  static MonsterCatalog* current();
  static void set_current(MonsterCatalog* catalog);
};

// Installs a catalog for the lifetime of the guard, restoring the previous one.
class ScopedMonsterCatalog {
 public:
  explicit ScopedMonsterCatalog(MonsterCatalog* catalog) : _previous(MonsterCatalog::current()) {
    MonsterCatalog::set_current(catalog);
  }
  ~ScopedMonsterCatalog() { MonsterCatalog::set_current(_previous); }
  ScopedMonsterCatalog(const ScopedMonsterCatalog&) = delete;
  ScopedMonsterCatalog& operator=(const ScopedMonsterCatalog&) = delete;

 private:
  MonsterCatalog* _previous;
};

}  // namespace kelvari

#pragma once
// Translation: one JSON table per locale under content/translations/<locale>.json
// (plus any per-area tables under content/translations/<locale>/),
// a flat object of key -> text. Texts hold named placeholders "{name}".
// A missing key falls back to English, then to the key itself, with one warning
// per key.

#include <array>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/files.h"
#include "engine/core/signal.h"

namespace kelvari {

inline constexpr std::array<std::string_view, 11> SUPPORTED_LOCALES = {"en", "zh_CN", "zh_TW", "ja",    "de",    "fr",
                                                                       "it", "ko",    "pt_BR", "es_ES", "es_419"};

// The plural categories of whole counts (the CLDR cardinal rules): English and
// German tell one from other; Spanish, Italian, French and Portuguese add many
// for whole millions ("1 000 000 de pièces"); Brazilian Portuguese and French
// count 0 as one too; Russian and Polish have one, few and many; Japanese,
// Korean and Chinese have the one form other.
enum class PluralCategory { ONE, FEW, MANY, OTHER };
std::string_view plural_category_name(PluralCategory category);
// The category of `count` in a locale ("ru" and "pl" as well as the game's own).
PluralCategory plural_category(std::string_view locale, int64_t count);
// Every category a locale's counts can fall in, in the order ONE, FEW, MANY, OTHER.
std::vector<PluralCategory> plural_categories(std::string_view locale);

class Translation {
 public:
  static Translation& instance();

  // Loads every supported locale's table from `dir` (content/translations by default).
  void load(const fs::path& dir = content_path("translations"));
  // Adds or replaces keys of a locale (tests, packs).
  void add_table(std::string_view locale, const Dict& table);
  void clear();

  // "pt-BR" and "pt_BR" name the same locale; an unknown locale becomes "en".
  static std::string normalize_locale(std::string_view locale);
  void set_locale(std::string_view locale);
  const std::string& locale() const { return _locale; }
  Signal<std::string> locale_changed;

  bool has_key(std::string_view key, std::string_view locale = {}) const;
  std::string tr(std::string_view key) const;
  std::string tr(std::string_view key, const Dict& args) const;
  // A text that shows a count: "<key>.<category>" of the count's category,
  // else "<key>.other", in the locale and then in English; else the plain key.
  // `args` gets "count" when it has none.
  std::string tr_count(std::string_view key, int64_t count, const Dict& args = Dict::object()) const;
  // The raw table of a locale (the content checker reads them).
  const Dict& table(std::string_view locale) const;

 private:
  std::unordered_map<std::string, Dict> _tables;
  std::string _locale = "en";
  mutable std::set<std::string, std::less<>> _warned;
};

// Fills "{name}" placeholders from `args` (numbers are written without a
// trailing ".0"); unknown placeholders stay as they are.
std::string fill_placeholders(std::string_view text, const Dict& args);

inline std::string tr(std::string_view key) { return Translation::instance().tr(key); }
inline std::string tr(std::string_view key, const Dict& args) { return Translation::instance().tr(key, args); }
inline std::string tr_count(std::string_view key, int64_t count, const Dict& args = Dict::object()) {
  return Translation::instance().tr_count(key, count, args);
}

}  // namespace kelvari

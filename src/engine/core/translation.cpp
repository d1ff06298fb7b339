/*
 * Keeps one flat table of texts per locale and turns a key into display text: the current locale
 * is tried, then English, then the key itself stands in, and placeholders are filled last. Tables
 * are stored and looked up under the result of `normalize_locale`, so any spelling it accepts
 * reaches the same table. Counted texts first choose a plural category from the locale and number,
 * then go through the same fallbacks.
 */
#include "engine/core/translation.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"

namespace kelvari {

Translation& Translation::instance() {
  static Translation t;
  return t;
}

void Translation::load(const fs::path& dir) {
  for (std::string_view loc : SUPPORTED_LOCALES) {
    // The main table first, then the per-area tables of <locale>/ in path
    // order, so content can keep its texts beside itself in separate files.
    std::vector<fs::path> files;
    const fs::path main_file = dir / (std::string(loc) + ".json");
    std::error_code ec;
    if (fs::exists(main_file, ec)) files.push_back(main_file);
    // Files are merged in this order, so a key found in both takes its text from the per-area
    // table. Tables already held are not emptied first.
    for (const fs::path& extra : list_files_sorted(dir / std::string(loc), ".json")) files.push_back(extra);
    for (const fs::path& file : files) {
      Dict table;
      if (!read_json_file(file, table, "Translation") || !table.is_object()) {
        log_warning("Translation", "cannot read table " + file.string());
        // Only this file is lost; the locale's other files still load.
        continue;
      }
      add_table(loc, table);
    }
  }
}

void Translation::add_table(std::string_view locale, const Dict& table) {
  // An unsupported name normalizes to "en", so adding a table for "ru" writes into the English
  // one.
  Dict& t = _tables[normalize_locale(locale)];
  if (!t.is_object()) t = Dict::object();
  // Values that are not strings are dropped here, which lets the lookups call `get<std::string>`
  // without checking.
  for (auto it = table.begin(); it != table.end(); ++it)
    if (it.value().is_string()) t[it.key()] = it.value();
}

void Translation::clear() {
  _tables.clear();
  _warned.clear();
  // Set directly, so listeners of `locale_changed` are not told.
  _locale = "en";
}

std::string Translation::normalize_locale(std::string_view locale) {
  std::string l(locale);
  for (char& c : l)
    if (c == '-') c = '_';
  // The match is exact, case included: "pt-BR" becomes "pt_BR", but a bare "pt" gives "en".
  for (std::string_view known : SUPPORTED_LOCALES)
    if (l == known) return l;
  return "en";
}

void Translation::set_locale(std::string_view locale) {
  const std::string l = normalize_locale(locale);
  if (l == _locale) return;
  // Stored before the signal goes out, so a listener that calls `tr` already gets the new
  // language.
  _locale = l;
  locale_changed.emit(_locale);
}

const Dict& Translation::table(std::string_view locale) const {
  // Static, because the function returns a reference that must outlive the call.
  static const Dict empty = Dict::object();
  const auto it = _tables.find(normalize_locale(locale));
  return it == _tables.end() ? empty : it->second;
}

bool Translation::has_key(std::string_view key, std::string_view locale) const {
  return dict_has(table(locale.empty() ? std::string_view(_locale) : locale), key);
}

std::string Translation::tr(std::string_view key) const {
  if (const Dict* v = dict_get(table(_locale), key)) return v->get<std::string>();
  if (const Dict* v = dict_get(table("en"), key)) return v->get<std::string>();
  if (_warned.find(key) == _warned.end()) {
    _warned.emplace(key);
    log_warning("Translation", "missing key '" + std::string(key) + "'");
  }
  return std::string(key);
}

std::string Translation::tr(std::string_view key, const Dict& args) const { return fill_placeholders(tr(key), args); }

std::string_view plural_category_name(PluralCategory category) {
  switch (category) {
    case PluralCategory::ONE:
      return "one";
    case PluralCategory::FEW:
      return "few";
    case PluralCategory::MANY:
      return "many";
    case PluralCategory::OTHER:
      return "other";
  }
  return "other";
}

PluralCategory plural_category(std::string_view locale, int64_t count) {
  // "es_419" gives "es"; without a separator the whole name is kept.
  const std::string_view language = locale.substr(0, locale.find_first_of("_-"));
  // The rules read the absolute value; the sign never changes the form.
  const uint64_t n = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  const uint64_t last = n % 10;
  const uint64_t last_two = n % 100;
  // 22 and 104 qualify, while 12 and 112 do not, since their last two digits fall in 12 to 14.
  const bool few_ending = last >= 2 && last <= 4 && !(last_two >= 12 && last_two <= 14);
  if (language == "ru") {
    // 1, 21 and 101 are ONE; 11 and 111 fall through to MANY.
    if (last == 1 && last_two != 11) return PluralCategory::ONE;
    return few_ending ? PluralCategory::FEW : PluralCategory::MANY;
  }
  if (language == "pl") {
    // Polish gives ONE to exactly 1, so 21 is MANY here.
    if (n == 1) return PluralCategory::ONE;
    return few_ending ? PluralCategory::FEW : PluralCategory::MANY;
  }
  if (language == "ja" || language == "ko" || language == "zh") return PluralCategory::OTHER;
  const bool romance = language == "fr" || language == "es" || language == "it" || language == "pt";
  // Brazilian Portuguese and French: 0 and 1 take the singular (European
  // Portuguese keeps 0 plural).
  const bool zero_is_one = language == "fr" || locale == "pt_BR" || locale == "pt-BR";
  if (n == 1 || (n == 0 && zero_is_one)) return PluralCategory::ONE;
  // 2000000 is MANY and 1500000 is OTHER. Zero also divides evenly, so it is excluded by hand.
  if (romance && n != 0 && n % 1000000 == 0) return PluralCategory::MANY;
  return PluralCategory::OTHER;
}

std::vector<PluralCategory> plural_categories(std::string_view locale) {
  // Each rule above reaches its categories within the first two million counts,
  // and every one but OTHER already among 0..30 and 1 000 000.
  std::vector<PluralCategory> out;
  for (const int64_t probe : {0, 1, 2, 3, 5, 11, 21, 22, 25, 101, 1000000}) {
    const PluralCategory c = plural_category(locale, probe);
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  // Sorts by enum order. Russian probes find MANY (0), ONE (1), FEW (2), and callers get ONE, FEW,
  // MANY.
  std::sort(out.begin(), out.end());
  return out;
}

std::string Translation::tr_count(std::string_view key, int64_t count, const Dict& args) const {
  Dict filled = args.is_object() ? args : Dict::object();
  // A caller's own "count" is what gets shown, but the category still comes from the `count`
  // parameter.
  if (!filled.contains("count")) filled["count"] = count;
  const std::string base(key);
  for (const std::string& loc : {_locale, std::string("en")}) {
    const Dict& t = table(loc);
    // The category is worked out anew for each locale: 0 in French looks for ".one", while the
    // English fallback looks for ".other".
    const std::string form = base + "." + std::string(plural_category_name(plural_category(loc, count)));
    if (const Dict* v = dict_get(t, form)) return fill_placeholders(v->get<std::string>(), filled);
    if (const Dict* v = dict_get(t, base + ".other")) return fill_placeholders(v->get<std::string>(), filled);
  }
  return tr(key, filled);
}

// Makes a single pass and never rescans inserted values, so braces inside an argument come out
// literally. With n = 3, "{n} of {max}" becomes "3 of {max}" when `max` is not given.
std::string fill_placeholders(std::string_view text, const Dict& args) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{') {
      const size_t close = text.find('}', i + 1);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(i + 1, close - i - 1);
        if (const Dict* v = dict_get(args, name)) {
          if (v->is_string())
            out += v->get<std::string>();
          else if (v->is_number_integer())
            out += fmt_int(to_int(*v));
          else if (v->is_number_float())
            out += format_real_short(v->get<double>());
          else
            out += to_json(*v);
          i = close + 1;
          continue;
        }
      }
    }
    // An unclosed or unknown "{" is copied alone and scanning goes on right after it, so a
    // placeholder further in is still filled: "{a {n}}" with n = 3 gives "{a 3}".
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace kelvari

#pragma once
// The vocabulary of creature statistics: the sixteen numbered statistics (their
// numbers are part of every saved board, so they never change), the few keyed by
// text, the clamp every additive statistic obeys, cooldown snapping, which
// statistic multiplies which, and the coloured names and modifier texts that
// every description uses. Stateless: constants and pure functions only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelvari {

// A statistic key: one of the numbered statistics or a text key. A text never
// equals a number, even "1" and 1.
class StatKey {
 public:
  StatKey() : _value(0) {}
  StatKey(int number) : _value(number) {}                        // NOLINT: implicit, so Stat::DAMAGE is a key
  StatKey(std::string text) : _value(std::move(text)) {}         // NOLINT
  StatKey(std::string_view text) : _value(std::string(text)) {}  // NOLINT
  StatKey(const char* text) : _value(std::string(text)) {}       // NOLINT

  bool is_number() const { return _value.index() == 0; }
  bool is_text() const { return _value.index() == 1; }
  // The number, or -1 for a text key.
  int number() const { return is_number() ? std::get<0>(_value) : -1; }
  // The text, or "" for a numbered key.
  const std::string& text() const;
  // Decimal text for numbered keys, the text itself otherwise (the saved form).
  std::string to_string() const;

  bool operator==(const StatKey& o) const = default;
  bool operator==(int n) const { return is_number() && std::get<0>(_value) == n; }
  bool operator==(std::string_view t) const { return is_text() && std::get<1>(_value) == t; }

 private:
  std::variant<int, std::string> _value;
};

struct Stat {
  enum : int {
    COOLDOWN = 0,
    DAMAGE = 1,
    HEAL = 2,
    SHIELD = 3,
    BURN = 4,
    POISON = 5,
    SHOCK = 6,
    CAST_CT = 7,
    DAMAGE_MULTIPLIER = 8,
    SHOCK_MULTIPLIER = 9,
    COOLDOWN_SPEED = 10,
    STAT_GAIN_MULTIPLIER = 11,
    SHIELD_MULTIPLIER = 12,
    HEAL_MULTIPLIER = 13,
    POISON_MULTIPLIER = 14,
    BURN_MULTIPLIER = 15,
  };
  static constexpr int COUNT = 16;

  // Text-keyed statistics, kept in the same tables as the numbered ones.
  static constexpr std::string_view BONUS_SELL_VALUE = "bonus_sell_value";
  static constexpr std::string_view COST = "cost";
  static constexpr std::string_view GLOBAL_TARGETING = "stat_global_targeting";

  static constexpr double MAX_STAT_VALUE = 999999999.0;
  static constexpr double COOLDOWN_STEP = 0.1;

  // True for the numbered statistics and the three text keys above.
  static bool is_known_key(const StatKey& stat);
  static bool is_numbered(const StatKey& stat) {
    return stat.is_number() && stat.number() >= 0 && stat.number() < COUNT;
  }

  // NAME_KEYS and COLORS: "" for a key without a name.
  static std::string_view name_key(const StatKey& stat);
  static std::string_view color(const StatKey& stat);
  // OUTPUT_MULTIPLIER_STAT: the multiplier of an output statistic, or -1.
  static int output_multiplier_of(const StatKey& stat);
  // MULTIPLIER_BASE_STAT: the statistic a multiplier (or COOLDOWN_SPEED) applies to, or -1.
  static int multiplier_base_of(const StatKey& stat);

  static double clamp_stat_value(double v);
  static double snap_cooldown(double seconds);
  static bool is_output_multiplier(const StatKey& stat);
  static bool is_percent_bonus(const StatKey& stat);
  static std::string get_colored_stat_name(const StatKey& stat);
  static std::string get_formatted_stat_mod_text(const StatKey& stat, double amount);

  // The six output statistics, in the order casts read them.
  static constexpr std::array<int, 6> OUTPUT_STATS = {DAMAGE, HEAL, SHIELD, BURN, POISON, SHOCK};
};

// An insertion-ordered table from statistic key to value. Sums and saves iterate
// it in the order keys were first written, so two copies of a creature that were
// built alike always add up alike. Numbered keys are found without a search.
class StatMap {
 public:
  using Entry = std::pair<StatKey, double>;

  bool empty() const { return _entries.empty(); }
  size_t size() const { return _entries.size(); }
  void clear();

  bool contains(const StatKey& key) const { return find_index(key) >= 0; }
  // Inline for numbered keys: the stat tables are read and summed throughout
  // every battle tick.
  double get(const StatKey& key, double fallback = 0.0) const {
    const int i = find_index(key);
    return i >= 0 ? _entries[static_cast<size_t>(i)].second : fallback;
  }
  const double* find(const StatKey& key) const {
    const int i = find_index(key);
    return i >= 0 ? &_entries[static_cast<size_t>(i)].second : nullptr;
  }
  // The entry, created with 0 at the end when absent.
  double& at(const StatKey& key) {
    const int i = find_index(key);
    return i >= 0 ? _entries[static_cast<size_t>(i)].second : append(key);
  }
  void set(const StatKey& key, double value) { at(key) = value; }
  void add(const StatKey& key, double amount) { at(key) += amount; }
  bool erase(const StatKey& key);
  // Drops every entry from position n on.
  void truncate(size_t n);
  // The value at a position (0 <= i < size()).
  double& value_at(size_t i) { return _entries[i].second; }
  // Replaces every value by f(key, value), keeping the order.
  template <class F>
  void transform_values(F f) {
    for (auto& e : _entries) e.second = f(e.first, e.second);
  }

  std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
  std::vector<Entry>::const_iterator end() const { return _entries.end(); }
  const std::vector<Entry>& entries() const { return _entries; }

  bool operator==(const StatMap& o) const { return _entries == o._entries; }

 private:
  int find_index(const StatKey& key) const {
    return Stat::is_numbered(key) ? _numbered[static_cast<size_t>(key.number())] : find_text_index(key);
  }
  int find_text_index(const StatKey& key) const;
  double& append(const StatKey& key);
  void reindex();

  std::vector<Entry> _entries;
  std::array<int, Stat::COUNT> _numbered{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace kelvari

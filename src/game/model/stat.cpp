/*
 * Answers questions about statistic keys and keeps StatMap's position index right. Names, colours
 * and texts go through named(), which reads the table by number and knows one text key. Two
 * switches map outputs to their multipliers and back, and the percent tests are built on the
 * second. In StatMap, _numbered holds the position of each numbered key in _entries, or -1, so
 * whatever moves entries must rebuild it.
 */
#include "game/model/stat.h"

#include <cmath>

#include "engine/core/numbers.h"
#include "engine/core/translation.h"

namespace kelvari {

namespace {

struct NamedStat {
  std::string_view name_key;
  std::string_view color;
};

// Indexed by statistic number; multipliers have no name.
constexpr std::array<NamedStat, Stat::COUNT> NUMBERED_NAMES = {{
    {"monster.stat.cooldown", "#79aed0"},
    {"monster.stat.damage", "#ef426b"},
    {"monster.stat.heal", "#578ac9"},
    {"monster.stat.shield", "#a47c41"},
    {"monster.stat.burn", "#ed6b3a"},
    {"monster.stat.poison", "#7b57a1"},
    {"monster.stat.shock", "#e7c61c"},
    {"monster.stat.cast_ct", "#7b93c3"},
    {"", ""},
    {"", ""},
    {"monster.stat.cooldown_speed", "#79aed0"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
}};

// The sell bonus colour is stored without '#'; the markup accepts both forms.
constexpr NamedStat SELL_VALUE_NAME = {"monster.stat.sell_value", "e89818"};

const NamedStat* named(const StatKey& stat) {
  if (Stat::is_numbered(stat)) {
    const NamedStat& n = NUMBERED_NAMES[static_cast<size_t>(stat.number())];
    return n.name_key.empty() ? nullptr : &n;
  }
  if (stat == Stat::BONUS_SELL_VALUE) return &SELL_VALUE_NAME;
  return nullptr;
}

}  // namespace

const std::string& StatKey::text() const {
  // text() returns a reference, so the empty string has to outlive the call.
  static const std::string empty;
  return is_text() ? std::get<1>(_value) : empty;
}

std::string StatKey::to_string() const {
  return is_number() ? std::to_string(std::get<0>(_value)) : std::get<1>(_value);
}

bool Stat::is_known_key(const StatKey& stat) {
  return is_numbered(stat) || stat == BONUS_SELL_VALUE || stat == COST || stat == GLOBAL_TARGETING;
}

std::string_view Stat::name_key(const StatKey& stat) {
  const NamedStat* n = named(stat);
  return n ? n->name_key : std::string_view{};
}

std::string_view Stat::color(const StatKey& stat) {
  const NamedStat* n = named(stat);
  return n ? n->color : std::string_view{};
}

int Stat::output_multiplier_of(const StatKey& stat) {
  switch (stat.number()) {
    case DAMAGE:
      return DAMAGE_MULTIPLIER;
    case SHIELD:
      return SHIELD_MULTIPLIER;
    case SHOCK:
      return SHOCK_MULTIPLIER;
    case HEAL:
      return HEAL_MULTIPLIER;
    case POISON:
      return POISON_MULTIPLIER;
    case BURN:
      return BURN_MULTIPLIER;
    default:
      return -1;
  }
}

// Test the result with >= 0, not for truth: COOLDOWN_SPEED maps to COOLDOWN, which is 0. A text
// key has number() -1 and ends in the default.
int Stat::multiplier_base_of(const StatKey& stat) {
  switch (stat.number()) {
    case DAMAGE_MULTIPLIER:
      return DAMAGE;
    case SHIELD_MULTIPLIER:
      return SHIELD;
    case SHOCK_MULTIPLIER:
      return SHOCK;
    case HEAL_MULTIPLIER:
      return HEAL;
    case POISON_MULTIPLIER:
      return POISON;
    case BURN_MULTIPLIER:
      return BURN;
    case COOLDOWN_SPEED:
      return COOLDOWN;
    default:
      return -1;
  }
}

double Stat::clamp_stat_value(double v) { return clampd(v, -MAX_STAT_VALUE, MAX_STAT_VALUE); }

// The qualified name reaches the free function; unqualified, this method would call itself without
// end.
double Stat::snap_cooldown(double seconds) { return kelvari::snap_cooldown(seconds); }

bool Stat::is_output_multiplier(const StatKey& stat) {
  return multiplier_base_of(stat) >= 0 && stat.number() != COOLDOWN_SPEED;
}

bool Stat::is_percent_bonus(const StatKey& stat) { return multiplier_base_of(stat) >= 0; }

std::string Stat::get_colored_stat_name(const StatKey& stat) {
  const NamedStat* n = named(stat);
  // A multiplier has no name of its own: "+150% Shock" names what it multiplies.
  if (!n && is_output_multiplier(stat)) n = named(StatKey(multiplier_base_of(stat)));
  if (!n) return "";
  return format("[color=%s]%s[/color]", std::string(n->color).c_str(), tr(n->name_key).c_str());
}

std::string Stat::get_formatted_stat_mod_text(const StatKey& stat, double amount) {
  const NamedStat* n = named(stat);
  // A multiplier gives no text here, unlike in get_colored_stat_name(), which falls back to the
  // statistic it multiplies.
  if (!n) return "";
  const std::string color(n->color);
  const std::string name = tr(n->name_key);
  const char* sign = amount < 0 ? "-" : "+";
  if (stat == COOLDOWN_SPEED) {
    // Speed is kept as a fraction and shown in whole percent: -0.25 gives the sign "-" and the
    // number 25. The magnitude comes from fabs() because the sign is printed separately.
    const long long pct = static_cast<long long>(round_to_int(std::fabs(amount) * 100.0));
    return format("[color=%s]%s%lld%% %s[/color]", color.c_str(), sign, pct, name.c_str());
  }
  return format("[color=%s]%s%s %s[/color]", color.c_str(), sign, fmt_real1(std::fabs(amount)).c_str(), name.c_str());
}

void StatMap::clear() {
  _entries.clear();
  _numbered.fill(-1);
}

// Also serves numbers outside 0 to 15, which have no slot in _numbered.
int StatMap::find_text_index(const StatKey& key) const {
  for (size_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].first == key) return static_cast<int>(i);
  return -1;
}

double& StatMap::append(const StatKey& key) {
  // The key must be absent, which at() has checked. The size before the insert is the new entry's
  // position: with 3 entries stored, the new one gets 3. The returned reference holds only until
  // the vector next grows or shifts.
  if (Stat::is_numbered(key)) _numbered[static_cast<size_t>(key.number())] = static_cast<int>(_entries.size());
  _entries.emplace_back(key, 0.0);
  return _entries.back().second;
}

bool StatMap::erase(const StatKey& key) {
  const int i = find_index(key);
  if (i < 0) return false;
  _entries.erase(_entries.begin() + i);
  // Entries behind the erased one moved down, so their stored positions are stale: after erasing
  // position 1, the entry from 3 sits at 2.
  reindex();
  return true;
}

void StatMap::truncate(size_t n) {
  if (n >= _entries.size()) return;
  _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(n), _entries.end());
  reindex();
}

void StatMap::reindex() {
  // Without the reset, keys that were just removed would still point at a position.
  _numbered.fill(-1);
  for (size_t i = 0; i < _entries.size(); ++i)
    if (Stat::is_numbered(_entries[i].first))
      _numbered[static_cast<size_t>(_entries[i].first.number())] = static_cast<int>(i);
}

}  // namespace kelvari

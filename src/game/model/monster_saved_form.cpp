// The saved form of a creature. The same reader rebuilds our own saves and the
// boards that other players uploaded, so it trusts nothing: values of the wrong
// kind are dropped, numbers are bounded before any integer conversion, and the
// blackboard's nesting and size are limited.

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/numbers.h"
#include "game/model/monster_catalog.h"
#include "game/model/monster_instance.h"

namespace kelvari {

namespace {

constexpr int MAX_BLACKBOARD_DEPTH = 8;
constexpr int MAX_BLACKBOARD_NODES = 4096;
constexpr size_t MAX_TEXT_LENGTH = 1024;
constexpr size_t MAX_TYPE_IDS = 32;
constexpr size_t MAX_TYPE_ID_LENGTH = 64;

bool is_short_text(const Dict& v, size_t limit) {
  return v.is_string() && v.get_ref<const std::string&>().size() <= limit;
}

bool is_finite_number(const Dict& v) {
  if (!v.is_number()) return false;
  return !v.is_number_float() || std::isfinite(v.get<double>());
}

// A numbered key is written as plain decimal text ("1"), nothing else.
std::optional<int> parse_stat_number(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  if (text.size() == 2 && text[0] == '0') return std::nullopt;
  return std::stoi(text);
}

class BlackboardSanitizer {
 public:
  std::optional<Dict> value(const Dict& v, int depth) {
    if (_budget <= 0) return std::nullopt;
    --_budget;
    if (v.is_null() || v.is_boolean() || v.is_number_integer()) return v;
    if (v.is_number_float()) return std::isfinite(v.get<double>()) ? std::optional<Dict>(v) : std::nullopt;
    if (v.is_string()) return is_short_text(v, MAX_TEXT_LENGTH) ? std::optional<Dict>(v) : std::nullopt;
    if (depth >= MAX_BLACKBOARD_DEPTH) return std::nullopt;
    if (v.is_array()) {
      Dict out = Dict::array();
      for (const Dict& e : v) {
        if (_budget <= 0) break;
        if (auto clean = value(e, depth + 1)) out.push_back(std::move(*clean));
      }
      return out;
    }
    if (v.is_object()) {
      Dict out = Dict::object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (_budget <= 0) break;
        if (it.key().size() > MAX_TEXT_LENGTH) continue;
        if (auto clean = value(*it, depth + 1)) out[it.key()] = std::move(*clean);
      }
      return out;
    }
    return std::nullopt;  // binary and discarded values
  }

 private:
  int _budget = MAX_BLACKBOARD_NODES;
};

// A number within [lo, hi]: the value itself when it already is, else the bound.
std::optional<Dict> bounded_number(const Dict& v, double lo, double hi) {
  if (!is_finite_number(v)) return std::nullopt;
  const double x = to_real(v);
  if (x >= lo && x <= hi) return v;
  return Dict(trunc_to_int(clampd(x, lo, hi)));
}

Dict type_id_list(const Dict& v) {
  Dict out = Dict::array();
  if (!v.is_array()) return out;
  for (const Dict& e : v) {
    if (out.size() >= MAX_TYPE_IDS) break;
    if (!is_short_text(e, MAX_TYPE_ID_LENGTH) || e.get_ref<const std::string&>().empty()) continue;
    if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  }
  return out;
}

std::optional<Dict> buy_charges(const Dict& v) {
  if (!v.is_object()) return std::nullopt;
  Dict out = Dict::object();
  for (auto gate = v.begin(); gate != v.end(); ++gate) {
    if (out.size() >= MAX_TYPE_IDS) break;
    if (gate.key().size() > MAX_TYPE_ID_LENGTH || !gate->is_object()) continue;
    Dict charge = Dict::object();
    Dict stats = Dict::object();
    const Dict* raw_stats = dict_get(*gate, "stats");
    if (raw_stats && raw_stats->is_object())
      for (auto s = raw_stats->begin(); s != raw_stats->end(); ++s) {
        const auto& keys = MonsterInstance::BUY_CHARGE_STAT_KEYS;
        if (std::find(keys.begin(), keys.end(), s.key()) == keys.end()) continue;
        if (auto n = bounded_number(*s, -Stat::MAX_STAT_VALUE, Stat::MAX_STAT_VALUE)) stats[s.key()] = *n;
      }
    if (dict_has(*gate, "stats")) charge["stats"] = std::move(stats);
    if (const Dict* types = dict_get(*gate, "types")) charge["types"] = type_id_list(*types);
    out[gate.key()] = std::move(charge);
  }
  return out;
}

// The blackboard of a saved creature: generic limits for every key, and the
// kind and range each key that the creature itself reads must have.
Dict sanitize_blackboard(const Dict& raw, int max_level) {
  Dict out = Dict::object();
  if (!raw.is_object()) return out;
  BlackboardSanitizer generic;
  for (auto it = raw.begin(); it != raw.end(); ++it) {
    const std::string& key = it.key();
    const Dict& v = *it;
    std::optional<Dict> clean;
    if (key == MonsterInstance::PURCHASE_DISCOUNT_KEY)
      clean = bounded_number(v, -Stat::MAX_STAT_VALUE, 0);
    else if (key == MonsterInstance::SHOP_PENDING_DISCOUNT_KEY)
      clean = bounded_number(v, -Stat::MAX_STAT_VALUE, Stat::MAX_STAT_VALUE);
    else if (key == MonsterInstance::BATTLE_LEVEL_REVERT_KEY)
      clean = bounded_number(v, 1, max_level);
    else if (key == MonsterInstance::GRANTED_TYPE_KEY)
      clean = v.is_array() ? std::optional<Dict>(type_id_list(v)) : std::nullopt;
    else if (key == MonsterInstance::CHEF_TYPE_TAG_KEY || key == MonsterInstance::BATTLE_EVOLUTION_MARK_KEY)
      clean = v.is_boolean() ? std::optional<Dict>(v) : std::nullopt;
    else if (key == MonsterInstance::BATTLE_TRANSFORM_REVERT_KEY)
      clean = is_short_text(v, MAX_TYPE_ID_LENGTH) ? std::optional<Dict>(v) : std::nullopt;
    else if (key == MonsterInstance::PENDING_BUY_CHARGES_KEY)
      clean = buy_charges(v);
    else if (key.size() <= MAX_TEXT_LENGTH)
      clean = generic.value(v, 1);
    if (clean) out[key] = std::move(*clean);
  }
  return out;
}

// Content may keep counters of its own among the permanent buffs, under a
// plain identifier that names no statistic.
constexpr size_t MAX_CONTENT_BUFF_KEYS = 32;
bool is_content_buff_key(const StatKey& key) {
  if (key.is_number()) return false;
  const std::string& name = key.text();
  if (name.empty() || name.size() > MAX_TYPE_ID_LENGTH) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// The permanent table of a saved creature: statistics and content keys, finite
// values bounded to the stat clamp. A positive cast-count buff is dropped when
// the ability locks its cast count, as adding it would have been refused.
StatMap restore_permanent_buffs(const Dict& raw, bool locks_cast_count) {
  StatMap out;
  size_t content_keys = 0;
  auto keep = [&](const StatKey& key, const Dict& v) {
    if (!is_finite_number(v)) return;
    if (!Stat::is_known_key(key)) {
      if (!is_content_buff_key(key) || content_keys >= MAX_CONTENT_BUFF_KEYS) return;
      ++content_keys;
    }
    const double amount = Stat::clamp_stat_value(to_real(v));
    if (key == Stat::CAST_CT && amount > 0 && locks_cast_count) return;
    out.set(key, amount);
  };
  if (raw.is_object()) {
    for (auto it = raw.begin(); it != raw.end(); ++it) {
      const auto number = parse_stat_number(it.key());
      keep(number ? StatKey(*number) : StatKey(it.key()), *it);
    }
  } else if (raw.is_array()) {
    // The older form: entry i is statistic i; zeros and absent entries are skipped.
    const size_t n = std::min<size_t>(raw.size(), Stat::COUNT);
    for (size_t i = 0; i < n; ++i)
      if (is_finite_number(raw[i]) && to_real(raw[i]) != 0.0) keep(StatKey(static_cast<int>(i)), raw[i]);
  }
  return out;
}

}  // namespace

Dict MonsterInstance::serialize() const {
  Dict perm = Dict::object();
  for (const auto& [key, value] : _permanent_buffs) perm[key.to_string()] = value;
  Dict extra = Dict::array();
  for (const auto& t : _extra_types) extra.push_back(t);
  return Dict{{"species_id", data ? data->id : std::string()},
              {"level", level},
              {"is_shiny", is_shiny},
              {"perm_buffs", std::move(perm)},
              {"extra_types", std::move(extra)},
              {"blackboard", blackboard.is_object() ? blackboard : Dict::object()}};
}

MonsterRef MonsterInstance::deserialize(const Dict& dict) {
  const Dict* species_id = dict_get(dict, "species_id");
  if (!species_id || !species_id->is_string()) return nullptr;
  const MonsterCatalog* catalog = MonsterCatalog::current();
  SpeciesRef species = catalog ? catalog->get_species_by_id(species_id->get_ref<const std::string&>()) : nullptr;
  if (!species) return nullptr;

  auto monster = create(std::move(species), dict_bool(dict, "is_shiny", false));
  const int max_level = monster->get_max_level();
  // Bounded before the cut to a whole number: uploaded boards may say anything.
  const double raw_level = dict_real(dict, "level", 1.0);
  monster->level_up(static_cast<int>(trunc_to_int(clampd(raw_level, 1.0, static_cast<double>(max_level)))));

  // Read in place: copying a hostile value would copy its nesting too.
  static const Dict NOTHING;
  const Dict* extra = dict_get(dict, "extra_types");
  for (const Dict& t : type_id_list(extra ? *extra : NOTHING)) monster->add_extra_type(t.get<std::string>());
  const Dict* blackboard = dict_get(dict, "blackboard");
  monster->blackboard = sanitize_blackboard(blackboard ? *blackboard : NOTHING, monster->get_max_level());
  monster->reconcile_granted_types();

  // Restored as saved: going through add_permanent_buff would scale the saved
  // gains again by a saved stat-gain multiplier.
  const Dict* perm = dict_get(dict, "perm_buffs");
  const bool locked = monster->ability_instance && monster->ability_instance->locks_cast_count();
  monster->_permanent_buffs = perm ? restore_permanent_buffs(*perm, locked) : StatMap{};
  monster->_recalculate_all(DEFAULT_BUFF_DELAY);
  return monster;
}

}  // namespace kelvari

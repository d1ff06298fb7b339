/*
 * Converts a profile between its stored map and the in-memory struct. Loading goes field by field:
 * scalars are read with a default, while containers pass through a reader that takes a bounded
 * copy and rebuilds it in the shape the rest of the game expects, dropping entries of the wrong
 * kind. Saving writes the fields back under the same keys, and equality is defined on that saved
 * form plus the one field that is not saved. A new persistent field therefore needs a line in both
 * directions, or it is lost on the next load.
 */
#include "game/profile/user_data.h"

#include "engine/core/dict_limits.h"

namespace kelvari {

namespace {

// Each field of a profile from the backend passes its own bounded copy, so an
// oversized field cannot crowd the others out of one shared budget.
constexpr DictLimits FIELD_LIMITS{.max_depth = 12, .max_nodes = 16384, .max_text = 4096};

// A missing field and one of the wrong kind both come back as an empty container of the wanted
// kind, so the readers can loop over the result without checking it again. The kind is tested
// before the copy, so a mismatched value is never copied.
Dict bounded_field(const Dict& data, std::string_view key, bool want_object) {
  const Dict* raw = dict_get(data, key);
  if (raw == nullptr) return want_object ? Dict::object() : Dict::array();
  if (want_object ? !raw->is_object() : !raw->is_array()) return want_object ? Dict::object() : Dict::array();
  return bounded_copy(*raw, FIELD_LIMITS);
}

// Keeps only entries that are exactly boolean true: {"a": true, "b": false, "c": 1} loads as {"a":
// true}. False flags vanish on load, which changes nothing for flag_set, since an absent key reads
// as false too.
Dict read_flags(const Dict& data, std::string_view key) {
  Dict out = Dict::object();
  // The copy needs a name because items() refers into it. Before C++23, a temporary in the loop
  // header would be destroyed before the first pass.
  const Dict stored = bounded_field(data, key, true);
  for (const auto& [name, value] : stored.items())
    if (value.is_boolean() && value.get<bool>()) out[name] = true;
  return out;
}

// Unlike read_flags, the key alone decides here: {"x": false} loads as {"x": true}. Swapping the
// two readers would drop unlocks stored with another value.
Dict read_key_set(const Dict& data, std::string_view key) {
  Dict out = Dict::object();
  const Dict stored = bounded_field(data, key, true);
  for (const auto& [name, value] : stored.items()) out[name] = true;
  return out;
}

Dict read_dex(const Dict& data) {
  Dict out = Dict::object();
  const Dict stored = bounded_field(data, "dex_achievements", true);
  for (const auto& [id, mark] : stored.items()) {
    if (!mark.is_object()) continue;
    // The mark is rebuilt from its three known keys, so anything else stored beside them is
    // dropped.
    out[id] =
        Dict{{"won", dict_bool(mark, "won")}, {"lv3", dict_bool(mark, "lv3")}, {"shiny", dict_bool(mark, "shiny")}};
  }
  return out;
}

Dict read_trainer_stats(const Dict& data) {
  Dict out = Dict::object();
  const Dict stored = bounded_field(data, "trainer_run_stats", true);
  for (const auto& [id, stats] : stored.items()) {
    if (!stats.is_object()) continue;
    out[id] = Dict{{"won", dict_int32(stats, "won")}, {"played", dict_int32(stats, "played")}};
  }
  return out;
}

// Filters out elements that are not strings but keeps order and duplicates. A list with no usable
// id comes back empty rather than being removed.
Dict read_id_list(const Dict& list) {
  Dict out = Dict::array();
  for (const Dict& id : list)
    if (id.is_string()) out.push_back(id);
  return out;
}

Dict read_offers(const Dict& data) {
  const Dict stored = bounded_field(data, "recent_trainer_offers", true);
  // Starting from the defaults guarantees that both modes are present, and modes other than these
  // two are not carried over.
  Dict out = UserData::default_trainer_offers();
  for (const char* mode : {"casual", "ranked"}) {
    Dict offers = Dict::array();
    for (const Dict& offer : dict_array(stored, mode))
      if (offer.is_array()) offers.push_back(read_id_list(offer));
    // The newest offers are the ones the next offer must avoid.
    while (static_cast<int>(offers.size()) > UserData::TRAINER_OFFER_MEMORY) offers.erase(offers.begin());
    out[mode] = std::move(offers);
  }
  return out;
}

// Empty and non-string ids are removed before the cap is applied, so they cannot push out real
// ones. Of 23 valid ids, the first three are dropped.
Dict read_settled_ids(const Dict& data) {
  Dict ids = Dict::array();
  for (const Dict& id : bounded_field(data, "settled_run_ids", false))
    if (id.is_string() && !id.get<std::string>().empty()) ids.push_back(id);
  // Oldest first: the newest twenty are the ones a replay can still meet.
  while (static_cast<int>(ids.size()) > UserData::SETTLED_RUN_IDS_MAX) ids.erase(ids.begin());
  return ids;
}

Dict read_match_history(const Dict& data) {
  Dict entries = Dict::array();
  for (const Dict& entry : bounded_field(data, "match_history", false)) {
    if (!entry.is_object() || entry.empty()) continue;
    entries.push_back(entry);
    // This list runs newest first, so stopping at the cap keeps the recent entries. The settled
    // ids run the other way and are cut from the front instead.
    if (static_cast<int>(entries.size()) == UserData::MATCH_HISTORY_MAX) break;
  }
  return entries;
}

Dict read_tier_history(const Dict& data) {
  Dict out = Dict::object();
  const Dict stored = bounded_field(data, "season_tier_history", true);
  // The season key and the tier id are kept as stored, with no check against the ladder.
  for (const auto& [season, tier] : stored.items())
    if (tier.is_string()) out[season] = tier;
  return out;
}

}  // namespace

Dict UserData::default_trainer_offers() { return Dict{{"casual", Dict::array()}, {"ranked", Dict::array()}}; }

Dict UserData::empty_dex_mark() { return Dict{{"won", false}, {"lv3", false}, {"shiny", false}}; }

Dict UserData::empty_trainer_stats() { return Dict{{"won", 0}, {"played", 0}}; }

// An absent key, a false value and a non-boolean value all count as not set, which matches what
// read_flags keeps on load.
bool UserData::flag_set(const Dict& flags, std::string_view key) {
  const Dict* v = dict_get(flags, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// Anything that is not an object yields a brand-new profile. The leaderboard position is not read
// here and stays at 0 until something else sets it.
UserData UserData::from_dictionary(const Dict& data) {
  UserData u;
  if (!data.is_object()) return u;
  u.mmr = dict_int32(data, "mmr", DEFAULT_MMR);
  u.ranked_mmr = dict_int32(data, "ranked_mmr", DEFAULT_MMR);
  // Must be read before the offer count below, which falls back to it: a profile with 37 games and
  // no stored count starts at 37 offers shown.
  u.games_played = dict_int32(data, "games_played", 0);
  // Profiles from before the offer count existed had shown one offer per game.
  u.trainer_offers_shown = dict_int32(data, "trainer_offers_shown", u.games_played);
  u.runs_won = dict_int32(data, "runs_won", 0);
  u.display_name = dict_str(data, "display_name");
  u.rank_tier = dict_str(data, "rank_tier", "bronze");
  u.rank_sub = dict_int32(data, "rank_sub", 8);
  u.rank_stars = dict_int32(data, "rank_stars", 0);
  u.tutorial_flags = read_flags(data, "tutorial_flags");
  u.dex_achievements = read_dex(data);
  u.encountered_mythicals = read_flags(data, "encountered_mythicals");
  u.trainer_run_stats = read_trainer_stats(data);
  u.recent_trainer_offers = read_offers(data);
  u.trainer_freshness_baseline = read_flags(data, "trainer_freshness_baseline");
  u.settled_run_ids = read_settled_ids(data);
  u.match_history = read_match_history(data);
  u.season_number = dict_int32(data, "season_number", 0);
  u.unlocked_badge_cases = read_key_set(data, "unlocked_badge_cases");
  u.unseen_badge_cases = read_key_set(data, "unseen_badge_cases");
  u.announced_badge_cases = read_key_set(data, "announced_badge_cases");
  u.equipped_badge_case = dict_str(data, "equipped_badge_case");
  u.pending_season_recap = bounded_field(data, "pending_season_recap", true);
  u.season_tier_history = read_tier_history(data);
  return u;
}

// Leaves out the leaderboard position, which is valid only in memory.
Dict UserData::to_dictionary() const {
  return Dict{
      {"mmr", mmr},
      {"ranked_mmr", ranked_mmr},
      {"games_played", games_played},
      {"trainer_offers_shown", trainer_offers_shown},
      {"runs_won", runs_won},
      {"display_name", display_name},
      {"rank_tier", rank_tier},
      {"rank_sub", rank_sub},
      {"rank_stars", rank_stars},
      {"tutorial_flags", tutorial_flags},
      {"dex_achievements", dex_achievements},
      {"encountered_mythicals", encountered_mythicals},
      {"trainer_run_stats", trainer_run_stats},
      {"recent_trainer_offers", recent_trainer_offers},
      {"trainer_freshness_baseline", trainer_freshness_baseline},
      {"settled_run_ids", settled_run_ids},
      {"match_history", match_history},
      {"season_number", season_number},
      {"unlocked_badge_cases", unlocked_badge_cases},
      {"unseen_badge_cases", unseen_badge_cases},
      {"announced_badge_cases", announced_badge_cases},
      {"equipped_badge_case", equipped_badge_case},
      {"pending_season_recap", pending_season_recap},
      {"season_tier_history", season_tier_history},
  };
}

// Comparing the saved forms means a field added to to_dictionary is compared without a change
// here. The leaderboard position is absent from that form and needs its own test, which runs first
// and spares building both maps when it differs.
bool operator==(const UserData& a, const UserData& b) {
  return a.master_leaderboard_position == b.master_leaderboard_position && a.to_dictionary() == b.to_dictionary();
}

}  // namespace kelvari

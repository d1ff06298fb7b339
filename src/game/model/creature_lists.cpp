/*
 * Converts creature lists to and from saved data and builds the list that shows devoured copies.
 * Position is the slot number throughout, so empty slots are kept as placeholders and not skipped.
 */
#include "game/model/creature_lists.h"

#include <charconv>

#include "game/model/monster_instance.h"

namespace kelvari::utils {

namespace {
// Slot keys are plain decimal numbers; anything else ("01x", "-1", " 2") is dropped.
bool parse_slot_key(const std::string& key, int& out) {
  if (key.empty()) return false;
  const char* end = key.data() + key.size();
  auto [ptr, ec] = std::from_chars(key.data(), end, out);
  // The whole key must be consumed, and a number too large for int fails through ec. Leading zeros
  // pass, so "01" and "1" name the same slot and the later entry wins.
  return ec == std::errc() && ptr == end && out >= 0;
}
}  // namespace

MonsterList with_devoured_copies(const MonsterList& team) {
  MonsterList shown = team;
  for (const MonsterRef& m : team) {
    if (!m) continue;
    Ability* ability = m->get_ability();
    if (ability == nullptr || !ability->has_devoured_copies()) continue;
    // Abilities are given the original team, so copies already placed in the shown list do not
    // affect later reporters.
    for (const auto& [slot, copy] : ability->build_devoured_copies(*m, team)) {
      if (slot < 0 || static_cast<size_t>(slot) >= shown.size() || !copy) continue;
      if (!shown[static_cast<size_t>(slot)]) shown[static_cast<size_t>(slot)] = copy;
    }
  }
  return shown;
}

Dict serialize_monsters(const MonsterList& monsters) {
  Dict out = Dict::array();
  for (const MonsterRef& m : monsters) out.push_back(m ? m->serialize() : Dict::object());
  return out;
}

MonsterList deserialize_monsters(const Dict& monsters, int expected_size) {
  MonsterList out;
  if (monsters.is_array()) {
    for (const Dict& entry : monsters) {
      if (!entry.is_object() || entry.empty())
        out.push_back(nullptr);
      else
        out.push_back(MonsterInstance::deserialize(entry));
    }
  }
  // Padding adds null entries, so input that is not an array still yields expected_size empty
  // slots.
  if (expected_size > 0) out.resize(static_cast<size_t>(expected_size));
  return out;
}

Dict sanitize_collection(const Dict& data, int expected_size) {
  if (data.is_array()) return data;
  if (!data.is_object()) return Dict::array();
  Dict out = Dict::array();
  for (int i = 0; i < expected_size; ++i) out.push_back(Dict::object());
  for (const auto& [key, value] : data.items()) {
    int slot = 0;
    if (parse_slot_key(key, slot) && slot < expected_size) out[static_cast<size_t>(slot)] = value;
  }
  return out;
}

}  // namespace kelvari::utils

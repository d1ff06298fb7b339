#pragma once
// The offline journal of the signed-in account: settlements not yet confirmed
// by the backend, choices made offline and runs given up offline. It sits in
// the account's folder, is read tolerantly (anything malformed reads as
// empty) and is always rewritten whole through a rename, so a crash leaves
// the old journal or the new one, never half of either.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/dict.h"

namespace kelvari {

struct OfflineJournal {
  static constexpr std::string_view FILE_NAME = "offline_journal.json";
  // Whose runs the journal holds: one left at the shared root by another
  // player must not be settled into the next account's profile.
  static constexpr std::string_view OWNER_KEY = "_journal_user_id";

  Dict records = Dict::array();     // run records, oldest first
  Dict overrides = Dict::object();  // "equipped_badge_case" -> skin id
  Dict abandoned = Dict::array();   // run ids

  bool empty() const { return records.empty() && overrides.empty() && abandoned.empty(); }
  bool holds_run(std::string_view run_id) const;
  bool is_abandoned(std::string_view run_id) const;
  // Drops every record of `run_id`; true when one was dropped.
  bool drop_run(std::string_view run_id);

  // Each key of the wrong kind takes its empty value; anything but an object reads as empty.
  static OfflineJournal from_dictionary(const Dict& data);
  Dict to_dictionary(const std::string& owner_id) const;

  // The signed-in account's journal, after adopting one left at the shared root.
  static std::filesystem::path path();
  static OfflineJournal read();
  static OfflineJournal read_from(const std::filesystem::path& file);
  // Stamped with the signed-in user id. False (and a warning) when it did not reach the disk.
  bool write() const;
};

}  // namespace kelvari

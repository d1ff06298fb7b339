/*
 * Builds a throwaway content folder for a test: the constructor lays out the folders and an empty
 * pack list, the static builders return records as plain Dicts, and put writes them to disk. A
 * builder writes nothing itself, so a test can add or spoil fields before it calls put. The tree
 * must be complete before a GameDatabase is loaded from root().
 */
#include "game/database/content_tree.h"

namespace kelvari::testkit {

ContentTree::ContentTree() {
  for (const char* folder :
       {"game/monsters/species_data", "game/items", "game/sets", "game/trainers", "game/trinkets",
        "game/monsters/type_data", "game/events/data", "game/monsters/keywords", "game/badge_cases/data"})
    fs::create_directories(root() / folder);
  put("game/packs/species_packs.json", Dict{{"version", 1}, {"packs", Dict::array()}});
}

void ContentTree::put(const std::string& relative, const Dict& value) { put_text(relative, to_json(value, 2)); }

void ContentTree::put_text(const std::string& relative, const std::string& text) {
  // Tests also write to folders the constructor doesn't make, such as translations/de or art, so
  // the parent is created on each write.
  fs::create_directories((root() / relative).parent_path());
  write_file_atomic(root() / relative, text);
}

Dict ContentTree::set(const std::string& id, int display_order, bool hidden, int unlock_wins) {
  return {{"kind", "set"},
          {"id", id},
          {"name_key", "set." + id + ".name"},
          {"display_order", display_order},
          {"hidden", hidden},
          {"unlock_wins", unlock_wins}};
}

// Sets no name_key, which the checker reports; a test either adds one or filters that problem out.
Dict ContentTree::species(const std::string& id, int tier, std::vector<std::string> sets,
                          std::vector<std::string> types) {
  return {{"kind", "species"}, {"id", id},       {"tier", tier},
          {"sets", sets},      {"types", types}, {"stats", Dict::array({Dict{{"cooldown", 4.0}, {"damage", 2}}})}};
}

Dict ContentTree::trinket(const std::string& id, int tier, std::vector<std::string> sets, bool drawback) {
  return {{"kind", "trinket"}, {"id", id}, {"tier", tier}, {"sets", sets}, {"has_drawback", drawback}};
}

Dict ContentTree::event(const std::string& id, int tier, std::vector<std::string> sets, int min_games) {
  return {{"kind", "event"}, {"id", id}, {"tier", tier}, {"sets", sets}, {"min_games_played", min_games}};
}

Dict ContentTree::trainer(const std::string& id, std::vector<std::string> sets) {
  return {{"kind", "trainer"}, {"id", id}, {"sets", sets}};
}

}  // namespace kelvari::testkit

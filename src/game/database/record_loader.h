#pragma once
// Reading content records from their JSON files (the format is described in
// content/README.md). Each reader checks every field it reads through
// RecordFields and resolves references to other records by id; a reference to
// an id that no record has is reported and left out.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "game/database/record_fields.h"
#include "game/records/badge_case_record.h"
#include "game/records/event_record.h"
#include "game/records/item_record.h"
#include "game/records/keyword_record.h"
#include "game/records/set_record.h"
#include "game/records/species_record.h"
#include "game/records/trainer_record.h"
#include "game/records/trinket_record.h"
#include "game/records/type_record.h"

namespace kelvari {

enum class RecordKind { SPECIES, ITEM, SET, BADGE_CASE, TRAINER, TRINKET, TYPE, EVENT, KEYWORD };

// The "kind" texts of record files: "species", "item", "set", "badge_case",
// "trainer", "trinket", "type", "event", "keyword".
std::optional<RecordKind> parse_record_kind(std::string_view text);
std::string_view record_kind_text(RecordKind kind);
// The label used by the database's "has no 'id'" warnings ("Monster Species", ...).
std::string_view record_kind_label(RecordKind kind);

// Lookups of the records others refer to; nullptr for an unknown id.
struct RecordRefs {
  std::function<SetRef(std::string_view)> set;
  std::function<TypeRef(std::string_view)> type;
  std::function<KeywordRef(std::string_view)> keyword;
};

std::shared_ptr<SetData> read_set_record(RecordFields& f);
std::shared_ptr<MonsterType> read_type_record(RecordFields& f);
std::shared_ptr<Keyword> read_keyword_record(RecordFields& f);
std::shared_ptr<BadgeCaseSkinData> read_badge_case_record(RecordFields& f);
std::shared_ptr<MonsterSpeciesData> read_species_record(RecordFields& f, const RecordRefs& refs);
std::shared_ptr<ItemData> read_item_record(RecordFields& f);
std::shared_ptr<TrinketData> read_trinket_record(RecordFields& f, const RecordRefs& refs);
std::shared_ptr<TrainerData> read_trainer_record(RecordFields& f, const RecordRefs& refs);
std::shared_ptr<EventData> read_event_record(RecordFields& f, const RecordRefs& refs);

}  // namespace kelvari

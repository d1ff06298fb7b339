#pragma once
// What every content record type shares. The game database holds one shared,
// read-only instance of each record; everybody else holds references (shared
// pointers to const). Records name behaviour classes by their registered
// script name and assets (textures, scenes, music) by path; the presentation
// resolves paths later. A query that goes through a behaviour class makes a
// fresh instance for that one query and drops it, so no state survives
// between two queries.
//
// One record kind per header beside this one: set_record, keyword_record,
// type_record, species_record, item_record, trinket_record, trainer_record,
// event_record, badge_case_record.

#include <string>

#include "engine/core/color.h"

namespace kelvari {

// A packaged asset (texture, scene, audio stream) by path; "" means none.
using AssetPath = std::string;

// Six lower-case hexadecimal digits of a colour, each channel x 255 rounded.
std::string color_hex(const Color& c);

}  // namespace kelvari

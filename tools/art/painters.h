#pragma once
// Painters of every picture that is not a creature: icons, frames, badges,
// sheets of effect frames, backgrounds, cursors, nine-patches, badge cases and
// trainers. Each takes the request's size and parameters and answers the picture.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "art/pixel_art.h"

namespace kelvari::art {

using Params = nlohmann::ordered_json;

// The picture of one request kind; none when the kind is unknown.
std::optional<Picture> paint_kind(const std::string& kind, int width, int height, const Params& params);

// The title's backdrop, with the creatures its parameters name painted from `looks`.
std::optional<Picture> paint_title_backdrop(int width, int height, const Params& params, const Params& looks);

// Every kind paint_kind knows, for the request checks.
const std::vector<std::string>& known_kinds();

}  // namespace kelvari::art

#pragma once
// A small content world for profile tests: the starter set with a base species
// and its evolved form, a second base species and a mythical; a mythical and a
// plain trinket; trainers including the ones added after the freshness patch;
// badge-case skins (a default one, the three reward skins and a hidden one).

#include "game/database/content_tree.h"

namespace kelvari::profiletest {

// Species "dribblet" (tier 1) evolving into "emperooze" (tier 2), "ember"
// (tier 1), "myth" (tier 6); trinkets "relic" (tier 6), "pebble" (tier 1);
// trainers "youngster_m", "lass", "gamer", "treasure_hunter"; skins "classic"
// (default), "musician", "rich_lady", "lucky_girl", "ghost" (hidden).
const testkit::ContentTree& profile_world();

}  // namespace kelvari::profiletest

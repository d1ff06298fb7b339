#pragma once
// What the rules draw, as the content checker needs it to prove that every
// event and species of the content is reached by a rule: the tiers of the
// events the rounds offer and the species tiers a shop can show.

#include "game/database/content_checker.h"

namespace kelvari {

ContentCheckOptions::Reach content_reach();

}  // namespace kelvari

#pragma once
// Development starts on a given screen (the host's --screen switch): each
// makes the run its screen needs from a seed, through the round driver as
// the screens would, and answers the data the screen is entered with. A
// screen that gets a start adds its row to the table in dev_screens.cpp.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari {

struct DevScreenStart {
  std::string screen;
  int64_t seed = 0;
  std::string set_id = "starter";
};

// False, with the reason in `error`, when the screen has no start or its run
// could not be made; the data to enter the screen with otherwise.
bool prepare_dev_screen(const DevScreenStart& start, Dict& data, std::string* error);
// The screen a start enters: its own name, except for the variants of one
// screen ("run_summary_lost" enters "run_summary").
std::string dev_screen_transition(const std::string& start);
// The screens that have a start.
std::vector<std::string> dev_screen_names();

}  // namespace kelvari

#pragma once
// The opponent form of a run record and the codec the opponent search lock
// uses to store and restore drawn opponents.

namespace kelvari {

// Points RunData::opponent_codec() at to_opponent_dictionary and
// from_dictionary. Done once at start-up; tests that replace the codec call it
// again to put it back.
void install_opponent_codec();

}  // namespace kelvari

#pragma once
// Decibel and gain conversions shared by buses, voices and music.

namespace kelvari {

// The level that counts as silence for fades, as the sound designers use it.
inline constexpr float SILENCE_DB = -80.0f;
// Above this a level is clamped: a typo in a data file must not blow speakers.
inline constexpr float MAX_VOLUME_DB = 24.0f;

// 0 dB is 1.0. Minus infinity and NaN (a volume of 0, a broken setting) are
// silence; levels above MAX_VOLUME_DB are clamped.
float db_to_gain(float db);
// The inverse; a gain of 0 or less (or NaN) is minus infinity.
float gain_to_db(float gain);

}  // namespace kelvari

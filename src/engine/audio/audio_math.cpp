/*
 * Converts between decibels and linear gain, treating minus infinity as silence.
 */
#include "engine/audio/audio_math.h"

#include <cmath>
#include <limits>

namespace kelvari {

float db_to_gain(float db) {
  // NaN is silenced here because it would pass the upper limit below. Otherwise 0 dB gives 1 and
  // -20 dB gives 0.1.
  if (std::isnan(db) || db == -std::numeric_limits<float>::infinity()) return 0.0f;
  if (db > MAX_VOLUME_DB) db = MAX_VOLUME_DB;
  return std::pow(10.0f, db / 20.0f);
}

float gain_to_db(float gain) {
  // Catches zero, negative and NaN gains alike.
  if (!(gain > 0.0f)) return -std::numeric_limits<float>::infinity();
  return 20.0f * std::log10(gain);
}

}  // namespace kelvari

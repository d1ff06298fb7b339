#pragma once
// Easing curves for tweens and animation keys. `ease_value(trans, ease, t)`
// maps progress t in [0, 1] (clamped) to eased progress; back and elastic
// overshoot outside [0, 1] between the ends, which are always exact.

#include <string_view>

namespace kelvari {

enum class Trans { LINEAR, SINE, QUAD, CUBIC, QUART, QUINT, EXPO, CIRC, BACK, ELASTIC, BOUNCE };
enum class Ease { IN, OUT, IN_OUT, OUT_IN };

double ease_value(Trans trans, Ease ease, double t);

// Names as scene files write them ("linear", "sine", "back", ...; "in", "out",
// "in_out", "out_in"). False for an unknown name.
bool parse_trans(std::string_view name, Trans& out);
bool parse_ease(std::string_view name, Ease& out);

}  // namespace kelvari

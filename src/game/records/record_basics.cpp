/*
 * Turns a colour into hex text by handing it to Color::to_hex.
 */
#include "game/records/record_basics.h"

namespace kelvari {

std::string color_hex(const Color& c) { return c.to_hex(false); }

}  // namespace kelvari

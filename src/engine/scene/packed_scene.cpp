#include "engine/scene/packed_scene.h"

namespace kelvari {}  // namespace kelvari

/*
 * Works out which parts of the base and lid textures make up the still picture of a closed badge
 * case, using sizes supplied by the caller's lookup.
 */
#include "game/records/badge_case_record.h"

#include <algorithm>

namespace kelvari {

// Frames lie side by side: a width of 240 with 4 frames and index 2 gives width 60 at x 120.
// Textures shorter than the crop keep their full height, so y is never negative.
TextureRegion BadgeCaseSkinData::bottom_strip(const AssetPath& texture, TextureSize size, int frame_count,
                                              int frame_index) {
  TextureRegion r;
  r.texture = texture;
  r.width = frame_count > 0 ? size.width / frame_count : size.width;
  r.x = frame_index * r.width;
  r.height = std::min(PREVIEW_CROP_HEIGHT, size.height);
  r.y = size.height - r.height;
  return r;
}

// Slot 0 is the base, slot 1 the lid; either stays empty when its texture or size is missing.
std::array<std::optional<TextureRegion>, 2> BadgeCaseSkinData::build_closed_preview(const SizeLookup& size_of) const {
  std::array<std::optional<TextureRegion>, 2> out;
  auto strip = [&](const AssetPath& texture, int frames, int frame) -> std::optional<TextureRegion> {
    if (texture.empty() || !size_of) return std::nullopt;
    const auto size = size_of(texture);
    if (!size) return std::nullopt;
    return bottom_strip(texture, *size, frames, frame);
  };
  out[0] = strip(base_texture, 1, 0);
  out[1] = strip(lid_texture, LID_FRAME_COUNT, PREVIEW_LID_FRAME);
  return out;
}

}  // namespace kelvari

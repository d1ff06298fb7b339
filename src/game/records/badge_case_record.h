#pragma once
// A badge case skin and the texture regions of its closed preview.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/translation.h"
#include "game/records/record_basics.h"

namespace kelvari {

// A rectangle of a texture, in pixels.
struct TextureRegion {
  AssetPath texture{};
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TextureRegion&) const = default;
};

struct TextureSize {
  int width = 0;
  int height = 0;
};

struct BadgeCaseSkinData {
  static constexpr int PREVIEW_LID_FRAME = 0;
  static constexpr int LID_FRAME_COUNT = 3;
  static constexpr int PREVIEW_CROP_HEIGHT = 120;

  std::string id{};
  std::string name_key{};
  std::string description_key{};
  AssetPath base_texture{};
  AssetPath lid_texture{};  // three frames of equal width side by side
  int display_order = 0;
  bool is_default = false;
  bool hidden = false;

  std::string name() const { return tr(name_key); }

  // The bottom strip of one frame of a texture: width = texture width / frame
  // count, left edge = frame index x that width, height = min(120, texture height).
  static TextureRegion bottom_strip(const AssetPath& texture, TextureSize size, int frame_count, int frame_index);
  // The closed case: the base taken whole, then frame 0 of the lid. `size_of`
  // answers a texture's size, or nothing when it cannot be loaded; an absent
  // texture gives an absent region in its place.
  using SizeLookup = std::function<std::optional<TextureSize>(const AssetPath&)>;
  std::array<std::optional<TextureRegion>, 2> build_closed_preview(const SizeLookup& size_of) const;
};

using BadgeCaseRef = std::shared_ptr<const BadgeCaseSkinData>;

}  // namespace kelvari

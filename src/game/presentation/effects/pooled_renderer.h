#pragma once
// What the pooled renderers share: their pictures and sounds by content path,
// the text style of the floating numbers and words with a cache of shaped
// runs, and the walk over active entries from the last to the first, which
// lets an entry end (and be removed) during the walk.
//
// Every renderer draws without a node per effect: it makes its canvas items
// when it enters the tree, takes them last in, first out while effects play,
// advances its active entries by the frame's scaled time step and emits one
// finished signal per effect that reaches its end. Leaving the tree frees all
// its items, in use or idle, without any finished signal.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math2d.h"
#include "engine/render/texture.h"
#include "engine/text/font.h"
#include "engine/text/text_layout.h"

namespace kelvari {
class SoundEffect;
}

namespace kelvari::effects {

// A picture of the art set by its content path ("art/effects/spark.png"); null, warned
// once by the texture cache, when it is missing.
std::shared_ptr<Texture> effect_texture(std::string_view path);
// A sound asset by its content path ("audio/sfx/tackle.json"); null without the audio service.
std::shared_ptr<SoundEffect> effect_sound(std::string_view path);
// Plays through the asset's cooldown; nothing for a null asset.
void play_sound(const std::shared_ptr<SoundEffect>& sfx);

// The look of floating numbers and words: the popup theme's display font with
// the CJK fonts behind it (so every language's words draw), size 14, a 6 px
// near-black outline and a half-transparent shadow 2 px right and down.
struct PopupTextStyle {
  static constexpr int FONT_SIZE = 14;
  static constexpr int OUTLINE_SIZE = 6;
  static constexpr Color OUTLINE_COLOR{0.054902, 0.054902, 0.054902, 1};
  static constexpr Vec2 SHADOW_OFFSET{2, 2};
  static constexpr Color SHADOW_COLOR{0, 0, 0, 0.5};
  static constexpr std::string_view FONT = "Roundabout.ttf";
};
std::shared_ptr<Font> popup_font();

// Shaped runs by text, so that the many popups of a battle shape "12" or "+5"
// once: playing a popup whose text was seen costs no shaping and no
// allocation, and drawing its three layers a frame only reads the run. The
// cache forgets runs no popup holds once it has grown past its bound.
class ShapedTextCache {
 public:
  static constexpr size_t MAX_TEXTS = 512;

  std::shared_ptr<const TextLayout> get(std::string_view text, const Font& font, int size);
  size_t size() const { return _runs.size(); }

 private:
  std::map<std::string, std::shared_ptr<const TextLayout>, std::less<>> _runs;
  const Font* _font = nullptr;
  int _size = 0;
};

// Visits `entries` from the last to the first; `step(entry)` returns true when the
// entry has ended, and it is removed then (the order of the others is kept).
template <class Entry, class Step>
void visit_last_to_first(std::vector<Entry>& entries, Step&& step) {
  for (size_t i = entries.size(); i-- > 0;) {
    if (i >= entries.size()) continue;
    if (step(entries[i])) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace kelvari::effects

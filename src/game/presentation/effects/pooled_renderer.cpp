/*
 * Looks up effect pictures and sounds by path, builds the popup font and keeps shaped text for
 * reuse. The lookups go through shared services; without the audio service the sound is null,
 * which play_sound ignores. The text cache serves one font and size at a time.
 */
#include "game/presentation/effects/pooled_renderer.h"

#include "engine/core/translation.h"
#include "engine/text/font_library.h"
#include "engine/text/utf8.h"
#include "game/presentation/audio/audio_manager.h"

namespace kelvari::effects {

std::shared_ptr<Texture> effect_texture(std::string_view path) { return TextureCache::instance().get(path); }

std::shared_ptr<SoundEffect> effect_sound(std::string_view path) {
  AudioManager* audio = AudioManager::find();
  return audio ? audio->sound_effect(std::string(path)) : nullptr;
}

void play_sound(const std::shared_ptr<SoundEffect>& sfx) {
  if (sfx) sfx->play();
}

std::shared_ptr<Font> popup_font() {
  FontLibrary& fonts = FontLibrary::instance();
  const std::string& locale = Translation::instance().locale();
  std::shared_ptr<Font> base = fonts.get(PopupTextStyle::FONT);
  if (!base) return fonts.default_font(locale);
  // A copy of its own, so the CJK chain reaches the popups on every platform
  // without changing the theme's font for the controls that share it.
  std::shared_ptr<Font> font = base->copy();
  if (!font) return fonts.default_font(locale);
  std::vector<std::shared_ptr<Font>> chain = fonts.cjk_chain(locale);
  if (auto fallback = fonts.default_font(locale)) chain.push_back(std::move(fallback));
  // The chain holds the locale's CJK fonts first and its default font, if there is one, last.
  font->set_fallbacks(std::move(chain));
  return font;
}

std::shared_ptr<const TextLayout> ShapedTextCache::get(std::string_view text, const Font& font, int size) {
  // Runs are keyed by text alone, so a change of font or size must empty the map; callers
  // alternating between two sizes would reshape on every call.
  if (_font != &font || _size != size) {
    _runs.clear();
    _font = &font;
    _size = size;
  }
  if (auto it = _runs.find(text); it != _runs.end()) return it->second;
  // A use count of 1 means that the map alone holds the run. Runs still held stay, so the map can
  // exceed MAX_TEXTS.
  if (_runs.size() >= MAX_TEXTS) std::erase_if(_runs, [](const auto& kv) { return kv.second.use_count() == 1; });
  TextRun run;
  run.text = utf8_decode(text);
  run.font = &font;
  run.size = size;
  auto layout = std::make_shared<const TextLayout>(layout_text({run}, 0));
  _runs.emplace(std::string(text), layout);
  return layout;
}

}  // namespace kelvari::effects

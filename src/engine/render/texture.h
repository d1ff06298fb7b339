#pragma once
// Textures: an image in main memory that the renderer uploads when it first draws it
// (and again after it changes), or a view of a rectangle of another texture. Pictures
// load and measure with no GL context, so headless screens know their sizes.
//
// A region view (a portrait crop, a badge-case preview, a sprite-sheet frame) shares
// its parent's pixels and GPU texture. With `clip` on, filtering never reads pixels
// outside the rectangle.

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/image.h"

namespace kelvari {

enum class TextureFilter { NEAREST, LINEAR };

struct TextureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const TextureRect&) const = default;
};

class Texture {
 public:
  static std::shared_ptr<Texture> from_image(Image image, std::string name = "");
  // A view of `rect` (in the parent's own coordinates, clamped inside it).
  static std::shared_ptr<Texture> region(std::shared_ptr<Texture> parent, TextureRect rect, bool clip = true);
  // A texture whose pixels live only on the GPU (render targets).
  static std::shared_ptr<Texture> gpu_only(int width, int height, std::string name = "");

  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  const std::string& name() const { return _name; }
  int width() const { return _width; }
  int height() const { return _height; }

  // The texture that owns the pixels, and this texture's rectangle inside it.
  const Texture& root() const { return _parent ? _parent->root() : *this; }
  Texture& root() { return _parent ? _parent->root() : *this; }
  TextureRect rect_in_root() const { return _rect_in_root; }
  bool is_region() const { return _parent != nullptr; }
  bool clip() const { return _clip; }

  // Pixels in main memory (root textures only; null for GPU-only and region textures).
  const Image* image() const { return _parent || _gpu_only ? nullptr : &_image; }
  // Changing the pixels: call mark_changed() afterwards so the renderer uploads them.
  Image* mutable_image() { return _parent || _gpu_only ? nullptr : &_image; }
  void mark_changed() { ++_revision; }
  uint64_t revision() const { return _revision; }
  // Every pixel of the root fully opaque, so drawing it needs no blending. Checked once
  // per revision; GPU-only pixels count as opaque only when their owner says so.
  bool opaque() const;
  // For GPU-only textures: whoever draws into it knows whether every pixel ends opaque.
  void set_gpu_opaque(bool on) { root()._gpu_opaque = on; }

  TextureFilter filter() const { return root()._filter; }
  void set_filter(TextureFilter f) { root()._filter = f; }
  bool repeat() const { return root()._repeat; }
  void set_repeat(bool on) { root()._repeat = on; }

  // Values attached by whoever made the texture, for whoever shows it (a portrait
  // crop carries the material that clips its corners).
  void set_meta(const std::string& key, std::any value) { _meta[key] = std::move(value); }
  // Null when absent or of another type.
  template <class T>
  const T* meta(std::string_view key) const {
    const auto found = _meta.find(key);
    return found == _meta.end() ? nullptr : std::any_cast<T>(&found->second);
  }
  bool has_meta(std::string_view key) const { return _meta.find(key) != _meta.end(); }

  // The renderer's handle; 0 until uploaded in the current GL context (a handle from a
  // context that has since closed counts as none, so the pixels upload again).
  unsigned gl_handle() const;
  void set_gl_handle(unsigned handle, uint64_t revision);
  uint64_t uploaded_revision() const { return gl_handle() ? root()._uploaded_revision : 0; }

 private:
  Texture() = default;

  std::string _name;
  Image _image;
  std::shared_ptr<Texture> _parent;
  std::map<std::string, std::any, std::less<>> _meta;
  TextureRect _rect_in_root;
  int _width = 0;
  int _height = 0;
  bool _clip = false;
  bool _gpu_only = false;
  bool _gpu_opaque = false;
  TextureFilter _filter = TextureFilter::NEAREST;  // pixel art stays crisp when scaled
  bool _repeat = false;
  unsigned _gl_handle = 0;
  uint64_t _gl_context = 0;  // the context generation the handle belongs to
  uint64_t _revision = 1;
  uint64_t _uploaded_revision = 0;
  mutable uint64_t _opaque_revision = 0;
  mutable bool _opaque = false;
};

// Loaded pictures by path, shared. Relative paths are inside the packaged content
// folder. Generated textures (crops, atlases) can be registered under a name so that
// nodes and materials refer to them like files.
class TextureCache {
 public:
  static TextureCache& instance();

  // Null, with a warning logged once per path, when the picture cannot be loaded.
  std::shared_ptr<Texture> get(std::string_view path);
  void add(std::string name, std::shared_ptr<Texture> texture);
  bool contains(std::string_view path) const;
  void clear();
  size_t size() const { return _textures.size(); }

 private:
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> _textures;
};

// Set by the renderer while its GL context lives, so that textures freed after the
// context is gone do not call into GL. Each new context is a new generation.
void set_gl_context_alive(bool alive);
bool gl_context_alive();
uint64_t gl_context_generation();

}  // namespace kelvari

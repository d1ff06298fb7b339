/*
 * Keeps pictures as shared textures: whole images, GPU-only ones, and regions that point at a
 * parent. Regions defer to their root texture for opacity and the GL handle. A handle counts only
 * while a context is alive and the handle's generation is the latest. The cache maps each path to
 * its texture, or to null after a failed load.
 */
#include "engine/render/texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {
int g_gl_contexts = 0;
// Only ever rises, unlike the context count, so a handle stamped with an older generation can't
// become current again.
uint64_t g_gl_generation = 0;
}  // namespace

// Every context that starts is a generation of its own, even while an earlier
// window is still open: contexts share no objects, so a handle made in one
// names nothing (or something else) in the next.
void set_gl_context_alive(bool alive) {
  if (alive) {
    ++g_gl_contexts;
    ++g_gl_generation;
  } else if (g_gl_contexts > 0) {
    --g_gl_contexts;
  }
}
bool gl_context_alive() { return g_gl_contexts > 0; }
uint64_t gl_context_generation() { return g_gl_generation; }

std::shared_ptr<Texture> Texture::from_image(Image image, std::string name) {
  std::shared_ptr<Texture> t(new Texture());
  t->_name = std::move(name);
  t->_width = image.width();
  t->_height = image.height();
  t->_rect_in_root = {0, 0, t->_width, t->_height};
  t->_image = std::move(image);
  return t;
}

std::shared_ptr<Texture> Texture::gpu_only(int width, int height, std::string name) {
  std::shared_ptr<Texture> t(new Texture());
  t->_name = std::move(name);
  t->_width = std::max(0, width);
  t->_height = std::max(0, height);
  t->_rect_in_root = {0, 0, t->_width, t->_height};
  t->_gpu_only = true;
  return t;
}

// `rect` is relative to the parent and is cut to fit it: (90, -10, 20, 30) in a 100x50 parent
// becomes 10x20 at (90, 0). Adding the parent's own offset keeps nested regions in root
// coordinates.
std::shared_ptr<Texture> Texture::region(std::shared_ptr<Texture> parent, TextureRect rect, bool clip) {
  if (!parent) return nullptr;
  const int x0 = std::clamp(rect.x, 0, parent->width());
  const int y0 = std::clamp(rect.y, 0, parent->height());
  const int x1 = std::clamp(rect.x + std::max(0, rect.w), x0, parent->width());
  const int y1 = std::clamp(rect.y + std::max(0, rect.h), y0, parent->height());
  std::shared_ptr<Texture> t(new Texture());
  const TextureRect parent_rect = parent->rect_in_root();
  t->_name = parent->name();
  t->_rect_in_root = {parent_rect.x + x0, parent_rect.y + y0, x1 - x0, y1 - y0};
  t->_width = x1 - x0;
  t->_height = y1 - y0;
  t->_clip = clip;
  t->_parent = std::move(parent);
  return t;
}

Texture::~Texture() {
  // A handle from an older generation is dropped without a GL call, as its number may now belong
  // to another texture.
  if (_gl_handle != 0 && gl_context_alive() && _gl_context == g_gl_generation) {
    const GLuint handle = _gl_handle;
    glDeleteTextures(1, &handle);
  }
}

bool Texture::opaque() const {
  const Texture& r = root();
  if (r._gpu_only) return r._gpu_opaque;
  if (r._image.empty()) return false;
  // The pixel scan is repeated only when the revision has changed. It reads the fourth byte of
  // each pixel and stops at the first that isn't 255.
  if (r._opaque_revision != r._revision) {
    const uint8_t* px = r._image.bytes();
    const size_t count = static_cast<size_t>(r._image.width()) * static_cast<size_t>(r._image.height());
    bool all = true;
    for (size_t i = 0; i < count && all; ++i) all = px[i * 4 + 3] == 255;
    r._opaque = all;
    r._opaque_revision = r._revision;
  }
  return r._opaque;
}

unsigned Texture::gl_handle() const {
  const Texture& r = root();
  return gl_context_alive() && r._gl_context == g_gl_generation ? r._gl_handle : 0;
}

void Texture::set_gl_handle(unsigned handle, uint64_t revision) {
  Texture& r = root();
  r._gl_handle = handle;
  // Stamps the newest generation, so the handle must have been made in the latest context.
  r._gl_context = g_gl_generation;
  r._uploaded_revision = revision;
}

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

std::shared_ptr<Texture> TextureCache::get(std::string_view path) {
  // A remembered failure is a hit too and returns null.
  if (auto it = _textures.find(path); it != _textures.end()) return it->second;
  std::filesystem::path file{std::string(path)};
  if (file.is_relative()) file = content_path(path);
  std::shared_ptr<Texture> texture;
  Image image = Image::load(file.string());
  if (!image.empty()) texture = Texture::from_image(std::move(image), std::string(path));
  // A missing picture is remembered too, so that it is reported once, not every frame.
  _textures.emplace(std::string(path), texture);
  return texture;
}

void TextureCache::add(std::string name, std::shared_ptr<Texture> texture) {
  // Replaces any entry of that name, including a remembered failure.
  _textures[std::move(name)] = std::move(texture);
}

bool TextureCache::contains(std::string_view path) const {
  auto it = _textures.find(path);
  // Unlike `get`, this never loads, and a remembered failure counts as absent.
  return it != _textures.end() && it->second != nullptr;
}

// Textures still held elsewhere live on; failed paths are forgotten, so the next `get` tries them
// again.
void TextureCache::clear() { _textures.clear(); }

}  // namespace kelvari

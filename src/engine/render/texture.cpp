#include "engine/render/texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {
bool g_gl_alive = false;
uint64_t g_gl_generation = 0;
}  // namespace

void set_gl_context_alive(bool alive) {
  if (alive && !g_gl_alive) ++g_gl_generation;
  g_gl_alive = alive;
}
bool gl_context_alive() { return g_gl_alive; }
uint64_t gl_context_generation() { return g_gl_generation; }

std::shared_ptr<Texture> Texture::from_image(Image image, std::string name) {
  std::shared_ptr<Texture> t(new Texture());
  t->name_ = std::move(name);
  t->width_ = image.width();
  t->height_ = image.height();
  t->rect_in_root_ = {0, 0, t->width_, t->height_};
  t->image_ = std::move(image);
  return t;
}

std::shared_ptr<Texture> Texture::gpu_only(int width, int height, std::string name) {
  std::shared_ptr<Texture> t(new Texture());
  t->name_ = std::move(name);
  t->width_ = std::max(0, width);
  t->height_ = std::max(0, height);
  t->rect_in_root_ = {0, 0, t->width_, t->height_};
  t->gpu_only_ = true;
  return t;
}

std::shared_ptr<Texture> Texture::region(std::shared_ptr<Texture> parent, TextureRect rect, bool clip) {
  if (!parent) return nullptr;
  const int x0 = std::clamp(rect.x, 0, parent->width());
  const int y0 = std::clamp(rect.y, 0, parent->height());
  const int x1 = std::clamp(rect.x + std::max(0, rect.w), x0, parent->width());
  const int y1 = std::clamp(rect.y + std::max(0, rect.h), y0, parent->height());
  std::shared_ptr<Texture> t(new Texture());
  const TextureRect parent_rect = parent->rect_in_root();
  t->name_ = parent->name();
  t->rect_in_root_ = {parent_rect.x + x0, parent_rect.y + y0, x1 - x0, y1 - y0};
  t->width_ = x1 - x0;
  t->height_ = y1 - y0;
  t->clip_ = clip;
  t->parent_ = std::move(parent);
  return t;
}

Texture::~Texture() {
  if (gl_handle_ != 0 && g_gl_alive && gl_context_ == g_gl_generation) {
    const GLuint handle = gl_handle_;
    glDeleteTextures(1, &handle);
  }
}

unsigned Texture::gl_handle() const {
  const Texture& r = root();
  return g_gl_alive && r.gl_context_ == g_gl_generation ? r.gl_handle_ : 0;
}

void Texture::set_gl_handle(unsigned handle, uint64_t revision) {
  Texture& r = root();
  r.gl_handle_ = handle;
  r.gl_context_ = g_gl_generation;
  r.uploaded_revision_ = revision;
}

TextureCache& TextureCache::instance() {
  static TextureCache cache;
  return cache;
}

std::shared_ptr<Texture> TextureCache::get(std::string_view path) {
  if (auto it = textures_.find(path); it != textures_.end()) return it->second;
  std::filesystem::path file{std::string(path)};
  if (file.is_relative()) file = content_path(path);
  std::shared_ptr<Texture> texture;
  Image image = Image::load(file.string());
  if (!image.empty()) texture = Texture::from_image(std::move(image), std::string(path));
  // A missing picture is remembered too, so that it is reported once, not every frame.
  textures_.emplace(std::string(path), texture);
  return texture;
}

void TextureCache::add(std::string name, std::shared_ptr<Texture> texture) {
  textures_[std::move(name)] = std::move(texture);
}

bool TextureCache::contains(std::string_view path) const {
  auto it = textures_.find(path);
  return it != textures_.end() && it->second != nullptr;
}

void TextureCache::clear() { textures_.clear(); }

}  // namespace kelvari

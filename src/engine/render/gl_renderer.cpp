/*
 * Turns a DrawList into GL draw calls, into the window or a RenderTarget, and reads finished
 * frames back. init() comes first: it makes the vertex array, buffers, white texture and fallback
 * "canvas" program that the drawing shares, and render() returns at once without them. render()
 * then tries to take the list's leading batches from a kept picture, which it checks or rebuilds
 * and copies in, and hands the remaining batches to draw_list(); when that is not possible,
 * draw_list() gets the whole list. Shader programs are built when a batch first asks for them and
 * pixels are uploaded when a texture is bound, so these calls need the GL context to be current.
 */
#include "engine/render/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/value.h"

namespace kelvari {

namespace {

constexpr std::string_view LOG = "Renderer";

// The length GL reports counts the closing zero, so a buffer of that size holds the whole log. At
// least one byte is kept for when there is no log.
std::string shader_log(GLuint id, bool program) {
  GLint len = 0;
  program ? glGetProgramiv(id, GL_INFO_LOG_LENGTH, &len) : glGetShaderiv(id, GL_INFO_LOG_LENGTH, &len);
  std::string text(static_cast<size_t>(std::max(len, 1)), '\0');
  program ? glGetProgramInfoLog(id, len, nullptr, text.data()) : glGetShaderInfoLog(id, len, nullptr, text.data());
  return text;
}

// Returns 0 on failure, with the shader object already deleted. On success the caller owns the id
// and has to delete it.
GLuint compile(GLenum kind, const std::string& source, std::string* log) {
  GLuint id = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(id, 1, &text, nullptr);
  glCompileShader(id);
  GLint ok = 0;
  glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    if (log) *log = shader_log(id, false);
    glDeleteShader(id);
    return 0;
  }
  return id;
}

// Numbers of a parameter value: a number or a boolean, an array of numbers, or a colour
// text ("#rrggbb").
std::vector<float> numbers_of(const Dict& v) {
  // Anything else, null included, leaves the list empty, and set_uniform() then fills up with
  // zeros.
  std::vector<float> out;
  if (v.is_boolean()) {
    out.push_back(v.get<bool>() ? 1.0f : 0.0f);
  } else if (v.is_number()) {
    out.push_back(static_cast<float>(v.get<double>()));
  } else if (v.is_array()) {
    for (const auto& e : v) {
      // Flattens one level, so that an array of vectors can be written as such: [[1, 2], [3, 4]]
      // gives 1, 2, 3, 4.
      if (e.is_array()) {
        for (const auto& inner : e) out.push_back(static_cast<float>(to_real(inner)));
      } else {
        out.push_back(static_cast<float>(to_real(e)));
      }
    }
  } else if (v.is_string()) {
    Color c;
    if (parse_color(v.get<std::string>(), c))
      out = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
  }
  return out;
}

// Floats per element of a uniform; scalars and the types not listed count as 1.
int components_of(GLenum type) {
  switch (type) {
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

// ---- RenderTarget ----

std::unique_ptr<RenderTarget> RenderTarget::create(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<RenderTarget> t(new RenderTarget());
  t->_texture = Texture::gpu_only(width, height, "render_target");
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter wants mipmaps, and with a single level the texture would count as
  // incomplete and not sample.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Recorded as uploaded at the current revision, so that bind_texture() uses this handle as it
  // is.
  t->_texture->set_gl_handle(tex, t->_texture->revision());
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Stored before the completeness check returns, so that dropping `t` on failure lets the
  // destructor delete the framebuffer.
  t->_fbo = fbo;
  t->_gl_context = gl_context_generation();
  if (!complete) {
    log_error(LOG, "render target incomplete");
    return nullptr;
  }
  return t;
}

RenderTarget::~RenderTarget() {
  // Framebuffer names belong to one context. After the context is gone or replaced, the same
  // number could name another object, so the deletion is left out.
  if (_fbo != 0 && gl_context_alive() && _gl_context == gl_context_generation()) {
    const GLuint f = _fbo;
    glDeleteFramebuffers(1, &f);
  }
}

// ---- GlRenderer ----

GlRenderer::~GlRenderer() { shutdown(); }

// Calling it again once ready does nothing. A failure after the buffers are made undoes them
// through shutdown(), so a later call starts afresh.
bool GlRenderer::init() {
  if (ready()) return true;
  // epoxy gives the version as ten times the major plus the minor number: 33 is 3.3, 30 is 3.0.
  if (epoxy_gl_version() < (epoxy_is_desktop_gl() ? 33 : 30)) {
    log_error(LOG, "OpenGL 3.3 or OpenGL ES 3.0 is needed");
    return false;
  }
  set_gl_context_alive(true);
  glGenVertexArrays(1, &_vao);
  glGenBuffers(1, &_vbo);
  glGenBuffers(1, &_ebo);
  // The vertex array records the attribute layout, the vertex buffer each attribute reads from and
  // the element buffer binding, so both buffers are bound while it is.
  glBindVertexArray(_vao);
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ebo);
  // Locations 0, 1 and 2 must agree with the names bound in build_program(), and the offsets with
  // the field order of Vertex: two floats of position, two of uv, four of colour.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, r)));
  glBindVertexArray(0);
  // Takes the place of a null batch texture, so that untextured shapes go through the same path as
  // pictures.
  _white = Texture::from_image(Image(1, 1, Rgba8{255, 255, 255, 255}), "white");
  // draw_list() falls back on this program when a material's shader is missing or fails, so there
  // is no point in going on without it.
  if (!program_for("canvas")) {
    shutdown();
    return false;
  }
  return true;
}

void GlRenderer::shutdown() {
  // A zero _vao means there is nothing to release, which lets a failed init(), an explicit call
  // and the destructor all come here.
  if (_vao == 0) return;
  for (auto& [name, p] : _programs)
    if (p && p->id) glDeleteProgram(p->id);
  _programs.clear();
  _white.reset();
  glDeleteBuffers(1, &_vbo);
  glDeleteBuffers(1, &_ebo);
  glDeleteVertexArrays(1, &_vao);
  _vao = _vbo = _ebo = 0;
  // Drops the kept layer's target, whose destructor deletes its framebuffer, and the texture
  // references its copied batches hold.
  _cache = {};
}

void GlRenderer::set_layer_cache(bool on) {
  _layer_cache_on = on;
  // Switching off frees the target at once; switching on again starts with a rebuild.
  if (!on) _cache = {};
}

// Leaves `out` untouched on failure, with the shaders and program made so far deleted. On success
// the caller owns out.id.
bool GlRenderer::build_program(const ShaderSource& src, bool es, Program& out, std::string* log) {
  std::string local_log;
  std::string* l = log ? log : &local_log;
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex_program(src, es), l);
  if (!vs) return false;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_program(src, es), l);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  const GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  // Attribute locations take effect at link time, so they have to be bound before glLinkProgram().
  glBindAttribLocation(prog, 0, "a_position");
  glBindAttribLocation(prog, 1, "a_uv");
  glBindAttribLocation(prog, 2, "a_color");
  glLinkProgram(prog);
  // Shaders attached to a program are merely marked here; GL frees them along with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    *l = shader_log(prog, true);
    glDeleteProgram(prog);
    return false;
  }
  out.id = prog;
  out.defaults = shader_defaults(src);
  GLint count = 0;
  glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[128];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(prog, static_cast<GLuint>(i), sizeof(name), &len, &size, &type, name);
    std::string n(name, static_cast<size_t>(len));
    // GL lists an array under its first element: "points[0]" becomes "points", the name a
    // material's params would use, while `size` keeps the element count.
    if (const size_t bracket = n.find('['); bracket != std::string::npos) n.resize(bracket);
    Uniform u{glGetUniformLocation(prog, n.c_str()), type, size};
    // The five names draw_list() fills in itself are kept apart; the other active uniforms go into
    // the map that apply_params() serves from materials and defaults.
    if (n == "u_projection")
      out.u_projection = u.location;
    else if (n == "u_time")
      out.u_time = u.location;
    else if (n == "u_texture")
      out.u_texture = u.location;
    else if (n == "u_texture_size")
      out.u_texture_size = u.location;
    else if (n == "u_canvas_size")
      out.u_canvas_size = u.location;
    else
      out.uniforms.emplace(n, u);
  }
  return true;
}

// Returns null for an unknown or broken shader, and that null is stored as well, so the message is
// logged once and the compile is not tried again each frame. The map holds the programs by
// pointer, so the result stays valid as others are added, until shutdown().
GlRenderer::Program* GlRenderer::program_for(const std::string& shader) {
  auto it = _programs.find(shader);
  if (it != _programs.end()) return it->second.get();
  const ShaderSource* src = find_builtin_shader(shader);
  std::unique_ptr<Program> program;
  if (!src) {
    log_warning(LOG, "unknown shader '" + shader + "'; drawing plainly");
  } else {
    program = std::make_unique<Program>();
    std::string log;
    if (!build_program(*src, false, *program, &log)) {
      log_error(LOG, "shader '" + shader + "' failed: " + log);
      program.reset();
    }
  }
  Program* raw = program.get();
  _programs.emplace(shader, std::move(program));
  return raw;
}

// Builds the program and throws it away, without touching the stored ones. It needs a current
// context but not init().
bool GlRenderer::compile_check(std::string_view shader, bool es, std::string* log) {
  const ShaderSource* src = find_builtin_shader(shader);
  if (!src) {
    if (log) *log = "unknown shader";
    return false;
  }
  Program p;
  if (!build_program(*src, es, p, log)) return false;
  glDeleteProgram(p.id);
  return true;
}

// Works on the root texture, so regions of one picture share a single handle and upload. Unit
// `unit` is left active.
void GlRenderer::bind_texture(Texture* texture, int unit) {
  Texture& root = texture ? texture->root() : *_white;
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  GLuint handle = root.gl_handle();
  if (handle == 0) {
    glGenTextures(1, &handle);
    // Recorded with 0 as the uploaded revision until the pixels follow below.
    root.set_gl_handle(handle, 0);
  }
  glBindTexture(GL_TEXTURE_2D, handle);
  // Pixels are sent again when the image's revision has moved on since the last upload. A texture
  // without an image, such as a render target's, is bound as it stands.
  if (root.image() && root.uploaded_revision() != root.revision()) {
    const Image& img = *root.image();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width(), img.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, img.bytes());
    root.set_gl_handle(handle, root.revision());
  }
  // Set at every bind, because filter and repeat can change without a new upload, and GL keeps
  // them per texture.
  const GLint filter = root.filter() == TextureFilter::LINEAR ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = root.repeat() ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Samplers take a texture name and use up one unit each; other types take numbers. A sampler whose
// value is no text, or whose texture is not found, gets the white texture.
void GlRenderer::set_uniform(const Uniform& u, const Dict& value, int& next_unit) {
  if (u.type == GL_SAMPLER_2D) {
    std::shared_ptr<Texture> tex;
    if (value.is_string()) tex = TextureCache::instance().get(value.get<std::string>());
    const int unit = next_unit++;
    // The setting stays on the root, so it also holds for later draws of the same picture.
    if (tex) tex->root().set_repeat(true);  // noise and masks tile
    bind_texture(tex.get(), unit);
    glUniform1i(u.location, unit);
    glActiveTexture(GL_TEXTURE0);
    return;
  }
  std::vector<float> v = numbers_of(value);
  const int comps = components_of(u.type);
  // Four vec3 elements want 12 floats. Shorter values are padded with zeros so that GL does not
  // read past the end; of longer ones, the surplus is ignored because `n` limits the read.
  const size_t want = static_cast<size_t>(comps * u.size);
  v.resize(std::max(v.size(), want), 0.0f);
  const GLsizei n = static_cast<GLsizei>(u.size);
  switch (u.type) {
    case GL_FLOAT:
      glUniform1fv(u.location, n, v.data());
      break;
    case GL_FLOAT_VEC2:
      glUniform2fv(u.location, n, v.data());
      break;
    case GL_FLOAT_VEC3:
      glUniform3fv(u.location, n, v.data());
      break;
    case GL_FLOAT_VEC4:
      glUniform4fv(u.location, n, v.data());
      break;
    case GL_INT:
    case GL_BOOL: {
      std::vector<GLint> iv(v.size());
      // Rounds instead of cutting off: 0.6 becomes 1, not 0.
      for (size_t i = 0; i < v.size(); ++i) iv[i] = static_cast<GLint>(std::lround(v[i]));
      glUniform1iv(u.location, n, iv.data());
      break;
    }
    default:
      break;
  }
}

// Writes every uniform in the map, taking the material's value, else the shader's default, else
// zeros or white. Uniforms keep their values in the program, so one left out would still show the
// previous material's setting.
void GlRenderer::apply_params(Program& program, const Material* material) {
  // Unit 0 belongs to the batch's own texture.
  int next_unit = 1;
  for (const auto& [name, u] : program.uniforms) {
    const Dict* value = material ? dict_get(material->params, name) : nullptr;
    if (!value) value = dict_get(program.defaults, name);
    static const Dict NONE;
    set_uniform(u, value ? *value : NONE, next_unit);
  }
}

// Speaks for the shader, blend mode and texture alone; the alpha of the vertices is checked per
// triangle by opaque_triangle().
bool GlRenderer::can_draw_opaque(const DrawBatch& batch) const {
  // Other shaders may compute their own alpha, and additive light always shows what is under it.
  if (batch.material && (!batch.material->shader.empty() || batch.material->blend_mode != BlendMode::MIX)) return false;
  const Texture& root = batch.texture ? batch.texture->root() : *_white;
  return root.opaque();
}

// Alpha 1 at all three corners stays 1 across the triangle. Indices out of range and a NaN alpha
// answer false, which merely means the triangle is drawn blended.
bool GlRenderer::opaque_triangle(const DrawList& list, uint32_t first_index, uint32_t end) const {
  if (first_index + 3 > end || end > list.indices.size()) return false;
  for (uint32_t i = first_index; i < first_index + 3; ++i) {
    const uint32_t v = list.indices[i];
    if (v >= list.vertices.size() || !(list.vertices[v].a >= 1.0f)) return false;
  }
  return true;
}

bool GlRenderer::covers_target(const DrawList& list, const DrawBatch& batch, int canvas_w, int canvas_h) const {
  // The batch's first quad, as the canvas writes rectangles: two triangles over four corners.
  if (batch.clip || batch.index_count < 6) return false;
  const uint32_t* ix = list.indices.data() + batch.first_index;
  const uint32_t base = ix[0];
  // With base 8 the six indices must read 8, 9, 10, 8, 10, 11. Other shapes answer false and cost
  // no more than the shortcut.
  const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
  if (!std::equal(quad, quad + 6, ix) || base + 3 >= list.vertices.size()) return false;
  const Vertex* v = list.vertices.data() + base;
  const bool axis_aligned = v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x;
  if (!axis_aligned) return false;
  // Minimum and maximum are taken because a mirroring transform can swap the corners.
  const float x0 = std::min(v[0].x, v[2].x), x1 = std::max(v[0].x, v[2].x);
  const float y0 = std::min(v[0].y, v[2].y), y1 = std::max(v[0].y, v[2].y);
  // On a 640 by 360 canvas, a rectangle from (0, 0) to (640, 360) passes; one that ends at 639.5
  // does not, as the clear could show at its edge.
  return x0 <= 0 && y0 <= 0 && x1 >= static_cast<float>(canvas_w) && y1 >= static_cast<float>(canvas_h);
}

// Clears the whole window, including bars around the viewport, which the clear in draw_list()
// leaves alone. The scissor goes off first because it limits glClear().
void GlRenderer::clear_screen(int framebuffer_w, int framebuffer_h, const Color& color) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, framebuffer_w, framebuffer_h);
  glClearColor(static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
               static_cast<float>(color.a));
  glClear(GL_COLOR_BUFFER_BIT);
}

void GlRenderer::render(const DrawList& list, RenderTarget* target, Viewport viewport, int canvas_w, int canvas_h,
                        std::optional<Color> clear) {
  _stats = {};
  if (!ready() || canvas_w <= 0 || canvas_h <= 0) return;
  // Past this point `clear` holds a colour, since prefix_cacheable() refuses a list without one.
  if (!prefix_cacheable(list, target, viewport, canvas_w, canvas_h, clear)) {
    draw_list(list, 0, target, viewport, canvas_w, canvas_h, clear);
    return;
  }
  if (cache_matches(list, canvas_w, canvas_h, *clear)) {
    _stats.layer_cache_hit = true;
  } else {
    rebuild_cache(list, canvas_w, canvas_h, *clear);
    // No target could be made or the list did not fit: drawing everything directly gives the frame
    // without the copy.
    if (!_cache.valid) {
      draw_list(list, 0, target, viewport, canvas_w, canvas_h, clear);
      return;
    }
    _stats.layer_cache_rebuilt = true;
  }
  // A straight copy: the cache holds what drawing the prefix over the clear gives. The
  // window counts rows from the bottom, render targets from the top.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _cache.target->framebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target ? target->framebuffer() : 0);
  if (target) {
    glBlitFramebuffer(0, 0, canvas_w, canvas_h, 0, 0, canvas_w, canvas_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    // The destination's vertical bounds are swapped to turn the picture over: in a viewport at y 0
    // and 360 high, the cache's row 0 lands at the top edge, 360, and its last row at 0.
    glBlitFramebuffer(0, 0, canvas_w, canvas_h, viewport.x, viewport.y + viewport.h, viewport.x + viewport.w,
                      viewport.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // No clear is passed, as it would wipe out the prefix just copied in.
  draw_list(list, list.cached_prefix, target, viewport, canvas_w, canvas_h, std::nullopt);
}

// Says whether the leading batches can be kept as a picture at all; cache_matches() then says
// whether the kept one is still right.
bool GlRenderer::prefix_cacheable(const DrawList& list, RenderTarget* target, Viewport viewport, int canvas_w,
                                  int canvas_h, const std::optional<Color>& clear) const {
  const size_t n = list.cached_prefix;
  if (!_layer_cache_on || !clear || n == 0 || n > list.batches.size()) return false;
  // One canvas pixel must be one pixel of the destination, so that the copy needs no scaling.
  if (target ? target->width() != canvas_w || target->height() != canvas_h
             : viewport.w != canvas_w || viewport.h != canvas_h)
    return false;
  // The prefix must start at index 0 and run without gaps, because its index range is worked out
  // from the last batch alone.
  if (list.batches[0].first_index != 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const DrawBatch& b = list.batches[i];
    // A material's shader may move with time, and cache_matches() compares neither materials nor
    // the time.
    if (b.material) return false;
    // Without an image, the picture may be drawn on the GPU, where its content can change with no
    // new revision to show it.
    if (b.texture && !b.texture->root().image()) return false;
    if (i > 0 && b.first_index != list.batches[i - 1].first_index + list.batches[i - 1].index_count) return false;
  }
  return true;
}

namespace {

// The vertices a list's first `index_end` indices use: the canvas appends as it draws.
size_t prefix_vertex_count(const DrawList& list, size_t index_end) {
  // One more than the highest index used: 0, 1, 2, 0, 2, 3 needs 4 vertices.
  uint32_t top = 0;
  for (size_t i = 0; i < index_end; ++i) top = std::max(top, list.indices[i] + 1);
  return index_end == 0 ? 0 : top;
}

// Filter and wrap change what a picture shows as much as its pixels do; kept beside each
// batch's revision in the cache.
uint64_t sampling_of(const Texture& texture) {
  // Linear filtering is bit 0 and repeat bit 1, so a smooth, tiling texture gives 3.
  return (texture.filter() == TextureFilter::LINEAR ? 1u : 0u) | (texture.repeat() ? 2u : 0u);
}

// Holds for batches that follow each other without gaps from index 0, as prefix_cacheable()
// checks.
size_t prefix_index_end(const DrawList& list, size_t batches) {
  if (batches == 0) return 0;
  const DrawBatch& last = list.batches[batches - 1];
  return last.first_index + last.index_count;
}

}  // namespace

// Compares the cheap things first and the vertex and index bytes last. A byte difference that
// draws the same, such as 0.0 against -0.0, merely costs a rebuild.
bool GlRenderer::cache_matches(const DrawList& list, int canvas_w, int canvas_h, const Color& clear) const {
  const DrawList& d = _cache.drawn;
  const size_t n = list.cached_prefix;
  // `valid` is tested first because the target may be null until a rebuild succeeds.
  if (!_cache.valid || _cache.target->width() != canvas_w || _cache.target->height() != canvas_h) return false;
  if (!(_cache.clear == clear) || _cache.opaque_fast_path != _opaque_fast_path || d.batches.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const DrawBatch& a = list.batches[i];
    const DrawBatch& b = d.batches[i];
    // Comparing textures by pointer is enough to tell them apart: the kept batches hold
    // references, so an old texture's address cannot be reused by a new one.
    if (a.texture != b.texture || a.clip != b.clip || a.first_index != b.first_index || a.index_count != b.index_count)
      return false;
    // `revisions` holds two entries per batch: the pixel revision at 2 * i and the sampling bits
    // at 2 * i + 1.
    if (a.texture && (a.texture->root().revision() != _cache.revisions[2 * i] ||
                      sampling_of(*a.texture) != _cache.revisions[2 * i + 1]))
      return false;
  }
  const size_t index_end = prefix_index_end(list, n);
  if (index_end != d.indices.size() || index_end > list.indices.size()) return false;
  if (std::memcmp(list.indices.data(), d.indices.data(), index_end * sizeof(uint32_t)) != 0) return false;
  const size_t vertex_count = prefix_vertex_count(list, index_end);
  if (vertex_count != d.vertices.size() || vertex_count > list.vertices.size()) return false;
  return std::memcmp(list.vertices.data(), d.vertices.data(), vertex_count * sizeof(Vertex)) == 0;
}

void GlRenderer::rebuild_cache(const DrawList& list, int canvas_w, int canvas_h, const Color& clear) {
  const size_t n = list.cached_prefix;
  const size_t index_end = prefix_index_end(list, n);
  const size_t vertex_count = prefix_vertex_count(list, index_end);
  // Stays false until the drawing is done, so that an early return sends render() down the
  // uncached path.
  _cache.valid = false;
  if (index_end > list.indices.size() || vertex_count > list.vertices.size()) return;
  // A target of the right size is used again; a new one is made when the canvas size changes.
  if (!_cache.target || _cache.target->width() != canvas_w || _cache.target->height() != canvas_h) {
    _cache.target = RenderTarget::create(canvas_w, canvas_h);
    if (!_cache.target) return;
  }
  // Keeps its own copy of the prefix, both to draw from now and to compare the next frames
  // against, whatever becomes of the caller's list.
  DrawList& d = _cache.drawn;
  d.clear();
  d.vertices.assign(list.vertices.begin(), list.vertices.begin() + static_cast<std::ptrdiff_t>(vertex_count));
  d.indices.assign(list.indices.begin(), list.indices.begin() + static_cast<std::ptrdiff_t>(index_end));
  d.batches.assign(list.batches.begin(), list.batches.begin() + static_cast<std::ptrdiff_t>(n));
  _cache.revisions.clear();
  for (const DrawBatch& b : d.batches) {
    _cache.revisions.push_back(b.texture ? b.texture->root().revision() : 0);
    _cache.revisions.push_back(b.texture ? sampling_of(*b.texture) : 0);
  }
  _cache.clear = clear;
  _cache.opaque_fast_path = _opaque_fast_path;
  // The empty viewport is replaced by the target's size. These draws count in the same frame's
  // statistics, as render() has already reset them.
  draw_list(d, 0, _cache.target.get(), {}, canvas_w, canvas_h, clear);
  _cache.valid = true;
}

void GlRenderer::draw_list(const DrawList& list, size_t first_batch, RenderTarget* target, Viewport viewport,
                           int canvas_w, int canvas_h, std::optional<Color> clear) {
  // Render targets keep the canvas's top row first in memory, so that their texture
  // draws upright and reads back without a flip.
  const bool offscreen = target != nullptr;
  // The viewport given by the caller counts for the window alone.
  if (offscreen) viewport = {0, 0, target->width(), target->height()};
  glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? target->framebuffer() : 0);
  glViewport(viewport.x, viewport.y, viewport.w, viewport.h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that coverage adds up: 0.5 drawn over 0.5 gives 0.75, where the
  // colour factors would give 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Only the first drawn batch can stand in for the clear: nothing is under it yet.
  const DrawBatch* first_drawn = nullptr;
  // Empty batches are passed over, since they put nothing on the target.
  for (size_t i = first_batch; i < list.batches.size(); ++i) {
    if (list.batches[i].index_count > 0) {
      first_drawn = &list.batches[i];
      break;
    }
  }
  // An opaque quad over the whole canvas hides the clear colour entirely, so the clear can be
  // dropped. Both triangles are tested, because the fourth corner belongs to the second one alone.
  if (clear && _opaque_fast_path && first_drawn && covers_target(list, *first_drawn, canvas_w, canvas_h) &&
      can_draw_opaque(*first_drawn) &&
      opaque_triangle(list, first_drawn->first_index, first_drawn->first_index + first_drawn->index_count) &&
      opaque_triangle(list, first_drawn->first_index + 3, first_drawn->first_index + first_drawn->index_count)) {
    _stats.clear_skipped = true;
    clear.reset();
  }
  if (clear) {
    glDisable(GL_SCISSOR_TEST);
    if (!offscreen) {
      // The viewport does not limit glClear(), but the scissor does; this keeps the clear off the
      // rest of the window.
      glEnable(GL_SCISSOR_TEST);
      glScissor(viewport.x, viewport.y, viewport.w, viewport.h);
    }
    glClearColor(static_cast<float>(clear->r), static_cast<float>(clear->g), static_cast<float>(clear->b),
                 static_cast<float>(clear->a));
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  // Also the normal end when the whole list was the cached prefix and has been copied in.
  if (first_batch >= list.batches.size()) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return;
  }

  glBindVertexArray(_vao);
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  // The whole list is uploaded even when drawing starts at a later batch, because first_index and
  // the indices count from the list's start.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(Vertex)), list.vertices.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * sizeof(uint32_t)),
               list.indices.data(), GL_STREAM_DRAW);

  // Scale first, then offset. On a 640 by 360 canvas, x from 0 to 640 becomes -1 to 1. In the
  // window y 0 becomes 1, the top; in a render target it becomes -1, the first row in memory.
  const float sx = 2.0f / static_cast<float>(canvas_w);
  const float sy = (offscreen ? 2.0f : -2.0f) / static_cast<float>(canvas_h);
  const float projection[4] = {sx, sy, -1.0f, offscreen ? -1.0f : 1.0f};
  // Viewport pixels per canvas pixel, used to scale clips: a 1280 wide viewport over a 640 wide
  // canvas gives 2.
  const double px_x = static_cast<double>(viewport.w) / canvas_w;
  const double px_y = static_cast<double>(viewport.h) / canvas_h;

  Program* current = nullptr;
  const Material* current_material = nullptr;
  bool first = true;
  // `blend` and `blending` mirror the GL state set above, so they must start out equal to it and
  // change along with it.
  BlendMode blend = BlendMode::MIX;
  bool blending = true;
  for (size_t bi = first_batch; bi < list.batches.size(); ++bi) {
    const DrawBatch& batch = list.batches[bi];
    if (batch.index_count == 0) continue;
    const bool plain = !batch.material || batch.material->shader.empty();
    Program* program = program_for(plain ? "canvas" : batch.material->shader);
    if (!program) program = program_for("canvas");
    if (!program) return;
    const bool switched = program != current;
    if (switched) {
      glUseProgram(program->id);
      // These go to the program in use, and each program keeps its own values, so they are set
      // after every switch.
      glUniform4fv(program->u_projection, 1, projection);
      glUniform1f(program->u_time, static_cast<float>(_time));
      glUniform1i(program->u_texture, 0);
      glUniform2f(program->u_canvas_size, static_cast<float>(canvas_w), static_cast<float>(canvas_h));
      current = program;
      ++_stats.program_switches;
    }
    // A switch needs the parameters again even for the same material, as the new program has not
    // received them. Batches without a material get the shader's defaults.
    if (switched || first || batch.material.get() != current_material) {
      apply_params(*program, batch.material.get());
      current_material = batch.material.get();
    }
    first = false;
    const BlendMode wanted = batch.material ? batch.material->blend_mode : BlendMode::MIX;
    if (wanted != blend) {
      // Additive light keeps the target's alpha, so a glow over a transparent layer
      // does not punch it opaque.
      if (wanted == BlendMode::ADD) {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      } else {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
      blend = wanted;
    }
    const bool may_be_opaque = _opaque_fast_path && can_draw_opaque(batch);
    bind_texture(batch.texture.get(), 0);
    const Texture& root = batch.texture ? batch.texture->root() : *_white;
    // The root's size, not a region's, because the vertices' uv refer to the root texture.
    glUniform2f(program->u_texture_size, static_cast<float>(root.width()), static_cast<float>(root.height()));
    if (batch.clip) {
      const ClipRect& c = *batch.clip;
      // The start rounds down and the size rounds up. GL counts window rows from the bottom: at
      // scale 1 in a 360 high viewport at y 0, a clip at y 10 and 50 high starts at 360 - 10 - 50
      // = 300.
      const int x = viewport.x + static_cast<int>(std::floor(c.x * px_x));
      const int w = static_cast<int>(std::ceil(c.w * px_x));
      const int h = static_cast<int>(std::ceil(c.h * px_y));
      const int y = offscreen ? static_cast<int>(std::floor(c.y * px_y))
                              : viewport.y + viewport.h - static_cast<int>(std::floor(c.y * px_y)) - h;
      glEnable(GL_SCISSOR_TEST);
      // glScissor() rejects negative sizes, so they become 0, which draws nothing.
      glScissor(x, y, std::max(0, w), std::max(0, h));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // Runs of opaque and see-through triangles, in order, so that panels and pictures
    // batched with a translucent shade still draw unblended.
    const uint32_t end = batch.first_index + batch.index_count;
    // Triangles that are opaque, opaque, see-through, opaque take three draws: indices 0 to 6, 6
    // to 9 and 9 to 12. Sorting them would change what covers what. When the batch cannot be
    // opaque, one blended draw takes it all.
    for (uint32_t at = batch.first_index; at < end;) {
      bool opaque = false;
      uint32_t run_end = end;
      if (may_be_opaque) {
        opaque = opaque_triangle(list, at, end);
        run_end = std::min(at + 3, end);
        while (run_end < end && opaque_triangle(list, run_end, end) == opaque) run_end = std::min(run_end + 3, end);
      }
      // Equal means the GL state is the wrong way round for this run, so it is touched at changes
      // alone.
      if (opaque == blending) {
        opaque ? glDisable(GL_BLEND) : glEnable(GL_BLEND);
        blending = !opaque;
      }
      // With an element buffer bound, the last argument is a byte offset into it: index 6 is at
      // byte 24.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run_end - at), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(at) * sizeof(uint32_t)));
      ++_stats.draw_calls;
      if (opaque) ++_stats.opaque_draws;
      at = run_end;
    }
    _stats.triangles += static_cast<int>(batch.index_count / 3);
  }
  // Leaves ordinary mixing on and the scissor off, whatever the last batch had set.
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reads the whole target, or the viewport's part of the window; an empty area gives an empty
// image. For the window, call it before the buffers are swapped, as the back buffer's content is
// undefined afterwards.
Image GlRenderer::capture(RenderTarget* target, Viewport viewport) {
  if (target) viewport = {0, 0, target->width(), target->height()};
  if (viewport.w <= 0 || viewport.h <= 0) return {};
  glBindFramebuffer(GL_FRAMEBUFFER, target ? target->framebuffer() : 0);
  Image image(viewport.w, viewport.h);
  // Rows of four-byte pixels are multiples of 4 at any width, so they arrive without padding, as
  // the image stores them.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(viewport.x, viewport.y, viewport.w, viewport.h, GL_RGBA, GL_UNSIGNED_BYTE, image.bytes());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!target) image.flip_vertical();  // the back buffer's bottom row comes first
  return image;
}

}  // namespace kelvari

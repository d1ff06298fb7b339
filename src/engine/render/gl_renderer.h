#pragma once
// The OpenGL 3.3 core renderer (functions through libepoxy): submits draw lists in
// batches, with the built-in shader materials, into the window's back buffer or into
// render targets, and reads frames back for captures. Needs a current GL context.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/screen_mapping.h"
#include "engine/render/canvas.h"
#include "engine/render/image.h"
#include "engine/render/shaders.h"

namespace kelvari {

// An offscreen canvas: draw into it, then draw its texture like any other.
class RenderTarget {
 public:
  static std::unique_ptr<RenderTarget> create(int width, int height);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int width() const { return _texture->width(); }
  int height() const { return _texture->height(); }
  const std::shared_ptr<Texture>& texture() const { return _texture; }
  unsigned framebuffer() const { return _fbo; }

 private:
  RenderTarget() = default;
  std::shared_ptr<Texture> _texture;
  unsigned _fbo = 0;
  uint64_t _gl_context = 0;  // the context generation the framebuffer belongs to
};

struct RenderStats {
  int draw_calls = 0;
  int triangles = 0;
  int program_switches = 0;
  int opaque_draws = 0;              // draw calls with blending off
  bool clear_skipped = false;        // an opaque quad over the whole target stood in for the clear
  bool layer_cache_hit = false;      // the list's cached layer was copied in, not drawn
  bool layer_cache_rebuilt = false;  // the cached layer changed (or was new) and was drawn again
};

class GlRenderer {
 public:
  GlRenderer() = default;
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Creates the GL objects; false (and a logged error) when the context cannot serve.
  bool init();
  void shutdown();
  bool ready() const { return _vao != 0; }

  // Triangles that cannot show what lies under them (an opaque picture in opaque colours,
  // with the plain shader) draw with blending off, and a clear that such a quad opening the
  // frame covers whole is skipped: a software rasteriser then never reads the pixels it
  // overwrites. On by default; off draws everything blended, as a reference.
  void set_opaque_fast_path(bool on) { _opaque_fast_path = on; }
  bool opaque_fast_path() const { return _opaque_fast_path; }

  // A list's cached prefix (DrawList::cached_prefix) drawn over a clear, at 1:1, is kept in
  // a render target and copied in while its triangles, textures and clips stay the same:
  // the same pixels as drawing it. On by default; off always draws it.
  void set_layer_cache(bool on);
  bool layer_cache() const { return _layer_cache_on; }

  // Seconds that animated materials see.
  void set_time(double seconds) { _time = seconds; }

  // Draws `list`, laid out on a canvas of `canvas_w` x `canvas_h` pixels, into the target
  // (null: the back buffer, scaled into `viewport`). Clears the target first when asked.
  void render(const DrawList& list, RenderTarget* target, Viewport viewport, int canvas_w, int canvas_h,
              std::optional<Color> clear = std::nullopt);
  // Clears the whole back buffer (the letterbox bars).
  void clear_screen(int framebuffer_w, int framebuffer_h, const Color& color);

  // Reads pixels back, top row first: a render target whole, or a viewport of the back buffer.
  Image capture(RenderTarget* target, Viewport viewport = {});

  // Compiles a built-in shader for desktop GL or GLSL ES; the compiler's log on failure.
  bool compile_check(std::string_view shader, bool es, std::string* log = nullptr);

  const RenderStats& stats() const { return _stats; }

 private:
  struct Uniform {
    int location = -1;
    unsigned type = 0;
    int size = 1;
  };
  struct Program {
    unsigned id = 0;
    Dict defaults;
    std::map<std::string, Uniform, std::less<>> uniforms;
    int u_projection = -1, u_time = -1, u_texture = -1, u_texture_size = -1, u_canvas_size = -1;
  };

  Program* program_for(const std::string& shader);
  bool build_program(const ShaderSource& src, bool es, Program& out, std::string* log);
  void bind_texture(Texture* texture, int unit);
  void apply_params(Program& program, const Material* material);
  void set_uniform(const Uniform& u, const Dict& value, int& next_unit);
  bool can_draw_opaque(const DrawBatch& batch) const;
  // The triangle of indices first_index..+2 (within a batch ending at `end`) in opaque colours.
  bool opaque_triangle(const DrawList& list, uint32_t first_index, uint32_t end) const;
  bool covers_target(const DrawList& list, const DrawBatch& batch, int canvas_w, int canvas_h) const;
  void draw_list(const DrawList& list, size_t first_batch, RenderTarget* target, Viewport viewport, int canvas_w,
                 int canvas_h, std::optional<Color> clear);
  // Whether the list's prefix may come from the cache: over a clear, at 1:1, in plain
  // shading, from pictures whose pixels this side knows (a render target's may change unseen).
  bool prefix_cacheable(const DrawList& list, RenderTarget* target, Viewport viewport, int canvas_w, int canvas_h,
                        const std::optional<Color>& clear) const;
  bool cache_matches(const DrawList& list, int canvas_w, int canvas_h, const Color& clear) const;
  void rebuild_cache(const DrawList& list, int canvas_w, int canvas_h, const Color& clear);

  // What the cached layer was drawn from, to tell when it changed.
  struct LayerCache {
    std::unique_ptr<RenderTarget> target;
    DrawList drawn;
    std::vector<uint64_t> revisions;  // of each batch's texture
    Color clear;
    bool opaque_fast_path = true;
    bool valid = false;
  };

  std::map<std::string, std::unique_ptr<Program>, std::less<>> _programs;
  std::shared_ptr<Texture> _white;
  unsigned _vao = 0, _vbo = 0, _ebo = 0;
  double _time = 0;
  bool _opaque_fast_path = true;
  bool _layer_cache_on = true;
  LayerCache _cache;
  RenderStats _stats;
};

}  // namespace kelvari

// A frame shaped like the shop screen (a full-screen background, a few panels, 40
// cards of board and shop, about 300 glyphs of labels) drawn through the GL path, and
// the same draw list drawn by SDL_Renderer in the same run, so the two compare on one
// machine. Run under `xvfb-run -a` with LP_NUM_THREADS=1 for Mesa's software
// rasteriser on one thread. Each reports the median and 99th percentile frame.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/canvas.h"
#include "engine/render/window.h"
#include "engine/text/font_library.h"
#include "engine/text/utf8.h"

#include "bench_window.h"

namespace kelvari {
namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 360;
constexpr int CARD_W = 48;
constexpr int CARD_H = 64;

// Opaque: a vertical gradient with a little texture, as painted backgrounds are.
std::shared_ptr<Texture> background_picture() {
  Image img(WIDTH, HEIGHT);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      img.set_pixel(x, y,
                    Rgba8{static_cast<uint8_t>(20 + y / 8), static_cast<uint8_t>(30 + (x ^ y) % 16),
                          static_cast<uint8_t>(60 + y / 4), 255});
  return Texture::from_image(std::move(img));
}

// Eight card faces side by side; their corners are cut (transparent), so cards blend.
std::shared_ptr<Texture> card_sheet() {
  Image img(CARD_W * 8, CARD_H);
  for (int y = 0; y < CARD_H; ++y)
    for (int x = 0; x < CARD_W * 8; ++x) {
      const int cx = x % CARD_W;
      const bool corner = (cx < 3 || cx >= CARD_W - 3) && (y < 3 || y >= CARD_H - 3);
      img.set_pixel(x, y,
                    Rgba8{static_cast<uint8_t>(90 + (x / CARD_W) * 20), static_cast<uint8_t>(cx * 4),
                          static_cast<uint8_t>(y * 3), static_cast<uint8_t>(corner ? 0 : 255)});
    }
  return Texture::from_image(std::move(img));
}

// An opaque panel frame for nine-patches.
std::shared_ptr<Texture> panel_picture() {
  Image img(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool edge = x < 4 || y < 4 || x >= 20 || y >= 20;
      img.set_pixel(x, y, edge ? Rgba8{180, 150, 90, 255} : Rgba8{40, 34, 48, 255});
    }
  return Texture::from_image(std::move(img));
}

TextLayout label(const std::shared_ptr<Font>& font, std::string_view text, int size) {
  TextRun run;
  run.text = utf8_decode(text);
  run.font = font.get();
  run.size = size;
  return layout_text({run}, 0);
}

struct ShopFrame {
  std::shared_ptr<Texture> background = background_picture();
  std::shared_ptr<Texture> cards = card_sheet();
  std::shared_ptr<Texture> panel = panel_picture();
  std::shared_ptr<Font> font = FontLibrary::instance().default_font();
  std::vector<TextLayout> card_labels;
  TextLayout title = label(font, "Shop - Round 7", 16);
  TextLayout gold = label(font, "Gold 12   Lives 3   Wins 4/10", 12);
  TextLayout buttons = label(font, "Reroll (1)   Freeze   Sell   End turn", 12);
  TextLayout hint = label(font, "Drag a Kelvari onto the board to buy it", 9);

  ShopFrame() {
    const char* names[] = {"Ember", "Tide", "Moss", "Volt", "Ash", "Glim", "Thorn", "Frost"};
    for (int i = 0; i < 40; ++i) card_labels.push_back(label(font, names[i % 8], 9));
  }

  // With `cache_background`, the picture and the panels form a layer the renderer may keep
  // in a render target, as a background CanvasLayer with cache_when_unchanged gives.
  void build(DrawList& list, bool cache_background = false) const {
    list.clear();
    Canvas c(list);
    c.draw_texture_rect(background, {0, 0, WIDTH, HEIGHT});
    const NinePatchMargins m{4, 4, 4, 4};
    c.draw_nine_patch(panel, {0, 0, WIDTH, 28}, m);                        // top bar
    c.draw_nine_patch(panel, {8, 36, 624, 150}, m);                        // board
    c.draw_nine_patch(panel, {8, 194, 624, 124}, m);                       // shop
    c.draw_nine_patch(panel, {8, 326, 624, 30}, m);                        // buttons
    c.draw_nine_patch(panel, {500, 4, 136, 20}, m, Color{1, 1, 1, 0.85});  // gold box, see-through
    if (cache_background) {
      list.cached_prefix = list.batches.size();
      c.end_batch();
    }
    c.draw_text_layout(title, {12, 6}, Color{1, 0.9, 0.6, 1});
    c.draw_text_layout(gold, {380, 8}, Color{1, 1, 1, 1});
    for (int i = 0; i < 40; ++i) {
      // Two rows of board cards, two rows of shop cards, ten to a row.
      const int row = i / 10, col = i % 10;
      const double x = 20 + col * 61.0;
      const double y = row < 2 ? 42 + row * 72.0 : 200 + (row - 2) * 58.0;
      const double h = row < 2 ? CARD_H : 50;
      c.draw_texture_rect_region(cards, {x, y, CARD_W, h}, {(i % 8) * double(CARD_W), 0, CARD_W, CARD_H});
      c.draw_text_layout(card_labels[static_cast<size_t>(i)], {x + 2, y + h - 10}, Color{1, 1, 1, 1});
    }
    c.draw_text_layout(buttons, {20, 334}, Color{1, 1, 1, 1});
    c.draw_text_layout(hint, {360, 336}, Color{0.8, 0.8, 0.8, 1});
  }
};

size_t glyph_count(const ShopFrame& f) {
  size_t n = f.title.glyphs.size() + f.gold.glyphs.size() + f.buttons.glyphs.size() + f.hint.glyphs.size();
  for (const auto& l : f.card_labels) n += l.glyphs.size();
  return n;
}

// Median and 99th percentile of the frame times, in milliseconds.
void report_percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
}

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: direct, opaque, and the window's scale (1: 640x360, 2: 1280x720, the host's default).
void BM_ShopLikeFrame(benchmark::State& state) {
  Window window;
  if (!bench::open_bench_window(window, state, static_cast<int>(state.range(2)))) return;
  // direct:0 is the canvas target and its blit, opaque:0 blends every batch: together
  // the frame as it was drawn before, for the figure before and after in one run.
  window.set_direct_draw(state.range(0) != 0);
  window.renderer().set_opaque_fast_path(state.range(1) != 0);
  ShopFrame frame;
  DrawList list;
  std::vector<double> ms;
  ms.reserve(4096);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame.build(list);
    window.draw(list);
    glFinish();  // the frame is done when the rasteriser is
    ms.push_back(since_ms(start));
  }
  report_percentiles(state, ms);
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
  state.counters["glyphs"] = static_cast<double>(glyph_count(frame));
  state.counters["drew_direct"] = window.drew_direct() ? 1 : 0;
  state.counters["window_w"] = window.drawable_size().x;
  state.counters["opaque_draws"] = window.frame_stats().opaque_draws;
  state.counters["clear_skipped"] = window.frame_stats().clear_skipped ? 1 : 0;
}
BENCHMARK(BM_ShopLikeFrame)
    ->ArgNames({"direct", "opaque", "scale"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Args({0, 0, 2})
    ->Args({0, 1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The shop frame with its picture and panels as a cached background layer (cache:1) or
// drawn every frame (cache:0), at 1:1 (direct) and at the host's 1280x720 (the blit).
void BM_ShopLikeFrameCachedBackground(benchmark::State& state) {
  Window window;
  if (!bench::open_bench_window(window, state, static_cast<int>(state.range(1)))) return;
  const bool cache = state.range(0) != 0;
  ShopFrame frame;
  DrawList list;
  std::vector<double> ms;
  ms.reserve(4096);
  int hits = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame.build(list, cache);
    window.draw(list);
    glFinish();
    ms.push_back(since_ms(start));
    if (window.frame_stats().layer_cache_hit) ++hits;
  }
  report_percentiles(state, ms);
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
  state.counters["drew_direct"] = window.drew_direct() ? 1 : 0;
  state.counters["cache_hits"] = hits;
}
BENCHMARK(BM_ShopLikeFrameCachedBackground)
    ->ArgNames({"cache", "scale"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The very triangles of the shop frame's draw list, through SDL_Renderer's own GL
// driver into a window of the same size.
void BM_SdlRendererSameSprites(benchmark::State& state) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_Window* sdl_window =
      SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WIDTH, HEIGHT, SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = sdl_window ? SDL_CreateRenderer(sdl_window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!renderer) {
    if (sdl_window) SDL_DestroyWindow(sdl_window);
    state.SkipWithError("no SDL renderer");
    return;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  state.SetLabel(info.name ? info.name : "?");

  ShopFrame frame;
  DrawList list;
  frame.build(list);  // rasterises the glyphs into the atlas first
  std::map<const Texture*, SDL_Texture*> textures;
  auto texture_of = [&](const Texture* t) -> SDL_Texture* {
    if (!t || !t->image()) return nullptr;
    auto& slot = textures[t];
    if (!slot) {
      const Image& img = *t->image();
      slot = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, img.width(), img.height());
      SDL_UpdateTexture(slot, nullptr, img.bytes(), img.width() * 4);
      SDL_SetTextureBlendMode(slot, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(slot, SDL_ScaleModeNearest);
    }
    return slot;
  };
  struct Piece {
    SDL_Texture* texture;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
  };
  std::vector<Piece> pieces;
  for (const DrawBatch& b : list.batches) {
    Piece p{texture_of(b.texture.get()), {}, {}};
    std::map<uint32_t, int> local;
    for (uint32_t i = b.first_index; i < b.first_index + b.index_count; ++i) {
      const uint32_t v = list.indices[i];
      auto [it, added] = local.emplace(v, static_cast<int>(p.vertices.size()));
      if (added) {
        const Vertex& s = list.vertices[v];
        auto byte = [](float f) { return static_cast<Uint8>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
        p.vertices.push_back(SDL_Vertex{{s.x, s.y}, {byte(s.r), byte(s.g), byte(s.b), byte(s.a)}, {s.u, s.v}});
      }
      p.indices.push_back(it->second);
    }
    pieces.push_back(std::move(p));
  }

  std::vector<double> ms;
  ms.reserve(4096);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Piece& p : pieces)
      SDL_RenderGeometry(renderer, p.texture, p.vertices.data(), static_cast<int>(p.vertices.size()), p.indices.data(),
                         static_cast<int>(p.indices.size()));
    SDL_RenderFlush(renderer);
    glFinish();  // SDL's context is the current one
    ms.push_back(since_ms(start));
  }
  report_percentiles(state, ms);
  state.counters["pieces"] = static_cast<double>(pieces.size());
  for (auto& [t, tex] : textures) SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(sdl_window);
}
BENCHMARK(BM_SdlRendererSameSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvari

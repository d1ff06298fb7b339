// Renderer and text benchmarks. The frame benchmark draws 10,000 sprites and 2,000
// glyphs on the 640x360 canvas through the real GL path (run it under xvfb-run for
// Mesa's software rasteriser); it reports the frame time per iteration.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "engine/core/random.h"
#include "engine/render/canvas.h"
#include "engine/render/rich_text_layout.h"
#include "engine/render/window.h"
#include "engine/text/font_library.h"
#include "engine/text/utf8.h"

#include "bench_window.h"

namespace kelvari {
namespace {

// The sheet holds a 4 by 4 grid of 16-pixel cells for the sprites to pick from. The gradient makes
// the cells differ, and x * 4 peaks at 252, so the casts to uint8_t never wrap.
std::shared_ptr<Texture> sprite_sheet() {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      img.set_pixel(x, y, Rgba8{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 128, 255});
  return Texture::from_image(std::move(img));
}

// One fixed scene shared by the draw list and the full frame benchmarks. The constructor makes the
// random spots and the text layout once, so build() repeats only the drawing calls.
struct Frame {
  std::vector<Rect2> spots;
  TextLayout text;
  std::shared_ptr<Texture> sheet = sprite_sheet();
  std::shared_ptr<Font> font = FontLibrary::instance().default_font();

  Frame() {
    // A fixed seed gives the same spots on every run, so timings stay comparable. The ranges stop
    // at 640 - 16 and 360 - 16, which keeps each sprite wholly on the canvas.
    Pcg32 rng(5);
    for (int i = 0; i < 10000; ++i) spots.push_back({rng.randf_range(0, 624), rng.randf_range(0, 344), 16, 16});
    // 2,000 glyphs: 25 lines of 80 characters.
    std::string line(80, 'x');
    // Runs through A to Z, then a to z, then starts over: i = 27 gives 'A' + 1 + 32, which is 'b',
    // and i = 52 gives 'A' again.
    for (int i = 0; i < 80; ++i)
      line[static_cast<size_t>(i)] = static_cast<char>('A' + i % 52 % 26 + (i % 52 >= 26 ? 32 : 0));
    std::string page;
    for (int l = 0; l < 25; ++l) page += line + "\n";
    TextRun run;
    run.text = utf8_decode(page);
    // The run takes a raw pointer; the font member keeps the font alive as long as the frame.
    run.font = font.get();
    run.size = 9;
    text = layout_text({run}, 0);
  }

  void build(DrawList& list) const {
    list.clear();
    Canvas c(list);
    for (size_t i = 0; i < spots.size(); ++i) {
      // Sprites cycle through the 16 cells: i = 6 takes column 2, row 1, the region at (32, 16).
      const int cell = static_cast<int>(i % 16);
      c.draw_texture_rect_region(sheet, spots[i], {(cell % 4) * 16.0, (cell / 4) * 16.0, 16, 16}, Color{1, 1, 1, 0.9},
                                 (i & 1) != 0);
    }
    c.draw_text_layout(text, {4, 4}, Color{1, 1, 1, 1});
  }
};

void BM_BuildDrawList10kSprites2kGlyphs(benchmark::State& state) {
  Frame frame;
  DrawList list;
  for (auto _ : state) {
    frame.build(list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["triangles"] = static_cast<double>(list.triangle_count());
}
BENCHMARK(BM_BuildDrawList10kSprites2kGlyphs)->Unit(benchmark::kMillisecond);

void BM_RenderFrame10kSprites2kGlyphs(benchmark::State& state) {
  Window window;
  if (!bench::open_bench_window(window, state)) return;
  // Declared after the window, so the frame and the list are destroyed before it.
  Frame frame;
  DrawList list;
  for (auto _ : state) {
    // Rebuilding the list is part of the timed frame.
    frame.build(list);
    window.draw(list);
    glFinish();  // the frame is done when the rasteriser is
  }
  state.counters["draw_calls"] = window.frame_stats().draw_calls;
  state.counters["triangles"] = static_cast<double>(list.triangle_count());
}
// Wall time also counts work done on the rasteriser's own threads, which the main thread's CPU
// time would miss.
BENCHMARK(BM_RenderFrame10kSprites2kGlyphs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayoutLongParagraph(benchmark::State& state) {
  auto font = FontLibrary::instance().default_font();
  std::string paragraph;
  for (int i = 0; i < 40; ++i)
    paragraph += "[color=#f1a73c]Kelvari[/color] gain [b]+2[/b] shield whenever an ally casts; ";
  // Parsed once outside the loop, so only the layout is timed; BM_ParseMarkup times parsing.
  const RichText parsed = RichText::parse(paragraph);
  RichTextOptions options;
  options.font = font.get();
  options.font_size = 12;
  options.width = 300;
  for (auto _ : state) {
    RichTextLayout layout(parsed, options);
    benchmark::DoNotOptimize(layout.height());
  }
  state.counters["characters"] = parsed.total_characters();
}
BENCHMARK(BM_LayoutLongParagraph)->Unit(benchmark::kMicrosecond);

void BM_ParseMarkup(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "[color=#ef426b]3 lives[/color] and [rainbow freq=1, sat=0.5]shiny[/rainbow] ";
  for (auto _ : state) benchmark::DoNotOptimize(RichText::parse(text).total_characters());
}
BENCHMARK(BM_ParseMarkup)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari

// Pictures of the dashboard's window with the fixture data, one per tab, on
// SDL2 and OpenGL under Xvfb: render_artifacts/dashboard/<tab>.png and the
// contact sheet render_artifacts/dashboard_sheet.png (the tabs in their
// order, three to a row). Probes check that red and green spans and bars
// come out in their colours.

#include <gtest/gtest.h>

#include <filesystem>

#include "dashboard/window_main.h"
#include "dashboard_fixture.h"
#include "engine/core/scheduler.h"
#include "support/screens/screen_kit.h"

namespace kelvari::dashboard {
namespace {

// How many pixels of the area show the colour's hue: text is thin and
// smoothed, so its pixels are counted by which channel leads rather than
// taken as the area's most frequent colour.
int pixels_of(const Image& image, const ImVec2& min, const ImVec2& max, Colour colour) {
  int n = 0;
  for (int y = static_cast<int>(min.y); y < static_cast<int>(max.y); ++y)
    for (int x = static_cast<int>(min.x); x < static_cast<int>(max.x); ++x) {
      const Rgba8 p = image.pixel(x, y);
      const bool red = p.r > p.g + 60 && p.r > p.b + 60;
      const bool green = p.g > p.r + 60 && p.g > p.b + 40;
      if ((colour == Colour::RED && red) || (colour == Colour::GREEN && green)) ++n;
    }
  return n;
}

bool near(Rgba8 p, const ImVec4& c, int tolerance = 30) {
  return std::abs(p.r - static_cast<int>(c.x * 255)) + std::abs(p.g - static_cast<int>(c.y * 255)) +
             std::abs(p.b - static_cast<int>(c.z * 255)) <=
         tolerance;
}

// A box-filtered copy at 1/`factor` of the size.
Image shrink(const Image& image, int factor) {
  Image out(image.width() / factor, image.height() / factor);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) {
          const Rgba8 p = image.pixel(x * factor + dx, y * factor + dy);
          r += p.r, g += p.g, b += p.b;
        }
      const int n = factor * factor;
      out.set_pixel(x, y, Rgba8{static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n), 255});
    }
  return out;
}

// The first span of that colour in the tab's report: (line, span).
std::optional<std::pair<size_t, size_t>> first_span(const DashboardModel& m, Tab tab, Colour colour) {
  const Report& r = m.output(tab);
  for (size_t l = 0; l < r.lines.size(); ++l)
    for (size_t s = 0; s < r.lines[l].spans.size(); ++s)
      if (r.lines[l].spans[s].colour == colour && r.lines[l].spans[s].text.find_first_not_of(' ') != std::string::npos)
        return std::make_pair(l, s);
  return std::nullopt;
}

TEST(DashboardPictures, EveryTabWithTheFixtureData) {
  DashboardWindow window(WindowOptions{1280, 720, false});
  ASSERT_TRUE(window.ok()) << window.error();
  DashboardModel model{testing::fixture_catalog()};
  model.accept_raw(testing::fixture_raw());
  model.accept_combos(testing::load_fixture("combo_stats"));
  model.accept_outliers(testing::load_fixture("outlier_stats"));
  model.set_status(model.scope_summary());
  HttpClient http;
  SessionOptions options;
  options.base_url = "https://api.kelvari-marquell.net";
  DashboardSession session(model, http, options);
  DashboardUi ui(model, session, window.fonts(), 28);

  const std::filesystem::path dir = "render_artifacts/dashboard";
  std::filesystem::create_directories(dir);
  std::vector<Image> shots;
  for (size_t i = 0; i < TAB_COUNT; ++i) {
    const Tab tab = static_cast<Tab>(i);
    ui.select_tab(tab);
    const Image shot = window.capture([&] { ui.draw(); }, 4);
    ASSERT_EQ(shot.width(), 1280);
    ASSERT_TRUE(shot.save_png((dir / (std::string(TAB_NAMES[i]) + ".png")).string()));
    // A red and a green span, where the tab has them, show in their colours.
    for (Colour colour : {Colour::RED, Colour::GREEN}) {
      const auto span = first_span(model, tab, colour);
      if (!span) continue;
      auto rect = ui.span_rects().find(*span);
      if (rect == ui.span_rects().end()) continue;  // below the visible part of the pane
      EXPECT_GE(pixels_of(shot, rect->second.first, rect->second.second, colour), 6)
          << TAB_TITLES[i] << " " << colour_name(colour);
    }
    shots.push_back(shot);
  }
  // The creature chart: the strongest bar (green, left) and the weakest (red, right).
  {
    ui.select_tab(Tab::MONSTERS);
    const Image shot = window.capture([&] { ui.draw(); }, 3);
    const DashboardUi::ControlState* chart = ui.control("chart");
    ASSERT_NE(chart, nullptr);
    const double w = chart->max.x - chart->min.x, h = chart->max.y - chart->min.y;
    const Rgba8 left = testkit::dominant_colour(shot, Rect2(chart->min.x + w * 0.05, chart->min.y + h * 0.6, w * 0.1, h * 0.2));
    const Rgba8 right = testkit::dominant_colour(shot, Rect2(chart->min.x + w * 0.85, chart->min.y + h * 0.7, w * 0.1, h * 0.1));
    EXPECT_TRUE(near(left, colour_value(Colour::GREEN))) << int(left.r) << "," << int(left.g) << "," << int(left.b);
    EXPECT_TRUE(near(right, colour_value(Colour::RED))) << int(right.r) << "," << int(right.g) << "," << int(right.b);
  }
  // The sheet: three tabs to a row, in tab order.
  Image sheet(1280 + 8, 720 + 8, Rgba8{40, 40, 48, 255});
  for (size_t i = 0; i < shots.size(); ++i) {
    const Image small = shrink(shots[i], 3);
    const int ox = 2 + static_cast<int>(i % 3) * (small.width() + 2), oy = 2 + static_cast<int>(i / 3) * (small.height() + 2);
    for (int y = 0; y < small.height(); ++y)
      for (int x = 0; x < small.width(); ++x) sheet.set_pixel(ox + x, oy + y, small.pixel(x, y));
  }
  EXPECT_TRUE(sheet.save_png("render_artifacts/dashboard_sheet.png"));
}

}  // namespace
}  // namespace kelvari::dashboard

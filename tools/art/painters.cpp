#include "art/painters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "art/creatures.h"
#include "engine/core/random.h"

namespace kelvari::art {

namespace {

using Point = std::pair<double, double>;
constexpr double PI = std::numbers::pi;

std::string text_param(const Params& p, const char* key, std::string fallback = "") {
  return p.is_object() && p.contains(key) && p[key].is_string() ? p[key].get<std::string>() : fallback;
}
int int_param(const Params& p, const char* key, int fallback) {
  return p.is_object() && p.contains(key) && p[key].is_number() ? p[key].get<int>() : fallback;
}
Ramp ramp_param(const Params& p, const char* key, Ramp fallback) {
  return ramp_named(text_param(p, key)).value_or(fallback);
}

// Rarity ramps of tiers 1 to 6 (grey, green, blue, purple, orange, red).
Ramp tier_ramp(int tier) {
  static const Ramp ramps[] = {Ramp::GREY, Ramp::GREEN, Ramp::BLUE, Ramp::PURPLE, Ramp::ORANGE, Ramp::RED};
  return ramps[std::clamp(tier, 1, 6) - 1];
}

// A glyph centred on (cx, cy) within a half-size h: shapes in unit coordinates.
class Glyph {
 public:
  Glyph(Picture& pic, double cx, double cy, double h) : _pic(pic), _cx(cx), _cy(cy), _h(h) {}
  Point P(double x, double y) const { return {_cx + x * _h, _cy + y * _h}; }
  Shape E(double x, double y, double rx, double ry) const {
    return ellipse(_cx + x * _h, _cy + y * _h, rx * _h, ry * _h);
  }
  Shape C(double x0, double y0, double x1, double y1, double r) const {
    return capsule(_cx + x0 * _h, _cy + y0 * _h, _cx + x1 * _h, _cy + y1 * _h, std::max(r * _h, 0.6));
  }
  Shape Poly(std::initializer_list<Point> pts) const {
    std::vector<Point> out;
    for (auto [x, y] : pts) out.push_back(P(x, y));
    return polygon(out);
  }
  Shape R(double x, double y, double w, double hh) const {
    return rect_shape(_cx + x * _h, _cy + y * _h, w * _h, hh * _h);
  }
  void put(const Shape& s, Ramp r, bool outline = true) { paint(_pic, s, {r, outline}); }
  void flat(const Shape& s, uint8_t c) { paint_flat(_pic, s, c); }
  void dot(double x, double y, uint8_t c) {
    const auto [px, py] = P(x, y);
    _pic.set(static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py)), c);
  }

  bool draw(std::string_view name, Ramp r) {
    const bool small = _h < 5;
    if (name == "flame") {
      put(Poly({{-0.7, 0.3},
                {-0.6, -0.4},
                {-0.25, -0.1},
                {0, -0.95},
                {0.3, -0.2},
                {0.6, -0.5},
                {0.7, 0.3},
                {0.35, 0.85},
                {-0.35, 0.85}}),
          r);
      if (!small) put(E(0, 0.35, 0.32, 0.42), Ramp::YELLOW, false);
    } else if (name == "drop") {
      put(subtract(Poly({{0, -0.95}, {0.62, 0.15}, {-0.62, 0.15}}), Shape{[](double, double) { return false; }, {}}),
          r);
      put(E(0, 0.3, 0.62, 0.58), r);
      if (!small) dot(-0.25, 0.1, WHITE);
    } else if (name == "bolt") {
      put(Poly({{0.25, -0.95}, {-0.55, 0.1}, {-0.05, 0.1}, {-0.3, 0.95}, {0.6, -0.2}, {0.1, -0.2}, {0.45, -0.95}}), r);
    } else if (name == "leaf") {
      put(Poly({{-0.75, 0.75}, {-0.6, -0.2}, {0, -0.75}, {0.8, -0.8}, {0.7, 0}, {0.2, 0.6}}), r);
      if (!small) {
        const auto [x0, y0] = P(-0.6, 0.6);
        const auto [x1, y1] = P(0.5, -0.5);
        line(_pic, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1),
             colour(r, Shade::DARK));
      }
    } else if (name == "beetle") {
      put(E(0, 0.15, 0.65, 0.75), r);
      put(E(0, -0.65, 0.35, 0.25), Ramp::GREY);
      if (!small) flat(C(0, -0.4, 0, 0.85, 0.05), OUTLINE);
    } else if (name == "bubbles") {
      put(E(-0.25, 0.3, 0.5, 0.5), r);
      put(E(0.45, -0.35, 0.33, 0.33), r);
      if (!small) dot(-0.4, 0.1, WHITE);
    } else if (name == "circle") {
      put(E(0, 0, 0.7, 0.7), r);
    } else if (name == "star") {
      std::vector<Point> pts;
      for (int i = 0; i < 10; ++i) {
        const double a = -PI / 2 + i * PI / 5, d = i % 2 ? 0.42 : 0.95;
        pts.push_back(P(std::cos(a) * d, std::sin(a) * d));
      }
      put(polygon(pts), r);
    } else if (name == "shield") {
      put(Poly({{-0.75, -0.8}, {0.75, -0.8}, {0.7, 0.15}, {0, 0.95}, {-0.7, 0.15}}), r);
      if (!small) put(Poly({{-0.1, -0.55}, {0.45, -0.55}, {0.4, 0.1}, {-0.1, 0.55}}), r, false);
    } else if (name == "heart") {
      put(E(-0.38, -0.25, 0.45, 0.45), r);
      put(E(0.38, -0.25, 0.45, 0.45), r);
      put(Poly({{-0.8, -0.1}, {0.8, -0.1}, {0, 0.9}}), r);
      flat(E(-0.38, -0.25, 0.43, 0.43), colour(r, Shade::MID));
      flat(E(0.38, -0.25, 0.43, 0.43), colour(r, Shade::MID));
      if (!small) dot(-0.45, -0.4, colour(r, Shade::LIGHT));
    } else if (name == "silence") {
      put(E(0, 0, 0.8, 0.8), r);
      flat(C(-0.45, 0.45, 0.45, -0.45, 0.13), OUTLINE);
    } else if (name == "sword") {
      put(C(-0.6, 0.6, 0.6, -0.6, 0.16), Ramp::GREY);
      put(C(-0.55, 0.2, -0.2, 0.55, 0.13), r);
    } else if (name == "plus") {
      put(R(-0.25, -0.8, 0.5, 1.6), r);
      put(R(-0.8, -0.25, 1.6, 0.5), r);
      flat(R(-0.22, -0.77, 0.44, 1.54), colour(r, Shade::MID));
    } else if (name == "hourglass") {
      put(Poly({{-0.6, -0.85}, {0.6, -0.85}, {0.1, 0}, {0.6, 0.85}, {-0.6, 0.85}, {-0.1, 0}}), r);
    } else if (name == "clock") {
      put(E(0, 0.05, 0.8, 0.8), r);
      flat(E(0, 0.05, 0.55, 0.55), WHITE);
      if (!small) {
        flat(C(0, 0.05, 0, -0.4, 0.06), OUTLINE);
        flat(C(0, 0.05, 0.3, 0.05, 0.06), OUTLINE);
      }
    } else if (name == "mask") {
      put(Poly({{-0.9, -0.45}, {0.9, -0.45}, {0.8, 0.3}, {0.2, 0.5}, {0, 0.3}, {-0.2, 0.5}, {-0.8, 0.3}}), r);
      flat(E(-0.4, -0.05, 0.2, 0.15), OUTLINE);
      flat(E(0.4, -0.05, 0.2, 0.15), OUTLINE);
    } else if (name == "cable") {
      put(C(-0.7, 0.5, 0.7, -0.5, 0.12), r);
      put(R(-0.95, 0.25, 0.5, 0.5), Ramp::GREY);
      put(R(0.45, -0.75, 0.5, 0.5), Ramp::GREY);
    } else if (name == "lasso") {
      put(subtract(E(0.1, -0.2, 0.75, 0.55), E(0.1, -0.2, 0.5, 0.32)), r);
      put(C(-0.5, 0.2, -0.75, 0.85, 0.12), r);
    } else if (name == "chest") {
      put(R(-0.85, -0.2, 1.7, 0.95), Ramp::BROWN);
      put(E(0, -0.2, 0.85, 0.55), Ramp::BROWN);
      flat(R(-0.85, -0.25, 1.7, 0.12), OUTLINE);
      put(R(-0.15, -0.35, 0.3, 0.35), r);
    } else if (name == "diamond") {
      put(Poly({{-0.85, -0.25}, {-0.45, -0.75}, {0.45, -0.75}, {0.85, -0.25}, {0, 0.9}}), r);
      if (!small) put(Poly({{-0.45, -0.25}, {0, -0.7}, {0.1, -0.25}}), Ramp::GREY, false);
    } else if (name == "berry") {
      put(E(-0.2, 0.25, 0.6, 0.6), r);
      put(E(0.35, 0.1, 0.5, 0.5), r);
      put(E(0.2, -0.65, 0.35, 0.2), Ramp::GREEN);
      if (!small) dot(-0.4, 0.05, WHITE);
    } else if (name == "wing") {
      put(Poly({{-0.8, 0.6}, {-0.5, -0.5}, {0.2, -0.9}, {0.9, -0.7}, {0.6, -0.2}, {0.7, 0.2}, {0.3, 0.4}, {0.3, 0.7}}),
          r);
    } else if (name == "bag_closed" || name == "bag_open") {
      put(E(0, 0.25, 0.8, 0.65), r);
      if (name == "bag_open") {
        put(E(0, -0.35, 0.55, 0.2), r);
        flat(E(0, -0.35, 0.4, 0.12), OUTLINE);
      } else {
        put(Poly({{-0.4, -0.85}, {0.4, -0.85}, {0.15, -0.35}, {-0.15, -0.35}}), r);
        flat(R(-0.3, -0.42, 0.6, 0.12), colour(Ramp::YELLOW, Shade::MID));
      }
    } else if (name == "lock") {
      put(subtract(E(0, -0.3, 0.5, 0.55), E(0, -0.3, 0.28, 0.33)), Ramp::GREY);
      put(R(-0.7, -0.2, 1.4, 1.0), r);
      if (!small) dot(0, 0.25, OUTLINE);
    } else if (name == "menu") {
      for (double y : {-0.55, 0.0, 0.55}) put(C(-0.7, y, 0.7, y, 0.16), r);
    } else if (name == "crown") {
      put(Poly({{-0.9, 0.6}, {-0.9, -0.6}, {-0.45, -0.1}, {0, -0.85}, {0.45, -0.1}, {0.9, -0.6}, {0.9, 0.6}}), r);
      if (!small) dot(0, 0.2, colour(Ramp::RED, Shade::MID));
    } else if (name == "crest") {
      put(Poly({{-0.8, -0.8}, {0.8, -0.8}, {0.8, 0.1}, {0, 0.9}, {-0.8, 0.1}}), r);
      put(E(0, -0.1, 0.3, 0.3), Ramp::YELLOW, false);
    } else if (name == "flag") {
      put(C(-0.6, -0.9, -0.6, 0.9, 0.1), Ramp::BROWN);
      put(Poly({{-0.5, -0.85}, {0.85, -0.5}, {-0.5, -0.1}}), r);
    } else if (name == "arrow_up" || name == "arrow_down" || name == "arrow_left" || name == "arrow_right") {
      std::vector<Point> pts = {{0, -0.9}, {0.8, 0}, {0.3, 0}, {0.3, 0.85}, {-0.3, 0.85}, {-0.3, 0}, {-0.8, 0}};
      for (auto& [x, y] : pts) {
        if (name == "arrow_down") y = -y;
        if (name == "arrow_left") std::tie(x, y) = std::pair{y, x};
        if (name == "arrow_right") std::tie(x, y) = std::pair{-y, x};
        std::tie(x, y) = P(x, y);
      }
      put(polygon(pts), r);
    } else if (name == "medal") {
      put(Poly({{-0.5, -0.95}, {-0.1, -0.95}, {0.1, -0.2}, {-0.3, -0.2}}), Ramp::BLUE);
      put(Poly({{0.5, -0.95}, {0.1, -0.95}, {-0.1, -0.2}, {0.3, -0.2}}), Ramp::RED);
      put(E(0, 0.35, 0.6, 0.6), r);
      if (!small) put(E(0, 0.35, 0.3, 0.3), r, false);
    } else if (name == "note") {
      put(E(-0.35, 0.55, 0.35, 0.28), r);
      put(C(-0.05, 0.5, -0.05, -0.8, 0.1), r);
      put(Poly({{-0.05, -0.85}, {0.7, -0.5}, {0.7, -0.2}, {-0.05, -0.5}}), r);
    } else if (name == "clover") {
      for (auto [x, y] : {Point{0, -0.45}, Point{-0.45, 0}, Point{0.45, 0}}) put(E(x, y, 0.38, 0.38), r);
      put(C(0, 0.1, 0.3, 0.9, 0.1), r);
    } else if (name == "coin") {
      put(E(0, 0, 0.8, 0.8), r);
      if (!small) put(R(-0.12, -0.45, 0.24, 0.9), r, false);
    } else if (name == "dice") {
      put(R(-0.75, -0.75, 1.5, 1.5), Ramp::GREY);
      flat(R(-0.7, -0.7, 1.4, 1.4), WHITE);
      for (auto [x, y] : {Point{-0.38, -0.38}, Point{0, 0}, Point{0.38, 0.38}})
        flat(E(x, y, small ? 0.12 : 0.16, small ? 0.12 : 0.16), colour(r, Shade::DARK));
    } else if (name == "cake") {
      put(R(-0.8, -0.1, 1.6, 0.85), Ramp::BROWN);
      put(R(-0.8, -0.35, 1.6, 0.35), Ramp::PINK);
      put(C(0, -0.4, 0, -0.85, 0.09), Ramp::YELLOW);
      put(E(0, -0.95, 0.12, 0.15), r, false);
    } else if (name == "potion") {
      put(E(0, 0.3, 0.7, 0.62), r);
      put(R(-0.22, -0.75, 0.44, 0.55), Ramp::GREY);
      put(R(-0.3, -0.95, 0.6, 0.25), Ramp::BROWN);
      if (!small) dot(-0.3, 0.1, WHITE);
    } else if (name == "incense") {
      put(Poly({{-0.6, 0.3}, {0.6, 0.3}, {0.4, 0.9}, {-0.4, 0.9}}), Ramp::BROWN);
      put(C(0, 0.3, 0, -0.3, 0.08), Ramp::BROWN);
      put(C(0, -0.4, 0.3, -0.9, 0.12), r, false);
    } else if (name == "gem") {
      put(Poly({{0, -0.9}, {0.7, 0}, {0, 0.9}, {-0.7, 0}}), r);
    } else if (name == "skull") {
      put(E(0, -0.15, 0.7, 0.6), r);
      put(R(-0.35, 0.3, 0.7, 0.45), r);
      flat(E(-0.28, -0.15, 0.16, 0.18), OUTLINE);
      flat(E(0.28, -0.15, 0.16, 0.18), OUTLINE);
    } else if (name == "ticket") {
      // A stub with a notch on each short side and a dashed tear line.
      put(subtract(subtract(R(-0.9, -0.5, 1.8, 1.0), E(-0.9, 0, 0.22, 0.22)), E(0.9, 0, 0.22, 0.22)), r);
      if (!small)
        for (double y : {-0.35, -0.05, 0.25}) flat(R(0.35, y, 0.1, 0.15), colour(r, Shade::DARK));
    } else if (name == "candy") {
      // A round sweet in its wrapper, twisted at both ends.
      put(Poly({{-0.45, 0}, {-0.95, -0.45}, {-0.95, 0.45}}), r);
      put(Poly({{0.45, 0}, {0.95, -0.45}, {0.95, 0.45}}), r);
      put(E(0, 0, 0.5, 0.5), r);
      if (!small) put(C(-0.22, 0.22, 0.22, -0.22, 0.09), Ramp::GREY, false);
    } else if (name == "pepper") {
      put(Poly({{-0.2, -0.55}, {0.35, -0.45}, {0.55, 0.1}, {0.2, 0.75}, {-0.4, 0.9}, {-0.1, 0.35}}), r);
      put(C(0.05, -0.5, 0.25, -0.9, 0.1), Ramp::GREEN);
    } else if (name == "cup") {
      put(Poly({{-0.6, -0.4}, {0.5, -0.4}, {0.4, 0.7}, {-0.5, 0.7}}), r);
      put(E(0.62, 0.05, 0.22, 0.25), r);
      if (!small) put(C(-0.2, -0.55, 0, -0.95, 0.08), Ramp::GREY, false);
    } else if (name == "bell") {
      // A bell on its loop, the clapper showing below the rim.
      put(Poly({{-0.5, 0.4}, {-0.42, -0.3}, {-0.18, -0.65}, {0.18, -0.65}, {0.42, -0.3}, {0.5, 0.4}, {0.8, 0.62},
                {-0.8, 0.62}}),
          r);
      put(E(0, 0.78, 0.22, 0.18), Ramp::YELLOW);
      if (!small) put(subtract(E(0, -0.8, 0.2, 0.17), E(0, -0.8, 0.08, 0.06)), Ramp::GREY, false);
    } else if (name == "bar") {
      // An ingot, its top face catching the light.
      put(Poly({{-0.92, 0.5}, {-0.55, -0.35}, {0.55, -0.35}, {0.92, 0.5}}), r);
      if (!small) flat(Poly({{-0.42, -0.2}, {0.42, -0.2}, {0.52, 0.02}, {-0.52, 0.02}}), colour(r, Shade::LIGHT));
    } else if (name == "club") {
      put(C(-0.7, 0.75, 0.0, 0.0, 0.14), Ramp::BROWN);
      put(C(0.0, 0.0, 0.5, -0.55, 0.34), r);
    } else if (name == "horn") {
      // A curved war horn, wide at the bell end.
      put(Poly({{-0.9, 0.55}, {-0.75, 0.3}, {-0.2, 0.1}, {0.25, -0.25}, {0.45, -0.9}, {0.95, -0.6}, {0.8, 0.1},
                {0.3, 0.55}, {-0.3, 0.7}}),
          r);
      if (!small) flat(E(0.7, -0.72, 0.16, 0.12), OUTLINE);
    } else if (name == "ring") {
      // A band with its stone on top.
      put(subtract(E(0, 0.25, 0.72, 0.62), E(0, 0.25, 0.45, 0.36)), Ramp::YELLOW);
      put(Poly({{0, -0.95}, {0.38, -0.55}, {0, -0.15}, {-0.38, -0.55}}), r);
    } else if (name == "orb") {
      // A crystal ball on its stand.
      put(E(0, -0.15, 0.7, 0.68), r);
      put(Poly({{-0.55, 0.9}, {-0.35, 0.5}, {0.35, 0.5}, {0.55, 0.9}}), Ramp::BROWN);
      if (!small) flat(E(-0.28, -0.42, 0.14, 0.14), WHITE);
    } else if (name == "disc") {
      // A disc with its hole, an arrow of growth across it.
      put(subtract(E(0, 0, 0.88, 0.88), E(0, 0, 0.2, 0.2)), r);
      if (!small) put(Poly({{0.1, -0.75}, {0.75, -0.1}, {0.45, -0.1}, {0.45, 0.5}, {-0.25, 0.5}, {-0.25, -0.1}}),
                      Ramp::YELLOW);
    } else if (name == "beak") {
      // A hooked beak in profile.
      put(Poly({{-0.85, -0.55}, {0.3, -0.5}, {0.9, 0.0}, {0.6, 0.75}, {0.45, 0.2}, {-0.85, 0.5}}), r);
      if (!small) flat(E(-0.35, -0.2, 0.1, 0.1), OUTLINE);
    } else if (name == "gift") {
      // A box tied with a ribbon and its bow.
      const Ramp ribbon = r == Ramp::YELLOW ? Ramp::RED : Ramp::YELLOW;
      put(R(-0.8, -0.35, 1.6, 1.2), r);
      put(R(-0.16, -0.35, 0.32, 1.2), ribbon, false);
      put(R(-0.8, 0.05, 1.6, 0.28), ribbon, false);
      put(E(-0.32, -0.55, 0.3, 0.2), ribbon);
      put(E(0.32, -0.55, 0.3, 0.2), ribbon);
    } else if (name == "roast") {
      // A roast on its platter, the bone sticking out.
      put(E(0, 0.5, 0.95, 0.35), Ramp::GREY);
      put(E(-0.1, 0.05, 0.62, 0.48), r);
      put(C(0.4, -0.2, 0.8, -0.65, 0.1), Ramp::GREY);
      put(E(0.85, -0.72, 0.14, 0.14), Ramp::GREY);
    } else if (name == "hand") {
      put(E(0, 0.2, 0.55, 0.6), r);
      for (int i = 0; i < 4; ++i) put(C(-0.4 + i * 0.27, -0.1, -0.45 + i * 0.28, -0.7, 0.12), r);
      put(C(0.45, 0.2, 0.85, -0.15, 0.13), r);
    } else {
      return false;
    }
    return true;
  }

 private:
  Picture& _pic;
  double _cx, _cy, _h;
};

// A rounded rectangle of a ramp with a light top edge and dark bottom edge.
void panel(Picture& pic, int x, int y, int w, int h, Ramp r, int radius = 2, bool fill = true,
           Shade body = Shade::MID) {
  const Shape inside{[=](double px, double py) {
                       const double qx = std::max({x + radius - px, 0.0, px - (x + w - radius)});
                       const double qy = std::max({y + radius - py, 0.0, py - (y + h - radius)});
                       return px >= x && py >= y && px < x + w && py < y + h &&
                              qx * qx + qy * qy <= radius * radius + 0.5;
                     },
                     {}};
  paint_flat(pic, inside, OUTLINE);
  const Shape inner{[=](double px, double py) {
                      return inside.inside(px - 1, py - 1) && inside.inside(px + 1, py + 1) &&
                             inside.inside(px - 1, py + 1) && inside.inside(px + 1, py - 1);
                    },
                    {}};
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      if (!inner.inside(xx + 0.5, yy + 0.5)) continue;
      const bool top = !inner.inside(xx + 0.5, yy - 0.5), bottom = !inner.inside(xx + 0.5, yy + 1.5);
      if (!fill && !top && !bottom && inner.inside(xx - 0.5, yy + 0.5) && inner.inside(xx + 1.5, yy + 0.5) &&
          inner.inside(xx + 2.5, yy + 0.5) && inner.inside(xx - 1.5, yy + 0.5) && inner.inside(xx + 0.5, yy - 1.5) &&
          inner.inside(xx + 0.5, yy + 2.5)) {
        pic.set(xx, yy, CLEAR);
        continue;
      }
      pic.set(xx, yy, colour(r, top ? Shade::LIGHT : bottom ? Shade::DARK : body));
    }
}

std::string glyph_of_type(const std::string& type) {
  if (type == "fire") return "flame";
  if (type == "water") return "drop";
  if (type == "electric") return "bolt";
  if (type == "grass") return "leaf";
  if (type == "bug") return "beetle";
  if (type == "toxic") return "bubbles";
  if (type == "all") return "star";
  if (type == "rock") return "diamond";
  if (type == "fighting") return "hand";
  if (type == "dragon") return "crest";
  if (type == "flying") return "wing";
  return "circle";
}

Picture type_icon(int w, int h, const std::string& type) {
  Picture pic(w, h);
  const Ramp r = type_ramp(type);
  paint(pic, ellipse(w / 2.0, h / 2.0, w / 2.0 - 1, h / 2.0 - 1), {r, true, false, Shade::DARK});
  Glyph(pic, w / 2.0, h / 2.0, w / 2.0 - 2.5)
      .draw(glyph_of_type(type), type == "null" || type == "all" ? Ramp::GREY : r);
  if (w <= 8) {
    pic = Picture(w, h);
    // Flying and water share the blue ramp, the wildcard and null the grey one,
    // as on the chips: the first of each pair wears the pale shade.
    const bool pale = type == "flying" || type == "all";
    paint(pic, ellipse(w / 2.0, h / 2.0, w / 2.0 - 0.5, h / 2.0 - 0.5),
          pale ? PaintStyle{r, true, false, Shade::LIGHT} : PaintStyle{r, true, true});
  }
  return pic;
}

Picture type_chip(int w, int h, const std::string& type) {
  Picture pic(w, h);
  // Flying and water share the blue ramp, the wildcard and null the grey one: the
  // first of each pair wears the pale shade.
  const bool pale = type == "flying" || type == "all";
  panel(pic, 0, 0, w, h, type_ramp(type), 3, true, pale ? Shade::LIGHT : Shade::MID);
  Glyph(pic, h / 2.0, h / 2.0, h / 2.0 - 2).draw(glyph_of_type(type), Ramp::GREY);
  return pic;
}

Picture status_icon(int w, int h, const std::string& status) {
  Picture pic(w, h);
  struct Look {
    const char* glyph;
    Ramp ramp;
  };
  Look look = {"circle", Ramp::GREY};
  if (status == "burn") look = {"flame", Ramp::ORANGE};
  if (status == "poison") look = {"skull", Ramp::PURPLE};
  if (status == "shock") look = {"bolt", Ramp::YELLOW};
  if (status == "protect") look = {"shield", Ramp::BLUE};
  if (status == "silence") look = {"silence", Ramp::GREY};
  Glyph(pic, w / 2.0, h / 2.0, w / 2.0 - 1.2).draw(look.glyph, look.ramp);
  return pic;
}

Picture stat_frame(int w, int h, const std::string& stat) {
  Picture pic(w, h);
  struct Look {
    const char* glyph;
    Ramp ramp;
  };
  Look look = {"circle", Ramp::GREY};
  if (stat == "damage") look = {"sword", Ramp::RED};
  if (stat == "heal") look = {"plus", Ramp::GREEN};
  if (stat == "shield") look = {"shield", Ramp::BLUE};
  if (stat == "burn") look = {"flame", Ramp::ORANGE};
  if (stat == "poison") look = {"skull", Ramp::PURPLE};
  if (stat == "shock") look = {"bolt", Ramp::YELLOW};
  if (stat == "cast_ct") look = {"hourglass", Ramp::BROWN};
  panel(pic, 0, 0, w, h, look.ramp, 2);
  paint(pic, ellipse(h / 2.0, h / 2.0, h / 2.0 - 0.5, h / 2.0 - 0.5), {Ramp::GREY, true, false, Shade::LIGHT});
  Glyph(pic, h / 2.0, h / 2.0, h / 2.0 - 2).draw(look.glyph, look.ramp);
  return pic;
}

Picture rarity_frame(int w, int h, int tier) {
  Picture pic(w, h);
  const Ramp r = tier == 0 ? Ramp::GREY : tier_ramp(tier);
  panel(pic, 0, 0, w, h, r, 4, false);
  // Gems in the corners: one per tier, so tiers read without colour as well.
  const int gems = tier == 0 ? 0 : std::clamp(tier, 1, 6);
  for (int i = 0; i < gems; ++i) {
    const double x = w / 2.0 + (i - (gems - 1) / 2.0) * 5;
    paint(pic, polygon({{x, h - 4.5}, {x + 2.2, h - 2.0}, {x, h + 0.5}, {x - 2.2, h - 2.0}}),
          {r == Ramp::GREY ? Ramp::YELLOW : Ramp::YELLOW});
  }
  if (tier == 0)
    for (int i = 0; i < w + h; i += 6) line(pic, i, 1, i - 4, 4, OUTLINE);
  return pic;
}

// The plate a card writes its rarity name on, in the tier's colour.
Picture rarity_plate(int w, int h, int tier) {
  Picture pic(w, h);
  panel(pic, 0, 0, w, h, tier_ramp(tier), 2);
  return pic;
}

Picture small_badge(int w, int h, const std::string& what) {
  Picture pic(w, h);
  Glyph g(pic, w / 2.0, h / 2.0, w / 2.0 - 1);
  if (what == "glimmer") {
    g.draw("star", Ramp::YELLOW);
  } else if (what == "freeze") {
    paint(pic, ellipse(w / 2.0, h / 2.0, w / 2.0 - 1, h / 2.0 - 1), {Ramp::BLUE});
    for (int i = 0; i < 3; ++i) {
      const double a = i * PI / 3;
      line(pic, static_cast<int>(w / 2.0 - std::cos(a) * 3.5), static_cast<int>(h / 2.0 - std::sin(a) * 3.5),
           static_cast<int>(w / 2.0 + std::cos(a) * 3.5), static_cast<int>(h / 2.0 + std::sin(a) * 3.5), WHITE);
    }
  } else if (what.rfind("level", 0) == 0) {
    const int level = std::clamp(what.back() - '0', 1, 4);
    static const Ramp level_ramps[] = {Ramp::BROWN, Ramp::GREY, Ramp::YELLOW, Ramp::PINK};
    panel(pic, 0, 0, w, h, level_ramps[level - 1], 3);
    draw_label(pic, w / 2 - 1, h / 2 - 2, std::string(1, static_cast<char>('0' + level)), OUTLINE);
  } else if (what == "shiny") {
    paint(pic, ellipse(w / 2.0, h / 2.0, w / 2.0 - 1, h / 2.0 - 1), {Ramp::PINK});
    Glyph(pic, w / 2.0, h / 2.0, w / 2.0 - 3).draw("star", Ramp::YELLOW);
  }
  return pic;
}

// A generic icon: a glyph, optionally on a round or framed backing.
Picture icon(int w, int h, const Params& p) {
  Picture pic(w, h);
  const Ramp r = ramp_param(p, "ramp", Ramp::GREY);
  const std::string backing = text_param(p, "backing");
  double half = std::min(w, h) / 2.0 - 1;
  if (backing == "round") {
    paint(pic, ellipse(w / 2.0, h / 2.0, w / 2.0 - 1, h / 2.0 - 1),
          {ramp_param(p, "backing_ramp", Ramp::GREY), true, false, Shade::DARK});
    half -= 2;
  } else if (backing == "frame") {
    panel(pic, 0, 0, w, h, ramp_param(p, "backing_ramp", Ramp::GREY), 3);
    half -= 3;
  }
  Glyph(pic, w / 2.0, h / 2.0, half).draw(text_param(p, "glyph", "circle"), r);
  if (int_param(p, "stars", 0) > 0) {
    const int n = int_param(p, "stars", 0);
    for (int i = 0; i < n; ++i) Glyph(pic, w / 2.0 + (i - (n - 1) / 2.0) * 5, h - 3.0, 2.2).draw("star", Ramp::YELLOW);
  }
  return pic;
}

Picture item_icon(int w, int h, const Params& p) {
  Picture pic = icon(w, h, p);
  // A mark in the top right corner tells items of one shape and colour apart.
  const std::string mark = text_param(p, "mark");
  if (!mark.empty()) Glyph(pic, w - 5.5, 5.5, 4.5).draw(mark, ramp_param(p, "mark_ramp", Ramp::YELLOW));
  return pic;
}

// Trinkets wear a frame and a gem in their tier's colour.
Picture trinket_icon(int w, int h, const Params& p) {
  Picture pic(w, h);
  const int tier = int_param(p, "tier", 1);
  const Ramp frame = tier_ramp(tier);
  panel(pic, 0, 0, w, h, frame, 4);
  Glyph(pic, w / 2.0, h / 2.0 + 0.5, w / 2.0 - 4)
      .draw(text_param(p, "glyph", "gem"), ramp_param(p, "ramp", Ramp::YELLOW));
  paint(pic, polygon({{w - 4.5, 0.5}, {w - 1.5, 3.5}, {w - 4.5, 6.5}, {w - 7.5, 3.5}}),
        {frame == Ramp::GREY ? Ramp::BLUE : frame});
  return pic;
}

Picture counter_icon(int w, int h, const Params& p) { return icon(w, h, p); }

// Frames of an effect laid side by side; `frame(i, count, frame_picture)` draws one.
template <typename Fn>
Picture strip(int w, int h, int frames, Fn&& frame) {
  Picture pic(w, h);
  const int fw = w / frames;
  for (int i = 0; i < frames; ++i) {
    Picture f(fw, h);
    frame(i, frames, f);
    pic.blit(f, i * fw, 0);
  }
  return pic;
}

Ramp element_ramp(const std::string& element) {
  if (element == "fire") return Ramp::RED;
  if (element == "poison") return Ramp::PURPLE;
  if (element == "electric") return Ramp::YELLOW;
  if (element == "water") return Ramp::BLUE;
  if (element == "neutral") return Ramp::ORANGE;
  if (element == "heal") return Ramp::GREEN;
  return Ramp::GREY;
}

Picture hit_sheet(int w, int h, int frames, const std::string& element) {
  const Ramp r = element_ramp(element);
  return strip(w, h, frames, [&](int i, int n, Picture& f) {
    const double t = (i + 1.0) / n, cx = f.width / 2.0, cy = f.height / 2.0;
    const double outer = (0.35 + 0.6 * t) * f.width / 2.0, inner = outer * (0.35 + 0.2 * t);
    std::vector<Point> pts;
    const int spikes = element == "electric" ? 6 : 8;
    for (int k = 0; k < spikes * 2; ++k) {
      const double a = k * PI / spikes + i * 0.3, d = k % 2 ? inner : outer;
      pts.push_back({cx + std::cos(a) * d, cy + std::sin(a) * d});
    }
    paint(f, polygon(pts), {r, true, false, i == n - 1 ? Shade::DARK : Shade::MID});
    if (i < n - 1) paint(f, ellipse(cx, cy, inner * 0.8, inner * 0.8), {Ramp::YELLOW, false, false, Shade::LIGHT});
    if (i == n - 1) paint_flat(f, ellipse(cx, cy, inner * 1.1, inner * 1.1), CLEAR);
  });
}

Picture swing_sheet(int w, int h, int frames, const std::string& element) {
  const Ramp r = element == "electric" ? Ramp::YELLOW : Ramp::GREY;
  return strip(w, h, frames, [&](int i, int n, Picture& f) {
    const double cx = f.width * 0.3, cy = f.height * 0.55, R0 = f.width * 0.42, R1 = f.width * 0.3;
    const double a0 = -PI * 0.55 + i * 0.25, a1 = a0 + PI * (0.35 + 0.25 * i / std::max(1, n - 1));
    const Shape arc{[=](double x, double y) {
                      const double d = std::hypot(x - cx, y - cy), a = std::atan2(y - cy, x - cx);
                      const double t = (a - a0) / (a1 - a0);
                      const double width = R0 - (R0 - R1) * (1 - std::abs(t - 0.5) * 2);
                      return t >= 0 && t <= 1 && d <= R0 && d >= width;
                    },
                    [=](double x, double y) {
                      return std::pair{(x - cx) / R0 * 0.6, (y - cy) / R0 * 0.6};
                    }};
    paint(f, arc, {r, true, false, i == n - 1 ? Shade::MID : Shade::LIGHT});
  });
}

Picture ring_sheet(int w, int h, int frames, Ramp r, const std::string& style) {
  return strip(w, h, frames, [&](int i, int n, Picture& f) {
    const double t = (i + 1.0) / n, cx = f.width / 2.0, cy = f.height / 2.0, R0 = f.width / 2.0 - 1;
    if (style == "bubble") {
      const double rr = R0 * (0.45 + 0.5 * t);
      paint(f,
            subtract(ellipse(cx, cy + (1 - t) * 3, rr, rr),
                     ellipse(cx + 0.5, cy + (1 - t) * 3 + 0.5, rr - 1.6, rr - 1.6)),
            {r, true, false, Shade::LIGHT});
      f.set(static_cast<int>(cx - rr * 0.4), static_cast<int>(cy - rr * 0.3 + (1 - t) * 3), WHITE);
    } else if (style == "sparkle") {
      Glyph(f, cx, cy, R0 * (i % 2 ? 0.6 : 0.95) * (i == n - 1 ? 0.5 : 1.0)).draw("star", r);
    } else if (style == "shield") {
      const double rr = R0 * (0.7 + 0.3 * t);
      paint(f, subtract(ellipse(cx, cy, rr, rr), ellipse(cx, cy, rr - 2 - i, rr - 2 - i)), {r, true, true});
    } else {  // flash
      const double rr = R0 * (0.3 + 0.7 * t);
      paint(f, ellipse(cx, cy, rr, rr), {r, false, false, i == 0 ? Shade::LIGHT : Shade::MID});
      paint_flat(f, ellipse(cx, cy, rr * (0.2 + 0.6 * t), rr * (0.2 + 0.6 * t)), i == n - 1 ? CLEAR : WHITE);
    }
  });
}

Picture projectile(int w, int h, const std::string& element) {
  Picture pic(w, h);
  const Ramp r = element_ramp(element);
  if (element == "poison") {
    paint(pic, ellipse(w / 2.0 + 1, h / 2.0, w / 2.0 - 2, h / 2.0 - 3.5), {r});
    paint(pic, ellipse(w / 2.0 - 5, h / 2.0 + 1, 2, 2), {r});
  } else {
    paint(pic, ellipse(w / 2.0, h / 2.0, w / 2.0 - 2, h / 2.0 - 2), {r});
    paint_flat(pic, ellipse(w / 2.0 - 1, h / 2.0 - 1, 2, 2), colour(Ramp::YELLOW, Shade::LIGHT));
  }
  return pic;
}

Picture shop_background(int w, int h, int frames) {
  return strip(w, h, frames, [&](int i, int, Picture& f) {
    f.fill_rect(0, 0, f.width, f.height, colour(Ramp::BLUE, Shade::LIGHT));
    const int step = f.width / 4, shift = i * step / 4;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const int u = (x + shift) % step, v = (y + shift) % step;
        if (std::abs(u - step / 2) + std::abs(v - step / 2) < step / 4) f.set(x, y, WHITE);
      }
  });
}

// What stands at a backdrop's horizon besides its hills: "trees", "pond",
// "rocks" or "pillars" ("" for none).
void backdrop_feature(Picture& pic, const std::string& feature, const std::string& pool, int horizon, Pcg32& rng) {
  const int w = pic.width;
  const Ramp leaves = pool == "mid" ? Ramp::ORANGE : pool == "champion" ? Ramp::BLUE : Ramp::GREEN;
  if (feature == "trees") {
    for (int i = 0; i < 9; ++i) {
      const double x = (i + 0.5) * w / 9.0 + rng.randf_range(-14, 14), size = rng.randf_range(14, 22);
      paint(pic, rect_shape(x - 2, horizon - size * 0.6, 4, size * 0.6 + 2), {Ramp::BROWN, true, true});
      paint(pic, ellipse(x, horizon - size, size * 0.7, size * 0.8), {leaves, true, true});
    }
  } else if (feature == "pond") {
    const double cx = w / 2.0;  // the map scenes stand their reeds at its two ends
    paint(pic, ellipse(cx, horizon + 9, w * 0.28, 7), {Ramp::BLUE, true, true});
    for (int i = 0; i < 8; ++i) {
      const int x = static_cast<int>(cx + rng.randf_range(-w * 0.22, w * 0.22)), y = horizon + 6 + i % 3 * 2;
      pic.fill_rect(x, y, 6 + i % 4, 1, WHITE);
    }
  } else if (feature == "rocks") {
    for (int i = 0; i < 6; ++i) {
      const double x = rng.randf_range(10, w - 10), rx = rng.randf_range(10, 20);
      paint(pic, ellipse(x, horizon + 2, rx, rx * 0.6), {Ramp::GREY, true, true});
    }
  } else if (feature == "pillars") {
    for (int i = 0; i < 6; ++i) {
      const double x = (i + 0.5) * w / 6.0;
      paint(pic, rect_shape(x - 7, horizon - 62, 14, 64), {Ramp::GREY, true, true});
      paint(pic, rect_shape(x - 10, horizon - 66, 20, 6), {Ramp::GREY, true, true});
      paint(pic, ellipse(x, horizon - 72, 4, 6), {Ramp::ORANGE, false, true});
    }
  }
}

Picture battle_background(int w, int h, const std::string& pool, uint32_t seed, const std::string& feature = "") {
  Picture pic(w, h);
  Pcg32 rng(seed);
  Ramp sky = Ramp::BLUE, hills = Ramp::GREEN, ground = Ramp::LIME;
  if (pool == "mid") sky = Ramp::ORANGE, hills = Ramp::BROWN, ground = Ramp::BROWN;
  if (pool == "champion") sky = Ramp::PURPLE, hills = Ramp::GREY, ground = Ramp::GREY;
  const int horizon = h * 55 / 100;
  // Sky in three bands with a dithered seam between them.
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < w; ++x) {
      const int band = y * 3 / horizon;
      const bool dither = (y * 3 % horizon) < 4 && ((x + y) % 2 == 0) && band > 0;
      const int b = dither ? band - 1 : band;
      const uint8_t c = pool == "champion" ? (b == 0 ? INK : colour(sky, b == 1 ? Shade::DARK : Shade::MID))
                                           : colour(sky, b == 0 ? Shade::MID : Shade::LIGHT);
      pic.set(x, y, c);
    }
  // A sun or moon and a few clouds or stars.
  paint(pic, ellipse(w * 0.8, h * 0.16, 18, 18),
        {pool == "champion" ? Ramp::GREY : Ramp::YELLOW, false, false, Shade::LIGHT});
  for (int i = 0; i < 5; ++i) {
    const double x = rng.randf_range(0, w), y = rng.randf_range(10, horizon * 0.6);
    if (pool == "champion") {
      pic.set(static_cast<int>(x), static_cast<int>(y), WHITE);
    } else {
      paint_flat(pic, ellipse(x, y, 22, 6), WHITE);
      paint_flat(pic, ellipse(x + 8, y - 4, 12, 6), WHITE);
    }
  }
  // Two rows of hills, then the ground where the creatures stand.
  for (int row = 0; row < 2; ++row) {
    const double phase = rng.randf_range(0, 2 * PI), base = horizon - 30 + row * 22;
    const Shape hill{[=](double x, double y) {
                       return y >
                              base - 18 * std::sin(x / (90.0 - row * 30) + phase) - 8 * std::sin(x / 23.0 + phase * 2);
                     },
                     {}};
    paint_flat(pic, hill, colour(hills, row == 0 ? Shade::LIGHT : Shade::MID));
  }
  pic.fill_rect(0, horizon, w, h - horizon, colour(ground, Shade::MID));
  pic.fill_rect(0, horizon, w, 2, colour(ground, Shade::LIGHT));
  for (int i = 0; i < 120; ++i) {
    const int x = static_cast<int>(rng.randf_range(0, w)), y = static_cast<int>(rng.randf_range(horizon + 6, h));
    pic.fill_rect(x, y, 2 + i % 3, 1, colour(ground, Shade::DARK));
  }
  backdrop_feature(pic, feature, pool, horizon, rng);
  return pic;
}

// The storm of sudden death: streaks and grains of sand on a clear ground,
// laid out so the picture wraps left to right without a seam.
Picture sandstorm(int w, int h, uint32_t seed) {
  Picture pic(w, h);
  Pcg32 rng(seed);
  const uint8_t sands[] = {colour(Ramp::ORANGE, Shade::LIGHT), colour(Ramp::YELLOW, Shade::LIGHT),
                           colour(Ramp::BROWN, Shade::LIGHT), colour(Ramp::ORANGE, Shade::MID)};
  for (int i = 0; i < 260; ++i) {
    const int x = static_cast<int>(rng.randf_range(0, w)), y = static_cast<int>(rng.randf_range(0, h));
    const int len = 6 + static_cast<int>(rng.randf_range(0, 28));
    const uint8_t c = sands[i % 4];
    // Streaks lean down a little as they blow right.
    for (int k = 0; k < len; ++k) pic.set((x + k) % w, y + k / 9, c);
  }
  for (int i = 0; i < 900; ++i)
    pic.set(static_cast<int>(rng.randf_range(0, w)), static_cast<int>(rng.randf_range(0, h)), sands[i % 4]);
  return pic;
}

// Small things of a backdrop that sway in the wind: their base stays put at
// the bottom edge and their tops move.
Picture decor(int w, int h, const std::string& shape) {
  Picture pic(w, h);
  if (shape == "grass") {
    for (int i = 0; i < 5; ++i) {
      const double x = w * (0.15 + 0.175 * i), top = h * (i % 2 ? 0.25 : 0.05);
      paint(pic, polygon({{x - 1.5, static_cast<double>(h)}, {x + 1.5, static_cast<double>(h)}, {x + (i - 2) * 1.2, top}}),
            {Ramp::GREEN, true, true});
    }
  } else if (shape == "reeds") {
    for (int i = 0; i < 3; ++i) {
      const double x = w * (0.25 + 0.25 * i);
      paint(pic, rect_shape(x - 0.5, h * 0.3, 1.5, h * 0.7), {Ramp::LIME, true, false});
      paint(pic, capsule(x, h * 0.12 + i * 2, x, h * 0.34 + i * 2, 1.6), {Ramp::BROWN, true, true});
    }
  } else if (shape == "flower") {
    paint(pic, rect_shape(w / 2.0 - 0.5, h * 0.45, 1.5, h * 0.55), {Ramp::GREEN, true, false});
    for (int i = 0; i < 5; ++i) {
      const double a = i * 2 * PI / 5;
      paint(pic, ellipse(w / 2.0 + std::cos(a) * 2.5, h * 0.3 + std::sin(a) * 2.5, 2, 2), {Ramp::PINK, true, true});
    }
    paint_flat(pic, ellipse(w / 2.0, h * 0.3, 1.2, 1.2), colour(Ramp::YELLOW, Shade::LIGHT));
  } else if (shape == "banner") {
    paint(pic, rect_shape(1, 0, 2, h), {Ramp::GREY, true, true});
    paint(pic, polygon({{3, 2}, {w - 1.0, 4}, {w - 3.0, h * 0.45}, {3, h * 0.5}}), {Ramp::PURPLE, true, true});
    paint_flat(pic, ellipse(w / 2.0 + 1, h * 0.25, 2, 2), colour(Ramp::YELLOW, Shade::LIGHT));
  }
  return pic;
}

// An event's own place: the outdoor scenes reuse the battle meadow's sky and
// ground in the scene's own colours and add what the place is known by; the
// indoor ones are a wall and a floor with the room's piece in the middle.
Picture event_scene(int w, int h, const std::string& scene, uint32_t seed) {
  Pcg32 rng(seed);
  const int horizon = h * 55 / 100;
  // The spring is found by night, its water glowing; the fairy's pond lies in daylight.
  const bool night = scene == "summit" || scene == "night" || scene == "cave" || scene == "spring";
  const bool indoor = scene == "studio" || scene == "workshop" || scene == "dojo" || scene == "barn";
  Picture pic(w, h);
  if (indoor) {
    const Ramp wall = scene == "studio"     ? Ramp::PINK
                      : scene == "workshop" ? Ramp::GREY
                      : scene == "dojo"     ? Ramp::ORANGE
                                            : Ramp::RED;
    pic.fill_rect(0, 0, w, horizon, colour(wall, Shade::MID));
    for (int x = 0; x < w; x += 40) pic.fill_rect(x, 0, 2, horizon, colour(wall, Shade::DARK));
    pic.fill_rect(0, horizon, w, h - horizon, colour(Ramp::BROWN, Shade::MID));
    for (int y = horizon + 8; y < h; y += 12) pic.fill_rect(0, y, w, 1, colour(Ramp::BROWN, Shade::DARK));
    pic.fill_rect(0, horizon, w, 2, colour(Ramp::BROWN, Shade::LIGHT));
    // A window with the sky behind it.
    paint(pic, rect_shape(w * 0.08, h * 0.12, 52, 40), {Ramp::BLUE, true, false, Shade::LIGHT});
    if (scene == "studio") {
      paint(pic, polygon({{w * 0.5 - 30, horizon + 30.0}, {w * 0.5, h * 0.12}, {w * 0.5 + 30, horizon + 30.0}}),
            {Ramp::BROWN});
      paint(pic, rect_shape(w * 0.5 - 34, h * 0.2, 68, 50), {Ramp::GREY, true, false, Shade::LIGHT});
      for (int i = 0; i < 4; ++i)
        paint(pic, ellipse(w * 0.5 - 20 + i * 13, h * 0.2 + 25, 6, 6), {static_cast<Ramp>(1 + i * 2), false});
    } else if (scene == "workshop") {
      for (int i = 0; i < 3; ++i) {
        const double cx = w * (0.35 + i * 0.15), cy = horizon - 20.0 - (i % 2) * 24, r = 16 + (i % 2) * 6;
        paint(pic, subtract(ellipse(cx, cy, r, r), ellipse(cx, cy, r * 0.4, r * 0.4)), {Ramp::YELLOW});
      }
      paint(pic, rect_shape(w * 0.72, horizon - 40.0, 60, 40), {Ramp::BROWN});
    } else if (scene == "dojo") {
      paint(pic, rect_shape(w * 0.5 - 50, h * 0.1, 100, 26), {Ramp::BROWN, true, false, Shade::LIGHT});
      paint(pic, ellipse(w * 0.5, h * 0.1 + 13, 8, 8), {Ramp::RED, false});
      for (int i = 0; i < 2; ++i) paint(pic, rect_shape(w * (0.3 + i * 0.35), horizon - 50.0, 10, 50), {Ramp::BROWN});
    } else {
      paint(pic, rect_shape(w * 0.3, horizon - 10.0, w * 0.4, 30), {Ramp::YELLOW, true, false, Shade::MID});
      for (int i = 0; i < 5; ++i)
        paint(pic, ellipse(w * 0.34 + i * w * 0.08, horizon - 14.0, 9, 12), {Ramp::GREY, true, true});
    }
    return pic;
  }
  // The sky, in three bands, then the ground.
  const Ramp sky = scene == "canyon" ? Ramp::ORANGE : scene == "dusk" ? Ramp::PINK : Ramp::BLUE;
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < w; ++x) {
      const int band = y * 3 / horizon;
      pic.set(x, y,
              night ? (band == 0 ? INK : colour(Ramp::PURPLE, Shade::DARK))
                    : colour(sky, band == 0 ? Shade::MID : Shade::LIGHT));
    }
  if (night)
    for (int i = 0; i < 40; ++i)
      pic.set(static_cast<int>(rng.randf_range(0, w)), static_cast<int>(rng.randf_range(0, horizon * 0.8)), WHITE);
  const Ramp ground = scene == "canyon"   ? Ramp::BROWN
                      : scene == "ruins"  ? Ramp::GREY
                      : scene == "summit" ? Ramp::GREY
                      : scene == "cave"   ? Ramp::BROWN
                      : scene == "dusk"   ? Ramp::BROWN
                                          : Ramp::GREEN;
  pic.fill_rect(0, horizon, w, h - horizon, colour(ground, Shade::MID));
  pic.fill_rect(0, horizon, w, 2, colour(ground, Shade::LIGHT));
  for (int i = 0; i < 80; ++i)
    pic.fill_rect(static_cast<int>(rng.randf_range(0, w)), static_cast<int>(rng.randf_range(horizon + 6, h)), 2 + i % 3,
                  1, colour(ground, Shade::DARK));
  if (scene == "cave") {
    // Inside a cave: rock all round an opening, gems in the walls.
    const Shape mouth = ellipse(w / 2.0, horizon + 10.0, w * 0.34, h * 0.5);
    paint_flat(pic, subtract(rect_shape(0, 0, w, horizon + 20.0), mouth), colour(Ramp::BROWN, Shade::DARK));
    for (int i = 0; i < 7; ++i)
      paint(pic,
            polygon({{w * (0.06 + i * 0.14), 30.0 + (i % 3) * 30},
                     {w * (0.06 + i * 0.14) + 6, 40.0 + (i % 3) * 30},
                     {w * (0.06 + i * 0.14), 50.0 + (i % 3) * 30},
                     {w * (0.06 + i * 0.14) - 6, 40.0 + (i % 3) * 30}}),
            {i % 2 ? Ramp::BLUE : Ramp::PURPLE});
  } else if (scene == "pond" || scene == "spring") {
    paint(pic, ellipse(w / 2.0, horizon + 28.0, w * 0.3, 20), {scene == "spring" ? Ramp::PURPLE : Ramp::BLUE});
    for (int i = 0; i < 3; ++i)
      pic.fill_rect(static_cast<int>(w * (0.35 + i * 0.12)), horizon + 24 + i * 4, 14, 1, WHITE);
    if (scene == "spring") {
      // A ring of stones round the water, and its glow rising.
      for (int i = 0; i < 10; ++i) {
        const double a = i * PI / 5;
        paint(pic, ellipse(w / 2.0 + std::cos(a) * w * 0.31, horizon + 28.0 + std::sin(a) * 21, 7, 5), {Ramp::GREY});
      }
      for (int i = 0; i < 5; ++i)
        paint(pic, ellipse(w * (0.38 + i * 0.06), horizon + 4.0 - (i % 2) * 14, 2.5, 2.5),
              {Ramp::PINK, false, false, Shade::LIGHT});
    } else {
      for (int i = 0; i < 6; ++i)
        paint(pic, capsule(w * (0.15 + i * 0.14), horizon + 4.0, w * (0.15 + i * 0.14), horizon - 16.0, 2),
              {Ramp::LIME});
    }
  } else if (scene == "ruins") {
    for (int i = 0; i < 5; ++i) {
      const double x = w * (0.12 + i * 0.19), top = horizon - 30.0 - (i % 3) * 20;
      paint(pic, rect_shape(x, top, 16, horizon + 6.0 - top), {Ramp::GREY});
      paint(pic, rect_shape(x - 4, top - 6, 24, 7), {Ramp::GREY, true, false, Shade::LIGHT});
    }
  } else if (scene == "summit") {
    for (int i = 0; i < 3; ++i) {
      const double cx = w * (0.2 + i * 0.3), peak = h * (0.12 + (i % 2) * 0.1);
      paint(pic, polygon({{cx - 70, horizon + 2.0}, {cx, peak}, {cx + 70, horizon + 2.0}}), {Ramp::GREY});
      paint(pic, polygon({{cx - 18, peak + 24}, {cx, peak}, {cx + 18, peak + 24}}),
            {Ramp::GREY, false, false, Shade::LIGHT});
    }
    paint(pic, capsule(w * 0.7, 16, w * 0.86, 34, 2), {Ramp::YELLOW, false, false, Shade::LIGHT});
  } else if (scene == "night") {
    paint(pic, capsule(w * 0.3, 20, w * 0.62, 60, 2.5), {Ramp::YELLOW, false, false, Shade::LIGHT});
    paint(pic, ellipse(w * 0.64, 62, 7, 7), {Ramp::YELLOW, false, false, Shade::LIGHT});
    for (int i = 0; i < 3; ++i)
      paint(pic, ellipse(w * (0.2 + i * 0.3), horizon + 0.0, 40, 16), {Ramp::GREEN, false, false, Shade::DARK});
  } else if (scene == "nest") {
    paint(pic, polygon({{0, horizon + 2.0}, {w * 0.3, h * 0.3}, {w * 0.7, h * 0.35}, {w * 1.0, horizon + 2.0}}),
          {Ramp::BROWN});
    paint(pic, ellipse(w / 2.0, h * 0.36, 60, 16), {Ramp::BROWN, true, false, Shade::DARK});
    for (int i = 0; i < 3; ++i) paint(pic, ellipse(w / 2.0 - 24 + i * 24, h * 0.31, 9, 12), {Ramp::PINK});
  } else if (scene == "grove" || scene == "forest") {
    for (int i = 0; i < 6; ++i) {
      const double x = w * (0.08 + i * 0.17), top = horizon - 50.0 - (i % 2) * 14;
      paint(pic, rect_shape(x - 3, top + 20, 7, horizon + 4.0 - top - 20), {Ramp::BROWN});
      paint(pic, ellipse(x, top + 10, 22, 20), {Ramp::GREEN});
      if (scene == "grove")
        for (int b = 0; b < 3; ++b)
          paint(pic, ellipse(x - 8 + b * 8, top + 6 + (b % 2) * 8, 2.5, 2.5), {Ramp::RED, false});
    }
  } else if (scene == "tent") {
    for (int i = 0; i < 6; ++i)
      paint(pic,
            polygon({{w * 0.5, h * 0.08},
                     {w * 0.25 + i * w * 0.0833, horizon + 2.0},
                     {w * 0.25 + (i + 1) * w * 0.0833, horizon + 2.0}}),
            {i % 2 ? Ramp::RED : Ramp::YELLOW, true, false});
    paint(pic, ellipse(w * 0.5, h * 0.07, 5, 5), {Ramp::RED, false});
  } else if (scene == "road" || scene == "dusk" || scene == "canyon") {
    paint_flat(pic,
               polygon({{w * 0.45, horizon + 0.0}, {w * 0.55, horizon + 0.0}, {w * 0.8, h + 0.0}, {w * 0.2, h + 0.0}}),
               colour(Ramp::BROWN, Shade::LIGHT));
    if (scene == "road") {
      paint(pic, rect_shape(w * 0.62, horizon - 20.0, 50, 24), {Ramp::RED});
      for (int i = 0; i < 2; ++i) paint(pic, ellipse(w * 0.62 + 10 + i * 30, horizon + 6.0, 7, 7), {Ramp::BROWN});
    } else if (scene == "canyon") {
      for (int side = 0; side < 2; ++side)
        paint(pic,
              polygon({{side ? w + 0.0 : 0.0, h * 0.1},
                       {side ? w * 0.7 : w * 0.3, horizon - 10.0},
                       {side ? w * 0.78 : w * 0.22, h + 0.0},
                       {side ? w + 0.0 : 0.0, h + 0.0}}),
              {Ramp::ORANGE});
    } else {
      paint(pic, ellipse(w * 0.5, horizon - 4.0, 26, 26), {Ramp::ORANGE, false, false, Shade::LIGHT});
    }
  }
  return pic;
}

Picture noise(int w, int h, int cell, uint32_t seed) {
  Picture pic(w, h);
  Pcg32 rng(seed);
  const int gw = w / cell + 2, gh = h / cell + 2;
  std::vector<double> grid(static_cast<size_t>(gw * gh));
  for (double& v : grid) v = rng.randf();
  auto g = [&](int x, int y) { return grid[static_cast<size_t>((y % (gh - 1)) * gw + (x % (gw - 1)))]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fx = static_cast<double>(x) / cell, fy = static_cast<double>(y) / cell;
      const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
      const double tx = fx - ix, ty = fy - iy;
      const double v = (g(ix, iy) * (1 - tx) + g(ix + 1, iy) * tx) * (1 - ty) +
                       (g(ix, iy + 1) * (1 - tx) + g(ix + 1, iy + 1) * tx) * ty;
      pic.set(x, y,
              v < 0.33   ? colour(Ramp::GREY, Shade::DARK)
              : v < 0.66 ? colour(Ramp::GREY, Shade::MID)
                         : colour(Ramp::GREY, Shade::LIGHT));
    }
  return pic;
}

Picture transition_mask(int w, int h, const std::string& style) {
  Picture pic(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = static_cast<double>(x) / w;
      if (style == "circle") v = std::hypot(x - w / 2.0, (y - h / 2.0) * w / h) / (w * 0.71);
      if (style == "diagonal") v = (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2;
      const int level = std::clamp(static_cast<int>(v * 4), 0, 3);
      static const uint8_t shades[] = {OUTLINE, colour(Ramp::GREY, Shade::DARK), colour(Ramp::GREY, Shade::MID), WHITE};
      pic.set(x, y, shades[level]);
    }
  return pic;
}

Picture cursor(int w, int h, const std::string& shape) {
  Picture pic(w, h);
  if (shape == "grab") {
    Glyph(pic, w / 2.0, h / 2.0, w / 2.0 - 6).draw("hand", Ramp::GREY);
  } else {
    // The tip sits at the hotspot (4, 3).
    paint(pic, polygon({{4, 3}, {4, 19}, {8, 15}, {11, 21}, {13.5, 20}, {10.5, 14}, {16, 14}}),
          {Ramp::GREY, true, false, Shade::LIGHT});
  }
  return pic;
}

Picture nine_patch(int w, int h, const std::string& style) {
  Picture pic(w, h);
  if (style == "button") panel(pic, 0, 0, w, h, Ramp::ORANGE, 3);
  if (style == "button_hover") panel(pic, 0, 0, w, h, Ramp::YELLOW, 3);
  if (style == "button_pressed") panel(pic, 0, 1, w, h - 1, Ramp::BROWN, 3);
  if (style == "button_disabled") panel(pic, 0, 0, w, h, Ramp::GREY, 3);
  if (style == "panel") panel(pic, 0, 0, w, h, Ramp::BROWN, 4);
  if (style == "panel_light") {
    panel(pic, 0, 0, w, h, Ramp::BROWN, 4);
    panel(pic, 3, 3, w - 6, h - 6, Ramp::GREY, 2);
  }
  if (style == "tooltip") {
    panel(pic, 0, 0, w, h, Ramp::GREY, 3);
    pic.fill_rect(2, 2, w - 4, h - 4, INK);
  }
  // The body of a description card: a pale rim round a dark well, both grey so
  // the card's rarity tint colours the rim and only just warms the well.
  if (style == "card_panel") {
    panel(pic, 0, 0, w, h, Ramp::GREY, 3);
    pic.fill_rect(3, 3, w - 6, h - 6, INK);
  }
  if (style == "selector") panel(pic, 0, 0, w, h, Ramp::YELLOW, 3, false);
  // The shop's drop zones and its full-team prompt: a coloured rim round a dark well,
  // so the white words inside read over the bright shop backdrop.
  if (style == "sell_zone" || style == "buy_zone" || style == "team_full") {
    const Ramp rim = style == "sell_zone" ? Ramp::RED : style == "buy_zone" ? Ramp::GREEN : Ramp::ORANGE;
    panel(pic, 0, 0, w, h, rim, 4);
    pic.fill_rect(4, 4, w - 8, h - 8, INK);
  }
  // Board places: a quiet frame, and rings for hover and the two selections.
  if (style == "slot_frame") panel(pic, 0, 0, w, h, Ramp::GREY, 3, false);
  if (style == "slot_hover") {
    panel(pic, 0, 0, w, h, Ramp::YELLOW, 3, false);
    panel(pic, 1, 1, w - 2, h - 2, Ramp::YELLOW, 3, false);
  }
  if (style == "select_hard") {
    panel(pic, 0, 0, w, h, Ramp::ORANGE, 3, false);
    panel(pic, 2, 2, w - 4, h - 4, Ramp::ORANGE, 3, false);
  }
  if (style == "select_soft") panel(pic, 1, 1, w - 2, h - 2, Ramp::BLUE, 3, false);
  // Run cards: the saved run on a warm frame, a finished run on a cool one.
  if (style == "save_card") {
    panel(pic, 0, 0, w, h, Ramp::BROWN, 4);
    panel(pic, 3, 3, w - 6, h - 6, Ramp::ORANGE, 2, false);
    pic.fill_rect(5, 5, w - 10, h - 10, INK);
  }
  // Battle screen frames: the trainer's mugshot, its hover ring, and the
  // recap's panel and cells.
  if (style == "portrait_frame") {
    panel(pic, 0, 0, w, h, Ramp::BROWN, 4);
    pic.fill_rect(3, 3, w - 6, h - 6, INK);
  }
  if (style == "portrait_hover") {
    panel(pic, 0, 0, w, h, Ramp::YELLOW, 4, false);
    panel(pic, 1, 1, w - 2, h - 2, Ramp::YELLOW, 4, false);
  }
  if (style == "stats_panel") {
    panel(pic, 0, 0, w, h, Ramp::BROWN, 4);
    panel(pic, 4, 4, w - 8, h - 8, Ramp::GREY, 3);
    pic.fill_rect(6, 6, w - 12, h - 12, INK);
  }
  if (style == "stats_cell") {
    panel(pic, 0, 0, w, h, Ramp::GREY, 3);
    pic.fill_rect(2, 2, w - 4, h - 4, INK);
  }
  if (style == "history_card") {
    panel(pic, 0, 0, w, h, Ramp::GREY, 4);
    panel(pic, 3, 3, w - 6, h - 6, Ramp::BLUE, 2, false);
    pic.fill_rect(5, 5, w - 10, h - 10, INK);
  }
  return pic;
}

// A pad button as the hint shows it: face buttons round with their letter
// (coloured on the xbox layout, grey on the nintendo one), shoulders as
// rounded tabs, start as a small pill with its mark.
Picture pad_glyph(int w, int h, const Params& p) {
  Picture pic(w, h);
  const std::string layout = text_param(p, "layout", "xbox");
  const std::string button = text_param(p, "button", "a");
  const bool nintendo = layout == "nintendo";
  const auto letter = [&](std::string_view text) {
    draw_label(pic, (w - label_width(text)) / 2, (h - 5) / 2, text, WHITE);
  };
  if (button == "a" || button == "b" || button == "x" || button == "y") {
    Ramp r = Ramp::GREY;
    if (!nintendo)
      r = button == "a" ? Ramp::GREEN : button == "b" ? Ramp::RED : button == "x" ? Ramp::BLUE : Ramp::YELLOW;
    paint(pic, ellipse(w / 2.0, h / 2.0, w / 2.0 - 1, h / 2.0 - 1), {r, true, false, Shade::DARK});
    letter(button);
  } else if (button == "lb" || button == "rb" || button == "l" || button == "r") {
    panel(pic, 0, h / 4, w, h - h / 4, Ramp::GREY, 4);
    letter(button);
  } else if (button == "rt" || button == "zr") {
    // A trigger: a tall tab, rounder on top than a shoulder.
    panel(pic, 1, 0, w - 2, h, Ramp::GREY, 6);
    letter(button);
  } else {
    panel(pic, 1, h / 4, w - 2, h / 2, Ramp::GREY, 3);
    if (button == "plus") {
      pic.fill_rect(w / 2 - 2, h / 2, 5, 1, WHITE);
      pic.fill_rect(w / 2, h / 2 - 2, 1, 5, WHITE);
    } else {
      for (int i = -1; i <= 1; ++i) pic.fill_rect(w / 2 - 2, h / 2 + i * 2, 5, 1, WHITE);
    }
  }
  return pic;
}

Picture settings_arrow(int w, int h, const std::string& state) {
  Picture pic(w, h);
  const Ramp r = state == "disabled" ? Ramp::GREY : state == "pressed" ? Ramp::BROWN : Ramp::ORANGE;
  const double dy = state == "pressed" ? 1 : 0;
  paint(pic, polygon({{w * 0.25, h * 0.15 + dy}, {w * 0.85, h * 0.5 + dy}, {w * 0.25, h * 0.85 + dy}}), {r});
  return pic;
}

// Badge-case skins: a tray with eight badge holes, and a lid in three frames
// (shut, ajar, open) side by side.
struct CaseLook {
  Ramp shell = Ramp::RED;
  Ramp trim = Ramp::YELLOW;
  std::string motif = "stripe";
};

CaseLook case_look(const Params& p) {
  return {ramp_param(p, "shell", Ramp::RED), ramp_param(p, "trim", Ramp::YELLOW), text_param(p, "motif", "stripe")};
}

Picture case_base(int w, int h, const Params& p) {
  const CaseLook look = case_look(p);
  Picture pic(w, h);
  panel(pic, 4, h / 4, w - 8, h * 3 / 4 - 2, look.shell, 6);
  panel(pic, 12, h / 4 + 8, w - 24, h * 3 / 4 - 20, Ramp::GREY, 3);
  // Ten slots, two rows of five: a run's ten victories fill the case.
  for (int i = 0; i < 10; ++i) {
    const double x = 24 + (i % 5) * (w - 48) / 4.0, y = h / 4.0 + 24 + (i / 5) * 32;
    paint(pic, ellipse(x, y, 8, 8), {Ramp::GREY, true, false, Shade::DARK});
  }
  return pic;
}

Picture case_lid(int w, int h, const Params& p) {
  const CaseLook look = case_look(p);
  return strip(w, h, 3, [&](int i, int, Picture& f) {
    // The lid swings up: its height on screen shrinks as it opens.
    const int lid_h = i == 0 ? f.height * 3 / 4 - 2 : i == 1 ? f.height / 2 : f.height / 4;
    const int top = f.height / 4 - (i == 0 ? 0 : lid_h - 6) + (i == 0 ? 0 : 4);
    panel(f, 4, std::max(0, top), f.width - 8, lid_h, look.shell, 6);
    if (i == 0) {
      Glyph g(f, f.width / 2.0, f.height / 4.0 + lid_h / 2.0, 14);
      if (look.motif == "clover")
        g.draw("clover", look.trim);
      else if (look.motif == "note")
        g.draw("note", look.trim);
      else if (look.motif == "gem")
        g.draw("diamond", look.trim);
      else
        g.draw("star", look.trim);
      f.fill_rect(6, f.height / 4 + lid_h - 8, f.width - 12, 3, colour(look.trim, Shade::MID));
      panel(f, f.width / 2 - 6, f.height / 4 + lid_h - 10, 12, 8, look.trim, 2);
    } else {
      f.fill_rect(6, std::max(0, top) + lid_h - 5, f.width - 12, 2, colour(look.trim, Shade::DARK));
    }
  });
}

// A trainer standing, facing right: hair, outfit and a hat or accessory from
// the request, skin and build from the id's seed.
Picture trainer(int w, int h, const Params& p, const std::string& id) {
  Picture pic(w, h);
  Pcg32 rng(fnv1a32(id));
  const Ramp outfit = ramp_param(p, "outfit", Ramp::BLUE), hair = ramp_param(p, "hair", Ramp::BROWN);
  const Ramp trim = ramp_param(p, "trim", Ramp::GREY);
  const std::string hat = text_param(p, "hat"), extra = text_param(p, "extra");
  const double k = h / 192.0, cx = w / 2.0;
  const double build = 1.0 + rng.randf_range(-0.08, 0.12);
  auto Pt = [&](double x, double y) { return Point{cx + x * k, y * k}; };
  auto E = [&](double x, double y, double rx, double ry) { return ellipse(cx + x * k, y * k, rx * k, ry * k); };
  auto Cap = [&](double x0, double y0, double x1, double y1, double r) {
    return capsule(cx + x0 * k, y0 * k, cx + x1 * k, y1 * k, r * k);
  };
  // Legs, body, arms, head.
  paint(pic, Cap(-9, 130, -11, 182, 7), {trim});
  paint(pic, Cap(9, 130, 12, 182, 7), {trim});
  paint(pic, E(-11, 186, 10, 5), {Ramp::BROWN});
  paint(pic, E(14, 186, 10, 5), {Ramp::BROWN});
  if (text_param(p, "dress") == "yes")
    paint(pic, polygon({Pt(-20 * build, 78), Pt(20 * build, 78), Pt(32 * build, 150), Pt(-32 * build, 150)}), {outfit});
  else
    paint(pic, polygon({Pt(-22 * build, 78), Pt(22 * build, 78), Pt(20 * build, 138), Pt(-20 * build, 138)}), {outfit});
  paint(pic, Cap(-22 * build, 84, -28 * build, 128, 6.5), {outfit});
  paint(pic, E(-28 * build, 132, 6, 6), {Ramp::GREY, true, false, Shade::LIGHT});
  pic.blit(Picture(), 0, 0);
  paint_flat(pic, E(-28 * build, 132, 5, 5), SKIN);
  paint(pic, E(0, 74, 12, 7), {trim});
  paint(pic, E(2, 48, 22, 24), {hair});
  paint(pic, E(6, 52, 17, 19), {Ramp::BROWN, true, false, Shade::LIGHT});
  paint_flat(pic, E(6, 52, 16, 18), SKIN);
  paint_flat(pic, E(13, 50, 2.2, 3), OUTLINE);
  paint_flat(pic, E(2, 50, 2.2, 3), OUTLINE);
  pic.set(static_cast<int>(cx + 13 * k), static_cast<int>(48 * k), WHITE);
  line(pic, static_cast<int>(cx + 6 * k), static_cast<int>(62 * k), static_cast<int>(cx + 12 * k),
       static_cast<int>(62 * k), OUTLINE);
  paint(pic, E(-2, 34, 20, 9), {hair});  // fringe
  if (hat == "cap") {
    paint(pic, E(0, 30, 21, 11), {trim});
    paint(pic, E(16, 36, 12, 3), {trim});
  } else if (hat == "wide") {
    paint(pic, E(0, 34, 34, 5), {trim});
    paint(pic, E(0, 26, 17, 11), {trim});
  } else if (hat == "tall") {
    paint(pic, rect_shape(cx - 15 * k, 4 * k, 30 * k, 28 * k), {trim});
    paint(pic, E(0, 33, 26, 4), {trim});
  } else if (hat == "bow") {
    paint(pic, E(-14, 28, 7, 5), {trim});
    paint(pic, E(-4, 28, 7, 5), {trim});
  } else if (hat == "mask") {
    paint(pic, polygon({Pt(-12, 44), Pt(24, 44), Pt(22, 56), Pt(-10, 56)}), {trim});
    paint_flat(pic, E(13, 50, 2.5, 2), WHITE);
    paint_flat(pic, E(2, 50, 2.5, 2), WHITE);
  } else if (hat == "goggles") {
    paint(pic, E(2, 44, 20, 3), {Ramp::GREY, true, false, Shade::DARK});
    paint(pic, E(12, 44, 5, 5), {trim});
    paint(pic, E(0, 44, 5, 5), {trim});
  }
  paint(pic, Cap(22 * build, 84, 30 * build, 124, 6.5), {outfit});
  paint_flat(pic, E(31 * build, 129, 5, 5), SKIN);
  if (!extra.empty()) {
    Glyph(pic, cx + 40 * k, 118 * k, 10 * k).draw(extra, ramp_param(p, "extra_ramp", Ramp::YELLOW));
  }
  return pic;
}

}  // namespace

const std::vector<std::string>& known_kinds() {
  static const std::vector<std::string> kinds = {"creature",
                                                 "type_icon",
                                                 "type_chip",
                                                 "status_icon",
                                                 "stat_frame",
                                                 "rarity_frame",
                                                 "badge",
                                                 "icon",
                                                 "item",
                                                 "trinket",
                                                 "counter",
                                                 "hit_sheet",
                                                 "swing_sheet",
                                                 "bubble_sheet",
                                                 "sparkle_sheet",
                                                 "shield_sheet",
                                                 "flash_sheet",
                                                 "projectile",
                                                 "particle",
                                                 "trail_strip",
                                                 "shop_background",
                                                 "battle_background",
                                                 "event_scene",
                                                 "noise",
                                                 "transition_mask",
                                                 "cursor",
                                                 "nine_patch",
                                                 "rarity_plate",
                                                 "settings_arrow",
                                                 "case_base",
                                                 "case_lid",
                                                 "trainer",
                                                 "pad_glyph",
                                                 "sandstorm",
                                                 "decor",
                                                 "title_logo",
                                                 "title_side_bar",
                                                 "title_backdrop"};
  return kinds;
}

namespace {

// ---- The title screen ----

// Capital letters of the logo, five by seven.
const std::vector<std::string>& logo_glyph(char c) {
  static const std::map<char, std::vector<std::string>> glyphs = {
      {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
      {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
      {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
      {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
      {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
      {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
      {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
      {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
  };
  static const std::vector<std::string> blank(7, ".....");
  const auto it = glyphs.find(c);
  return it == glyphs.end() ? blank : it->second;
}

// A word of logo letters, each cell `cell` pixels, centred on cx; rows shade
// from `top` to `bottom` down the letters. Answers the word's width.
int logo_word(Picture& pic, std::string_view word, int cx, int y, int cell, uint8_t top, uint8_t mid, uint8_t bottom) {
  const int gap = cell, width = static_cast<int>(word.size()) * (5 * cell + gap) - gap;
  int x = cx - width / 2;
  for (char c : word) {
    const auto& rows = logo_glyph(c);
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if (rows[static_cast<size_t>(r)][static_cast<size_t>(col)] == '#')
          pic.fill_rect(x + col * cell, y + r * cell, cell, cell, r < 2 ? top : r < 5 ? mid : bottom);
    x += 5 * cell + gap;
  }
  return width;
}

// The game's name: KELVARI in warm gold over a red ribbon that carries MARQUELL.
Picture title_logo(int w, int h) {
  Picture pic(w, h);
  const int cx = w / 2;
  // The ribbon: a band with folded tails at both ends.
  const int ribbon_y = h * 62 / 100, ribbon_h = h * 26 / 100, ribbon_w = w * 64 / 100;
  const double rl = cx - ribbon_w / 2.0, rr = cx + ribbon_w / 2.0, rt = ribbon_y, rb = ribbon_y + ribbon_h;
  const double tail = ribbon_h * 0.9, notch = ribbon_h * 0.45;
  paint(pic,
        polygon({{rl - tail, rt + 6},
                 {rl + 4, rt + 6},
                 {rl + 4, rb + 6},
                 {rl - tail, rb + 6},
                 {rl - tail + notch, (rt + rb) / 2 + 6}}),
        {Ramp::RED, true, false, Shade::DARK});
  paint(pic,
        polygon({{rr + tail, rt + 6},
                 {rr - 4, rt + 6},
                 {rr - 4, rb + 6},
                 {rr + tail, rb + 6},
                 {rr + tail - notch, (rt + rb) / 2 + 6}}),
        {Ramp::RED, true, false, Shade::DARK});
  paint(pic, rect_shape(rl, rt, ribbon_w, ribbon_h), {Ramp::RED, true, false, Shade::MID});
  pic.fill_rect(static_cast<int>(rl) + 1, static_cast<int>(rt) + 1, ribbon_w - 2, 2, colour(Ramp::RED, Shade::LIGHT));
  pic.fill_rect(static_cast<int>(rl) + 1, static_cast<int>(rb) - 3, ribbon_w - 2, 2, colour(Ramp::RED, Shade::DARK));
  // MARQUELL on the ribbon.
  const int small = std::max(2, ribbon_h / 10);
  Picture words(w, h);
  logo_word(words, "MARQUELL", cx + 1, ribbon_y + (ribbon_h - 7 * small) / 2 + 1, small, INK, INK, INK);
  logo_word(words, "MARQUELL", cx, ribbon_y + (ribbon_h - 7 * small) / 2, small, WHITE, WHITE,
            colour(Ramp::YELLOW, Shade::LIGHT));
  pic.blit(words, 0, 0);
  // KELVARI: a dark drop shadow, the gold letters, then a thick outline round both.
  // As large as the width lets seven letters be, with a margin for the outline.
  const int big = std::max(3, std::min(h * 8 / 100, (w - 24) / 42));
  const int big_y = ribbon_y - 7 * big - big / 2;
  Picture letters(w, h);
  logo_word(letters, "KELVARI", cx + big / 2, big_y + big / 2, big, INK, INK, INK);
  logo_word(letters, "KELVARI", cx, big_y, big, colour(Ramp::YELLOW, Shade::LIGHT), colour(Ramp::YELLOW, Shade::MID),
            colour(Ramp::ORANGE, Shade::MID));
  // A glint on the top row of each letter.
  for (int y = big_y; y < big_y + big / 3; ++y)
    for (int x = 0; x < w; ++x)
      if (letters.at(x, y) == colour(Ramp::YELLOW, Shade::LIGHT)) letters.set(x, y, WHITE);
  outline_all(letters);
  outline_all(letters);
  pic.blit(letters, 0, 0);
  // Sparkles round the name.
  for (auto [x, y] : {std::pair{0.04, 0.14}, std::pair{0.96, 0.1}, std::pair{0.94, 0.5}, std::pair{0.05, 0.55}})
    Glyph(pic, w * x, h * y, std::max(3.0, h * 0.045)).draw("star", Ramp::YELLOW);
  return pic;
}

// Dusk over the hills where the creatures gather: a banded sky with stars,
// a low sun, far mountains, two rows of hills and a few creatures of the
// starter set on the near slopes, left and right of the menu.
Picture title_backdrop(int w, int h, const Params& p, const nlohmann::ordered_json& looks) {
  Picture pic(w, h);
  Pcg32 rng(fnv1a32("title_backdrop"));
  const int horizon = h * 64 / 100;
  const uint8_t bands[] = {INK,
                           colour(Ramp::PURPLE, Shade::DARK),
                           colour(Ramp::PURPLE, Shade::MID),
                           colour(Ramp::PINK, Shade::MID),
                           colour(Ramp::ORANGE, Shade::MID),
                           colour(Ramp::ORANGE, Shade::LIGHT)};
  constexpr int BANDS = 6;
  for (int y = 0; y < horizon; ++y) {
    const double t = static_cast<double>(y) / horizon;
    const int band = std::min(BANDS - 1, static_cast<int>(t * t * BANDS * 1.05));
    const double within = t * t * BANDS * 1.05 - band;
    for (int x = 0; x < w; ++x) {
      // A dithered seam at the bottom of each band.
      const bool dither = band + 1 < BANDS && within > 0.82 && ((x + y) % 2 == 0);
      pic.set(x, y, bands[dither ? band + 1 : band]);
    }
  }
  for (int i = 0; i < 90; ++i) {
    const int x = static_cast<int>(rng.randf_range(0, w)), y = static_cast<int>(rng.randf_range(0, horizon * 0.45));
    pic.set(x, y, i % 7 == 0 ? colour(Ramp::YELLOW, Shade::LIGHT) : WHITE);
    if (i % 11 == 0) {
      pic.set(x - 1, y, colour(Ramp::GREY, Shade::LIGHT));
      pic.set(x + 1, y, colour(Ramp::GREY, Shade::LIGHT));
      pic.set(x, y - 1, colour(Ramp::GREY, Shade::LIGHT));
      pic.set(x, y + 1, colour(Ramp::GREY, Shade::LIGHT));
    }
  }
  // Under the horizon, the dusk's darkest purple until the hills cover it.
  pic.fill_rect(0, horizon, w, h - horizon, colour(Ramp::PURPLE, Shade::DARK));
  // The sun sinking behind the mountains.
  paint_flat(pic, ellipse(w * 0.5, horizon - 8, 46, 46), colour(Ramp::YELLOW, Shade::MID));
  paint_flat(pic, ellipse(w * 0.5, horizon - 8, 38, 38), colour(Ramp::YELLOW, Shade::LIGHT));
  // Far mountains, jagged, in the dusk's purple.
  std::vector<std::pair<double, double>> peaks = {{0, horizon + 4.0}};
  for (int x = 0; x <= w; x += 40) peaks.push_back({x + rng.randf_range(0, 16), horizon - rng.randf_range(18, 64)});
  peaks.push_back({static_cast<double>(w), horizon + 4.0});
  paint(pic, polygon(peaks), {Ramp::PURPLE, false, false, Shade::DARK});
  // Two rows of hills, then the near slope.
  for (int row = 0; row < 2; ++row) {
    const double phase = rng.randf_range(0, 2 * PI), base = horizon + 6 + row * 24;
    const Shape hill{[=](double x, double y) {
                       return y > base - 14 * std::sin(x / (70.0 - row * 18) + phase) - 6 * std::sin(x / 19.0 + phase);
                     },
                     {}};
    paint_flat(pic, hill, row == 0 ? colour(Ramp::BLUE, Shade::DARK) : colour(Ramp::GREEN, Shade::DARK));
  }
  const double near_base = h * 0.86;
  const Shape slope{[=](double x, double y) {
                      const double dx = (x - w / 2.0) / (w / 2.0);
                      return y > near_base - 26 * dx * dx - 4 * std::sin(x / 13.0);
                    },
                    {}};
  paint_flat(pic, slope, colour(Ramp::GREEN, Shade::MID));
  for (int x = 0; x < w; ++x)
    for (int y = 1; y < h; ++y)
      if (pic.at(x, y) == colour(Ramp::GREEN, Shade::MID) && pic.at(x, y - 1) != colour(Ramp::GREEN, Shade::MID)) {
        pic.set(x, y, colour(Ramp::LIME, Shade::MID));
        break;
      }
  for (int i = 0; i < 70; ++i) {
    const int x = static_cast<int>(rng.randf_range(0, w)), y = static_cast<int>(rng.randf_range(near_base, h));
    if (pic.at(x, y) == colour(Ramp::GREEN, Shade::MID)) {
      pic.set(x, y, colour(Ramp::LIME, Shade::MID));
      pic.set(x + 1, y - 1, colour(Ramp::LIME, Shade::MID));
      pic.set(x + 2, y, colour(Ramp::LIME, Shade::MID));
    }
  }
  // The creatures, twice their size, facing the middle.
  const Params cast = p.is_object() && p.contains("creatures") ? p["creatures"] : Params::array();
  for (size_t i = 0; i < cast.size(); ++i) {
    const std::string id = cast[i].value("id", "");
    const Look look = resolve_look(looks, id);
    if (look.empty()) continue;
    const int x = cast[i].value("x", 0), y = cast[i].value("y", 0);
    Picture sprite = paint_creature(look, id, false).scaled(2);
    if (cast[i].value("face_left", false)) sprite = sprite.flipped_horizontally();
    // A soft shadow under its feet.
    paint_flat(pic, ellipse(x + sprite.width / 2.0, y + sprite.height - 6, sprite.width * 0.32, 5),
               colour(Ramp::GREEN, Shade::DARK));
    pic.blit(sprite, x, y);
  }
  return pic;
}

// A hanging banner at a side of the title: dark cloth with a gold edge, a
// medallion at the top and a chain of diamonds down its middle.
Picture title_side_bar(int w, int h, bool right) {
  Picture pic(w, h);
  const double inset = 6;
  const double tip = h - 22.0;
  paint(pic, polygon({{inset, 0}, {w - inset, 0}, {w - inset, tip}, {w / 2.0, h - 4.0}, {inset, tip}}),
        {Ramp::PURPLE, true, false, Shade::DARK});
  // The gold edges.
  for (int y = 0; y < static_cast<int>(tip); ++y) {
    pic.set(static_cast<int>(inset) + 2, y, colour(Ramp::YELLOW, Shade::MID));
    pic.set(w - static_cast<int>(inset) - 3, y, colour(Ramp::YELLOW, Shade::MID));
  }
  // The rod it hangs from.
  paint(pic, capsule(2, 5, w - 3, 5, 3), {Ramp::BROWN, true, false, Shade::MID});
  paint(pic, ellipse(w / 2.0, 46, 17, 17), {Ramp::YELLOW, true, false, Shade::MID});
  paint(pic, ellipse(w / 2.0, 46, 12, 12), {Ramp::PURPLE, false, false, Shade::MID});
  Glyph(pic, w / 2.0, 46, 9).draw("star", Ramp::YELLOW);
  for (int y = 86; y < tip - 20; y += 30) {
    Glyph(pic, w / 2.0, y, 7).draw("diamond", Ramp::PINK);
    pic.set(w / 2, y + 12, colour(Ramp::YELLOW, Shade::MID));
    pic.set(w / 2, y + 15, colour(Ramp::YELLOW, Shade::MID));
  }
  paint(pic, ellipse(w / 2.0, tip - 4, 5, 5), {Ramp::YELLOW, true, false, Shade::LIGHT});
  return right ? pic.flipped_horizontally() : pic;
}

}  // namespace

std::optional<Picture> paint_title_backdrop(int w, int h, const Params& p, const nlohmann::ordered_json& looks) {
  return title_backdrop(w, h, p, looks);
}

std::optional<Picture> paint_kind(const std::string& kind, int w, int h, const Params& p) {
  const int frames = int_param(p, "frames", 1);
  const std::string id = text_param(p, "id");
  if (kind == "type_icon") return type_icon(w, h, id);
  if (kind == "type_chip") return type_chip(w, h, id);
  if (kind == "status_icon") return status_icon(w, h, id);
  if (kind == "stat_frame") return stat_frame(w, h, id);
  if (kind == "rarity_frame") return rarity_frame(w, h, int_param(p, "tier", 1));
  if (kind == "rarity_plate") return rarity_plate(w, h, int_param(p, "tier", 1));
  if (kind == "badge") return small_badge(w, h, id);
  if (kind == "icon") return icon(w, h, p);
  if (kind == "item") return item_icon(w, h, p);
  if (kind == "trinket") return trinket_icon(w, h, p);
  if (kind == "counter") return counter_icon(w, h, p);
  if (kind == "hit_sheet") return hit_sheet(w, h, frames, text_param(p, "element", "neutral"));
  if (kind == "swing_sheet") return swing_sheet(w, h, frames, text_param(p, "element", "normal"));
  if (kind == "bubble_sheet") return ring_sheet(w, h, frames, ramp_param(p, "ramp", Ramp::GREEN), "bubble");
  if (kind == "sparkle_sheet") return ring_sheet(w, h, frames, ramp_param(p, "ramp", Ramp::YELLOW), "sparkle");
  if (kind == "shield_sheet") return ring_sheet(w, h, frames, ramp_param(p, "ramp", Ramp::BLUE), "shield");
  if (kind == "flash_sheet") return ring_sheet(w, h, frames, ramp_param(p, "ramp", Ramp::YELLOW), "flash");
  if (kind == "projectile") return projectile(w, h, text_param(p, "element", "neutral"));
  if (kind == "particle") {
    Picture pic(w, h);
    paint(pic, ellipse(w / 2.0, h / 2.0, w / 2.0 - 0.5, h / 2.0 - 0.5), {Ramp::GREY, false, false, Shade::LIGHT});
    if (w > 4) paint_flat(pic, ellipse(w / 2.0, h / 2.0, w / 4.0, h / 4.0), WHITE);
    return pic;
  }
  if (kind == "trail_strip")
    return strip(w, h, frames, [&](int i, int n, Picture& f) {
      const double r = (f.width / 2.0 - 0.5) * (1.0 - 0.18 * i);
      paint(f, ellipse(f.width / 2.0, f.height / 2.0, r, r), {ramp_param(p, "ramp", Ramp::PURPLE), i < n - 1, true});
    });
  if (kind == "shop_background") return shop_background(w, h, std::max(1, frames));
  // A pool's backdrops share its colours; each id is a picture of its own.
  if (kind == "battle_background")
    return battle_background(w, h, text_param(p, "pool", id), fnv1a32(id), text_param(p, "feature"));
  if (kind == "sandstorm") return sandstorm(w, h, fnv1a32(id));
  if (kind == "decor") return decor(w, h, id);
  if (kind == "event_scene") return event_scene(w, h, text_param(p, "scene", "meadow"), fnv1a32(id));
  if (kind == "noise") return noise(w, h, int_param(p, "cell", 8), fnv1a32(id));
  if (kind == "transition_mask") return transition_mask(w, h, id);
  if (kind == "cursor") return cursor(w, h, id);
  if (kind == "nine_patch") return nine_patch(w, h, id);
  if (kind == "pad_glyph") return pad_glyph(w, h, p);
  if (kind == "settings_arrow") return settings_arrow(w, h, text_param(p, "state", "normal"));
  if (kind == "case_base") return case_base(w, h, p);
  if (kind == "case_lid") return case_lid(w, h, p);
  if (kind == "trainer") return trainer(w, h, p, id);
  if (kind == "title_logo") return title_logo(w, h);
  if (kind == "title_side_bar") return title_side_bar(w, h, text_param(p, "side") == "right");
  if (kind == "title_backdrop") return title_backdrop(w, h, p, nlohmann::ordered_json::object());
  return std::nullopt;
}

}  // namespace kelvari::art

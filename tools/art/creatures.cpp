/*
 * Turns a creature's look record into a sprite. resolve_look merges a record with the form it grew
 * from, look_ramp picks the colour ramp for a role, frame_for gives the proportions of a body
 * plan, and CreaturePainter lays the parts onto one picture from back to front, so the order of
 * calls in run() decides what covers what. paint_creature does not follow "grown_from" itself; a
 * caller wanting inherited entries resolves the look first. The only random draws come from a
 * generator seeded with the id, so the same inputs give the same sprite.
 */
#include "art/creatures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/random.h"

namespace kelvari::art {

// The match is exact, and an id not listed gives GREY. Water and flying both return BLUE, so the
// ramp alone does not tell them apart.
Ramp type_ramp(std::string_view type_id) {
  if (type_id == "fire") return Ramp::RED;
  if (type_id == "water") return Ramp::BLUE;
  if (type_id == "electric") return Ramp::YELLOW;
  if (type_id == "grass") return Ramp::GREEN;
  if (type_id == "bug") return Ramp::LIME;
  if (type_id == "toxic") return Ramp::PURPLE;
  if (type_id == "rock") return Ramp::BROWN;
  if (type_id == "fighting") return Ramp::ORANGE;
  if (type_id == "dragon") return Ramp::PINK;
  if (type_id == "flying") return Ramp::BLUE;  // the pale end of it: water keeps the deep one
  return Ramp::GREY;
}

// Works from the oldest form forward: the ancestor's look is resolved first, by recursion, and
// this form's own entries are laid over it. An id that is missing or is not an object gives a null
// Look, which the readers below treat as having no entries.
Look resolve_look(const Look& looks, const std::string& id) {
  // Accepts either the whole looks file or the bare table of creatures. The recursion passes the
  // same looks on, so this choice comes out the same at each step.
  const Look& all = looks.contains("creatures") ? looks["creatures"] : looks;
  if (!all.is_object() || !all.contains(id) || !all[id].is_object()) return Look();
  Look own = all[id];
  Look result = Look::object();
  if (own.contains("grown_from") && own["grown_from"].is_string() && own["grown_from"].get<std::string>() != id) {
    // The growth compounds along a chain and stops at 1.0: a first form of 0.5 gives 0.625, then
    // 0.78125, while 0.9 gives 1.0. When the ancestor states no size, nothing is scaled and the
    // painter's default applies to both forms.
    result = resolve_look(looks, own["grown_from"].get<std::string>());
    // A grown form is larger unless it says otherwise.
    if (!own.contains("size") && result.contains("size") && result["size"].is_number())
      result["size"] = std::min(1.0, result["size"].get<double>() * 1.25);
  }
  // Features merge key by key, so a grown form can change its horns and keep the inherited tail.
  // Any other key, "shiny" included, replaces the inherited value whole. With nothing inherited,
  // the features object is copied by the second branch.
  for (auto it = own.begin(); it != own.end(); ++it) {
    if (it.key() == "features" && result.contains("features") && it.value().is_object()) {
      for (auto f = it.value().begin(); f != it.value().end(); ++f) result["features"][f.key()] = f.value();
    } else if (it.key() != "grown_from") {
      result[it.key()] = it.value();
    }
  }
  return result;
}

namespace {

// A clear, one-step-round-the-wheel shift, so a shiny stands out at a glance.
Ramp shiny_shift(Ramp r) {
  // No ramp maps to itself, so the shift is always a change. It is not one to one, though: RED and
  // PINK both become BLUE, so two roles that differ in the plain sprite can share a ramp in the
  // shiny one.
  switch (r) {
    case Ramp::RED:
      return Ramp::BLUE;
    case Ramp::ORANGE:
      return Ramp::PINK;
    case Ramp::YELLOW:
      return Ramp::PINK;
    case Ramp::LIME:
      return Ramp::YELLOW;
    case Ramp::GREEN:
      return Ramp::ORANGE;
    case Ramp::BLUE:
      return Ramp::PURPLE;
    case Ramp::PURPLE:
      return Ramp::GREEN;
    case Ramp::PINK:
      return Ramp::BLUE;
    case Ramp::BROWN:
      return Ramp::GREY;
    case Ramp::GREY:
      return Ramp::YELLOW;
  }
  return r;
}

// A value of the wrong type counts as missing, here and in number_of, so a badly typed entry falls
// back to the default and does not throw. A null Look passes through the same way.
std::string text_of(const Look& j, std::string_view key, std::string fallback = "") {
  const std::string k(key);
  return j.is_object() && j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : fallback;
}

double number_of(const Look& j, std::string_view key, double fallback) {
  const std::string k(key);
  return j.is_object() && j.contains(k) && j[k].is_number() ? j[k].get<double>() : fallback;
}

// Any string counts as set, whatever it says, so a feature may hold a word in place of true.
// Numbers do not count: 1 reads as unset.
bool flag_of(const Look& j, std::string_view key) {
  const std::string k(key);
  return j.is_object() && j.contains(k) && ((j[k].is_boolean() && j[k].get<bool>()) || j[k].is_string());
}

}  // namespace

// Finds the plain ramp first and applies the shiny change last. For a RED body with no accent
// named, the plain accent is BLUE; in the shiny form the body becomes BLUE and the accent PURPLE.
Ramp look_ramp(const Look& look, std::string_view role, bool shiny) {
  Ramp base = Ramp::GREY;
  const std::string name = text_of(look, role);
  if (auto r = ramp_named(name)) {
    base = *r;
  } else if (role == "accent") {
    // Asks for the plain body even when painting a shiny. Passing the flag on would shift the ramp
    // once here and again at the end.
    base = shiny_shift(look_ramp(look, "body", false));
  } else if (role == "belly") {
    base = look_ramp(look, "body", false);
  } else if (role == "eye") {
    base = Ramp::GREY;
  } else if (role == "horn") {
    base = Ramp::GREY;
  }
  if (!shiny) return base;
  // The two arms of the choice make a temporary copy, whose life the const reference extends to
  // the end of the function. A ramp named here for the role wins over the automatic shift.
  const Look& swaps = look.contains("shiny") ? look["shiny"] : Look();
  if (auto r = ramp_named(text_of(swaps, role))) return *r;
  return shiny_shift(base);
}

namespace {

using Point = std::pair<double, double>;

// Keeps the normal of the first shape only, so the order matters: pass the marking first and the
// body that trims it second. Both shapes are captured by value because the returned function
// outlives this call.
Shape intersect(Shape a, Shape b) {
  return {[a, b](double x, double y) { return a.inside(x, y) && b.inside(x, y); }, a.normal};
}

// The parts of a body plan, in design units: x to the right, y up from the
// ground (negative), the sprite's bottom centre at the origin.
struct Frame {
  // The defaults describe the body used when no plan matches: one ellipse resting on the ground,
  // from y -24 to 0, with no separate head and no limbs.
  Frame(double body_x = 0, double body_y = -12, double body_rx = 14, double body_ry = 12, bool with_head = false,
        double head_x = 0, double head_y = 0, double head_rx = 0, double head_ry = 0)
      : bx(body_x),
        by(body_y),
        brx(body_rx),
        bry(body_ry),
        head(with_head),
        hx(head_x),
        hy(head_y),
        hrx(head_rx),
        hry(head_ry) {}
  double bx = 0, by = -12, brx = 14, bry = 12;  // body
  bool head = false;
  double hx = 0, hy = 0, hrx = 0, hry = 0;                       // head, when separate
  // The first point is the joint at the body and the second the foot or hand. limb() relies on
  // that order, since a height stretch lifts the first point alone.
  std::vector<std::array<double, 5>> far_legs, near_legs, arms;  // capsules x0 y0 x1 y1 r
  Point tail{-14, -10};
  Point back{-4, -22};
  bool floating = false;
  bool boxy = false;
};

// A name that matches no branch, "blob" among them, returns the default Frame.
Frame frame_for(const std::string& plan) {
  Frame f;
  if (plan == "quadruped") {
    // Assigning a new Frame resets all of it, so this has to come before the limbs, anchors and
    // flags are set. The same holds in each branch below.
    f = Frame{-4, -13, 13, 8, true, 11, -21, 8, 7};
    f.far_legs = {{-12, -10, -13, -1.5, 2.4}, {4, -10, 5, -1.5, 2.4}};
    f.near_legs = {{-8, -9, -8, -1.5, 2.6}, {8, -9, 9, -1.5, 2.6}};
    f.tail = {-16, -16};
    f.back = {-5, -20};
  } else if (plan == "biped") {
    f = Frame{0, -14, 9, 9, true, 1, -29, 9, 8};
    f.far_legs = {{-4, -8, -5, -1.5, 2.8}};
    f.near_legs = {{4, -8, 5, -1.5, 2.8}};
    f.arms = {{-6, -18, -11, -11, 2.3}, {6, -18, 12, -12, 2.3}};
    f.tail = {-8, -10};
    f.back = {-5, -19};
  } else if (plan == "insect") {
    f = Frame{-11, -12, 9, 7, true, 9, -17, 6, 6};
    f.far_legs = {{-4, -9, -9, -1, 1.1}, {0, -9, -1, -1, 1.1}, {3, -9, 6, -1, 1.1}};
    f.near_legs = {{-3, -8, -7, -1, 1.2}, {1, -8, 2, -1, 1.2}, {4, -8, 9, -1, 1.2}};
    f.tail = {-19, -11};
    f.back = {-6, -18};
  } else if (plan == "flyer") {
    f = Frame{-2, -20, 10, 9, true, 9, -28, 7, 6};
    f.far_legs = {{-4, -12, -5, -3, 1.3}};
    f.near_legs = {{2, -12, 3, -3, 1.3}};
    f.tail = {-12, -18};
    f.back = {-4, -26};
    f.floating = true;
  } else if (plan == "slug") {
    f = Frame{-3, -7, 18, 7, true, 13, -13, 7, 7};
    f.tail = {-20, -4};
    f.back = {-5, -13};
  } else if (plan == "golem") {
    f = Frame{0, -15, 12, 11, true, 3, -30, 8, 6};
    f.boxy = true;
    f.far_legs = {{-6, -6, -7, -2, 3.2}};
    f.near_legs = {{6, -6, 7, -2, 3.2}};
    f.arms = {{-11, -21, -16, -10, 4.0}, {11, -21, 16, -10, 4.0}};
    f.tail = {-12, -8};
    f.back = {-3, -26};
  } else if (plan == "floater") {
    f = Frame{0, -24, 14, 13};
    f.floating = true;
    f.tail = {-13, -22};
    f.back = {-3, -36};
  } else if (plan == "plant") {
    f = Frame{0, -10, 12, 10};
    f.far_legs = {{-5, -3, -7, -1, 1.6}};
    f.near_legs = {{5, -3, 7, -1, 1.6}};
    f.back = {-2, -19};
    f.tail = {-12, -6};
  }
  return f;
}

// Paints one creature, once. Later parts overwrite earlier ones on the shared picture, and parts
// hide their joins by reaching under whatever is painted after them.
class CreaturePainter {
 public:
  // Keeps a reference to the look, which must outlive the painter. The seed depends on the id but
  // not on the shiny flag, so the plain and shiny sprites carry their spots in the same places.
  // Size is held between 0.4 and 1.0.
  CreaturePainter(const Look& look, const std::string& id, bool shiny)
      : _look(look),
        _features(look.contains("features") ? look["features"] : Look::object()),
        _shiny(shiny),
        _rng(fnv1a32(id)),
        _pic(CREATURE_SIZE, CREATURE_SIZE),
        _frame(frame_for(text_of(look, "plan", "blob"))),
        _s(std::clamp(number_of(look, "size", 0.8), 0.4, 1.0)) {
    _body = look_ramp(look, "body", shiny);
    _accent = look_ramp(look, "accent", shiny);
    _belly = look_ramp(look, "belly", shiny);
    _eye = look_ramp(look, "eye", shiny);
    _horn = look_ramp(look, "horn", shiny);
    // Plump or lanky: stretches the body without moving the feet.
    _wide = number_of(look, "width", 1.0);
    _tall = number_of(look, "height", 1.0);
  }

  // Far legs and tail go under the torso, near legs over it, ears under the head, and arms over
  // the face. Moving a call changes what is hidden, for example showing the roots of the ears in
  // front of the head.
  Picture run() {
    if (_frame.floating) paint(_pic, ellipse(X(0), Y(0) - 1, 9 * _s, 1.6), {Ramp::GREY, false, false, Shade::DARK});
    back_features();
    for (const auto& leg : _frame.far_legs) limb(leg, _body, Shade::DARK);
    tail();
    torso();
    for (const auto& leg : _frame.near_legs) limb(leg, _body, std::nullopt);
    head_back();
    head();
    face();
    head_top();
    arms();
    if (_shiny) sparkle_mark();
    // The picture is a member, so a plain return would copy it. The move leaves the painter
    // without its picture, which is why run() can be called only once.
    return std::move(_pic);
  }

 private:
  // Design units become pixels around a fixed ground point, (24, 46), so a smaller creature
  // shrinks toward its feet and does not float up. At size 0.8 the point (11, -21) lands on (32.8,
  // 29.2). R scales lengths without moving them.
  double X(double x) const { return 24.0 + x * _s; }
  double Y(double y) const { return 46.0 + y * _s; }
  double R(double r) const { return r * _s; }
  double bx() const { return _frame.bx * _wide; }
  double by() const { return _frame.by * _tall; }
  double brx() const { return _frame.brx * _wide; }
  double bry() const { return _frame.bry * _tall; }
  // The face: the head when there is one, else the body.
  double fx() const { return _frame.head ? _frame.hx : bx(); }
  // A separate head rises by the same distance as the body's centre when the height is stretched,
  // and keeps its own size. For a biped at height 1.2 the body goes from -14 to -16.8 and the head
  // from -29 to -31.8. Without a head, the face sits a quarter of the body's vertical radius above
  // its centre.
  double fy() const { return _frame.head ? _frame.hy + (_tall - 1.0) * _frame.by : by() - bry() * 0.25; }
  double frx() const { return _frame.head ? _frame.hrx : brx(); }
  double fry() const { return _frame.head ? _frame.hry : bry(); }
  std::string feature(std::string_view key) const { return text_of(_features, key); }
  double count(std::string_view key) const { return number_of(_features, key, 0); }

  void limb(const std::array<double, 5>& c, Ramp ramp, std::optional<Shade> flat) {
    // The centre y is negative, so a height above 1 gives a negative lift, which is upward. The
    // joint follows the body by 0.4 of its shift while the lower end keeps its y: at height 1.2 a
    // quadruped's far leg starts at -11.04 in place of -10 and still ends at -1.5. Both x values
    // spread with the width.
    const double lift = (_tall - 1.0) * _frame.by * 0.4;
    paint(_pic, capsule(X(c[0] * _wide), Y(c[1] + lift), X(c[2] * _wide), Y(c[3]), R(c[4])), {ramp, true, true, flat});
  }

  void back_features() {
    const auto [wx, wy] = _frame.back;
    const std::string wings = feature("wings");
    const double ww = number_of(_features, "wing_size", 1.0);
    if (wings == "bat" || wings == "feather") {
      const Ramp r = wings == "bat" ? _accent : _body;
      // The points run round the outline from the root, and the ones added below continue it in
      // order, so pushing them in another order would make the edge cross itself. wing_size scales
      // the reach from the back anchor, while the root stays put.
      std::vector<Point> pts = {
          {X(wx + 2), Y(wy + 4)}, {X(wx - 14 * ww), Y(wy - 12 * ww)}, {X(wx - 18 * ww), Y(wy + 2)}};
      if (wings == "bat") {
        pts.push_back({X(wx - 12 * ww), Y(wy)});
        pts.push_back({X(wx - 9 * ww), Y(wy + 6 * ww)});
      } else {
        pts.push_back({X(wx - 11 * ww), Y(wy + 8 * ww)});
      }
      paint(_pic, polygon(pts), {r});
      if (wings == "feather")
        for (int i = 0; i < 3; ++i)
          line(_pic, static_cast<int>(X(wx - 5 - 4 * i * ww)), static_cast<int>(Y(wy - 2 * ww)),
               static_cast<int>(X(wx - 7 - 4 * i * ww)), static_cast<int>(Y(wy + 4 * ww)), OUTLINE);
    } else if (wings == "insect") {
      paint(_pic, ellipse(X(wx - 6 * ww), Y(wy - 8 * ww), R(9 * ww), R(5 * ww)), {_accent, true, false, Shade::LIGHT});
      paint(_pic, ellipse(X(wx - 2 * ww), Y(wy - 10 * ww), R(8 * ww), R(4.5 * ww)),
            {Ramp::GREY, true, false, Shade::LIGHT});
    }
    // The mane is 3 units larger than the head on each radius and is painted long before it, so
    // only a rim is left showing, thicker at the back because its centre sits 2 units to the left.
    if (flag_of(_features, "mane") && _frame.head)
      paint(_pic,
            ellipse(X(_frame.hx - 2), Y(_frame.hy + (_tall - 1.0) * _frame.by), R(_frame.hrx + 3), R(_frame.hry + 3)),
            {_accent});
    if (flag_of(_features, "cloud"))
      for (int i = 0; i < 5; ++i) {
        // The five puffs step from 0.9 to 2.1 pi. With y growing downward, that runs from low on
        // the left, over the top at 1.5 pi, to low on the right. The torso, painted later, covers
        // their inner parts.
        const double a = std::numbers::pi * (0.9 + 0.3 * i);
        paint(_pic, ellipse(X(bx() + std::cos(a) * brx() * 0.85), Y(by() + std::sin(a) * bry() * 0.8), R(6), R(5)),
              {_accent});
      }
  }

  void tail() {
    const std::string kind = feature("tail");
    if (kind.empty()) return;
    // The binding is a copy, so stretching the anchor here leaves the frame untouched.
    auto [tx, ty] = _frame.tail;
    tx *= _wide;
    ty = ty * _tall;
    if (kind == "thin") {
      paint(_pic, capsule(X(tx + 3), Y(ty), X(tx - 6), Y(ty - 8), R(1.6)), {_body});
      paint(_pic, ellipse(X(tx - 6), Y(ty - 9), R(2.6), R(2.6)), {_accent});
    } else if (kind == "fluffy") {
      paint(_pic, ellipse(X(tx - 3), Y(ty - 5), R(5), R(7)), {_accent});
    } else if (kind == "flame") {
      // Flame and bolt tails, like the leaf's stem, name their ramps directly and so keep their
      // colours in the shiny sprite. The other tails take the accent or body ramp and change with
      // it.
      paint(_pic,
            polygon({{X(tx + 3), Y(ty + 2)},
                     {X(tx - 7), Y(ty - 3)},
                     {X(tx - 9), Y(ty - 14)},
                     {X(tx - 3), Y(ty - 8)},
                     {X(tx - 2), Y(ty - 16)},
                     {X(tx + 2), Y(ty - 5)}}),
            {Ramp::ORANGE});
      paint(_pic, ellipse(X(tx - 3), Y(ty - 5), R(2.2), R(3)), {Ramp::YELLOW, false, false, Shade::LIGHT});
    } else if (kind == "bolt") {
      paint(_pic,
            polygon({{X(tx + 3), Y(ty + 1)},
                     {X(tx - 4), Y(ty - 5)},
                     {X(tx - 1), Y(ty - 7)},
                     {X(tx - 9), Y(ty - 15)},
                     {X(tx - 3), Y(ty - 8)},
                     {X(tx - 6), Y(ty - 6)},
                     {X(tx + 2), Y(ty - 2)}}),
            {Ramp::YELLOW});
    } else if (kind == "leaf") {
      paint(_pic, capsule(X(tx + 2), Y(ty), X(tx - 4), Y(ty - 4), R(1.2)), {Ramp::BROWN});
      paint(_pic, ellipse(X(tx - 7), Y(ty - 7), R(5), R(3)), {_accent});
    } else if (kind == "stinger") {
      paint(_pic, polygon({{X(tx + 3), Y(ty - 3)}, {X(tx + 3), Y(ty + 3)}, {X(tx - 6), Y(ty + 1)}}), {_accent});
    } else if (kind == "fin") {
      paint(_pic, polygon({{X(tx + 4), Y(ty)}, {X(tx - 6), Y(ty - 7)}, {X(tx - 4), Y(ty)}, {X(tx - 6), Y(ty + 5)}}),
            {_accent});
    }
  }

  // The body shape is kept after painting and serves as a mask: belly, spots and stripes are
  // intersected with it, so they cannot spill past the outline. They are also painted after the
  // shell and can lie on top of it. Crystals, spikes and the fin are meant to stick out and are
  // not masked.
  void torso() {
    const Shape body = _frame.boxy ? polygon({{X(bx() - brx()), Y(by() + bry())},
                                              {X(bx() - brx() * 0.8), Y(by() - bry())},
                                              {X(bx() + brx() * 0.8), Y(by() - bry() * 1.05)},
                                              {X(bx() + brx()), Y(by() + bry())}})
                                   : ellipse(X(bx()), Y(by()), R(brx()), R(bry()));
    if (flag_of(_features, "shell")) {
      paint(_pic, body, {_body});
      const Shape shell = ellipse(X(bx() - brx() * 0.25), Y(by() - bry() * 0.45), R(brx() * 0.7), R(bry() * 0.85));
      paint(_pic, shell, {_accent});
      paint(_pic, ellipse(X(bx() - brx() * 0.25), Y(by() - bry() * 0.45), R(brx() * 0.35), R(bry() * 0.4)),
            {_accent, true, false, Shade::DARK});
    } else {
      paint(_pic, body, {_body});
    }
    if (flag_of(_features, "belly")) {
      const Shape patch = ellipse(X(bx() + brx() * 0.3), Y(by() + bry() * 0.3), R(brx() * 0.55), R(bry() * 0.55));
      paint(_pic, intersect(patch, body), {_belly, false, false, Shade::LIGHT});
    }
    // A missing count is 0, a fraction is cut off, so 2.9 gives 2, and a negative count skips the
    // loop. The other counts here are read the same way.
    const int spots = static_cast<int>(count("spots"));
    for (int i = 0; i < spots; ++i) {
      // Two declarators run in order, so the angle is always drawn before the distance. Swapping
      // them, or drawing from the generator earlier, would move the spots of every spotted
      // creature.
      const double a = _rng.randf_range(0, 2 * std::numbers::pi), d = _rng.randf_range(0.2, 0.7);
      const Shape spot =
          ellipse(X(bx() + std::cos(a) * brx() * d), Y(by() + std::sin(a) * bry() * d - 1), R(2.2), R(1.8));
      paint(_pic, intersect(spot, body), {_accent, false, false, Shade::MID});
    }
    const int stripes = static_cast<int>(count("stripes"));
    for (int i = 0; i < stripes; ++i) {
      // Each stripe is centred in its own equal share of the middle 1.2 body radii. With a radius
      // of 14 centred on 0, three stripes fall at -5.6, 0 and 5.6. The division is reached only
      // when there is at least one stripe.
      const double x = bx() - brx() * 0.6 + (i + 0.5) * brx() * 1.2 / stripes;
      paint(_pic, intersect(rect_shape(X(x) - R(1.2), 0, R(2.4), 48), body), {_accent, false, false, Shade::DARK});
    }
    const int crystals = static_cast<int>(count("crystals"));
    for (int i = 0; i < crystals; ++i) {
      // The spacing is half a radius whatever the count: three crystals span -0.5 to 0.5 of the
      // radius, and each further one lands more to the right. Their tips alternate between 5 and 8
      // units above the body, and their bases sink 2 units into it.
      const double x = bx() - brx() * 0.5 + i * brx() * 0.5;
      const double top = by() - bry() - 5 - (i % 2) * 3;
      paint(_pic, polygon({{X(x - 2.5), Y(by() - bry() + 2)}, {X(x), Y(top)}, {X(x + 2.5), Y(by() - bry() + 2)}}),
            {_accent});
    }
    if (flag_of(_features, "runes"))
      for (int i = 0; i < 3; ++i) {
        const int x = static_cast<int>(X(bx() - 5 + i * 5)), y = static_cast<int>(Y(by()));
        line(_pic, x, y - 2, x, y + 2, colour(_accent, Shade::LIGHT));
        line(_pic, x - 1, y - 1 + i % 2, x + 1, y - 1 + i % 2, colour(_accent, Shade::LIGHT));
      }
    const int spikes = static_cast<int>(count("spikes"));
    for (int i = 0; i < spikes; ++i) {
      // A lone spike goes to the middle of the arc, which also avoids dividing zero by zero. Three
      // spikes give t of 0, 0.5 and 1, at angles of 1.2, 1.475 and 1.75 pi, across the top of the
      // body from left to right.
      const double t = spikes == 1 ? 0.5 : static_cast<double>(i) / (spikes - 1);
      const double a = std::numbers::pi * (1.2 + 0.55 * t);
      const double px = bx() + std::cos(a) * brx() * 0.95, py = by() + std::sin(a) * bry() * 0.95;
      paint(_pic,
            polygon({{X(px - 2.2), Y(py + 1.5)},
                     {X(px + std::cos(a) * 5), Y(py + std::sin(a) * 5)},
                     {X(px + 2.2), Y(py + 1.5)}}),
            {_accent});
    }
    if (flag_of(_features, "fin")) {
      const auto [wx, wy] = _frame.back;
      paint(_pic, polygon({{X(wx - 5), Y(by() - bry() + 2)}, {X(wx - 3), Y(wy - 7)}, {X(wx + 5), Y(by() - bry() + 2)}}),
            {_accent});
    }
  }

  // Ears need a separate head; on a plan without one the feature has no effect. Their lower ends
  // lie inside the head's ellipse, which is painted next and covers them.
  void head_back() {
    if (!_frame.head) return;
    const double hy = fy();
    const std::string ears = feature("ears");
    if (ears == "pointy") {
      for (double dx : {-0.45, 0.25})
        paint(_pic,
              polygon({{X(fx() + frx() * dx - 3), Y(hy - fry() * 0.5)},
                       {X(fx() + frx() * dx - 1), Y(hy - fry() - 6)},
                       {X(fx() + frx() * dx + 3), Y(hy - fry() * 0.5)}}),
              {_body});
    } else if (ears == "round") {
      for (double dx : {-0.55, 0.35})
        paint(_pic, ellipse(X(fx() + frx() * dx), Y(hy - fry() * 0.8), R(3.2), R(3.2)), {_accent});
    } else if (ears == "long") {
      paint(_pic, capsule(X(fx() - frx() * 0.4), Y(hy - fry() * 0.5), X(fx() - frx() * 1.0), Y(hy - fry() - 9), R(2.3)),
            {_body});
      paint(_pic,
            capsule(X(fx() + frx() * 0.1), Y(hy - fry() * 0.5), X(fx() - frx() * 0.2), Y(hy - fry() - 10), R(2.3)),
            {_body});
    }
  }

  void head() {
    if (!_frame.head) return;
    paint(_pic, ellipse(X(fx()), Y(fy()), R(frx()), R(fry())), {_body});
    if (flag_of(_features, "snout"))
      paint(_pic, ellipse(X(fx() + frx() * 0.8), Y(fy() + fry() * 0.3), R(frx() * 0.45), R(fry() * 0.38)), {_belly});
    if (flag_of(_features, "bandana")) {
      const Shape band = rect_shape(X(fx() - frx()), Y(fy() - fry() * 0.75), R(frx() * 2), R(3));
      // The head's ellipse trims the straight band to the curve of the skull. The loose end that
      // follows is left untrimmed so that it can hang out behind.
      paint(_pic, intersect(band, ellipse(X(fx()), Y(fy()), R(frx()), R(fry()))), {_accent, false, true});
      paint(_pic, capsule(X(fx() - frx()), Y(fy() - fry() * 0.6), X(fx() - frx() - 4), Y(fy() - fry() * 0.2), R(1.2)),
            {_accent});
    }
  }

  void eye(double x, double y, double r, bool far) {
    const double rx = R(r) * (far ? 0.8 : 1.0);
    // The floors are in pixels, so the white stays visible on the smallest creatures, where the
    // scaled radius would be too thin.
    paint(_pic, ellipse(X(x), Y(y), std::max(rx, 1.2), std::max(R(r) * 1.15, 1.4)),
          {Ramp::GREY, true, false, Shade::LIGHT});
    // Shifting the pupil by 0.35 of the radius makes the creature look to the right, the way the
    // plans with a head face.
    const int px = static_cast<int>(std::floor(X(x) + rx * 0.35)), py = static_cast<int>(std::floor(Y(y)));
    // GREY, the default for the role, means a plain dark eye. In a shiny sprite the default has
    // already been shifted to YELLOW, so there the iris shows colour.
    const uint8_t iris = _eye == Ramp::GREY ? OUTLINE : colour(_eye, Shade::DARK);
    _pic.set(px, py, iris);
    _pic.set(px, py + 1, OUTLINE);
    // The pupil is two pixels wide only on large eyes. At size 0.8 with the default eye_size, one
    // of a pair has radius 2.2 * 0.8 = 1.76 and gets one column; a single eye has 2.86 * 0.8 =
    // 2.288 and gets two.
    if (R(r) >= 2.2) {
      _pic.set(px - 1, py, iris);
      _pic.set(px - 1, py + 1, OUTLINE);
    }
    _pic.set(px, py - 1, WHITE);
  }

  // Also runs for plans without a head, where it places the face on the body. Any eye count other
  // than 1 or 3, including 0, gives the usual pair.
  void face() {
    const double r = 1.6 + 0.6 * number_of(_features, "eye_size", 1);
    const int eyes = static_cast<int>(number_of(_features, "eyes", 2));
    const double ex = fx() + frx() * number_of(_features, "eye_x", 0.3), ey = fy() - fry() * 0.1;
    if (eyes == 1) {
      eye(ex + 1, ey, r * 1.3, false);
    } else if (eyes == 3) {
      eye(ex - 3, ey, r * 0.8, false);
      eye(ex + 2, ey - 3, r * 0.7, true);
      eye(ex + 4, ey + 1, r * 0.8, true);
    } else {
      eye(ex - r - 0.5, ey, r, false);
      eye(ex + r + 1.0, ey, r, true);
    }
    if (flag_of(_features, "cheeks"))
      paint(_pic, ellipse(X(ex - r - 1), Y(ey + r + 2), R(1.8), R(1.2)), {Ramp::PINK, false, false, Shade::MID});
    const std::string mouth = feature("mouth");
    // Measured from the eye's radius, so bigger eyes push a smile down and are not overlapped by
    // it. Beaks and mandibles are placed from the right edge of the face instead.
    const int mx = static_cast<int>(X(ex + 1)), my = static_cast<int>(Y(ey + r + 2.5));
    if (mouth == "smile" || mouth == "fangs") {
      _pic.set(mx - 1, my, OUTLINE);
      _pic.set(mx, my + 1, OUTLINE);
      _pic.set(mx + 1, my + 1, OUTLINE);
      _pic.set(mx + 2, my, OUTLINE);
      if (mouth == "fangs") {
        _pic.set(mx, my + 2, WHITE);
        _pic.set(mx + 1, my + 2, WHITE);
      }
    } else if (mouth == "beak") {
      const double bx0 = fx() + frx() * 0.85, by0 = fy() + fry() * 0.1;
      paint(_pic, polygon({{X(bx0), Y(by0 - 2.5)}, {X(bx0 + 6), Y(by0)}, {X(bx0), Y(by0 + 2.5)}}), {Ramp::ORANGE});
    } else if (mouth == "mandibles") {
      const double bx0 = fx() + frx() * 0.9, by0 = fy() + fry() * 0.45;
      paint(_pic, capsule(X(bx0), Y(by0 - 1), X(bx0 + 3), Y(by0 + 1), R(1.0)), {_accent});
      paint(_pic, capsule(X(bx0 - 1), Y(by0 + 1), X(bx0 + 2), Y(by0 + 3), R(1.0)), {_accent});
    }
    if (flag_of(_features, "eyepatch")) {
      // Centred on the far eye of a pair, so it has to be painted after the eyes.
      paint(_pic, ellipse(X(ex + r + 1), Y(ey), R(r + 0.6), R(r + 0.6)), {Ramp::GREY, false, false, Shade::DARK});
      line(_pic, static_cast<int>(X(ex + r + 1)), static_cast<int>(Y(ey)), static_cast<int>(X(fx() - frx() * 0.6)),
           static_cast<int>(Y(fy() - fry() * 0.9)), OUTLINE);
    }
  }

  void head_top() {
    const double top = fy() - fry();
    const std::string horns = feature("horns");
    if (horns == "one") {
      paint(_pic,
            polygon({{X(fx() + frx() * 0.2 - 2), Y(top + 2)},
                     {X(fx() + frx() * 0.5), Y(top - 8)},
                     {X(fx() + frx() * 0.2 + 2.5), Y(top + 2)}}),
            {_horn});
    } else if (horns == "two" || horns == "curved") {
      for (double dx : {-0.5, 0.3}) {
        const double x = fx() + frx() * dx;
        if (horns == "two")
          paint(_pic, polygon({{X(x - 2), Y(top + 2)}, {X(x), Y(top - 6)}, {X(x + 2), Y(top + 2)}}), {_horn});
        else
          paint(_pic,
                polygon({{X(x - 2.5), Y(top + 2)},
                         {X(x - 5), Y(top - 5)},
                         {X(x - 1), Y(top - 9)},
                         {X(x - 1), Y(top - 4)},
                         {X(x + 2), Y(top + 2)}}),
                {_horn});
      }
    }
    if (flag_of(_features, "antennae"))
      for (double dx : {-0.3, 0.3}) {
        const double x = fx() + frx() * dx;
        line(_pic, static_cast<int>(X(x)), static_cast<int>(Y(top + 1)), static_cast<int>(X(x + 3)),
             static_cast<int>(Y(top - 6)), OUTLINE);
        paint(_pic, ellipse(X(x + 3.3), Y(top - 6.5), R(1.6), R(1.6)), {_accent});
      }
    if (flag_of(_features, "stalks"))
      for (double dx : {0.0, 0.5}) {
        const double x = fx() + frx() * dx;
        paint(_pic, capsule(X(x), Y(top + 2), X(x + 2), Y(top - 6), R(1.1)), {_body});
        paint(_pic, ellipse(X(x + 2), Y(top - 7), R(2), R(2)), {Ramp::GREY, true, false, Shade::LIGHT});
        _pic.set(static_cast<int>(X(x + 2) + 0.5), static_cast<int>(Y(top - 7)), OUTLINE);
      }
    const int leaves = static_cast<int>(count("leaves"));
    for (int i = 0; i < leaves; ++i) {
      // Fans the leaves evenly about straight up, 0.7 radians apart: three leaves lean by -0.7, 0
      // and 0.7, two by -0.35 and 0.35. Dividing by 2.0 matters, as whole-number division would
      // tilt every even count to one side.
      const double a = -std::numbers::pi / 2 + (i - (leaves - 1) / 2.0) * 0.7;
      const double x0 = fx(), y0 = top + 1.5;
      paint(_pic, ellipse(X(x0 + std::cos(a) * 5), Y(y0 + std::sin(a) * 5), R(2.6), R(4.2)), {_accent});
    }
    if (flag_of(_features, "crown")) {
      const double x = fx() - 1;
      paint(_pic,
            polygon({{X(x - 5), Y(top + 1.5)},
                     {X(x - 5), Y(top - 4)},
                     {X(x - 2.5), Y(top - 1.5)},
                     {X(x), Y(top - 5.5)},
                     {X(x + 2.5), Y(top - 1.5)},
                     {X(x + 5), Y(top - 4)},
                     {X(x + 5), Y(top + 1.5)}}),
            {Ramp::YELLOW});
      _pic.set(static_cast<int>(X(x)), static_cast<int>(Y(top - 1)), colour(Ramp::RED, Shade::MID));
    }
    if (flag_of(_features, "flame_head")) {
      const double x = fx() - frx() * 0.2;
      paint(_pic,
            polygon({{X(x - 5), Y(top + 2)},
                     {X(x - 6), Y(top - 5)},
                     {X(x - 2), Y(top - 3)},
                     {X(x), Y(top - 10)},
                     {X(x + 2), Y(top - 3)},
                     {X(x + 5), Y(top - 6)},
                     {X(x + 5), Y(top + 2)}}),
            {Ramp::ORANGE});
      paint(_pic, ellipse(X(x), Y(top - 1), R(2), R(2.5)), {Ramp::YELLOW, false, false, Shade::LIGHT});
    }
    if (flag_of(_features, "halo"))
      paint(_pic,
            subtract(ellipse(X(fx() - 1), Y(top - 5), R(7), R(2.4)), ellipse(X(fx() - 1), Y(top - 5), R(4.5), R(1.1))),
            {Ramp::YELLOW, true, false, Shade::LIGHT});
    if (flag_of(_features, "tendrils"))
      for (int i = 0; i < 3; ++i) {
        // These hang from the bottom of the body, not the head. The middle one drops straight and
        // the outer two lean 1.5 units outward.
        const double x = bx() - 6 + i * 6;
        paint(_pic, capsule(X(x), Y(by() + bry() - 1), X(x + (i - 1) * 1.5), Y(by() + bry() + 6), R(1.2)), {_accent});
      }
    if (flag_of(_features, "string"))
      line(_pic, static_cast<int>(X(bx())), static_cast<int>(Y(by() + bry())), static_cast<int>(X(bx() - 2)),
           static_cast<int>(Y(-2)), OUTLINE);
  }

  // The "fists" kind recolours the whole limb, not only its end. Scythes do not need arms in the
  // frame, so an insect can have them: they start just under the head, or at the body's centre
  // when there is no head.
  void arms() {
    const std::string kind = feature("arms");
    for (const auto& a : _frame.arms) limb(a, kind == "fists" ? _accent : _body, std::nullopt);
    if (kind == "scythes") {
      const double x = _frame.head ? fx() - frx() * 0.5 : bx();
      const double y = _frame.head ? fy() + fry() + 2 : by();
      paint(_pic,
            polygon({{X(x - 1), Y(y)},
                     {X(x + 9), Y(y - 6)},
                     {X(x + 12), Y(y + 1)},
                     {X(x + 8), Y(y - 2)},
                     {X(x + 1), Y(y + 3)}}),
            {_accent});
    } else if (kind == "claws" && !_frame.arms.empty()) {
      // The last arm in the frame's list is the one on the right, and its second point is the
      // hand. The check for an empty list comes first because back() on an empty vector is
      // undefined.
      const auto& a = _frame.arms.back();
      paint(_pic, polygon({{X(a[2] - 1), Y(a[3] - 2)}, {X(a[2] + 5), Y(a[3] - 4)}, {X(a[2] + 2), Y(a[3] + 2)}}),
            {_horn});
    }
  }

  void sparkle_mark() {
    // Given in raw pixels, not design units, so the mark has the same size and corner on every
    // shiny sprite. The added 0.5 centres the star on the middle of pixel (5, 5), which then turns
    // white.
    const int cx = 5, cy = 5;
    const std::vector<Point> star = {{cx + 0.5, cy - 4.5}, {cx + 1.7, cy - 0.7}, {cx + 5.5, cy + 0.5},
                                     {cx + 1.7, cy + 1.7}, {cx + 0.5, cy + 5.5}, {cx - 0.7, cy + 1.7},
                                     {cx - 4.5, cy + 0.5}, {cx - 0.7, cy - 0.7}};
    paint(_pic, polygon(star), {Ramp::YELLOW, true, false, Shade::LIGHT});
    _pic.set(cx, cy, WHITE);
  }

  const Look& _look;
  Look _features;
  bool _shiny;
  Pcg32 _rng;
  Picture _pic;
  Frame _frame;
  double _s;
  double _wide = 1.0, _tall = 1.0;
  Ramp _body, _accent, _belly, _eye, _horn;
};

}  // namespace

Picture paint_creature(const Look& look, const std::string& id, bool shiny) {
  return CreaturePainter(look, id, shiny).run();
}

}  // namespace kelvari::art

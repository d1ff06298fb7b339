// Pictures of the creature visual on a hidden window, on the battle field's
// own background: one visual per look (plain, painted, chef fire, a granted
// type's pulsing border, shiny, the protect and silence badge, the counter,
// levels 1 to 4) on the player's side and mirrored on the opponent's, the
// same on a shop board slot, and frames of the attack, hit, death, transform
// and devour. Probes check that each visual draws its creature, that a
// mirrored level label draws the very glyphs of an unmirrored one, and that
// paint and fire change the picture. The pictures go on
// creature_visual_sheet.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/render/window.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/visual_fixture.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "support/screens/screen_kit.h"

namespace kelvari::visualtest {

namespace {

constexpr Rgba8 BACKGROUND{24, 28, 40, 255};
constexpr const char* FIELD = "art/battle/backgrounds/early.png";

// A sub-image, for comparing two parts of one picture.
Image crop(const Image& image, const Rect2& r) {
  // The position and the size are cut to whole pixels, so a size of 32.6 gives 32. Nothing is
  // clipped here: the caller has to pass an area inside the picture.
  Image out(int(r.size.x), int(r.size.y));
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) out.set_pixel(x, y, image.pixel(int(r.position.x) + x, int(r.position.y) + y));
  return out;
}

// Window and sheet are shared by the whole suite, while each test gets its own world from
// VisualTest. The helpers lay visuals out on the field, run frames and take the picture, and the
// tests then probe that picture.
class CreaturePictures : public VisualTest {
 protected:
  static void SetUpTestSuite() { window = presentationtest::open_picture_window(); }
  static void TearDownTestSuite() {
    if (window) {
      // Saving needs the window's renderer, so it comes before the reset.
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "creature_visual", sheet));
    }
    sheet.clear();
    window.reset();
  }
  void SetUp() override {
    VisualTest::SetUp();
    // If this fails the test body is skipped, so the helpers may use `*window` as it is.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    set_text_measurer(std::make_unique<FontMeasurer>());
  }
  void TearDown() override {
    set_text_measurer(nullptr);
    VisualTest::TearDown();
  }

  void field() {
    auto* ground = _h->root().make_child<Sprite2D>("Field");
    ground->set_texture(FIELD);
    ground->set_centered(false);
    // The low index keeps the field behind the visuals whatever the order in which they are added.
    ground->set_z_index(-10);
  }

  Image shot(const std::string& name) {
    // Runs one more frame on top of those the test has stepped, so a timed picture is taken
    // slightly after its nominal moment.
    _h->step();
    Image image = presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
    // The name becomes part of the file name, so two shots with one name would overwrite each
    // other.
    image.save_png("render_artifacts/creature_visual_" + name + ".png");
    return image;
  }

  // A part of a shot at twice its size, so the sheet shows it at its own pixel size.
  void close_up(const Image& image, const Rect2& area, const std::string& name) {
    // Each source pixel becomes a block of 2 by 2, since the halved index rounds down: output
    // columns 0 and 1 both read source column 0. An area of 320 by 100 gives a picture of 640 by
    // 200.
    Image out(int(area.size.x) * 2, int(area.size.y) * 2);
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x)
        out.set_pixel(x, y, image.pixel(int(area.position.x) + x / 2, int(area.position.y) + y / 2));
    out.save_png("render_artifacts/creature_visual_" + name + ".png");
    sheet.emplace_back(name, out);
  }

  // A caption under a place of the field.
  void caption(Vec2 at, const std::string& text) {
    auto* label = _h->root().make_child<Label>();
    // The captions are plain test names and must not be looked up as translation keys.
    label->set_auto_translate(false);
    label->set_text(text);
    label->add_theme_font_size_override("font_size", 8);
    label->add_theme_color_override("font_color", Color{1, 1, 1, 1});
    label->add_theme_constant_override("outline_size", 2);
    label->add_theme_color_override("font_outline_color", Color{0, 0, 0, 1});
    label->set_horizontal_alignment(HAlign::CENTER);
    // The box is 80 px wide and starts 40 px to the left, so the centred text has its middle at
    // `at.x`.
    label->set_rect({at + Vec2{-40, 0}, {80, 10}});
  }

  struct Look {
    const char* name;
    // Gets both the creature and its battle unit, because some looks are a state of the one and
    // some of the other.
    std::function<void(MonsterRef&, BattleUnitRef&)> make;
  };

  // The looks, one visual each, laid out in two rows of six.
  std::vector<MonsterVisual*> lay_out_looks(bool opponent) {
    // The order matters: check_looks picks the badge, the counter and the armed charges by their
    // indices 5, 6 and 11, and `species` below runs parallel to this list.
    const std::vector<Look> looks = {
        {"plain", [](MonsterRef&, BattleUnitRef&) {}},
        {"painted", [](MonsterRef& m, BattleUnitRef&) { m->add_extra_type("all"); }},
        {"chef fire",
         [](MonsterRef& m, BattleUnitRef&) { m->blackboard[std::string(MonsterInstance::CHEF_TYPE_TAG_KEY)] = true; }},
        {"granted water", [](MonsterRef& m, BattleUnitRef&) { m->add_granted_type("water"); }},
        {"shiny", [](MonsterRef& m, BattleUnitRef&) { m->set_shiny(true); }},
        {"protect 2, silence",
         [](MonsterRef&, BattleUnitRef& u) {
           u->protect = 2;
           u->set_silenced(true);
         }},
        {"counter 4", [](MonsterRef& m, BattleUnitRef&) { m->blackboard[std::string(COUNT_KEY)] = 4; }},
        {"level 1", [](MonsterRef&, BattleUnitRef&) {}},
        {"level 2", [](MonsterRef& m, BattleUnitRef&) { m->level_up(2); }},
        {"level 3", [](MonsterRef& m, BattleUnitRef&) { m->level_up(3); }},
        {"level 4", [](MonsterRef& m, BattleUnitRef&) { m->level_up(4); }},
        {"armed wing 3", [](MonsterRef& m, BattleUnitRef&) { m->arm_pending_buy_buff("flying", "cast_ct", 3); }},
    };
    // One species per look, by index. Entry 6 has to be COUNTER, as its look sets the count that
    // this species shows.
    const char* species[] = {PLAIN, SECOND, PLAIN, SECOND, PLAIN, SECOND,
                             COUNTER, PLAIN, PLAIN, PLAIN, PLAIN, SECOND};
    std::vector<MonsterVisual*> out;
    for (size_t i = 0; i < looks.size(); ++i) {
      // The column is i % 6 and the row is the whole part of i / 6. Look 8 lands in column 2 of
      // row 1, at x = 60 + 208 = 268 and y = 130 + 150 = 280.
      const Vec2 at{60.0 + 104.0 * double(i % 6), 130.0 + 150.0 * double(i / 6)};
      MonsterVisual& v = add_visual(at);
      MonsterRef m = creature(species[i]);
      BattleUnitRef u = unit(m, opponent ? 1 : 0, int(i % 6));
      // The look is applied before the visual gets its data, so the visual meets the finished
      // state and no change is played as an effect.
      looks[i].make(m, u);
      // Every visual gets a different progress, from 0.6 for the first to 2.25 for the last, so
      // the bars can be told apart.
      u->cooldown_progress = 0.6 + 0.15 * double(i);
      v.set_data_source(u);
      if (opponent) v.flip_ui();
      v.set_cd_bar_visible(true);
      caption(at + Vec2{0, 40}, looks[i].name);
      out.push_back(&v);
    }
    return out;
  }

  void check_looks(bool opponent) {
    field();
    const std::vector<MonsterVisual*> visuals = lay_out_looks(opponent);
    // Twenty frames, a third of a second, let the visuals settle before the picture.
    step(1.0 / 60, 20);
    const Image image = shot(opponent ? "looks_opponent" : "looks_player");
    // This area holds the first three looks, at x = 60, 164 and 268 on the upper row. The next one
    // holds looks 9 to 11 on the lower row: levels 3 and 4 and the armed wing.
    close_up(image, {{0, 80}, {320, 100}}, opponent ? "looks_opponent_close_up" : "looks_player_close_up");
    close_up(image, {{320, 230}, {320, 100}}, opponent ? "levels_opponent_close_up" : "levels_player_close_up");
    for (MonsterVisual* v : visuals) {
      const Vec2 centre = v->global_position() + MonsterVisual::SPRITE_CENTRE;
      EXPECT_TRUE(testkit::differs_from_background(image, {centre - Vec2{8, 8}, {16, 16}}, BACKGROUND));
      EXPECT_TRUE(v->level_label().is_visible_in_tree());
    }
    EXPECT_TRUE(visuals[5]->status_icons().is_visible_in_tree()) << "the badge";
    EXPECT_TRUE(visuals[6]->ability_counter().is_visible_in_tree()) << "the counter";
    EXPECT_TRUE(visuals[11]->ability_counter().is_visible_in_tree()) << "the armed charges";
  }

  static inline std::unique_ptr<Window> window;
  static inline presentationtest::PictureSheet sheet;
};

}  // namespace

TEST_F(CreaturePictures, EveryLookOnThePlayersSide) { check_looks(false); }

TEST_F(CreaturePictures, EveryLookMirroredOnTheOpponentsSide) { check_looks(true); }

TEST_F(CreaturePictures, PaintAndFireChangeThePictureOfTheSameCreature) {
  field();
  // The same species three times, so that the look is what sets the sprites apart. The first entry
  // changes nothing and is the one the others are measured against.
  const std::vector<std::function<void(MonsterRef&)>> looks = {
      [](MonsterRef&) {}, [](MonsterRef& m) { m->add_extra_type("all"); },
      [](MonsterRef& m) { m->blackboard[std::string(MonsterInstance::CHEF_TYPE_TAG_KEY)] = true; }};
  std::vector<MonsterVisual*> visuals;
  for (size_t i = 0; i < looks.size(); ++i) {
    MonsterVisual& v = add_visual({200.0 + 120.0 * double(i), 260});
    MonsterRef m = creature(PLAIN);
    looks[i](m);
    // The creature is given directly, without a battle unit, so the paint and the fire have to
    // come from the creature's own state.
    v.set_data_source(m);
    visuals.push_back(&v);
  }
  caption({200, 300}, "plain");
  caption({320, 300}, "painted");
  caption({440, 300}, "chef fire");
  step(1.0 / 60, 10);
  const Image image = shot("paint_and_fire");
  auto area = [](MonsterVisual* v) {
    return Rect2{v->global_position() + MonsterVisual::SPRITE_CENTRE - Vec2{16, 16}, {32, 32}};
  };
  // The cut-outs are 32 by 32, so more than 40 of 1024 pixels have to differ from the plain one.
  const Image plain = crop(image, area(visuals[0]));
  for (size_t i = 1; i < visuals.size(); ++i)
    EXPECT_GT(testkit::pixels_differing(plain, crop(image, area(visuals[i])), {{0, 0}, {32, 32}}), 40) << i;
}

TEST_F(CreaturePictures, AMirroredLevelLabelDrawsTheSameGlyphs) {
  // No picture behind the labels, so only their own pixels differ from the background.
  MonsterVisual& ours = add_visual({200, 180});
  MonsterVisual& theirs = add_visual({440, 180});
  // Both visuals show this one creature, so the text and level of the two labels are the same and
  // just the flip differs.
  MonsterRef m = creature(NO_PICTURE, 3);
  ours.set_data_source(m);
  theirs.set_data_source(m);
  theirs.flip_ui();
  step(1.0 / 60, 3);
  const Image image = shot("mirrored_label_probe");
  auto glyphs = [&](MonsterVisual& v) {
    // A little wider than the label: a glyph's rim may reach past its box.
    const Rect2 r = v.level_label().global_rect();
    // Three pixels are added on each side, hence 6 on the size.
    const Image box = crop(image, {r.position - Vec2{3, 3}, r.size + Vec2{6, 6}});
    // Trims the box to the pixels that were drawn, so the two labels can be compared no matter
    // where they sit in their boxes.
    const Rect2 drawn = testkit::drawn_bounds(box, BACKGROUND);
    // A non-fatal check, as a fatal one cannot be used in a lambda that returns a value.
    EXPECT_GT(drawn.size.x, 8) << "the label draws";
    return crop(box, drawn);
  };
  const Image a = glyphs(ours);
  const Image b = glyphs(theirs);
  // The sizes are settled first because the comparison below walks the area of `a` in both
  // pictures.
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  EXPECT_EQ(testkit::pixels_differing(a, b, {{0, 0}, {double(a.width()), double(a.height())}}, 0), 0);
  // The label sits left of our visual's origin and right of the mirrored one. With equal glyphs
  // this shows that the flip moves the label without turning its letters round.
  EXPECT_LT(ours.level_label().global_rect().center().x, ours.global_position().x);
  EXPECT_GT(theirs.level_label().global_rect().center().x, theirs.global_position().x)
      << "the mirrored label sits on the other side";
}

TEST_F(CreaturePictures, TheVisualOnTheShopsBoardSlots) {
  auto* host = _h->root().make_child<Control>("Board");
  host->set_rect({{0, 0}, {640, 360}});
  std::vector<MonsterSlotUI*> slots;
  const char* species[] = {PLAIN, SECOND, COUNTER, PLAIN};
  for (int i = 0; i < 4; ++i) {
    auto* slot = host->add_child(std::make_unique<MonsterSlotUI>());
    slot->set_position({180.0 + 70.0 * i, 140});
    // The levels run from 1 to 4 along the row. The third creature also gets a count and the
    // fourth is shiny, both before update_slot hands it over.
    MonsterRef m = creature(species[i], i + 1);
    if (i == 2) m->blackboard[std::string(COUNT_KEY)] = 2;
    if (i == 3) m->set_shiny(true);
    slot->update_slot(m);
    slots.push_back(slot);
  }
  step(1.0 / 60, 20);
  const Image image = shot("board_slots");
  for (MonsterSlotUI* slot : slots) {
    const Rect2 r = slot->global_rect();
    EXPECT_TRUE(testkit::differs_from_background(image, {r.center() - Vec2{6, 6}, {12, 12}}, BACKGROUND));
  }
}

TEST_F(CreaturePictures, FramesOfTheBodyAnimationsTheTransformAndTheDevour) {
  field();
  struct Frame {
    const char* name;
    double at;  // seconds into the animation when the picture is taken
    // Takes the creature as well as the visual, because the transform is started on the creature.
    std::function<void(MonsterVisual&, const MonsterRef&)> start;
  };
  const auto attack = [](MonsterVisual& v, const MonsterRef&) { v.play_attack_animation(); };
  const auto hit = [](MonsterVisual& v, const MonsterRef&) { v.play_hit_reaction(); };
  const auto death = [](MonsterVisual& v, const MonsterRef&) { v.play_death_animation(); };
  const auto transform = [this](MonsterVisual&, const MonsterRef& m) {
    // Nothing is called on the visual: it has to notice the change of species of its creature and
    // play the transform by itself.
    m->change_species(_db->get_species_by_id(SECOND));
  };
  const auto devour = [](MonsterVisual& v, const MonsterRef&) {
    // Three pictures, which is the number of ghosts checked at the end.
    v.play_devour_animation({"art/monsters/starter/dribblet.png", "art/monsters/starter/berroon.png",
                             "art/monsters/starter/cinderfly.png"});
  };
  const std::vector<Frame> frames = {
      {"attack 0.08", 0.08, attack},   {"attack 0.18", 0.18, attack},       {"hit 0.04", 0.04, hit},
      {"hit 0.12", 0.12, hit},         {"death 0.2", 0.2, death},           {"death 0.45", 0.45, death},
      {"transform 0.12", 0.12, transform}, {"transform 0.28", 0.28, transform}, {"transform 0.45", 0.45, transform},
      {"devour 0.1", 0.1, devour},     {"devour 0.2", 0.2, devour},         {"devour 0.26", 0.26, devour},
  };
  // Has the same order as `frames`, so one index finds a frame's visual and creature. The checks
  // at the end rely on those indices.
  std::vector<std::pair<MonsterVisual*, MonsterRef>> placed;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Vec2 at{60.0 + 104.0 * double(i % 6), 150.0 + 150.0 * double(i / 6)};
    MonsterVisual& v = add_visual(at);
    MonsterRef m = creature(PLAIN, 2);
    v.set_data_source(m);
    caption(at + Vec2{0, 36}, frames[i].name);
    placed.emplace_back(&v, m);
  }
  // Each starts so that all reach their moment together.
  constexpr double DT = 0.01;
  // Must be no less than the longest `at`, 0.45, or that animation would start too late to reach
  // its moment.
  const double last = 0.5;
  std::vector<bool> started(frames.size(), false);
  // The small margin absorbs the rounding of adding 0.01 again and again: without it a sum just
  // below 0.5 could add a step.
  for (double now = 0; now < last - 1e-9; now += DT) {
    for (size_t i = 0; i < frames.size(); ++i)
      if (!started[i] && now >= last - frames[i].at - 1e-9) {
        started[i] = true;
        frames[i].start(*placed[i].first, placed[i].second);
      }
    step(DT);
  }
  const Image image = shot("animation_frames");
  close_up(image, {{0, 100}, {320, 100}}, "attack_hit_death_close_up");
  // On the lower row the first three columns are frames 6 to 8, the transforms, and the last three
  // are 9 to 11, the devours.
  close_up(image, {{0, 250}, {320, 100}}, "transform_close_up");
  close_up(image, {{320, 250}, {320, 100}}, "devour_close_up");
  EXPECT_TRUE(placed[7].first->merge_flash_sprite().visible()) << "the transform shows its flash";
  EXPECT_EQ(placed[9].first->devour_ghosts().size(), 3u);
  // The creature has its new species from the start of the transform, so its own texture is
  // already the new one in both checks. The sprite matches it at 0.45 s and still shows the old
  // form at 0.12 s.
  EXPECT_EQ(placed[8].first->sprite().texture(), placed[8].second->get_sprite_texture()) << "new form after 0.3 s";
  EXPECT_NE(placed[6].first->sprite().texture(), placed[6].second->get_sprite_texture()) << "old form before";
}

}  // namespace kelvari::visualtest

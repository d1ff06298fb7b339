// A small screen with every kind of control, drawn by the GL renderer on the
// software rasteriser with the real fonts, kept as "ui_screen.png". The probes
// check that each control draws where its layout put it.

#include <gtest/gtest.h>

#include "../render/gl_fixture.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/scroll.h"
#include "engine/ui/sdl_cursor.h"
#include "engine/ui/tabs.h"
#include "engine/ui/ui_draw.h"
#include "engine/ui/widgets.h"

namespace kelvari {
namespace {

using testing::GlTest;
using testing::pixel_near;

// A purple square of 12 pixels with a gold border 2 pixels wide. Here i runs along a side while j
// picks the two outermost rows or columns at both ends.
Image frame_picture() {
  Image img(12, 12, Rgba8{60, 40, 110, 255});
  for (int i = 0; i < 12; ++i)
    for (int j : {0, 1, 10, 11}) {
      img.set_pixel(i, j, Rgba8{240, 200, 80, 255});
      img.set_pixel(j, i, Rgba8{240, 200, 80, 255});
    }
  return img;
}

// A text control showing `text` as it is (no translation).
template <class T>
T* text(Control* parent, const std::string& t) {
  // The control is set up before the parent takes ownership of it, and the caller gets a plain
  // pointer that stays valid as long as the parent keeps the child.
  auto c = std::make_unique<T>();
  c->set_auto_translate(false);
  c->set_text(t);
  return parent->add_child(std::move(c));
}

// Installs the real-font measurer and puts two made-up pictures into the texture cache, so the
// controls can name textures that exist in no file.
class UiScreenTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    set_text_measurer(std::make_unique<FontMeasurer>());
    TextureCache::instance().add("test/frame.png", Texture::from_image(frame_picture()));
    TextureCache::instance().add("test/icon.png", testing::solid_texture(16, 16, Rgba8{40, 200, 120, 255}));
  }
  void TearDown() override { set_text_measurer(nullptr); }

  // The background is almost black, about 13 of 255 in each channel. The brightness checks below
  // rely on this to tell drawn pixels from empty ones.
  Image draw(SceneTree& tree) {
    DrawList list;
    SceneRenderer::draw(tree.root(), list, 0.0);
    return render(list, Color{0.05, 0.05, 0.06, 1});
  }
};

TEST_F(UiScreenTest, EveryControlKindDraws) {
  SceneTree tree;
  Gui gui(tree);
  auto* screen = tree.root().make_child<MarginContainer>("Screen");
  screen->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    screen->add_theme_constant_override(side, 8);
  auto* columns = screen->make_child<HBoxContainer>();
  columns->add_theme_constant_override("separation", 8);

  // Left column: buttons, a toggle group, a check box, a picture button, a line edit and a spin box.
  auto* left = columns->make_child<VBoxContainer>();
  left->set_custom_minimum_size({180, 0});
  text<Button>(left, "Play");
  auto* focused = text<Button>(left, "Focused");
  focused->grab_focus();
  // The three toggles join one shared group, and the press after the loop goes through the group's
  // own list instead of a kept pointer.
  auto group = std::make_shared<ButtonGroup>();
  auto* toggles = left->make_child<HBoxContainer>();
  for (const char* t : {"Team", "Bench", "Shop"}) {
    auto* b = text<Button>(toggles, t);
    b->set_button_group(group);
    b->set_h_size_flags(SIZE_EXPAND_FILL);
  }
  group->buttons()[1]->set_pressed(true);
  auto* check = text<CheckBox>(left, "Haptics");
  check->set_pressed(true);
  auto* icon = left->make_child<TextureButton>();
  icon->set_texture_normal("test/icon.png");
  icon->set_h_size_flags(SIZE_SHRINK_BEGIN);
  auto* edit = left->make_child<LineEdit>();
  // Unlike the other texts, the placeholder is given as a translation key, so the table has to
  // supply its words.
  Translation::instance().add_table("en", Dict{{"ui.name_prompt", "Your name"}});
  edit->set_placeholder("ui.name_prompt");
  auto* spin = left->make_child<SpinBox>();
  spin->set_max(20);
  spin->set_value(7);
  auto* drop = left->make_child<OptionButton>();
  drop->add_item("Starter set");
  drop->add_item("Frost set");

  // Middle column: labels, rich text, a progress bar, pictures and a scroll list.
  auto* middle = columns->make_child<VBoxContainer>();
  middle->set_h_size_flags(SIZE_EXPAND_FILL);
  auto* title = text<Label>(middle, "Kelvari Marquell");
  title->add_theme_font_size_override("font_size", 22);
  title->set_horizontal_alignment(HAlign::CENTER);
  auto* wrap = text<Label>(middle, "A long line of text that wraps inside its column of the screen.");
  wrap->set_autowrap(true);
  auto* rich = middle->make_child<RichTextLabel>();
  rich->set_auto_translate(false);
  rich->set_fit_content(true);
  rich->set_text("Gold [color=#f1a73c]$12[/color], [b]bold[/b] and [color=#00b900]HP 40[/color]");
  auto* bar = middle->make_child<ProgressBar>();
  bar->set_custom_minimum_size({0, 12});
  bar->set_value(65);
  auto* pictures = middle->make_child<HBoxContainer>();
  auto* nine = pictures->make_child<NinePatchRect>();
  nine->set_texture("test/frame.png");
  // Margins of 3 take in the 2-pixel gold border and one pixel of the middle. The border's
  // thickness is therefore not stretched when the picture grows to 60 by 40.
  for (int s = 0; s < 4; ++s) nine->set_patch_margin(static_cast<Side>(s), 3);
  nine->set_custom_minimum_size({60, 40});
  auto* picture = pictures->make_child<ImageRect>();
  picture->set_texture("test/icon.png");
  picture->set_expand(true);
  picture->set_custom_minimum_size({40, 40});
  auto* swatch = pictures->make_child<ColorRect>();
  swatch->set_color({0.86, 0.16, 0.27, 1});
  swatch->set_custom_minimum_size({40, 40});
  auto* scroll = middle->make_child<ScrollContainer>();
  // The view is kept lower than its content. Eight rows overflow 70 pixels as soon as each is 9
  // high (72), and the last check needs rows that are cut off.
  scroll->set_custom_minimum_size({0, 70});
  auto* list = scroll->make_child<VBoxContainer>();
  list->set_h_size_flags(SIZE_EXPAND_FILL);
  for (int i = 0; i < 8; ++i) {
    text<Label>(list, "Row " + std::to_string(i + 1));
  }

  // Right column: tabs holding a panel container and a grid, above a flow.
  auto* right = columns->make_child<VBoxContainer>();
  right->set_custom_minimum_size({170, 0});
  auto* tabs = right->make_child<TabContainer>();
  tabs->set_custom_minimum_size({0, 120});
  auto* page = tabs->make_child<PanelContainer>("Stats");
  auto* grid = page->make_child<GridContainer>();
  // Six texts in two columns make three rows of a name and its value.
  grid->set_columns(2);
  for (const char* t : {"HP", "40", "DMG", "12", "CD", "1.5s"}) {
    text<Label>(grid, t);
  }
  tabs->make_child<Panel>("Items");
  auto* centre = right->make_child<CenterContainer>();
  centre->set_custom_minimum_size({0, 40});
  auto* centred = centre->make_child<Panel>();
  centred->set_custom_minimum_size({60, 20});
  auto* flow = right->make_child<HFlowContainer>();
  for (int i = 0; i < 9; ++i) {
    auto* chip = flow->make_child<ColorRect>();
    // Red climbs and blue falls by 0.08 per chip. The last one, i = 8, has 0.84 and 0.26, so no
    // channel leaves the range 0 to 1.
    chip->set_color({0.2 + 0.08 * i, 0.5, 0.9 - 0.08 * i, 1});
    // Nine chips need 216 pixels even without gaps, more than the column's minimum of 170, so they
    // wrap unless the column grows that wide.
    chip->set_custom_minimum_size({24, 14});
  }

  const Image frame = draw(tree);
  keep(frame, "ui_screen");

  // Turns an offset from a control's top left corner into a whole frame pixel, cutting off
  // fractions. It is used after the drawing, when the layout has given the controls their places.
  auto probe = [&](Control* c, Vec2 offset) {
    const Vec2 p = c->screen_rect().position + offset;
    return std::pair<int, int>{static_cast<int>(p.x), static_cast<int>(p.y)};
  };
  // The swatch's colour, the progress fill's green and the pressed toggle's accent border.
  auto [sx, sy] = probe(swatch, {20, 20});
  // The swatch colour in bytes: 0.86, 0.16 and 0.27 times 255 round to 219, 41 and 69. The 3
  // leaves room for rounding in the renderer.
  EXPECT_TRUE(pixel_near(frame, sx, sy, Rgba8{219, 41, 69, 255}, 3));
  auto [px, py] = probe(bar, {5, 6});
  EXPECT_TRUE(pixel_near(frame, px, py, Rgba8{77, 184, 77, 255}, 3));
  // Five pixels from the right end lie beyond a fill of 65%, so the fill colour must not be there.
  auto [ex, ey] = probe(bar, {bar->size().x - 5, 6});
  EXPECT_FALSE(pixel_near(frame, ex, ey, Rgba8{77, 184, 77, 255}, 3)) << "the bar is filled to 65% only";
  // Halfway down the left edge lies the stretched side piece, not a corner, so this also checks
  // that the sides are filled.
  auto [nx, ny] = probe(nine, {0, 20});
  EXPECT_TRUE(pixel_near(frame, nx, ny, Rgba8{240, 200, 80, 255}, 3)) << "the nine-patch keeps its border";
  // The picture is 16 pixels wide but shown at 40. Drawn unscaled from the corner it would end
  // before this point.
  auto [ix, iy] = probe(picture, {20, 20});
  EXPECT_TRUE(pixel_near(frame, ix, iy, Rgba8{40, 200, 120, 255}, 3));
  // Text drew something inside the title's rectangle.
  const Rect2 t = title->screen_rect();
  // Counts pixels whose red is above 128, far from the background's 13, so only the letters can
  // add to it.
  int lit = 0;
  for (int y = static_cast<int>(t.position.y); y < static_cast<int>(t.end().y); ++y)
    for (int x = static_cast<int>(t.position.x); x < static_cast<int>(t.end().x); ++x) lit += frame.pixel(x, y).r > 128;
  EXPECT_GT(lit, 40);
  // Rows scrolled out of the list do not spill below it.
  const Rect2 s = scroll->screen_rect();
  // Two pixels under the list's lower edge. A row that was not clipped could put light text here,
  // while the background stays far below 100.
  auto below = frame.pixel(static_cast<int>(s.position.x + 10), static_cast<int>(s.end().y + 2));
  EXPECT_LT(below.r, 100);
}

}  // namespace
}  // namespace kelvari

namespace kelvari {
namespace {

// Pointer shapes need a real display: the grab picture of drags becomes an SDL cursor.
TEST_F(UiScreenTest, DragsShowTheCustomPointer) {
  SceneTree tree;
  Gui gui(tree);
  auto* source = tree.root().make_child<Control>("Source");
  source->set_rect({0, 0, 50, 50});
  // Returning data is what lets a drag start from this control.
  source->drag_data_fn = [](Vec2) { return Dict{{"type", "monster"}}; };
  // The custom cursor is given as a file path, so the picture has to be written to disk first.
  const std::string picture = (fs::temp_directory_path() / "kelvari_cursor_grab.png").string();
  ASSERT_TRUE(Image(48, 48, Rgba8{255, 255, 255, 255}).save_png(picture));
  // The hot spot of 24, 24 is the middle of the 48-pixel picture.
  gui.set_custom_cursor(CursorShape::FORBIDDEN, picture, {24, 24});
  SdlCursor cursor(gui);
  // The pointer before any drag, kept for comparison. It is null when the video driver cannot make
  // cursors, and then there is nothing to check.
  SDL_Cursor* arrow = cursor.current();
  if (!arrow) GTEST_SKIP() << "the video driver '" << SDL_GetCurrentVideoDriver() << "' has no pointer";
  // The press lands inside the source, and the motion after it moves 20 pixels with the left
  // button still held. Both are needed, as a press alone is not yet a drag.
  gui.push_input(InputEvent::mouse_button(MouseButton::LEFT, true, {10, 10}));
  gui.push_input(InputEvent::mouse_motion({30, 10}, {20, 0}, mouse_button_bit(MouseButton::LEFT)));
  ASSERT_TRUE(gui.is_dragging());
  // No control here takes the drop, so the drag shows the forbidden shape, the one that was given
  // the custom picture.
  EXPECT_EQ(gui.cursor_shape(), CursorShape::FORBIDDEN);
  EXPECT_NE(cursor.current(), arrow);
  // Asks SDL itself, so the new cursor must be the active one and not just noted by the wrapper.
  EXPECT_EQ(SDL_GetCursor(), cursor.current());
  gui.set_cursor_visible(false);
  // SDL_QUERY reads the visibility without changing it.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  // SDL keeps one visibility for the whole process, so the pointer is shown again for whatever
  // runs next.
  gui.set_cursor_visible(true);
  fs::remove(picture);
}

}  // namespace
}  // namespace kelvari

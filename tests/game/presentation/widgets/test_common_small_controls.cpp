// The small controls: the shrinking button's glyph, the labelled icon button,
// the link button, the local tooltip and the floating buff text.

#include <gtest/gtest.h>

#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/small_controls.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Exercises the small widgets with pad and mouse events and reads back visibility, text, opened
// links and signals. The hover checks move the pointer onto a control and off it, with a step
// after each move; the buff test measures time in steps.
TEST(SmallControls, TheButtonGlyphShowsOnlyWithAnIconAndAGamepad) {
  testkit::ScreenHarness h;
  auto* button = h.root().make_child<AutoShrinkButton>();
  button->set_size({80, 24});
  button->set_label_text_key("ui.confirm.label");
  EXPECT_EQ(button->label().text(), "ui.confirm.label");
  // The press puts the input manager in gamepad mode, so only the missing icon can be keeping the
  // glyph hidden.
  h.press_pad(PadButton::DPAD_DOWN);
  EXPECT_FALSE(button->glyph().visible()) << "no icon set";
  button->set_hotkey_icon("art/ui/glyphs/xbox_a.png");
  EXPECT_TRUE(button->glyph().visible());
  h.send(InputEvent::mouse_motion({300, 300}, {40, 0}));
  h.step(40);
  h.send(InputEvent::mouse_motion({340, 300}, {40, 0}));
  h.step();
  ASSERT_FALSE(h.input_manager().is_using_gamepad()) << "the mouse took back over";
  EXPECT_FALSE(button->glyph().visible());
}

TEST(SmallControls, LabeledButtonLinkButtonAndLocalTooltip) {
  testkit::ScreenHarness h;
  auto* labeled = h.root().make_child<LabeledButton>();
  labeled->set_rect({{10, 10}, {24, 24}});
  labeled->set_label_str_key("ui.settings.label");
  EXPECT_FALSE(labeled->label().visible());
  // The button covers 10 to 34 on both axes, so this point is inside and (200, 200) is outside.
  h.send(InputEvent::mouse_motion({20, 20}, {1, 1}));
  h.step();
  EXPECT_TRUE(labeled->label().visible());
  h.send(InputEvent::mouse_motion({200, 200}, {1, 1}));
  h.step();
  EXPECT_FALSE(labeled->label().visible());

  // Built from its file, which wires the press to the link.
  auto* link = h.root().add_child(instance_widget<LinkedButton>(common_scenes::LINKED_BUTTON));
  ASSERT_TRUE(link);
  link->link_url = "https://example.org/community";
  link->activate();
  EXPECT_EQ(h.os().opened_urls, std::vector<std::string>{"https://example.org/community"});

  auto* area = h.root().make_child<LocalTooltip>();
  area->set_rect({{100, 100}, {40, 40}});
  auto* tip = h.root().make_child<Control>("Tip");
  // The tip is a sibling of the area, not its child; handing it over is what ties it to the hover,
  // and it must be hidden from then on.
  area->set_tooltip_container(tip);
  int relay_hides = 0;
  area->hide_tooltip_on_unhover = [&] { ++relay_hides; };
  EXPECT_FALSE(tip->visible());
  h.send(InputEvent::mouse_motion({110, 110}, {1, 1}));
  h.step();
  EXPECT_TRUE(tip->visible());
  h.send(InputEvent::mouse_motion({300, 300}, {1, 1}));
  h.step();
  EXPECT_FALSE(tip->visible());
  EXPECT_EQ(relay_hides, 1);
}

TEST(SmallControls, BuffPopupRestartsAndReportsItsEnd) {
  testkit::ScreenHarness h;
  auto* buff = h.root().make_child<BuffPopup>();
  buff->set_position({50, 50});
  int ends = 0;
  buff->animation_finished.connect([&] { ++ends; });
  buff->play_animation("+3", Color{0, 1, 0, 1});
  h.step(30);
  buff->play_animation("+5");
  // Checked without a step, so the restart itself must undo the drift of the first run.
  EXPECT_DOUBLE_EQ(buff->position().y, 50) << "restarted from its start";
  EXPECT_EQ(buff->text(), "+5");
  h.step(60);
  // The first run was cut off at 30 steps and must not report an end, so the count is 1, not 2.
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(buff->playing());
}

}  // namespace
}  // namespace kelvari

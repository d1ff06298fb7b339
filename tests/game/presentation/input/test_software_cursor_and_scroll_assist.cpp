// The drawn pointer of the handheld (only there, hidden with a controller and
// during captures, a constant size on screen, the grab image while dragging)
// and the touch scroll assist's grab column, thumb zone, track and dead zone.

#include <gtest/gtest.h>

#include "engine/core/services.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/scroll.h"
#include "game/presentation/input/software_cursor.h"
#include "game/presentation/input/touch_scroll_assist.h"
#include "game/services/signal_bus.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Harness plus cursor service for one test. The service container owns the cursor and this struct
// keeps a plain pointer to it. The signal bus is created before the cursor, and the closing step
// lets the tree run once before the first check.
struct CursorScreen {
  testkit::ScreenHarness h;
  Vec2 screen_scale{1, 1};
  SoftwareCursor* cursor = nullptr;
  explicit CursorScreen(bool handheld) {
    services().create<SignalBus>();
    SoftwareCursorOptions o;
    o.tree = &h.tree();
    o.gui = &h.gui();
    // Read through this, so a test can change screen_scale after construction and see it applied
    // at the next step.
    o.screen_scale = [this] { return screen_scale; };
    o.handheld = handheld;
    cursor = &services().create<SoftwareCursor>(std::move(o));
    h.step();
  }
  // Sends the motion and then steps, so the sprite has been placed by the time a test reads its
  // position.
  void move_mouse(Vec2 p) {
    h.send(InputEvent::mouse_motion(p, {20, 0}));
    h.step();
  }
};

TEST(SoftwareCursor, OffTheHandheldItDoesNothing) {
  CursorScreen s(false);
  EXPECT_FALSE(s.cursor->is_active());
  EXPECT_FALSE(s.cursor->layer());
  // Without the handheld even the request to hide is dropped, so the flag still reads false
  // afterwards.
  s.cursor->set_capture_hidden(true);
  EXPECT_FALSE(s.cursor->capture_hidden());
  EXPECT_FALSE(s.h.input_manager().keep_os_cursor_hidden);
  EXPECT_TRUE(s.h.gui().cursor_visible()) << "the system pointer is the input service's";
  s.h.press_pad(PadButton::A);
  EXPECT_FALSE(s.h.gui().cursor_visible());
  s.h.step(40);  // past the pad's grace time
  s.move_mouse({100, 100});
  s.move_mouse({120, 100});
  EXPECT_TRUE(s.h.gui().cursor_visible());
}

TEST(SoftwareCursor, OnTheHandheldItDrawsOnLayer128AndHidesWithAControllerOrACapture) {
  CursorScreen s(true);
  ASSERT_TRUE(s.cursor->is_active());
  ASSERT_TRUE(s.cursor->layer());
  EXPECT_EQ(s.cursor->layer()->layer(), 128);
  EXPECT_TRUE(s.cursor->layer()->window_overlay()) << "drawn at window resolution, not on the canvas";
  // This flag keeps the input service from bringing the system pointer back in mouse mode, which
  // would put two pointers on screen. That is why cursor_visible stays false below in both modes.
  EXPECT_TRUE(s.h.input_manager().keep_os_cursor_hidden);
  EXPECT_FALSE(s.h.gui().cursor_visible());
  EXPECT_EQ(s.cursor->sprite()->texture(), SoftwareCursor::POINT_IMAGE);
  EXPECT_TRUE(s.cursor->layer()->visible());
  s.h.press_pad(PadButton::A);
  EXPECT_FALSE(s.cursor->layer()->visible()) << "controller mode hides it";
  EXPECT_FALSE(s.h.gui().cursor_visible());
  s.h.click({50, 50});
  EXPECT_TRUE(s.cursor->layer()->visible()) << "the first click shows it again";
  EXPECT_FALSE(s.h.gui().cursor_visible()) << "the system pointer stays hidden";
  // The capture flag hides the layer on its own account while the mouse is in use, and clearing it
  // brings the drawn pointer back without any new input.
  s.cursor->set_capture_hidden(true);
  EXPECT_FALSE(s.cursor->layer()->visible());
  s.cursor->set_capture_hidden(false);
  EXPECT_TRUE(s.cursor->layer()->visible());
}

TEST(SoftwareCursor, KeepsItsScreenSizeAndPutsTheHotspotUnderThePointer) {
  struct Case {
    Vec2 screen_scale;
    Vec2 draw_scale;
  };
  // The sprite is drawn at one over the screen scale, so the two cancel out: at scale 3 it is
  // drawn at 1/3. A zero or negative value on either axis makes both axes fall back to 1, as {0,
  // 2} and {2, -1} show, which also avoids a division by zero.
  for (const Case& c : {Case{{2, 2}, {0.5, 0.5}}, Case{{3, 3}, {1.0 / 3, 1.0 / 3}}, Case{{1, 1}, {1, 1}},
                        Case{{0, 2}, {1, 1}}, Case{{2, -1}, {1, 1}}}) {
    CursorScreen s(true);
    s.screen_scale = c.screen_scale;
    s.move_mouse({100, 80});
    Sprite2D* sprite = s.cursor->sprite();
    EXPECT_NEAR(sprite->scale().x, c.draw_scale.x, 1e-9);
    EXPECT_NEAR(sprite->scale().y, c.draw_scale.y, 1e-9);
    // The hotspot of the point image lies 4 px right and 3 px down inside it, and the offset
    // shrinks with the sprite. At screen scale 2 it is 2 by 1.5, so a pointer at (100, 80) puts
    // the sprite at (98, 78.5).
    EXPECT_NEAR(sprite->position().x, 100 - 4 * c.draw_scale.x, 1e-9);
    EXPECT_NEAR(sprite->position().y, 80 - 3 * c.draw_scale.y, 1e-9);
  }
  CursorScreen s(true);
  s.screen_scale = {2, 2};
  s.move_mouse({100, 80});
  EXPECT_EQ(s.cursor->sprite()->position(), Vec2(98, 78.5)) << "2 x 1.5 interface pixels up and left";
}

TEST(SoftwareCursor, DragsSwitchToTheGrabImageAndBack) {
  CursorScreen s(true);
  s.move_mouse({60, 60});
  SignalBus::get().drag_started.emit(Dict::object());
  s.h.step();
  EXPECT_EQ(s.cursor->sprite()->texture(), SoftwareCursor::GRAB_IMAGE);
  // The grab image has its hotspot 24 px in on both axes, so 60 - 24 = 36. The mouse has not moved
  // since, so the step must place the sprite again when the image changes. Back on the point image
  // it is 60 - 4 = 56 and 60 - 3 = 57.
  EXPECT_EQ(s.cursor->sprite()->position(), Vec2(36, 36));
  SignalBus::get().drag_ended.emit();
  s.h.step();
  EXPECT_EQ(s.cursor->sprite()->texture(), SoftwareCursor::POINT_IMAGE);
  EXPECT_EQ(s.cursor->sprite()->position(), Vec2(56, 57));
}

TEST(SoftwareCursor, KeepsPlacingThePointerWhilePaused) {
  CursorScreen s(true);
  // A paused tree must not freeze the pointer. The motion comes after the pause, and the sprite
  // still ends at 200 - 4 and 120 - 3.
  s.h.tree().set_paused(true);
  s.move_mouse({200, 120});
  EXPECT_EQ(s.cursor->sprite()->position(), Vec2(196, 117));
}

// ---- Touch scroll assist ----

struct ScrollScreen {
  testkit::ScreenHarness h;
  ScrollContainer* scroll = nullptr;
  ScrollBar* bar = nullptr;
  TouchScrollAssist* assist = nullptr;
  int begins = 0, ends = 0;
  ScrollScreen() {
    // Set before the container is made, because the hook is what gives a new container its assist.
    // The attach call further down then returns that same assist instead of adding one.
    h.input_manager().scroll_assist_hook = [](ScrollContainer& c) { TouchScrollAssist::attach(c); };
    h.input().set_platform_touchscreen(true);
    scroll = h.root().make_child<ScrollContainer>("List");
    scroll->set_rect({{100, 20}, {200, 312}});
    auto* content = scroll->make_child<Control>("Content");
    // Ten times the height of the 312 px view, so there is plenty to scroll and the thumb stays
    // shorter than the 40 px zone that a later test relies on.
    content->set_custom_minimum_size({180, 3120});
    // Lays out the container, so that the bar has its real rectangle and thumb before tests
    // measure them.
    h.step();
    bar = scroll->v_scroll_bar();
    assist = TouchScrollAssist::attach(*scroll);
    scroll->scroll_started.connect([this] { ++begins; });
    scroll->scroll_ended.connect([this] { ++ends; });
  }
  // A container point as a canvas point.
  Vec2 at(Vec2 local) const { return scroll->global_position() + local; }
  // Takes container coordinates, the same ones in_grab_column and the bar's rectangle use, and
  // converts them for the event. Touch and drag both use finger 0, so they form one gesture.
  void touch(bool pressed, Vec2 local) {
    h.send(InputEvent::touch(0, pressed, at(local)));
    h.step();
  }
  void drag(Vec2 local, Vec2 relative) {
    h.send(InputEvent::touch_drag(0, at(local), relative));
    h.step();
  }
};

TEST(TouchScrollAssist, AttachedOnceThroughTheInputServiceHook) {
  ScrollScreen s;
  EXPECT_TRUE(TouchScrollAssist::is_attached(*s.scroll));
  EXPECT_EQ(TouchScrollAssist::attach(*s.scroll), s.assist) << "no second assist";
  int assists = 0;
  // Adds 1 for each child that is an assist, so a second one would show up as 2.
  for (Node* n : s.scroll->children()) assists += dynamic_cast<TouchScrollAssist*>(n) != nullptr;
  EXPECT_EQ(assists, 1);
  // A copy carrying the other's metadata counts as not attached.
  auto* copy = s.h.root().make_child<ScrollContainer>("Copy");
  EXPECT_TRUE(TouchScrollAssist::is_attached(*copy)) << "the hook gave it its own";
  ScrollContainer loose;
  // The metadata alone is not proof of an assist: this container carries the entry of another one
  // and has no assist of its own, so the check must answer false.
  loose.set_meta(TouchScrollAssist::META_KEY, s.scroll->get_meta(TouchScrollAssist::META_KEY));
  EXPECT_FALSE(TouchScrollAssist::is_attached(loose));
}

TEST(TouchScrollAssist, GrabColumnLeftOfTheBarAndAtLeast40PxAroundTheThumb) {
  ScrollScreen s;
  const Rect2 bar = s.bar->rect();
  const Vec2 span = s.bar->thumb_span();
  // thumb_span gives the thumb's offset from the top of the bar in x and its length in y, so this
  // is the middle of the thumb in container coordinates.
  const double mid = bar.position.y + span.x + span.y / 2;
  struct Case {
    double dx;  // from the bar's left edge
    double y;
    bool in;
  };
  const double w = bar.size.x;
  // The column is 40 px wide counted from the bar's right edge, so 40 - w of it lies left of the
  // bar. For a 12 px bar that is 28 px: 10 is inside and 30 is not. At dx 0 the point is on the
  // bar itself, which is not part of the column.
  for (const Case& c : {Case{-10, mid, true}, Case{-(40 - w) + 0.5, mid, true}, Case{-(40 - w) - 1, mid, false},
                        Case{0, mid, false}, Case{-1, mid, true}})
    EXPECT_EQ(s.assist->in_grab_column({bar.position.x + c.dx, c.y}), c.in) << c.dx;
  // With a bar 12 px wide, as players meet it: 10 px left arms, 30 px left does not.
  s.bar->add_theme_constant_override("thickness", 12);
  // The new thickness changes the bar's rectangle only after a fresh layout, so the container is
  // sorted and stepped before it is measured.
  s.scroll->queue_sort();
  s.h.step();
  const Rect2 thin = s.bar->rect();
  ASSERT_EQ(thin.size.x, 12);
  EXPECT_TRUE(s.assist->in_grab_column({thin.position.x - 10, mid}));
  EXPECT_FALSE(s.assist->in_grab_column({thin.position.x - 30, mid}));
  s.scroll->set_vertical_scroll_mode(ScrollContainer::ScrollMode::NEVER_SHOW);
  ASSERT_FALSE(s.bar->visible());
  EXPECT_FALSE(s.assist->in_grab_column({thin.position.x - 10, mid})) << "a hidden bar has no column";
}

TEST(TouchScrollAssist, AShortThumbGetsAFortyPixelZone) {
  ScrollScreen s;
  const Vec2 span = s.bar->thumb_span();
  ASSERT_LT(span.y, 40) << "the fixture's thumb is short";
  const Rect2 bar = s.bar->rect();
  const double x = bar.position.x - 10;
  // The missing length is split evenly above and below the thumb. A 30 px thumb would get 5 px on
  // each side. Both ends of the zone count as inside, and half a pixel beyond either does not.
  const double pad = (40 - span.y) / 2;
  const double top = bar.position.y + span.x - pad;
  EXPECT_TRUE(s.assist->in_grab_column({x, top}));
  EXPECT_TRUE(s.assist->in_grab_column({x, top + 40}));
  EXPECT_FALSE(s.assist->in_grab_column({x, top - 0.5}));
  EXPECT_FALSE(s.assist->in_grab_column({x, top + 40.5}));
}

TEST(TouchScrollAssist, DraggingMovesTheRatioByDistanceOverTrackLength) {
  ScrollScreen s;
  s.bar->set_ratio(0.2);
  s.h.step();
  const double track = s.bar->track_length();
  const Rect2 bar = s.bar->rect();
  const Vec2 span = s.bar->thumb_span();
  const Vec2 press{bar.position.x - 10, bar.position.y + span.x + span.y / 2};
  s.touch(true, press);
  EXPECT_TRUE(s.assist->armed());
  // The ratio moves by the finger's distance from the press divided by the track length: 0.2 + 0.1
  // = 0.3. The dead zone is not taken off that distance, or the result would fall short of 0.3.
  s.drag(press + Vec2(0, track * 0.1), {0, track * 0.1});
  EXPECT_TRUE(s.assist->grabbing());
  EXPECT_EQ(s.begins, 1);
  EXPECT_NEAR(s.bar->ratio(), 0.3, 1e-9);
  EXPECT_FALSE(s.scroll->is_drag_scrolling()) << "the content does not follow the finger too";
  // Now a full track above the press, which would be 0.2 - 1 = -0.8, so the ratio has to stop at
  // 0. The relative motion is -1.1 tracks because the finger was 0.1 below the press.
  s.drag(press - Vec2(0, track), {0, -track * 1.1});
  EXPECT_EQ(s.scroll->scroll_vertical(), 0) << "the top stops it";
  s.touch(false, press - Vec2(0, track));
  EXPECT_FALSE(s.assist->armed());
  EXPECT_FALSE(s.assist->grabbing());
  EXPECT_EQ(s.ends, 1);
  EXPECT_FALSE(s.scroll->is_coasting());
}

TEST(TouchScrollAssist, TheDeadZoneNeitherScrollsNorNotifies) {
  ScrollScreen s;
  const Rect2 bar = s.bar->rect();
  const Vec2 span = s.bar->thumb_span();
  const Vec2 press{bar.position.x - 10, bar.position.y + span.x + span.y / 2};
  s.touch(true, press);
  const double dead = s.scroll->scroll_deadzone();
  // Moves by exactly the dead zone, which is not yet enough: the grab starts only beyond it. With
  // no grab, the release must not send scroll_ended either.
  s.drag(press + Vec2(0, dead), {0, dead});
  EXPECT_FALSE(s.assist->grabbing());
  EXPECT_EQ(s.scroll->scroll_vertical(), 0);
  s.touch(false, press + Vec2(0, dead));
  EXPECT_EQ(s.begins, 0);
  EXPECT_EQ(s.ends, 0);
}

TEST(TouchScrollAssist, WithoutATouchscreenNothingArms) {
  ScrollScreen s;
  s.h.input().set_platform_touchscreen(false);
  const Rect2 bar = s.bar->rect();
  const Vec2 span = s.bar->thumb_span();
  const Vec2 press{bar.position.x - 10, bar.position.y + span.x + span.y / 2};
  s.h.send(InputEvent::mouse_button(MouseButton::LEFT, true, s.at(press), mouse_button_bit(MouseButton::LEFT)));
  EXPECT_FALSE(s.assist->armed());
  // "--touch" makes the mouse a finger, and counts as a touchscreen.
  s.h.input().set_emulate_touch_from_mouse(true);
  s.h.send(InputEvent::mouse_button(MouseButton::LEFT, true, s.at(press), mouse_button_bit(MouseButton::LEFT)));
  EXPECT_TRUE(s.assist->armed());
}

TEST(TouchScrollAssist, APressOnTheBarStopsCoasting) {
  ScrollScreen s;
  const Vec2 content_point{50, 200};
  s.touch(true, content_point);
  // Five drags of 30 px each give the content enough speed to go on moving after the release. The
  // press at x 50 is far from the bar, so this is an ordinary content drag.
  for (int i = 1; i <= 5; ++i) s.drag(content_point - Vec2(0, 30.0 * i), {0, -30});
  s.touch(false, content_point - Vec2(0, 150));
  ASSERT_TRUE(s.scroll->is_coasting());
  const Rect2 bar = s.bar->rect();
  // On the bar itself, 4 px above its lower end, and so outside the grab column: coasting has to
  // stop without the assist being armed by the column.
  s.touch(true, {bar.position.x + bar.size.x / 2, bar.position.y + bar.size.y - 4});
  EXPECT_FALSE(s.scroll->is_coasting());
}

}  // namespace
}  // namespace kelvari

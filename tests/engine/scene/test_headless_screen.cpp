// A screen as later code builds one, run with no window: a game class
// registered for scene files, authored in a file, driven by a member
// coroutine that waits for its animation and a timer, under the simulated clock.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/scheduler.h"
#include "engine/scene/animation.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {

class TestPopup : public Node2D {
  KELVARI_NODE(TestPopup, Node2D)

 public:
  int pops = 0;
  std::string title = "none";

  // Shows the popup and answers once its animation and a short hold are over.
  Task<bool> present() {
    co_await owned_by(lifetime());
    auto* anim = get_node_as<AnimationPlayer>("Anim");
    anim->play("show");
    co_await anim->wait_finished("show");
    co_await wait_seconds(0.2);
    title = "shown";
    co_return true;
  }
};

const NodeClass& TestPopup::static_class() {
  static const NodeClass cls = NodeClass::define<TestPopup>("TestPopup", [](NodeClass& c) {
    c.property<TestPopup>(
        "title", [](const TestPopup& p) { return p.title; }, [](TestPopup& p, const std::string& t) { p.title = t; });
    c.method("pop", [](Node& n, const Dict&) { ++static_cast<TestPopup&>(n).pops; });
  });
  return cls;
}

namespace {

constexpr const char* POPUP_SCENE = R"({
  "version": 1,
  "root": {"type": "TestPopup", "name": "Popup", "properties": {"title": "hidden", "modulate": "#ffffff00"},
    "children": [
      {"type": "AnimationPlayer", "name": "Anim", "animations": {"show": {"length": 0.5, "tracks": [
        {"path": ".:modulate", "keys": [{"time": 0, "value": "#ffffff00"}, {"time": 0.5, "value": "#ffffff"}]},
        {"path": ".", "type": "method", "keys": [{"time": 0.3, "method": "pop"}]}]}}}
    ]}
})";

// A tree holding one popup instanced from the scene file.
struct PopupScreen {
  SceneLibrary library{"."};
  SceneTree tree;
  TestPopup* popup = nullptr;

  PopupScreen() {
    register_node_class<TestPopup>();
    auto scene = library.load_from_text("popup.json", POPUP_SCENE);
    if (scene) popup = tree.root().add_child(scene->instantiate_as<TestPopup>());
  }
};

TEST(HeadlessScreen, AnAuthoredPopupPresentsItselfUnderTheSimulatedClock) {
  PopupScreen screen;
  ASSERT_NE(screen.popup, nullptr) << screen.library.last_error();
  auto& tree = screen.tree;
  auto* popup = screen.popup;
  EXPECT_EQ(popup->title, "hidden");
  auto shown = popup->present();

  tree.run_for(0.5, 5);
  EXPECT_EQ(popup->pops, 1);
  EXPECT_DOUBLE_EQ(popup->modulate().a, 1.0);
  EXPECT_FALSE(shown.done());
  tree.run_for(0.2, 2);
  ASSERT_TRUE(shown.done());
  EXPECT_TRUE(shown.result());
  EXPECT_EQ(popup->title, "shown");
}

TEST(HeadlessScreen, AScreenFreedWhileItsCoroutineWaitsIsNeverTouchedAgain) {
  PopupScreen screen;
  ASSERT_NE(screen.popup, nullptr) << screen.library.last_error();
  auto& tree = screen.tree;
  auto* popup = screen.popup;
  auto shown = popup->present();
  tree.run_for(0.5, 5);  // the animation ended in the last frame; the 0.2 s hold runs
  popup->queue_free();   // gone at the end of the next frame, before the hold ends
  tree.run_for(0.5, 5);
  EXPECT_TRUE(shown.done());
  EXPECT_TRUE(shown.cancelled());
  EXPECT_EQ(tree.root().child_count(), 0u);
}

}  // namespace
}  // namespace kelvari

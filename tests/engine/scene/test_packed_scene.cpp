// Scene files: loading, instancing independent trees, nested instances with
// overrides, animations checked against their nodes, and errors that name the
// file and the field.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/scene/animation.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/timer.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

// Each test gets its own temporary directory and a SceneLibrary rooted there. The tests write JSON
// scenes with write(), load them by a path relative to that root, and inspect the nodes that
// instantiation builds. Tests about a single scene may pass the text straight to load_from_text()
// and touch no disk. A failed load returns null and leaves its message in last_error(), so success
// checks print that message and failure checks compare it.
class SceneFiles : public ::testing::Test {
 protected:
  // Must stay declared before library, whose initializer reads dir.path(). Members are built in
  // declaration order and destroyed in reverse, so the directory also outlives the library.
  testkit::TempDir dir;
  SceneLibrary library{dir.path().string()};

  // Creates the parent directories first, because an output stream does not make them and names
  // such as "ui/slot.json" need one.
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((dir / name).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test can load the file.
    std::ofstream(dir / name) << text;
  }
};

// Shared by several tests, whose expected numbers come from here. The track paths start at the
// player's parent, which is how "Icon:modulate" reaches a sibling of Anim. "show" fades the icon's
// alpha from 0 to 1 over 0.3 s and switches to frame 2 at 0.1 s.
constexpr const char* SLOT = R"({
  "version": 1,
  "root": {
    "type": "Node2D",
    "name": "Slot",
    "properties": {"position": [0, 0], "z_index": 2},
    "groups": ["item_slot"],
    "meta": {"pool_key": "slot"},
    "children": [
      {"type": "Sprite2D", "name": "Icon",
       "properties": {"texture": "art/slot.png", "hframes": 3, "modulate": "#ffffff80"}},
      {"type": "AnimationPlayer", "name": "Anim",
       "animations": {
         "show": {"length": 0.3, "tracks": [
           {"path": "Icon:modulate", "keys": [
             {"time": 0, "value": "#ffffff00"},
             {"time": 0.3, "value": [1, 1, 1, 1], "trans": "back", "ease": "out"}]},
           {"path": "Icon:frame", "interpolation": "nearest", "keys": [{"time": 0.1, "value": 2}]}
         ]}
       }}
    ]
  }
})";

TEST_F(SceneFiles, InstancingTwiceGivesIndependentTrees) {
  write("ui/slot.json", SLOT);
  auto scene = library.load("ui/slot.json");
  ASSERT_TRUE(scene) << library.last_error();

  SceneTree tree;
  // The tree takes over the instance and add_child() hands back a plain pointer, so a and b are
  // borrowed and live only as long as the tree keeps them.
  auto* a = tree.root().add_child(scene->instantiate_as<Node2D>());
  auto* b = tree.root().add_child(scene->instantiate_as<Node2D>());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->name(), "Slot");
  // Both roots are called "Slot" in the file. Siblings need distinct names for path lookup, so the
  // second one added gets a number.
  EXPECT_EQ(b->name(), "Slot2");
  EXPECT_EQ(a->z_index(), 2);
  EXPECT_EQ(a->get_meta("pool_key"), "slot");
  EXPECT_EQ(tree.nodes_in_group("item_slot").size(), 2u);

  auto* icon_a = a->get_node_as<Sprite2D>("Icon");
  auto* icon_b = b->get_node_as<Sprite2D>("Icon");
  ASSERT_TRUE(icon_a && icon_b);
  EXPECT_EQ(icon_a->texture(), "art/slot.png");
  EXPECT_EQ(icon_a->hframes(), 3);
  // The file's alpha byte is hexadecimal 80, which is 128 of 255, or about 0.502.
  EXPECT_NEAR(icon_a->modulate().a, 128.0 / 255.0, 1e-12);

  // Changing one instance, its animation included, leaves the other alone.
  icon_a->set_position({5, 5});
  auto* anim_a = a->get_node_as<AnimationPlayer>("Anim");
  auto* anim_b = b->get_node_as<AnimationPlayer>("Anim");
  // If the instances shared one animation object, this edit would also show up as 9.0 in the other
  // player.
  anim_a->animation("show")->length = 9.0;
  EXPECT_DOUBLE_EQ(anim_b->animation("show")->length, 0.3);
  EXPECT_EQ(icon_b->position(), (Vec2{0, 0}));

  // Three frames of 0.1 s end exactly at the animation's length. The frame key at 0.1 s has passed
  // by then, and the "back" curve, which overshoots on its way, must land on exactly 1. Only this
  // player was started, so the first icon keeps the alpha from the file.
  anim_b->play("show");
  tree.run_for(0.3, 3);
  EXPECT_DOUBLE_EQ(icon_b->modulate().a, 1.0);
  EXPECT_EQ(icon_b->frame(), 2);
  EXPECT_NEAR(icon_a->modulate().a, 128.0 / 255.0, 1e-12);
}

TEST_F(SceneFiles, NestedInstancesWithOverridesAndAddedChildren) {
  write("ui/slot.json", SLOT);
  // Slot0 changes its own root through "properties", a node inside the instance through
  // "overrides" keyed by that node's path, and gains an extra child. Slot1 changes only its
  // process mode, which makes it the control for the overrides.
  write("ui/shelf.json", R"({
    "version": 1,
    "root": {"type": "Node2D", "name": "Shelf", "children": [
      {"instance": "ui/slot.json", "name": "Slot0", "properties": {"position": [10, 20]},
       "overrides": {"Icon": {"texture": "art/other.png", "flip_h": true}},
       "children": [{"type": "Timer", "name": "Cooldown", "properties": {"wait_time": 0.5, "one_shot": true}}]},
      {"instance": "ui/slot.json", "name": "Slot1", "properties": {"process_mode": "disabled"}}
    ]}
  })");
  auto shelf = library.load("ui/shelf.json");
  ASSERT_TRUE(shelf) << library.last_error();
  // The instance is never added to a SceneTree, so these lookups also show that paths resolve
  // inside a detached subtree.
  auto root = shelf->instantiate();
  auto* slot0 = root->get_node_as<Node2D>("Slot0");
  ASSERT_TRUE(slot0);
  EXPECT_EQ(slot0->position(), (Vec2{10, 20}));
  auto* icon = root->get_node_as<Sprite2D>("Slot0/Icon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->texture(), "art/other.png");
  EXPECT_TRUE(icon->flip_h());
  // The texture override belongs to Slot0 alone. Had it been written into the shared slot scene,
  // this icon would show it too.
  EXPECT_EQ(root->get_node_as<Sprite2D>("Slot1/Icon")->texture(), "art/slot.png");
  auto* cooldown = root->get_node_as<Timer>("Slot0/Cooldown");
  ASSERT_TRUE(cooldown);
  EXPECT_DOUBLE_EQ(cooldown->wait_time(), 0.5);
  EXPECT_EQ(root->get_node("Slot1")->process_mode(), ProcessMode::DISABLED);
  // The instanced file was read once.
  EXPECT_EQ(library.load("ui/slot.json"), library.load("ui/slot.json"));
  auto another = library.instantiate("ui/shelf.json");
  ASSERT_TRUE(another);
  // The scene is shared between instantiations, but the nodes built from it must not be.
  EXPECT_NE(another->get_node("Slot0/Icon"), root->get_node("Slot0/Icon"));
}

struct BadScene {
  const char* text;
  const char* error;  // the whole message after "SceneLoader: bad.json: "
};

// Each faulty text must yield null, a message that locates the field, and the same message in the
// log. The location is a dotted path from the top of the document, with an index for array
// elements, as in root.children[0].type.
TEST_F(SceneFiles, ErrorsNameTheFileAndTheField) {
  // The animation cases put the player under a Node2D and use the target ".", which is the
  // player's parent; that is why those messages speak of 'Node2D'. Keys are also checked against
  // the length: time 0.8 lies beyond 0.5 and is refused.
  const BadScene cases[] = {
      {R"({"version": 1, "root": {"type": "Node2D", "properties": {"position": [1]}}})",
       "root.properties.position: expected a vector [x, y]"},
      {R"({"version": 1, "root": {"type": "Node", "children": [{"type": "Nope"}]}})",
       "root.children[0].type: unknown node type 'Nope'"},
      {R"({"version": 1, "root": {"type": "Node", "children": [{"type": "Node2D", "properties": {"colour": 1}}]}})",
       "root.children[0].properties.colour: 'Node2D' has no property 'colour'"},
      {R"({"version": 1, "root": {"type": "Node", "propertes": {}}})", "root.propertes: unknown field"},
      {R"({"version": 1, "root": {"type": "Node", "properties": {"process_mode": "sometimes"}}})",
       "root.properties.process_mode: expected one of inherit, pausable, when_paused, always, disabled"},
      {R"({"version": 2, "root": {"type": "Node"}})", "version: expected 1"},
      {R"({"version": 1, "root": {"type": "Node2D", "animations": {}}})",
       "root.animations: only an AnimationPlayer holds animations"},
      {R"({"version": 1, "root": {"type": "Node2D", "children": [{"type": "AnimationPlayer", "animations": {"show": {
          "length": 1, "tracks": [{"path": ".:scale", "keys": [{"time": 0, "value": "big"}]}]}}}]}})",
       "root.children[0].animations.show.tracks[0].keys[0].value: expected a vector [x, y]"},
      {R"({"version": 1, "root": {"type": "Node2D", "children": [{"type": "AnimationPlayer", "animations": {"show": {
          "length": 1, "tracks": [{"path": ".:sclae", "keys": []}]}}}]}})",
       "root.children[0].animations.show.tracks[0].path: 'Node2D' has no property 'sclae'"},
      {R"({"version": 1, "root": {"type": "Node2D", "children": [{"type": "AnimationPlayer", "animations": {"show": {
          "length": 1, "tracks": [{"path": ".", "type": "method", "keys": [{"time": 0.5, "method": "explode"}]}]}}}]}})",
       "root.children[0].animations.show.tracks[0].keys[0].method: 'Node2D' has no method 'explode'"},
      {R"({"version": 1, "root": {"type": "Node2D", "children": [{"type": "AnimationPlayer", "animations": {"show": {
          "length": 0.5, "tracks": [{"path": ".:position", "keys": [{"time": 0.8, "value": [0, 0]}]}]}}}]}})",
       "root.children[0].animations.show.tracks[0].keys[0].time: after the end of the animation (length 0.500000)"},
      {R"({"version": 1, "root": {"type": "Node", "children": [{"instance": 3}]}})",
       "root.children[0].instance: expected the path of a scene file"},
      {R"({"version": 1, "root": {"type": "Node", "children": [{"type": "Node", "instance": "x.json"}]}})",
       "root.children[0].instance: a node has either a type or an instance, not both"},
      {R"({"version": 1, "root": {"type": "Node", "children": [{"type": "Node", "name": "a/b"}]}})",
       "root.children[0].name: a name may not contain '/' or ':' nor be '.' or '..'"},
      {R"({"version": 1, "root": {"type": "Node",)", "(file): not valid JSON"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case keeps a message logged by an earlier case from satisfying the
    // check below.
    LogCapture log;
    // No bad.json is written. The text comes from memory and the name serves to label the message.
    EXPECT_EQ(library.load_from_text("bad.json", c.text), nullptr) << c.text;
    const std::string expected = std::string("SceneLoader: bad.json: ") + c.error;
    // Only the start of the message is compared, so it may carry on with further detail after the
    // expected text.
    EXPECT_EQ(library.last_error().substr(0, expected.size()), expected) << c.text;
    EXPECT_TRUE(log.contains(expected)) << "the error is logged too";
  }
}

TEST_F(SceneFiles, FileErrorsNameTheFileThatFailed) {
  // Here the root itself is an instance, so the fault in b.json surfaces while a.json is being
  // loaded.
  write("a.json", R"({"version": 1, "root": {"instance": "b.json"}})");
  write("b.json", R"({"version": 1, "root": {"type": "Node2D", "properties": {"rotation": "left"}}})");
  write("loop.json", R"({"version": 1, "root": {"type": "Node", "children": [{"instance": "loop.json"}]}})");
  LogCapture log;
  EXPECT_EQ(library.load("a.json"), nullptr);
  // The file holding the fault comes first and the place that instanced it follows in brackets, so
  // a reader is sent to b.json and not to a.json.
  EXPECT_EQ(library.last_error(),
            "SceneLoader: b.json: root.properties.rotation: expected a number (instanced by a.json: root.instance)");
  EXPECT_EQ(library.load("missing.json"), nullptr);
  EXPECT_NE(library.last_error().find("SceneLoader: missing.json: (file): cannot read"), std::string::npos);
  // A scene that contains itself would expand without end, so the load has to stop with an error.
  EXPECT_EQ(library.load("loop.json"), nullptr);
  EXPECT_NE(library.last_error().find("the scene instances itself"), std::string::npos);
  EXPECT_EQ(library.load("../etc/passwd"), nullptr);
  EXPECT_NE(library.last_error().find("may not leave it"), std::string::npos);
  // This path goes down one directory and up two, ending one level above the library's root. It
  // does not begin with "..", so looking at the first component alone would miss it.
  write("escape.json", R"({"version": 1, "root": {"instance": "ui/../../x.json"}})");
  EXPECT_EQ(library.load("escape.json"), nullptr);
  EXPECT_NE(library.last_error().find("may not leave it (instanced by escape.json: root.instance)"), std::string::npos);
}

TEST_F(SceneFiles, DuplicateCopiesASubtreeWithGroupsAndAnimations) {
  write("ui/slot.json", SLOT);
  auto scene = library.load("ui/slot.json");
  ASSERT_TRUE(scene);
  SceneTree tree;
  auto* original = tree.root().add_child(scene->instantiate_as<Node2D>());
  // The scene file sets no frame, so finding 1 in the copy proves that duplicate() reads the live
  // node and not the scene it came from.
  original->get_node_as<Sprite2D>("Icon")->set_frame(1);
  auto* copy = tree.root().add_child(original->duplicate());
  // Checks the concrete class, since a copy that came out as a plain Node would have lost its 2D
  // properties.
  EXPECT_EQ(copy->node_class().name(), "Node2D");
  EXPECT_EQ(copy->name(), "Slot2");
  EXPECT_EQ(tree.nodes_in_group("item_slot").size(), 2u);
  auto* icon = copy->get_node_as<Sprite2D>("Icon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->frame(), 1);
  EXPECT_EQ(icon->texture(), "art/slot.png");
  auto* anim = copy->get_node_as<AnimationPlayer>("Anim");
  ASSERT_TRUE(anim && anim->has_animation("show"));
  // Different addresses mean the copy owns its animations, so editing one player's "show" cannot
  // alter the other's.
  EXPECT_NE(anim->animation("show"), original->get_node_as<AnimationPlayer>("Anim")->animation("show"));
}

TEST_F(SceneFiles, MaterialsArePerInstance) {
  auto scene = library.load_from_text("m.json", R"({"version": 1, "root": {"type": "Sprite2D",
      "properties": {"material": {"shader": "grayscale", "params": {"is_grayscale": true}}}}})");
  ASSERT_TRUE(scene) << library.last_error();
  auto a = scene->instantiate_as<Sprite2D>();
  auto b = scene->instantiate_as<Sprite2D>();
  ASSERT_TRUE(a->material() && b->material());
  EXPECT_EQ(a->material()->shader, "grayscale");
  // Both sprites start with the parameter set to true. A material shared through the scene would
  // turn false for b as well.
  a->material()->set_param("is_grayscale", false);
  EXPECT_EQ(b->material()->param("is_grayscale"), true);
}

}  // namespace
}  // namespace kelvari

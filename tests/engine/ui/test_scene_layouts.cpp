// Layouts in scene files: a control's theme and theme overrides, and signals
// connected by name to methods of registered classes, with every fault a load
// error that names the file and the field.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/timer.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/theme.h"
#include "engine/ui/ui_classes.h"
#include "support/temp_dir.h"
#include "ui_fixture.h"

namespace kelvari {

// A panel that records the calls its scene file wires to it.
class CallLog : public PanelContainer {
  KELVARI_NODE(CallLog, PanelContainer)

 public:
  // Arguments of each recorded call in arrival order, one whole array per call, so a test can
  // check both how often and with what a signal arrived.
  std::vector<Dict> calls;
};

// Built on the first call and shared from then on. The name given to define is the one scene files
// write as "type", and "record" is the one they write as "method".
const NodeClass& CallLog::static_class() {
  static const NodeClass cls = NodeClass::define<CallLog>("CallLog", [](NodeClass& c) {
    // The cast is unchecked: it relies on the method being run only on nodes of the class that
    // defines it. The arguments are copied, so the log outlives the emission.
    c.method("record", [](Node& n, const Dict& args) { static_cast<CallLog&>(n).calls.push_back(args); });
  });
  return cls;
}

namespace {

class SceneLayouts : public testkit::UiFixture {
 protected:
  // Scene files name types as strings, so every class has to be registered before the first load.
  // The fixture is built anew for each test, so the same classes get registered repeatedly.
  SceneLayouts() {
    register_ui_node_classes();
    register_node_class<CallLog>();
  }
  // The theme library is a singleton that outlives the test; clearing it keeps a theme loaded by
  // one test from answering the next.
  void TearDown() override { ThemeLibrary::instance().clear(); }

  // Puts a fresh copy of the scene under the root. The tree owns it; the returned pointer is
  // borrowed and ends with the node.
  template <class T>
  T* instance(const std::shared_ptr<PackedScene>& scene) {
    return root->add_child(scene->instantiate_as<T>());
  }

  // Tests here hand their JSON straight to load_from_text, so this folder name is a dummy. The
  // test that needs files on disk builds a library of its own.
  SceneLibrary library{"unused"};
};

// Overrides sit on three levels, one kind of field or more on each. The panel box leaves its top
// and bottom content margins out on purpose, so that the fallback to texture_margin can be seen.
constexpr const char* POPUP = R"({
  "version": 1,
  "root": {
    "type": "PanelContainer",
    "name": "Popup",
    "theme": "themes/popup/popup.json",
    "theme_overrides": {
      "styles": {"panel": {"kind": "texture", "texture": "art/ui/themes/panel.png", "texture_margin": 8,
                           "content_margin": {"left": 10, "right": 10}}}
    },
    "children": [
      {"type": "VBoxContainer", "name": "Column",
       "theme_overrides": {"constants": {"separation": 7}},
       "children": [
         {"type": "Label", "name": "Title",
          "theme_overrides": {"colors": {"font_color": "#ff8000"}, "font_sizes": {"font_size": 11},
                              "fonts": {"font": "TitleFont.ttf"}}}
       ]}
    ]
  }
})";

// Two instances of one loaded scene tell apart what they share, the theme, and what each must own,
// its override boxes.
TEST_F(SceneLayouts, AControlTakesItsThemeAndOverridesFromTheFile) {
  auto scene = library.load_from_text("popup.json", POPUP);
  ASSERT_TRUE(scene) << library.last_error();
  auto* a = instance<PanelContainer>(scene);
  auto* b = instance<PanelContainer>(scene);
  ASSERT_TRUE(a && b);

  // The named theme is the library's shared one, so a language change reaches the popup.
  ASSERT_TRUE(a->theme());
  // The file's path and the library's name mean the same theme: "themes/popup/popup.json" loses
  // its leading folder and extension to become "popup/popup".
  EXPECT_EQ(a->theme(), ThemeLibrary::instance().get("popup/popup"));
  EXPECT_EQ(a->theme(), b->theme());

  auto* title = a->get_node_as<Label>("Column/Title");
  ASSERT_TRUE(title);
  // Called without a name, the size and font getters answer with the entries written under
  // "font_size" and "font".
  EXPECT_EQ(title->get_theme_font_size(), 11);
  EXPECT_EQ(title->get_theme_color("font_color"), Color::from_hex("#ff8000"));
  EXPECT_EQ(title->get_theme_font(), "TitleFont.ttf");
  EXPECT_EQ(a->get_node_as<Control>("Column")->get_theme_constant("separation"), 7);

  const auto box = a->get_theme_stylebox("panel");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->kind, StyleBox::Kind::TEXTURE);
  EXPECT_EQ(box->texture, "art/ui/themes/panel.png");
  // The left side has both values, and the content margin of 10 wins over the texture's 8.
  EXPECT_EQ(box->margin(SIDE_LEFT), 10);
  EXPECT_EQ(box->margin(SIDE_TOP), 8) << "an unset content margin is the texture's";
  // This compares identity, not contents: both boxes hold equal values, but a change to one
  // popup's box must not show in the other.
  EXPECT_NE(box, b->get_theme_stylebox("panel")) << "each instance owns its box";
}

// Paths in "to" start at the node that holds the connection, so ".." from Ok is the root. Sink is
// listed after Tick, which points at it: connections can be resolved only once the whole tree
// exists.
constexpr const char* WIRED = R"({
  "version": 1,
  "root": {
    "type": "CallLog",
    "name": "Log",
    "children": [
      {"type": "Button", "name": "Ok",
       "connections": [{"signal": "pressed", "to": "..", "method": "record", "args": ["ok", 2]}]},
      {"type": "CheckBox", "name": "Sound",
       "connections": [{"signal": "toggled", "to": "..", "method": "record"}]},
      {"type": "Timer", "name": "Tick", "properties": {"wait_time": 0.1, "one_shot": true},
       "connections": [{"signal": "timeout", "to": "../Sink", "method": "record"}]},
      {"type": "CallLog", "name": "Sink"}
    ]
  }
})";

TEST_F(SceneLayouts, SignalsCallMethodsOfTheNodesTheFileNames) {
  auto scene = library.load_from_text("wired.json", WIRED);
  ASSERT_TRUE(scene) << library.last_error();
  auto* log = instance<CallLog>(scene);
  auto* other = instance<CallLog>(scene);
  ASSERT_TRUE(log && other);

  // The pressed signal brings no arguments of its own, so the record holds just the file's two.
  log->get_node_as<BaseButton>("Ok")->activate();
  ASSERT_EQ(log->calls.size(), 1u);
  EXPECT_EQ(log->calls[0], Dict::parse(R"(["ok", 2])")) << "the file's arguments follow the signal's";
  EXPECT_TRUE(other->calls.empty()) << "each instance is wired to itself";

  // The reverse case: the connection lists no "args", and the single value is the new state that
  // toggled passes along.
  log->get_node_as<BaseButton>("Sound")->set_pressed(true);
  ASSERT_EQ(log->calls.size(), 2u);
  EXPECT_EQ(log->calls[1], Dict::parse("[true]"));

  // A target further down the tree than its source, reached by a relative path.
  auto* sink = log->get_node_as<CallLog>("Sink");
  log->get_node_as<Timer>("Tick")->start();
  // The ten frames have to cover the 0.1 s wait. As the timer is one-shot, the count stays at 1
  // however far they run past it.
  frames(10);
  EXPECT_EQ(sink->calls.size(), 1u);

  // A freed target is never called.
  other->get_node_as<Timer>("Tick")->start();
  // remove_child hands back ownership, and reset destroys the node at once. The timer is already
  // running, so its timeout comes due with the target gone.
  other->remove_child(other->get_node("Sink")).reset();
  frames(10);
  // Sink's own log went with it, so what remains to see is that the timeout passes without a crash
  // and does not land on the root instead.
  EXPECT_TRUE(other->calls.empty());
}

TEST_F(SceneLayouts, AnInstancedSceneKeepsItsOwnWiringAndCanBeWiredFromOutside) {
  testkit::TempDir dir;
  // An "instance" entry is a path the library must open, so this test needs real files under a
  // real folder.
  SceneLibrary files{dir.path().string()};
  // An ofstream does not create missing folders, so this comes before the writes.
  std::filesystem::create_directories(dir / "ui");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the load reads it.
  std::ofstream(dir / "ui/wired.json") << WIRED;
  // The instance takes the name Inner in place of the file's own "Log". Its path counts from the
  // library's folder, not from shelf.json, which itself lies in ui/.
  std::ofstream(dir / "ui/shelf.json") << R"({"version": 1, "root": {"type": "CallLog", "name": "Shelf",
    "children": [{"instance": "ui/wired.json", "name": "Inner",
                  "connections": [{"signal": "visibility_changed", "to": "..", "method": "record"}]}]}})";
  auto shelf = files.load("ui/shelf.json");
  ASSERT_TRUE(shelf) << files.last_error();
  auto* outer = instance<CallLog>(shelf);
  auto* inner = outer->get_node_as<CallLog>("Inner");
  ASSERT_TRUE(inner);
  // Inside the instance, ".." from Ok still means the instanced root, now called Inner, and not
  // the shelf around it.
  inner->get_node_as<BaseButton>("Ok")->activate();
  EXPECT_EQ(inner->calls.size(), 1u) << "the instanced file's own connections";
  inner->set_visible(false);
  // A count of exactly 1 also shows that the button press above did not leak out to the shelf.
  EXPECT_EQ(outer->calls.size(), 1u) << "the outer file's connection on the instance's root";
  EXPECT_EQ(inner->calls.size(), 1u);
}

struct BadLayout {
  const char* node;   // the root node's JSON
  const char* error;  // the message after "SceneLoader: bad.json: "
};

TEST_F(SceneLayouts, BadThemesAndConnectionsAreLoadErrorsNamingTheField) {
  // Each case spoils one thing and expects the path to it, with array indices from 0:
  // "root.children[0].connections[0].method" is the first connection of the first child. The
  // faults range over wrong types, unknown fields, values out of range and names that do not
  // resolve, including a ".." that would climb out of the scene from its root.
  const BadLayout cases[] = {
      {R"({"type": "Node2D", "theme": "themes/popup/popup.json"})",
       "root.theme: 'Node2D' takes no theme (only controls do)"},
      {R"({"type": "Control", "theme": "themes/nowhere.json"})", "root.theme: no theme file themes/nowhere.json"},
      {R"({"type": "Control", "theme": "../secrets/popup.json"})",
       "root.theme: expected the path of a theme file in the content folder"},
      {R"({"type": "Control", "theme": 5})", "root.theme: expected the path of a theme file"},
      {R"({"type": "Label", "theme_overrides": {"colours": {}}})", "root.theme_overrides.colours: unknown field"},
      {R"({"type": "Label", "theme_overrides": {"colors": {"font_color": "orange"}}})",
       "root.theme_overrides.colors.font_color: expected a colour"},
      {R"({"type": "Label", "theme_overrides": {"font_sizes": {"font_size": 0}}})",
       "root.theme_overrides.font_sizes.font_size: expected a whole number of pixels, 1 or more"},
      {R"({"type": "Label", "theme_overrides": {"constants": {"line_spacing": 1.5}}})",
       "root.theme_overrides.constants.line_spacing: expected a whole number"},
      {R"({"type": "Label", "theme_overrides": {"fonts": {"font": ""}}})",
       "root.theme_overrides.fonts.font: expected a font name"},
      {R"({"type": "Panel", "theme_overrides": {"styles": {"panel": {"kind": "texture"}}}})",
       "root.theme_overrides.styles.panel.texture: a texture box names its picture"},
      {R"({"type": "Panel", "theme_overrides": {"styles": {"panel": {"bg_colour": "#fff"}}}})",
       "root.theme_overrides.styles.panel.bg_colour: unknown field"},
      {R"({"type": "Panel", "theme_overrides": {"styles": {"panel": {"border": {"left": "wide"}}}}})",
       "root.theme_overrides.styles.panel.border.left: expected a number"},
      {R"({"type": "CallLog", "children": [{"type": "Button", "connections": [{"signal": "clicked", "to": "..",
          "method": "record"}]}]})",
       "root.children[0].connections[0].signal: 'Button' has no signal 'clicked'"},
      {R"({"type": "CallLog", "children": [{"type": "Button", "connections": [{"signal": "pressed", "to": "..",
          "method": "recrod"}]}]})",
       "root.children[0].connections[0].method: 'CallLog' has no method 'recrod'"},
      {R"({"type": "CallLog", "children": [{"type": "Button", "connections": [{"signal": "pressed", "to": "../Gone",
          "method": "record"}]}]})",
       "root.children[0].connections[0].to: no node at '../Gone' in this scene"},
      {R"({"type": "CallLog", "connections": [{"signal": "ready", "to": "..", "method": "record"}]})",
       "root.connections[0].to: no node at '..' in this scene"},
      {R"({"type": "CallLog", "connections": [{"signal": "ready", "method": "record", "bind": []}]})",
       "root.connections[0].bind: unknown field"},
      {R"({"type": "CallLog", "connections": {"signal": "ready"}})", "root.connections: expected an array"},
      {R"({"type": "CallLog", "connections": [{"signal": "ready", "method": "record", "args": 3}]})",
       "root.connections[0].args: expected an array"},
  };
  // One library serves all the cases, so a failed load has to replace the previous message; a
  // stale one would not match the next case.
  for (const auto& c : cases) {
    LogCapture capture;
    const std::string text = std::string(R"({"version": 1, "root": )") + c.node + "}";
    EXPECT_EQ(library.load_from_text("bad.json", text), nullptr) << c.node;
    const std::string expected = std::string("SceneLoader: bad.json: ") + c.error;
    // Only the beginning is compared, so the loader may add detail after it. substr stops at the
    // end of a shorter message, which then simply fails to match.
    EXPECT_EQ(library.last_error().substr(0, expected.size()), expected) << c.node;
  }
}

}  // namespace
}  // namespace kelvari

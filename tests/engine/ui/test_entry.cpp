/*
 * Exercises the controls that take text, numbers and choices, then builds controls from type
 * names, scene data and node names. The first group works through real clicks and keys and
 * collects signals in lists, which shows both what changed and what was rightly kept quiet. The
 * scene tests must register the UI node classes before they look up a type. They then check that
 * properties given as numbers or as names reach the control, and that focus paths work once the
 * nodes are in the tree.
 */
#include "engine/scene/node_class.h"
#include "engine/scene/packed_scene.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/scroll.h"
#include "engine/ui/tabs.h"
#include "engine/ui/ui_classes.h"
#include "engine/ui/widgets.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

class EntryTest : public testkit::UiFixture {};

TEST_F(EntryTest, LineEditTypesWithinItsLimitAndSubmits) {
  auto* edit = add<LineEdit>(root, {10, 10, 200, 24});
  edit->set_max_length(20);
  std::vector<std::string> changes, submits;
  edit->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
  edit->text_submitted.connect([&](const std::string& t) { submits.push_back(t); });
  int starts = 0, stops = 0;
  // These hooks count text input being turned on and off: once when the click gives the edit
  // focus, once when the focus is released.
  input.on_start_text_input = [&](const Rect2&) { ++starts; };
  input.on_stop_text_input = [&] { ++stops; };
  click({20, 20});
  ASSERT_TRUE(edit->has_focus());
  EXPECT_EQ(starts, 1);
  gui.handle_platform_event(InputEvent::text_input("Y XHPM"));
  // The key event adds no character itself; the blank in the expected text comes from the next
  // text event.
  EXPECT_TRUE(key(SDLK_SPACE)) << "a typed blank is no accept";
  // Six characters are already in, so only the first 14 of these fit the limit of 20 and " and
  // more" is cut off.
  gui.handle_platform_event(InputEvent::text_input(" LDGLGQMV RXRX and more"));
  EXPECT_EQ(edit->text(), "Y XHPM LDGLGQMV RXRX");
  key(SDLK_BACKSPACE);
  key(SDLK_HOME);
  key(SDLK_DELETE);
  EXPECT_EQ(edit->text(), " XHPM LDGLGQMV RXR");
  key(SDLK_RETURN);
  EXPECT_EQ(submits, std::vector<std::string>{" XHPM LDGLGQMV RXR"});
  // Two text events, the backspace and the delete make four; moving the caret with Home and
  // submitting are no changes.
  EXPECT_EQ(changes.size(), 4u);
  edit->set_text("set from code");
  EXPECT_EQ(changes.size(), 4u) << "code does not notify";
  edit->release_focus();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(input.text_input_active());
}

TEST_F(EntryTest, SpinBoxStepsClampsAndReadsTypedNumbers) {
  auto* spin = add<SpinBox>(root, {10, 50, 120, 24});
  spin->set_min(0);
  spin->set_max(50);
  spin->set_step(5);
  spin->set_suffix(" ms");
  std::vector<double> values;
  spin->value_changed.connect([&](double v) { values.push_back(v); });
  spin->line_edit()->grab_focus();
  key(SDLK_UP);
  key(SDLK_UP);
  EXPECT_EQ(spin->line_edit()->text(), "10 ms");
  // Setting the text leaves the value alone until Return reads it. Then 23 / 5 = 4.6 rounds to 5
  // steps, giving 25.
  spin->line_edit()->set_text("23");
  key(SDLK_RETURN);
  EXPECT_EQ(spin->value(), 25) << "typed values snap to the step";
  // Text that is no number keeps the old value, puts "25 ms" back and sends no signal.
  spin->line_edit()->set_text("lots");
  key(SDLK_RETURN);
  EXPECT_EQ(spin->line_edit()->text(), "25 ms");
  gui.push_input(InputEvent::mouse_wheel({20, 60}, {0, 1}));
  EXPECT_EQ(spin->value(), 30);
  // Clamped to the maximum, so the last value reported is 50, not 99.
  spin->set_value(99);
  EXPECT_EQ(values, (std::vector<double>{5, 10, 25, 30, 50}));
}

TEST_F(EntryTest, DropDownsOpenPickAndCloseOnOutsidePresses) {
  auto* drop = add<OptionButton>(root, {10, 10, 100, 24});
  // The second argument is an id, separate from the position in the list: picking "Frost" reports
  // index 2 through the signal, while selected_id() gives 9.
  drop->add_item("All sets", 0);
  drop->add_item("Starter", 7);
  drop->add_item("Frost", 9);
  EXPECT_EQ(drop->selected_id(), 0);
  std::vector<int> picked;
  drop->item_selected.connect([&](int i) { picked.push_back(i); });
  click({20, 20});
  ASSERT_TRUE(drop->is_open());
  Button* frost = drop->popup()->item_button(2);
  ASSERT_TRUE(frost);
  click(frost->screen_rect().center());
  EXPECT_FALSE(drop->is_open());
  EXPECT_EQ(picked, std::vector<int>{2});
  EXPECT_EQ(drop->selected_id(), 9);
  EXPECT_EQ(drop->text(), "Frost");
  click({20, 20});
  ASSERT_TRUE(drop->is_open());
  // The press that closes the list is also taken, so it does not count as unhandled input.
  EXPECT_TRUE(click({400, 300}));
  EXPECT_FALSE(drop->is_open());
  click({20, 20});
  key(SDLK_ESCAPE);
  EXPECT_FALSE(drop->is_open());
  // Closing by an outside press or by Escape picks nothing, so the one earlier choice is still the
  // only entry.
  EXPECT_EQ(picked.size(), 1u);
}

TEST_F(EntryTest, TabsShowOnePageAtATime) {
  auto* tabs = add<TabContainer>(root, {0, 0, 300, 200});
  auto* a = tabs->make_child<Control>("Monsters");
  auto* b = tabs->make_child<Control>("Trainers");
  std::vector<int> changes;
  tabs->tab_changed.connect([&](int i) { changes.push_back(i); });
  // The first page shows without any call to select it, and it sends no tab_changed: the list at
  // the end holds only the click's 1.
  EXPECT_TRUE(a->visible());
  EXPECT_FALSE(b->visible());
  const auto rects = tabs->tab_rects();
  ASSERT_EQ(rects.size(), 2u);
  // The container sits at the origin, so a tab's rectangle can be clicked as it is, with no offset
  // added.
  click(rects[1].center());
  EXPECT_TRUE(b->visible());
  EXPECT_FALSE(a->visible());
  EXPECT_EQ(b->position().y, tabs->tab_bar_height() + 4);
  // With two pages, 7 is out of range; page 1 stays current and no further signal goes out.
  tabs->set_current_tab(7);
  EXPECT_EQ(tabs->current_tab(), 1);
  EXPECT_EQ(changes, std::vector<int>{1});
}

TEST_F(EntryTest, ScenesBuildControlsByTypeAndPropertyNames) {
  register_ui_node_classes();
  auto make = [](const char* type) {
    const NodeClass* cls = node_classes().find(type);
    EXPECT_TRUE(cls) << type;
    return cls ? cls->create() : nullptr;
  };
  auto menu_node = make("VBoxContainer");
  // Kept because menu_node is moved into the tree below; the move passes on ownership but leaves
  // the object where it is, so this pointer stays good.
  auto* menu = dynamic_cast<VBoxContainer*>(menu_node.get());
  ASSERT_TRUE(menu);
  auto play = make("Button");
  play->set_name("Play");
  EXPECT_TRUE(play->set_property("text", std::string("ui.play")));
  // Quit does not exist yet, so the path can only be resolved later, when the focus move needs it.
  EXPECT_TRUE(play->set_property("focus_neighbor_bottom", std::string("../Quit")));
  auto quit = make("Button");
  quit->set_name("Quit");
  // Enum properties take plain integers here: 1 reads back as MouseFilter::PASS.
  EXPECT_TRUE(quit->set_property("mouse_filter", int64_t{1}));
  auto art = make("TextureRect");
  EXPECT_TRUE(art->set_property("stretch_mode", int64_t{3}));
  menu->add_child(std::move(play));
  menu->add_child(std::move(art));
  menu->add_child(std::move(quit));
  root->add_child(std::move(menu_node));
  EXPECT_EQ(menu->get_node_as<Button>("Play")->text(), "ui.play");
  EXPECT_EQ(menu->get_node_as<Button>("Quit")->mouse_filter(), MouseFilter::PASS);
  // The class keeps its scene name: "TextureRect" is the registered name of the C++ type
  // ImageRect.
  EXPECT_EQ(menu->child(1)->node_class().name(), "TextureRect");
  menu->get_node_as<Button>("Play")->grab_focus();
  key(SDLK_DOWN);
  EXPECT_EQ(gui.focus_owner(), menu->get_node("Quit"));
}

TEST_F(EntryTest, SceneFilesBuildScreensOfControls) {
  register_ui_node_classes();
  Dict doc;
  // The same kinds of controls as above, but with enum values written as words, such as "ignore"
  // for the mouse filter and "keep_centered" for the stretch mode.
  ASSERT_TRUE(parse_json(R"({"root": {"type": "VBoxContainer", "name": "Menu",
      "properties": {"size": [120, 0], "mouse_filter": "ignore"},
      "children": [
        {"type": "Button", "name": "Play", "properties": {"text": "ui.play", "focus_neighbor_bottom": "../Quit"}},
        {"type": "Label", "name": "Note", "properties": {"autowrap": true, "horizontal_alignment": "center"}},
        {"type": "TextureRect", "name": "Art", "properties": {"stretch_mode": "keep_centered", "expand": true}},
        {"type": "ScrollContainer", "name": "List", "properties": {"follow_focus": true},
         "children": [{"type": "VBoxContainer", "name": "Rows"}]},
        {"type": "Button", "name": "Quit", "properties": {"mouse_filter": "pass", "focus_mode": "click"}}]}})",
                         doc));
  std::string error;
  auto scene = PackedScene::from_dict(doc, "menu.json", nullptr, &error);
  ASSERT_TRUE(scene) << error;
  auto node = scene->instantiate();
  auto* menu = dynamic_cast<VBoxContainer*>(node.get());
  ASSERT_TRUE(menu);
  root->add_child(std::move(node));
  EXPECT_EQ(menu->mouse_filter(), MouseFilter::IGNORE);
  EXPECT_EQ(menu->get_node_as<Button>("Play")->text(), "ui.play");
  EXPECT_EQ(menu->get_node_as<Label>("Note")->horizontal_alignment(), HAlign::CENTER);
  EXPECT_EQ(menu->get_node_as<ImageRect>("Art")->stretch_mode(), ImageRect::Stretch::KEEP_CENTERED);
  auto* list = menu->get_node_as<ScrollContainer>("List");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->content(), list->get_node("Rows")) << "the scroll bars made by the container are not its content";
  EXPECT_EQ(menu->get_node_as<Button>("Quit")->mouse_filter(), MouseFilter::PASS);
  EXPECT_EQ(menu->get_node_as<Button>("Quit")->focus_mode(), FocusMode::CLICK) << "focus modes by name";
  // The file made Quit focusable by click only, so it is opened to all focus moves before the Down
  // key is to land on it.
  menu->get_node_as<Button>("Quit")->set_focus_mode(FocusMode::ALL);
  menu->get_node_as<Button>("Play")->grab_focus();
  key(SDLK_DOWN);
  EXPECT_EQ(gui.focus_owner(), menu->get_node("Quit"));
}

TEST_F(EntryTest, ControlsMadeWithANameAreBuiltWhole) {
  // Scene code names nodes as it makes them; the name must not skip their set-up.
  auto* list = root->make_child<ScrollContainer>("List");
  EXPECT_EQ(list->name(), "List");
  // Each check looks at something the control's own set-up provides, such as a scroll bar, an
  // inner line edit, a popup or a focus mode, so a constructor that only stored the name would
  // fail.
  ASSERT_TRUE(list->v_scroll_bar());
  auto* spin = root->make_child<SpinBox>("Count");
  ASSERT_TRUE(spin->line_edit());
  auto* drop = root->make_child<OptionButton>("Sets");
  ASSERT_TRUE(drop->popup());
  auto* check = root->make_child<CheckBox>("ui.haptics");
  EXPECT_TRUE(check->toggle_mode());
  // For a check box the string given at creation also becomes its text.
  EXPECT_EQ(check->text(), "ui.haptics");
  EXPECT_EQ(root->make_child<TextureButton>("Icon")->focus_mode(), FocusMode::ALL);
  EXPECT_EQ(root->make_child<LineEdit>("Name")->focus_mode(), FocusMode::ALL);
  EXPECT_TRUE(root->make_child<VFlowContainer>("Column")->vertical());
}

}  // namespace
}  // namespace kelvari

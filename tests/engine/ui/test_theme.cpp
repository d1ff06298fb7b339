/*
 * Checks themes from the lookup on a live label down to the saved file. Labels and containers
 * under the fixture's root show which value wins and that a change reaches the layout, while bare
 * `Theme` objects cover copying, merging and the way through JSON. The project theme and the named
 * themes live in the one `ThemeLibrary` instance, so tests that touch it must put it back.
 */
#include "engine/core/log.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/theme.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

class ThemeTest : public testkit::UiFixture {
 protected:
  // Runs after each test, even a failed one. Without it the project theme of one test would still
  // answer lookups in the next.
  void TearDown() override { ThemeLibrary::instance().set_project_theme(nullptr); }
};

TEST_F(ThemeTest, MergingAThemeUpdatesALiveLabel) {
  auto main = std::make_shared<Theme>();
  main->set_font_size("Label", "font_size", 16);
  main->set_color("Label", "font_color", {1, 1, 1, 1});
  root->set_theme(main);
  auto* box = add<VBoxContainer>(root, {0, 0, 0, 0});
  auto* label = box->make_child<Label>("Hello");
  // Keeps the text literally "Hello", since the sizes below count on its five characters.
  label->set_auto_translate(false);
  EXPECT_EQ(label->get_theme_font_size(), 16);
  // The box was given no size of its own, so this comes from the label: five characters of 8 px at
  // size 16, and one line of 16.
  EXPECT_EQ(box->size(), Vec2(40, 16));

  // The CJK theme only changes sizes; what it lacks stays as it was.
  Theme cjk;
  cjk.set_font_size("Label", "font_size", 20);
  cjk.set_font("Label", "font", "NotoSansCJK-Regular.ttc");
  int changes = 0;
  main->changed.connect([&] { ++changes; });
  main->merge_from(cjk);
  // The merge sets two items, a size and a font, yet listeners must hear of it once.
  EXPECT_EQ(changes, 1) << "one notice for the whole merge";
  EXPECT_EQ(label->get_theme_font_size(), 20);
  EXPECT_EQ(label->get_theme_font(), "NotoSansCJK-Regular.ttc");
  EXPECT_EQ(label->get_theme_color("font_color"), Color(1, 1, 1, 1));
  // At size 20 a character is 10 px wide, hence 5 * 10 by 20. No frame runs after the merge, so
  // the new size has to be there as soon as it is asked for.
  EXPECT_EQ(box->size(), Vec2(50, 20)) << "the container grew with its label";
}

// Each value is set at a different distance from the label, so every expected number names its
// source: 11 and 3 the project, 12 and 30 the panel's theme, 9 the label's own override.
TEST_F(ThemeTest, LookupsGoFromOverridesOutward) {
  auto project = std::make_shared<Theme>();
  project->set_constant("Label", "outline_size", 3);
  project->set_font_size("Label", "font_size", 11);
  ThemeLibrary::instance().set_project_theme(project);
  auto outer = std::make_shared<Theme>();
  outer->set_font_size("Label", "font_size", 12);
  outer->set_font_size("Title", "font_size", 30);
  auto* panel = add<Control>(root, {0, 0, 100, 100});
  panel->set_theme(outer);
  auto* label = panel->make_child<Label>();
  EXPECT_EQ(label->get_theme_font_size(), 12) << "the nearest theme wins over the project's";
  EXPECT_EQ(label->get_theme_constant("outline_size"), 3) << "what no theme sets comes from the project";
  EXPECT_EQ(label->get_theme_color("font_outline_color"), Color(0, 0, 0, 1)) << "then the engine's defaults";
  label->set_theme_type_variation("Title");
  EXPECT_EQ(label->get_theme_font_size(), 30) << "a type variation comes before the class";
  label->add_theme_font_size_override("font_size", 9);
  EXPECT_EQ(label->get_theme_font_size(), 9);
  label->remove_theme_override(Theme::Item::FONT_SIZE, "font_size");
  // Taking the override away uncovers the variation's 30 again, not the class's 12.
  EXPECT_EQ(label->get_theme_font_size(), 30);
  EXPECT_EQ(label->get_theme_font_size("font_size", "Label"), 12) << "an explicit type skips the variation";
}

TEST_F(ThemeTest, DeepCopiesShareNothing) {
  Theme a;
  a.set_stylebox("Panel", "panel", StyleBox::flat({1, 0, 0, 1}, 2));
  a.set_constant("HBoxContainer", "separation", 6);
  auto b = a.deep_copy();
  // Style boxes are held by pointer. A copy that took over only the pointer would turn the red box
  // of `a` green here.
  b->stylebox("Panel", "panel")->bg_color = {0, 1, 0, 1};
  b->set_constant("HBoxContainer", "separation", 1);
  EXPECT_EQ(a.stylebox("Panel", "panel")->bg_color, Color(1, 0, 0, 1));
  EXPECT_EQ(a.constant("HBoxContainer", "separation"), 6);
  // Merged style boxes are copies as well.
  Theme c;
  c.merge_from(a);
  c.stylebox("Panel", "panel")->border = {0, 0, 0, 0};
  EXPECT_EQ(a.stylebox("Panel", "panel")->border[SIDE_LEFT], 2);
}

TEST_F(ThemeTest, SavedThemesReadBackAndBadItemsAreSkipped) {
  Theme a;
  a.set_default_font_size(14);
  a.set_color("Label", "font_color", {0.5, 0.25, 1, 1});
  auto box = StyleBox::flat({0.1, 0.2, 0.3, 1}, 1, {1, 1, 1, 1}, 6);
  // Gives the top a margin of its own, while the other sides keep the 6 passed to `flat`. The two
  // margin checks below tell these apart after loading.
  box->content_margin[SIDE_TOP] = 4;
  a.set_stylebox("PanelContainer", "panel", box);
  a.set_font("Button", "font", "Express.ttf");
  Theme b;
  b.load_dict(a.to_dict());
  // Comparing the written form of both themes covers every kind of item set above in one go.
  EXPECT_EQ(to_json(b.to_dict()), to_json(a.to_dict()));
  EXPECT_EQ(b.stylebox("PanelContainer", "panel")->margin(SIDE_TOP), 4);
  EXPECT_EQ(b.stylebox("PanelContainer", "panel")->margin(SIDE_LEFT), 6);

  LogCapture logs;
  Theme c;
  Dict d;
  // Two values are of the wrong kind and one is good. The bad ones must cost only themselves: "ok"
  // still loads beside them, and each skipped item logs one line, which makes the count of 2.
  ASSERT_TRUE(parse_json(R"({"types": {"Label": {"colors": {"font_color": "purple-ish", "ok": "#ff0000"},
                                                  "font_sizes": {"font_size": "big"}}}})",
                         d));
  c.load_dict(d);
  EXPECT_EQ(c.color("Label", "ok"), Color(1, 0, 0, 1));
  EXPECT_FALSE(c.color("Label", "font_color"));
  EXPECT_FALSE(c.font_size("Label", "font_size"));
  EXPECT_EQ(logs.count("Theme: skipping Label/"), 2u);
}

TEST_F(ThemeTest, NamedThemesLoadOnceAndMissingOnesAreEmpty) {
  ThemeLibrary& lib = ThemeLibrary::instance();
  // Cleared here and again at the end, because names kept by the library would outlast this test.
  lib.clear();
  Theme saved;
  saved.set_constant("HBoxContainer", "separation", 9);
  const fs::path file = user_data_dir() / "custom.json";
  ASSERT_TRUE(write_json_file_atomic(file, saved.to_dict()));
  auto loaded = Theme::load(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->constant("HBoxContainer", "separation"), 9);
  lib.add("custom", loaded);
  // Compares pointers: the library hands out the very object it was given.
  EXPECT_EQ(lib.get("custom"), loaded);
  LogCapture logs;
  auto missing = lib.get("no_such_theme_anywhere");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(logs.contains("Theme: no theme named 'no_such_theme_anywhere'"));
  EXPECT_EQ(lib.get("no_such_theme_anywhere"), missing);
  // A name never reaches outside the themes folder.
  EXPECT_TRUE(lib.get("../escaped")->to_dict()["types"].empty());
  EXPECT_TRUE(logs.contains("Theme: no theme named '../escaped'"));
  lib.clear();
}

}  // namespace
}  // namespace kelvari

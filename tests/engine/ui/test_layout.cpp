#include "engine/core/translation.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/theme.h"
#include "engine/ui/widgets.h"
#include "ui_fixture.h"

namespace kelvari {
namespace {

class LayoutTest : public testkit::UiFixture {
 protected:
  Control* fixed(Control* parent, Vec2 min, int h_flags = SIZE_FILL, double ratio = 1) {
    auto* c = parent->make_child<Control>();
    c->set_custom_minimum_size(min);
    c->set_h_size_flags(h_flags);
    c->set_stretch_ratio(ratio);
    return c;
  }
};

TEST_F(LayoutTest, AnchorsAndOffsetsFollowTheParent) {
  auto* panel = add<Control>(root, {0, 0, 200, 100});
  auto* c = panel->make_child<Control>();
  c->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  EXPECT_EQ(c->rect(), Rect2(0, 0, 200, 100));
  auto* badge = panel->make_child<Control>();
  badge->set_size({20, 10});
  badge->set_anchors_and_offsets_preset(LayoutPreset::BOTTOM_RIGHT);
  EXPECT_EQ(badge->rect(), Rect2(180, 90, 20, 10));
  auto* middle = panel->make_child<Control>();
  middle->set_size({40, 20});
  middle->set_anchors_and_offsets_preset(LayoutPreset::CENTER);
  EXPECT_EQ(middle->rect(), Rect2(80, 40, 40, 20));
  panel->set_size({300, 200});
  EXPECT_EQ(c->size(), Vec2(300, 200));
  EXPECT_EQ(badge->position(), Vec2(280, 190));
  EXPECT_EQ(middle->position(), Vec2(130, 90));
  // Never below the minimum: a control that must grow grows right and down.
  c->set_custom_minimum_size({400, 10});
  EXPECT_EQ(c->rect(), Rect2(0, 0, 400, 200));
  // A new window size reaches the controls that fill the screen.
  tree.set_viewport_size({800, 450});
  gui.refresh_layout();
  EXPECT_EQ(root->size(), Vec2(800, 450));
  // Scaled about a pivot, the control is drawn and hit where it shows.
  middle->set_pivot_offset({20, 10});
  middle->set_scale({2, 2});
  EXPECT_EQ(middle->screen_rect(), Rect2(110, 80, 80, 40));
}

TEST_F(LayoutTest, BoxesShareTheSpaceByRatioAndRespectMinimums) {
  auto* box = add<HBoxContainer>(root, {0, 0, 300, 20});
  box->add_theme_constant_override("separation", 10);
  Control* a = fixed(box, {50, 10});
  Control* b = fixed(box, {20, 10}, SIZE_EXPAND_FILL, 1);
  Control* c = fixed(box, {20, 10}, SIZE_EXPAND_FILL, 3);
  EXPECT_EQ(a->rect(), Rect2(0, 0, 50, 20));
  EXPECT_EQ(b->rect(), Rect2(60, 0, 57, 20));    // (300 - 50 - 20) / 4 = 57.5 floored
  EXPECT_EQ(c->rect(), Rect2(127, 0, 172, 20));  // three shares
  // An expanding child whose minimum is above its share keeps its minimum.
  c->set_custom_minimum_size({200, 10});
  EXPECT_EQ(b->size().x, 30);
  EXPECT_EQ(c->size().x, 200);
  EXPECT_EQ(box->get_minimum_size(), Vec2(290, 10));
  // Hidden children take no room; the box shrinks its minimum with them.
  c->hide();
  EXPECT_EQ(box->get_minimum_size(), Vec2(80, 10));
  EXPECT_EQ(b->size().x, 240);
  // Centred rows without expanders.
  auto* row = add<HBoxContainer>(root, {0, 50, 100, 10});
  row->set_alignment(BoxAlignment::CENTER);
  row->add_theme_constant_override("separation", 0);
  Control* x = fixed(row, {20, 10});
  fixed(row, {20, 10});
  EXPECT_EQ(x->position().x, 30);
}

// Built from a name, written as a literal or as a string, every box and flow
// keeps its own direction (a literal once turned into the "vertical" flag).
TEST_F(LayoutTest, ContainersMadeFromANameKeepTheirDirection) {
  const std::string name = "Row";
  struct Case {
    const char* what;
    bool vertical;
    bool expected;
  };
  const Case cases[] = {
      {"HBox from a literal", root->make_child<HBoxContainer>("Row")->vertical(), false},
      {"HBox from a string", root->make_child<HBoxContainer>(name)->vertical(), false},
      {"VBox from a literal", root->make_child<VBoxContainer>("Column")->vertical(), true},
      {"HFlow from a literal", root->make_child<HFlowContainer>("Grid")->vertical(), false},
      {"HFlow from a string", root->make_child<HFlowContainer>(name)->vertical(), false},
      {"VFlow from a literal", root->make_child<VFlowContainer>("Column")->vertical(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.vertical, c.expected) << c.what;
  EXPECT_EQ(root->make_child<HBoxContainer>("Shelf")->name(), "Shelf");
}

TEST_F(LayoutTest, GridsMarginsCentresAndFlows) {
  auto* grid = add<GridContainer>(root, {0, 0, 0, 0});
  grid->set_columns(2);
  grid->add_theme_constant_override("h_separation", 2);
  grid->add_theme_constant_override("v_separation", 3);
  fixed(grid, {10, 5});
  Control* g2 = fixed(grid, {30, 5});
  Control* g3 = fixed(grid, {20, 8});
  EXPECT_EQ(grid->size(), Vec2(52, 16));
  EXPECT_EQ(g2->rect(), Rect2(22, 0, 30, 5));
  EXPECT_EQ(g3->rect(), Rect2(0, 8, 20, 8));

  auto* margin = add<MarginContainer>(root, {0, 0, 100, 100});
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 6);
  Control* inside = fixed(margin, {});
  EXPECT_EQ(inside->rect(), Rect2(6, 6, 88, 88));

  auto* centre = add<CenterContainer>(root, {0, 0, 100, 50});
  Control* dot = fixed(centre, {10, 10});
  EXPECT_EQ(dot->rect(), Rect2(45, 20, 10, 10));

  // Seven 20 px chips in a 70 px flow with 5 px gaps: rows of 3, 3 and 1.
  auto* flow = add<HFlowContainer>(root, {0, 0, 70, 0});
  flow->add_theme_constant_override("h_separation", 5);
  flow->add_theme_constant_override("v_separation", 5);
  std::vector<Control*> chips;
  for (int i = 0; i < 7; ++i) chips.push_back(fixed(flow, {20, 20}));
  EXPECT_EQ(flow->line_count(), 3);
  EXPECT_EQ(chips[3]->position(), Vec2(0, 25));
  EXPECT_EQ(chips[6]->position(), Vec2(0, 50));
  EXPECT_EQ(flow->size().y, 70) << "the flow's height follows its rows";
}

TEST_F(LayoutTest, LabelsWrapShrinkAndFollowTheLanguage) {
  Translation::instance().add_table("en", Dict{{"ui.hello", "Hello there friend"}});
  Translation::instance().add_table("de", Dict{{"ui.hello", "Hallo"}});
  auto* box = add<VBoxContainer>(root, {0, 0, 80, 0});
  auto* label = box->make_child<Label>("ui.hello");
  label->set_autowrap(true);
  // 8 px characters at size 16: "Hello there" is 88 px, too wide for 80.
  EXPECT_EQ(label->lines(), (std::vector<std::string>{"Hello", "there", "friend"}));
  EXPECT_EQ(box->size().y, 48);
  Translation::instance().set_locale("de");
  EXPECT_EQ(label->lines(), std::vector<std::string>{"Hallo"});
  EXPECT_EQ(box->size().y, 16) << "the box follows the language change";
  Translation::instance().set_locale("en");

  // Auto-shrink: the largest size at which "Hello there friend" (18 characters) fits 100 x 20.
  auto* fit = add<Label>(root, {0, 100, 100, 20}, "ui.hello");
  fit->set_auto_shrink(true);
  EXPECT_EQ(fit->effective_font_size(), 11);
  fit->set_min_font_size(12);
  EXPECT_EQ(fit->effective_font_size(), 12) << "never below the floor";

  auto* plain = add<Label>(root, {0, 200, 0, 0}, "Level 3");
  plain->set_auto_translate(false);
  plain->set_uppercase(true);
  EXPECT_EQ(plain->displayed_text(), "LEVEL 3");
  EXPECT_EQ(plain->size(), Vec2(56, 16));
  plain->set_visible_characters(3);
  EXPECT_EQ(plain->total_character_count(), 7);
}

// A text too long for its box (a translation longer than English) shrinks to
// the floor size, and what still does not fit ends in "…"; nothing is cut
// mid-glyph, centred values included. Characters are size/2 px wide here.
TEST_F(LayoutTest, TooLongTextsShrinkToTheFloorThenEndInAnEllipsis) {
  Translation::instance().add_table("en", Dict{{"ui.long", "Hello there friend"}});
  struct Case {
    const char* what;
    Vec2 box;
    int floor;  // 0: the default
    bool wrap;
    HAlign align;
    int font;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"fits at its own size", {200, 16}, 0, false, HAlign::LEFT, 16, {"Hello there friend"}},
      {"shrinks until it fits", {100, 16}, 0, false, HAlign::LEFT, 11, {"Hello there friend"}},
      {"at the floor, then an ellipsis", {100, 16}, 14, false, HAlign::LEFT, 14, {"Hello there f…"}},
      {"a centred value the same", {100, 16}, 14, false, HAlign::CENTER, 14, {"Hello there f…"}},
      {"no blank before the ellipsis", {91, 16}, 14, false, HAlign::LEFT, 14, {"Hello there…"}},
      {"a wrapped text too tall ends its last line", {56, 28}, 14, true, HAlign::LEFT, 14, {"Hello", "there…"}},
  };
  double y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* label = add<Label>(root, {0, y, c.box.x, c.box.y}, "ui.long");
    y += 40;
    // A wrapped text takes the height its box gives (auto-shrink); one line clips to its width.
    label->set_autowrap(c.wrap);
    if (c.wrap)
      label->set_auto_shrink(true);
    else
      label->set_clip_text(true);
    label->set_horizontal_alignment(c.align);
    if (c.floor) label->set_min_font_size(c.floor);
    EXPECT_EQ(label->effective_font_size(), c.font);
    EXPECT_EQ(label->lines(), c.lines);
    EXPECT_EQ(label->text_fits(), c.font == 16);
  }
}

TEST_F(LayoutTest, NestedMinimumsFollowEveryChangeBelowThem) {
  // 8 px characters at size 16; the outer box asks its rows, which ask their labels.
  auto* outer = add<VBoxContainer>(root, {0, 0, 0, 0});
  auto* row = outer->make_child<HBoxContainer>();
  row->add_theme_constant_override("separation", 0);
  auto text = [](Control* parent, const char* s) {
    auto* l = parent->make_child<Label>();
    l->set_auto_translate(false);
    l->set_text(s);
    return l;
  };
  Label* first = text(row, "abc");
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(24, 16));
  first->set_text("abcdef");
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(48, 16)) << "text changed two levels down";
  Label* second = text(row, "xy");
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(64, 16)) << "a child added";
  second->set_visible(false);
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(48, 16)) << "a child hidden";
  second->set_visible(true);
  std::unique_ptr<Node> taken = row->remove_child(first);
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(16, 16)) << "a child removed";
  auto theme = std::make_shared<Theme>();
  theme->set_default_font_size(32);
  outer->set_theme(theme);
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(32, 32)) << "a theme set above";
  // Moved under the bigger font, the label measures itself again.
  row->add_child(std::move(taken));
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(32 + 96, 32));
  second->set_custom_minimum_size({0, 40});
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(128, 40));
  theme->set_default_font_size(16);
  EXPECT_EQ(outer->combined_minimum_size(), Vec2(64, 40)) << "the theme itself changed";
}

TEST_F(LayoutTest, ProgressBarsFillFromTheirChosenSide) {
  auto* bar = add<ProgressBar>(root, {0, 0, 100, 10});
  bar->set_max(200);
  bar->set_value(50);
  EXPECT_EQ(bar->fill_rect(), Rect2(0, 0, 25, 10));
  bar->set_fill_mode(ProgressBar::Fill::END_TO_BEGIN);
  EXPECT_EQ(bar->fill_rect(), Rect2(75, 0, 25, 10));
  bar->set_value(999);
  EXPECT_EQ(bar->value(), 200);
  bar->set_step(30);
  bar->set_value(44);
  EXPECT_EQ(bar->value(), 30);
}

// Layout is queued and runs once a frame; a read of a rectangle settles it early.
class QueuedLayoutTest : public LayoutTest {
 protected:
  // How many times `c` has laid its children out.
  int* count_sorts(Container* c) {
    auto counter = std::make_shared<int>(0);
    counters.push_back(counter);
    c->sort_children.connect([counter] { ++*counter; });
    return counter.get();
  }
  std::vector<std::shared_ptr<int>> counters;
};

TEST_F(QueuedLayoutTest, ManyChildrenAddedAreLaidOutOncePerFrame) {
  auto* box = add<VBoxContainer>(root, {0, 0, 200, 300});
  frames(1);
  int* sorts = count_sorts(box);
  const uint64_t before = Container::sort_count();
  for (int i = 0; i < 100; ++i) fixed(box, {10, 4});
  EXPECT_EQ(*sorts, 0) << "nothing read yet: the layout waits for the frame";
  EXPECT_TRUE(box->is_sort_queued());
  frames(1);
  EXPECT_EQ(*sorts, 1);
  EXPECT_EQ(Container::sort_count() - before, 1u);
  frames(3);
  EXPECT_EQ(*sorts, 1) << "nothing changed since";
  // The last row sits where a direct layout would have put it.
  auto* last = node_cast<Control>(box->children().back());
  EXPECT_EQ(last->rect(), Rect2(0, 99 * 4 + 99 * box->get_theme_constant("separation"), 200, 4));
}

TEST_F(QueuedLayoutTest, AReadRightAfterAddingSeesTheLaidOutRect) {
  auto* box = add<HBoxContainer>(root, {0, 0, 300, 20});
  box->add_theme_constant_override("separation", 10);
  frames(1);
  int* sorts = count_sorts(box);
  Control* a = fixed(box, {50, 10});
  Control* b = fixed(box, {20, 10}, SIZE_EXPAND_FILL);
  EXPECT_EQ(b->rect(), Rect2(60, 0, 240, 20));
  EXPECT_EQ(a->size(), Vec2(50, 20));
  EXPECT_EQ(b->global_position(), Vec2(60, 0));
  EXPECT_EQ(*sorts, 1) << "one layout answers every read";
  frames(1);
  EXPECT_EQ(*sorts, 1);
  // A scroll position set right after the content grew is kept, not clamped to the old range.
  auto* scroll = add<ScrollContainer>(root, {0, 0, 100, 100});
  auto* rows = scroll->make_child<VBoxContainer>();
  rows->set_h_size_flags(SIZE_EXPAND_FILL);
  for (int i = 0; i < 20; ++i) fixed(rows, {10, 30});
  scroll->set_scroll_vertical(250);
  EXPECT_EQ(scroll->scroll_vertical(), 250);
}

TEST_F(QueuedLayoutTest, NestedContainersSettleInOneFlush) {
  auto* outer = add<VBoxContainer>(root, {0, 0, 200, 200});
  outer->add_theme_constant_override("separation", 0);
  // A flow's height comes from its own layout, so asking its minimum lays it out; it goes first.
  auto* flow = outer->make_child<HFlowContainer>();
  flow->add_theme_constant_override("h_separation", 0);
  flow->add_theme_constant_override("v_separation", 0);
  for (int i = 0; i < 5; ++i) fixed(flow, {60, 10});
  frames(1);
  auto* margin = outer->make_child<MarginContainer>();
  for (const char* side : {"margin_left", "margin_top"}) margin->add_theme_constant_override(side, 5);
  for (const char* side : {"margin_right", "margin_bottom"}) margin->add_theme_constant_override(side, 0);
  auto* row = margin->make_child<HBoxContainer>();
  row->add_theme_constant_override("separation", 0);
  Control* left = fixed(row, {30, 12});
  Control* right = fixed(row, {40, 12}, SIZE_EXPAND_FILL);
  int* outer_sorts = count_sorts(outer);
  int* margin_sorts = count_sorts(margin);
  int* row_sorts = count_sorts(row);
  Control::flush_pending_layout();
  for (Container* c : {static_cast<Container*>(outer), static_cast<Container*>(margin), static_cast<Container*>(row),
                       static_cast<Container*>(flow)})
    EXPECT_FALSE(c->is_sort_queued());
  EXPECT_EQ(*margin_sorts, 1);
  EXPECT_EQ(*row_sorts, 1);
  EXPECT_EQ(*outer_sorts, 1);
  // Five 60-wide items in 200 pixels make two lines; the margin box comes under them.
  EXPECT_EQ(flow->line_count(), 2);
  EXPECT_EQ(flow->rect(), Rect2(0, 0, 200, 20));
  EXPECT_EQ(left->global_rect(), Rect2(5, 25, 30, 12));
  EXPECT_EQ(right->global_rect(), Rect2(35, 25, 165, 12));
  frames(1);
  EXPECT_EQ(*outer_sorts + *margin_sorts + *row_sorts, 3) << "settled: the frame has nothing left to do";
}

TEST_F(QueuedLayoutTest, AResizedScrollLaysOutItsFlowAgain) {
  auto* scroll = add<ScrollContainer>(root, {0, 0, 400, 300});
  auto* flow = scroll->make_child<HFlowContainer>();
  flow->set_h_size_flags(SIZE_EXPAND_FILL);
  flow->add_theme_constant_override("h_separation", 0);
  for (int i = 0; i < 30; ++i) fixed(flow, {40, 10});
  frames(1);
  const double narrow = flow->size().x;
  const int lines = flow->line_count();
  scroll->set_size({200, 300});
  EXPECT_LT(flow->size().x, narrow);
  EXPECT_GT(flow->line_count(), lines);
}

TEST_F(QueuedLayoutTest, AContainerFreedWhileQueuedIsSkipped) {
  auto* box = add<VBoxContainer>(root, {0, 0, 100, 100});
  fixed(box, {10, 10});
  auto* inner = box->make_child<HBoxContainer>();
  fixed(inner, {10, 10});
  EXPECT_TRUE(inner->is_sort_queued());
  root->remove_child(box);
  frames(1);
  auto* other = add<VBoxContainer>(root, {0, 0, 100, 100});
  Control* c = fixed(other, {10, 10});
  EXPECT_EQ(c->rect(), Rect2(0, 0, 100, 10));
}

}  // namespace
}  // namespace kelvari

// The common widgets as their scene files lay them out: every file loads and
// builds its widget with the authored values, and the popups' and bubbles'
// show and hide clips run to their end states.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "engine/core/files.h"
#include "engine/scene/animation.h"
#include "engine/scene/packed_scene.h"
#include "engine/ui/theme.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/health_bar.h"
#include "game/presentation/widgets/common/hints.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/small_controls.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

namespace cs = common_scenes;

// Loads the common widgets from their scene files and checks the class built, the authored values
// and the way the show and hide clips run. scene_cases pairs a path with a check; one test builds
// every entry and another compares the table with the folder, so a new scene file needs an entry
// here. ShowHideClips goes through the shared play helpers, PopupClips through the widgets' own
// methods. Clips advance as the harness steps, so the step counts decide which moment is checked.
// The last tests look at pictures and the popup theme.
struct SceneCase {
  std::string_view path;
  // The widget class the file must build, and what the file sets on it.
  std::function<void(Node&)> check;
};

// Casts the built node to the class its case expects. A mismatch throws with the name of the class
// actually built, which the loading test turns into a failure of that one entry before going on to
// the next.
template <class T>
T& as(Node& n) {
  auto* t = dynamic_cast<T*>(&n);
  if (!t) throw std::runtime_error("the file built a " + n.node_class().name());
  return *t;
}

// The table is built on the first call and lives until the program ends, so both tests can hold
// references into it.
const std::vector<SceneCase>& scene_cases() {
  static const std::vector<SceneCase> cases = {
      {cs::AUTO_SHRINK_LABEL,
       [](Node& n) {
         auto& l = as<AutoShrinkLabel>(n);
         EXPECT_EQ(l.max_font_size, 16);
         EXPECT_EQ(l.min_font_size_setting, 10);
         EXPECT_EQ(l.padding_each_side, 2);
         EXPECT_EQ(l.horizontal_alignment(), HAlign::CENTER);
       }},
      {cs::AUTO_SHRINK_RICH_TEXT_LABEL,
       [](Node& n) {
         auto& l = as<AutoShrinkRichTextLabel>(n);
         EXPECT_EQ(l.min_font_size_setting, 10);
         EXPECT_TRUE(l.markup);
       }},
      {cs::AUTO_SHRINK_BUTTON,
       [](Node& n) {
         auto& b = as<AutoShrinkButton>(n);
         EXPECT_EQ(b.size(), Vec2(96, 28));
         EXPECT_EQ(b.texture_normal(), "art/ui/themes/button.png");
         EXPECT_FALSE(b.glyph().visible()) << "no icon, no glyph";
       }},
      {cs::HEALTH_BAR,
       [](Node& n) {
         auto& b = as<HealthBar>(n);
         EXPECT_EQ(b.size(), Vec2(104, 12));
         // Compared with the class's own constant, so the file and the default have to change
         // together.
         EXPECT_EQ(b.damage_rect_speed, HealthBar::DEFAULT_STRIP_SPEED);
       }},
      {cs::BUFF_POPUP, [](Node& n) { EXPECT_FALSE(as<BuffPopup>(n).playing()); }},
      {cs::LABELED_BUTTON, [](Node& n) { EXPECT_EQ(as<LabeledButton>(n).size(), Vec2(88, 24)); }},
      {cs::LINKED_BUTTON, [](Node& n) { EXPECT_TRUE(as<LinkedButton>(n).link_url.empty()); }},
      {cs::LOCAL_TOOLTIP, [](Node& n) { EXPECT_EQ(as<LocalTooltip>(n).mouse_filter(), MouseFilter::PASS); }},
      {cs::AUTO_SCROLL_BAR_RESIZER, [](Node& n) { EXPECT_EQ(as<AutoScrollBarResizer>(n).size(), Vec2(200, 120)); }},
      {cs::BLOCKING_POPUP,
       [](Node& n) {
         auto& p = as<BlockingPopup>(n);
         EXPECT_FALSE(p.visible());
         EXPECT_EQ(p.theme(), shared_theme(POPUP_THEME));
       }},
      {cs::CONFIRM_POPUP,
       [](Node& n) {
         auto& p = as<ConfirmPopup>(n);
         EXPECT_EQ(p.offset(SIDE_LEFT), -130);
         EXPECT_EQ(p.offset(SIDE_BOTTOM), 50);
         EXPECT_EQ(p.theme(), shared_theme(POPUP_THEME));
       }},
      {cs::DIALOGUE_BOX, [](Node& n) { EXPECT_EQ(as<DialogueBox>(n).offset(SIDE_TOP), -84); }},
      {cs::QUIT_PROMPT, [](Node& n) { EXPECT_EQ(as<QuitPrompt>(n).message_key(), "ui.quit_confirmation"); }},
      {cs::SHINY_LABEL, [](Node& n) { EXPECT_NE(as<ShinyLabel>(n).text().find("[wave"), std::string::npos); }},
      {cs::SHOP_RANK_UI, [](Node& n) { EXPECT_EQ(as<ShopRankUI>(n).last_rank(), -1); }},
      {cs::STAT_LABEL, [](Node& n) { EXPECT_EQ(as<StatLabel>(n).custom_minimum_size(), Vec2(24, 12)); }},
      {cs::STATS_DISPLAY, [](Node& n) { EXPECT_EQ(as<StatsDisplay>(n).mouse_filter(), MouseFilter::IGNORE); }},
      {cs::TYPE_UI, [](Node& n) { EXPECT_EQ(as<TypeUI>(n).size(), Vec2(48, 16)); }},
      {cs::HOTKEY_HINT_PROMPT,
       [](Node& n) {
         auto& b = as<HotkeyHintPrompt>(n);
         EXPECT_FALSE(b.visible());
         EXPECT_EQ(b.z_index(), 20);
       }},
      {cs::INSPECT_HINT_PROMPT, [](Node& n) { EXPECT_FALSE(as<InspectHintPrompt>(n).visible()); }},
      {cs::KEY_PROMPT_LABEL, [](Node& n) { EXPECT_EQ(as<KeyPromptLabel>(n).size(), Vec2(160, 16)); }},
  };
  return cases;
}

TEST(CommonSceneFiles, EveryFileBuildsItsWidgetWithTheAuthoredValues) {
  testkit::ScreenHarness h;
  for (const SceneCase& c : scene_cases()) {
    SCOPED_TRACE(std::string(c.path));
    auto node = instance_widget_scene(c.path);
    // A file that fails to load ends the whole test, leaving later entries unchecked, whereas a
    // failed check lets the loop go on.
    ASSERT_TRUE(node) << scene_library().last_error();
    // Ownership passes to the root here; from now on only the raw pointer is used, and not after
    // the widget has been freed.
    Node* placed = h.root().add_child(std::move(node));
    h.step();
    EXPECT_NO_THROW(c.check(*placed));
    // Each widget is removed before the next is loaded, so one entry's widget cannot affect
    // another's check.
    placed->queue_free();
    h.step();
  }
}

TEST(CommonSceneFiles, TheTableCoversEveryFileOfTheFolder) {
  // Sets make the comparison independent of the order in which the directory is read, and a path
  // listed twice in the table counts once.
  std::set<std::string> listed;
  for (const SceneCase& c : scene_cases()) listed.insert(std::string(c.path));
  std::set<std::string> on_disk;
  // The iteration does not descend into subfolders but takes every entry it meets, so a subfolder
  // or a stray file of another kind also makes the sets differ.
  for (const auto& entry : std::filesystem::directory_iterator(content_path("scenes/ui/common")))
    on_disk.insert("scenes/ui/common/" + entry.path().filename().string());
  EXPECT_EQ(listed, on_disk);
}

// ---- Show and hide ----

struct ClipCase {
  std::string_view path;
  bool scales;  // a popup that grows in, not only fades
};

class ShowHideClips : public ::testing::TestWithParam<ClipCase> {};

// Runs show, hide, and then a show that interrupts a hide on one widget, so the state each clip
// leaves behind is the start of the next.
TEST_P(ShowHideClips, ShowEndsOpaqueAndHideEndsHiddenAndReadyToShowAgain) {
  testkit::ScreenHarness h;
  auto node = instance_widget_scene(GetParam().path);
  ASSERT_TRUE(node) << scene_library().last_error();
  auto* widget = dynamic_cast<Control*>(h.root().add_child(std::move(node)));
  ASSERT_TRUE(widget);
  AnimationPlayer* anim = widget_animation(*widget);
  // The null test comes first, so a widget without an animation player fails here and is not
  // dereferenced.
  ASSERT_TRUE(anim && anim->has_animation("show") && anim->has_animation("hide"));
  h.step();

  ASSERT_TRUE(play_widget_show(*widget));
  EXPECT_TRUE(widget->visible());
  h.step();
  EXPECT_LT(widget->modulate().a, 1.0) << "the clip starts transparent";
  // The waits of 30 steps have to outlast either clip. A clip made longer than that would still be
  // playing at the checks that follow.
  h.step(30);
  EXPECT_FALSE(anim->is_playing());
  EXPECT_DOUBLE_EQ(widget->modulate().a, 1.0);
  EXPECT_EQ(widget->scale(), Vec2(1, 1));

  ASSERT_TRUE(play_widget_hide(*widget));
  h.step(2);
  EXPECT_TRUE(widget->visible()) << "visible while it fades";
  EXPECT_LT(widget->modulate().a, 1.0);
  // Of the cases below, the confirm popup alone sets this flag; for the others the scale is
  // checked only at the end of a clip.
  if (GetParam().scales) {
    EXPECT_LT(widget->scale().x, 1.0);
  }
  h.step(30);
  EXPECT_FALSE(widget->visible());
  EXPECT_DOUBLE_EQ(widget->modulate().a, 1.0) << "opacity back for whoever shows it next";
  // A hide that shrinks the widget has to restore the scale as well, or the next user would get a
  // smaller widget.
  EXPECT_EQ(widget->scale(), Vec2(1, 1));

  // A show in the middle of a hide wins: the widget stays up.
  play_widget_show(*widget);
  h.step(30);
  play_widget_hide(*widget);
  h.step(2);
  play_widget_show(*widget);
  // Long enough for the interrupted hide to have ended too: if its ending still took effect, the
  // widget would be invisible by now.
  h.step(30);
  EXPECT_TRUE(widget->visible());
  EXPECT_DOUBLE_EQ(widget->modulate().a, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Popups, ShowHideClips,
                         ::testing::Values(ClipCase{cs::BLOCKING_POPUP, false}, ClipCase{cs::CONFIRM_POPUP, true},
                                           ClipCase{cs::DIALOGUE_BOX, false}, ClipCase{cs::QUIT_PROMPT, false},
                                           ClipCase{cs::HOTKEY_HINT_PROMPT, false},
                                           ClipCase{cs::INSPECT_HINT_PROMPT, false}),
                         [](const auto& param_info) {
                           // Test names may not contain path separators or dots, so the file's
                           // stem is used, without underscores: a stem quit_prompt gives
                           // quitprompt. Names must be unique in the suite, so two stems may not
                           // differ by underscores alone.
                           std::string name(std::filesystem::path(param_info.param.path).stem().string());
                           std::erase(name, '_');
                           return name;
                         });

TEST(PopupClips, ThePopupsOwnShowAndHideCallsPlayTheirClips) {
  testkit::ScreenHarness h;
  auto* quit = h.root().add_child(instance_widget<QuitPrompt>(cs::QUIT_PROMPT));
  auto* confirm = h.root().add_child(instance_widget<ConfirmPopup>(cs::CONFIRM_POPUP));
  auto* blocking = h.root().add_child(instance_widget<BlockingPopup>(cs::BLOCKING_POPUP));
  ASSERT_TRUE(quit && confirm && blocking);
  h.step();

  quit->play_show_animation();
  confirm->show_popup();
  blocking->show_message("test.title", "test.body", true);
  h.step();
  // The casts give the three pointers one common type, without which the braced list could not be
  // deduced.
  for (Control* c : {static_cast<Control*>(quit), static_cast<Control*>(confirm), static_cast<Control*>(blocking)}) {
    EXPECT_TRUE(c->visible());
    // Still playing one step after the calls, which shows that the popups' own methods start the
    // clip and do not merely switch visibility on.
    EXPECT_TRUE(widget_animation(*c)->is_playing("show")) << c->name();
  }
  h.step(30);

  // The confirm popup's hide is awaited: it finishes once the popup is gone.
  bool hidden = false;
  // The popup and the flag come in as parameters, not captures: a coroutine's reference parameters
  // stay usable as long as their targets live, while captures would depend on the lambda object.
  // Both targets are declared before the task and so outlive it.
  auto wait_hidden = [](ConfirmPopup& p, bool& done) -> Task<> {
    co_await p.hide_popup();
    done = true;
  };
  Task<> task = wait_hidden(*confirm, hidden);
  quit->play_hide_animation();
  h.step();
  // Nothing here resumes the task by hand; the stepping does. After one step the clip is still
  // running and the flag is false, after 30 more it is true.
  EXPECT_FALSE(hidden);
  EXPECT_TRUE(confirm->visible());
  EXPECT_TRUE(quit->visible());
  h.step(30);
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(confirm->visible());
  EXPECT_FALSE(quit->visible());
}

TEST(PopupClips, AWidgetMadeInCodeShowsAndHidesAtOnce) {
  testkit::ScreenHarness h;
  auto* quit = h.root().make_child<QuitPrompt>();
  h.step();
  // Made without its scene file, the widget has no animation player. Show and hide then have to
  // set visibility themselves, which is why no step separates the calls from the checks.
  EXPECT_FALSE(widget_animation(*quit));
  quit->play_show_animation();
  EXPECT_TRUE(quit->visible());
  quit->play_hide_animation();
  EXPECT_FALSE(quit->visible());
}

// ---- Pictures and theme ----

TEST(CommonArt, PadGlyphsExistForBothLayouts) {
  for (auto layout : {InputManager::Layout::XBOX, InputManager::Layout::NINTENDO})
    for (PadGlyph g : {PadGlyph::A, PadGlyph::B, PadGlyph::X, PadGlyph::Y, PadGlyph::LEFT_SHOULDER,
                       PadGlyph::RIGHT_SHOULDER, PadGlyph::START}) {
      // Two layouts times seven glyphs ask for 14 pictures. A missing file makes the check false
      // without throwing, so every missing path is reported in one run.
      const std::string path = pad_glyph_texture(layout, g);
      EXPECT_TRUE(std::filesystem::is_regular_file(content_path(path))) << path;
    }
  // The same shoulder button is named differently in each layout, so the file name depends on both
  // arguments: lb for one, r for the other.
  EXPECT_EQ(pad_glyph_texture(InputManager::Layout::XBOX, PadGlyph::LEFT_SHOULDER), "art/ui/pad/xbox_lb.png");
  EXPECT_EQ(pad_glyph_texture(InputManager::Layout::NINTENDO, PadGlyph::RIGHT_SHOULDER), "art/ui/pad/nintendo_r.png");
}

TEST(CommonArt, ThePopupThemeStylesPanelsTextAndButtons) {
  const std::shared_ptr<Theme> theme = Theme::load(content_path("themes/popup/popup.json"));
  ASSERT_TRUE(theme);
  const auto panel = theme->stylebox("PanelContainer", "panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->texture, "art/ui/themes/panel.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(content_path(panel->texture)));
  EXPECT_TRUE(theme->font("Label", "font").has_value());
  EXPECT_TRUE(theme->font_size("Button", "font_size").has_value());
  for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
    const auto box = theme->stylebox("Button", state);
    // Stops at the first state without a style box, since the next line dereferences it.
    ASSERT_TRUE(box) << state;
    EXPECT_TRUE(std::filesystem::is_regular_file(content_path(box->texture))) << box->texture;
  }
}

}  // namespace
}  // namespace kelvari

// Pictures of the creature popups on a hidden window: the inspect popup with
// three and four levels, with and without its shiny group and in touch mode,
// an open trinket bag with twelve icons (a used icon is drawn at about a third
// of a held one's brightness), trainer panels with and without the action
// button, the mask choice with three cards and the painted species grid. The
// pictures go on creature_popups_sheet.png.

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/popups/popups_fixture.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/inspect/painted_species_popup.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/services/fake_services.h"

namespace kelvari::popuptest {
namespace {

// The shots are cleared to this colour and the pixel checks compare against it, so both must use
// the same constant.
constexpr Rgba8 BACKGROUND{14, 16, 24, 255};


// One window and one sheet serve the whole suite, while the PopupsTest part is set up anew for
// each test. A test steps the tree, takes a shot and then compares regions of the image with the
// rectangles the widgets report.
class CreaturePopupPictures : public PopupsTest {
 protected:
  static void SetUpTestSuite() { window = presentationtest::open_picture_window(); }
  static void TearDownTestSuite() {
    if (window) {
      // The sheet is saved through the window's renderer, so this has to come before the window is
      // reset.
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "creature_popups", sheet));
    }
    sheet.clear();
    window.reset();
  }
  void SetUp() override {
    PopupsTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, which is why the bodies
    // dereference `window` without a check. TearDown still runs after it.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    set_text_measurer(std::make_unique<FontMeasurer>());
    Dict table;
    ASSERT_TRUE(read_json_file(content_dir() / "translations" / "en.json", table));
    Translation::instance().add_table("en", table);
    Translation::instance().set_locale("en");
  }
  void TearDown() override {
    set_text_measurer(nullptr);
    PopupsTest::TearDown();
  }
  // The frames run before the capture, so changes made just before the call are laid out and a
  // running animation can move on. A test that needs longer steps by itself first.
  Image shot(const std::string& name, int frames = 30) {
    _h->step(frames);
    return presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
  }
  // Frees what a test put under the root but spares the Gui node, which lives there too. The steps
  // let the queued frees happen before the next widget is added; pointers to the old widgets must
  // not be used afterwards.
  void clear_root() {
    for (Node* child : _h->root().children())
      if (!dynamic_cast<Gui*>(child)) child->queue_free();
    _h->step(2);
  }
  static inline std::unique_ptr<Window> window;
  static inline std::vector<std::pair<std::string, Image>> sheet;
};

TEST_F(CreaturePopupPictures, InspectPopupLevelsShinyAndTouch) {
  // One popup to open: `seen_shiny` and `touch` are the conditions set before it is built, and
  // `buttons` is how many level buttons must show.
  struct Case {
    const char* name;
    const char* species;
    int level;
    bool seen_shiny;
    bool touch;
    int buttons;
  };
  const Case cases[] = {{"inspect_three_levels_shiny", SPROUT, 2, true, false, 3},
                        {"inspect_four_levels_no_shiny", PLAIN, 4, false, false, 4},
                        {"inspect_touch", SWIFT, 1, true, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile outlives a single case, so the flag set by the first one would otherwise still
    // be there for the second, which needs it unset.
    _h->profile().tutorial_flags.clear();
    if (c.seen_shiny) set_flags({"seen_shiny"});
    set_touch(c.touch);
    auto* popup = _h->root().make_child<MonsterInspectPopup>("Inspect");
    _h->step();
    popup->open(monster(c.species, c.level));
    const Image image = shot(c.name);
    int drawn = 0;
    // All four buttons are asked for even where three are expected. A button counts only if it is
    // visible and has drawn something, so with three levels the fourth must fail one of the two.
    for (int l = 1; l <= 4; ++l) {
      const Rect2 r = popup->level_button(l).global_rect();
      if (popup->level_button(l).visible() && testkit::differs_from_background(image, r, BACKGROUND)) ++drawn;
    }
    EXPECT_EQ(drawn, c.buttons);
    // The group needs both the flag and a species other than PLAIN: the SPROUT and SWIFT cases
    // show it, the PLAIN case does not.
    EXPECT_EQ(popup->shiny_group().visible(), c.seen_shiny && std::string(c.species) != PLAIN);
    EXPECT_TRUE(testkit::differs_from_background(image, popup->card().global_rect(), BACKGROUND));
    EXPECT_EQ(popup->back_row().visible(), !c.touch);
    for (const std::string& fault : testkit::layout_faults(popup->card())) ADD_FAILURE() << fault;
    // Each type chip's name draws on its banner: hidden, only pixels inside the banner change.
    for (TypeUI* chip : popup->card().type_chips()) {
      // The name is hidden through its alpha, so its label keeps its place in the layout. The
      // alpha is restored before the next chip, so each comparison with `image` differs by one
      // name only.
      chip->label().set_modulate({1, 1, 1, 0});
      _h->step();
      // The bare picture goes on a throwaway sheet to keep it off the suite's contact sheet.
      presentationtest::PictureSheet scratch;
      const Image bare = presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, "", scratch);
      chip->label().set_modulate({1, 1, 1, 1});
      const Rect2 text = testkit::differing_bounds(image, bare);
      const Rect2 banner = chip->background().global_rect();
      EXPECT_GT(text.size.x, 0) << "the chip's name draws";
      EXPECT_TRUE(text.position.x >= banner.position.x && text.position.y >= banner.position.y &&
                  text.end().x <= banner.end().x && text.end().y <= banner.end().y)
          << "the name at " << text.position.x << "," << text.position.y << " " << text.size.x << "x" << text.size.y
          << " leaves its banner at " << banner.position.x << "," << banner.position.y << " " << banner.size.x << "x"
          << banner.size.y;
    }
    popup->queue_free();
    _h->step(2);
  }
}

TEST_F(CreaturePopupPictures, OpenBagWithTwelveIconsDimsTheUsedOnes) {
  auto* bag = _h->root().add_child(std::make_unique<TrinketBagUI>(8));
  bag->set_position({40, 40});
  // Twelve entries: three held trinkets, six masks (each its own icon) and three used ones.
  std::vector<std::string> held = {"popuptest_a", "popuptest_b", "popuptest_a", "popuptest_c"};
  for (int i = 0; i < 6; ++i) held.push_back("mysterious_mask");
  // Ten held ids and four used ones make twelve icons: the repeated popuptest_a and the repeated
  // popuptest_c add none, while each mask gets its own, so 3 + 6 + 3.
  bag->refresh(held, {"popuptest_a", "popuptest_b", "popuptest_c", "popuptest_c"}, {"painter", "smuggler"});
  bag->toggle();
  const Image image = shot("trinket_bag_open");
  const std::vector<TrinketIcon*> icons = bag->icons();
  ASSERT_EQ(icons.size(), 12u);
  TrinketIcon* held_icon = icons[0];
  TrinketIcon* used_icon = nullptr;
  for (TrinketIcon* icon : icons)
    if (icon->is_used()) used_icon = icon;
  ASSERT_TRUE(used_icon);
  // Trims three pixels from every side to keep the icon's edges out of the average: 24x24 at (40,
  // 40) would become 18x18 at (43, 43).
  auto inner = [](const Rect2& r) { return Rect2{r.position + Vec2{3, 3}, r.size - Vec2{6, 6}}; };
  const Rect2 h = inner(held_icon->image().global_rect());
  const Rect2 u = inner(used_icon->image().global_rect());
  const double ratio = testkit::mean_brightness(image, u) / testkit::mean_brightness(image, h);
  // Both averages come from the same shot, and a ratio from 0.29 to 0.41 passes.
  EXPECT_NEAR(ratio, 0.35, 0.06) << testkit::mean_brightness(image, u) << " / " << testkit::mean_brightness(image, h) << " at "
                                 << u.position.x << "," << u.position.y << " and " << h.position.x << ","
                                 << h.position.y;
}

TEST_F(CreaturePopupPictures, TrainerPanelsWithAndWithoutTheActionButton) {
  presentationtest::use_locale("en");  // the shipped painter's texts
  auto* with = _h->root().make_child<TrainerUI>(std::string("With"));
  with->set_position({60, 30});
  auto* without = _h->root().make_child<TrainerUI>(std::string("Without"));
  without->set_position({260, 30});
  _h->step();
  // Both panels get the same second argument, so the missing button on the other one comes from
  // its trainer and not from the flag.
  with->refresh(_db->get_trainer_by_id(WORDY_PAINTER), true);
  without->refresh(_db->get_trainer_by_id("plain_trainer"), true);
  const Image image = shot("trainer_panels");
  EXPECT_TRUE(testkit::differs_from_background(image, with->action_button->global_rect(), BACKGROUND));
  EXPECT_TRUE(testkit::differs_from_background(image, with->portrait().global_rect(), BACKGROUND));
  EXPECT_FALSE(without->action_button->visible());
  for (TrainerUI* panel : {with, without})
    for (const std::string& fault : testkit::layout_faults(*panel)) ADD_FAILURE() << fault;
  // The passive's lines draw the same with the button gone: it covers none of them.
  const Rect2 text{with->description().global_position(),
                   {with->description().size().x, with->description().content_height()}};
  // Alpha again, so the description does not move when the button goes. The compared area is as
  // tall as the text's content, not as its box, and a single changed pixel inside it fails the
  // test.
  with->action_button->set_modulate({1, 1, 1, 0});
  _h->step();
  presentationtest::PictureSheet scratch;
  const Image bare = presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, "", scratch);
  EXPECT_EQ(testkit::pixels_differing(image, bare, text), 0) << "the action button covers the passive text";
}

TEST_F(CreaturePopupPictures, MaskChoiceWithThreeCards) {
  auto* popup = _h->root().make_child<TrainerChoicePopup>();
  _h->step();
  // The opening goes on while the harness steps, and the local holds its task meanwhile. The cards
  // are read only after the 90 steps, once cards_ready() confirms them.
  Task<> opening = popup->open(
      {_db->get_trainer_by_id("painter"), _db->get_trainer_by_id("smuggler"), _db->get_trainer_by_id("gamer")});
  _h->step(90);
  ASSERT_TRUE(popup->cards_ready());
  const Image image = shot("mask_choice");
  for (TrainerSelectable* card : popup->cards())
    EXPECT_TRUE(testkit::differs_from_background(image, card->global_rect(), BACKGROUND));
}

TEST_F(CreaturePopupPictures, PaintedSpeciesGrid) {
  // The painted list is put on the run before the popup is created and filled.
  _run->blackboard["painted_species"] = Dict::array({SPROUT, PLAIN});
  auto* popup = _h->root().make_child<PaintedSpeciesPopup>();
  _h->step();
  popup->populate({SPROUT, GROWN, ELDER, PLAIN, SWIFT, SPROUT, PLAIN});
  popup->play_show_animation();
  // The cells need this step to get their places, since the pointer is then sent to the centre of
  // the first one.
  _h->step();
  _h->send(InputEvent::mouse_motion(popup->cells()[0]->global_rect().center(), {1, 1}));
  const Image image = shot("painted_species_grid");
  for (PaintedSpeciesCell* cell : popup->cells())
    EXPECT_TRUE(testkit::differs_from_background(image, cell->global_rect(), BACKGROUND));
  // The card is up because of the hover on the first cell, sent before the shot so that its frames
  // could bring the card out.
  EXPECT_TRUE(popup->card().visible());
}

// The popups in the longest languages: the inspect popup, the trainer panels
// and the mask choice keep every text inside its box and off the others.
TEST_F(CreaturePopupPictures, ThePopupsFitTheirTextsInTheLongestLanguages) {
  for (const char* locale : presentationtest::LONG_TEXT_LOCALES) {
    SCOPED_TRACE(locale);
    presentationtest::use_locale(locale);
    presentationtest::PictureSheet pages;
    // Steps, captures and checks one widget. Only faults under `probed` are reported, though the
    // picture shows the whole tree.
    const auto probe = [&](Node& probed, const std::string& name) {
      _h->step(30);
      presentationtest::probe_shot(*window, _h->tree().root(), probed, BACKGROUND, name, pages);
    };
    auto* inspect = _h->root().make_child<MonsterInspectPopup>("Inspect");
    _h->step();
    inspect->open(monster(SPROUT, 2));
    probe(inspect->card(), "inspect");
    // Each widget is probed alone, so the previous one must be gone before the next is added.
    clear_root();
    auto* with = _h->root().make_child<TrainerUI>(std::string("With"));
    with->set_position({60, 30});
    _h->step();
    with->refresh(_db->get_trainer_by_id(WORDY_PAINTER), true);
    probe(*with, "trainer panel");
    clear_root();
    auto* choice = _h->root().make_child<TrainerChoicePopup>();
    _h->step();
    Task<> opening = choice->open(
        {_db->get_trainer_by_id("painter"), _db->get_trainer_by_id("smuggler"), _db->get_trainer_by_id("gamer")});
    _h->step(90);
    probe(*choice, "mask choice");
    clear_root();
    // Every language gets a sheet of its own, such as creature_popups_de, apart from the suite's
    // shared one.
    EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), std::string("creature_popups_") + locale, pages));
  }
  // The translation instance is shared by the whole program, so the last language of the loop,
  // zh_CN, would otherwise stay set for later tests.
  Translation::instance().set_locale("en");
}

}  // namespace
}  // namespace kelvari::popuptest

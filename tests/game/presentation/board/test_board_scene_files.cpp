// The board widgets as their scene files lay them out: the creature visual
// with its parts and clips, the place, the board, the saved-run card and the
// history's card and panel build from their files, the cards wear the art
// set's frames, and the card's and panel's show and hide clips run to their
// end states.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "engine/core/files.h"
#include "engine/render/render_nodes.h"
#include "engine/scene/animation.h"
#include "engine/scene/packed_scene.h"
#include "game/presentation/board/board_fixture.h"
#include "game/presentation/board/board_scenes.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/widgets/common/widget_scenes.h"

namespace kelvari::boardtest {
namespace {

namespace bs = board_scenes;

// Throws when the scene built some other class, with that class's name in the message. The test
// runs each check under EXPECT_NO_THROW, so a wrong root is reported as a failure and the
// remaining files are still checked.
template <class T>
T& as(Node& n) {
  auto* t = dynamic_cast<T*>(&n);
  if (!t) throw std::runtime_error("the file built a " + n.node_class().name());
  return *t;
}

std::string frame_texture(const PanelContainer& p) {
  // A panel without a stylebox gives an empty string, so the comparison with a frame's path fails
  // and no null is followed.
  const auto box = p.get_theme_stylebox("panel");
  return box ? box->texture : std::string();
}

// One scene file and the check for the widget it builds. The path is a view, so it must point to
// text that outlives the table, as the constants in board_scenes do.
struct SceneCase {
  std::string_view path;
  std::function<void(Node&)> check;
};

// Built on the first call and shared by the tests. A new file in the board's scene folder needs an
// entry here, or the test of the folder fails.
const std::vector<SceneCase>& scene_cases() {
  static const std::vector<SceneCase> cases = {
      {bs::MONSTER_SLOT,
       [](Node& n) {
         auto& s = as<MonsterSlotUI>(n);
         EXPECT_EQ(s.size(), Vec2(MonsterSlotUI::SIZE, MonsterSlotUI::SIZE));
         EXPECT_EQ(s.zone_name, "team");
         EXPECT_FALSE(s.current_monster);
       }},
      {bs::MONSTER_VISUAL,
       [](Node& n) {
         auto& v = as<MonsterVisual>(n);
         // Pairs each player of the visual with the clips it has to hold. A missing clip is
         // reported with the name of its player.
         const std::pair<AnimationPlayer*, std::vector<const char*>> players[] = {
             {&v.anim_player(), {"idle", "entrance", "attack", "shoot", "support", "death", "placed", "RESET"}},
             {&v.hit_reaction_player(), {"hit_reaction", "RESET"}},
             {&v.sprite_fx_anim_player(), {"buff", "gain_gold", "transform", "RESET"}},
             {&v.item_anim_player(), {"use_item", "RESET"}},
             {&v.cd_bar_anim(), {"filled_up", "RESET"}}};
         for (const auto& [player, clips] : players)
           for (const char* clip : clips) EXPECT_TRUE(player->has_animation(clip)) << player->name() << " " << clip;
         EXPECT_TRUE(v.anim_player().animation("idle")->loop);
         // A fatal check, since the next line follows the pointer. It leaves just this lambda.
         ASSERT_TRUE(v.sprite().material());
         EXPECT_EQ(v.sprite().material()->shader, "creature_overlay");
         EXPECT_EQ(v.merge_flash_sprite().hframes(), 4);
         EXPECT_FALSE(v.merge_flash_sprite().visible());
         EXPECT_FALSE(v.cooldown_bar().visible());
         EXPECT_TRUE(v.burn_particles().one_shot());
         EXPECT_FALSE(v.shock_particles().one_shot());
         // Found by name below the UI container, and it has to be the very node that the accessor
         // returns, not a second label.
         EXPECT_EQ(v.ui_container().find_child("LevelLabel"), &v.level_label());
       }},
      {bs::MONSTER_TEAM,
       [](Node& n) {
         auto& t = as<MonsterTeamUI>(n);
         EXPECT_EQ(t.team_slots.size(), 6u);
         EXPECT_EQ(t.bench_slots.size(), 4u);
         EXPECT_FALSE(t.can_select_monster);
         EXPECT_EQ(t.size(), Vec2(210, 234));
       }},
      {bs::SAVE_INFO_POPUP,
       [](Node& n) {
         auto& p = as<SaveInfoPopup>(n);
         EXPECT_FALSE(p.visible());
         // The left edge lies half the card's width before its anchor, which centres the card on
         // it.
         EXPECT_EQ(p.offset(SIDE_LEFT), -SaveInfoPopup::WIDTH / 2);
         EXPECT_EQ(p.offset(SIDE_TOP), SaveInfoPopup::AUTHORED_TOP);
         EXPECT_EQ(frame_texture(p), SAVE_CARD_FRAME);
       }},
      {bs::HISTORY_CARD,
       [](Node& n) {
         auto& e = as<MatchHistoryEntry>(n);
         EXPECT_EQ(e.custom_minimum_size(), Vec2(300, MatchHistoryEntry::HEIGHT));
         EXPECT_EQ(frame_texture(e), HISTORY_CARD_FRAME);
       }},
      {bs::MATCH_HISTORY,
       [](Node& n) {
         auto& h = as<MatchHistoryUI>(n);
         EXPECT_FALSE(h.visible());
         EXPECT_TRUE(h.entries().empty());
       }},
  };
  return cases;
}

class BoardSceneFiles : public BoardTest {
 protected:
  // Builds a scene file and hands it to the root, which owns the node from then on. The widget
  // classes are registered first, because the file's nodes are built by class. On failure it
  // records the library's error and returns null, so callers have to check the result.
  Node* place(std::string_view path) {
    register_board_classes();
    auto node = instance_widget_scene(path);
    if (!node) {
      ADD_FAILURE() << scene_library().last_error();
      return nullptr;
    }
    return _h->root().add_child(std::move(node));
  }
};

TEST_F(BoardSceneFiles, EveryFileBuildsItsWidgetWithTheAuthoredValues) {
  for (const SceneCase& c : scene_cases()) {
    SCOPED_TRACE(std::string(c.path));
    Node* placed = place(c.path);
    ASSERT_TRUE(placed);
    _h->step();
    EXPECT_NO_THROW(c.check(*placed));
    placed->queue_free();
    // Carries out the queued removal before the next file is built, so the widgets do not meet in
    // the tree.
    _h->step();
  }
}

TEST_F(BoardSceneFiles, TheTableCoversEveryFileOfTheFolder) {
  // Two sets make the comparison work both ways: a file without a case fails, and so does a case
  // whose file is gone. They also sort the names, as a directory is listed in no fixed order.
  std::set<std::string> listed;
  for (const SceneCase& c : scene_cases()) listed.insert(std::string(c.path));
  std::set<std::string> on_disk;
  for (const auto& entry : std::filesystem::directory_iterator(content_path("scenes/ui/board")))
    on_disk.insert("scenes/ui/board/" + entry.path().filename().string());
  EXPECT_EQ(listed, on_disk);
}

TEST_F(BoardSceneFiles, TheCardFramesAreInTheArtSet) {
  // The other tests compare the frames by path alone, which would pass for a picture that does not
  // exist.
  for (const char* frame : {SAVE_CARD_FRAME, HISTORY_CARD_FRAME})
    EXPECT_TRUE(std::filesystem::is_regular_file(content_path(frame))) << frame;
}

TEST_F(BoardSceneFiles, TheHistoryBuildsItsCardsFromTheCardFile) {
  auto* history = _h->root().make_child<MatchHistoryUI>();
  // The records hold just an outcome, so the cards also have to build without the other values.
  history->populate(Dict::array({Dict{{"outcome", "won"}}, Dict{{"outcome", "lost"}}}));
  ASSERT_EQ(history->entries().size(), 2u);
  for (MatchHistoryEntry* e : history->entries()) EXPECT_EQ(frame_texture(*e), HISTORY_CARD_FRAME);
  EXPECT_EQ(history->entries()[0]->name(), "Entry0");
  EXPECT_EQ(history->entries()[1]->name(), "Entry1");
}

TEST_F(BoardSceneFiles, TheCardsShowAndHideClipsRunToTheirEnds) {
  auto* card = dynamic_cast<SaveInfoPopup*>(place(bs::SAVE_INFO_POPUP));
  auto* history = dynamic_cast<MatchHistoryUI*>(place(bs::MATCH_HISTORY));
  ASSERT_TRUE(card && history);
  // One frame in the tree before the clips are started.
  _h->step();

  card->show_popup(true);
  history->play_show_animation();
  _h->step();
  // The casts give both widgets the one type that the list needs.
  for (Control* c : {static_cast<Control*>(card), static_cast<Control*>(history)}) {
    EXPECT_TRUE(c->visible());
    EXPECT_TRUE(widget_animation(*c)->is_playing("show")) << c->name();
    // One frame into the clip the widget is visible but still partly transparent, so it fades in
    // and does not jump to its end.
    EXPECT_LT(c->modulate().a, 1.0);
  }
  // Thirty frames are enough for the show clip to finish, and the same wait is used for the hide
  // clip below.
  _h->step(30);
  for (Control* c : {static_cast<Control*>(card), static_cast<Control*>(history)}) {
    EXPECT_DOUBLE_EQ(c->modulate().a, 1.0) << c->name();
    EXPECT_EQ(c->scale(), Vec2(1, 1));
  }

  card->hide_popup();
  _h->step(2);
  EXPECT_TRUE(card->visible()) << "visible while it fades";
  EXPECT_LT(card->scale().x, 1.0);
  _h->step(30);
  EXPECT_FALSE(card->visible());
  // The hidden card is back at full alpha, so the fade leaves nothing behind for the next time it
  // is shown.
  EXPECT_DOUBLE_EQ(card->modulate().a, 1.0);

  // The card without buttons shows one frame later, its clip with it.
  card->show_popup(false, 300);
  _h->step(2);
  EXPECT_TRUE(card->visible());
  _h->step(30);
  EXPECT_DOUBLE_EQ(card->modulate().a, 1.0);
  // The limit is where the card's bottom edge goes: its top plus its height must come to 300.
  EXPECT_NEAR(card->global_rect().position.y + card->size().y, 300, 1e-6);
}

}  // namespace
}  // namespace kelvari::boardtest
